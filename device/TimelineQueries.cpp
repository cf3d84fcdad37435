// The timeline's levels and segments: storage, statistics and the window's
// queries.
#include "device/TimelineInternal.h"

#include <algorithm>
#include <cstdlib>

namespace Timeline {

// Holds each call level's items in a growing array, and answers the window's queries by binary
// search over their backward start times. AppendItem and RemoveLastItem adjust the running totals
// as items come and go. UpdateStats then recounts everything and takes the builder's counter as
// the base time, which TimelineStore_GetItem needs to convert times. The searches rely on items
// and segments being filed in order of start, which nothing here checks.
Store store;
Builder builder;

namespace {

const Track* TrackOf(U32 level)
{
  return level < kTimelineLevels ? &store.tracks[level] : nullptr;
}

// With base 100, time 30 gives 70, while 120 gives 0 rather than a huge unsigned value.
U64 Backward(U64 base, U64 t)
{
  return t < base ? base - t : 0;
}

bool Holds(const TIMELINE_ITEM& item, U64 t)
{
  return item.start <= t && t <= item.end;
}

}  // namespace

// On failure the track and the totals stay as they were. Growth may move the array, so pointers to
// items don't outlast an append.
int AppendItem(U8 level, const TIMELINE_ITEM& item)
{
  if (level >= kTimelineLevels)
    return -1;
  Track& track = store.tracks[level];
  if (track.count == track.capacity) {
    const U32 capacity = track.capacity ? track.capacity * 2 : 4;
    // Kept apart from track.items until checked, since a failed realloc leaves the old block
    // allocated and still owned by the track.
    auto* items = static_cast<TIMELINE_ITEM*>(std::realloc(track.items, capacity * sizeof(TIMELINE_ITEM)));
    if (!items)
      return -1;
    track.items = items;
    track.capacity = capacity;
  }
  track.items[track.count++] = item;
  // 127 stands for no level yet, so the first item replaces it. Taking the minimum instead would
  // leave lowest at 127 for a first item at level 130.
  if (store.totalItems == 0 && store.lowest == kStartLevel && store.highest == kStartLevel) {
    store.lowest = store.highest = level;
  } else {
    store.lowest = std::min(store.lowest, level);
    store.highest = std::max(store.highest, level);
  }
  ++store.totalItems;
  return 0;
}

// The level must be below kTimelineLevels, as it indexes the tracks directly. The lowest and
// highest levels are not narrowed here; UpdateStats does that.
void RemoveLastItem(U8 level)
{
  Track& track = store.tracks[level];
  if (track.count > 0) {
    --track.count;
    if (store.totalItems > 0)
      --store.totalItems;
  }
}

void FreeTracks()
{
  for (Track& track : store.tracks) {
    std::free(track.items);
    // The null pointer and zero capacity let the next append start afresh and make a second call
    // harmless.
    track = Track();
  }
}

void UpdateStats()
{
  int lowest = -1;
  int highest = -1;
  U64 total = 0;
  for (U32 level = 0; level < kTimelineLevels; ++level) {
    if (store.tracks[level].count == 0)
      continue;
    if (lowest < 0)
      lowest = int(level);
    highest = int(level);
    total += store.tracks[level].count;
  }
  store.lowest = lowest < 0 ? kStartLevel : static_cast<U8>(lowest);
  store.highest = highest < 0 ? kStartLevel : static_cast<U8>(highest);
  store.totalItems = total;
  store.baseTime = builder.counter;
  store.knownFunction = false;
  for (const TIMELINE_SEGMENT& s : store.segments)
    store.knownFunction = store.knownFunction || (s.function != 0 && s.function < 0xFFFFFFFF);
}

}  // namespace Timeline

using namespace Timeline;

void TimelineStore_SetTaskSwitchQuery(TIMELINE_TASK_SWITCH_QUERY query)
{
  // Emptying the list drops the previous query's addresses, so the new one gets asked.
  store.taskSwitchQuery = query;
  store.taskSwitches.clear();
}

int TimelineStore_GetItem(U8 levelOffset, U32 i, TIMELINE_ITEM* out)
{
  // Added as U32 so that 127 + 200 gives 327, which TrackOf rejects, instead of wrapping to level
  // 71.
  const U32 level = U32(store.lowest) + levelOffset;
  const Track* track = TrackOf(level);
  if (!track || !out || i >= track->count)
    return -1;
  const TIMELINE_ITEM& item = track->items[i];
  out->level = item.level - store.lowest;
  out->function = item.function;
  // Backward times flip order here: with base 100, an item stored from 20 to 50 comes out with
  // start 80 and end 50.
  out->end = Backward(store.baseTime, item.end);
  out->start = Backward(store.baseTime, item.start);
  return 0;
}

// Takes an absolute level, not an offset. The item found may have ended before t, so callers that
// need it to hold t check its end.
I64 TimelineStore_FindItem(U8 level, U64 t)
{
  const Track* track = TrackOf(level);
  if (!track || track->count == 0)
    return -1;
  // The last item starting at or before t.
  const TIMELINE_ITEM* begin = track->items;
  const TIMELINE_ITEM* end = track->items + track->count;
  const TIMELINE_ITEM* above =
    std::upper_bound(begin, end, t, [](U64 key, const TIMELINE_ITEM& item) { return key < item.start; });
  if (above == begin)
    return -1;
  // For starts 0, 10, 10, 30 and t = 10, above is at index 3 and the result is 2, the last of the
  // equal starts.
  return above - begin - 1;
}

int TimelineStore_FindRange(U8 level, U64 t0, U64 t1, I64* first, I64* last)
{
  const Track* track = TrackOf(level);
  if (!track || track->count == 0 || !first || !last)
    return -1;
  if (t0 > t1)
    std::swap(t0, t1);
  I64 a = TimelineStore_FindItem(level, t0);
  const I64 b = TimelineStore_FindItem(level, t1);
  // The item before t0 counts only when it reaches t0.
  if (a < 0)
    a = 0;
  else if (track->items[a].end < t0)
    ++a;
  // With items 0-5, 10-20 and 30-40, the range 7 to 35 gives 1 and 2. The range 6 to 8 falls in a
  // gap: a moves on to 1 while b stays 0, so nothing overlaps and the outputs are left unwritten.
  if (b < 0 || a > b)
    return -1;
  *first = a;
  *last = b;
  return 0;
}

I64 TimelineStore_FindSegment(U64 t)
{
  // Segments are filed as the counter grows (a resumed one goes back in its
  // place), so their starts never fall: the last one starting at or before t
  // is the latest of the greatest such start.
  const auto& segments = store.segments;
  const auto above = std::upper_bound(segments.begin(), segments.end(), t,
                                      [](U64 key, const TIMELINE_SEGMENT& s) { return key < s.start; });
  return above == segments.begin() ? -1 : I64(above - segments.begin()) - 1;
}

int TimelineStore_ItemsAt(U64 t, TIMELINE_ITEM* out)
{
  if (!out)
    return 0;
  U32 found = 0;
  // Stopping at the first level without an item keeps the output an unbroken stack from the lowest
  // level. The items are copied with their stored backward times.
  for (U32 level = store.lowest; level < kTimelineLevels; ++level) {
    const I64 i = TimelineStore_FindItem(static_cast<U8>(level), t);
    if (i < 0 || !Holds(store.tracks[level].items[i], t))
      break;
    out[found++] = store.tracks[level].items[i];
  }
  return found ? int(found) - 1 : 0;
}

int TimelineStore_GetCallStats(const TIMELINE_ITEM* item, U64* count, U64* total)
{
  if (!item || item->level + 1 >= kTimelineLevels)
    return -1;
  const U8 deeper = static_cast<U8>(item->level + 1);
  const Track& track = store.tracks[deeper];
  U64 n = 0;
  U64 length = 0;
  // Begins at the last deeper item starting no later than this one, or at index 0 when all of them
  // start later.
  const I64 from = std::max<I64>(TimelineStore_FindItem(deeper, item->start), 0);
  for (U32 k = static_cast<U32>(from); k < track.count && track.items[k].start <= item->end; ++k) {
    const TIMELINE_ITEM& inner = track.items[k];
    // Both ends are tested because items at the edges may stick out. For an item from 10 to 50 and
    // deeper ones 5-12, 15-20 and 45-60, only 15-20 counts, giving a count of 1 and a total of 5.
    if (inner.start >= item->start && inner.end <= item->end) {
      ++n;
      length += inner.end - inner.start;
    }
  }
  if (count)
    *count = n;
  if (total)
    *total = length;
  return 0;
}

U32 TimelineStore_GetLevelItemCount(U8 offset)
{
  const Track* track = TrackOf(U32(store.lowest) + offset);
  return track ? track->count : 0;
}

U64 TimelineStore_CurrentTime()
{
  return builder.counter ? builder.counter - 1 : 0;
}

TIMELINE_STATS TimelineStore_GetStats()
{
  return TIMELINE_STATS{store.lowest, store.highest, store.baseTime, store.totalItems, store.knownFunction};
}

U32 TimelineStore_GetSegmentCount()
{
  return static_cast<U32>(store.segments.size());
}

int TimelineStore_GetSegment(U32 i, TIMELINE_SEGMENT* out)
{
  if (i >= store.segments.size() || !out)
    return -1;
  *out = store.segments[i];
  return 0;
}

// Keeps the function table and the task-switch list for the next trace, resetting only the entry
// marks in the table.
void TimelineStore_Clear()
{
  FreeTracks();
  store.segments.clear();
  for (TIMELINE_FUNCTION& f : store.functions)
    f.enteredAtStart = 0;
  store.unknownEntries.clear();
  store.totalItems = 0;
  store.baseTime = 0;
  store.lowest = store.highest = kStartLevel;
  store.knownFunction = false;
  ResetBuilder();
}

void TimelineStore_Free()
{
  // Clearing a vector keeps its memory, hence the shrink requests that follow. The task-switch
  // query itself stays set.
  TimelineStore_Clear();
  store.functions.clear();
  store.functions.shrink_to_fit();
  store.entryOfSymbol.clear();
  store.entryOfSymbol.shrink_to_fit();
  store.functionsBuilt = false;
  store.unknownEntries.shrink_to_fit();
  store.taskSwitches.clear();
}
