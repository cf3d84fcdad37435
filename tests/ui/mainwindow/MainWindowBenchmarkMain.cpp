// Benchmark main for the main window's benchmarks: an offscreen application,
// the data manager and the main window made before the first benchmark runs,
// the window closed without questions at the end. A window still alive then
// fails the run: it would end after the application (a static's, or the
// engine's), its destructor asking for fonts that have gone.
#include "device/DeviceDataManager.h"
#include "tests/support/GuiRunEnvironment.h"
#include "tests/support/SanitizerDefaults.h"
#include "ui/framework/Window.h"
#include "ui/mainwindow/MainWindow.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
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
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  int alive = 0;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (!qobject_cast<CWindow*>(widget))
      continue;
    std::fprintf(stderr, "window outlives the main window: %s\n", qPrintable(widget->objectName()));
    ++alive;
  }
  return alive == 0 ? 0 : 1;
}
