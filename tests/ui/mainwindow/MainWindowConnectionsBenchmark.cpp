// The first show's wiring of the 22 debug windows and the main window:
// ConnectWindows on a freshly built main window, alone timed.
#include "ui/mainwindow/MainWindow.h"

#include <benchmark/benchmark.h>

namespace {

void ConnectTheWindows(benchmark::State& state)
{
  for (auto _ : state) {
    state.PauseTiming();
    CMainWindow* window = CMainWindow::Instance();
    window->CloseWithoutQuestions();
    delete window;
    window = CMainWindow::Instance();
    if (window->GetWindows().size() != 23) {
      state.SkipWithError("the build did not make the 22 windows");
      return;
    }
    state.ResumeTiming();
    window->ConnectWindows();
  }
}
BENCHMARK(ConnectTheWindows)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(11);

}  // namespace
