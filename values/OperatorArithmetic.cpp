// The operators that compute numbers: signs, complement and not,
// arithmetic, pointer addition, bit operations, logic and comparisons.
// Integers are computed in 64 bits, everything else in double precision.
#include "values/Operator.h"

#include "values/OperatorInternal.h"
#include "values/Symbol.h"

#include <cmath>
#include <limits>

using namespace OperatorTerms;

namespace {

// An operand's value in one of two forms: integral says whether i or d holds it, and isSigned how
// the 64 bits of i are to be read.
struct Number {
  bool integral = false;
  bool isSigned = false;
  U64 i = 0;
  double d = 0.0;

  double AsDouble() const
  {
    if (!integral)
      return d;
    // The same bits differ by sign: all ones are -1.0 when signed and about 1.8e19 when not.
    return isSigned ? static_cast<double>(static_cast<I64>(i)) : static_cast<double>(i);
  }
  // 128 bits hold the signed and the unsigned 64-bit range alike, so mixed operands compare
  // without a conversion. Meaningful for integral numbers only, as i is otherwise 0.
  __int128 AsExact() const { return isSigned ? __int128(static_cast<I64>(i)) : __int128(i); }
};

// The operand's value as an integer when integral (integer kind for the
// unary operators), else as a double; false when it has none.
bool TakeNumber(const CSymbol& s, bool integral, Number* n)
{
  bool valid = false;
  n->integral = integral;
  n->isSigned = IsSigned(s);
  if (integral)
    n->i = s.GetIntValue(&valid);
  else
    n->d = s.GetValueF64(&valid);
  return valid;
}

// Both operands' numbers, integers where their types are integral (or
// always); false with the failing operand set when one has none.
bool TakeNumbers(const CSymbol& left, const CSymbol& right, bool integral, Number* l, Number* r, U32* failing)
{
  // Each operand chooses its own form, so 1 + 2.5 gives an integer on the left and a double on the
  // right. The left is tested first and is the one reported when both fail.
  if (!TakeNumber(left, integral || IsIntegral(left), l)) {
    *failing = 0;
    return false;
  }
  if (!TakeNumber(right, integral || IsIntegral(right), r)) {
    *failing = 1;
    return false;
  }
  return true;
}

// A double truncated to 64 bits without leaving the range.
I64 TruncToI64(double v)
{
  // Converting a NaN or a value out of range to an integer is undefined in C++, so these are
  // settled first. The bound is 2^63, one more than the largest I64, hence ">=".
  if (std::isnan(v))
    return 0;
  if (v >= 9.2233720368547758e18)
    return std::numeric_limits<I64>::max();
  if (v <= -9.2233720368547758e18)
    return std::numeric_limits<I64>::min();
  return static_cast<I64>(v);
}

QString BinaryName(CSymbol& left, const QString& op, CSymbol& right)
{
  // The result is named by its expression without blanks, including those inside the operands.
  QString name = left.GetExpression() + op + right.GetExpression();
  name.remove(QLatin1Char(' '));
  return name;
}

}  // namespace

I32 COperator::EvalSign()
{
  CSymbol& operand = LeftOperand();
  if (!IsValidRightOperand(OP_MINUS, operand))
    return OP_INVALID_TYPE;
  if (!HasData(operand)) {
    const I32 code = ReadOperand(operand, 1);
    if (code != 0)
      return code;
  }
  Number n;
  if (!TakeNumber(operand, IsIntegerKind(operand), &n))
    return OP_INVALID_VALUE;
  const QString name = m_Text + operand.GetExpression();
  const bool minus = m_Id == OP_MINUS;
  if (n.integral) {
    // Subtracting unsigned is defined for every value: 5 becomes the bits of -5, and the most
    // negative value stays itself.
    const U64 v = minus ? U64(0) - n.i : n.i;
    // A negated value is always signed; only a plus on an unsigned operand stays unsigned.
    const U32 type = !minus && !n.isSigned ? BASE_TYPE_ULONGLONG : BASE_TYPE_LONGLONG;
    Result() = MakeValue(name, type, v);
  } else {
    Result() = MakeDouble(name, minus ? -n.d : n.d);
  }
  return 0;
}

// Serves both "~" and "!"; only "!" looks at the double form.
I32 COperator::EvalComplement()
{
  CSymbol& operand = LeftOperand();
  if (!IsValidRightOperand(m_Id, operand))
    return OP_INVALID_TYPE;
  if (!HasData(operand)) {
    const I32 code = ReadOperand(operand, 1);
    if (code != 0)
      return code;
  }
  Number n;
  if (!TakeNumber(operand, IsIntegerKind(operand), &n))
    return OP_INVALID_VALUE;
  const QString name = m_Text + operand.GetExpression();
  if (m_Id == OP_BIT_NOT) {
    // All 64 bits are inverted whatever the operand's size, so ~0 is 0xFFFFFFFFFFFFFFFF.
    Result() = MakeValue(name, BASE_TYPE_ULONGLONG, ~n.i);
    return 0;
  }
  const bool zero = n.integral ? n.i == 0 : n.d == 0.0;
  Result() = MakeValue(name, BASE_TYPE_LONGLONG, zero ? 1 : 0);
  return 0;
}

// Reads both operands, then computes in integers only if both are integral; one floating operand
// moves the whole operation to double.
I32 COperator::EvalArithmetic()
{
  CSymbol& left = LeftOperand();
  CSymbol& right = RightOperand();
  Number l;
  Number r;
  const I32 taken = ReadBinaryOperands();
  if (taken != 0)
    return taken;
  if (!TakeNumbers(left, right, false, &l, &r, &m_FailingOperand))
    return OP_INVALID_VALUE;
  const QString name = BinaryName(left, m_Text, right);
  if (l.integral && r.integral) {
    // Signed views for division and remainder. Sum, difference and product use the unsigned
    // values, where overflow wraps instead of being undefined, and the bits are the same for both
    // signs.
    const I64 a = static_cast<I64>(l.i);
    const I64 b = static_cast<I64>(r.i);
    U64 v = 0;
    switch (m_Id) {
    case OP_ADD:
      v = l.i + r.i;
      break;
    case OP_SUB:
      v = l.i - r.i;
      break;
    case OP_MUL:
      v = l.i * r.i;
      break;
    case OP_DIV:
      // A zero divisor gives 0; the most negative value by -1 stays itself.
      v = b == 0 ? 0 : b == -1 ? U64(0) - l.i : static_cast<U64>(a / b);
      break;
    default:
      // The remainder by -1 is 0 for every value, and computing it would overflow for the most
      // negative one. A zero divisor gives 0 as in the division.
      v = b == 0 || b == -1 ? 0 : static_cast<U64>(a % b);
      break;
    }
    // One signed operand makes the result signed, unlike C: 2U - 3 shows as -1, not as a huge
    // unsigned number.
    const U32 type = !l.isSigned && !r.isSigned ? BASE_TYPE_ULONGLONG : BASE_TYPE_LONGLONG;
    Result() = MakeValue(name, type, v);
    return 0;
  }
  const double a = l.AsDouble();
  const double b = r.AsDouble();
  double v = 0.0;
  switch (m_Id) {
  case OP_ADD:
    v = a + b;
    break;
  case OP_SUB:
    v = a - b;
    break;
  case OP_MUL:
    v = a * b;
    break;
  case OP_DIV:
    // Gives 0 rather than infinity, in line with the integer division.
    v = b == 0.0 ? 0.0 : a / b;
    break;
  default:
    v = b == 0.0 ? 0.0
                 : a - static_cast<double>(TruncToI64(a / b)) * static_cast<double>(TruncToI64(b));
    break;
  }
  Result() = MakeDouble(name, v);
  return 0;
}

I32 COperator::EvalPointerAdd()
{
  CSymbol& left = LeftOperand();
  CSymbol& right = RightOperand();
  if (!IsValidLeftOperand(OP_ADD) || !IsValidRightOperand(OP_ADD, right))
    return OP_INVALID_TYPE;
  // An array is its own base address and needs no read; a pointer's base is its value.
  const bool array = IsArray(left);
  if (!HasData(left) && !array) {
    const I32 code = ReadOperand(left, 0);
    if (code != 0)
      return code;
  }
  if (!HasData(right)) {
    const I32 code = ReadOperand(right, 1);
    if (code != 0)
      return code;
  }
  bool valid = false;
  const U64 base = array ? left.GetAddress(&valid) : left.GetIntValue(&valid);
  // A base or count with the top bit set is refused, so a negative count cannot step backwards
  // here.
  if (!valid || static_cast<I64>(base) < 0) {
    m_FailingOperand = 0;
    return OP_INVALID_VALUE;
  }
  const U64 count = right.GetIntValue(&valid);
  if (!valid || static_cast<I64>(count) < 0) {
    m_FailingOperand = 1;
    return OP_INVALID_VALUE;
  }
  const I32 elementSize = left.GetTypeDesc().GetBaseTypeSize();
  // The count is scaled by the element size, or taken as bytes when that is unknown (-1). With
  // 4-byte elements, 0x20000000 + 3 gives 0x2000000C.
  const U64 address = elementSize == -1 ? base + count : count * static_cast<U64>(elementSize) + base;
  const QString expression =
      QLatin1Char('(') + left.GetExpression() + QLatin1Char('+') + QString::number(count) + QLatin1Char(')');
  CSymbol& result = Result();
  // The copy keeps the left operand's type. Its links and data are dropped before the new location
  // and data are set, as a later Invalidate would discard them again.
  result = left;
  result.Unlink();
  result.Invalidate();
  result.SetLocation(OnePiece(array ? ELF_LOC_MEM : ELF_LOC_CONST, address));
  result.SetData(QByteArray(reinterpret_cast<const char*>(&address), array ? 4 : 8));
  result.SetExpression(expression);
  return 0;
}

I32 COperator::EvalBitOp()
{
  CSymbol& left = LeftOperand();
  CSymbol& right = RightOperand();
  Number l;
  Number r;
  const I32 taken = ReadBinaryOperands();
  if (taken != 0)
    return taken;
  // Unlike arithmetic, this asks for integers from both operands whatever their types.
  if (!TakeNumbers(left, right, true, &l, &r, &m_FailingOperand))
    return OP_INVALID_VALUE;
  const bool shift = m_Id == OP_SHL || m_Id == OP_SHR;
  // The count is compared unsigned, so a negative one is huge and fails here too.
  if (shift && r.i > 31) {
    m_FailingOperand = 1;
    return OP_INVALID_VALUE;
  }
  U64 v = 0;
  switch (m_Id) {
  case OP_BIT_AND:
    v = l.i & r.i;
    break;
  case OP_BIT_OR:
    v = l.i | r.i;
    break;
  case OP_BIT_XOR:
    v = l.i ^ r.i;
    break;
  case OP_SHL:
    v = l.i << (r.i % 64);
    break;
  default:
    // Shifts in copies of the sign bit: -8 >> 1 is -4.
    v = static_cast<U64>(static_cast<I64>(l.i) >> (r.i % 64));
    break;
  }
  // Bit results keep 32 bits, sign-extended.
  v = static_cast<U64>(static_cast<I64>(static_cast<I32>(static_cast<U32>(v))));
  // The left operand alone decides the sign. With a signed 1 << 31, the 32-bit result 0x80000000
  // is extended and reads as -2147483648.
  Result() = MakeValue(BinaryName(left, m_Text, right), l.isSigned ? BASE_TYPE_LONGLONG : BASE_TYPE_ULONGLONG, v);
  return 0;
}

// There is no short circuit: both operands are read and converted first, so an unreadable right
// operand fails the evaluation even where the left one would decide "&&" or "||".
I32 COperator::EvalLogic()
{
  CSymbol& left = LeftOperand();
  CSymbol& right = RightOperand();
  Number l;
  Number r;
  const I32 taken = ReadBinaryOperands();
  if (taken != 0)
    return taken;
  if (!TakeNumbers(left, right, false, &l, &r, &m_FailingOperand))
    return OP_INVALID_VALUE;
  // The half an operand does not fill: 1 for "&&", 0 for all others.
  const U64 fillI = m_Id == OP_AND ? 1 : 0;
  // The fill must not sway the outcome. In 3 && 0.5 the halves are 3, 1.0, 1 and 0.5, which gives
  // 1; a fill of 0 would make it 0, while for "||" a fill of 1 would always give 1.
  const double fillD = m_Id == OP_AND ? 1.0 : 0.0;
  const U64 li = l.integral ? l.i : fillI;
  const U64 ri = r.integral ? r.i : fillI;
  const double ld = l.integral ? fillD : l.d;
  const double rd = r.integral ? fillD : r.d;
  bool v = false;
  if (m_Id == OP_AND) {
    v = li != 0 && ld != 0.0 && ri != 0 && rd != 0.0;
  } else if (m_Id == OP_OR) {
    v = li != 0 || ld != 0.0 || ri != 0 || rd != 0.0;
  } else if (l.integral && r.integral) {
    // Exactly, as numbers: values above 2^53 stay apart and -1 < 0U holds.
    const __int128 a = l.AsExact();
    const __int128 b = r.AsExact();
    switch (m_Id) {
    case OP_EQ: v = a == b; break;
    case OP_NE: v = a != b; break;
    case OP_LT: v = a < b; break;
    case OP_GT: v = a > b; break;
    case OP_LE: v = a <= b; break;
    default: v = a >= b; break;
    }
  } else {
    // With one floating operand both are compared as doubles, so an integer above 2^53 may be
    // rounded first. A NaN is unequal to everything and fails every other comparison.
    const double a = l.AsDouble();
    const double b = r.AsDouble();
    switch (m_Id) {
    case OP_EQ: v = a == b; break;
    case OP_NE: v = !(a == b); break;
    case OP_LT: v = a < b; break;
    case OP_GT: v = a > b; break;
    case OP_LE: v = a <= b; break;
    default: v = a >= b; break;
    }
  }
  Result() = MakeValue(BinaryName(left, m_Text, right), BASE_TYPE_LONGLONG, v ? 1 : 0);
  return 0;
}
