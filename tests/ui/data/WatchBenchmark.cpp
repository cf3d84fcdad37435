// The watch window at size on the simulated "MPS2-AN386": the GUI work of
// the update after a halt with 1,000 watched expressions (the demo's
// globals, all merged in place), and one live-update tick with 200 items due
// at 5 Hz while the target runs. Figures only, no limits.
#include "device/Device.h"
#include "device/DeviceDataManager.h"
#include "device/DeviceJob.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/Firmware.h"
#include "tests/ui/data/DataBenchmarkSupport.h"
#include "ui/data/WatchWindow.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/TreeView.h"
#include "ui/framework/model/ChangeMarks.h"
#include "ui/mainwindow/MainWindow.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using namespace tarsus::bench;

bool HasPending(CSymbolsDataModel* model)
{
  for (int row = 0; row < model->GetRootCount(); ++row)
    if (model->GetReadState(model->index(row, 0)) == SYM_PENDING)
      return true;
  return false;
}

// The window's update done and every read it asked for answered.
bool WaitForReads(CWatchWindow* watch)
{
  return WaitFor([watch] { return !watch->IsUpdatePending() && !HasPending(watch->GetWatchModel()); });
}

double Median(std::vector<double> values)
{
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// The main window shown before the program loads, the watch dock floating
// and tall enough for every row, the session halted in idle_step.
CWatchWindow* HaltedInIdleStep(benchmark::State& state, int rows)
{
  if (!tarsus::test::HaveFirmware()) {
    state.SkipWithError(tarsus::test::NoFirmwareReason().c_str());
    return nullptr;
  }
  ShowMainWindowWithDock("Watched Data");
  CWatchWindow* watch = CWatchWindow::Instance();
  if (CDockWindow* dock = watch->GetDock())
    dock->setFloating(true);
  Settle();
  CDevice* device = CDevice::Instance();
  if (!device->Connected) {
    const QString elf = QString::fromStdString(tarsus::test::FirmwareDir()) + "/demo_mps2_soft_O0_d5.elf";
    OpenOnSimulatedTarget(elf);
    Type("Debug.Start");
  }
  if (!device->Halted) {
    Type("Debug.Halt");
    WaitFor([device] { return device->Halted.load(); });
  }
  if (!WaitFor([device] { return device->Connected && device->Halted && !device->IsJobScheduled(JT_ANY); })) {
    state.SkipWithError("the session did not halt");
    return nullptr;
  }
  Type("Break.Set idle_step");
  Type("Debug.Continue");
  if (!WaitFor([device] { return device->Halted && !device->IsJobScheduled(JT_ANY); })) {
    state.SkipWithError("no halt at idle_step");
    return nullptr;
  }
  Settle();
  // Only the rows in the viewport are read.
  watch->GetView()->setMinimumHeight(std::max(watch->GetRowHeight(), 1) * (rows + 4) + 100);
  Settle();
  return watch;
}

// Watched texts made of the demo's globals: their names and the elements
// of g_array, repeated up to the count.
QStringList GlobalTexts(int count)
{
  QStringList names;
  for (ELF_SYM_HANDLE h : ElfApi::GetGlobalVars()) {
    const QString name = ElfApi::GetSymName(h, 0);
    if (name.startsWith(QLatin1String("g_")) && !names.contains(name))
      names << name;
  }
  for (int i = 0; i < 10; ++i)
    names << QStringLiteral("g_array[%1]").arg(i);
  QStringList texts;
  for (int i = 0; i < count && !names.isEmpty(); ++i)
    texts << names.at(i % names.size());
  return texts;
}

void Teardown(CWatchWindow* watch)
{
  Type("Break.ClearAll");
  if (!CDevice::Instance()->Halted) {
    Type("Debug.Halt");
    WaitFor([] { return CDevice::Instance()->Halted.load(); });
  }
  watch->Clear();
  CWatchWindow::SetClock(nullptr);
  CWatchWindow::ForgetRefreshTimes();
  Settle();
}

// UpdateAllExpressions with 1,000 watched globals at a halt in idle_step:
// every value stays where it was, so every row is merged in place.
void HaltUpdate1000(benchmark::State& state)
{
  constexpr int kWatches = 1000;
  CWatchWindow* watch = HaltedInIdleStep(state, kWatches);
  if (!watch)
    return;
  CWatchDataModel* model = watch->GetWatchModel();
  watch->Clear();
  watch->AddSymbols(GlobalTexts(kWatches));
  WaitForReads(watch);
  if (model->GetRootCount() != kWatches) {
    state.SkipWithError("the watches were not added");
    return;
  }
  int resets = 0;
  const auto counter = QObject::connect(model, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
  CDevice* device = CDevice::Instance();
  std::vector<double> updateMs;
  int evaluated = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A real halt first, its own update done; then the states a halt
    // clears cleared again and the caches emptied.
    Type("Debug.Continue");
    WaitFor([device] { return device->Halted && !device->IsJobScheduled(JT_ANY); });
    WaitForReads(watch);
    model->GetChangeMarks().ClearReadStates();
    CDeviceDataManager::EmptyCaches(true);
    resets = 0;
    const int before = watch->GetEvaluationCount();
    state.ResumeTiming();
    QElapsedTimer clock;
    clock.start();
    watch->UpdateAllExpressions();
    const qint64 elapsed = clock.nsecsElapsed();
    state.PauseTiming();
    updateMs.push_back(double(elapsed) / 1e6);
    evaluated = watch->GetEvaluationCount() - before;
    if (resets != 0) {
      state.SkipWithError("a halt update reset the model");
      break;
    }
    WaitForReads(watch);
    state.ResumeTiming();
  }
  QObject::disconnect(counter);
  state.counters["rows"] = model->GetRootCount();
  state.counters["rows_shown"] = watch->GetVisibleRowIndexes(0).size();
  state.counters["evaluated_per_update"] = evaluated;
  state.counters["min_ms"] = updateMs.empty() ? 0 : *std::min_element(updateMs.begin(), updateMs.end());
  state.counters["median_ms"] = Median(updateMs);
  std::printf("watch halt update, %d expressions: min %.2f ms, median %.2f ms over %zu rounds\n", kWatches,
              state.counters["min_ms"].value, state.counters["median_ms"].value, updateMs.size());
  Teardown(watch);
}
BENCHMARK(HaltUpdate1000)->Name("Watch/halt update, 1,000 globals in place")->Unit(benchmark::kMillisecond)->Iterations(5);

// One live-update tick with 200 items due at 5 Hz while the target runs:
// the test clock moves 201 ms between ticks.
void LiveTick200(benchmark::State& state)
{
  constexpr int kItems = 200;
  CWatchWindow* watch = HaltedInIdleStep(state, kItems);
  if (!watch)
    return;
  if (!watch->TestFlag(WF_LIVE_UPDATE)) {
    state.SkipWithError("the device has no background memory access");
    return;
  }
  CWatchDataModel* model = watch->GetWatchModel();
  watch->Clear();
  watch->AddSymbols(GlobalTexts(kItems));
  WaitForReads(watch);
  for (int row = 0; row < model->GetRootCount(); ++row)
    watch->SetItemRefreshRate(model->index(row, 0), 5);
  I64 now = 1000000;
  CWatchWindow::SetClock([&now] { return now; });
  CWatchWindow::ForgetRefreshTimes();
  Type("Break.ClearAll");
  Type("Debug.Continue");
  CDevice* device = CDevice::Instance();
  // The restart after the resume has passed.
  WaitFor([watch] { return watch->GetLiveUpdateTimer()->interval() != 100; });
  Settle();
  if (device->Halted) {
    state.SkipWithError("the target did not run");
    return;
  }
  std::vector<double> tickMs;
  int evaluated = 0;
  for (auto _ : state) {
    state.PauseTiming();
    now += 201;
    const int before = watch->GetEvaluationCount();
    state.ResumeTiming();
    QElapsedTimer clock;
    clock.start();
    watch->OnLiveUpdateTimerTimeout();
    const qint64 elapsed = clock.nsecsElapsed();
    state.PauseTiming();
    tickMs.push_back(double(elapsed) / 1e6);
    evaluated = watch->GetEvaluationCount() - before;
    WaitFor([model] { return !HasPending(model); });
    state.ResumeTiming();
  }
  state.counters["rows"] = model->GetRootCount();
  state.counters["evaluated_per_tick"] = evaluated;
  state.counters["min_ms"] = tickMs.empty() ? 0 : *std::min_element(tickMs.begin(), tickMs.end());
  state.counters["median_ms"] = Median(tickMs);
  std::printf("watch live tick, %d items due: min %.2f ms, median %.2f ms over %zu rounds, %d evaluated per tick\n",
              kItems, state.counters["min_ms"].value, state.counters["median_ms"].value, tickMs.size(), evaluated);
  if (evaluated != kItems)
    state.SkipWithError("not every item was due");
  Teardown(watch);
}
BENCHMARK(LiveTick200)->Name("Watch/live tick, 200 items due at 5 Hz")->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
