// The host callbacks the debugger hands to the core plug-in (CORE_HOST_API):
// the mapping table's row and the symbol at an address, memory from the
// program file, the program image or the target, the program's bounds and
// entry point, the register sets of the call stack, and the message output.
// They run on the thread of the plug-in call that invokes them.
#pragma once

#include "core/Types.h"
#include "plugins/include/CorePluginApi.h"

namespace Core {

// The table handed to the plug-in; valid for the life of the process.
const CORE_HOST_API& GetHostApi();

int HostGetMapRange(U64 address, const char** name, U64* start, U64* end);
int HostGetSymbolAt(U64 address, const char** name, U64* start, U64* end);
int HostReadMemory(U64 address, U32 size, U8* buffer);
int HostReadImage(U64 address, U32 size, U8* buffer);
int HostGetProgramInfo(U64* info);
int HostGetRegSets(CORE_REG_SET** sets);
int HostLog(const char* text, U32 level);

}  // namespace Core

// Sizes 2, 4 and 8 reverse the low 2, 4 or 8 bytes; others return the value.
U64 SwapBytes(U64 value, U8 size);
