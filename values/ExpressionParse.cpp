// The parse: tokens, three rewriting passes that settle what C leaves to the
// grammar (casts, unary operators, file scopes), then the postfix order by
// precedence. Every pass is one loop over the list with explicit stacks.
#include "values/Expression.h"

#include "symbols/store/ElfApi.h"
#include "values/Operator.h"

#include <vector>

namespace {

const QString kOpenParen = QStringLiteral("(");
const QString kCloseParen = QStringLiteral(")");
const QString kOpenBracket = QStringLiteral("[");
const QString kCloseBracket = QStringLiteral("]");
const QString kStar = QStringLiteral("*");
const QString kCastText = QStringLiteral("$");
const QString kDot = QStringLiteral(".");
const QString kScope = QStringLiteral("::");

bool IsOperator(const QString& token)
{
  return COperator::FromText(token).GetId() != OP_NONE;
}

QString TokenAt(const QStringList& tokens, int i)
{
  return i < tokens.size() ? tokens.at(i) : QString();
}

}  // namespace

CExpression::CExpression() : m_IsCppProgram(ElfApi::GetSrcLanguage() == 2) {}

CExpression::CExpression(const QString& text) : CExpression()
{
  m_Status = Parse(text);
}

I32 CExpression::Parse(const QString& text)
{
  m_Text = text;
  m_InfixTokens.clear();
  if (text.isEmpty()) {
    m_PostfixTokens.clear();
    return EXPR_OK;
  }
  m_InfixTokens = Tokenize(text);
  QStringList postfix;
  if (ToPostfix(postfix) != EXPR_OK) {
    m_ErrorText = QStringLiteral("error converting expression to postfix notation");
    return EXPR_SYNTAX_ERROR;
  }
  m_PostfixTokens = postfix;
  return EXPR_OK;
}

QStringList CExpression::Tokenize(const QString& text)
{
  // The first character that begins no token ends the list.
  QStringList tokens;
  I32 pos = 0;
  QString token;
  while (NextToken(text, pos, token) == TOKEN_OK)
    tokens.append(token);
  // The cast pass looks for the plain "*" before unary stars are rewritten.
  ResolveCasts(tokens);
  ResolveAmbiguousOps(tokens);
  ResolveFileScopes(tokens);
  return tokens;
}

// A cast is known by its end: "*)" or "])" before an operand. The nearest
// "(" before it opens the type, which becomes one token followed by "$".
I32 CExpression::ResolveCasts(QStringList& tokens)
{
  const QStringList& in = tokens;
  QStringList out;
  out.reserve(in.size());
  std::vector<int> opens;  // positions of "(" in out
  for (int i = 0; i < in.size(); ++i) {
    const QString& t0 = in.at(i);
    const bool castEnd = TokenAt(in, i + 1) == kCloseParen &&
                         (t0 == kStar || (t0 == kCloseBracket && !IsOperator(TokenAt(in, i + 2))));
    if (castEnd && !opens.empty()) {
      const int p = opens.back();
      opens.pop_back();
      QString type;
      for (int k = p + 1; k < out.size(); ++k)
        type += out.at(k) + QLatin1Char(' ');
      type += t0;
      while (out.size() > p)
        out.removeLast();
      out.append(type.trimmed());
      out.append(kCastText);
      ++i;  // the ")"
      continue;
    }
    if (t0 == kOpenParen)
      opens.push_back(out.size());
    out.append(t0);
  }
  tokens = out;
  return EXPR_OK;
}

// "*", "&", "+" and "-" at the start or after an operator other than ")"
// and "]" are unary.
I32 CExpression::ResolveAmbiguousOps(QStringList& tokens)
{
  for (int i = 0; i < tokens.size(); ++i) {
    if (i > 0) {
      const QString& prev = tokens.at(i - 1);
      if (prev == kCloseParen || prev == kCloseBracket || !IsOperator(prev))
        continue;
    }
    QString& t = tokens[i];
    if (t.size() != 1)
      continue;
    switch (t.at(0).toLatin1()) {
    case '*':
      t = kDerefText;
      break;
    case '&':
      t = QStringLiteral("@");
      break;
    case '+':
      t = QStringLiteral("#");
      break;
    case '-':
      t = QStringLiteral("'");
      break;
    default:
      break;
    }
  }
  return EXPR_OK;
}

// "main" "." "c" "::" becomes "main.c" "::": the file-scope operator's left operand.
I32 CExpression::ResolveFileScopes(QStringList& tokens)
{
  const QStringList& in = tokens;
  QStringList out;
  out.reserve(in.size());
  for (int i = 0; i < in.size(); ++i) {
    if (TokenAt(in, i + 1) == kDot && TokenAt(in, i + 3) == kScope) {
      out.append(in.at(i) + in.at(i + 1) + in.at(i + 2));
      i += 2;
      continue;
    }
    out.append(in.at(i));
  }
  tokens = out;
  return EXPR_OK;
}

I32 CExpression::ToPostfix(QStringList& postfix) const
{
  postfix.clear();
  std::vector<COperator> stack;
  for (const QString& t : m_InfixTokens) {
    if (t == kOpenParen) {
      stack.push_back(COperator::FromText(t));
    } else if (t == kCloseParen || t == kCloseBracket) {
      const U32 open = t == kCloseParen ? OP_OPEN_PAREN : OP_OPEN_BRACKET;
      while (!stack.empty() && stack.back().GetId() != open) {
        postfix.append(stack.back().GetText());
        stack.pop_back();
      }
      if (stack.empty())
        return EXPR_SYNTAX_ERROR;
      stack.pop_back();
      if (open == OP_OPEN_BRACKET)
        postfix.append(kSubscriptText);
    } else {
      const COperator op = COperator::FromText(t);
      if (op.GetId() == OP_NONE) {
        postfix.append(t);
        continue;
      }
      // A prefix operator's operand is still to come: nothing on the stack
      // can be complete before it (a cast of «-x» stays a cast of it).
      const bool prefix = !op.IsBinary() && op.GetId() != OP_POST_INC && op.GetId() != OP_POST_DEC;
      while (!prefix && !stack.empty()) {
        const COperator& top = stack.back();
        const U32 id = top.GetId();
        if (op.GetPrecedence() < top.GetPrecedence() ||
            (op.GetPrecedence() == top.GetPrecedence() && !op.IsLeftToRight()) || id == OP_OPEN_PAREN ||
            id == OP_CLOSE_PAREN || id == OP_OPEN_BRACKET || id == OP_CLOSE_BRACKET)
          break;
        postfix.append(top.GetText());
        stack.pop_back();
      }
      stack.push_back(op);
    }
  }
  while (!stack.empty()) {
    const U32 id = stack.back().GetId();
    if (id == OP_OPEN_PAREN || id == OP_CLOSE_PAREN)
      return EXPR_SYNTAX_ERROR;
    postfix.append(stack.back().GetText());
    stack.pop_back();
  }
  return EXPR_OK;
}
