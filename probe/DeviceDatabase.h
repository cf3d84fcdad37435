// The simulated probe's device database: a handful of real Cortex-M devices
// with their core, clock, interrupts and memory map.
#pragma once

#include <cstdint>

namespace kestrel {

enum class CoreModel { M0, M0Plus, M3, M4, M7, M33 };

enum class RegionKind {
  Flash,       // programmed by download, read-only for the core
  Ram,
  Peripheral,  // plain read/write memory standing in for the device's registers
  FlashAlias,  // the device's flash seen at a second address
};

struct RegionDesc {
  const char* name;
  uint32_t start;
  uint32_t size;
  RegionKind kind;
};

struct DeviceDesc {
  const char* name;
  const char* manufacturer;
  CoreModel core;
  bool fpu;
  uint32_t clockHz;
  uint32_t bootAddr;      // where the vector table is read at reset (VTOR's reset value)
  int numIrq;             // external interrupts
  int priorityBits;       // implemented bits of each priority field
  uint32_t flashAddr;     // what the device record reports
  uint32_t flashSize;
  uint32_t ramAddr;
  uint32_t ramSize;
  const RegionDesc* regions;
  int numRegions;
};

// What the simulation needs to know about a core.
struct CoreTraits {
  const char* name;
  uint32_t coreId;
  int unicornModel;       // UC_CPU_ARM_*
  bool v6m;               // ARMv6-M: no BASEPRI/FAULTMASK, Thumb-2 subset
  bool v8m;               // ARMv8-M Mainline: MSPLIM/PSPLIM
  int hardwareBreakpoints;
  int dataComparators;
  uint32_t cpuid;
};

// Index 0 is a placeholder, never a real device.
int DeviceCount();
const DeviceDesc* DeviceAt(int index);
// Index of the device named so (case-insensitive), or -1.
int FindDevice(const char* name);

const CoreTraits& TraitsOf(CoreModel core);
// The core's name for a core identifier of the database, or null.
const char* CoreNameOf(uint32_t coreId);

}  // namespace kestrel
