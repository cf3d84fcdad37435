// The expression front end: the operator table's two lookups, and one table
// of texts through "symquery - parse" (tokens after the rewriting passes,
// postfix order, status and error text).
#include "values/Expression.h"
#include "values/Operator.h"

#include "tests/symbols/elf/SymQueryBatch.h"
#include "tests/values/ValuesTestSupport.h"

#include <gtest/gtest.h>

namespace tarsus::test {
namespace {

typedef std::vector<std::string> Tokens;

const char* const kPostfixError = "error converting expression to postfix notation";

// A failed parse has status -2 and an empty postfix list, but its infix tokens are still listed.
// In postfix order operands come before their operator: in "-x*y" the sign binds tighter than the
// product, which gives x ' y *.
struct ParseCase {
  const char* text;
  Tokens infix;
  Tokens postfix;
  int status;
};

// "`" is the dereference, "@" the address-of, "#" and "'" the unary signs,
// "$" the cast, "[]" the subscript.
const ParseCase kParseCases[] = {
  // Tokens and literals.
  {"a->b[3]", {"a", "->", "b", "[", "3", "]"}, {"a", "b", "->", "3", "[]"}, 0},
  {"x>=10&&y", {"x", ">=", "10", "&&", "y"}, {"x", "10", ">=", "y", "&&"}, 0},
  {"0x1F", {"0x1F"}, {"0x1F"}, 0},
  {"017 + 10u + 10UL", {"017", "+", "10u", "+", "10UL"}, {"017", "10u", "+", "10UL", "+"}, 0},
  {"1.5 * 1,5", {"1.5", "*", "1,5"}, {"1.5", "1,5", "*"}, 0},
  {"1e5", {"1e5"}, {"1e5"}, 0},
  {"1e-5", {"1e", "-", "5"}, {"1e", "5", "-"}, 0},
  {"1f", {"1f"}, {"1f"}, 0},
  {"x = 5", {"x"}, {"x"}, 0},
  {"a, b", {"a"}, {"a"}, 0},
  {"a\tb", {"a"}, {"a"}, 0},
  {"'a'", {"'", "a", "'"}, {"a", "'", "'"}, 0},
  {"sizeof x", {"sizeof", "x"}, {"x", "sizeof"}, 0},
  {"SIZEOF", {"SIZEOF"}, {"SIZEOF"}, 0},
  {"   x   ", {"x"}, {"x"}, 0},
  {"   ", {}, {}, 0},
  {"", {}, {}, 0},
  // Rewriting and postfix order.
  {"a.b[1]", {"a", ".", "b", "[", "1", "]"}, {"a", "b", ".", "1", "[]"}, 0},
  {"*p[1]", {"`", "p", "[", "1", "]"}, {"p", "1", "[]", "`"}, 0},
  {"-x*y", {"'", "x", "*", "y"}, {"x", "'", "y", "*"}, 0},
  {"(char*)p + 1", {"char *", "$", "p", "+", "1"}, {"char *", "p", "$", "1", "+"}, 0},
  {"!!x", {"!", "!", "x"}, {"x", "!", "!"}, 0},
  {"a - -b", {"a", "-", "'", "b"}, {"a", "b", "'", "-"}, 0},
  {"a**p", {"a", "*", "`", "p"}, {"a", "p", "`", "*"}, 0},
  {"&x", {"@", "x"}, {"x", "@"}, 0},
  {"+x", {"#", "x"}, {"x", "#"}, 0},
  {"(struct foo *)q->x", {"struct foo *", "$", "q", "->", "x"}, {"struct foo *", "q", "x", "->", "$"}, 0},
  // A prefix operator after the cast keeps the cast over its operand.
  {"(char*)-x", {"char *", "$", "'", "x"}, {"char *", "x", "'", "$"}, 0},
  {"(int*)*p", {"int *", "$", "`", "p"}, {"int *", "p", "`", "$"}, 0},
  {"(int [4])a", {"int [ 4 ]", "$", "a"}, {"int [ 4 ]", "a", "$"}, 0},
  {"(int)x", {"(", "int", ")", "x"}, {"int", "x"}, 0},
  {"(a[2])", {"a [ 2 ]", "$"}, {"a [ 2 ]", "$"}, 0},
  {"(a[2]) + 1", {"(", "a", "[", "2", "]", ")", "+", "1"}, {"a", "2", "[]", "1", "+"}, 0},
  {"x++", {"x", "++"}, {"x", "++"}, 0},
  {"a[1", {"a", "[", "1"}, {"a", "1", "["}, 0},
  {"main.c::count", {"main.c", "::", "count"}, {"main.c", "count", "::"}, 0},
  {"file.h::g_var", {"file.h", "::", "g_var"}, {"file.h", "g_var", "::"}, 0},
  {"a.b::c", {"a.b", "::", "c"}, {"a.b", "c", "::"}, 0},
  {"a + b * c << 2 == d & e ^ f | g && h || i",
   {"a", "+", "b", "*", "c", "<<", "2", "==", "d", "&", "e", "^", "f", "|", "g", "&&", "h", "||", "i"},
   {"a", "b", "c", "*", "+", "2", "<<", "d", "==", "e", "&", "f", "^", "g", "|", "h", "&&", "i", "||"}, 0},
  {"~a % b / c", {"~", "a", "%", "b", "/", "c"}, {"a", "~", "b", "%", "c", "/"}, 0},
  {"a < b <= c > d >= e != f", {"a", "<", "b", "<=", "c", ">", "d", ">=", "e", "!=", "f"},
   {"a", "b", "<", "c", "<=", "d", ">", "e", ">=", "f", "!="}, 0},
  {"a[]", {"a", "[]"}, {"a", "[]"}, 0},
  // Brackets that do not pair.
  {"(a + b", {"(", "a", "+", "b"}, {}, -2},
  {"a + b)", {"a", "+", "b", ")"}, {}, -2},
  {"a]", {"a", "]"}, {}, -2},
};

// Skips the first field, the line's tag. A line with nothing but its tag becomes an empty list,
// which is what the rows for empty texts and failed parses expect.
Tokens Listed(const std::vector<std::string>& fields)
{
  Tokens t;
  for (size_t i = 1; i < fields.size(); ++i)
    t.push_back(fields[i]);
  return t;
}

// Expects three lines in a fixed order: infix, postfix, status. An ASSERT that fails here leaves
// this helper but not its caller, so the remaining rows of the table still run.
void ExpectParse(const ParseCase& c, const std::vector<std::string>& lines)
{
  SCOPED_TRACE(c.text);
  // The lines are indexed right below, so a wrong count has to stop here.
  ASSERT_EQ(lines.size(), 3u);
  const std::vector<std::string> infix = TabFields(lines[0]);
  const std::vector<std::string> postfix = TabFields(lines[1]);
  const std::vector<std::string> status = TabFields(lines[2]);
  ASSERT_EQ(infix[0], "infix");
  ASSERT_EQ(postfix[0], "postfix");
  EXPECT_EQ(Listed(infix), c.infix);
  EXPECT_EQ(Listed(postfix), c.postfix);
  ASSERT_EQ(status.size(), 3u);
  EXPECT_EQ(status[0], "status");
  EXPECT_EQ(std::stoi(status[1]), c.status);
  // The tool prints "-" where there is no error text, which keeps the third field present on
  // success.
  EXPECT_EQ(status[2], c.status == 0 ? "-" : kPostfixError);
}

TEST(ExpressionParse, TableThroughSymquery)
{
  // One batch without a program; a tab would split a batch line, so the
  // texts with one run alone.
  std::vector<std::vector<std::string>> queries;
  // Runs parallel to queries: entry i is the row that answer i belongs to. Rows with a tab are in
  // neither list, so the index into the whole table would no longer match the answers after the
  // first such row.
  std::vector<const ParseCase*> batched;
  for (const ParseCase& c : kParseCases) {
    if (std::string(c.text).find('\t') != std::string::npos) {
      ExpectParse(c, SymQueryLines({"-", "parse", c.text}));
      continue;
    }
    queries.push_back({"parse", c.text});
    batched.push_back(&c);
  }
  // Answers are matched to rows by position alone, so the batch must return one per query and in
  // the same order.
  const auto answers = SymQueryBatch("-", queries);
  for (size_t i = 0; i < batched.size(); ++i)
    ExpectParse(*batched[i], answers[i]);
}

TEST(ExpressionParse, FailedParseKeepsTheEarlierPostfix)
{
  CExpression e(QStringLiteral("a + b"));
  // After the failure the two lists describe different texts: the tokens are those of "(a", while
  // the postfix order is still that of "a + b". Code that uses the postfix list must look at the
  // status first.
  EXPECT_EQ(e.Parse(QStringLiteral("(a")), -2);
  EXPECT_EQ(e.GetPostfixTokens(), (QStringList{"a", "b", "+"}));
  EXPECT_EQ(e.GetTokens(), (QStringList{"(", "a"}));
  EXPECT_EQ(e.GetErrorText(), QString::fromLatin1(kPostfixError));
  // The constructor keeps the outcome as the status.
  EXPECT_EQ(CExpression(QStringLiteral("a)")).GetStatus(), -2);
  // An empty text parses without error; it is Evaluate that turns it down, with a syntax error.
  EXPECT_EQ(CExpression(QString()).GetStatus(), 0);
}

// Result 0 means a token was found, -1 that only blanks or nothing remained, and -2 that no valid
// token starts there.
struct TokenCase {
  const char* text;
  // A negative position counts as 0: "ab" from -5 gives the whole name and ends at 2.
  int pos;
  int result;
  const char* token;
  // With -1 the position ends up at the end of the text. With -2 it stays put, except after a
  // malformed number, so a caller that loops must stop on -2 or it may meet the same character
  // forever.
  int next;
};

// In the first row two blanks are skipped, the name takes positions 2 to 5, and the next position
// is 6.
TEST(ExpressionParse, NextTokenResults)
{
  const TokenCase cases[] = {
    {"  ab1_ +", 0, 0, "ab1_", 6},
    {"ab", -5, 0, "ab", 2},
    {"   ", 0, -1, "", 3},
    {"x", 1, -1, "", 1},
    {"=", 0, -2, "", 0},
    {"?", 0, -2, "", 0},
    {"\"s\"", 0, -2, "", 0},
    {"\tx", 0, -2, "", 0},
    {"->x", 0, 0, "->", 2},
    {"1e-5", 0, 0, "1e", 2},
    {"0x1Fu+", 0, 0, "0x1Fu", 5},
    {"1.2.3", 0, -2, "1.2.3", 5},  // a malformed number moves past itself
    {"[]", 0, 0, "[]", 2},
    {"`x", 0, 0, "`", 1},
  };
  for (const TokenCase& c : cases) {
    SCOPED_TRACE(c.text);
    I32 pos = c.pos;
    // A leftover value shows that the token is cleared when nothing is found, as the rows with an
    // empty token require.
    QString token = QStringLiteral("stale");
    EXPECT_EQ(CExpression::NextToken(QString::fromLatin1(c.text), pos, token), c.result);
    EXPECT_EQ(token.toStdString(), c.token);
    EXPECT_EQ(pos, c.next);
  }
}

// Long and deeply bracketed texts parse by loops, never by recursion.
TEST(ExpressionParse, LongAndDeepTexts)
{
  const int depth = 10000;
  QString text = QString(depth, QLatin1Char('('));
  text += QStringLiteral("x");
  text += QString(depth, QLatin1Char(')'));
  // 20,001 tokens so far; 80,000 more in "+ y" pairs.
  for (int i = 0; i < 40000; ++i)
    text += QStringLiteral("+y");
  const CExpression e(text);
  EXPECT_EQ(e.GetStatus(), 0);
  EXPECT_EQ(e.GetTokens().size(), 2 * depth + 1 + 80000);
  // Brackets do not appear in the postfix list: all 20,000 of them drop out, leaving x and the
  // 80,000 tokens of the "+y" pairs.
  EXPECT_EQ(e.GetPostfixTokens().size(), 1 + 80000);

  QString casts;
  for (int i = 0; i < 20000; ++i)
    casts += QStringLiteral("(char*)");
  casts += QStringLiteral("p");
  const CExpression c(casts);
  EXPECT_EQ(c.GetStatus(), 0);
  // Each cast turns into two tokens, the type text and the "$" operator, and the final p adds one:
  // 40,001.
  EXPECT_EQ(c.GetTokens().size(), 2 * 20000 + 1);
}

// A smaller precedence number binds tighter: "*" with 4 is applied before "+" with 5, so "a + b *
// c" becomes a b c * +. The cast counts as binary because its type is an operand as well.
struct OperatorCase {
  U32 id;
  const char* text;
  U32 precedence;
  bool binary;
  bool leftToRight;
};

// Every row: found by its id, and by its text unless an earlier row has it.
const OperatorCase kOperators[] = {
  {1, "++", 1, false, true},   {2, "--", 1, false, true},   {28, "[", 1, true, true},
  {29, "]", 1, false, false},  {27, "[]", 1, true, true},   {33, ".", 1, true, true},
  {32, "->", 1, true, true},   {37, "(", 1, false, true},   {38, ")", 1, false, true},
  {34, "$", 2, true, true},    {36, "::", 2, true, true},   {30, "@", 2, false, false},
  {3, "++", 3, false, true},   {4, "--", 3, false, true},   {12, "~", 3, false, false},
  {20, "!", 3, false, false},  {31, "`", 3, false, false},  {35, "sizeof", 3, false, false},
  {5, "#", 3, false, false},   {6, "'", 3, false, false},   {9, "*", 4, true, true},
  {10, "/", 4, true, true},    {11, "%", 4, true, true},    {7, "+", 5, true, true},
  {8, "-", 5, true, true},     {16, "<<", 6, true, true},   {17, ">>", 6, true, true},
  {23, "<", 7, true, true},    {25, "<=", 7, true, true},   {24, ">", 7, true, true},
  {26, ">=", 7, true, true},   {21, "==", 8, true, true},   {22, "!=", 8, true, true},
  {13, "&", 9, true, true},    {15, "^", 10, true, true},   {14, "|", 11, true, true},
  {18, "&&", 12, true, true},  {19, "||", 13, true, true},
};

TEST(OperatorTable, LookupsByIdAndText)
{
  // The rows cover the ids 1 to 38 once each. The test for unknown keys uses 39 as the first id
  // past the end, so a new operator means changing both places.
  ASSERT_EQ(std::size(kOperators), 38u);
  for (const OperatorCase& c : kOperators) {
    SCOPED_TRACE(c.id);
    for (int pass = 0; pass < 2; ++pass) {  // the second pass answers from the caches
      const COperator byId = COperator::FromId(c.id);
      EXPECT_EQ(byId.GetId(), c.id);
      EXPECT_EQ(byId.GetText().toStdString(), c.text);
      EXPECT_EQ(byId.GetPrecedence(), c.precedence);
      EXPECT_EQ(byId.IsBinary(), c.binary);
      EXPECT_EQ(byId.IsLeftToRight(), c.leftToRight);
      const U32 textId = COperator::FromText(QString::fromLatin1(c.text)).GetId();
      // "++" and "--" each have two rows, and a lookup by text finds the earlier one: id 3 comes
      // back as 1 and id 4 as 2. The other texts are unique and return their own id.
      EXPECT_EQ(textId, c.id == 3 ? 1u : c.id == 4 ? 2u : c.id);
    }
  }
}

// The second pass repeats every lookup, so an unknown key that a cache had stored with a wrong
// descriptor during the first pass would show up.
TEST(OperatorTable, UnknownKeysGiveTheEmptyDescriptorEveryTime)
{
  for (int pass = 0; pass < 2; ++pass) {
    // Texts must match whole and in case: "sizeof" is an operator but "SIZEOF" is not, and "**" is
    // not taken for two stars.
    for (const char* text : {"=", ",", "?", "SIZEOF", "", "+=", "**"}) {
      const COperator op = COperator::FromText(QString::fromLatin1(text));
      EXPECT_EQ(op.GetId(), 0u) << text;
      EXPECT_EQ(op.GetPrecedence(), 0u);
      EXPECT_FALSE(op.IsBinary());
      EXPECT_TRUE(op.GetText().isEmpty());
    }
    // 0 and 39 lie just outside the range of ids, and the last value is the largest a U32 holds.
    for (U32 id : {0u, 39u, 0xFFFFFFFFu})
      EXPECT_EQ(COperator::FromId(id).GetId(), 0u) << id;
  }
}

// A copy takes over which operator it is but not what an evaluation left in it. The three fields
// are filled first, because a copy of a fresh operator would pass without proving anything.
TEST(OperatorTable, CopiesStartWithoutEvaluationState)
{
  COperator op = COperator::FromText(QStringLiteral("->"));
  op.m_AccessedRanges.append(CAddrRange(0x20000000, 4));
  op.m_AccessContext.name = QStringLiteral("zone");
  op.m_FailingOperand = 1;
  const COperator copy(op);
  EXPECT_EQ(copy.GetId(), OP_MEMBER_PTR);
  EXPECT_TRUE(copy.m_AccessedRanges.isEmpty());
  EXPECT_TRUE(copy.m_AccessContext.name.isEmpty());
  EXPECT_EQ(copy.m_FailingOperand, 0u);
  COperator assigned = COperator::FromId(OP_ADD);
  // The target gets a range of its own, so assignment must drop the target's old state as well as
  // leave out the source's; either one surviving would make the list non-empty.
  assigned.m_AccessedRanges.append(CAddrRange(0, 1));
  assigned = op;
  EXPECT_EQ(assigned.GetId(), OP_MEMBER_PTR);
  EXPECT_TRUE(assigned.m_AccessedRanges.isEmpty());
}

}  // namespace
}  // namespace tarsus::test
