// The memory usage arithmetic: zoom values and scales with their clamps,
// zoom steps and pinches, the gap list's positions both ways, size classes
// and the drag that pans.
#include "ui/graphs/model/MemoryUsageGeometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarsus::test::memusage_geometry {

using namespace MemUsage;

TEST(MemoryUsageZoom, ScalesAndTheirLimits)
{
  EXPECT_EQ(ScaleToZoom(0), kZoomLimit - 1);
  EXPECT_EQ(ScaleToZoom(1e12), kZoomLimit);
  EXPECT_EQ(ScaleToZoom(1e-9), -kZoomLimit);
  EXPECT_NEAR(ZoomToScale(0), 18.08, 0.01);
  EXPECT_NEAR(ZoomToScale(-kZoomLimit), 0.01, 1e-9);
  for (double scale : {0.02, 1.0, 18.08, 1000.0, 30000.0})
    EXPECT_NEAR(ZoomToScale(ScaleToZoom(scale)), scale, scale * 1e-6) << scale;
}

TEST(MemoryUsageZoom, StepsAndPinchesStayInTheSlidersRange)
{
  struct Case {
    int zoom;
    int steps;
    int expected;
  };
  const std::vector<Case> steps = {
    {0, 1, kZoomStep},
    {0, -2, -2 * kZoomStep},
    {kZoomLimit - 1, 1, kZoomLimit},
    {-kZoomLimit + 1, -3, -kZoomLimit},
  };
  for (const Case& c : steps)
    EXPECT_EQ(ZoomStepped(c.zoom, c.steps), c.expected) << c.zoom << " " << c.steps;
  // Spreading the fingers zooms in by a fifth of the range per unit.
  EXPECT_EQ(PinchZoom(0, 1.0), 0);
  EXPECT_EQ(PinchZoom(0, 2.0), -kZoomLimit / 5);
  EXPECT_EQ(PinchZoom(0, 0.5), kZoomLimit / 10);
  EXPECT_EQ(PinchZoom(0, 100.0), -kZoomLimit);
  EXPECT_EQ(PinchZoom(kZoomLimit, -100.0), kZoomLimit);
}

TEST(MemoryUsageGaps, PositionsBothWays)
{
  CGapList gaps;
  gaps.Add(0x100);
  gaps.Add(0x300);
  const double g = GapHeight(1);
  ASSERT_EQ(g, kGapPixels);
  EXPECT_EQ(GapHeight(0.01), 2.0);
  struct Case {
    double fileOffset;
    double displayPos;
  };
  // Each gap lies just below the region it precedes.
  const std::vector<Case> cases = {
    {0, 0}, {0xFF, 0xFF}, {0x100, 0x100 + g}, {0x2FF, 0x2FF + g}, {0x300, 0x300 + 2 * g},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gaps.DisplayPos(c.fileOffset, g), c.displayPos) << c.fileOffset;
    EXPECT_EQ(gaps.FileOffsetAt(c.displayPos, g), static_cast<U64>(c.fileOffset)) << c.displayPos;
  }
  // Inside a gap every position gives the FileOffset above it.
  EXPECT_EQ(gaps.FileOffsetAt(0x100 + 1, g), 0x100u);
  EXPECT_EQ(gaps.FileOffsetAt(0x300 + g + 24, g), 0x300u);
  EXPECT_EQ(gaps.FileOffsetAt(-5, g), 0u);
}

TEST(MemoryUsageGeometry, SizeClassesAndDrags)
{
  struct Case {
    double pixels;
    int lines;
    int sizeClass;
  };
  const std::vector<Case> cases = {
    {12, 1, SIZE_TALL}, {11.9, 1, SIZE_SMALL}, {4, 1, SIZE_SMALL}, {3.9, 1, SIZE_TINY},
    {18, 2, SIZE_SMALL}, {24, 2, SIZE_TALL}, {0.5, 1, SIZE_TINY},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClassifyHeight(c.pixels, c.lines, 12), c.sizeClass) << c.pixels << " " << c.lines;
  EXPECT_TRUE(IsPanDrag(10, 40));
  EXPECT_TRUE(IsPanDrag(-10, -40));
  EXPECT_FALSE(IsPanDrag(40, 40));
  EXPECT_FALSE(IsPanDrag(40, 0));
}

}  // namespace tarsus::test::memusage_geometry
