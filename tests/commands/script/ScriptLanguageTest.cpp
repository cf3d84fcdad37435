// The project-script language, one table of scripts: each is scanned, one of
// its functions called, and the result, the natives' calls or the exact
// error text and line compared.
#include "tests/commands/script/ScriptTestHost.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// Runs each row of a table of small scripts through a host of its own and compares the outcome.
// The script is scanned first; a row without a function ends there with the scan's error, the
// others go on to one call by name. The row's arguments choose the call entry, and its error text
// decides whether status and value or the last reported error is compared. The natives' log is
// compared last, for calls that succeed and calls that fail alike. No interpreter state passes
// from one row to the next.
struct LanguageCase {
  const char* script;
  const char* function;  // null: the scan itself must fail with the error
  // Each argument is a full U64 and is cut to its parameter's size: 0xFFFFFFFF passed to an int a
  // gives 0 after a = a + 1. Since an empty list selects the other entry, a row cannot ask for the
  // entry with arguments and a count of 0.
  std::vector<U64> args;  // empty: called without arguments
  // Signed, so negative results can be written as they are. Variables of type char and int read
  // back without a sign: -1 stored in an int returns 4294967295, in a char 255, and only __int64
  // keeps -1. A function that ends without a return, or is stopped by the abort flag, yields -1
  // and still succeeds. Not compared when the row has an error.
  I64 result;
  // Compared exactly, including capitals and the final period, so a reworded message needs its
  // rows changed. A row without a function must set it, as the scan's error is compared without a
  // null check.
  const char* error;  // null: the call succeeds
  U32 line;
  // The log shows evaluation that the result hides: 0 && Count(5) returns 0 but still logs
  // Count(5), as both sides of && and || are evaluated. Null leaves the log unchecked, for the
  // loop that calls Count until the heap is full and whose number of passes depends on the heap's
  // size.
  const char* calls;  // the natives' calls
};

// The results follow this interpreter's rules, not C's. Binary operators of one level group to the
// right: 10 - 3 - 2 is 10 - (3 - 2) = 9, and 8 / 2 * 2 is 8 / (2 * 2) = 2. A prefix ++ yields the
// value plus one without storing it, so x = 4 gives 4 * 10 + 5 = 45. Shift counts wrap at 64,
// which makes 1 << 65 equal 2, and 7 / 0 is 0. A block opens no scope: k declared in a loop is
// still readable after it. Of two functions with one name the first wins.
const LanguageCase kCases[] = {
  // ---- Lexer: blanks, comments, literals, identifiers ----
  {"int f(void) { return 1; }\n/* open", nullptr, {}, 0, "C-comment has not been closed properly", 2, ""},
  {"int f(void) {\n /* open\n\n", nullptr, {}, 0, "C-comment has not been closed properly", 4, ""},
  {"int f(void) { /*a*//*b*/ return 2; // c\n }", "f", {}, 2, nullptr, 0, ""},
  {"int f(void) { return 0x1F; }", "f", {}, 31, nullptr, 0, ""},
  {"int f(void) { return 0xfF + 0x0; }", "f", {}, 255, nullptr, 0, ""},
  {"int f(void) { return -12; }", "f", {}, -12, nullptr, 0, ""},
  {"int f(void) { return 0X1F; }", "f", {}, 0, "Expected a ';'", 1, ""},
  {"int f(void) { char b[x]; return 1; }", "f", {}, 0, "expected an integer value", 1, ""},
  {"int f(void) { char b[-]; return 1; }", "f", {}, 0, "expected an integer value", 1, ""},
  {"int f(void) { Log(\"a\\tb\\\\\\n\\r\\b|\"); return 0; }", "f", {}, 0, nullptr, 0, "Log(a\tb\\\n\r\b|)"},
  {"int f(void) { Log(\"a\\0b\"); return 0; }", "f", {}, 0, nullptr, 0, "Log(a)"},
  {"int f(void) {\n return Log(\"a\\qb\"); }", "f", {}, 0, "unexpected escape character.", 2, ""},
  {"int f(void) { return Log(\"a\\\"); }", "f", {}, 0, "unexpected escape character.", 1, ""},
  {"int f(void) {\n return Log(\"ab\n\"); }", "f", {}, 0, "illegal character in string", 2, ""},
  {"int f(void) { Log(\"ab", nullptr, {}, 0, "unexpected end of file looking for '}'", 1, ""},
  {"int a.b_1(void) { return 3; } int f(void) { return a.b_1(); }", "f", {}, 3, nullptr, 0, ""},
  {"int f(void) { return1 = 2; return 0; }", "f", {}, 0, "syntax error.", 1, ""},
  {"int f(void) { return.x; }", "f", {}, 0, "syntax error.", 1, ""},
  {"int f(void) { Log(\"}\"); }", nullptr, {}, 0, "syntax error.", 1, ""},
  {"int f(void) { Log(\"{\"); return 1; } } int g(void) { return 2; }", "g", {}, 2, nullptr, 0, ""},
  {"// one\n/* two\nthree */\nint g(void) { \n\n }\nint f(void) {\n  return x;\n}", "f", {}, 0,
   "unknown identifier.", 8, ""},
  {"int f(void) {\r\n\r\n  return 1 +;\r\n}", "f", {}, 0, "expected a value or an identifier.", 3, ""},

  // ---- Declarations ----
  {"int f(void) { return 4; }", "f", {}, 4, nullptr, 0, ""},
  {"int f() { return 5; }", "f", {}, 5, nullptr, 0, ""},
  {"int g(int a int b) { return a - b; }", "g", {7, 2}, 5, nullptr, 0, ""},
  {"int g(const int a, volatile unsigned int b) { return a * b; }", "g", {6, 7}, 42, nullptr, 0, ""},
  {"int h(void* p) { return 0; }", nullptr, {}, 0, "syntax error.", 1, ""},
  {"char* f() { return 0; }", nullptr, {}, 0, "expected an identifier.", 1, ""},
  {"foo f(void) { return 0; }", nullptr, {}, 0, "syntax error.", 1, ""},
  {"double f(void) { return 0; }", nullptr, {}, 0, "syntax error.", 1, ""},
  {"int f(void) { return 1; }\nint f(void) { return 2; }", "f", {}, 1, nullptr, 0, ""},
  {"int f(void) { { return 1; }", nullptr, {}, 0, "unexpected end of file looking for '}'", 1, ""},
  {"int f(void) return 1;", nullptr, {}, 0, "expected '{'", 1, ""},
  {"int f void) { return 1; }", nullptr, {}, 0, "Expected a '('", 1, ""},
  {"int f(int) { return 1; }", nullptr, {}, 0, "expected an identifier.", 1, ""},
  {"int f(int a, q b) { return 1; }", nullptr, {}, 0, "syntax error.", 1, ""},
  {"{ }", nullptr, {}, 0, "syntax error.", 1, ""},

  // ---- Statements ----
  {"int f(void) { return 1; Count(9); }", "f", {}, 1, nullptr, 0, ""},
  {"int f(void) { if (0) { return 5; } return 7; }", "f", {}, 7, nullptr, 0, ""},
  {"int f(void) { Count(1); }", "f", {}, -1, nullptr, 0, "Count(1)"},
  {"int f(void) { int x; x = 0; if (x) Log(\"a\"); else Log(\"b\"); return 0; }", "f", {}, 0, nullptr, 0, "Log(b)"},
  {"int f(void) { int x; x = 1; if (x) Log(\"a\"); else Log(\"b\"); return 0; }", "f", {}, 0, nullptr, 0, "Log(a)"},
  {"int f(void) { if (1) return 2; else return 3; }", "f", {}, 2, nullptr, 0, ""},
  {"int f(void) {\n int x;\n if (0) {\n  x = 1 +;\n }\n return 1;\n}", "f", {}, 0,
   "expected a value or an identifier.", 4, ""},
  {"int f(void) {\n if (0) {\n  Count(1 +);\n }\n return 1;\n}", "f", {}, 1, nullptr, 0, ""},
  {"int f(void) { if (0) return 1; else { return 2 }\n return 3; }", "f", {}, 0, "Expected a ';'", 1, ""},
  {"int f(void) { int i; i = 0; while (i < 3) i += 1; return i; }", "f", {}, 3, nullptr, 0, ""},
  {"int f(void) { while (0) Count(1); return 2; }", "f", {}, 2, nullptr, 0, ""},
  {"int f(void) { while (0) { Count(; } return 2; }", "f", {}, 0, "Expected a ')'", 1, ""},
  {"int f(void) { int x; while (0) { x = ; } return 2; }", "f", {}, 0, "expected a value or an identifier.", 1, ""},
  {"int f(void) { int i; i = 0; while (1) { i += 1; if (i == 4) return i * 10; } }", "f", {}, 40, nullptr, 0, ""},
  {"int f(void) { int i; i = 0; do { i += 1; } while (i < 0); return i; }", "f", {}, 1, nullptr, 0, ""},
  {"int f(void) { int i; i = 0; do i += 2; while (i < 7); return i; }", "f", {}, 8, nullptr, 0, ""},
  {"int f(void) {\n int i;\n i = 0;\n do { i += 1; }\n return i;\n}", "f", {}, 0,
   "syntax error. Missing \"while\" at line 5", 5, ""},
  {"int f(void) { while (1) { StopAfter(3); } return 5; }", "f", {}, -1, nullptr, 0, "StopAfter StopAfter StopAfter"},
  {"int f(void) { do { StopAfter(2); } while (1); return 5; }", "f", {}, -1, nullptr, 0, "StopAfter StopAfter"},
  {"int f(void) { char buf[4]; buf[4] = 1; return 0; }", "f", {}, 0, "array index out of range.", 1, ""},
  {"int f(void) { char buf[4]; buf[-1] = 1; return 0; }", "f", {}, 0, "array index out of range.", 1, ""},
  {"int f(void) { char buf[4]; buf[3] = 258; return buf[3] + buf[3]; }", "f", {}, 4, nullptr, 0, ""},
  {"int f(void) { int x = 5; return x; }", "f", {}, 0, "Expected a ';'", 1, ""},
  {"int f(void) { return Nine(1, 2, 3, 4, 5, 6, 7, 8, 9); }", "f", {}, 0, nullptr, 0, ""},
  {"int f(void) { return Sum8(1, 2, 3, 4, 5, 6, 7, 8); }", "f", {}, 36, nullptr, 0, "Sum8"},
  {"int f(void) { return Neg(); }", "f", {}, -1, nullptr, 0, ""},
  {"int f(void) { Log(nothing); Count(2); return 4; }", "f", {}, 4, nullptr, 0, "Count(2)"},
  {"int f(void) { Sum8(1, nothing, 3, 4, 5, 6, 7, 8); return 4; }", "f", {}, 4, nullptr, 0, ""},
  {"int f(void) { else return 1; }", "f", {}, 0, "keyword \"else\" is not allowed without \"if\"", 1, ""},
  {"int f(void) { for (;;) return 1; }", "f", {}, 0, "keyword \"for\" is not yet supported", 1, ""},
  {"int f(void) { ; }", "f", {}, 0, "syntax error.", 1, ""},
  {"int f(void) { int 5; }", "f", {}, 0, "expected an identifier.", 1, ""},
  {"int f(void) { const x; }", "f", {}, 0, "syntax error.", 1, ""},
  {"int f(void) { char* p; p = 1; return 0; }", "f", {}, 0, "assignments are allowed for base types only", 1, ""},
  {"int f(void) { void v; v = 1; return 0; }", "f", {}, 0, "base type size must be at least 1 byte", 1, ""},
  {"int f(void) { char b[2]; b[0] += 1; return 0; }", "f", {}, 0, "expected a base type.", 1, ""},
  {"int f(void) { int x; x = \"s\"; return 0; }", "f", {}, 0, "expected a base type.", 1, ""},
  {"int f(void) { int i; i = 0; while (i < 3) { int k; k = i; i += 1; } return k; }", "f", {}, 2, nullptr, 0, ""},
  {"int f(int a) { a = a + 1; return a; }", "f", {0xFFFFFFFF}, 0, nullptr, 0, ""},
  {"int f(void) { int x; x = 5; x; return x; }", "f", {}, 0, "syntax error.", 1, ""},
  {"int f(void) { __api__ return 1; }", "f", {}, 1, nullptr, 0, ""},

  // ---- Assignment operators ----
  {"int f(void) { __int64 x; x = 100; x += 5; x -= 1; x *= 3; x /= 4; x &= 0xFF; x |= 0x100; x ^= 0x3; x <<= 4; "
   "x >>= 2; return x; }",
   "f", {}, ((((((100 + 5 - 1) * 3 / 4) & 0xFF) | 0x100) ^ 0x3) << 4) >> 2, nullptr, 0, ""},

  // ---- Expressions: levels, right grouping, operators ----
  {"int f(void) { return 1 + 2 * 3; }", "f", {}, 7, nullptr, 0, ""},
  {"int f(void) { return 10 - 2 + 3; }", "f", {}, 5, nullptr, 0, ""},
  {"int f(void) { return 10 - 3 - 2; }", "f", {}, 9, nullptr, 0, ""},
  {"int f(void) { return 8 / 2 * 2; }", "f", {}, 2, nullptr, 0, ""},
  {"int f(void) { return 2 * 3 / 2; }", "f", {}, 3, nullptr, 0, ""},
  {"int f(void) { return 10 + 2 - 3; }", "f", {}, 9, nullptr, 0, ""},
  {"int f(int a, int b, int c) { return a * b + c; }", "f", {2, 3, 4}, 10, nullptr, 0, ""},
  {"int f(int a, int b, int c) { return a >= b < c; }", "f", {5, 1, 0}, 1, nullptr, 0, ""},
  {"int f(void) { return (10 - 2) + 3; }", "f", {}, 11, nullptr, 0, ""},
  {"int f(void) { return -5; }", "f", {}, -5, nullptr, 0, ""},
  {"int f(void) { return !0 + !7 * 10; }", "f", {}, 1, nullptr, 0, ""},
  {"int f(void) { return ~0; }", "f", {}, -1, nullptr, 0, ""},
  {"int f(void) { return +3 - -2 + --4; }", "f", {}, 2, nullptr, 0, ""},
  {"int f(void) { int x; int y; x = 4; y = ++x; return x * 10 + y; }", "f", {}, 45, nullptr, 0, ""},
  {"int f(void) { int x; x = 0; return !!x; }", "f", {}, 0, "expected a value or an identifier.", 1, ""},
  {"int f(void) { int x; x = 0; return !(!x); }", "f", {}, 0, nullptr, 0, ""},
  {"int f(void) { int v; v = -1; return v < 0; }", "f", {}, 0, nullptr, 0, ""},
  {"int f(void) { int v; v = -1; return v; }", "f", {}, 4294967295LL, nullptr, 0, ""},
  {"int f(void) { __int64 w; w = -1; return w < 0; }", "f", {}, 1, nullptr, 0, ""},
  {"int f(void) { __int64 w; w = -1; return w; }", "f", {}, -1, nullptr, 0, ""},
  {"int f(void) { char c; c = -1; return c; }", "f", {}, 255, nullptr, 0, ""},
  {"int f(void) { return 0x10 >> 2; }", "f", {}, 4, nullptr, 0, ""},
  {"int f(void) { return -8 >> 1; }", "f", {}, -4, nullptr, 0, ""},
  {"int f(void) { return 1 << 64; }", "f", {}, 1, nullptr, 0, ""},
  {"int f(void) { return 1 << 65; }", "f", {}, 2, nullptr, 0, ""},
  {"int f(void) { return (3 >= 3) + (3 <= 2) * 2 + (4 > 3) * 4 + (2 < 1) * 8 + (5 == 5) * 16 + (5 != 5) * 32; }",
   "f", {}, 1 + 4 + 16, nullptr, 0, ""},
  {"int f(void) { return (6 & 3) + (6 | 3) * 10 + (6 ^ 3) * 100 + (2 && 3) * 1000 + (0 || 0) * 10000; }", "f", {},
   2 + 70 + 500 + 1000, nullptr, 0, ""},
  {"int f(void) { return 0x7FFFFFFFFFFFFFFF + 1 < 0; }", "f", {}, 1, nullptr, 0, ""},
  {"int f(void) { return \"abc\" + 1; }", "f", {}, 0, "Expected a ';'", 1, ""},
  {"int f(void) { return \"abc\"; }", "f", {}, 0, nullptr, 0, ""},
  {"int f(void) { return 1 + \"abc\"; }", "f", {}, 0, "expected a base type.", 1, ""},
  {"int g(int a) { return a; } int f(void) { return g(1, 2); }", "f", {}, 0, "Expected a ')'", 1, ""},
  {"int g(int a, int b) { return a - b; } int f(void) { return g(9 4); }", "f", {}, 5, nullptr, 0, ""},
  {"int g(int a, int b) { return a - b; } int f(void) { return g(9); }", "f", {}, 0,
   "expected a value or an identifier.", 1, ""},
  {"int f(void) { return Count; }", "f", {}, 0, "Expected a '('", 1, ""},
  {"int f(void) { return int; }", "f", {}, 0, "syntax error. Unexpected type", 1, ""},
  {"int f(void) { return nothing; }", "f", {}, 0, "unknown identifier.", 1, ""},
  {"int f(void) { return (1; }", "f", {}, 0, "Expected a ')'", 1, ""},
  {"int f(void) { return; }", "f", {}, 0, "expected a value or an identifier.", 1, ""},
  {"int f(void) { char b[2]; return b[-1]; }", "f", {}, 0, "array index out of range.", 1, ""},
  {"int f(void) { char b[2]; return b[2]; }", "f", {}, 0, "array index out of range.", 1, ""},
  {"int f(void) { char b[2]; return b; }", "f", {}, 0, "Expected a '['", 1, ""},
  {"int f(void) { char b[2]; return b[\"x\"]; }", "f", {}, 0, "expected a value.", 1, ""},
  {"int f(void) { char b[2]; int x; x = 1; if (0) { x = b[5]; } return x; }", "f", {}, 1, nullptr, 0, ""},
  {"int f(void) { __int64 a[3]; a[2] = -2; a[0] = 7; return a[2] + a[0]; }", "f", {}, 5, nullptr, 0, ""},
  {"int f(void) { char* p; return p; }", "f", {}, 0, "expected a base type.", 1, ""},
  {"int f(void) { void v; return v; }", "f", {}, 0, "unsupported base type size.", 1, ""},
  {"int f(void) { return 7 / 0; }", "f", {}, 0, nullptr, 0, ""},
  {"int f(void) { return (1 << 63) / -1 == (1 << 63); }", "f", {}, 1, nullptr, 0, ""},
  {"int f(void) { int x; x = 2; if (0) { x = 1 / 0 + (1 << 63) / -1; } return x; }", "f", {}, 2, nullptr, 0, ""},
  {"int f(void) { return 0 && Count(5); }", "f", {}, 0, nullptr, 0, "Count(5)"},
  {"int f(void) { return 1 || Count(6); }", "f", {}, 1, nullptr, 0, "Count(6)"},

  // ---- Calls: nested, recursive, natives, limits ----
  {"int fact(int n) { if (n <= 1) return 1; return n * fact(n - 1); }", "fact", {10}, 3628800, nullptr, 0, ""},
  {"int h(int a) { return a + 1; } int g(int a) { return h(a) * 2; } int f(void) { return g(g(Count(1))); }", "f", {},
   10, nullptr, 0, "Count(1)"},
  {"int g(void) { int x; x = 3; return x; } int f(void) { int x; x = 5; return g() + x; }", "f", {}, 8, nullptr, 0,
   ""},
  {"int f(void) { return f(); }", "f", {}, 0, "nesting too deep.", 1, ""},
  {"int r(int n) { char pad[5000]; return r(n + 1); }", "r", {0}, 0, "out of memory.", 1, ""},
  {"int f(void) { char a[999000]; return 1; }", "f", {}, 0, "out of memory.", 1, ""},
  {"int f(void) { int x; while (1) x = Count(\"a string that stays in the heap\"); }", "f", {}, 0, "out of memory.", 1,
   nullptr},
  {"__api__ int g(void) { return 1; } int f(void) { return g(); }", "f", {}, 0, "function has no native handler.",
   1, ""},
  {"int g(int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8, int a9, int a10, int a11, int a12, "
   "int a13, int a14, int a15, int a16, int a17, int a18, int a19, int a20, int a21, int a22, int a23, int a24, "
   "int a25, int a26, int a27, int a28, int a29, int a30, int a31, int a32, int a33) { return a33; }\n"
   "int f(void) { return g(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, "
   "25, 26, 27, 28, 29, 30, 31, 32, 33); }",
   "f", {}, 0, "maximum amount of parameters (32) exceeded", 2, ""},
  {"int f(void) { if (0) { return Nine(Count(1), 2, 3, 4, 5, 6, 7, 8, 9); } return 3; }", "f", {}, 3, nullptr, 0, ""},
};

// The fixture holds no state; it only ties the row type to the test, and each row gets a new
// instance.
class ScriptLanguage : public testing::TestWithParam<LanguageCase> {};

TEST_P(ScriptLanguage, RunsAsWritten)
{
  const LanguageCase& c = GetParam();
  // A new host for each row, because error and abort flags, heap use and the log would otherwise
  // carry over.
  ScriptTestHost host(c.script);
  ASSERT_NE(host.Context(), nullptr);
  // The scan does not check statements, it looks for the brace that closes the body. A body with
  // "return 1 +;" therefore scans and fails only when called, while a closing brace inside a
  // string ends the body early and breaks the scan.
  const bool parsed = host.Parse();
  if (!c.function) {
    ASSERT_FALSE(parsed) << c.script;
    ASSERT_FALSE(host.Errors().empty());
    // The last reported error counts, not the first.
    EXPECT_EQ(host.Errors().back().text, c.error) << c.script;
    EXPECT_EQ(host.Errors().back().line, c.line) << c.script;
    // There is no function to call, so the row's result and calls are not looked at.
    return;
  }
  // Stops here, since a failed scan leaves the error flag set and the call below would be refused
  // for the wrong reason. The check for an empty list protects back() while the message is built.
  ASSERT_TRUE(parsed) << c.script << ": " << (host.Errors().empty() ? "" : host.Errors().back().text);
  U64 result = 0;
  // Both entries return 0 on success and -1 on failure, so the checks below need not know which
  // one ran.
  const int status = c.args.empty()
                       ? Script_CallFunction(host.Context(), c.function, &result)
                       : Script_CallFunctionArgs(host.Context(), c.function, U32(c.args.size()), c.args.data(), &result);
  if (c.error) {
    // Exactly -1: a misspelled function name in the table gives -2 and is not mistaken for the
    // expected error.
    EXPECT_EQ(status, -1) << c.script;
    ASSERT_FALSE(host.Errors().empty()) << c.script;
    EXPECT_EQ(host.Errors().back().text, c.error) << c.script;
    EXPECT_EQ(host.Errors().back().line, c.line) << c.script;
  } else {
    // Success does not mean that every statement worked. An error in an argument of a call
    // statement drops just that call: Log(nothing); Count(2); return 4; logs Count(2) alone and
    // returns 4 with status 0.
    EXPECT_EQ(status, 0) << c.script << ": " << (host.Errors().empty() ? "" : host.Errors().back().text);
    // The cast reads the same 64 bits as signed: -12 arrives as 18446744073709551604 and compares
    // equal to -12 again.
    EXPECT_EQ(static_cast<I64>(result), c.result) << c.script;
  }
  // Outside the branches above, so a failing call is also held to the calls it made before the
  // error.
  if (c.calls) {
    EXPECT_EQ(host.Calls(), c.calls) << c.script;
  }
}

// GoogleTest numbers the cases by their place in the table, so a row inserted in the middle
// renumbers those after it. The script printed with a failure identifies the row better than its
// number.
INSTANTIATE_TEST_SUITE_P(Table, ScriptLanguage, testing::ValuesIn(kCases));

}  // namespace
