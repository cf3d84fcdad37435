// The source files list of the large generated firmware: Load, median of
// ten runs, with its row count.
#include "device/CoreInstCache.h"
#include "device/CoreModule.h"
#include "symbols/store/ElfApi.h"
#include "ui/source/SourceFilesDataModel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#ifndef TARSUS_LARGE_FIRMWARE
#error "TARSUS_LARGE_FIRMWARE must be defined by the build"
#endif

namespace {

// Loads the core plug-in and the firmware, has the program analysed and then times the model's
// Load call by call against the open store. The single benchmark iteration takes all the samples.
// At the end the model is cleared while the store is still open, then the store is closed and the
// core shut down, the reverse of the setup.
void BM_SrcFilesLoadLargeFirmware(benchmark::State& state)
{
  CORE_PLUGIN_CONFIG config{};
  config.coreId = 0x0E000004;
  std::strncpy(config.path, TARSUS_CORE_PLUGIN_PATH, sizeof config.path - 1);
  if (Core::Init(&config) != 0 || ElfApi::Load(TARSUS_LARGE_FIRMWARE) != 0) {
    state.SkipWithError("cannot load the large firmware");
    return;
  }
  Core::AnalyzeProgram();
  CSourceFilesDataModel model;
  model.Load();  // the store's first answers fill its caches
  std::vector<double> times;
  for (auto _ : state) {
    for (int i = 0; i < 10; ++i) {
      const auto start = std::chrono::steady_clock::now();
      model.Load();
      times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
  }
  std::sort(times.begin(), times.end());
  // Ten sorted samples give index 10 / 2 = 5, the sixth smallest, not the mean of the middle two.
  state.counters["load_median_ms"] = times.empty() ? 0.0 : times[times.size() / 2];
  state.counters["rows"] = model.rowCount();
  model.Clear();
  ElfApi::Close();
  Core::Deinit();
}
BENCHMARK(BM_SrcFilesLoadLargeFirmware)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
