/*
 * Checks painting helpers by drawing into small off-screen images and reading pixels back, and
 * checks the helpers that compute a layout, a gradient or a transform by comparing numbers. The
 * cases that paint end the painter before they read the image. Those that rely on preference
 * colours first install the test palette and reset the colours they use. The last cases cover the
 * backtrace position, which turns an index into an address through the global trace store and has
 * a selection flag that an appearance reset clears.
 */
#include "core/TraceStore.h"
#include "core/ui/AppearancePrefs.h"
#include "core/ui/BacktracePosition.h"
#include "core/ui/Colors.h"
#include "core/ui/Drawing.h"
#include "tests/core/ui/TestPalette.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <string>

namespace {

// Writes each group as text@left in list order, so one string comparison covers the digits, the
// positions and the right-to-left order.
std::string DescribeGroups(const QList<CountGroup>& groups)
{
  std::string out;
  for (const CountGroup& g : groups) {
    if (!out.empty())
      out += ' ';
    out += g.text.toStdString() + '@' + std::to_string(g.rect.left());
  }
  return out;
}

TEST(GroupedCount, GroupsFromRightToLeft)
{
  // r = (0, 0, 100, 10), digits 6 pixels wide, gaps of 3.
  const QRect r(0, 0, 100, 10);
  // For 1234567, three digits take 18 pixels, so the lowest group starts at 100 - 18 = 82, the
  // next at 82 - 3 - 18 = 61 and the single digit at 61 - 3 - 6 = 52. Inner groups keep their
  // zeros. A value too wide for the rectangle runs on to negative positions and is not cut.
  const struct {
    U64 value;
    const char* groups;
  } cases[] = {{1234567, "567@82 234@61 1@52"},
               {5, "5@94"},
               {0, "0@94"},
               {1000, "000@82 1@73"},
               {999999, "999@82 999@61"},
               {1000000000000ull, "000@82 000@61 000@40 000@19 1@10"},
               {18446744073709551615ull, "615@82 551@61 709@40 073@19 744@-2 446@-23 18@-38"},
               {9007199254740993ull, "993@82 740@61 254@40 199@19 007@-2 9@-11"}};
  // The values include 2^53 + 1, which a double cannot hold, and 2^64 - 1, the largest U64, so the
  // digits must come from integer arithmetic.
  for (const auto& c : cases)
    EXPECT_EQ(DescribeGroups(LayoutGroupedCount(c.value, r, 6)), c.groups) << c.value;
  // Groups are shifted copies of the given rectangle: the left edge moves and the size stays.
  for (const CountGroup& g : LayoutGroupedCount(1234, QRect(7, 3, 50, 12), 5))
    EXPECT_EQ(g.rect.size(), QSize(50, 12));
}

TEST(GroupedCount, DrawsWithTheRequestedWeightAndRestoresTheFont)
{
  QImage image(120, 20, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  QFont font("DejaVu Sans");
  font.setPixelSize(12);
  p.setFont(font);
  // The last argument asks for bold, and the painter's own font must be non-bold again afterwards.
  DrawGroupedCount(1234567, &p, QRect(0, 0, 118, 20), 7, true);
  EXPECT_FALSE(p.font().bold());
  p.end();
  int inked = 0;
  for (int x = 0; x < image.width(); ++x)
    for (int y = 0; y < image.height(); ++y)
      inked += qGray(image.pixel(x, y)) < 128;
  // A loose lower bound, because the exact number of dark pixels depends on the font the machine
  // supplies.
  EXPECT_GT(inked, 30);
  // Nothing left of where the highest group starts.
  const int left = LayoutGroupedCount(1234567, QRect(0, 0, 118, 20), 7).last().rect.left();
  for (int x = 0; x < left - 1; ++x)
    for (int y = 0; y < image.height(); ++y)
      ASSERT_EQ(image.pixel(x, y), qRgb(255, 255, 255)) << x;
}

TEST(Drawing, ExpandIndicator)
{
  for (bool expanded : {false, true}) {
    // One pixel larger than the rectangle, because the frame also covers row and column 10.
    QImage image(11, 11, QImage::Format_RGB32);
    // Black occurs nowhere in the indicator, so a white pixel inside proves that the background
    // was painted.
    image.fill(Qt::black);
    QPainter p(&image);
    DrawExpandIndicator(QRect(0, 0, 10, 10), &p, expanded);
    p.end();
    EXPECT_EQ(image.pixel(0, 0), qRgb(0x99, 0x99, 0x99));
    EXPECT_EQ(image.pixel(10, 10), qRgb(0x99, 0x99, 0x99));
    EXPECT_EQ(image.pixel(2, 2), qRgb(255, 255, 255));
    // Horizontal bar at y = (0 + 9) / 2 from x = 2 to 8.
    EXPECT_EQ(image.pixel(2, 4), qRgb(0x22, 0x22, 0x22));
    EXPECT_EQ(image.pixel(8, 4), qRgb(0x22, 0x22, 0x22));
    EXPECT_EQ(image.pixel(1, 4), qRgb(255, 255, 255));
    // Vertical bar at x = (0 + 9) / 2 + 1 unless expanded.
    EXPECT_EQ(image.pixel(5, 2), expanded ? qRgb(255, 255, 255) : qRgb(0x22, 0x22, 0x22));
  }
  // Below the top row the bar moves one pixel down.
  QImage image(20, 20, QImage::Format_RGB32);
  image.fill(Qt::black);
  QPainter p(&image);
  DrawExpandIndicator(QRect(5, 5, 10, 10), &p, true);
  p.end();
  // The centre is (5 + 14) / 2 = 9, and the shift puts the bar at 10, which leaves row 9 white.
  EXPECT_EQ(image.pixel(8, 10), qRgb(0x22, 0x22, 0x22));
  EXPECT_EQ(image.pixel(8, 9), qRgb(255, 255, 255));
}

TEST(Drawing, SelectionRectangle)
{
  UseTestPalette();
  ResetColorPref(COLOR_SELECTION_HIGHLIGHT);
  // A rectangle with zero width or negative height must leave the image untouched.
  for (const QRectF& r : {QRectF(2, 2, 0, 5), QRectF(2, 2, 5, -1)}) {
    QImage image(10, 10, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    DrawSelectionRect(&p, r);
    p.end();
    EXPECT_EQ(image.pixel(2, 2), qRgb(255, 255, 255));
  }
  QImage image(10, 10, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  DrawSelectionRect(&p, QRectF(1, 1, 6, 6));
  EXPECT_EQ(p.pen().color(), GetSelectionColor());
  QColor grey(Qt::gray);
  grey.setAlpha(80);
  EXPECT_EQ(p.brush().color(), grey);
  p.end();
  EXPECT_EQ(QColor(image.pixel(1, 1)).rgb(), GetSelectionColor().rgb());
  // The grey fill has alpha 80, so white shows through: 255 - (255 - 160) * 80 / 255 is about 225,
  // between the two limits.
  const QColor inside(image.pixel(4, 4));
  EXPECT_LT(inside.red(), 255);
  EXPECT_GT(inside.red(), 160);
}

TEST(Drawing, ProgressBrush)
{
  const QRgb progress = qRgb(0, 200, 0);
  const QRgb remaining = qRgb(200, 0, 0);
  const QRgb background = qRgb(250, 250, 250);
  const QBrush full = MakeProgressBrush(0, 100, 1.0f, progress, remaining, background);
  const auto* gradient = static_cast<const QLinearGradient*>(full.gradient());
  // gradient() is null for a brush without a gradient; stopping here keeps the checks below from
  // dereferencing it.
  ASSERT_NE(gradient, nullptr);
  EXPECT_EQ(gradient->finalStop(), QPointF(100, 0));
  QGradientStops stops = gradient->stops();
  ASSERT_EQ(stops.size(), 5);
  EXPECT_EQ(stops[2].second.rgb(), progress);
  // A complete bar keeps the progress colour until just before the end and then goes straight to
  // the background.
  EXPECT_NEAR(stops[3].first, 0.9998, 1e-6);
  EXPECT_EQ(stops[3].second.rgb(), progress);
  EXPECT_EQ(stops[4].second.rgb(), background);

  const QBrush half = MakeProgressBrush(20, 100, 0.5f, progress, remaining, background);
  stops = static_cast<const QLinearGradient*>(half.gradient())->stops();
  ASSERT_EQ(stops.size(), 7);
  // The bar starts at 20 of 100, hence 0.2. Neighbouring stops lie 0.0001 apart, which gives a
  // sharp edge instead of a blend.
  EXPECT_NEAR(stops[1].first, 0.2001, 1e-5);
  EXPECT_EQ(stops[1].second.rgb(), background);
  EXPECT_NEAR(stops[2].first, 0.2002, 1e-5);
  EXPECT_EQ(stops[2].second.rgb(), progress);
  EXPECT_NEAR(stops[3].first, 0.6003, 1e-5);  // (20 + 80 * 0.5) / 100
  EXPECT_EQ(stops[4].second.rgb(), remaining);
  EXPECT_EQ(stops[6].second.rgb(), background);

  UseTestPalette();
  for (int id : {COLOR_PROGRESS_BAR_PROGRESS, COLOR_PROGRESS_BAR_REMAINING})
    ResetColorPref(id);
  // kDefaultProgressColor selects the default for its argument: the two preference colours for the
  // parts and Base for the background. The width of zero must still produce usable stops.
  stops = static_cast<const QLinearGradient*>(
            MakeProgressBrush(0, 0, 0.3f, kDefaultProgressColor, kDefaultProgressColor, kDefaultProgressColor)
              .gradient())
            ->stops();
  EXPECT_EQ(stops[0].second.rgb(), GetBaseColor().rgb());
  EXPECT_EQ(stops[2].second.rgb(), GetPrefColor(COLOR_PROGRESS_BAR_PROGRESS).rgb());
  EXPECT_EQ(stops[4].second.rgb(), GetPrefColor(COLOR_PROGRESS_BAR_REMAINING).rgb());
}

TEST(Drawing, PadImageLeft)
{
  QImage image(3, 2, QImage::Format_RGB32);
  image.fill(Qt::red);
  PadImageLeft(image, Qt::blue);
  // Ten columns are added in place: columns 0 to 9 take the fill colour and the old column 0 moves
  // to 10.
  EXPECT_EQ(image.size(), QSize(13, 2));
  EXPECT_EQ(image.format(), QImage::Format_RGB32);
  EXPECT_EQ(image.pixel(9, 1), qRgb(0, 0, 255));
  EXPECT_EQ(image.pixel(10, 0), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(12, 1), qRgb(255, 0, 0));
}

TEST(Drawing, InverseScale)
{
  const QTransform view(2, 0, 0, 4, 10, -8);
  const QTransform inverse = QTransformFromScale(view);
  const QPointF p(3, 5);
  // The point (3, 5) maps to (3 * 2 + 10, 5 * 4 - 8) = (16, 12), and the inverse has to bring it
  // back exactly.
  EXPECT_EQ(inverse.map(view.map(p)), p);
  EXPECT_EQ(inverse, view.inverted());
  // A scale of zero, or one as tiny as 1e-20, has no usable inverse, so the result is the
  // identity.
  EXPECT_TRUE(QTransformFromScale(QTransform(0, 0, 0, 4, 1, 1)).isIdentity());
  EXPECT_TRUE(QTransformFromScale(QTransform(2, 0, 0, 1e-20, 1, 1)).isIdentity());
  // Shear terms are ignored.
  EXPECT_EQ(QTransformFromScale(QTransform(2, 7, 9, 4, 0, 0)), QTransform(0.5, 0, 0, 0.25, 0, 0));
}

TEST(Backtrace, IndexToAddress)
{
  TraceStore_Init(100, 1000000);
  for (U32 address : {0x08000100u, 0x08000104u, 0xFFFFFFF0u, 0x08000108u})
    ChunkArray_Append(&g_TraceStore.instructions, &address);
  // Index 1 is the first appended entry and 0 means none. Index 3 does reach an entry, but
  // 0xFFFFFFF0 is not accepted as an address, so it reports ~0 just like an index past the end.
  const struct {
    I64 index;
    U64 address;
    bool valid;
  } cases[] = {{-1, ~0ull, false},         {0, ~0ull, false},       {1, 0x08000100, true},
               {2, 0x08000104, true},        {3, ~0ull, false},       {4, 0x08000108, true},
               {5, ~0ull, false},            {1000000, ~0ull, false}};
  for (const auto& c : cases) {
    SetBacktraceIndex(c.index);
    EXPECT_EQ(GetBacktraceIndex(), c.index);
    EXPECT_EQ(GetBacktraceAddress(), c.address) << c.index;
    EXPECT_EQ(IsBacktraceAddressValid(), c.valid) << c.index;
  }
  // An address passed along is used directly, so index 0, invalid in the table above, becomes
  // valid.
  SetBacktraceIndex(0, 0x08000124);
  EXPECT_EQ(GetBacktraceAddress(), 0x08000124u);
  EXPECT_TRUE(IsBacktraceAddressValid());
  // The trace store is global, so the entries appended here are dropped again.
  ClearTraceStore();
}

TEST(Backtrace, SelectionIsClearedWhenAppearanceIsReset)
{
  SetBacktraceSelected(true);
  EXPECT_TRUE(IsBacktraceSelected());
  // The flag is not cleared directly; resetting the appearance has to do it.
  ResetAppearancePrefs();
  EXPECT_FALSE(IsBacktraceSelected());
}

}  // namespace
