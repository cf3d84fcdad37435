// Code profile and coverage: per-instruction fetch and not-executed counters
// that the instruction trace and the probe's instruction statistics fill,
// and the answers over them per instruction, per address range and per list
// of ranges. Every range answer longer than 4 bytes is cached per range; a
// counter change forgets exactly the cached answers of the ranges that hold
// the changed address, found through a tree of the ranges answered so far.
// Ranges of more than 10,000,000 bytes are refused with an error. GUI thread
// only.
#pragma once

#include "core/AddrRange.h"
#include "core/Types.h"

#include <QColor>

// Instruction states of GetInstCoverageState.
enum : int {
  kCoverageNotFetched = 0,
  kCoverageNeverExecuted = 1,   // not executed at least as often as fetched
  kCoverageAlwaysExecuted = 2,  // never not executed
  kCoveragePartlyExecuted = 3,
};

// Takes the counter tables and resets (once, when the main window is built;
// later calls only reset).
void CodeProfile_Init();
// Zeroes the totals and frees every counter page, cached answer and
// recorded range.
void CodeProfile_Reset();
// One fetch more per traced address; exception markers (0xFFFFFFF0 and
// above) are not counted.
void CodeProfile_AddFetches(U32 count, const U32* addrs);
// The probe's statistics of count instructions from start; the totals are
// replaced.
void CodeProfile_SetCounts(U32 start, U32 count, U64 totalFetched, U64 totalNotExecuted, const U64* fetched,
                           const U64* notExecuted);
U64 CodeProfile_TotalFetched();
U64 CodeProfile_TotalNotExecuted();

// ---- One instruction ----
U64 GetFetchCount(int address);
U64 GetNotExecCount(U32 address);
// Fetched minus not executed, 0 when that would be negative.
U64 GetExecCount(U32 address);
int GetInstCoverageState(U64 address);
// Partly executed, or always executed and not conditional.
bool IsInstCovered(U64 address);
bool IsConditionalInst(U32 address);
bool IsNopInst(U64 address);
QRgb GetInstCoverageColor(U64 address);

// ---- One range [start, end); start = end stands for one instruction ----
U64 ProfileAnalyzeRange(U32 start, U32 end);  // fetch sum
U64 GetRangeNotExecCount(U32 start, U32 end);
U64 GetRangeExecCount(U32 start, U32 end);
U64 GetRangeCoveredInstCount(U32 start, U32 end);
// Source lines all of whose instructions are covered.
U64 GetRangeCoveredLineCount(U32 start, U32 end);
// 0 nothing fetched, 1 fully covered, 2 partly covered.
int GetRangeCoverageState(U32 start, U32 end);
QRgb GetRangeCoverageColor(U32 start, U32 end);
// Positions with a fetch count above 0; size 0: 1 when the start has a
// source location, else 0.
U64 GetRangeFetchedInstCount(U32 start, U32 size);

// ---- Lists of ranges ----
U64 GetRangesFetchCount(const QAddrRanges& ranges);
U64 GetRangesFetchedInstCount(const QAddrRanges& ranges);
// Source lines with a fetched instruction.
U64 GetRangesFetchedLineCount(const QAddrRanges& ranges);
