// What the data windows' benchmarks share: the event loop and the device
// events pumped, console commands typed, the main window shown as a user
// first sees it and the project of the simulated target.
#pragma once

#include "core/ConfirmedPaths.h"
#include "device/Device.h"
#include "device/DeviceEvents.h"
#include "device/DeviceJob.h"
#include "tests/support/ModalAnswer.h"
#include "ui/console/ConsoleWindow.h"
#include "ui/framework/DockWindow.h"
#include "ui/mainwindow/MainWindow.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QThread>

#include <functional>

namespace tarsus::bench {

inline void Pump()
{
  QCoreApplication::processEvents();
  DeliverDeviceEvents(1000);
}

// A sleep between rounds keeps a wait out of the way of the target's
// thread; a timed wait passes 0.
inline bool WaitFor(const std::function<bool()>& done, int rounds = 300000, unsigned long sleepUs = 100)
{
  for (int round = 0; round < rounds && !done(); ++round) {
    Pump();
    if (sleepUs != 0)
      QThread::usleep(sleepUs);
  }
  return done();
}

// Until no device event and no device job has come for 20 rounds.
inline void Settle()
{
  int quiet = 0;
  for (int round = 0; round < 100000 && quiet < 20; ++round) {
    QCoreApplication::processEvents();
    U32 ring = 4;
    const bool busy = DeliverDeviceEvents(1000) > 0 || CDevice::Instance()->FindUnfinishedJob(JT_ANY, &ring) >= 0;
    quiet = busy ? 0 : quiet + 1;
    QThread::usleep(200);
  }
}

inline void Type(const QString& line)
{
  CConsoleWindow::ExecuteCommand(line);
  Settle();
}

inline bool HaltedAndIdle()
{
  const CDevice* device = CDevice::Instance();
  return device->Connected && device->Halted && !device->IsJobScheduled(JT_ANY);
}

// The main window shown at 1600 x 1200, what its first show opens
// dismissed as a user would, and that dock (if any) on top.
inline void ShowMainWindowWithDock(const char* dockName = nullptr)
{
  CMainWindow* main = CMainWindow::Instance();
  if (!main->isVisible()) {
    ModalAnswer<QDialog> dismiss([](QDialog* dialog) { dialog->reject(); });
    main->resize(1600, 1200);
    main->show();
    for (int round = 0; round < 30000 && !main->IsFirstShowDone(); ++round)
      QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  if (!dockName)
    return;
  if (auto* dock = main->findChild<CDockWindow*>(dockName, Qt::FindDirectChildrenOnly)) {
    dock->show();
    dock->raise();
  }
}

// The project of the simulated target with the core plug-in, and the program.
inline void OpenOnSimulatedTarget(const QString& elf)
{
  ConfirmPath(QFileInfo(TARSUS_CORE_PLUGIN_PATH).canonicalFilePath());
  Type(QString("Project.SetCorePlugin \"%1\"").arg(TARSUS_CORE_PLUGIN_PATH));
  Type("Project.SetDevice MPS2-AN386");
  Type("Project.SetTargetIF SWD");
  Type("File.Open " + elf);
}

}  // namespace tarsus::bench
