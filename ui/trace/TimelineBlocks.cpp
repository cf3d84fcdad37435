// The timeline window's adapter over the timeline store. The store keeps
// absolute levels and backward times (base - t) and names the forward begin
// of an item `end` and the forward end `start` when GetItem converts; every
// conversion between the two views happens here.
//
// Two kinds of forward position meet here. A block's begin and end, and the
// bounds of a range, are boundaries between instructions: boundary t is
// stored as base - t. A single position asked for a block or a context is
// the instruction occupying [t, t + 1): going backwards it is the counter
// value base - 1 - t, which lies inside the block running it and never on
// the boundary it shares with its neighbour.
#include "ui/trace/TimelineBlocks.h"

#include <algorithm>

namespace TimelineBlocks {

namespace {

constexpr U64 kAllOnes = ~U64(0);

U64 Base()
{
  return TimelineStore_GetStats().baseTime;
}

U8 Lowest()
{
  return TimelineStore_GetStats().lowest;
}

// The absolute level of a relative one; false at 255 and above.
bool Absolute(U32 level, U8* out)
{
  if (level >= LevelLimit())
    return false;
  *out = static_cast<U8>(Lowest() + level);
  return true;
}

TimelineBlock FromStore(const TIMELINE_ITEM& item)
{
  // GetItem's `end` holds the forward begin and `start` the forward end.
  TimelineBlock b;
  b.level = item.level;
  b.function = item.function;
  b.begin = std::min(item.end, item.start);
  b.end = std::max(item.end, item.start);
  return b;
}

// The store's block of an absolute level overlapping the backward points
// [bt0, bt1], first (newest) or last (oldest) of them.
bool FindInStore(U32 level, U64 bt0, U64 bt1, bool newest, TimelineBlock* out)
{
  U8 abs = 0;
  if (!Absolute(level, &abs))
    return false;
  I64 first = -1;
  I64 last = -1;
  if (TimelineStore_FindRange(abs, bt0, bt1, &first, &last) != 0)
    return false;
  return Get(level, static_cast<U32>(newest ? first : last), out);
}

// The block running the instruction at u, kept when it holds t.
bool RunningAt(U32 level, U64 u, U64 t, TimelineBlock* out)
{
  const U64 base = Base();
  if (u >= base)
    return false;
  const U64 bt = base - 1 - u;
  TimelineBlock b;
  if (!FindInStore(level, bt, bt, true, &b) || b.begin > t || t > b.end)
    return false;
  *out = b;
  return true;
}

}  // namespace

U32 LevelLimit()
{
  return kTimelineLevels - std::min<U32>(Lowest(), kTimelineLevels);
}

U32 LevelsInUse()
{
  const TIMELINE_STATS stats = TimelineStore_GetStats();
  if (stats.totalItems == 0 || stats.highest < stats.lowest)
    return 0;
  return U32(stats.highest - stats.lowest) + 1;
}

U32 Count(U32 level)
{
  if (level >= LevelLimit())
    return 0;
  return TimelineStore_GetLevelItemCount(static_cast<U8>(level));
}

bool Get(U32 level, U32 i, TimelineBlock* out)
{
  if (!out || level >= LevelLimit())
    return false;
  TIMELINE_ITEM item{};
  if (TimelineStore_GetItem(static_cast<U8>(level), i, &item) != 0)
    return false;
  *out = FromStore(item);
  return true;
}

bool FindRange(U32 level, U64 t0, U64 t1, I64* first, I64* last)
{
  U8 abs = 0;
  if (!first || !last || !Absolute(level, &abs))
    return false;
  if (t0 > t1)
    std::swap(t0, t1);
  const U64 base = Base();
  // No block ends after the base.
  if (t0 > base)
    return false;
  t1 = std::min(t1, base);
  return TimelineStore_FindRange(abs, base - t1, base - t0, first, last) == 0;
}

bool CallStats(const TimelineBlock& b, U64* count, U64* total)
{
  U8 abs = 0;
  if (!Absolute(b.level, &abs))
    return false;
  const U64 base = Base();
  TIMELINE_ITEM item{};
  item.level = abs;
  item.function = b.function;
  item.start = base - std::min(b.end, base);
  item.end = base - std::min(b.begin, base);
  return TimelineStore_GetCallStats(&item, count, total) == 0;
}

U64 GreatestEnd()
{
  U64 greatest = 0;
  const U32 levels = std::min(LevelsInUse(), LevelLimit());
  for (U32 level = 0; level < levels; ++level) {
    const U32 n = Count(level);
    TimelineBlock b;
    if (n == 0)
      continue;
    if (Get(level, 0, &b))
      greatest = std::max(greatest, b.end);
    if (Get(level, n - 1, &b))
      greatest = std::max(greatest, b.end);
  }
  return greatest;
}

bool BlockAt(U32 level, U64 t, TimelineBlock* out)
{
  if (!out || t == kAllOnes)
    return false;
  // Between blocks the next instruction's block starts after t and is not kept.
  return RunningAt(level, t, t, out) || RunningAt(level, t + 1, t, out);
}

bool FirstBlockIn(U32 level, U64 from, U64 to, TimelineBlock* out)
{
  I64 first = -1;
  I64 last = -1;
  if (!out || from > to || !FindRange(level, from, to, &first, &last))
    return false;
  // Newest first: the highest index is the earliest block.
  return Get(level, static_cast<U32>(last), out);
}

bool LastBlockIn(U32 level, U64 from, U64 to, TimelineBlock* out)
{
  I64 first = -1;
  I64 last = -1;
  if (!out || from > to || !FindRange(level, from, to, &first, &last))
    return false;
  return Get(level, static_cast<U32>(first), out);
}

bool NextExecution(U64 t, U32 function, TimelineBlock* out)
{
  if (!out)
    return false;
  bool found = false;
  const U32 levels = std::min(LevelsInUse(), LevelLimit());
  for (U32 level = 0; level < levels; ++level) {
    const U32 n = Count(level);
    TimelineBlock b;
    // Newest first: the begins fall, so the level's last candidate is its earliest.
    for (U32 i = 0; i < n && Get(level, i, &b); ++i) {
      if (b.function != function)
        continue;
      if (b.begin <= t)
        break;
      if (!found || b.begin < out->begin) {
        *out = b;
        found = true;
      }
    }
  }
  return found;
}

bool PrevExecution(U64 t, U32 function, TimelineBlock* out)
{
  if (!out)
    return false;
  bool found = false;
  const U32 levels = std::min(LevelsInUse(), LevelLimit());
  for (U32 level = 0; level < levels; ++level) {
    const U32 n = Count(level);
    TimelineBlock b;
    // Oldest first: the begins rise, so the level's last candidate is its latest.
    for (U32 i = n; i-- > 0 && Get(level, i, &b);) {
      if (b.function != function)
        continue;
      if (b.begin >= t)
        break;
      if (!found || b.begin > out->begin) {
        *out = b;
        found = true;
      }
    }
  }
  return found;
}

U32 ContextCount()
{
  return TimelineStore_GetSegmentCount();
}

bool HasKnownContexts()
{
  return TimelineStore_GetStats().knownFunction;
}

Context ContextAt(U64 t)
{
  Context c;
  const U64 base = Base();
  if (t >= base)
    return c;
  const U64 bt = base - 1 - t;
  const I64 i = TimelineStore_FindSegment(bt);
  TIMELINE_SEGMENT s{};
  if (i < 0 || TimelineStore_GetSegment(static_cast<U32>(i), &s) != 0 || bt >= s.end)
    return c;
  c.index = i;
  c.begin = base - std::min(s.end, base);
  c.end = base - std::min(s.start, base);
  // As the store's own flag: the first segment's function is 0 until known.
  c.hasFunction = s.function != 0 && s.function < kTimelineNoFunction;
  return c;
}

}  // namespace TimelineBlocks
