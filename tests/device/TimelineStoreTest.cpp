// The timeline's call levels over made-up traces of a small program whose
// functions f0, f1, ... lie 0x100 bytes apart from 0x1000. The test's
// plug-in decodes the instructions each case names (calls, returns) and any
// other address in the program as a plain 2-byte instruction. Traces are
// written in execution order and fed the most recent first, as the trace
// store holds them.
#include "device/CoreModule.h"
#include "device/TimelineStore.h"
#include "symbols/elf/Elf.h"
#include "tests/symbols/elf/ElfImageBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace tarsus::test {
namespace {

constexpr U32 kBase = 0x1000;
constexpr U32 kFunctions = 210;
constexpr U32 kMarkerEntry = 0xFFFFFFF0;
constexpr U32 kMarkerReturn = 0xFFFFFFF1;

U32 F(U32 i, U32 offset = 0)
{
  return kBase + 0x100 * i + offset;
}

std::map<U64, CORE_INST_INFO> decoded;

int AnalyzeInst(U64 address, CORE_INST_INFO* info)
{
  auto it = decoded.find(address);
  if (it != decoded.end()) {
    *info = it->second;
    return 0;
  }
  if (address < kBase || address >= F(kFunctions))
    return 1;
  *info = CORE_INST_INFO{};
  info->length = 2;
  return 0;
}

void Call(U32 at, U32 target)
{
  CORE_INST_INFO i{};
  i.length = 4;
  i.target = target;
  i.flags = CORE_INST_BRANCH | CORE_INST_CALL | CORE_INST_DIRECT_TARGET;
  decoded[at] = i;
}

void Return(U32 at)
{
  CORE_INST_INFO i{};
  i.length = 2;
  i.flags = CORE_INST_BRANCH | CORE_INST_INDIRECT | CORE_INST_RETURN;
  decoded[at] = i;
}

void Branch(U32 at, U32 target, bool conditional = false)
{
  CORE_INST_INFO i{};
  i.length = 2;
  i.target = target;
  i.flags = CORE_INST_BRANCH | CORE_INST_DIRECT_TARGET | (conditional ? CORE_INST_COND_BRANCH : 0);
  decoded[at] = i;
}

// One item as "function@level[start,end)" with the level as an offset from
// the lowest and forward times (base - time).
using Item = std::tuple<U32, U32, U64, U64>;  // level offset, function, forward start, forward end

std::vector<Item> Items()
{
  std::vector<Item> items;
  const TIMELINE_STATS stats = TimelineStore_GetStats();
  for (U32 offset = 0; stats.totalItems && offset <= U32(stats.highest - stats.lowest); ++offset) {
    TIMELINE_ITEM item{};
    for (U32 i = 0; TimelineStore_GetItem(static_cast<U8>(offset), i, &item) == 0; ++i) {
      EXPECT_EQ(item.level, offset);
      items.emplace_back(offset, item.function, item.end, item.start);
    }
  }
  std::sort(items.begin(), items.end());
  return items;
}

class Timeline : public testing::Test {
protected:
  void SetUp() override
  {
    api = CORE_PLUGIN_API{};
    api.AnalyzeInst = AnalyzeInst;
    Core::SetPluginApi(&api);
    CORE_STATIC_INFO info{};
    info.wordSize = 4;
    info.instAlignment = 2;
    info.minInstLength = 2;
    info.maxInstLength = 4;
    Core::SetStaticInfo(info);
    decoded.clear();

    ElfImageBuilder b;
    const U32 text = b.AddSection({".text", 1, 6, kBase, std::vector<U8>(0x100 * kFunctions, 0)});
    for (U32 i = 0; i < kFunctions; ++i)
      b.AddSymbol({"f" + std::to_string(i), F(i) | 1, 0x100, 2, 1, static_cast<U16>(text)});
    file = ELF_Open(WriteTempFile("timeline.elf", b.Build()).c_str(), false);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(Core::SetProgramFile(file), 0);
    TimelineStore_Free();
    ASSERT_EQ(TimelineStore_BuildFunctionTable(), 0);
    ASSERT_EQ(TimelineStore_GetFunctionCount(), kFunctions);
  }
  void TearDown() override
  {
    TimelineStore_Free();
    Core::Deinit();
    Core::SetPluginApi(nullptr);
    if (file)
      ELF_Close(file);
  }

  // Feeds the execution-order trace the most recent first, in batches.
  static void Build(std::vector<U32> trace, size_t batch = 0)
  {
    std::reverse(trace.begin(), trace.end());
    if (batch == 0)
      batch = trace.size();
    for (size_t at = 0; at < trace.size(); at += batch) {
      const U32 n = static_cast<U32>(std::min(batch, trace.size() - at));
      ASSERT_EQ(TimelineStore_Build(n, trace.data() + at), 0);
    }
  }

  // The function index of fi is i: the table is in address order.
  CORE_PLUGIN_API api{};
  ELF_FILE* file = nullptr;
};

TEST_F(Timeline, CallsAndReturnsNestTheCalleesInsideTheCaller)
{
  // f0 calls f1, which calls f2 and returns; f0 then calls f3, where the trace ends.
  Call(F(0, 0x10), F(1));
  Call(F(1, 0x10), F(2));
  Return(F(2, 0x04));
  Return(F(1, 0x20));
  Call(F(0, 0x20), F(3));
  Build({F(0), F(0, 0x10), F(1), F(1, 0x10), F(2), F(2, 2), F(2, 4), F(1, 0x14), F(1, 0x20), F(0, 0x14), F(0, 0x20),
         F(3), F(3, 2)});
  // Forward times are the trace's own positions: f1 runs from 2 to 8.
  EXPECT_EQ(TimelineStore_GetStats().baseTime, 13u);
  EXPECT_EQ(Items(), (std::vector<Item>{{0, 0, 0, 13},
                                        {1, 1, 2, 9},
                                        {1, 3, 11, 13},
                                        {2, 2, 4, 7}}));
  EXPECT_EQ(TimelineStore_CurrentTime(), 12u);
  EXPECT_EQ(TimelineStore_GetLevelItemCount(1), 2u);
  EXPECT_EQ(TimelineStore_GetLevelItemCount(3), 0u);
  EXPECT_EQ(TimelineStore_GetLevelItemCount(200), 0u);
}

TEST_F(Timeline, NothingToBuild)
{
  const U32 pc = F(0);
  EXPECT_EQ(TimelineStore_Build(0, &pc), -1);
  EXPECT_EQ(TimelineStore_Build(1, nullptr), -1);
  EXPECT_EQ(TimelineStore_GetStats().totalItems, 0u);
  EXPECT_EQ(TimelineStore_GetStats().lowest, 127);
  EXPECT_EQ(TimelineStore_GetStats().highest, 127);
  TIMELINE_ITEM item{};
  EXPECT_EQ(TimelineStore_GetItem(0, 0, &item), -1);
  EXPECT_EQ(TimelineStore_FindItem(127, 0), -1);
  EXPECT_EQ(TimelineStore_FindSegment(0), -1);
  EXPECT_EQ(TimelineStore_CurrentTime(), 0u);
}

// Going back from the newest instruction, every return enters a deeper
// level: 200 of them reach level 254 and stay there.
TEST_F(Timeline, TwoHundredLevelsDeepStopAtLevel254)
{
  std::vector<U32> trace;
  for (U32 i = 200; i-- > 1;) {
    Return(F(i, 0x20));
    Call(F(i - 1, 0x10), F(i));
    trace.push_back(F(i, 0x20));
    trace.push_back(F(i - 1, 0x14));
  }
  trace.push_back(F(0, 0x16));
  Build(trace);
  const TIMELINE_STATS stats = TimelineStore_GetStats();
  EXPECT_EQ(stats.highest, 254);
  EXPECT_EQ(stats.lowest, 128);
  // Level 128 holds f0; each deeper level one function until 254, where the
  // open frame was replaced at every further return and only the last is left.
  EXPECT_EQ(TimelineStore_GetLevelItemCount(0), 1u);
  EXPECT_EQ(TimelineStore_GetLevelItemCount(125), 1u);
  EXPECT_EQ(TimelineStore_GetLevelItemCount(126), 1u);
  TIMELINE_ITEM item{};
  ASSERT_EQ(TimelineStore_GetItem(126, 0, &item), 0);
  EXPECT_EQ(item.function, 199u);
  ASSERT_EQ(TimelineStore_GetItem(125, 0, &item), 0);
  EXPECT_EQ(item.function, 125u);
  EXPECT_EQ(stats.totalItems, 127u);
}

// The mirror image: going back through 200 calls leaves level by level down
// to level 0, where the level stays and each caller takes it over.
TEST_F(Timeline, LeavingAtLevelZeroStaysAtZero)
{
  std::vector<U32> trace;
  for (U32 i = 0; i < 200; ++i) {
    Call(F(i, 0x10), F(i + 1));
    trace.push_back(F(i, 0x10));
  }
  trace.push_back(F(200));
  Build(trace);
  const TIMELINE_STATS stats = TimelineStore_GetStats();
  EXPECT_EQ(stats.lowest, 0);
  EXPECT_EQ(stats.highest, 128);
  // Levels 1 to 128 hold f72 ... f200 (f200 at 128); level 0 holds f0 ... f72
  // one after the other, each from its call to the next.
  EXPECT_EQ(TimelineStore_GetLevelItemCount(128), 1u);
  EXPECT_EQ(TimelineStore_GetLevelItemCount(1), 1u);
  EXPECT_EQ(TimelineStore_GetLevelItemCount(0), 73u);
  TIMELINE_ITEM item{};
  ASSERT_EQ(TimelineStore_GetItem(128, 0, &item), 0);
  EXPECT_EQ(item.function, 200u);
  ASSERT_EQ(TimelineStore_GetItem(1, 0, &item), 0);
  EXPECT_EQ(item.function, 73u);
  // Forward: f0 ran first, for one instruction.
  std::vector<Item> level0;
  for (const Item& i : Items())
    if (std::get<0>(i) == 0)
      level0.push_back(i);
  ASSERT_EQ(level0.size(), 73u);
  EXPECT_EQ(level0.front(), (Item{0, 0, 0, 1}));
  EXPECT_EQ(level0.back(), (Item{0, 72, 72, 201}));
}

// A return into a level whose open frame belongs to another function: f0
// calls f1, which returns into f2. The level's time since it last called
// deeper goes to f0, the function running there now.
TEST_F(Timeline, AReturnIntoAnotherFunctionSplitsTheFrameAtTheLastEntry)
{
  Call(F(0, 0x10), F(1));
  Return(F(1, 0x04));
  Build({F(0), F(0, 0x10), F(1), F(1, 2), F(1, 4), F(2, 0x10), F(2, 0x12)});
  // Raw (backward) times: f2 [0, 2], then f0 from the entry at 2 to the end.
  EXPECT_EQ(TimelineStore_GetStats().baseTime, 7u);
  EXPECT_EQ(Items(), (std::vector<Item>{{0, 0, 0, 5}, {0, 2, 5, 7}, {1, 1, 2, 5}}));
}

TEST_F(Timeline, JumpsAndAdjacentFunctionsStayOnTheLevel)
{
  // f0 calls f1; f1 branches to f2 (a tail call); f2 runs on into f3, the
  // next function in memory; f3 returns to f0.
  Call(F(0, 0x10), F(1));
  Branch(F(1, 0x06), F(2));
  Return(F(3, 0x02));
  Build({F(0, 0x10), F(1), F(1, 2), F(1, 4), F(1, 6), F(2), F(2, 0xFE), F(3), F(3, 2), F(0, 0x14)});
  EXPECT_EQ(Items(), (std::vector<Item>{{0, 0, 0, 10}, {1, 1, 1, 5}, {1, 2, 5, 7}, {1, 3, 7, 9}}));
}

// Exception markers start segments; each segment's lowest level is aligned
// with the one after it in time, so f0 stays on one level across the ISR.
TEST_F(Timeline, ExceptionsStartSegmentsThatLineUp)
{
  Call(F(0, 0x10), F(1));
  Return(F(1, 0x20));
  Return(F(5, 0x02));  // the ISR's exception return
  Build({F(0), F(0, 0x10), F(1), kMarkerEntry, F(5), F(5, 2), kMarkerReturn, F(1, 0x1E), F(1, 0x20), F(0, 0x14)});
  const TIMELINE_STATS stats = TimelineStore_GetStats();
  EXPECT_EQ(stats.lowest, 128);
  EXPECT_TRUE(stats.knownFunction);
  EXPECT_EQ(Items(), (std::vector<Item>{{0, 0, 0, 3},
                                        {0, 0, 7, 10},
                                        {0, 5, 4, 6},
                                        {0, kTimelineNoFunction, 3, 4},
                                        {0, kTimelineNoFunction, 6, 7},
                                        {1, 1, 2, 3},
                                        {1, 1, 7, 9}}));
  // Five segments, the newest first: f0/f1, the return marker, the ISR, the
  // entry marker, f0/f1; in backward time.
  ASSERT_EQ(TimelineStore_GetSegmentCount(), 5u);
  std::vector<std::pair<U64, U64>> spans;
  for (U32 i = 0; i < 5; ++i) {
    TIMELINE_SEGMENT s{};
    ASSERT_EQ(TimelineStore_GetSegment(i, &s), 0);
    EXPECT_EQ(s.lowest, 128) << i;
    spans.emplace_back(s.start, s.end);
  }
  EXPECT_EQ(spans, (std::vector<std::pair<U64, U64>>{{0, 3}, {3, 4}, {4, 6}, {6, 7}, {7, 10}}));
  EXPECT_EQ(TimelineStore_FindSegment(5), 2);
  EXPECT_EQ(TimelineStore_FindSegment(7), 4);
  EXPECT_EQ(TimelineStore_FindSegment(100), 4);
  TIMELINE_SEGMENT s{};
  EXPECT_EQ(TimelineStore_GetSegment(5, &s), -1);
}

// FindSegment against a scan of every segment, over traces with many
// exceptions of different lengths, read at once and in batches (a batch
// resumes the newest segment and files it again).
TEST_F(Timeline, FindSegmentMatchesAScanOfTheSegments)
{
  struct Case {
    U32 exceptions;
    size_t batch;
  };
  for (const Case& c : {Case{1, 0}, Case{9, 0}, Case{60, 0}, Case{60, 7}}) {
    TimelineStore_Clear();
    std::vector<U32> trace;
    for (U32 k = 0; k < c.exceptions; ++k) {
      for (U32 j = 0; j <= k % 3; ++j)
        trace.push_back(F(0, 2 * ((k + j) % 0x40)));
      trace.push_back(kMarkerEntry);
      for (U32 j = 0; j <= k % 4; ++j)
        trace.push_back(F(5, 2 * j));
      trace.push_back(kMarkerReturn);
    }
    trace.push_back(F(0, 0x80));
    Build(trace, c.batch);
    const U32 n = TimelineStore_GetSegmentCount();
    EXPECT_EQ(n, 4 * c.exceptions + 1) << c.exceptions;
    std::vector<TIMELINE_SEGMENT> segments(n);
    for (U32 i = 0; i < n; ++i) {
      ASSERT_EQ(TimelineStore_GetSegment(i, &segments[i]), 0);
      if (i > 0) {
        EXPECT_LE(segments[i - 1].start, segments[i].start) << i;
      }
    }
    const U64 base = TimelineStore_GetStats().baseTime;
    for (U64 t = 0; t <= base + 2; ++t) {
      I64 scanned = -1;
      for (U32 i = 0; i < n; ++i)
        if (segments[i].start <= t && (scanned < 0 || segments[i].start >= segments[size_t(scanned)].start))
          scanned = I64(i);
      EXPECT_EQ(TimelineStore_FindSegment(t), scanned) << c.exceptions << "/" << c.batch << " at " << t;
    }
    EXPECT_EQ(TimelineStore_FindSegment(~U64(0)), I64(n) - 1);
  }
}

// The trace read in batches gives the items of the trace read at once.
TEST_F(Timeline, BatchesGiveTheItemsOfOneBuild)
{
  Call(F(0, 0x10), F(1));
  Call(F(1, 0x10), F(2));
  Return(F(2, 0x04));
  Return(F(1, 0x20));
  Call(F(0, 0x20), F(3));
  Return(F(5, 0x02));
  Branch(F(3, 0x06), F(4));
  const std::vector<U32> trace = {F(0), F(0, 0x10), F(1), F(1, 0x10), F(2), kMarkerEntry, F(5), F(5, 2),
                                  kMarkerReturn, F(2, 2), F(2, 4), F(1, 0x14), F(1, 0x20), F(0, 0x14),
                                  F(0, 0x20), F(3), F(3, 2), F(3, 4), F(3, 6), F(4), F(4, 2)};
  Build(trace);
  const std::vector<Item> whole = Items();
  const TIMELINE_STATS wholeStats = TimelineStore_GetStats();
  for (size_t batch : {1, 2, 3, 5, 8}) {
    TimelineStore_Clear();
    Build(trace, batch);
    EXPECT_EQ(Items(), whole) << "batches of " << batch;
    EXPECT_EQ(TimelineStore_GetStats().lowest, wholeStats.lowest) << batch;
    EXPECT_EQ(TimelineStore_GetStats().totalItems, wholeStats.totalItems) << batch;
  }
}

TEST_F(Timeline, QueriesByBackwardTime)
{
  Call(F(0, 0x10), F(1));
  Call(F(1, 0x10), F(2));
  Return(F(2, 0x04));
  Return(F(1, 0x20));
  Call(F(0, 0x20), F(3));
  Build({F(0), F(0, 0x10), F(1), F(1, 0x10), F(2), F(2, 2), F(2, 4), F(1, 0x14), F(1, 0x20), F(0, 0x14), F(0, 0x20),
         F(3), F(3, 2)});
  // Raw items: 127 f0 [0,13]; 128 f3 [0,2], f1 [4,11]; 129 f2 [6,9].
  EXPECT_EQ(TimelineStore_FindItem(128, 0), 0);
  EXPECT_EQ(TimelineStore_FindItem(128, 3), 0);
  EXPECT_EQ(TimelineStore_FindItem(128, 4), 1);
  EXPECT_EQ(TimelineStore_FindItem(128, 100), 1);
  EXPECT_EQ(TimelineStore_FindItem(129, 5), -1);
  EXPECT_EQ(TimelineStore_FindItem(255, 5), -1);
  EXPECT_EQ(TimelineStore_FindItem(130, 5), -1);

  I64 first = -1, last = -1;
  ASSERT_EQ(TimelineStore_FindRange(128, 1, 5, &first, &last), 0);
  EXPECT_EQ(std::make_pair(first, last), std::make_pair(I64(0), I64(1)));
  ASSERT_EQ(TimelineStore_FindRange(128, 5, 1, &first, &last), 0);
  EXPECT_EQ(std::make_pair(first, last), std::make_pair(I64(0), I64(1)));
  ASSERT_EQ(TimelineStore_FindRange(128, 3, 3, &first, &last), -1) << "between the items";
  ASSERT_EQ(TimelineStore_FindRange(128, 3, 4, &first, &last), 0);
  EXPECT_EQ(std::make_pair(first, last), std::make_pair(I64(1), I64(1)));
  ASSERT_EQ(TimelineStore_FindRange(128, 12, 20, &first, &last), -1);
  ASSERT_EQ(TimelineStore_FindRange(129, 0, 5, &first, &last), -1);

  TIMELINE_ITEM at[255];
  EXPECT_EQ(TimelineStore_ItemsAt(7, at), 2);
  EXPECT_EQ(at[0].function, 0u);
  EXPECT_EQ(at[1].function, 1u);
  EXPECT_EQ(at[2].function, 2u);
  EXPECT_EQ(TimelineStore_ItemsAt(3, at), 0) << "f0 only";
  EXPECT_EQ(at[0].function, 0u);

  U64 count = 0, total = 0;
  ASSERT_EQ(TimelineStore_ItemsAt(12, at), 0);
  ASSERT_EQ(TimelineStore_GetCallStats(&at[0], &count, &total), 0);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(total, 9u);
  EXPECT_EQ(TimelineStore_GetCallStats(nullptr, &count, &total), -1);
  TIMELINE_ITEM top = at[0];
  top.level = 254;
  EXPECT_EQ(TimelineStore_GetCallStats(&top, &count, &total), -1);

  TIMELINE_ITEM item{};
  EXPECT_EQ(TimelineStore_GetItem(2, 1, &item), -1);
  EXPECT_EQ(TimelineStore_GetItem(2, 0, nullptr), -1);
  EXPECT_EQ(TimelineStore_GetItem(128, 0, &item), -1) << "level 255";
}

TEST_F(Timeline, ClearForgetsTheItemsAndFreeTheFunctions)
{
  Call(F(0, 0x10), F(1));
  Build({F(0, 0x10), F(1)});
  EXPECT_EQ(TimelineStore_GetStats().totalItems, 2u);
  TimelineStore_Clear();
  EXPECT_EQ(TimelineStore_GetStats().totalItems, 0u);
  EXPECT_EQ(TimelineStore_GetStats().baseTime, 0u);
  EXPECT_EQ(TimelineStore_GetSegmentCount(), 0u);
  EXPECT_EQ(TimelineStore_GetFunctionCount(), kFunctions);
  TimelineStore_Free();
  EXPECT_EQ(TimelineStore_GetFunctionCount(), 0u);
  // A build after Free makes the table again.
  Build({F(0, 0x10), F(1)});
  EXPECT_EQ(TimelineStore_GetFunctionCount(), kFunctions);
  EXPECT_EQ(TimelineStore_GetStats().totalItems, 2u);
}

int switchQueries = 0;
int TaskSwitches(TIMELINE_TASK_SWITCHES* record)
{
  ++switchQueries;
  record->count = 1;
  record->addresses[0] = F(7);
  return 0;
}

// Entering the RTOS's task-switch function restarts the levels.
TEST_F(Timeline, TaskSwitchesStartSegments)
{
  switchQueries = 0;
  TimelineStore_SetTaskSwitchQuery(TaskSwitches);
  Call(F(0, 0x10), F(1));
  Return(F(7, 0x02));
  Build({F(0, 0x10), F(1), F(1, 2), F(7), F(7, 2), F(1, 4), F(1, 6)});
  Build({F(1, 8)});
  EXPECT_EQ(switchQueries, 1) << "asked until the list has entries";
  EXPECT_EQ(TimelineStore_GetSegmentCount(), 2u);
  TimelineStore_SetTaskSwitchQuery(nullptr);
}

}  // namespace
}  // namespace tarsus::test
