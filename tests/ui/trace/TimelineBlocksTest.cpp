// The window's view of the timeline store over the demo traced in QEMU to
// factorial: blocks read by index against the store's own searches by
// backward time (ranges, call statistics, the block at a position), the
// searches along a level, and executions of a function met on two levels,
// each against a scan of every block. Contexts over the same trace with two
// exception markers put in.
#include "tests/ui/trace/TimelineFixture.h"
#include "ui/trace/TimelineBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace tarsus::test::timeline_blocks {

namespace TB = ::TimelineBlocks;
using Levels = std::vector<std::vector<TimelineBlock>>;  // per relative level, newest first

Levels ReadAll()
{
  Levels levels(TB::LevelsInUse());
  for (U32 level = 0; level < levels.size(); ++level) {
    TimelineBlock b;
    for (U32 i = 0; TB::Get(level, i, &b); ++i)
      levels[level].push_back(b);
  }
  return levels;
}

// Store indexes of the newest and oldest block meeting [from, to], bounds included.
std::pair<I64, I64> Meeting(const std::vector<TimelineBlock>& blocks, U64 from, U64 to)
{
  std::pair<I64, I64> found{-1, -1};
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i].end >= from && blocks[i].begin <= to) {
      if (found.first < 0)
        found.first = I64(i);
      found.second = I64(i);
    }
  }
  return found;
}

class TimelineBlocksOnDemo : public timeline::TimelineFixture {
protected:
  void SetUp() override
  {
    TimelineFixture::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    FeedDemo();
    levels = ReadAll();
    ASSERT_GE(levels.size(), 3u);
  }

  // A function with blocks on at least two levels, the one with the most blocks.
  U32 FunctionOnTwoLevels() const
  {
    std::map<U32, std::set<U32>> levelsOf;
    std::map<U32, size_t> blocks;
    for (U32 level = 0; level < levels.size(); ++level)
      for (const TimelineBlock& b : levels[level]) {
        if (b.HasFunction()) {
          levelsOf[b.function].insert(level);
          ++blocks[b.function];
        }
      }
    U32 best = kTimelineNoFunction;
    for (const auto& [function, on] : levelsOf)
      if (on.size() >= 2 && (best == kTimelineNoFunction || blocks.at(function) > blocks.at(best)))
        best = function;
    return best;
  }

  Levels levels;
};

TEST_F(TimelineBlocksOnDemo, BlocksReadByIndexAreTheStoresBlocksByTime)
{
  const TIMELINE_STATS stats = TimelineStore_GetStats();
  const U64 fed = window->GetFedCount();
  EXPECT_EQ(TB::LevelsInUse(), U32(stats.highest - stats.lowest) + 1);
  EXPECT_EQ(TB::LevelLimit(), 255u - stats.lowest);
  EXPECT_EQ(stats.baseTime, fed + 1) << "the halted PC and every entry";
  EXPECT_EQ(TB::GreatestEnd(), fed + 1);

  U64 total = 0;
  U64 greatest = 0;
  for (U32 level = 0; level < levels.size(); ++level) {
    const std::vector<TimelineBlock>& blocks = levels[level];
    ASSERT_FALSE(blocks.empty()) << level;
    EXPECT_EQ(TB::Count(level), blocks.size());
    total += blocks.size();
    for (size_t i = 0; i < blocks.size(); ++i) {
      const TimelineBlock& b = blocks[i];
      EXPECT_EQ(b.level, level);
      EXPECT_LT(b.begin, b.end) << level << "/" << i;
      if (i > 0) {
        EXPECT_LE(b.end, blocks[i - 1].begin) << "newest first, apart: " << level << "/" << i;
      }
      greatest = std::max(greatest, b.end);
      // The store's search by backward time finds the block read by index.
      I64 first = -1;
      I64 last = -1;
      if (b.end - b.begin >= 2) {
        ASSERT_TRUE(TB::FindRange(level, b.begin + 1, b.end - 1, &first, &last)) << level << "/" << i;
        EXPECT_EQ(std::make_pair(first, last), std::make_pair(I64(i), I64(i))) << level << "/" << i;
      }
      TimelineBlock at;
      ASSERT_TRUE(TB::BlockAt(level, b.begin, &at)) << level << "/" << i;
      EXPECT_EQ(at, b) << "first instruction " << level << "/" << i;
      ASSERT_TRUE(TB::BlockAt(level, b.end - 1, &at)) << level << "/" << i;
      EXPECT_EQ(at, b) << "last instruction " << level << "/" << i;
      // Right after the block: the next one when it starts there, else none.
      const TimelineBlock* next = i > 0 && blocks[i - 1].begin == b.end ? &blocks[i - 1] : nullptr;
      EXPECT_EQ(TB::BlockAt(level, b.end, &at), next != nullptr) << level << "/" << i;
      if (next) {
        EXPECT_EQ(at, *next) << level << "/" << i;
      }
    }
    I64 first = -1;
    I64 last = -1;
    ASSERT_TRUE(TB::FindRange(level, TB::GreatestEnd(), 0, &first, &last));
    EXPECT_EQ(std::make_pair(first, last), std::make_pair(I64(0), I64(blocks.size()) - 1));
    TimelineBlock none;
    EXPECT_FALSE(TB::BlockAt(level, ~0ull, &none));
    EXPECT_FALSE(TB::BlockAt(level, fed + 1, &none)) << "past the halted PC";
    EXPECT_FALSE(TB::Get(level, U32(blocks.size()), &none));
  }
  EXPECT_EQ(total, stats.totalItems);
  EXPECT_EQ(greatest, fed + 1);
  TimelineBlock at;
  ASSERT_TRUE(TB::BlockAt(0, fed, &at));
  EXPECT_EQ(at, levels[0].front()) << "the halted PC is the newest instruction";

  // Levels beyond the last one in use hold nothing; from 255 absolute none exist.
  TimelineBlock none;
  const U32 limit = TB::LevelLimit();
  EXPECT_EQ(TB::Count(U32(levels.size())), 0u);
  for (U32 level : {limit, limit + 1, 256u, 256u + 1, 0xFFFFFFFFu}) {
    EXPECT_EQ(TB::Count(level), 0u) << level;
    EXPECT_FALSE(TB::Get(level, 0, &none)) << level;
    EXPECT_FALSE(TB::BlockAt(level, 1, &none)) << level;
    I64 first = -1;
    I64 last = -1;
    EXPECT_FALSE(TB::FindRange(level, 0, fed, &first, &last)) << level;
  }
}

// Call statistics through the adapter: the blocks one level deeper that lie
// inside, as a scan finds them; the deepest level has none below.
TEST_F(TimelineBlocksOnDemo, CallStatsCountTheDeeperBlocksInside)
{
  size_t withCalls = 0;
  for (U32 level = 0; level < levels.size(); ++level) {
    const std::vector<TimelineBlock>& blocks = levels[level];
    // The newest and oldest few of each level keep the scan short.
    for (size_t i = 0; i < blocks.size(); i = (i == 15 && blocks.size() > 32) ? blocks.size() - 16 : i + 1) {
      const TimelineBlock& b = blocks[i];
      U64 count = 0;
      U64 inside = 0;
      if (level + 1 < levels.size()) {
        for (const TimelineBlock& d : levels[level + 1])
          if (d.begin >= b.begin && d.end <= b.end) {
            ++count;
            inside += d.end - d.begin;
          }
      }
      U64 gotCount = ~0ull;
      U64 gotInside = ~0ull;
      ASSERT_TRUE(TB::CallStats(b, &gotCount, &gotInside)) << level << "/" << i;
      EXPECT_EQ(gotCount, count) << level << "/" << i;
      EXPECT_EQ(gotInside, inside) << level << "/" << i;
      withCalls += count > 0;
    }
  }
  EXPECT_GT(withCalls, 3u);
  TimelineBlock beyond = levels[0].front();
  beyond.level = TB::LevelLimit();
  U64 count = 0;
  EXPECT_FALSE(TB::CallStats(beyond, &count, nullptr));
}

// The searches along a level as the window's next and previous function use
// them: from one past a block's end to the extent's end, and from 0 to one
// before its begin.
TEST_F(TimelineBlocksOnDemo, FirstAndLastBlockInARangeOfALevel)
{
  const U64 right = TB::GreatestEnd();
  for (U32 level = 0; level < levels.size(); ++level) {
    const std::vector<TimelineBlock>& blocks = levels[level];
    for (size_t i = 0; i < blocks.size(); ++i) {
      const TimelineBlock& b = blocks[i];
      TimelineBlock got;
      // Newest first: the block after b is the one before it in the store.
      ASSERT_EQ(TB::FirstBlockIn(level, b.end + 1, right, &got), i > 0) << level << "/" << i;
      if (i > 0) {
        EXPECT_EQ(got, blocks[i - 1]) << "the block after " << level << "/" << i;
      }
      if (b.begin == 0)
        continue;
      ASSERT_EQ(TB::LastBlockIn(level, 0, b.begin - 1, &got), i + 1 < blocks.size()) << level << "/" << i;
      if (i + 1 < blocks.size()) {
        EXPECT_EQ(got, blocks[i + 1]) << "the block before " << level << "/" << i;
      }
    }
    // Ranges across the trace, against a scan; bounds meet blocks ending or starting on them.
    for (U64 k = 0; k < 40; ++k) {
      const U64 from = right * k / 40;
      const U64 to = from + (right / 100) * (k % 5);
      const auto meeting = Meeting(blocks, from, to);
      TimelineBlock got;
      ASSERT_EQ(TB::FirstBlockIn(level, from, to, &got), meeting.second >= 0) << level << " " << from << "-" << to;
      if (meeting.second >= 0) {
        EXPECT_EQ(got, blocks[size_t(meeting.second)]) << level << " " << from << "-" << to;
        ASSERT_TRUE(TB::LastBlockIn(level, from, to, &got));
        EXPECT_EQ(got, blocks[size_t(meeting.first)]) << level << " " << from << "-" << to;
      }
    }
    TimelineBlock none;
    EXPECT_FALSE(TB::FirstBlockIn(level, 5, 4, &none));
    EXPECT_FALSE(TB::LastBlockIn(level, 5, 4, &none));
    EXPECT_FALSE(TB::FirstBlockIn(level, right + 1, right + 10, &none));
  }
}

// Executions of a function met on two levels: stepping from one to the next
// visits them all in time order whatever their level, back again the same,
// and the last has no later execution.
TEST_F(TimelineBlocksOnDemo, ExecutionsAcrossLevelsInTimeOrder)
{
  const U32 function = FunctionOnTwoLevels();
  ASSERT_NE(function, kTimelineNoFunction) << "the demo's trace has a function on two levels";
  std::vector<TimelineBlock> runs;
  for (const std::vector<TimelineBlock>& blocks : levels)
    for (const TimelineBlock& b : blocks)
      if (b.function == function)
        runs.push_back(b);
  std::sort(runs.begin(), runs.end(), [](const TimelineBlock& a, const TimelineBlock& b) { return a.begin < b.begin; });
  ASSERT_GE(runs.size(), 2u);
  std::set<U32> levelsVisited;

  std::vector<TimelineBlock> forward;
  TimelineBlock b;
  ASSERT_TRUE(TB::NextExecution(0, function, &b) || runs.front().begin == 0);
  if (runs.front().begin == 0)
    b = runs.front();
  forward.push_back(b);
  while (forward.size() <= runs.size() && TB::NextExecution(forward.back().begin, function, &b))
    forward.push_back(b);
  EXPECT_EQ(forward, runs);
  for (const TimelineBlock& r : forward)
    levelsVisited.insert(r.level);
  EXPECT_GE(levelsVisited.size(), 2u);

  std::vector<TimelineBlock> backward;
  ASSERT_TRUE(TB::PrevExecution(TB::GreatestEnd(), function, &b));
  backward.push_back(b);
  while (backward.size() <= runs.size() && TB::PrevExecution(backward.back().begin, function, &b))
    backward.push_back(b);
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(backward, runs);

  // As the window asks: after the selected block's end, before its begin.
  const U64 firstEnd = runs.front().end;
  const auto later = std::find_if(runs.begin(), runs.end(), [&](const TimelineBlock& r) { return r.begin > firstEnd; });
  ASSERT_NE(later, runs.end());
  ASSERT_TRUE(TB::NextExecution(firstEnd, function, &b));
  EXPECT_EQ(b, *later);
  TimelineBlock none;
  EXPECT_FALSE(TB::NextExecution(runs.back().end, function, &none)) << "no later execution";
  EXPECT_FALSE(TB::NextExecution(runs.back().begin, function, &none));
  EXPECT_FALSE(TB::PrevExecution(runs.front().begin, function, &none));
  EXPECT_FALSE(TB::NextExecution(0, TimelineStore_GetFunctionCount(), &none)) << "a function never run";
}

// Two exception markers cut the trace into five contexts that tile the
// time: each marker one instruction without a function.
class TimelineBlocksContexts : public timeline::TimelineFixture {};

TEST_F(TimelineBlocksContexts, ContextsTileTheTraceAndMarkersHaveNoFunction)
{
  timeline::DemoTrace marked = timeline::TraceTo("factorial");
  ASSERT_TRUE(marked.ok);
  ASSERT_GT(marked.newestFirst.size(), 1000u);
  const size_t at[] = {marked.newestFirst.size() / 3, 2 * marked.newestFirst.size() / 3};
  marked.newestFirst.insert(marked.newestFirst.begin() + at[1], 0xFFFFFFF1);
  marked.newestFirst.insert(marked.newestFirst.begin() + at[0], 0xFFFFFFF0);
  Feed(marked);
  const U64 fed = window->GetFedCount();
  ASSERT_EQ(TB::ContextCount(), 5u);
  EXPECT_TRUE(TB::HasKnownContexts());
  // Entry i lies at fed - 1 - i; the second marker went in one entry later.
  const std::set<U64> markers = {fed - 1 - at[0], fed - 1 - (at[1] + 1)};

  U64 t = 0;
  I64 index = TB::ContextCount();
  std::vector<TB::Context> seen;
  while (t <= fed && seen.size() < 6) {
    const TB::Context c = TB::ContextAt(t);
    ASSERT_EQ(c.index, index - 1) << "the oldest context first, at " << t;
    EXPECT_EQ(c.begin, t);
    EXPECT_GT(c.end, c.begin);
    EXPECT_EQ(TB::ContextAt(c.end - 1).index, c.index);
    if (markers.count(c.begin)) {
      EXPECT_EQ(c.end, c.begin + 1);
      EXPECT_FALSE(c.hasFunction) << c.begin;
    } else if (c.index > 0) {
      EXPECT_TRUE(c.hasFunction) << c.begin;
    }
    seen.push_back(c);
    index = c.index;
    t = c.end;
  }
  EXPECT_EQ(seen.size(), 5u);
  EXPECT_EQ(t, fed + 1) << "the newest context holds the halted PC";
  EXPECT_EQ(TB::ContextAt(fed + 1).index, -1);
  EXPECT_EQ(TB::ContextAt(~0ull).index, -1);
}

}  // namespace tarsus::test::timeline_blocks
