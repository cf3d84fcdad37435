// A stack machine for the DWARF location expressions the engine keeps as
// bytes (the shapes it cannot turn into location pieces): evaluated at read
// time with a frame's registers and the target's memory, which the caller
// hands in as functions. Every read of the expression bytes is checked
// against their end; an evaluation stops after a fixed number of steps, so
// a branch back never loops for ever. Plain: no device, no store, no Qt.
#pragma once

#include "core/Types.h"

#include <functional>
#include <vector>

// 0 or a negative status; DwarfExprStatusText gives its text.
enum DwarfExprStatus : int {
  DWARF_EXPR_OK = 0,
  DWARF_EXPR_UNDERFLOW = -1,
  DWARF_EXPR_TRUNCATED = -2,
  DWARF_EXPR_UNKNOWN_OP = -3,
  DWARF_EXPR_UNSUPPORTED_OP = -4,
  DWARF_EXPR_DIVIDE_BY_ZERO = -5,
  DWARF_EXPR_BAD_BRANCH = -6,
  DWARF_EXPR_TOO_MANY_STEPS = -7,
  DWARF_EXPR_STACK_OVERFLOW = -8,
  DWARF_EXPR_BAD_SHAPE = -9, // e.g. an operation after DW_OP_regN other than a piece
  DWARF_EXPR_NO_REGISTER = -10,
  DWARF_EXPR_NO_MEMORY = -11,
  DWARF_EXPR_NO_FRAME_BASE = -12,
  DWARF_EXPR_NO_CFA = -13,
  DWARF_EXPR_OPTIMIZED_OUT = -14, // an entry value whose caller's value is not
                                  // known, an empty expression
};

const char* DwarfExprStatusText(int status);

enum class DwarfPieceKind : U8 {
  Memory,          // number: the address
  Register,        // number: the DWARF register number
  Value,           // number: the value (DW_OP_stack_value)
  ImplicitValue,   // bytes: the value (DW_OP_implicit_value)
  ImplicitPointer, // number: the offset of the entry pointed at; offset: into
                   // its value
  Empty,           // a piece without a location: optimized out
};

struct DwarfPiece {
  DwarfPieceKind kind = DwarfPieceKind::Empty;
  U64 number = 0;
  I64 offset = 0;
  U32 size = 0;    // bytes; 0: the whole object (no DW_OP_piece)
  U32 bitSize = 0; // DW_OP_bit_piece: bits, and the offset of its first bit
  U32 bitOffset = 0;
  std::vector<U8> bytes;
};

// What the machine reads from the frame and the target; a missing function
// reads nothing. Values are in the target's byte order already.
struct DwarfExprContext {
  U32 addressSize = 4;
  std::function<bool(U32 reg, U64* value)> readRegister;
  std::function<bool(U64 address, U32 size, U64* value)> readMemory;
  std::function<bool(U64* value)> frameBase;
  std::function<bool(U64* value)> cfa;
  // The value the block (DW_OP_entry_value's) had when the function was
  // entered: a status, DWARF_EXPR_OPTIMIZED_OUT when it is not known.
  std::function<int(const U8* block, U32 length, U64* value)> entryValue;
};

struct DwarfExprResult {
  int status = DWARF_EXPR_OK;
  std::vector<DwarfPiece> pieces; // one piece of size 0 without DW_OP_piece
};

// Evaluates a whole location expression.
DwarfExprResult EvaluateDwarfExpr(const U8* bytes, U32 length, const DwarfExprContext& context);

// The register a block names when it is a lone DW_OP_regN or DW_OP_regx (as
// DW_OP_entry_value's usually is); false otherwise.
bool DwarfExprSingleRegister(const U8* bytes, U32 length, U32* reg);
