/*
 * Tests the icon loader from outside: where it looks a name up, what it caches, which failed names
 * it keeps, and how it recolours arrows and draws letter icons. The caches, the list of missing
 * names and the colour preferences live as long as the process, so the tests share them. The suite
 * therefore fixes the palette and colours before its first lookup, and a test that changes a
 * colour puts it back. Several tests compare addresses and not pictures, because the same address
 * shows that a cached entry was returned.
 */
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

// The set-up runs once for the suite and not before each test, so a changed colour would leak into
// the tests that follow.
class Icons : public testing::Test {
protected:
  static void SetUpTestSuite()
  {
    // The palette comes before the reset, so that no colour is worked out while the desktop's own
    // palette is still in force.
    UseTestPalette();
    for (int id = 0; id < COLOR_PREF_COUNT; ++id)
      ResetColorPref(id);
  }
};

TEST_F(Icons, LookupOrderIconsThenLogosThenPaths)
{
  // The loader returns references into its cache. This test holds some of them across later
  // lookups, so entries have to stay in place while the cache grows.
  const QPixmap& icon = GetPixmap("broom.png", true);
  EXPECT_FALSE(icon.isNull());
  EXPECT_EQ(icon.toImage(), QPixmap(":/Resources/Icons/broom.png").toImage());
  // Found only among the logos.
  const QPixmap& logo = GetPixmap("varnell-logo.png", true);
  ASSERT_FALSE(logo.isNull());
  // Shows that the fallback was really used: the first folder has no such picture, so the loaded
  // one can't have come from there.
  EXPECT_TRUE(QPixmap(":/Resources/Icons/varnell-logo.png").isNull());
  EXPECT_EQ(logo.toImage(), QPixmap(":/Resources/Logos/varnell-logo.png").toImage());
  // A name with a slash is a path, a resource path too.
  EXPECT_EQ(GetPixmap(":/Resources/Logos/varnell-logo.png", true).toImage(), logo.toImage());
  // A file on disk is reached by its full path. The sides differ, 5 by 7, so that swapped width
  // and height would show.
  QTemporaryDir dir;
  QImage square(5, 7, QImage::Format_ARGB32);
  square.fill(Qt::red);
  const QString path = dir.filePath("square.png");
  // Stops the test here if the file can't be written, since the lookup below would then fail for
  // an unrelated reason.
  ASSERT_TRUE(square.save(path));
  EXPECT_EQ(GetPixmap(path, true).size(), QSize(5, 7));
  EXPECT_TRUE(GetPixmap("sub\\square.png", true).isNull());
  // Unknown and empty names: null pixmaps, cached as such.
  const QPixmap& missing = GetPixmap("no-such-icon.png", true);
  EXPECT_TRUE(missing.isNull());
  // Equal addresses mean that the failed lookup has an entry of its own, and that the second
  // request returns it.
  EXPECT_EQ(&GetPixmap("no-such-icon.png", true), &missing);
  EXPECT_TRUE(GetPixmap("", false).isNull());
  EXPECT_TRUE(GetIcon("").isNull());
  EXPECT_FALSE(GetIcon("broom.png").isNull());
  EXPECT_EQ(&GetIcon("broom.png"), &GetIcon("broom.png"));
}

// Failed names are appended in the order of their first failure, and the list is never emptied
// here. The two names must not be requested by an earlier test, or they would already stand in the
// part that is cut off.
TEST_F(Icons, NamesWithoutAPictureAreKeptOnceEach)
{
  // Other tests leave names in the list too, so its length is taken first and just the tail behind
  // it is compared.
  const QStringList before = GetMissingIcons();
  GetPixmap("not-drawn-yet.png", true);
  // The other flag and the icon lookup below repeat the same failure by different routes; the name
  // must still be listed once.
  GetPixmap("not-drawn-yet.png", false);
  GetIcon("not-drawn-yet.png");
  GetIcon("not-drawn-either.png");
  // A picture that is found and an empty name must both add nothing to the list.
  GetPixmap("broom.png", true);
  GetPixmap("", true);
  EXPECT_EQ(GetMissingIcons().mid(before.size()), QStringList({"not-drawn-yet.png", "not-drawn-either.png"}));
}

TEST_F(Icons, EveryIconTheProgramNamesExists)
{
  // Every picture the main window, its tool bars and the debug windows name, at its natural size.
  const struct {
    const char* name;
    // Width and height in pixels; the pictures in this table are square.
    int side;
  } cases[] = {
      {"broom.png", 16}, {"control-power-red.png", 16}, {"document--pencil.png", 16},
      {"document--exclamation.png", 16}, {"cursor-rect-sel.png", 32}, {"arrow-pc.png", 16}, {"arrow-pc-12.png", 12},
      {"arrow-pc-yellow.png", 16}, {"arrow-pc-yellow-12.png", 12}, {"magnifier-medium-left.png", 16},
      {"exclamation-button.png", 16}, {"pencil.png", 16}, {"paint-tube-13.png", 13}, {"reset-11.png", 11},
      {"paint-can-medium.png", 16}, {"address-book-open.png", 16}, {"applications.png", 16},
      {"arrow-step-out.png", 16}, {"arrow-step-over.png", 16}, {"arrow-step.png", 16}, {"arrow-stop-0.png", 16},
      {"arrow-stop-180.png", 16}, {"breakpoint-17.png", 17}, {"breakpoint-add.png", 16},
      {"breakpoint-clear-16.png", 16}, {"breakpoint-edit.png", 16}, {"breakpoint_clearbroom.png", 16},
      {"bug_blue.png", 16}, {"compile.png", 16}, {"control-cursor-green.png", 16}, {"control-green.png", 16},
      {"control-pause.png", 16}, {"control-power-green.png", 16}, {"control.png", 16}, {"cross-small.png", 16},
      {"disk-black.png", 16}, {"disks-black.png", 16}, {"document-attribute-c.png", 16}, {"document-binary.png", 16},
      {"document-block.png", 16}, {"document-empty.png", 16}, {"document-node.png", 16}, {"document-regions.png", 16},
      {"document-search-func.png", 16}, {"document-search-result.png", 16}, {"document-search-symbol.png", 16},
      {"documents-stack-new.png", 16}, {"door-open-out.png", 16}, {"edit-font.png", 16},
      {"edit-mathematics-white.png", 16}, {"edit-mathematics.png", 16}, {"edit-rule.png", 16},
      {"export-disassembly.png", 16}, {"eye--minus.png", 16}, {"eye--plus.png", 16},
      {"folder-open-document-text.png", 16}, {"magnifier-32.png", 32}, {"menu-indicator-green.png", 13},
      {"menu-indicator.png", 13}, {"paint-tube.png", 16}, {"plug-connect.png", 16}, {"quill-help.png", 16},
      {"reset-program.png", 16}, {"reset.png", 16}, {"set-next-statement.png", 16}, {"signal-add.png", 16},
      {"signal.png", 16}, {"tracepoint-16-plus.png", 16}, {"tracepoint-16.png", 16},
      {"tracepoint-disabled-16.png", 16}, {"tracepoint_clearbroom.png", 16}, {"user-medium.png", 16},
      {"wand.png", 16}, {"watchpoint-add.png", 16}, {"watchpoint_clearbroom.png", 16},
      {"window-breakpoints.png", 16}, {"window-call-graph.png", 16}, {"window-call-stack.png", 16},
      {"window-code-profile.png", 16}, {"window-console.png", 16}, {"window-disassembly.png", 16},
      {"window-find-results.png", 16}, {"window-functions.png", 16}, {"window-global-data.png", 16},
      {"window-instruction-trace.png", 16}, {"window-local-data.png", 16}, {"window-memory-usage.png", 16},
      {"window-memory.png", 16}, {"window-power-graph.png", 16}, {"window-registers.png", 16},
      {"window-source-files.png", 16}, {"window-symbol-trace.png", 16}, {"window-terminal.png", 16},
      {"window-timeline.png", 16}, {"window-watched-data.png", 16}, {"window-webcontrol.png", 16},
      {"wp-edit.png", 16}, {"toggle-small-expand-all.png", 16}, {"toggle-small-all.png", 16}, {"new.png", 16},
      {"clock-frame.png", 16}, {"drive-download.png", 16}, {"document.png", 16}, {"clock-select.png", 16},
      {"menu-indicator-small.png", 9}, {"arrow-down.png", 16}, {"arrow-down-disabled.png", 16}, {"cross.png", 16},
      {"cross-disabled.png", 16}, {"titlebar-close-icon.png", 10}, {"titlebar-close-icon-white.png", 10},
      {"titlebar-close-icon-red.png", 10}, {"arrow-curve.png", 16}, {"brackets.png", 16},
      {"breakpoint-16.png", 16}, {"breakpoint-clear.png", 16}, {"control-000-small.png", 16},
      {"document-text.png", 16}, {"exclamation.png", 16}, {"folder-horizontal-open.png", 16},
      {"function-single.png", 16}, {"go-to.png", 16}, {"tracepoint-16-start.png", 16},
      {"tracepoint-16-stop.png", 16}, {"watchpoint-small.png", 16}, {"cross-script.png", 16},
      {"eye.png", 16}, {"function.png", 16}, {"breakpoint-small.png", 16},
      {"edit-vertical-alignment.png", 16}, {"user--pencil.png", 16}, {"gear.png", 16},
      {"application-frame.png", 16}, {"layout-header-3.png", 16}, {"terminal.png", 16},
      {"menu-indicator-small-white.png", 9}};
  // The checks don't stop at the first failure, so one run reports every bad name. A picture that
  // is not found has size 0 by 0 and no pixels, which the loops below pass over.
  for (const auto& c : cases) {
    const QPixmap& pixmap = GetPixmap(c.name, true);
    EXPECT_FALSE(pixmap.isNull()) << c.name;
    EXPECT_EQ(pixmap.size(), QSize(c.side, c.side)) << c.name;
    EXPECT_FALSE(GetIcon(c.name).isNull()) << c.name;
    // Drawn on a clear ground: some pixels are fully transparent.
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    // Each comparison adds 0 or 1. A picture without an alpha channel reads as opaque everywhere,
    // leaves the count at 0 and fails.
    int clear = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        clear += qAlpha(image.pixel(x, y)) == 0;
    EXPECT_GT(clear, 0) << c.name;
  }
}

// Every visible pixel of a recoloured arrow carries the row colour's hue.
void ExpectHue(const QPixmap& pixmap, const QColor& colour, const char* what)
{
  // Hues are compared as plain numbers, so 359 and 1 count as 358 apart. The check suits row
  // colours that have a hue and whose hue is not close to 0.
  const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
  int coloured = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor p = QColor::fromRgba(image.pixel(x, y));
      // Soft edges and dark pixels are skipped because rounding to 8 bits distorts their hue. At
      // value 39 the channels span at most 39 steps, so one step of rounding can turn the hue by
      // 60 / 39, about 1.5 degrees, and darker pixels turn further.
      if (p.alpha() < 255 || p.value() < 40)
        continue;
      ++coloured;
      EXPECT_NEAR(p.hsvHue(), colour.hsvHue(), 3) << what << " at " << x << "," << y;
    }
  }
  // Without this count, a picture whose pixels were all skipped would pass without a single
  // comparison.
  EXPECT_GT(coloured, 10) << what;
}

TEST_F(Icons, ProgramCounterArrowsTakeTheRowColours)
{
  // The flag chooses between two preferences for the same file, so one arrow yields two
  // differently coloured pictures.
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
  // The expected colour is read now, but the arrow may have been cached by an earlier test. The
  // two agree because the suite's set-up reset the colours before the first lookup.
  for (const auto& c : cases)
    ExpectHue(GetPixmap(c.name, c.active), GetPrefColor(c.colourId), c.name);
  EXPECT_NE(GetPixmap("arrow-pc.png", true).toImage(), GetPixmap("arrow-pc.png", false).toImage());
  // Other pictures are the same either way, cached separately.
  EXPECT_EQ(GetPixmap("broom.png", true).toImage(), GetPixmap("broom.png", false).toImage());
  // The flag is part of the cache key even where it makes no difference to the picture.
  EXPECT_NE(&GetPixmap("broom.png", true), &GetPixmap("broom.png", false));
  // An arrow keeps the colour it was first shown in until the program restarts.
  const QImage before = GetPixmap("arrow-pc.png", true).toImage();
  // The preference changes but the cached arrow must not, so the lookup below has to give the
  // picture saved above.
  SetColorPref(COLOR_PC_ACTIVE, qRgb(0, 0, 255), true);
  EXPECT_EQ(GetPixmap("arrow-pc.png", true).toImage(), before);
  // Later tests in this process read the same preference, and the set-up will not run again for
  // them.
  ResetColorPref(COLOR_PC_ACTIVE);
}

TEST_F(Icons, RecolouringKeepsShadingAndTransparency)
{
  // One opaque mid-grey pixel, one bright half-transparent pixel and one clear pixel, so that
  // shading, clamping and alpha can be checked apart.
  QImage source(3, 1, QImage::Format_ARGB32);
  source.setPixel(0, 0, qRgba(100, 100, 100, 255));
  source.setPixel(1, 0, qRgba(240, 240, 240, 128));
  source.setPixel(2, 0, qRgba(0, 0, 0, 0));
  // Hue and saturation come from the target but brightness comes from the source. The target's
  // value of 50 appears nowhere in the results: the dark pixel gets 100 * 1.15 = 115, and the
  // light one would get 276 and stops at 255.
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

  // With no visible pixel at all, the picture must come back clear and not as a square filled with
  // the target colour.
  QImage clear(8, 8, QImage::Format_ARGB32);
  clear.fill(Qt::transparent);
  const QImage recoloured = RecolorPixmap(QPixmap::fromImage(clear), Qt::red).toImage();
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(qAlpha(recoloured.pixel(x, y)), 0);
}

// Builds the style record that a letter icon is drawn from: the reserved slots carry the pixel
// size, the colour and the flags. The braces zero whatever is not set here.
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
      // Adds 1 for a match. The alpha limit leaves out the faint rim of the smoothed letter, and a
      // channel may be up to 39 steps off.
      n += qAlpha(p) >= 160 && qAbs(qRed(p) - qRed(rgb)) < 40 && qAbs(qGreen(p) - qGreen(rgb)) < 40 &&
           qAbs(qBlue(p) - qBlue(rgb)) < 40;
    }
  }
  return n;
}

TEST_F(Icons, LetterIcons)
{
  TestPrefs prefs;
  // The colour has alpha 0 on purpose: the letter must still be drawn opaque.
  const FontPrefRecord style = LetterStyle(qRgba(0, 0, 255, 0), 0);
  // Off by default, unless forced.
  EXPECT_TRUE(GetLetterIcon('F', &style, false).isNull());
  const QPixmap& forced = GetLetterIcon('F', &style, true);
  ASSERT_FALSE(forced.isNull());
  prefs.Set(PREF_SHOW_SYMBOL_ICONS, 1);
  const QPixmap& icon = GetLetterIcon('F', &style, false);
  // Forced and ordinary requests share one entry, and the null answer given while the preference
  // was off was not kept in its place.
  EXPECT_EQ(&icon, &forced);

  QFont font("DejaVu Serif");
  font.setPixelSize(14);
  // The icon is a square whose side is the line height of the font, whatever the width of the
  // letter.
  const int side = QFontMetrics(font).height();
  EXPECT_EQ(icon.size(), QSize(side, side));
  const QImage image = icon.toImage().convertToFormat(QImage::Format_ARGB32);
  // The letter in the style's colour made opaque; the corners stay clear.
  EXPECT_GT(CountPixels(image, qRgb(0, 0, 255)), 5);
  // Two opposite corners stand for the background, which must not be filled.
  EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(image.pixel(side - 1, side - 1)), 0);

  // Other letters, colours and flags are icons of their own.
  const FontPrefRecord bold = LetterStyle(qRgb(0, 0, 255), LETTER_ICON_BOLD);
  // If the colour were not part of the cache key, the blue letter would come back and the count of
  // red pixels would be 0.
  const FontPrefRecord red = LetterStyle(qRgb(255, 0, 0), 0);
  EXPECT_NE(&GetLetterIcon('G', &style, false), &icon);
  EXPECT_GT(CountPixels(GetLetterIcon('F', &bold, false).toImage().convertToFormat(QImage::Format_ARGB32),
                        qRgb(0, 0, 255)),
            CountPixels(image, qRgb(0, 0, 255)));
  EXPECT_GT(CountPixels(GetLetterIcon('F', &red, false).toImage().convertToFormat(QImage::Format_ARGB32),
                        qRgb(255, 0, 0)),
            5);
  // Forcing overrides the preference but can't replace a missing style.
  EXPECT_TRUE(GetLetterIcon('F', nullptr, true).isNull());
}

TEST_F(Icons, RectangleSelectionCursor)
{
  // The hot spot is counted in pixels from the picture's top left corner.
  const QCursor cursor = GetRectSelectionCursor();
  EXPECT_EQ(cursor.hotSpot(), QPoint(4, 11));
  EXPECT_EQ(cursor.pixmap().toImage(), GetPixmap("cursor-rect-sel.png", true).toImage());
}

}  // namespace
