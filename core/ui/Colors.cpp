/*
 * Turns colour preferences into paintable colours. The constant default table seeds two running
 * tables, one for the values in effect and one for the user's own choices, and painting reads the
 * first. Values stay unresolved in the tables, so a placeholder is looked up in the application
 * palette each time it is asked for. The palette-derived colours further down are instead computed
 * once and cached. ResetColorPref has to run for each identifier before the running tables hold
 * their defaults.
 */
#include "core/ui/Colors.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Rows must stay in the order of COLOR_PREFS, because the identifier is used directly as the
// index. The third field is also the key under which a choice is stored in the settings, so
// renaming it would orphan saved colours.
const ColorPrefRecord kDefaultColors[COLOR_PREF_COUNT] = {
  {0, COLOR_PALETTE_HIGHLIGHT, "COLOR_SELECTION_HIGHLIGHT", "Selection Background", "Selection Background"},
  {1, COLOR_PALETTE_HIGHLIGHTED_TEXT, "COLOR_SELECTION_HIGHLIGHT_TEXT", "Selection Foreground",
   "Selection Foreground"},
  {2, COLOR_PALETTE_BASE, "COLOR_CHANGE_LEVEL_1_BG", "Change Level 1 Fill Color", "Change Level 1 background color"},
  {3, COLOR_PALETTE_BASE, "COLOR_CHANGE_LEVEL_2_BG", "Change Level 2 Fill Color", "Change Level 2 background color"},
  {4, COLOR_PALETTE_BASE, "COLOR_CHANGE_LEVEL_3_BG", "Change Level 3 Fill Color", "Change Level 3 background color"},
  {5, 0xFFFF0000, "COLOR_CHANGE_LEVEL_1_FG", "Change Level 1 Text Color", "Change Level 1 foreground color"},
  {6, 0xFFAA0000, "COLOR_CHANGE_LEVEL_2_FG", "Change Level 2 Text Color", "Change Level 2 foreground color"},
  {7, 0xFF770000, "COLOR_CHANGE_LEVEL_3_FG", "Change Level 3 Text Color", "Change Level 3 foreground color"},
  {8, 0xFF77FF6D, "COLOR_PC_ACTIVE", "PC Row Active", "Program counter highlight"},
  {9, 0xFFE3FFC1, "COLOR_PC_INACTIVE", "PC Row Inactive", "Program counter highlight inactive window"},
  {10, 0xFFFFFF00, "COLOR_PC_BACKTRACE", "PC Backtrace Highlight", "PC backtrace highlight"},
  {11, 0xFFFFFCD6, "COLOR_CALL_SITE_ACTIVE", "Callsite Row Active", "Callsite highlight"},
  {12, 0xFFFFFCD6, "COLOR_CALL_SITE_INACTIVE", "Callsite Row Inactive", "Callsite highlight, inactive window"},
  {13, COLOR_PALETTE_BASE_SHADED, "COLOR_TABLE_GRID_LINES", "Table Grid Lines", "Table grid line color"},
  {14, 0xFF00008B, "COLOR_SYNTAX_REGISTER", "Syntax Register",
   "Syntax color of register names in the disassembly window"},
  {15, 0xFF000000, "COLOR_SYNTAX_LABEL", "Syntax Label", "Syntax color of labels in the disassembly window"},
  {16, 0xFF8B008B, "COLOR_SYNTAX_MNEMONIC", "Syntax Mnemonic", "Syntax color of mnemonics in the disassembly window"},
  {17, 0xFF8B0000, "COLOR_SYNTAX_IMMEDIATE", "Syntax Immediate",
   "Syntax color of immediate values in the disassembly window"},
  {18, 0xFF0000FA, "COLOR_SYNTAX_KEYWORD", "Syntax Keyword", "Syntax color of C keywords"},
  {19, 0xFF0000FA, "COLOR_SYNTAX_DIRECTIVE", "Syntax Directive", "Syntax color of C directives"},
  {20, 0xFFB22222, "COLOR_SYNTAX_STRING", "Syntax String", "Syntax color of source code strings"},
  {21, 0xFF008000, "COLOR_SYNTAX_COMMENT", "Syntax Comment", "Syntax color of C comments"},
  {22, 0xFF000000, "COLOR_SYNTAX_TEXT", "Syntax Text", "Source code text color"},
  {23, 0xFF009900, "COLOR_LOGGING_SCRIPT", "Console Text (Script)", "Color used for script event logging"},
  {24, COLOR_PALETTE_TEXT, "COLOR_LOGGING_USER", "Console Text (User)", "Color used for user event logging"},
  {25, 0xFFB22222, "COLOR_LOGGING_ERROR", "Console Text (Error)", "Color used for error logging"},
  {26, 0xFF00008B, "COLOR_LOGGING_KESTREL", "Console Text (Kestrel)", "Color used for Kestrel logging"},
  {27, 0xFFF7FFE4, "COLOR_PROGRESS_BAR_PROGRESS", "Progress Bar Progress",
   "Color used for rendering the progress slice of a p-bar"},
  {28, COLOR_PALETTE_BASE, "COLOR_PROGRESS_BAR_REMAINING", "Progress Bar Remaining",
   "Color used for rendering the remaining slice of a p-bar"},
  {29, 0xFF64005C, "COLOR_SYMBOL_GLOBAL_VAR", "Symbol Icon Global Variable",
   "Color used for rendering icons of global variables"},
  {30, 0xFF64005C, "COLOR_SYMBOL_LOCAL_VAR", "Symbol Icon Local Variable",
   "Color used for rendering icons of local variables"},
  {31, 0xFF000000, "COLOR_SYMBOL_CONSTANT", "Symbol Icon Constant", "Color used for rendering icons of constants"},
  {32, 0xFF000000, "COLOR_SYMBOL_MEMBER", "Symbol Icon Member", "Color used for rendering icons of symbol members"},
  {33, 0xFF000000, "COLOR_SYMBOL_FUNCTION", "Symbol Icon Function", "Color used for rendering icons of functions"},
  {34, 0xFFE5F1FF, "COLOR_ASM_LABEL_BACKG", "Label Background", "Color used for highlighting disassembly labels"},
  {35, 0xFFF8FFFF, "COLOR_ASM_BACKG", "Background Color", "Disassembly window background color"},
  {36, 0xFFE3FFC1, "COLOR_EXEC_PROFILE_GOOD_INSTR", "Execution Profile - good instruction",
   "Execution Profile - good instruction"},
  {37, 0xFFFFD700, "COLOR_EXEC_PROFILE_BAD_INSTR", "Execution Profile - bad instruction",
   "Execution Profile - bad instruction"},
  {38, 0xFFCC0000, "COLOR_TABLE_FILTER_MATCH", "Text Filter Match", "Text Filter Match"},
};

// The tables start zeroed and are filled from the defaults by ResetColorPref.
std::array<ColorPrefRecord, COLOR_PREF_COUNT> g_colorsInEffect{};
std::array<ColorPrefRecord, COLOR_PREF_COUNT> g_userColors{};

bool IsValidId(int id)
{
  return id >= 0 && id < COLOR_PREF_COUNT;
}

// A palette-derived colour computed on first use and kept for the run.
template <typename Compute>
const QColor& Cached(QColor& cache, Compute compute)
{
  // Fully transparent marks a cache that is not filled yet. A computed colour that was itself
  // transparent would merely be computed again on each call. Later palette changes do not reach a
  // filled cache.
  if (cache == QColor(Qt::transparent))
    cache = compute();
  return cache;
}

QColor PaletteColor(QPalette::ColorRole role, QPalette::ColorGroup group = QPalette::Active)
{
  return QGuiApplication::palette().color(group, role);
}

}  // namespace

const ColorPrefRecord* GetDefaultColorPrefs()
{
  return kDefaultColors;
}

QRgb GetSystemColor(int color)
{
  // Placeholders are above the range of a signed int, so 0xFF000001 arrives as -16777215 and the
  // cast restores it. A value equal to a placeholder is always taken as one, even if it was meant
  // as a nearly black colour. Other values are returned without touching the palette.
  switch (static_cast<U32>(color)) {
    case COLOR_PALETTE_BASE: return PaletteColor(QPalette::Base).rgb();
    case COLOR_PALETTE_TEXT: return PaletteColor(QPalette::Text).rgb();
    case COLOR_PALETTE_HIGHLIGHT: return PaletteColor(QPalette::Highlight).rgb();
    case COLOR_PALETTE_HIGHLIGHTED_TEXT: return PaletteColor(QPalette::HighlightedText).rgb();
    case COLOR_PALETTE_BASE_SHADED: return ShadeColor(PaletteColor(QPalette::Base), 40).rgb();
    default: return static_cast<QRgb>(color);
  }
}

QColor GetPrefColor(int id)
{
  // An unknown identifier gives black rather than reading outside the table. For a known one the
  // result is opaque, since constructing a QColor from a QRgb ignores the alpha part.
  if (!IsValidId(id))
    return Qt::black;
  return QColor(GetSystemColor(static_cast<int>(g_colorsInEffect[id].value)));
}

QColor GetSelectionColor()
{
  return GetPrefColor(COLOR_SELECTION_HIGHLIGHT);
}

QColor GetPCRowColor(bool active)
{
  return GetPrefColor(active ? COLOR_PC_ACTIVE : COLOR_PC_INACTIVE);
}

QColor GetCallSiteRowColor(bool active)
{
  return GetPrefColor(active ? COLOR_CALL_SITE_ACTIVE : COLOR_CALL_SITE_INACTIVE);
}

QColor GetValueStateColor(int changeLevel, bool foreground)
{
  // Values outside the three levels look unchanged: normal text, and a transparent background that
  // adds no fill.
  if (changeLevel < 1 || changeLevel > 3)
    return foreground ? GetTextColor(true) : QColor(Qt::transparent);
  // Relies on the three levels being consecutive in COLOR_PREFS: level 2 foreground is 5 + 2 - 1 =
  // 6, the identifier of COLOR_CHANGE_LEVEL_2_FG.
  return GetPrefColor((foreground ? COLOR_CHANGE_LEVEL_1_FG : COLOR_CHANGE_LEVEL_1_BG) + changeLevel - 1);
}

QColor GetSyntaxColor(int kind)
{
  // Indexed by span kind, with -1 for kinds without a preference of their own. A new kind needs an
  // entry here and a higher limit in the range check below, which must come before the lookup.
  static const int kSlots[] = {-1,
                               COLOR_SYNTAX_COMMENT,
                               COLOR_SYNTAX_STRING,
                               COLOR_SYNTAX_KEYWORD,
                               COLOR_SYNTAX_DIRECTIVE,
                               -1,
                               COLOR_SYNTAX_MNEMONIC,
                               COLOR_SYNTAX_LABEL,
                               COLOR_SYNTAX_IMMEDIATE,
                               COLOR_SYNTAX_REGISTER};
  if (kind < 1 || kind > 9 || kSlots[kind] < 0)
    return GetTextColor(true);
  return GetPrefColor(kSlots[kind]);
}

const QColor& GetBaseColor()
{
  // The cache is static, so the returned reference stays valid for callers that keep it.
  static QColor cache = Qt::transparent;
  return Cached(cache, [] { return PaletteColor(QPalette::Base); });
}

const QColor& GetWindowColor()
{
  static QColor cache = Qt::transparent;
  return Cached(cache, [] { return PaletteColor(QPalette::Window); });
}

const QColor& GetTextColor(bool enabled)
{
  static QColor enabledCache = Qt::transparent;
  // Enabled and disabled text need separate caches, as they come from different groups of the
  // palette.
  static QColor disabledCache = Qt::transparent;
  if (enabled)
    return Cached(enabledCache, [] { return PaletteColor(QPalette::Text); });
  return Cached(disabledCache, [] { return PaletteColor(QPalette::Text, QPalette::Disabled); });
}

const QColor& GetBaseWindowBlendColor()
{
  static QColor cache = Qt::transparent;
  return Cached(cache, [] {
    const QColor& b = GetBaseColor();
    const QColor& w = GetWindowColor();
    // The average of each channel, rounded down: 255 and 240 give 495 >> 1 = 247.
    return QColor((b.red() + w.red()) >> 1, (b.green() + w.green()) >> 1, (b.blue() + w.blue()) >> 1);
  });
}

const QColor& GetShadedBaseColor(int variant)
{
  // With a white base, variant 0 gives 235 in each channel and variant 1 gives 225. Any other
  // variant is the tint, whose brightness is that of white darkened by 5, or 250.
  static QColor caches[3] = {Qt::transparent, Qt::transparent, Qt::transparent};
  if (variant == 0)
    return Cached(caches[0], [] { return ShadeColor(GetBaseColor(), 20); });
  if (variant == 1)
    return Cached(caches[1], [] { return ShadeColor(GetBaseColor(), 30); });
  // A faint yellow tint of the same brightness.
  return Cached(caches[2],
                [] { return QColor::fromHsvF(0.14, 0.05, ShadeColor(GetBaseColor(), 5).valueF(), 1.0); });
}

QColor ShadeColor(const QColor& c, int amount)
{
  // Dark colours get lighter, light colours darker.
  const int delta = c.lightness() < 129 ? amount : -amount;
  // The same amount is added to each channel and clamped, so strong colours can shift in hue:
  // (255, 255, 20) is light, and shading it by 40 gives (215, 215, 0). The result is opaque
  // whatever the alpha of the input.
  return QColor(qBound(0, c.red() + delta, 255), qBound(0, c.green() + delta, 255),
                qBound(0, c.blue() + delta, 255), 255);
}

namespace {

double RelativeLuminance(const QColor& c)
{
  // Undoes the sRGB gamma curve, so that the weighted sum below is taken over linear light. The
  // weights add up to 1, giving 0 for black and 1 for white.
  const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b)
{
  const double la = RelativeLuminance(a);
  const double lb = RelativeLuminance(b);
  // The lighter colour is always on top, so the order of the arguments does not matter and the
  // result is at least 1. The added 0.05 keeps the divisor above zero for black.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableTextColor(const QColor& background, const QColor& preferred, double ratio)
{
  if (ContrastRatio(background, preferred) >= ratio)
    return preferred;
  const QColor black(Qt::black);
  const QColor white(Qt::white);
  // The two ratios multiply to 21, so the better one is at least about 4.58, the square root of
  // 21. That always meets the default of 4.5, but a caller asking for more, such as 7, may get a
  // colour below its request.
  return ContrastRatio(background, black) >= ContrastRatio(background, white) ? black : white;
}

int FindColorId(const QString& text)
{
  bool ok = false;
  // Base 0 follows the C prefixes: "16" and "0x10" both mean 16, while "010" means 8. A number
  // outside the table is not an error yet; it goes on to the name comparison and normally ends as
  // -1.
  const int number = text.toInt(&ok, 0);
  if (ok && IsValidId(number))
    return number;
  for (const ColorPrefRecord& r : kDefaultColors) {
    if (text.compare(QLatin1String(r.name), Qt::CaseInsensitive) == 0 ||
        text.compare(QLatin1String(r.label), Qt::CaseInsensitive) == 0)
      return r.id;
  }
  return -1;
}

void ResetColorPref(int id)
{
  if (!IsValidId(id))
    return;
  // The whole row is copied, not just the value, because the running tables start without
  // identifiers and names. Both tables are set, so a reset also discards the user's choice.
  g_colorsInEffect[id] = kDefaultColors[id];
  g_userColors[id] = kDefaultColors[id];
}

bool IsColorPrefModified(int id)
{
  if (!IsValidId(id))
    return false;
  // Resolved colours are compared, so a stored white equals a base-colour placeholder while the
  // palette's base is white. The answer can therefore change with the palette, and it includes
  // session changes.
  return GetSystemColor(static_cast<int>(g_colorsInEffect[id].value)) !=
         GetSystemColor(static_cast<int>(kDefaultColors[id].value));
}

U32 GetColorPrefValue(int id)
{
  // The raw value, which may be a placeholder; pass it through GetSystemColor before painting. An
  // unknown identifier gives 0.
  return IsValidId(id) ? g_colorsInEffect[id].value : 0;
}

U32 GetUserColorPrefValue(int id)
{
  return IsValidId(id) ? g_userColors[id].value : 0;
}

void SetColorPref(int id, QRgb value, bool userChoice)
{
  if (!IsValidId(id))
    return;
  // The value is stored as given, so a placeholder keeps following the palette. After a session
  // change the two tables differ until the next user choice or reset.
  g_colorsInEffect[id].value = value;
  if (userChoice)
    g_userColors[id].value = value;
}
