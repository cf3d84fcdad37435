// Step Over from the source window of the real main window on optimised
// builds of other cores, through the console test driver, against
// gdb-multiarch's next on qemu-system-arm: after each step the PC and the
// source window's PC line must be gdb's. A step over a line that spins on
// itself runs until the user halts it.
#include "commands/ActionLinking.h"
#include "tests/support/Missing.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "device/Device.h"
#include "tests/support/CrossTools.h"
#include "tests/support/QemuRunner.h"
#include "tests/support/TestRegex.h"
#include "tests/support/ToolRunner.h"
#include "tests/ui/mainwindow/DriverSessionFixture.h"
#include "ui/framework/MessageBox.h"
#include "ui/source/SourceWindow.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

namespace {

struct OsStop {
  U64 pc = 0;
  U32 line = 0;
  std::string function;  // gdb's "info symbol" name; empty on our side
};

std::ostream& operator<<(std::ostream& os, const OsStop& s)
{
  return os << "line " << s.line << " at 0x" << std::hex << s.pc << std::dec;
}

// The 1-based line of the first line of a firmware source that holds the text.
int OsLineOf(const std::string& source, const std::string& text)
{
  QFile file(QString::fromStdString(std::string(TARSUS_SOURCE_DIR) + "/firmware/" + source));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    ADD_FAILURE() << "cannot read " << source;
    return 0;
  }
  int line = 0;
  while (!file.atEnd()) {
    ++line;
    if (file.readLine().toStdString().find(text) != std::string::npos)
      return line;
  }
  ADD_FAILURE() << "no line of " << source << " holds " << text;
  return 0;
}

// gdb's stop after breaking at the place and continuing, then after each of
// `steps` nexts: the line gdb printed, the PC and the function holding it.
std::vector<OsStop> OsGdbNexts(const std::string& elf, const std::string& place, int steps)
{
  std::vector<std::string> commands = {"break " + place, "continue"};
  for (int i = 0; i <= steps; ++i) {
    if (i > 0)
      commands.push_back("next");
    commands.push_back("printf \"@@pc %#x\\n\", $pc");
    commands.push_back("info symbol $pc");
  }
  const std::string out = tarsus::test::GdbOnQemu(elf, commands);
  std::vector<OsStop> stops;
  U32 line = 0;
  const tarsus::test::Regex sourceLine(R"(^(\d+)\t)");
  const tarsus::test::Regex symbol(R"(^(\w+)( \+ \d+)? in section)");
  tarsus::test::RegexMatch m;
  for (const std::string& text : tarsus::test::TextLines(out)) {
    if (sourceLine.Search(text, &m)) {
      line = U32(std::stoul(m[1]));
    } else if (text.rfind("@@pc ", 0) == 0) {
      stops.push_back({std::stoull(text.substr(5), nullptr, 16), line, {}});
    } else if (!stops.empty() && symbol.Search(text, &m)) {
      stops.back().function = m[1];
    }
  }
  EXPECT_EQ(stops.size(), size_t(steps + 1)) << out;
  return stops;
}

struct OsCase {
  const char* firmware;
  const char* source;  // below firmware/
  const char* place;   // text of the line to break at
  const char* function;
  int steps;
};

void PrintTo(const OsCase& c, std::ostream* os)
{
  *os << c.firmware << " from " << c.place;
}

// Differences the engine makes on purpose or cannot help, at the step they
// begin with; the case's later steps follow from it and are not compared.
const char kInlineCallLine[] =
    "at an inline expansion's first address gdb shows the call's line in the caller; the engine stops at the same "
    "address and shows the inlined function's line, the last statement row there";
const char kExpansionEntry[] =
    "gdb enters an inline expansion at the start of the first range its entry lists and stops there for the call's "
    "line; the engine takes another address of the expansion for its entry and steps over the inlined code";

struct OsDifference {
  const char* firmware;
  const char* function;
  int step;
  const char* reason;
};

const OsDifference kOsDifferences[] = {
  {"meter_m0p_O1_d5", "main", 2, kInlineCallLine}, {"meter_m4_Os_d4", "main", 2, kInlineCallLine},
  {"meter_m7_O2_d4", "main", 2, kInlineCallLine},  {"meter_m4_O2_d5", "main", 2, kExpansionEntry},
  {"meter_m33_O2_d5", "main", 2, kExpansionEntry},
};

const char* OsListed(const OsCase& c, int step)
{
  for (const OsDifference& d : kOsDifferences)
    if (std::string(d.firmware) == c.firmware && std::string(d.function) == c.function && d.step == step)
      return d.reason;
  return nullptr;
}

class OptimisedStepSession : public DriverSession, public testing::WithParamInterface<OsCase> {
protected:
  void SetUp() override
  {
    DriverSession::SetUp();
    // A halt brings the source window to the PC while it shows.
    m_window->resize(1000, 900);
    m_window->show();
    Run({});
  }
  CSourceWindow* Source() const { return m_window->GetSourceWindow(); }
  OsStop Here() const { return {CDevice::Instance()->ExecState.PC.load(), Source()->GetPCLocation().line, {}}; }
  // Halted at main, then at the line's breakpoint.
  void BreakAt(const std::string& elf, const QString& place)
  {
    LoadProject(QString::fromStdString(elf));
    const QStringList out = Run({"Debug.Start", "#wait halted", "Break.SetOnSrc " + place, "Debug.Continue",
                                 "#wait halted"});
    ASSERT_EQ(m_driverResult, 0) << out.join('\n').toStdString();
  }
  QStringList StepOver()
  {
    Source()->SetActive(true);
    return Run({"Debug.StepOver", "#wait halted"});
  }
};

// From a line of main's endless loop, and from a small function's first
// line while gdb's nexts stay in it (a next out of a function stops at the
// return address on purpose, where gdb goes on to the caller's next line).
TEST_P(OptimisedStepSession, StepOverStopsWhereGdbsNextStops)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_QEMU_AND_GDB();
  const OsCase& c = GetParam();
  const std::string elf = Firmware(c.firmware);
  const std::string file = QFileInfo(c.source).fileName().toStdString();
  const std::string place = file + ":" + std::to_string(OsLineOf(c.source, c.place));
  const std::vector<OsStop> gdb = OsGdbNexts(elf, place, c.steps);
  ASSERT_FALSE(gdb.empty());
  BreakAt(elf, QString::fromStdString(place));
  EXPECT_EQ(Here().pc, gdb[0].pc);
  EXPECT_EQ(Here().line, gdb[0].line);
  // Every later step would start elsewhere: the first stop that differs ends the case.
  OsStop from = Here();
  for (size_t i = 1; i < gdb.size() && gdb[i].function == c.function; ++i) {
    const QStringList out = StepOver();
    // A step that does not end is a failure that names where it began.
    ASSERT_EQ(m_driverResult, 0) << "step " << i << " from " << from << " did not end\n"
                                 << out.join('\n').toStdString();
    const OsStop here = Here();
    if (const char* reason = OsListed(c, int(i))) {
      EXPECT_FALSE(here.pc == gdb[i].pc && here.line == gdb[i].line)
          << "listed difference no longer met at step " << i << ": " << reason;
      return;
    }
    ASSERT_TRUE(here.pc == gdb[i].pc && here.line == gdb[i].line)
        << "step " << i << " from " << from << ": ours " << here << ", gdb's " << gdb[i];
    from = here;
  }
}

std::vector<OsCase> OsCases()
{
  std::vector<OsCase> cases;
  for (const char* build : {"m0p_O1_d5", "m4_O2_d5", "m4_Os_d4", "m7_O2_d4", "m33_O2_d5"}) {
    // Strings that live as long as the test program.
    static std::vector<std::unique_ptr<std::string>> names;
    names.push_back(std::make_unique<std::string>(std::string("demo_step_") + build));
    const char* demo = names.back()->c_str();
    names.push_back(std::make_unique<std::string>(std::string("meter_") + build));
    const char* meter = names.back()->c_str();
    cases.push_back({demo, "demo/main.c", "idle_step();", "main", 12});
    cases.push_back({meter, "meter/meter.c", "uint32_t v = take_sample();", "main", 16});
    cases.push_back({meter, "meter/meter.c", "uint32_t v = g_input;", "take_sample", 6});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Builds, OptimisedStepSession, testing::ValuesIn(OsCases()),
                         [](const testing::TestParamInfo<OsCase>& info) {
                           std::string name = std::string(info.param.firmware) + "_" + info.param.function;
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch)))
                               ch = '_';
                           return name;
                         });

// A next over `for (;;) {}` alone on its line never ends by itself: the
// target runs until Debug.Halt, and the halt shows that line.
class EndlessLineSession : public OptimisedStepSession {
protected:
  // Halted on the endless line, the project's script holding the functions.
  void ReachEndlessLine(const QString& functions = QString())
  {
    const std::string elf = Firmware(GetParam().firmware);
    const int entry = OsLineOf("meter/meter.c", "g_parked++;");
    const std::string park = tarsus::test::NmAddressText(elf, "g_park");
    ASSERT_FALSE(park.empty());
    LoadProject(QString::fromStdString(elf), functions);
    // The loop goes to park() once g_park is set.
    QStringList out = Run({"Debug.Start", "#wait halted",
                           QString("Target.WriteU32 0x%1 1").arg(std::stoull(park, nullptr, 16), 0, 16),
                           QString("Break.SetOnSrc meter.c:%1").arg(entry), "Debug.Continue", "#wait halted"});
    ASSERT_EQ(m_driverResult, 0) << out.join('\n').toStdString();
    ASSERT_EQ(Here().line, U32(entry)) << Here();
    out = StepOver();
    ASSERT_EQ(m_driverResult, 0) << out.join('\n').toStdString();
    ASSERT_EQ(Here().line, Endless()) << Here();
  }
  static U32 Endless() { return U32(OsLineOf("meter/meter.c", "for (;;) {}")); }
};

TEST_P(EndlessLineSession, StepOverAnEndlessLineRunsUntilHalted)
{
  TARSUS_REQUIRE_FIRMWARE();
  ASSERT_NO_FATAL_FAILURE(ReachEndlessLine());
  const U32 endless = Endless();
  QStringList out;

  // The step never ends, so it is started as F10 does, not through the
  // driver, which waits for the engine to settle.
  Source()->SetActive(true);
  GetCommandAction(kDebugStepOver)->trigger();
  QElapsedTimer running;
  running.start();
  while (CDevice::Instance()->Halted.load() && running.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  running.restart();
  // Still stepping well after any step would have ended.
  while (running.elapsed() < 3000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_FALSE(CDevice::Instance()->Halted.load()) << "the step over the endless line stopped at " << Here();
  }
  // As the user halts it: the halt button is there while the step runs.
  QAction* halt = GetCommandAction(kDebugHalt);
  ASSERT_TRUE(halt->isEnabled());
  halt->trigger();
  out = Run({"#wait halted"});
  ASSERT_EQ(m_driverResult, 0) << out.join('\n').toStdString();
  EXPECT_EQ(Here().line, endless) << Here();
}

// A project script's Debug.StepOver on the endless line waits for the step
// with the user's input held back: the script stop box comes, and its Stop
// ends the function at the step's line; the step runs on until halted.
TEST_P(EndlessLineSession, AScriptSteppingTheEndlessLineIsOfferedForStopping)
{
  TARSUS_REQUIRE_FIRMWARE();
  ASSERT_NO_FATAL_FAILURE(ReachEndlessLine("int StepOn (void) {\n  Debug.StepOver ();\n  return 1;\n}\n"));
  QString text;
  QElapsedTimer waited;
  qint64 shownAfter = -1;
  // The user presses Stop as the box shows.
  ModalAnswer<CMessageBox> stop([&](CMessageBox* box) {
    shownAfter = waited.elapsed();
    text = box->GetText();
    box->GetButtonBox()->button(QDialogButtonBox::Abort)->click();
  });
  waited.start();
  // As the console runs it; the driver would wait for the running target.
  PerformCommand(kScriptExec, QStringLiteral("StepOn"));
  EXPECT_GE(shownAfter, 1000);
  EXPECT_LT(shownAfter, 9000) << "the box came only once the wait for the step had ended";
  EXPECT_EQ(text.toStdString(), "The script function \"StepOn\" is still running, and the program waits for it.\n\n"
                                "Stop it, or wait for it to end.");
  EXPECT_EQ(GetCommandResult(kScriptExec), -1);
  EXPECT_EQ(KScript::GetLastError().toStdString(), "script stopped by the user at line 10");
  EXPECT_FALSE(CDevice::Instance()->Halted.load()) << "the step runs on";
  // As the user halts it; the driver would wait for the running target first.
  GetCommandAction(kDebugHalt)->trigger();
  const QStringList out = Run({"#wait halted"});
  ASSERT_EQ(m_driverResult, 0) << out.join('\n').toStdString();
  EXPECT_EQ(Here().line, Endless()) << Here();
}

INSTANTIATE_TEST_SUITE_P(Builds, EndlessLineSession,
                         testing::Values(OsCase{"meter_m0p_O1_d5", "", "", "", 0},
                                         OsCase{"meter_m4_O2_d5", "", "", "", 0},
                                         OsCase{"meter_m7_O2_d4", "", "", "", 0}),
                         [](const testing::TestParamInfo<OsCase>& info) { return std::string(info.param.firmware); });

// Steps from frames that return before the place they run to comes, on the
// -O2 builds, as the user presses the keys with the source window active:
// F10 on sum_va's loop line (the loop's exit path has no statement row) and
// Shift+F11 in a frame that fib called itself. Each step ends at once at the
// frame's return address in its caller, with the caller's SP, and the window
// shows the caller's line there.
class ReturningStepSession : public OptimisedStepSession {
protected:
  // The key pressed as the user does; the driver's output of the wait for the halt.
  QStringList Press(Qt::Key key, Qt::KeyboardModifiers modifiers)
  {
    Source()->SetActive(true);
    QApplication::setActiveWindow(m_window);
    QTest::keyClick(m_window, key, modifiers);
    return Run({"#wait halted 10000"});
  }
  // The address after the call of `callee` in `caller` (the call's return address).
  static U64 AfterCall(const std::string& elf, const std::string& caller, const std::string& callee)
  {
    const U64 start = std::stoull(tarsus::test::NmAddressText(elf, caller), nullptr, 16);
    U64 end = 0;
    for (const tarsus::test::NmSymbol& s : tarsus::test::Nm(elf))
      if (s.name == caller)
        end = (s.addr & ~1ull) + s.size;
    for (const tarsus::test::RefInstruction& i : tarsus::test::ObjdumpDisassembly(elf))
      if (i.addr >= start && i.addr < end && i.mnemonic == "bl" && i.operands.find("<" + callee + ">") != std::string::npos)
        return i.addr + U64(i.length);
    ADD_FAILURE() << caller << " calls no " << callee;
    return 0;
  }
  static U64 Sp()
  {
    U64 sp = 0;
    CDevice::Instance()->ReadReg(13, &sp);
    return sp;
  }
};

TEST_P(ReturningStepSession, F10AndShiftF11EndInTheCaller)
{
  TARSUS_REQUIRE_FIRMWARE();
  const std::string elf = Firmware(GetParam().firmware);
  const U32 fibLine = U32(OsLineOf("steps/returns.c", "int fib(int n)"));
  const U32 sumCall = U32(OsLineOf("steps/returns.c", "g_sum = sum_va("));
  const int loopLine = OsLineOf("steps/returns.c", "for (int i = 0; i < count; i++)");
  LoadProject(QString::fromStdString(elf));
  QStringList out = Run({"Debug.Start", "#wait halted", QString("Break.SetOnSrc returns.c:%1").arg(loopLine),
                         "Debug.Continue", "#wait halted", "Break.ClearAll"});
  ASSERT_EQ(m_driverResult, 0) << out.join('\n').toStdString();
  ASSERT_EQ(Here().line, U32(loopLine)) << Here();
  out = Press(Qt::Key_F10, Qt::NoModifier);
  ASSERT_EQ(m_driverResult, 0) << "F10 on the loop's line did not end\n" << out.join('\n').toStdString();
  EXPECT_EQ(Here().pc, AfterCall(elf, "main", "sum_va")) << Here();
  EXPECT_EQ(Here().line, sumCall) << Here();

  // Halted at fib's first instruction until the frame is one fib called:
  // its SP lies below that of the frames main calls.
  out = Run({QString("Break.SetOnSrc returns.c:%1").arg(fibLine), "Debug.Continue", "#wait halted"});
  ASSERT_EQ(m_driverResult, 0) << out.join('\n').toStdString();
  const U64 outer = Sp();
  for (int hit = 0; hit < 30 && Sp() >= outer; ++hit) {
    out = Run({"Debug.Continue", "#wait halted"});
    ASSERT_EQ(m_driverResult, 0) << out.join('\n').toStdString();
  }
  ASSERT_LT(Sp(), outer) << "no frame called by fib within 30 calls";
  ASSERT_EQ(Here().line, fibLine) << Here();
  // At the first instruction the frame's CFA is its SP: the caller's SP after the return.
  const U64 frameCfa = Sp();
  out = Run({"Break.ClearAll"});
  out = Press(Qt::Key_F11, Qt::ShiftModifier);
  ASSERT_EQ(m_driverResult, 0) << "Shift+F11 in a recursive frame did not end\n" << out.join('\n').toStdString();
  EXPECT_EQ(Here().pc, AfterCall(elf, "fib", "fib")) << Here();
  EXPECT_EQ(Sp(), frameCfa);
  EXPECT_EQ(Here().line, fibLine) << Here();
}

INSTANTIATE_TEST_SUITE_P(Builds, ReturningStepSession,
                         testing::Values(OsCase{"returns_m4_O2_d5", "", "", "", 0},
                                         OsCase{"returns_m7_O2_d5", "", "", "", 0}),
                         [](const testing::TestParamInfo<OsCase>& info) { return std::string(info.param.firmware); });

}  // namespace
