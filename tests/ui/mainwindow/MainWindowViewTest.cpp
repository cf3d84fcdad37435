// The Trace and View commands typed into the console on the simulated
// "MPS2-AN386" halted at main: each line's console output, the jobs it ran,
// the tracepoint list it left and the window it took the user to.
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"

#include "ui/breakpoints/BreakpointWindow.h"
#include "ui/data/MemoryWindow.h"
#include "ui/data/RegisterWindow.h"
#include "ui/graphs/MemoryMap.h"
#include "ui/graphs/MemoryUsageWindow.h"
#include "ui/source/DisassemblyWindow.h"
#include "ui/trace/CallGraphWindow.h"
#include "ui/trace/InstrTraceWindow.h"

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
      list.push_back({r.address, int(r.operation), int(r.state)});
    return list;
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

}  // namespace
