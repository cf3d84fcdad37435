// Expression and type-name texts are typed by users and read from scripts:
// the parse and the type-name parser must take any text without a crash or
// a deep recursion, and keep their invariants.
#include "values/Expression.h"
#include "values/Operator.h"
#include "values/TypeDesc.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));

  const CExpression e(text);
  if (e.GetStatus() != EXPR_OK && e.GetStatus() != EXPR_SYNTAX_ERROR)
    std::abort();
  if (e.GetStatus() == EXPR_OK && e.GetPostfixTokens().size() > e.GetTokens().size())
    std::abort();
  // Every token the tokenizer cuts moves the position on.
  I32 pos = 0;
  QString token;
  for (I32 last = -1; CExpression::NextToken(text, pos, token) == TOKEN_OK; last = pos)
    if (pos <= last || token.isEmpty())
      std::abort();

  const CTypeDesc d(text);
  if (d.GetText().contains(QLatin1Char('*')) || d.GetStoredSize() < 0 || d.GetStoredSize() != d.GetSize())
    std::abort();
  if (d.IsPointer() && (d.IsArray() || d.GetStoredSize() != 4))
    std::abort();
  CTypeDesc stripped = d;
  stripped.StripAggregateKeyword();
  COperator::FromText(text);
  return 0;
}
