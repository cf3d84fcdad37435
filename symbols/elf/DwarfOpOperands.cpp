// The operand table of DWARF expression operations.
#include "symbols/elf/DwarfOpOperands.h"

#include <dwarf.h>

namespace {

using O = DwarfOperand;

// Answers two questions about an expression opcode: which operands follow it, and how many bytes
// an operand takes. DwarfOpOperands settles the numbered opcode ranges by comparison, then
// searches kRows for operations with operands and kBare for those without. The operand kinds it
// yields can be passed one at a time to DwarfOperandSize. Both tables are constant and no state is
// kept, so calls may come in any order.
struct Row {
  U8 op;
  DwarfOpShape shape;
};

// Operations with operands; the literal, register and base-register ranges
// and the operations without operands are found by rule below.
const Row kRows[] = {
    {DW_OP_addr, {O::Address, O::None}},
    {DW_OP_const1u, {O::Byte, O::None}},
    {DW_OP_const1s, {O::SByte, O::None}},
    {DW_OP_const2u, {O::Half, O::None}},
    {DW_OP_const2s, {O::SHalf, O::None}},
    {DW_OP_const4u, {O::Word, O::None}},
    {DW_OP_const4s, {O::SWord, O::None}},
    {DW_OP_const8u, {O::Long, O::None}},
    {DW_OP_const8s, {O::SLong, O::None}},
    {DW_OP_constu, {O::Uleb, O::None}},
    {DW_OP_consts, {O::Sleb, O::None}},
    {DW_OP_pick, {O::Byte, O::None}},
    {DW_OP_plus_uconst, {O::Uleb, O::None}},
    {DW_OP_bra, {O::SHalf, O::None}},
    {DW_OP_skip, {O::SHalf, O::None}},
    {DW_OP_regx, {O::Uleb, O::None}},
    {DW_OP_fbreg, {O::Sleb, O::None}},
    {DW_OP_bregx, {O::Uleb, O::Sleb}},
    {DW_OP_piece, {O::Uleb, O::None}},
    {DW_OP_deref_size, {O::Byte, O::None}},
    {DW_OP_xderef_size, {O::Byte, O::None}},
    {DW_OP_call2, {O::Half, O::None}},
    {DW_OP_call4, {O::Word, O::None}},
    {DW_OP_call_ref, {O::Ref, O::None}},
    {DW_OP_bit_piece, {O::Uleb, O::Uleb}},
    {DW_OP_implicit_value, {O::Block, O::None}},
    {DW_OP_implicit_pointer, {O::Ref, O::Sleb}},
    {DW_OP_GNU_implicit_pointer, {O::Ref, O::Sleb}},
    {DW_OP_addrx, {O::Uleb, O::None}},
    {DW_OP_constx, {O::Uleb, O::None}},
    {DW_OP_GNU_addr_index, {O::Uleb, O::None}},
    {DW_OP_GNU_const_index, {O::Uleb, O::None}},
    {DW_OP_entry_value, {O::Block, O::None}},
    {DW_OP_GNU_entry_value, {O::Block, O::None}},
    {DW_OP_const_type, {O::Uleb, O::SizedBlock}},
    {DW_OP_regval_type, {O::Uleb, O::Uleb}},
    {DW_OP_deref_type, {O::Byte, O::Uleb}},
    {DW_OP_xderef_type, {O::Byte, O::Uleb}},
    {DW_OP_convert, {O::Uleb, O::None}},
    {DW_OP_reinterpret, {O::Uleb, O::None}},
    {DW_OP_GNU_parameter_ref, {O::Word, O::None}},
};

// Operations without operands outside the literal and register ranges.
const U8 kBare[] = {
    DW_OP_deref,
    DW_OP_dup,
    DW_OP_drop,
    DW_OP_over,
    DW_OP_swap,
    DW_OP_rot,
    DW_OP_xderef,
    DW_OP_abs,
    DW_OP_and,
    DW_OP_div,
    DW_OP_minus,
    DW_OP_mod,
    DW_OP_mul,
    DW_OP_neg,
    DW_OP_not,
    DW_OP_or,
    DW_OP_plus,
    DW_OP_shl,
    DW_OP_shr,
    DW_OP_shra,
    DW_OP_xor,
    DW_OP_eq,
    DW_OP_ge,
    DW_OP_gt,
    DW_OP_le,
    DW_OP_lt,
    DW_OP_ne,
    DW_OP_nop,
    DW_OP_push_object_address,
    DW_OP_form_tls_address,
    DW_OP_GNU_push_tls_address,
    DW_OP_call_frame_cfa,
    DW_OP_stack_value,
};

} // namespace

// Resets the shape before any lookup, so an unknown opcode returns false with both operands None,
// and the range and bare-opcode paths need not fill it in. `shape` is written unconditionally and
// must not be null.
bool DwarfOpOperands(U8 op, DwarfOpShape* shape)
{
  *shape = DwarfOpShape{O::None, O::None};
  if ((op >= DW_OP_lit0 && op <= DW_OP_lit31) || (op >= DW_OP_reg0 && op <= DW_OP_reg31))
    return true;
  // The register is part of the opcode here, so a signed offset is the one operand left;
  // DW_OP_bregx carries the register as an operand too and therefore has a two-operand row.
  if (op >= DW_OP_breg0 && op <= DW_OP_breg31) {
    shape->first = O::Sleb;
    return true;
  }
  for (const Row& row : kRows) {
    if (row.op == op) {
      *shape = row.shape;
      return true;
    }
  }
  // A match leaves the shape at None, None. The list exists to tell a known operation without
  // operands from an unknown opcode, which would give the same shape.
  for (U8 bare : kBare) {
    if (bare == op)
      return true;
  }
  return false;
}

// Sizes one operand, not the whole operation: DW_OP_addr with an addressSize of 4 gives 4, and the
// opcode byte comes on top.
U32 DwarfOperandSize(DwarfOperand operand, U32 addressSize)
{
  switch (operand) {
  case O::Byte:
  case O::SByte:
    return 1;
  case O::Half:
  case O::SHalf:
    return 2;
  case O::Word:
  case O::SWord:
  case O::Ref:
    return 4;
  case O::Long:
  case O::SLong:
    return 8;
  case O::Address:
    return addressSize;
  // None lands here together with the LEB128 and block kinds, so a caller has to look at the kind
  // itself to tell an absent operand from one whose length must be read from the bytes.
  default:
    return 0;
  }
}
