// QMX search ranges added from the console while the device thread starts
// and stops the terminal channel, which reads them. Run under
// ThreadSanitizer: an access the two threads do not order is a report.
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"
#include "tests/support/Missing.h"

#include "device/DeviceConfig.h"
#include "device/DeviceJobLayouts.h"

namespace {

constexpr int kQMXRaceRounds = 60;

class QMXRangeRace : public TypedConsoleSession {};

TEST_F(QMXRangeRace, RangesAddedWhileTheChannelStartsAndStops)
{
  TARSUS_REQUIRE_FIRMWARE();
  StartHalted();
  CDevice* device = CDevice::Instance();
  for (int round = 0; round < kQMXRaceRounds; ++round) {
    // No waiting between them: the device thread runs the jobs meanwhile.
    ScheduleJobFields(*device, JobFields<JT_START_QMX>{});
    CConsoleWindow::ExecuteCommand(QString("Project.AddQMXSearchRange (0x%1, 0x100)").arg(0x20000000 + round * 0x100, 0, 16));
    ScheduleJobFields(*device, JobFields<JT_STOP_QMX>{});
    QCoreApplication::processEvents();
    DeliverDeviceEvents(100);
  }
  Settle();
  const DEV_CONFIG config = device->GetConfig();
  EXPECT_EQ(config.Params[DEV_CONFIG_QMX_RANGE_COUNT], static_cast<U32>(kQMXRaceRounds));
  EXPECT_EQ(config.QMXSearchRanges[kQMXRaceRounds - 1].Addr, 0x20000000u + (kQMXRaceRounds - 1) * 0x100);
}

}  // namespace
