/*
 * Checks the reading of numbers from text: integers in a given base, doubles, times, frequencies
 * and address ranges, and the tests that tell whether a text is a number. The block separators are
 * settings shared by formatters and parsers, so some tests change them and then parse what a
 * formatter wrote. A refused number gives 0 and clears the flag, while a refused range leaves its
 * outputs as they were.
 */
#include "core/NumberParse.h"

#include "core/NumberText.h"
#include "tests/core/NumberTextFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using tarsus::test::NumberTextTest;

namespace {

struct ParseCase {
  const char* text;
  int base;
  I64 value;
  bool ok;
};

class ParseNumberCase : public NumberTextTest, public testing::WithParamInterface<ParseCase> {};

TEST_P(ParseNumberCase, ReadsValueAndFlag)
{
  const ParseCase& c = GetParam();
  // Starts as the opposite of the expected flag, so the check fails if ParseNumber does not write
  // it.
  bool ok = !c.ok;
  EXPECT_EQ(ParseNumber(QString::fromUtf8(c.text), c.base, &ok), c.value) << c.text;
  EXPECT_EQ(ok, c.ok) << c.text;
  // Without a flag the same value comes back.
  EXPECT_EQ(ParseNumber(QString::fromUtf8(c.text), c.base, nullptr), c.value) << c.text;
}

// A leading 0 counts even against the base: "010" in base 10 is 8. The mark b' is dropped and the
// digits are read in the given base, so "b'101" gives 101. At most two suffix letters go, so
// "12UL" works while "12ull" keeps a letter and fails. Base 16 takes all 64 bits as a pattern,
// which makes FFFFFFFFFFFFFFFF -1; base 10 stops at the signed range.
INSTANTIATE_TEST_SUITE_P(
  Texts, ParseNumberCase,
  testing::Values(ParseCase{"0x1F", 0, 31, true}, ParseCase{"1F", 16, 31, true}, ParseCase{"0x1F", 16, 31, true},
                  ParseCase{"010", 10, 8, true}, ParseCase{"2k", 10, 2000, true}, ParseCase{"5m", 10, 5000000, true},
                  ParseCase{"3G", 0, 3000000000, true}, ParseCase{" 42", 10, 42, true}, ParseCase{"\t42", 10, 0, false},
                  ParseCase{"", 10, 0, false}, ParseCase{"12UL", 10, 12, true}, ParseCase{"12ull", 10, 0, false},
                  ParseCase{"b'101", 10, 101, true}, ParseCase{"-5", 10, -5, true}, ParseCase{"+5", 10, 0, false},
                  ParseCase{"zz", 10, 0, false}, ParseCase{"1.5", 10, 0, false}, ParseCase{"-0x10", 0, -16, true},
                  ParseCase{"9223372036854775807", 10, INT64_MAX, true},
                  ParseCase{"-9223372036854775808", 10, INT64_MIN, true},
                  ParseCase{"9223372036854775808", 10, 0, false},
                  ParseCase{"FFFFFFFFFFFFFFFF", 16, -1, true}, ParseCase{"10000000000000000", 16, 0, false},
                  // The metric factor wraps in 64 bits.
                  ParseCase{"1844674407370955P", 16, I64(0x1844674407370955ull * 1000000000000000ull), true},
                  ParseCase{"1\xE2\x80\x88" "234", 10, 1234, true}));

}  // namespace

TEST_F(NumberTextTest, NormalizeRemovesWhatFormattersAdd)
{
  QString t = QString::fromUtf8("b'0101\xE2\x80\x88" "1111");
  NormalizeNumberText(t, 1);
  EXPECT_EQ(t, "01011111");
  t = "5 ms";
  NormalizeNumberText(t, 2);
  // The letters of the unit go, the blank before them stays.
  EXPECT_EQ(t, "5 ");
  t = "1,5";
  NormalizeNumberText(t, 0);
  EXPECT_EQ(t, "1.5");
  t = "10UL";
  StripIntegerSuffix(t);
  EXPECT_EQ(t, "10");
  t = "10ULL";  // at most two letters go
  StripIntegerSuffix(t);
  EXPECT_EQ(t, "10U");
  t = "ul";
  StripIntegerSuffix(t);
  EXPECT_EQ(t, "");
  t = "";
  NormalizeNumberText(t, 1);
  EXPECT_EQ(t, "");
}

// A comma chosen as block separator goes before commas become decimal points.
TEST_F(NumberTextTest, CommaSeparatorIsRemovedNotMadeAPoint)
{
  SetDecBlockSeparator(QChar(','));
  bool ok = false;
  // The formatter groups the digits with commas. Turned into points first, they would give
  // "1.234.567", which is no number.
  EXPECT_EQ(ParseNumber(FormatDecimalInt(1234567, true), 10, &ok), 1234567);
  EXPECT_TRUE(ok);
  EXPECT_DOUBLE_EQ(ParseDouble("1,234", 0, &ok), 1234.0);
  EXPECT_TRUE(ok);
  EXPECT_DOUBLE_EQ(ParseDouble(FormatDecimalDouble(-1234.5), 0, &ok), -1234.5);
  // With a comma as the hexadecimal separator only.
  SetDecBlockSeparator(BlockSeparatorForChoice(0));
  SetHexBlockSeparator(QChar(','));
  EXPECT_EQ(ParseNumber(FormatHex(0x20001000, 8, true, true), 16, &ok), 0x20001000);
  EXPECT_DOUBLE_EQ(ParseDouble("1,5", 0, &ok), 15.0);  // no decimal comma then
  // With the default separators a comma is a decimal point.
  SetHexBlockSeparator(BlockSeparatorForChoice(0));
  EXPECT_DOUBLE_EQ(ParseDouble("1,5", 0, &ok), 1.5);
  EXPECT_TRUE(ok);
}

TEST_F(NumberTextTest, DefaultSeparatorsReadBack)
{
  bool ok = false;
  EXPECT_EQ(ParseNumber(FormatDecimalInt(1234567, true, QChar()), 10, &ok), 1234567);
  EXPECT_TRUE(ok);
  EXPECT_EQ(ParseNumber(FormatHex(0x20001000, 8, true, true), 16, &ok), 0x20001000);
  EXPECT_TRUE(ok);
}

// Every integer text the formatters write reads back to its value, for every
// separator choice and digit counts at least as wide as the value.
TEST_F(NumberTextTest, FormattedIntegersReadBack)
{
  // Values around the first block separator and at the ends of the 32-bit and 64-bit ranges. The
  // lowest int is written as a subtraction because 0x80000000 is unsigned and would stay positive
  // when negated.
  const I64 values[] = {0,          1,         -1,        999,        1000,      -1000,      0x7FFFFFFF,
                        -0x7FFFFFFF - 1,       0xFFFFFFFF, 0x100000000, 1234567,  -1234567,
                        INT64_MAX,  INT64_MIN, INT64_MIN + 1, 0x123456789ABCDEF, -0x123456789ABCDEF};
  for (int hexChoice = 0; hexChoice < 4; ++hexChoice) {
    for (int decChoice = 0; decChoice < 4; ++decChoice) {
      SetHexBlockSeparator(BlockSeparatorForChoice(hexChoice));
      SetDecBlockSeparator(BlockSeparatorForChoice(decChoice));
      // Varies the third separator without a third loop; the sums still run through all four
      // choices.
      SetBinBlockSeparator(BlockSeparatorForChoice((hexChoice + decChoice) % 4));
      for (bool blocks : {false, true}) {
        for (I64 v : values) {
          SCOPED_TRACE(testing::Message() << "value " << v << " hex sep " << hexChoice << " dec sep " << decChoice
                                          << " blocks " << blocks);
          bool ok = false;
          const U64 u = U64(v);
          for (int digits = 0; digits <= 16; ++digits) {
            // Hex digits the value takes: 1000 has 10 bits, and (10 + 3) / 4 gives 3, for 3E8.
            // Zero is set apart because __builtin_clzll is undefined for it.
            const int needed = u == 0 ? 1 : int((64 - __builtin_clzll(u) + 3) / 4);
            // A width too small for the value is left out. 0 stays in and must still give the full
            // value.
            if (digits != 0 && digits < needed)
              continue;
            for (bool prefix : {false, true}) {
              const QString hex = FormatHex(u, digits, prefix, blocks);
              EXPECT_EQ(U64(ParseNumber(hex, 16, &ok)), u) << hex.toStdString();
              EXPECT_TRUE(ok) << hex.toStdString();
            }
          }
          EXPECT_EQ(ParseNumber(FormatDecimalI64(v, blocks), 10, &ok), v);
          EXPECT_TRUE(ok);
          // A negative value seen as U64 lies above the signed range, which ParseNumber refuses in
          // base 10.
          if (v >= 0) {
            EXPECT_EQ(ParseNumber(FormatDecimalU64(u, blocks), 10, &ok), v);
            EXPECT_TRUE(ok);
          }
          // Outside this range the cast to int would change the value.
          if (v >= INT32_MIN && v <= INT32_MAX) {
            EXPECT_EQ(ParseNumber(FormatDecimalInt(int(v), blocks), 10, &ok), v);
            EXPECT_TRUE(ok);
          }
          if (v >= 0 && v <= UINT32_MAX) {
            EXPECT_EQ(ParseNumber(FormatDecimalUInt(U32(v), blocks), 10, &ok), v);
            EXPECT_TRUE(ok);
          }
        }
      }
    }
  }
}

TEST_F(NumberTextTest, ParseDouble)
{
  bool ok = false;
  EXPECT_DOUBLE_EQ(ParseDouble("1,5", 0, &ok), 1.5);
  EXPECT_TRUE(ok);
  // A number needs a digit before its point and takes no plus sign. IsDoubleText, by contrast,
  // accepts ".5".
  EXPECT_DOUBLE_EQ(ParseDouble(".5", 0, &ok), 0.0);
  EXPECT_FALSE(ok);
  EXPECT_DOUBLE_EQ(ParseDouble("+5", 0, &ok), 0.0);
  EXPECT_FALSE(ok);
  EXPECT_DOUBLE_EQ(ParseDouble(" -2.5k", 1, &ok), -2500.0);
  EXPECT_TRUE(ok);
  // With 2 as the second argument the text is a time and the result is in nanoseconds.
  EXPECT_DOUBLE_EQ(ParseDouble("1.5 ms", 2, &ok), 1500000.0);
  EXPECT_DOUBLE_EQ(ParseDouble("x", 2, &ok), 0.0);
  EXPECT_FALSE(ok);
  EXPECT_DOUBLE_EQ(ParseDouble("", 2, nullptr), 0.0);
}

TEST_F(NumberTextTest, TimesAndFrequencies)
{
  // A number without a unit is in nanoseconds, and "1 kSec" is 1,000 seconds. Garbage and an empty
  // text give 0, while a negative or too large number gives the highest U64. The 20-digit value is
  // beyond the signed range but still fits.
  struct Case {
    const char* text;
    U64 ns;
  } const times[] = {{"10", 10},
                     {"100", 100},
                     {"1.5 ms", 1500000},
                     {"1.5 s", 1500000000},
                     {"2 min", 120000000000},
                     {"3 min", 180000000000},
                     {"1 h", 3600000000000},
                     {"2us", 2000},
                     {"1 kSec", 1000000000000},
                     {"garbage", 0},
                     {"", 0},
                     {"-1", ~0ull},
                     {"10000000000000000000", 10000000000000000000ull},
                     {"1e30", ~0ull}};
  for (const Case& c : times)
    EXPECT_EQ(ParseTimeNs(c.text), c.ns) << c.text;

  bool ok = false;
  // The case of the unit is ignored, so the small m in "5 mhz" still means a million. A bare
  // number is in hertz.
  EXPECT_EQ(ParseFrequencyHz("4 MHz", &ok), 4000000u);
  EXPECT_TRUE(ok);
  EXPECT_EQ(ParseFrequencyHz("32.768kHz", &ok), 32768u);
  EXPECT_EQ(ParseFrequencyHz("12000", &ok), 12000u);
  EXPECT_EQ(ParseFrequencyHz("5 mhz", &ok), 5000000u);
  EXPECT_EQ(ParseFrequencyHz("fast", &ok), 0u);
  EXPECT_FALSE(ok);
  // Infinities and NaN do not reach an undefined conversion.
  EXPECT_EQ(ParseFrequencyHz("-inf", &ok), 1ull << 63);
  EXPECT_EQ(ParseTimeNs("-nan"), 0u);
}

TEST_F(NumberTextTest, LiteralTests)
{
  // With true, the additions k, UL and b' are let in as well. A unit such as ms is refused even
  // then. Hex digits alone are enough for a number, as in "DEAD".
  EXPECT_TRUE(IsNumericLiteral("DEAD", false));
  EXPECT_TRUE(IsNumericLiteral("1E5", false));
  EXPECT_TRUE(IsNumericLiteral("-2.5", false));
  EXPECT_FALSE(IsNumericLiteral("zz", true));
  EXPECT_FALSE(IsNumericLiteral("", true));
  EXPECT_FALSE(IsNumericLiteral("5 ms", true));
  EXPECT_FALSE(IsNumericLiteral("2k", false));
  EXPECT_TRUE(IsNumericLiteral("2k", true));
  EXPECT_TRUE(IsNumericLiteral("12UL", true));
  EXPECT_TRUE(IsNumericLiteral("b'0101", true));

  EXPECT_TRUE(IsDoubleText(".5"));
  EXPECT_TRUE(IsDoubleText("1e3"));
  EXPECT_FALSE(IsDoubleText(",5"));  // allowed first character, but no double
  EXPECT_FALSE(IsDoubleText("q1"));
  EXPECT_FALSE(IsDoubleText(""));
  // Prefixes follow the C rules, so "08" fails at its second digit. The largest value is 2^64 - 1,
  // and one more overflows.
  EXPECT_TRUE(IsUInt64Text("0x10"));
  EXPECT_TRUE(IsUInt64Text("18446744073709551615"));
  EXPECT_FALSE(IsUInt64Text("18446744073709551616"));
  EXPECT_FALSE(IsUInt64Text(".5"));
  EXPECT_FALSE(IsUInt64Text("08"));  // octal
}

TEST(NumberParseRanges, StartSizeAndStartEnd)
{
  U64 s = 0, e = 0;
  // After a comma stands a size, decimal unless it has 0x: both 0x100 and 256 end the range at
  // 0x20000100, one past its last byte. After a dash stands the end itself, in hex and taken as
  // written. The start is hex with or without 0x.
  EXPECT_TRUE(ParseAddrRangeText("0x20000000,0x100", &s, &e));
  EXPECT_EQ(s, 0x20000000u);
  EXPECT_EQ(e, 0x20000100u);
  EXPECT_TRUE(ParseAddrRangeText("20000000,256", &s, &e));
  EXPECT_EQ(e, 0x20000100u);
  EXPECT_TRUE(ParseAddrRangeText("20000000-200000FF", &s, &e));
  EXPECT_EQ(s, 0x20000000u);
  EXPECT_EQ(e, 0x200000FFu);
  // Both outputs may be null.
  EXPECT_TRUE(ParseAddrRangeText("1000-2000", nullptr, nullptr));
  // Finding 7 again at the end shows that the refused texts wrote neither output, even where the
  // start could be read, as in "100-zz".
  s = e = 7;
  EXPECT_FALSE(ParseAddrRangeText("20000000", &s, &e));
  EXPECT_FALSE(ParseAddrRangeText("1,2,3", &s, &e));
  EXPECT_FALSE(ParseAddrRangeText(",100", &s, &e));
  EXPECT_FALSE(ParseAddrRangeText("100,", &s, &e));
  EXPECT_FALSE(ParseAddrRangeText("100-zz", &s, &e));
  EXPECT_EQ(s, 7u);
  EXPECT_EQ(e, 7u);
}
