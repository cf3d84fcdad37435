/*
 * Takes the test file's path from the environment and queues its run for the event loop; an unset
 * or empty variable leaves the program's start unchanged.
 */
#include "ui/testdriver/ConsoleTestStart.h"

#include "ui/mainwindow/MainWindow.h"
#include "ui/testdriver/ConsoleTestDriver.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

void ArmConsoleTestDriver()
{
  const char* console = std::getenv("TARSUS_TEST_CONSOLE");
  if (!console || !*console)
    return;
  const QString file = QString::fromLocal8Bit(console);
  // With the window as context object, the call is dropped if the window dies first.
  QTimer::singleShot(0, CMainWindow::Instance(), [file] {
    const int result = RunConsoleTestFile(file, stdout);
    CMainWindow::Instance()->CloseWithoutQuestions();
    QCoreApplication::exit(result);
  });
}
