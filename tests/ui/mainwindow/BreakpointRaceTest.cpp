// Breakpoints set and cleared from the console while the target runs into
// them: the command handlers read the engine's breakpoint list on this
// thread while the device thread inserts, removes and hits its entries. Run
// under ThreadSanitizer: an access the two threads do not order is a report.
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"
#include "tests/support/Missing.h"

namespace {

constexpr int kRounds = 40;

class BreakpointRace : public TypedConsoleSession {};

TEST_F(BreakpointRace, SetAndClearWhileTheTargetHitsThem)
{
  TARSUS_REQUIRE_FIRMWARE();
  StartHalted();
  const U32 idle = Symbol("idle_step");
  Type("Break.Set idle_step");
  int hits = 0;
  for (int round = 0; round < kRounds; ++round) {
    // No waiting between the lines: the target runs while they are handled.
    CConsoleWindow::ExecuteCommand("Debug.Continue");
    for (int i = 0; i < 4; ++i) {
      CConsoleWindow::ExecuteCommand("Break.Clear idle_step");
      CConsoleWindow::ExecuteCommand("Break.Set idle_step");
      CMainWindow::Instance()->UpdateActions();
      QCoreApplication::processEvents();
      DeliverDeviceEvents(100);
    }
    WaitUntil([] { return CDevice::Instance()->Halted.load() && !CDevice::Instance()->IsJobScheduled(JT_ANY); });
    if (!CDevice::Instance()->Halted) {
      Type("Debug.Halt");
      WaitUntil([] { return CDevice::Instance()->Halted.load(); });
    }
    ASSERT_TRUE(CDevice::Instance()->Halted);
    if (Pc() == idle)
      ++hits;
  }
  EXPECT_GT(hits, 0);
  // The list ends as the last line asked: one breakpoint at idle_step.
  const std::vector<DEVICE_BP> list = CDevice::Instance()->GetBreakpoints();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Addr, idle);
  // The states last computed may have seen no breakpoint between a clear and a set.
  CMainWindow::Instance()->UpdateActions();
  Type("Break.ClearAll");
  EXPECT_TRUE(CDevice::Instance()->GetBreakpoints().empty());
}

}  // namespace
