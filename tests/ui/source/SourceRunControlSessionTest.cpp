// Run control from the source window of the real main window on the
// simulated "MPS2-AN386", through the console test driver with "#jobs on":
// each stop compared with gdb-multiarch doing the same on qemu-system-arm
// (next, stepi and finish, info line), with nm and with objdump; the job
// types each command made; break on change on a global and a register local.
#include "commands/ActionLinking.h"
#include "tests/support/Missing.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "device/DeviceEventListener.h"
#include "tests/support/CrossTools.h"
#include "tests/support/QemuRunner.h"
#include "tests/support/TestRegex.h"
#include "tests/support/ToolRunner.h"
#include "tests/ui/mainwindow/DriverSessionFixture.h"
#include "ui/breakpoints/BreakpointWindow.h"
#include "ui/source/SourceEditor.h"
#include "ui/source/SourceWindow.h"
#include "values/Expression.h"
#include "values/Symbol.h"

#include <QAction>

#include <cstdio>

namespace {

constexpr int kRcsStoreLine = 42;  // idle_step: g_tick++
constexpr int kRcsCallLine = 55;   // main: idle_step();

// The about-to-step events, by the id the next job was to get.
class RcsStepListener : public CDeviceEventListener {
public:
  void OnDeviceAboutToStep() override { nextIds.push_back(CDevice::Instance()->NextJobId()); }
  std::vector<U64> nextIds;
};

// gdb's PC after the commands on QEMU; 0 when it printed none.
U64 RcsGdbPc(const std::string& elf, std::vector<std::string> commands)
{
  commands.push_back("printf \"@@pc %#010x\\n\", $pc");
  const std::string out = tarsus::test::GdbOnQemu(elf, commands);
  for (const std::string& line : tarsus::test::TextLines(out))
    if (line.rfind("@@pc ", 0) == 0)
      return std::stoull(line.substr(5), nullptr, 16);
  ADD_FAILURE() << out;
  return 0;
}

// gdb's first address of a line ("info line"); 0 when none.
U64 RcsGdbLineStart(const std::string& elf, const std::string& place)
{
  const std::string out = tarsus::test::GdbBatch(elf, {"info line " + place});
  tarsus::test::RegexMatch m;
  if (tarsus::test::Regex(R"(starts at address (0x[0-9a-f]+))").Search(out, &m))
    return std::stoull(m[1], nullptr, 16);
  ADD_FAILURE() << out;
  return 0;
}

// objdump's instruction after the one at the address; 0 when none.
U64 RcsNextInstruction(const std::string& elf, U64 addr)
{
  const auto code = tarsus::test::ObjdumpDisassembly(elf);
  for (size_t i = 0; i + 1 < code.size(); ++i)
    if (code[i].addr == addr)
      return code[i + 1].addr;
  ADD_FAILURE() << "no instruction at " << std::hex << addr;
  return 0;
}

U64 RcsNm(const std::string& elf, const std::string& name)
{
  const std::string text = tarsus::test::NmAddressText(elf, name);
  EXPECT_FALSE(text.empty()) << name;
  return text.empty() ? 0 : std::stoull(text, nullptr, 16);
}

class SourceRunControlSession : public DriverSession {
protected:
  void SetUp() override
  {
    DriverSession::SetUp();
    // A halt brings the source window to the PC while it shows.
    m_window->resize(1000, 900);
    m_window->show();
    // What the first show opens (the wizard, answered with Escape) comes
    // before the case's project.
    Run({});
    // What the source window's handlers hand to the commands they run, as
    // the main window hears them before their handlers.
    m_watch = QObject::connect(m_window, &CWindow::ActionTriggered, [this](QAction* action) {
      const int command = GetCommandIndex(action);
      if (command == kDebugRunTo || command == kBreakSetOnSymbol)
        m_ran[command] << GetCommandArgs(command);
    });
  }
  void TearDown() override
  {
    QObject::disconnect(m_watch);
    DriverSession::TearDown();
  }

  CSourceWindow* Source() const { return m_window->GetSourceWindow(); }
  static U64 Pc() { return CDevice::Instance()->ExecState.PC.load(); }

  // Lines run through the driver, then the job types of the one "= JOBS"
  // line of a command between "#jobs on" and "#jobs off".
  QStringList JobsOf(const QString& command)
  {
    // Steps from the source are the source window's while it is the active one.
    Source()->SetActive(true);
    const QStringList out = Run({"#jobs on", command, "#jobs off", "#wait halted"});
    EXPECT_EQ(m_driverResult, 0) << out.join('\n').toStdString();
    for (const QString& line : out)
      if (line.startsWith(QLatin1String("= JOBS")))
        return line.split(' ').mid(2);
    ADD_FAILURE() << out.join('\n').toStdString();
    return {};
  }

  // Started on the program and halted at the first address of a main.c line.
  void HaltAtLine(int line)
  {
    const QStringList out = Run({"Debug.Start", "#wait halted", QString("Break.SetOnSrc main.c:%1").arg(line),
                                 "Debug.Continue", "#wait halted"});
    ASSERT_EQ(m_driverResult, 0) << out.join('\n').toStdString();
    ASSERT_EQ(Source()->GetPCLocation().line, U32(line)) << out.join('\n').toStdString();
  }

  QMetaObject::Connection m_watch;
  QHash<int, QList<QStringList>> m_ran;
};

// Halted at main's call of idle_step with the line collapsed: Step Into
// announces the step, then runs the source-level step job, which stops at
// idle_step's first instruction (nm), the engine's deliberate stop before
// gdb's; Step Out stops where gdb's finish does from there; Step Over from
// the call stops where gdb's next does.
TEST_F(SourceRunControlSession, SourceStepsStopWhereGdbStops)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_QEMU_AND_GDB();
  const std::string elf = Elf().toStdString();
  const std::string atCall = "main.c:" + std::to_string(kRcsCallLine);
  LoadProject(Elf());
  HaltAtLine(kRcsCallLine);
  EXPECT_EQ(Pc(), RcsGdbPc(elf, {"break " + atCall, "continue"}));

  RcsStepListener listener;
  QStringList jobs = JobsOf("Debug.StepInto");
  EXPECT_TRUE(jobs.contains("JT_STEP_INTO")) << jobs.join(' ').toStdString();
  EXPECT_FALSE(jobs.contains("JT_STEP_INST")) << jobs.join(' ').toStdString();
  EXPECT_EQ(Pc(), RcsNm(elf, "idle_step"));
  // The event came first: the next job then was the step.
  ASSERT_EQ(listener.nextIds.size(), 1u);
  U32 type = 0;
  CDevice::Instance()->GetJobOutcome(listener.nextIds[0], &type);
  EXPECT_EQ(type, U32(JT_STEP_INTO));

  jobs = JobsOf("Debug.StepOut");

  EXPECT_TRUE(jobs.contains("JT_STEP_OUT")) << jobs.join(' ').toStdString();
  EXPECT_EQ(Pc(), RcsGdbPc(elf, {"break " + atCall, "continue", "stepi", "finish"}));

  Run({"Debug.Continue", "#wait halted"});
  ASSERT_EQ(Source()->GetPCLocation().line, U32(kRcsCallLine));
  jobs = JobsOf("Debug.StepOver");
  EXPECT_TRUE(jobs.contains("JT_STEP_OVER")) << jobs.join(' ').toStdString();
  EXPECT_FALSE(jobs.contains("JT_RUN_TO")) << jobs.join(' ').toStdString();
  EXPECT_EQ(Pc(), RcsGdbPc(elf, {"break " + atCall, "continue", "next"}));
}

// With the PC's line expanded, the PC is on an instruction row: Step Into
// steps one instruction (objdump's next), Step Over on the call's row runs
// to the instruction after it.
TEST_F(SourceRunControlSession, ExpandedLineStepsByInstruction)
{
  TARSUS_REQUIRE_FIRMWARE();
  const std::string elf = Elf().toStdString();
  LoadProject(Elf());
  HaltAtLine(kRcsStoreLine);
  const U64 store = Pc();
  Run({QString("#expand %1").arg(kRcsStoreLine)});
  ASSERT_EQ(m_driverResult, 0);
  QStringList jobs = JobsOf("Debug.StepInto");
  EXPECT_TRUE(jobs.contains("JT_STEP_INST")) << jobs.join(' ').toStdString();
  EXPECT_FALSE(jobs.contains("JT_STEP_INTO")) << jobs.join(' ').toStdString();
  EXPECT_EQ(Pc(), RcsNextInstruction(elf, store));

  const QStringList out = Run({QString("Break.ClearOnSrc main.c:%1").arg(kRcsStoreLine),
                               QString("Break.SetOnSrc main.c:%1").arg(kRcsCallLine), "Debug.Continue",
                               "#wait halted", QString("#expand %1").arg(kRcsCallLine)});
  ASSERT_EQ(m_driverResult, 0) << out.join('\n').toStdString();
  const U64 call = Pc();
  jobs = JobsOf("Debug.StepOver");
  EXPECT_TRUE(jobs.contains("JT_RUN_TO")) << jobs.join(' ').toStdString();
  EXPECT_FALSE(jobs.contains("JT_STEP_OVER")) << jobs.join(' ').toStdString();
  EXPECT_EQ(Pc(), RcsNextInstruction(elf, call));
}

// Run to cursor on line 12 of calltree.c runs Debug.RunTo with the
// document's file number, and the target halts at gdb's first address of
// that line.
TEST_F(SourceRunControlSession, RunToCursorHaltsAtTheLinesFirstAddress)
{
  TARSUS_REQUIRE_FIRMWARE();
  if (!tarsus::test::HaveProgram(tarsus::test::CrossTool("gdb")))
    TARSUS_MISSING() << "gdb-multiarch missing";
  const std::string elf = Elf().toStdString();
  LoadProject(Elf());
  QStringList out = Run({"Debug.Start", "#wait halted"});
  ASSERT_EQ(m_driverResult, 0) << out.join('\n').toStdString();
  QString path;
  for (const QString& p : ElfApi::GetSrcFilePaths())
    if (p.endsWith("/calltree.c"))
      path = p;
  ASSERT_FALSE(path.isEmpty());
  Source()->Open(path);
  CSourceEditor* editor = Source()->GetTextEditor();
  editor->SetCursorTextPos(QPoint(0, editor->GetTextPos(CSrcLoc(editor->GetFileNo(), 12, 0)).y()));
  Source()->UpdateActions();
  ASSERT_TRUE(IsActionAvailable(GetCommandAction(kSrcRunToCursor)));
  EXPECT_EQ(PerformCommand(kSrcRunToCursor), 0);
  out = Run({"#wait halted"});
  ASSERT_EQ(m_driverResult, 0) << out.join('\n').toStdString();
  EXPECT_EQ(m_ran.value(kDebugRunTo),
            QList<QStringList>{{QString("%1: 12: 0").arg(CSrcLoc::FileIdOfPath(path))}});
  EXPECT_EQ(Pc(), RcsGdbLineStart(elf, "calltree.c:12"));
}

// Break on change of g_tick sets a write breakpoint on it through
// Break.SetOnSymbol, and the target halts right after idle_step's store.
TEST_F(SourceRunControlSession, BreakOnChangeHaltsAfterTheStore)
{
  TARSUS_REQUIRE_FIRMWARE();
  const std::string elf = Elf().toStdString();
  LoadProject(Elf());
  QStringList out = Run({"Debug.Start", "#wait halted", "Break.OnChange g_tick"});
  ASSERT_EQ(m_driverResult, 0) << out.join('\n').toStdString();
  const QStringList wanted = {"g_tick", "AT_WRITE_ONLY", "AW_ANY", "0x0", "0xFFFFFFFF"};
  EXPECT_EQ(m_ran.value(kBreakSetOnSymbol), QList<QStringList>{wanted});
  const QList<DataBreakpointRecord> set = CBreakpointWindow::Instance()->GetDataBreakpoints({"g_tick"});
  ASSERT_EQ(set.size(), 1);
  EXPECT_EQ(U64(set[0].Addr), RcsNm(elf, "g_tick"));

  out = Run({"Debug.Continue", "#wait halted"});
  ASSERT_EQ(m_driverResult, 0) << out.join('\n').toStdString();
  // idle_step's first store is g_tick's.
  const U64 idleStep = RcsNm(elf, "idle_step");
  U64 store = 0;
  for (const tarsus::test::RefInstruction& i : tarsus::test::ObjdumpDisassembly(elf))
    if (!store && i.addr >= idleStep && i.mnemonic.rfind("str", 0) == 0)
      store = i.addr;
  ASSERT_NE(store, 0u);
  EXPECT_EQ(Pc(), RcsNextInstruction(elf, store)) << out.join('\n').toStdString();
}

// On the optimised program a parameter that lives in a register at its
// function's entry (gdb's "info scope") has no memory to watch: the status
// names it and no data breakpoint is set.
TEST_F(SourceRunControlSession, BreakOnChangeOfARegisterLocalIsRefused)
{
  TARSUS_REQUIRE_FIRMWARE();
  if (!tarsus::test::HaveProgram(tarsus::test::CrossTool("gdb")))
    TARSUS_MISSING() << "gdb-multiarch missing";
  const std::string elf = Firmware("demo_mps2_soft_O2_d5");
  const U64 entry = RcsNm(elf, "factorial");
  const std::string scope = tarsus::test::GdbBatch(elf, {"info scope factorial"});
  char range[64];
  std::snprintf(range, sizeof range, "Range %#llx-", static_cast<unsigned long long>(entry));
  const size_t at = scope.find("Symbol n ");
  ASSERT_NE(at, std::string::npos) << scope;
  const std::string first = tarsus::test::TextLines(scope.substr(at)).at(1);
  ASSERT_NE(first.find(range), std::string::npos) << scope;
  ASSERT_NE(first.find("a variable in $r"), std::string::npos) << scope;

  LoadProject(QString::fromStdString(elf));
  QStringList out = Run({"Debug.Start", "#wait halted", "Debug.RunTo factorial", "#wait halted", "#unwind"});
  ASSERT_EQ(m_driverResult, 0) << out.join('\n').toStdString();
  ASSERT_EQ(Pc(), entry);
  // The store's locals follow the PC as the windows that show a frame's
  // locals set them; then n is known there, in a register.
  ElfApi::SetScopeAddr(static_cast<U32>(Pc()));
  const CSymbol n = EvaluateExpression("n", CSrcLoc());
  EXPECT_NE(n.GetHandle(), 0u);
  EXPECT_GT(n.GetLocation().count, 0u);
  out = Run({"Break.OnChange n"});
  EXPECT_TRUE(out.filter("could not resolve the memory location of this symbol n").size() == 1)
      << out.join('\n').toStdString();
  EXPECT_TRUE(m_ran.value(kBreakSetOnSymbol).isEmpty());
  EXPECT_TRUE(CBreakpointWindow::Instance()->GetDataBreakpoints({"n"}).isEmpty());
}

}  // namespace
