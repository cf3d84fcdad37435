// Where a function's arguments are at its first instruction. None of its
// instructions has run there, so its arguments are still where the caller's
// calling convention (the procedure call standard of the core: R0 to R3, a
// value of eight bytes in an even pair) put them, while its debug
// information may describe the stack slot its prologue has yet to fill.
#pragma once

#include "core/Types.h"
#include "symbols/elf/ElfLocation.h"
#include "symbols/elf/ElfTypes.h"

// The core registers that pass the parameter when pc is the first
// instruction of its function; count 0 at any other pc, when the call passes
// it elsewhere, or when this cannot tell (a floating-point value, whose
// registers depend on the build's float ABI, or an aggregate of more than
// one word, before or at it).
ELF_SYM_LOC EntryArgumentLoc(ELF_SYM_HANDLE parameter, U64 pc);

// Whether the location is a place in the frame's memory (relative to the
// frame base, the CFA, the stack pointer or a register): a slot that the
// prologue fills.
bool IsFrameSlotLoc(const ELF_SYM_LOC& location);
