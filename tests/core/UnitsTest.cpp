/*
 * Pins how numbers become text with a unit and how such text is read back. The kind argument picks
 * the unit family: 1 is bare prefixes, 2 is time counted in nanoseconds, 3 is frequency and 4 is
 * bytes. The later tests cover formatters with fixed layouts for microseconds, fractions,
 * percentages, dates and elapsed time. The expected texts are exact, blanks and dropped zeros
 * included.
 */
#include "core/Units.h"

#include <gtest/gtest.h>

#include <QDate>

#include <cstdint>

// A factor without a row still gets a suffix: 7 gives "s" for time, although factor 1 there is
// "ns".
TEST(Units, SuffixOfFactor)
{
  EXPECT_STREQ(GetUnitSuffix(60000000000ull, 2), "min");
  EXPECT_STREQ(GetUnitSuffix(7, 2), "s");
  EXPECT_STREQ(GetUnitSuffix(1, 2), "ns");
  EXPECT_STREQ(GetUnitSuffix(1, 1), "");
  EXPECT_STREQ(GetUnitSuffix(1000, 1), "k");
  EXPECT_STREQ(GetUnitSuffix(1, 3), "Hz");
  EXPECT_STREQ(GetUnitSuffix(5, 3), "Hz");
  EXPECT_STREQ(GetUnitSuffix(1, 4), "byte");
  EXPECT_STREQ(GetUnitSuffix(3, 4), "byte");
  EXPECT_STREQ(GetUnitSuffix(1000000000000000ull, 4), "PB");
  EXPECT_STREQ(GetUnitSuffix(1000000000000000000ull, 2), "TSec");
  // Null marks a kind without a table, while "" is a valid suffix for factor 1 of kind 1.
  EXPECT_EQ(GetUnitSuffix(1000, 5), nullptr);
  EXPECT_EQ(GetUnitSuffix(1000, 0), nullptr);
}

// Case is ignored and the unit must end the text, so "5ms." gives 0, the value for no unit found.
// The kind decides what a letter means: "m" is a minute in kind 2 but 1000000 in kind 1.
TEST(Units, FactorOfText)
{
  struct Case {
    const char* text;
    int kind;
    U64 factor;
  } const cases[] = {
    {"10 ms", 2, 1000000},       {"10 MS", 2, 1000000},   {"3 min", 2, 60000000000ull}, {"3 m", 2, 60000000000ull},
    {"10", 2, 0},                {"", 2, 0},              {"5 kB", 4, 1000},            {"5 B", 4, 0},
    {"5 bytes", 4, 1},           {"5 MHz", 3, 1000000},   {"5 mhz", 3, 1000000},        {"5 Hz", 3, 1},
    {"5m", 1, 1000000},          {"5P", 1, 1000000000000000ull}, {"5 s", 2, 1000000000}, {"2 h", 2, 3600000000000ull},
    {"1 kSec", 2, 1000000000000ull}, {"5 ms", 7, 0},      {"5 x", 2, 0},                {"5ms.", 2, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetUnitFactor(c.text, c.kind), c.factor) << c.text << " kind " << c.kind;
}

TEST(Units, RemoveSuffixWalksTheRowsInOrder)
{
  struct Case {
    const char* text;
    int kind;
    const char* result;
  } const cases[] = {
    {"5 ms", 2, "5 "}, {"2 hs", 2, "2 "}, {"10", 2, "10"},  {"", 2, ""},
    {"5 kB", 4, "5 "}, {"4MHz", 3, "4"},  {"2k", 1, "2"},   {"5 ms", 9, "5 ms"},
    {"1bytes", 4, "1"},  // "byte" does not end "1bytes"; "bytes" then does
  };
  for (const Case& c : cases) {
    // The suffix is removed in place, so each row needs its own copy.
    QString t = c.text;
    RemoveUnitSuffix(t, c.kind);
    EXPECT_EQ(t, c.result) << c.text;
  }
}

// The third argument selects the signed reading and the fourth puts a blank before the unit. A
// second argument of -1 leaves the number of decimals to the value: 1500 gives "1.5k".
TEST(Units, FormatWithUnit)
{
  EXPECT_EQ(FormatWithUnit(999, -1, false, false, 1), "999");
  EXPECT_EQ(FormatWithUnit(1500, -1, false, false, 1), "1.5k");
  EXPECT_EQ(FormatWithUnit(12, -1, false, false, 4), "12byte");
  EXPECT_EQ(FormatWithUnit(2000000, -1, false, true, 4), "2 MB");
  EXPECT_EQ(FormatWithUnit(-1500, 1, true, true, 2), "-1.5 us");
  EXPECT_EQ(FormatWithUnit(-1, -1, false, false, 1), "18446.74407P");  // unsigned reading of -1
  EXPECT_EQ(FormatWithUnit(1500, -1, false, true, 9), "1.5");           // unlisted kind: no unit, no blank
  EXPECT_EQ(FormatFrequency(4000000), "4 MHz");
  EXPECT_EQ(FormatFrequency(32768), "32.768 kHz");
  EXPECT_EQ(FormatFrequency(0), "0 Hz");
  // The frequency table ends at GHz: larger values stay in GHz.
  EXPECT_EQ(FormatFrequency(2000000000000ull), "2000 GHz");
  EXPECT_EQ(FormatDuration(1500000, 3), "1.500 ms");
  EXPECT_EQ(FormatDuration(-2000, 0), "-2 us");
  EXPECT_EQ(FormatDuration(500, 2), "500 ns");
  EXPECT_EQ(FormatDuration(5000000000000ll, 0), "5 kSec");
  // The magnitude of INT64_MIN does not fit a signed 64-bit number, so simply negating the value
  // would overflow.
  EXPECT_EQ(FormatDuration(INT64_MIN, 0), "-9223 MSec");
}

// Zero groups are skipped and trailing zeros cut, but leading zeros stay: 1050000 is "1.05s".
// Hours are the largest part and do not roll over into days, so 90061 seconds give "25h 1min 1s".
TEST(Units, Microseconds)
{
  struct Case {
    U64 us;
    const char* text;
  } const cases[] = {
    {0, "0"},
    {500, "500us"},
    {1500, "1.5ms"},
    {1000, "1ms"},
    {1500000, "1.5s"},
    {1050000, "1.05s"},
    {1000000, "1s"},
    {1234567, "1.234.567s"},
    {1234500, "1.234.5s"},
    {234567, "234.567ms"},
    {1000500, "1s 500us"},
    {61000000, "1min 1s"},
    {3600000000ull, "1h"},
    {90061000000ull, "25h 1min 1s"},
    {60234000, "1min 234ms"},  // a blank keeps minutes and milliseconds apart
    {3600000007ull, "1h 7us"},
    {61001001, "1min 1.001.001s"},
    // Beyond 2^31 ms the 64-bit parts keep counting.
    {3000000000000ull, "833h 20min"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatMicroseconds(c.us), c.text) << c.us;
}

TEST(Units, FractionDigitsPercentAndDate)
{
  EXPECT_EQ(FormatFractionDigits(50, true, true), "05");
  // Three digits stand for thousandths, so the leading zeros carry the value.
  EXPECT_EQ(FormatFractionDigits(5, true, false), "005");
  EXPECT_EQ(FormatFractionDigits(500, false, true), "5");
  EXPECT_EQ(FormatFractionDigits(0, true, true), "000");
  EXPECT_EQ(FormatPercent(5.0f, 1), "  5.0%");
  EXPECT_EQ(FormatPercent(55.5f, 1), " 55.5%");
  EXPECT_EQ(FormatPercent(100.0f, 0), "100%");
  // Padding follows the value, two blanks below 10 and one below 100, so a negative number comes
  // out one column wider than "100%".
  EXPECT_EQ(FormatPercent(-3.0f, 0), "  -3%");
  EXPECT_EQ(FormatDateYYMMDD(QDate(2014, 3, 7)), "140307");
  EXPECT_EQ(FormatDateYYMMDD(QDate(2000, 12, 31)), "001231");
}

// The third argument tells the unit of the count: false reads 1234567 as microseconds, true reads
// 1234567891 as nanoseconds.
TEST(Units, TimeText)
{
  // The C formatter's text, as a QString.
  EXPECT_EQ(FormatTime(1234567, true, false, true), "1.234 567 s");
  EXPECT_EQ(FormatTime(1234567891, false, true, false), "1.234567891");
}

// The part after the colon is whole microseconds, cut and not rounded: 999999 ns gives "0:999 ms".
TEST(Units, ElapsedMilliseconds)
{
  struct Case {
    I64 ns;
    const char* text;
  } const cases[] = {
    {12345678, "12:345 ms"},
    {999, "0:000 ms"},
    {1000, "0:001 ms"},
    {1000000, "1:000 ms"},
    {999999, "0:999 ms"},
    {0, "0:000 ms"},
    {3600000000000, "3600000:000 ms"},
    {-2500000, "-2:500 ms"},
    {INT64_MIN, "-9223372036854:775 ms"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatElapsedMs(c.ns).toStdString(), c.text) << c.ns;
}
