// Cutting an expression text into number, name and operator tokens.
#include "values/Expression.h"

#include "core/NumberParse.h"

#include <cstring>

namespace {

bool IsAsciiLetter(QChar c)
{
  return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool IsAsciiDigit(QChar c)
{
  return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Digits, hexadecimal letters, "X", and the decimal point or comma.
bool IsNumberChar(QChar c)
{
  if (IsAsciiDigit(c))
    return true;
  // toLatin1 gives 0 for a character outside Latin-1, so such a character matches none of the
  // tests below and ends the number.
  const char l = c.toLatin1();
  return (l >= 'a' && l <= 'f') || (l >= 'A' && l <= 'F') || l == 'x' || l == 'X' || l == '.' || l == ',';
}

bool IsSuffixChar(QChar c)
{
  const char l = c.toLatin1();
  return l == 'l' || l == 'L' || l == 'u' || l == 'U';
}

bool IsTwoCharOperator(QChar a, QChar b)
{
  static const char* const kTexts[] = {"++", "--", "[]", "->", "::", "<<", ">>",
                                       "<=", ">=", "==", "!=", "&&", "||"};
  for (const char* t : kTexts)
    if (a == QLatin1Char(t[0]) && b == QLatin1Char(t[1]))
      return true;
  return false;
}

bool IsOneCharOperator(QChar c)
{
  // strchr also finds the terminating null of its string, so a zero character has to be ruled out
  // first. The limit of 128 keeps characters outside ASCII from being converted at all.
  return c.unicode() != 0 && c.unicode() < 128 && std::strchr("[].()$@~!`#'*/%+-<>&^|", c.toLatin1());
}

}  // namespace

// Skips spaces, then cuts one token at pos and moves pos behind it. At the end of the text, or at
// a character that starts no token, the token stays empty and pos rests there, so a caller that
// loops on TOKEN_UNREADABLE without moving pos makes no progress.
I32 CExpression::NextToken(const QString& text, I32& pos, QString& token)
{
  token.clear();
  if (pos < 0)
    pos = 0;
  const int n = text.size();
  while (pos < n && text.at(pos) == QLatin1Char(' '))
    ++pos;
  if (pos >= n)
    return TOKEN_END;
  const int start = pos;
  const QChar c = text.at(pos);
  if (c.isNumber()) {
    int end = pos + 1;
    // The run is taken greedily and judged as a whole afterwards: in "0x1Fu+2" this loop takes
    // "0x1F", the next one "u", and "+" ends the token.
    while (end < n && IsNumberChar(text.at(end)))
      ++end;
    while (end < n && IsSuffixChar(text.at(end)))
      ++end;
    token = text.mid(start, end - start);
    pos = end;
    // An unreadable number still leaves its text in token and pos behind it, unlike an unreadable
    // character.
    return IsNumericLiteral(token, true) ? TOKEN_OK : TOKEN_UNREADABLE;
  }
  if (IsAsciiLetter(c) || c == QLatin1Char('_')) {
    int end = pos + 1;
    while (end < n && (IsAsciiLetter(text.at(end)) || IsAsciiDigit(text.at(end)) || text.at(end) == QLatin1Char('_')))
      ++end;
    token = text.mid(start, end - start);
    pos = end;
    return TOKEN_OK;
  }
  // Pairs go before single characters, or "->" would come out as "-" and ">". A lone "=" or ":" is
  // in neither table and is unreadable.
  if (pos + 1 < n && IsTwoCharOperator(c, text.at(pos + 1))) {
    token = text.mid(start, 2);
    pos += 2;
    return TOKEN_OK;
  }
  if (IsOneCharOperator(c)) {
    token = QString(c);
    pos += 1;
    return TOKEN_OK;
  }
  return TOKEN_UNREADABLE;
}
