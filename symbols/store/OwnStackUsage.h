// The stack bytes a function uses itself, found from its instructions: the
// deepest point that the stack-pointer changes reached. The call graph's
// extra frame size, for functions the call-frame information leaves out.
#pragma once

#include "core/Types.h"

// Of the function at a symbol index of the current program file; 0 when
// nothing is found.
U32 GetFuncOwnStackUsage(U32 symbolIndex);
// Over [start, end), stepping by the core's instruction alignment and taking
// each instruction's stack-pointer change from the core support module.
U32 GetOwnStackUsage(U32 start, U32 end);
