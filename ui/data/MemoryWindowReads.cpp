// The memory window's reads: what the view asks for goes to the data
// manager unless reads wait (not connected, a held key, the scroll bar's
// delay); each answer goes to a copy, a save or the view.
#include "ui/data/MemoryWindow.h"

#include "device/Device.h"
#include "device/DeviceConfig.h"
#include "device/DeviceDataManager.h"
#include "ui/framework/TextEdit.h"
#include "ui/framework/Timer.h"

#include <QAction>
#include <QScrollBar>

#include <algorithm>

namespace {

constexpr U32 kSlowInterfaceHz = 1000000;
constexpr U32 kAdaptiveSpeedValue = 0xFFFF;

bool IsConnected()
{
  return CDevice::Instance()->Connected.load();
}

}  // namespace

// The adaptive setting counts as slow whatever speed is reported. Otherwise the limit is
// inclusive: 1000000 is slow, 4000000 is not.
bool CMemoryWindow::IsSlowInterface()
{
  const CDevice* device = CDevice::Instance();
  if (device->GetConfigParam(DEV_CONFIG_TIF_SPEED) == kAdaptiveSpeedValue)
    return true;
  return device->TIFSpeed.load() <= kSlowInterfaceHz;
}

void CMemoryWindow::SetItemSize(U32 size)
{
  Apply(&CMemoryView::SetItemSize, size);
  // The check of one action stands for all three, which must therefore be created together.
  if (actionMemoryView1ByteItems) {
    // The marks follow the size the view reports, not the one asked for.
    actionMemoryView1ByteItems->setChecked(GetItemSize() == 1);
    actionMemoryView2ByteItems->setChecked(GetItemSize() == 2);
    actionMemoryView4ByteItems->setChecked(GetItemSize() == 4);
  }
}

void CMemoryWindow::ShowAddress(U32 address, bool moveCursor, bool addToHistory)
{
  Apply(&CMemoryView::ShowAddress, address, moveCursor, addToHistory);
}

bool CMemoryWindow::SendRead(const MemoryReadRequest& request)
{
  // False tells the caller that nothing was sent. An active scroll delay or a held page key holds
  // a read back just as a lost connection does.
  if (!IsConnected() || m_ScrollDelayTimer->isActive() || m_DeferReads)
    return false;
  // A named local, because the pointer passed below points into it and must last through the call.
  const QByteArray zone = request.zone.toLatin1();
  CDeviceDataManager::ReadMemAsync(this, request.address, request.size, zone.isEmpty() ? nullptr : zone.constData(),
                                   request.unit, static_cast<I8>(request.accessWidth), MEM_FLAG_ITEMWISE);
  return true;
}

bool CMemoryWindow::HasOutstandingRead() const
{
  const QList<DATA_REQUEST> requests = CDeviceDataManager::GetPendingRequests();
  return std::any_of(requests.cbegin(), requests.cend(), [this](const DATA_REQUEST& request) {
    // Matched by kind and listener, so other windows' reads and this window's requests of other
    // kinds do not count.
    return request.kind == REQ_MEM && request.Listener == this;
  });
}

void CMemoryWindow::Update(U32)
{
  if (!IsShown() || !IsConnected())
    return;
  // A disabled window is only repainted and asks for no data.
  if (!IsEnabled()) {
    m_Form.canvas->viewport()->update();
    return;
  }
  Apply(&CMemoryView::Update);
}

// Each answer is offered to a waiting copy first, then to a save, and only then to the view. The
// first two come before the window's state is checked, so a copy or save still completes after the
// window was hidden or disabled.
void CMemoryWindow::OnDeviceReadMemDone(U32 address, U32 size, const char* zone, U8* data, U8* states)
{
  const QString zoneName = QString::fromLatin1(zone ? zone : "");
  const MemoryCopyFormat copy = m_View.CompleteCopy(address, size, zoneName, data, states);
  if (copy != MemoryCopyFormat::None) {
    CompleteCopy(copy);
    return;
  }
  MemorySaveResult save;
  if (m_View.CompleteSave(address, size, zoneName, data, states, &save)) {
    // The bytes are handed on only when their states came too; a null tells CompleteSave that
    // there are none.
    CompleteSave(save, data && states ? data : nullptr);
    return;
  }
  if (!IsEnabled() || !IsConnected() || !IsShown())
    return;
  const bool periodic = m_Refresh.IsPeriodic();
  if (!View().ApplyRead(address, size, zoneName, data, states, periodic))
    return;
  // Shifts the address into the bar's signed range: one equal to kScrollBarOffset becomes 0, lower
  // ones become negative.
  const int value = static_cast<int>(static_cast<I64>(m_View.GetViewBlock().address) - kScrollBarOffset);
  if (m_Form.scrollBar->value() != value)
    m_Form.scrollBar->setValue(value);
  ApplyViewChanges();
}
