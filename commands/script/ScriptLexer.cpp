// The lexical rules: blanks and comments, identifiers and keywords, integer
// and string literals, and skipping a function body. The position only ever
// moves forward and never past the text's terminating zero.
#include "commands/script/ScriptInternal.h"

#include <cstring>

namespace {

// Moves the single position in ctx->lexer over the script text, keeping line number and line start
// in step with it. Readers begin with Script_SkipBlanks, directly or through one another, and it
// answers with the error flag, so after an error they fail without moving on. A test that finds
// nothing leaves the token in place, which lets callers try one alternative after another.
bool IsBlank(char c)
{
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsDigit(char c)
{
  return c >= '0' && c <= '9';
}

int HexDigitValue(char c)
{
  if (IsDigit(c))
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

void NewLine(SCRIPT_LEXER& lx, const char* p)
{
  ++lx.line;
  lx.lineStart = p + 1;
}

// Consumes one comment at the position; false when none starts there.
bool SkipComment(SCRIPT_CONTEXT* ctx)
{
  SCRIPT_LEXER& lx = ctx->lexer;
  const char* p = lx.pos;
  if (p[0] != '/' || (p[1] != '/' && p[1] != '*'))
    return false;
  if (p[1] == '/') {
    p += 2;
    // Stops in front of the line end without consuming it, so that Script_SkipBlanks sees the
    // newline and counts the line.
    while (*p && *p != '\n' && *p != '\r')
      ++p;
    lx.pos = p;
    return true;
  }
  for (p += 2; *p; ++p) {
    if (p[0] == '*' && p[1] == '/') {
      lx.pos = p + 2;
      return true;
    }
    if (*p == '\n')
      NewLine(lx, p);
  }
  lx.pos = p;
  Script_Error(ctx, "C-comment has not been closed properly");
  return true;
}

}  // namespace

bool Script_IsIdentStart(char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// The dot counts as part of a name, so "a.b" is looked up as one identifier.
bool Script_IsIdentChar(char c)
{
  return Script_IsIdentStart(c) || IsDigit(c) || c == '.';
}

// Tests the error flag only. An abort by the host does not show in the answer; callers that must
// notice it use Script_Failed.
U32 Script_SkipBlanks(SCRIPT_CONTEXT* ctx)
{
  SCRIPT_LEXER& lx = ctx->lexer;
  while (!lx.error) {
    if (IsBlank(*lx.pos)) {
      if (*lx.pos == '\n')
        NewLine(lx, lx.pos);
      ++lx.pos;
    } else if (!SkipComment(ctx)) {
      break;
    }
  }
  return lx.error;
}

int Script_Expect(SCRIPT_CONTEXT* ctx, char c, bool quiet)
{
  if (Script_SkipBlanks(ctx))
    return -1;
  // A zero is never accepted, or the position would step past the end of the text.
  if (*ctx->lexer.pos == c && c != 0) {
    ++ctx->lexer.pos;
    return 0;
  }
  if (!quiet)
    Script_Error(ctx, "Expected a '%c'", c);
  return -1;
}

U32 Script_IdentifierLength(const char* p)
{
  if (!Script_IsIdentStart(*p))
    return 0;
  U32 n = 1;
  while (Script_IsIdentChar(p[n]))
    ++n;
  return n;
}

int Script_MatchKeyword(SCRIPT_CONTEXT* ctx, const char* keyword)
{
  if (Script_SkipBlanks(ctx))
    return -1;
  const size_t n = std::strlen(keyword);
  const char* p = ctx->lexer.pos;
  // The character behind must not continue a name, so "iffy" is not taken for "if".
  if (std::strncmp(p, keyword, n) != 0 || Script_IsIdentChar(p[n]))
    return -1;
  return 0;
}

int Script_AcceptKeyword(SCRIPT_CONTEXT* ctx, const char* keyword)
{
  if (Script_MatchKeyword(ctx, keyword) != 0)
    return -1;
  ctx->lexer.pos += std::strlen(keyword);
  return 0;
}

// Builds the number in unsigned arithmetic, so too many digits wrap modulo 2 to the power 64 and
// the lowest negative value can be written: 0xFFFFFFFFFFFFFFFF gives -1. "0x" without a hex digit
// behind it reads as 0 and stops at the "x".
bool Script_ParseInteger(SCRIPT_CONTEXT* ctx, bool quiet, I64* value)
{
  *value = -1;
  if (Script_SkipBlanks(ctx))
    return false;
  const char* p = ctx->lexer.pos;
  const bool negative = *p == '-';
  if (negative)
    ++p;
  U64 n = 0;
  if (p[0] == '0' && p[1] == 'x' && HexDigitValue(p[2]) >= 0) {
    for (p += 2; HexDigitValue(*p) >= 0; ++p)
      n = (n << 4) | U64(HexDigitValue(*p));
  } else if (IsDigit(*p)) {
    for (; IsDigit(*p); ++p)
      n = n * 10 + U64(*p - '0');
  } else {
    if (!quiet)
      Script_Error(ctx, "expected an integer value");
    return false;
  }
  ctx->lexer.pos = p;
  *value = static_cast<I64>(negative ? U64(0) - n : n);
  return true;
}

const char* Script_ParseString(SCRIPT_CONTEXT* ctx, bool store, U32* length)
{
  *length = 0;
  if (Script_Expect(ctx, '"', false) != 0)
    return nullptr;
  SCRIPT_LEXER& lx = ctx->lexer;
  const char* start = lx.pos;
  const char* end = start;
  while (*end != '"') {
    if (*end == '\n' || *end == 0) {
      lx.pos = end;
      Script_Error(ctx, "illegal character in string");
      return nullptr;
    }
    ++end;
  }
  // The raw length is an upper bound for the copy, because an escape shrinks two characters to
  // one: a\tb is 4 raw characters and 3 stored bytes.
  const U32 rawLength = static_cast<U32>(end - start);
  char* copy = nullptr;
  if (store) {
    copy = static_cast<char*>(ScriptHeap_AllocBottom(ctx, U64(rawLength) + 1));
    if (!copy) {
      Script_Error(ctx, "out of memory.");
      return nullptr;
    }
  }
  U32 n = 0;
  for (const char* p = start; p < end; ++p) {
    char c = *p;
    if (c == '\\') {
      // A backslash right before the closing quote escapes nothing: the
      // first quote always ends the literal.
      const char e = p + 1 < end ? p[1] : '"';
      switch (e) {
      case '0': c = 0; break;
      case '\\': c = '\\'; break;
      case 'b': c = 8; break;
      case 'n': c = 10; break;
      case 'r': c = 13; break;
      case 't': c = 9; break;
      default:
        lx.pos = p;
        Script_Error(ctx, "unexpected escape character.");
        return nullptr;
      }
      ++p;
    }
    if (copy)
      copy[n] = c;
    ++n;
  }
  if (copy)
    copy[n] = 0;
  lx.pos = end + 1;
  *length = n;
  return copy ? copy : start;
}

// Null without an error when no known name stands here; the position then stays in front of the
// name and the caller decides what to raise.
SCRIPT_RECORD* Script_LookupIdentifier(SCRIPT_CONTEXT* ctx)
{
  if (Script_SkipBlanks(ctx))
    return nullptr;
  const U32 n = Script_IdentifierLength(ctx->lexer.pos);
  if (n == 0)
    return nullptr;
  SCRIPT_RECORD* record = Script_FindRecord(ctx, ctx->lexer.pos, n);
  if (record)
    ctx->lexer.pos += n;
  return record;
}

int Script_SkipBody(SCRIPT_CONTEXT* ctx)
{
  if (Script_SkipBlanks(ctx))
    return -1;
  SCRIPT_LEXER& lx = ctx->lexer;
  if (*lx.pos != '{') {
    Script_Error(ctx, "expected '{'");
    return -1;
  }
  ++lx.pos;
  U64 depth = 1;
  while (depth > 0) {
    // Skipping comments here keeps braces inside them out of the count. For "{ a { b } }" the
    // depth runs 1, 2, 1, 0, and the position ends behind the last brace.
    if (Script_SkipBlanks(ctx))
      return -1;
    const char c = *lx.pos;
    if (c == 0) {
      Script_Error(ctx, "unexpected end of file looking for '}'");
      return -1;
    }
    if (c == '{')
      ++depth;
    else if (c == '}')
      --depth;
    ++lx.pos;
  }
  return 0;
}
