/*
 * Walks the engine through a debug session as a chain of asynchronous jobs: a step schedules its
 * job, then delivers events until the listener's log shows the outcome, so that log is what the
 * steps wait on and check. StartProgram puts the steps in order, from plug-in to reset, and
 * TearDown undoes them. Calls into the symbol store and the core module hold the device lock,
 * while changes to the breakpoint lists travel to the device thread through a job hook.
 */
#include "tests/device/TargetSession.h"

#include "core/MemBlock.h"
#include "device/CoreModule.h"
#include "probe/include/Kestrel.h"
#include "probe/include/KestrelSimulation.h"
#include "symbols/files/FileWorker.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"

#include <atomic>
#include <cstring>

namespace device_test {

namespace {

// Marks the job that carries a function to the device thread.
constexpr U64 kDeviceThreadCall = 0xD0D0D0D0;

}  // namespace

void TargetTest::SetUp()
{
  DeviceTest::SetUp();
  KESTREL_SIM_Restart();
  // Connect expects exactly one ConnectDone in the whole log, so each test has to begin with an
  // empty one.
  events.Clear();
}

void TargetTest::TearDown()
{
  Disconnect();
  OnDeviceThread([this] {
    device->ClearAllBreakpoints();
    device->ClearAllWatchpoints();
    device->ClearAllTracepoints();
    device->SavedDisabledBP = DEVICE_BP{};
  });
  {
    // The braces end the lock before the simulator restarts.
    std::lock_guard<std::recursive_mutex> guard(device->DeviceLock());
    ElfApi::Close();
    Core::Deinit();
  }
  KESTREL_SIM_Restart();
  DeviceTest::TearDown();
}

void TargetTest::LoadPlugin(U32 coreId)
{
  CORE_PLUGIN_CONFIG config{};
  config.coreId = coreId;
  // The zeroed config and the one byte held back keep the path null-terminated even when it is cut
  // short.
  std::strncpy(config.path, TARSUS_CORE_PLUGIN_PATH, sizeof config.path - 1);
  std::lock_guard<std::recursive_mutex> guard(device->DeviceLock());
  ASSERT_EQ(Core::Init(&config), 0) << "core plug-in " << config.path;
}

void TargetTest::LoadProgram(const std::string& path)
{
  elf = path;
  symbols.clear();
  for (const tarsus::test::RefSymbol& s : tarsus::test::ReadelfSymbols(path)) {
    // Bit 0 of a function symbol is the Thumb flag, not part of the address: 0x1001 is stored as
    // 0x1000. Of several symbols with one name, emplace keeps the first.
    if (!s.name.empty() && (s.type == "FUNC" || s.type == "OBJECT"))
      symbols.emplace(s.name, static_cast<U32>(s.type == "FUNC" ? s.value & ~1ull : s.value));
  }
  std::lock_guard<std::recursive_mutex> guard(device->DeviceLock());
  ASSERT_EQ(ElfApi::Load(QString::fromStdString(path)), 0) << path;
}

void TargetTest::Connect(const char* deviceName, U32 mode)
{
  ASSERT_EQ(device->SetConfigParamAsync(DEV_CONFIG_TARGET_IF, KESTREL_TIF_SWD), 0);
  ASSERT_EQ(device->SetConfigParamAsync(DEV_CONFIG_DEVICE_NAME, deviceName), 0);
  ASSERT_EQ(device->ConnectAsync(mode), 0u);
  // A return of 0 above only means the job was accepted. Waiting for either outcome lets a refused
  // connection fail at the next check.
  DeliverUntil([&] { return events.Count("ConnectDone(") + events.Count("ConnectFailed(") > 0; });
  ASSERT_EQ(events.Count("ConnectDone("), 1) << events.calls.join("\n").toStdString();
}

void TargetTest::Download(const std::string& path)
{
  const QMemBlocks blocks = KFile::CFileWorker::Instance()->ReadFile(QString::fromStdString(path), -1);
  ASSERT_FALSE(blocks.isEmpty());
  const int before = events.Count("WriteMemDone(");
  for (const CMemBlock& b : blocks)
    ASSERT_EQ(device->WriteMemAsync(b.address, b.size, reinterpret_cast<const U8*>(b.data.constData()), 0,
                                    kDefaultAccessWidth, MEM_FLAG_DOWNLOAD, nullptr),
              0u);
  // One outcome per block is expected: after 2 earlier completions, 3 blocks end the wait at 5.
  DeliverUntil([&] { return events.Count("WriteMemDone(") + events.Count("WriteMemFailed(") >= before + blocks.size(); });
  ASSERT_EQ(events.Count("WriteMemFailed("), 0);
}

void TargetTest::ResetHalt(U32 mode)
{
  const int before = events.Count("ResetDone(");
  ASSERT_EQ(device->ResetAsync(mode), 0u);
  DeliverUntil([&] { return events.Count("ResetDone(") + events.Count("ResetFailed(") > before; });
  ASSERT_EQ(events.Count("ResetDone("), before + 1);
}

void TargetTest::Start(const std::string& variant, const char* deviceName, U32 coreId)
{
  const tarsus::test::FirmwareVariant* fw = tarsus::test::FindFirmware(variant);
  ASSERT_NE(fw, nullptr) << variant;
  StartProgram(fw->Elf(), deviceName, coreId);
}

void TargetTest::StartProgram(const std::string& programElf, const char* deviceName, U32 coreId)
{
  // A fatal assertion returns only from the helper it is in; the wrapper makes this function stop
  // as well, so no later step runs on a half-made session.
  ASSERT_NO_FATAL_FAILURE(LoadPlugin(coreId));
  ASSERT_NO_FATAL_FAILURE(LoadProgram(programElf));
  ASSERT_NO_FATAL_FAILURE(Connect(deviceName, CM_DOWNLOAD_RESET));
  ASSERT_NO_FATAL_FAILURE(Download(programElf));
  ASSERT_NO_FATAL_FAILURE(ResetHalt());
  device->ConfirmHalted();
  // The halt polling has seen the reset's halt once the target is no longer believed to run.
  WaitUntil([&] { return !device->Running.load() && !device->HaltSeqActive.load(); });
  // Events still queued are delivered before the clear, or they would turn up in the test's fresh
  // log.
  DeliverAll();
  events.Clear();
}

void TargetTest::Disconnect()
{
  // Lets TearDown call this after a test that never connected or has already disconnected.
  if (!device->Connected.load())
    return;
  const int done = events.Count("DisconnectDone(");
  DEVICE_JOB job{};
  job.Type = JT_DISCONNECT;
  ASSERT_EQ(device->ScheduleJob(&job), 0u);
  // Connected drops before the probe is closed: wait for the job's end.
  DeliverUntil([&] { return events.Count("DisconnectDone(") > done; });
  DeliverAll();
}

void TargetTest::OnDeviceThread(const std::function<void()>& fn)
{
  std::atomic<bool> done{false};
  // The hook claims only the job with both this type and the marker, and returns false for others.
  // It refers to locals of this call, so it must be removed before returning.
  device->SetJobRunHook([&](DEVICE_JOB* job, I64* result) {
    if (job->Type != JT_RESET_TARGET_EXEC_STATE || job->Arg0 != kDeviceThreadCall)
      return false;
    fn();
    *result = 0;
    // Set after the function has returned, so the waiting thread sees its effects.
    done.store(true);
    return true;
  });
  DEVICE_JOB job{};
  job.Type = JT_RESET_TARGET_EXEC_STATE;
  job.Arg0 = kDeviceThreadCall;
  EXPECT_EQ(device->ScheduleJob(&job), 0u);
  DeliverUntil([&] { return done.load(); });
  device->SetJobRunHook(nullptr);
}

void TargetTest::WaitFor(const QString& call)
{
  // Matches the full text anywhere in the log, including a call heard earlier.
  DeliverUntil([&] { return events.calls.contains(call); });
}

QString TargetTest::ContinueToHalt()
{
  // Flushes pending events first, so that an older halt lands below `from` and is not taken for
  // the new one.
  DeliverAll();
  const int from = events.calls.size();
  EXPECT_EQ(device->ContinueAsync(GO_USER), 0u);
  QString halt;
  DeliverUntil([&] {
    for (int i = from; i < events.calls.size(); ++i) {
      if (events.calls[i].startsWith("HaltDone(")) {
        halt = events.calls[i];
        return true;
      }
    }
    return false;
  });
  return halt;
}

void TargetTest::AnswerConditions(bool held)
{
  events.onEvalBPCondition = [this, held](U32 address) { device->PostBPConditionVerdict(address, held); };
}

U32 TargetTest::Sym(const std::string& name) const
{
  auto it = symbols.find(name);
  // A missing name is a non-fatal failure: the test goes on with address 0.
  EXPECT_NE(it, symbols.end()) << name;
  return it == symbols.end() ? 0 : it->second;
}

U32 TargetTest::Line(const char* location)
{
  std::lock_guard<std::recursive_mutex> guard(device->DeviceLock());
  int kind = ElfApi::kLocationNone;
  const CAddrRange range = ElfApi::ParseLocation(location, &kind);
  EXPECT_EQ(kind, ElfApi::kLocationSrcLine) << location;
  return range.start;
}

}  // namespace device_test
