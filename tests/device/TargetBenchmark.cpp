// Speed of the engine against the simulated target:
//  1. a breakpoint hit to OnDeviceHaltDone: a breakpoint on idle_step, which
//     the main loop reaches a few microseconds after each resume, is hit 100
//     times; each latency runs from the probe's resume call to the
//     listener's halt (the halt poll runs every 50 ms while the target runs);
//  2. a 1 MB JT_READ_MEM from RAM, from scheduling to the job's end;
//  3. a warm refresh through the data manager: 4 KB of memory and 20
//     registers answered from the caches, with no probe call;
//  4. `next` over a call that runs 10 million instructions: one resume.
#include "tests/device/CallLog.h"
#include "tests/device/TargetSession.h"

#include "device/CoreModule.h"
#include "device/CoreRegisters.h"
#include "device/DeviceDataManager.h"
#include "probe/include/Kestrel.h"
#include "probe/include/KestrelRegisters.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/Firmware.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace device_test;

namespace {

using Clock = std::chrono::steady_clock;

// Clock ticks of the latest resume, 0 before the first. Atomic so that the value can pass from the
// thread that makes the probe call to the test that reads it.
std::atomic<Clock::rep> g_resumedAt{0};

// Stands in for GoEx in the probe call table. The time is taken before forwarding, so the duration
// of the resume call itself counts towards the latency.
int TimedGoEx(U32 maxEmulInsts, U32 flags)
{
  g_resumedAt.store(Clock::now().time_since_epoch().count());
  return LibraryProbeCalls().GoEx(maxEmulInsts, flags);
}

// Keeps fractions, so 1500 microseconds become 1.5.
double Ms(Clock::duration d)
{
  return std::chrono::duration<double, std::milli>(d).count();
}

class TargetSpeed : public TargetTest {
protected:
  void SetUp() override
  {
    TargetTest::SetUp();
    TARSUS_REQUIRE_FIRMWARE();
    ASSERT_NO_FATAL_FAILURE(Start("demo_mps2_soft_O0_d5", "MPS2-AN386", KESTREL_CORE_CORTEX_M4));
  }
  void TearDown() override
  {
    // The table installed by the breakpoint test is a local of that test, so it is taken out
    // before the base class winds down.
    SetProbeCalls(nullptr);
    TargetTest::TearDown();
  }
};

TEST_F(TargetSpeed, BreakpointHitToHaltDone)
{
  constexpr int kHits = 100;
  // A copy of the library's table with one entry replaced. The other calls go straight to the
  // library, and TimedGoEx still reaches the real GoEx.
  ProbeCalls timed = LibraryProbeCalls();
  timed.GoEx = TimedGoEx;
  SetProbeCalls(&timed);
  ASSERT_EQ(device->SetBreakpointAsync(Sym("idle_step"), BP_STATE_ON, BP_TYPE_ANY), 0u);
  // The breakpoint must be in place before the first resume, or that run could pass idle_step
  // without halting.
  DeliverUntil([&] { return events.Count("SetBPDone(") > 0; });
  AnswerConditions(true);
  std::vector<double> latencies;
  for (int i = 0; i < kHits; ++i) {
    const QString halt = ContinueToHalt();
    // Taken before the halt text is checked, so that formatting and comparing strings stay out of
    // the measurement.
    const Clock::time_point now = Clock::now();
    // A halt at another address or for another reason would spoil the sample, so it ends the test.
    ASSERT_EQ(halt, QString("HaltDone(%1,0x2)").arg(Hex(Sym("idle_step"))));
    latencies.push_back(Ms(now - Clock::time_point(Clock::duration(g_resumedAt.load()))));
  }
  std::sort(latencies.begin(), latencies.end());
  // With 100 sorted values the median printed is the one at index 50. The times are only reported,
  // not held to a limit, so a slow machine doesn't fail the test.
  std::printf("breakpoint hit to OnDeviceHaltDone over %d hits: median %.1f ms, maximum %.1f ms\n", kHits,
              latencies[kHits / 2], latencies.back());
}

TEST_F(TargetSpeed, ReadOneMegabyteAsAJob)
{
  constexpr U32 kSize = 1u << 20;
  constexpr int kRounds = 5;
  std::vector<double> times;
  for (int i = 0; i < kRounds; ++i) {
    // The clock starts before scheduling, so queueing the job and waiting for its end both count.
    const Clock::time_point start = Clock::now();
    ASSERT_EQ(device->ReadMemAsync(0x20000000, kSize, 0, kDefaultAccessWidth, 0, nullptr), 0u);
    ASSERT_NE(device->WaitForJobType(JT_READ_MEM, false, 60000), kJobFailed);
    times.push_back(Ms(Clock::now() - start));
  }
  std::sort(times.begin(), times.end());
  // Each round moves 1 MB, so 1000 divided by the median in milliseconds is MB per second: 4 ms
  // gives 250.
  std::printf("1 MB JT_READ_MEM: median %.1f ms, maximum %.1f ms over %d reads (%.0f MB/s)\n", times[kRounds / 2],
              times.back(), kRounds, 1000.0 / times[kRounds / 2]);
}

// Only counts answers, so the listener adds next to nothing to the time measured.
class RefreshListener : public CDeviceEventListener {
public:
  void OnDeviceReadMemDone(U32, U32, const char*, U8*, U8*) override { ++memAnswers; }
  void OnDeviceReadRegsDone(U32, U32*, U64*, U8*) override { ++regAnswers; }
  int memAnswers = 0;
  int regAnswers = 0;
};

TEST_F(TargetSpeed, WarmRefreshThroughTheDataManager)
{
  constexpr U32 kBytes = 4096;
  constexpr U32 kRegisters = 20;
  constexpr int kRefreshes = 2000;
  ASSERT_GE(Core::GetRegArrayCount(), kRegisters);
  std::vector<U32> list;
  // The data manager's list holds probe register numbers, so each engine index is translated
  // through the plug-in first.
  for (U32 r = 0; r < kRegisters; ++r)
    list.push_back(Core::GetPluginApi()->GetKestrelRegIndex(r));
  CDeviceDataManager::SetRegisterList(list.data(), kRegisters);
  RefreshListener window;
  ProbeCallLog probeLog;
  PluginCallLog pluginLog;
  // Both first reads must return 2, answered later, which shows the caches were cold. Their
  // answers are awaited before timing starts.
  ASSERT_EQ(CDeviceDataManager::ReadMemAsync(&window, 0x20000000, kBytes, nullptr, 0, -1, 0), 2);
  ASSERT_EQ(CDeviceDataManager::ReadRegCached(&window, kRegisters), 2);
  ASSERT_TRUE(DeliverUntil([&] { return window.memAnswers == 1 && window.regAnswers == 1; }));
  // Discards the calls made while warming up, so that those taken after the loop belong to the
  // refreshes alone.
  TakeCalls();
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < kRefreshes; ++i) {
    ASSERT_EQ(CDeviceDataManager::ReadMemAsync(&window, 0x20000000, kBytes, nullptr, 0, -1, 0), 0);
    // 1: answered, some register unavailable.
    ASSERT_NE(CDeviceDataManager::ReadRegCached(&window, kRegisters), 2);
  }
  // One answer from warming up and 2000 from the loop. No events are delivered in the loop, so
  // each of these came during the call itself.
  ASSERT_EQ(window.regAnswers, kRefreshes + 1);
  // Milliseconds times 1000, divided by the refreshes: 50 ms in total would be 25 microseconds
  // each.
  const double perRefresh = Ms(Clock::now() - start) * 1000.0 / kRefreshes;
  const QStringList calls = TakeCalls();
  EXPECT_EQ(calls, QStringList());
  std::printf("warm refresh (%u bytes, %u registers) through the data manager: %.1f us per refresh, %d probe calls\n",
              kBytes, kRegisters, perRefresh, static_cast<int>(calls.size()));
  // The register list belongs to the data manager, not to this test, so it is emptied for whatever
  // runs next.
  CDeviceDataManager::SetRegisterList(nullptr, 0);
}

// streams_init's `it_loop(100);` with the pass count written into r0 after
// the line's first instruction: 7 instructions a pass.
class StepSpeed : public TargetTest {
protected:
  void SetUp() override
  {
    TargetTest::SetUp();
    TARSUS_REQUIRE_FIRMWARE();
    ASSERT_NO_FATAL_FAILURE(Start("demo_systick_O0_d5", "MK66FN2M0XXX18", KESTREL_CORE_CORTEX_M4));
  }
  void TearDown() override
  {
    SetProbeCalls(nullptr);
    TargetTest::TearDown();
  }
  // Returns the start address of a source line. The lookup runs under the device lock, and the
  // kind it reports is not used.
  U32 Line(const char* location)
  {
    std::lock_guard<std::recursive_mutex> guard(device->DeviceLock());
    int kind = ElfApi::kLocationNone;
    return ElfApi::ParseLocation(location, &kind).start;
  }
};

TEST_F(StepSpeed, NextOverACallOfTenMillionInstructions)
{
  constexpr U32 kInstructions = 10000000;
  constexpr U32 kPerPass = 7;
  // The 16-bit `movs` takes two bytes. Stopping before it would let it overwrite the pass count
  // with 100.
  const U32 call = Line("streams.c:126") + 2;  // after `movs r0, #100`: the `bl it_loop`
  ASSERT_EQ(device->RunToAsync(call), 0u);
  DeliverUntil([&] { return events.Count("HaltDone(") > 0; });
  DeliverAll();
  ASSERT_EQ(Pc(), call);
  // Integer division gives 1,428,571 passes, or 9,999,997 loop instructions, just under the ten
  // million reported.
  ASSERT_EQ(device->WriteRegAsync(KREG_R0, kInstructions / kPerPass), 0u);
  WaitFor(QString("WriteRegDone(0x0,%1)").arg(Hex(kInstructions / kPerPass)));
  DeliverAll();
  // Drops the events of the run and the register write, so that only those of the step are counted
  // below.
  events.Clear();
  ProbeCallLog log;
  TakeCalls();
  const Clock::time_point start = Clock::now();
  DEVICE_JOB job{};
  job.Type = JT_STEP_OVER;
  ASSERT_EQ(device->ScheduleJob(&job), 0u);
  // A failure ends the wait too. The exact comparison below then rejects it, as it accepts only
  // one StepOverDone at the next line.
  DeliverUntil([&] { return events.Count("StepOverDone(") + events.Count("StepOverFailed(") > 0; });
  const double ms = Ms(Clock::now() - start);
  EXPECT_EQ(events.calls.filter("StepOver"), QStringList{QString("StepOverDone(%1)").arg(Hex(Line("streams.c:127")))});
  const int resumes = CallsOf(TakeCalls(), "GoEx(").size();
  // One resume shows that the call ran to its return in one go instead of being stepped through.
  EXPECT_EQ(resumes, 1);
  std::printf("next over a call of %u instructions: %.0f ms wall time, %d resume(s), %.1f million instructions/s\n",
              kInstructions, ms, resumes, kInstructions / ms / 1000.0);
}

}  // namespace
