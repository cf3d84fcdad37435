// The whole-program assembler export of the large generated firmware:
// create, write and free once per iteration over the program loaded as
// the debugger loads it (aim: under 5 s). Counters: the text's size and
// the process's peak resident memory.
#include "tests/ui/source/AsmExportSupport.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#ifndef TARSUS_LARGE_FIRMWARE
#error "TARSUS_LARGE_FIRMWARE must be defined by the build"
#endif

namespace {

void AsmExportLargeFirmware(benchmark::State& state)
{
  tarsus::test::AsmExportProgram program(TARSUS_LARGE_FIRMWARE, false, false);
  if (!program.Ok()) {
    state.SkipWithError("the large firmware does not load");
    return;
  }
  const ASMEXPORT_OPTIONS options{ASMEXPORT_REMOVE_TRAILING_NOPS, 4, 10100};
  size_t bytes = 0;
  size_t messages = 0;
  for (auto _ : state) {
    const tarsus::test::AsmExportOutcome outcome = tarsus::test::RunAsmExport(&options, "large.s");
    if (outcome.write != 0) {
      state.SkipWithError("the export failed");
      return;
    }
    bytes = outcome.text.size();
    messages = outcome.messages.size();
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["text_bytes"] = static_cast<double>(bytes);
  state.counters["messages"] = static_cast<double>(messages);
  state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

BENCHMARK(AsmExportLargeFirmware)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
