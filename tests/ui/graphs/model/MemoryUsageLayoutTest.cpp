// The memory usage layout over small generated maps, without a window: label
// metrics of 6 pixels a character on lines 10 high, a 400 x 228 canvas (a
// viewport of 200 rows). Tables of regions and their boxes, of points and the
// regions they hit, then draw items and groups, the selection and the key
// walks, tool tips, address labels and the title's range.
#include "core/NumberText.h"
#include "core/Units.h"
#include "tests/support/QStringPrinters.h"
#include "ui/graphs/model/MemoryUsageLayout.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarsus::test::memusage_layout {

using namespace MemUsage;

struct Region {
  int type;
  U64 addr;
  U64 size;
  const char* name;
};

class MemoryUsageLayoutTest : public testing::Test {
protected:
  MemoryUsageLayoutTest()
  {
    MemMap_Init();
    layout.SetMetrics({10, 6, [](const QString& line) { return 6.0 * line.size(); }});
    layout.SetView({400, 228, 0, 0});
  }
  ~MemoryUsageLayoutTest() override { MemMap_Free(); }

  void Add(const std::vector<Region>& regions)
  {
    for (const Region& r : regions) {
      MEMMAP_REGION record;
      record.Addr = r.addr;
      record.Size = r.size;
      record.Type = static_cast<U8>(r.type);
      ASSERT_EQ(MemMap_AddRegion(&record, r.name), 0);
    }
    for (int type : {REGION_TYPE_SEGMENT, REGION_TYPE_SECTION, REGION_TYPE_SYMBOL})
      MemMap_SortRegions(MemMap_GetList(type), MEMMAP_ORDER_START);
    MemMap_UpdateLayout();
    Relayout();
  }
  // As the window's update: bounds, geometry, draw items.
  void Relayout()
  {
    layout.UpdateBounds();
    layout.UpdateGeometry();
    layout.BuildDrawItems();
  }
  void Scroll(int vValue, double scale)
  {
    layout.SetScale(scale);
    layout.SetView({400, 228, 0, vValue});
    Relayout();
  }
  MEMMAP_REGION Get(int type, int index) const
  {
    MEMMAP_REGION r;
    EXPECT_TRUE(CLayout::GetRegion(type, index, &r)) << type << " " << index;
    return r;
  }

  CLayout layout;
};

// Two segments with 1 MB between them, collapsed into one gap.
const std::vector<Region> kTwoSegments = {
  {REGION_TYPE_SEGMENT, 0x1000, 0x100, "A"},
  {REGION_TYPE_SEGMENT, 0x101100, 0x100, "B"},
};

// A segment with a section and three symbols, the second nested in the first.
const std::vector<Region> kNested = {
  {REGION_TYPE_SEGMENT, 0x20000000, 0x400, "RAM"},  {REGION_TYPE_SECTION, 0x20000000, 0x100, nullptr},
  {REGION_TYPE_SYMBOL, 0x20000000, 0x40, nullptr},  {REGION_TYPE_SYMBOL, 0x20000010, 0x10, nullptr},
  {REGION_TYPE_SYMBOL, 0x20000080, 0x20, nullptr},
};

struct BoxCase {
  const char* map;
  std::vector<Region> regions;
  // Per region of the map, type and index, its box in scene coordinates.
  std::vector<std::pair<std::pair<int, int>, QRectF>> boxes;
};

TEST_F(MemoryUsageLayoutTest, RegionsGiveTheirBoxes)
{
  // Columns start half a digit in and are two digits plus their widest label
  // wide (at least "999 Regions", 66); the last one reaches the viewport's
  // right edge less half a digit. A nested box is as wide as the levels
  // below it and itself; a gap adds 25 pixels (25 bytes at scale 1).
  const std::vector<BoxCase> cases = {
    {"two segments",
     kTwoSegments,
     {{{REGION_TYPE_SEGMENT, 0}, QRectF(3, 0, 394, 0x100)},
      {{REGION_TYPE_SEGMENT, 1}, QRectF(3, 0x100 + 25, 394, 0x100)}}},
    {"nested",
     kNested,
     {{{REGION_TYPE_SEGMENT, 0}, QRectF(3, 0, 78, 0x400)},
      {{REGION_TYPE_SECTION, 0}, QRectF(87, 0, 78, 0x100)},
      // Symbols: deepest level 1, labels of two levels 132 wide; stretched to 226.
      {{REGION_TYPE_SYMBOL, 0}, QRectF(171, 0, 226, 0x40)},
      {{REGION_TYPE_SYMBOL, 1}, QRectF(171, 0x10, 113, 0x10)},
      {{REGION_TYPE_SYMBOL, 2}, QRectF(171, 0x80, 226, 0x20)}}},
  };
  for (const BoxCase& c : cases) {
    MemMap_Free();
    MemMap_Init();
    Add(c.regions);
    for (const auto& [region, box] : c.boxes)
      EXPECT_EQ(layout.RegionBox(Get(region.first, region.second)), box) << c.map << " " << region.second;
  }
}

struct HitCase {
  const char* what;
  QPointF scene;
  bool topEdgeProbe;
  int type;
  int index;
  int lastTried;  // -2: not compared
};

TEST_F(MemoryUsageLayoutTest, PointsHitTheirRegions)
{
  Add(kNested);
  const std::vector<HitCase> nested = {
    {"section", {100, 10}, false, REGION_TYPE_SECTION, 0, 0},
    {"nested symbol", {200, 20}, false, REGION_TYPE_SYMBOL, 1, 1},
    {"right of the nested box: its parent", {300, 20}, false, REGION_TYPE_SYMBOL, 0, 0},
    {"between two symbols", {200, 100}, false, REGION_TYPE_SYMBOL, -1, 0},
    {"above the segment", {10, 2000}, false, REGION_TYPE_SEGMENT, -1, 0},
    {"between columns", {168, 10}, false, -2, -1, -2},
  };
  for (const HitCase& c : nested) {
    const Hit hit = layout.RegionAt(c.scene, c.topEdgeProbe);
    if (c.type != -2)
      EXPECT_EQ(hit.type, c.type) << c.what;
    EXPECT_EQ(hit.index, c.index) << c.what;
    if (c.lastTried != -2)
      EXPECT_EQ(hit.lastTried, c.lastTried) << c.what;
  }

  MemMap_Free();
  MemMap_Init();
  Add(kTwoSegments);
  const std::vector<HitCase> gap = {
    {"upper segment's lowest byte", {10, 281}, false, REGION_TYPE_SEGMENT, 1, 1},
    {"the same as a top edge: the byte below, in the gap", {10, 281}, true, REGION_TYPE_SEGMENT, -1, 0},
    {"inside the gap", {10, 270}, false, REGION_TYPE_SEGMENT, -1, 1},
    {"lower segment's highest byte", {10, 255}, false, REGION_TYPE_SEGMENT, 0, 0},
  };
  for (const HitCase& c : gap) {
    const Hit hit = layout.RegionAt(c.scene, c.topEdgeProbe);
    EXPECT_EQ(hit.type, c.type) << c.what;
    EXPECT_EQ(hit.index, c.index) << c.what;
    EXPECT_EQ(hit.lastTried, c.lastTried) << c.what;
  }
}

TEST_F(MemoryUsageLayoutTest, ScaleAndPixelsFollowTheView)
{
  Add(kTwoSegments);
  // Everything at scale 2: 537 display units over 200 rows with one gap of 25 pixels.
  EXPECT_NEAR(layout.FitAllScale(), 512.0 / 175, 1e-9);
  Scroll(0, 2);
  EXPECT_EQ(layout.VisibleRect(), QRectF(0, 0, 400, 400));
  // The scene's bottom is the viewport's bottom row, 14 pixels above the canvas's.
  EXPECT_EQ(layout.SceneToPixel({10, 0}), QPointF(10, 214));
  EXPECT_EQ(layout.PixelToScene({10, 14}), QPointF(10, 400));
  EXPECT_EQ(layout.PixelRect(QRectF(3, 0, 394, 256)), QRectF(3, 86, 394, 128));
  const ScrollRanges bars = layout.ComputeScrollRanges();
  EXPECT_EQ(bars.hMax, 0);
  EXPECT_FALSE(bars.hShown);
  // 256 + 50 + 256 display units at scale 2 less the 400 shown.
  EXPECT_EQ(bars.vMax, 0x200 + 50 - 400 + 1);
  EXPECT_EQ(bars.vPage, 400);
  EXPECT_TRUE(bars.vShown);
  U64 fileOffset = 0;
  ASSERT_TRUE(layout.FileOffsetOfAddr(0x101180, &fileOffset));
  EXPECT_EQ(fileOffset, 0x180u);
  ASSERT_TRUE(layout.FileOffsetOfAddr(0x2000, &fileOffset));
  EXPECT_EQ(fileOffset, 0x100u) << "above a region: its end";
}

TEST_F(MemoryUsageLayoutTest, TinyNeighboursDrawAsOneGroupAndSelectTogether)
{
  std::vector<Region> regions = {{REGION_TYPE_SEGMENT, 0x20000000, 0x100000, "RAM"}};
  for (U64 i = 0; i < 50; ++i)
    regions.push_back({REGION_TYPE_SYMBOL, 0x20000000 + 4 * i, 4, nullptr});
  // A larger symbol after a space.
  regions.push_back({REGION_TYPE_SYMBOL, 0x20080000, 0x40000, nullptr});
  Add(regions);
  Scroll(0, 1000);
  const QVector<DrawItem>& items = layout.DrawItems(REGION_TYPE_SYMBOL);
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0].first, 0);
  EXPECT_EQ(items[0].last, 49);
  EXPECT_EQ(items[0].sizeClass, SIZE_TINY);
  EXPECT_EQ(items[1].first, 50);
  EXPECT_EQ(items[1].sizeClass, SIZE_TALL);
  EXPECT_EQ(CLayout::ItemRegions(layout.Columns()[1], items[0]), std::vector<int>{0});

  // A click on one of them selects the group, and its tool tip lists it from the top down.
  const QPointF inGroup(layout.Columns()[1].x + 10, 50);
  MEMMAP_REGION clicked;
  ASSERT_TRUE(layout.RegionToSelectAt(inGroup, &clicked));
  layout.Select(clicked);
  EXPECT_EQ(layout.SelectionFirst(), 0);
  EXPECT_EQ(layout.SelectionLast(), 49);
  U64 fileOffset = 0;
  U64 size = 0;
  ASSERT_TRUE(layout.SelectionSpan(&fileOffset, &size));
  EXPECT_EQ(size, 200u);
  QString title;
  QStringList names;
  QStringList values;
  ASSERT_TRUE(layout.ToolTipAt(layout.SceneToPixel(inGroup), &title, &names, &values));
  EXPECT_TRUE(title.startsWith("50 Regions: " + FormatHex(0x20000000, 8, false, true) + ", ")) << title.toStdString();
  ASSERT_EQ(values.size(), 41);
  EXPECT_TRUE(values.first().startsWith(FormatHex(0x20000000 + 49 * 4, 8, false, true)))
    << values.first().toStdString();
  EXPECT_EQ(names.last(), "...");
  EXPECT_EQ(values.last(), "10 more");
  // Up from the group is the larger symbol; down there is nothing.
  EXPECT_EQ(layout.StepIndex(true), 50);
  EXPECT_EQ(layout.StepIndex(false), -1);
  MEMMAP_REGION beside;
  ASSERT_TRUE(layout.RegionBeside(true, &beside));
  EXPECT_EQ(beside.Type, REGION_TYPE_SEGMENT);
  EXPECT_FALSE(layout.RegionBeside(false, &beside));
  EXPECT_EQ(CLayout::EndIndex(REGION_TYPE_SYMBOL, true), 50);
}

TEST_F(MemoryUsageLayoutTest, BoxCutByTheEdgesShowsTheEdgeAddresses)
{
  Add({{REGION_TYPE_SEGMENT, 0x20000000, 0x10000, "RAM"}});
  struct Case {
    int vValue;
    U64 low;
    U64 high;
    bool topDash;
    bool bottomDash;
  };
  // 0x4000 bytes over the 200 rows.
  const std::vector<Case> cases = {
    {0, 0x20000000, 0x20004000, true, false},
    {0x2000, 0x20002000, 0x20006000, true, true},
    {0xC000, 0x2000C000, 0x2000FFFF, false, true},
  };
  for (const Case& c : cases) {
    Scroll(c.vValue, 0x4000 / 200.0);
    const MEMMAP_REGION r = Get(REGION_TYPE_SEGMENT, 0);
    const AddrLabels labels = layout.AddrLabelsOf(r, r.Addr + r.Size - 1, layout.RegionBox(r));
    EXPECT_EQ(labels.low, c.low) << c.vValue;
    EXPECT_EQ(labels.high, c.high) << c.vValue;
    EXPECT_EQ(labels.topDash, c.topDash) << c.vValue;
    EXPECT_EQ(labels.bottomDash, c.bottomDash) << c.vValue;
    EXPECT_EQ(layout.EdgeCutsOf(layout.Columns()[0]).top, c.topDash) << c.vValue;
    EXPECT_EQ(layout.EdgeCutsOf(layout.Columns()[0]).bottom, c.bottomDash) << c.vValue;
  }
  // The title names what the leftmost column shows; the tool tip the region.
  Scroll(0x2000, 0x4000 / 200.0);
  EXPECT_EQ(layout.VisibleRange(), FormatAddrSpan(0x20002000, 0x20006000));
  QString title;
  QStringList names;
  QStringList values;
  ASSERT_TRUE(layout.ToolTipAt(QPointF(100, 100), &title, &names, &values));
  EXPECT_EQ(title, "RAM: " + FormatHex(0x20000000, 8, false, true) + ", " +
                     FormatWithUnit(0x10000, 1, false, false, 1) + " Byte");
  EXPECT_TRUE(names.isEmpty());
}

TEST_F(MemoryUsageLayoutTest, AChangedMapLeavesNoSelectionAndClearForgetsIt)
{
  Add(kNested);
  layout.Select(Get(REGION_TYPE_SYMBOL, 2));
  ASSERT_TRUE(layout.HasSelection());
  EXPECT_EQ(layout.SelectedRegion().Addr, 0x20000080u);
  EXPECT_TRUE(layout.HasAnchor());
  EXPECT_FALSE(layout.UpdateBounds()) << "unchanged";
  EXPECT_TRUE(layout.HasSelection());
  ASSERT_EQ(MemMap_AddSegment(0x30000000, 0x100, "more"), 0);
  EXPECT_TRUE(layout.UpdateBounds());
  EXPECT_FALSE(layout.HasSelection());
  EXPECT_EQ(layout.Columns().size(), 3);
  MemMap_Free();
  MemMap_Init();
  layout.Clear();
  Relayout();
  EXPECT_TRUE(layout.Columns().isEmpty());
  EXPECT_EQ(layout.RegionAt({10, 10}).index, -1);
  EXPECT_EQ(layout.VisibleRange(), QString());
}

}  // namespace tarsus::test::memusage_layout
