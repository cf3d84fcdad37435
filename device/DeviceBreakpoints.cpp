// The device's code breakpoints: its own list beside the probe's
// breakpoints, with the state and permitted type the GUI asked for and the
// implementation the probe chose; run control's hidden breakpoints; and
// the list taken out of the probe around a flash download. The list has a
// lock of its own because the windows read it while the device thread writes.
#include "device/Device.h"

#include "core/Util.h"
#include "device/CoreModule.h"
#include "device/DeviceJobLayouts.h"
#include "device/ProbeCalls.h"
#include "probe/include/Kestrel.h"

#include <cstring>

namespace {

// Marks an empty hidden slot. TempBPAddr and FrameReturnBPAddr are 64 bits wide, so this value
// can't equal a U32 code address, and even 0xFFFFFFFF stays usable.
constexpr U64 kNoAddress = ~0ull;

// A slot counts as free only if all six fields are zero. Address 0 can therefore hold a
// breakpoint, because InUse = 1 keeps its entry occupied. The scans below stop at the first free
// slot, so entries must stay packed from index 0 without gaps.
bool IsFree(const DEVICE_BP& e)
{
  return e.Addr == 0 && e.HitCount == 0 && e.InUse == 0 && e.State == 0 && e.Type == 0 && e.ImplType == 0;
}

// The implementation mask of the probe's type word.
U32 TypeMask(BP_TYPES type)
{
  // Anything other than ANY and HARD, including FLASH and RAM, asks the probe for a software
  // breakpoint.
  switch (type) {
  case BP_TYPE_ANY: return KESTREL_BP_TYPE_ANY;
  case BP_TYPE_HARD: return KESTREL_BP_TYPE_HARD;
  default: return KESTREL_BP_TYPE_SOFT;
  }
}

// Joins the mode bits the core plugin gives for this address with the implementation mask. Without
// a plugin, or without its GetBPFlags, the mode bits are 0 and only the mask is passed.
U32 TypeWord(U32 address, BP_TYPES type)
{
  const CORE_PLUGIN_API* api = Core::GetPluginApi();
  const U32 modeBits = api && api->GetBPFlags ? api->GetBPFlags(address) : 0;
  return modeBits | TypeMask(type);
}

// The implementation the probe reports; the first matching flag wins.
BP_TYPES ImplTypeOf(U32 flags)
{
  // With both the FLASH and HARD flags set, the result is BP_TYPE_FLASH. A word with none of the
  // four flags ends up as BP_TYPE_HARD.
  if (flags & KESTREL_BP_IMP_FLASH)
    return BP_TYPE_FLASH;
  if (flags & KESTREL_BP_IMP_SOFT_RAM)
    return BP_TYPE_RAM;
  if (flags & KESTREL_BP_IMP_HARD)
    return BP_TYPE_HARD;
  if (flags & KESTREL_BP_IMP_PENDING)
    return BP_TYPE_PENDING;
  return BP_TYPE_HARD;
}

}  // namespace

// ---- The list ----

int CDevice::BpListOccupied(int index)
{
  if (index < 0 || index >= static_cast<int>(kMaxBreakpoints))
    return 0;
  std::lock_guard<std::mutex> guard(m_bpLock);
  return IsFree(m_bps[index]) ? 0 : 1;
}

int CDevice::BpListFind(U32 address)
{
  std::lock_guard<std::mutex> guard(m_bpLock);
  for (U32 i = 0; i < kMaxBreakpoints && !IsFree(m_bps[i]); ++i) {
    if (m_bps[i].Addr == address)
      return static_cast<int>(i);
  }
  return -1;
}

int CDevice::BpListGetInsertPos()
{
  std::lock_guard<std::mutex> guard(m_bpLock);
  for (U32 i = 0; i < kMaxBreakpoints; ++i) {
    if (IsFree(m_bps[i]))
      return static_cast<int>(i);
  }
  return -1;
}

// Updates the entry that already has this address, or else takes the first free slot. With 0x100
// and 0x200 listed, inserting 0x200 returns 1 and leaves the count at 2; inserting 0x300 returns 2
// and raises it to 3. HitCount isn't written, so an updated entry keeps its hits.
int CDevice::BpListInsert(U32 address, BP_STATES state, BP_TYPES type)
{
  int index = -1;
  {
    std::lock_guard<std::mutex> guard(m_bpLock);
    for (U32 i = 0; i < kMaxBreakpoints; ++i) {
      if (IsFree(m_bps[i])) {
        if (index < 0) {
          index = static_cast<int>(i);
          if (m_bpCount < kMaxBreakpoints)
            ++m_bpCount;
        }
        break;
      }
      if (m_bps[i].Addr == address) {
        index = static_cast<int>(i);
        break;
      }
    }
    if (index >= 0) {
      DEVICE_BP& e = m_bps[index];
      e.Addr = address;
      e.State = state;
      e.Type = type;
      // The implementation stays open until UpdateBPImplTypes asks the probe.
      e.ImplType = BP_TYPE_ANY;
      e.InUse = 1;
    }
  }
  if (index < 0)
    LogErrorMsg("breakpoint list full.");
  return index;
}

int CDevice::BpListRemove(int index)
{
  if (index < 0 || index >= static_cast<int>(kMaxBreakpoints))
    return -1;
  std::lock_guard<std::mutex> guard(m_bpLock);
  if (IsFree(m_bps[index]))
    return -1;
  // Closes the gap so the list stays packed: removing index 1 from A, B, C leaves A, C. For the
  // last index the size is 0 and nothing moves.
  std::memmove(&m_bps[index], &m_bps[index + 1], (kMaxBreakpoints - 1 - index) * sizeof(DEVICE_BP));
  // After a shift in a full list, the last slot would otherwise still hold a second copy of the
  // entry before it.
  m_bps[kMaxBreakpoints - 1] = DEVICE_BP{};
  if (m_bpCount > 0)
    --m_bpCount;
  return 0;
}

// Fills the caller's copy, which stays valid after the lock is released. A listed entry wins over
// a hidden one at the same address; if neither exists, the copy is blank with InUse 0.
DEVICE_BP* CDevice::GetBreakpoint(DEVICE_BP* out, U32 address)
{
  if (!out)
    return out;
  *out = DEVICE_BP{};
  {
    std::lock_guard<std::mutex> guard(m_bpLock);
    for (U32 i = 0; i < kMaxBreakpoints && !IsFree(m_bps[i]); ++i) {
      if (m_bps[i].Addr == address) {
        *out = m_bps[i];
        return out;
      }
    }
  }
  if (IsHiddenBreakpoint(address)) {
    out->Addr = address;
    out->InUse = 1;
    out->State = BP_STATE_ON_HIDDEN;
    out->Type = BP_TYPE_ANY;
    out->ImplType = BP_TYPE_HARD;
  }
  return out;
}

U32 CDevice::GetBreakpointCount() const
{
  std::lock_guard<std::mutex> guard(m_bpLock);
  return m_bpCount;
}

std::vector<DEVICE_BP> CDevice::GetBreakpoints() const
{
  std::lock_guard<std::mutex> guard(m_bpLock);
  std::vector<DEVICE_BP> list;
  for (U32 i = 0; i < kMaxBreakpoints && !IsFree(m_bps[i]); ++i)
    list.push_back(m_bps[i]);
  return list;
}

// Empty slots hold kNoAddress, so without the first test that value would match them and count as
// a hidden breakpoint.
bool CDevice::IsHiddenBreakpoint(U64 address) const
{
  return address != kNoAddress && (TempBPAddr.load() == address || FrameReturnBPAddr.load() == address);
}

// ---- Setting and clearing ----

int CDevice::SetBreakpoint(U32 address, BP_STATES state, BP_TYPES type)
{
  if (state == BP_STATE_OFF)
    return ClearBreakpoint(address);
  const ProbeCalls& probe = GetProbeCalls();
  bool setInProbe = false;
  if (Connected.load()) {
    bool hadBreakpoint = false;
    DEVICE_BP entry;
    GetBreakpoint(&entry, address);
    // If the probe already has a breakpoint here with the same permitted type, it is left alone
    // and only the list or the hidden slot is updated below.
    const bool unchanged = probe.FindBP(address) != 0 && state != BP_STATE_DISABLED && type == entry.Type;
    if (!unchanged) {
      if (probe.FindBP(address) != 0) {
        // The old breakpoint must go before another type is set. This also removes its list entry,
        // so the new entry starts with a hit count of 0 and goes to the end of the list.
        if (ClearBreakpoint(address) != 0) {
          LogErrorMsg("SetBreakpoint: KESTREL API call failed");
          return -1;
        }
        hadBreakpoint = true;
      }
      // A disabled breakpoint stays out of the probe.
      if (state != BP_STATE_ON && state != BP_STATE_ON_HIDDEN)
        return BpListInsert(address, state, type) >= 0 ? 0 : -1;
      // A return of 0 from SetBPEx means failure; other values count as success.
      if (probe.SetBPEx(address, TypeWord(address, type)) == 0) {
        LogErrorMsg("SetBreakpoint: KESTREL API call failed");
        if (!hadBreakpoint)
          return -1;
        // The previous breakpoint is already gone from probe and list, so the address is kept as a
        // disabled entry instead of vanishing.
        return BpListInsert(address, BP_STATE_DISABLED, type) >= 0 ? 0 : -1;
      }
      setInProbe = true;
    }
  }
  // A hidden breakpoint is recorded only in TempBPAddr, so GetBreakpoints and the count don't show
  // it.
  if (state == BP_STATE_ON_HIDDEN) {
    TempBPAddr.store(address);
    return 0;
  }
  if (BpListInsert(address, state, type) >= 0)
    return 0;
  // The list is full: a probe breakpoint the list does not know would stop
  // the target without a hit being counted, so it goes again.
  if (setInProbe) {
    const int handle = probe.FindBP(address);
    if (handle != 0)
      probe.ClrBPEx(handle);
  }
  return -1;
}

int CDevice::SetHiddenBreakpoint(U32 address, BP_TYPES type, std::atomic<U64>& slot)
{
  if (!Connected.load())
    return -1;
  const ProbeCalls& probe = GetProbeCalls();
  // A breakpoint the probe already has at this address is shared, and type then has no effect. The
  // slot is written only once the probe has one, so a failure leaves it unchanged.
  if (probe.FindBP(address) == 0 && probe.SetBPEx(address, TypeWord(address, type)) == 0)
    return -1;
  slot.store(address);
  return 0;
}

int CDevice::SetBreakpoints(U32 count, const U32* addresses, BP_STATES state, BP_TYPES type)
{
  if (!addresses || count == 0)
    return 0;
  int handled = 0;
  for (U32 i = 0; i < count; ++i) {
    if (SetBreakpoint(addresses[i], state, type) == 0)
      ++handled;
  }
  return handled;
}

int CDevice::ClearBreakpoint(U32 address)
{
  const ProbeCalls& probe = GetProbeCalls();
  if (Connected.load()) {
    const int handle = probe.FindBP(address);
    // The probe comes first: if it refuses, the list and the hidden slots stay as they were.
    if (handle != 0 && probe.ClrBPEx(handle) != 0) {
      LogWarnMsg("ClearBreakpoint: KESTREL API call failed");
      return -1;
    }
  }
  // For an unlisted address BpListFind gives -1, which BpListRemove rejects without touching the
  // list.
  BpListRemove(BpListFind(address));
  U64 hidden = address;
  // Empties the slot only if it holds this address. A failed exchange overwrites hidden with the
  // slot's value, which is why it is set again before the second exchange.
  TempBPAddr.compare_exchange_strong(hidden, kNoAddress);
  hidden = address;
  FrameReturnBPAddr.compare_exchange_strong(hidden, kNoAddress);
  return 0;
}

int CDevice::ClearBreakpoints(U32 count, const U32* addresses)
{
  if (!addresses || count == 0)
    return 0;
  int cleared = 0;
  for (U32 i = 0; i < count; ++i) {
    if (ClearBreakpoint(addresses[i]) == 0)
      ++cleared;
  }
  return cleared;
}

int CDevice::ClearAllBreakpoints()
{
  if (Connected.load() && GetProbeCalls().ClrBPEx(-1) != 0) {
    LogWarnMsg("ClearAllBreakpoints: KESTREL API call failed");
    return -1;
  }
  {
    std::lock_guard<std::mutex> guard(m_bpLock);
    for (DEVICE_BP& e : m_bps)
      e = DEVICE_BP{};
    m_bpCount = 0;
  }
  TempBPAddr.store(kNoAddress);
  FrameReturnBPAddr.store(kNoAddress);
  return 0;
}

int CDevice::ClearAllBreakpoints(BP_STATES state)
{
  // Run control removing its temporary breakpoint.
  if (state == BP_STATE_ON_HIDDEN && (TempBPAddr.load() != kNoAddress || FrameReturnBPAddr.load() != kNoAddress)) {
    RemoveTempBreakpoint();
    return 1;
  }
  int cleared = 0;
  U32 index = 0;
  // The lock is held only to copy one entry, because ClearBreakpoint takes the same non-recursive
  // mutex. For ON, ON, DISABLED and state ON, index 0 is cleared twice, then the disabled entry is
  // stepped over and the result is 2. An entry that fails to clear is also stepped over, so the
  // loop ends.
  while (index < kMaxBreakpoints) {
    DEVICE_BP entry;
    {
      std::lock_guard<std::mutex> guard(m_bpLock);
      entry = m_bps[index];
    }
    if (IsFree(entry))
      break;
    // A removed entry pulls the next one down into this index.
    if (entry.State == state && ClearBreakpoint(entry.Addr) == 0) {
      ++cleared;
      continue;
    }
    ++index;
  }
  return cleared;
}

void CDevice::CountBreakpointHit(U32 address)
{
  std::lock_guard<std::mutex> guard(m_bpLock);
  for (U32 i = 0; i < kMaxBreakpoints && !IsFree(m_bps[i]); ++i) {
    if (m_bps[i].Addr == address) {
      ++m_bps[i].HitCount;
      return;
    }
  }
}

void CDevice::SetHitCount(U32 address, U64 hits)
{
  std::lock_guard<std::mutex> guard(m_bpLock);
  for (U32 i = 0; i < kMaxBreakpoints && !IsFree(m_bps[i]); ++i) {
    if (m_bps[i].Addr == address)
      m_bps[i].HitCount = hits;
  }
}

// Only the hit counts go back to zero; the breakpoints themselves stay in list and probe.
int CDevice::ResetBreakpoints()
{
  std::lock_guard<std::mutex> guard(m_bpLock);
  for (DEVICE_BP& e : m_bps)
    e.HitCount = 0;
  return 0;
}

void CDevice::UpdateBPImplTypes()
{
  std::vector<U32> addresses;
  {
    std::lock_guard<std::mutex> guard(m_bpLock);
    for (U32 i = 0; i < m_bpCount; ++i) {
      // Stays in place for entries the probe doesn't know, and for all of them when not connected.
      m_bps[i].ImplType = BP_TYPE_HARD;
      addresses.push_back(m_bps[i].Addr);
    }
  }
  if (!Connected.load())
    return;
  const ProbeCalls& probe = GetProbeCalls();
  // The probe is queried without the lock, so readers of the list don't wait for it. Entries may
  // shift meanwhile, so each result is matched by address again and not by index.
  for (U32 address : addresses) {
    const int handle = probe.FindBP(address);
    if (handle == 0)
      continue;
    KESTREL_BP_INFO info;
    // With ImpFlags zeroed, a query that fills in nothing gives BP_TYPE_HARD.
    std::memset(&info, 0, sizeof info);
    info.SizeOfStruct = sizeof info;
    info.Handle = static_cast<U32>(handle);
    probe.GetBPInfoEx(-1, &info);
    const BP_TYPES impl = ImplTypeOf(info.ImpFlags);
    std::lock_guard<std::mutex> guard(m_bpLock);
    for (U32 i = 0; i < m_bpCount; ++i) {
      if (m_bps[i].Addr == address)
        m_bps[i].ImplType = impl;
    }
  }
}

// ---- Around a flash download ----

void CDevice::ClearBreakpointsBeforeFlashDL()
{
  m_bpsAsideForDownload = GetBreakpoints();
  if (m_bpsAsideForDownload.empty())
    return;
  ClearAllBreakpoints();
  // The probe holds none now; the list still describes all of them.
  std::lock_guard<std::mutex> guard(m_bpLock);
  // Copying whole entries, not using BpListInsert, keeps their hit counts, implementation types
  // and order. The hidden slots were emptied by ClearAllBreakpoints and aren't part of this copy.
  for (size_t i = 0; i < m_bpsAsideForDownload.size(); ++i)
    m_bps[i] = m_bpsAsideForDownload[i];
  m_bpCount = static_cast<U32>(m_bpsAsideForDownload.size());
}

void CDevice::RestoreBreakpointsAfterFlashDL()
{
  for (const DEVICE_BP& e : m_bpsAsideForDownload) {
    // The addresses are still listed, so an entry set again in the probe is updated in place and
    // keeps its hits. Disabled entries go back to the list only.
    if (SetBreakpoint(e.Addr, e.State, e.Type) < 0)
      LogWarnMsg(UTIL_sprintfStatic("Failed to restore breakpoint following flash download at address %X", e.Addr));
  }
  // A second call without another download then restores nothing.
  m_bpsAsideForDownload.clear();
}

// ---- Scheduling ----

U32 CDevice::SetBreakpointAsync(U32 address, BP_STATES state, BP_TYPES type)
{
  // The Async methods only pack their arguments into a job and return the scheduler's result, so
  // that value doesn't tell whether the breakpoint was set or cleared.
  JobFields<JT_SET_BP> fields;
  fields.address = address;
  fields.state = state;
  fields.type = type;
  return ScheduleJobFields(*this, fields);
}

U32 CDevice::ClearBreakpointAsync(U32 address)
{
  JobFields<JT_CLEAR_BP> fields;
  fields.address = address;
  return ScheduleJobFields(*this, fields);
}

U32 CDevice::ClearBreakpointsAsync(U32 count, const U32* addresses)
{
  JobFields<JT_CLEAR_BPS> fields;
  fields.count = count;
  fields.items = const_cast<U32*>(addresses);  // only read: packing copies them
  // A size out of bounds is logged by the allocation; the job then goes
  // without addresses, and the device thread drops it.
  DEVICE_JOB job;
  PackJob(fields, &job);
  return ScheduleJob(&job);
}

U32 CDevice::ClearAllBreakpointsAsync()
{
  return ScheduleJobFields(*this, JobFields<JT_CLEAR_ALL_BPS>{});
}
