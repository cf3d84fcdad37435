#include "core/ui/Colors.h"
#include "core/ui/Fonts.h"
#include "core/ui/Icons.h"
#include "tests/core/ui/TestPalette.h"
#include "tests/support/TestPrefs.h"

#include <gtest/gtest.h>

#include <QBitmap>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstring>

namespace {

class Icons : public testing::Test {
protected:
  static void SetUpTestSuite()
  {
    UseTestPalette();
    for (int id = 0; id < COLOR_PREF_COUNT; ++id)
      ResetColorPref(id);
  }
};

TEST_F(Icons, LookupOrderIconsThenLogosThenPaths)
{
  const QPixmap& icon = GetPixmap("broom.png", true);
  EXPECT_FALSE(icon.isNull());
  EXPECT_EQ(icon.toImage(), QPixmap(":/Resources/Icons/broom.png").toImage());
  // Found only among the logos.
  const QPixmap& logo = GetPixmap("varnell-logo.png", true);
  ASSERT_FALSE(logo.isNull());
  EXPECT_TRUE(QPixmap(":/Resources/Icons/varnell-logo.png").isNull());
  EXPECT_EQ(logo.toImage(), QPixmap(":/Resources/Logos/varnell-logo.png").toImage());
  // A name with a slash is a path, a resource path too.
  EXPECT_EQ(GetPixmap(":/Resources/Logos/varnell-logo.png", true).toImage(), logo.toImage());
  QTemporaryDir dir;
  QImage square(5, 7, QImage::Format_ARGB32);
  square.fill(Qt::red);
  const QString path = dir.filePath("square.png");
  ASSERT_TRUE(square.save(path));
  EXPECT_EQ(GetPixmap(path, true).size(), QSize(5, 7));
  EXPECT_TRUE(GetPixmap("sub\\square.png", true).isNull());
  // Unknown and empty names: null pixmaps, cached as such.
  const QPixmap& missing = GetPixmap("no-such-icon.png", true);
  EXPECT_TRUE(missing.isNull());
  EXPECT_EQ(&GetPixmap("no-such-icon.png", true), &missing);
  EXPECT_TRUE(GetPixmap("", false).isNull());
  EXPECT_TRUE(GetIcon("").isNull());
  EXPECT_FALSE(GetIcon("broom.png").isNull());
  EXPECT_EQ(&GetIcon("broom.png"), &GetIcon("broom.png"));
}

TEST_F(Icons, EveryIconTheProgramNamesExists)
{
  for (const char* name :
       {"broom.png", "control-power-red.png", "document--pencil.png", "document--exclamation.png",
        "cursor-rect-sel.png", "arrow-pc.png", "arrow-pc-12.png", "arrow-pc-yellow.png", "arrow-pc-yellow-12.png",
        "magnifier-medium-left.png", "exclamation-button.png", "pencil.png", "paint-tube-13.png", "reset-11.png",
        "paint-can-medium.png"})
    EXPECT_FALSE(GetPixmap(name, true).isNull()) << name;
  EXPECT_EQ(GetPixmap("arrow-pc-12.png", true).size(), QSize(12, 12));
  EXPECT_EQ(GetPixmap("paint-tube-13.png", true).size(), QSize(13, 13));
  EXPECT_EQ(GetPixmap("reset-11.png", true).size(), QSize(11, 11));
}

// Every visible pixel of a recoloured arrow carries the row colour's hue.
void ExpectHue(const QPixmap& pixmap, const QColor& colour, const char* what)
{
  const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
  int coloured = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor p = QColor::fromRgba(image.pixel(x, y));
      if (p.alpha() < 255 || p.value() < 40)
        continue;
      ++coloured;
      EXPECT_NEAR(p.hsvHue(), colour.hsvHue(), 3) << what << " at " << x << "," << y;
    }
  }
  EXPECT_GT(coloured, 10) << what;
}

TEST_F(Icons, ProgramCounterArrowsTakeTheRowColours)
{
  const struct {
    const char* name;
    bool active;
    int colourId;
  } cases[] = {{"arrow-pc.png", true, COLOR_PC_ACTIVE},
               {"arrow-pc.png", false, COLOR_PC_INACTIVE},
               {"arrow-pc-12.png", true, COLOR_PC_ACTIVE},
               {"arrow-pc-12.png", false, COLOR_PC_INACTIVE},
               {"arrow-pc-yellow.png", true, COLOR_CALL_SITE_ACTIVE},
               {"arrow-pc-yellow.png", false, COLOR_CALL_SITE_INACTIVE},
               {"arrow-pc-yellow-12.png", false, COLOR_CALL_SITE_INACTIVE}};
  for (const auto& c : cases)
    ExpectHue(GetPixmap(c.name, c.active), GetPrefColor(c.colourId), c.name);
  EXPECT_NE(GetPixmap("arrow-pc.png", true).toImage(), GetPixmap("arrow-pc.png", false).toImage());
  // Other pictures are the same either way, cached separately.
  EXPECT_EQ(GetPixmap("broom.png", true).toImage(), GetPixmap("broom.png", false).toImage());
  EXPECT_NE(&GetPixmap("broom.png", true), &GetPixmap("broom.png", false));
  // An arrow keeps the colour it was first shown in until the program restarts.
  const QImage before = GetPixmap("arrow-pc.png", true).toImage();
  SetColorPref(COLOR_PC_ACTIVE, qRgb(0, 0, 255), true);
  EXPECT_EQ(GetPixmap("arrow-pc.png", true).toImage(), before);
  ResetColorPref(COLOR_PC_ACTIVE);
}

TEST_F(Icons, RecolouringKeepsShadingAndTransparency)
{
  QImage source(3, 1, QImage::Format_ARGB32);
  source.setPixel(0, 0, qRgba(100, 100, 100, 255));
  source.setPixel(1, 0, qRgba(240, 240, 240, 128));
  source.setPixel(2, 0, qRgba(0, 0, 0, 0));
  const QColor target = QColor::fromHsv(200, 100, 50);
  const QImage result = RecolorPixmap(QPixmap::fromImage(source), target).toImage().convertToFormat(QImage::Format_ARGB32);
  const QColor dark = QColor::fromRgba(result.pixel(0, 0));
  const QColor light = QColor::fromRgba(result.pixel(1, 0));
  // Read back through 8-bit RGB, so within a step or two.
  EXPECT_NEAR(dark.hsvHue(), 200, 2);
  EXPECT_NEAR(dark.value(), 115, 1);          // 100 * 1.15
  EXPECT_NEAR(light.value(), 255, 1);         // 240 * 1.15, at most 255
  EXPECT_NEAR(dark.hsvSaturation(), 105, 2);  // 100 * 1.05
  EXPECT_EQ(light.alpha(), 128);
  EXPECT_EQ(qAlpha(result.pixel(2, 0)), 0);

  QImage clear(8, 8, QImage::Format_ARGB32);
  clear.fill(Qt::transparent);
  const QImage recoloured = RecolorPixmap(QPixmap::fromImage(clear), Qt::red).toImage();
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(qAlpha(recoloured.pixel(x, y)), 0);
}

FontPrefRecord LetterStyle(QRgb colour, U32 flags, U32 pixelSize = 14)
{
  FontPrefRecord style{};
  style.name = "DejaVu Serif";
  style.reserved[0] = pixelSize;
  style.reserved[1] = 10;
  style.reserved[2] = colour;
  style.reserved[3] = flags;
  return style;
}

// Pixels of the letter: mostly opaque and of the given colour.
int CountPixels(const QImage& image, QRgb rgb)
{
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      n += qAlpha(p) >= 160 && qAbs(qRed(p) - qRed(rgb)) < 40 && qAbs(qGreen(p) - qGreen(rgb)) < 40 &&
           qAbs(qBlue(p) - qBlue(rgb)) < 40;
    }
  }
  return n;
}

TEST_F(Icons, LetterIcons)
{
  TestPrefs prefs;
  const FontPrefRecord style = LetterStyle(qRgba(0, 0, 255, 0), 0);
  // Off by default, unless forced.
  EXPECT_TRUE(GetLetterIcon('F', &style, false).isNull());
  const QPixmap& forced = GetLetterIcon('F', &style, true);
  ASSERT_FALSE(forced.isNull());
  prefs.Set(PREF_SHOW_SYMBOL_ICONS, 1);
  const QPixmap& icon = GetLetterIcon('F', &style, false);
  EXPECT_EQ(&icon, &forced);

  QFont font("DejaVu Serif");
  font.setPixelSize(14);
  const int side = QFontMetrics(font).height();
  EXPECT_EQ(icon.size(), QSize(side, side));
  const QImage image = icon.toImage().convertToFormat(QImage::Format_ARGB32);
  // The letter in the style's colour made opaque; the corners stay clear.
  EXPECT_GT(CountPixels(image, qRgb(0, 0, 255)), 5);
  EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(image.pixel(side - 1, side - 1)), 0);

  // Other letters, colours and flags are icons of their own.
  const FontPrefRecord bold = LetterStyle(qRgb(0, 0, 255), LETTER_ICON_BOLD);
  const FontPrefRecord red = LetterStyle(qRgb(255, 0, 0), 0);
  EXPECT_NE(&GetLetterIcon('G', &style, false), &icon);
  EXPECT_GT(CountPixels(GetLetterIcon('F', &bold, false).toImage().convertToFormat(QImage::Format_ARGB32),
                        qRgb(0, 0, 255)),
            CountPixels(image, qRgb(0, 0, 255)));
  EXPECT_GT(CountPixels(GetLetterIcon('F', &red, false).toImage().convertToFormat(QImage::Format_ARGB32),
                        qRgb(255, 0, 0)),
            5);
  EXPECT_TRUE(GetLetterIcon('F', nullptr, true).isNull());
}

TEST_F(Icons, RectangleSelectionCursor)
{
  const QCursor cursor = GetRectSelectionCursor();
  EXPECT_EQ(cursor.hotSpot(), QPoint(4, 11));
  EXPECT_EQ(cursor.pixmap().toImage(), GetPixmap("cursor-rect-sel.png", true).toImage());
}

}  // namespace
