// The register snapshot of the core support module: the current CPU
// registers as the plug-in reads them, the probe register index of each core
// register, the unwinding rules, and the task register set that the call
// stack and the RTOS task window seed an unwind with. Allocated by Init for
// the core's register count, freed by Deinit.
#pragma once

#include "core/Types.h"
#include "plugins/include/CorePluginApi.h"

#include <vector>

// Status bytes of a register value.
constexpr U8 kNotAvailable = 1;
constexpr U8 kNotDetermined = 3;

namespace Core {

I32 AllocRegArrays();
void FreeRegArrays();
bool AreRegArraysAllocated();
// The core's register count while the arrays are allocated, else 0.
U32 GetRegArrayCount();
// The plug-in's probe index of each core register, in core-register order
// (0xFFFFFFFF for one without); empty while the arrays are not allocated.
std::vector<U32> GetProbeIndicesOfRegs();

// The probe indices of the core registers among 0 ... count - 1 that have a
// probe register, stored packed in core-register order; their number.
U32 BuildProbeIndexMap(U32 count);
// The probe index list: the probe indices that register reads pass to the
// plug-in (BuildProbeIndexMap and the data manager's register requests fill
// it packed); null while the arrays are not allocated.
U32* GetProbeIndexList();

// Reads the first count core registers into the caller's arrays: values
// bytes / count apart (at most 8 bytes each), one status byte per register (0
// valid, 1 not available). 0 or -1.
I32 ReadCurrentRegs(U32 count, U32 bytes, U8* values, U8* status);

// The task register set; null while the arrays are not allocated.
CORE_REG_SET* GetTaskRegSet();

}  // namespace Core
