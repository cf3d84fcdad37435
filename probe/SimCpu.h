// The simulated core's registers and its exception entry and return, done
// by hand on a Unicorn engine (Unicorn has no M-profile exception model):
// hardware stack frames with and without floating-point state, EXC_RETURN,
// escalation of faults and lockup.
#pragma once

#include "probe/DeviceDatabase.h"
#include "probe/SimMemory.h"
#include "probe/SystemControl.h"

#include <cstdint>

namespace kestrel {

// CONTROL.FPCA: the floating-point context is active.
constexpr uint32_t kControlFpca = 1u << 2;

// Told of every exception entry and return the core takes.
class ExceptionObserver {
 public:
  virtual ~ExceptionObserver() = default;
  virtual void OnExceptionEntry() = 0;
  virtual void OnExceptionReturn() = 0;
};

class SimCpu {
 public:
  void SetObserver(ExceptionObserver* observer) { observer_ = observer; }
  void Attach(uc_engine* uc, SimMemory* memory, SystemControl* scs, const DeviceDesc& device,
              const CoreTraits& core);

  uint32_t Pc() const;
  void SetPc(uint32_t pc);
  uint32_t Xpsr() const;
  uint32_t Control() const;
  void SetControl(uint32_t control);
  // IPSR: the active exception, 0 in thread mode.
  int CurrentException() const { return static_cast<int>(Xpsr() & 0x1FF); }
  bool InItBlock() const { return (Xpsr() & 0x0600FC00u) != 0; }
  PriorityMasks Masks() const;
  bool HasFpu() const { return fpu_; }

  // Registers by the probe's numbering (KESTREL_CM_REG); false for a
  // register the core does not have.
  bool ReadReg(uint32_t index, uint64_t* value) const;
  bool WriteReg(uint32_t index, uint64_t value);

  // Core registers as after a reset, SP and PC from the vector table.
  void Reset();

  // Takes exception `exc` returning to `returnAddress`; false when the core
  // locks up (its stack or vector table cannot be used).
  bool EnterException(int exc, uint32_t returnAddress);
  // Exception return through `excReturn`; false on lockup.
  bool ReturnFromException(uint32_t excReturn);
  // Records a fault and enters its handler; false on lockup.
  bool TakeFault(Fault fault, uint32_t address, uint32_t returnAddress);

 private:
  uint32_t Get(int reg) const;
  void Set(int reg, uint32_t value);
  bool EnterException(int exc, uint32_t returnAddress, int depth);
  bool TakeFault(Fault fault, uint32_t address, uint32_t returnAddress, int depth);

  uc_engine* uc_ = nullptr;
  ExceptionObserver* observer_ = nullptr;
  SimMemory* memory_ = nullptr;
  SystemControl* scs_ = nullptr;
  CoreTraits core_{};
  bool fpu_ = false;
  uint32_t bootAddr_ = 0;
  uint32_t msplim_ = 0, psplim_ = 0;  // kept for the debugger; not enforced
};

}  // namespace kestrel
