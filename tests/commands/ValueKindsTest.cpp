// Parsing, checking and formatting by value kind.
#include "commands/SysVars.h"
#include "commands/ValueKinds.h"
#include "tests/commands/CommandTestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>

namespace {

// Tests the value kinds one level below the table's setters, by calling Parse and Format through
// an entry's kind pointer, so that their own result codes are visible. Parse writes into the
// entry's live value or its backup, and the tests read the result back through the SysVar
// functions or the backup pointer. Format writes the live value into a buffer of the caller. The
// fixture binds the table afresh, as the entries keep what was parsed; the ValueKindReaders tests
// cover the list and range readers, which work on plain text and need no table.
class ValueKinds : public testing::Test {
protected:
  void SetUp() override { BindFreshSysVars(); }

  // A backup of 0 parses into the live value, 1 into the entry's backup.
  static int Parse(int id, const QByteArray& text, int backup = 0)
  {
    const SYSVAR* entry = GetSysVar(id);
    return entry->kind->Parse(entry, backup, text.constData());
  }
  static QString Format(int id, int* result = nullptr)
  {
    const SYSVAR* entry = GetSysVar(id);
    // Starts zeroed, so a Format that fails without writing anything gives an empty text.
    char buffer[SYSVAR_TEXT_SIZE] = {};
    const int r = entry->kind->Format(entry, 0, buffer, sizeof buffer);
    if (result)
      *result = r;
    return QString::fromUtf8(buffer);
  }
};

TEST_F(ValueKinds, NumbersParseWithinTheirRange)
{
  struct Case {
    int id;
    QByteArray text;
    int result;
    I64 value;  // afterwards
  };
  // For the 32-bit kinds, -3 means out of range and -4 that no number was found; -2 is a minus
  // sign on an unsigned number or an unknown speed word. The 64-bit kind answers -1 for its
  // failures and reads a leading 0 as octal, so "010" is 8. A failed parse stores nothing, so the
  // value column then holds the default. 4294967297 is 2^32 + 1 and would become 1 if it wrapped.
  const Case cases[] = {
    {PREF_MAX_SYMBOL_MEMBERS, "0x3E8", 0, 1000},
    {PREF_MAX_SYMBOL_MEMBERS, " 42", 0, 42},
    {PREF_MAX_SYMBOL_MEMBERS, "\t\r\n7", 0, 7},
    {PREF_MAX_SYMBOL_MEMBERS, "-1", -2, 512},
    {PREF_MAX_SYMBOL_MEMBERS, "100001", -3, 512},
    {PREF_MAX_SYMBOL_MEMBERS, "100000", 0, 100000},
    {PREF_MAX_SYMBOL_MEMBERS, "0x", -4, 512},
    {PREF_MAX_SYMBOL_MEMBERS, "abc", -4, 512},
    {PREF_MAX_SYMBOL_MEMBERS, "", -4, 512},
    {PREF_TERMINAL_CAPTURE_SIZE_LIMIT, "4294967295", 0, 4294967295},
    {PREF_TERMINAL_CAPTURE_SIZE_LIMIT, "0xFFFFFFFF", 0, 4294967295},
    // Digits beyond 32 bits are out of range, never wrapped.
    {PREF_TERMINAL_CAPTURE_SIZE_LIMIT, "4294967297", -3, 10000},
    {PREF_TERMINAL_CAPTURE_SIZE_LIMIT, "0x100000001", -3, 10000},
    {PREF_TERMINAL_CAPTURE_SIZE_LIMIT, "99999999999999999999999", -3, 10000},
    {VAR_TRACE_PORT_DELAY_0, "-100001", -3, 2000},
    {VAR_TRACE_PORT_DELAY_0, "-5", 0, -5},
    {VAR_TRACE_PORT_DELAY_0, "- 7", 0, -7},
    {VAR_TRACE_PORT_DELAY_0, "100000", 0, 100000},
    {VAR_TRACE_PORT_DELAY_0, "0x10", 0, 16},
    {VAR_TRACE_PORT_DELAY_0, "3000000000", -3, 2000},
    {VAR_TRACE_PORT_DELAY_0, "-", -4, 2000},
    {VAR_SWO_SPEED, "4 MHz", 0, 4000000},
    {VAR_SWO_SPEED, "auto", 0, 0},
    {VAR_SWO_SPEED, "2001 MHz", -3, 0},
    {VAR_SWO_SPEED, "fast", -2, 0},
    {VAR_TRACE_MAX_INST_CNT, "0x10", 0, 16},
    {VAR_TRACE_MAX_INST_CNT, "010", 0, 8},
    {VAR_TRACE_MAX_INST_CNT, "18446744073709551615", 0, -1},
    {VAR_TRACE_MAX_INST_CNT, "-1", -1, 10000000},
    {VAR_TRACE_MAX_INST_CNT, "x", -1, 10000000},
  };
  for (const Case& c : cases) {
    // Each case needs its own binding: the failing ones expect the default, not what the case
    // before them stored.
    BindFreshSysVars();
    EXPECT_EQ(Parse(c.id, c.text), c.result) << GetSysVar(c.id)->name << " " << c.text.constData();
    EXPECT_EQ(SysVarGetValue(GetSysVar(c.id)), c.value) << GetSysVar(c.id)->name << " " << c.text.constData();
  }
}

TEST_F(ValueKinds, SelectionsParseNamesAndFallBack)
{
  struct Case {
    int id;
    QByteArray text;
    int result;
    I64 value;
  };
  // Names match in any case and with or without quotes. A number that fits no choice gives -1 and
  // leaves the value as it was.
  const Case cases[] = {
    {VAR_ACCESS_WIDTH, "Word", 0, 4},
    {VAR_ACCESS_WIDTH, "\"HalfWord\"", 0, 2},
    {VAR_ACCESS_WIDTH, "word", 0, 4},
    {VAR_ACCESS_WIDTH, "3", 0, 4},
    {VAR_ACCESS_WIDTH, "5", -1, 0},
    {VAR_RESET_MODE, "reset & run", 0, 2},
    {VAR_RESET_MODE, "RM_RESET_HALT", 0, 0},
    {VAR_TIF_SPEED, "Adaptive Speed", 0, 0xFFFF},
    {VAR_TIF_SPEED, "4 MHz", 0, 4000000},
    {VAR_HSS_SPEED, "max", 0, 0},
    // Named constants: the first row of that name or text, here
    // BP_STATE_DISABLED (3), which a yes/no list does not hold.
    {VAR_SEMIHOSTING_ENABLED, "DISABLED", -1, 0},
    {VAR_TRACE_SOURCE, "disabled", 0, 3},
    {VAR_SEMIHOSTING_ENABLED, "yes", 0, 1},
    {VAR_SEMIHOSTING_ENABLED, "ON", 0, 1},
  };
  for (const Case& c : cases) {
    BindFreshSysVars();
    EXPECT_EQ(Parse(c.id, c.text), c.result) << GetSysVar(c.id)->name << " " << c.text.constData();
    EXPECT_EQ(SysVarGetValue(GetSysVar(c.id)), c.value) << GetSysVar(c.id)->name << " " << c.text.constData();
  }
}

TEST_F(ValueKinds, ParsingIntoTheBackupOnRequest)
{
  for (int id : {PREF_MAX_SYMBOL_MEMBERS, PREF_LINE_NUMBER_FREQ, VAR_TRACE_PORT_DELAY_0}) {
    SYSVAR* entry = GetSysVar(id);
    // Parsing into the live value must leave the backup alone; the next check would fail if both
    // were written.
    ASSERT_EQ(entry->kind->Parse(entry, 0, "3"), 0);
    const U32 backup = *static_cast<const U32*>(entry->backup);
    EXPECT_NE(backup, 3u) << entry->name;
    ASSERT_EQ(entry->kind->Parse(entry, 1, "3"), 0);
    EXPECT_EQ(*static_cast<const U32*>(entry->backup), 3u) << entry->name;
  }
}

TEST_F(ValueKinds, Strings)
{
  SYSVAR* path = GetSysVar(VAR_TRACE_FILE_PATH);
  // 99 characters and the terminating zero are the most that fits; 100 characters are already
  // refused.
  EXPECT_EQ(Parse(VAR_TRACE_FILE_PATH, QByteArray(99, 'p')), 0);
  EXPECT_EQ(SysVarGetText(path), QString(99, 'p'));
  // A text that does not fit whole is refused: cut short, it would name another file.
  EXPECT_EQ(Parse(VAR_TRACE_FILE_PATH, QByteArray(100, 'q')), -1);
  EXPECT_EQ(Parse(VAR_TRACE_FILE_PATH, QByteArray(101, 'q')), -1);
  // The refused texts changed nothing, so the path accepted first is still there.
  EXPECT_EQ(SysVarGetText(path), QString(99, 'p'));
  EXPECT_EQ(Parse(VAR_TRACE_FILE_PATH, "/tmp/trace.bin", 1), 0);
  EXPECT_EQ(QString(static_cast<const char*>(path->backup)), "/tmp/trace.bin");
  // An empty text is a valid string and clears the path, while a null pointer is an error.
  EXPECT_EQ(Parse(VAR_TRACE_FILE_PATH, ""), 0);
  EXPECT_EQ(Format(VAR_TRACE_FILE_PATH), "");
  EXPECT_EQ(Format(VAR_BREAK_AT_THIS_SYMBOL), "main");
  EXPECT_EQ(path->kind->Parse(path, 0, nullptr), -1);
}

TEST_F(ValueKinds, Formats)
{
  struct Case {
    int id;
    I64 value;
    int result;
    QString text;
  };
  // A number out of range fails with a message in the buffer, but a selection value without a
  // name, such as 3 for the access width, leaves the buffer empty. 4000000000 is above the signed
  // 32-bit maximum and must still print as a positive number.
  const Case cases[] = {
    {PREF_TERMINAL_CAPTURE_SIZE_LIMIT, 10000, 0, "10000"},
    {PREF_MAX_SYMBOL_MEMBERS, 100001, -3, "Value 100001 is out of range (Min: 0, Max: 100000)"},
    {VAR_TRACE_PORT_DELAY_0, -5, 0, "-5"},
    {VAR_TRACE_PORT_DELAY_0, -200000, -3, "Value -200000 is out of range (Min: -100000, Max: 100000)"},
    {VAR_SWO_SPEED, 4000000, 0, "4 MHz"},
    {VAR_SWO_SPEED, 0, 0, "auto"},
    {VAR_TRACE_FILE_MAX_SIZE, 4000000000, 0, "4000000000"},
    {VAR_ACCESS_WIDTH, 4, 0, "Word"},
    {VAR_ACCESS_WIDTH, 3, -2, ""},
    {VAR_TIF_SPEED, 0xFFFF, 0, "Adaptive Speed"},
  };
  for (const Case& c : cases) {
    // The setter does not check ranges, which is what lets the invalid values reach Format.
    ASSERT_EQ(SysVarSetValue(GetSysVar(c.id), c.value, false), 0);
    int result = 1;
    EXPECT_EQ(Format(c.id, &result), c.text) << GetSysVar(c.id)->name;
    EXPECT_EQ(result, c.result) << GetSysVar(c.id)->name;
  }
}

TEST(ValueKindReaders, ListEntries)
{
  struct Case {
    const char* list;
    QStringList names;
    QList<I32> values;
    int end;  // the last reader result
  };
  // An entry without a value gets the previous one plus 1: "A,B=5,C" gives 0, 5, 6. A value with a
  // minus sign is not taken and counts on in the same way, so "a=3,b=-7,c" gives 3, 4, 5. An
  // equals sign without a readable number ends the reading with -4, and the entries before it stay
  // valid.
  const Case cases[] = {
    {"A,B=5,C", {"A", "B", "C"}, {0, 5, 6}, 1},
    {"Auto Speed=0,Adaptive Speed=0xFFFF", {"Auto Speed", "Adaptive Speed"}, {0, 0xFFFF}, 1},
    {"X=0xff,Y=0XAb", {"X", "Y"}, {255, 0xAB}, 1},
    {"a=3,b=-7,c", {"a", "b", "c"}, {3, 4, 5}, 1},
    {"a=- \t8", {"a"}, {0}, 1},
    {"a= 12,b", {"a", "b"}, {12, 13}, 1},
    {"", {}, {}, 1},
    {"a=", {}, {}, -4},
    {"a=,b=1", {}, {}, -4},
    {"a=x", {}, {}, -4},
    {"a=0x", {}, {}, -4},
    {"a=1,b=", {"a"}, {1}, -4},
  };
  for (const Case& c : cases) {
    const char* cursor = c.list;
    char name[64];
    I32 value = 0;
    // The caller keeps the numbering between calls, so it starts again at -1 for each list.
    I32 previous = -1;
    QStringList names;
    QList<I32> values;
    int r = 0;
    while ((r = SYSVAR_ParseListEntry(&cursor, name, &value, &previous)) == 0) {
      names.append(name);
      values.append(value);
    }
    EXPECT_EQ(r, c.end) << c.list;
    EXPECT_EQ(names, c.names) << c.list;
    EXPECT_EQ(values, c.values) << c.list;
  }
  // A name of 80 characters is cut to 63 plus the terminating zero to fit the buffer, but the
  // reader still skips the rest of it and finds the value after the equals sign.
  const QByteArray longName = QByteArray(80, 'n') + "=1";
  const char* cursor = longName.constData();
  char name[64];
  I32 value = 0;
  I32 previous = -1;
  EXPECT_EQ(SYSVAR_ParseListEntry(&cursor, name, &value, &previous), 0);
  EXPECT_EQ(QByteArray(name), QByteArray(63, 'n'));
  EXPECT_EQ(value, 1);
}

TEST(ValueKindReaders, Ranges)
{
  struct Case {
    const char* text;
    int result;
    I64 minimum;
    I64 maximum;
  };
  // The two names match in any case, but the comma between them is required and nothing may follow
  // the second number. A maximum wider than 32 bits is capped at 0xFFFFFFFF.
  const Case cases[] = {
    {"SysVarMin=0,SysVarMax=100000", 0, 0, 100000},
    {"sysvarmin=-100000,SYSVARMAX=100000", 0, -100000, 100000},
    {"SysVarMin=0,SysVarMax=0xFFFFFFFF", 0, 0, 0xFFFFFFFF},
    {"SysVarMin=0,SysVarMax=0xFFFFFFFFFFFFFFFF", 0, 0, 0xFFFFFFFF},
    {"SysVarMin=0,SysVarMax=", -4, 0, 0},
    {"SysVarMin=0;SysVarMax=1", -4, 0, 0},
    {"SysVarMin=0,SysVarMax=1x", -4, 0, 0},
    {"Min=0,Max=1", -4, 0, 0},
    {"", -4, 0, 0},
  };
  for (const Case& c : cases) {
    I64 minimum = 0;
    I64 maximum = 0;
    EXPECT_EQ(SYSVAR_ParseRange(c.text, &minimum, &maximum), c.result) << c.text;
    // The outputs are compared after a success only; on failure the test asks for nothing but the
    // code.
    if (c.result == 0) {
      EXPECT_EQ(minimum, c.minimum) << c.text;
      EXPECT_EQ(maximum, c.maximum) << c.text;
    }
  }
  // A null text is rejected before the output pointers are used, so these may be null here.
  EXPECT_EQ(SYSVAR_ParseRange(nullptr, nullptr, nullptr), -4);
}

TEST(ValueKindReaders, KindNames)
{
  EXPECT_STREQ(SYSVAR_KIND_SELECTION.GetName(), "string selection");
  EXPECT_STREQ(SYSVAR_KIND_UINT.GetName(), "unsigned int");
  EXPECT_STREQ(SYSVAR_KIND_INT.GetName(), "signed int");
  EXPECT_STREQ(SYSVAR_KIND_SPEED.GetName(), "unsigned int");
  EXPECT_STREQ(SYSVAR_KIND_STRING.GetName(), "string");
  EXPECT_STREQ(SYSVAR_KIND_U64.GetName(), "unsigned long long");
  for (const SYSVAR_KIND* kind : {&SYSVAR_KIND_SELECTION, &SYSVAR_KIND_UINT, &SYSVAR_KIND_INT, &SYSVAR_KIND_SPEED,
                                  &SYSVAR_KIND_STRING, &SYSVAR_KIND_U64}) {
    EXPECT_EQ(kind->Reserved(), 0);
    // Parse and Format of each kind must check for a null entry before they read from it.
    EXPECT_EQ(kind->Parse(nullptr, 0, "1"), -1);
    char buffer[8];
    EXPECT_EQ(kind->Format(nullptr, 0, buffer, sizeof buffer), -1);
  }
}

}  // namespace
