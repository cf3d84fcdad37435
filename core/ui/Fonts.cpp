/*
 * Resolves a font for each slot, on demand, and keeps the results in one shared state. A lookup
 * takes the slot's override if there is one, else its default, which may in turn be derived from
 * another slot's font in effect. Setting a font therefore drops the cached defaults, metrics and
 * widths of all slots, and later lookups rebuild them. Fonts are compared and described by what
 * the system resolves them to, not by what was requested. Text parsing and monospace detection
 * work on any font, without a slot.
 */
#include "core/ui/Fonts.h"

#include "core/TextUtils.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QMap>
#include <QPainter>

#include <memory>

namespace {

// The rows must stay in the order of FONT_SLOTS, with matching ids: FindFontId returns the id of a
// matched row, which is then used as a slot number.
const FontPrefRecord kFontPrefs[FONT_SLOT_COUNT] = {
  {0, "FONT_APP", "Text", "Default Font used to display text", {}},
  {1, "FONT_APP_MONO", "Value", "Default Font used to display text", {}},
  {2, "FONT_ITEM_NAME", "Text", "Table text font", {}},
  {3, "FONT_ITEM_VALUE", "Value", "Table value text font", {}},
  {4, "FONT_TABLE_HEADER", "Text", "Table header font", {}},
  {5, "FONT_SRC_CODE", "Text", "Source code font as used by the source viewer", {}},
  {6, "FONT_SRC_ASM_CODE", "Assembly Code", "Font used for inline disassembly", {}},
  {7, "FONT_ASM_CODE", "Text", "Assembly code font as used by the disassembly and instruction trace windows", {}},
  {8, "FONT_CONSOLE", "Text", "Console window font", {}},
  {9, "FONT_LINE_NUMBERS", "Line Numbers", "Font used for line numbers", {}},
  {10, "FONT_EXEC_COUNTERS", "Execution Counters", "Font used for execution counters", {}},
};

// The order matters: FallbackFamilies offers installed families in this order, and the first that
// measures fixed-pitch wins.
const char* const kMonospaceFamilies[] = {
  "Fixed", "Liberation Mono", "Monospace", "Nimbus Mono", "Nimbus Mono L", "Terminal", "Ubuntu Mono",
  "UM Typewriter", "Terminus", "ProFont", "Lucida Console", "Letter Gothic", "HyperFont", "FixedSys",
  "Everson Mono", "Droid Sans Mono", "Dejavu Sans Mono", "Courier", "Courier New", "Courier 10 Pitch",
  "Consolas", "Andale Mono", "FreeMono", "TlwgTypewriter", "Menlo", "Monaco"};

struct FontState {
  QMap<int, QFont> fontsInEffect;  // slots whose font differs from their default
  QMap<int, QFont> chosenFonts;    // what the user chose: the fonts that are saved
  // Filled on demand and emptied on a font change, since a default can depend on another slot.
  QMap<int, QFont> defaults;
  // Shared pointers because QMap needs copyable values.
  QMap<int, std::shared_ptr<QFontMetrics>> metrics;
  QMap<int, int> widths;
  // Survives ClearFontCaches. SetGlobalFont changes the application font this is built from, so a
  // rebuild after that would take the user's font for the default.
  std::unique_ptr<QFont> defaultAppFont;
};

FontState& State()
{
  static FontState state;
  return state;
}

bool IsSlot(int id)
{
  return id >= 0 && id < FONT_SLOT_COUNT;
}

// The derivation follows GetFont, so an override in one slot reaches the slots based on it:
// FONT_SRC_ASM_CODE goes to FONT_SRC_CODE, FONT_APP_MONO and FONT_APP. The chain must stay free of
// cycles, or the calls recurse without end. Line numbers, counters and ids outside the slots get a
// plain QFont.
QFont ComputeDefaultFont(int id)
{
  switch (id) {
    case FONT_APP: return *CreateDefaultAppFont();
    case FONT_APP_MONO: return GetMonospaceFont(GetFont(FONT_APP));
    case FONT_ITEM_NAME: return GetFont(FONT_APP);
    case FONT_ITEM_VALUE: return GetFont(FONT_APP_MONO);
    case FONT_TABLE_HEADER: return GetFont(FONT_ITEM_NAME);
    case FONT_SRC_CODE: return GetFont(FONT_APP_MONO);
    case FONT_SRC_ASM_CODE: return GetFont(FONT_SRC_CODE);
    case FONT_ASM_CODE: return GetFont(FONT_APP_MONO);
    case FONT_CONSOLE: return GetFont(FONT_APP);
    default: return QFont();
  }
}

// A font of the family with the point size, weight and italic the font
// resolves to, and the typewriter hints.
QFont TypewriterFont(const QString& family, const QFont& font)
{
  const QFontInfo info(font);
  QFont result(family, info.pointSize(), info.weight(), info.italic());
  result.setStyleHint(QFont::TypeWriter, QFont::PreferDefault);
  // Has to follow setStyleHint, which sets the strategy too and would overwrite this one.
  result.setStyleStrategy(QFont::ForceIntegerMetrics);
  return result;
}

// The installed families a monospace font is looked for in: those of the
// monospace names in their order, then every other family.
QStringList FallbackFamilies()
{
  const QStringList installed = QFontDatabase().families();
  QStringList families;
  for (const char* name : kMonospaceFamilies)
    for (const QString& family : installed)
      if (family.compare(QLatin1String(name), Qt::CaseInsensitive) == 0 && !families.contains(family))
        families.append(family);
  for (const QString& family : installed)
    if (!families.contains(family))
      families.append(family);
  return families;
}

int StyleCode(const QFontInfo& info)
{
  // The weight sits above the two low bits and bit 0 marks italic: weight 75 in italic gives 75 *
  // 4 + 1 = 301. FormatFontStyle and ParseFontStyle use the same code.
  return info.weight() * 4 + (info.italic() ? 1 : 0);
}

}  // namespace

const FontPrefRecord* GetFontPrefs()
{
  return kFontPrefs;
}

const QFont& GetFont(int FontID)
{
  FontState& s = State();
  const auto it = s.fontsInEffect.constFind(FontID);
  return it != s.fontsInEffect.cend() ? it.value() : GetDefaultFont(FontID);
}

const QFont& GetDefaultFont(int FontID)
{
  FontState& s = State();
  auto it = s.defaults.find(FontID);
  if (it == s.defaults.end()) {
    // Computed before the insertion because the call can itself fill this map: with nothing
    // cached, FONT_ITEM_VALUE first adds FONT_APP, then FONT_APP_MONO. The iterator is taken
    // afresh afterwards.
    const QFont font = ComputeDefaultFont(FontID);
    it = s.defaults.insert(FontID, font);
  }
  return it.value();
}

void SetGlobalFont(int FontID, const QFont& font, bool userSet)
{
  if (!IsSlot(FontID))
    return;
  FontState& s = State();
  // A font that resolves to the default is stored as no override, so the slot keeps following its
  // default when that changes. This has to be decided before the caches are cleared.
  const bool differs = FontsDiffer(font, GetDefaultFont(FontID));
  if (differs)
    s.fontsInEffect[FontID] = font;
  else
    s.fontsInEffect.remove(FontID);
  // A session change leaves the user's saved choice alone.
  if (userSet) {
    if (differs)
      s.chosenFonts[FontID] = font;
    else
      s.chosenFonts.remove(FontID);
  }
  // Clears more than this slot's entries: a new FONT_APP_MONO, for example, also changes the
  // defaults of FONT_ITEM_VALUE, FONT_SRC_CODE and FONT_ASM_CODE.
  ClearFontCaches();
  if (FontID == FONT_APP)
    QApplication::setFont(font);
}

// The shared state owns the returned font; callers must not delete it. Family, weight and italic
// come from the application font at the first call, while the size is fixed at 8 points.
QFont* CreateDefaultAppFont()
{
  FontState& s = State();
  if (!s.defaultAppFont) {
    const QFontInfo info(QApplication::font());
    s.defaultAppFont = std::make_unique<QFont>(info.family(), info.pointSize(), info.weight(), info.italic());
    s.defaultAppFont->setPointSize(8);
    s.defaultAppFont->setStyleName("Normal");
  }
  return s.defaultAppFont.get();
}

bool IsMonospaceFamily(const QFont& font)
{
  // Compares the requested family name, which says nothing about the font the system really picks;
  // GetMonospaceFont therefore measures as well.
  for (const char* family : kMonospaceFamilies) {
    if (font.family().compare(QLatin1String(family), Qt::CaseInsensitive) == 0)
      return true;
  }
  return false;
}

bool MeasuresFixedPitch(const QFont& font)
{
  const QFontMetrics metrics(font);
  const int advance = metrics.horizontalAdvance(QChar('i'));
  // A zero advance is rejected, as a font without usable glyphs would otherwise pass with three
  // equal widths.
  return advance > 0 && advance == metrics.horizontalAdvance(QChar('W')) &&
         advance == metrics.horizontalAdvance(QChar('0'));
}

QFont GetMonospaceFont(const QFont& font)
{
  if (IsMonospaceFamily(font) && MeasuresFixedPitch(font))
    return font;
  // An unknown family with the typewriter hint falls back to the system's
  // fixed-pitch font, unless the font configuration maps it to a
  // proportional one.
  QFont probe = font;
  probe.setFamily("unknown");
  probe.setStyleHint(QFont::TypeWriter, QFont::PreferDefault);
  probe.setStyleStrategy(QFont::ForceIntegerMetrics);
  // QFontInfo reports the font that was matched for the unknown family, so the result names a real
  // family instead of the probe's.
  const QFontInfo info(probe);
  QFont result(info.family(), info.pointSize(), info.weight(), info.italic());
  result.setStyleName(info.styleName());
  result.setStyleHint(QFont::TypeWriter, QFont::PreferDefault);
  result.setStyleStrategy(QFont::ForceIntegerMetrics);
  if (MeasuresFixedPitch(result))
    return result;
  for (const QString& family : FallbackFamilies()) {
    const QFont candidate = TypewriterFont(family, font);
    if (MeasuresFixedPitch(candidate))
      return candidate;
  }
  // Nothing measured fixed-pitch. The typewriter match is returned all the same, so callers get a
  // usable font that may be proportional.
  return result;
}

bool FontsDiffer(const QFont& a, const QFont& b)
{
  // Two requests that resolve to the same installed font count as equal, even if their family
  // names differ. Style names and hints are not compared.
  const QFontInfo x(a);
  const QFontInfo y(b);
  return x.family() != y.family() || x.pointSize() != y.pointSize() || x.weight() != y.weight() ||
         x.italic() != y.italic();
}

int FindFontId(const QString& text)
{
  bool ok = false;
  // Base 0 accepts prefixes, so "10" and "0xA" both give slot 10. A number outside the slots goes
  // on to the name search and ends as -1.
  const int number = text.toInt(&ok, 0);
  if (ok && IsSlot(number))
    return number;
  // Several rows share a label and the first match wins: "Text" gives slot 0 and "Value" slot 1.
  // The names are unique.
  for (const FontPrefRecord& r : kFontPrefs) {
    if (text.compare(QLatin1String(r.name), Qt::CaseInsensitive) == 0 ||
        text.compare(QLatin1String(r.label), Qt::CaseInsensitive) == 0)
      return int(r.id);
  }
  return -1;
}

QString DescribeFont(const QFont& font)
{
  const QFontInfo info(font);
  return QString("%1,  %2pt,  %3").arg(info.family()).arg(info.pointSize()).arg(FormatFontStyle(StyleCode(info)));
}

QString GetFontDescription(int FontID)
{
  if (IsSlot(FontID))
    return DescribeFont(GetFont(FontID));
  // An id outside the slots is described by the plain default font, with style code 0, which reads
  // "Normal".
  const QFontInfo info(GetFont(FontID));
  return QString("%1,  %2pt,  %3").arg(info.family()).arg(info.pointSize()).arg(FormatFontStyle(0));
}

QString FormatFontStyle(int styleCode)
{
  // Weights above QFont::Normal (50) count as bold, so a DemiBold font (63) is written as "Bold".
  const bool bold = styleCode / 4 >= 51;
  if (styleCode & 1)
    return bold ? "Bold Italic" : "Italic";
  return bold ? "Bold" : "Normal";
}

int ParseFontStyle(const QString& style)
{
  auto has = [&style](const char* word) { return style.contains(QLatin1String(word), Qt::CaseInsensitive); };
  int weight = QFont::Normal;
  // The first match wins, so "DemiBold" is read as Bold because it contains that word. "Light
  // Oblique" gives 25 * 4 + 1 = 101.
  if (has("Bold") || has("Black") || has("Dark"))
    weight = QFont::Bold;
  else if (has("Medium"))
    weight = QFont::DemiBold;
  else if (has("Light"))
    weight = QFont::Light;
  const bool italic = has("Italic") || has("Oblique");
  return weight * 4 + (italic ? 1 : 0);
}

QFont ParseFontDescription(const QString& text, bool* ok)
{
  // Empty parts are kept so that "Courier,,Bold" still has three parts; it then fails on its size.
  // Text from DescribeFont splits into three as long as the family has no comma.
  QStringList parts = text.split(',', Qt::KeepEmptyParts);
  if (parts.size() != 3) {
    if (ok)
      *ok = false;
    return QFont();
  }
  for (QString& part : parts)
    part = part.trimmed().remove('"');
  bool sizeRead = false;
  int size = int(QString(parts[1]).remove("pt").toUInt(&sizeRead, 10));
  if (!sizeRead)
    size = 0;
  const int style = ParseFontStyle(parts[2]);
  const int weight = style / 4;
  // A size outside 1 to 59 still yields a font with the parsed family and style, so callers have
  // to check ok before using it.
  if (ok)
    *ok = weight <= 100 && size >= 1 && size <= 59;
  // A size Qt refuses (0) keeps its default, without Qt's warning.
  QFont font(parts[0], size > 0 ? size : -1, weight, style & 1);
  font.setStyleName(parts[2]);
  return font;
}

bool GetUserChosenFont(int FontID, QFont* font)
{
  const auto it = State().chosenFonts.constFind(FontID);
  if (it == State().chosenFonts.cend())
    return false;
  // A null font pointer just asks whether a choice exists.
  if (font)
    *font = it.value();
  return true;
}

QFontMetrics* GetFontMetrics(int FontID)
{
  if (!IsSlot(FontID))
    return nullptr;
  // The lookup adds an empty entry that is filled below. The map owns the metrics, so the returned
  // pointer lasts until the slot is reset or the caches are cleared, which SetGlobalFont does.
  auto& metrics = State().metrics[FontID];
  if (!metrics)
    metrics = std::make_shared<QFontMetrics>(GetFont(FontID));
  return metrics.get();
}

int GetTextWidth(int FontID, const QString& text)
{
  const QFontMetrics* m = GetFontMetrics(FontID);
  return m ? m->horizontalAdvance(text) : 0;
}

int GetLineHeight(int FontID)
{
  const QFontMetrics* m = GetFontMetrics(FontID);
  // Line spacing is height plus leading, and some fonts have a negative leading.
  return m ? qMax(m->height(), m->lineSpacing()) : 0;
}

int GetAverageCharWidth()
{
  FontState& s = State();
  const auto cached = s.widths.constFind(FONT_ITEM_NAME);
  if (cached != s.widths.cend())
    return cached.value();
  const QFontMetrics* m = GetFontMetrics(FONT_ITEM_NAME);
  if (!m)
    return 0;
  const QHash<char, float>& frequencies = GetLetterFrequencies();
  float sum = 0;
  float total = 0;
  // The first 25 letters of each case; "Z" and "z" are not counted.
  for (char first : {'A', 'a'}) {
    for (char c = first; c < first + 25; ++c) {
      // Setting bit 0x20 turns "A" (0x41) into "a" (0x61), so both cases use the frequency of the
      // lower-case letter.
      const float f = frequencies.value(char(c | 0x20), 0.0f);
      sum += float(m->horizontalAdvance(QChar(c))) * f;
      total += f;
    }
  }
  // The mean advance weighted by letter frequency, plus 3 percent, rounded down: a mean of 10
  // gives 10.3 and so 10. Without frequencies the width is 0.
  const int width = total > 0 ? int(sum * 1.03f / total) : 0;
  s.widths[FONT_ITEM_NAME] = width;
  return width;
}

int GetStrokeWidth(const QFont& font)
{
  const int w = QFontMetrics(font).horizontalAdvance(QChar('0'));
  if (w < 1)
    return 1;
  QImage image(w, w, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, "I");
  }
  int dark = 0;
  // Counts the dark pixels where the middle row crosses the stem of the "I", away from serifs at
  // its ends. The cast relies on Format_RGB32 holding one QRgb per pixel. Light anti-aliased edges
  // are not counted.
  const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(w / 2));
  for (int x = 0; x < w; ++x) {
    if (qGray(row[x]) < 100)
      ++dark;
  }
  return qMax(dark, 1);
}

void ResetFont(int FontID)
{
  if (!IsSlot(FontID))
    return;
  FontState& s = State();
  // With override and choice gone, the next GetFont falls through to a newly computed default.
  s.fontsInEffect.remove(FontID);
  s.chosenFonts.remove(FontID);
  s.defaults.remove(FontID);
  s.metrics.remove(FontID);
}

// Drops just what can be computed again; overrides and the user's choices stay. Metrics pointers
// and references to default fonts obtained earlier become invalid.
void ClearFontCaches()
{
  FontState& s = State();
  s.metrics.clear();
  s.defaults.clear();
  s.widths.clear();
}

void ReleaseFontResources()
{
  FontState& s = State();
  s.metrics.clear();
  // CreateDefaultAppFont builds it again if called later, from the application font of that
  // moment.
  s.defaultAppFont.reset();
}
