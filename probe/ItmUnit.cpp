/*
 * Holds the trace registers and one byte queue per stimulus port. A store to a port is queued only
 * while tracing, the unit, the port's enable bit and the probe's capture are all on; otherwise it
 * vanishes without an error. Copy and Drop work as a pair: Copy remembers its port, and Drop
 * removes bytes from that port. The two functions at the end work out which output speeds the core
 * clock can be divided down to.
 */
#include "probe/ItmUnit.h"

#include <algorithm>

namespace kestrel {

namespace {

constexpr uint32_t kTer = 0xE00;
constexpr uint32_t kTpr = 0xE40;
constexpr uint32_t kTcr = 0xE80;
constexpr uint32_t kLar = 0xFB0;
constexpr uint32_t kLsr = 0xFB4;
constexpr uint32_t kUnlockKey = 0xC5ACCE55;
constexpr uint32_t kItmEna = 1u << 0;
constexpr uint32_t kTcrWritable = 0x007F0F1Fu;  // BUSY (bit 23) reads 0
constexpr uint32_t kStimulusEnd = 4u * ItmUnit::kPorts;
constexpr uint32_t kMaxPrescaler = 8192;

}  // namespace

uint32_t ItmUnit::Read(uint32_t offset, unsigned size) const
{
  uint32_t word = 0;
  switch (offset & ~3u) {
    case kTer: word = ter_; break;
    case kTpr: word = tpr_; break;
    case kTcr: word = tcr_; break;
    case kLsr: word = 0x1u | (locked_ ? 0x2u : 0); break;  // present, locked
    default:
      if (offset < kStimulusEnd)
        word = 1;  // FIFOREADY
      break;
  }
  // Narrow reads pick their bytes out of the word: size 1 at offset 0xE01 gives bits 8 to 15 of
  // ter_.
  uint32_t shift = (offset & 3) * 8;
  uint32_t mask = size >= 4 ? 0xFFFFFFFFu : (1u << (size * 8)) - 1;
  return (word >> shift) & mask;
}

void ItmUnit::Write(uint32_t offset, unsigned size, uint32_t value, bool traceEnabled, bool debugger)
{
  if (offset < kStimulusEnd) {
    int port = static_cast<int>(offset / 4);
    uint32_t bit = 1u << port;
    if (!traceEnabled || !(tcr_ & kItmEna) || !(ter_ & bit) || !(captured_ & bit))
      return;
    std::deque<uint8_t>& d = data_[port];
    // A store is kept whole or dropped whole, never cut.
    if (d.size() + size > kPortLimit)
      return;  // the probe's buffer is full: the bytes are lost
    for (unsigned i = 0; i < size; ++i)
      d.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return;
  }
  if ((offset & ~3u) == kLar) {
    locked_ = value != kUnlockKey;
    return;
  }
  // Registers take whole words only; the lock itself was handled above, so a locked unit can still
  // be opened.
  if ((locked_ && !debugger) || size != 4)
    return;
  switch (offset) {
    case kTer: ter_ = value; break;
    case kTpr: tpr_ = value & 0xF; break;
    case kTcr: tcr_ = value & kTcrWritable; break;
    default: break;
  }
}

void ItmUnit::Capture(uint32_t mask)
{
  ter_ |= mask;
  tcr_ |= kItmEna;
  captured_ |= mask;
}

void ItmUnit::Release(uint32_t mask)
{
  ter_ &= ~mask;
  captured_ &= ~mask;
}

uint32_t ItmUnit::Copy(int port, uint8_t* out, uint32_t n)
{
  if (port < 0 || port >= kPorts)
    return 0;
  lastRead_ = port;
  const std::deque<uint8_t>& d = data_[port];
  uint32_t k = static_cast<uint32_t>(std::min<size_t>(n, d.size()));
  std::copy_n(d.begin(), k, out);
  return k;
}

void ItmUnit::Drop(uint32_t n)
{
  std::deque<uint8_t>& d = data_[lastRead_];
  // Asking for more than is held empties the queue.
  d.erase(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(n, d.size())));
}

void ItmUnit::DropAll()
{
  for (std::deque<uint8_t>& d : data_)
    d.clear();
}

uint32_t CompatibleSwoSpeeds(uint32_t cpuHz, uint32_t maxHz, uint32_t* out, uint32_t n)
{
  if (cpuHz == 0 || !out)
    return 0;
  // Rounds the division up so that no speed exceeds `maxHz`: 100 MHz with a limit of 30 MHz starts
  // at prescaler 4, which gives 25 MHz.
  uint32_t first = maxHz == 0 ? 1 : std::max<uint32_t>(1, (cpuHz + maxHz - 1) / maxHz);
  uint32_t k = 0;
  for (uint32_t prescaler = first; prescaler <= kMaxPrescaler && k < n; ++prescaler)
    if (cpuHz % prescaler == 0)
      out[k++] = cpuHz / prescaler;
  return k;
}

bool IsCompatibleSwoSpeed(uint32_t cpuHz, uint32_t swoHz)
{
  return cpuHz != 0 && swoHz != 0 && swoHz <= cpuHz && cpuHz % swoHz == 0 && cpuHz / swoHz <= kMaxPrescaler;
}

}  // namespace kestrel
