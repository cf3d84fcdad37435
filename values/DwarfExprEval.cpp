// The DWARF expression stack machine: a cursor that checks every read
// against the end of the bytes, the arithmetic on the address-sized generic
// type, and the pieces that composite locations are made of.
#include "values/DwarfExpr.h"

#include "symbols/elf/DwarfOpOperands.h"

#include <dwarf.h>

#include <cstring>

namespace {

// Turns the bytes of a DWARF location expression into a list of pieces that say where an object
// lives. Run decodes one operation at a time through the cursor and hands it to Step, which works
// on the stack, marks the current part as a register, value or implicit location, or calls Finish
// to close it as a piece. Registers, memory, frame base and CFA come in only through the context's
// functions. The first status other than DWARF_EXPR_OK ends the run, and the result then carries
// no pieces. A Machine holds the state of a single evaluation, so each evaluation makes its own.
constexpr U32 kMaxSteps = 10000;
constexpr size_t kMaxStack = 1000;

// Indexed by the negated status, so the order must follow DwarfExprStatus: -5 gives entry 5,
// "division by zero in expression". A new status needs its text at the same position.
const char* const kStatusTexts[] = {
    "",
    "expression stack underflow",
    "expression truncated",
    "unknown expression operation",
    "expression operation not supported",
    "division by zero in expression",
    "expression branch out of range",
    "expression does not end",
    "expression stack overflow",
    "malformed location expression",
    "register not available",
    "memory not readable",
    "frame base not available",
    "call frame address not available",
    "optimized out",
};

// Keeps m_at at or below m_length, so the subtraction m_length - m_at in the checks below cannot
// wrap.
class Cursor {
public:
  Cursor(const U8* bytes, U32 length) : m_bytes(bytes), m_length(length) {}

  bool AtEnd() const { return m_at >= m_length; }
  U32 At() const { return m_at; }
  bool Seek(I64 to)
  {
    // The end itself is a legal target: a branch there finishes the expression normally.
    if (to < 0 || to > static_cast<I64>(m_length))
      return false;
    m_at = static_cast<U32>(to);
    return true;
  }
  // Little-endian fixed-size number.
  bool Fixed(U32 size, bool isSigned, U64* value)
  {
    if (size > 8 || m_length - m_at < size)
      return false;
    U64 v = 0;
    for (U32 i = 0; i < size; ++i)
      v |= static_cast<U64>(m_bytes[m_at + i]) << (8 * i);
    // Copies the sign bit into the upper bytes: a one-byte 0xFE becomes 0xFFFFFFFFFFFFFFFE, which
    // is -2. Eight-byte values are left out because they are already full and a shift by 64 is
    // undefined.
    if (isSigned && size > 0 && size < 8 && (v >> (8 * size - 1)) & 1)
      v |= ~U64(0) << (8 * size);
    m_at += size;
    *value = v;
    return true;
  }
  // Reads a LEB128 number, seven bits a byte with the lowest first. False means the bytes ran out
  // before one with a clear top bit.
  bool Leb(bool isSigned, U64* value)
  {
    U64 v = 0;
    U32 shift = 0;
    while (m_at < m_length) {
      const U8 byte = m_bytes[m_at++];
      // Bits beyond the 64th are dropped, but their bytes are still consumed so that the cursor
      // ends up behind the number.
      if (shift < 64)
        v |= static_cast<U64>(byte & 0x7F) << shift;
      shift += 7;
      if (!(byte & 0x80)) {
        // Bit 0x40 of the last byte is the sign. For the single byte 0x7E, shift is 7 and filling
        // the bits from there up gives -2.
        if (isSigned && shift < 64 && (byte & 0x40))
          v |= ~U64(0) << shift;
        *value = v;
        return true;
      }
    }
    return false;
  }
  // A block of length bytes at the cursor.
  bool Block(U64 length, const U8** start)
  {
    // Compared as 64 bits before the narrowing below, so a huge length cannot be cut down to one
    // that seems to fit.
    if (length > m_length - m_at)
      return false;
    *start = m_bytes + m_at;
    m_at += static_cast<U32>(length);
    return true;
  }

private:
  const U8* m_bytes;
  U32 m_length;
  U32 m_at = 0;
};

// One decoded operation: its operands, and a block's bytes.
struct Op {
  U8 code = 0;
  U64 first = 0;
  U64 second = 0;
  // Points into the expression bytes and owns nothing; the block's length is in the operand that
  // was read with it.
  const U8* block = nullptr;
};

// Reads one operand and moves the cursor past it. For the two block forms the length goes to value
// and the start to block; other forms leave block alone, and None leaves both alone.
bool ReadOperand(Cursor& c, DwarfOperand form, U32 addressSize, U64* value, const U8** block)
{
  switch (form) {
  case DwarfOperand::None:
    return true;
  case DwarfOperand::Uleb:
    return c.Leb(false, value);
  case DwarfOperand::Sleb:
    return c.Leb(true, value);
  case DwarfOperand::Block:
    return c.Leb(false, value) && c.Block(*value, block);
  case DwarfOperand::SizedBlock:
    return c.Fixed(1, false, value) && c.Block(*value, block);
  case DwarfOperand::SByte:
  case DwarfOperand::SHalf:
  case DwarfOperand::SWord:
  case DwarfOperand::SLong:
    return c.Fixed(DwarfOperandSize(form, addressSize), true, value);
  default:
    return c.Fixed(DwarfOperandSize(form, addressSize), false, value);
  }
}

// Reads the opcode and both operands, leaving the cursor at the next operation. Branches count
// their distance from there.
int Decode(Cursor& c, U32 addressSize, Op* op)
{
  *op = Op{};
  U64 code = 0;
  if (!c.Fixed(1, false, &code))
    return DWARF_EXPR_TRUNCATED;
  op->code = static_cast<U8>(code);
  DwarfOpShape shape;
  if (!DwarfOpOperands(op->code, &shape))
    return DWARF_EXPR_UNKNOWN_OP;
  const U8* unused = nullptr;
  // When the first operand is a block, a block in the second goes to unused, so op->block keeps
  // matching the length in op->first.
  if (!ReadOperand(c, shape.first, addressSize, &op->first, &op->block) ||
      !ReadOperand(c, shape.second, addressSize, &op->second,
                   shape.first == DwarfOperand::Block ? &unused : &op->block))
    return DWARF_EXPR_TRUNCATED;
  return DWARF_EXPR_OK;
}

// What the operations since the last piece describe.
enum class Shape : U8 { Memory, Register, Value, ImplicitValue, ImplicitPointer };

// Stack entries are kept cut to the address size, and m_shape with m_pending describes the part
// being built until Finish stores it.
class Machine {
public:
  Machine(const DwarfExprContext& context) : m_ctx(context)
  {
    // An address size of 4 gives 32 bits and the mask 0xFFFFFFFF. Eight or more takes the full
    // mask directly, as shifting by 64 is undefined.
    const U32 bits = context.addressSize >= 8 ? 64 : 8 * (context.addressSize ? context.addressSize : 4);
    m_mask = bits >= 64 ? ~U64(0) : (U64(1) << bits) - 1;
    m_bits = bits;
  }

  DwarfExprResult Run(const U8* bytes, U32 length);

private:
  int Step(Cursor& c, const Op& op);
  int Arithmetic(U8 code);
  int Push(U64 v)
  {
    if (m_stack.size() >= kMaxStack)
      return DWARF_EXPR_STACK_OVERFLOW;
    // The mask makes arithmetic wrap at the address size: with 4-byte addresses, 0x20001000 plus
    // an offset of -8 is stored as 0x20000FF8.
    m_stack.push_back(v & m_mask);
    return DWARF_EXPR_OK;
  }
  bool Pop(U64* v)
  {
    if (m_stack.empty())
      return false;
    *v = m_stack.back();
    m_stack.pop_back();
    return true;
  }
  // Reads a masked entry as a signed number of the address size: with 32 bits, 0xFFFFFFFE has bit
  // 31 set, gets its upper half filled and becomes -2.
  I64 Signed(U64 v) const
  {
    return m_bits >= 64 || !((v >> (m_bits - 1)) & 1) ? static_cast<I64>(v) : static_cast<I64>(v | ~m_mask);
  }
  int Register(U32 reg, U64* value) const
  {
    return m_ctx.readRegister && m_ctx.readRegister(reg, value) ? DWARF_EXPR_OK : DWARF_EXPR_NO_REGISTER;
  }
  int Memory(U64 address, U32 size, U64* value) const
  {
    if (size == 0 || size > 8)
      return DWARF_EXPR_BAD_SHAPE;
    return m_ctx.readMemory && m_ctx.readMemory(address & m_mask, size, value) ? DWARF_EXPR_OK : DWARF_EXPR_NO_MEMORY;
  }
  // Ends the location description before a piece (or the end): 0 or a status.
  int Finish(U32 size, U32 bitSize, U32 bitOffset);

  // Held by reference, so the caller's context must outlive the machine.
  const DwarfExprContext& m_ctx;
  U64 m_mask;
  U32 m_bits;
  std::vector<U64> m_stack;
  Shape m_shape = Shape::Memory;
  // Tells an empty part, which is optimized out, from a part whose operations left nothing on the
  // stack, which is an error.
  bool m_described = false; // an operation since the last piece
  DwarfPiece m_pending;     // register, implicit value or pointer of m_shape
  std::vector<DwarfPiece> m_pieces;
};

// Turns the current part into one piece and resets the shape for the next. Only the popped entry
// leaves the stack; values below it stay for later operations.
int Machine::Finish(U32 size, U32 bitSize, U32 bitOffset)
{
  DwarfPiece piece;
  switch (m_shape) {
  case Shape::Memory: {
    U64 top = 0;
    // Pops only when this part had operations, so a value left over from an earlier part is not
    // mistaken for its address.
    if (!m_described || !Pop(&top)) {
      // No operations before a piece: that part is optimized out.
      if (m_described)
        return DWARF_EXPR_UNDERFLOW;
      piece.kind = DwarfPieceKind::Empty;
    } else {
      piece.kind = DwarfPieceKind::Memory;
      piece.number = top;
    }
    break;
  }
  case Shape::Value: {
    U64 top = 0;
    if (!Pop(&top))
      return DWARF_EXPR_UNDERFLOW;
    piece.kind = DwarfPieceKind::Value;
    piece.number = top;
    break;
  }
  default:
    piece = m_pending;
    break;
  }
  piece.size = size;
  piece.bitSize = bitSize;
  piece.bitOffset = bitOffset;
  m_pieces.push_back(piece);
  m_shape = Shape::Memory;
  m_described = false;
  // Clears the bytes and offset too, so that an implicit value does not leak into a later register
  // piece.
  m_pending = DwarfPiece{};
  return DWARF_EXPR_OK;
}

int Machine::Arithmetic(U8 code)
{
  U64 b = 0, a = 0;
  if (code == DW_OP_abs || code == DW_OP_neg || code == DW_OP_not) {
    if (!Pop(&a))
      return DWARF_EXPR_UNDERFLOW;
    const U64 negated = U64(0) - a;
    // Negating the most negative number gives it back: with 32 bits, the absolute value of
    // 0x80000000 is 0x80000000 after Push masks it.
    return Push(code == DW_OP_not ? ~a : code == DW_OP_neg || Signed(a) < 0 ? negated : a);
  }
  // The top entry is the right-hand operand: pushing 5 and then 3 makes DW_OP_minus compute 5 - 3.
  if (!Pop(&b) || !Pop(&a))
    return DWARF_EXPR_UNDERFLOW;
  const I64 sa = Signed(a), sb = Signed(b);
  switch (code) {
  case DW_OP_and:
    return Push(a & b);
  case DW_OP_or:
    return Push(a | b);
  case DW_OP_xor:
    return Push(a ^ b);
  case DW_OP_plus:
    return Push(a + b);
  case DW_OP_minus:
    return Push(a - b);
  case DW_OP_mul:
    return Push(a * b);
  case DW_OP_div:
    if (b == 0)
      return DWARF_EXPR_DIVIDE_BY_ZERO;
    // The generic type is signed for division; the one overflowing case wraps.
    return Push(sb == -1 ? U64(0) - a : static_cast<U64>(sa / sb));
  case DW_OP_mod:
    if (b == 0)
      return DWARF_EXPR_DIVIDE_BY_ZERO;
    // Unlike division, the remainder uses the unsigned values: with 32 bits, 0xFFFFFFF9 divided by
    // 2 is -3, but its remainder is 1.
    return Push(a % b);
  case DW_OP_shl:
    // C++ leaves shifts by 64 or more undefined, so these counts get their result explicitly: 0
    // here, and copies of the sign for DW_OP_shra.
    return Push(b >= 64 ? 0 : a << b);
  case DW_OP_shr:
    return Push(b >= 64 ? 0 : a >> b);
  case DW_OP_shra:
    return Push(static_cast<U64>(b >= 64 ? (sa < 0 ? -1 : 0) : sa >> b));
  case DW_OP_eq:
    // Comparisons push 1 or 0 and work on the signed values, so with 32 bits 0xFFFFFFFF is less
    // than 1.
    return Push(sa == sb);
  case DW_OP_ne:
    return Push(sa != sb);
  case DW_OP_lt:
    return Push(sa < sb);
  case DW_OP_le:
    return Push(sa <= sb);
  case DW_OP_gt:
    return Push(sa > sb);
  case DW_OP_ge:
    return Push(sa >= sb);
  default:
    return DWARF_EXPR_UNKNOWN_OP;
  }
}

// Carries out one decoded operation and returns 0 or a status. The cursor is passed in because
// branches move it.
int Machine::Step(Cursor& c, const Op& op)
{
  const U8 code = op.code;
  // After a register, a value or an implicit location only a piece may follow.
  if (m_shape != Shape::Memory && code != DW_OP_piece && code != DW_OP_bit_piece && code != DW_OP_nop)
    return DWARF_EXPR_BAD_SHAPE;
  // Must come before the operation runs, since Finish relies on it; pieces and DW_OP_nop describe
  // nothing themselves.
  if (code != DW_OP_piece && code != DW_OP_bit_piece && code != DW_OP_nop)
    m_described = true;
  if (code >= DW_OP_lit0 && code <= DW_OP_lit31)
    return Push(code - DW_OP_lit0);
  if ((code >= DW_OP_reg0 && code <= DW_OP_reg31) || code == DW_OP_regx) {
    m_shape = Shape::Register;
    m_pending.kind = DwarfPieceKind::Register;
    // Only the register's number is recorded, its contents are not read; the DW_OP_breg operations
    // below do read the register and push an address.
    m_pending.number = code == DW_OP_regx ? op.first : static_cast<U64>(code - DW_OP_reg0);
    return DWARF_EXPR_OK;
  }
  if ((code >= DW_OP_breg0 && code <= DW_OP_breg31) || code == DW_OP_bregx) {
    const U32 reg = code == DW_OP_bregx ? static_cast<U32>(op.first) : static_cast<U32>(code - DW_OP_breg0);
    U64 value = 0;
    if (const int status = Register(reg, &value))
      return status;
    // DW_OP_bregx has the register number as its first operand, which moves the offset to the
    // second.
    return Push(value + (code == DW_OP_bregx ? op.second : op.first));
  }
  U64 a = 0, b = 0, d = 0;
  switch (code) {
  case DW_OP_addr:
  case DW_OP_const1u:
  case DW_OP_const1s:
  case DW_OP_const2u:
  case DW_OP_const2s:
  case DW_OP_const4u:
  case DW_OP_const4s:
  case DW_OP_const8u:
  case DW_OP_const8s:
  case DW_OP_constu:
  case DW_OP_consts:
    return Push(op.first);
  case DW_OP_plus_uconst:
    if (!Pop(&a))
      return DWARF_EXPR_UNDERFLOW;
    return Push(a + op.first);
  case DW_OP_dup:
    if (m_stack.empty())
      return DWARF_EXPR_UNDERFLOW;
    return Push(m_stack.back());
  case DW_OP_drop:
    return Pop(&a) ? DWARF_EXPR_OK : DWARF_EXPR_UNDERFLOW;
  case DW_OP_over:
  case DW_OP_pick: {
    const U64 index = code == DW_OP_over ? 1 : op.first;
    // Index 0 is the top entry. The check comes first because the subtraction below would wrap for
    // an index past the bottom.
    if (index >= m_stack.size())
      return DWARF_EXPR_UNDERFLOW;
    return Push(m_stack[m_stack.size() - 1 - index]);
  }
  case DW_OP_swap:
    if (!Pop(&b) || !Pop(&a))
      return DWARF_EXPR_UNDERFLOW;
    // Pushing directly is enough here: these entries were just popped, so they are already masked
    // and their places are free.
    m_stack.push_back(b);
    m_stack.push_back(a);
    return DWARF_EXPR_OK;
  case DW_OP_rot:
    // The top moves to third place, the second and third move up.
    if (!Pop(&a) || !Pop(&b) || !Pop(&d))
      return DWARF_EXPR_UNDERFLOW;
    // With 1, 2, 3 on the stack and 3 on top, a is 3, b is 2 and d is 1; the result is 3, 1, 2
    // with 2 on top.
    m_stack.push_back(a);
    m_stack.push_back(d);
    m_stack.push_back(b);
    return DWARF_EXPR_OK;
  case DW_OP_deref:
  case DW_OP_deref_size: {
    const U32 size = code == DW_OP_deref ? m_ctx.addressSize : static_cast<U32>(op.first);
    if (!Pop(&a))
      return DWARF_EXPR_UNDERFLOW;
    if (size == 0 || size > m_ctx.addressSize)
      return DWARF_EXPR_BAD_SHAPE;
    U64 value = 0;
    if (const int status = Memory(a, size, &value))
      return status;
    // Keeps just the bytes asked for, whatever readMemory left above them; a size of 1 keeps the
    // low 8 bits.
    return Push(size >= 8 ? value : value & ((U64(1) << (8 * size)) - 1));
  }
  case DW_OP_skip:
  case DW_OP_bra: {
    if (code == DW_OP_bra) {
      if (!Pop(&a))
        return DWARF_EXPR_UNDERFLOW;
      if (a == 0)
        return DWARF_EXPR_OK;
    }
    // At() is already behind the operand: a DW_OP_skip at offset 0 takes three bytes, so a
    // distance of 2 lands on 5 and -3 returns to 0.
    return c.Seek(static_cast<I64>(c.At()) + static_cast<I64>(op.first)) ? DWARF_EXPR_OK : DWARF_EXPR_BAD_BRANCH;
  }
  case DW_OP_fbreg: {
    U64 base = 0;
    if (!m_ctx.frameBase || !m_ctx.frameBase(&base))
      return DWARF_EXPR_NO_FRAME_BASE;
    return Push(base + op.first);
  }
  case DW_OP_call_frame_cfa: {
    U64 cfa = 0;
    if (!m_ctx.cfa || !m_ctx.cfa(&cfa))
      return DWARF_EXPR_NO_CFA;
    return Push(cfa);
  }
  case DW_OP_stack_value:
    // The value stays on the stack; Finish pops it, and reports the underflow if there is none.
    m_shape = Shape::Value;
    return DWARF_EXPR_OK;
  case DW_OP_implicit_value:
    m_shape = Shape::ImplicitValue;
    m_pending.kind = DwarfPieceKind::ImplicitValue;
    // Copied, so the piece stays valid after the expression bytes are gone.
    m_pending.bytes.assign(op.block, op.block + op.first);
    return DWARF_EXPR_OK;
  case DW_OP_implicit_pointer:
  case DW_OP_GNU_implicit_pointer:
    m_shape = Shape::ImplicitPointer;
    m_pending.kind = DwarfPieceKind::ImplicitPointer;
    m_pending.number = op.first;
    m_pending.offset = static_cast<I64>(op.second);
    return DWARF_EXPR_OK;
  case DW_OP_entry_value:
  case DW_OP_GNU_entry_value: {
    U64 value = 0;
    const int status =
        m_ctx.entryValue ? m_ctx.entryValue(op.block, static_cast<U32>(op.first), &value) : DWARF_EXPR_OPTIMIZED_OUT;
    return status != DWARF_EXPR_OK ? status : Push(value);
  }
  case DW_OP_nop:
    return DWARF_EXPR_OK;
  case DW_OP_piece:
  case DW_OP_bit_piece: {
    // Size 0 is reserved for the piece that covers the whole object, so an explicit piece may not
    // use it.
    if (code == DW_OP_piece && (op.first == 0 || op.first > 0xFFFFFFFFu))
      return DWARF_EXPR_BAD_SHAPE;
    // The byte size is rounded up: 12 bits give a size of 2 with bitSize 12.
    if (code == DW_OP_bit_piece)
      return Finish(static_cast<U32>((op.first + 7) / 8), static_cast<U32>(op.first), static_cast<U32>(op.second));
    return Finish(static_cast<U32>(op.first), 0, 0);
  }
  case DW_OP_abs:
  case DW_OP_and:
  case DW_OP_div:
  case DW_OP_minus:
  case DW_OP_mod:
  case DW_OP_mul:
  case DW_OP_neg:
  case DW_OP_not:
  case DW_OP_or:
  case DW_OP_plus:
  case DW_OP_shl:
  case DW_OP_shr:
  case DW_OP_shra:
  case DW_OP_xor:
  case DW_OP_eq:
  case DW_OP_ge:
  case DW_OP_gt:
  case DW_OP_le:
  case DW_OP_lt:
  case DW_OP_ne:
    return Arithmetic(code);
  default:
    // Typed stack entries, address spaces, thread-local storage, calls of
    // other entries and indexed addresses need more than a frame gives.
    return DWARF_EXPR_UNSUPPORTED_OP;
  }
}

DwarfExprResult Machine::Run(const U8* bytes, U32 length)
{
  DwarfExprResult result;
  if (!bytes || length == 0) {
    result.status = DWARF_EXPR_OPTIMIZED_OUT;
    return result;
  }
  Cursor c(bytes, length);
  U32 steps = 0;
  bool lastWasPiece = false;
  while (!c.AtEnd()) {
    // The 10000th operation still runs and the next one fails, which is what ends a loop made by a
    // backward branch.
    if (++steps > kMaxSteps) {
      result.status = DWARF_EXPR_TOO_MANY_STEPS;
      return result;
    }
    Op op;
    int status = Decode(c, m_ctx.addressSize, &op);
    if (status == DWARF_EXPR_OK)
      status = Step(c, op);
    if (status != DWARF_EXPR_OK) {
      result.status = status;
      return result;
    }
    lastWasPiece = op.code == DW_OP_piece || op.code == DW_OP_bit_piece;
  }
  // A description without pieces is the whole object; operations after
  // the last piece describe nothing.
  if (!lastWasPiece && !m_pieces.empty() && m_described) {
    result.status = DWARF_EXPR_BAD_SHAPE;
    return result;
  }
  if (m_pieces.empty()) {
    // Size 0 marks the whole object. An expression of nothing but DW_OP_nop arrives here
    // undescribed and yields an Empty piece.
    if (const int status = Finish(0, 0, 0)) {
      result.status = status;
      return result;
    }
  }
  result.pieces = std::move(m_pieces);
  return result;
}

} // namespace

const char* DwarfExprStatusText(int status)
{
  const int index = -status;
  // Positive statuses give a negative index, and both ends are checked so that any int can be
  // passed.
  if (index < 0 || index >= static_cast<int>(sizeof kStatusTexts / sizeof kStatusTexts[0]))
    return "unknown expression status";
  return kStatusTexts[index];
}

DwarfExprResult EvaluateDwarfExpr(const U8* bytes, U32 length, const DwarfExprContext& context)
{
  return Machine(context).Run(bytes, length);
}

// Succeeds only if one register operation fills the block exactly; reg is written only then.
bool DwarfExprSingleRegister(const U8* bytes, U32 length, U32* reg)
{
  if (!bytes || length == 0)
    return false;
  Cursor c(bytes, length);
  Op op;
  // The address size of 4 has no influence on the answer, because the register operations have no
  // address-sized operand.
  if (Decode(c, 4, &op) != DWARF_EXPR_OK || !c.AtEnd())
    return false;
  if (op.code >= DW_OP_reg0 && op.code <= DW_OP_reg31) {
    *reg = op.code - DW_OP_reg0;
    return true;
  }
  // A number too large for U32 is refused, as cutting it down would name a different register.
  if (op.code == DW_OP_regx && op.first <= 0xFFFFFFFFu) {
    *reg = static_cast<U32>(op.first);
    return true;
  }
  return false;
}
