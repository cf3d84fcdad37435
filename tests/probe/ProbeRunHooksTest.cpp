// The run loop's hooks: one on every block serves stops, breakpoints hook
// their own addresses, and one on every instruction counts the cycles and
// serves the trace and data events. Each mix of features must stop
// exactly, step exactly, count cycles exactly and switch on and off while
// the target runs.
#include "tests/probe/ProbeTestSupport.h"

#include <chrono>
#include <thread>

namespace tarsus::test {
namespace {
namespace run_hooks {

constexpr uint32_t kCode = 0x20001000;
constexpr uint32_t kData = 0x20000100;
constexpr uint32_t kSystCsr = 0xE000E010;
constexpr uint32_t kSystRvr = 0xE000E014;
constexpr uint32_t kSystCvr = 0xE000E018;

// Two blocks chained into a loop; each register says how far the pass went.
const std::vector<uint16_t> kLoop = {0x3001,   // loop: adds r0, #1
                                     0x6008,   //   str r0, [r1]
                                     0x3201,   //   adds r2, #1
                                     0xE7FF,   //   b next
                                     0x3301,   // next: adds r3, #1
                                     0xE7F9};  //   b loop

class RunHooks : public ProbeTest {
 protected:
  // The MK66 with its vectors in flash and `code` in RAM, reset.
  void Bare(const std::vector<uint16_t>& code)
  {
    Connect("MK66FN2M0XXX18");
    const uint32_t vectors[2] = {0x20002800, kCode | 1};
    ASSERT_EQ(ZEZIDODUZA_WriteMemEx(0, sizeof vectors, vectors, 0), static_cast<int>(sizeof vectors));
    WriteCode(kCode, code);
    ASSERT_EQ(ZEZIDODUZA_Reset(), 0);
    ASSERT_EQ(Reg(KREG_PC), kCode);
  }

  // The loop's registers and stored word agree with the PC it stopped at.
  static void ExpectLoopConsistent()
  {
    uint32_t pc = Reg(KREG_PC), r0 = Reg(KREG_R0);
    uint32_t offset = pc - kCode;
    ASSERT_TRUE(offset <= 10 && offset % 2 == 0) << std::hex << pc;
    EXPECT_EQ(Reg(KREG_R2), r0 - (offset == 2 || offset == 4 ? 1 : 0)) << "at +" << offset;
    EXPECT_EQ(Reg(KREG_R3), r0 - (offset >= 2 && offset <= 8 ? 1 : 0)) << "at +" << offset;
    EXPECT_EQ(Word(kData), r0 - (offset == 2 ? 1 : 0)) << "at +" << offset;
  }
};

enum class Extra { None, BreakpointElsewhere, DataEventElsewhere, Trace, Unpaced };

struct HookCase {
  const char* name;
  Extra extra;
};

class HookMixes : public RunHooks, public ::testing::WithParamInterface<HookCase> {
 protected:
  void TurnOn(Extra extra)
  {
    if (extra == Extra::BreakpointElsewhere) {
      ASSERT_NE(ZEZIDODUZA_SetBPEx(kCode + 0x40, KESTREL_BP_TYPE_ANY), 0);
    } else if (extra == Extra::DataEventElsewhere) {
      KESTREL_DATA_EVENT e{};
      e.SizeOfStruct = sizeof e;
      e.Type = KESTREL_EVENT_TYPE_DATA_BP;
      e.Addr = kData + 0x40;
      e.DataMask = 0xFFFFFFFF;
      e.Access = 0x00;
      e.AccessMask = 0x17;
      uint32_t handle = 0;
      ASSERT_EQ(ZEZIDODUZA_SetDataEvent(&e, &handle), 0);
    } else if (extra == Extra::Trace) {
      ASSERT_EQ(KESTREL_STRACE_Start(), 0);
    } else if (extra == Extra::Unpaced) {
      KESTREL_SIM_SetUnpaced(1);
    }
  }
};

// Halts requested while the loop runs land between instructions: no block
// is cut short and run again.
TEST_P(HookMixes, HaltsWhileRunningStopBetweenInstructions)
{
  Bare(kLoop);
  SetReg(KREG_R1, kData);
  TurnOn(GetParam().extra);
  for (int round = 0; round < 40; ++round) {
    ASSERT_EQ(ZEZIDODUZA_GoEx(0, 1), 0);
    std::this_thread::sleep_for(std::chrono::microseconds(300 + 97 * round));
    ASSERT_EQ(ZEZIDODUZA_Halt(), 0);
    ExpectLoopConsistent();
    if (HasFailure())
      return;
  }
  EXPECT_GT(Reg(KREG_R0), 40u);
}

// Steps go one instruction on, and to the target of each branch.
TEST_P(HookMixes, StepsFollowTheLoop)
{
  Bare(kLoop);
  SetReg(KREG_R1, kData);
  TurnOn(GetParam().extra);
  const uint32_t order[] = {2, 4, 6, 8, 10, 0};
  for (int i = 0; i < 18; ++i) {
    ASSERT_EQ(ZEZIDODUZA_Step(), 0);
    EXPECT_EQ(Reg(KREG_PC), kCode + order[i % 6]) << "step " << i;
    ExpectLoopConsistent();
  }
  EXPECT_EQ(Reg(KREG_R0), 3u);
}

// A breakpoint set on an instruction of a block that already ran stops
// there on the next pass.
TEST_P(HookMixes, BreakpointSetWhileRunningStopsMidBlock)
{
  Bare(kLoop);
  SetReg(KREG_R1, kData);
  TurnOn(GetParam().extra);
  ASSERT_EQ(ZEZIDODUZA_GoEx(0, 1), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_NE(ZEZIDODUZA_SetBPEx(kCode + 4, KESTREL_BP_TYPE_ANY), 0);
  ASSERT_TRUE(WaitHalted());
  EXPECT_EQ(Reg(KREG_PC), kCode + 4);
  ExpectLoopConsistent();
  // Cleared, the run goes on past it.
  ASSERT_EQ(ZEZIDODUZA_ClrBPEx(-1), 0);
  ASSERT_NE(ZEZIDODUZA_SetBPEx(kCode + 8, KESTREL_BP_TYPE_ANY), 0);
  ASSERT_EQ(ZEZIDODUZA_GoEx(0, 1), 0);
  ASSERT_TRUE(WaitHalted());
  EXPECT_EQ(Reg(KREG_PC), kCode + 8);
  ExpectLoopConsistent();
}

INSTANTIATE_TEST_SUITE_P(Mixes, HookMixes, ::testing::Values(
  HookCase{"Plain", Extra::None},
  HookCase{"BreakpointElsewhere", Extra::BreakpointElsewhere},
  HookCase{"DataEventElsewhere", Extra::DataEventElsewhere},
  HookCase{"Trace", Extra::Trace},
  HookCase{"Unpaced", Extra::Unpaced}),
  [](const ::testing::TestParamInfo<HookCase>& info) { return info.param.name; });

// A data event set while the loop runs stops it after the store.
TEST_F(RunHooks, DataEventSetWhileRunningStopsAfterTheAccess)
{
  Bare(kLoop);
  SetReg(KREG_R1, kData);
  ASSERT_EQ(ZEZIDODUZA_GoEx(0, 1), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  KESTREL_DATA_EVENT e{};
  e.SizeOfStruct = sizeof e;
  e.Type = KESTREL_EVENT_TYPE_DATA_BP;
  e.Addr = kData;
  e.DataMask = 0xFFFFFFFF;
  e.Access = 0x01 | 0x04;
  e.AccessMask = 0x10;
  uint32_t handle = 0;
  ASSERT_EQ(ZEZIDODUZA_SetDataEvent(&e, &handle), 0);
  ASSERT_TRUE(WaitHalted());
  EXPECT_EQ(Reg(KREG_PC), kCode + 4);
  ExpectLoopConsistent();
  // Cleared, runs and halts go on as before.
  ASSERT_EQ(ZEZIDODUZA_ClrDataEvent(handle), 0);
  ASSERT_EQ(ZEZIDODUZA_GoEx(0, 1), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(ZEZIDODUZA_Halt(), 0);
  ExpectLoopConsistent();
}

// Every instruction is one cycle, paced or not: SysTick counts exactly the
// instructions from one breakpoint to another in the middle of a block,
// with and without the trace.
struct CountCase {
  const char* name;
  bool trace;
  bool unpaced;
};

class CycleCounts : public RunHooks, public ::testing::WithParamInterface<CountCase> {};

TEST_P(CycleCounts, SysTickCountsEachInstructionToABreakpointMidBlock)
{
  std::vector<uint16_t> straight(16, 0x3001);  // adds r0, #1
  straight.push_back(0xE7FE);                  // b .
  Bare(straight);
  if (GetParam().unpaced)
    KESTREL_SIM_SetUnpaced(1);
  if (GetParam().trace)
    ASSERT_EQ(KESTREL_STRACE_Start(), 0);
  ASSERT_EQ(ZEZIDODUZA_WriteU32(kSystRvr, 0x00FFFFFF), 0);
  ASSERT_EQ(ZEZIDODUZA_WriteU32(kSystCvr, 0), 0);
  ASSERT_EQ(ZEZIDODUZA_WriteU32(kSystCsr, 0x5), 0);  // on, core clock, no interrupt
  const uint32_t stops[] = {2, 9, 14};  // instruction indexes
  uint32_t lastCvr = 0;
  for (uint32_t i = 0; i < 3; ++i) {
    ASSERT_NE(ZEZIDODUZA_SetBPEx(kCode + 2 * stops[i], KESTREL_BP_TYPE_ANY), 0);
    ASSERT_EQ(ZEZIDODUZA_GoEx(0, 1), 0);
    ASSERT_TRUE(WaitHalted());
    ASSERT_EQ(Reg(KREG_PC), kCode + 2 * stops[i]);
    EXPECT_EQ(Reg(KREG_R0), stops[i]);
    uint32_t cvr = Word(kSystCvr);
    if (i > 0)
      EXPECT_EQ(lastCvr - cvr, stops[i] - stops[i - 1]) << "to instruction " << stops[i];
    lastCvr = cvr;
  }
  if (GetParam().trace) {
    // The newest entries: the instructions before the last breakpoint.
    uint32_t pcs[4] = {};
    ASSERT_EQ(KESTREL_STRACE_Read(pcs, 4), 4);
    for (uint32_t k = 0; k < 4; ++k)
      EXPECT_EQ(pcs[k], kCode + 2 * (stops[2] - 1 - k));
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, CycleCounts, ::testing::Values(
  CountCase{"Unpaced", false, true},
  CountCase{"UnpacedTraced", true, true},
  CountCase{"Paced", false, false},
  CountCase{"PacedTraced", true, false}),
  [](const ::testing::TestParamInfo<CountCase>& info) { return info.param.name; });

// The trace records only while it runs: stopped, a run adds nothing; started
// again, it holds the new run alone.
TEST_F(RunHooks, TraceRecordsOnlyWhileItRuns)
{
  std::vector<uint16_t> straight(16, 0x3001);
  straight.push_back(0xE7FE);
  Bare(straight);
  auto traced = [] {
    std::vector<uint32_t> all(256);
    int n = KESTREL_STRACE_Read(all.data(), static_cast<uint32_t>(all.size()));
    all.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return all;
  };
  auto runTo = [](uint32_t index) {
    ASSERT_EQ(ZEZIDODUZA_ClrBPEx(-1), 0);
    ASSERT_NE(ZEZIDODUZA_SetBPEx(kCode + 2 * index, KESTREL_BP_TYPE_ANY), 0);
    ASSERT_EQ(ZEZIDODUZA_GoEx(0, 1), 0);
    ASSERT_TRUE(WaitHalted());
  };
  ASSERT_EQ(KESTREL_STRACE_Start(), 0);
  runTo(5);
  std::vector<uint32_t> first = traced();
  ASSERT_EQ(first.size(), 5u);
  EXPECT_EQ(first.front(), kCode + 8);
  ASSERT_EQ(KESTREL_STRACE_Stop(), 0);
  runTo(10);
  EXPECT_EQ(traced(), first) << "nothing recorded while stopped";
  ASSERT_EQ(KESTREL_STRACE_Start(), 0);
  runTo(13);
  std::vector<uint32_t> second = traced();
  ASSERT_EQ(second.size(), 3u);
  EXPECT_EQ(second.front(), kCode + 24);
  EXPECT_EQ(second.back(), kCode + 20);
}

}  // namespace run_hooks
}  // namespace
}  // namespace tarsus::test
