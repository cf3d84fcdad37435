// The timeline window in a debug session on the simulated "MPS2-AN386" with
// the trace buffer, against qemu-system-arm run under gdb-multiarch through
// the same halts: main, then main.c:27, where ct_root has returned. The
// blocks per function and level are a shadow stack over QEMU's execution
// log of the traced stretch, ct_root's text counts that log, the first tick
// shows the halted PC alone, and the next halt clears and refeeds.
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"
#include "tests/support/Missing.h"

#include "commands/SysVars.h"
#include "core/NumberText.h"
#include "core/PrefValues.h"
#include "core/TraceStore.h"
#include "core/Units.h"
#include "device/TimelineStore.h"
#include "tests/support/QemuRunner.h"
#include "tests/support/ShadowStack.h"
#include "tests/support/ToolRunner.h"
#include "ui/trace/InstrTraceWindow.h"
#include "ui/trace/TimelineWindow.h"

#include <algorithm>
#include <cstdio>

namespace tarsus::test::timeline_session {

std::string Hex(uint32_t value)
{
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

class TimelineSession : public TypedConsoleSession {
protected:
  void TearDown() override
  {
    TypedConsoleSession::TearDown();
    SysVarSetValue(GetSysVar(VAR_TRACE_SOURCE), 0, false);
  }


  static CTimelineWindow* Window() { return CTimelineWindow::Instance(); }

  // The trace buffer, the timeline shown, the program opened and halted at main.
  void StartTraced()
  {
    ShowMainWindow();
    CMainWindow::Instance()->resize(1200, 900);
    Type("Project.SetTraceSource (\"Trace Buffer\")");
    Type("Window.Show \"Timeline\"");
    Prepare();
    Type("Debug.Start");
    WaitUntil([] {
      CDevice* d = CDevice::Instance();
      return d->Connected && d->Halted && !d->IsJobScheduled(JT_ANY);
    });
    ASSERT_TRUE(CDevice::Instance()->TraceStarted) << NewLines().join('\n').toStdString();
    WaitForFeeding();
  }

  static void WaitForFeeding()
  {
    WaitUntil([] {
      return !Window()->IsWorkPending() && !CInstrTraceWindow::Instance()->IsReadPending() &&
             CDevice::Instance()->FindUnfinishedJob(JT_READ_SIMPLE_TRACE, nullptr) < 0;
    });
  }

  void ContinueToHalt()
  {
    Type("Debug.Continue");
    WaitUntil([] { return CDevice::Instance()->Halted.load() && !CDevice::Instance()->IsJobScheduled(JT_ANY); });
    ASSERT_TRUE(CDevice::Instance()->Halted);
    WaitForFeeding();
  }

  // Blocks per (function start, level) as the window holds them.
  static LevelCounts WindowLevels()
  {
    LevelCounts counts;
    for (U32 level = 0; level < TimelineBlocks::LevelsInUse(); ++level) {
      TimelineBlock b;
      for (U32 i = 0; TimelineBlocks::Get(level, i, &b); ++i) {
        const TIMELINE_FUNCTION* f = TimelineStore_GetFunction(b.function);
        ++counts[{f ? f->start : 0xFFFFFFFF, level}];
      }
    }
    return counts;
  }
};

TEST_F(TimelineSession, BlocksAreQemusCallLevels)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_QEMU_AND_GDB();
  const std::string elf = Elf();
  StartTraced();
  CTimelineWindow* window = Window();

  struct Seen {
    U64 fed;
    U32 levels;
  };
  std::vector<Seen> seen;
  QObject::connect(window, &CWindow::ContentChanged, window,
                   [&] { seen.push_back({window->GetFedCount(), TimelineBlocks::LevelsInUse()}); });
  Type("Break.SetOnSrc main.c:27");
  ContinueToHalt();
  const U32 halt = U32(CDevice::Instance()->ExecState.PC);
  const U64 n = window->GetFedCount();
  ASSERT_GT(n, 100u);
  ASSERT_EQ(n, U64(g_TraceStore.instructions.Count));
  // The first tick after the halt shows the halted PC alone.
  const auto first = std::find_if(seen.begin(), seen.end(), [](const Seen& s) { return s.fed > 0; });
  ASSERT_NE(first, seen.end());
  EXPECT_EQ(first->fed, 1u);
  EXPECT_EQ(first->levels, 1u);

  // QEMU through the same halts; the traced stretch is the log's last n
  // entries, then the halted PC.
  const QemuHaltRun run = RunQemuThroughHalts(elf, {"main", Hex(halt)});
  ASSERT_EQ(run.haltPcs.size(), 2u);
  EXPECT_EQ(run.haltPcs[1], halt);
  ASSERT_GE(run.log.size(), n);
  std::vector<uint32_t> stretch(run.log.end() - std::ptrdiff_t(n), run.log.end());
  stretch.push_back(halt);
  const std::vector<Function> functions = Functions(elf);
  const LevelCounts walked = ShadowStack(stretch, functions, ObjdumpDisassembly(elf));
  const LevelCounts built = WindowLevels();
  EXPECT_EQ(built, walked) << "timeline: " << Describe(built, functions)
                           << "\nshadow stack: " << Describe(walked, functions);

  // ct_root from its entry to its return, its callees' instructions apart.
  const auto range = [&](const char* name) {
    const auto f = std::find_if(functions.begin(), functions.end(), [&](const Function& x) { return x.name == name; });
    return f == functions.end() ? Function{0, 0, name} : *f;
  };
  const Function root = range("ct_root");
  const Function caller = range("compute_results");
  const auto entry = std::find(stretch.begin(), stretch.end(), root.start);
  ASSERT_NE(entry, stretch.end());
  const auto back =
    std::find_if(entry, stretch.end(), [&](uint32_t pc) { return pc >= caller.start && pc < caller.end; });
  const U64 total = U64(back - entry);
  const U64 inCallees =
    U64(std::count_if(entry, back, [&](uint32_t pc) { return pc < root.start || pc >= root.end; }));
  TimelineBlock rootBlock;
  for (U32 level = 0; level < TimelineBlocks::LevelsInUse(); ++level) {
    TimelineBlock b;
    for (U32 i = 0; TimelineBlocks::Get(level, i, &b); ++i) {
      if (window->GetBlockName(b) == "ct_root")
        rootBlock = b;
    }
  }
  EXPECT_EQ(window->GetBlockText(rootBlock).toStdString(),
            (FormatDecimalU64(total, true) + " instructions executed (" + FormatDecimalU64(total - inCallees, true) +
             " + " + FormatDecimalU64(inCallees, true) + " in 2 calls)")
              .toStdString());

  // The status text: the store's count, then the duration.
  const double ns = double(n) * g_TraceStore.avgCyclesPerInst * 1e9 / double(g_TraceStore.cpuFrequency);
  EXPECT_EQ(window->GetStatusText().toStdString(),
            ("Timeline: " + FormatWithUnit(I64(n + 1), 1, false, false, 1) + " instructions (" +
             FormatDuration(I64(ns + 0.5), 1) + ")")
              .toStdString());

  // On to idle_step: the next tick clears and feeds the new trace.
  Type("Break.Set idle_step");
  ContinueToHalt();
  const U64 again = window->GetFedCount();
  EXPECT_EQ(again, U64(g_TraceStore.instructions.Count));
  EXPECT_EQ(TimelineBlocks::GreatestEnd(), again + 1);
  // The deepest block at the halted PC is idle_step's.
  TimelineBlock atPc;
  for (U32 level = TimelineBlocks::LevelsInUse(); level-- > 0;) {
    if (TimelineBlocks::BlockAt(level, again, &atPc))
      break;
  }
  EXPECT_EQ(window->GetBlockName(atPc), "idle_step");
}

// Halted in ct_c, on to a breakpoint at main.c:43 as a user presses F5:
// each traced instruction is one cycle after the one before (none for one
// whose condition failed), so the times the trace window shows and the
// timeline's duration are the cycles run at the trace clock, not the
// host's time.
TEST_F(TimelineSession, TimesAreTheCyclesRun)
{
  TARSUS_REQUIRE_FIRMWARE();
  StartTraced();
  Type("Break.Set ct_c");
  ContinueToHalt();
  Type("Break.ClearAll");
  Type("Break.SetOnSrc main.c:43");
  ContinueToHalt();
  const I64 n = I64(g_TraceStore.instructions.Count);
  ASSERT_GT(n, 40);
  auto at = [](I64 index, int format) {
    double value = -1;
    EXPECT_EQ(InstIndexToTimescale(double(index), format, false, &value, nullptr), 0) << index;
    return value;
  };
  const double cycleNs = 1e9 / double(g_TraceStore.cpuFrequency);
  for (I64 i = 1; i < n; ++i) {
    const double cycles = at(i - 1, TIMESTAMP_FORMAT_CYCLES) - at(i, TIMESTAMP_FORMAT_CYCLES);
    ASSERT_TRUE(cycles == 0.0 || cycles == 1.0) << cycles << " cycles at entry " << i << " of " << n;
    ASSERT_NEAR(at(i - 1, TIMESTAMP_FORMAT_TIME) - at(i, TIMESTAMP_FORMAT_TIME), cycles * cycleNs, cycleNs * 1e-6)
      << "entry " << i << " of " << n;
  }
  EXPECT_LE(g_TraceStore.avgCyclesPerInst, 1.0);
  const double ns = double(n) * g_TraceStore.avgCyclesPerInst * cycleNs;
  EXPECT_EQ(Window()->GetStatusText().toStdString(),
            ("Timeline: " + FormatWithUnit(n + 1, 1, false, false, 1) + " instructions (" +
             FormatDuration(I64(ns + 0.5), 1) + ")")
              .toStdString());
}

}  // namespace tarsus::test::timeline_session
