/*
 * Builds the target's address space in the Unicorn engine from the device's regions and gives byte
 * access to it. Map must run first and leaves ranges_ sorted by start, which the binary search in
 * Find needs. Read and Write go range by range and return the bytes moved: flash is reached
 * through its host buffer, the system control space and the ITM through their ports, the rest
 * through Unicorn. Unicorn caches translated code, so writes to flash or RAM also drop the
 * translations of those bytes.
 */
#include "probe/SimMemory.h"

#include "probe/ItmUnit.h"
#include "probe/SystemControl.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kestrel {

namespace {

constexpr uint32_t kPpbStart = 0xE0000000;
constexpr uint32_t kPpbEnd = 0xE0100000;

void RemoveCache(uc_engine* uc, uint64_t begin, uint64_t end)
{
  // uc_ctl reads both bounds as 64-bit variadic arguments.
  uc_ctl_remove_cache(uc, begin, end);
}

std::string Hex(uint32_t v)
{
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

// `user` is the ScsPort pointer that MapRange registered. It passes through void*, so it must be
// registered as exactly that type for the cast back to hold; the ITM callbacks follow the same
// rule.
uint64_t ScsRead(uc_engine*, uint64_t offset, unsigned size, void* user)
{
  return static_cast<ScsPort*>(user)->ScsRead(static_cast<uint32_t>(offset), size);
}

void ScsWrite(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* user)
{
  static_cast<ScsPort*>(user)->ScsWrite(static_cast<uint32_t>(offset), size, static_cast<uint32_t>(value));
}

uint64_t ItmRead(uc_engine*, uint64_t offset, unsigned size, void* user)
{
  return static_cast<ItmPort*>(user)->ItmRead(static_cast<uint32_t>(offset), size);
}

void ItmWrite(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* user)
{
  // The final false marks an access by the running program; SimMemory::Write passes true for the
  // probe's.
  static_cast<ItmPort*>(user)->ItmWrite(static_cast<uint32_t>(offset), size, static_cast<uint32_t>(value), false);
}

}  // namespace

SimMemory::~SimMemory() = default;

// A range enters ranges_ only after the engine has accepted it, so Find does not report memory
// that failed to map.
bool SimMemory::MapRange(const Range& r, std::string* error)
{
  uc_err err = UC_ERR_OK;
  switch (r.kind) {
    case Kind::Flash:
    case Kind::FlashAlias:
      // The engine uses the host buffer directly, so an alias shows the same bytes. Without write
      // permission a store by the program faults, while the probe still writes through the
      // pointer.
      err = uc_mem_map_ptr(uc_, r.start, r.size, UC_PROT_READ | UC_PROT_EXEC, r.flash);
      break;
    case Kind::Ram:
      err = uc_mem_map(uc_, r.start, r.size, UC_PROT_ALL);
      break;
    case Kind::Peripheral:
    case Kind::PrivatePeripheral:
      err = uc_mem_map(uc_, r.start, r.size, UC_PROT_READ | UC_PROT_WRITE);
      break;
    case Kind::Scs:
      err = uc_mmio_map(uc_, r.start, r.size, ScsRead, scs_, ScsWrite, scs_);
      break;
    case Kind::Itm:
      err = uc_mmio_map(uc_, r.start, r.size, ItmRead, itm_, ItmWrite, itm_);
      break;
  }
  if (err != UC_ERR_OK) {
    *error = "cannot map memory at " + Hex(r.start) + ": " + uc_strerror(err);
    return false;
  }
  ranges_.push_back(r);
  return true;
}

bool SimMemory::Map(uc_engine* uc, const DeviceDesc& device, ScsPort* scs, ItmPort* itm, std::string* error)
{
  uc_ = uc;
  scs_ = scs;
  itm_ = itm;
  uint8_t* flash = nullptr;
  uint32_t flashSize = 0;
  // Flash gets a pass of its own because an alias needs the buffer, wherever the device lists it.
  // With several flash regions, aliases show the last one.
  for (int i = 0; i < device.numRegions; ++i) {
    const RegionDesc& d = device.regions[i];
    if (d.kind != RegionKind::Flash)
      continue;
    // Unicorn maps whole 4 KiB pages, so a region's start and size must be multiples of 4096.
    void* p = std::aligned_alloc(4096, d.size);
    if (!p) {
      *error = "out of memory for the device's flash";
      return false;
    }
    std::memset(p, 0xFF, d.size);  // erased flash
    // The engine and ranges_ hold bare pointers into this buffer, so flashBuffers_ must keep it
    // for as long as they are in use. std::free matches aligned_alloc.
    flashBuffers_.emplace_back(static_cast<uint8_t*>(p), std::free);
    flash = static_cast<uint8_t*>(p);
    flashSize = d.size;
    if (!MapRange({d.start, d.size, Kind::Flash, flash}, error))
      return false;
  }
  for (int i = 0; i < device.numRegions; ++i) {
    const RegionDesc& d = device.regions[i];
    Range r{d.start, d.size, Kind::Ram};
    if (d.kind == RegionKind::Flash)
      continue;
    if (d.kind == RegionKind::FlashAlias) {
      if (!flash)
        continue;
      // Clipped to the flash size, so that an alias cannot reach past the end of the buffer.
      r = {d.start, std::min(d.size, flashSize), Kind::FlashAlias, flash};
    } else if (d.kind == RegionKind::Peripheral) {
      r.kind = Kind::Peripheral;
    }
    if (!MapRange(r, error))
      return false;
  }
  // The private peripheral bus: the system control space and the ITM are
  // modelled, the rest (DWT, FPB, ROM table, vendor debug blocks) is plain
  // memory.
  uint32_t plainStart = kPpbStart;
  // Without an ITM, plain memory starts at the bottom of the bus instead.
  if (itm_) {
    if (!MapRange({kPpbStart, ItmUnit::kSize, Kind::Itm}, error))
      return false;
    plainStart += ItmUnit::kSize;
  }
  if (!MapRange({plainStart, SystemControl::kBase - plainStart, Kind::PrivatePeripheral}, error) ||
      !MapRange({SystemControl::kBase, SystemControl::kSize, Kind::Scs}, error) ||
      !MapRange({SystemControl::kBase + SystemControl::kSize, kPpbEnd - SystemControl::kBase - SystemControl::kSize,
                 Kind::PrivatePeripheral},
                error))
    return false;
  std::sort(ranges_.begin(), ranges_.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
  return true;
}

const SimMemory::Range* SimMemory::Find(uint32_t addr) const
{
  // Finds the first range that starts above `addr`; the one before it is the only one that can
  // hold the address.
  auto it = std::upper_bound(ranges_.begin(), ranges_.end(), addr,
                             [](uint32_t a, const Range& r) { return a < r.start; });
  if (it == ranges_.begin())
    return nullptr;
  --it;
  // Compares the distance from the start, as start + size would wrap to 0 for a range that ends at
  // 4 GiB.
  if (addr - it->start < it->size)
    return &*it;
  return nullptr;
}

std::optional<SimMemory::Kind> SimMemory::KindAt(uint32_t addr) const
{
  const Range* r = Find(addr);
  if (!r)
    return std::nullopt;
  return r->kind;
}

bool SimMemory::IsFlash(uint32_t addr) const
{
  std::optional<Kind> k = KindAt(addr);
  return k == Kind::Flash || k == Kind::FlashAlias;
}

// Stops at the first unmapped address and returns the bytes read so far, so callers compare the
// result with `n`.
uint32_t SimMemory::Read(uint32_t addr, uint32_t n, uint8_t* out) const
{
  uint32_t done = 0;
  while (done < n) {
    uint32_t a = addr + done;
    if (a < addr)
      break;  // wrapped past the top of the address space
    const Range* r = Find(a);
    if (!r)
      break;
    // Ends the chunk at the range's end. Eight bytes from 0x2000FFFC, in a range that ends at
    // 0x20010000, give a chunk of 4, and the loop looks up the next range for the rest.
    uint32_t chunk = std::min(n - done, r->size - (a - r->start));
    if (r->kind == Kind::Flash || r->kind == Kind::FlashAlias) {
      std::memcpy(out + done, r->flash + (a - r->start), chunk);
    } else if (r->kind == Kind::Scs) {
      // The port sees single-byte reads at rising offsets, even for an aligned word.
      for (uint32_t i = 0; i < chunk; ++i)
        out[done + i] = static_cast<uint8_t>(scs_->ScsRead(a + i - r->start, 1));
    } else if (r->kind == Kind::Itm) {
      for (uint32_t i = 0; i < chunk; ++i)
        out[done + i] = static_cast<uint8_t>(itm_->ItmRead(a + i - r->start, 1));
    } else if (uc_mem_read(uc_, a, out + done, chunk) != UC_ERR_OK) {
      break;
    }
    done += chunk;
  }
  return done;
}

uint32_t SimMemory::Write(uint32_t addr, uint32_t n, const uint8_t* in)
{
  uint32_t done = 0;
  while (done < n) {
    uint32_t a = addr + done;
    if (a < addr)
      break;
    const Range* r = Find(a);
    if (!r)
      break;
    uint32_t chunk = std::min(n - done, r->size - (a - r->start));
    switch (r->kind) {
      case Kind::Flash:
      case Kind::FlashAlias:
        // Bytes are stored as given, with no erase needed first. The copy bypasses the engine, so
        // the stale translations must be dropped by hand.
        std::memcpy(r->flash + (a - r->start), in + done, chunk);
        InvalidateCode(a, chunk);
        break;
      case Kind::Scs:
      case Kind::Itm: {
        uint32_t i = 0;
        while (i < chunk) {
          uint32_t off = a + i - r->start;
          uint32_t v = in[done + i];
          unsigned size = 1;
          // An aligned word goes to the port in one write, so a register gets its whole value at
          // once. Six bytes from offset 2 become two single bytes and then one word at offset 4.
          if ((off & 3) == 0 && chunk - i >= 4) {
            std::memcpy(&v, in + done + i, 4);
            size = 4;
          }
          if (r->kind == Kind::Scs)
            scs_->ScsWrite(off, size, v);
          else
            itm_->ItmWrite(off, size, v, true);  // only the probe writes here
          i += size;
        }
        break;
      }
      default:
        if (uc_mem_write(uc_, a, in + done, chunk) != UC_ERR_OK)
          return done;
        // Peripheral ranges are mapped without execute permission, so they have no translations to
        // drop.
        if (r->kind == Kind::Ram)
          InvalidateCode(a, chunk);
        break;
    }
    done += chunk;
  }
  return done;
}

// All or nothing: a value that is only partly readable gives nullopt. Read32 does the same.
std::optional<uint16_t> SimMemory::Read16(uint32_t addr) const
{
  uint16_t v;
  if (Read(addr, 2, reinterpret_cast<uint8_t*>(&v)) != 2)
    return std::nullopt;
  return v;
}

std::optional<uint32_t> SimMemory::Read32(uint32_t addr) const
{
  uint32_t v;
  if (Read(addr, 4, reinterpret_cast<uint8_t*>(&v)) != 4)
    return std::nullopt;
  return v;
}

void SimMemory::InvalidateCode(uint32_t addr, uint32_t n)
{
  const Range* r = Find(addr);
  if (!r || n == 0)
    return;
  if (r->kind != Kind::Flash && r->kind != Kind::FlashAlias) {
    // The end is computed in 64 bits, so it cannot wrap for a range at the top of the address
    // space.
    RemoveCache(uc_, addr, uint64_t{addr} + n);
    return;
  }
  // The same flash bytes may be seen at several addresses.
  uint64_t offset = addr - r->start;
  // Ranges with the same buffer pointer show the same flash. With flash at 0x08000000 and an alias
  // at 0, a write at 0x08000100 also drops the code at 0x100. An alias too short to show the
  // offset is skipped, and the end is clipped to each range.
  for (const Range& other : ranges_)
    if (other.flash == r->flash && offset < other.size)
      RemoveCache(uc_, other.start + offset, other.start + std::min<uint64_t>(offset + n, other.size));
}

// Covers the kinds mapped executable. Aliases are ranges of their own here, so no matching by
// buffer is needed.
void SimMemory::InvalidateAllCode()
{
  for (const Range& r : ranges_)
    if (r.kind == Kind::Flash || r.kind == Kind::FlashAlias || r.kind == Kind::Ram)
      RemoveCache(uc_, r.start, uint64_t{r.start} + r.size);
}

}  // namespace kestrel
