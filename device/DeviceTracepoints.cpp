// Tracepoints: addresses at which the instruction trace starts or stops. The
// device keeps the breakpoint window's records in a list with holes and
// programs every active one into the probe again after each change.
#include "device/Device.h"

#include "device/ProbeCalls.h"
#include "probe/include/Kestrel.h"

#include <algorithm>
#include <cstring>

namespace {

// An entry is free when all its bytes are zero, which is what TpListRemove leaves behind.
bool IsFree(const TP& t)
{
  static const TP zero{};
  return std::memcmp(&t, &zero, sizeof t) == 0;
}

}  // namespace

int CDevice::TpListOccupied(int index)
{
  if (index < 0 || index >= static_cast<int>(kMaxTracepoints))
    return 0;
  std::lock_guard<std::mutex> guard(m_tpLock);
  return IsFree(m_tps[index]) ? 0 : 1;
}

// The position is only a snapshot, since the lock is released on return. TpListInsert searches
// again for itself.
int CDevice::TpListGetInsertPos()
{
  std::lock_guard<std::mutex> guard(m_tpLock);
  for (U32 i = 0; i < kMaxTracepoints; ++i) {
    if (IsFree(m_tps[i]))
      return static_cast<int>(i);
  }
  return -1;
}

// Only the address counts, so a start and a stop point at the same address share one entry and the
// later one replaces the earlier.
int CDevice::TpListFind(const TP& record)
{
  std::lock_guard<std::mutex> guard(m_tpLock);
  for (U32 i = 0; i < kMaxTracepoints; ++i) {
    if (!IsFree(m_tps[i]) && m_tps[i].Addr == record.Addr)
      return static_cast<int>(i);
  }
  return -1;
}

int CDevice::TpListInsert(const TP& record)
{
  // Called before the lock is taken, because TpListFind locks m_tpLock itself and a std::mutex
  // cannot be locked twice by one thread.
  int index = TpListFind(record);
  {
    std::lock_guard<std::mutex> guard(m_tpLock);
    if (index < 0) {
      for (U32 i = 0; i < kMaxTracepoints && index < 0; ++i) {
        if (IsFree(m_tps[i]))
          index = static_cast<int>(i);
      }
      // Only a new entry raises the count; replacing a found one does not.
      if (index >= 0 && m_tpCount < kMaxTracepoints)
        ++m_tpCount;
    }
    if (index >= 0) {
      std::memcpy(&m_tps[index], &record, sizeof record);
      // Keeps the entry from looking free even if every other field is zero, as with address 0.
      m_tps[index].InUse = 1;
    }
  }
  if (index < 0)
    LogWarnMsg("tracepoint list full");
  return index;
}

int CDevice::TpListRemove(int index)
{
  if (index < 0 || index >= static_cast<int>(kMaxTracepoints))
    return -1;
  std::lock_guard<std::mutex> guard(m_tpLock);
  if (IsFree(m_tps[index]))
    return -1;
  std::memset(&m_tps[index], 0, sizeof(TP));
  if (m_tpCount > 0)
    --m_tpCount;
  return 0;
}

// Packs the occupied entries without the holes: entries 0 and 2 become out[0] and out[1], with 2
// returned. The caller provides room for kMaxTracepoints records.
U32 CDevice::GetTracepoints(TP* out) const
{
  if (!out)
    return 0;
  std::lock_guard<std::mutex> guard(m_tpLock);
  U32 count = 0;
  for (const TP& t : m_tps) {
    if (!IsFree(t))
      std::memcpy(&out[count++], &t, sizeof t);
  }
  return count;
}

int CDevice::UpdateTraceEventsKestrel()
{
  if (!Connected.load())
    return -1;
  const ProbeCalls& probe = GetProbeCalls();
  // The events are rebuilt from the list each time, so old ones must go first or removed
  // tracepoints would stay active in the probe.
  if (probe.STraceControl(KESTREL_STRACE_CMD_CLR_ALL_EVENTS, nullptr) < 0)
    return -1;
  TP list[kMaxTracepoints];
  // Working on a copy keeps the lock free during the probe calls.
  const U32 count = GetTracepoints(list);
  int results = 0;
  for (U32 i = 0; i < count; ++i) {
    if (list[i].State != BP_STATE_ON)
      continue;
    KESTREL_STRACE_EVENT_INFO event;
    std::memset(&event, 0, sizeof event);
    event.SizeOfStruct = sizeof event;
    // Start points get 0; every other operation becomes 1.
    event.Op = list[i].Operation != TP_OP_START ? 1 : 0;
    event.Addr = list[i].Addr;
    // One nonzero answer makes the whole update fail, but the remaining events are still sent.
    results |= probe.STraceControl(KESTREL_STRACE_CMD_SET_EVENT, &event);
  }
  return results != 0 ? -1 : 0;
}

int CDevice::SetTracepoints(U32 count, const TP* records)
{
  if (!records)
    return 0;
  const U32 taken = std::min(count, kMaxTracepoints);
  for (U32 i = 0; i < taken; ++i) {
    TP record;
    std::memcpy(&record, &records[i], sizeof record);
    // State 0 means removal. If no entry matches, TpListFind gives -1 and TpListRemove ignores it.
    if (record.State != 0)
      TpListInsert(record);
    else
      TpListRemove(TpListFind(record));
    UpdateTraceEventsKestrel();
  }
  return static_cast<int>(taken);
}

int CDevice::ClearTracepoint(const TP& record)
{
  TpListRemove(TpListFind(record));
  UpdateTraceEventsKestrel();
  return 0;
}

int CDevice::ClearTracepoints(U32 count, const TP* records)
{
  if (!records)
    return 0;
  for (U32 i = 0; i < count; ++i) {
    TP record;
    std::memcpy(&record, &records[i], sizeof record);
    ClearTracepoint(record);
  }
  return static_cast<int>(count);
}

int CDevice::ClearAllTracepoints()
{
  // If the probe refuses, the list stays as it is. Without a connection only the list is emptied.
  if (Connected.load() && GetProbeCalls().STraceControl(KESTREL_STRACE_CMD_CLR_ALL_EVENTS, nullptr) != 0) {
    LogWarnMsg("ClearAllTracepoints: KESTREL API call failed");
    return -1;
  }
  std::lock_guard<std::mutex> guard(m_tpLock);
  std::memset(m_tps, 0, sizeof m_tps);
  m_tpCount = 0;
  return 0;
}
