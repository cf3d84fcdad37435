// What stays of the session's stand-ins until their parts come: the verdict
// on a breakpoint condition.
#include "ui/mainwindow/MainWindow.h"

#include "device/Device.h"

void CMainWindow::OnDeviceEvalBPCondition(U32 address)
{
  // No breakpoint carries a condition until the breakpoint window comes.
  CDevice::Instance()->PostBPConditionVerdict(address, true);
}
