// Function analysis caches: the formatted text of every instruction walked
// (by address) and the number of instructions of address ranges and lists of
// ranges (by the ranges themselves), for the views that list a function's
// instructions again and again while the user scrolls. The walks refuse
// ranges of 100,000,000 bytes or more, which only damaged symbol sizes give.
// Both caches only grow until ClearDisassemblyCache. GUI thread only.
#pragma once

#include "core/Types.h"

#include <QString>

// Disassembles the item at the address into the text cache: the bytes to
// advance, at least the minimum instruction length.
int DisassembleInstCached(I64 address);
// The cached text; empty when none or for a negative address.
QString GetInstText(I64 address);
bool IsInstTextCached(U32 address);
// Empties both caches (after a reconfiguration of the core plug-in, a change
// of execution mode or of a disassembly preference).
void ClearDisassemblyCache();

// Walks [start, end) item by item, recording the addresses walked while
// fewer than maxAddrs are recorded: 0, or -1 for an empty range or one over
// the limit.
int AnalyzeFunctionRange(U32 start, U32 end, U32 maxAddrs, U32* addrs);
// Walks each (start, end) pair: the number of ranges walked.
U32 AnalyzeFunctionRanges(U32 count, const U32* ranges);
// Walks the function (or inline expansion) holding the address: 0 or -1.
int AnalyzeFunction(U32 address);

// Instructions in [start, end); 0 for a reversed range or one over the limit.
U64 GetInstCount(U32 start, U32 end);
// The sum over count (start, end) pairs.
U64 GetInstCountOfRanges(U32 count, const U32* ranges);

// Where to start disassembling so that decoding stays in step with the
// instruction boundaries before the PC: the start of its mapping row or of
// its function when either lies at most 10,000 bytes below it (found set);
// else the PC.
U64 GetSafeDisassemblyStart(U64 pc, bool* found);
