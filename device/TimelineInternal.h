// What the timeline store's files share: the levels, the segments, the
// function table and the builder's state.
#pragma once

#include "device/TimelineStore.h"

#include <vector>

namespace Timeline {

constexpr U8 kStartLevel = 127;
constexpr U8 kNoLevel = 255;
constexpr U8 kTopLevel = 254;
constexpr U64 kNoAddress = ~U64(0);

// A level's items, ordered by start; grows by doubling from 4.
struct Track {
  U32 capacity = 0;
  U32 count = 0;
  TIMELINE_ITEM* items = nullptr;
};

struct Store {
  Track tracks[kTimelineLevels];
  U64 baseTime = 0;
  U8 lowest = kStartLevel;
  U8 highest = kStartLevel;
  U64 totalItems = 0;
  bool knownFunction = false;
  std::vector<TIMELINE_SEGMENT> segments;

  std::vector<TIMELINE_FUNCTION> functions;
  std::vector<U32> entryOfSymbol;  // symbol number -> function index
  bool functionsBuilt = false;
  std::vector<U64> unknownEntries;
  std::vector<U32> taskSwitches;
  TIMELINE_TASK_SWITCH_QUERY taskSwitchQuery = nullptr;
};

// The builder's state between addresses and between builds.
struct Builder {
  U64 currentAddress = kNoAddress;
  U64 previousAddress = kNoAddress;
  U32 currentFunction = kTimelineNoFunction;
  U32 previousFunction = kTimelineNoFunction;
  U64 counter = 0;
  U8 level = kStartLevel;
  TIMELINE_SEGMENT segment = {kNoLevel, 0, 0, 0, 0};  // its lowest and highest are the builder's
  TIMELINE_ITEM frames[kTimelineLevels];
  U64 callTime[kTimelineLevels] = {};
  U64 returnTime[kTimelineLevels] = {};
};

extern Store store;
extern Builder builder;

int AppendItem(U8 level, const TIMELINE_ITEM& item);
void RemoveLastItem(U8 level);
void FreeTracks();
// The function-table entry holding the address, the current function first.
U32 FindFunction(U64 address);
void ResetBuilder();
void UpdateStats();

}  // namespace Timeline
