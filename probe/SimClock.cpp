/*
 * Keeps simulated time as a cycle count and converts it to nanoseconds or to moments of the wall
 * clock. since_ and sinceCycles_ pair a wall time with a cycle, and WallTimeOf measures from that
 * pair.
 */
#include "probe/SimClock.h"

namespace kestrel {

namespace {

constexpr uint64_t kNsPerSecond = 1000000000u;

uint64_t MulDiv(uint64_t a, uint64_t b, uint64_t c)
{
  // In 64 bits, cycles times 10^9 would overflow after about 1.8 * 10^10 cycles, some 92 seconds
  // at 200 MHz.
  return static_cast<uint64_t>(static_cast<unsigned __int128>(a) * b / c);
}

uint64_t MulDivUp(uint64_t a, uint64_t b, uint64_t c)
{
  // Rounds up: at 100 MHz, 1 ns gives cycle 1, as cycle 0 would be too early.
  return static_cast<uint64_t>((static_cast<unsigned __int128>(a) * b + c - 1) / c);
}

}  // namespace

void SimClock::SetUnpaced(bool unpaced)
{
  unpaced_ = unpaced;
  // Paced from here on: in step with the wall clock from now.
  since_ = Clock::now();
  sinceCycles_ = NowCycles();
}

void SimClock::Start()
{
  if (!running_) {
    since_ = Clock::now();
    sinceCycles_ = NowCycles();
    running_ = true;
  }
}

uint64_t SimClock::ExecutedAt(uint64_t cycle) const
{
  if (cycle == kNever)
    return kNever;
  return cycle > base_ ? cycle - base_ : 0;
}

void SimClock::JumpTo(uint64_t cycle)
{
  // base_ takes the jump, so executed_ still counts instructions only. An earlier cycle is
  // ignored.
  if (cycle != kNever && cycle > NowCycles())
    base_ = cycle - executed_;
}

SimClock::Clock::time_point SimClock::WallTimeOf(uint64_t cycle) const
{
  if (!running_ || cycle == kNever)
    return Clock::time_point::max();
  if (unpaced_)
    return Clock::time_point::min();
  uint64_t ahead = cycle > sinceCycles_ ? MulDivUp(cycle - sinceCycles_, kNsPerSecond, hz_) : 0;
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
