// The power graph at 1,000,000 stored samples: the work timer's ticks that
// move them into the plot, 10,000 per graph and tick, with the running
// average of 1,000 samples on (time per tick against the 16 ms of a frame;
// the first tick also averages its first 1,000 samples whole, and is
// reported apart), and one paint
// of the samples table at 1,000,000 rows with the average column, scrolled
// to the top, the middle and the end (41 rows of 4 columns, each cell read
// from the store; the average cells sum 1,000 samples each).
//
// Run by hand: QT_QPA_PLATFORM=offscreen ui_plot_benchmark --benchmark_filter=Power
#include "core/PowerTrace.h"
#include "device/Device.h"
#include "ui/framework/TableWidget.h"
#include "ui/graphs/PowerGraphWindow.h"
#include "ui/graphs/PowerTraceDataModel.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPixmap>

#include <algorithm>
#include <chrono>
#include <vector>

namespace tarsus::bench::powergraph {

constexpr U64 kSamples = 1000000;
constexpr U64 kSlice = 10000;

// Samples 100 µs apart with the demo's two currents and the steps between,
// as the probe gives them (µA).
void FillStore(POWER_TRACE* trace)
{
  PowerTrace_Init(trace, kSamples);
  std::vector<U64> raw;
  raw.reserve(kSamples);
  U64 state = 0x9E3779B97F4A7C15ull;
  for (U64 i = 0; i < kSamples; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    const U64 phase = (i / 30) % 2;
    const U64 value = phase ? 19200 : 1200 + (i % 30 == 0 ? state % 18000 : 0);
    raw.push_back((value << 32) | U32(0xFFFF0000u + i * 100));
  }
  PowerTrace_AddSamples(trace, raw.size(), raw.data());
}

QAction* Entry(QMenu* menu, const char* text)
{
  for (QAction* action : menu->actions()) {
    if (action->text() == QLatin1String(text))
      return action;
  }
  return nullptr;
}

// The window, shown offscreen when asked, tracing started at 10 kHz, the
// store full and the average window 1,000.
CPowerGraphWindow* MakeWindow(bool shown)
{
  CDevice::Instance()->PowerUnit.store(1000000);
  CPowerGraphWindow* window = CPowerGraphWindow::Instance();
  window->resize(1280, 720);
  if (shown)
    window->show();
  QApplication::processEvents();
  window->OnDeviceStartPowerTraceDone(1, 10000, 2, 1);
  FillStore(window->GetPowerTrace());
  Entry(window->GetAverageMenu(), "1000 Samples")->trigger();
  return window;
}

void BM_PowerTransferSlices(benchmark::State& state)
{
  CPowerGraphWindow* window = MakeWindow(true);
  QAction* uniform = window->GetUniformSpacingAction();
  std::vector<double> ticks;  // seconds
  std::vector<double> firstTicks;
  for (auto _ : state) {
    // Both graphs emptied and their progress back at 0; the stamps' times kept.
    uniform->trigger();
    uniform->trigger();
    double spent = 0;
    for (U64 tick = 0; window->GetAverageProgress() < kSamples; ++tick) {
      const auto t0 = std::chrono::steady_clock::now();
      window->OnWorkTimerTimeout();
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      spent += seconds;
      (tick == 0 ? firstTicks : ticks).push_back(seconds);
    }
    state.SetIterationTime(spent);
  }
  std::sort(ticks.begin(), ticks.end());
  double total = 0;
  for (double t : ticks)
    total += t;
  state.counters["ticks"] = double(ticks.size() + firstTicks.size()) / double(state.iterations());
  state.counters["samples_per_tick"] = double(kSlice);
  state.counters["ms_first_tick"] = *std::max_element(firstTicks.begin(), firstTicks.end()) * 1e3;
  state.counters["ms_mean_tick"] = total / double(ticks.size()) * 1e3;
  state.counters["ms_median_tick"] = ticks[ticks.size() / 2] * 1e3;
  state.counters["ms_p95_tick"] = ticks[ticks.size() * 95 / 100] * 1e3;
  state.counters["ms_slowest_tick"] = ticks.back() * 1e3;
  delete window;
}
BENCHMARK(BM_PowerTransferSlices)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// One offscreen paint of the samples table (1280 x 720) at a scroll position.
void BM_PowerSamplesTablePaint(benchmark::State& state)
{
  CPowerGraphWindow* window = MakeWindow(false);
  // Painted by grab() alone: shown, the offscreen platform would complain
  // at every paint that moves the table's size hints.
  CTableWidget table;
  table.SetModel(window->GetSamplesModel());
  table.resize(1280, 720);
  table.grab();
  const I64 row = state.range(0) * (I64(kSamples) - 1) / 2;
  table.SetScrollPosition(row);
  for (auto _ : state) {
    const QPixmap shot = table.grab();
    benchmark::DoNotOptimize(shot.cacheKey());
  }
  state.counters["rows"] = double(table.GetRowCount());
  state.counters["visible_rows"] = double(table.GetVisibleRowCount());
  state.counters["columns"] = double(window->GetSamplesModel()->columnCount());
  delete window;
}
BENCHMARK(BM_PowerSamplesTablePaint)->Arg(0)->Arg(1)->Arg(2)->ArgName("half")->Unit(benchmark::kMillisecond);

}  // namespace tarsus::bench::powergraph
