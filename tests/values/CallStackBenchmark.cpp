// Unwinding the 13 frames of `factorial` at n == 1 on the simulated target,
// 100 times with the caches emptied each time, as after every halt:
// targetquery times the unwinds and counts the probe's memory reads (the
// counters; the benchmark's own time includes the load and the run).
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/ToolRunner.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace {

const int kUnwinds = 100;

std::string FactorialAddress(const std::string& elf)
{
  for (const tarsus::test::NmSymbol& s : tarsus::test::Nm(elf))
    if (s.name == "factorial") {
      char text[16];
      std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(s.addr) & ~1u);
      return text;
    }
  throw std::runtime_error("nm has no factorial");
}

void UnwindFactorialCold(benchmark::State& state)
{
  const std::string elf = tarsus::test::FirmwareDir() + "/demo_mps2_soft_O0_d5.elf";
  const std::string address = FactorialAddress(elf);
  for (auto _ : state) {
    const tarsus::test::ToolResult r =
        tarsus::test::RunTool({tarsus::test::TestTool("targetquery"), elf, "--device", "MPS2-AN386", "--break",
                               address, "--stops", "10", "--repeat", std::to_string(kUnwinds)});
    if (r.exitCode != 0) {
      state.SkipWithError(("targetquery failed: " + r.err).c_str());
      return;
    }
    bool found = false;
    for (const std::string& line : tarsus::test::TextLines(r.out)) {
      std::istringstream fields(line);
      std::string tag;
      int count = 0;
      int frames = 0;
      double microseconds = 0;
      double reads = 0;
      if (fields >> tag >> count >> frames >> microseconds >> reads && tag == "unwind") {
        state.counters["frames"] = frames;
        state.counters["us_per_unwind"] = microseconds;
        state.counters["us_per_frame"] = microseconds / frames;
        state.counters["reads_per_frame"] = reads;
        found = true;
      }
    }
    if (!found) {
      state.SkipWithError("no unwind line");
      return;
    }
  }
}
BENCHMARK(UnwindFactorialCold)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
