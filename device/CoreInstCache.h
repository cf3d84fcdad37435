// The instruction cache: one CORE_INST_INFO per halfword of the 32-bit
// address space, in pages of 64 KB of code (786,432 bytes each) allocated on
// their first store, filled by walking code with the plug-in's AnalyzeInst.
// A zero entry (length 0) was not analysed or holds no instruction. Entries
// are only added; the host frees all pages at once.
#pragma once

#include "core/Types.h"
#include "plugins/include/CorePluginApi.h"

namespace Core {

constexpr U32 kInstCachePageBytes = 786432;

// 0 when the entry holds a valid instruction (length > 0), else -1; the 24
// bytes are copied whenever the page exists.
I32 GetCachedInstInfo(CORE_INST_INFO* out, U32 address);
// The length in bytes (0 to 255): from the cache, else from AnalyzeInst,
// else 0.
U32 GetInstLength(U64 address);
// The plug-in's decoding of the address, without the cache: its result, or
// 1 (no instruction) without a plug-in; the entry is zeroed on failure.
int AnalyzeInstAt(U64 address, CORE_INST_INFO* out);
// Enters the instructions of [start, end): the number of bytes entered. The
// plug-in reads the bytes itself; the pointer only has to be non-null.
U32 AnalyzeAdd(U64 start, U64 end, const U8* bytes);
// AnalyzeAdd over the code regions of every executable section of the
// program file: the bytes entered.
U32 AnalyzeProgram();
// Frees every page.
void ClearInstCache();
U32 GetInstCachePageCount();
// The target data cache, the register cache and every instruction-cache page.
void ClearCaches();

}  // namespace Core
