// The timeline window's state over a QEMU trace of the demo: the first tick
// showing the halted PC alone, block texts counted in the execution log, the
// status texts, clearing and refeeding after the next halt, function names,
// the time references and the backtrace selection.
#include "core/ChunkArray.h"
#include "core/NumberText.h"
#include "core/Units.h"
#include "tests/ui/trace/TimelineFixture.h"

#include <QLabel>
#include <QSlider>
#include <QSignalSpy>

namespace tarsus::test::timeline_window {

using timeline::TimelineFixture;
using timeline::TraceTo;

struct Range {
  U32 start = 0;
  U32 end = 0;
  bool Holds(U32 a) const { return a >= start && a < end; }
};

Range FunctionRange(const std::string& name)
{
  for (const NmSymbol& s : Nm(FindFirmware(timeline::kDemo)->Elf())) {
    if (s.name == name)
      return {U32(s.addr & ~1ull), U32((s.addr & ~1ull) + s.size)};
  }
  return {};
}

std::vector<I64> References()
{
  std::vector<I64> refs;
  for (I64 k = 0; k < g_TraceStore.markers.Count; ++k)
    refs.push_back(*static_cast<const I64*>(ChunkArray_GetItem(&g_TraceStore.markers, k)));
  return refs;
}

// Every block of a level.
std::vector<TimelineBlock> Level(U32 level)
{
  std::vector<TimelineBlock> blocks;
  TimelineBlock b;
  for (U32 i = 0; TimelineBlocks::Get(level, i, &b); ++i)
    blocks.push_back(b);
  return blocks;
}

class TimelineWindowTest : public TimelineFixture {};

TEST_F(TimelineWindowTest, FirstTickShowsTheHaltedPcAlone)
{
  const timeline::DemoTrace& trace = TraceTo("factorial");
  ASSERT_TRUE(trace.ok);
  window->LoadFunctionTable();
  ClearTraceStore();
  std::vector<U32> pcs = trace.newestFirst;
  TraceStore_AppendInstructions(pcs.data(), pcs.size());
  CDevice::Instance()->ExecState.PC = trace.haltPc;
  struct Seen {
    U64 fed;
    U32 levels;
    U64 end;
  };
  std::vector<Seen> seen;
  QObject::connect(window, &CWindow::ContentChanged, window, [&] {
    seen.push_back({window->GetFedCount(), TimelineBlocks::LevelsInUse(), TimelineBlocks::GreatestEnd()});
  });
  window->OnDeviceReadInstTraceDone(U32(pcs.size()), U32(pcs.size()), 0, 1, pcs.data(), nullptr, 0);
  for (int i = 0; i < 5000 && window->GetFedCount() < pcs.size(); ++i)
    QTest::qWait(1);
  ASSERT_GE(seen.size(), 2u);
  // The PC alone: one block of one instruction, counted as N = 1 for the moment.
  EXPECT_EQ(seen[0].fed, 1u);
  EXPECT_EQ(seen[0].levels, 1u);
  EXPECT_EQ(seen[0].end, 1u);
  EXPECT_EQ(seen.back().fed, pcs.size());
  // The extent ends after the halted PC: N + 1.
  EXPECT_EQ(TimelineBlocks::GreatestEnd(), pcs.size() + 1);
  EXPECT_DOUBLE_EQ(window->GetView().extent.right(), double(pcs.size() + 1));
}

// Whether the view shows the whole extent at about its width.
::testing::AssertionResult ShowsTheWholeTrace(const TimelineView& view)
{
  const QRectF extent = view.extent;
  const QRectF visible = view.visible;
  const double px = view.xScale;
  if (extent.width() <= 0)
    return ::testing::AssertionFailure() << "no extent";
  if (visible.left() > extent.left() + px || visible.right() < extent.right() - px ||
      visible.width() > extent.width() + 2 * px)
    return ::testing::AssertionFailure() << "extent " << extent.left() << " ... " << extent.right() << ", visible "
                                         << visible.left() << " ... " << visible.right();
  return ::testing::AssertionSuccess();
}

// The window opens fitted to the recorded trace, whether the trace arrives
// while it is open or it opens on a trace already recorded; a zoom of the
// user's stays for the next halt's trace.
TEST_F(TimelineWindowTest, OpensFittedToTheRecordedTrace)
{
  FeedDemo();
  EXPECT_TRUE(ShowsTheWholeTrace(window->GetView()));

  QSlider* slider = window->GetZoomSlider();
  const int zoomed = int(std::max<I64>(I64(slider->value()) - 10 * I64(slider->pageStep()), slider->minimum()));
  slider->setValue(zoomed);
  Feed(TraceTo("idle_step"));
  EXPECT_EQ(slider->value(), zoomed);
  EXPECT_FALSE(ShowsTheWholeTrace(window->GetView()));

  // Closed, cleared by a program load, and opened on a recorded trace.
  host->hide();
  window->LoadFunctionTable();
  host->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
  // As its dock reports the opening.
  ASSERT_TRUE(QMetaObject::invokeMethod(window, "OnVisibilityChanged", Q_ARG(bool, true)));
  for (int i = 0; i < 5000 && window->GetFedCount() < U64(g_TraceStore.instructions.Count); ++i)
    QTest::qWait(1);
  ASSERT_EQ(window->GetFedCount(), U64(g_TraceStore.instructions.Count));
  EXPECT_TRUE(ShowsTheWholeTrace(window->GetView()));
}

TEST_F(TimelineWindowTest, BlockTextsCountTheExecutionLog)
{
  FeedDemo();
  const std::vector<U32> log(TraceTo("factorial").newestFirst.rbegin(), TraceTo("factorial").newestFirst.rend());
  const Range root = FunctionRange("ct_root");
  const Range caller = FunctionRange("compute_results");
  ASSERT_NE(root.start, 0u);
  // ct_root from its first instruction to its return, the instructions of
  // its callees counted apart.
  const auto entry = std::find(log.begin(), log.end(), root.start);
  ASSERT_NE(entry, log.end());
  const auto back = std::find_if(entry, log.end(), [&](U32 pc) { return caller.Holds(pc); });
  ASSERT_NE(back, log.end());
  const U64 total = U64(back - entry);
  const U64 inCallees = U64(std::count_if(entry, back, [&](U32 pc) { return !root.Holds(pc); }));

  const U32 row = FunctionIndex("ct_root");
  TimelineBlock found;
  bool have = false;
  for (U32 level = 0; level < TimelineBlocks::LevelsInUse() && !have; ++level) {
    for (const TimelineBlock& b : Level(level)) {
      if (b.function == row) {
        found = b;
        have = true;
      }
    }
  }
  ASSERT_TRUE(have);
  EXPECT_EQ(window->GetBlockName(found), "ct_root");
  const QString expected = FormatDecimalU64(total, true) + " instructions executed (" +
                           FormatDecimalU64(total - inCallees, true) + " + " + FormatDecimalU64(inCallees, true) +
                           " in 2 calls)";
  EXPECT_EQ(window->GetBlockText(found), expected);

  // A leaf's text has no call part (ct_leaf calls mix32, which calls
  // nothing); no block, no text; no function, "<unknown>".
  int leaves = 0;
  for (U32 level = 0; level < TimelineBlocks::LevelsInUse(); ++level) {
    for (const TimelineBlock& b : Level(level)) {
      if (window->GetBlockName(b) == "mix32") {
        ++leaves;
        EXPECT_EQ(window->GetBlockText(b), FormatDecimalU64(b.end - b.begin, true) + " instructions executed");
      }
    }
  }
  EXPECT_GT(leaves, 0);
  EXPECT_EQ(window->GetBlockText(TimelineBlock{0, kTimelineNoFunction, ~0ull, ~0ull}), "");
  EXPECT_EQ(window->GetBlockName(TimelineBlock{}), "<unknown>");
}

TEST_F(TimelineWindowTest, StatusTextsAndLabel)
{
  EXPECT_TRUE(window->GetStatusText().startsWith("Timeline: 0 instructions ("));
  FeedDemo();
  const U64 n = TraceTo("factorial").newestFirst.size();
  const double ns = double(n) * g_TraceStore.avgCyclesPerInst * 1e9 / double(g_TraceStore.cpuFrequency);
  EXPECT_EQ(window->GetStatusText(), "Timeline: " + FormatWithUnit(I64(n + 1), 1, false, false, 1) +
                                       " instructions (" + FormatDuration(I64(ns + 0.5), 1) + ")");
  // The cursor sits on the halted PC, in factorial: the label names it.
  EXPECT_EQ(window->GetCursorInstIdx(), 0);
  EXPECT_TRUE(window->GetStatusLabelText().startsWith(" factorial: 1 instructions executed"))
    << window->GetStatusLabelText().toStdString();
}

TEST_F(TimelineWindowTest, NextHaltClearsAndRefeedsOnTheNextTick)
{
  FeedDemo();
  const U64 first = window->GetFedCount();
  Feed(TraceTo("idle_step"));
  EXPECT_GT(window->GetFedCount(), first);
  EXPECT_EQ(TimelineBlocks::GreatestEnd(), TraceTo("idle_step").newestFirst.size() + 1);
  // A reset that keeps the view, and one that clears it.
  window->OnDeviceResetDone(0, RM_EXEC_STATE_SET);
  EXPECT_GT(window->GetFedCount(), 0u);
  window->OnDeviceResetDone(0, RM_RESET_HALT);
  EXPECT_EQ(window->GetFedCount(), 0u);
  EXPECT_EQ(TimelineBlocks::LevelsInUse(), 0u);
}

TEST_F(TimelineWindowTest, TimeReferencesToggleInOrderAndGoTo)
{
  FeedDemo();
  QSignalSpy changed(window, &CWindow::TimeReferencesChanged);
  const double right = window->GetView().extent.right();
  // On the halted PC the toggle does nothing.
  ASSERT_EQ(window->GetCursorInstIdx(), 0);
  QMetaObject::invokeMethod(window, "OnActionToggleTimeRefTriggered");
  EXPECT_TRUE(References().empty());
  // Toggled at instructions 40, 10 and 25 back: ascending trace indexes.
  for (I64 i : {40, 10, 25}) {
    window->SetCursor(right - double(i) - 0.5, false);
    ASSERT_EQ(window->GetCursorInstIdx(), i);
    QMetaObject::invokeMethod(window, "OnActionToggleTimeRefTriggered");
  }
  EXPECT_EQ(References(), (std::vector<I64>{9, 24, 39}));
  window->SetCursor(right - 25 - 0.5, false);
  QMetaObject::invokeMethod(window, "OnActionToggleTimeRefTriggered");
  QMetaObject::invokeMethod(window, "OnActionToggleTimeRefTriggered");
  EXPECT_EQ(References(), (std::vector<I64>{9, 24, 39}));
  EXPECT_EQ(changed.count(), 5);

  window->ClearSelection();
  QMetaObject::invokeMethod(window, "OnActionClearAllTimeRefs");
  EXPECT_TRUE(References().empty());
  EXPECT_EQ(changed.count(), 6);
}

TEST_F(TimelineWindowTest, BacktraceSelectionMovesTheCursor)
{
  FeedDemo();
  QSignalSpy selected(window, &CWindow::BacktraceSelected);
  QMetaObject::invokeMethod(window, "OnBacktraceSelectionChanged", Q_ARG(I64, 30));
  EXPECT_EQ(window->GetCursorInstIdx(), 30);
  const TimelineBlock atCursor = window->GetCursorBlock();
  EXPECT_TRUE(atCursor.HasFunction());
  // The cursor's own index only refreshes; -1 clears the selection.
  QMetaObject::invokeMethod(window, "OnBacktraceSelectionChanged", Q_ARG(I64, 30));
  EXPECT_EQ(window->GetCursorInstIdx(), 30);
  QMetaObject::invokeMethod(window, "OnBacktraceSelectionChanged", Q_ARG(I64, -1));
  EXPECT_FALSE(window->GetSelectedBlock().HasFunction());
  EXPECT_FALSE(window->GetCursorBlock().HasFunction());
}

}  // namespace tarsus::test::timeline_window
