/*
 * Samples chosen memory blocks at a fixed period and keeps the results in a ring of equally sized
 * records. Start checks the blocks and lays out the ring, AdvanceTo takes the samples that have
 * come due, and Read hands out whole records, oldest first, and frees their slots. A record is a
 * 4-byte time in microseconds followed by the blocks in the order given. If the reader falls
 * behind, the oldest records are lost.
 */
#include "probe/HighSpeedSampler.h"

#include <algorithm>
#include <cstring>

namespace kestrel {

int HighSpeedSampler::Start(const KESTREL_HSS_MEM_BLOCK* blocks, int count, uint32_t periodUs, uint64_t nowNs,
                            const SimMemory& memory, std::string* why)
{
  if (!blocks || count <= 0) {
    *why = "no memory blocks given";
    return -1;
  }
  if (count > kMaxBlocks) {
    *why = "at most " + std::to_string(kMaxBlocks) + " memory blocks can be sampled";
    return -3;
  }
  std::vector<std::pair<uint32_t, uint32_t>> list;
  // The 4 bytes are the time stamp: blocks of 4 and 8 bytes make a record of 16. The limit is
  // tested before the buffer is resized, so a huge block size is refused without allocating it.
  uint64_t size = 4;
  std::vector<uint8_t> probe;
  for (int i = 0; i < count; ++i) {
    uint32_t addr = blocks[i].Addr, n = blocks[i].NumBytes;
    size += n;
    if (size > kMaxRecord) {
      *why = "the sampled blocks exceed " + std::to_string(kMaxRecord) + " bytes per sample";
      return -2;
    }
    probe.resize(n);
    if (n == 0 || memory.Read(addr, n, probe.data()) != n) {
      *why = "memory block " + std::to_string(i) + " is empty or not mapped";
      return -1;
    }
    list.emplace_back(addr, n);
  }
  // Members change only after every block has passed, so a failed Start leaves earlier sampling
  // and its records intact.
  blocks_ = std::move(list);
  recordSize_ = static_cast<uint32_t>(size);
  slots_ = kBufferBytes / recordSize_;
  ring_.assign(slots_ * recordSize_, 0);
  oldest_ = held_ = 0;
  periodNs_ = uint64_t{std::max<uint32_t>(periodUs, 1)} * 1000;
  // The first sample falls on the next multiple of the period after now: with a 1000 microsecond
  // period, 2.5 ms gives 3 ms, and exactly 3 ms gives 4 ms.
  nextNs_ = (nowNs / periodNs_ + 1) * periodNs_;
  return 0;
}

void HighSpeedSampler::AdvanceTo(uint64_t nowNs, const SimMemory& memory)
{
  // After a long step each missed instant gets its own record and stamp, but all of them show
  // memory as it is now, so the caller should advance in steps no longer than the period.
  while (periodNs_ && nextNs_ <= nowNs) {
    Take(nextNs_, memory);
    nextNs_ += periodNs_;
  }
}

void HighSpeedSampler::Take(uint64_t instantNs, const SimMemory& memory)
{
  if (held_ == slots_) {  // full: the oldest record goes
    oldest_ = (oldest_ + 1) % slots_;
    --held_;
  }
  uint8_t* record = ring_.data() + ((oldest_ + held_) % slots_) * recordSize_;
  uint32_t stamp = static_cast<uint32_t>(instantNs / 1000);
  std::memcpy(record, &stamp, 4);  // the target and the host are little-endian
  uint8_t* at = record + 4;
  for (const auto& [addr, n] : blocks_) {
    uint32_t done = memory.Read(addr, n, at);
    // A block that is no longer fully readable is filled up with zeros, which keeps the later
    // blocks at their fixed offsets.
    std::memset(at + done, 0, n - done);
    at += n;
  }
  ++held_;
}

uint32_t HighSpeedSampler::Read(uint8_t* out, uint32_t size)
{
  if (!recordSize_)
    return 0;
  // Only whole records are copied: 40 bytes of room with 16-byte records gives 2 records, and 32
  // is returned.
  size_t n = std::min<size_t>(held_, size / recordSize_);
  for (size_t i = 0; i < n; ++i) {
    std::memcpy(out + i * recordSize_, ring_.data() + oldest_ * recordSize_, recordSize_);
    oldest_ = (oldest_ + 1) % slots_;
  }
  held_ -= n;
  return static_cast<uint32_t>(n * recordSize_);
}

}  // namespace kestrel
