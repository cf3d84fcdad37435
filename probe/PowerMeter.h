// The probe's measurement of the target's supply current, one channel. The
// model: a sleep current, plus the run current times the share of each
// sample period the core spent executing (not asleep; halted time does not
// pass). Samples are taken at whole multiples of the period in simulated
// time: {U32 time stamp in microseconds; U32 current} in one U64. Without
// the probe's supply the current is 0. Used under the target's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace kestrel {

class PowerMeter {
 public:
  static constexpr uint32_t kChannelMask = 1;
  static constexpr size_t kMaxSamples = 1u << 20;
  static constexpr uint64_t kNever = UINT64_MAX;

  // The chosen rate: the largest supported one not above `hz`; -1 for a
  // channel the probe lacks or a rate below the lowest.
  int Setup(uint32_t channelMask, uint32_t hz, bool microAmps);
  // -1 before a setup.
  int Start(uint64_t nowNs);
  void Stop() { periodNs_ = 0; }
  void Flush() { samples_.clear(); }
  bool Started() const { return periodNs_ != 0; }
  void SetSupply(bool on) { supply_ = on; }

  // The core goes to sleep or wakes up at `nowNs`.
  void SetSleeping(bool sleeping, uint64_t nowNs);

  uint64_t NextNs() const { return periodNs_ ? nextNs_ : kNever; }
  void AdvanceTo(uint64_t nowNs);
  uint32_t Read(uint64_t* out, uint32_t n);

 private:
  uint64_t BusyAt(uint64_t ns) const { return busyNs_ + (sleeping_ || ns < lastNs_ ? 0 : ns - lastNs_); }

  uint32_t chosenHz_ = 0;
  bool microAmps_ = true;
  bool supply_ = true;
  uint64_t periodNs_ = 0;
  uint64_t nextNs_ = 0;
  uint64_t prevNs_ = 0;    // the previous sample (or the start)
  uint64_t prevBusy_ = 0;
  // Time spent executing up to lastNs_.
  bool sleeping_ = false;
  uint64_t lastNs_ = 0;
  uint64_t busyNs_ = 0;
  std::deque<uint64_t> samples_;
};

}  // namespace kestrel
