// The QMX terminal channel: finds the program's control block (at the
// address given, else in the search ranges) and moves bytes through its
// rings while the target runs. The block is sought on each read and write
// until found, and sought again when it no longer holds (a reset cleared
// the RAM). Thread-safe.
#pragma once

#include "probe/SimTarget.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace kestrel {

class QmxChannel {
 public:
  static constexpr uint32_t kMaxRanges = 99;
  static constexpr uint32_t kMaxRingSize = 1u << 20;

  void SetAddress(uint32_t addr);
  void SetRanges(std::vector<std::pair<uint32_t, uint32_t>> ranges);
  // Start needs an address or a search range; false without.
  bool Start();
  void Stop();
  // Forgets everything (a new session).
  void Reset();

  // Bytes moved; -1 when the channel is not started or the buffer index is
  // not 0.
  int Read(SimTarget& target, uint32_t buffer, char* out, uint32_t n);
  int Write(SimTarget& target, uint32_t buffer, const char* in, uint32_t n);

 private:
  std::optional<uint32_t> Find(const SimMemory& memory);

  std::mutex mutex_;
  bool started_ = false;
  std::optional<uint32_t> address_;
  std::vector<std::pair<uint32_t, uint32_t>> ranges_;
  std::optional<uint32_t> found_;
};

}  // namespace kestrel
