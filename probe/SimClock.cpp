#include "probe/SimClock.h"

namespace kestrel {

namespace {

constexpr uint64_t kNsPerSecond = 1000000000u;

uint64_t MulDiv(uint64_t a, uint64_t b, uint64_t c)
{
  return static_cast<uint64_t>(static_cast<unsigned __int128>(a) * b / c);
}

uint64_t MulDivUp(uint64_t a, uint64_t b, uint64_t c)
{
  return static_cast<uint64_t>((static_cast<unsigned __int128>(a) * b + c - 1) / c);
}

}  // namespace

void SimClock::SetUnpaced(bool unpaced)
{
  if (unpaced == unpaced_)
    return;
  if (unpaced) {
    uint64_t cycles = NowCycles();
    base_ = cycles - executed_;
  } else {
    simNs_ = NowNs();
    since_ = Clock::now();
  }
  unpaced_ = unpaced;
}

uint64_t SimClock::NowNs() const
{
  if (unpaced_)
    return MulDiv(base_ + executed_, kNsPerSecond, hz_);
  uint64_t ns = simNs_;
  if (running_)
    ns += static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - since_).count());
  return ns;
}

uint64_t SimClock::NowCycles() const
{
  if (unpaced_)
    return base_ + executed_;
  return MulDiv(NowNs(), hz_, kNsPerSecond);
}

void SimClock::Start()
{
  if (!running_) {
    since_ = Clock::now();
    running_ = true;
  }
}

void SimClock::Stop()
{
  if (running_) {
    if (!unpaced_)
      simNs_ = NowNs();
    running_ = false;
  }
}

void SimClock::AddStepCycle()
{
  if (!unpaced_)
    simNs_ += kNsPerSecond / hz_;
}

uint64_t SimClock::ExecutedAt(uint64_t cycle) const
{
  if (cycle == kNever)
    return kNever;
  return cycle > base_ ? cycle - base_ : 0;
}

void SimClock::JumpTo(uint64_t cycle)
{
  if (cycle != kNever && cycle > NowCycles())
    base_ = cycle - executed_;
}

SimClock::Clock::time_point SimClock::WallTimeOf(uint64_t cycle) const
{
  if (unpaced_ || !running_ || cycle == kNever)
    return Clock::time_point::max();
  uint64_t ns = MulDivUp(cycle, kNsPerSecond, hz_);
  int64_t ahead = ns > simNs_ ? static_cast<int64_t>(ns - simNs_) : 0;
  return since_ + std::chrono::nanoseconds(ahead);
}

uint64_t SimClock::CyclesToNs(uint64_t cycles) const
{
  return MulDiv(cycles, kNsPerSecond, hz_);
}

uint64_t SimClock::CycleAtOrAfter(uint64_t ns) const
{
  return MulDivUp(ns, hz_, kNsPerSecond);
}

}  // namespace kestrel
