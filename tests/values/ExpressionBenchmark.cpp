// A watch window of 1,000 expressions (globals, members, elements, casts)
// refreshed on the halted simulated target: targetquery evaluates them once,
// then times 20 more refreshes with warm caches and counts the probe's
// memory reads per refresh (the counters; the benchmark's own time includes
// the load and the run).
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/ToolRunner.h"

#include <benchmark/benchmark.h>

namespace {

const int kWatches = 1000;
const int kRefreshes = 20;

const char* const kWatchTexts[] = {
  "g_int", "g_uint", "g_char", "g_float", "g_double", "g_color", "g_record.origin.x", "g_record.origin.y",
  "g_precord->name", "g_flags.level", "g_flags.mode", "g_matrix[1][2]", "g_matrix[2][3]", "*g_pint",
  "g_pint[1]", "(struct point *)g_void", "(char*)g_void", "g_int + g_short * 2", "types.c::s_file_counter",
  "&g_matrix[1][2]",
};

void RefreshThousandWatches(benchmark::State& state)
{
  const std::string elf = tarsus::test::FirmwareDir() + "/demo_mps2_soft_O0_d5.elf";
  std::vector<std::string> args = {tarsus::test::TestTool("targetquery"),
                                   elf,
                                   "--device",
                                   "MPS2-AN386",
                                   "--break",
                                   tarsus::test::NmAddressText(elf, "idle_step"),
                                   "--depth",
                                   "1",
                                   "--refresh",
                                   std::to_string(kRefreshes)};
  const int kinds = static_cast<int>(sizeof kWatchTexts / sizeof kWatchTexts[0]);
  for (int i = 0; i < kWatches; ++i) {
    args.push_back("--eval");
    args.push_back(kWatchTexts[i % kinds]);
  }
  for (auto _ : state) {
    const tarsus::test::ToolResult r = tarsus::test::RunTool(args);
    if (r.exitCode != 0) {
      state.SkipWithError(("targetquery failed: " + r.err).c_str());
      return;
    }
    // refresh COUNT EXPRESSIONS MS READS
    const std::vector<double> n = tarsus::test::TaggedNumbers(r.out, "refresh");
    if (n.size() < 4) {
      state.SkipWithError("no refresh line");
      return;
    }
    state.counters["expressions"] = n[1];
    state.counters["ms_per_refresh"] = n[2];
    state.counters["probe_reads_per_refresh"] = n[3];
  }
}
BENCHMARK(RefreshThousandWatches)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
