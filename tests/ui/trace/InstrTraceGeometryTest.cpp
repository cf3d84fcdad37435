// The instruction trace view's plain parts without a widget: blocks built
// from a store of addresses, their offsets, the block and item at a height,
// the pinned header, the time-stamp column's width and the scroll scale.
#include "core/TraceStore.h"
#include "ui/trace/InstrTraceBlocks.h"
#include "ui/trace/InstrTraceGeometry.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>
#include <vector>

namespace tarsus::test::itrace_geometry {

using namespace InstrTraceGeometry;

// Functions by address range: [0x100, 0x200) is 1, [0x200, 0x300) is 2, an
// inline 3 at [0x140, 0x150) inside 1; anything else is none.
ELF_SYM_HANDLE FakeFunction(U32 pc)
{
  if (pc >= 0x140 && pc < 0x150)
    return 3;
  if (pc >= 0x100 && pc < 0x200)
    return 1;
  if (pc >= 0x200 && pc < 0x300)
    return 2;
  return 0;
}

// Blocks as "function:first+count" each, newest first.
std::string Describe(const CFuncBlockList& list)
{
  std::string text;
  for (int b = 0; b < list.Count(); ++b) {
    if (!text.empty())
      text += ' ';
    text += std::to_string(list[b].function) + ':' + std::to_string(list[b].firstIndex) + '+' +
            std::to_string(list[b].count);
  }
  return text;
}

TEST(InstrTraceBlocks, BlocksStartWhereTheInnermostFunctionChanges)
{
  const struct {
    std::vector<U32> pcs;
    std::string blocks;
  } cases[] = {
    {{0x100, 0x102, 0x104}, "1:0+3"},
    // An inlined call inside its caller's range is a block of its own.
    {{0x13C, 0x140, 0x142, 0x150}, "1:0+1 3:1+2 1:3+1"},
    {{0x100, 0x200, 0x202, 0x104}, "1:0+1 2:1+2 1:3+1"},
    // Outside every function, consecutive addresses share one block.
    {{0x10, 0x12, 0xFFFFFFF0, 0x100}, "0:0+3 1:3+1"},
  };
  for (const auto& c : cases) {
    CFuncBlockList list;
    CFuncAtAddrCache cache(FakeFunction);
    list.Append(c.pcs.data(), U32(c.pcs.size()), false, std::ref(cache));
    EXPECT_EQ(Describe(list), c.blocks);
    EXPECT_EQ(list.RowCount(), c.pcs.size());
  }
}

TEST(InstrTraceBlocks, BatchesContinueTheLastBlockAndKeepCollapsedState)
{
  CFuncBlockList list;
  const U32 first[] = {0x100, 0x102};
  const U32 second[] = {0x104, 0x200};
  EXPECT_EQ(list.Append(first, 2, false, FakeFunction), 1);
  // The batch continues function 1's block; only function 2's is new.
  EXPECT_EQ(list.Append(second, 2, true, FakeFunction), 1);
  EXPECT_EQ(Describe(list), "1:0+3 2:3+1");
  EXPECT_TRUE(list[0].expanded);
  EXPECT_FALSE(list[1].expanded);
}

TEST(InstrTraceBlocks, ViewIndicesMapToItemsAndBack)
{
  CFuncBlockList list;
  const U32 pcs[] = {0x100, 0x200, 0x202, 0x204, 0x100};
  list.Append(pcs, 5, false, FakeFunction);
  const struct {
    I64 view;
    int block;
    int row;
  } cases[] = {{0, 0, 0}, {1, 1, 0}, {3, 1, 2}, {4, 2, 0}, {5, -1, -1}, {-1, -1, -1}, {1000, -1, -1}};
  for (const auto& c : cases) {
    const CItem item = list.FindItemOfIndex(c.view);
    EXPECT_EQ(item.block, c.block) << c.view;
    EXPECT_EQ(item.row, c.row) << c.view;
    if (c.block >= 0) {
      EXPECT_EQ(list.ViewIndexOf(item), c.view);
    }
  }
  EXPECT_EQ(list.ViewIndexOf({1, -1}), -1);
  EXPECT_EQ(list.ViewIndexOf({1, 3}), -1);
}

TEST(InstrTraceBlocks, AddressesComeFromTheHaltPcAndTheStore)
{
  TraceStore_Init(100, 1);
  const U32 stored[] = {0x200, 0x202, 0x100};
  TraceStore_AppendInstructions(stored, 3);
  const CFuncBlockList list = BuildFuncBlocksFromStore(0x104, 10, FakeFunction);
  // The PC row, then every stored entry: fewer than asked.
  EXPECT_EQ(list.RowCount(), 4u);
  EXPECT_EQ(Describe(list), "1:0+1 2:1+2 1:3+1");
  EXPECT_EQ(list.PcAt(0), 0x104u);
  EXPECT_EQ(list.PcAt(3), 0x100u);
  EXPECT_EQ(list.PcAt(4), 0xFFFFFFFFu);
  EXPECT_EQ(BuildFuncBlocksFromStore(0x104, 2, FakeFunction).RowCount(), 2u);
  EXPECT_EQ(BuildFuncBlocksFromStore(0x104, 0, FakeFunction).Count(), 0);
  ClearTraceStore();
}

// Blocks of 3, 1 and 2 rows; rows 10 pixels, headers 14.
struct Layout {
  InstrTraceMetrics m{8, 10, 14};
  CFuncBlockList list;
  Layout()
  {
    const U32 pcs[] = {0x100, 0x102, 0x104, 0x200, 0x100, 0x102};
    list.Append(pcs, 6, false, FakeFunction);
    ComputeOffsets(list, 0, m);
  }
};

TEST(InstrTraceGeometry, OffsetsHeightsAndExpansion)
{
  Layout l;
  // Expanded: header + rows + 2.
  EXPECT_EQ(l.list[0].yOffset, 0u);
  EXPECT_EQ(l.list[1].yOffset, 14u + 30 + 2);
  EXPECT_EQ(l.list[2].yOffset, 46u + 14 + 10 + 2);
  EXPECT_EQ(ContentHeight(l.list, l.m), 4u + 72 + 14 + 20 + 2 + 4);
  // Collapsing the middle block moves only the older one.
  EXPECT_TRUE(SetExpanded(l.list, 1, false, l.m));
  EXPECT_FALSE(SetExpanded(l.list, 1, false, l.m));
  EXPECT_EQ(l.list[1].yOffset, 46u);
  EXPECT_EQ(l.list[2].yOffset, 46u + 14);
  // The incremental shift and the full recomputation agree.
  CFuncBlockList copy = l.list;
  ComputeOffsets(copy, 0, l.m);
  for (int b = 0; b < copy.Count(); ++b) {
    EXPECT_EQ(copy[b].yOffset, l.list[b].yOffset);
  }
}

TEST(InstrTraceGeometry, HitTestRowsHeadersAndGaps)
{
  Layout l;
  // Block 0's bottom edge is 4 pixels up; rows 10 high from there.
  const struct {
    U64 y;
    int block;
    int row;
  } cases[] = {
    {0, -1, -1},  {3, -1, -1},  {4, 0, 0},    {13, 0, 0},  {14, 0, 1},   {33, 0, 2},
    {34, 0, -1},  // the gap under the header counts to the header
    {49, 0, -1},  {50, 1, 0},   {60, 1, -1},  {76, 2, 0},  {95, 2, 1},   {96, 2, -1},
    {111, 2, -1}, {112, -1, -1}, {10000, -1, -1},
  };
  for (const auto& c : cases) {
    const CItem item = HitTest(l.list, c.y, l.m);
    EXPECT_EQ(item.block, c.block) << "y " << c.y;
    EXPECT_EQ(item.row, c.row) << "y " << c.y;
    if (item.IsValid() && !item.IsHeader()) {
      const U64 bottom = ItemBottom(l.list, item, l.m);
      EXPECT_GE(c.y, bottom) << c.y;
      EXPECT_LT(c.y, bottom + U64(ItemHeight(item, l.m))) << c.y;
    }
  }
}

TEST(InstrTraceGeometry, VisibleBlocksByBinarySearch)
{
  Layout l;
  const struct {
    U64 bottom;
    U64 top;
    bool any;
    int first;
    int last;
  } cases[] = {
    {0, 200, true, 0, 2}, {0, 4, false, 0, 0}, {40, 60, true, 0, 1},
    {50, 51, true, 1, 1}, {110, 300, true, 2, 2}, {112, 300, false, 0, 0}, {80, 90, true, 2, 2},
  };
  for (const auto& c : cases) {
    int first = -1;
    int last = -1;
    ASSERT_EQ(FindVisibleBlocks(l.list, c.bottom, c.top, l.m, &first, &last), c.any) << c.bottom;
    if (c.any) {
      EXPECT_EQ(first, c.first) << c.bottom;
      EXPECT_EQ(last, c.last) << c.bottom;
    }
  }
  // A million blocks: the search still lands on the block at the height.
  CFuncBlockList big;
  std::vector<U32> pcs;
  for (int i = 0; i < 1000000; ++i)
    pcs.push_back(i % 2 ? 0x200 : 0x100);
  big.Append(pcs.data(), U32(pcs.size()), false, FakeFunction);
  ComputeOffsets(big, 0, l.m);
  int first = -1;
  int last = -1;
  const U64 y = BlockBottom(big[777777]) + 5;
  ASSERT_TRUE(FindVisibleBlocks(big, y, y + 1, l.m, &first, &last));
  EXPECT_EQ(first, 777777);
  EXPECT_EQ(last, 777777);
}

TEST(InstrTraceGeometry, PinnedHeaderOnlyWhileItsBlockFillsTheTop)
{
  InstrTraceMetrics m{8, 10, 14};
  CFuncBlockList list;
  std::vector<U32> pcs(20, 0x100);
  pcs.push_back(0x200);
  list.Append(pcs.data(), U32(pcs.size()), false, FakeFunction);
  ComputeOffsets(list, 0, m);
  // Block 0: rows [4, 204), gap, header [206, 220).
  const struct {
    U64 viewTop;
    int pinned;
  } cases[] = {
    {230, -1},  // block 0's own header is in view
    {215, 0},   // its header is partly above
    {100, 0},   {4 + 14 + 19, -1},  // fewer than two rows under the pinned header
    {4 + 14 + 20, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindPinnedBlock(list, c.viewTop, m), c.pinned) << c.viewTop;
  }
  SetExpanded(list, 0, false, m);
  EXPECT_EQ(FindPinnedBlock(list, 10, m), -1);
}

TEST(InstrTraceGeometry, TimestampColumnWidths)
{
  const struct {
    int format;
    double a;
    double b;
    bool ok;
    bool blocks;
    bool refs;
    int chars;
  } cases[] = {
    {0, 5, 5, true, false, false, 0},
    {0, 5, 5, true, false, true, 10},
    {1, 0, 999, true, false, false, 3 + 1 + 2},
    {1, 0, 999, true, true, false, 3 + 1 + 1 + 2},
    {2, -123456, 7, true, false, false, 6 + 1 + 2},
    {2, -123456, 7, true, true, false, 6 + 1 + 2 + 2},
    {2, 1, 2, true, false, true, 10},
    {2, 1, 2, false, false, false, 0},
    {3, 0, 6e10, true, false, false, 13 + 2},
    {3, 0, 6.1e10, true, false, false, 16 + 2},
    {3, 3.7e12, 0, true, false, false, 18 + 2},
    {3, -3.7e13, 0, true, false, false, 20 + 2},
    {3, 0, 3.7e14, true, false, false, 21 + 2},
    {3, 0, 3.7e15, true, false, false, 22 + 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TimestampColumnChars(c.format, c.a, c.b, c.ok, c.blocks, c.refs), c.chars)
      << c.format << " " << c.a << " " << c.b;
  }
}

TEST(InstrTraceGeometry, ScrollScaleReachesBothEndsPastIntRange)
{
  const ScrollScale small = ScrollScale::For(1000);
  EXPECT_EQ(small.divisor, 1u);
  const U64 huge = 5000000000ull;
  const ScrollScale scale = ScrollScale::For(huge);
  EXPECT_LE(U64(scale.ToBar(huge)), U64(INT_MAX));
  EXPECT_GE(scale.FromBar(scale.ToBar(huge)), huge - scale.divisor);
  EXPECT_EQ(scale.FromBar(0), 0u);
}

}  // namespace tarsus::test::itrace_geometry
