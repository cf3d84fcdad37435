// The numbered messages: templates prepared at start-up, filled by the own
// formatter, and the mapping of ELF engine reports onto them.
#include "core/ErrorTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Prepares the records before the first test of a suite. The two parameterised classes derive from
// it and form suites of their own, so a full run calls ERR_Init several times, and a repeated call
// must leave the prepared texts as they were.
class ErrorTable : public testing::Test {
protected:
  static void SetUpTestSuite() { ERR_Init(); }
};

TEST_F(ErrorTable, EveryRecordIsPrepared)
{
  for (int id = 0; id < ERR_RECORD_COUNT; ++id) {
    const ErrorTableRecord* r = ERR_GetRecord(id);
    ASSERT_NE(r, nullptr) << id;
    EXPECT_EQ(r->id, id);
    // The category is the base of the code: record 70 has code 2070, so its category is 2000.
    EXPECT_EQ(r->code, r->category + static_cast<U32>(id));
    U32 percents = 0;
    // Counts one argument per percent sign, so a template with an escaped "%%" would break this
    // check.
    for (const char* p = r->format; *p; ++p)
      percents += *p == '%';
    EXPECT_EQ(r->argCount, percents) << id;
    EXPECT_NE(std::strstr(r->text, r->format), nullptr) << id;
  }
  // Ids outside the table give null from the lookup and -1 from the builder.
  EXPECT_EQ(ERR_GetRecord(96), nullptr);
  EXPECT_EQ(ERR_GetRecord(-1), nullptr);
  EXPECT_EQ(ERR_BuildText(96), -1);
  EXPECT_EQ(ERR_BuildText(0), 0);
}

struct TemplateCase {
  int id;
  const char* text;
};

class Templates : public ErrorTable, public testing::WithParamInterface<TemplateCase> {};

TEST_P(Templates, CategoryLevelCodeAndPeriod)
{
  EXPECT_STREQ(ERR_GetRecord(GetParam().id)->text, GetParam().text);
}

// A prepared text is made of category, level, code in brackets, message and a closing period.
// Records 92 and 78 show that some have only the message and the period. The placeholders are
// still open at this stage.
INSTANTIATE_TEST_SUITE_P(Records, Templates, testing::Values(
  TemplateCase{23, "ELF error (1023): file not tagged with ELF magic number."},
  TemplateCase{0, "ELF warning (1000): insufficient memory."},
  TemplateCase{38, "ELF warning (1038): generic DWARF library error."},
  TemplateCase{70, "Project warning (2070): file not found: %s."},
  TemplateCase{75, "Project warning (2075): project command specified twice: %s."},
  TemplateCase{80, "warning (3080): power sampling could not be started. Kestrel error code: %d."},
  TemplateCase{81, "warning (4081): terminal output dropped: capture size limit reached."},
  TemplateCase{92, "logging terminal content to %s."},
  TemplateCase{78, "timestamp format \"%s\" is not supported when trace timestamps are disabled. "
                   "Selecting format %s."},
  TemplateCase{94, "error (5094): Could not open file %s: file contains corrupt data record at line %d."}));

TEST_F(ErrorTable, FormatFillsTheTemplate)
{
  char buf[256];
  EXPECT_STREQ(ERR_Format(70, buf, sizeof buf, "a.svd"), "Project warning (2070): file not found: a.svd.");
  // The cycle number is above 4294967295, so it comes out right only if the placeholder reads all
  // 64 bits.
  EXPECT_STREQ(ERR_Format(91, buf, sizeof buf, 123456789012ull, 7u),
               "warning (4091): invalid trace timestamp detected at cycle 123456789012, buffer index 7.");
  // The plain form leaves out the "error (5094): " prefix and the closing period.
  EXPECT_STREQ(ERR_FormatPlain(94, buf, sizeof buf, "x.hex", 12),
               "Could not open file x.hex: file contains corrupt data record at line 12");
  // The size includes the terminator, so 10 leaves room for the nine characters of "ELF error".
  EXPECT_STREQ(ERR_Format(23, buf, 10), "ELF error");
}

TEST_F(ErrorTable, FormatWithHint)
{
  char buf[256];
  EXPECT_STREQ(ERR_FormatWithHint(67, buf, sizeof buf, "RAM2"),
               "Project warning (2067): the target has no memory zone named \"RAM2\". Refer to the user "
               "guide and application logfile for further information.");
  char small[40];
  ERR_FormatWithHint(67, small, sizeof small, "RAM2");
  // A hint that doesn't fit is cut off: 39 characters and the terminator fill the buffer exactly.
  EXPECT_EQ(std::strlen(small), sizeof small - 1);
}

TEST_F(ErrorTable, UnknownIdLeavesTheBuffer)
{
  char buf[16] = "untouched";
  for (int id : {96, 1000, -1}) {
    // For an unknown id the result is an empty string and not the buffer, so a caller has to use
    // the returned text: the buffer still holds its old content.
    EXPECT_STREQ(ERR_Format(id, buf, sizeof buf), "");
    EXPECT_STREQ(ERR_FormatWithHint(id, buf, sizeof buf), "");
    EXPECT_STREQ(ERR_FormatPlain(id, buf, sizeof buf), "");
    EXPECT_STREQ(buf, "untouched");
  }
}

struct ReportCase {
  U32 code;
  int record;  // -1: no record
};

class ReportMapping : public ErrorTable, public testing::WithParamInterface<ReportCase> {};

TEST_P(ReportMapping, CodeToRecord)
{
  ELF_REPORT report{};
  report.code = GetParam().code;
  report.flags = 0x9;
  report.text = "own text";
  ErrorTableRecord out{};
  const int result = ERR_FormatReport(&report, &out);
  // For a code without a record only the result is checked.
  if (GetParam().record < 0) {
    EXPECT_EQ(result, -1);
    return;
  }
  ASSERT_EQ(result, 0);
  const ErrorTableRecord* r = ERR_GetRecord(GetParam().record);
  EXPECT_EQ(out.id, r->id);
  // The flags come from the table record, not from the report, which carries 0x9.
  EXPECT_EQ(out.flags, r->flags);
  EXPECT_EQ(out.code, r->code);
  // The arguments are already worked into the text, so none are left to fill in, even where the
  // table record has placeholders.
  EXPECT_EQ(out.argCount, 0u);
}

// The rows sit at the edges of the code ranges. Codes 1 and 23 map to code - 1, 24 to 34 follow
// code + 14, 100 and 117 map to code - 51, and 118 and 128 to code - 95; 133 maps to 34. The
// neighbours 0, 35, 99, 129, 132 and 134 have no record.
INSTANTIATE_TEST_SUITE_P(Codes, ReportMapping, testing::Values(
  ReportCase{1, 0}, ReportCase{23, 22}, ReportCase{24, 38}, ReportCase{25, 39}, ReportCase{34, 48},
  ReportCase{100, 49}, ReportCase{117, 66}, ReportCase{118, 23}, ReportCase{128, 33},
  ReportCase{133, 34}, ReportCase{0, -1}, ReportCase{35, -1}, ReportCase{99, -1},
  ReportCase{129, -1}, ReportCase{132, -1}, ReportCase{134, -1}));

TEST_F(ErrorTable, ReportTexts)
{
  ErrorTableRecord out{};
  ELF_REPORT open{};
  open.code = 118;
  ASSERT_EQ(ERR_FormatReport(&open, &out), 0);
  EXPECT_STREQ(out.text, "ELF error (1023): file not tagged with ELF magic number.");
  EXPECT_EQ(out.flags, 0x44u);

  ELF_REPORT section{};
  section.code = 3;  // record 2
  section.argCount = 1;
  // A path is cut down to its file name, here "app.elf". The backslash path further down is
  // treated the same way.
  section.args[0] = "C:/prj/out/app.elf";
  ASSERT_EQ(ERR_FormatReport(&section, &out), 0);
  EXPECT_STREQ(out.text, "ELF warning (1002): ELF data section app.elf is empty..");

  ELF_REPORT missing{};
  missing.code = 6;  // record 5, three arguments
  // The template wants three arguments and the report brings one, so the other two are shown as
  // "?".
  missing.argCount = 1;
  missing.args[0] = "DW_AT_name";
  ASSERT_EQ(ERR_FormatReport(&missing, &out), 0);
  EXPECT_STREQ(out.text, "ELF warning (1005): attribute DW_AT_name of symbol ? has unsupported format ?.");

  ELF_REPORT windowsPath{};
  windowsPath.code = 9;  // record 8
  windowsPath.argCount = 1;
  windowsPath.args[0] = "src\\drivers\\uart.c";
  ASSERT_EQ(ERR_FormatReport(&windowsPath, &out), 0);
  EXPECT_STREQ(out.text,
               "ELF warning (1008): the debug information for symbol uart.c is encoded in an unsupported version.");

  EXPECT_EQ(ERR_FormatReport(nullptr, &out), -1);
}

// The report's arguments are texts: a numeric placeholder shows the text
// instead of reading the text's address as a number.
TEST_F(ErrorTable, ReportArgumentsAreAlwaysTexts)
{
  // The text replaces the whole "%X", while the "0x" before it belongs to the template and stays.
  ELF_REPORT cfa{};
  cfa.code = 31;  // record 45: "no call frame information for PC 0x%X"
  cfa.argCount = 1;
  cfa.args[0] = "1A2B";
  ErrorTableRecord out{};
  ASSERT_EQ(ERR_FormatReport(&cfa, &out), 0);
  EXPECT_STREQ(out.text, "ELF warning (1045): no call frame information for PC 0x1A2B.");
}

}  // namespace
