// Simulated time of a target: every instruction run takes one cycle, in
// every mode, and a sleeping core's time jumps to its next timer event.
// Paced (the default), the core keeps in step with the wall clock by
// waiting whenever its time is ahead of it; the wall clock never goes into
// the time, so stamps and counts do not depend on the host's speed or load.
// Unpaced (a test hook), nothing waits. Used under the target's lock only.
#pragma once

#include <chrono>
#include <cstdint>

namespace kestrel {

class SimClock {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr uint64_t kNever = UINT64_MAX;

  explicit SimClock(uint32_t hz) : hz_(hz) {}

  uint32_t Hz() const { return hz_; }
  bool Unpaced() const { return unpaced_; }
  void SetUnpaced(bool unpaced);

  uint64_t NowNs() const { return CyclesToNs(NowCycles()); }
  uint64_t NowCycles() const { return base_ + executed_; }

  // Paced: the wall clock is followed from now on while the core runs.
  void Start();
  void Stop() { running_ = false; }

  // Instructions run; the per-instruction hook counts them.
  void Tick() { ++executed_; }
  uint64_t Executed() const { return executed_; }
  // The instruction count at which the clock reaches `cycle`.
  uint64_t ExecutedAt(uint64_t cycle) const;
  // A sleeping core's time jumps forward to `cycle`.
  void JumpTo(uint64_t cycle);

  // When the wall clock reaches `cycle`, that is until when the core waits
  // to be there: unpaced at once (min), max when the core does not run or
  // for kNever.
  Clock::time_point WallTimeOf(uint64_t cycle) const;

  uint64_t CyclesToNs(uint64_t cycles) const;
  // The first cycle at or after `ns`.
  uint64_t CycleAtOrAfter(uint64_t ns) const;

 private:
  uint32_t hz_;
  bool unpaced_ = false;
  uint64_t executed_ = 0;
  uint64_t base_ = 0;  // cycles = base_ + executed_
  // Paced: the wall clock at the last start and the cycle then.
  bool running_ = false;
  Clock::time_point since_;
  uint64_t sinceCycles_ = 0;
};

}  // namespace kestrel
