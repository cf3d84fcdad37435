// Speed of the semihosting console: demo_mps2_shlines_O0_d5 prints 1,000
// short lines with SYS_WRITE0, each a halt, the service's answer and a
// resume. Lines per second through the engine on the simulated target,
// beside qemu-system-arm's (its wall time, start included), and where a
// line's time goes: from the probe's resume until the line is shown (the
// program runs, the engine notices the halt, the string is read) and from
// there to the next resume (the answer and the resume job).
#include "device/SemiHost.h"
#include "probe/include/Kestrel.h"
#include "tests/device/TargetSession.h"
#include "tests/support/Firmware.h"
#include "tests/support/ToolRunner.h"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

using namespace device_test;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kLines = 1000;
constexpr char kFirmware[] = "demo_mps2_shlines_O0_d5";

std::mutex g_lock;
std::vector<Clock::time_point> g_resumes;

int TimedGoEx(U32 maxEmulInsts, U32 flags)
{
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_resumes.push_back(Clock::now());
  }
  return LibraryProbeCalls().GoEx(maxEmulInsts, flags);
}

double Ms(Clock::duration d)
{
  return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> values)
{
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

class SemihostSpeed : public TargetTest {
protected:
  void SetUp() override
  {
    TargetTest::SetUp();
    TARSUS_REQUIRE_FIRMWARE();
    ASSERT_NO_FATAL_FAILURE(StartProgram(tarsus::test::FirmwareDir() + "/" + kFirmware + ".elf", "MPS2-AN386",
                                         KESTREL_CORE_CORTEX_M4));
  }
  void TearDown() override
  {
    SetProbeCalls(nullptr);
    CSemiHost::Instance()->SetEnabled(false);
    CSemiHost::Instance()->SetFileDirectory(QString());
    TargetTest::TearDown();
  }
};

TEST_F(SemihostSpeed, ThousandShortLines)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  CSemiHost* service = CSemiHost::Instance();
  service->SetFileDirectory(dir.path());
  service->SetEnabled(true);
  std::vector<Clock::time_point> shown;
  bool exited = false;
  QObject receiver;
  QObject::connect(service, &CSemiHost::PrintDebug, &receiver, [&](QString text) {
    if (text.startsWith("Target application exited"))
      exited = true;
    else if (text.startsWith("line "))
      shown.push_back(Clock::now());
  }, Qt::DirectConnection);

  ProbeCalls timed = LibraryProbeCalls();
  timed.GoEx = TimedGoEx;
  SetProbeCalls(&timed);
  const Clock::time_point start = Clock::now();
  ASSERT_EQ(device->ContinueAsync(GO_USER), 0u);
  const Clock::time_point limit = start + std::chrono::minutes(10);
  while (!exited && Clock::now() < limit) {
    if (DeliverDeviceEvents(1000) == 0)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_TRUE(exited);
  ASSERT_EQ(shown.size(), size_t(kLines));
  const double ours = (kLines - 1) / (Ms(shown.back() - shown.front()) / 1000.0);

  // Per line: the resume before it to the line shown, and the line to the
  // next resume.
  std::vector<double> toShown, toResume;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    for (size_t i = 0; i + 1 < shown.size(); ++i) {
      const auto before = std::upper_bound(g_resumes.begin(), g_resumes.end(), shown[i + 1]);
      const auto after = std::upper_bound(g_resumes.begin(), g_resumes.end(), shown[i]);
      if (before != g_resumes.begin())
        toShown.push_back(Ms(shown[i + 1] - *std::prev(before)));
      if (after != g_resumes.end())
        toResume.push_back(Ms(*after - shown[i]));
    }
  }

  double qemu = 0;
  if (tarsus::test::HaveProgram("qemu-system-arm")) {
    const Clock::time_point qemuStart = Clock::now();
    const tarsus::test::ToolResult r = tarsus::test::RunTool(
      {"qemu-system-arm", "-M", "mps2-an386", "-cpu", "cortex-m4", "-nographic", "-monitor", "none", "-serial", "none",
       "-semihosting-config", "enable=on,target=native", "-kernel", tarsus::test::FirmwareDir() + "/" + kFirmware + ".elf"});
    const double seconds = Ms(Clock::now() - qemuStart) / 1000.0;
    EXPECT_EQ(r.exitCode, 0);
    qemu = kLines / seconds;
  }
  std::printf("%d short lines through SYS_WRITE0: %.1f lines/s through the engine; qemu-system-arm %.0f lines/s "
              "(its wall time, start included)\n",
              kLines, ours, qemu);
  std::printf("per line (median): resume to line shown %.2f ms, line shown to next resume %.2f ms\n",
              Median(toShown), Median(toResume));
}

}  // namespace
