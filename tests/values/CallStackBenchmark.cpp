// Unwinding the 13 frames of `factorial` at n == 1 on the simulated target,
// 100 times with the caches emptied each time, as after every halt:
// targetquery times the unwinds and counts the probe's memory reads (the
// counters; the benchmark's own time includes the load and the run).
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/ToolRunner.h"

#include <benchmark/benchmark.h>

namespace {

const int kUnwinds = 100;

void UnwindFactorialCold(benchmark::State& state)
{
  const std::string elf = tarsus::test::FirmwareDir() + "/demo_mps2_soft_O0_d5.elf";
  const std::string address = tarsus::test::NmAddressText(elf, "factorial");
  for (auto _ : state) {
    const tarsus::test::ToolResult r =
        tarsus::test::RunTool({tarsus::test::TestTool("targetquery"), elf, "--device", "MPS2-AN386", "--break",
                               address, "--stops", "10", "--repeat", std::to_string(kUnwinds)});
    if (r.exitCode != 0) {
      state.SkipWithError(("targetquery failed: " + r.err).c_str());
      return;
    }
    // unwind COUNT FRAMES MICROSECONDS READS_PER_FRAME
    const std::vector<double> n = tarsus::test::TaggedNumbers(r.out, "unwind");
    if (n.size() < 4 || n[1] <= 0) {
      state.SkipWithError("no unwind line");
      return;
    }
    state.counters["frames"] = n[1];
    state.counters["us_per_unwind"] = n[2];
    state.counters["us_per_frame"] = n[2] / n[1];
    state.counters["reads_per_frame"] = n[3];
  }
}
BENCHMARK(UnwindFactorialCold)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
