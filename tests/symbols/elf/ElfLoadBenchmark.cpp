// Speed of opening the large generated firmware (about 16 MB of .debug_info)
// with its debugging information, as the program load does, and without it:
// the difference is the debug-information load (target: well under two
// seconds in a Release build).
#include "symbols/elf/Elf.h"
#include "symbols/elf/ElfDebugInfo.h"

#include <benchmark/benchmark.h>

#ifndef TARSUS_LARGE_FIRMWARE
#error "TARSUS_LARGE_FIRMWARE must be defined by the build"
#endif

namespace {

void Open(benchmark::State& state, bool withDebugInfo)
{
  ELF_SetInstAlignment(2);
  ELF_SetSpRegIndex(13);
  U32 units = 0;
  for (auto _ : state) {
    ELF_FILE* file = ELF_Open(TARSUS_LARGE_FIRMWARE, withDebugInfo);
    if (!file) {
      state.SkipWithError("the large firmware does not open");
      return;
    }
    units = ELF_GetUnitCount(file);
    ELF_Close(file);
  }
  state.counters["units"] = units;
}

void OpenWithDebugInfo(benchmark::State& state)
{
  Open(state, true);
}

void OpenWithoutDebugInfo(benchmark::State& state)
{
  Open(state, false);
}

BENCHMARK(OpenWithDebugInfo)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(OpenWithoutDebugInfo)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
