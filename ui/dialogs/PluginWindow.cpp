#include "ui/dialogs/PluginWindow.h"

#include "device/DeviceDataManager.h"
#include "device/RtosPluginHost.h"

CPluginWindow::CPluginWindow(QWidget* parent, const QString& name, Qt::WindowFlags flags)
    : CWindow(parent, name, flags), m_identity(reinterpret_cast<quintptr>(this))
{
}

void CPluginWindow::SetInfoIndex(U32 index)
{
  m_infoIndex = index;
  SetName(RTOSPlugin_GetInfoName(index));
  setWindowTitle(GetName());
}

U32 CPluginWindow::GetHandle() const
{
  const U32 handle = static_cast<U32>(m_identity ^ (m_identity >> 32));
  return handle != 0 ? handle : 1;
}

CTaskWindow::CTaskWindow(QWidget* parent, const QString& name, Qt::WindowFlags flags)
    : CPluginWindow(parent, name, flags)
{
}

void CTaskWindow::SetSelectedRow(U32 row)
{
  m_selectedRow = row;
  UpdateTaskContext();
}

void CTaskWindow::SetRunningTaskRow(int row)
{
  m_runningRow = row;
  UpdateTaskContext();
}

void CTaskWindow::UpdateTaskContext()
{
  CDeviceDataManager::SetTaskContextShown(m_selectedRow != 0xFFFFFFFF && int(m_selectedRow) != m_runningRow);
}
