// Every colour the program paints with: 39 named colour preferences whose
// values may stand for palette colours, palette-derived colours, and shading.
// GUI thread, except GetSystemColor of a real colour, which any thread may ask.
#pragma once

#include "core/Types.h"

#include <QColor>
#include <QString>

struct ColorPrefRecord {
  I32 id;  // equal to the row's index
  U32 value;  // QRgb, or one of the palette placeholders below
  const char* name;
  const char* label;
  const char* description;
};

// Values that stand for colours of the application palette.
enum : U32 {
  COLOR_PALETTE_BASE = 0xFF000001,
  COLOR_PALETTE_TEXT = 0xFF000002,
  COLOR_PALETTE_HIGHLIGHT = 0xFF000003,
  COLOR_PALETTE_HIGHLIGHTED_TEXT = 0xFF000004,
  COLOR_PALETTE_BASE_SHADED = 0xFF000005,
};

enum COLOR_PREFS {
  COLOR_SELECTION_HIGHLIGHT,
  COLOR_SELECTION_HIGHLIGHT_TEXT,
  COLOR_CHANGE_LEVEL_1_BG,
  COLOR_CHANGE_LEVEL_2_BG,
  COLOR_CHANGE_LEVEL_3_BG,
  COLOR_CHANGE_LEVEL_1_FG,
  COLOR_CHANGE_LEVEL_2_FG,
  COLOR_CHANGE_LEVEL_3_FG,
  COLOR_PC_ACTIVE,
  COLOR_PC_INACTIVE,
  COLOR_PC_BACKTRACE,
  COLOR_CALL_SITE_ACTIVE,
  COLOR_CALL_SITE_INACTIVE,
  COLOR_TABLE_GRID_LINES,
  COLOR_SYNTAX_REGISTER,
  COLOR_SYNTAX_LABEL,
  COLOR_SYNTAX_MNEMONIC,
  COLOR_SYNTAX_IMMEDIATE,
  COLOR_SYNTAX_KEYWORD,
  COLOR_SYNTAX_DIRECTIVE,
  COLOR_SYNTAX_STRING,
  COLOR_SYNTAX_COMMENT,
  COLOR_SYNTAX_TEXT,
  COLOR_LOGGING_SCRIPT,
  COLOR_LOGGING_USER,
  COLOR_LOGGING_ERROR,
  COLOR_LOGGING_KESTREL,
  COLOR_PROGRESS_BAR_PROGRESS,
  COLOR_PROGRESS_BAR_REMAINING,
  COLOR_SYMBOL_GLOBAL_VAR,
  COLOR_SYMBOL_LOCAL_VAR,
  COLOR_SYMBOL_CONSTANT,
  COLOR_SYMBOL_MEMBER,
  COLOR_SYMBOL_FUNCTION,
  COLOR_ASM_LABEL_BACKG,
  COLOR_ASM_BACKG,
  COLOR_EXEC_PROFILE_GOOD_INSTR,
  COLOR_EXEC_PROFILE_BAD_INSTR,
  COLOR_TABLE_FILTER_MATCH,
  COLOR_PREF_COUNT
};

// The default table (names, labels and defaults), in identifier order.
const ColorPrefRecord* GetDefaultColorPrefs();

QRgb GetSystemColor(int color);
QColor GetPrefColor(int id);
QColor GetSelectionColor();
QColor GetPCRowColor(bool active);
QColor GetCallSiteRowColor(bool active);
QColor GetValueStateColor(int changeLevel, bool foreground);
// The colour of a source tokenizer's span kind: 1 comment, 2 string,
// 3 keyword, 4 directive, 6 mnemonic, 7 label, 8 immediate, 9 register;
// plain text (5) and any other kind the enabled text colour.
QColor GetSyntaxColor(int kind);

const QColor& GetBaseColor();
const QColor& GetWindowColor();
const QColor& GetTextColor(bool enabled);
const QColor& GetBaseWindowBlendColor();
const QColor& GetShadedBaseColor(int variant);
QColor ShadeColor(const QColor& c, int amount);
// The contrast ratio of two colours by their relative luminance: 1 for
// equal ones, 21 for black on white; 4.5 is what small text needs.
double ContrastRatio(const QColor& a, const QColor& b);
// preferred when it reads on the background at that ratio, else black or
// white, whichever reads better.
QColor ReadableTextColor(const QColor& background, const QColor& preferred, double ratio = 4.5);

int FindColorId(const QString& text);
void ResetColorPref(int id);
bool IsColorPrefModified(int id);

// The value in effect, and the value the user chose (the one that is saved).
U32 GetColorPrefValue(int id);
U32 GetUserColorPrefValue(int id);
// A user's choice (colour chooser, stored preferences) sets both values; a
// session change ("Edit.Color") only the one in effect.
void SetColorPref(int id, QRgb value, bool userChoice);
