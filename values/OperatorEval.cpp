// Applying an operator: the shared operand slots, the dispatch by id, the
// operand checks, the on-demand reads and the error texts.
#include "values/Operator.h"

#include "core/EnumTable.h"
#include "core/TextUtils.h"
#include "device/Engine.h"
#include "values/OperatorInternal.h"
#include "values/Symbol.h"

using namespace OperatorTerms;

namespace {

// The three slots are shared by all operators of one engine: an operator finds its operands here,
// checks their types, reads missing bytes into them and leaves its answer in the result slot.
// Their content therefore lasts only until the next operator fills them or ResetOperands clears
// them, and a caller that needs a result longer must copy it.
struct OperandSlots {
  CSymbol left;
  CSymbol right;
  CSymbol result;
};

// The engine's slots.
OperandSlots& Slots()
{
  return EngineState<OperandSlots>();
}

}  // namespace

CSymbol& COperator::LeftOperand()
{
  return Slots().left;
}

CSymbol& COperator::RightOperand()
{
  return Slots().right;
}

CSymbol& COperator::Result()
{
  return Slots().result;
}

// Assigns fresh symbols into the slots instead of replacing the slots, so references obtained
// earlier from LeftOperand, RightOperand or Result stay bound and now see empty symbols.
void COperator::ResetOperands()
{
  Slots().left = CSymbol();
  Slots().right = CSymbol();
  Slots().result = CSymbol();
}

// Marks the left side as failing before any test, so that GetErrorText can name it whenever the
// answer is false.
bool COperator::IsValidLeftOperand(U32 id)
{
  m_FailingOperand = 0;
  const CSymbol& s = LeftOperand();
  if (IsEmptyOperand(s))
    return false;
  switch (id) {
  case OP_POST_INC:
  case OP_POST_DEC:
  case OP_SUB:
  case OP_MOD:
  case OP_AND:
  case OP_OR:
  case OP_EQ:
  case OP_NE:
  case OP_LT:
  case OP_GT:
  case OP_LE:
  case OP_GE:
    return IsPointer(s) || IsScalar(s);
  // Arrays are accepted for addition because Evaluate sends an array on the left to
  // EvalPointerAdd, as it does a pointer.
  case OP_ADD:
  case OP_CAST:
    return IsPointer(s) || IsArray(s) || IsScalar(s);
  case OP_MUL:
  case OP_DIV:
    return IsScalar(s);
  case OP_BIT_AND:
  case OP_BIT_OR:
  case OP_BIT_XOR:
  case OP_SHL:
  case OP_SHR:
    return IsIntegral(s);
  case OP_SUBSCRIPT:
    return IsPointer(s) || IsArray(s);
  // Exactly one pointer declarator over a type that is no base type: Node* passes, while int* and
  // Node** do not.
  case OP_MEMBER_PTR: {
    const CTypeDesc d = s.GetTypeDesc();
    return d.GetBaseType() == -1 && !s.GetTypeName().isEmpty() && d.GetDeclarators().size() == 1 && d.IsPointer();
  }
  case OP_MEMBER:
    return IsStructure(s);
  case OP_FILE_SCOPE:
    return true;
  default:
    return false;
  }
}

// Takes the operand as a parameter because a unary operator's only operand is in the left slot,
// yet its type is checked by this table.
bool COperator::IsValidRightOperand(U32 id, const CSymbol& s)
{
  m_FailingOperand = 1;
  if (IsEmptyOperand(s))
    return false;
  switch (id) {
  case OP_PRE_INC:
  case OP_PRE_DEC:
  case OP_PLUS:
  case OP_MINUS:
  case OP_ADD:
  case OP_SUB:
  case OP_AND:
  case OP_OR:
  case OP_NOT:
  case OP_EQ:
  case OP_NE:
  case OP_LT:
  case OP_GT:
  case OP_LE:
  case OP_GE:
    return IsPointer(s) || IsScalar(s);
  case OP_MUL:
  case OP_DIV:
    return IsScalar(s);
  case OP_MOD:
  case OP_BIT_NOT:
  case OP_BIT_AND:
  case OP_BIT_OR:
  case OP_BIT_XOR:
  case OP_SHL:
  case OP_SHR:
  case OP_SUBSCRIPT:
    return IsIntegral(s);
  case OP_ADDRESS_OF:
  case OP_SIZEOF:
    return true;
  case OP_DEREF:
    return IsPointer(s) || IsArray(s);
  // The right side is a name to look up, not a value, so its text is checked and its type is
  // ignored.
  case OP_MEMBER_PTR:
  case OP_MEMBER:
  case OP_FILE_SCOPE:
    return IsPlainSymbolExpression(s.GetName());
  case OP_CAST:
    return IsIntegral(s) || IsArray(s) ||
           (s.GetTypeDesc().GetBaseType() == -1 && !s.GetTypeName().isEmpty());
  default:
    return false;
  }
}

// The argument which serves only the error report; it does not choose the operand.
I32 COperator::ReadOperand(CSymbol& operand, U32 which)
{
  if (IsEmptyOperand(operand)) {
    m_FailingOperand = which;
    return OP_UNKNOWN_ERROR;
  }
  // No location is not an error here: the operand stays without data and the caller goes on.
  if (operand.GetDataLoc().count == 0)
    return 0;
  bool valid = false;
  const U64 address = operand.GetAddress(&valid);
  const U32 size = operand.GetSize();
  // Recorded before the read, so a range whose read fails is listed too. All ones is GetAddress's
  // mark for no address.
  if (size != 0 && valid && address != ~U64(0))
    m_AccessedRanges.append(CAddrRange(static_cast<U32>(address), size));
  const int code = operand.ReadData(address, static_cast<int>(size), 0xFFFFFFFF, m_AccessContext);
  if (code == SYM_READ_OK)
    return OP_OK;
  m_FailingOperand = which;
  return code == SYM_READ_FAILED ? OP_UNREADABLE_OPERAND : OP_UNKNOWN_ERROR;
}

// Checks both types before reading either side, so a type mismatch costs no target access.
I32 COperator::ReadBinaryOperands()
{
  if (!IsValidLeftOperand(m_Id) || !IsValidRightOperand(m_Id, RightOperand()))
    return OP_INVALID_TYPE;
  // An operand that already holds bytes, such as a value from MakeValue, is used as it is.
  if (!HasData(LeftOperand())) {
    const I32 code = ReadOperand(LeftOperand(), 0);
    if (code != 0)
      return code;
  }
  if (!HasData(RightOperand()))
    return ReadOperand(RightOperand(), 1);
  return 0;
}

I32 COperator::Evaluate()
{
  m_AccessedRanges.clear();
  // Presets the side to blame from the direction of evaluation; a unary operator keeps what was
  // set before.
  if (IsBinary())
    m_FailingOperand = IsLeftToRight() ? 0 : 1;
  I32 code = OP_UNKNOWN_ERROR;
  switch (m_Id) {
  case OP_PLUS:
  case OP_MINUS:
    code = EvalSign();
    break;
  case OP_BIT_NOT:
  case OP_NOT:
    code = EvalComplement();
    break;
  case OP_ADD:
    code = IsPointer(LeftOperand()) || IsArray(LeftOperand()) ? EvalPointerAdd() : EvalArithmetic();
    break;
  case OP_SUB:
  case OP_MUL:
  case OP_DIV:
  case OP_MOD:
    code = EvalArithmetic();
    break;
  case OP_BIT_AND:
  case OP_BIT_OR:
  case OP_BIT_XOR:
  case OP_SHL:
  case OP_SHR:
    code = EvalBitOp();
    break;
  case OP_AND:
  case OP_OR:
  case OP_EQ:
  case OP_NE:
  case OP_LT:
  case OP_GT:
  case OP_LE:
  case OP_GE:
    code = EvalLogic();
    break;
  case OP_ADDRESS_OF:
    code = EvalAddressOf();
    break;
  case OP_DEREF:
    code = EvalDereference();
    break;
  case OP_MEMBER_PTR:
    code = EvalArrow();
    break;
  case OP_MEMBER:
    code = EvalMember();
    break;
  case OP_SUBSCRIPT:
    code = EvalSubscript();
    break;
  case OP_SIZEOF:
    code = EvalSizeof();
    break;
  case OP_CAST:
    code = EvalCast();
    break;
  case OP_FILE_SCOPE:
    code = EvalFileScope();
    break;
  default:
    code = OP_UNKNOWN_ERROR;
    break;
  }
  // The depth must survive from one subscript to the next, as in a[1][2]; any other operator ends
  // the run, even when it failed.
  if (m_Id != OP_SUBSCRIPT)
    ResetSubscriptDepth();
  return code;
}

// Quotes the operand from the shared slots, so it must be called before they are reset or
// refilled.
QString COperator::GetErrorText(I32 code) const
{
  QString text = QStringLiteral("Error evaluating operator ") + m_Text + QStringLiteral(" : ");
  if (code != OP_INVALID_TYPE && code != OP_INVALID_VALUE && code != OP_UNREADABLE_OPERAND)
    return text + QStringLiteral("unknown error");
  if (m_FailingOperand > 1)
    return text;
  const QString side = m_FailingOperand == 0 ? QStringLiteral("left") : QStringLiteral("right");
  // A unary operator's operand sits in the left slot but is checked as the right one.
  const CSymbol& operand = !IsBinary() || m_FailingOperand == 0 ? LeftOperand() : RightOperand();
  switch (code) {
  case OP_INVALID_TYPE:
    return text + side + QStringLiteral(" operand has invalid type ") + Quote(operand.GetTypeName());
  case OP_INVALID_VALUE:
    return text + side + QStringLiteral(" operand has invalid value ") +
           operand.GetValueText(DISPLAY_FORMAT_DEC, false) + QStringLiteral(" (") +
           operand.GetValueText(DISPLAY_FORMAT_HEX, false) + QLatin1Char(')');
  default:
    return text + side + QStringLiteral(" operand value could not be read from target hardware");
  }
}
