// 10,000 status-bar setters in one burst, as the device events of a busy
// session give them: the setters alone, and with the one refresh and
// repaint they cost.
#include "ui/framework/StatusBar.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMainWindow>
#include <QStringList>

namespace {

const int kSetters = 10000;

// timeRefresh: the refresh and its layout and paint count in the time.
void RunBursts(benchmark::State& state, bool timeRefresh)
{
  QMainWindow main;
  main.setObjectName("MainWindow");
  main.setCentralWidget(new QWidget);
  auto* bar = new CStatusBar;
  main.setStatusBar(bar);
  main.resize(800, 400);
  main.show();
  QApplication::processEvents();
  // Texts made beforehand: the callers hand finished texts.
  QStringList status, cursor;
  for (int i = 0; i < 16; ++i) {
    status.append(QString("Step %1 done").arg(i));
    cursor.append(QString("Ln %1  Ch %2").arg(i * 7).arg(i));
  }
  const QString connection[] = {"Connected", "Disconnected"};
  // The first refresh, which replaces the form's texts, before the clock runs.
  bar->OnTimerTimeout();
  const int writesBefore = bar->GetWidgetWriteCount();
  int burst = 0;
  for (auto _ : state) {
    // Each burst ends on other values than the one before, so its refresh writes.
    ++burst;
    bar->StartProgress(0, kSetters);
    for (int i = 1; i < kSetters; i += 4) {
      bar->SetStatusMessage(status[(i + burst) % 16]);
      bar->SetProgressValue(i - burst % 2);
      bar->SetActiveWindowStatus(cursor[(i + burst) % 16]);
      bar->SetConnectionInfo(connection[(i / 4 + burst) % 2]);
    }
    if (!timeRefresh)
      state.PauseTiming();
    // The refresh the burst costs, as the timer runs it, then layout and paint.
    bar->OnTimerTimeout();
    QApplication::processEvents();
    if (!timeRefresh)
      state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kSetters);
  state.counters["writes_per_burst"] =
    benchmark::Counter(double(bar->GetWidgetWriteCount() - writesBefore) / double(state.iterations()));
}

void BM_StatusBarSetters(benchmark::State& state)
{
  RunBursts(state, false);
}
BENCHMARK(BM_StatusBarSetters)->Unit(benchmark::kMicrosecond);

void BM_StatusBarSettersAndRefresh(benchmark::State& state)
{
  RunBursts(state, true);
}
BENCHMARK(BM_StatusBarSettersAndRefresh)->Unit(benchmark::kMicrosecond);

}  // namespace
