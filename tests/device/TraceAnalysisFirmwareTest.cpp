// The function analysis, the code profile and the timeline with the Cortex-M
// plug-in on the test firmware. The walks of every function are objdump's
// lines for it; a trace from reset to a breakpoint, read from the simulated
// probe the most recent first, gives fetch counts equal to a count over its
// addresses and call levels equal to a shadow-stack walk over objdump's
// calls and returns in execution order.
#include "device/CodeProfile.h"
#include "device/CoreInstCache.h"
#include "device/CoreModule.h"
#include "device/FunctionAnalysis.h"
#include "device/TimelineStore.h"
#include "symbols/store/ElfApi.h"
#include "tests/probe/ProbeTestSupport.h"
#include "tests/support/CoreProgram.h"
#include "tests/support/CrossTools.h"
#include "tests/support/ShadowStack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace tarsus::test {
namespace {

constexpr U32 kReadSize = 100000;

// The plug-in initialised for the variant, the program in the store.
class LoadedModule {
public:
  explicit LoadedModule(const FirmwareVariant& v)
  {
    ok_ = LoadProgramForCore(v.Elf(), v.Has("v8m") ? kSourceTestCortexM33 : kSourceTestCortexM4, v.bigEndian);
  }
  ~LoadedModule()
  {
    ElfApi::Close();
    Core::Deinit();
  }
  bool Ok() const { return ok_; }

private:
  bool ok_ = false;
};

// ---- Function walks against objdump ----

class FunctionWalks : public testing::TestWithParam<std::string> {};

TEST_P(FunctionWalks, AreObjdumpsLinesAndCountItsInstructions)
{
  TARSUS_REQUIRE_FIRMWARE();
  const FirmwareVariant* v = FindFirmware(GetParam());
  ASSERT_NE(v, nullptr);
  LoadedModule module(*v);
  ASSERT_TRUE(module.Ok());
  const std::vector<RefInstruction> lines = ObjdumpDisassembly(v->Elf());
  ASSERT_FALSE(lines.empty());
  int checked = 0;
  for (const Function& f : Functions(v->Elf())) {
    auto first = std::lower_bound(lines.begin(), lines.end(), f.start,
                                  [](const RefInstruction& l, U32 a) { return l.addr < a; });
    std::vector<U32> want;
    U64 instructions = 0;
    for (auto it = first; it != lines.end() && it->addr < f.end; ++it) {
      want.push_back(static_cast<U32>(it->addr));
      instructions += it->data ? 0 : 1;
    }
    if (want.empty())
      continue;  // not in an executable section
    std::vector<U32> walked(want.size() + 8);
    ASSERT_EQ(AnalyzeFunctionRange(f.start, f.end, static_cast<U32>(walked.size()), walked.data()), 0) << f.name;
    walked.resize(std::count_if(walked.begin(), walked.end(), [](U32 a) { return a != 0; }));
    EXPECT_EQ(walked, want) << f.name;
    EXPECT_EQ(GetInstCount(f.start, f.end), instructions) << f.name;
    for (U32 a : want)
      EXPECT_TRUE(IsInstTextCached(a)) << f.name << " 0x" << std::hex << a;
    ++checked;
  }
  EXPECT_GT(checked, 10);
}

std::vector<std::string> VariantNames()
{
  std::vector<std::string> names;
  for (const FirmwareVariant& v : FirmwareVariants())
    names.push_back(v.name);
  if (names.empty())
    names.push_back("none");
  return names;
}

INSTANTIATE_TEST_SUITE_P(Firmware, FunctionWalks, testing::ValuesIn(VariantNames()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

// ---- A trace from reset ----

class TracedRun : public FirmwareTest {
protected:
  // Starts the trace at reset, runs to the function's breakpoint and reads
  // everything in batches of at most 100,000, the most recent first.
  std::vector<U32> TraceTo(const std::string& function, int hits = 1)
  {
    EXPECT_EQ(KESTREL_STRACE_Start(), 0);
    EXPECT_NE(ZEZIDODUZA_SetBPEx(Sym(function), KESTREL_BP_TYPE_ANY), 0);
    for (int i = 0; i < hits; ++i) {
      EXPECT_EQ(ZEZIDODUZA_GoEx(0, 1), 0);
      EXPECT_TRUE(WaitHalted());
    }
    ZEZIDODUZA_ClrBPEx(0xFFFFFFFF);
    return ReadTrace();
  }

  std::vector<U32> ReadTrace()
  {
    std::vector<U32> pcs;
    std::vector<U32> batch(kReadSize);
    int n;
    while ((n = KESTREL_STRACE_Read(batch.data(), kReadSize)) > 0)
      pcs.insert(pcs.end(), batch.begin(), batch.begin() + n);
    return pcs;
  }
};

// Counts over the traced addresses, markers left out.
std::map<U32, U64> Occurrences(const std::vector<U32>& pcs)
{
  std::map<U32, U64> counts;
  for (U32 pc : pcs)
    if (pc < KESTREL_STRACE_MARKER_EXC_ENTRY)
      ++counts[pc];
  return counts;
}

void ExpectProfileEquals(const std::map<U32, U64>& counts, const std::vector<Function>& functions)
{
  int wrong = 0;
  for (const auto& c : counts)
    if (GetFetchCount(static_cast<int>(c.first)) != c.second && ++wrong < 10)
      ADD_FAILURE() << "fetches at 0x" << std::hex << c.first << std::dec << ": "
                    << GetFetchCount(static_cast<int>(c.first)) << ", counted " << c.second;
  int ranges = 0;
  for (const Function& f : functions) {
    U64 sum = 0;
    for (auto it = counts.lower_bound(f.start); it != counts.end() && it->first < f.end; ++it)
      sum += it->second;
    if (sum)
      ++ranges;
    EXPECT_EQ(ProfileAnalyzeRange(f.start, f.end), sum) << f.name;
  }
  EXPECT_GT(ranges, 5);
}

TEST_F(TracedRun, FetchCountsAreTheTracesAddressCounts)
{
  TARSUS_REQUIRE_FIRMWARE();
  Load("demo_mps2_soft_O0_d5", "MPS2-AN386");
  LoadedModule module(*fw_);
  ASSERT_TRUE(module.Ok());
  const std::vector<U32> pcs = TraceTo("idle_step");
  ASSERT_GT(pcs.size(), 1000u);
  const std::map<U32, U64> counts = Occurrences(pcs);
  const std::vector<Function> functions = Functions(fw_->Elf());

  // From the trace reads, in read-sized pieces.
  CodeProfile_Init();
  for (size_t at = 0; at < pcs.size(); at += kReadSize)
    CodeProfile_AddFetches(static_cast<U32>(std::min<size_t>(kReadSize, pcs.size() - at)), pcs.data() + at);
  EXPECT_EQ(CodeProfile_TotalFetched(), pcs.size());
  ExpectProfileEquals(counts, functions);

  // From the probe's statistics of each function, as a statistics read
  // hands them over: one slice of half-word counts per range.
  CodeProfile_Reset();
  for (const Function& f : functions) {
    const U32 items = (f.end - f.start) / 2;
    std::vector<U64> w(2 * items + 2);
    ASSERT_EQ(KESTREL_STRACE_GetInstStats(w.data(), f.start, static_cast<U32>(w.size()), 8, 9),
              static_cast<int>(w.size()));
    CodeProfile_SetCounts(f.start, items, w[items], w[2 * items + 1], w.data(), w.data() + items + 1);
  }
  EXPECT_EQ(CodeProfile_TotalFetched(), pcs.size());
  ExpectProfileEquals(counts, functions);
  CodeProfile_Reset();
}

// ---- Call levels ----

LevelCounts TimelineCounts()
{
  LevelCounts counts;
  for (U32 offset = 0; offset < kTimelineLevels; ++offset) {
    const U32 n = TimelineStore_GetLevelItemCount(static_cast<U8>(offset));
    for (U32 i = 0; i < n; ++i) {
      TIMELINE_ITEM item{};
      EXPECT_EQ(TimelineStore_GetItem(static_cast<U8>(offset), i, &item), 0);
      const TIMELINE_FUNCTION* f = TimelineStore_GetFunction(item.function);
      ++counts[{f ? f->start : 0xFFFFFFFF, item.level}];
    }
  }
  return counts;
}


void BuildTimeline(const std::vector<U32>& mostRecentFirst)
{
  TimelineStore_Free();
  ASSERT_EQ(TimelineStore_BuildFunctionTable(), 0);
  for (size_t at = 0; at < mostRecentFirst.size(); at += kReadSize)
    ASSERT_EQ(TimelineStore_Build(static_cast<U32>(std::min<size_t>(kReadSize, mostRecentFirst.size() - at)),
                                  mostRecentFirst.data() + at),
              0);
}

TEST_F(TracedRun, CallLevelsAreAShadowStackInExecutionOrder)
{
  TARSUS_REQUIRE_FIRMWARE();
  Load("demo_mps2_soft_O0_d5", "MPS2-AN386");
  LoadedModule module(*fw_);
  ASSERT_TRUE(module.Ok());
  const std::vector<U32> pcs = TraceTo("idle_step");
  ASSERT_GT(pcs.size(), 1000u);
  const std::vector<Function> functions = Functions(fw_->Elf());
  BuildTimeline(pcs);
  const LevelCounts built = TimelineCounts();
  const std::vector<U32> oldestFirst(pcs.rbegin(), pcs.rend());
  const LevelCounts walked = ShadowStack(oldestFirst, functions, ObjdumpDisassembly(fw_->Elf()));
  EXPECT_EQ(built, walked) << "timeline: " << Describe(built, functions) << "\nshadow stack: "
                           << Describe(walked, functions);
  EXPECT_EQ(TimelineStore_GetSegmentCount(), 1u);
  TimelineStore_Free();
}

// SysTick interrupts the main loop: each exception marker starts a segment,
// and the interrupted code keeps its level on both sides of the handler.
TEST_F(TracedRun, ExceptionMarkersStartSegmentsThatLineUp)
{
  TARSUS_REQUIRE_FIRMWARE();
  Load("demo_systick_O0_d5");
  LoadedModule module(*fw_);
  ASSERT_TRUE(module.Ok());
  RunTo("idle_step");
  ASSERT_EQ(KESTREL_STRACE_Start(), 0);
  ASSERT_NE(ZEZIDODUZA_SetBPEx(Sym("SysTick_Handler"), KESTREL_BP_TYPE_ANY), 0);
  ASSERT_EQ(ZEZIDODUZA_GoEx(0, 1), 0);
  ASSERT_TRUE(WaitHalted());
  ZEZIDODUZA_ClrBPEx(0xFFFFFFFF);
  ASSERT_NE(ZEZIDODUZA_SetBPEx(Sym("idle_step"), KESTREL_BP_TYPE_ANY), 0);
  ASSERT_EQ(ZEZIDODUZA_GoEx(0, 1), 0);
  ASSERT_TRUE(WaitHalted());
  ZEZIDODUZA_ClrBPEx(0xFFFFFFFF);
  const std::vector<U32> pcs = ReadTrace();
  const U32 markers = static_cast<U32>(
    std::count_if(pcs.begin(), pcs.end(), [](U32 a) { return a >= KESTREL_STRACE_MARKER_EXC_ENTRY; }));
  ASSERT_GE(markers, 2u);
  ASSERT_EQ(markers % 2, 0u) << "every exception entered was left";

  BuildTimeline(pcs);
  // Each exception starts segments at its markers (back to back ones, as in
  // tail-chaining, share theirs).
  EXPECT_GE(TimelineStore_GetSegmentCount(), 1 + markers);
  const std::vector<Function> functions = Functions(fw_->Elf());
  const LevelCounts built = TimelineCounts();
  const U32 mainStart = Sym("main");
  std::set<U32> mainLevels;
  bool handlerSeen = false;
  for (auto& c : built) {
    if (c.first.first == mainStart)
      mainLevels.insert(c.first.second);
    handlerSeen = handlerSeen || c.first.first == Sym("SysTick_Handler");
  }
  EXPECT_TRUE(handlerSeen) << Describe(built, functions);
  EXPECT_EQ(mainLevels.size(), 1u) << Describe(built, functions);
  // main runs on both sides of the exception: split by the segments, on one level.
  int mainItems = 0;
  for (auto& c : built)
    mainItems += c.first.first == mainStart ? c.second : 0;
  EXPECT_GE(mainItems, 2) << Describe(built, functions);
  TimelineStore_Free();
}

}  // namespace
}  // namespace tarsus::test
