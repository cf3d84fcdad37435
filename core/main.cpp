// Tarsus start-up and shutdown.
#include "core/CmdLineOptions.h"
#include "core/ErrorTable.h"
#include "core/GuiThread.h"
#include "core/MessageOutput.h"
#include "core/OutputFiles.h"
#include "core/SettingsStore.h"
#include "core/ui/Fonts.h"
#include "device/DeviceDataManager.h"
#include "ui/mainwindow/MainWindow.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <iostream>

// With the "debug" option every message for standard output appears at once
// in the terminal the program was started from.
static void OpenDebugConsole()
{
  setvbuf(stdout, nullptr, _IONBF, 0);
  setvbuf(stdin, nullptr, _IONBF, 0);
  setvbuf(stderr, nullptr, _IONBF, 0);
  std::ios_base::sync_with_stdio(true);
}

// Test tool: TARSUS_TEST_CLOSE_MS=n sends one Qt message of each level and
// closes the main window n ms after it is shown.
static void ArmTestCloseTimer()
{
  const char* ms = std::getenv("TARSUS_TEST_CLOSE_MS");
  if (!ms || !*ms)
    return;
  QTimer::singleShot(std::atoi(ms), CMainWindow::Instance(), [] {
    qDebug("Test hook: debug message");
    qWarning("Test hook: warning message");
    qCritical("Test hook: critical message");
    CMainWindow::Instance()->close();
  });
}

int main(int argc, char** argv)
{
  auto* app = new QApplication(argc, argv);
  QApplication::setStartDragDistance(30);
  QCoreApplication::setLibraryPaths(QStringList());
  RecordGuiThread();
  ERR_Init();
  InitCommandLine();
  // A file that does not open leaves its slot without a file; the start goes on.
  OpenOutputFile(OUTPUT_FILE_PROGRAM_LOG, GetLogFilePath());
  OpenOutputFile(OUTPUT_FILE_TIMESTAMPS, GetTimestampLogPath());
  SetGlobalFont(FONT_APP, *CreateDefaultAppFont(), false);
  CDeviceDataManager::Instance();
  CMainWindow::Instance();
  if (g_CmdLineOptions.debug)
    OpenDebugConsole();
  qInstallMessageHandler(QtMsgHandler);
  CMainWindow::Instance()->show();
  ArmTestCloseTimer();
  const int result = app->exec();

  delete CMainWindow::Instance();
  SaveSettings();
  delete app;
  // The last lines are often the errors that matter: write them out. What Qt
  // says while static objects go away no longer reaches the message output.
  FlushLogBuffer();
  qInstallMessageHandler(nullptr);
  return result;
}
