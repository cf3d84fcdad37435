// The timeline window's view of the timeline store: blocks in forward time
// positions and relative levels, and the block searches the window's
// navigation uses. The store counts time backwards from its newest
// instruction (base - t); nothing but this file converts. A forward time
// position t is the instruction occupying [t, t + 1): with N trace entries
// fed after the halted PC, entry i lies at N - 1 - i and the halted PC at N.
// GUI thread only.
#pragma once

#include "core/Types.h"
#include "device/TimelineStore.h"

struct TimelineBlock {
  U32 level = 0;                      // relative to the lowest level in use
  U32 function = kTimelineNoFunction;  // row of the store's function table
  U64 begin = 0;                       // forward time positions, begin <= end
  U64 end = 0;

  bool HasFunction() const { return function != kTimelineNoFunction; }
  bool operator==(const TimelineBlock& o) const
  {
    return level == o.level && function == o.function && begin == o.begin && end == o.end;
  }
  bool operator!=(const TimelineBlock& o) const { return !(*this == o); }
};

namespace TimelineBlocks {

// How many relative levels can exist, 255 - lowest: levels 0 ... 254 - lowest.
U32 LevelLimit();
// Levels in use (highest - lowest + 1), 0 when the store holds no block.
U32 LevelsInUse();
U32 Count(U32 level);
// Block i of a level in store order (newest first); false when out of range.
bool Get(U32 level, U32 i, TimelineBlock* out);
// Store indexes of the first (newest) and last (oldest) block of the level
// overlapping the forward positions [t0, t1] (bounds included: a block
// ending at t0 counts); false when none.
bool FindRange(U32 level, U64 t0, U64 t1, I64* first, I64* last);
// Blocks one level deeper inside b and the sum of their lengths; false when
// b has no deeper level.
bool CallStats(const TimelineBlock& b, U64* count, U64* total);
// The greatest block end over all levels: the extent's right edge.
U64 GreatestEnd();

// The block of the level running the instruction at t, which occupies
// [t, t + 1): begin <= t < end, so at a boundary shared by two blocks the
// later one. The instruction at t + 1 is tried next, kept only when its
// block holds t too. False for t all ones or when none.
bool BlockAt(U32 level, U64 t, TimelineBlock* out);
// The earliest block of the level overlapping [from, to]; false when from >
// to or none.
bool FirstBlockIn(U32 level, U64 from, U64 to, TimelineBlock* out);
// The latest block of the level overlapping [from, to]; false when from >
// to or none.
bool LastBlockIn(U32 level, U64 from, U64 to, TimelineBlock* out);
// Over all levels in use, the function's block with the smallest begin
// greater than t; false when none.
bool NextExecution(U64 t, U32 function, TimelineBlock* out);
// Over all levels in use, the function's block with the greatest begin
// smaller than t; false when none.
bool PrevExecution(U64 t, U32 function, TimelineBlock* out);

// Contexts (the store's segments) in forward positions.
struct Context {
  I64 index = -1;  // -1: none
  U64 begin = 0;
  U64 end = 0;
  bool hasFunction = false;
};
U32 ContextCount();
// True when some context started in a known function.
bool HasKnownContexts();
// The context holding the instruction at t; index -1 when none.
// hasFunction as the store's flag counts it: function 0 is not known.
Context ContextAt(U64 t);

}  // namespace TimelineBlocks
