// The user-file lines of code breakpoints, data breakpoints and tracepoints,
// written from records and read back, with the messages that bad parts
// give. Addresses come from nm, gdb's "info line" and addr2line on the demo.
#include "values/BreakpointRecord.h"

#include "core/CmdLineOptions.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/CrossTools.h"
#include "tests/ui/breakpoints/BreakpointTestSupport.h"
#include "tests/support/Firmware.h"
#include "tests/support/QStringPrinters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace tarsus::test {
namespace userfile {

using bpsupport::DemoElf;

// Starts from a default record and hands it to the fill, so a case names just the fields that
// differ. Whatever the fill leaves alone stays at the default, and the comparison through Fields
// checks that too.
template <class Record>
Record Make(const std::function<void(Record&)>& fill)
{
  Record r;
  fill(r);
  return r;
}

void SetSymbol(DataBreakpointRecord& r, const char* text)
{
  // The whole array is zeroed and at most its size minus one is copied, so the last byte stays
  // zero and the text is terminated even when it had to be cut.
  std::memset(r.SymbolText, 0, sizeof r.SymbolText);
  std::strncpy(r.SymbolText, text, sizeof r.SymbolText - 1);
}

// Every field a line can carry, in one text, so a difference shows by name.
QString Fields(const BreakpointRecord& r)
{
  // Each arg call fills the lowest-numbered marker still open, so the calls must keep the order of
  // the markers; the two calls with several texts fill theirs in one go. The source text is left
  // out, so a difference there does not show in CheckLines.
  return QString("addr=%1 loc=%2 type=%3 actual=%4 state=%5 cond=[%6] task=[%7] change=%8 skip=%9 reload=%10 "
                 "console=[%11] popup=[%12] script=[%13]")
    .arg(r.address, 0, 16)
    .arg(CSrcLoc::GetDisplayText(r.location))
    .arg(r.permittedType)
    .arg(r.actualType)
    .arg(r.state)
    .arg(r.condition, r.taskName)
    .arg(r.triggerOnChange)
    .arg(r.skipCount)
    .arg(r.reloadSkip)
    .arg(r.consoleMessage, r.popupMessage, r.scriptCallback);
}

QString Fields(const DataBreakpointRecord& r)
{
  // The symbol text is part of the comparison, so a location read from a symbol differs from the
  // same address read as a number.
  return QString("addr=%1 mask=%2 access=%3 size=%4 match=%5 vmask=%6 state=%7 symbol=[%8]")
    .arg(r.Addr, 0, 16)
    .arg(r.AddrMask, 0, 16)
    .arg(r.AccessType)
    .arg(r.AccessSize)
    .arg(r.MatchValue, 0, 16)
    .arg(r.ValueMask, 0, 16)
    .arg(r.State)
    .arg(r.GetSymbolText());
}

QString Fields(const TracepointRecord& r)
{
  // FromSource has no key of its own in a line. It shows in the form of the location: file and
  // line when set, a hexadecimal address when not.
  return QString("op=%1 addr=%2 state=%3 source=%4").arg(r.Operation).arg(r.Addr, 0, 16).arg(r.State).arg(r.FromSource);
}

// kBoth is for lines that survive the round trip. kWriteOnly is for records whose line does not
// give the same result back, kReadOnly for lines the writer would not produce in that form.
enum Direction { kBoth, kWriteOnly, kReadOnly };

template <class Record>
struct LineCase {
  Direction direction;
  QString line;
  // The input when writing and the expected result when reading.
  Record record;
  const char* log = "";  // a text the reading logs; "" for nothing at all
};

// Writes each record and reads each line, as the direction says.
template <class Record>
void CheckLines(const std::vector<LineCase<Record>>& cases)
{
  // Failures here are non-fatal, so one bad case does not hide the ones after it; the line or the
  // fields are added to tell which case it was.
  for (const auto& c : cases) {
    if (c.direction != kReadOnly) {
      EXPECT_EQ(c.record.ToUserFileLine(), c.line) << Fields(c.record).toStdString();
    }
    if (c.direction == kWriteOnly)
      continue;
    // The catcher must exist before the line is read, and its text is taken straight after, so it
    // holds the messages of this one reading.
    bpsupport::LoggedWarnings log;
    const Record read = Record::FromUserFileLine(c.line);
    const std::string logged = log.Take();
    EXPECT_EQ(Fields(read), Fields(c.record)) << c.line.toStdString();
    // An expected text need only occur somewhere in the log, but a case without one demands an
    // empty log, so an unexpected warning fails the test.
    if (*c.log) {
      EXPECT_NE(logged.find(c.log), std::string::npos) << c.line.toStdString() << "\nlogged: " << logged;
    } else {
      EXPECT_EQ(logged, "") << c.line.toStdString();
    }
  }
}

// Locations such as main.c:20 or g_tick need symbols to resolve, so the demo is loaded before each
// test. A fatal failure in SetUp keeps the test body from running.
class DemoUserFile : public testing::Test {
protected:
  void SetUp() override
  {
    TARSUS_REQUIRE_FIRMWARE();
    ASSERT_EQ(ElfApi::Load(QString::fromStdString(DemoElf())), 0);
  }
};

// The part that could not be read follows this text in the message, as in the "oops" case below.
// Where the bad part is empty, this is all there is to look for.
const char kSyntax[] = "Syntax error in user preference file (.tdebug.user):";

TEST_F(DemoUserFile, CodeBreakpointLines)
{
  const CSrcLoc line20 = CSrcLoc::FromText("main.c:20", false);
  ASSERT_TRUE(line20.IsUsable());
  using R = BreakpointRecord;
  // Off and any type are the defaults, so this record writes nothing but its address.
  const R atAddress(0x80000000, BP_STATE_OFF, BP_TYPE_ANY);
  // Fields at their default are left out of a written line: an on state appears, an off state does
  // not. Reading matches keys exactly, so "state=" in lower case is passed over like the unknown
  // "Colour", without a message, and the state stays off.
  CheckLines<R>({
    {kWriteOnly, "", R(), ""},
    {kReadOnly, "", R(), kSyntax},  // one empty part
    {kBoth, "Breakpoint=main.c:20, State=BP_STATE_ON, Condition=\"i > 10\", SkipCount=3", Make<R>([&](R& r) {
       r.location = line20;
       r.state = BP_STATE_ON;
       r.condition = "i > 10";
       r.skipCount = 3;
     })},
    {kBoth, "Breakpoint=80000000, Permitted Impl.=BP_TYPE_SOFT, State=BP_STATE_ON, ConsoleMsg=\"hit once\"",
     Make<R>([](R& r) {
       r.address = 0x80000000;
       r.permittedType = BP_TYPE_SOFT;
       r.state = BP_STATE_ON;
       r.consoleMessage = "hit once";
     })},
    {kBoth,
     "Breakpoint=000001C0, Condition=\"x\", TriggerOnChange=1, TaskName=Idle, SkipCount=2, ReloadSkip=1, "
     "PopupMsg=\"stopped here\", ScriptCallback=OnHit",
     Make<R>([](R& r) {
       // Written as eight upper-case digits without a prefix, so 0x1C0 becomes 000001C0.
       r.address = 0x1C0;
       r.condition = "x";
       r.triggerOnChange = true;
       // A task name is quoted only when it needs it: Idle stands bare here, while a name with a
       // space gets quotes. The condition and the messages are quoted even when they are one word.
       r.taskName = "Idle";
       r.skipCount = 2;
       r.reloadSkip = true;
       r.popupMessage = "stopped here";
       r.scriptCallback = "OnHit";
     })},
    {kBoth, "Breakpoint=80000000, Condition=\"g_tick == 3\"", Make<R>([&](R& r) {
       r = atAddress;
       r.condition = "g_tick == 3";
     })},
    // Commas inside a value: the value is quoted and comes back whole.
    {kBoth, "Breakpoint=80000000, Condition=\"f(a, b), c\", ConsoleMsg=\"at x,y\", PopupMsg=\"a,b\"",
     Make<R>([&](R& r) {
       r = atAddress;
       r.condition = "f(a, b), c";
       r.consoleMessage = "at x,y";
       r.popupMessage = "a,b";
     })},
    // Never written: the actual implementation and the source text.
    {kWriteOnly, "Breakpoint=80000000", Make<R>([&](R& r) {
       r = atAddress;
       r.actualType = BP_TYPE_SOFT;
       r.sourceText = "g_tick++;";
     })},
    {kReadOnly, "Breakpoint=80000000, Actual Impl.=BP_TYPE_FLASH", Make<R>([&](R& r) {
       r = atAddress;
       // The value under "Actual Impl." lands in the permitted type; the actual type keeps its
       // default.
       r.permittedType = BP_TYPE_FLASH;
     })},
    {kReadOnly, "Breakpoint=0x80000000, Source=\"b, c\", Colour=red, state=BP_STATE_ON", atAddress},
    {kReadOnly, "Breakpoint=80000000, ", atAddress, kSyntax},
    {kReadOnly, "Breakpoint=80000000, oops, State=BP_STATE_ON", Make<R>([&](R& r) {
       // A part without "=" is reported and passed over, and the parts after it still count, so
       // the state is on.
       r = atAddress;
       r.state = BP_STATE_ON;
     }),
     "Syntax error in user preference file (.tdebug.user):  oops"},
    {kReadOnly, "Breakpoint=80000000, SkipCount=abc, TriggerOnChange=yes, ReloadSkip=0", atAddress},
    {kReadOnly, "Breakpoint=80000000, State=BP_STATE_BAD", atAddress,
     "Configuration error. not a valid breakpoint state BP_STATE_BAD"},
    {kReadOnly, "Breakpoint=nowhere.c:3", R(), "Breakpoint location not found: nowhere.c:3"},
  });
  // The constructor from a line reads the same.
  EXPECT_EQ(Fields(R(QString("Breakpoint=main.c:20"))), Fields(R(line20)));
}

TEST_F(DemoUserFile, DataBreakpointLines)
{
  const U32 tick = bpsupport::NmAddress("g_tick");
  const U32 line42 = bpsupport::GdbLineStart("main.c:42");
  using R = DataBreakpointRecord;
  // Address and symbol text are both set, because reading g_tick has to give both.
  const R onTick = Make<R>([&](R& r) {
    r.Addr = tick;
    r.State = BP_STATE_ON;
    SetSymbol(r, "g_tick");
  });
  // A default data breakpoint is written as an empty line, and an empty line reads back without a
  // message. For code breakpoints the same empty line is a syntax error.
  CheckLines<R>({
    {kBoth, "", R(), ""},
    {kBoth,
     "DataBreakpoint=80000000, AccessType=Read/Write, AccessSize=4 Bytes, MatchValue=0x2A, ValueMask=0, State=On",
     Make<R>([](R& r) {
       r.Addr = 0x80000000;
       r.AccessType = AT_READ_WRITE;
       r.AccessSize = AW_WORD;
       r.MatchValue = 0x2A;
       // Zero has to be written here, since the default mask is all ones and leaving the part out
       // would read back as that.
       r.ValueMask = 0;
       r.State = BP_STATE_ON;
     })},
    {kBoth, "DataBreakpoint=20000010, AddrMask=000000FF, AccessType=Read, State=Disabled", Make<R>([](R& r) {
       r.Addr = 0x20000010;
       r.AddrMask = 0xFF;
       r.AccessType = AT_READ_ONLY;
       r.State = BP_STATE_DISABLED;
     })},
    // Written with the symbol text, read back on nm's address with the text kept.
    {kBoth, "DataBreakpoint=g_tick, State=On", onTick},
    {kReadOnly, "DataBreakpoint=main.c:42, State=On", Make<R>([&](R& r) {
       // A source line gives its address but no symbol text.
       r.Addr = line42;
       r.State = BP_STATE_ON;
     })},
    // A text that names nothing gives no data breakpoint, whatever the state says.
    {kReadOnly, "DataBreakpoint=no_such_symbol, State=On", R(), "Data breakpoint location not found: no_such_symbol"},
    // Numbers that do not parse and a part without "=" leave the field; a
    // third piece of a part is dropped.
    {kReadOnly, "DataBreakpoint=80000000, MatchValue=zz, Foo=1, ValueMask, AccessSize=2 Bytes=x", Make<R>([](R& r) {
       r.Addr = 0x80000000;
       // "AccessSize=2 Bytes=x" splits into three pieces; the second, "2 Bytes", still sets the
       // size. MatchValue stays 0, and none of these parts logs anything.
       r.AccessSize = AW_HALF_WORD;
     })},
  });
}

TEST_F(DemoUserFile, TracepointLines)
{
  // Bit 0 of a function's symbol value can mark Thumb code and is not part of the address, so
  // 0x101 would mean the instruction at 0x100.
  const U32 main = bpsupport::NmAddress("main") & ~1u;
  const std::vector<std::vector<SourcePlace>> places = Addr2line(DemoElf(), {main});
  ASSERT_EQ(places.size(), 1u);
  ASSERT_FALSE(places[0].empty());
  // Keeps what follows the last slash. With no slash the search gives npos, and npos + 1 wraps to
  // 0, which keeps the whole name.
  const std::string file = places[0][0].file.substr(places[0][0].file.find_last_of('/') + 1);
  const QString mainLine = QString::fromStdString(file + ":" + std::to_string(places[0][0].line));
  using R = TracepointRecord;
  CheckLines<R>({
    {kBoth, "", R(), ""},
    {kBoth, "Tracepoint=0x80000000, Type=Stop, State=On", Make<R>([](R& r) {
       r.Addr = 0x80000000;
       r.Operation = TP_OP_STOP;
       r.State = BP_STATE_ON;
     })},
    {kBoth, "Tracepoint=" + mainLine, Make<R>([&](R& r) {
       r.Addr = main;
       r.FromSource = 1;
     })},
    {kReadOnly, "Tracepoint=80000000, Kind=Stop", Make<R>([](R& r) { r.Addr = 0x80000000; })},
    {kReadOnly, "Tracepoint=nowhere.c:3, State=On", Make<R>([](R& r) {
       // Unlike the other two kinds, a tracepoint whose location is not found keeps the rest of
       // its line: the address stays at its default, but the state is on and the source flag is
       // set.
       r.FromSource = 1;
       r.State = BP_STATE_ON;
     }),
     "Tracepoint location not found: nowhere.c:3"},
  });
}

// The value texts of a default record, key by key; an unknown key has none.
TEST(BreakpointUserFile, DefaultValueTexts)
{
  // The position of a text in its list is the key it is asked for, so the lists must follow the
  // numbering of the keys. Each call builds a fresh record, so no value depends on an earlier one.
  const struct {
    std::function<QString(int)> value;
    QStringList texts;
  } kinds[] = {
    {[](int key) { return BreakpointRecord().GetUserFileValue(key); },
     {"FFFFFFFF", "BP_TYPE_ANY", "BP_TYPE_HARD", "BP_STATE_OFF", "\"\"", "0", "", "0", "0", "", "", "", ""}},
    {[](int key) { return DataBreakpointRecord().GetUserFileValue(key); },
     {"00000000", "00000000", "Write", "Any Size", "0x0", "FFFFFFFFFFFFFFFF", "Unknown"}},
    {[](int key) { return TracepointRecord().GetUserFileValue(key); }, {"0xFFFFFFFF", "Start", "Off"}},
  };
  for (const auto& kind : kinds) {
    for (int key = 0; key < kind.texts.size(); ++key) {
      EXPECT_EQ(kind.value(key), kind.texts[key]) << key;
    }
    // The first key past the list and a negative key both give no text. A null QString equals an
    // empty one, so this does not tell the two apart.
    EXPECT_EQ(kind.value(kind.texts.size()), QString());
    EXPECT_EQ(kind.value(-1), QString());
  }
}

// One value at a time: an address replaces a symbol, "Source" changes nothing.
TEST_F(DemoUserFile, SetSingleValues)
{
  DataBreakpointRecord data;
  data.SetUserFileValue(DataBreakpointRecord::kUserFileLocation, "g_tick");
  EXPECT_EQ(data.Addr, bpsupport::NmAddress("g_tick"));
  EXPECT_EQ(data.GetSymbolText(), QString("g_tick"));
  // The order matters: the symbol set above must still be there, so that the numeric address can
  // be seen to clear it.
  data.SetUserFileValue(DataBreakpointRecord::kUserFileLocation, "20000010");
  EXPECT_EQ(data.Addr, 0x20000010u);
  EXPECT_EQ(data.GetSymbolText(), QString());
  // This mask needs 33 bits, so a reading through a 32-bit value would lose the top one.
  data.SetUserFileValue(DataBreakpointRecord::kUserFileValueMask, "0x1FFFFFFFF");
  EXPECT_EQ(data.ValueMask, 0x1FFFFFFFFull);

  BreakpointRecord code;
  code.SetUserFileValue(BreakpointRecord::kUserFileSource, "x++;");
  // The quotes are taken off on setting and put back on reading, because the name contains a
  // space.
  code.SetUserFileValue(BreakpointRecord::kUserFileTaskName, "\"Idle task\"");
  EXPECT_EQ(code.sourceText, QString());
  EXPECT_EQ(code.taskName, QString("Idle task"));
  EXPECT_EQ(code.GetUserFileValue(BreakpointRecord::kUserFileTaskName), QString("\"Idle task\""));
}

}  // namespace userfile
}  // namespace tarsus::test
