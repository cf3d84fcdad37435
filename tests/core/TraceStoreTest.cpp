/*
 * Checks the global trace store: instructions by index, a sparse table of cycle stamps, and sorted
 * markers. Cycle counts fall as the index rises, so index 0 has the highest count. Batches feed
 * stamps and instructions in, TimeStamps_UpdateScale derives the rates, and the conversions
 * interpolate between stamps or extrapolate past the last one. The fixture sets up the store
 * before each test and clears it afterwards, because it outlives the test objects.
 */
#include "core/TraceStore.h"

#include "core/EnumTable.h"
#include "core/ErrorTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Global because the callback is a plain function without a context argument; tests must empty it
// before counting.
std::vector<std::string> g_reports;

void CollectReport(const char* text, int arg)
{
  EXPECT_EQ(arg, 0);
  g_reports.push_back(text);
}

class TraceStoreTest : public testing::Test {
protected:
  void SetUp() override
  {
    ERR_Init();
    g_reports.clear();
    // At 100 MHz one cycle lasts 10 ns, the factor behind the time values expected below.
    TraceStore_Init(1000000, 100000000);  // 100 MHz
    TraceStore_SetReportCallback(CollectReport);
  }
  void TearDown() override
  {
    TraceStore_SetReportCallback(nullptr);
    // Also allows the next inconsistent stamp to be reported, so tests do not depend on each
    // other's reports.
    ClearTraceStore();
  }
  static void AddInstructions(I64 n)
  {
    // All addresses are the same because these tests depend only on the number of instructions.
    std::vector<U32> items(size_t(n), 0x08000100u);
    ASSERT_EQ(ChunkArray_AppendN(&g_TraceStore.instructions, n, reinterpret_cast<const U8*>(items.data())), 0);
  }
  // The order matters. Stamp indexes are relative to the instructions already stored, so stamps go
  // in before their own instructions; the rates need the final count, so the scale comes last. The
  // stamps are taken by value because adding them rewrites their indexes.
  static void AddBatch(std::vector<TraceTimestamp> stamps, I64 instructions)
  {
    EXPECT_EQ(TraceStore_AddTimestamps(I64(stamps.size()), stamps.data()), 0);
    AddInstructions(instructions);
    TimeStamps_UpdateScale();
  }
  // Appends without sorting, so markers have to be added in ascending order.
  static void AddMarker(I64 index) { ASSERT_EQ(ChunkArray_Append(&g_TraceStore.markers, &index), 0); }
  // Pairs are index first, then cycles, the reverse of the order in which the stamps are written
  // in the tests.
  static std::vector<std::pair<U32, U64>> TableRows()
  {
    std::vector<std::pair<U32, U64>> v;
    for (I64 i = 0; i < g_TraceStore.timestamps.Count; ++i) {
      auto* s = static_cast<const TraceTimestamp*>(ChunkArray_GetItem(&g_TraceStore.timestamps, i));
      v.emplace_back(s->index, s->cycles);
    }
    return v;
  }
};

using Stamps = std::vector<std::pair<U32, U64>>;

TEST_F(TraceStoreTest, FirstBatchGetsAnEntryAtIndexZero)
{
  AddBatch({{1000, 5, 0}, {900, 15, 0}}, 20);
  // 100 cycles over 10 instructions give 10 each, so index 0 gets 1000 + 5 * 10 = 1050. This entry
  // lets indexes before the first real stamp be interpolated as well.
  EXPECT_EQ(TableRows(), (Stamps{{0, 1050}, {5, 1000}, {15, 900}}));
  EXPECT_DOUBLE_EQ(g_TraceStore.avgCyclesPerInst, 10.0);

  int interpolated = -1;
  EXPECT_DOUBLE_EQ(InstIndexToCycles(10, &interpolated), 950.0);
  EXPECT_EQ(interpolated, 1);
  EXPECT_DOUBLE_EQ(InstIndexToCycles(5, &interpolated), 1000.0);
  EXPECT_EQ(interpolated, 0);
  EXPECT_DOUBLE_EQ(InstIndexToCycles(0, &interpolated), 1050.0);
  EXPECT_EQ(interpolated, 0);
  EXPECT_DOUBLE_EQ(InstIndexToCycles(2.5, nullptr), 1025.0);
}

TEST_F(TraceStoreTest, SingleStampBatchUsesTheAverage)
{
  AddBatch({{500, 4, 0}}, 10);
  // One stamp gives no distance to measure, so the initial average of 1 applies: 500 + 4 * 1 =
  // 504.
  EXPECT_EQ(TableRows(), (Stamps{{0, 504}, {4, 500}}));
}

TEST_F(TraceStoreTest, LaterBatchesAreAbsoluteAndInconsistentStampsReportedOnce)
{
  AddBatch({{1000, 0, 0}, {800, 10, 0}}, 20);
  // With 20 instructions stored, index 2 becomes 22. The cycles 750 and 650 are higher than the
  // stamp before them, so both stamps are dropped, but only the first is reported.
  std::vector<TraceTimestamp> second = {{700, 2, 0}, {750, 4, 0}, {600, 6, 0}, {650, 7, 0}, {500, 9, 0}};
  EXPECT_EQ(TraceStore_AddTimestamps(I64(second.size()), second.data()), 0);
  // The caller's array now holds absolute indexes.
  EXPECT_EQ(second[0].index, 22u);
  EXPECT_EQ(second[4].index, 29u);
  EXPECT_EQ(TableRows(), (Stamps{{0, 1000}, {10, 800}, {22, 700}, {26, 600}, {29, 500}}));
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_NE(g_reports[0].find("4091"), std::string::npos) << g_reports[0];
  EXPECT_NE(g_reports[0].find("invalid trace timestamp detected at cycle 750, buffer index 24"), std::string::npos)
    << g_reports[0];

  // The next clear allows one report again.
  ClearTraceStore();
  // Cycles rise from 10 to 20, which is inconsistent again. The earlier report is still in the
  // list, hence 2.
  std::vector<TraceTimestamp> bad = {{10, 0, 0}, {20, 1, 0}};
  TraceStore_AddTimestamps(2, bad.data());
  EXPECT_EQ(g_reports.size(), 2u);
}

TEST_F(TraceStoreTest, ExtrapolatesBeyondTheLastStamp)
{
  AddBatch({{1000, 0, 0}, {900, 10, 0}}, 100);
  EXPECT_DOUBLE_EQ(g_TraceStore.extrapolationRate, 10.0);
  int interpolated = 0;
  // Five instructions past the stamp at 10, at 10 cycles each: 900 - 50 = 850.
  EXPECT_DOUBLE_EQ(InstIndexToCycles(15, &interpolated), 850.0);
  EXPECT_EQ(interpolated, 1);
  EXPECT_DOUBLE_EQ(InstIndexToCycles(99, nullptr), 10.0);
  // Never below 0 cycles.
  g_TraceStore.extrapolationRate = 100.0;
  EXPECT_DOUBLE_EQ(InstIndexToCycles(99, nullptr), 0.0);
}

TEST_F(TraceStoreTest, TailRateIsLimitedByTheCyclesLeft)
{
  AddBatch({{1000, 0, 0}, {80, 10, 0}}, 100);
  // Average 92 cycles per instruction, but only 80 cycles for 90 instructions.
  EXPECT_DOUBLE_EQ(g_TraceStore.avgCyclesPerInst, 92.0);
  // The smaller rate is used, so the cycle count does not run out before the last instruction.
  EXPECT_DOUBLE_EQ(g_TraceStore.extrapolationRate, 80.0 / 90.0);
}

TEST_F(TraceStoreTest, CyclesBackToIndexes)
{
  AddBatch({{1000, 5, 0}, {900, 15, 0}}, 20);
  // The second argument is the table row whose interval is used: 950 lies between row 1 at 1000
  // and row 2 at 900, halfway from index 5 to 15. The last row extrapolates, and rows outside the
  // table give -1.
  EXPECT_DOUBLE_EQ(CyclesToInstIndex(1050, 0), 0.0);
  EXPECT_DOUBLE_EQ(CyclesToInstIndex(1000, 0), 5.0);
  EXPECT_DOUBLE_EQ(CyclesToInstIndex(1025, 0), 2.5);
  EXPECT_DOUBLE_EQ(CyclesToInstIndex(950, 1), 10.0);
  EXPECT_DOUBLE_EQ(CyclesToInstIndex(900, 2), 15.0);
  EXPECT_DOUBLE_EQ(CyclesToInstIndex(880, 2), 17.0);  // extrapolated at 10 per instruction
  // 900 cycles at 10 each would lead to index 105, far past the 20 instructions.
  EXPECT_DOUBLE_EQ(CyclesToInstIndex(0, 2), 19.0);    // limited to the last instruction
  EXPECT_DOUBLE_EQ(CyclesToInstIndex(900, 3), -1.0);
  EXPECT_DOUBLE_EQ(CyclesToInstIndex(900, -1), -1.0);
  // A zero rate would mean dividing by zero, so the result is -1 instead.
  g_TraceStore.extrapolationRate = 0;
  EXPECT_DOUBLE_EQ(CyclesToInstIndex(880, 2), -1.0);
}

TEST_F(TraceStoreTest, EqualCycleStampsSpanNoTime)
{
  AddBatch({{1000, 0, 0}, {1000, 4, 0}, {900, 8, 0}}, 10);
  const double i = CyclesToInstIndex(990, 0);
  // Rows 0 and 1 have the same cycles, so interpolating would divide by zero. NaN is the one value
  // unequal to itself; the expected result is the index of row 0.
  EXPECT_TRUE(i == i) << "NaN";
  EXPECT_DOUBLE_EQ(i, 0.0);
}

TEST_F(TraceStoreTest, TimescalesOfAnIndex)
{
  AddBatch({{1000, 5, 0}, {900, 15, 0}}, 20);
  double v = -1;
  U32 flags = 0;
  EXPECT_EQ(InstIndexToTimescale(5, TIMESTAMP_FORMAT_INST_CNT, false, &v, &flags), 0);
  // Instruction counts run against the index: 20 - 1 - 5 = 14.
  EXPECT_DOUBLE_EQ(v, 14.0);
  EXPECT_EQ(flags, 0u);
  EXPECT_EQ(InstIndexToTimescale(5, TIMESTAMP_FORMAT_CYCLES, false, &v, &flags), 0);
  EXPECT_DOUBLE_EQ(v, 1000.0);
  // The flag is set for an index with a stamp of its own; the interpolated index 10 below leaves
  // it at 0.
  EXPECT_EQ(flags, 1u);
  flags = 0;
  EXPECT_EQ(InstIndexToTimescale(10, TIMESTAMP_FORMAT_TIME, false, &v, &flags), 0);
  EXPECT_DOUBLE_EQ(v, 9500.0);  // 950 cycles at 100 MHz
  EXPECT_EQ(flags, 0u);
  EXPECT_EQ(InstIndexToTimescale(7, TIMESTAMP_FORMAT_OFF, false, &v, nullptr), 0);
  EXPECT_DOUBLE_EQ(v, 7.0);
  // Valid indexes are 0 to 19. Outside them the call fails and sets the value to 0.
  EXPECT_EQ(InstIndexToTimescale(20, TIMESTAMP_FORMAT_CYCLES, false, &v, nullptr), -1);
  EXPECT_DOUBLE_EQ(v, 0.0);
  EXPECT_EQ(InstIndexToTimescale(-1, TIMESTAMP_FORMAT_CYCLES, false, &v, nullptr), -1);
}

TEST_F(TraceStoreTest, TimescalesRelativeToMarkers)
{
  AddBatch({{1000, 5, 0}, {900, 15, 0}}, 20);
  // A relative value refers to the nearest marker at or above the index, so index 10 uses 15, and
  // index 3 is its own reference.
  AddMarker(3);
  AddMarker(15);
  AddMarker(40);  // beyond the store
  double v = 0;
  EXPECT_EQ(InstIndexToTimescale(10, TIMESTAMP_FORMAT_CYCLES, true, &v, nullptr), 0);
  EXPECT_DOUBLE_EQ(v, 50.0);  // 950 - 900 at the marker at 15
  EXPECT_EQ(InstIndexToTimescale(3, TIMESTAMP_FORMAT_INST_CNT, true, &v, nullptr), 0);
  EXPECT_DOUBLE_EQ(v, 0.0);
  EXPECT_EQ(InstIndexToTimescale(1, TIMESTAMP_FORMAT_INST_CNT, true, &v, nullptr), 0);
  EXPECT_DOUBLE_EQ(v, 2.0);
  EXPECT_EQ(InstIndexToTimescale(16, TIMESTAMP_FORMAT_CYCLES, true, &v, nullptr), 0);
  // Index 16 is extrapolated to 900 - 10 = 890, and marker 40 exceeds the 20 instructions.
  EXPECT_DOUBLE_EQ(v, 890.0);  // the next marker lies outside: no subtraction
  EXPECT_EQ(InstIndexToTimescale(12, TIMESTAMP_FORMAT_TIME, true, &v, nullptr), 0);
  EXPECT_DOUBLE_EQ(v, 300.0);  // 30 cycles at 100 MHz

  EXPECT_TRUE(TraceStore_IsMarker(15));
  EXPECT_TRUE(TraceStore_IsMarker(3));
  EXPECT_FALSE(TraceStore_IsMarker(4));
  EXPECT_FALSE(TraceStore_IsMarker(0));
  EXPECT_TRUE(TraceStore_IsMarker(-1));
  TraceStore_ClearMarkers();
  EXPECT_FALSE(TraceStore_IsMarker(15));
  EXPECT_EQ(InstIndexToTimescale(10, TIMESTAMP_FORMAT_CYCLES, true, &v, nullptr), 0);
  // Without markers the relative value is the same as the absolute one.
  EXPECT_DOUBLE_EQ(v, 950.0);
}

TEST_F(TraceStoreTest, IndexesOfATimescaleValue)
{
  AddBatch({{1000, 5, 0}, {900, 15, 0}}, 20);
  EXPECT_DOUBLE_EQ(TimescaleToInstIndex(12.5, TIMESTAMP_FORMAT_INST_CNT), 12.5);
  EXPECT_DOUBLE_EQ(TimescaleToInstIndex(950, TIMESTAMP_FORMAT_CYCLES), 10.0);
  EXPECT_DOUBLE_EQ(TimescaleToInstIndex(1050, TIMESTAMP_FORMAT_CYCLES), 0.0);
  EXPECT_DOUBLE_EQ(TimescaleToInstIndex(9500, TIMESTAMP_FORMAT_TIME), 10.0);  // 950 cycles
  EXPECT_DOUBLE_EQ(TimescaleToInstIndex(1, TIMESTAMP_FORMAT_OFF), -1.0);

  // 1000 ns at 100 MHz are 100 cycles.
  ClearTraceStore();
  AddBatch({{300, 0, 0}, {100, 20, 0}}, 40);
  // 100 cycles is the stamp at index 20; 2000 ns are 200 cycles, halfway back to index 0.
  EXPECT_DOUBLE_EQ(TimescaleToInstIndex(1000, TIMESTAMP_FORMAT_TIME), 20.0);
  EXPECT_DOUBLE_EQ(TimescaleToInstIndex(2000, TIMESTAMP_FORMAT_TIME), 10.0);
  EXPECT_DOUBLE_EQ(TimescaleToInstIndex(3000, TIMESTAMP_FORMAT_TIME), 0.0);
}

TEST_F(TraceStoreTest, InstructionCountsAsTimescales)
{
  AddBatch({{1000, 5, 0}, {900, 15, 0}}, 20);
  EXPECT_DOUBLE_EQ(InstCountToTimescale(0, TIMESTAMP_FORMAT_CYCLES), 0.0);
  EXPECT_DOUBLE_EQ(InstCountToTimescale(3, TIMESTAMP_FORMAT_INST_CNT), 3.0);
  // Here the number is a quantity, not a position: 3 instructions times the average of 10 cycles.
  EXPECT_DOUBLE_EQ(InstCountToTimescale(3, TIMESTAMP_FORMAT_CYCLES), 30.0);
  EXPECT_DOUBLE_EQ(InstCountToTimescale(3, TIMESTAMP_FORMAT_TIME), 300.0);
  EXPECT_DOUBLE_EQ(InstCountToTimescale(3, TIMESTAMP_FORMAT_OFF), 0.0);
}

TEST_F(TraceStoreTest, EmptyStoreAndZeroFrequency)
{
  EXPECT_DOUBLE_EQ(InstIndexToCycles(3, nullptr), 0.0);
  EXPECT_DOUBLE_EQ(TimescaleToInstIndex(100, TIMESTAMP_FORMAT_CYCLES), -1.0);
  // The average starts at 1, so a store without stamps still has a usable rate.
  EXPECT_DOUBLE_EQ(g_TraceStore.avgCyclesPerInst, 1.0);
  TraceStore_Init(10, 0);
  // A frequency of 0 is raised to 1, which keeps it usable as a divisor.
  EXPECT_EQ(g_TraceStore.cpuFrequency, 1u);
  EXPECT_EQ(g_TraceStore.capacity, 10u);
}

// The table spans several blocks of the chunked array.
TEST_F(TraceStoreTest, SearchesAcrossBlocks)
{
  const I64 n = 200000;  // 62,500 stamps per block
  std::vector<TraceTimestamp> stamps;
  for (I64 i = 0; i < n; ++i)
    stamps.push_back({U64(10 * (n - i)), U32(2 * i), 0});
  AddBatch(stamps, 2 * n);
  ASSERT_EQ(g_TraceStore.timestamps.Count, n);
  ASSERT_GT(g_TraceStore.timestamps.NumBlocks, 3);
  // The probes sit on both sides of the first block border, on the second border and at both ends
  // of the table. For n - 1 the odd index is past the last stamp and tests extrapolation, also at
  // 5 cycles per instruction.
  for (I64 i : {I64(0), I64(62499), I64(62500), I64(62501), I64(125000), n - 1}) {
    int interpolated = -1;
    EXPECT_DOUBLE_EQ(InstIndexToCycles(double(2 * i), &interpolated), double(10 * (n - i))) << i;
    EXPECT_EQ(interpolated, 0) << i;
    EXPECT_DOUBLE_EQ(InstIndexToCycles(double(2 * i + 1), nullptr), double(10 * (n - i)) - 5) << i;
    EXPECT_DOUBLE_EQ(TimescaleToInstIndex(double(10 * (n - i)) - 5, TIMESTAMP_FORMAT_CYCLES), double(2 * i + 1)) << i;
  }
}

// Time references stay sorted; a reference equal to stored ones goes after them.
TEST_F(TraceStoreTest, TimeReferencesAreInsertedInOrder)
{
  for (I64 v : {I64(50), I64(10), I64(30), I64(30), I64(70), I64(0), I64(30)})
    ASSERT_EQ(TimeRefs_Insert(&v), 0);
  std::vector<I64> stored;
  for (I64 i = 0; i < g_TraceStore.markers.Count; ++i)
    stored.push_back(*static_cast<const I64*>(ChunkArray_GetItem(&g_TraceStore.markers, i)));
  EXPECT_EQ(stored, (std::vector<I64>{0, 10, 30, 30, 30, 50, 70}));
  EXPECT_EQ(TimeRefs_Insert(nullptr), -1);
}

TEST_F(TraceStoreTest, TimeReferencesAcrossBlocksKeepTheirOrder)
{
  const I64 n = 125001;  // one more than a block holds
  for (I64 i = 0; i < n; ++i) {
    const I64 v = 2 * i;
    ASSERT_EQ(ChunkArray_Append(&g_TraceStore.markers, &v), 0);
  }
  // 249999 belongs between 249998, the last entry of the first block, and 250000, the first of the
  // second. Inserting it must push 250000 one place further in the second block.
  const I64 odd = 2 * 124999 + 1;
  ASSERT_EQ(TimeRefs_Insert(&odd), 0);
  ASSERT_EQ(g_TraceStore.markers.Count, n + 1);
  auto at = [](I64 i) { return *static_cast<const I64*>(ChunkArray_GetItem(&g_TraceStore.markers, i)); };
  EXPECT_EQ(at(124999), 2 * 124999);
  EXPECT_EQ(at(125000), odd);
  EXPECT_EQ(at(125001), 2 * 125000);
}

// An index of -1 accepts any reference; otherwise the reference found must equal the index.
struct FindCase {
  I64 index;
  I64 key;
  I64 position;
};

TEST_F(TraceStoreTest, FindsTheFirstReferenceAtOrAboveTheKey)
{
  AddInstructions(100);
  EXPECT_EQ(TimeRefs_Find(-1, 0), -1) << "empty store";
  for (I64 v : {I64(5), I64(20), I64(20), I64(60)})
    ASSERT_EQ(TimeRefs_Insert(&v), 0);
  // The references are 5, 20, 20 and 60 at positions 0 to 3. Key 6 with any index gives 1, the
  // first of the equal pair. Index 20 with key 21 gives -1, since only 60 is left. Index 100 is
  // outside the 100 instructions.
  const std::vector<FindCase> cases = {
    {-1, 0, 0},  {-1, 5, 0},   {-1, 6, 1},   {-1, 21, 3},  {-1, 61, -1}, {20, 0, 1},
    {20, 20, 1}, {20, 21, -1}, {60, 10, 3},  {7, 0, -1},   {99, 0, -1},  {100, 0, -1},
    {-2, 0, -1},
  };
  for (const FindCase& c : cases)
    EXPECT_EQ(TimeRefs_Find(c.index, c.key), c.position) << c.index << " " << c.key;
}

}  // namespace

namespace {

// Appends up to the capacity: what does not fit is dropped silently, and a
// full store takes nothing more.
TEST(TraceStoreAppend, KeepsAtMostTheCapacity)
{
  ERR_Init();
  g_reports.clear();
  TraceStore_SetReportCallback(CollectReport);
  TraceStore_Init(5, 1000);
  const U32 first[] = {0x100, 0x102, 0x104};
  const U32 second[] = {0x106, 0x108, 0x10A, 0x10C};
  // With room for 5, the first call stores 3, the second only 2 of its 4, and later calls nothing.
  // The result is the number kept, so a caller can see from it that something was dropped.
  const struct {
    const U32* addrs;
    U64 count;
    U64 kept;
    I64 stored;
  } cases[] = {
    {first, 3, 3, 3},
    {second, 4, 2, 5},
    {first, 1, 0, 5},
    {nullptr, 2, 0, 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TraceStore_AppendInstructions(c.addrs, c.count), c.kept) << c.count;
    EXPECT_EQ(g_TraceStore.instructions.Count, c.stored) << c.count;
  }
  std::vector<U32> stored;
  for (I64 i = 0; i < g_TraceStore.instructions.Count; ++i)
    stored.push_back(*static_cast<const U32*>(ChunkArray_GetItem(&g_TraceStore.instructions, i)));
  // The part that fits is the front of the second block, in its original order.
  EXPECT_EQ(stored, (std::vector<U32>{0x100, 0x102, 0x104, 0x106, 0x108}));
  EXPECT_TRUE(g_reports.empty()) << "dropped without a message";
  TraceStore_SetReportCallback(nullptr);
  // This test does not use the fixture, so it has to leave the global store empty itself.
  ClearTraceStore();
}

}  // namespace
