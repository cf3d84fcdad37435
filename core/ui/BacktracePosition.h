// The selected backtrace entry, which the code views highlight: index 0 is
// the program counter of the last halt, index n the n-th newest instruction
// of the trace store. GUI thread only.
#pragma once

#include "core/Types.h"

void SetBacktraceIndex(I64 index);
I64 GetBacktraceIndex();
// All ones when there is no address.
U64 GetBacktraceAddress();
bool IsBacktraceAddressValid();

// True while a backtrace entry (index 0 or more) is selected.
bool IsBacktraceSelected();
void SetBacktraceSelected(bool selected);

// The device engine tells the program counter of the last halt.
typedef U64 (*HALT_PC_SOURCE)();
void SetHaltPCSource(HALT_PC_SOURCE source);
