// Register access of a fake probe, exported from the test executable under
// the probe library's names so that the plug-in finds it in the process.
#pragma once

#include "probe/include/KestrelRegisters.h"

#include <cstdint>
#include <map>
#include <string>

namespace tarsus::test {

struct FakeProbe {
  uint64_t regs[KREG_COUNT] = {};
  bool present[KREG_COUNT] = {};
  std::map<std::string, uint64_t> cpRegs;   // by upper-case name
  std::map<uint32_t, std::string> coreNames;
  bool connected = true;

  // A connected Cortex-M4F-like core with every register present and zero.
  static FakeProbe& Reset();
  static FakeProbe& Get();
};

}  // namespace tarsus::test
