// Register access of our probe library for our core plug-in. The debugger
// itself never calls these: it reads registers through the core plug-in,
// which talks to the probe here. Register numbers are KESTREL_CM_REG values.
// Every call is served under the library's own lock and is thread-safe.
#pragma once

#include <cstdint>

#if defined(KESTREL_BUILDING_LIBRARY)
#define KESTREL_INTERNAL_API extern "C" __attribute__((visibility("default")))
#else
#define KESTREL_INTERNAL_API extern "C"
#endif

// One register: 0 on success; -1 when the register does not exist on the
// connected core, the target is not connected or `value` is null.
KESTREL_INTERNAL_API int KESTREL_ReadRegByIndex(uint32_t index, uint64_t* value);
KESTREL_INTERNAL_API int KESTREL_WriteRegByIndex(uint32_t index, uint64_t value);

// A list of registers: values[i] and status[i] (0 valid, 1 not available)
// for indices[i]. Returns the number of registers read, or -1 on bad
// arguments or when not connected.
KESTREL_INTERNAL_API int KESTREL_ReadRegsByIndex(const uint32_t* indices, uint32_t count,
                                                 uint64_t* values, uint8_t* status);

// A special or coprocessor register by name (case-insensitive), as named in
// kKestrelRegNames or "CPACR": 0 on success, -1 for an unknown name.
KESTREL_INTERNAL_API int KESTREL_ReadCPRegByName(const char* name, uint64_t* value);
KESTREL_INTERNAL_API int KESTREL_WriteCPRegByName(const char* name, uint64_t value);
