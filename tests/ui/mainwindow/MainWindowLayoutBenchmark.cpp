// The main window's cost of applying a project's window layout: LoadUserFile
// of the test layout (three memory windows, tabs, two tool bar rows) on the
// shown window, its 10 ms settle included; the median of the repetitions.
#include "tests/support/ModalAnswer.h"
#include "ui/mainwindow/MainWindow.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>

namespace {

void LoadLayoutUserFile(benchmark::State& state)
{
  CMainWindow* window = CMainWindow::Instance();
  window->resize(1200, 900);
  {
    // The first show's dialog (the wizard) is not measured.
    ModalAnswer<QDialog> dismiss([](QDialog* dialog) { dialog->reject(); });
    window->show();
    for (int round = 0; round < 30000 && !window->IsFirstShowDone(); ++round)
      QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  const QString path = QStringLiteral(TARSUS_LAYOUT_TEST_DATA "/LayoutUser.txt");
  for (auto _ : state)
    window->LoadUserFile(path);
}
BENCHMARK(LoadLayoutUserFile)
  ->Name("MainWindow/LoadUserFile of the test layout")
  ->Unit(benchmark::kMillisecond)
  ->Iterations(5)
  ->Repetitions(7)
  ->ReportAggregatesOnly(true);

}  // namespace
