#include "ui/data/MemoryWindow.h"

#include "device/Device.h"
#include "device/DeviceDataManager.h"
#include "symbols/files/FileWorker.h"

namespace {
QList<CMemoryWindow*> g_memoryWindows;
CMemoryWindow* g_currentMemoryWindow = nullptr;
}  // namespace

CMemoryWindow::CMemoryWindow(QWidget* parent, Qt::WindowFlags flags) : CWindow(parent, QString(), flags)
{
  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());
}

CMemoryWindow::~CMemoryWindow()
{
  g_memoryWindows.removeAll(this);
  if (g_currentMemoryWindow == this)
    g_currentMemoryWindow = nullptr;
}

CMemoryWindow* CMemoryWindow::GetInstance(int n)
{
  return n >= 0 && n < g_memoryWindows.size() ? g_memoryWindows.at(n) : nullptr;
}

void CMemoryWindow::SetInstances(const QList<CMemoryWindow*>& windows)
{
  g_memoryWindows = windows;
}

CMemoryWindow* CMemoryWindow::GetCurrent()
{
  return g_currentMemoryWindow;
}

void CMemoryWindow::SetCurrent(CMemoryWindow* window)
{
  g_currentMemoryWindow = window;
}

bool CMemoryWindow::IsMatched(QString input) const
{
  if (ResolveAlias(input) == QLatin1String("Memory"))
    return g_currentMemoryWindow == this;
  return CWindow::IsMatched(input);
}

QString CMemoryWindow::GetEmptyWindowText(DEBUG_STATES state) const
{
  if (state == DS_HALTED)
    return QStringLiteral("No memory shown");
  return CWindow::GetEmptyWindowText(state);
}

void CMemoryWindow::GoToAddress(U64 address, bool select, bool focus)
{
  m_shownAddress = address;
  if (select)
    SetSelection(address, 1);
  if (focus)
    setFocus();
}

void CMemoryWindow::SetSelection(U64 start, U64 size)
{
  m_selectionStart = start;
  m_selectionSize = size;
}

void CMemoryWindow::SaveToFile(const QString& path, U32 address, U32 size, const QString& zone)
{
  CDevice* device = CDevice::Instance();
  if (!device->Connected.load() || size == 0)
    return;
  m_pendingSaves.append({path, address, size, zone});
  // Without access while running, the read halts the target for its time.
  const U32 flags = MEM_FLAG_ITEMWISE | (device->Caps[HW_CAP_BMA].load() == 1 ? 0u : U32(MEM_FLAG_HALT));
  const QByteArray zoneName = zone.toUtf8();
  // Read completions reach the data manager, which answers its requesters.
  if (CDeviceDataManager::ReadMemAsync(this, address, size, zoneName.isEmpty() ? nullptr : zoneName.constData(), 0, -1,
                                       flags | kReadMemUncached) == 1)
    m_pendingSaves.removeLast();
}

void CMemoryWindow::OnDeviceReadMemDone(U32 address, U32 size, const char* zone, U8* data, U8* states)
{
  Q_UNUSED(states);
  const QString zoneName = QString::fromUtf8(zone ? zone : "");
  for (int i = 0; i < m_pendingSaves.size(); ++i) {
    const PendingSave save = m_pendingSaves.at(i);
    if (save.address == address && save.size == size && save.zone == zoneName) {
      m_pendingSaves.removeAt(i);
      if (data)
        KFile::CFileWorker::Instance()->SaveFile(save.path, data, size);
      return;
    }
  }
}

void CMemoryWindow::OnDeviceReadMemFailed(U32 address, U32 size, const char* zone)
{
  const QString zoneName = QString::fromUtf8(zone ? zone : "");
  for (int i = 0; i < m_pendingSaves.size(); ++i) {
    const PendingSave& save = m_pendingSaves.at(i);
    if (save.address == address && save.size == size && save.zone == zoneName) {
      m_pendingSaves.removeAt(i);
      return;
    }
  }
}
