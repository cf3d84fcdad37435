/*
 * Checks the table of named values, the lookups by name, display text and older name, and the
 * parsing and formatting of interface speeds. Several expectations are row indexes, so inserting
 * or moving a row shifts the map of repeated texts, the older names and the range of speed rows
 * together. Two tests sweep over table rows and compare the lookups with the table itself, while
 * the parameterised ones pin single texts.
 */
#include "core/EnumTable.h"

#include <gtest/gtest.h>

#include <QString>

#include <map>
#include <string>

namespace {

// Texts that repeat in the table: the first row in table order wins, whatever
// row the text belongs to. Keyed by the text in upper case.
const std::map<std::string, int> kFirstRowOfRepeatedText = {
  {"BINARY", 8},  {"DECIMAL", 9}, {"HEXADECIMAL", 10}, {"MIXED", 28}, {"NONE", 89},
  {"YES", 69},    {"NO", 76},     {"ON", 25},          {"OFF", 24},   {"DISABLED", 26},
};

// Gives the row a lookup should return: the first row listed for a repeated text, otherwise the
// row the text came from. The text is put in upper case because the map's keys are.
int ExpectedRow(const char* text, int ownRow)
{
  const auto it = kFirstRowOfRepeatedText.find(QString(text).toUpper().toStdString());
  return it == kFirstRowOfRepeatedText.end() ? ownRow : it->second;
}

TEST(EnumTable, HasTheRowsOfTheTable)
{
  // Ends the test on a wrong count, because the lines below read up to row 116 without checking.
  ASSERT_EQ(GetEnumCount(), 117);
  const EnumRecord* t = GetEnumTable();
  EXPECT_STREQ(t[0].name, "RM_RESET_HALT");
  EXPECT_STREQ(t[35].name, "BP_TYPE_Pending");
  EXPECT_EQ(t[38].value, 0xFFFF);
  EXPECT_STREQ(t[60].name, "FREQ_4_MHZ");
  EXPECT_EQ(t[60].value, 4000000);
  EXPECT_STREQ(t[86].name, "cJTAG");
  // A signed 32-bit field would hold -1 here and the comparison would fail.
  EXPECT_EQ(t[108].value, 0xFFFFFFFFLL);
  EXPECT_STREQ(t[116].text, "Time");
}

TEST(EnumTable, EveryRowIsFoundByNameAndByDisplayText)
{
  const EnumRecord* t = GetEnumTable();
  for (int row = 0; row < GetEnumCount(); ++row) {
    const QString name = t[row].name;
    const QString text = t[row].text;
    // Names go through ExpectedRow too, since a name may equal a display text that an earlier row
    // already has.
    EXPECT_EQ(FindEnumIndex(name), ExpectedRow(t[row].name, row)) << t[row].name;
    EXPECT_EQ(FindEnumIndex(name.toLower()), ExpectedRow(t[row].name, row)) << t[row].name;
    EXPECT_EQ(FindEnumIndex('"' + name + '"'), ExpectedRow(t[row].name, row)) << t[row].name;
    EXPECT_EQ(FindEnumIndex(text.toUpper()), ExpectedRow(t[row].text, row)) << t[row].text;
    EXPECT_EQ(FindEnum(t[row].text), t + ExpectedRow(t[row].text, row)) << t[row].text;
  }
}

TEST(EnumTable, OlderNames)
{
  // An older name leads to the row of the present one, in any case.
  EXPECT_EQ(FindEnumIndex("RM_BREAK_AT_MAIN"), 1);
  EXPECT_EQ(FindEnumIndex("rm_break_at_main"), 1);
  EXPECT_EQ(FindEnumIndex("AW_AUTO"), 16);
  EXPECT_EQ(ParseEnumValue("RM_BREAK_AT_MAIN"), 1);
  EXPECT_STREQ(GetEnumAlias("RM_BREAK_AT_MAIN"), "RM_BREAK_AT_SYMBOL");
  EXPECT_STREQ(GetEnumAlias("RM_BREAK_AT_SYMBOL"), "RM_BREAK_AT_MAIN");
  EXPECT_STREQ(GetEnumAlias("AW_ANY"), "AW_AUTO");
  EXPECT_STREQ(GetEnumAlias("AW_AUTO"), "AW_ANY");
  // GetEnumAlias swaps the two names in either direction but, unlike FindEnumIndex, distinguishes
  // upper and lower case.
  EXPECT_EQ(GetEnumAlias("aw_any"), nullptr);
  EXPECT_EQ(GetEnumAlias("AW_BYTE"), nullptr);
}

struct ParseCase {
  const char* text;
  int value;
};

class ParseEnum : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseEnum, GivesValue)
{
  EXPECT_EQ(ParseEnumValue(GetParam().text), GetParam().value) << GetParam().text;
}

// A text that matches no row is read as a number in C notation: "0x20" gives 32, "020" is octal
// and gives 16, and leading blanks are skipped. A text that is neither gives -1. "Mixed" gives 4
// because row 28 is the first with that text, while the full name BP_TYPE_MIXED gives 6.
INSTANTIATE_TEST_SUITE_P(
  Texts, ParseEnum,
  testing::Values(ParseCase{"Reset & Halt", 0}, ParseCase{"rESET & hALT", 0}, ParseCase{"rm_reset_halt", 0},
                  ParseCase{"\"Hexadecimal\"", 16}, ParseCase{"0x20", 32}, ParseCase{"020", 16},
                  ParseCase{"abc", -1}, ParseCase{"", -1}, ParseCase{"FREQ_4_MHZ", 4000000},
                  ParseCase{"DISABLE_SAVE_ANY", -1}, ParseCase{"Mixed", 4}, ParseCase{"BP_TYPE_MIXED", 6},
                  ParseCase{"None", 0}, ParseCase{"EOL_FORMAT_NONE", 3}, ParseCase{"uA", 1000000},
                  ParseCase{"cjtag", 7}, ParseCase{"  12", 12}, ParseCase{"-5", -5}));

TEST(EnumTable, DisplayTextOfNameOrText)
{
  EXPECT_STREQ(GetEnumText("TRACE_SOURCE_ETM"), "Trace Pins");
  EXPECT_STREQ(GetEnumText("trace pins"), "Trace Pins");
  // An unknown text gives an empty string here, but a null pointer from FindEnum.
  EXPECT_STREQ(GetEnumText("nothing"), "");
  EXPECT_EQ(FindEnum("nothing"), nullptr);
  EXPECT_EQ(FindEnum(nullptr), nullptr);
}

TEST(EnumTable, ValueNames)
{
  EXPECT_STREQ(AccessTypeToString(2), "AT_READ_WRITE");
  EXPECT_STREQ(AccessTypeToString(4), "");
  EXPECT_STREQ(AccessWidthToString(4), "AW_WORD");
  EXPECT_STREQ(AccessWidthToString(3), "");
  EXPECT_STREQ(BPStateToString(2), "BP_STATE_ON_HIDDEN");
  EXPECT_STREQ(BPTypeToString(5), "BP_TYPE_PENDING");
  // The returned name is all upper case while row 35 spells it BP_TYPE_Pending; the lookup still
  // finds it because it ignores case.
  EXPECT_EQ(FindEnumIndex(BPTypeToString(5)), 35);
  EXPECT_STREQ(BPTypeToString(7), "");
  EXPECT_STREQ(TargetIFToString(7), "cJTAG");
  EXPECT_STREQ(TargetIFToString(2), "");
  EXPECT_STREQ(HostIFToString(1), "USB");
  EXPECT_STREQ(HostIFToString(0), "");
}

TEST(EnumTable, DataBreakpointErrorTexts)
{
  // The codes have the top bit set and are negative as int. Without that bit there is no text, so
  // plain 1 gives an empty string although 0x80000001 has one.
  EXPECT_STREQ(GetDataBreakpointErrorText(int(0x80000000u)), "unknown error");
  EXPECT_STREQ(GetDataBreakpointErrorText(int(0x80000001u)), "no more events");
  EXPECT_STREQ(GetDataBreakpointErrorText(int(0x80000003u)), "no more events");
  EXPECT_STREQ(GetDataBreakpointErrorText(int(0x80000002u)), "no more address comparision units");
  EXPECT_STREQ(GetDataBreakpointErrorText(int(0x80000004u)), "no more data comparision units");
  EXPECT_STREQ(GetDataBreakpointErrorText(int(0x800000A0u)), "address mask invalid or not supported by target device");
  EXPECT_STREQ(GetDataBreakpointErrorText(int(0x800000C0u)), "access mask invalid or not supported by target device");
  EXPECT_STREQ(GetDataBreakpointErrorText(int(0x80000040u)), "value mask invalid or not supported by target device");
  EXPECT_STREQ(GetDataBreakpointErrorText(int(0x80000008u)), "");
  EXPECT_STREQ(GetDataBreakpointErrorText(1), "");
}

struct SpeedCase {
  const char* text;
  int hz;
};

class InterfaceSpeedText : public testing::TestWithParam<SpeedCase> {};

TEST_P(InterfaceSpeedText, Parses)
{
  EXPECT_EQ(ParseInterfaceSpeed(GetParam().text), GetParam().hz) << GetParam().text;
}

// The number is multiplied by its unit, with a comma or a point as decimal mark: "1,5 MHz" gives
// 1500000 and "0x10 kHz" gives 16 * 1000. The result must fit an int, so 2 GHz passes and 3 GHz,
// above 2147483647, gives -1. Negative speeds give -1 as well.
INSTANTIATE_TEST_SUITE_P(
  Texts, InterfaceSpeedText,
  testing::Values(SpeedCase{"4 MHz", 4000000}, SpeedCase{"4mhz", 4000000}, SpeedCase{"  4 MHz  ", 4000000},
                  SpeedCase{"1,5 MHz", 1500000}, SpeedCase{"1.5 MHz", 1500000}, SpeedCase{"2000", 2000},
                  SpeedCase{"Adaptive", 65535}, SpeedCase{"AUTO", 0}, SpeedCase{"12 kHz", 12000},
                  SpeedCase{"\"100 Hz\"", 100}, SpeedCase{"0x10 kHz", 16000}, SpeedCase{"2 GHz", 2000000000},
                  SpeedCase{"3 GHz", -1}, SpeedCase{"fast", -1}, SpeedCase{"", -1}, SpeedCase{"-5 kHz", -1},
                  SpeedCase{"auto 5", -1}));

TEST(InterfaceSpeed, Formats)
{
  // A unit is used only for a whole number of it: 12000 becomes "12 kHz" and 1500 stays "1500 Hz".
  // 1500000 is not a whole number of MHz and is written in Hz, not as 1500 kHz. The special values
  // 0 and 65535 are words whatever the unit flag says, and 0x80000000 gives a bare "0".
  const struct {
    U32 hz;
    bool unit;
    const char* text;
  } cases[] = {{0, true, "auto"},          {65535, false, "adaptive"}, {0x80000000u, true, "0"},
               {2000, true, "2 kHz"},      {2000, false, "2000"},      {4000000, true, "4 MHz"},
               {12000, true, "12 kHz"},    {1500000, true, "1500000 Hz"}, {1500, true, "1500 Hz"},
               {999000, true, "999 kHz"},  {100, true, "100 Hz"},      {50000000, true, "50 MHz"}};
  for (const auto& c : cases)
    EXPECT_STREQ(FormatInterfaceSpeed(c.hz, c.unit), c.text) << c.hz;
}

TEST(InterfaceSpeed, EveryFixedSpeedRowRoundTrips)
{
  const EnumRecord* t = GetEnumTable();
  // These rows hold the fixed speeds. For each, the formatter, the speed parser and the lookup by
  // name must agree on one value.
  for (int row = 39; row <= 68; ++row) {
    const U32 hz = U32(t[row].value);
    EXPECT_STREQ(FormatInterfaceSpeed(hz, true), t[row].text) << t[row].name;
    EXPECT_EQ(ParseInterfaceSpeed(t[row].text), int(hz)) << t[row].name;
    EXPECT_EQ(ParseEnumValue(t[row].name), int(hz)) << t[row].name;
  }
}

}  // namespace
