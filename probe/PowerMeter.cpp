/*
 * Derives current samples from the time the core spent awake. busyNs_ holds the awake time up to
 * lastNs_ and BusyAt extends it to a later instant, so a sample needs only the difference from the
 * previous one. Setup must choose a rate before Start can succeed.
 */
#include "probe/PowerMeter.h"

#include "probe/include/KestrelSimulation.h"

#include <algorithm>
#include <iterator>

namespace kestrel {

namespace {

constexpr uint32_t kRates[] = {1000, 2000, 4000, 5000, 10000, 20000, 25000, 50000, 100000};

}  // namespace

int PowerMeter::Setup(uint32_t channelMask, uint32_t hz, bool microAmps)
{
  if (channelMask == 0 || (channelMask & ~kChannelMask) || hz < kRates[0])
    return -1;
  // The range check above ensures that a predecessor exists: 12000 finds 20000 and steps back to
  // 10000.
  chosenHz_ = *std::prev(std::upper_bound(std::begin(kRates), std::end(kRates), hz));
  microAmps_ = microAmps;
  return static_cast<int>(chosenHz_);
}

int PowerMeter::Start(uint64_t nowNs)
{
  if (!chosenHz_)
    return -1;
  periodNs_ = 1000000000u / chosenHz_;
  // The first multiple strictly after now: with a 1 ms period, a start at 2.5 ms samples at 3 ms.
  nextNs_ = (nowNs / periodNs_ + 1) * periodNs_;
  prevNs_ = nowNs;
  prevBusy_ = BusyAt(nowNs);
  return 0;
}

void PowerMeter::SetSleeping(bool sleeping, uint64_t nowNs)
{
  if (sleeping == sleeping_)
    return;
  // Samples due by now must use the old state, and the awake time must be banked before sleeping_
  // changes, because BusyAt reads it.
  AdvanceTo(nowNs);
  busyNs_ = BusyAt(nowNs);
  lastNs_ = std::max(lastNs_, nowNs);
  sleeping_ = sleeping;
}

void PowerMeter::AdvanceTo(uint64_t nowNs)
{
  while (periodNs_ && nextNs_ <= nowNs) {
    uint64_t busy = BusyAt(nextNs_);
    uint64_t span = nextNs_ - prevNs_;
    uint64_t run = span ? uint64_t{KESTREL_SIM_RUN_CURRENT_UA} * (busy - prevBusy_) / span : 0;
    uint64_t current = supply_ ? KESTREL_SIM_SLEEP_CURRENT_UA + run : 0;
    if (!microAmps_)
      current /= 1000;
    if (samples_.size() == kMaxSamples)
      samples_.pop_front();
    samples_.push_back((current << 32) | static_cast<uint32_t>(nextNs_ / 1000));
    prevNs_ = nextNs_;
    prevBusy_ = busy;
    nextNs_ += periodNs_;
  }
}

uint32_t PowerMeter::Read(uint64_t* out, uint32_t n)
{
  uint32_t k = static_cast<uint32_t>(std::min<size_t>(n, samples_.size()));
  std::copy_n(samples_.begin(), k, out);
  samples_.erase(samples_.begin(), samples_.begin() + k);
  return k;
}

}  // namespace kestrel
