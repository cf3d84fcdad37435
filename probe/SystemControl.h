// The simulated core's system control space: NVIC, SCB and SysTick
// registers, and the exception priority rules of the M profile. Unicorn has
// no exception model for M-profile cores; SimCpu performs entry and return.
// Time is in core clock cycles of simulated time.
#pragma once

#include "probe/DeviceDatabase.h"

#include <cstdint>
#include <vector>

namespace kestrel {

enum Exception : int {
  kExcReset = 1,
  kExcNmi = 2,
  kExcHardFault = 3,
  kExcMemManage = 4,
  kExcBusFault = 5,
  kExcUsageFault = 6,
  kExcSvc = 11,
  kExcDebugMon = 12,
  kExcPendSv = 14,
  kExcSysTick = 15,
  kExcIrq0 = 16,
};

// Fault causes, each with its status bit.
enum class Fault {
  UndefInstr,   // UFSR.UNDEFINSTR
  InvState,     // UFSR.INVSTATE
  InvPc,        // UFSR.INVPC
  NoCp,         // UFSR.NOCP
  Unaligned,    // UFSR.UNALIGNED
  IBusErr,      // BFSR.IBUSERR
  PreciseErr,   // BFSR.PRECISERR with BFAR
  StkErr,       // BFSR.STKERR
  UnstkErr,     // BFSR.UNSTKERR
};

// The special-purpose registers that set the execution priority.
struct PriorityMasks {
  bool primask = false;
  uint8_t basepri = 0;
  bool faultmask = false;
};

class SystemControl {
 public:
  static constexpr uint32_t kBase = 0xE000E000;
  static constexpr uint32_t kSize = 0x1000;
  static constexpr uint32_t kDemcrTrcEna = 1u << 24;

  void Configure(const DeviceDesc& device, const CoreTraits& core);
  void Reset(uint64_t now);

  // Register access at an offset from kBase; `size` is 1, 2 or 4.
  uint32_t Read(uint32_t offset, unsigned size, uint64_t now, int currentException);
  void Write(uint32_t offset, unsigned size, uint32_t value, uint64_t now);

  // Processes SysTick wraps up to `now`; the cycle of the next wrap after
  // it, or UINT64_MAX when the timer does not run.
  uint64_t AdvanceTo(uint64_t now);

  int NumExceptions() const { return static_cast<int>(pending_.size()); }
  void SetPending(int exc);
  bool AnyPending() const;
  // Execution priority of the core (256 in thread mode without masking).
  int ExecutionPriority(const PriorityMasks& masks) const;
  // The pending exception that preempts now, or 0.
  int ExceptionToTake(const PriorityMasks& masks) const;
  void Activate(int exc);
  // Deactivates `exc`; false when it was not active (an invalid return).
  bool Deactivate(int exc);
  bool IsActive(int exc) const;
  int ActiveCount() const;

  // Records the fault's status bits and says which exception handles it,
  // or 0 when the core locks up (a fault at priority -1 or below).
  int RaiseFault(Fault fault, uint32_t address, const PriorityMasks& masks);

  uint32_t Vtor() const { return vtor_; }
  uint32_t Cpacr() const { return cpacr_; }
  void SetCpacr(uint32_t value);
  bool FpAccessEnabled() const { return ((cpacr_ >> 20) & 0xF) == 0xF || ((cpacr_ >> 20) & 0x5) == 0x5; }
  bool StackAlign8() const { return (ccr_ & 0x200) != 0; }
  bool SleepOnExit() const { return (scr_ & 0x2) != 0; }
  // DEMCR.TRCENA: the trace units (ITM) work.
  bool TraceEnabled() const { return (demcr_ & kDemcrTrcEna) != 0; }
  void EnableTrace() { demcr_ |= kDemcrTrcEna; }
  // Set by a write of AIRCR.SYSRESETREQ; cleared by the caller.
  bool TakeResetRequest();

 private:
  int GroupPriority(int exc) const;
  int Priority(int exc) const;
  uint8_t PriorityMask() const { return static_cast<uint8_t>(0xFF << (8 - priorityBits_)); }
  bool Enabled(int exc) const;
  uint32_t ReadWord(uint32_t offset, uint64_t now, int currentException);
  void WriteWord(uint32_t offset, uint32_t value, uint32_t byteMask, uint64_t now);
  void WriteIrqBits(uint32_t offset, uint32_t value, std::vector<bool>* bits, bool set);

  // SysTick
  uint32_t SysTickValue(uint64_t now) const;
  uint64_t SysTickEvents(uint64_t now) const;
  void SysTickRestart(uint64_t now, uint32_t value);

  CoreTraits core_{};
  bool fpu_ = false;
  int numIrq_ = 0;
  int priorityBits_ = 8;

  std::vector<bool> pending_, active_, enabled_;
  std::vector<uint8_t> priority_;  // per exception number; system handlers too

  uint32_t vtor_ = 0, vtorReset_ = 0;
  uint32_t aircrPrigroup_ = 0;
  uint32_t scr_ = 0, ccr_ = 0, cpacr_ = 0, actlr_ = 0;
  uint32_t shcsrEnables_ = 0;
  uint32_t cfsr_ = 0, hfsr_ = 0, dfsr_ = 0, mmfar_ = 0, bfar_ = 0, afsr_ = 0;
  uint32_t demcr_ = 0, fpccr_ = 0, fpcar_ = 0, fpdscr_ = 0;
  bool resetRequested_ = false;

  uint32_t systCsr_ = 0, systRvr_ = 0, systCvr_ = 0;
  uint64_t systAnchor_ = 0;      // cycle at which the counter held systCvr_
  uint64_t systEventsDone_ = 0;  // wraps already turned into pending/COUNTFLAG
  bool systCountFlag_ = false;
  uint32_t systCalib_ = 0;
};

}  // namespace kestrel
