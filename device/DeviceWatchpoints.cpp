// Data breakpoints: the device's list of the breakpoint window's records
// beside the probe's data events. The list may have holes (removal only
// zeroes an entry), so every scan covers all 256 entries. It has a lock of
// its own because the windows read it while the device thread writes.
#include "device/Device.h"

#include "core/Util.h"
#include "device/DeviceJobLayouts.h"
#include "device/ProbeCalls.h"
#include "probe/include/Kestrel.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr U32 kAllDataEvents = 0xFFFFFFFF;

bool IsFree(const WP& w)
{
  static const WP zero{};
  return std::memcmp(&w, &zero, sizeof w) == 0;
}

// State and Error are left out on purpose of matching: a record that was switched off or failed
// must still find its entry.
bool SameWatch(const WP& a, const WP& b)
{
  return a.Addr == b.Addr && a.AddrMask == b.AddrMask && a.MatchValue == b.MatchValue && a.ValueMask == b.ValueMask &&
         a.AccessType == b.AccessType && a.AccessSize == b.AccessSize;
}

// Bit 0 write; the half-word and word sizes in bits 1-2.
U8 AccessByte(const WP& w)
{
  U8 access = w.AccessType == AT_WRITE_ONLY ? KESTREL_ACCESS_WRITE : 0;
  if (w.AccessSize == AW_HALF_WORD || w.AccessSize == AW_WORD)
    access |= static_cast<U8>(w.AccessSize);
  return access;
}

// Bit 0: the direction does not matter; bits 1-2: the size does not.
U8 AccessMaskByte(const WP& w)
{
  U8 mask = w.AccessType == AT_READ_WRITE ? 1 : 0;
  if (w.AccessSize == AW_ANY)
    mask |= KESTREL_ACCESS_SIZE_MASK;
  return mask | 0x10;
}

// The address mask as the probe reports it: widened by the access size.
U32 WidenedAddrMask(const WP& w)
{
  if (w.AccessSize == AW_HALF_WORD)
    return w.AddrMask | 1;
  if (w.AccessSize == AW_WORD)
    return w.AddrMask | 3;
  return w.AddrMask;
}

// Sends the address mask as entered, not widened. FindDataEventHandle compares against the same
// helper functions, so a change to the encoding here must be made there too, or set events are no
// longer found.
KESTREL_DATA_EVENT DataEventOf(const WP& w)
{
  KESTREL_DATA_EVENT event;
  std::memset(&event, 0, sizeof event);
  event.SizeOfStruct = sizeof event;
  event.Type = KESTREL_EVENT_TYPE_DATA_BP;
  event.Addr = w.Addr;
  event.AddrMask = w.AddrMask;
  event.Data = w.MatchValue;
  event.DataMask = static_cast<U32>(w.ValueMask);
  event.Access = AccessByte(w);
  event.AccessMask = AccessMaskByte(w);
  return event;
}

}  // namespace

// ---- The list ----

int CDevice::WpListOccupied(int index)
{
  if (index < 0 || index >= static_cast<int>(kMaxWatchpoints))
    return 0;
  std::lock_guard<std::mutex> guard(m_wpLock);
  return IsFree(m_wps[index]) ? 0 : 1;
}

// The answer can be outdated once the lock is released; WpListInsert makes its own search under
// the lock.
int CDevice::WpListGetInsertPos()
{
  std::lock_guard<std::mutex> guard(m_wpLock);
  for (U32 i = 0; i < kMaxWatchpoints; ++i) {
    if (IsFree(m_wps[i]))
      return static_cast<int>(i);
  }
  return -1;
}

int CDevice::WpListFind(const WP& record)
{
  std::lock_guard<std::mutex> guard(m_wpLock);
  for (U32 i = 0; i < kMaxWatchpoints; ++i) {
    // A free entry is no data breakpoint, whatever the record watches.
    if (!IsFree(m_wps[i]) && SameWatch(m_wps[i], record))
      return static_cast<int>(i);
  }
  return -1;
}

// Replaces the entry that watches the same thing, or else takes the first free one. Returns its
// index, or -1 if the list is full.
int CDevice::WpListInsert(const WP& record)
{
  // WpListFind locks m_wpLock itself, so it has to finish before the guard below is taken.
  int index = WpListFind(record);
  {
    std::lock_guard<std::mutex> guard(m_wpLock);
    if (index < 0) {
      for (U32 i = 0; i < kMaxWatchpoints && index < 0; ++i) {
        if (IsFree(m_wps[i]))
          index = static_cast<int>(i);
      }
      if (index >= 0 && m_wpCount < kMaxWatchpoints)
        ++m_wpCount;
    }
    if (index >= 0) {
      std::memcpy(&m_wps[index], &record, sizeof record);
      // Without this, a record whose fields are all zero would count as a free entry.
      m_wps[index].InUse = 1;
    }
  }
  if (index < 0)
    LogWarnMsg("data breakpoint list full");
  return index;
}

int CDevice::WpListRemove(int index)
{
  if (index < 0 || index >= static_cast<int>(kMaxWatchpoints))
    return -1;
  std::lock_guard<std::mutex> guard(m_wpLock);
  if (IsFree(m_wps[index]))
    return -1;
  // The other entries keep their index, which lets ClearAllWatchpoints remove entries while it
  // walks the list.
  std::memset(&m_wps[index], 0, sizeof(WP));
  if (m_wpCount > 0)
    --m_wpCount;
  return 0;
}

// Copies the occupied entries one after another, leaving out the holes. The caller provides room
// for kMaxWatchpoints records.
U32 CDevice::GetWatchpoints(WP* out) const
{
  if (!out)
    return 0;
  std::lock_guard<std::mutex> guard(m_wpLock);
  U32 count = 0;
  for (const WP& w : m_wps) {
    if (!IsFree(w))
      std::memcpy(&out[count++], &w, sizeof w);
  }
  return count;
}

// ---- The probe's data events ----

I64 CDevice::FindDataEventHandle(const WP& record)
{
  const ProbeCalls& probe = GetProbeCalls();
  // Index -1 with no structure asks for the number of events. A negative answer skips the loop,
  // and no handle is found.
  const int count = probe.GetWPInfoEx(-1, nullptr);
  for (int i = 0; i < count; ++i) {
    KESTREL_WP_INFO info;
    std::memset(&info, 0, sizeof info);
    info.SizeOfStruct = sizeof info;
    if (probe.GetWPInfoEx(i, &info) < 0)
      continue;
    // Handles are not kept in the list, so an event is recognised by its whole content, in the
    // form the probe reports it.
    if (info.Addr == record.Addr && info.AddrMask == WidenedAddrMask(record) && info.Data == record.MatchValue &&
        info.DataMask == static_cast<U32>(record.ValueMask) && info.Access == AccessByte(record) &&
        info.AccessMask == AccessMaskByte(record))
      return info.Handle;
  }
  return -1;
}

// Brings the probe and the list in line with the record's state. The record is changed in place:
// Error takes the probe's result, and State falls back to disabled if the event could not be set.
int CDevice::SetWatchpoint(WP* record)
{
  if (!record)
    return -1;
  if (record->State == BP_STATE_OFF)
    return ClearWatchpoint(*record);
  if (Connected.load()) {
    const ProbeCalls& probe = GetProbeCalls();
    // Knowing whether the event already exists avoids setting it twice or clearing one that is not
    // there.
    const I64 handle = FindDataEventHandle(*record);
    // A disabled data breakpoint leaves the probe but stays in the list, whereas an off one is
    // removed from both.
    if (handle >= 0 && record->State == BP_STATE_DISABLED) {
      const int result = probe.ClrDataEvent(static_cast<U32>(handle));
      record->Error = result;
      if (result != 0)
        LogWarnMsg("SetWatchpoint: KESTREL API call failed");
    } else if (handle < 0 && (record->State == BP_STATE_ON || record->State == BP_STATE_ON_HIDDEN)) {
      KESTREL_DATA_EVENT event = DataEventOf(*record);
      U32 newHandle = 0;
      const int result = probe.SetDataEvent(&event, &newHandle);
      if (result < 0) {
        // Kept in the list, disabled with the probe's code, for the window to show.
        record->State = BP_STATE_DISABLED;
        record->Error = result;
        LogWarnMsg(UTIL_sprintfStatic("SetWatchpoint: KESTREL API call failed with error code %d", result));
      } else {
        record->Error = 0;
      }
    }
  }
  // Also done without a connection, so the list takes the record even when the probe cannot.
  WpListInsert(*record);
  return record->Error;
}

int CDevice::SetWatchpoints(U32 count, const WP* records)
{
  if (!records)
    return 0;
  int set = 0;
  for (U32 i = 0; i < std::min(count, kMaxWatchpoints); ++i) {
    // SetWatchpoint changes its argument, so it gets a copy. The new state and error therefore
    // show in the device's list, not in the caller's records.
    WP record;
    std::memcpy(&record, &records[i], sizeof record);
    if (record.State == BP_STATE_OFF) {
      if (ClearWatchpoint(record) == 0)
        ++set;
    } else if (SetWatchpoint(&record) == 0) {
      ++set;
    }
  }
  return set;
}

// Clears the probe's event first. If that fails the list entry stays, so a data breakpoint still
// active in the probe remains visible.
int CDevice::ClearWatchpoint(const WP& record)
{
  if (Connected.load()) {
    const I64 handle = FindDataEventHandle(record);
    if (handle >= 0 && GetProbeCalls().ClrDataEvent(static_cast<U32>(handle)) != 0) {
      LogWarnMsg("ClearWatchpoint: KESTREL API call failed");
      return -1;
    }
  }
  // A record that is not in the list gives -1, which WpListRemove turns down; the call still
  // counts as success.
  WpListRemove(WpListFind(record));
  return 0;
}

int CDevice::ClearWatchpoints(U32 count, const WP* records)
{
  if (!records)
    return 0;
  int cleared = 0;
  for (U32 i = 0; i < count; ++i) {
    WP record;
    std::memcpy(&record, &records[i], sizeof record);
    if (ClearWatchpoint(record) == 0)
      ++cleared;
  }
  return cleared;
}

int CDevice::ClearAllWatchpoints()
{
  // The probe goes first here too: if it refuses, no entry is lost. The lock is taken only after
  // the call.
  if (Connected.load() && GetProbeCalls().ClrDataEvent(kAllDataEvents) != 0) {
    LogWarnMsg("ClearAllWatchpoints: KESTREL API call failed");
    return -1;
  }
  std::lock_guard<std::mutex> guard(m_wpLock);
  std::memset(m_wps, 0, sizeof m_wps);
  m_wpCount = 0;
  return 0;
}

// Clears only the entries in the given state and returns how many were cleared. An entry whose
// event the probe would not clear stays and is not counted.
int CDevice::ClearAllWatchpoints(BP_STATES state)
{
  int cleared = 0;
  for (U32 i = 0; i < kMaxWatchpoints; ++i) {
    WP entry;
    {
      // The lock covers only the copying, because ClearWatchpoint takes it again through
      // WpListFind and WpListRemove.
      std::lock_guard<std::mutex> guard(m_wpLock);
      std::memcpy(&entry, &m_wps[i], sizeof entry);
    }
    if (!IsFree(entry) && entry.State == state && ClearWatchpoint(entry) == 0)
      ++cleared;
  }
  return cleared;
}

// Returns the scheduler's own U32 value, not converted by AsyncResult as in the trace and SWO
// wrappers.
U32 CDevice::ClearAllWatchpointsAsync()
{
  return ScheduleJobFields(*this, JobFields<JT_CLEAR_ALL_WPS>{});
}
