// The instrumentation trace macrocell of ARMv7-M and ARMv8-M Mainline
// cores, as far as SWO output needs it: stimulus ports (which always read
// 1, ready), the trace enable, privilege and control registers and the
// software lock. Bytes written to an enabled port while the probe captures
// it are kept per port for the probe to read. Like the real unit it keeps
// its state over a system reset. Used under the target's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace kestrel {

class ItmUnit {
 public:
  static constexpr uint32_t kBase = 0xE0000000;
  static constexpr uint32_t kSize = 0x1000;
  static constexpr int kPorts = 32;
  static constexpr size_t kPortLimit = 1u << 20;  // bytes held per port

  // Register access at an offset from kBase (`size` 1, 2 or 4);
  // `traceEnabled` is DEMCR.TRCENA; the debugger's writes pass the lock.
  uint32_t Read(uint32_t offset, unsigned size) const;
  void Write(uint32_t offset, unsigned size, uint32_t value, bool traceEnabled, bool debugger);

  // The probe's side: capture the ports of `mask` (setting their enable
  // bits and ITMENA), or stop capturing them (clearing their enable bits).
  void Capture(uint32_t mask);
  void Release(uint32_t mask);
  // Copies up to `n` captured bytes of `port` without removing them; Drop
  // removes bytes of the port read last.
  uint32_t Copy(int port, uint8_t* out, uint32_t n);
  void Drop(uint32_t n);
  void DropAll();

 private:
  uint32_t ter_ = 0;
  uint32_t tpr_ = 0;
  uint32_t tcr_ = 0;
  bool locked_ = true;
  uint32_t captured_ = 0;
  int lastRead_ = 0;
  std::deque<uint8_t> data_[kPorts];
};

// SWO speeds the core clock gives through whole prescalers (1 to 8,192),
// highest first, none above `maxHz` (0: no limit); fills at most `n`.
uint32_t CompatibleSwoSpeeds(uint32_t cpuHz, uint32_t maxHz, uint32_t* out, uint32_t n);
bool IsCompatibleSwoSpeed(uint32_t cpuHz, uint32_t swoHz);

}  // namespace kestrel
