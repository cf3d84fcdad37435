// 10,000 status-bar setters in one burst, as the device events of a busy
// session give them, with the one refresh and repaint they cost.
#include "ui/framework/StatusBar.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMainWindow>
#include <QStringList>

namespace {

const int kSetters = 10000;

void BM_StatusBarSetterBurst(benchmark::State& state)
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
  const int writesBefore = bar->GetWidgetWriteCount();
  for (auto _ : state) {
    bar->StartProgress(0, kSetters);
    for (int i = 1; i < kSetters; i += 4) {
      bar->SetStatusMessage(status[i % 16]);
      bar->SetProgressValue(i);
      bar->SetActiveWindowStatus(cursor[i % 16]);
      bar->SetConnectionInfo(connection[(i / 4) % 2]);
    }
    // The refresh the burst costs, then its layout and paint.
    bar->OnTimerTimeout();
    QApplication::processEvents();
  }
  state.SetItemsProcessed(state.iterations() * kSetters);
  state.counters["writes_per_burst"] =
    benchmark::Counter(double(bar->GetWidgetWriteCount() - writesBefore) / double(state.iterations()));
}
BENCHMARK(BM_StatusBarSetterBurst)->Unit(benchmark::kMicrosecond);

}  // namespace
