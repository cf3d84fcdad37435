// Where a memory window goes from text: locations dropped on it or typed
// into its address box, re-evaluated at each halt; its context menu with
// the memory zone submenu and the tool bar's chevron that opens it.
#include "ui/data/MemoryWindow.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/MemZone.h"
#include "core/NumberParse.h"
#include "core/NumberText.h"
#include "core/TextUtils.h"
#include "device/DataCache.h"
#include "device/Device.h"
#include "symbols/store/ElfApi.h"
#include "ui/data/MemoryLocation.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/TextEdit.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCursor>
#include <QDateTime>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace {

// A click on the chevron that closed the menu must not open it again.
constexpr qint64 kMenuReopenGuardMs = 500;

void ShowCommand(int command, bool visible)
{
  if (QAction* action = GetCommandAction(command)) {
    action->setVisible(visible);
    SetActionAvailable(action, visible);
  }
}

}  // namespace

// ---- Locations ----

void CMemoryWindow::SetLocationResolver(LocationResolver resolver)
{
  SetMemoryLocationResolver(std::move(resolver));
}

bool CMemoryWindow::ParseLocation(const QString& text, U64* address, U32* size)
{
  return ParseMemoryLocation(text, address, size);
}

void CMemoryWindow::ShowLocation(U64 address, U32 size, bool addToHistory)
{
  ShowAddress(static_cast<U32>(address), true, addToHistory);
  if (size > 0) {
    m_Selecting = false;
    SetSelection(address, size);
  }
}

void CMemoryWindow::OnDragDrop(QDropEvent* event)
{
  if (!event || !event->mimeData())
    return;
  U64 address = 0;
  U32 size = 0;
  if (!ParseLocation(StripNonAscii(event->mimeData()->text()), &address, &size))
    return;
  setFocus();
  ShowLocation(address, size, true);
  Repaint();
}

void CMemoryWindow::OnFlagChanged(WINDOW_FLAGS flag, bool value)
{
  CWindow::OnFlagChanged(flag, value);
  if (flag == WF_ACCEPT_DROPS && m_Canvas) {
    m_Canvas->setAcceptDrops(value);
    m_Canvas->viewport()->setAcceptDrops(value);
  }
}

// ---- Address box ----

void CMemoryWindow::OnAddrBoxSignal()
{
  // Return and the index change it may bring are one request.
  if (!m_AddrBoxReady || !m_AddrBox || m_AddrBox->view()->isVisible() || m_AddrBoxQueued)
    return;
  m_AddrBoxQueued = true;
  QTimer::singleShot(0, this, [this] {
    m_AddrBoxQueued = false;
    OnAddrBoxEditingFinished();
  });
}

void CMemoryWindow::OnAddrBoxEditingFinished()
{
  if (!m_AddrBoxReady || !m_AddrBox || m_AddrBox->view()->isVisible())
    return;
  const QString text = m_AddrBox->currentText().trimmed();
  if (text.isEmpty())
    return;
  m_Canvas->setFocus();
  AddToAddrBoxHistory(text);
  U64 address = 0;
  U32 size = 0;
  if (!ParseLocation(text, &address, &size))
    return;
  ShowLocation(address, size, true);
  Repaint();
}

void CMemoryWindow::ReevaluateAddrBox()
{
  if (!m_AddrBox)
    return;
  const QString text = m_AddrBox->currentText().trimmed();
  U64 address = 0;
  U32 size = 0;
  if (text.isEmpty() || IsNumericLiteral(text, false) || !ParseLocation(text, &address, &size) ||
      address == GetRequestedAddr())
    return;
  ShowLocation(address, size, false);
}

// ---- Context menu ----

QRect CMemoryWindow::GetCursorRect(bool text) const
{
  const CMemoryView& view = View();
  const U64 cursor = view.GetCursorAddr();
  const int column =
    text ? view.GetTextCell(cursor).x() : view.GetHexColumn(static_cast<U32>(cursor), view.GetCursorNibble());
  const int line = static_cast<int>(view.LineOf(cursor));
  return QRect(m_Margin + column * m_CharWidth, (line + 2) * m_LineHeight, m_CharWidth, m_LineHeight);
}

QPoint CMemoryWindow::GetContextMenuPos(int reason) const
{
  if (reason == 0)
    return mapFromGlobal(QCursor::pos());
  return GetCursorRect(IsCursorInText()).bottomRight();
}

void CMemoryWindow::UpdateContextCommands()
{
  bool valid = false;
  const U32 value = GetItemValueAtCursor(&valid);
  if (valid) {
    const QString arg = FormatHex(value, 8, true, false);
    for (int command : {kViewData, kViewDisassembly, kViewSource})
      SetCommandArgs(command, arg);
  }
  ShowCommand(kViewSource, valid && ElfApi::HasSrcLoc(value));
  ShowCommand(kViewDisassembly, valid);
  ShowCommand(kViewData, valid);
}

void CMemoryWindow::AddMemZoneMenu(QMenu* parent)
{
  const CDevice* device = CDevice::Instance();
  if (!parent || device->MemZoneCount == 0)
    return;
  QMenu* zones = parent->addMenu(QStringLiteral("Memory &Zone"));
  // Only the names the device holds: no empty entries.
  const U32 count = I32(device->MemZoneCount) > 0 ? std::min<U32>(device->MemZoneCount, kMaxMemZones) : 0;
  for (U32 i = 0; i < count; ++i) {
    const QString name = QString::fromUtf8(device->MemZoneNames[i]);
    if (name.isEmpty())
      continue;
    QAction* entry = zones->addAction(QStringLiteral(" ") + name);
    entry->setCheckable(true);
    entry->setChecked(IsSameZoneName(name, GetMemZone()));
  }
  connect(zones, &QMenu::triggered, this, &CMemoryWindow::OnMemZoneMenuActionTriggered);
}

void CMemoryWindow::OnMemZoneMenuActionTriggered(QAction* action)
{
  if (!action)
    return;
  QString zone = action->text().trimmed();
  if (zone == QLatin1String("Default"))
    zone.clear();
  View().SetZone(zone);
  const QByteArray name = zone.toLatin1();
  if (DATA_CACHE_ZONE* cache = DataCache_GetOrAddZone(name.isEmpty() ? nullptr : name.constData()))
    DataCache_InvalidateRange(cache, GetViewBlock().address, GetViewBlock().size, 3);
  RefreshView();
  UpdateTitle();
}

void CMemoryWindow::OnContextMenuRequested(QPoint pos)
{
  if (!CDevice::Instance()->Connected.load())
    return;
  UpdateActions();
  UpdateContextCommands();
  CPopupMenu menu(this);
  menu.addAction(actionMemoryCopy);
  QMenu* special = menu.addMenu(QStringLiteral("Copy &Special"));
  special->addActions({actionMemoryCopyText, actionMemoryCopyHex, actionMemoryCopyIntList, actionMemoryCopyBinary});
  special->setEnabled(actionMemoryCopy->isEnabled());
  AddSeparator(&menu, QString());
  for (int command : {kViewSource, kViewDisassembly, kViewData})
    if (QAction* action = GetCommandAction(command))
      menu.addAction(action);
  AddSeparator(&menu, QString());
  menu.addActions({actionMemoryView1ByteItems, actionMemoryView2ByteItems, actionMemoryView4ByteItems});
  AddSeparator(&menu, QString());
  menu.addActions({actionMemoryAccess1ByteItems, actionMemoryAccess2ByteItems, actionMemoryAccess4ByteItems});
  AddMemZoneMenu(&menu);
  AddSeparator(&menu, QString());
  menu.addActions({actionMemoryFill, actionMemorySave, actionMemoryLoad});
  AddSeparator(&menu, QString());
  if (actionMemoryGoBack->isEnabled())
    menu.addAction(actionMemoryGoBack);
  menu.addActions({actionMemoryViewAddress, actionMemoryAutoRefresh});
  AddSeparator(&menu, QString());
  menu.addAction(actionMemoryShowToolbar);
  menu.InitIcons();
  menu.Exec(mapToGlobal(pos));
  m_ContextMenuClosedAt = QDateTime::currentMSecsSinceEpoch();
}

void CMemoryWindow::OnToolbarChevronClicked()
{
  if (QDateTime::currentMSecsSinceEpoch() - m_ContextMenuClosedAt <= kMenuReopenGuardMs)
    return;
  OnContextMenuRequested(GetContextMenuPos(0));
}
