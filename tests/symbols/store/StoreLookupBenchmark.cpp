// Lookups on the large generated firmware: 100,000 random code addresses
// through GetSrcLoc and GetFuncAtAddr, first with empty caches and then
// again, next to addr2line -f on the same addresses.
#include "symbols/store/ElfApi.h"
#include "tests/support/CrossTools.h"
#include "tests/support/QtMessages.h"
#include "tests/support/ToolRunner.h"

#include <benchmark/benchmark.h>

#include <random>
#include <sstream>

#ifndef TARSUS_LARGE_FIRMWARE
#error "TARSUS_LARGE_FIRMWARE must be defined by the build"
#endif

namespace {

const int kAddresses = 100000;

struct Program {
  std::vector<U32> addrs;  // 2-byte steps inside functions, in random order

  Program()
  {
    qInstallMessageHandler(DropDebugMessages);
    if (ElfApi::Load(TARSUS_LARGE_FIRMWARE) != 0)
      throw std::runtime_error("the large firmware does not load");
    std::vector<CAddrRange> funcs;
    for (ELF_SYM_HANDLE f : ElfApi::GetFunctions())
      if (ElfApi::GetSymAddrRange(f).size >= 2)
        funcs.push_back(ElfApi::GetSymAddrRange(f));
    std::mt19937 random(1);
    for (int i = 0; i < kAddresses; ++i) {
      const CAddrRange& r = funcs[std::uniform_int_distribution<size_t>(0, funcs.size() - 1)(random)];
      addrs.push_back(r.start + 2 * std::uniform_int_distribution<U32>(0, r.size / 2 - 1)(random));
    }
  }
};

Program& Shared()
{
  static Program program;
  return program;
}

void Lookups(benchmark::State& state)
{
  Program& p = Shared();
  int found = 0;
  for (auto _ : state) {
    found = 0;
    for (U32 a : p.addrs) {
      const CSrcLoc loc = ElfApi::GetSrcLoc(a);
      found += ElfApi::GetFuncAtAddr(a, false) != 0 && loc.IsUsable();
    }
  }
  state.counters["found"] = found;
  state.counters["lookups_per_s"] =
      benchmark::Counter(double(kAddresses) * state.iterations(), benchmark::Counter::kIsRate);
}
// The first pass fills the per-address scope cache; later passes answer from it.
BENCHMARK(Lookups)->Name("GetSrcLoc+GetFuncAtAddr/first")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Lookups)->Name("GetSrcLoc+GetFuncAtAddr/again")->Unit(benchmark::kMillisecond)->Iterations(3);

void Addr2line(benchmark::State& state)
{
  Program& p = Shared();
  std::ostringstream input;
  for (U32 a : p.addrs)
    input << std::hex << a << "\n";
  for (auto _ : state)
    benchmark::DoNotOptimize(tarsus::test::RunTool(
        {tarsus::test::CrossTool("addr2line"), "-f", "-e", TARSUS_LARGE_FIRMWARE}, input.str()));
  state.counters["lookups_per_s"] =
      benchmark::Counter(double(kAddresses) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(Addr2line)->Name("addr2line -f")->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
