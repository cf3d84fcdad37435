// The records of code breakpoints, data breakpoints and tracepoints: their
// enumeration fields read from text, the arguments of the data breakpoint
// commands and their condition, and the texts and colour ranges the view
// shows. Addresses come from nm, gdb's "info line" and addr2line on the demo.
#include "values/BreakpointRecord.h"
#include "ui/breakpoints/BreakpointDescription.h"

#include "core/CmdLineOptions.h"
#include "core/NumberText.h"
#include "core/ui/Colors.h"
#include "device/Device.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/CrossTools.h"
#include "tests/ui/breakpoints/BreakpointTestSupport.h"
#include "tests/support/Firmware.h"
#include "tests/support/QStringPrinters.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tarsus::test {
namespace records {

using bpsupport::DemoElf;
using bpsupport::GdbLineStart;
using bpsupport::LoggedWarnings;
using bpsupport::NmAddress;

// Texts must not depend on the block preference.
class HexBlocksOff {
public:
  // The unary plus turns the captureless lambda into a plain function pointer, the form the reader
  // hook takes here.
  HexBlocksOff() { SetHexBlocksPrefReader(+[] { return false; }); }
  // Hands over null rather than an earlier reader, so keep one instance at a time: the end of an
  // inner one would also end the override of an outer one.
  ~HexBlocksOff() { SetHexBlocksPrefReader(nullptr); }
  // A copy would run the destructor a second time and drop the reader while the first object still
  // relies on it.
  HexBlocksOff(const HexBlocksOff&) = delete;
  HexBlocksOff& operator=(const HexBlocksOff&) = delete;
};

// Remembers the device singleton's Connected flag and puts it back at scope end, also when an
// ASSERT leaves the test early. The flag is shared by the whole process, so a value left behind
// would reach later tests.
class ConnectedState {
public:
  ConnectedState() : m_saved(CDevice::Instance()->Connected.load()) {}
  ~ConnectedState() { CDevice::Instance()->Connected = m_saved; }
  ConnectedState(const ConnectedState&) = delete;
  ConnectedState& operator=(const ConnectedState&) = delete;
  // Writes just the flag, so a test can ask for the texts of a connected session without a target.
  void Set(bool connected) { CDevice::Instance()->Connected = connected; }

private:
  bool m_saved;
};

// Base of the tests that resolve symbols or source lines: the demo's ELF file is loaded afresh
// before each of them.
class DemoRecords : public testing::Test {
protected:
  void SetUp() override
  {
    TARSUS_REQUIRE_FIRMWARE();
    // A fatal failure in SetUp keeps gtest from running the test body, so the symbol lookups never
    // run against a program that did not load.
    ASSERT_EQ(ElfApi::Load(QString::fromStdString(DemoElf())), 0);
  }
};

// Parses into a fresh record and hands back both results: the record by value, and through `form`
// the parser's return value, which is 0 to 2 for the form recognised or negative for a bad
// argument.
DataBreakpointRecord ReadArgs(const QStringList& args, int* form)
{
  DataBreakpointRecord record;
  *form = DataBreakpointRecord::FromCommandArgs(record, args);
  return record;
}

// Replaces only the symbol text; the address stays as it was, which lets a test set the two at
// odds.
void SetSymbol(DataBreakpointRecord& record, const char* text)
{
  // Clearing the whole field first and copying at most size - 1 characters keeps the text
  // terminated; a longer one is cut.
  std::memset(record.SymbolText, 0, sizeof record.SymbolText);
  std::strncpy(record.SymbolText, text, sizeof record.SymbolText - 1);
}

// ---- Enumeration fields ----

// Each reader starts from a record whose field holds 1, which is no fallback.
struct EnumReader {
  const char* name;
  const char* word;  // of the warning
  // What the field must hold after a text was refused.
  int fallback;
  // Runs one setter on a record of its own, stores the setter's return value in `accepted` and
  // returns the field as an int, so enumeration and U32 fields fit one signature.
  int (*read)(const QString& text, bool* accepted);
};

// These values index kReaders, so both must keep the same order: kSize is 3 and picks the fourth
// row, SetAccessSize. A reader added in one place only would shift the rows behind it.
enum ReaderId { kType, kState, kDataState, kSize, kAccess, kOperation, kTraceState };

const EnumReader kReaders[] = {
  {"BreakpointRecord::SetPermittedType", "breakpoint type", BP_TYPE_ANY,
   [](const QString& text, bool* accepted) {
     BreakpointRecord r;
     // A refused text has to overwrite this value. If the setter merely left the field alone, the
     // reader would return 1 instead of the fallback and the test would fail.
     r.permittedType = BP_TYPE_HARD;
     *accepted = r.SetPermittedType(text);
     return int(r.permittedType);
   }},
  {"BreakpointRecord::SetState", "breakpoint state", BP_STATE_OFF,
   [](const QString& text, bool* accepted) {
     BreakpointRecord r;
     r.state = BP_STATE_ON;
     *accepted = r.SetState(text);
     return int(r.state);
   }},
  {"DataBreakpointRecord::SetState", "breakpoint state", BP_STATE_OFF,
   [](const QString& text, bool* accepted) {
     DataBreakpointRecord r;
     r.State = BP_STATE_ON;
     *accepted = r.SetState(text);
     return int(r.State);
   }},
  {"DataBreakpointRecord::SetAccessSize", "access size", AW_ANY,
   [](const QString& text, bool* accepted) {
     DataBreakpointRecord r;
     r.AccessSize = AW_BYTE;
     *accepted = r.SetAccessSize(text);
     return int(r.AccessSize);
   }},
  {"DataBreakpointRecord::SetAccessType", "access type", AT_READ_WRITE,
   [](const QString& text, bool* accepted) {
     DataBreakpointRecord r;
     r.AccessType = AT_WRITE_ONLY;
     *accepted = r.SetAccessType(text);
     return int(r.AccessType);
   }},
  {"TracepointRecord::SetOperation", "tracepoint operation", TP_OP_START,
   [](const QString& text, bool* accepted) {
     TracepointRecord r;
     r.Operation = TP_OP_STOP;
     *accepted = r.SetOperation(text);
     return int(r.Operation);
   }},
  {"TracepointRecord::SetState", "breakpoint state", BP_STATE_OFF,
   [](const QString& text, bool* accepted) {
     TracepointRecord r;
     r.State = BP_STATE_ON;
     *accepted = r.SetState(text);
     return int(r.State);
   }},
};

// Names, display texts and numbers; only the low 8 bits of the value count,
// so "256" is 0 and an unknown name (-1) is 255, out of every range.
TEST(BreakpointEnumFields, LowByteInRangeElseFallbackAndWarning)
{
  // Worked values: "0x105" and "261" are the same number, whose low byte is 5, hence
  // BP_TYPE_PENDING for a type and BP_STATE_UNKNOWN for a state. "-1" becomes 255 and is refused.
  // "bp_type_pending" shows that case does not matter in names. The 0 in the refused rows is a
  // filler that is not compared.
  const struct {
    ReaderId reader;
    const char* text;
    bool accepted;
    int value;  // when accepted
  } cases[] = {
    {kType, "BP_TYPE_SOFT", true, BP_TYPE_SOFT},
    {kType, "Software", true, BP_TYPE_SOFT},
    {kType, "bp_type_pending", true, BP_TYPE_PENDING},
    {kType, "6", true, BP_TYPE_MIXED},
    {kType, "0x105", true, BP_TYPE_PENDING},
    {kType, "7", false, 0},
    {kType, "256", true, 0},
    {kType, "foo", false, 0},
    {kState, "BP_STATE_DISABLED", true, BP_STATE_DISABLED},
    {kState, "Hidden", true, BP_STATE_ON_HIDDEN},
    {kState, "6", false, 0},
    {kState, "256", true, 0},
    {kState, "foo", false, 0},
    {kDataState, "BP_STATE_UNKNOWN", true, BP_STATE_UNKNOWN},
    {kDataState, "261", true, BP_STATE_UNKNOWN},
    {kDataState, "256", true, 0},
    {kDataState, "foo", false, 0},
    {kSize, "AW_WORD", true, AW_WORD},
    {kSize, "2 Bytes", true, AW_HALF_WORD},
    {kSize, "AW_AUTO", true, AW_ANY},
    {kSize, "3", true, 3},
    {kSize, "5", false, 0},
    {kSize, "256", true, 0},
    {kSize, "foo", false, 0},
    {kAccess, "AT_READ_ONLY", true, AT_READ_ONLY},
    {kAccess, "Read/Write", true, AT_READ_WRITE},
    {kAccess, "4", false, 0},
    {kAccess, "-1", false, 0},
    {kAccess, "256", true, 0},
    {kAccess, "foo", false, 0},
    {kOperation, "TP_OP_STOP", true, TP_OP_STOP},
    {kOperation, "Start", true, TP_OP_START},
    {kOperation, "2", false, 0},
    {kOperation, "256", true, 0},
    {kOperation, "foo", false, 0},
    {kTraceState, "On", true, BP_STATE_ON},
    {kTraceState, "BP_STATE_MIXED", true, BP_STATE_MIXED},
    {kTraceState, "6", false, 0},
    {kTraceState, "256", true, 0},
    {kTraceState, "foo", false, 0},
  };
  for (const auto& c : cases) {
    const EnumReader& reader = kReaders[c.reader];
    const std::string name = std::string(reader.name) + " \"" + c.text + "\"";
    // Starts as the opposite of the expected answer, so a reader that never wrote it would be
    // noticed.
    bool accepted = !c.accepted;
    // Created inside the loop and before the read, so that Take() returns the warnings of this one
    // text.
    LoggedWarnings warnings;
    const int value = reader.read(QString::fromLatin1(c.text), &accepted);
    const std::string logged = warnings.Take();
    EXPECT_EQ(accepted, c.accepted) << name;
    EXPECT_EQ(value, c.accepted ? c.value : reader.fallback) << name;
    // An accepted text must log nothing at all. A refused one logs exactly one line with the text
    // as given, for "7" as a type: "[W] Configuration error. not a valid breakpoint type 7".
    const std::string warning =
      c.accepted ? "" : std::string("[W] Configuration error. not a valid ") + reader.word + " " + c.text + "\n";
    EXPECT_EQ(logged, warning) << name;
  }
}

// ---- Data breakpoint command arguments ----

// Form 0 reads a hexadecimal address and mask, form 1 a symbol expression
// (its text kept), form 2 a location text; the fields not given take the
// defaults of a write of any size without value condition.
TEST_F(DemoRecords, DataBreakpointArgsFormsAndDefaults)
{
  // Both references are asked from the tools at run time, so the table still holds when a rebuilt
  // demo moves the symbol or the line.
  const U32 tick = NmAddress("g_tick");
  const U32 line42 = GdbLineStart("main.c:42");
  // The row " g_tick " shows that surrounding blanks are dropped before the text is kept. The
  // location row keeps no symbol text, so its record is known by its address alone.
  const struct {
    QStringList args;
    int form;
    U32 addr;
    U32 addrMask;
    const char* symbol;
  } cases[] = {
    {{"20000010", "FF"}, 0, 0x20000010, 0xFF, ""},
    {{"0x20000010"}, 0, 0x20000010, 0, ""},
    {{"g_tick"}, 1, tick, 0, "g_tick"},
    {{" g_tick "}, 1, tick, 0, "g_tick"},
    {{"main.c:42"}, 2, line42, 0, ""},
  };
  for (const auto& c : cases) {
    const std::string name = c.args.join(' ').toStdString();
    // -9 is neither a form nor one of the error codes, which end at -6.
    int form = -9;
    const DataBreakpointRecord r = ReadArgs(c.args, &form);
    EXPECT_EQ(form, c.form) << name;
    EXPECT_EQ(r.Addr, c.addr) << name;
    EXPECT_EQ(r.AddrMask, c.addrMask) << name;
    EXPECT_EQ(r.GetSymbolText(), QString(c.symbol)) << name;
    EXPECT_EQ(r.AccessType, U32(AT_WRITE_ONLY)) << name;
    EXPECT_EQ(r.AccessSize, U32(AW_ANY)) << name;
    EXPECT_EQ(r.MatchValue, 0u) << name;
    // Set mask bits are the ones ignored, so all 64 set means that the value is not compared,
    // whereas an AddrMask of 0 compares every address bit.
    EXPECT_EQ(r.ValueMask, ~0ull) << name;
    EXPECT_EQ(r.State, BP_STATE_UNKNOWN) << name;
    EXPECT_EQ(r.InUse, 1) << name;
    EXPECT_EQ(r.Error, 0) << name;
  }

  // Every argument given, in both forms.
  int form = -9;
  // The order is address, address mask, access type, access size, value, value mask. Numbers are
  // hexadecimal without a prefix: "2A" is 42.
  const DataBreakpointRecord full = ReadArgs({"20000010", "FF", "AT_READ_WRITE", "AW_WORD", "2A", "FF00"}, &form);
  EXPECT_EQ(form, 0);
  EXPECT_EQ(full.AccessType, U32(AT_READ_WRITE));
  EXPECT_EQ(full.AccessSize, U32(AW_WORD));
  EXPECT_EQ(full.MatchValue, 0x2Au);
  EXPECT_EQ(full.ValueMask, 0xFF00u);
  // The symbol form has no address mask, so the access type already comes second. Display texts
  // such as "Read" and "2 Bytes" are taken as well as the enumeration names.
  const DataBreakpointRecord symbol = ReadArgs({"g_tick", "Read", "2 Bytes", "7", "F0"}, &form);
  EXPECT_EQ(form, 1);
  EXPECT_EQ(symbol.Addr, tick);
  EXPECT_EQ(symbol.AccessType, U32(AT_READ_ONLY));
  EXPECT_EQ(symbol.AccessSize, U32(AW_HALF_WORD));
  EXPECT_EQ(symbol.MatchValue, 7u);
  EXPECT_EQ(symbol.ValueMask, 0xF0u);

  // A function's address is code: the symbol form gives the empty record.
  const DataBreakpointRecord function = ReadArgs({"idle_step"}, &form);
  // No negative code here: the form is reported as recognised although nothing was set up. A
  // caller has to ask Exists() as well as look at the return value.
  EXPECT_EQ(form, 1);
  EXPECT_FALSE(function.Exists());
  EXPECT_EQ(function.InUse, 0);
  EXPECT_EQ(function.Addr, 0u);
  EXPECT_TRUE(function.GetSymbolText().isEmpty());
}

// The code of the first bad argument; the access and value arguments sit one
// place earlier in the symbol and location forms than in the address form.
TEST_F(DemoRecords, DataBreakpointArgsErrors)
{
  // The code is the negative position counted from 1. "AT_BAD" is third after an address and its
  // mask, giving -3, but second after a symbol, giving -2. An empty list counts as a bad first
  // argument.
  const struct {
    QStringList args;
    int code;
  } cases[] = {
    {{}, -1},
    {{""}, -1},
    {{"no_such_symbol"}, -1},
    {{"no_such.c:42"}, -1},
    {{"20000010", "zz"}, -2},
    {{"20000010", "FF", "AT_BAD"}, -3},
    {{"20000010", "FF", "AT_READ_ONLY", "AW_BAD"}, -4},
    {{"20000010", "FF", "AT_READ_ONLY", "AW_ANY", "zz"}, -5},
    {{"20000010", "FF", "AT_READ_ONLY", "AW_ANY", "0", "zz"}, -6},
    {{"g_tick", "AT_BAD"}, -2},
    {{"g_tick", "AT_READ_ONLY", "AW_BAD"}, -3},
    {{"g_tick", "AT_READ_ONLY", "AW_ANY", "zz"}, -4},
    {{"g_tick", "AT_READ_ONLY", "AW_ANY", "0", "zz"}, -5},
    {{"main.c:42", "AT_BAD"}, -2},
  };
  for (const auto& c : cases) {
    int form = -9;
    const DataBreakpointRecord r = ReadArgs(c.args, &form);
    EXPECT_EQ(form, c.code) << c.args.join(' ').toStdString();
    // Even when the last argument is the bad one, the fields read before it must not leave a
    // record that counts as in use.
    EXPECT_EQ(r.InUse, 0) << c.args.join(' ').toStdString();
  }
}

// Each further argument compares one more field; the fields not given are
// not compared. The symbol form compares the symbol text exactly.
TEST_F(DemoRecords, DataBreakpointMatchesItsArgs)
{
  int form = -9;
  const DataBreakpointRecord address = ReadArgs({"20000010", "FF", "AT_READ_WRITE", "AW_WORD", "2A", "FF00"}, &form);
  ASSERT_EQ(form, 0);
  // Not const, unlike the address record, because its symbol text is changed after the table has
  // run.
  DataBreakpointRecord symbol = ReadArgs({"g_tick", "AT_READ_ONLY", "AW_BYTE", "5", "F"}, &form);
  ASSERT_EQ(form, 1);
  const char tickText[] = "200002A0";
  // The last row of the table needs g_tick's address as a literal. This check stops the test with
  // a clear message when the demo's layout changed; the literal then has to follow nm.
  ASSERT_EQ(QString::number(symbol.Addr, 16).toUpper(), QString(tickText)) << "nm moved g_tick";

  // The rows point at the two records above instead of copying them. Masks are compared as
  // numbers: "FF01" differs from "FF00" although both ignore the whole second byte. "(g_tick)"
  // fails since its text is not the stored one, and a name that cannot be resolved is simply no
  // match.
  const struct {
    const DataBreakpointRecord* record;
    QStringList args;
    bool matches;
  } cases[] = {
    {&address, {"20000010"}, true},
    {&address, {"20000014"}, false},
    {&address, {"20000010", "FF"}, true},
    {&address, {"20000010", "F0"}, false},
    {&address, {"20000010", "FF", "AT_READ_WRITE"}, true},
    {&address, {"20000010", "FF", "AT_READ_ONLY"}, false},
    {&address, {"20000010", "FF", "AT_READ_WRITE", "AW_WORD"}, true},
    {&address, {"20000010", "FF", "AT_READ_WRITE", "AW_BYTE"}, false},
    {&address, {"20000010", "FF", "AT_READ_WRITE", "AW_WORD", "2A"}, true},
    {&address, {"20000010", "FF", "AT_READ_WRITE", "AW_WORD", "2B"}, false},
    {&address, {"20000010", "FF", "AT_READ_WRITE", "AW_WORD", "2A", "FF00"}, true},
    {&address, {"20000010", "FF", "AT_READ_WRITE", "AW_WORD", "2A", "FF01"}, false},
    {&address, {"no_such_symbol"}, false},
    {&symbol, {"g_tick"}, true},
    {&symbol, {"g_tick", "AT_READ_ONLY", "AW_BYTE", "5", "F"}, true},
    {&symbol, {"g_tick", "AT_WRITE_ONLY"}, false},
    {&symbol, {"g_tick", "AT_READ_ONLY", "AW_BYTE", "5", "E"}, false},
    {&symbol, {"(g_tick)"}, false},
    {&symbol, {tickText}, true},  // the address form compares the address
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.record->MatchesCommandArgs(c.args), c.matches) << c.args.join(' ').toStdString();
  }

  // The address is still g_tick's, so the mismatch shows that the text decides in the symbol form,
  // letter case included.
  SetSymbol(symbol, "G_TICK");
  EXPECT_FALSE(symbol.MatchesCommandArgs({"g_tick"}));
}

// What GetCommandArgs writes reads back into the same record.
TEST_F(DemoRecords, DataBreakpointArgsRoundTrip)
{
  // The written list is the full, normalised form: numbers get "0x", enumeration fields their
  // names, and defaults are spelled out. An address gives six entries; a symbol gives five, having
  // no place for an address mask.
  const struct {
    QStringList args;
    QStringList written;
  } cases[] = {
    {{"20000010", "FF", "AT_READ_WRITE", "AW_WORD", "2A", "FF00"},
     {"0x20000010", "0xFF", "AT_READ_WRITE", "AW_WORD", "0x2A", "0xFF00"}},
    {{"g_tick"}, {"g_tick", "AT_WRITE_ONLY", "AW_ANY", "0x0", "0xFFFFFFFFFFFFFFFF"}},
    {{"g_tick", "AT_READ_ONLY", "AW_HALF_WORD", "7", "F0"}, {"g_tick", "AT_READ_ONLY", "AW_HALF_WORD", "0x7", "0xF0"}},
  };
  for (const auto& c : cases) {
    const std::string name = c.args.join(' ').toStdString();
    int form = -9;
    const DataBreakpointRecord r = ReadArgs(c.args, &form);
    // Fatal, because a record that failed to parse has nothing to write back.
    ASSERT_GE(form, 0) << name;
    const QStringList written = r.GetCommandArgs();
    EXPECT_EQ(written, c.written) << name;
    EXPECT_TRUE(r.MatchesCommandArgs(written)) << name;
    int again = -9;
    const DataBreakpointRecord back = ReadArgs(written, &again);
    // The written text must lead to the same form again; a symbol written as its address would
    // come back as form 0.
    EXPECT_EQ(again, form) << name;
    // Checked crosswise: the record read from the full list must still answer to the shorter
    // arguments the user typed.
    EXPECT_TRUE(back.MatchesCommandArgs(c.args)) << name;
    // Writing a second time changes nothing more, so repeated saving and reading cannot drift.
    EXPECT_EQ(back.GetCommandArgs(), written) << name;
  }
}

// ---- Conditions ----

// No target: constants and names the evaluator cannot read. Only the low 32
// bits of a value count ("0x100000000" is 0).
TEST(BreakpointCondition, StopsOnTrueValuesAndOnTextsThatDoNotCompile)
{
  // All ones is the value before any successful evaluation, so it staying there means that nothing
  // was recorded. Two kinds of failure differ: a text that does not compile stops, so the user
  // notices it, while a well-formed comparison with an unknown name does not stop.
  const struct {
    const char* condition;
    bool stop;
    U64 last;  // lastConditionValue afterwards
  } cases[] = {
    {"", true, ~0ull},
    {"(1", true, ~0ull},  // brackets that do not pair
    {"1)", true, ~0ull},
    {"1 +", true, ~0ull},  // an operator short of an operand
    {"no_such_var == 1", false, ~0ull},
    {"0x100000000", false, 0},
    {"0", false, 0},
    {"5", true, 5},
    {"2 > 1", true, 1},
    {"int", true, ~0ull},  // a type has no value to read
  };
  for (const auto& c : cases) {
    // A new record for each row, so no last value carries over from the row before.
    BreakpointRecord r;
    r.condition = c.condition;
    EXPECT_EQ(r.TestCondition(), c.stop) << c.condition;
    EXPECT_EQ(r.lastConditionValue, c.last) << c.condition;
  }
}

// With trigger on change the first value only records; then a stop for each
// change of the low 32 bits, a failing evaluation keeping the last value.
TEST(BreakpointCondition, TriggerOnChangeStopsOnAChangedValue)
{
  // One record lives through all steps, so the rows depend on their order and cannot be moved or
  // removed singly.
  BreakpointRecord r;
  r.triggerOnChange = true;
  // "5" is first recorded, then unchanged; "6" differs and stops. 0x100000006 has the low 32 bits
  // 6, so it is no change. The unknown name leaves 6 in place, and "0" then stops because it
  // differs from 6: with this option a change counts, not whether the value is true.
  const struct {
    const char* condition;
    bool stop;
    U64 last;
  } steps[] = {
    {"5", false, 5},
    {"5", false, 5},
    {"6", true, 6},
    {"0x100000006", false, 6},
    {"no_such_var == 1", false, 6},
    {"0", true, 0},
    {"0", false, 0},
  };
  // The step number tells apart rows with the same condition text in a failure message.
  int n = 0;
  for (const auto& s : steps) {
    r.condition = s.condition;
    EXPECT_EQ(r.TestCondition(), s.stop) << "step " << n << " " << s.condition;
    EXPECT_EQ(r.lastConditionValue, s.last) << "step " << n << " " << s.condition;
    ++n;
  }
}

// ---- Texts ----

// "[keyword]{value} plain": the sentence and its colour ranges in one string.
QString MarkedText(const QString& marked, QList<ColorRange>* ranges)
{
  // Both colours are computed at the call, from the preferences valid then, so a test that sets a
  // colour has to do so before calling this.
  const QRgb keyword = ShadeColor(GetTextColor(true), 110).rgb();
  const QRgb value = GetPrefColor(COLOR_SYNTAX_KEYWORD).darker(115).rgb();
  QString text;
  int start = -1;
  for (const QChar ch : marked) {
    if (ch == QLatin1Char('[') || ch == QLatin1Char('{')) {
      // The marks are not copied, so the size so far is the offset in the plain sentence. "[When]{
      // x}" gives "When x" with a keyword range at 0 of length 4 and a value range at 4 of length
      // 2.
      start = text.size();
    } else if (ch == QLatin1Char(']') || ch == QLatin1Char('}')) {
      // The closing mark alone picks the colour. There is one `start`, so marks cannot be nested,
      // and a sentence that itself contains brackets or braces cannot be written this way.
      ranges->append({start, text.size() - start, ch == QLatin1Char(']') ? keyword : value});
    } else {
      text += ch;
    }
  }
  return text;
}

// Turns the ranges into one string, such as "0+4:#rrggbb ", so a failure prints readable positions
// and colours. QColor's name() leaves out alpha, so that is not compared.
std::string RangesText(const QList<ColorRange>& ranges)
{
  std::string text;
  for (const ColorRange& r : ranges)
    text += std::to_string(r.start) + "+" + std::to_string(r.length) + ":" + QColor(r.color).name().toStdString() + " ";
  return text;
}

TEST(BreakpointTexts, DescriptionSentenceAndColours)
{
  ConnectedState connection;
  // The syntax keyword colour as a user set it: its value parts differ from
  // the text colour whatever defaults this process loaded.
  const QRgb keywordBefore = GetPrefColor(COLOR_SYNTAX_KEYWORD).rgb();
  // The preference belongs to the whole process and must be set before the loop, where MarkedText
  // and the description both read it.
  SetColorPref(COLOR_SYNTAX_KEYWORD, qRgb(0x00, 0x00, 0xFA), true);
  const struct {
    const char* condition;
    bool triggerOnChange;
    const char* task;
    U32 skip;
    bool reload;
    const char* callback;
    // A console or a popup message alike gives only the word "message"; its own text does not
    // appear in the sentence.
    const char* console;
    const char* popup;
    const char* source;
    // Chooses which type the sentence reports. Connected, it is the actual type, and only Software
    // is mentioned; without a connection it is the permitted type, and BP_TYPE_ANY is left out. So
    // actual SOFT with permitted HARD reads "Software" when connected and "Hardware" when not.
    bool connected;
    BP_TYPES actual;
    BP_TYPES permitted;
    const char* marked;
  } cases[] = {
    {"cnt > 5", false, "Main", 2, true, "OnHit", "hit", "", "", true, BP_TYPE_HARD, BP_TYPE_ANY,
     "[When]{ cnt > 5}[ in task ]{Main}[ and ]{2 skipped}{ (reload)}, [call ]{OnHit}, [show ]{message}"},
    {"", false, "", 3, false, "", "", "", "", false, BP_TYPE_HARD, BP_TYPE_ANY, "{Skip 3}"},
    {"", false, "", 3, true, "", "", "", "", false, BP_TYPE_HARD, BP_TYPE_ANY, "{Skip 3}{ (reload)}"},
    {"", false, "", 0, false, "", "", "Stop!", "", false, BP_TYPE_HARD, BP_TYPE_ANY, "[show ]{message}"},
    {"", false, "Idle", 0, false, "", "", "", "", false, BP_TYPE_HARD, BP_TYPE_ANY, "[Task ]{Idle}"},
    {"x", true, "", 0, false, "", "", "", "", false, BP_TYPE_HARD, BP_TYPE_ANY, "[When]{ x}{ changes}"},
    {"", false, "", 3, false, "", "", "", "", true, BP_TYPE_SOFT, BP_TYPE_ANY, "{Skip 3}, [Type=]{Software}"},
    {"", false, "", 0, false, "", "", "", "", true, BP_TYPE_SOFT, BP_TYPE_HARD, "[Type=]{Software}"},
    {"", false, "", 0, false, "", "", "", "", true, BP_TYPE_HARD, BP_TYPE_SOFT, ""},
    {"", false, "", 0, false, "", "", "", "", false, BP_TYPE_SOFT, BP_TYPE_HARD, "[Type=]{Hardware}"},
    {"", false, "", 0, false, "", "", "", "", false, BP_TYPE_SOFT, BP_TYPE_ANY, ""},
    {"x", false, "", 0, false, "", "", "", "g_tick++;", false, BP_TYPE_HARD, BP_TYPE_HARD,
     "[When]{ x}, [Type=]{Hardware}, [g_tick++;]"},
    {"", false, "", 0, false, "", "", "", "g_tick++;", false, BP_TYPE_HARD, BP_TYPE_ANY, "[g_tick++;]"},
  };
  for (const auto& c : cases) {
    BreakpointRecord r(0x1C0, BP_STATE_ON, c.permitted);
    r.condition = c.condition;
    r.triggerOnChange = c.triggerOnChange;
    r.taskName = c.task;
    r.skipCount = c.skip;
    r.reloadSkip = c.reload;
    r.scriptCallback = c.callback;
    r.consoleMessage = c.console;
    r.popupMessage = c.popup;
    r.sourceText = c.source;
    r.actualType = c.actual;
    connection.Set(c.connected);
    QList<ColorRange> wantRanges;
    const QString want = MarkedText(c.marked, &wantRanges);
    // A stale entry is planted, so a function that only appended would return one range too many.
    QList<ColorRange> ranges{{0, 1, 0}};  // cleared first
    EXPECT_EQ(BreakpointDescription(r, &ranges), want) << c.marked;
    EXPECT_EQ(RangesText(ranges), RangesText(wantRanges)) << c.marked;
    // The ranges are optional: null must be accepted and must not change the sentence.
    EXPECT_EQ(BreakpointDescription(r, nullptr), want) << c.marked;
  }
  // Reached on failures too, as the loop uses EXPECT only; an ASSERT there would return first and
  // leave the test's colour to later tests.
  SetColorPref(COLOR_SYNTAX_KEYWORD, keywordBefore, false);
}

TEST_F(DemoRecords, CodeAndTracepointLocationTexts)
{
  HexBlocksOff blocks;
  const CSrcLoc line42 = CSrcLoc::FromText("main.c:42", false);
  ASSERT_TRUE(line42.IsUsable());
  const BreakpointRecord atAddress(0x1C0, BP_STATE_ON, BP_TYPE_ANY);
  const BreakpointRecord atLine(line42);
  EXPECT_EQ(atAddress.GetLocationText(), QString("000001C0"));
  EXPECT_EQ(atAddress.GetLocationDisplayText(), QString("000001C0"));
  EXPECT_EQ(atLine.GetLocationText(), QString("main.c:42"));
  EXPECT_EQ(atLine.GetLocationDisplayText(), QString("main.c:42"));

  // A tracepoint set from a source line shows the line addr2line gives.
  const U32 main = NmAddress("main");
  const std::vector<std::vector<SourcePlace>> places = Addr2line(DemoElf(), {main});
  // The sizes are asserted before places[0][0] is read below; indexing an empty vector would be
  // undefined behaviour.
  ASSERT_EQ(places.size(), 1u);
  ASSERT_FALSE(places[0].empty());
  // Keeps the file name without its directory. With no slash find_last_of returns npos, and npos +
  // 1 wraps to 0, so the whole name stays.
  const std::string file = places[0][0].file.substr(places[0][0].file.find_last_of('/') + 1);
  const QString mainLine = QString::fromStdString(file + ":" + std::to_string(places[0][0].line));
  // The same address reads as a number or as a source line depending on FromSource alone. Where no
  // line is known, the number is shown even with FromSource set. Tracepoint addresses carry "0x",
  // unlike the code breakpoints' above.
  const struct {
    U64 addr;
    bool fromSource;
    QString text;
  } cases[] = {
    {0x1C0, false, "0x000001C0"},
    {main, false, QString::asprintf("0x%08X", main)},
    {main, true, mainLine},
    {0x20000000, true, "0x20000000"},  // no line there
  };
  for (const auto& c : cases) {
    TracepointRecord tp;
    tp.Addr = c.addr;
    tp.FromSource = c.fromSource;
    EXPECT_TRUE(tp.Exists());
    EXPECT_EQ(tp.GetLocationText(), c.text) << std::hex << c.addr;
    EXPECT_EQ(tp.GetLocationDisplayText(), c.text) << std::hex << c.addr;
  }
  // Checks the reference itself: the row for main proves little unless addr2line really placed it
  // in main.c.
  EXPECT_EQ(mainLine.left(7), QString("main.c:"));
}

// The ignored address nibbles show as "X"; a mask that ignores part of a
// nibble shows in the condition instead, as do value conditions.
TEST(BreakpointTexts, DataBreakpointLocationAndConditionTexts)
{
  HexBlocksOff blocks;
  // For the address, mask 0xFF covers two whole nibbles and gives "800000XX". Mask 0x7 covers part
  // of one, so the condition shows the inverted mask and the address under it: 0x80000005 &
  // 0xFFFFFFF8 = 0x80000000.
  const struct {
    const char* symbol;
    U32 addr;
    U32 addrMask;
    U32 accessType;
    U32 accessSize;
    U32 match;
    // Mask 0xFFFFFF0F compares only bits 4 to 7, so 0x2A reads "0x2X". Mask 0x7 splits a nibble:
    // 0x2A & 0xFFFFFFF8 = 0x28. With 0xFFFFFF07 the compared bits are 0xF8, written as wide as the
    // match value: "0xF8" for 0x5, but "0x000F8" for 0x12345, where 0x45 & 0xF8 = 0x40.
    U64 valueMask;
    // Carries "0x" only when the address is shown and no bit of it is masked; the location text
    // beside it is the bare eight digits. A symbol replaces the address in both.
    const char* display;
    const char* location;
    const char* condition;
  } cases[] = {
    {"", 0x80000000, 0xFF, AT_READ_WRITE, AW_WORD, 0, ~0ull, "800000XX", "80000000", "Read/Write, 4 Bytes"},
    {"", 0x80000005, 0x7, AT_WRITE_ONLY, AW_ANY, 0, ~0ull, "80000005", "80000005",
     "Write, Any Size, Addr & 0xFFFFFFF8 = 0x80000000"},
    {"", 0x20000024, 0x7, AT_READ_ONLY, AW_HALF_WORD, 0, ~0ull, "20000024", "20000024",
     "Read, 2 Bytes, Addr & 0xFFFFFFF8 = 0x20000020"},
    {"", 0x24, 0x7, AT_READ_ONLY, AW_BYTE, 0, ~0ull, "00000024", "00000024",
     "Read, 1 Byte, Addr & 0xFFFFFFF8 = 0x20"},
    {"", 0x20000010, 0, AT_READ_ONLY, AW_BYTE, 0x2A, 0, "0x20000010", "20000010", "Read, 1 Byte, Value = 0x2A"},
    {"", 0x20000010, 0, AT_NO_ACCESS, AW_ANY, 0x2A, 0xFFFFFF0F, "0x20000010", "20000010",
     "No Access, Any Size, Value = 0x2X"},
    {"", 0x20000010, 0, AT_WRITE_ONLY, AW_WORD, 0x12345678, 0xFFFF0000, "0x20000010", "20000010",
     "Write, 4 Bytes, Value = 0xXXXX5678"},
    {"", 0x20000010, 0, AT_WRITE_ONLY, AW_WORD, 0x2A, 0x7, "0x20000010", "20000010",
     "Write, 4 Bytes, Value & 0xFFFFFFF8 = 0x28"},
    {"", 0x20000010, 0, AT_WRITE_ONLY, AW_WORD, 0x5, 0xFFFFFF07, "0x20000010", "20000010",
     "Write, 4 Bytes, Value & 0xF8 = 0x0"},
    {"", 0x20000010, 0, AT_WRITE_ONLY, AW_WORD, 0x12345, 0xFFFFFF07, "0x20000010", "20000010",
     "Write, 4 Bytes, Value & 0x000F8 = 0x40"},
    {"g_tick", 0x200002A0, 0x3, AT_READ_WRITE, AW_WORD, 0, ~0ull, "g_tick", "g_tick",
     "Read/Write, 4 Bytes, Addr & 0xFFFFFFFC = 0x200002A0"},
  };
  for (const auto& c : cases) {
    DataBreakpointRecord r;
    // An empty text leaves the field cleared, which makes the record show its address.
    SetSymbol(r, c.symbol);
    r.Addr = c.addr;
    r.AddrMask = c.addrMask;
    r.AccessType = c.accessType;
    r.AccessSize = c.accessSize;
    r.MatchValue = c.match;
    r.ValueMask = c.valueMask;
    const std::string name = std::string(c.condition) + " @" + c.location;
    EXPECT_EQ(r.GetLocationDisplayText(), QString(c.display)) << name;
    EXPECT_EQ(r.GetLocationText(), QString(c.location)) << name;
    EXPECT_EQ(r.GetConditionText(), QString(c.condition)) << name;
  }
}

}  // namespace records
}  // namespace tarsus::test
