/*
 * Moves bytes between the host and two ring buffers in simulated RAM, described by a control block
 * that the target program places there. Read and Write take the channel's lock and then work
 * inside the target's WithMemory, where Find gives the block's address. Each copies its bytes
 * first and then advances the one offset the host owns: RdOff of the up ring, WrOff of the down
 * ring. The address found is cached and checked again at each use.
 */
#include "probe/QmxChannel.h"

#include "probe/include/KestrelQmx.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace kestrel {

namespace {

constexpr uint32_t kScanChunk = 0x10000;
constexpr uint32_t kBlockSize = sizeof(KESTREL_QMX_CONTROL_BLOCK);

static_assert(kBlockSize == 48, "the control block is 48 bytes");
static_assert(sizeof(KESTREL_QMX_ID) <= KESTREL_QMX_ID_SIZE, "the identifying text fits its field");

// Size 0 is refused first, as addr + size - 1 would then name the byte before the range. The sum
// is 64-bit, so 0xFFFFFFF0 plus 0x20 is seen to pass 4 GiB instead of wrapping.
bool IsRamRange(const SimMemory& memory, uint32_t addr, uint32_t size)
{
  return size > 0 && uint64_t{addr} + size <= 0x100000000ull && memory.IsRam(addr) && memory.IsRam(addr + size - 1);
}

// The copies and the modulo arithmetic rest on these bounds. The target program can change the
// fields at any time, so they are checked each time the block is looked up.
bool ValidRing(const SimMemory& memory, const KESTREL_QMX_RING& r)
{
  return r.Size >= 2 && r.Size <= QmxChannel::kMaxRingSize && r.WrOff < r.Size && r.RdOff < r.Size &&
         IsRamRange(memory, r.Buffer, r.Size);
}

// The control block at `addr`, if one is there.
std::optional<KESTREL_QMX_CONTROL_BLOCK> BlockAt(const SimMemory& memory, uint32_t addr)
{
  KESTREL_QMX_CONTROL_BLOCK cb;
  if (memory.Read(addr, kBlockSize, reinterpret_cast<uint8_t*>(&cb)) != kBlockSize)
    return std::nullopt;
  // The array pads the text with zeros to the full field, so a block matches only if the rest of
  // its field is zero too.
  char id[KESTREL_QMX_ID_SIZE] = KESTREL_QMX_ID;
  if (std::memcmp(cb.Id, id, sizeof id) != 0 || !ValidRing(memory, cb.Up) || !ValidRing(memory, cb.Down))
    return std::nullopt;
  return cb;
}

// Copies between the host and a ring's buffer, wrapping at its end.
void CopyOut(const SimMemory& memory, const KESTREL_QMX_RING& r, uint32_t from, char* out, uint32_t n)
{
  // With Size 16, from 12 and n 6, first is 4: four bytes from offset 12, then two from the start.
  // Without a wrap the second copy has length 0.
  uint32_t first = std::min(n, r.Size - from);
  memory.Read(r.Buffer + from, first, reinterpret_cast<uint8_t*>(out));
  memory.Read(r.Buffer, n - first, reinterpret_cast<uint8_t*>(out + first));
}

void CopyIn(SimMemory& memory, const KESTREL_QMX_RING& r, uint32_t to, const char* in, uint32_t n)
{
  uint32_t first = std::min(n, r.Size - to);
  memory.Write(r.Buffer + to, first, reinterpret_cast<const uint8_t*>(in));
  memory.Write(r.Buffer, n - first, reinterpret_cast<const uint8_t*>(in + first));
}

void WriteWord(SimMemory& memory, uint32_t addr, uint32_t value)
{
  memory.Write(addr, 4, reinterpret_cast<const uint8_t*>(&value));
}

}  // namespace

void QmxChannel::SetAddress(uint32_t addr)
{
  std::lock_guard<std::mutex> lk(mutex_);
  address_ = addr;
  // Find tries the cached block before address_, so an old block that still holds would otherwise
  // win over the new address.
  found_.reset();
}

void QmxChannel::SetRanges(std::vector<std::pair<uint32_t, uint32_t>> ranges)
{
  std::lock_guard<std::mutex> lk(mutex_);
  ranges_ = std::move(ranges);
  found_.reset();
}

bool QmxChannel::Start()
{
  std::lock_guard<std::mutex> lk(mutex_);
  if (!address_ && ranges_.empty())
    return false;
  started_ = true;
  found_.reset();
  return true;
}

void QmxChannel::Stop()
{
  std::lock_guard<std::mutex> lk(mutex_);
  // The address and ranges stay, so Start can follow without setting them again.
  started_ = false;
}

void QmxChannel::Reset()
{
  std::lock_guard<std::mutex> lk(mutex_);
  started_ = false;
  address_.reset();
  ranges_.clear();
  found_.reset();
}

// Call with mutex_ held. The cached block is tried first, then the given address, then the ranges.
// A result has just passed BlockAt, which is why the callers dereference a second lookup
// unchecked.
std::optional<uint32_t> QmxChannel::Find(const SimMemory& memory)
{
  if (found_ && BlockAt(memory, *found_))
    return found_;
  found_.reset();
  if (address_ && BlockAt(memory, *address_))
    return found_ = *address_;
  // Word-aligned candidates in each range, read a chunk at a time.
  std::vector<uint8_t> chunk;
  for (const auto& [start, size] : ranges_) {
    uint64_t end = std::min<uint64_t>(uint64_t{start} + size, 0x100000000ull);
    for (uint64_t at = (uint64_t{start} + 3) & ~3ull; at + kBlockSize <= end; at += kScanChunk) {
      // Reads one block size more than the step, so an identifier that begins near the end of a
      // chunk is still whole in the buffer. Candidates from kScanChunk on are left to the next
      // chunk.
      uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(kScanChunk + kBlockSize, end - at));
      chunk.resize(want);
      uint32_t got = memory.Read(static_cast<uint32_t>(at), want, chunk.data());
      for (uint32_t off = 0; off + KESTREL_QMX_ID_SIZE <= got && off < kScanChunk; off += 4) {
        if (chunk[off] != KESTREL_QMX_ID[0])
          continue;
        uint32_t addr = static_cast<uint32_t>(at + off);
        if (BlockAt(memory, addr))
          return found_ = addr;
      }
    }
  }
  return std::nullopt;
}

int QmxChannel::Read(SimTarget& target, uint32_t buffer, char* out, uint32_t n)
{
  std::lock_guard<std::mutex> lk(mutex_);
  if (!started_ || buffer != 0 || !out)
    return -1;
  return target.WithMemory([&](SimMemory& memory) {
    std::optional<uint32_t> at = Find(memory);
    // A block that is not there yet counts as no bytes moved, not as an error, so a caller can
    // keep polling.
    if (!at)
      return 0;
    KESTREL_QMX_RING up = BlockAt(memory, *at)->Up;
    // Size 16, WrOff 3, RdOff 14 gives (3 + 16 - 14) % 16 = 5 bytes held. Equal offsets mean
    // empty.
    uint32_t held = (up.WrOff + up.Size - up.RdOff) % up.Size;
    uint32_t k = std::min(n, held);
    CopyOut(memory, up, up.RdOff, out, k);
    // Comes after the copy, since moving RdOff hands the space back to the program.
    WriteWord(memory, *at + offsetof(KESTREL_QMX_CONTROL_BLOCK, Up.RdOff), (up.RdOff + k) % up.Size);
    return static_cast<int>(k);
  });
}

int QmxChannel::Write(SimTarget& target, uint32_t buffer, const char* in, uint32_t n)
{
  std::lock_guard<std::mutex> lk(mutex_);
  if (!started_ || buffer != 0 || !in)
    return -1;
  return target.WithMemory([&](SimMemory& memory) {
    std::optional<uint32_t> at = Find(memory);
    if (!at)
      return 0;
    KESTREL_QMX_RING down = BlockAt(memory, *at)->Down;
    // One slot stays unused, or a full ring would look empty. Size 16 with 5 bytes held leaves 10
    // free.
    uint32_t free = down.Size - 1 - (down.WrOff + down.Size - down.RdOff) % down.Size;
    uint32_t k = std::min(n, free);
    CopyIn(memory, down, down.WrOff, in, k);
    // Comes after the copy, so the program is not shown bytes that are not there yet.
    WriteWord(memory, *at + offsetof(KESTREL_QMX_CONTROL_BLOCK, Down.WrOff), (down.WrOff + k) % down.Size);
    return static_cast<int>(k);
  });
}

}  // namespace kestrel
