// A floating panel placed clear of another: where it wants to be when that
// is clear, else the nearest free place beside the obstacle inside the
// plot, else below the obstacle.
#include "ui/graphs/model/OverlayPlacement.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

struct PlacementCase {
  const char* what;
  QRect area;
  QSize panel;
  QPoint wanted;
  QRect obstacle;
  QPoint expected;
};

class Placement : public testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, KeepsClearOfTheObstacle)
{
  const PlacementCase& c = GetParam();
  const QPoint at = OverlayPlacement::PlaceClearOf(c.area, c.panel, c.wanted, c.obstacle, 4);
  EXPECT_EQ(at, c.expected) << at.x() << "," << at.y();
  if (!c.obstacle.isEmpty())
    EXPECT_FALSE(QRect(at, c.panel).intersects(c.obstacle));
}

// A plot of 320 x 200 pixels, a readout of 120 x 50 at the top left, a
// legend of 150 x 60.
const QRect kPlot(0, 0, 320, 200);
const QSize kReadout(120, 50);

INSTANTIATE_TEST_SUITE_P(
  Cases, Placement,
  testing::Values(
    PlacementCase{"clear: stays", kPlot, kReadout, {3, 3}, {168, 2, 150, 60}, {3, 3}},
    PlacementCase{"no obstacle", kPlot, kReadout, {3, 3}, QRect(), {3, 3}},
    PlacementCase{"kept inside the plot", kPlot, kReadout, {300, 190}, QRect(), {200, 150}},
    PlacementCase{"narrow: overlaps, goes below", kPlot, kReadout, {3, 3}, {100, 2, 150, 60}, {3, 66}},
    PlacementCase{"the gap moves it a little left", kPlot, kReadout, {3, 3}, {125, 2, 150, 60}, {1, 3}},
    PlacementCase{"clear of an obstacle on the right", kPlot, kReadout, {150, 3}, {280, 2, 30, 60}, {150, 3}},
    PlacementCase{"below is nearer than left", kPlot, kReadout, {180, 3}, {230, 2, 80, 60}, {180, 66}},
    PlacementCase{"no room below: left", kPlot, kReadout, {180, 3}, {230, 2, 80, 190}, {106, 3}},
    PlacementCase{"right of the obstacle", kPlot, kReadout, {3, 3}, {0, 0, 60, 200}, {64, 3}},
    PlacementCase{"no room anywhere: below", QRect(0, 0, 130, 80), kReadout, {3, 3}, {0, 0, 130, 60}, {3, 64}}),
  [](const testing::TestParamInfo<PlacementCase>& info) {
    std::string name;
    for (const char* p = info.param.what; *p; ++p)
      name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
  });

}  // namespace
