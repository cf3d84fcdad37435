/*
 * Models the System Control Space of the simulated core: the NVIC, the system exceptions, the
 * fault status and SysTick, addressed by offsets from 0xE000E000. Configure sizes the
 * per-exception tables and must run before Reset, which gives the registers their start values. An
 * exception is made pending by a register write, a fault or SysTick, is chosen by ExceptionToTake,
 * and then moves through Activate and Deactivate. SysTick is not stepped: its count and wraps are
 * worked out from the cycles since an anchor, and AdvanceTo books them. Register accesses of each
 * size go through ReadWord and WriteWord, which see aligned words only.
 */
#include "probe/SystemControl.h"

#include "probe/include/Kestrel.h"

#include <algorithm>

namespace kestrel {

namespace {

// These three SHCSR enables are the only bits stored in shcsrEnables_; the active and pending bits
// are built from the exception tables on a read.
constexpr uint32_t kShcsrMemFaultEna = 1u << 16;
constexpr uint32_t kShcsrBusFaultEna = 1u << 17;
constexpr uint32_t kShcsrUsgFaultEna = 1u << 18;
constexpr uint32_t kHfsrForced = 1u << 30;

constexpr uint32_t kSystEnable = 1u << 0;
constexpr uint32_t kSystTickInt = 1u << 1;
constexpr uint32_t kSystCountFlag = 1u << 16;

// Cuts the accessed bytes out of an aligned word: a byte read at 0xD23 shifts by 24 and masks with
// 0xFF. Size 4 has a mask of its own because shifting a 32-bit value by 32 is undefined.
uint32_t SubWord(uint32_t word, uint32_t offset, unsigned size)
{
  uint32_t shift = (offset & 3) * 8;
  uint32_t mask = size >= 4 ? 0xFFFFFFFFu : ((1u << (size * 8)) - 1);
  return (word >> shift) & mask;
}

}  // namespace

void SystemControl::Configure(const DeviceDesc& device, const CoreTraits& core)
{
  core_ = core;
  fpu_ = device.fpu;
  numIrq_ = device.numIrq;
  priorityBits_ = std::clamp(device.priorityBits, 2, 8);
  vtorReset_ = device.bootAddr;
  // TENMS: cycles in 10 ms; NOREF: no reference clock, SysTick counts the core clock.
  systCalib_ = 0x80000000u | ((device.clockHz / 100 - 1) & 0xFFFFFF);
  // The tables are indexed by exception number, so interrupt n sits at kExcIrq0 + n, and the
  // system exceptions share the same tables below it.
  size_t n = static_cast<size_t>(kExcIrq0 + numIrq_);
  pending_.assign(n, false);
  active_.assign(n, false);
  enabled_.assign(n, false);
  priority_.assign(n, 0);
  demcr_ = 0;  // a power-on reset; a system reset keeps the debug settings
}

void SystemControl::Reset(uint64_t now)
{
  std::fill(pending_.begin(), pending_.end(), false);
  std::fill(active_.begin(), active_.end(), false);
  std::fill(enabled_.begin(), enabled_.end(), false);
  std::fill(priority_.begin(), priority_.end(), 0);
  vtor_ = vtorReset_;
  aircrPrigroup_ = 0;
  scr_ = 0;
  ccr_ = core_.v6m ? 0x208 : 0x200;  // STKALIGN (and UNALIGN_TRP on ARMv6-M)
  cpacr_ = 0;
  actlr_ = 0;
  shcsrEnables_ = 0;
  cfsr_ = hfsr_ = dfsr_ = mmfar_ = bfar_ = afsr_ = 0;
  fpccr_ = fpu_ ? 0xC0000000u : 0;  // ASPEN, LSPEN
  fpcar_ = fpdscr_ = 0;
  resetRequested_ = false;
  systCsr_ = 0x4;  // CLKSOURCE: the core clock
  systRvr_ = 0;
  systCvr_ = 0;
  // Counting starts afresh from the moment of the reset; with an older anchor, cycles from before
  // it would count as SysTick time.
  systAnchor_ = now;
  systEventsDone_ = 0;
  systCountFlag_ = false;
}

void SystemControl::SetCpacr(uint32_t value)
{
  // Only the access fields of CP10 and CP11, the FPU, are kept. Without an FPU the register stays
  // zero, so firmware sees that its write did not stick.
  cpacr_ = fpu_ ? (value & 0x00F00000u) : 0;
}

bool SystemControl::TakeResetRequest()
{
  // Reading the request also clears it, so one write to AIRCR leads to one reset. The write itself
  // only sets the flag; carrying out the reset is up to the caller.
  bool requested = resetRequested_;
  resetRequested_ = false;
  return requested;
}

// ---- Priorities ----

int SystemControl::Priority(int exc) const
{
  // A lower number is more urgent. The three fixed values are negative, so they come before every
  // configurable priority, which starts at 0.
  switch (exc) {
    case kExcReset: return -3;
    case kExcNmi: return -2;
    case kExcHardFault: return -1;
    default: return priority_[static_cast<size_t>(exc)];
  }
}

int SystemControl::GroupPriority(int exc) const
{
  // Fixed priorities must skip the mask, which would turn -1 into a large positive number. For the
  // others, PRIGROUP 5 gives the mask 0xC0, so priority 0x60 has group priority 0x40; PRIGROUP 7
  // gives mask 0, and no configurable exception can preempt another.
  int p = Priority(exc);
  if (p < 0)
    return p;
  // PRIGROUP n leaves bits [n:0] to the subpriority.
  return p & static_cast<int>((0xFFu << (aircrPrigroup_ + 1)) & 0xFF);
}

bool SystemControl::Enabled(int exc) const
{
  // Three faults have their enables in SHCSR and interrupts have theirs in enabled_. The remaining
  // system exceptions cannot be disabled.
  switch (exc) {
    case kExcMemManage: return (shcsrEnables_ & kShcsrMemFaultEna) != 0;
    case kExcBusFault: return (shcsrEnables_ & kShcsrBusFaultEna) != 0;
    case kExcUsageFault: return (shcsrEnables_ & kShcsrUsgFaultEna) != 0;
    default: return exc < kExcIrq0 || enabled_[static_cast<size_t>(exc)];
  }
}

void SystemControl::SetPending(int exc)
{
  // Number 0 stands for Thread mode and is no exception; it and numbers beyond the device's
  // interrupts are dropped silently.
  if (exc > 0 && exc < NumExceptions())
    pending_[static_cast<size_t>(exc)] = true;
}

bool SystemControl::AnyPending() const
{
  // Priorities and masks are left out on purpose of the test: an exception held back by PRIMASK
  // still counts as pending here.
  for (int e = 1; e < NumExceptions(); ++e)
    if (pending_[static_cast<size_t>(e)] && Enabled(e))
      return true;
  return false;
}

int SystemControl::ExecutionPriority(const PriorityMasks& masks) const
{
  // 256 is one below the least urgent configurable priority, 255, so with nothing active and no
  // mask set any enabled exception can be taken.
  int prio = 256;
  for (int e = 1; e < NumExceptions(); ++e)
    if (active_[static_cast<size_t>(e)])
      prio = std::min(prio, GroupPriority(e));
  uint8_t basepri = masks.basepri & PriorityMask();
  // A BASEPRI of 0 means no masking, not priority 0. PRIMASK below acts like priority 0 and still
  // lets NMI and HardFault through; FAULTMASK acts like -1 and leaves only NMI. ARMv6-M has
  // neither BASEPRI nor FAULTMASK.
  if (!core_.v6m && basepri != 0)
    prio = std::min(prio, static_cast<int>(basepri & ((0xFFu << (aircrPrigroup_ + 1)) & 0xFF)));
  if (masks.primask)
    prio = std::min(prio, 0);
  if (masks.faultmask && !core_.v6m)
    prio = std::min(prio, -1);
  return prio;
}

int SystemControl::ExceptionToTake(const PriorityMasks& masks) const
{
  int best = 0;
  for (int e = 1; e < NumExceptions(); ++e) {
    if (!pending_[static_cast<size_t>(e)] || !Enabled(e))
      continue;
    // Subpriority only decides between exceptions of the same group. On a full tie the lower
    // exception number wins, because the loop goes upwards and replaces `best` only for a strictly
    // better one.
    if (best == 0 || GroupPriority(e) < GroupPriority(best) ||
        (GroupPriority(e) == GroupPriority(best) && Priority(e) < Priority(best)))
      best = e;
  }
  // Preemption needs a strictly better group priority: with a handler of group 0x40 active, a
  // pending interrupt of group 0x40 waits until that handler returns. The result 0 means nothing
  // is to be taken.
  if (best != 0 && GroupPriority(best) < ExecutionPriority(masks))
    return best;
  return 0;
}

void SystemControl::Activate(int exc)
{
  // The number is not checked here, so it must be a valid one, as ExceptionToTake returns. Pending
  // is cleared on entry, so a new request during the handler is remembered and runs it again.
  pending_[static_cast<size_t>(exc)] = false;
  active_[static_cast<size_t>(exc)] = true;
}

bool SystemControl::Deactivate(int exc)
{
  // False tells the caller that the return names an exception that is not active; the state is
  // then unchanged.
  if (exc <= 0 || exc >= NumExceptions() || !active_[static_cast<size_t>(exc)])
    return false;
  active_[static_cast<size_t>(exc)] = false;
  return true;
}

bool SystemControl::IsActive(int exc) const
{
  return exc > 0 && exc < NumExceptions() && active_[static_cast<size_t>(exc)];
}

int SystemControl::ActiveCount() const
{
  return static_cast<int>(std::count(active_.begin(), active_.end(), true));
}

int SystemControl::RaiseFault(Fault fault, uint32_t address, const PriorityMasks& masks)
{
  // The cause is recorded in CFSR first, before it is known which handler will run, so the status
  // is there even when the fault escalates or locks up the core.
  int target = kExcHardFault;
  switch (fault) {
    case Fault::UndefInstr: cfsr_ |= 1u << 16; target = kExcUsageFault; break;
    case Fault::InvState: cfsr_ |= 1u << 17; target = kExcUsageFault; break;
    case Fault::InvPc: cfsr_ |= 1u << 18; target = kExcUsageFault; break;
    case Fault::NoCp: cfsr_ |= 1u << 19; target = kExcUsageFault; break;
    case Fault::Unaligned: cfsr_ |= 1u << 24; target = kExcUsageFault; break;
    case Fault::IBusErr: cfsr_ |= 1u << 8; target = kExcBusFault; break;
    case Fault::PreciseErr:
      cfsr_ |= (1u << 9) | (1u << 15);  // PRECISERR, BFARVALID
      bfar_ = address;
      target = kExcBusFault;
      break;
    case Fault::UnstkErr: cfsr_ |= 1u << 11; target = kExcBusFault; break;
    case Fault::StkErr: cfsr_ |= 1u << 12; target = kExcBusFault; break;
  }
  if (core_.v6m)
    cfsr_ = 0;  // ARMv6-M has no fault status registers
  int execPriority = ExecutionPriority(masks);
  // A negative priority means NMI, HardFault or FAULTMASK is in force, where not even HardFault
  // may be entered. Nothing is made pending then.
  if (execPriority < 0)
    return 0;  // lockup
  // A fault that is disabled or cannot preempt becomes a HardFault. After Reset the enables are
  // clear, so a precise bus error sets PRECISERR, BFARVALID and BFAR, then pends HardFault with
  // FORCED. An enabled BusFault of group 0x80 raised inside a handler of group 0x40 escalates as
  // well.
  if (core_.v6m || !Enabled(target) || GroupPriority(target) >= execPriority) {
    if (!core_.v6m)
      hfsr_ |= kHfsrForced;
    target = kExcHardFault;
  }
  SetPending(target);
  return target;
}

// ---- SysTick ----

uint64_t SystemControl::SysTickEvents(uint64_t now) const
{
  if (!(systCsr_ & kSystEnable) || now < systAnchor_)
    return 0;
  // Counts how often the counter has reached 0 since the anchor. With CVR 0 and RVR 99 the first
  // time is after 100 cycles, so 250 elapsed cycles give (250 - 100) / 100 + 1 = 2.
  uint64_t elapsed = now - systAnchor_;
  // From 0 the counter reloads on the next cycle without a wrap.
  uint64_t first = systCvr_ != 0 ? systCvr_ : uint64_t{systRvr_} + 1;
  if (systCvr_ == 0 && systRvr_ == 0)
    return 0;
  if (elapsed < first)
    return 0;
  // With a reload value of 0 the counter runs out once and then stays at 0.
  if (systRvr_ == 0)
    return 1;
  return (elapsed - first) / (uint64_t{systRvr_} + 1) + 1;
}

uint32_t SystemControl::SysTickValue(uint64_t now) const
{
  if (!(systCsr_ & kSystEnable) || now < systAnchor_)
    return systCvr_;
  uint64_t elapsed = now - systAnchor_;
  if (systCvr_ != 0 && elapsed <= systCvr_)
    return static_cast<uint32_t>(systCvr_ - elapsed);
  if (systRvr_ == 0)
    return 0;
  // Starting from 0 uses 0 here and RVR + 1 in SysTickEvents; the two differ by a whole period, so
  // the phase is the same. With RVR 99, one elapsed cycle gives k = 1 and the value 99, and 100
  // cycles give 0.
  uint64_t first = systCvr_ != 0 ? systCvr_ : 0;
  uint64_t period = uint64_t{systRvr_} + 1;
  uint64_t k = (elapsed - first) % period;
  return k == 0 ? 0 : static_cast<uint32_t>(period - k);
}

// Makes `now` the new origin of the count. The events done are relative to the anchor and must be
// zeroed with it, or the next wraps would pass as already booked. Register writes call AdvanceTo
// first, since wraps not booked by then are lost.
void SystemControl::SysTickRestart(uint64_t now, uint32_t value)
{
  systCvr_ = value & 0xFFFFFF;
  systAnchor_ = now;
  systEventsDone_ = 0;
}

uint64_t SystemControl::AdvanceTo(uint64_t now)
{
  uint64_t events = SysTickEvents(now);
  // Only wraps not yet booked have an effect, and several at once set the flag and the pending bit
  // just once, as a pending bit cannot count.
  if (events > systEventsDone_) {
    systCountFlag_ = true;
    if (systCsr_ & kSystTickInt)
      SetPending(kExcSysTick);
    systEventsDone_ = events;
  }
  if (!(systCsr_ & kSystEnable) || (systCvr_ == 0 && systRvr_ == 0) ||
      (systRvr_ == 0 && systEventsDone_ > 0))
    return UINT64_MAX;
  // Returns the cycle of the next wrap, so the caller knows when to come back. With anchor 1000,
  // CVR 0, RVR 99 and two events done this is 1000 + 100 + 2 * 100 = 1300. UINT64_MAX above means
  // no wrap is to come.
  uint64_t first = systCvr_ != 0 ? systCvr_ : uint64_t{systRvr_} + 1;
  return systAnchor_ + first + systEventsDone_ * (uint64_t{systRvr_} + 1);
}

// ---- Registers ----

uint32_t SystemControl::Read(uint32_t offset, unsigned size, uint64_t now, int currentException)
{
  // The whole word is read whatever the size, so even a byte read of SYST_CSR clears COUNTFLAG.
  uint32_t word = ReadWord(offset & ~3u, now, currentException);
  return SubWord(word, offset, size);
}

void SystemControl::Write(uint32_t offset, unsigned size, uint32_t value, uint64_t now)
{
  // Moves the value to its place in the word and marks the bytes written. Writing byte 0x80 to
  // 0xD23 becomes value 0x80000000 with mask 0xFF000000 at 0xD20, which sets the SysTick priority
  // and leaves its neighbours alone.
  uint32_t shift = (offset & 3) * 8;
  uint32_t byteMask = size >= 4 ? 0xFFFFFFFFu : (((1u << (size * 8)) - 1) << shift);
  WriteWord(offset & ~3u, (value << shift) & byteMask, byteMask, now);
}

uint32_t SystemControl::ReadWord(uint32_t offset, uint64_t now, int currentException)
{
  auto irqBits = [&](const std::vector<bool>& bits, uint32_t base) {
    uint32_t word = 0;
    // Each word holds 32 interrupts: offset 0x104 with base 0x100 starts at interrupt 32. Bits
    // past the device's last interrupt read as 0.
    int first = kExcIrq0 + static_cast<int>((offset - base) / 4 * 32);
    for (int i = 0; i < 32; ++i)
      if (first + i < NumExceptions() && bits[static_cast<size_t>(first + i)])
        word |= 1u << i;
    return word;
  };
  if (offset >= 0x100 && offset < 0x140)
    return irqBits(enabled_, 0x100);
  if (offset >= 0x180 && offset < 0x1C0)
    return irqBits(enabled_, 0x180);
  if (offset >= 0x200 && offset < 0x240)
    return irqBits(pending_, 0x200);
  if (offset >= 0x280 && offset < 0x2C0)
    return irqBits(pending_, 0x280);
  if (offset >= 0x300 && offset < 0x340)
    return irqBits(active_, 0x300);
  if (offset >= 0x400 && offset < 0x5F0) {
    uint32_t word = 0;
    for (uint32_t i = 0; i < 4; ++i) {
      int exc = kExcIrq0 + static_cast<int>(offset - 0x400 + i);
      if (exc < NumExceptions())
        word |= uint32_t{priority_[static_cast<size_t>(exc)]} << (8 * i);
    }
    return word;
  }
  if (offset >= 0xD18 && offset < 0xD24) {
    uint32_t word = 0;
    for (uint32_t i = 0; i < 4; ++i) {
      // The system priority bytes start at exception 4, so 0xD18 is MemManage and 0xD23 is
      // exception 15, SysTick.
      int exc = static_cast<int>(offset - 0xD18 + i) + 4;
      if (exc >= kExcMemManage && exc < kExcIrq0)
        word |= uint32_t{priority_[static_cast<size_t>(exc)]} << (8 * i);
    }
    return word;
  }
  switch (offset) {
    // The number of 32-interrupt groups less one: 40 interrupts give 71 / 32 - 1 = 1.
    case 0x004: return static_cast<uint32_t>((numIrq_ + 31) / 32 - 1);
    case 0x008: return actlr_;
    case 0x010: {
      // Wraps up to this cycle are booked first so that COUNTFLAG is current; the read then clears
      // it.
      AdvanceTo(now);
      uint32_t csr = systCsr_ | (systCountFlag_ ? kSystCountFlag : 0);
      systCountFlag_ = false;
      return csr;
    }
    case 0x014: return systRvr_;
    case 0x018: return SysTickValue(now);
    case 0x01C: return systCalib_;
    case 0xD00: return core_.cpuid;
    case 0xD04: {
      uint32_t icsr = static_cast<uint32_t>(currentException) & 0x1FF;
      if (ActiveCount() <= 1)
        icsr |= 1u << 11;  // RETTOBASE
      // VECTPENDING ignores the priority masks, unlike ExceptionToTake, so firmware can see an
      // interrupt that PRIMASK is holding back.
      int best = 0;
      for (int e = 2; e < NumExceptions(); ++e)
        if (pending_[static_cast<size_t>(e)] && Enabled(e) &&
            (best == 0 || GroupPriority(e) < GroupPriority(best)))
          best = e;
      icsr |= static_cast<uint32_t>(best) << 12;
      for (int e = kExcIrq0; e < NumExceptions(); ++e)
        if (pending_[static_cast<size_t>(e)])
          icsr |= 1u << 22;  // ISRPENDING
      if (pending_[kExcSysTick])
        icsr |= 1u << 26;
      if (pending_[kExcPendSv])
        icsr |= 1u << 28;
      if (pending_[kExcNmi])
        icsr |= 1u << 31;
      return icsr;
    }
    case 0xD08: return vtor_;
    // The upper half reads as 0xFA05, which differs from the key 0x05FA a write needs.
    case 0xD0C: return 0xFA050000u | (aircrPrigroup_ << 8);
    case 0xD10: return scr_;
    case 0xD14: return ccr_;
    case 0xD24: {
      uint32_t shcsr = shcsrEnables_;
      // Pairs of exception number and SHCSR bit.
      const int act[][2] = {{kExcMemManage, 0}, {kExcBusFault, 1}, {kExcUsageFault, 3}, {kExcSvc, 7},
                            {kExcDebugMon, 8}, {kExcPendSv, 10}, {kExcSysTick, 11}};
      for (const auto& a : act)
        if (active_[static_cast<size_t>(a[0])])
          shcsr |= 1u << a[1];
      const int pend[][2] = {{kExcUsageFault, 12}, {kExcMemManage, 13}, {kExcBusFault, 14}, {kExcSvc, 15}};
      for (const auto& p : pend)
        if (pending_[static_cast<size_t>(p[0])])
          shcsr |= 1u << p[1];
      return shcsr;
    }
    case 0xD28: return cfsr_;
    case 0xD2C: return hfsr_;
    case 0xD30: return dfsr_;
    case 0xD34: return mmfar_;
    case 0xD38: return bfar_;
    case 0xD3C: return afsr_;
    case 0xD88: return cpacr_;
    case 0xDF0: return 0x00010001u;  // C_DEBUGEN: a debugger is attached; S_REGRDY
    case 0xDFC: return demcr_;
    case 0xF34: return fpccr_;
    case 0xF38: return fpcar_;
    case 0xF3C: return fpdscr_;
    default: return 0;
  }
}

void SystemControl::WriteIrqBits(uint32_t offset, uint32_t value, std::vector<bool>* bits, bool set)
{
  // A one sets or clears its interrupt and a zero leaves it alone. Bytes outside the access arrive
  // as zeros, so a narrow write touches only its own interrupts.
  int first = kExcIrq0 + static_cast<int>(offset * 8);
  for (int i = 0; i < 32; ++i)
    if ((value & (1u << i)) && first + i < NumExceptions())
      (*bits)[static_cast<size_t>(first + i)] = set;
}

void SystemControl::WriteWord(uint32_t offset, uint32_t value, uint32_t byteMask, uint64_t now)
{
  auto merge = [&](uint32_t old) { return (old & ~byteMask) | (value & byteMask); };
  if (offset >= 0x100 && offset < 0x140)
    return WriteIrqBits(offset - 0x100, value, &enabled_, true);
  if (offset >= 0x180 && offset < 0x1C0)
    return WriteIrqBits(offset - 0x180, value, &enabled_, false);
  if (offset >= 0x200 && offset < 0x240)
    return WriteIrqBits(offset - 0x200, value, &pending_, true);
  if (offset >= 0x280 && offset < 0x2C0)
    return WriteIrqBits(offset - 0x280, value, &pending_, false);
  if (offset >= 0x400 && offset < 0x5F0) {
    for (uint32_t i = 0; i < 4; ++i) {
      int exc = kExcIrq0 + static_cast<int>(offset - 0x400 + i);
      if ((byteMask >> (8 * i)) & 0xFF && exc < NumExceptions())
        priority_[static_cast<size_t>(exc)] = static_cast<uint8_t>((value >> (8 * i)) & PriorityMask());
    }
    return;
  }
  if (offset >= 0xD18 && offset < 0xD24) {
    for (uint32_t i = 0; i < 4; ++i) {
      int exc = static_cast<int>(offset - 0xD18 + i) + 4;
      // Bytes of reserved exceptions are ignored, and on ARMv6-M those of the faults and the debug
      // monitor too, so their priorities stay 0.
      bool configurable = exc == kExcSvc || exc == kExcPendSv || exc == kExcSysTick ||
                          (!core_.v6m && (exc == kExcMemManage || exc == kExcBusFault ||
                                          exc == kExcUsageFault || exc == kExcDebugMon));
      if ((byteMask >> (8 * i)) & 0xFF && configurable)
        priority_[static_cast<size_t>(exc)] = static_cast<uint8_t>((value >> (8 * i)) & PriorityMask());
    }
    return;
  }
  switch (offset) {
    case 0x008: actlr_ = merge(actlr_); break;
    case 0x010: {
      // Wraps and count must be taken under the old setting, before the enable bit changes.
      // Switching off freezes the count and switching on resumes from it. If the timer runs on,
      // the anchor stays and a change of TICKINT does not disturb the phase.
      AdvanceTo(now);
      uint32_t current = SysTickValue(now);
      bool wasEnabled = systCsr_ & kSystEnable;
      systCsr_ = merge(systCsr_) & 0x7;
      if (!wasEnabled || !(systCsr_ & kSystEnable))
        SysTickRestart(now, current);
      break;
    }
    case 0x014: {
      // The count goes on from its present value and the new reload applies from the next wrap: at
      // count 40, writing 999 still gives 40 more cycles, then periods of 1000. Without the
      // restart, past cycles would be reckoned with the new period.
      AdvanceTo(now);
      uint32_t current = SysTickValue(now);
      systRvr_ = merge(systRvr_) & 0xFFFFFF;
      SysTickRestart(now, current);
      break;
    }
    case 0x018:
      // A wrap already due still pends SysTick, although its COUNTFLAG is cleared next.
      AdvanceTo(now);
      systCountFlag_ = false;
      SysTickRestart(now, 0);  // any write clears the counter
      break;
    case 0xD04:
      // Only ones have an effect. The clear bits are handled after the set bits, so writing both
      // leaves the exception not pending.
      if (value & (1u << 31)) pending_[kExcNmi] = true;
      if (value & (1u << 28)) pending_[kExcPendSv] = true;
      if (value & (1u << 27)) pending_[kExcPendSv] = false;
      if (value & (1u << 26)) pending_[kExcSysTick] = true;
      if (value & (1u << 25)) pending_[kExcSysTick] = false;
      break;
    case 0xD08:
      // The table address is cut to a multiple of 128: 0x20000150 becomes 0x20000100.
      if (core_.coreId != KESTREL_CORE_CORTEX_M0)  // the Cortex-M0 has no VTOR
        vtor_ = merge(vtor_) & 0xFFFFFF80u;
      break;
    case 0xD0C: {
      // Bytes not written are filled in from the read value, whose upper half is not the key. A
      // write that leaves out the key therefore changes nothing.
      uint32_t word = merge(ReadWord(0xD0C, now, 0));
      if ((word >> 16) != 0x05FA)
        break;
      if (!core_.v6m)
        aircrPrigroup_ = (word >> 8) & 7;
      if (word & 0x4)
        resetRequested_ = true;
      break;
    }
    case 0xD10: scr_ = merge(scr_) & 0x16; break;
    case 0xD14:
      if (!core_.v6m)
        ccr_ = (merge(ccr_) & 0x31B) | (core_.v8m ? 0x200 : 0);
      break;
    case 0xD24:
      // Only the enables can be written; writes to the active and pending bits are dropped.
      if (!core_.v6m)
        shcsrEnables_ = merge(shcsrEnables_) & (kShcsrMemFaultEna | kShcsrBusFaultEna | kShcsrUsgFaultEna);
      break;
    // The status registers clear the bits written as one: 0x8200 clears BFARVALID and PRECISERR
    // and keeps the rest.
    case 0xD28: cfsr_ &= ~(value & byteMask); break;
    case 0xD2C: hfsr_ &= ~(value & byteMask); break;
    case 0xD30: dfsr_ &= ~(value & byteMask); break;
    case 0xD34: mmfar_ = merge(mmfar_); break;
    case 0xD38: bfar_ = merge(bfar_); break;
    case 0xD3C: afsr_ &= ~(value & byteMask); break;
    case 0xD88: SetCpacr(merge(cpacr_)); break;
    case 0xDFC: demcr_ = merge(demcr_) & 0x010F07F1u; break;
    case 0xF00: {
      // The low nine bits name an interrupt, not an exception: 5 pends kExcIrq0 + 5. If it is not
      // enabled, it stays pending until it is.
      int exc = kExcIrq0 + static_cast<int>(value & 0x1FF);
      if (exc < NumExceptions())
        pending_[static_cast<size_t>(exc)] = true;
      break;
    }
    // Without an FPU these three registers ignore writes and keep the zeros from Reset.
    case 0xF34: if (fpu_) fpccr_ = merge(fpccr_) & 0xC00003FBu; break;
    case 0xF38: if (fpu_) fpcar_ = merge(fpcar_) & ~7u; break;
    case 0xF3C: if (fpu_) fpdscr_ = merge(fpdscr_) & 0x07C00000u; break;
    default: break;
  }
}

}  // namespace kestrel
