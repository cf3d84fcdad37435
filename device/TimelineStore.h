// The timeline's call levels: which function ran at which call depth over
// the recorded instruction trace. The builder takes the traced addresses in
// the trace store's order, the most recent first, and counts time in traced
// instructions backwards from the newest: the address it steps to is the
// earlier instruction, the one that made the transfer, so a call met there
// leaves to the caller's (shallower) level and a return enters the callee's
// (deeper) one. It keeps one open frame per level, closes frames into
// per-level item lists, and starts a new segment at every exception boundary
// (the probe's markers, 0xFFFFFFF0 and above) and at every task switch the
// RTOS plug-in names; segments are aligned on their lowest level. GetItem
// turns the backward times into forward ones (base - time). GUI thread only.
#pragma once

#include "core/Types.h"

constexpr U32 kTimelineNoFunction = 0xFFFFFFFF;
constexpr U32 kTimelineLevels = 255;  // levels 0 to 254; 255 marks none

struct TIMELINE_ITEM {
  U32 level;
  U32 function;  // index into the function table, or kTimelineNoFunction
  U64 end;
  U64 start;
};
static_assert(sizeof(TIMELINE_ITEM) == 24, "timeline item is 24 bytes");

struct TIMELINE_FUNCTION {
  U8 enteredAtStart;  // set when code was found to enter the function at its start
  U32 symbol;         // ELF symbol number
  U32 start;          // run-time address, aligned down
  U32 end;            // start + size
};

struct TIMELINE_SEGMENT {
  U8 lowest;
  U8 highest;
  U64 end;
  U64 start;
  U64 function;
};

struct TIMELINE_STATS {
  U8 lowest;   // lowest level holding items; 127 when none
  U8 highest;  // highest level holding items; 127 when none
  U64 baseTime;
  U64 totalItems;
  bool knownFunction;  // some segment's function is a real one
};

// The RTOS plug-in's timeline query: a count and up to 16 function start
// addresses at which the call levels restart (a task switch).
struct TIMELINE_TASK_SWITCHES {
  U32 count;
  U32 addresses[16];
};
static_assert(sizeof(TIMELINE_TASK_SWITCHES) == 68, "task-switch record is 68 bytes");
typedef int (*TIMELINE_TASK_SWITCH_QUERY)(TIMELINE_TASK_SWITCHES* record);

// (Re)creates the function table from the program file's function symbols
// in address order, moved by the relocation regions; 0.
int TimelineStore_BuildFunctionTable();
U32 TimelineStore_GetFunctionCount();
// Null for an index out of range.
const TIMELINE_FUNCTION* TimelineStore_GetFunction(U32 index);

// The RTOS plug-in's query, or null; asked while the list is empty.
void TimelineStore_SetTaskSwitchQuery(TIMELINE_TASK_SWITCH_QUERY query);

// Processes n traced addresses, the most recent first, continuing where the
// previous call stopped: -1 for n = 0, else 0.
int TimelineStore_Build(U32 n, const U32* pcs);

// Item i of level lowest + levelOffset, its times as base - time (0 when not
// below the base) and its level as an offset from the lowest: 0 or -1.
int TimelineStore_GetItem(U8 levelOffset, U32 i, TIMELINE_ITEM* out);
// By backward time: the item starting at t, else the last one starting
// before it; -1 for level 255, an empty track, or no item at or before t.
I64 TimelineStore_FindItem(U8 level, U64 t);
// First and last index of the items of the level overlapping [t0, t1]: 0,
// or -1 when none.
int TimelineStore_FindRange(U8 level, U64 t0, U64 t1, I64* first, I64* last);
// The segment whose start is the last at or before t; -1 when none.
I64 TimelineStore_FindSegment(U64 t);
// For each level from the lowest up, the item holding t (start <= t <= end),
// up to the first level without one; out holds room for 255 items. The
// number of levels found minus 1 (0 when none).
int TimelineStore_ItemsAt(U64 t, TIMELINE_ITEM* out);
// Items one level below the (stored, not offset) item that lie within it,
// and the sum of their lengths: 0, or -1 for a null item or level 254 and up.
int TimelineStore_GetCallStats(const TIMELINE_ITEM* item, U64* count, U64* total);
U32 TimelineStore_GetLevelItemCount(U8 offset);
// The instruction counter - 1 (0 when 0).
U64 TimelineStore_CurrentTime();
TIMELINE_STATS TimelineStore_GetStats();
U32 TimelineStore_GetSegmentCount();
// 0, or -1 for an index out of range.
int TimelineStore_GetSegment(U32 i, TIMELINE_SEGMENT* out);

// Empties the levels, segments and builder state.
void TimelineStore_Clear();
// As Clear, and forgets the function table and the task-switch list.
void TimelineStore_Free();
