// The stack bytes a function uses itself, found from its instructions: the
// deepest point that the stack-pointer changes reached.
#pragma once

#include "core/Types.h"

// Over [start, end), stepping by the core's instruction alignment and taking
// each instruction's stack-pointer change from the core support module; 0
// for an empty range.
U32 GetOwnStackUsage(U32 start, U32 end);
