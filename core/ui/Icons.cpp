/*
 * Loads pictures by name, draws letter icons, and keeps both in caches that live as long as the
 * program. GetIcon wraps the active variant from GetPixmap, so a picture request passes through
 * one loader and one list of misses. Arrow pictures are recoloured before they enter the cache.
 * Letter icons have a separate cache keyed by their style.
 */
#include "core/ui/Icons.h"

#include "core/PrefValues.h"
#include "core/ui/Colors.h"
#include "core/ui/Fonts.h"

#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QPainter>

// The resources live in a static library: pull them in before the first load.
void InitIconResources()
{
  static const bool done = [] {
    // Q_INIT_RESOURCE cannot be used inside a namespace, so this function has to stay outside the
    // anonymous one below.
    Q_INIT_RESOURCE(tarsus);
    return true;
  }();
  (void)done;
}

namespace {

// The caches are keyed by the full name and style rather than by a hash of
// them, so that two names can never share (and show) one picture.
using PixmapKey = QPair<QString, bool>;

QHash<PixmapKey, QPixmap>& PixmapCache()
{
  static QHash<PixmapKey, QPixmap> cache;
  return cache;
}

QHash<QString, QIcon>& IconCache()
{
  static QHash<QString, QIcon> cache;
  return cache;
}

QHash<QString, QPixmap>& LetterCache()
{
  static QHash<QString, QPixmap> cache;
  return cache;
}

// Names asked for that no resource or file holds, in the order first asked.
QStringList& Misses()
{
  static QStringList misses;
  return misses;
}

// A lasting empty pixmap for functions that return a reference but have no picture to give.
const QPixmap& NullPixmap()
{
  static const QPixmap none;
  return none;
}

QPixmap LoadPixmap(const QString& fileName)
{
  if (fileName.isEmpty())
    return QPixmap(0, 0);
  InitIconResources();
  if (fileName.contains('/') || fileName.contains('\\'))
    return QPixmap(fileName);
  QPixmap pixmap(":/Resources/Icons/" + fileName);
  if (pixmap.isNull())
    pixmap = QPixmap(":/Resources/Logos/" + fileName);
  return pixmap;
}

// The width field is left out because drawing does not use it. The cast to unsigned char keeps
// codes above 127 positive.
QString LetterKeyText(char letter, const QString& family, const U32* fields)
{
  return QString("%1|%2|%3|%4|%5")
    .arg(family)
    .arg(fields[LETTER_ICON_PIXEL_SIZE])
    .arg(fields[LETTER_ICON_COLOR])
    .arg(fields[LETTER_ICON_FLAGS])
    .arg(int(static_cast<unsigned char>(letter)));
}

}  // namespace

QPixmap RecolorPixmap(const QPixmap& source, const QColor& colour)
{
  // This format holds colours not multiplied by alpha, so a half-transparent pixel shows its true
  // brightness.
  QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32);
  const int hue = colour.hsvHue();
  const int saturation = qMin(255, int(colour.hsvSaturation() * 1.05));
  for (int y = 0; y < image.height(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QColor p = QColor::fromRgba(line[x]);
      // Brightness rises by 15 percent up to the limit: 50 becomes 57 and 240 becomes 255.
      const int value = qMin(255, int(p.value() * 1.15));
      line[x] = QColor::fromHsv(hue, saturation, value, p.alpha()).rgba();
    }
  }
  return QPixmap::fromImage(image);
}

const QPixmap& GetPixmap(const QString& fileName, bool active)
{
  QHash<PixmapKey, QPixmap>& cache = PixmapCache();
  const PixmapKey key(fileName, active);
  auto found = cache.constFind(key);
  if (found != cache.constEnd())
    return *found;
  QPixmap pixmap = LoadPixmap(fileName);
  // A name requested both active and inactive misses twice but is listed once. The null pixmap is
  // cached below, so the same request does not search again.
  if (pixmap.isNull() && !fileName.isEmpty() && !Misses().contains(fileName))
    Misses() << fileName;
  if (!pixmap.isNull()) {
    // These arrows are why the cache key includes the active flag: the same file gets a different
    // row colour for each state.
    if (fileName == "arrow-pc.png" || fileName == "arrow-pc-12.png")
      pixmap = RecolorPixmap(pixmap, GetPCRowColor(active));
    else if (fileName == "arrow-pc-yellow.png" || fileName == "arrow-pc-yellow-12.png")
      pixmap = RecolorPixmap(pixmap, GetCallSiteRowColor(active));
  }
  return *cache.insert(key, pixmap);
}

const QIcon& GetIcon(const QString& fileName)
{
  QHash<QString, QIcon>& cache = IconCache();
  auto found = cache.constFind(fileName);
  if (found != cache.constEnd())
    return *found;
  return *cache.insert(fileName, QIcon(GetPixmap(fileName, true)));
}

const QPixmap& GetLetterIcon(char letter, const FontPrefRecord* style, bool force)
{
  // Checked before the cache, so switching the preference off also hides letters already drawn.
  if ((GetPrefValue(PREF_SHOW_SYMBOL_ICONS) == 0 && !force) || !style)
    return NullPixmap();
  const U32* fields = style->reserved;
  const QString family = QString::fromLatin1(style->name ? style->name : "");
  const QString key = LetterKeyText(letter, family, fields);
  QHash<QString, QPixmap>& cache = LetterCache();
  auto found = cache.constFind(key);
  if (found != cache.constEnd())
    return *found;

  const U32 flags = fields[LETTER_ICON_FLAGS];
  QFont font(family, -1, -1, false);
  // Zero or a value that turns negative as an int leaves the font at its default size.
  if (int(fields[LETTER_ICON_PIXEL_SIZE]) > 0)
    font.setPixelSize(int(fields[LETTER_ICON_PIXEL_SIZE]));
  font.setItalic(flags & LETTER_ICON_ITALIC);
  font.setBold(flags & LETTER_ICON_BOLD);
  // LETTER_ICON_NO_FLAGS has every bit set, including the anti-aliasing one, so it must be
  // excluded by name.
  if (flags != LETTER_ICON_NO_FLAGS && (flags & LETTER_ICON_ANTIALIASED))
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::PreferQuality));
  const int size = QFontMetrics(font).height();
  if (size < 1)
    return NullPixmap();

  QPixmap pixmap(size, size);
  // A new pixmap has undefined content, so it is cleared before the letter is drawn.
  pixmap.fill(Qt::transparent);
  {
    QPainter painter(&pixmap);
    painter.setFont(font);
    // Qt 5's Antialiasing covers what high-quality antialiasing asked for.
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setPen(QColor::fromRgb(fields[LETTER_ICON_COLOR]));
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QString(QChar::fromLatin1(letter)));
  }
  return *cache.insert(key, pixmap);
}

QStringList GetMissingIcons()
{
  return Misses();
}

QCursor GetRectSelectionCursor()
{
  // The hot spot lies 4 pixels right of and 11 below the picture's top left corner.
  return QCursor(GetPixmap("cursor-rect-sel.png", true), 4, 11);
}
