// Paced time keeps the simulated target in step with the wall clock only by
// waiting: a session driven the same way paced and unpaced gives the same
// trace, stamps and SysTick counts, also while another thread keeps the
// target's lock busy with memory reads all through the paced runs (host
// delay that a clock read from the wall would count as the program's time).
#include "tests/probe/ProbeTestSupport.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace tarsus::test {
namespace {

constexpr uint32_t kSystCvr = 0xE000E018;
constexpr uint32_t kMaxRead = 100000;

// Where a run or a step stopped, with the SysTick counter there.
struct Stop {
  uint32_t pc = 0;
  uint32_t cvr = 0;
  uint32_t ticks = 0;
};

struct SessionResult {
  std::vector<Stop> stops;
  std::vector<uint32_t> pcs;  // the trace, oldest first
  std::vector<uint64_t> stamps;
};

// Reads the target's RAM over and over on a thread of its own while it
// lives; every read holds the target's lock for a while.
class BusyDebugger {
 public:
  BusyDebugger() : thread_([this] { Loop(); }) {}
  ~BusyDebugger()
  {
    quit_.store(true);
    thread_.join();
  }

 private:
  void Loop()
  {
    std::vector<uint8_t> buffer(32 * 1024);
    while (!quit_.load())
      ZEZIDODUZA_ReadMemEx(0x20000000, static_cast<uint32_t>(buffer.size()), buffer.data(), 0);
  }

  std::atomic<bool> quit_{false};
  std::thread thread_;
};

struct PaceCase {
  const char* name;
  const char* variant;
  const char* device;
  bool busyDebugger;
};

class Pacing : public FirmwareTest, public ::testing::WithParamInterface<PaceCase> {
 protected:
  // From a halt in ct_c with the trace on, as a user runs it: to a
  // breakpoint in idle_step, six single steps, to the SysTick handler and
  // back to idle_step (with the streams, through their busy and sleeping
  // phases).
  void Drive(bool unpaced, bool busyDebugger, SessionResult* out)
  {
    KESTREL_SIM_Restart();
    KESTREL_SIM_SetUnpaced(unpaced ? 1 : 0);
    Load(GetParam().variant, GetParam().device);
    RunTo("ct_c");
    ASSERT_EQ(KESTREL_STRACE_Start(), 0);
    std::unique_ptr<BusyDebugger> busy;
    if (busyDebugger)
      busy = std::make_unique<BusyDebugger>();
    auto stopped = [&] { out->stops.push_back({Reg(KREG_PC), Word(kSystCvr), Word(Sym("g_systick_count"))}); };
    RunTo("idle_step");
    stopped();
    for (int i = 0; i < 6; ++i) {
      ASSERT_EQ(ZEZIDODUZA_Step(), 0);
      stopped();
    }
    RunTo("SysTick_Handler");
    stopped();
    RunTo("idle_step");
    stopped();
    busy.reset();
    std::vector<uint32_t> pcs(kMaxRead);
    std::vector<KESTREL_STRACE_TIMESTAMP_INFO> info(kMaxRead);
    for (;;) {
      int num = 0;
      int n = KESTREL_STRACE_ReadEx(pcs.data(), kMaxRead, info.data(), &num, 0);
      ASSERT_GE(n, 0);
      if (n == 0)
        break;
      ASSERT_EQ(num, n);
      for (int i = 0; i < n; ++i) {
        out->pcs.push_back(pcs[i]);
        out->stamps.push_back(info[i].TimeStamp);
      }
    }
    std::reverse(out->pcs.begin(), out->pcs.end());
    std::reverse(out->stamps.begin(), out->stamps.end());
  }
};

TEST_P(Pacing, GivesTheUnpacedTraceStampsAndCycleCounts)
{
  TARSUS_REQUIRE_FIRMWARE();
  SessionResult unpaced, paced;
  ASSERT_NO_FATAL_FAILURE(Drive(true, false, &unpaced));
  ASSERT_NO_FATAL_FAILURE(Drive(false, GetParam().busyDebugger, &paced));
  ASSERT_EQ(paced.stops.size(), unpaced.stops.size());
  for (size_t i = 0; i < paced.stops.size(); ++i) {
    EXPECT_EQ(paced.stops[i].pc, unpaced.stops[i].pc) << "stop " << i;
    EXPECT_EQ(paced.stops[i].cvr, unpaced.stops[i].cvr) << "stop " << i;
    EXPECT_EQ(paced.stops[i].ticks, unpaced.stops[i].ticks) << "stop " << i;
  }
  EXPECT_GT(unpaced.stops.back().ticks, unpaced.stops.front().ticks) << "the pass took SysTick interrupts";
  ASSERT_EQ(paced.pcs, unpaced.pcs);
  ASSERT_EQ(paced.stamps.size(), unpaced.stamps.size());
  const auto differ = std::mismatch(paced.stamps.begin(), paced.stamps.end(), unpaced.stamps.begin());
  if (differ.first != paced.stamps.end()) {
    ADD_FAILURE() << "stamp of entry " << differ.first - paced.stamps.begin() << " of " << paced.stamps.size()
                  << ": paced " << *differ.first << ", unpaced " << *differ.second;
  }
  // Up to the first interrupt (through the steps, with no sleep), each
  // instruction takes one cycle after the one before (a condition-failed
  // one none).
  size_t awake = 0;
  while (awake < paced.pcs.size() && paced.pcs[awake] != KESTREL_STRACE_MARKER_EXC_ENTRY)
    ++awake;
  ASSERT_GT(awake, 100u);
  for (size_t i = 1; i < awake; ++i)
    ASSERT_LE(paced.stamps[i] - paced.stamps[i - 1], 1u) << "entry " << i << " of " << awake;
}

INSTANTIATE_TEST_SUITE_P(Cases, Pacing, ::testing::Values(
  PaceCase{"Mps2", "demo_mps2_systick_O0_d5", "MPS2-AN386", false},
  PaceCase{"Mps2WithABusyDebugger", "demo_mps2_systick_O0_d5", "MPS2-AN386", true},
  PaceCase{"Streams", "demo_systick_O0_d5", "MK66FN2M0XXX18", false},
  PaceCase{"StreamsWithABusyDebugger", "demo_systick_O0_d5", "MK66FN2M0XXX18", true}),
  [](const ::testing::TestParamInfo<PaceCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tarsus::test
