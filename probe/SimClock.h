// Simulated time of a target. Paced (the default): it follows the wall clock
// while the core runs and stands still while it is halted. Unpaced (a test
// hook): every instruction run takes one cycle, so stamps and sample
// periods are exact; a sleeping core jumps to its next timer event.
// Used under the target's lock only.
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

  uint64_t NowNs() const;
  uint64_t NowCycles() const;

  // Paced: the wall clock counts while the core runs.
  void Start();
  void Stop();
  // A single step: one cycle in paced time (unpaced, the instruction counts).
  void AddStepCycle();

  // Instructions run; the per-instruction hook counts them while counting.
  void Tick() { ++executed_; }
  uint64_t Executed() const { return executed_; }
  // Unpaced: the instruction count at which the clock reaches `cycle`.
  uint64_t ExecutedAt(uint64_t cycle) const;
  // Unpaced: a sleeping core's time jumps forward to `cycle`.
  void JumpTo(uint64_t cycle);

  // Paced: when the wall clock reaches `cycle` (max when it does not run).
  Clock::time_point WallTimeOf(uint64_t cycle) const;

  uint64_t CyclesToNs(uint64_t cycles) const;
  // The first cycle at or after `ns`.
  uint64_t CycleAtOrAfter(uint64_t ns) const;

 private:
  uint32_t hz_;
  bool unpaced_ = false;
  uint64_t simNs_ = 0;  // paced: time until the last stop
  bool running_ = false;
  Clock::time_point since_;
  uint64_t executed_ = 0;
  uint64_t base_ = 0;  // unpaced: cycles = base_ + executed_
};

}  // namespace kestrel
