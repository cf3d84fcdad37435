/*
 * Turns an operator's id or token text into a descriptor that says how tightly it binds and
 * whether it takes two operands. Both lookups ask a hash of row indices first, scan the rows on a
 * miss and remember the row they find, so a known key is scanned for once. Callers get copies, so
 * the evaluation state they write never reaches the shared table.
 */
#include "values/Operator.h"

#include <QHash>

const QChar kDerefChar(0x60);
const QString kDerefText(kDerefChar);
const QString kSubscriptText(QStringLiteral("[]"));

namespace {
// Must match the rows below: more of them do not compile, and fewer leave empty descriptors at the
// end, which id 0 or an empty text would then match.
const int kRowCount = 38;
}  // namespace

// Row order matters: a lookup by text takes the first row, so "++" and "--"
// find the postfix rows; the front end never writes the prefix ids 3 and 4.
struct OperatorTable {
  COperator rows[kRowCount] = {
    {OP_POST_INC, 0, 1, 1, "++"},
    {OP_POST_DEC, 0, 1, 1, "--"},
    {OP_OPEN_BRACKET, 1, 1, 1, "["},
    {OP_CLOSE_BRACKET, 0, 0, 1, "]"},
    {OP_SUBSCRIPT, 1, 1, 1, "[]"},
    {OP_MEMBER, 1, 1, 1, "."},
    {OP_MEMBER_PTR, 1, 1, 1, "->"},
    {OP_OPEN_PAREN, 0, 1, 1, "("},
    {OP_CLOSE_PAREN, 0, 1, 1, ")"},
    {OP_CAST, 1, 1, 2, "$"},
    {OP_FILE_SCOPE, 1, 1, 2, "::"},
    {OP_ADDRESS_OF, 0, 0, 2, "@"},
    {OP_PRE_INC, 0, 1, 3, "++"},
    {OP_PRE_DEC, 0, 1, 3, "--"},
    {OP_BIT_NOT, 0, 0, 3, "~"},
    {OP_NOT, 0, 0, 3, "!"},
    {OP_DEREF, 0, 0, 3, "`"},
    {OP_SIZEOF, 0, 0, 3, "sizeof"},
    {OP_PLUS, 0, 0, 3, "#"},
    {OP_MINUS, 0, 0, 3, "'"},
    {OP_MUL, 1, 1, 4, "*"},
    {OP_DIV, 1, 1, 4, "/"},
    {OP_MOD, 1, 1, 4, "%"},
    {OP_ADD, 1, 1, 5, "+"},
    {OP_SUB, 1, 1, 5, "-"},
    {OP_SHL, 1, 1, 6, "<<"},
    {OP_SHR, 1, 1, 6, ">>"},
    {OP_LT, 1, 1, 7, "<"},
    {OP_LE, 1, 1, 7, "<="},
    {OP_GT, 1, 1, 7, ">"},
    {OP_GE, 1, 1, 7, ">="},
    {OP_EQ, 1, 1, 8, "=="},
    {OP_NE, 1, 1, 8, "!="},
    {OP_BIT_AND, 1, 1, 9, "&"},
    {OP_BIT_XOR, 1, 1, 10, "^"},
    {OP_BIT_OR, 1, 1, 11, "|"},
    {OP_AND, 1, 1, 12, "&&"},
    {OP_OR, 1, 1, 13, "||"},
  };
  // Row index by key, for keys that matched a row.
  QHash<U32, int> byId;
  // Unknown texts are not stored, so looking up names that are no operators does not grow it.
  QHash<QString, int> byText;

  static OperatorTable& Instance()
  {
    // Built on the first call, so a static initializer elsewhere that looks up an operator finds
    // the rows filled.
    static OperatorTable table;
    return table;
  }
};

namespace {
// Fills the table before main runs.
[[maybe_unused]] const OperatorTable& g_filledTable = OperatorTable::Instance();
}  // namespace

COperator::COperator() = default;

COperator::COperator(U32 id, U8 binary, U8 leftToRight, U32 precedence, const char* text)
    : m_Id(id), m_Binary(binary), m_LeftToRight(leftToRight), m_Precedence(precedence),
      m_Text(QString::fromLatin1(text))
{
}

COperator::COperator(const COperator& other)
    : m_Id(other.m_Id), m_Binary(other.m_Binary), m_LeftToRight(other.m_LeftToRight),
      m_Precedence(other.m_Precedence), m_Text(other.m_Text)
{
}

COperator& COperator::operator=(const COperator& other)
{
  // Assigning an object to itself must keep its evaluation state, which the lines below would
  // clear.
  if (this != &other) {
    m_AccessedRanges.clear();
    m_AccessContext = CNamedAddrRanges();
    m_FailingOperand = 0;
    m_Id = other.m_Id;
    m_Binary = other.m_Binary;
    m_LeftToRight = other.m_LeftToRight;
    m_Precedence = other.m_Precedence;
    m_Text = other.m_Text;
  }
  return *this;
}

COperator COperator::FromId(U32 id)
{
  OperatorTable& table = OperatorTable::Instance();
  // -1 marks a miss, since 0 is a valid row, the postfix "++".
  const int cached = table.byId.value(id, -1);
  if (cached >= 0 && cached < kRowCount)
    return table.rows[cached];
  for (int i = 0; i < kRowCount; ++i) {
    if (table.rows[i].m_Id == id) {
      table.byId.insert(id, i);
      return table.rows[i];
    }
  }
  return COperator();
}

// A sign or a star gives the binary operator: "-" finds OP_SUB, as the table spells the unary
// minus "'".
COperator COperator::FromText(const QString& text)
{
  OperatorTable& table = OperatorTable::Instance();
  const int cached = table.byText.value(text, -1);
  if (cached >= 0 && cached < kRowCount)
    return table.rows[cached];
  for (int i = 0; i < kRowCount; ++i) {
    if (table.rows[i].m_Text == text) {
      table.byText.insert(text, i);
      return table.rows[i];
    }
  }
  return COperator();
}
