// The eleven font slots every widget takes its fonts from, their cached
// metrics, and the text form of a font. GUI thread only.
#pragma once

#include "core/Types.h"

#include <QFont>
#include <QString>

class QFontMetrics;

struct FontPrefRecord {
  I64 id;  // equal to the row's index
  const char* name;
  const char* label;
  const char* description;
  U32 reserved[4];  // the same record carries a letter icon's style elsewhere
};

enum FONT_SLOTS {
  FONT_APP,
  FONT_APP_MONO,
  FONT_ITEM_NAME,
  FONT_ITEM_VALUE,
  FONT_TABLE_HEADER,
  FONT_SRC_CODE,
  FONT_SRC_ASM_CODE,
  FONT_ASM_CODE,
  FONT_CONSOLE,
  FONT_LINE_NUMBERS,
  FONT_EXEC_COUNTERS,
  FONT_SLOT_COUNT
};

const FontPrefRecord* GetFontPrefs();

const QFont& GetFont(int FontID);
const QFont& GetDefaultFont(int FontID);
// userSet: the user chose the font (preferences, stored preferences), so it
// is saved; otherwise it holds for this session only.
void SetGlobalFont(int FontID, const QFont& font, bool userSet);
QFont* CreateDefaultAppFont();
// The font's monospace variant: the font itself when its family is a known
// monospace one, else the system's typewriter font; confirmed by measuring,
// else the first installed family that measures fixed-pitch. Point size,
// weight and italic stay.
QFont GetMonospaceFont(const QFont& font);
bool IsMonospaceFamily(const QFont& font);
// Equal advances of "i", "W" and "0". QFontInfo::fixedPitch() is false for
// some monospace fonts, and the font matcher may answer a request for one
// with a proportional font.
bool MeasuresFixedPitch(const QFont& font);
bool FontsDiffer(const QFont& a, const QFont& b);
int FindFontId(const QString& text);

QString GetFontDescription(int FontID);
// The text form of any font: family, point size and style word.
QString DescribeFont(const QFont& font);
QFont ParseFontDescription(const QString& text, bool* ok);
int ParseFontStyle(const QString& style);
QString FormatFontStyle(int styleCode);

// The font the user chose for a slot, the one that is saved; false when none.
bool GetUserChosenFont(int FontID, QFont* font);

QFontMetrics* GetFontMetrics(int FontID);
int GetTextWidth(int FontID, const QString& text);
int GetLineHeight(int FontID);
int GetAverageCharWidth();
int GetStrokeWidth(const QFont& font);

void ResetFont(int FontID);
void ClearFontCaches();
void ReleaseFontResources();
