// This thread, the GUI thread, reads the device configuration (whole, word by
// word, the device's database record and the settings text) and stores the
// words the system variables share, while the device thread connects to the
// simulated probe, selects a device, reconfigures and disconnects, round
// after round. Run under ThreadSanitizer too: an access the two threads do
// not order is a report; here every round must also end as it was asked to.
#include "device/DeviceConfig.h"
#include "tests/device/DeviceTestSupport.h"

#include <cstring>

using namespace device_test;

namespace {

constexpr int kRounds = 12;
const char* const kDevices[] = {"MK66FN2M0XXX18", "STM32F407VG"};

// What the main window, the project and the system variables do meanwhile.
struct GuiReader {
  CDevice* device;
  int reads = 0;
  int namedReads = 0;

  void Read()
  {
    const DEV_CONFIG config = device->GetConfig();
    if (std::strlen(config.DeviceName) > 0)
      ++namedReads;
    device->GetConfigParam(DEV_CONFIG_TIF_SPEED);
    device->GetConfigParam(DEV_CONFIG_BREAK_AT_SYMBOL_ADDR);
    ++reads;
  }
  // VAR_TIF_SCAN_CHAIN_POS and VAR_TIF_SCAN_CHAIN_LEN stored as the system
  // variables store them.
  void StoreSysVarWords(U32 value)
  {
    StoreParam(device->Config, DEV_CONFIG_DR_PRE, value);
    StoreParam(device->Config, DEV_CONFIG_IR_PRE, value);
  }
};

U32 ScheduleText(U32 type, U32 id, const QByteArray& text)
{
  DEVICE_JOB job = MakeJob(type, id);
  if (AllocJobParamCopy(&job, 0, static_cast<U64>(text.size()), text.constData()) != 0)
    return kJobFailed;
  return CDevice::Instance()->ScheduleJob(&job);
}

TEST(DeviceConfigRace, GuiReadsWhileTheDeviceThreadConnectsConfiguresAndDisconnects)
{
  RecordGuiThread();
  RecordingListener listener;
  CDevice* device = CDevice::Instance();
  GuiReader gui{device};
  for (int round = 0; round < kRounds; ++round) {
    const char* name = kDevices[round % 2];
    DEV_CONFIG wanted = kDefaultDevConfig;
    wanted.Params[DEV_CONFIG_TIF_SPEED] = 1000u * static_cast<U32>(round + 1);
    std::strcpy(wanted.DeviceName, name);
    ASSERT_EQ(device->SetConfigParamAsync(DEV_CONFIG_DEVICE_NAME, name), 0);
    ASSERT_EQ(device->ConnectAsync(CM_ATTACH), 0u);
    ASSERT_EQ(ScheduleText(JT_CONFIGURE, 0, PrintSettingsText(wanted)), 0u);
    ASSERT_EQ(device->SetConfigParamAsync(DEV_CONFIG_TIF_SPEED, 4000000), 0);
    ASSERT_EQ(Schedule(JT_DISCONNECT), 0u);
    // No events are delivered meanwhile: taking them would order this
    // thread's reads after the device thread's writes, hiding a race.
    U32 ring = 4;
    while (device->FindUnfinishedJob(JT_ANY, &ring) >= 0) {
      gui.Read();
      gui.StoreSysVarWords(static_cast<U32>(gui.reads % 8));
      ring = 4;
    }
    DeliverAll();
    device->GetTargetDeviceInfo();
    device->GetSettingsText();
    EXPECT_FALSE(device->Connected.load()) << "round " << round;
    EXPECT_EQ(device->GetConfigParam(DEV_CONFIG_TIF_SPEED), 4000000u) << "round " << round;
  }
  gui.Read();
  EXPECT_EQ(listener.calls.filter("ConnectDone(").size(), kRounds) << listener.calls.join('\n').toStdString();
  EXPECT_EQ(listener.calls.filter("ConnectFailed(").size(), 0);
  EXPECT_GT(gui.namedReads, 0) << "the reads saw a configured device";
  device->StopThread(false);
}

}  // namespace
