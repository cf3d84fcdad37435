// A watch window of 1,000 expressions (globals, members, elements, casts)
// refreshed on the halted simulated target: targetquery evaluates them once,
// then times 20 more refreshes with warm caches and counts the probe's
// memory reads per refresh (the counters; the benchmark's own time includes
// the load and the run).
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/ToolRunner.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace {

const int kWatches = 1000;
const int kRefreshes = 20;

const char* const kWatchTexts[] = {
  "g_int", "g_uint", "g_char", "g_float", "g_double", "g_color", "g_record.origin.x", "g_record.origin.y",
  "g_precord->name", "g_flags.level", "g_flags.mode", "g_matrix[1][2]", "g_matrix[2][3]", "*g_pint",
  "g_pint[1]", "(struct point *)g_void", "(char*)g_void", "g_int + g_short * 2", "types.c::s_file_counter",
  "&g_matrix[1][2]",
};

std::string Address(const std::string& elf, const std::string& name)
{
  for (const tarsus::test::NmSymbol& s : tarsus::test::Nm(elf))
    if (s.name == name) {
      char text[16];
      std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(s.addr) & ~1u);
      return text;
    }
  throw std::runtime_error("nm has no " + name);
}

void RefreshThousandWatches(benchmark::State& state)
{
  const std::string elf = tarsus::test::FirmwareDir() + "/demo_mps2_soft_O0_d5.elf";
  std::vector<std::string> args = {tarsus::test::TestTool("targetquery"), elf, "--device", "MPS2-AN386", "--break",
                                   Address(elf, "idle_step"), "--depth", "1", "--refresh", std::to_string(kRefreshes)};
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
    bool found = false;
    for (const std::string& line : tarsus::test::TextLines(r.out)) {
      std::istringstream fields(line);
      std::string tag;
      int count = 0;
      int expressions = 0;
      double ms = 0;
      double reads = 0;
      if (fields >> tag >> count >> expressions >> ms >> reads && tag == "refresh") {
        state.counters["expressions"] = expressions;
        state.counters["ms_per_refresh"] = ms;
        state.counters["probe_reads_per_refresh"] = reads;
        found = true;
      }
    }
    if (!found) {
      state.SkipWithError("no refresh line");
      return;
    }
  }
}
BENCHMARK(RefreshThousandWatches)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
