// Evaluating a parsed expression: the tree built from the postfix list, the
// operators applied bottom-up, the result read from the target.
#include "values/Expression.h"

#include "symbols/elf/ElfLocation.h"
#include "symbols/elf/ElfReloc.h"
#include "symbols/store/ElfApi.h"
#include "values/ExpressionTree.h"
#include "values/Operator.h"
#include "values/StoreQuery.h"

#include <vector>

namespace {

// A missing address can be all ones in either width, so Evaluate compares with both before it
// records an accessed range.
const U64 kNoAddress = ~U64(0);
const U64 kNoAddress32 = 0xFFFFFFFF;

// The operator's and the symbol read's outcomes as the expression's.
EXPR_STATUS StatusOfOperator(I32 code)
{
  switch (code) {
  case OP_OK:
    return EXPR_OK;
  case OP_INVALID_TYPE:
  case OP_INVALID_VALUE:
    return EXPR_EVALUATION_ERROR;
  case OP_UNREADABLE_OPERAND:
    return EXPR_DATA_READOUT_ERROR;
  default:
    return EXPR_UNKNOWN_ERROR;
  }
}

EXPR_STATUS StatusOfRead(int code)
{
  switch (code) {
  case SYM_READ_OK:
    return EXPR_OK;
  case SYM_READ_SIZE_REFUSED:
    return EXPR_INVALID_DATA_SIZE;
  default:
    return EXPR_DATA_READOUT_ERROR;
  }
}

bool HasNameOrType(const CSymbol& s)
{
  return !s.GetRawName().isEmpty() || !s.GetTypeName().isEmpty();
}

}  // namespace

CSymbol EvaluateExpression(const QString& text, const CSrcLoc& scope)
{
  // The status goes away with the local expression; a caller has only the returned symbol to judge
  // the outcome by.
  CExpression expression(text);
  expression.Evaluate(scope);
  return expression.GetResult();
}

namespace {
// Location texts name symbols by expressions, which the store below cannot
// evaluate: wherever expressions are linked in, they answer for it.
const bool kSrcLocSymbolResolverInstalled = [] {
  // The constant exists for its initializer, which registers the resolver during static
  // initialization. The resolver evaluates in the selected frame and hands back the result's
  // handle.
  CSrcLoc::SetSymbolResolver(
      [](const QString& text) -> U64 { return EvaluateExpression(text, CSrcLoc()).GetHandle(); });
  return true;
}();
}  // namespace

QString CExpression::GetStatusText(I32 code)
{
  switch (code) {
  case EXPR_UNKNOWN_ERROR:
    return QStringLiteral("unknown error");
  case EXPR_SYNTAX_ERROR:
    return QStringLiteral("syntax error");
  case EXPR_EVALUATION_ERROR:
    return QStringLiteral("evaluation error");
  case EXPR_DATA_READOUT_ERROR:
    return QStringLiteral("data readout error");
  case EXPR_INVALID_DATA_SIZE:
    return QStringLiteral("invalid data buffer size");
  default:
    return QString();
  }
}

void CExpression::SetStatus(I32 code)
{
  m_Status = code;
  // A message already set is more specific than the code's general text, so it stays; a caller
  // that wants the general text must clear m_ErrorText first.
  if (m_ErrorText.isEmpty())
    m_ErrorText = GetStatusText(code);
}

CSymbol& CExpression::GetNullSymbol()
{
  static CSymbol null;
  // Callers get a modifiable reference to the one shared object, so whatever an earlier caller
  // wrote into it is wiped here.
  null = CSymbol();
  return null;
}

const CSymbol& CExpression::GetResult() const
{
  if (!m_Tree || !m_Tree->root)
    return GetNullSymbol();
  // The reference points into the tree, which copies of the expression share once it is built: a
  // later evaluation through one of them replaces this value.
  return m_Tree->root->value;
}

QString CExpression::GetResultTypeName() const
{
  if (!m_Tree || !m_Tree->root || !HasNameOrType(m_Tree->root->value))
    return QString();
  return m_Tree->root->value.GetTypeName();
}

I32 CExpression::BuildTree()
{
  auto tree = std::make_shared<EXPR_TREE>();
  std::vector<EXPR_NODE*> stack;
  for (const QString& token : m_PostfixTokens) {
    const COperator op = COperator::FromText(token);
    // Operands take nothing from the stack. For the postfix list a b + the two names are pushed,
    // then + takes b as second and a as first, so the right operand must be popped before the
    // left.
    const size_t needed = op.GetId() == OP_NONE ? 0 : op.IsBinary() ? 2 : 1;
    if (stack.size() < needed)
      return EXPR_SYNTAX_ERROR;
    tree->nodes.push_back(std::make_unique<EXPR_NODE>());
    EXPR_NODE* node = tree->nodes.back().get();
    node->text = token;
    if (needed == 2) {
      node->second = stack.back();
      stack.pop_back();
      const U32 id = op.GetId();
      // The right side of a member or file-scope operator is a name to look up inside the left
      // side. Marking it keeps EvalOperand from resolving it alone, where s.count could pick up an
      // unrelated variable called count.
      if ((id == OP_MEMBER || id == OP_MEMBER_PTR || id == OP_FILE_SCOPE) && !node->second->first)
        node->second->nameOnly = true;
    }
    if (needed >= 1) {
      node->first = stack.back();
      stack.pop_back();
    }
    stack.push_back(node);
  }
  // Exactly one node must remain as the root: two operands with no operator between them leave
  // two, an empty text leaves none. m_Tree is set only after this check, so a failed build leaves
  // no partial tree behind.
  if (stack.size() != 1)
    return EXPR_SYNTAX_ERROR;
  tree->root = stack.back();
  m_Tree = tree;
  return EXPR_OK;
}

// Children come before their parents in the node list, so one pass in list
// order evaluates the tree bottom-up without recursion; a child's value is
// dropped once its parent has taken it. The first failure ends the pass.
I32 CExpression::EvalNode(EXPR_NODE* node)
{
  if (!node || !m_Tree)
    return EXPR_UNKNOWN_ERROR;
  for (const std::unique_ptr<EXPR_NODE>& n : m_Tree->nodes) {
    EXPR_NODE* current = n.get();
    const I32 code = current->first ? EvalOperator(current) : EvalOperand(current);
    if (current->first && current->first != node)
      current->first->value = CSymbol();
    if (current->second && current->second != node)
      current->second->value = CSymbol();
    if (code != EXPR_OK)
      return code;
    if (current == node)
      break;
  }
  return EXPR_OK;
}

I32 CExpression::EvalOperator(EXPR_NODE* node)
{
  if (!node)
    return EXPR_UNKNOWN_ERROR;
  COperator op = COperator::FromText(node->text);
  op.m_AccessContext = m_AccessContext;
  // Operands and result travel through static slots of COperator, shared by the whole program.
  // They are emptied first so that a unary operator does not find the right operand of the one
  // before it, and the result must be copied out before they are emptied again.
  COperator::ResetOperands();
  if (node->first)
    COperator::LeftOperand() = node->first->value;
  if (node->second)
    COperator::RightOperand() = node->second->value;
  const I32 code = op.Evaluate();
  // Merged before the outcome is checked, so the ranges reported by a failing operator are kept
  // too.
  m_AccessedRanges += op.m_AccessedRanges;
  if (code == 0) {
    node->value = COperator::Result();
    COperator::ResetOperands();
    return EXPR_OK;
  }
  node->value = CSymbol();
  // Evaluate passes the status to SetStatus afterwards, which leaves this text in place unless it
  // is empty.
  m_ErrorText = op.GetErrorText(code);
  COperator::ResetOperands();
  return StatusOfOperator(code);
}

I32 CExpression::Evaluate(const CSrcLoc& scope)
{
  m_Scope = scope;
  // A failed parse keeps its own message.
  if (!m_Tree && BuildTree() != EXPR_OK) {
    SetStatus(EXPR_SYNTAX_ERROR);
    return EXPR_SYNTAX_ERROR;
  }
  // A failure that sets no message of its own must not show an earlier one.
  m_ErrorText.clear();
  m_AccessedRanges.clear();
  // Must precede EvalNode, because the operand resolvers answer from these caches and the symbol
  // handles in them belong to one program.
  ClearCachesOnProgramChange(AskStore(ElfApi::GetProgramId));
  EXPR_NODE* root = m_Tree->root;
  const I32 code = EvalNode(root);
  if (code != EXPR_OK) {
    SetStatus(code);
    return code;
  }
  CSymbol& s = root->value;
  if (!HasNameOrType(s) || s.GetSize() == 0)
    return EXPR_UNKNOWN_ERROR;
  if (s.GetLocation().count == 0 && s.GetHandle() && AskStore(ElfApi::IsLocal, s.GetHandle()))
    s.SetLocation(s.GetDataLoc());
  const ELF_SYM_LOC loc = s.GetDataLoc();
  // A result without a location, such as a bare type, has nothing to read from the target; the
  // size returned below is then that of the data it already holds.
  if (loc.count >= 1) {
    const U32 size = s.GetSize();
    bool valid = false;
    const U64 address = ELF_IsMemoryLoc(&loc) && ELF_IsLocDirect(&loc) ? loc.pieces[0].address : s.GetAddress(&valid);
    // Recorded before the read, so a result whose read fails still leaves its range for the owner.
    // Four bytes at 0x20000000 add the range built from that address and size 4.
    if (address != kNoAddress && address != kNoAddress32)
      m_AccessedRanges.append(CAddrRange(static_cast<U32>(address), size));
    const I32 read = StatusOfRead(s.ReadData(address, static_cast<int>(size), 0xFFFFFFFF, m_AccessContext));
    if (read != EXPR_OK) {
      SetStatus(read);
      return read;
    }
  }
  m_ErrorText.clear();
  return !s.GetData().isEmpty() ? s.GetData().size() : s.GetTextData().size();
}
