// Benchmark main for the main window's benchmarks: an offscreen application,
// the data manager and the main window made before the first benchmark runs,
// the window closed without questions at the end.
#include "device/DeviceDataManager.h"
#include "tests/support/GuiRunEnvironment.h"
#include "tests/support/SanitizerDefaults.h"
#include "ui/mainwindow/MainWindow.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>

int main(int argc, char** argv)
{
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The platform plug-in's one-time allocations are Qt's.
  PauseLeakCheck();
  QApplication app(argc, argv);
  ResumeLeakCheck();
  const GuiRunEnvironment environment;
  CDeviceDataManager::Instance();
  CMainWindow::Instance();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  CMainWindow::Instance()->CloseWithoutQuestions();
  delete CMainWindow::Instance();
  return 0;
}
