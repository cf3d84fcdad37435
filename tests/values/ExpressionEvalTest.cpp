// Evaluating expressions: the operators' values, types and error texts over
// literals (the deliberate deviations from C and gdb among them), names
// resolved in a loaded program, and the value texts and tool tip of symbols.
#include "values/Expression.h"

#include "core/BaseTypes.h"
#include "core/EnumTable.h"
#include "core/PrefValues.h"
#include "core/SysVarLookup.h"
#include "core/ToolTipSink.h"
#include "symbols/elf/ElfLocation.h"
#include "symbols/store/ElfApi.h"
#include "tests/values/ValuesTestSupport.h"
#include "values/Symbol.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tarsus::test {
namespace {

// A successful status is the result's size in bytes, so a 64-bit result gives 8 and sizeof(1), an
// unsigned int, gives 4. A negative status is a failure, and those rows skip the type and value
// checks.
struct EvalOperatorCase {
  const char* text;
  I32 status;
  const char* error;  // the whole error text
  I32 baseType;       // of the result's type; -1 not checked
  const char* value;  // the decimal value text; null not checked
};

// GoogleTest prints a parameter through this operator; without it a failure would show the raw
// bytes of the struct, pointers included.
std::ostream& operator<<(std::ostream& out, const EvalOperatorCase& c)
{
  return out << c.text;
}

// Without the digit blocks.
QString Plain(QString text)
{
  // The test is on the Unicode space category, so ordinary spaces go as well as no-break ones.
  // Texts whose spaces matter, such as "COLOR_BLUE (6)", are therefore compared without this
  // helper.
  QString plain;
  for (QChar c : text)
    if (c.category() != QChar::Separator_Space)
      plain += c;
  return plain;
}

class OperatorValues : public testing::TestWithParam<EvalOperatorCase> {};

TEST_P(OperatorValues, StatusErrorTypeAndValue)
{
  const EvalOperatorCase& c = GetParam();
  CExpression e{QString::fromLatin1(c.text)};
  // Evaluate has to run before the error text, the result and the accessed ranges are looked at,
  // since those checks are about its outcome.
  const I32 status = e.Evaluate(CSrcLoc());
  EXPECT_EQ(status, c.status);
  EXPECT_EQ(e.GetErrorText(), QString::fromLatin1(c.error));
  const CSymbol& r = e.GetResult();
  if (c.baseType != -1) {
    EXPECT_EQ(r.GetTypeDesc().GetBaseType(), c.baseType);
  }
  if (c.value) {
    EXPECT_EQ(Plain(r.GetValueText(DISPLAY_FORMAT_DEC, false)), QString::fromLatin1(c.value));
  }
  // Literals and unresolved names read no target memory, so failing rows must leave the list empty
  // too. A variable such as g_int records one range instead.
  EXPECT_TRUE(e.m_AccessedRanges.isEmpty());
}

// The message gives the offending operand in decimal and in hexadecimal. A shift count of 31 is
// still accepted, 32 is the first one refused.
const char* const kShiftError = "Error evaluating operator << : right operand has invalid value 32 (0x20)";

// Some rows rest on exact widths. 1 << 31 is 0x80000000 in 32 bits, widened with its sign to
// 0xFFFFFFFF80000000, which prints as 18446744071562067968. 9007199254740993 is 2^53 + 1, which a
// double would round to 2^53, so a comparison in floating point would find the two numbers equal.
// No name generator is passed, so cases are named by index and a row inserted in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Literals, OperatorValues,
    testing::Values(
        // Deliberate: a zero divisor gives 0, not "Division by zero".
        EvalOperatorCase{"7 / 0", 8, "", BASE_TYPE_ULONGLONG, "0"}, EvalOperatorCase{"7.0 / 0", 8, "", BASE_TYPE_DOUBLE, "0"},
        EvalOperatorCase{"7 % 0", 8, "", BASE_TYPE_ULONGLONG, "0"}, EvalOperatorCase{"7.5 % 2", 8, "", BASE_TYPE_DOUBLE, "1.5"},
        EvalOperatorCase{"7.5 % 2.5", -3, "Error evaluating operator % : right operand has invalid type \"double\"", -1,
                     nullptr},
        EvalOperatorCase{"1 << 32", -3, kShiftError, -1, nullptr},
        EvalOperatorCase{"1 << 31", 8, "", BASE_TYPE_ULONGLONG, "18446744071562067968"},
        EvalOperatorCase{"-1 << 31", 8, "", BASE_TYPE_LONGLONG, "-2147483648"},
        // Bit results keep 32 bits: 2^32 + 1 becomes 1.
        EvalOperatorCase{"(1 << 31) * 2 | 1", 8, "", BASE_TYPE_ULONGLONG, "1"},
        EvalOperatorCase{"2 && 0.0", 8, "", BASE_TYPE_LONGLONG, "0"}, EvalOperatorCase{"0 || 0.0", 8, "", BASE_TYPE_LONGLONG, "0"},
        EvalOperatorCase{"3 == 3.0", 8, "", BASE_TYPE_LONGLONG, "1"},
        // Integers compare exactly: above 2^53 and across signedness.
        EvalOperatorCase{"18446744073709551615 == 18446744073709551614", 8, "", BASE_TYPE_LONGLONG, "0"},
        EvalOperatorCase{"9007199254740993 > 9007199254740992", 8, "", BASE_TYPE_LONGLONG, "1"},
        EvalOperatorCase{"-1 < 0U", 8, "", BASE_TYPE_LONGLONG, "1"},
        // Literals are unsigned long long of 8 bytes; a minus makes a long long.
        EvalOperatorCase{"-1", 8, "", BASE_TYPE_LONGLONG, "-1"}, EvalOperatorCase{"1", 8, "", BASE_TYPE_ULONGLONG, "1"},
        EvalOperatorCase{"+1", 8, "", BASE_TYPE_ULONGLONG, "1"}, EvalOperatorCase{"0x10", 8, "", BASE_TYPE_ULONGLONG, "16"},
        EvalOperatorCase{"017", 8, "", BASE_TYPE_ULONGLONG, "15"}, EvalOperatorCase{"1,5", 8, "", BASE_TYPE_DOUBLE, "1.5"},
        EvalOperatorCase{"1e5", 8, "", BASE_TYPE_DOUBLE, "100000"},
        EvalOperatorCase{"~0", 8, "", BASE_TYPE_ULONGLONG, "18446744073709551615"},
        EvalOperatorCase{"!0", 8, "", BASE_TYPE_LONGLONG, "1"}, EvalOperatorCase{"!2.5", 8, "", BASE_TYPE_LONGLONG, "0"},
        // The most negative value by -1 stays itself, its remainder is 0.
        EvalOperatorCase{"(-9223372036854775807 - 1) / -1", 8, "", BASE_TYPE_LONGLONG, "-9223372036854775808"},
        EvalOperatorCase{"(-9223372036854775807 - 1) % -1", 8, "", BASE_TYPE_LONGLONG, "0"},
        EvalOperatorCase{"sizeof(1)", 4, "", BASE_TYPE_UINT, "8"},
        EvalOperatorCase{"", -2, "syntax error", -1, nullptr}, EvalOperatorCase{"1 2", -2, "syntax error", -1, nullptr},
        EvalOperatorCase{"(int)x", -2, "syntax error", -1, nullptr},
        EvalOperatorCase{"(1 + 2", -2, "error converting expression to postfix notation", -1, nullptr},
        EvalOperatorCase{"x++", -1, "Error evaluating operator ++ : unknown error", -1, nullptr},
        // The text ends at "=": «x = 5» is «x»; no character or exponent literals.
        EvalOperatorCase{"x = 5", -1, "", -1, nullptr}, EvalOperatorCase{"'a'", -3, "Error evaluating operator ' : right operand has invalid type \"\"", -1, nullptr},
        EvalOperatorCase{"1e-5", -3, "Error evaluating operator - : left operand has invalid type \"\"", -1, nullptr},
        EvalOperatorCase{"no_such_name", -1, "", -1, nullptr}));

// Each operator becomes the operand of the one before it, so the expression nests 10,000 levels
// deep. A walk that called itself once per level could run out of stack here. The minus carries a
// trailing space because two adjacent ones would read as the "--" operator.
TEST(ExpressionEvaluation, NestedUnaryOperatorsDoNotExhaustTheStack)
{
  // An even count of each gives 1 again; a dereference of a number fails at once.
  for (const char* op : {"- ", "!", "*"}) {
    SCOPED_TRACE(op);
    QString text;
    // The count has to stay even: with an odd one the minus would end at -1 and the negation at 0.
    for (int i = 0; i < 10000; ++i)
      text += QLatin1String(op);
    text += QLatin1Char('1');
    CExpression e(text);
    const I32 status = e.Evaluate(CSrcLoc());
    if (std::strcmp(op, "*") == 0) {
      EXPECT_EQ(status, EXPR_EVALUATION_ERROR);
    } else {
      // Both operators yield a long long here, hence 8 bytes.
      EXPECT_EQ(status, 8);
      EXPECT_EQ(Plain(e.GetResult().GetValueText(DISPLAY_FORMAT_DEC, false)), QStringLiteral("1"));
    }
  }
}

TEST(ExpressionEvaluation, CopiesShareTheTreeAndErrorTextsStartEmpty)
{
  // The original lives on the heap so that it can be destroyed before the copy is used. A copy
  // that merely pointed into the original would then read freed memory, both for the stored result
  // 6 and for the second evaluation.
  auto* first = new CExpression(QStringLiteral("2 * 3"));
  ASSERT_EQ(first->Evaluate(CSrcLoc()), 8);
  CExpression copy(*first);
  delete first;
  EXPECT_EQ(copy.GetResult().GetValueText(DISPLAY_FORMAT_DEC, false), QStringLiteral("6"));
  EXPECT_EQ(copy.Evaluate(CSrcLoc()), 8);

  CExpression e(QStringLiteral("no_such_name"));
  // An unknown name is reported by the status alone, with no text. Callers that show only the
  // error text would show nothing.
  EXPECT_EQ(e.Evaluate(CSrcLoc()), -1);
  EXPECT_TRUE(e.GetErrorText().isEmpty());
  EXPECT_TRUE(EvaluateExpression(QString(), CSrcLoc()).GetTypeName().isEmpty());
}

// Stands in for the system variable lookup: it returns the variable's index, or -1 for an unknown
// name. Ignoring case is what lets the test find the variable in lower case.
int FakeSysVarFinder(const QString& text)
{
  return text.compare(QLatin1String("PREF_MAX_SYMBOL_MEMBERS"), Qt::CaseInsensitive) == 0 ? PREF_MAX_SYMBOL_MEMBERS
                                                                                          : -1;
}

// Gives the decimal value without digit blocks, or "failed: " and the error text, so that a
// mismatch in a comparison also shows why the evaluation failed.
QString ValueOf(const QString& text)
{
  CExpression e(text);
  if (e.Evaluate(CSrcLoc()) < 0)
    return QStringLiteral("failed: ") + e.GetErrorText();
  return Plain(e.GetResult().GetValueText(DISPLAY_FORMAT_DEC, false));
}

// Named constants by display text first (Part of the shared constant
// table's own order), system variables, then macros and program names.
TEST(ExpressionNames, ConstantsAndSystemVariablesWithoutAProgram)
{
  // A program left loaded by an earlier test could resolve g_int, which must stay unknown below.
  ElfApi::Close();
  SetSysVarIndexFinder(FakeSysVarFinder);
  EXPECT_EQ(ValueOf(QStringLiteral("DISABLED")), QStringLiteral("3"));
  EXPECT_EQ(ValueOf(QStringLiteral("RM_RESET_AND_RUN")), QStringLiteral("2"));
  EXPECT_EQ(ValueOf(QStringLiteral("true")), QStringLiteral("1"));
  EXPECT_EQ(ValueOf(QStringLiteral("pref_max_symbol_members")), QStringLiteral("512"));
  EXPECT_EQ(ValueOf(QStringLiteral("2 + 3")), QStringLiteral("5"));
  EXPECT_EQ(CExpression(QStringLiteral("g_int")).Evaluate(CSrcLoc()), -1);
  // The finder is a global hook and would otherwise stay in force for later tests. The checks
  // above are EXPECT ones, which do not leave the function, so this line is reached after a
  // mismatch too.
  SetSysVarIndexFinder(nullptr);
}

// Loads the demo program anew for each test. A failed ASSERT in SetUp keeps GoogleTest from
// running the test body, so the bodies can rely on a loaded program.
class ProgramNames : public testing::Test {
protected:
  void SetUp() override
  {
    TARSUS_REQUIRE_FIRMWARE();
    const FirmwareVariant* variant = FindFirmware("demo_O0_d5");
    ASSERT_TRUE(variant);
    program = std::make_unique<LoadedProgram>(variant->Elf());
    ASSERT_TRUE(program->Ok());
  }
  void TearDown() override { program.reset(); }
  std::unique_ptr<LoadedProgram> program;
};

TEST_F(ProgramNames, MacrosConstantsVariablesTypesAndFileScopes)
{
  // Macros of the program's headers (built with -g3).
  EXPECT_EQ(ValueOf(QStringLiteral("CALLTREE_DEPTH")), QStringLiteral("5"));
  EXPECT_EQ(ValueOf(QStringLiteral("DEMO_MIX_CONSTANT")), QStringLiteral("2654435769"));
  EXPECT_EQ(ValueOf(QStringLiteral("CALLTREE_DEPTH * 2 + 1")), QStringLiteral("11"));
  // Without a target the value reads as zeros, but the types and sizes hold.
  CExpression g(QStringLiteral("g_int"));
  EXPECT_EQ(g.Evaluate(CSrcLoc()), 4);
  // This one is an ASSERT because first() must not be called on an empty list.
  ASSERT_EQ(g.m_AccessedRanges.size(), 1);
  EXPECT_EQ(g.m_AccessedRanges.first().size, 4u);
  // The status is the size of sizeof's own result, 4 bytes; the size of the record, 72, is the
  // value checked next.
  EXPECT_EQ(CExpression(QStringLiteral("sizeof(g_record)")).Evaluate(CSrcLoc()), 4);
  EXPECT_EQ(ValueOf(QStringLiteral("sizeof(g_record)")), QStringLiteral("72"));
  // The subscript binds tighter than sizeof, so this measures one row of the matrix and not an
  // element of a sizeof result.
  EXPECT_EQ(ValueOf(QStringLiteral("sizeof g_matrix[1]")), QStringLiteral("8"));
  EXPECT_EQ(CExpression(QStringLiteral("types.c::s_file_counter")).Evaluate(CSrcLoc()), 4);
  CExpression cast(QStringLiteral("(struct point *)g_void"));
  EXPECT_EQ(cast.Evaluate(CSrcLoc()), 4);
  // The type name is rebuilt rather than copied from the text: the space before the star is gone.
  EXPECT_EQ(cast.GetResultTypeName(), QStringLiteral("struct point*"));
  CExpression member(QStringLiteral("g_record.origin.x"));
  EXPECT_EQ(member.Evaluate(CSrcLoc()), 2);
  CExpression missing(QStringLiteral("g_record.no_member"));
  EXPECT_EQ(missing.Evaluate(CSrcLoc()), -3);
  // Only the start of the message is compared, as the rest quotes the operand.
  EXPECT_TRUE(missing.GetErrorText().startsWith(QLatin1String("Error evaluating operator . : right operand has invalid value")));
  // A named constant wins over anything of the program.
  EXPECT_EQ(ValueOf(QStringLiteral("DISABLED")), QStringLiteral("3"));
  // Elements beyond the member limit are not made.
  CExpression far(QStringLiteral("g_matrix[1][100000]"));
  EXPECT_EQ(far.Evaluate(CSrcLoc()), -3);
}

// Value texts of symbols made from bytes, and the tool tip's rows.
QStringList g_tipNames;
QStringList g_tipValues;
// Stores the rows of the latest tip for the test to inspect. GetToolTip hands back what the sink
// returns, so returning the title lets the tests check which title was chosen.
QString TakeTip(const QString& title, const QStringList& names, const QStringList& values)
{
  g_tipNames = names;
  g_tipValues = values;
  return title;
}

I64 g_charText = 1;
// Answers for one preference and returns false for the others, leaving the output untouched.
bool ReadPrefs(int id, I64* value)
{
  if (id != PREF_SHOW_CHAR_TEXT)
    return false;
  *value = g_charText;
  return true;
}

// Builds a symbol that needs neither a program nor a target: its location is a constant and its
// bytes are set directly.
CSymbol Value(const char* name, U32 type, U64 value)
{
  ELF_SYM_LOC loc{};
  loc.count = 1;
  loc.pieces[0].kind = ELF_LOC_CONST;
  loc.pieces[0].value = value;
  CSymbol s(QString::fromLatin1(name), type, loc);
  // All 8 bytes are stored whatever the type's size. On a little-endian host the low byte comes
  // first, so an unsigned char finds its 65 in the first byte and an int its value in the first
  // four. QByteArray copies them, so the parameter may go out of scope.
  s.SetData(QByteArray(reinterpret_cast<const char*>(&value), 8));
  return s;
}

TEST(SymbolTexts, ValueTextsWithAndWithoutCharacterText)
{
  SetPrefValueReader(ReadPrefs);
  const CSymbol c = Value("c", BASE_TYPE_UCHAR, 65);
  EXPECT_EQ(c.GetValueText(DISPLAY_FORMAT_DEC, true), QStringLiteral("65 ('A')"));
  EXPECT_EQ(c.GetValueText(DISPLAY_FORMAT_DEC, false), QStringLiteral("65"));
  EXPECT_EQ(c.GetValueText(DISPLAY_FORMAT_CHAR, true), QStringLiteral("'A'"));
  g_charText = 0;
  // Character text needs both the argument and the preference: the same call gave "65 ('A')" while
  // the preference was 1.
  EXPECT_EQ(c.GetValueText(DISPLAY_FORMAT_DEC, true), QStringLiteral("65"));
  g_charText = 1;
  SetPrefValueReader(nullptr);
  // 0xFFFFFFF7 is 2^32 - 9, which reads as -9 in a signed int of 4 bytes.
  const CSymbol i = Value("i", BASE_TYPE_INT, 0xFFFFFFF7);
  EXPECT_EQ(i.GetValueText(DISPLAY_FORMAT_DEC, true), QStringLiteral("-9"));
  EXPECT_EQ(i.GetLocationText(false), QStringLiteral("const"));
  EXPECT_EQ(i.GetSizeText(true), QStringLiteral("4 Bytes"));
  CSymbol p = Value("p", BASE_TYPE_POINTER, 0x20000010);
  // An empty location has no pieces, and that is shown as out of scope even though the symbol
  // still holds its data.
  p.SetLocation(ELF_SYM_LOC{});
  EXPECT_EQ(p.GetLocationText(false), QStringLiteral("<outofscope>"));
}

TEST(SymbolTexts, FloatToolTipHasNoHexOrTextAndLongTitlesUseTheName)
{
  SetToolTipSink(TakeTip);
  // 0x3FC00000 has the exponent field 127, thus a factor of 1, and the top fraction bit set, which
  // adds a half: 1.5.
  CSymbol f = Value("f", BASE_TYPE_FLOAT, 0x3FC00000);
  EXPECT_EQ(f.GetToolTip(false), QStringLiteral("f"));
  EXPECT_EQ(g_tipNames, (QStringList{"Dec", "Loc", "Size", "Type"}));
  EXPECT_EQ(g_tipValues.first(), QStringLiteral("1.5"));
  CSymbol n = Value("n", BASE_TYPE_INT, 7);
  // This name has 40 characters, and the digit appended below makes 41. At 41 the tip's title
  // falls back to the symbol's name, at 40 the expression itself is still used.
  const QString longName = QStringLiteral("a_name_of_exactly_forty_one_characters_x");
  n.SetExpression(longName + QLatin1Char('1'));
  EXPECT_EQ(n.GetToolTip(false), QStringLiteral("n"));
  EXPECT_EQ(g_tipNames, (QStringList{"Dec", "Hex", "Text", "Loc", "Size", "Type"}));
  n.SetExpression(longName);
  EXPECT_EQ(n.GetToolTip(false), longName);
  SetToolTipSink(nullptr);
}

TEST_F(ProgramNames, EnumeratorAndRegisterLocationTexts)
{
  CSymbol color = EvaluateExpression(QStringLiteral("g_color"), CSrcLoc());
  // Replaces the value with a single byte so that the enumerator lookup does not depend on target
  // memory. 6 has an enumerator; 0x63, or 99, has none and is shown as a bare number.
  color.SetData(QByteArray(1, '\x06'));
  EXPECT_EQ(color.GetValueText(DISPLAY_FORMAT_DEC, false), QStringLiteral("COLOR_BLUE (6)"));
  color.SetData(QByteArray(1, '\x63'));
  EXPECT_EQ(color.GetValueText(DISPLAY_FORMAT_DEC, false), QStringLiteral("99"));
}

}  // namespace
}  // namespace tarsus::test
