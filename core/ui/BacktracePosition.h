// The selected backtrace entry, which the code views highlight: index 0 is
// the program counter of the last halt, index n the n-th newest instruction
// of the trace store. GUI thread only.
#pragma once

#include "core/Types.h"

// Index 0's address is the halt PC the caller gives (all ones: none; the
// main window gives the engine's while connected).
void SetBacktraceIndex(I64 index, U64 haltPC = ~0ull);
I64 GetBacktraceIndex();
// All ones when there is no address.
U64 GetBacktraceAddress();
bool IsBacktraceAddressValid();

// True while a backtrace entry (index 0 or more) is selected.
bool IsBacktraceSelected();
void SetBacktraceSelected(bool selected);
