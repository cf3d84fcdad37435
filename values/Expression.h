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
#include "symbols/elf/ElfSymbols.h"
#include "symbols/store/SrcLoc.h"

#include <QString>
#include <QList>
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

class CSymbol;
typedef QList<ELF_SYM_HANDLE> ELF_SYM_LIST;

// The evaluation tree, built from the postfix list when the expression is
// first evaluated and shared by copies. Its nodes are owned by one list, so
// neither the evaluation nor the destruction recurses.
struct EXPR_NODE;
struct EXPR_TREE;

// The program counter of the call stack's selected frame; all ones when none.
U64 GetCurrFramePC();
// Evaluates the text in the scope (all zero: the selected frame); a copy of
// the result, or the empty symbol when no tree was built.
CSymbol EvaluateExpression(const QString& text, const CSrcLoc& scope);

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

  // A negative status, or the byte count of the result's data. Names are
  // resolved in the scope, or in the selected frame when it is all zero.
  I32 Evaluate(const CSrcLoc& scope);
  // The status; the error text becomes the code's own when it is empty.
  void SetStatus(I32 code);
  // "unknown error", "syntax error", ... ; empty for 0 and unknown codes.
  static QString GetStatusText(I32 code);
  // The root's value after the last evaluation (the empty symbol without a tree).
  const CSymbol& GetResult() const;
  QString GetResultTypeName() const;
  // One program-wide empty symbol, reset on every call.
  static CSymbol& GetNullSymbol();

  // Name scopes: the candidates by distance of their scope from the
  // function at the scope (or the selected frame's).
  static ELF_SYM_LIST OrderByScope(const ELF_SYM_LIST& candidates, const CSrcLoc& scope);
  // «types.c::count» when more than one data symbol has the name.
  static QString QualifyName(const QString& name, const CSrcLoc& scope);
  static QString QualifySymbolName(const QString& name, ELF_SYM_HANDLE handle);
  static I32 ScopeDistance(ELF_SYM_HANDLE candidate, ELF_SYM_HANDLE function);
  // Empties the value and type caches (done by itself when the program changes).
  static void ClearCaches();
  // Empties them when the program is not the one they were filled for.
  static void ClearCachesOnProgramChange(U32 program);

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
  I32 BuildTree();
  I32 EvalNode(EXPR_NODE* node);
  I32 EvalOperator(EXPR_NODE* node);
  I32 EvalOperand(EXPR_NODE* node);

  // Shared between copies, built at the first evaluation.
  std::shared_ptr<EXPR_TREE> m_Tree;
  QStringList m_InfixTokens;
  QStringList m_PostfixTokens;
  QString m_ErrorText;
  QString m_Text;
  CSrcLoc m_Scope;
  I32 m_Status = EXPR_OK;
  bool m_IsCppProgram = false;
  bool m_UsesRegisterVar = false;
};
