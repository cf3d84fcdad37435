// A C-like expression typed by the user (watches, conditions, the console,
// tool tips): its text, the tokens after the rewriting passes and the same
// expression in postfix order. The front end knows numbers, names and the
// operators of COperator; it has no string or character literals. The parse
// never recurses, so any text, however long or deeply bracketed, parses.
// GUI thread only.
#pragma once

#include "core/AddrRange.h"
#include "core/NamedAddrRanges.h"
#include "core/Types.h"
#include "symbols/store/SrcLoc.h"

#include <QString>
#include <QStringList>

#include <memory>

// Outcomes of a parse or an evaluation.
enum EXPR_STATUS : I32 {
  EXPR_OK = 0,
  EXPR_UNKNOWN_ERROR = -1,
  EXPR_SYNTAX_ERROR = -2,
  EXPR_EVALUATION_ERROR = -3,
  EXPR_DATA_READOUT_ERROR = -4,
  EXPR_INVALID_DATA_SIZE = -5,
};

// Results of CExpression::NextToken.
enum : I32 {
  TOKEN_OK = 0,
  TOKEN_END = -1,        // the text is exhausted
  TOKEN_UNREADABLE = -2  // no token starts here, or a malformed number
};

// One node of the evaluation tree, built from the postfix list when the
// expression is first evaluated.
struct EXPR_NODE;

class CExpression {
public:
  CExpression();
  // Parses the text; the outcome is the status.
  explicit CExpression(const QString& text);

  // 0, or EXPR_SYNTAX_ERROR with its error text when brackets do not pair.
  I32 Parse(const QString& text);
  // Cuts the token at pos (blanks skipped) and moves pos past it.
  static I32 NextToken(const QString& text, I32& pos, QString& token);
  // The tokens of a text after the rewriting passes, as Parse keeps them.
  static QStringList Tokenize(const QString& text);

  const QString& GetText() const { return m_Text; }
  // The infix tokens after the rewriting passes.
  const QStringList& GetTokens() const { return m_InfixTokens; }
  const QStringList& GetPostfixTokens() const { return m_PostfixTokens; }
  I32 GetStatus() const { return m_Status; }
  const QString& GetErrorText() const { return m_ErrorText; }
  const CSrcLoc& GetScope() const { return m_Scope; }
  bool IsCppProgram() const { return m_IsCppProgram; }
  bool UsesRegisterVar() const { return m_UsesRegisterVar; }

  // Read by the owner after an evaluation; the access context is set before one.
  QAddrRanges m_AccessedRanges;
  CNamedAddrRanges m_AccessContext;

private:
  static I32 ResolveCasts(QStringList& tokens);
  static I32 ResolveAmbiguousOps(QStringList& tokens);
  static I32 ResolveFileScopes(QStringList& tokens);
  I32 ToPostfix(QStringList& postfix) const;

  // Shared between copies, built at the first evaluation.
  std::shared_ptr<EXPR_NODE> m_Tree;
  QStringList m_InfixTokens;
  QStringList m_PostfixTokens;
  QString m_ErrorText;
  QString m_Text;
  CSrcLoc m_Scope;
  I32 m_Status = EXPR_OK;
  bool m_IsCppProgram = false;
  bool m_UsesRegisterVar = false;
};
