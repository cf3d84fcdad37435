// Line and code analyses of address ranges: the line blocks and instruction
// blocks of a range, the code and data parts of a symbol, line counts, and
// instruction counts and code sizes of source files. Results are cached until
// the next close (instruction counts and line blocks also until the core
// plug-in is reconfigured).
#pragma once

#include "core/AddrRange.h"
#include "symbols/store/SrcLoc.h"

namespace ElfApi {

// --- Line and instruction blocks (caller holds the lock) ---

// One block per source line met in the range, from the line's first address
// to the end of its last run; no defined order.
QAddrRanges GetLineBlocks(const CAddrRange& range);
// One block per run of the line in the range, in address order.
QAddrRanges GetInstBlocks(U32 line, const CAddrRange& range);
// The line blocks of every range, joined and sorted by start.
QAddrRanges GetLineBlocksOfRanges(const QAddrRanges& ranges);
// Empties the line counts, line blocks and instruction counts.
void ClearAnalysisCaches();

// --- Code analyses (each takes the lock) ---

QAddrRanges GetSymCodeRanges(const CAddrRange& range);
QAddrRanges GetSymDataRanges(const CAddrRange& range);
int GetLineCount(const CAddrRange& range);
int GetLineCountOfRanges(const QAddrRanges& ranges);
QAddrRanges GetCachedLineBlocks(const CAddrRange& range);
QAddrRanges GetCachedLineBlocksOfRanges(const QAddrRanges& ranges);
QAddrRanges GetCachedInstBlocks(U32 line, const CAddrRange& range);
// On another thread than the GUI thread a count not yet cached is 0.
U32 GetSrcFileInstCount(U32 id);
// Bytes of the file's functions, inline expansions left out.
U32 GetSrcFileCodeSize(U32 id);
// The location's file and line have code; the caller holds the lock.
bool IsCodeLine(const CSrcLoc& loc);

}  // namespace ElfApi
