// The code profile model on the large generated firmware with counters on
// every instruction slot of its code: a lazy rebuild as the window makes it,
// a complete sorted rebuild as the export makes it, the statistics
// recomputed as the window does every 200 ms while counts change, an
// exclusion that must build every function ("*x*"), and one filter command
// carrying 10,000 instruction addresses.
#include "core/NumberText.h"
#include "device/CodeProfile.h"
#include "device/CoreCodeItems.h"
#include "device/CoreInstCache.h"
#include "device/CorePluginHost.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/ResidentMemory.h"
#include "ui/trace/CodeProfileDataModel.h"

#include <benchmark/benchmark.h>

#include <QWidget>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace tarsus::bench::codeprofile {

constexpr U32 kCortexM4 = 0x0E000004;
constexpr U32 kFillChunk = 1 << 20;
constexpr int kAddressFilters = 10000;

using tarsus::test::ResidentMb;

// The program loaded once, its instructions counted: fetches 1 to 7, every
// third one not executed once.
bool Prepare(benchmark::State& state)
{
  static int loaded = -1;
  if (loaded < 0) {
    SetCorePluginDialogAllowed(false);
    loaded = LoadCorePluginForCore(kCortexM4) >= 0 && ElfApi::Load(QStringLiteral(TARSUS_LARGE_FIRMWARE)) == 0;
    if (loaded) {
      Core::AnalyzeProgram();
      CodeProfile_Init();
      const CAddrRange code = ElfApi::GetProgramAddrRange();
      const U32 slotCount = code.size / 2;
      std::vector<U64> fetched(kFillChunk);
      std::vector<U64> notExecuted(kFillChunk);
      U64 total = 0;
      for (U32 at = 0; at < slotCount; at += kFillChunk) {
        const U32 n = std::min(kFillChunk, slotCount - at);
        for (U32 i = 0; i < n; ++i) {
          const bool inst = Core::IsInstAddr(code.start + (at + i) * 2);
          fetched[i] = inst ? (at + i) % 7 + 1 : 0;
          notExecuted[i] = inst && (at + i) % 3 == 0 ? 1 : 0;
          total += fetched[i];
        }
        CodeProfile_SetCounts(code.start + at * 2, n, total, 0, fetched.data(), notExecuted.data());
      }
    }
  }
  if (!loaded)
    state.SkipWithError("the large firmware or the core plug-in is missing: build large_firmware and CorePluginARM");
  return loaded;
}

U32 CountItems(const CodeProfileItem& item)
{
  U32 n = 1;
  for (const auto& child : item.children)
    n += CountItems(*child);
  return n;
}

double MsSince(std::chrono::steady_clock::time_point since)
{
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

void BM_LazyRebuild(benchmark::State& state)
{
  if (!Prepare(state))
    return;
  QWidget owner;
  CCodeProfileDataModel model(&owner);
  for (auto _ : state)
    model.Rebuild(true, false);
  state.counters["items"] = CountItems(model.GetRoot());
  state.counters["top_level"] = model.GetRoot().ChildCount();
}

void BM_CompleteSortedRebuild(benchmark::State& state)
{
  if (!Prepare(state))
    return;
  CCodeProfileDataModel model;
  const double before = ResidentMb();
  for (auto _ : state)
    model.Rebuild(false, true);
  state.counters["items"] = CountItems(model.GetRoot());
  state.counters["resident_MB_added"] = ResidentMb() - before;
}

void BM_RecomputeStatistics(benchmark::State& state, bool complete)
{
  if (!Prepare(state))
    return;
  QWidget owner;
  CCodeProfileDataModel model(&owner);
  model.Rebuild(!complete, false);
  for (auto _ : state)
    model.RecomputeStatistics();
  state.counters["items"] = CountItems(model.GetRoot());
}

void BM_ExcludeEverythingWithX(benchmark::State& state)
{
  if (!Prepare(state))
    return;
  QWidget owner;
  CCodeProfileDataModel model(&owner);
  double ms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    model.RemoveAllFilters();
    model.Rebuild(true, false);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    model.AddFilters({QStringLiteral("*x*")}, false, CP_STAT_LOAD);
    ms = MsSince(start);
  }
  state.counters["items_built"] = CountItems(model.GetRoot());
  state.counters["excluded"] = model.GetLoadFilters().excluded.size();
  state.counters["last_ms"] = ms;
}

void BM_ExcludeAddresses(benchmark::State& state)
{
  if (!Prepare(state))
    return;
  QWidget owner;
  CCodeProfileDataModel model(&owner);
  // Every function's first instruction, until there are enough.
  QStringList patterns;
  for (ELF_SYM_HANDLE f : ElfApi::GetFunctions()) {
    const CAddrRange r = ElfApi::GetSymAddrRange(f);
    if (r.size > 0 && r.start != 0 && r.start != 0xFFFFFFFF)
      patterns << FormatHex(r.start, 8, true, false);
    if (patterns.size() == kAddressFilters)
      break;
  }
  for (auto _ : state) {
    state.PauseTiming();
    model.RemoveAllFilters();
    model.Rebuild(true, false);
    state.ResumeTiming();
    model.AddFilters(patterns, false, CP_STAT_COVERAGE);
  }
  state.counters["patterns"] = patterns.size();
  state.counters["excluded"] = model.GetCoverageFilters().excluded.size();
}

BENCHMARK(BM_LazyRebuild)->Name("CodeProfile/Rebuild/lazy")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CompleteSortedRebuild)
  ->Name("CodeProfile/Rebuild/complete,sorted")
  ->Unit(benchmark::kMillisecond)
  ->Iterations(2);
BENCHMARK_CAPTURE(BM_RecomputeStatistics, lazy, false)
  ->Name("CodeProfile/RecomputeStatistics/lazy tree")
  ->Unit(benchmark::kMillisecond)
  ->Iterations(5);
BENCHMARK_CAPTURE(BM_RecomputeStatistics, complete, true)
  ->Name("CodeProfile/RecomputeStatistics/complete tree")
  ->Unit(benchmark::kMillisecond)
  ->Iterations(3);
BENCHMARK(BM_ExcludeEverythingWithX)
  ->Name("CodeProfile/Profile.Exclude *x*")
  ->Unit(benchmark::kMillisecond)
  ->Iterations(1);
BENCHMARK(BM_ExcludeAddresses)
  ->Name("CodeProfile/Coverage.Exclude 10000 addresses")
  ->Unit(benchmark::kMillisecond)
  ->Iterations(1);

}  // namespace tarsus::bench::codeprofile
