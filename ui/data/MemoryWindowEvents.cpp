// The memory window's answers to the device: connects and disconnects,
// resumes (a copy of the view to compare the next read with), halts,
// resets and steps (marks age), writes outside the view (marked for when
// they scroll in), the byte order and the periodic refresh while running.
#include "ui/data/MemoryWindow.h"

#include "device/Device.h"
#include "device/DeviceConfig.h"
#include "ui/framework/TextEdit.h"
#include "ui/framework/Timer.h"

namespace {

// Writes of more bytes than this are fills or downloads, not values.
constexpr U32 kMaxMarkedWrite = 33;

}  // namespace

void CMemoryWindow::StopPeriodicRefresh()
{
  m_TargetRunning = false;
  m_AutoUpdateTimer->stop();
}

void CMemoryWindow::OnDeviceConnectDone(CONNECT_MODES)
{
  StopPeriodicRefresh();
  SetFlag(WF_ACTIVATE_ON_HALT, !CDevice::IsBMAAvailable());
  UpdateTitle();
  Update(m_RequestedAddr);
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
  m_TargetRunning = true;
  if (IsShown() && !IsEmpty()) {
    if (m_AutoUpdateTimer->interval() > 0)
      m_AutoUpdateTimer->start();
    m_PrevViewBlock = m_ViewBlock;
    if (mode == 0)
      ClearChangeMarks();
  }
  UpdateTitle();
  if (IsEmpty())
    update();
  if (TestFlag(WF_ACTIVATE_ON_HALT))
    StartDeactivateTimer(500);
  UpdateActions();
}

void CMemoryWindow::OnDeviceHaltDone(U32 pc, HALT_REASONS reason)
{
  StopPeriodicRefresh();
  UpdateTitle();
  ReevaluateAddrBox();
  CWindow::OnDeviceHaltDone(pc, reason);
  emit ContentChanged();
}

void CMemoryWindow::OnDeviceResetDone(U32 pc, RESET_MODES mode)
{
  if (mode == 3 || mode == 5)
    return;
  StopPeriodicRefresh();
  UpdateTitle();
  if (IsShown() && !IsEmpty()) {
    m_PrevViewBlock.Clear();
    m_ViewBlock.Clear();
    ClearChangeMarks();
  }
  emit ContentChanged();
  CWindow::OnDeviceResetDone(pc, mode);
}

void CMemoryWindow::OnDeviceRunToSymbolDone(U32)
{
  m_SkipChangeMarks = true;
}

void CMemoryWindow::OnDeviceStepped(U32 pc)
{
  if (!IsShown())
    return;
  StopPeriodicRefresh();
  if (!IsEmpty()) {
    m_PrevViewBlock.Clear();
    AgeChangeMarks();
  }
  ReevaluateAddrBox();
  CWindow::OnDeviceStepped(pc);
}

void CMemoryWindow::OnDeviceWriteMemDone(U32 address, U32 size, U8*)
{
  if (size == 0 || size > kMaxMarkedWrite)
    return;
  for (U32 i = 0; i < size; ++i) {
    const U64 a = U64(address) + i;
    if (a < m_ViewBlock.address || a >= m_ViewBlock.End())
      m_ChangeMarks.insert(static_cast<U32>(a), 1);
  }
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
  if (!m_TargetRunning || !CDevice::IsBMAAvailable() || !IsShown())
    return;
  AgeChangeMarks();
  RequestRead(m_ViewBlock.address, m_ViewBlock.size, GetBytesPerLine());
}
