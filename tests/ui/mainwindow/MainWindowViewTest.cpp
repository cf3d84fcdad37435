// The Trace and View commands typed into the console on the simulated
// "MPS2-AN386" halted at main: each line's console output, the jobs it ran,
// the tracepoint list it left and the window it took the user to.
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"
#include "tests/support/Missing.h"

#include "core/ui/BacktracePosition.h"
#include "tests/support/CrossTools.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/QemuRunner.h"
#include "tests/support/ToolRunner.h"
#include "ui/breakpoints/BreakpointWindow.h"
#include "ui/data/MemoryWindow.h"
#include "ui/data/RegisterWindow.h"
#include "ui/data/RegistersDataModel.h"
#include "ui/framework/DockWindow.h"
#include "ui/graphs/MemoryUsageWindow.h"
#include "ui/graphs/model/MemoryMap.h"
#include "ui/source/DisassemblyWindow.h"
#include "ui/source/SourceWindow.h"
#include "ui/trace/CallGraphWindow.h"
#include "ui/trace/InstrTraceWindow.h"

#include <QApplication>
#include <QDialog>
#include <QFile>

#include <set>
#include <string>
#include <utility>

namespace {

struct ViewTestTracepoint {
  U64 address;
  int operation;
  int state;
  bool operator==(const ViewTestTracepoint& o) const
  {
    return address == o.address && operation == o.operation && state == o.state;
  }
};

std::ostream& operator<<(std::ostream& os, const ViewTestTracepoint& t)
{
  return os << "{0x" << std::hex << t.address << std::dec << ", op " << t.operation << ", state " << t.state << "}";
}

class MainWindowView : public TypedConsoleSession {
protected:
  struct ViewLineCase {
    QString line;
    QStringList shown;       // the console's lines after the echo
    std::vector<U32> jobs;   // each must have run
    std::vector<U32> absent; // none of these may have run
  };

  // Each line's echo is its first console line; the rest must equal shown.
  void RunViewLine(const ViewLineCase& c)
  {
    Mark();
    TakeJobs();
    Type(c.line);
    QStringList lines = NewLines();
    ASSERT_FALSE(lines.isEmpty()) << c.line.toStdString();
    // The echo, not "Command disabled".
    EXPECT_TRUE(lines.first().startsWith(c.line.section(' ', 0, 0))) << lines.first().toStdString();
    lines.removeFirst();
    EXPECT_EQ(lines.join('\n').toStdString(), c.shown.join('\n').toStdString()) << c.line.toStdString();
    const std::vector<U32> jobs = TakeJobs();
    for (U32 type : c.jobs)
      EXPECT_GE(Count(jobs, type), 1) << c.line.toStdString() << ": job " << type;
    for (U32 type : c.absent)
      EXPECT_EQ(Count(jobs, type), 0) << c.line.toStdString() << ": job " << type;
  }

  static std::vector<ViewTestTracepoint> Tracepoints()
  {
    std::vector<ViewTestTracepoint> list;
    for (const TracepointRecord& r : CBreakpointWindow::Instance()->GetTracepoints())
      list.push_back({r.Addr, int(r.Operation), int(r.State)});
    return list;
  }

  // What the first show opens is dismissed; the windows follow the target
  // as a user sees them.
  static void ShowMainWindow()
  {
    CMainWindow* window = CMainWindow::Instance();
    ModalAnswer<QDialog> dismiss([](QDialog* dialog) { dialog->reject(); });
    window->show();
    for (int round = 0; round < 30000 && !window->IsFirstShowDone(); ++round)
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(window->IsFirstShowDone());
  }

  static CMemoryWindow* MemoryWindow() { return CMainWindow::Instance()->GetMemoryWindows().value(0); }
};

// The state table row by row: none, on, disabled; each line's status, jobs
// and the list the engine reports afterwards.
TEST_F(MainWindowView, TracepointStatesRowByRow)
{
  StartHalted();
  const U32 idle = Symbol("idle_step");
  const U32 main = Symbol("main");
  const QString idleHex = QString::number(idle, 16);
  // A tracepoint set by symbol is found by its source line.
  const auto places = tarsus::test::Addr2line(Elf(), {idle});
  ASSERT_EQ(places.size(), 1u);
  const QString idleLine = QString("main.c:%1").arg(places[0][0].line);

  const std::vector<U32> set = {JT_SET_TPS};
  const std::vector<U32> cleared = {JT_CLEAR_TPS};
  const std::vector<U32> none = {JT_SET_TPS, JT_CLEAR_TPS, JT_CLEAR_ALL_TPS};
  const int on = BP_STATE_ON;
  const int disabled = BP_STATE_DISABLED;
  struct Row {
    ViewLineCase line;
    std::vector<ViewTestTracepoint> after;
  };
  const std::vector<Row> rows = {
    // Not in the list.
    {{"Trace.ClearPoint idle_step", {"Trace.ClearPoint (\"idle_step\"): Tracepoint not set"}, {}, none}, {}},
    {{"Trace.EnablePoint idle_step", {"Trace.EnablePoint (\"idle_step\"): Tracepoint already set"}, {}, none}, {}},
    {{"Trace.DisablePoint idle_step", {"Trace.DisablePoint (\"idle_step\"): Tracepoint not set"}, {}, none}, {}},
    {{"Trace.SetPoint TP_OP_START idle_step", {}, set, {}}, {{idle, TP_OP_START, on}}},
    // On.
    {{"Trace.SetPoint TP_OP_STOP idle_step", {"Trace.SetPoint (TP_OP_STOP, \"idle_step\"): Tracepoint already set"}, {},
      none},
     {{idle, TP_OP_START, on}}},
    {{"Trace.EnablePoint idle_step", {"Trace.EnablePoint (\"idle_step\"): Tracepoint already set"}, {}, none},
     {{idle, TP_OP_START, on}}},
    {{"Trace.DisablePoint idle_step", {}, set, {}}, {{idle, TP_OP_START, disabled}}},
    // Disabled.
    {{"Trace.SetPoint TP_OP_START " + idleHex,
      {"Trace.SetPoint (TP_OP_START, \"" + idleHex + "\"): Tracepoint already set"}, {}, none},
     {{idle, TP_OP_START, disabled}}},
    {{"Trace.DisablePoint idle_step", {"Trace.DisablePoint (\"idle_step\"): Tracepoint not set"}, {}, none},
     {{idle, TP_OP_START, disabled}}},
    {{"Trace.EnablePoint idle_step", {}, set, {}}, {{idle, TP_OP_START, on}}},
    {{"Trace.DisablePoint " + idleHex, {}, set, {}}, {{idle, TP_OP_START, disabled}}},
    {{"Trace.ClearPoint " + idleLine, {}, cleared, {}}, {}},
    // A stop, named in lower case; then the line of one set by symbol.
    {{"Trace.SetPoint tp_op_stop main", {}, set, {}}, {{main, TP_OP_STOP, on}}},
    {{"Trace.SetPoint TP_OP_START idle_step", {}, set, {}}, {{main, TP_OP_STOP, on}, {idle, TP_OP_START, on}}},
    {{"Trace.ClearPoint " + idleLine, {}, cleared, {}}, {{main, TP_OP_STOP, on}}},
    // Locations and operations that name nothing schedule nothing.
    {{"Trace.SetPoint TP_OP_START no_such_symbol",
      {"Trace.SetPoint (TP_OP_START, \"no_such_symbol\"): invalid parameter: no_such_symbol"}, {}, none},
     {{main, TP_OP_STOP, on}}},
    {{"Trace.SetPoint TP_OP_NONE idle_step",
      {"Trace.SetPoint (TP_OP_NONE, \"idle_step\"): invalid parameter: TP_OP_NONE"}, {}, none},
     {{main, TP_OP_STOP, on}}},
    {{"Trace.SetPoint 7 idle_step", {"Trace.SetPoint (7, \"idle_step\"): invalid parameter: 7"}, {}, none},
     {{main, TP_OP_STOP, on}}},
    {{"Trace.ClearPoint", {"Trace.ClearPoint(): wrong parameter count"}, {}, none}, {{main, TP_OP_STOP, on}}},
    {{"Trace.ClearAllPoints", {}, {JT_CLEAR_ALL_TPS}, {}}, {}},
  };
  for (const Row& row : rows) {
    RunViewLine(row.line);
    EXPECT_EQ(Tracepoints(), row.after) << row.line.line.toStdString();
  }
}

// A script's call returns after its job has run, whatever the result.
TEST_F(MainWindowView, ScriptTracepointCallsWaitForTheirJobs)
{
  StartHalted();
  const U32 idle = Symbol("idle_step");
  ASSERT_EQ(KScript::Parse("int OnProjectLoad(void) { return 0; }\n"
                           "int SetIt(void) { return Trace.SetPoint(TP_OP_STOP, \"idle_step\"); }\n"
                           "int BadOp(void) { return Trace.SetPoint(5, \"idle_step\"); }\n"
                           "int ClearAll(void) { return Trace.ClearAllPoints(); }\n"),
            0);
  EXPECT_EQ(PerformCommand(kScriptExec, "SetIt"), 0);
  EXPECT_EQ(Tracepoints(), (std::vector<ViewTestTracepoint>{{idle, TP_OP_STOP, BP_STATE_ON}}));
  EXPECT_EQ(PerformCommand(kScriptExec, "BadOp"), 0);
  EXPECT_EQ(Tracepoints().size(), 1u);
  EXPECT_EQ(PerformCommand(kScriptExec, "ClearAll"), 0);
  EXPECT_TRUE(Tracepoints().empty());
}

// Where View.Data, View.Memory and View.MemoryMap take the user: the memory
// window's shown address and selection, the register window's current
// register, the memory usage window's range and region.
TEST_F(MainWindowView, DataLocations)
{
  StartHalted();
  CMemoryWindow* memory = MemoryWindow();
  ASSERT_NE(memory, nullptr);
  CRegisterWindow* registers = CMainWindow::Instance()->GetRegisterWindows().value(0);
  ASSERT_NE(registers, nullptr);
  const U32 gInt = Symbol("g_int");
  const U32 gArray = Symbol("g_array");
  const U32 gTick = Symbol("g_tick");
  struct DataCase {
    ViewLineCase line;
    U64 shown;
    U64 selStart;
    U64 selSize;
  };
  const std::vector<DataCase> cases = {
    {{"View.Data 0x20000000,16", {}, {}, {}}, 0x20000000, 0x20000000, 16},
    // From the start up to, not including, the end.
    {{"View.Data 20000100-20000140", {}, {}, {}}, 0x20000100, 0x20000100, 0x40},
    // A pointer shows what it points to, with the pointer's size.
    {{"View.Data g_pint", {}, {}, {}}, gInt, gInt, 4},
    {{"View.Data g_array", {}, {}, {}}, gArray, gArray, 40},
    // An address is a constant location.
    {{"View.Data &g_tick", {}, {}, {}}, gTick, gTick, 4},
    {{"View.Data no_such_thing", {"View.Data (\"no_such_thing\"): could not resolve the memory location of this symbol"}, {},
      {}},
     gTick, gTick, 4},
    // Size 0 scrolls and keeps the selection.
    {{"View.Memory 20000200 0", {}, {}, {}}, 0x20000200, gTick, 4},
    {{"View.Memory xyz", {"View.Memory (xyz): invalid parameter"}, {}, {}}, 0x20000200, gTick, 4},
  };
  for (const DataCase& c : cases) {
    RunViewLine(c.line);
    EXPECT_EQ(memory->GetShownAddress(), c.shown) << c.line.line.toStdString();
    EXPECT_EQ(memory->GetSelectionStart(), c.selStart) << c.line.line.toStdString();
    EXPECT_EQ(memory->GetSelectionSize(), c.selSize) << c.line.line.toStdString();
  }
  // The pointee is the pointer's value as gdb prints it from the program.
  const std::string printed = tarsus::test::GdbBatch(Elf(), {"print/x (unsigned int)g_pint"});
  EXPECT_NE(printed.find("= 0x" + QString::number(gInt, 16).toStdString()), std::string::npos) << printed;

  // A register name that is no symbol: the first register window that lists it.
  RunViewLine({"View.Data sp", {}, {}, {}});
  const auto currentRegister = [registers] {
    const CRegisterItem* item = CRegistersDataModel::ItemOf(registers->MapToSource(registers->GetCurrentIndex(0)));
    return item ? item->Name : QString();
  };
  EXPECT_EQ(currentRegister(), "SP");
  RunViewLine({"View.Data R14", {}, {}, {}});
  EXPECT_EQ(currentRegister(), "LR");

  // The memory map: segments of flash and RAM.
  MemMap_ClearSegments();
  Type("Target.AddMemorySegment (FLASH, 0x00000000, 0x400000)");
  Type("Target.AddMemorySegment (RAM, 0x20000000, 0x400000)");
  CMemoryUsageWindow* usage = CMemoryUsageWindow::Instance();
  RunViewLine({"View.MemoryMap g_tick", {}, {}, {}});
  EXPECT_EQ(usage->GetSelectedRegion().Addr, 0x20000000u);
  EXPECT_EQ(usage->GetViewStart(), gTick - 16u);
  EXPECT_EQ(usage->GetViewLength(), 32u);
  RunViewLine({"View.MemoryMap 10", {}, {}, {}});
  EXPECT_EQ(usage->GetSelectedRegion().Addr, 0u);
  RunViewLine({"View.MemoryMap r0", {"View.MemoryMap (\"r0\"): could not resolve the memory location of this symbol"}, {}, {}});
  // Inside the last region is contained; past its end is not.
  RunViewLine({"View.MemoryMap 203FFFFF", {}, {}, {}});
  EXPECT_EQ(usage->GetSelectedRegion().Addr, 0x20000000u);
  RunViewLine({"View.MemoryMap 20400000", {"View.MemoryMap (\"20400000\"): not contained in memory map"}, {}, {}});
  MemMap_ClearSegments();
}

// Open, the memory usage window takes the program's sections and symbols
// when a program opens; View.MemoryMap then selects the finest region there.
TEST_F(MainWindowView, MemoryUsageTakesTheProgram)
{
  ShowMainWindow();
  CMainWindow::Instance()->ShowWindow(CMemoryUsageWindow::Instance());
  Prepare();
  std::set<std::pair<uint64_t, uint64_t>> sections;
  for (const tarsus::test::RefSection& s : tarsus::test::ReadelfSections(Elf())) {
    if (s.size && s.flags.find_first_of("AX") != std::string::npos)
      sections.insert({s.addr, s.size});
  }
  EXPECT_EQ(MemMap_GetRegionCount(REGION_TYPE_SECTION), int(sections.size()));
  EXPECT_GT(MemMap_GetRegionCount(REGION_TYPE_SYMBOL), 0);
  CMemoryUsageWindow* usage = CMemoryUsageWindow::Instance();
  RunViewLine({"View.MemoryMap g_tick", {}, {}, {}});
  EXPECT_EQ(usage->GetSelectionType(), REGION_TYPE_SYMBOL);
  EXPECT_EQ(usage->GetSelectedRegion().Addr, Symbol("g_tick"));
}

// Where the code commands take the user: the disassembly window's row, the
// call graph's function, the instruction trace's position.
TEST_F(MainWindowView, CodeLocations)
{
  // Shown, the windows are wired to each other and the disassembly window
  // builds its rows.
  ShowMainWindow();
  // Hidden, the window builds no rows at the halt; View.PC only shows it.
  CDisassemblyWindow* disassembly = CDisassemblyWindow::Instance();
  disassembly->GetDock()->hide();
  StartHalted();
  ASSERT_TRUE(disassembly->IsEmpty());
  const U64 before = CDisassemblyWindow::GetShownAddress();
  RunViewLine({"View.PC", {}, {}, {}});
  EXPECT_EQ(CDisassemblyWindow::GetShownAddress(), before);
  EXPECT_FALSE(disassembly->GetDock()->isHidden());
  const U32 idle = Symbol("idle_step");
  RunViewLine({"View.Disassembly idle_step", {}, {}, {}});
  EXPECT_EQ(CDisassemblyWindow::GetShownAddress(), idle);
  // A register's current value.
  RunViewLine({"View.Disassembly pc", {}, {}, {}});
  EXPECT_EQ(CDisassemblyWindow::GetShownAddress(), Pc());
  RunViewLine({"View.Disassembly no_such_thing", {"View.Disassembly (\"no_such_thing\"): invalid parameter"}, {}, {}});
  EXPECT_EQ(CDisassemblyWindow::GetShownAddress(), Pc());
  RunViewLine({"View.Disassembly idle_step", {}, {}, {}});
  RunViewLine({"View.PC", {}, {}, {}});
  EXPECT_EQ(CDisassemblyWindow::GetShownAddress(), Pc());
  ASSERT_FALSE(disassembly->IsEmpty());
  const int pcRow = disassembly->Rows().FindRowOfAddr(Pc());
  ASSERT_GE(pcRow, 0);
  EXPECT_EQ(disassembly->Rows().SelectedRow, pcRow);

  RunViewLine({"View.CallGraph idle_step", {}, {}, {}});
  EXPECT_EQ(CCallGraphWindow::Instance()->GetFunction(), "idle_step");
  RunViewLine({"View.CallGraph " + QString::number(idle + 4, 16), {}, {}, {}});
  EXPECT_EQ(CCallGraphWindow::Instance()->GetFunction(), "idle_step");
  RunViewLine({"View.CallGraph no_such_thing", {"View.CallGraph (\"no_such_thing\"): invalid parameter"}, {}, {}});

  RunViewLine({"View.InstTrace 0x10", {}, {}, {}});
  EXPECT_EQ(GetBacktraceIndex(), 16);
  RunViewLine({"View.InstTrace ten", {"View.InstTrace (ten): not a number"}, {}, {}});
  EXPECT_EQ(GetBacktraceIndex(), 16);
}

// View.Source, View.Line and View.PCLine: the source window's current file
// and cursor line, against addr2line and the program's own source.
TEST_F(MainWindowView, SourceLocations)
{
  ShowMainWindow();
  StartHalted();
  CSourceWindow* source = CMainWindow::Instance()->GetSourceWindow();
  ASSERT_NE(source, nullptr);
  const U32 idle = Symbol("idle_step");
  const auto places = tarsus::test::Addr2line(Elf(), {idle, Pc()});
  ASSERT_EQ(places.size(), 2u);
  const unsigned idleLine = places[0][0].line;
  const unsigned pcLine = places[1][0].line;
  // The document's lines: the file's, with or without the empty one after the last line end.
  Type("View.Source main.c:1");
  const unsigned mainLines = source->GetActiveFile().GetDocLineCount();
  QFile file(QString::fromStdString(places[0][0].file));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const unsigned fileLines = static_cast<unsigned>(file.readAll().count('\n'));
  EXPECT_TRUE(mainLines == fileLines || mainLines == fileLines + 1) << mainLines << " " << fileLines;
  struct SourceCase {
    ViewLineCase line;
    unsigned lineShown;  // 0: the cursor stays
  };
  const std::vector<SourceCase> cases = {
    {{"View.Source main.c:12", {}, {}, {}}, 12},
    // An address: the line of its code.
    {{"View.Source " + QString::number(idle, 16), {}, {}, {}}, idleLine},
    // A global variable's name: its declaration.
    {{"View.Source g_loop_count", {}, {}, {}}, 22},
    {{"View.Source no_such_thing", {"View.Source (\"no_such_thing\"): no source info"}, {}, {}}, 22},
    {{"View.Line 0", {}, {}, {}}, 1},
    {{"View.Line 30", {}, {}, {}}, 30},
    {{"View.Line 99999", {}, {}, {}}, mainLines - 1},
    {{"View.Line x", {"View.Line (x): not a number"}, {}, {}}, mainLines - 1},
    {{"View.PCLine", {}, {}, {}}, pcLine},
  };
  for (const SourceCase& c : cases) {
    RunViewLine(c.line);
    EXPECT_TRUE(source->GetActiveFile().path.endsWith("/main.c")) << c.line.line.toStdString();
    EXPECT_TRUE(source->GetStatusText().startsWith(QString("Ln %1 ").arg(c.lineShown)))
      << c.line.line.toStdString() << ": " << source->GetStatusText().toStdString();
  }
}

// A source line inside an inline expansion names the expansion, as
// addr2line's innermost function of that line's instruction.
TEST_F(MainWindowView, CallGraphOfALineInAnInlineExpansion)
{
  const std::string elf = tarsus::test::FirmwareDir() + "/demo_O2_d5.elf";
  Type(QString("File.Open %1").arg(QString::fromStdString(elf)));
  // mix32's multiplication, inlined into ct_leaf.
  const std::vector<tarsus::test::RefInstruction> code = tarsus::test::ObjdumpDisassembly(elf);
  U64 mul = 0;
  for (const auto& i : code)
    if (i.mnemonic == "mul.w" && tarsus::test::Addr2line(elf, {i.addr}, true)[0][0].function == "mix32")
      mul = i.addr;
  ASSERT_NE(mul, 0u);
  const auto places = tarsus::test::Addr2line(elf, {mul}, true);
  ASSERT_GE(places[0].size(), 2u) << "inlined";
  const QString line = QString("inline.h:%1").arg(places[0][0].line);
  // The expansion, not the function it lies in; with its scope, as mix32 is
  // inlined in several places.
  const QString expansion = "::" + QString::fromStdString(places[0][0].function);
  RunViewLine({"View.CallGraph " + line, {}, {}, {}});
  EXPECT_TRUE(CCallGraphWindow::Instance()->GetFunction().endsWith(expansion))
    << CCallGraphWindow::Instance()->GetFunction().toStdString();
  RunViewLine({"View.CallGraph 0x" + QString::number(mul, 16), {}, {}, {}});
  EXPECT_TRUE(CCallGraphWindow::Instance()->GetFunction().endsWith(expansion))
    << CCallGraphWindow::Instance()->GetFunction().toStdString();
  ElfApi::Close();
}

// Halted at idle_step here and on QEMU at its address: View.Disassembly
// of the program counter's name selects the row of gdb's $pc.
TEST_F(MainWindowView, DisassemblyOfThePcIsTheRowOfGdbsPc)
{
  TARSUS_REQUIRE_QEMU_AND_GDB();
  ShowMainWindow();
  StartHalted();
  Type("Break.Set idle_step");
  Type("Debug.Continue");
  WaitUntil([] { return CDevice::Instance()->Halted.load(); });
  const std::string out = tarsus::test::GdbOnQemu(Elf(), {"break *idle_step", "continue", "echo @@\\n", "p/x $pc"});
  const size_t marked = out.find("@@");
  ASSERT_NE(marked, std::string::npos) << out;
  const size_t value = out.find("= 0x", marked);
  ASSERT_NE(value, std::string::npos) << out;
  const U64 gdbPc = std::stoull(out.substr(value + 2), nullptr, 16);
  ASSERT_EQ(Pc(), gdbPc) << out;

  CDisassemblyWindow* disassembly = CDisassemblyWindow::Instance();
  RunViewLine({"View.Disassembly main", {}, {}, {}});
  RunViewLine({"View.Disassembly PC", {}, {}, {}});
  const int row = disassembly->Rows().FindRowOfAddr(static_cast<U32>(gdbPc));
  ASSERT_GE(row, 0);
  EXPECT_EQ(disassembly->Rows().SelectedRow, row);
  EXPECT_EQ(CDisassemblyWindow::GetShownAddress(), gdbPc);
}

}  // namespace
