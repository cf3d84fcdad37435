// Every image of the user interface: PNGs compiled into the resources, loaded
// by file name once per run through one cache. Code names its pictures only
// through this loader, which keeps the names it could not find. The program-counter arrows are
// recoloured with the current row colours. Also the letter icons that mark
// symbol kinds in tables and the graph views' rectangle-selection cursor.
// GUI thread only.
#pragma once

#include <QColor>
#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

struct FontPrefRecord;

// A name with a slash or backslash is a path (also a resource path); any
// other is looked up under ":/Resources/Icons/", then ":/Resources/Logos/".
// `active` only matters for the arrow icons. Unknown names give a null pixmap.
const QPixmap& GetPixmap(const QString& fileName, bool active);
// Registers the compiled-in images; for forms that load ":/Resources/..." paths themselves.
void InitIconResources();
const QIcon& GetIcon(const QString& fileName);
// The non-empty names GetPixmap and GetIcon found no picture for, each once,
// in the order first asked; for the tests that a program shows no blanks.
QStringList GetMissingIcons();
// The picture's shading as brightness, in the colour's hue and saturation.
QPixmap RecolorPixmap(const QPixmap& source, const QColor& colour);

// A letter icon's style in a font record: the name field holds the family,
// the trailing fields the pixel size, a width, the colour (QRgb) and flags.
enum LETTER_ICON_STYLE_FIELDS {
  LETTER_ICON_PIXEL_SIZE = 0,
  LETTER_ICON_WIDTH = 1,
  LETTER_ICON_COLOR = 2,
  LETTER_ICON_FLAGS = 3,
};
enum LETTER_ICON_FLAG_BITS : unsigned {
  LETTER_ICON_BOLD = 2,
  LETTER_ICON_ITALIC = 4,
  LETTER_ICON_ANTIALIASED = 8,
  LETTER_ICON_NO_FLAGS = 0xFFFFFFFF,  // never anti-aliased
};
// A square pixmap with one letter; null while symbol icons are switched off
// (unless forced) or when the font has no height.
const QPixmap& GetLetterIcon(char letter, const FontPrefRecord* style, bool force);

QCursor GetRectSelectionCursor();
