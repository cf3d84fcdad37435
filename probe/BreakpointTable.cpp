/*
 * Decides which code breakpoint and data event requests can be granted within the core's
 * comparators, and keeps the granted ones in two vectors. Configure supplies the limits; they
 * start at zero, so until it is called hardware breakpoints and data events are refused. Both
 * kinds of record draw their handles from one counter, which Clear does not reset. Setting and
 * clearing change only these records, and DataEvent::Matches tests an access against a stored
 * event.
 */
#include "probe/BreakpointTable.h"

#include <algorithm>

namespace kestrel {

namespace {

// A type word may carry bits of both masks; SetBreakpoint then tries hardware first and falls back
// to software.
constexpr uint32_t kHardwareBits = 0xFFFFFF00u;
constexpr uint32_t kSoftwareBits = 0x000000F0u;
// Instruction comparators of ARMv6-M and ARMv7-M reach the code region only.
constexpr uint32_t kCodeRegionEnd = 0x20000000u;

}  // namespace

bool DataEvent::Matches(uint32_t addr, unsigned size, bool write, uint32_t value) const
{
  const KESTREL_DATA_EVENT& e = event;
  // A set bit in AccessMask means "do not compare", so the direction counts only while bit 0 is
  // clear.
  if (!(e.AccessMask & 0x01) && ((e.Access & KESTREL_ACCESS_WRITE) != 0) != write)
    return false;
  if (!(e.AccessMask & KESTREL_ACCESS_SIZE_MASK)) {
    unsigned wanted = e.Access & KESTREL_ACCESS_SIZE_MASK;
    if ((wanted == 0 ? 1u : wanted) != size)
      return false;
  }
  // The watched range and the accessed bytes must overlap.
  uint64_t lo = e.Addr & ~widenedMask;
  // With mask 3 and address 0x20000002 the range is 0x20000000 to 0x20000003; a word access at
  // 0x20000002 ends at 0x20000005 and overlaps. The sums are 64-bit so that an access at the top
  // of the address space does not wrap to 0.
  uint64_t hi = lo + widenedMask;
  uint64_t first = addr;
  uint64_t last = first + size - 1;
  if (last < lo || first > hi)
    return false;
  // Bits set in DataMask are ignored; a mask of 0xFFFFFFFF accepts any value.
  return ((value ^ e.Data) & ~e.DataMask) == 0;
}

void BreakpointTable::Configure(int hardwareComparators, int dataComparators, bool hardwareAnywhere)
{
  hardwareComparators_ = hardwareComparators;
  dataComparators_ = dataComparators;
  hardwareAnywhere_ = hardwareAnywhere;
}

void BreakpointTable::Clear()
{
  breakpoints_.clear();
  dataEvents_.clear();
}

int BreakpointTable::HardwareInUse() const
{
  return static_cast<int>(std::count_if(breakpoints_.begin(), breakpoints_.end(),
                                        [](const CodeBreakpoint& b) { return b.impFlags & KESTREL_BP_IMP_HARD; }));
}

uint32_t BreakpointTable::SetBreakpoint(uint32_t addr, uint32_t type, CodeMemory memory, bool softAllowed)
{
  // Bit 0 is dropped, so 0x08000101 and 0x08000100 name the same breakpoint. FindByAddr compares
  // exactly and needs the even address.
  addr &= ~1u;
  auto existing = std::find_if(breakpoints_.begin(), breakpoints_.end(),
                               [&](const CodeBreakpoint& b) { return b.addr == addr; });
  uint32_t handle = 0;
  if (existing != breakpoints_.end()) {
    // A new type for the same address replaces the breakpoint and keeps its handle.
    handle = existing->handle;
    // Erased before the comparators are counted, so that a replaced hardware breakpoint does not
    // compete with itself.
    breakpoints_.erase(existing);
  }
  bool hardwareOk = (type & kHardwareBits) && HardwareInUse() < hardwareComparators_ &&
                    (hardwareAnywhere_ || addr < kCodeRegionEnd);
  bool softwareOk = (type & kSoftwareBits) && softAllowed && memory != CodeMemory::None;
  uint32_t imp = 0;
  if (hardwareOk)
    imp = KESTREL_BP_IMP_HARD;
  else if (softwareOk)
    imp = memory == CodeMemory::Flash ? KESTREL_BP_IMP_FLASH : KESTREL_BP_IMP_SOFT_RAM;
  else
    return 0;
  if (handle == 0)
    handle = nextHandle_++;
  // Adding or erasing may move the records, so pointers from the Find methods hold only until the
  // next change.
  breakpoints_.push_back({handle, addr, type, imp});
  return handle;
}

bool BreakpointTable::ClearBreakpoint(uint32_t handle)
{
  auto it = std::find_if(breakpoints_.begin(), breakpoints_.end(),
                         [&](const CodeBreakpoint& b) { return b.handle == handle; });
  if (it == breakpoints_.end())
    return false;
  breakpoints_.erase(it);
  return true;
}

const CodeBreakpoint* BreakpointTable::FindByAddr(uint32_t addr) const
{
  for (const CodeBreakpoint& b : breakpoints_)
    if (b.addr == addr)
      return &b;
  return nullptr;
}

const CodeBreakpoint* BreakpointTable::FindByHandle(uint32_t handle) const
{
  for (const CodeBreakpoint& b : breakpoints_)
    if (b.handle == handle)
      return &b;
  return nullptr;
}

int BreakpointTable::SetDataEvent(const KESTREL_DATA_EVENT& event, uint32_t* handle)
{
  if (event.Type != KESTREL_EVENT_TYPE_DATA_BP)
    return KESTREL_ERR_UNSUPPORTED;
  unsigned size = event.Access & KESTREL_ACCESS_SIZE_MASK;
  if (!(event.AccessMask & KESTREL_ACCESS_SIZE_MASK) && size != 0 && size != 2 && size != 4)
    return KESTREL_ERR_ARGUMENT;
  if (static_cast<int>(dataEvents_.size()) >= dataComparators_)
    return KESTREL_ERR_NO_RESOURCE;
  // The access size widens the mask: a 4-byte event with AddrMask 0 gets mask 3 and watches the
  // whole word.
  DataEvent d{nextHandle_++, event, event.AddrMask, 0};
  if (!(event.AccessMask & KESTREL_ACCESS_SIZE_MASK)) {
    if (size == 2)
      d.widenedMask |= 1;
    else if (size == 4)
      d.widenedMask |= 3;
  }
  dataEvents_.push_back(d);
  *handle = d.handle;
  return static_cast<int>(d.handle);
}

bool BreakpointTable::ClearDataEvent(uint32_t handle)
{
  auto it = std::find_if(dataEvents_.begin(), dataEvents_.end(),
                         [&](const DataEvent& d) { return d.handle == handle; });
  if (it == dataEvents_.end())
    return false;
  dataEvents_.erase(it);
  return true;
}

}  // namespace kestrel
