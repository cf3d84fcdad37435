// The simulated target's memory map on a Unicorn engine, and the probe's
// view of it: reads and writes of any size and alignment that stop at the
// first unmapped byte, flash programming, and dropping translated code
// that a write changes.
#pragma once

#include "probe/DeviceDatabase.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct uc_struct;
typedef struct uc_struct uc_engine;

namespace kestrel {

// The system control space is served by the target's own model.
class ScsPort {
 public:
  virtual ~ScsPort() = default;
  virtual uint32_t ScsRead(uint32_t offset, unsigned size) = 0;
  virtual void ScsWrite(uint32_t offset, unsigned size, uint32_t value) = 0;
};

// The ITM's registers, on cores that have one. The debugger's writes pass
// its software lock; the core's do not.
class ItmPort {
 public:
  virtual ~ItmPort() = default;
  virtual uint32_t ItmRead(uint32_t offset, unsigned size) = 0;
  virtual void ItmWrite(uint32_t offset, unsigned size, uint32_t value, bool debugger) = 0;
};

class SimMemory {
 public:
  enum class Kind { Flash, FlashAlias, Ram, Peripheral, PrivatePeripheral, Scs, Itm };

  SimMemory() = default;
  ~SimMemory();
  SimMemory(const SimMemory&) = delete;
  SimMemory& operator=(const SimMemory&) = delete;

  // `itm` may be null (a core without ITM: plain memory there).
  bool Map(uc_engine* uc, const DeviceDesc& device, ScsPort* scs, ItmPort* itm, std::string* error);

  // Bytes done from `addr` on, up to the first unmapped byte.
  uint32_t Read(uint32_t addr, uint32_t n, uint8_t* out) const;
  uint32_t Write(uint32_t addr, uint32_t n, const uint8_t* in);
  std::optional<uint16_t> Read16(uint32_t addr) const;
  std::optional<uint32_t> Read32(uint32_t addr) const;

  // The kind of memory at `addr`, if mapped.
  std::optional<Kind> KindAt(uint32_t addr) const;
  bool IsRam(uint32_t addr) const { return KindAt(addr) == Kind::Ram; }
  bool IsFlash(uint32_t addr) const;

  // Drops translated code overlapping the range, at every address that
  // shows the same bytes.
  void InvalidateCode(uint32_t addr, uint32_t n);
  void InvalidateAllCode();

 private:
  struct Range {
    uint32_t start;
    uint32_t size;
    Kind kind;
    uint8_t* flash = nullptr;  // host bytes of flash and its aliases
  };
  const Range* Find(uint32_t addr) const;
  bool MapRange(const Range& r, std::string* error);

  uc_engine* uc_ = nullptr;
  ScsPort* scs_ = nullptr;
  ItmPort* itm_ = nullptr;
  std::vector<Range> ranges_;  // sorted by start
  std::vector<std::unique_ptr<uint8_t, void (*)(void*)>> flashBuffers_;
};

}  // namespace kestrel
