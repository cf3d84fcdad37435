// Speed of the plug-in's instruction analysis over the large generated
// firmware: every instruction of its code, as the debugger's instruction
// cache is filled after a program is opened (target: under a second).
#include "tests/plugins/CorePluginHost.h"

#include <benchmark/benchmark.h>

#ifndef TARSUS_LARGE_FIRMWARE
#error "TARSUS_LARGE_FIRMWARE must be defined by the build"
#endif

namespace tarsus::test {
namespace {

struct Fixture {
  TestProgram program{TARSUS_LARGE_FIRMWARE};
  CorePluginHost host;
  uint64_t codeBytes = 0;

  Fixture()
  {
    std::string error;
    if (!host.Load(CorePluginHost::Config(kTestCortexM4), &error))
      throw std::runtime_error(error);
    host.SetProgram(&program);
    for (const TestProgram::Region& r : program.Regions())
      if (!r.data)
        codeBytes += r.end - r.start;
  }
};

Fixture& Shared()
{
  static Fixture fixture;
  return fixture;
}

// Like the host's walk over a code range: advance by the instruction's
// length, or by the alignment where there is none.
void BM_AnalyzeWholeProgram(benchmark::State& state)
{
  Fixture& f = Shared();
  uint64_t instructions = 0;
  for (auto _ : state) {
    instructions = 0;
    for (const TestProgram::Region& r : f.program.Regions()) {
      if (r.data)
        continue;
      for (uint64_t a = r.start; a < r.end;) {
        CORE_INST_INFO info;
        bool ok = f.host.Analyze(a, &info) == 0 && info.length > 0;
        a += ok ? static_cast<uint64_t>(info.length) : 2;
        instructions += ok;
      }
    }
    benchmark::DoNotOptimize(instructions);
  }
  state.counters["instructions"] = static_cast<double>(instructions);
  state.counters["code_MB"] = static_cast<double>(f.codeBytes) / 1e6;
}
BENCHMARK(BM_AnalyzeWholeProgram)->Unit(benchmark::kMillisecond)->Iterations(3);

// The disassembly texts of the same code, for comparison.
void BM_DisassembleWholeProgram(benchmark::State& state)
{
  Fixture& f = Shared();
  for (auto _ : state) {
    for (const TestProgram::Region& r : f.program.Regions()) {
      if (r.data)
        continue;
      for (uint64_t a = r.start; a < r.end;) {
        char text[128];
        int n = f.host.Api().DisassembleInstEx(a, 0, text, sizeof(text));
        a += n > 0 ? static_cast<uint64_t>(n) : 2;
      }
    }
  }
}
BENCHMARK(BM_DisassembleWholeProgram)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace tarsus::test

BENCHMARK_MAIN();
