// What a caller passed in a register at a call, from its call-site entries.
#pragma once

#include "core/Types.h"
#include "symbols/elf/ElfSymbols.h"

#include <vector>

// The expression bytes of the value the caller function passed in the
// register at the call that returns to returnAddr (a value expression, not
// a location); false when no call site there records it, or when that call
// site names another function than the callee (a tail call went on from
// it) or none (a call through a pointer).
bool ELF_GetCallSiteValue(ELF_SYM_HANDLE caller, U32 returnAddr, U32 reg, ELF_SYM_HANDLE callee,
                          std::vector<U8>* value);
// The register an expression names when it is a lone DW_OP_regN or DW_OP_regx.
bool ELF_ExprSingleRegister(const std::vector<U8>& bytes, U32* reg);
