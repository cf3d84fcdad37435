// Speed and memory of the core support module on the large generated
// firmware: building the mapping table (Core::SetMapFile), filling the
// instruction cache for the whole program (Core::AnalyzeProgram), and a
// state search of the data cache over 1 MB. The peak resident memory of the
// process and the instruction cache's own share (786,432 bytes per 64 KB
// page of code) are reported as counters.
#include "device/CoreInstCache.h"
#include "device/CoreMapTable.h"
#include "device/CoreModule.h"
#include "device/DataCache.h"
#include "symbols/elf/Elf.h"
#include "symbols/elf/ElfSymbols.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef TARSUS_LARGE_FIRMWARE
#error "TARSUS_LARGE_FIRMWARE must be defined by the build"
#endif

namespace {

// The process's peak resident memory in MB (VmHWM).
double PeakMegabytes()
{
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0)
      return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

struct Fixture {
  ELF_FILE* file = nullptr;

  Fixture()
  {
    CORE_PLUGIN_CONFIG config{};
    config.coreId = 0x0E000004;
    std::strncpy(config.path, TARSUS_CORE_PLUGIN_PATH, sizeof config.path - 1);
    if (Core::Init(&config) != 0)
      throw std::runtime_error("the core plug-in did not load");
    file = ELF_Open(TARSUS_LARGE_FIRMWARE, false);
    if (!file || Core::SetProgramFile(file) != 0)
      throw std::runtime_error("the large firmware did not open");
  }
};

Fixture& Shared()
{
  static Fixture fixture;
  return fixture;
}

void BM_SetMapFile(benchmark::State& state)
{
  Fixture& f = Shared();
  for (auto _ : state)
    benchmark::DoNotOptimize(Core::SetMapFile(f.file));
  state.counters["rows"] = Core::GetMapRowCount();
  state.counters["symbols"] = ELF_GetSymCount(f.file);
}
BENCHMARK(BM_SetMapFile)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AnalyzeProgram(benchmark::State& state)
{
  Shared();
  U32 bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Core::ClearInstCache();
    state.ResumeTiming();
    bytes = Core::AnalyzeProgram();
  }
  const U32 pages = Core::GetInstCachePageCount();
  state.counters["code_MB"] = bytes / 1e6;
  state.counters["cache_pages"] = pages;
  state.counters["cache_MB"] = pages * double(Core::kInstCachePageBytes) / 1e6;
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_AnalyzeProgram)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every byte valid: the search for a "not read" byte scans all 16 pages.
void BM_DataCacheFindState1MB(benchmark::State& state)
{
  DATA_CACHE_ZONE* zone = DataCache_GetOrAddZone("benchmark");
  const U32 size = 1 << 20;
  const std::vector<U8> bytes(size, 0x5A);
  DataCache_Write(zone, 0x20000000, size, bytes.data(), nullptr);
  I64 found = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(found = DataCache_FindState(zone, 0x20000000, size, 3));
  if (found != -1)
    state.SkipWithError("a byte was found");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}
BENCHMARK(BM_DataCacheFindState1MB)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
