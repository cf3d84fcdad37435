// High-speed sampling: blocks of target memory read at whole multiples of a
// period in simulated time while the core runs. A raw record is the sample's
// time in microseconds (U32, little-endian, wrapping) and then every block's
// bytes in order, without padding. Used under the target's lock.
#pragma once

#include "probe/SimMemory.h"
#include "probe/include/Kestrel.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kestrel {

class HighSpeedSampler {
 public:
  static constexpr int kMaxBlocks = 511;
  static constexpr uint32_t kMaxRecord = 65536;
  static constexpr size_t kBufferBytes = 16u << 20;
  static constexpr uint64_t kNever = UINT64_MAX;

  // 0, or the library's error codes: -1 a bad request, -2 records too large
  // for the probe's buffer, -3 too many blocks.
  int Start(const KESTREL_HSS_MEM_BLOCK* blocks, int count, uint32_t periodUs, uint64_t nowNs,
            const SimMemory& memory, std::string* why);
  void Stop() { periodNs_ = 0; }
  bool Configured() const { return recordSize_ != 0; }

  // The next sample instant, kNever while stopped.
  uint64_t NextNs() const { return periodNs_ ? nextNs_ : kNever; }
  // Takes every sample due at or before `nowNs`, with memory as it is now.
  void AdvanceTo(uint64_t nowNs, const SimMemory& memory);

  // Whole records, oldest first; the bytes copied.
  uint32_t Read(uint8_t* out, uint32_t size);

 private:
  void Take(uint64_t instantNs, const SimMemory& memory);

  std::vector<std::pair<uint32_t, uint32_t>> blocks_;  // address, bytes
  uint32_t recordSize_ = 0;
  uint64_t periodNs_ = 0;
  uint64_t nextNs_ = 0;
  std::vector<uint8_t> ring_;  // whole records
  size_t slots_ = 0;
  size_t oldest_ = 0;
  size_t held_ = 0;
};

}  // namespace kestrel
