// The running memory zone emptied on this thread while another thread reads
// it as the device thread does for its accesses during a run. Run under
// ThreadSanitizer: an access the two threads do not order is a report.
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"

#include "commands/SysVars.h"
#include "core/PrefValues.h"

#include <thread>

namespace {

constexpr int kMemZoneRounds = 200;

class MemZoneRace : public TypedConsoleSession {};

TEST_F(MemZoneRace, EmptiedWhileAnotherThreadReadsIt)
{
  std::atomic<bool> done{false};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    while (!done.load()) {
      const QString zone = GetPrefText(VAR_MEM_ZONE_RUNNING);
      // The whole text, or none (read as the default access): never a torn one.
      if (!zone.isEmpty() && zone != QLatin1String("Default") && zone != QLatin1String("NoSuchZone"))
        ADD_FAILURE() << zone.toStdString();
      reads.fetch_add(1);
    }
  });
  SYSVAR* entry = GetSysVar(VAR_MEM_ZONE_RUNNING);
  // The rounds go on until the reader has read at least once: on a busy
  // machine its thread may start after all of them.
  for (int round = 0; round < kMemZoneRounds || reads.load() == 0; ++round) {
    ASSERT_EQ(SysVarSetValueFromText(entry, QStringLiteral("NoSuchZone"), false), 0);
    // Not connected: the device reports no zone, so the check empties it.
    CMainWindow::CheckMemZoneRunning(false);
    EXPECT_EQ(SysVarGetText(entry).toStdString(), "");
  }
  done = true;
  reader.join();
  EXPECT_GT(reads.load(), 0);
}

}  // namespace
