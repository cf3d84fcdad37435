// Where a memory window goes from text: locations dropped on it or typed
// into its address box, re-evaluated at each halt; its context menu with
// the memory zone submenu and the tool bar's chevron that opens it.
#include "ui/data/MemoryWindow.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/MemZone.h"
#include "core/NumberText.h"
#include "core/NumberParse.h"
#include "core/TextUtils.h"
#include "device/DataCache.h"
#include "device/Device.h"
#include "symbols/elf/ElfLocation.h"
#include "symbols/elf/ElfReloc.h"
#include "symbols/store/ElfApi.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/TextEdit.h"
#include "values/CallFrame.h"
#include "values/CallStack.h"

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

CMemoryWindow::LocationResolver& Resolver()
{
  static CMemoryWindow::LocationResolver resolver;
  return resolver;
}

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
  Resolver() = std::move(resolver);
}

bool CMemoryWindow::ParseLocation(const QString& text, U64* address, U32* size)
{
  ELF_SYM_LOC loc{};
  U32 bytes = 0;
  if (text.trimmed().isEmpty() || !Resolver() || !Resolver()(text.trimmed(), &loc, &bytes) || loc.count != 1 ||
      !ELF_IsLocDirect(&loc))
    return false;
  const ELF_LOC_PIECE& piece = loc.pieces[0];
  U64 value = 0;
  switch (piece.kind) {
  case ELF_LOC_CONST:
    value = piece.value;
    break;
  case ELF_LOC_MEM:
  case ELF_LOC_MEM_OFFSET:
    value = static_cast<U32>(static_cast<I64>(piece.address) + (piece.kind == ELF_LOC_MEM_OFFSET ? piece.offset : 0));
    break;
  case ELF_LOC_REG:
  case ELF_LOC_REG_OFFSET: {
    const CCallStack* stack = CCallStack::Instance();
    if (stack->GetFrameCount() == 0)
      return false;
    value = static_cast<U32>(static_cast<I64>(GetFrameRegValue(stack->GetFrame(0, 0), piece.reg)) +
                             (piece.kind == ELF_LOC_REG_OFFSET ? piece.offset : 0));
    break;
  }
  default:
    return false;
  }
  *address = value & 0xFFFFFFFFu;
  if (size)
    *size = bytes;
  return true;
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
      address == m_RequestedAddr)
    return;
  ShowLocation(address, size, false);
}

// ---- Context menu ----

QRect CMemoryWindow::GetCursorRect(bool text) const
{
  const int column = text ? GetTextCell(m_CursorAddr).x() : GetHexColumn(static_cast<U32>(m_CursorAddr), m_CursorNibble);
  const int line = static_cast<int>(LineOf(m_CursorAddr));
  return QRect(m_Margin + column * m_CharWidth, (line + 2) * m_LineHeight, m_CharWidth, m_LineHeight);
}

QPoint CMemoryWindow::GetContextMenuPos(int reason) const
{
  if (reason == 0)
    return mapFromGlobal(QCursor::pos());
  return GetCursorRect(m_CursorInText).bottomRight();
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
    entry->setChecked(IsSameZoneName(name, m_MemZone));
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
  m_MemZone = zone;
  // A scroll asked for in the old zone would move the view by its bytes:
  // it is forgotten, and so is the address it aimed at.
  if (m_PendingScrollLines != 0 && !m_ViewBlock.IsEmpty())
    m_RequestedAddr = m_ViewBlock.address;
  m_PendingScrollLines = 0;
  m_ChangeMarks.clear();
  m_SkipChangeMarks = true;
  MarkAllLinesDirty();
  const QByteArray name = zone.toLatin1();
  if (DATA_CACHE_ZONE* cache = DataCache_GetOrAddZone(name.isEmpty() ? nullptr : name.constData()))
    DataCache_InvalidateRange(cache, m_ViewBlock.address, m_ViewBlock.size, 3);
  RequestRead(m_ViewBlock.address, m_ViewBlock.size, GetBytesPerLine());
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

// ---- Reads for copies and saves ----

bool CMemoryWindow::CompletePendingRead(U32 address, U32 size, const QString& zone, const U8* data, const U8* states)
{
  if (!m_PendingRead.Active || m_PendingRead.Block.address != address || m_PendingRead.Block.size != size ||
      !IsSameZoneName(zone, m_PendingRead.Zone))
    return false;
  m_PendingRead.Active = false;
  m_ReadPending = false;
  m_PendingRead.Block.Resize(size);
  if (data)
    m_PendingRead.Block.data = QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size));
  if (states)
    m_PendingRead.Block.state = QByteArray(reinterpret_cast<const char*>(states), static_cast<int>(size));
  // Saves keep their own list: here only copies.
  m_SelectionBlock = m_PendingRead.Block;
  switch (m_PendingRead.Purpose) {
  case 1:
    CopyTextToClipboard();
    break;
  case 2:
    CopyHexToClipboard();
    break;
  case 3:
    CopyBinaryToClipboard();
    break;
  case 4:
    CopyCInitializerToClipboard();
    break;
  default:
    break;
  }
  m_PendingRead.Block.Clear();
  return true;
}
