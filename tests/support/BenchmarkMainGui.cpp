// Benchmark main for code that needs a QApplication and the GUI thread
// recorded (console texts, commands, project scripts).
#include "core/GuiThread.h"
#include "tests/support/SanitizerDefaults.h"

#include <benchmark/benchmark.h>

#include <QApplication>

int main(int argc, char** argv)
{
  QApplication app(argc, argv);
  RecordGuiThread();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
