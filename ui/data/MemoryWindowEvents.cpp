// The memory window's answers to the device: connects and disconnects,
// resumes (a copy of the view to compare the next read with), halts,
// resets and steps (marks age), writes outside the view (marked for when
// they scroll in), the byte order and the periodic refresh while running.
#include "ui/data/MemoryWindow.h"

#include "device/Device.h"
#include "device/DeviceConfig.h"

void CMemoryWindow::OnDeviceConnectDone(CONNECT_MODES)
{
  m_Refresh.Stop();
  SetFlag(WF_ACTIVATE_ON_HALT, !CDevice::IsBMAAvailable());
  UpdateTitle();
  Update(GetRequestedAddr());
  Clear();
  update();
  UpdateActions();
  emit ContentChanged();
}

void CMemoryWindow::OnDeviceDisconnectDone()
{
  Clear();
  CWindow::OnDeviceDisconnectDone();
  emit ContentChanged();
}

void CMemoryWindow::OnDeviceResumeDone(RESUME_MODES mode)
{
  m_Refresh.OnResumed(IsShown() && !IsEmpty());
  Apply(&CMemoryView::OnResumed, IsShown() && !IsEmpty(), static_cast<int>(mode));
  UpdateTitle();
  if (IsEmpty())
    update();
  if (TestFlag(WF_ACTIVATE_ON_HALT))
    StartDeactivateTimer(500);
  UpdateActions();
}

void CMemoryWindow::OnDeviceHaltDone(U32 pc, HALT_REASONS reason)
{
  m_Refresh.Stop();
  UpdateTitle();
  ReevaluateAddrBox();
  CWindow::OnDeviceHaltDone(pc, reason);
  emit ContentChanged();
}

void CMemoryWindow::OnDeviceResetDone(U32 pc, RESET_MODES mode)
{
  if (mode == 3 || mode == 5)
    return;
  m_Refresh.Stop();
  UpdateTitle();
  if (IsShown() && !IsEmpty())
    Apply(&CMemoryView::OnReset);
  emit ContentChanged();
  CWindow::OnDeviceResetDone(pc, mode);
}

void CMemoryWindow::OnDeviceRunToSymbolDone(U32)
{
  m_View.SkipNextChangeMarks();
}

void CMemoryWindow::OnDeviceStepped(U32 pc)
{
  if (!IsShown())
    return;
  m_Refresh.Stop();
  if (!IsEmpty())
    Apply(&CMemoryView::OnStepped);
  ReevaluateAddrBox();
  CWindow::OnDeviceStepped(pc);
}

void CMemoryWindow::OnDeviceWriteMemDone(U32 address, U32 size, U8*)
{
  m_View.MarkWrite(address, size);
}

void CMemoryWindow::OnDeviceWriteMemMultipleDone(U32 count, U32* ranges, U8* data)
{
  if (!ranges)
    return;
  for (U32 i = 0; i < count; ++i)
    OnDeviceWriteMemDone(ranges[2 * i], ranges[2 * i + 1] - ranges[2 * i], data);
}

void CMemoryWindow::OnDeviceConfigParamChanged(int id, int value)
{
  if (id == DEV_CONFIG_ENDIAN)
    SetBigEndian(value != 0);
}

void CMemoryWindow::OnDeviceWriteAccess()
{
  if (IsOpen())
    RefreshView();
}

void CMemoryWindow::OnAutoUpdateTimerTimeout()
{
  if (!m_Refresh.IsTargetRunning() || !CDevice::IsBMAAvailable() || !IsShown())
    return;
  AgeChangeMarks();
  RefreshView();
}
