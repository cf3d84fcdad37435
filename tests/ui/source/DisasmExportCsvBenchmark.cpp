// The whole-program CSV table of the large generated firmware, as the export
// dialog writes it after its analysis (aim: over 100,000 rows per second).
// Counters: rows per second, the table's size and the peak resident memory.
#include "device/FunctionAnalysis.h"
#include "symbols/store/ElfApi.h"
#include "tests/ui/source/AsmExportSupport.h"
#include "ui/source/DisasmExportDialog.h"

#include <benchmark/benchmark.h>

#include <QTextStream>

#include <sys/resource.h>

#include <vector>

#ifndef TARSUS_LARGE_FIRMWARE
#error "TARSUS_LARGE_FIRMWARE must be defined by the build"
#endif

namespace {

void DisasmExportCsvLargeFirmware(benchmark::State& state)
{
  tarsus::test::AsmExportProgram program(TARSUS_LARGE_FIRMWARE, false, false);
  if (!program.Ok()) {
    state.SkipWithError("the large firmware does not load");
    return;
  }
  QAddrRanges ranges;
  std::vector<U32> pairs;
  for (ELF_SYM_HANDLE handle : ElfApi::GetFunctions()) {
    const CAddrRange range = ElfApi::GetSymAddrRange(handle);
    ranges.append(range);
    if (range.start != 0xFFFFFFFF && range.size) {
      pairs.push_back(range.start);
      pairs.push_back(static_cast<U32>(range.GetEnd()));
    }
  }
  U64 rows = 0;
  int size = 0;
  for (auto _ : state) {
    ClearDisassemblyCache();
    AnalyzeFunctionRanges(static_cast<U32>(pairs.size() / 2), pairs.data());
    QString text;
    QTextStream out(&text);
    rows = CDisassemblyExportDialog::WriteCsvTable(out, ranges);
    out.flush();
    size = text.toUtf8().size();
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["rows_per_s"] =
    benchmark::Counter(static_cast<double>(rows) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["text_bytes"] = static_cast<double>(size);
  state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

BENCHMARK(DisasmExportCsvLargeFirmware)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
