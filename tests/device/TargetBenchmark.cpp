// Speed of the engine against the simulated target:
//  1. a breakpoint hit to OnDeviceHaltDone: a breakpoint on idle_step, which
//     the main loop reaches a few microseconds after each resume, is hit 100
//     times; each latency runs from the probe's resume call to the
//     listener's halt (the halt poll runs every 50 ms while the target runs);
//  2. a 1 MB JT_READ_MEM from RAM, from scheduling to the job's end.
#include "tests/device/TargetSession.h"

#include "probe/include/Kestrel.h"
#include "tests/support/Firmware.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace device_test;

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<Clock::rep> g_resumedAt{0};

int TimedGoEx(U32 maxEmulInsts, U32 flags)
{
  g_resumedAt.store(Clock::now().time_since_epoch().count());
  return LibraryProbeCalls().GoEx(maxEmulInsts, flags);
}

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
    SetProbeCalls(nullptr);
    TargetTest::TearDown();
  }
};

TEST_F(TargetSpeed, BreakpointHitToHaltDone)
{
  constexpr int kHits = 100;
  ProbeCalls timed = LibraryProbeCalls();
  timed.GoEx = TimedGoEx;
  SetProbeCalls(&timed);
  ASSERT_EQ(device->SetBreakpointAsync(Sym("idle_step"), BP_STATE_ON, BP_TYPE_ANY), 0u);
  DeliverUntil([&] { return events.Count("SetBPDone(") > 0; });
  AnswerConditions(true);
  std::vector<double> latencies;
  for (int i = 0; i < kHits; ++i) {
    const QString halt = ContinueToHalt();
    const Clock::time_point now = Clock::now();
    ASSERT_EQ(halt, QString("HaltDone(%1,0x2)").arg(Hex(Sym("idle_step"))));
    latencies.push_back(Ms(now - Clock::time_point(Clock::duration(g_resumedAt.load()))));
  }
  std::sort(latencies.begin(), latencies.end());
  std::printf("breakpoint hit to OnDeviceHaltDone over %d hits: median %.1f ms, maximum %.1f ms\n", kHits,
              latencies[kHits / 2], latencies.back());
}

TEST_F(TargetSpeed, ReadOneMegabyteAsAJob)
{
  constexpr U32 kSize = 1u << 20;
  constexpr int kRounds = 5;
  std::vector<double> times;
  for (int i = 0; i < kRounds; ++i) {
    const Clock::time_point start = Clock::now();
    ASSERT_EQ(device->ReadMemAsync(0x20000000, kSize, 0, kDefaultAccessWidth, 0, nullptr), 0u);
    ASSERT_NE(device->WaitForJobType(JT_READ_MEM, false, 60000), kJobFailed);
    times.push_back(Ms(Clock::now() - start));
  }
  std::sort(times.begin(), times.end());
  std::printf("1 MB JT_READ_MEM: median %.1f ms, maximum %.1f ms over %d reads (%.0f MB/s)\n", times[kRounds / 2],
              times.back(), kRounds, 1000.0 / times[kRounds / 2]);
}

}  // namespace
