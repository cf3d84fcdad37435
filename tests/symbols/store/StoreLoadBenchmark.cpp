// The load of a large program as the program opens it (symquery FILE load:
// the engine's open and the store's steps), at half and at full size of one
// generated shape (200 and 400 units of 40 functions and 34 inline functions
// each), next to gdb-multiarch -readnow on the same files in the same run:
// wall time and peak memory of each process, the time of each load step,
// our figures against gdb's, and the growth from half to full size.
//
// The figures mean something only in an optimised build without
// sanitizers, for example:
//   cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
//   cmake --build build/rel --target symbols_store_load_benchmark
//   ctest --test-dir build/rel -R symbols_store_load_benchmark -V
#include "tests/support/TestRegex.h"
#include "tests/support/ToolRunner.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#if !defined(TARSUS_LARGE_INLINE_200_FIRMWARE) || !defined(TARSUS_LARGE_INLINE_400_FIRMWARE)
#error "the build must define the paths of the generated programs"
#endif

namespace {

// Runs of each process per size; the fastest counts.
const int kRuns = 3;

struct Run {
  double seconds = 0;
  double megabytes = 0;
  std::vector<std::pair<std::string, double>> steps;  // name, ms
  std::string functions;
};

struct Size {
  Run ours;
  Run gdb;
};

std::map<int, Size> g_sizes;

const char* Firmware(int units)
{
  return units == 200 ? TARSUS_LARGE_INLINE_200_FIRMWARE : TARSUS_LARGE_INLINE_400_FIRMWARE;
}

// Wall time and peak memory from /usr/bin/time's last line of standard
// error; output holds both outputs of the program.
bool Timed(const std::vector<std::string>& argv, Run* run, std::string* output)
{
  std::vector<std::string> timed = {"/usr/bin/time", "-f", "@@ %e %M"};
  timed.insert(timed.end(), argv.begin(), argv.end());
  const tarsus::test::ToolResult r = tarsus::test::RunTool(timed);
  *output = r.out + r.err;
  const size_t at = r.err.rfind("@@ ");
  if (r.exitCode != 0 || at == std::string::npos)
    return false;
  std::istringstream in(r.err.substr(at + 3));
  double kilobytes = 0;
  in >> run->seconds >> kilobytes;
  run->megabytes = kilobytes / 1024.0;
  return true;
}

// The step lines of the load (the program's messages with its "debug"
// option): the engine's own times ("... in ms: N") and the store's
// cumulative ones ("...: N:NNN ms"), made into the time of each.
void ReadSteps(const std::string& output, Run* run)
{
  static const tarsus::test::Regex engine(R"(^ i  (.*) in ms: +(\d+)$)");
  static const tarsus::test::Regex store(R"(^ i  (.*?):? +(\d+):\d{3} ms$)");
  static const tarsus::test::Regex count(R"(^ i  Function count: +(\d+)$)");
  std::istringstream in(output);
  double before = 0;
  bool loading = false;
  for (std::string line; std::getline(in, line);) {
    tarsus::test::RegexMatch m;
    if (engine.Match(line, &m) && line.find("after ms") == std::string::npos) {
      loading = true;
      run->steps.push_back({"engine: " + m[1].str(), std::stod(m[2])});
    } else if (loading && store.Match(line, &m)) {
      const double at = std::stod(m[2]);
      if (m[1].str().rfind("ELF-API wrapper", 0) == 0) {
        run->steps.push_back({"store: all steps", at});
      } else {
        run->steps.push_back({"store: " + m[1].str(), at - before});
        before = at;
      }
    } else if (count.Match(line, &m)) {
      run->functions = m[1];
    }
  }
}

void LoadNextToGdb(benchmark::State& state)
{
  const int units = static_cast<int>(state.range(0));
  const std::string elf = Firmware(units);
  Size& size = g_sizes[units];
  for (auto _ : state) {
    // Ours and gdb's runs alternate, so that a busy moment of the machine
    // slows both.
    for (int i = 0; i < kRuns; ++i) {
      Run ours, gdb;
      std::string output;
      if (!Timed({tarsus::test::TestTool("symquery"), elf, "load"}, &ours, &output)) {
        state.SkipWithError(("symquery load failed: " + output).c_str());
        return;
      }
      ReadSteps(output, &ours);
      if (!Timed({"gdb-multiarch", "-batch", "-nx", "-readnow", "-ex", "info line main", elf}, &gdb, &output)) {
        state.SkipWithError(("gdb-multiarch failed: " + output).c_str());
        return;
      }
      if (i == 0 || ours.seconds < size.ours.seconds)
        size.ours = ours;
      if (i == 0 || gdb.seconds < size.gdb.seconds)
        size.gdb = gdb;
    }
    state.SetIterationTime(size.ours.seconds);
  }
  state.counters["ours_s"] = size.ours.seconds;
  state.counters["ours_MB"] = size.ours.megabytes;
  state.counters["gdb_s"] = size.gdb.seconds;
  state.counters["gdb_MB"] = size.gdb.megabytes;
  state.counters["time_vs_gdb"] = size.ours.seconds / size.gdb.seconds;
  state.counters["memory_vs_gdb"] = size.ours.megabytes / size.gdb.megabytes;
}

BENCHMARK(LoadNextToGdb)->Arg(200)->Arg(400)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

double Ratio(double a, double b)
{
  return b > 0 ? a / b : 0;
}

void PrintSummary()
{
  if (g_sizes.count(200) == 0 || g_sizes.count(400) == 0)
    return;
  const Size& half = g_sizes[200];
  const Size& full = g_sizes[400];
  std::printf("\nLoad steps (ms)                                          200 units  400 units  growth\n");
  for (const auto& step : full.ours.steps) {
    auto same = std::find_if(half.ours.steps.begin(), half.ours.steps.end(),
                             [&](const auto& s) { return s.first == step.first; });
    const double before = same != half.ours.steps.end() ? same->second : 0;
    std::printf("  %-54s %9.0f  %9.0f  %6.2f\n", step.first.c_str(), before, step.second,
                Ratio(step.second, before));
  }
  std::printf("\n                                  200 units (%s functions)   400 units (%s functions)\n",
              half.ours.functions.c_str(), full.ours.functions.c_str());
  std::printf("  symquery load   time (s)       %10.2f                  %10.2f      growth %.2f\n",
              half.ours.seconds, full.ours.seconds, Ratio(full.ours.seconds, half.ours.seconds));
  std::printf("                  memory (MB)    %10.0f                  %10.0f      growth %.2f\n",
              half.ours.megabytes, full.ours.megabytes, Ratio(full.ours.megabytes, half.ours.megabytes));
  std::printf("  gdb -readnow    time (s)       %10.2f                  %10.2f      growth %.2f\n",
              half.gdb.seconds, full.gdb.seconds, Ratio(full.gdb.seconds, half.gdb.seconds));
  std::printf("                  memory (MB)    %10.0f                  %10.0f      growth %.2f\n",
              half.gdb.megabytes, full.gdb.megabytes, Ratio(full.gdb.megabytes, half.gdb.megabytes));
  std::printf("  ours / gdb      time           %10.2f                  %10.2f\n",
              Ratio(half.ours.seconds, half.gdb.seconds), Ratio(full.ours.seconds, full.gdb.seconds));
  std::printf("                  memory         %10.2f                  %10.2f\n",
              Ratio(half.ours.megabytes, half.gdb.megabytes), Ratio(full.ours.megabytes, full.gdb.megabytes));
#if !defined(__OPTIMIZE__) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  std::printf("\nThis build is not optimised or has sanitizers: the figures say little.\n");
#endif
}

}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSummary();
  return 0;
}
