// The operator tokens of the debugger's C expressions: one table of 38 rows,
// fixed before main runs, and two lookups into it, by id and by text. The
// front end (tokens, rewriting, postfix order), the type-name parser and the
// evaluation all name operators by these ids. GUI thread only: the lookup
// caches take no lock.
#pragma once

#include "core/AddrRange.h"
#include "core/NamedAddrRanges.h"
#include "core/Types.h"

#include <QString>

class CSymbol;

enum OPERATOR_IDS : U32 {
  OP_NONE = 0,
  OP_POST_INC = 1,
  OP_POST_DEC = 2,
  OP_PRE_INC = 3,
  OP_PRE_DEC = 4,
  OP_PLUS = 5,   // unary, written "#" by the rewriting
  OP_MINUS = 6,  // unary, written "'" by the rewriting
  OP_ADD = 7,
  OP_SUB = 8,
  OP_MUL = 9,
  OP_DIV = 10,
  OP_MOD = 11,
  OP_BIT_NOT = 12,
  OP_BIT_AND = 13,
  OP_BIT_OR = 14,
  OP_BIT_XOR = 15,
  OP_SHL = 16,
  OP_SHR = 17,
  OP_AND = 18,
  OP_OR = 19,
  OP_NOT = 20,
  OP_EQ = 21,
  OP_NE = 22,
  OP_LT = 23,
  OP_GT = 24,
  OP_LE = 25,
  OP_GE = 26,
  OP_SUBSCRIPT = 27,
  OP_OPEN_BRACKET = 28,
  OP_CLOSE_BRACKET = 29,
  OP_ADDRESS_OF = 30,  // written "@"
  OP_DEREF = 31,       // written as the backquote
  OP_MEMBER_PTR = 32,
  OP_MEMBER = 33,
  OP_CAST = 34,        // written "$"
  OP_SIZEOF = 35,
  OP_FILE_SCOPE = 36,
  OP_OPEN_PAREN = 37,
  OP_CLOSE_PAREN = 38,
};

// The internal texts of the rewritten unary operators and the cast.
extern const QChar kDerefChar;  // the backquote
extern const QString kDerefText;
extern const QString kSubscriptText;  // "[]"

// Outcomes of COperator::Evaluate.
enum OP_STATUS : I32 {
  OP_OK = 0,
  OP_UNKNOWN_ERROR = -1,
  OP_INVALID_TYPE = -2,        // an operand of invalid type
  OP_INVALID_VALUE = -3,       // an operand of invalid value
  OP_UNREADABLE_OPERAND = -5,  // an operand that could not be read
};

class COperator {
public:
  // The empty descriptor: id 0, no text.
  COperator();
  // A copy keeps id, flags, precedence and text; its evaluation state
  // (accessed ranges, access context, failing operand) starts empty.
  COperator(const COperator& other);
  COperator& operator=(const COperator& other);

  // A copy of the row, or the empty descriptor.
  static COperator FromId(U32 id);
  // The first row in table order with exactly that text: "++" is the postfix row.
  static COperator FromText(const QString& text);

  U32 GetId() const { return m_Id; }
  const QString& GetText() const { return m_Text; }
  bool IsBinary() const { return m_Binary != 0; }
  bool IsLeftToRight() const { return m_LeftToRight != 0; }
  // 1 binds tightest, 13 loosest; 0 for the empty descriptor.
  U32 GetPrecedence() const { return m_Precedence; }

  // Evaluates the operator over the shared operand slots: OP_OK with the
  // outcome in the result slot, or another OP_STATUS.
  I32 Evaluate();
  // "Error evaluating operator TEXT : ..." for a failure code.
  QString GetErrorText(I32 code) const;
  // The three slots shared by every evaluation; a unary operator's operand
  // is the left one. ResetOperands empties all three.
  static CSymbol& LeftOperand();
  static CSymbol& RightOperand();
  static CSymbol& Result();
  static void ResetOperands();

  // Evaluation state, read and written by the evaluator.
  QAddrRanges m_AccessedRanges;
  CNamedAddrRanges m_AccessContext;
  U32 m_FailingOperand = 0;  // 0 the left, 1 the right operand

private:
  COperator(U32 id, U8 binary, U8 leftToRight, U32 precedence, const char* text);
  friend struct OperatorTable;

  bool IsValidLeftOperand(U32 id);
  bool IsValidRightOperand(U32 id, const CSymbol& operand);
  I32 ReadOperand(CSymbol& operand, U32 which);
  I32 EvalSign();
  I32 EvalComplement();
  I32 EvalArithmetic();
  I32 EvalPointerAdd();
  I32 EvalBitOp();
  I32 EvalLogic();
  I32 EvalAddressOf();
  I32 EvalDereference();
  I32 EvalArrow();
  I32 EvalMember();
  I32 EvalSubscript();
  I32 EvalElement(CSymbol& left, U64 index);
  I32 EvalSubArray(CSymbol& left, U64 index);
  I32 EvalSizeof();
  I32 EvalCast();
  I32 EvalFileScope();
  // The operand checks of a binary operator, then both operands read.
  I32 ReadBinaryOperands();
  // The dimensions a chain of subscripts has taken so far; every other
  // operator sets it back to 0.
  static int& SubscriptDepth();
  static void ResetSubscriptDepth() { SubscriptDepth() = 0; }

  U32 m_Id = 0;
  U8 m_Binary = 0;
  U8 m_LeftToRight = 0;
  U32 m_Precedence = 0;
  QString m_Text;
};
