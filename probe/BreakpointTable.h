// The probe's code breakpoints and data events as records: handles, the
// implementation each breakpoint got, and the limited comparators of the
// core. SimTarget turns them into Unicorn hooks.
#pragma once

#include "probe/include/Kestrel.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kestrel {

struct CodeBreakpoint {
  uint32_t handle;
  uint32_t addr;
  uint32_t type;      // the type word of SetBPEx
  uint32_t impFlags;  // KESTREL_BP_IMP_*
};

struct DataEvent {
  uint32_t handle;
  KESTREL_DATA_EVENT event;
  uint32_t widenedMask;  // address mask widened by the access size
  uint32_t hitCount = 0;

  // Whether an access of `size` bytes at `addr` with `value` matches.
  bool Matches(uint32_t addr, unsigned size, bool write, uint32_t value) const;
};

// Where a software breakpoint would live.
enum class CodeMemory { None, Flash, Ram };

class BreakpointTable {
 public:
  void Configure(int hardwareComparators, int dataComparators, bool hardwareAnywhere);
  void Clear();

  // A handle, or 0 when refused. `memory` says where the address lies.
  uint32_t SetBreakpoint(uint32_t addr, uint32_t type, CodeMemory memory, bool softAllowed);
  bool ClearBreakpoint(uint32_t handle);
  void ClearAllBreakpoints() { breakpoints_.clear(); }
  const CodeBreakpoint* FindByAddr(uint32_t addr) const;
  const CodeBreakpoint* FindByHandle(uint32_t handle) const;
  const std::vector<CodeBreakpoint>& Breakpoints() const { return breakpoints_; }

  // A handle, or a negative KESTREL_ERR_* code.
  int SetDataEvent(const KESTREL_DATA_EVENT& event, uint32_t* handle);
  bool ClearDataEvent(uint32_t handle);
  void ClearAllDataEvents() { dataEvents_.clear(); }
  std::vector<DataEvent>& DataEvents() { return dataEvents_; }
  const std::vector<DataEvent>& DataEvents() const { return dataEvents_; }

 private:
  int HardwareInUse() const;

  int hardwareComparators_ = 0;
  int dataComparators_ = 0;
  bool hardwareAnywhere_ = false;  // ARMv8-M breakpoints cover the whole address space
  uint32_t nextHandle_ = 1;
  std::vector<CodeBreakpoint> breakpoints_;
  std::vector<DataEvent> dataEvents_;
};

}  // namespace kestrel
