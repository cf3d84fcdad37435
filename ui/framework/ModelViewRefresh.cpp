// Value refresh and change marking of a model-view window. The update scope,
// NeedsUpdate and the item colours live in ModelViewWindow.cpp; reading and
// marking pass the events on to the window base for now.
#include "ui/framework/ModelViewWindow.h"

void CModelViewWindow::UpdateData() {}

void CModelViewWindow::OnWatchdogTimerTimeout() {}

void CModelViewWindow::OnDataChanged(const QModelIndex&, const QModelIndex&) {}

void CModelViewWindow::OnDeviceDisconnectDone()
{
  CWindow::OnDeviceDisconnectDone();
}

void CModelViewWindow::OnDeviceResumeDone(RESUME_MODES mode)
{
  CWindow::OnDeviceResumeDone(mode);
}

void CModelViewWindow::OnDeviceHaltDone(U32 pc, HALT_REASONS reason)
{
  CWindow::OnDeviceHaltDone(pc, reason);
}

void CModelViewWindow::OnDeviceResetDone(U32 pc, RESET_MODES mode)
{
  CWindow::OnDeviceResetDone(pc, mode);
}

void CModelViewWindow::OnDeviceStepped(U32 pc)
{
  CWindow::OnDeviceStepped(pc);
}

void CModelViewWindow::OnDeviceWriteAccess()
{
  CWindow::OnDeviceWriteAccess();
}
