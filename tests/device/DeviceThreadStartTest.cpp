// What the device thread asks of the probe library when it starts, and how it
// leaves a connected probe when it ends. The thread starts with the device
// object, which the case's engine makes on first use.
#include "device/ProbeCalls.h"
#include "tests/device/DeviceTestSupport.h"

using namespace device_test;

namespace {

int extensionA, extensionB, extensionC;
std::mutex callsLock;
QStringList calls;

void Record(const QString& call)
{
  std::lock_guard<std::mutex> guard(callsLock);
  calls.append(call);
}

// The library's table with the calls of this test faked.
ProbeCalls FakeLibrary()
{
  ProbeCalls calls = LibraryProbeCalls();
  calls.GetDLLVersion = [] { return 62006; };
  calls.DeviceGetInfo = [](int index, KESTREL_DEVICE_INFO* info) { return index == -1 && !info ? 7 : -1; };
  calls.GetpFunc = [](int number) -> void* {
    switch (number) {
    case 12: return &extensionA;
    case 10: return &extensionB;
    case 33: return &extensionC;
    default: return nullptr;
    }
  };
  calls.GetLibraryPath = [] { return "C:\\Probe\\kestrel.dll"; };
  calls.ClrBPEx = [](int handle) {
    Record(QString("ClrBPEx(%1)").arg(handle));
    return 0;
  };
  calls.ClrDataEvent = [](U32 handle) {
    Record(QString("ClrDataEvent(0x%1)").arg(handle, 0, 16));
    return 0;
  };
  calls.Close = [] { Record("Close"); };
  // Halted: a pass of the thread that sees the probe connected before the
  // stop finds nothing to do (the library itself, never connected, would
  // answer an error, and the thread would drop the connection as lost).
  calls.IsHalted = [] { return 1; };
  return calls;
}

const ProbeCalls kFakeLibrary = FakeLibrary();

TEST(DeviceThreadStart, ReadsTheProbeLibraryAndLeavesAConnectedProbeClean)
{
  calls.clear();
  SetProbeCalls(&kFakeLibrary);
  CDevice* device = CDevice::Instance();
  WaitUntil([&] { return device->GetProbeLibInfo().Version != 0; });
  const PROBE_LIB_INFO info = device->GetProbeLibInfo();
  EXPECT_EQ(info.Version, 62006);
  EXPECT_EQ(info.DeviceCount, 7);
  EXPECT_STREQ(info.Path, "C:/Probe/kestrel.dll");
  EXPECT_EQ(info.ExtFuncs[0], &extensionA);
  EXPECT_EQ(info.ExtFuncs[1], &extensionB);
  EXPECT_EQ(info.ExtFuncs[2], &extensionC);

  device->Connected.store(true);
  device->StopThread(false);
  EXPECT_EQ(calls, QStringList({"ClrBPEx(-1)", "ClrDataEvent(0xffffffff)", "Close"}));
  EXPECT_FALSE(device->Connected.load()) << "the state is reset";
  DEVICE_JOB job{};
  job.Type = JT_SET_CONFIG_PARAM;
  AllocJobParam(&job, 0, 8);
  EXPECT_EQ(device->ScheduleJob(&job), kJobFailed) << "no thread is left to run it";
  EXPECT_EQ(job.DynParam[0], nullptr) << "the refused job's buffer is freed";
  U32 ring = 4;
  EXPECT_LT(device->FindJob(JT_ANY, &ring), 0);
  SetProbeCalls(nullptr);
}

}  // namespace
