// The operands each DWARF expression operation carries, as they are laid
// out in the expression bytes: one table for the engine, which writes the
// operations the library decoded back into bytes, and for the evaluator,
// which reads them.
#pragma once

#include "core/Types.h"

enum class DwarfOperand : U8 {
  None,
  Byte,  // 1 byte, unsigned
  SByte, // 1 byte, signed
  Half,  // 2 bytes, unsigned
  SHalf, // 2 bytes, signed (branch offsets)
  Word,  // 4 bytes, unsigned
  SWord, // 4 bytes, signed
  Long,  // 8 bytes, unsigned
  SLong, // 8 bytes, signed
  Uleb,
  Sleb,
  Address,    // the unit's address size
  Ref,        // a section offset: 4 bytes in 32-bit DWARF
  Block,      // an unsigned LEB128 length, then that many bytes
  SizedBlock, // a 1-byte length, then that many bytes (DW_OP_const_type)
};

struct DwarfOpShape {
  DwarfOperand first;
  DwarfOperand second;
};

// The operands of an operation; false for an operation not known here.
bool DwarfOpOperands(U8 op, DwarfOpShape* shape);
// The fixed byte size of an operand; 0 for the variable ones (LEB128, blocks).
U32 DwarfOperandSize(DwarfOperand operand, U32 addressSize);
