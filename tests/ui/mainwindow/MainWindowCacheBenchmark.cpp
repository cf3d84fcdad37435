// The instruction cache rebuilt for the large generated firmware: once from
// the open program file's code, once from the program image alone (the
// program file closed). Reports the time and the cache pages filled.
#include "commands/Project.h"
#include "core/ConfirmedPaths.h"
#include "device/CoreImage.h"
#include "device/CoreInstCache.h"
#include "device/CoreModule.h"
#include "device/Device.h"
#include "symbols/store/ElfApi.h"
#include "ui/mainwindow/MainWindow.h"

#include <benchmark/benchmark.h>

#include <QFileInfo>

#include <mutex>

namespace {

constexpr U32 kCacheBenchCortexM4 = 0x0E000004;

// The plug-in and the large program opened once for both benchmarks.
bool OpenLargeProgramForCache(benchmark::State& state)
{
  static int opened = -1;
  if (opened < 0) {
    opened = 0;
    if (!QFileInfo(TARSUS_LARGE_FIRMWARE).isFile()) {
      state.SkipWithError("the large firmware is missing: build large_firmware");
      return false;
    }
    ConfirmPath(QFileInfo(TARSUS_CORE_PLUGIN_PATH).canonicalFilePath());
    CProject::Instance()->SetCorePluginPath(TARSUS_CORE_PLUGIN_PATH);
    if (CMainWindow::Instance()->LoadCorePlugin(kCacheBenchCortexM4, false) < 0) {
      state.SkipWithError("the core plug-in did not load");
      return false;
    }
    CMainWindow::Instance()->OpenFile(TARSUS_LARGE_FIRMWARE);
    opened = Core::GetProgramFile() ? 1 : 0;
  }
  if (opened != 1)
    state.SkipWithError("the large firmware did not open");
  return opened == 1;
}

void ReportCachePages(benchmark::State& state, int entered)
{
  state.counters["pages"] = Core::GetInstCachePageCount();
  state.counters["bytes_entered"] = entered;
}

void ReanalyzeFromTheProgram(benchmark::State& state)
{
  if (!OpenLargeProgramForCache(state))
    return;
  int entered = 0;
  for (auto _ : state)
    entered = CMainWindow::Instance()->ReanalyzeProgramCode();
  ReportCachePages(state, entered);
}
BENCHMARK(ReanalyzeFromTheProgram)->Name("MainWindow/ReanalyzeProgramCode large firmware, program file")
    ->Unit(benchmark::kMillisecond)->Iterations(3);

void ReanalyzeFromTheImage(benchmark::State& state)
{
  if (!OpenLargeProgramForCache(state))
    return;
  {
    // The image stays when the program file is closed.
    std::lock_guard<std::recursive_mutex> guard(CDevice::Instance()->DeviceLock());
    ElfApi::Close();
  }
  const CORE_IMAGE_REGION* regions = nullptr;
  U64 lowest = 0;
  U64 end = 0;
  if (Core::GetProgramFile() || Core::GetImage(&regions, &lowest, &end) == 0) {
    state.SkipWithError("no image without the program file");
    return;
  }
  int entered = 0;
  for (auto _ : state)
    entered = CMainWindow::Instance()->ReanalyzeProgramCode();
  ReportCachePages(state, entered);
  state.counters["regions"] = Core::GetImage(&regions, &lowest, &end);
}
BENCHMARK(ReanalyzeFromTheImage)->Name("MainWindow/ReanalyzeProgramCode large firmware, image alone")
    ->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
