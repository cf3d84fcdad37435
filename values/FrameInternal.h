// What the call frame and call stack files share among themselves and with
// the symbol values: small location builders and synchronous reads.
#pragma once

#include "core/Types.h"
#include "symbols/elf/ElfLocation.h"

struct CCallFrame;

// One register piece of the register.
ELF_SYM_LOC RegisterLoc(U32 reg);
ELF_SYM_LOC OnePieceLoc(const ELF_LOC_PIECE& piece);
// What a read of the location adds to the bytes read: the offset of a
// single piece of kind 3, 5 or 6, else 0.
I32 LocValueOffset(const ELF_SYM_LOC& loc);
U64 LittleEndianValue(const U8* data, U32 size);
// Reads 1 to 8 bytes of the location now, through the data manager.
bool ReadLocValueNow(const ELF_SYM_LOC& loc, U32 size, U64* value);
// A location kept as expression bytes (one piece of kind ELF_LOC_EXPR),
// evaluated in the frame: memory, register and constant pieces, or one piece
// of kind ELF_LOC_UNAVAILABLE whose value is the evaluator's status.
ELF_SYM_LOC EvalFrameExpr(const CCallFrame& frame, const ELF_LOC_PIECE& piece);
// The frame below (the caller) when its PC and SP are known.
bool UsableFrameBelow(const CCallFrame& frame, CCallFrame* below);
// The value the caller passed in the register when it called the frame's
// function, as the caller's call site records it (inline expansions take
// the function they were expanded into).
bool CallSiteEntryValue(const CCallFrame& frame, U32 reg, U64* value);
// The function whose frame base a frame uses: the one at its PC, inline
// expansions skipped; 0 without a valid PC.
ELF_SYM_HANDLE GetFrameBaseFunc(const CCallFrame& frame);
