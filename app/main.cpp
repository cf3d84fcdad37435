// Tarsus start-up and shutdown.
#include "commands/ScriptHost.h"
#include "core/CmdLineOptions.h"
#include "core/ErrorTable.h"
#include "core/GuiThread.h"
#include "core/MessageOutput.h"
#include "core/OutputFiles.h"
#include "core/ProgramQtState.h"
#include "core/SettingsStore.h"
#include "core/StartTime.h"
#include "core/StopSignals.h"
#include "core/ui/Fonts.h"
#include "device/DeviceDataManager.h"
#include "device/Engine.h"
#include "ui/mainwindow/MainWindow.h"
#ifdef TARSUS_TEST_DRIVER
#include "ui/testdriver/ConsoleTestStart.h"
#endif

#include <QApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

// With the "debug" option every message for standard output appears at once
// in the terminal the program was started from.
static void OpenDebugConsole()
{
  setvbuf(stdout, nullptr, _IONBF, 0);
  setvbuf(stdin, nullptr, _IONBF, 0);
  setvbuf(stderr, nullptr, _IONBF, 0);
  std::ios_base::sync_with_stdio(true);
}

// How long a stop signal waits for a running project script to return: one
// that waits in a dialog or a long command returns only after it.
static const int kScriptReturnWaitMs = 5000;

// Once only: a later call finds the window closed and the loop ended.
static void EndNow()
{
  static bool ended = false;
  if (ended)
    return;
  ended = true;
  CMainWindow::Instance()->CloseWithoutQuestions();
  QCoreApplication::exit(0);
}

// A stop signal ends the program through its stop sequence, asking nothing.
// Modal dialogs run event loops of their own: exit ends them all. The stop
// sequence frees what a running project script uses: the script is stopped
// first, and the sequence runs at the next turn of the event loop after it
// has returned, or after a while without it.
static void EndOnStopSignal(int signal)
{
  LogInfo("Ending on signal " + GetStopSignalName(signal));
  KScript::RequestStop(QStringLiteral("script stopped: the program is ending"),
                       [] { QTimer::singleShot(0, CMainWindow::Instance(), EndNow); });
  if (KScript::GetCallLevel() > 0)
    QTimer::singleShot(kScriptReturnWaitMs, CMainWindow::Instance(), EndNow);
}

// Test tools: TARSUS_TEST_MESSAGES=1 sends one Qt message of each level once
// the main window is shown (and the first show reports its times); TARSUS_TEST_CLOSE_MS=n sends them n ms after it
// is shown and closes the main window. A build with the console test driver
// (TARSUS_TEST_DRIVER) also answers TARSUS_TEST_CONSOLE (ui/testdriver/ConsoleTestStart.h).
static void SendTestMessages()
{
  qDebug("Test hook: debug message");
  qWarning("Test hook: warning message");
  qCritical("Test hook: critical message");
}

// A dialog of the first show (the wizard on fresh settings) may be open: it
// is answered with Cancel first, or the close waits for it. On a slow machine
// the first show may not have begun yet: closing then would leave its dialog
// open with nobody to answer it, so the close waits for the first show.
static void CloseWhenFirstShowIsDone()
{
  while (QWidget* modal = QApplication::activeModalWidget()) {
    modal->close();
    if (QApplication::activeModalWidget() == modal)
      break;
  }
  if (!CMainWindow::Instance()->IsFirstShowDone()) {
    QTimer::singleShot(50, CMainWindow::Instance(), CloseWhenFirstShowIsDone);
    return;
  }
  CMainWindow::Instance()->close();
}

static void ArmTestHooks()
{
  const char* messages = std::getenv("TARSUS_TEST_MESSAGES");
  if (messages && *messages)
    QTimer::singleShot(0, CMainWindow::Instance(), SendTestMessages);
#ifdef TARSUS_TEST_DRIVER
  ArmConsoleTestDriver();
#endif
  const char* ms = std::getenv("TARSUS_TEST_CLOSE_MS");
  if (!ms || !*ms)
    return;
  QTimer::singleShot(std::atoi(ms), CMainWindow::Instance(), [] {
    SendTestMessages();
    CloseWhenFirstShowIsDone();
  });
}

int main(int argc, char** argv)
{
  RecordProgramStart();
  // A write past the file-size limit fails with an error that the writer
  // reports (a document stays modified) instead of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  auto* app = new QApplication(argc, argv);
  QApplication::setStartDragDistance(30);
  QCoreApplication::setLibraryPaths(QStringList());
  RecordGuiThread();
  // Before anything of the user interface, so that its warnings are routed.
  InstallProgramQtState();
  ERR_Init();
  InitCommandLine();
  // A file that does not open leaves its slot without a file; the start goes on.
  OpenOutputFile(OUTPUT_FILE_PROGRAM_LOG, GetLogFilePath());
  OpenOutputFile(OUTPUT_FILE_TIMESTAMPS, GetTimestampLogPath());
  SetGlobalFont(FONT_APP, *CreateDefaultAppFont(), false);
  auto engine = std::make_unique<CEngine>();
  CDeviceDataManager::Instance();
  CMainWindow::Instance();
  InstallStopSignalHandlers(app, EndOnStopSignal);
  if (g_CmdLineOptions.debug)
    OpenDebugConsole();
  CMainWindow::Instance()->show();
  ArmTestHooks();
  const int result = app->exec();

  delete CMainWindow::Instance();
  engine.reset();
  SaveSettings();
  delete app;
  // The last lines are often the errors that matter: write them out. What Qt
  // says while static objects go away no longer reaches the message output.
  FlushLogBuffer();
  qInstallMessageHandler(nullptr);
  return result;
}
