// Where a symbol's data lives: at most two pieces, each a constant, a memory
// address, a register or a place relative to the stack pointer, the frame
// base, the canonical frame address or a parent object. The same record
// carries the register rules of call frames; the core plug-in interface and
// the device jobs copy it whole, so its layout is fixed.
#pragma once

#include "symbols/elf/ElfSymbols.h"

#include <vector>

enum ELF_LOC_KIND : U32 {
  ELF_LOC_NONE = 0,
  ELF_LOC_CONST = 1,
  ELF_LOC_MEM = 2,
  ELF_LOC_MEM_OFFSET = 3,
  ELF_LOC_REG = 4,
  ELF_LOC_REG_OFFSET = 5,
  ELF_LOC_REG_INDIRECT = 6,
  ELF_LOC_SP_OFFSET = 7,
  ELF_LOC_BP_OFFSET = 8,
  ELF_LOC_CFA_OFFSET = 9,
  ELF_LOC_SP_INDIRECT = 10,
  ELF_LOC_BP_INDIRECT = 11,
  ELF_LOC_CFA_INDIRECT = 12,
  ELF_LOC_PARENT_VALUE = 13,
  ELF_LOC_PARENT_LOC = 14,
  ELF_LOC_ENTRY_VALUE = 15,
  ELF_LOC_STACK_VALUE = 16,
  // A DWARF expression kept as bytes, evaluated at read time: address is its
  // index in the file's table, reg the file's slot, value the file's open
  // time (a file opened again has a table of its own).
  ELF_LOC_EXPR = 17,
  // What a read-time evaluation could not give: value is the evaluator's
  // status, which says why.
  ELF_LOC_UNAVAILABLE = 18,
};

// Register numbers of call-frame rules that name no register.
const U32 ELF_REG_UNDEFINED = 1034;
const U32 ELF_REG_SAME_VALUE = 1035;

struct ELF_BASE_LOC {
  U32 kind;
  U32 address;
  U32 reg;
  I32 offset;
};

struct ELF_LOC_PIECE {
  U32 kind;
  U32 address;
  U32 reg;
  I32 offset;
  U32 size;        // bytes of the whole value this piece holds (DW_OP_piece)
  U64 value;       // the constant of ELF_LOC_CONST
  ELF_BASE_LOC base;  // what kinds 6, 15 and 16 are built on
};

struct ELF_SYM_LOC {
  U32 count;       // 0 (no location), 1 or 2
  ELF_LOC_PIECE pieces[2];
};

static_assert(sizeof(ELF_LOC_PIECE) == 48, "location piece layout");
static_assert(sizeof(ELF_SYM_LOC) == 104, "location record layout shared with the core plug-ins");

struct ELF_ENTRY;

// The location of a symbol's data at a PC (0 and 0xFFFFFFFF: no particular
// PC); the empty location for anything else.
ELF_SYM_LOC ELF_GetSymLoc(ELF_SYM_HANDLE handle, U32 pc);
// The same for a handle carrying the marker; callers outside the engine use it.
void ELF_GetSymLocChecked(ELF_SYM_LOC* out, ELF_SYM_HANDLE handle, U32 pc);
// Location of an entry, by the attribute its tag calls for.
ELF_SYM_LOC ELF_GetDieLoc(ELF_ENTRY* entry, U32 pc);
// Location given by one attribute (DW_AT_location, DW_AT_frame_base,
// DW_AT_data_member_location).
ELF_SYM_LOC ELF_GetAttrLoc(ELF_ENTRY* entry, U32 pc, U16 attribute);
// The bytes of the expression a piece of kind ELF_LOC_EXPR names; false
// when the piece names none of an open file.
bool ELF_GetLocExpr(const ELF_LOC_PIECE* piece, std::vector<U8>* bytes);
// True when DW_AT_location is a fixed memory address.
bool ELF_HasStaticAddr(ELF_ENTRY* entry);

// A piece held in a register (with or without an offset), or one whose data
// lies in memory.
bool ELF_IsRegisterLocKind(U32 kind);
bool ELF_IsMemoryLocKind(U32 kind);
bool ELF_IsMixedLoc(const ELF_SYM_LOC* loc);
bool ELF_IsRegisterLoc(const ELF_SYM_LOC* loc);
bool ELF_IsMemoryLoc(const ELF_SYM_LOC* loc);
// Same piece count and every piece identical field by field; a record with
// more than two pieces is malformed and the same as nothing; two nulls are
// the same.
bool ELF_IsSameLoc(const ELF_SYM_LOC* a, const ELF_SYM_LOC* b);
// Text of the first piece, at most 64 characters, in the calling thread's
// shared text buffer (overwritten by the next text of the engine).
const char* ELF_GetLocText(const ELF_SYM_LOC* loc);
// "same as caller", "<undefined>" or "R<n>", in a buffer of its own.
const char* ELF_GetRegName(U32 reg);
