// The timeline builder. The addresses arrive the most recent first, so
// "now" runs backwards through the execution: the current address is the
// instruction executed just before the previous one, the one that made the
// transfer between them. A call there means the previous address was the
// callee's first instruction: going back, the callee's level is left for the
// caller's. A return there means going back into the callee: a deeper level.
#include "core/Util.h"
#include "device/CoreHost.h"
#include "device/CoreInstCache.h"
#include "device/CoreModule.h"
#include "device/TimelineInternal.h"

#include <algorithm>
#include <cstring>

namespace Timeline {

namespace {

constexpr U32 kFirstMarker = 0xFFFFFFF0;

enum Change : int {
  kSameFunction = 0,
  kLeave = 1,       // to a shallower level
  kJump = 2,        // another function at the same level
  kLeaveEntered = 3,  // leave, and the function left was entered at its start
  kEnter = 4,       // a deeper level
};

U64 Now()
{
  return builder.counter ? builder.counter - 1 : 0;
}

bool IsMarker(U64 address)
{
  return address != kNoAddress && address >= kFirstMarker;
}

bool Near(U64 a, U64 b)
{
  const U64 distance = a > b ? a - b : b - a;
  return distance <= Core::GetStaticInfo().maxInstLength;
}

void ClearFrame(U8 level)
{
  builder.frames[level] = TIMELINE_ITEM{kNoLevel, kTimelineNoFunction, 0, 0};
}

void OpenFrame(U8 level, U32 function, U64 start)
{
  builder.frames[level] = TIMELINE_ITEM{level, function, 0, start};
}

bool IsOpen(U8 level)
{
  return builder.frames[level].level == level;
}

// The frame's end becomes t; a frame of some length becomes an item. The
// frame is then closed, so that it is never recorded twice.
bool CloseFrame(U8 level, U64 t)
{
  TIMELINE_ITEM& frame = builder.frames[level];
  frame.end = t;
  bool appended = false;
  if (frame.level < kNoLevel && frame.end > frame.start)
    appended = AppendItem(static_cast<U8>(frame.level), frame) == 0;
  ClearFrame(level);
  return appended;
}

void ClearFrames()
{
  for (U32 l = 0; l < kTimelineLevels; ++l)
    ClearFrame(static_cast<U8>(l));
}

// ---- Classification ----

struct InstAnalysis {
  bool known = false;
  U32 flags = 0;
  bool hasTarget = false;
  U64 target = 0;
};

InstAnalysis Analyze(U64 address)
{
  InstAnalysis a;
  if (address > 0xFFFFFFFF)
    return a;
  CORE_INST_INFO info{};
  if (Core::GetCachedInstInfo(&info, static_cast<U32>(address)) != 0) {
    info = CORE_INST_INFO{};
    if (Core::AnalyzeInstAt(address, &info) != 0)
      return a;
  }
  a.known = true;
  a.flags = info.flags;
  if (info.target == 0)
    return a;
  if ((a.flags & CORE_INST_BRANCH) && (a.flags & CORE_INST_TARGET_IN_MEMORY)) {
    U8 word[4];
    if (Core::HostReadMemory(info.target, 4, word) != 0)
      return a;
    a.target = UTIL_LoadU32(word, Core::GetConfig().dataEndianness == 1);
  } else {
    a.target = info.target;
  }
  a.hasTarget = true;
  return a;
}

bool IsUnknownEntry(U64 address)
{
  return std::find(store.unknownEntries.begin(), store.unknownEntries.end(), address) != store.unknownEntries.end();
}

int Classify()
{
  if (builder.currentFunction == builder.previousFunction)
    return kSameFunction;
  if (builder.previousFunction == kTimelineNoFunction && builder.previousAddress == kNoAddress)
    return kEnter;
  const InstAnalysis inst = Analyze(builder.currentAddress);
  const U32 flags = inst.flags;
  const U64 previous = builder.previousAddress;
  const bool targetNearPrevious = !inst.hasTarget || Near(inst.target, previous);

  bool enteredAtStart;
  if (builder.previousFunction != kTimelineNoFunction) {
    const TIMELINE_FUNCTION& f = store.functions[builder.previousFunction];
    enteredAtStart = previous == f.start && f.end - f.start > Core::GetStaticInfo().minInstLength;
  } else {
    enteredAtStart = IsUnknownEntry(previous);
  }
  const bool indirectJump = (flags & CORE_INST_INDIRECT) && targetNearPrevious;
  const bool directJump = (flags & CORE_INST_BRANCH) && !(flags & (CORE_INST_COND_BRANCH | CORE_INST_INDIRECT)) &&
                          targetNearPrevious;
  const bool adjacent = Near(builder.currentAddress, previous);

  if (flags & CORE_INST_RETURN)
    return enteredAtStart ? kJump : kEnter;
  if (flags & CORE_INST_CALL)
    return kLeave;
  if (indirectJump || adjacent || directJump)
    return kJump;
  if (builder.previousFunction == kTimelineNoFunction && !IsUnknownEntry(previous))
    store.unknownEntries.push_back(previous);
  return enteredAtStart ? kLeaveEntered : kLeave;
}

// ---- Stepping, segments and levels ----

void StepTo(U64 address)
{
  builder.previousAddress = builder.currentAddress;
  builder.previousFunction = builder.currentFunction;
  builder.currentAddress = address;
  builder.currentFunction = FindFunction(address);
  TIMELINE_SEGMENT& seg = builder.segment;
  seg.highest = std::max(seg.highest, builder.level);
  seg.lowest = std::min(seg.lowest, builder.level);
  if (seg.lowest < kNoLevel && !IsOpen(seg.lowest))
    ++seg.lowest;
}

// Moves the items of the newest segment by d levels so that its lowest level
// lines up with the segment before it.
void AlignSegment(const TIMELINE_SEGMENT& previous, TIMELINE_SEGMENT* seg)
{
  const int d = int(previous.lowest) - int(seg->lowest);
  if (d == 0)
    return;
  auto moveLevel = [&](int level) {
    const int target = level + d;
    if (target < 0 || target >= int(kTimelineLevels))
      return;
    Track& from = store.tracks[level];
    U32 first = from.count;
    while (first > 0 && from.items[first - 1].start >= previous.end)
      --first;
    for (U32 k = first; k < from.count; ++k) {
      TIMELINE_ITEM item = from.items[k];
      item.level = static_cast<U32>(target);
      AppendItem(static_cast<U8>(target), item);
    }
    store.totalItems -= from.count - first;
    from.count = first;
  };
  if (d < 0) {
    for (int level = 0; level < int(kTimelineLevels); ++level)
      moveLevel(level);
  } else {
    for (int level = int(kTimelineLevels) - 1; level >= 0; --level)
      moveLevel(level);
  }
  seg->lowest = static_cast<U8>(std::clamp(int(seg->lowest) + d, 0, int(kNoLevel)));
  seg->highest = static_cast<U8>(std::clamp(int(seg->highest) + d, 0, int(kTopLevel)));
}

// Closes every open frame of the segment at now + extra and files the
// segment when it spans any time.
void Finish(U64 extra)
{
  const U64 t = Now() + extra;
  TIMELINE_SEGMENT& seg = builder.segment;
  for (int level = seg.lowest; level <= builder.level && level < int(kTimelineLevels); ++level)
    CloseFrame(static_cast<U8>(level), t);
  seg.end = t;
  if (seg.end == seg.start)
    return;
  TIMELINE_SEGMENT filed = seg;
  if (!store.segments.empty())
    AlignSegment(store.segments.back(), &filed);
  store.segments.push_back(filed);
}

void StartSegment()
{
  ClearFrames();
  builder.level = kStartLevel;
  builder.previousFunction = kTimelineNoFunction;
  builder.previousAddress = kNoAddress;
  builder.segment = TIMELINE_SEGMENT{kNoLevel, 0, Now(), Now(), builder.currentFunction};
}

bool IsExceptionBoundary()
{
  return builder.counter > builder.segment.start + 1 && builder.currentFunction != builder.previousFunction &&
         IsMarker(builder.currentAddress) != IsMarker(builder.previousAddress);
}

bool IsTaskSwitch()
{
  if (builder.currentFunction >= store.functions.size() || store.taskSwitches.empty())
    return false;
  const U32 start = store.functions[builder.currentFunction].start;
  return std::find(store.taskSwitches.begin(), store.taskSwitches.end(), start) != store.taskSwitches.end();
}

// After leaving to a shallower level: the level's frame must be the current
// function's.
void Resynchronise()
{
  const U8 level = builder.level;
  const U64 now = Now();
  if (level < builder.segment.lowest) {
    OpenFrame(level, builder.currentFunction, builder.segment.start);
    return;
  }
  if (!IsOpen(level)) {
    OpenFrame(level, builder.currentFunction, now);
    return;
  }
  if (builder.frames[level].function == builder.currentFunction)
    return;
  // The time since the level last called deeper goes to the function now running.
  const U64 e = std::max(builder.callTime[level], builder.segment.start);
  if (CloseFrame(level, now)) {
    Track& track = store.tracks[level];
    track.items[track.count - 1].end = e;
  }
  OpenFrame(level, builder.currentFunction, e);
}

void Apply(int change)
{
  const U64 now = Now();
  U8& level = builder.level;
  switch (change) {
    case kJump:
      CloseFrame(level, now);
      level = static_cast<U8>(std::min<int>(std::max<int>(level - 1, 0) + 1, kTopLevel));
      OpenFrame(level, builder.currentFunction, now);
      break;
    case kEnter:
      builder.callTime[level] = now;
      level = static_cast<U8>(std::min<int>(level + 1, kTopLevel));
      OpenFrame(level, builder.currentFunction, now);
      break;
    case kLeave:
    case kLeaveEntered:
      CloseFrame(level, now);
      if (level == 0) {
        // Nothing is shallower: the level stays, with the current function.
        OpenFrame(0, builder.currentFunction, now);
      } else {
        --level;
        Resynchronise();
      }
      builder.returnTime[level] = now;
      if (change == kLeaveEntered && builder.previousFunction < store.functions.size())
        store.functions[builder.previousFunction].enteredAtStart = 1;
      break;
    default:
      break;
  }
}

// Reopens the frames the last build left open (its items holding the
// counter) and takes its segment back.
void Resume()
{
  ClearFrames();
  builder.level = kStartLevel;
  builder.segment.lowest = kNoLevel;
  builder.segment.highest = 0;
  builder.previousFunction = kTimelineNoFunction;
  builder.previousAddress = kNoAddress;
  TIMELINE_SEGMENT resumed = builder.segment;
  if (!store.segments.empty()) {
    resumed = store.segments.back();
    store.segments.pop_back();
  }
  builder.segment.start = resumed.start;
  builder.segment.end = resumed.end;
  builder.segment.function = resumed.function;
  if (store.baseTime == 0) {
    builder.currentAddress = kNoAddress;
    builder.currentFunction = kTimelineNoFunction;
    return;
  }
  TIMELINE_ITEM open[kTimelineLevels];
  U32 found = 0;
  for (U32 level = store.lowest; level < kTimelineLevels; ++level) {
    const I64 i = TimelineStore_FindItem(static_cast<U8>(level), builder.counter);
    if (i < 0)
      break;
    const TIMELINE_ITEM& item = store.tracks[level].items[i];
    if (item.start > builder.counter || item.end < builder.counter)
      break;
    open[found++] = item;
  }
  if (found == 0)
    return;
  builder.segment.lowest = store.lowest;
  builder.level = static_cast<U8>(store.lowest + found - 1);
  for (U32 k = 0; k < found; ++k) {
    const U8 level = static_cast<U8>(store.lowest + k);
    builder.frames[level] = open[k];
    RemoveLastItem(level);
  }
  builder.currentFunction = builder.previousFunction = open[found - 1].function;
}

void FillTaskSwitches()
{
  if (!store.taskSwitches.empty() || !store.taskSwitchQuery)
    return;
  TIMELINE_TASK_SWITCHES record{};
  store.taskSwitchQuery(&record);
  for (U32 i = 0; i < std::min<U32>(record.count, 16); ++i)
    store.taskSwitches.push_back(record.addresses[i]);
}

}  // namespace

void ResetBuilder()
{
  builder = Builder();
  ClearFrames();
}

}  // namespace Timeline

using namespace Timeline;

int TimelineStore_Build(U32 n, const U32* pcs)
{
  if (n == 0 || !pcs)
    return -1;
  if (!store.functionsBuilt)
    TimelineStore_BuildFunctionTable();
  FillTaskSwitches();
  Resume();
  UpdateStats();
  for (U32 i = 0; i < n; ++i) {
    ++builder.counter;
    StepTo(pcs[i]);
    int change = Classify();
    if (IsExceptionBoundary()) {
      Finish(0);
      StartSegment();
      change = kEnter;
    } else if (change == kEnter && IsTaskSwitch()) {
      Finish(0);
      StartSegment();
    }
    Apply(change);
  }
  StepTo(pcs[n - 1]);
  Finish(1);
  UpdateStats();
  return 0;
}
