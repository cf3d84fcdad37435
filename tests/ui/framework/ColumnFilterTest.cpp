// The column filter record: how typed text becomes a filter, how the Set
// Filter dialog's bounds become one, the display form of "<=" and ">=", and
// the wildcard match of text filters.
#include "core/EnumTable.h"
#include "core/ui/Colors.h"
#include "ui/framework/ColumnFilter.h"
#include "ui/framework/TableModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Runs ColumnFilter over tables of typed texts, dialog bounds and wildcard patterns and compares
// the results with exact values. A typed text passes through the operator search and the integer
// or floating point parser into a record, and bounds from the dialog are turned back into such a
// text, so one test feeds that text in again and compares both records. The constants below are
// the open ends and the step that the expected ranges are built from. The last test is apart from
// this: it changes shared colour preferences and puts each back.
const double kLargest = std::numeric_limits<double>::max();
// The cast rounds 2^63-1 up to 2^63, as a double holds 53 significant bits. A bound of
// 9223372036854775807 therefore compares equal to this constant after the same conversion.
const double kI64Max = static_cast<double>(std::numeric_limits<I64>::max());
const double kI64Min = static_cast<double>(std::numeric_limits<I64>::min());
const U32 kDecColumn = COLUMN_FLAG_NUMERIC | COLUMN_FLAG_DEC;
const U32 kHexColumn = COLUMN_FLAG_NUMERIC | COLUMN_FLAG_HEX;
const U32 kFloatColumn = COLUMN_FLAG_NUMERIC | COLUMN_FLAG_FLOAT;
// A power of two, so adding it to or taking it from a small value such as 1.5 is exact and the
// results can be compared with EXPECT_EQ.
const double kStep = 1.0 / 8388608.0;  // 2^-23

// One typed text with the column it is typed for and the record expected from it. Rows that end as
// text filters expect both bounds to be 0.
struct FilterCase {
  const char* text;
  U32 flags;
  int format;
  int type;
  double min;
  double max;
};

class ColumnFilterTextTest : public testing::TestWithParam<FilterCase> {};

TEST_P(ColumnFilterTextTest, BuildsTheRecord)
{
  const FilterCase& c = GetParam();
  const ColumnFilter f(QString::fromUtf8(c.text), c.flags, c.format);
  EXPECT_TRUE(f.Active);
  // The text is kept as typed, outer blanks included: " 10 - 20 " stays so in Text while its
  // bounds are read as 10 and 20.
  EXPECT_EQ(f.Text, QString::fromUtf8(c.text));
  EXPECT_EQ(f.ColumnFlags, c.flags);
  EXPECT_EQ(f.DisplayFormat, c.format);
  EXPECT_EQ(f.Type, c.type);
  EXPECT_EQ(f.Min, c.min);
  EXPECT_EQ(f.Max, c.max);
}

// Ranges are closed, so a strict sign on an integer column moves the bound by one: ">5" starts at
// 6 and "<5" ends at 4. Prefixes are honoured in a decimal column, which makes "0x10" 16 and "010"
// octal 8. One unreadable side turns the whole text into a text filter, as "10-x" shows. A range
// that can hold nothing is stored reversed, with the minimum above the maximum.
const FilterCase kFilterCases[] = {
    {"10-20", kDecColumn, 10, COLUMN_FILTER_RANGE, 10, 20},
    {" 10 - 20 ", kDecColumn, 10, COLUMN_FILTER_RANGE, 10, 20},
    {">5", kDecColumn, 10, COLUMN_FILTER_RANGE, 6, kI64Max},
    {"<5", kDecColumn, 10, COLUMN_FILTER_RANGE, kI64Min, 4},
    {"5", kDecColumn, 10, COLUMN_FILTER_RANGE, 5, 5},
    {"<=5", kDecColumn, 10, COLUMN_FILTER_RANGE, kI64Min, 5},
    {">=5", kDecColumn, 10, COLUMN_FILTER_RANGE, 5, kI64Max},
    // "-" is found first: an empty left part, so a text filter.
    {"-5", kDecColumn, 10, COLUMN_FILTER_TEXT, 0, 0},
    {"<=-5", kDecColumn, 10, COLUMN_FILTER_TEXT, 0, 0},
    {"abc", kDecColumn, 10, COLUMN_FILTER_TEXT, 0, 0},
    {"10-x", kDecColumn, 10, COLUMN_FILTER_TEXT, 0, 0},
    // The hexadecimal display format reads bounds without prefix.
    {"10-1f", kHexColumn, DISPLAY_FORMAT_HEX, COLUMN_FILTER_RANGE, 16, 31},
    {"0x10", kDecColumn, 10, COLUMN_FILTER_RANGE, 16, 16},
    {"010", kDecColumn, 10, COLUMN_FILTER_RANGE, 8, 8},
    // Nothing lies beyond the ends of the 64-bit range.
    {">9223372036854775807", kDecColumn, 10, COLUMN_FILTER_RANGE, kLargest, -kLargest},
    {"<-9223372036854775808", kDecColumn, 10, COLUMN_FILTER_TEXT, 0, 0},
    {">9223372036854775806", kDecColumn, 10, COLUMN_FILTER_RANGE, kI64Max, kI64Max},
    // Floating point: 2^-23 beyond x, the open ends the largest double.
    {">1.5", kFloatColumn, 0, COLUMN_FILTER_RANGE, 1.5 + kStep, kLargest},
    {"<1.5", kFloatColumn, 0, COLUMN_FILTER_RANGE, -kLargest, 1.5 - kStep},
    {"2.5", kFloatColumn, 0, COLUMN_FILTER_RANGE, 2.5, 2.5},
    {"1.5-2.5", kFloatColumn, 0, COLUMN_FILTER_RANGE, 1.5, 2.5},
    {">=1.5", kFloatColumn, 0, COLUMN_FILTER_RANGE, 1.5, kLargest},
    {"<=1.5", kFloatColumn, 0, COLUMN_FILTER_RANGE, -kLargest, 1.5},
    {"x1.5", kFloatColumn, 0, COLUMN_FILTER_TEXT, 0, 0},
    // A text column never reads a range.
    {"10-20", COLUMN_FLAG_TEXT, 0, COLUMN_FILTER_TEXT, 0, 0},
};
// No name function is given, so the instances are numbered by their row. A row inserted in the
// middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Texts, ColumnFilterTextTest, testing::ValuesIn(kFilterCases));

TEST(ColumnFilterTest, BelowTheSmallestValueKeepsNothing)
{
  // In decimal "-" is found first; -2^63 is written in hexadecimal.
  double min = 0;
  double max = 0;
  // Sixteen hexadecimal digits are read as the bit pattern of a signed value, so 8000000000000000
  // is -2^63. The parser still returns true: the text is a valid range, just an empty one.
  ASSERT_TRUE(ColumnFilter::ParseIntRange(QStringLiteral("<8000000000000000"), DISPLAY_FORMAT_HEX,
                                          &min, &max));
  EXPECT_GT(min, max);
  ASSERT_TRUE(ColumnFilter::ParseIntRange(QStringLiteral(">7fffffffffffffff"), DISPLAY_FORMAT_HEX,
                                          &min, &max));
  EXPECT_GT(min, max);
  // One above the smallest value: the strict sign steps back to -2^63, which leaves a range of
  // exactly one value.
  ASSERT_TRUE(ColumnFilter::ParseIntRange(QStringLiteral("<8000000000000001"), DISPLAY_FORMAT_HEX,
                                          &min, &max));
  EXPECT_EQ(min, kI64Min);
  EXPECT_EQ(max, kI64Min);
}

TEST(ColumnFilterTest, FloatBoundsNeverKeepTheValueItself)
{
  // From about 2^30 on, x plus or minus 2^-23 rounds back to x.
  for (double x : {1.0, 1073741824.0, 1e20, 1e300}) {
    double min = 0;
    double max = 0;
    // Fixed notation writes 1e20 as plain digits. The default notation would give "1e+20", with an
    // exponent in the typed text.
    const QString text = QString::number(x, 'f', 1);
    ASSERT_TRUE(ColumnFilter::ParseFloatRange(QLatin1Char('>') + text, &min, &max)) << x;
    EXPECT_GT(min, x);
    // The farther candidate wins. For 1.0 that is 1 + 2^-23, since the next double is just 2^-52
    // away. At 2^30 doubles lie 2^-22 apart, so adding 2^-23 is a tie that rounds back to x, and
    // nextafter() supplies 2^30 + 2^-22.
    EXPECT_EQ(min, std::max(x + kStep, std::nextafter(x, HUGE_VAL))) << x;
    ASSERT_TRUE(ColumnFilter::ParseFloatRange(QLatin1Char('<') + text, &min, &max)) << x;
    EXPECT_LT(max, x);
    // Just below 2^30 the spacing is 2^-23, so both candidates agree there. For 1e20 and 1e300 the
    // subtraction has no effect and nextafter() decides.
    EXPECT_EQ(max, std::min(x - kStep, std::nextafter(x, -HUGE_VAL))) << x;
  }
}

// "-" is looked for before the relation signs, so "<=-2" reports the range operator at 2 and not
// "<=" at 0. The two-character signs come before the single ones, or "<=2" would be read as "<"
// followed by "=2". An operator is also found behind a number, as in "5>=".
TEST(ColumnFilterTest, OperatorsAreSearchedInOrder)
{
  struct {
    const char* text;
    int op;
    int position;
    int length;
  } cases[] = {{"1-2", FILTER_OP_RANGE, 1, 1},  {"<=2", FILTER_OP_UP_TO, 0, 2},
               {">=2", FILTER_OP_FROM, 0, 2},   {">2", FILTER_OP_ABOVE, 0, 1},
               {"<2", FILTER_OP_BELOW, 0, 1},   {"2", FILTER_OP_NONE, -1, 0},
               {"<=-2", FILTER_OP_RANGE, 2, 1}, {"5>=", FILTER_OP_FROM, 1, 2}};
  for (const auto& c : cases) {
    // Neither start value occurs in the table, so the -1 and 0 for a text without operator must
    // really have been written.
    int position = 99;
    int length = 99;
    EXPECT_EQ(ColumnFilter::ParseFilterOperator(QString::fromUtf8(c.text), &position, &length), c.op)
        << c.text;
    EXPECT_EQ(position, c.position) << c.text;
    EXPECT_EQ(length, c.length) << c.text;
  }
}

TEST(ColumnFilterTest, DisplayFormShowsRelationSigns)
{
  EXPECT_EQ(ColumnFilter::ToFilterDisplayText(QStringLiteral("<=5")), QString::fromUtf8("\u22645"));
  EXPECT_EQ(ColumnFilter::ToFilterDisplayText(QStringLiteral(">=5")), QString::fromUtf8("\u22655"));
  EXPECT_EQ(ColumnFilter::ToFilterDisplayText(QStringLiteral("<5 >5 10-20")),
            QStringLiteral("<5 >5 10-20"));
  EXPECT_EQ(ColumnFilter::FromFilterDisplayText(QString::fromUtf8("\u22645")), QStringLiteral("<=5"));
  EXPECT_EQ(ColumnFilter::FromFilterDisplayText(QString::fromUtf8("\u22655")), QStringLiteral(">=5"));
  // A typed sign reads like the operator.
  const ColumnFilter f(ColumnFilter::FromFilterDisplayText(QString::fromUtf8("\u22645")), kDecColumn, 10);
  EXPECT_EQ(f.Type, COLUMN_FILTER_RANGE);
  EXPECT_EQ(f.Max, 5.0);
}

// Bounds as the dialog delivers them, each as a value and as its text. An open side pairs the
// largest double with an empty text.
struct BoundsCase {
  double min;
  double max;
  const char* minText;
  const char* maxText;
  bool active;
  const char* text;
};

TEST(ColumnFilterTest, BoundsFromTheDialogKeepTheirValues)
{
  // A pattern record: FromBounds() takes the column flags and the display format from it, and the
  // checks below expect both even in an inactive result.
  ColumnFilter like;
  like.Type = COLUMN_FILTER_RANGE;
  like.ColumnFlags = kHexColumn;
  like.DisplayFormat = DISPLAY_FORMAT_HEX;
  const BoundsCase cases[] = {
      {16, 32, "10", "20", true, "10-20"},
      {-kLargest, 32, "", "20", true, "<=20"},
      {16, kLargest, "10", "", true, ">=10"},
      {-kLargest, kLargest, "", "", false, ""},
  };
  for (const BoundsCase& c : cases) {
    const ColumnFilter f = ColumnFilter::FromBounds(like, c.min, c.max, QString::fromUtf8(c.minText),
                                                    QString::fromUtf8(c.maxText));
    EXPECT_EQ(f.Active, c.active) << c.text;
    EXPECT_EQ(f.Text, QString::fromUtf8(c.text));
    EXPECT_EQ(f.ColumnFlags, like.ColumnFlags);
    EXPECT_EQ(f.DisplayFormat, like.DisplayFormat);
    if (!c.active)
      continue;
    EXPECT_EQ(f.Type, COLUMN_FILTER_RANGE);
    EXPECT_EQ(f.Min, c.min) << c.text;
    EXPECT_EQ(f.Max, c.max) << c.text;
    // The same text typed into the bar keeps the same values.
    const ColumnFilter typed(f.Text, f.ColumnFlags, f.DisplayFormat);
    // Membership is compared instead of Min and Max, because the open ends differ: the dialog
    // keeps the largest double, while typed text on an integer column gives the 64-bit limits. For
    // "10-20", read as 16 to 32, the samples lie on both edges and one beyond each.
    for (double v : {0.0, 15.0, 16.0, 24.0, 32.0, 33.0, 1e18})
      EXPECT_EQ(f.IsInRange(v), typed.IsInRange(v)) << c.text << " " << v;
  }
}

struct MatchCase {
  const char* text;
  const char* pattern;
  bool match;
  int position;
  int length;
};

class ColumnFilterMatchTest : public testing::TestWithParam<MatchCase> {};

TEST_P(ColumnFilterMatchTest, FindsThePart)
{
  const MatchCase& c = GetParam();
  // No row expects -7, so a match that leaves its outputs unwritten fails.
  int position = -7;
  int length = -7;
  EXPECT_EQ(ColumnFilter::MatchText(QString::fromUtf8(c.text), QString::fromUtf8(c.pattern),
                                    &position, &length),
            c.match);
  if (c.match) {
    EXPECT_EQ(position, c.position);
    EXPECT_EQ(length, c.length);
  }
}

// A pattern without a star matches anywhere. A trailing star alone ties it to the start of the
// text and a leading one alone to the end, so "abc*" rejects "xabc". Case is ignored, and the
// reported part leaves out the stars: "*abc*" in "xABCy" is 3 characters at 1.
const MatchCase kMatchCases[] = {
    {"xABCy", "*abc*", true, 1, 3}, {"ABCdef", "abc*", true, 0, 3}, {"abcDEF", "*def", true, 3, 3},
    {"abcd", "bc", true, 1, 2},     {"xabc", "abc*", false, 0, 0},  {"abcx", "*abc", false, 0, 0},
    {"abd", "*abc*", false, 0, 0},  {"", "abc", false, 0, 0},       {"aXbc", "bc", true, 2, 2},
};
INSTANTIATE_TEST_SUITE_P(Wildcards, ColumnFilterMatchTest, testing::ValuesIn(kMatchCases));

TEST(SyntaxColorTest, KindsMapToTheSyntaxColours)
{
  const struct {
    int kind;
    int slot;
  } cases[] = {{1, COLOR_SYNTAX_COMMENT},   {2, COLOR_SYNTAX_STRING},   {3, COLOR_SYNTAX_KEYWORD},
               {4, COLOR_SYNTAX_DIRECTIVE}, {6, COLOR_SYNTAX_MNEMONIC}, {7, COLOR_SYNTAX_LABEL},
               {8, COLOR_SYNTAX_IMMEDIATE}, {9, COLOR_SYNTAX_REGISTER}};
  for (const auto& c : cases) {
    // A colour of its own tells the slot apart from its neighbours.
    const U32 saved = GetColorPrefValue(c.slot);
    SetColorPref(c.slot, qRgb(1, 2, c.kind), false);
    EXPECT_EQ(GetSyntaxColor(c.kind).rgb(), qRgb(1, 2, c.kind)) << c.kind;
    SetColorPref(c.slot, saved, false);
  }
  // 5 is a gap inside the numbering and the others lie outside it. All four fall back to the plain
  // text colour.
  for (int kind : {0, 5, 10, -1})
    EXPECT_EQ(GetSyntaxColor(kind), GetTextColor(true)) << kind;
}

}  // namespace
