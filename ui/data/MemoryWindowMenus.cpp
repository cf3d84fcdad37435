// Where a memory window goes from text: locations dropped on it or typed
// into its address box, re-evaluated at each halt; its context menu with
// the memory zone submenu and the tool bar's chevron that opens it.
#include "ui/data/MemoryWindow.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/NumberParse.h"
#include "core/NumberText.h"
#include "core/TextUtils.h"
#include "device/Device.h"
#include "symbols/store/ElfApi.h"
#include "ui/data/MemoryLocation.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/TextEdit.h"

#include <QComboBox>
#include <QCursor>
#include <QDateTime>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QToolBar>


namespace {

// A click on the chevron that closed the menu must not open it again.
constexpr qint64 kMenuReopenGuardMs = 500;

// Visibility and availability change together, so a hidden command is not left available. A
// command without an action is passed over.
void ShowCommand(int command, bool visible)
{
  if (QAction* action = GetCommandAction(command)) {
    action->setVisible(visible);
    SetActionAvailable(action, visible);
  }
}

}  // namespace

// ---- Locations ----

void CMemoryWindow::ShowLocation(U64 address, U32 size, bool addToHistory)
{
  // The parsed address has 64 bits while the view takes 32, so the upper half is dropped here.
  ShowAddress(static_cast<U32>(address), true, addToHistory);
  // A size of 0 means that the text named a plain address, and the selection is not set. With a
  // size, a mouse selection in progress is ended first, or the next move would change the range:
  // "0x20000000,1024" selects 1024 bytes.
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
  // Text that names no location leaves the focus, the view and the history as they were.
  if (!ParseLocation(StripNonAscii(event->mimeData()->text()), &address, &size))
    return;
  setFocus();
  ShowLocation(address, size, true);
  Repaint();
}

void CMemoryWindow::OnFlagChanged(WINDOW_FLAGS flag, bool value)
{
  CWindow::OnFlagChanged(flag, value);
  // The flag can change before the form is built, hence the check. Canvas and viewport are both
  // set, because the viewport is the widget under the pointer.
  if (flag == WF_ACCEPT_DROPS && m_Form.canvas) {
    m_Form.canvas->setAcceptDrops(value);
    m_Form.canvas->viewport()->setAcceptDrops(value);
  }
}

// ---- Address box ----

void CMemoryWindow::OnAddrBoxEditingFinished()
{
  if (!m_Form.addrBox || !m_Form.addrBox->IsReady())
    return;
  const QString text = m_Form.addrBox->currentText().trimmed();
  if (text.isEmpty())
    return;
  m_Form.canvas->setFocus();
  // Entered before the text is parsed, so a text that cannot be evaluated yet, such as a symbol
  // not loaded, stays in the history for another try.
  AddToAddrBoxHistory(text);
  U64 address = 0;
  U32 size = 0;
  if (!ParseLocation(text, &address, &size))
    return;
  ShowLocation(address, size, true);
  Repaint();
}

// Follows texts whose value can change between halts. With "R13" in the box and the register gone
// from 0x20001000 to 0x20000FF8, the view moves there. A plain number cannot change and is
// skipped, which leaves the user's own scrolling alone, and an unchanged address does nothing.
// These moves stay out of the history.
void CMemoryWindow::ReevaluateAddrBox()
{
  if (!m_Form.addrBox)
    return;
  const QString text = m_Form.addrBox->currentText().trimmed();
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
  // The text column follows from the address alone, the hex column also needs the nibble, as a
  // byte has two digits.
  const int column =
    text ? view.GetTextCell(cursor).x() : view.GetHexColumn(static_cast<U32>(cursor), view.GetCursorNibble());
  const int line = static_cast<int>(view.LineOf(cursor));
  return m_Cells.CellRect(column, line + 2);
}

QPoint CMemoryWindow::GetContextMenuPos(int reason) const
{
  // 0 stands for a request by mouse, and the chevron passes it too. Any other reason places the
  // menu at the cursor's cell, in the text or the hex part, whichever holds the cursor.
  if (reason == 0)
    return mapFromGlobal(QCursor::pos());
  return GetCursorRect(IsCursorInText()).bottomRight();
}

// Takes the item at the cursor as an address to view. If the memory holds 0x08000100 there, the
// three commands get that as their argument. Without a valid item they are hidden and their old
// arguments do not matter.
void CMemoryWindow::UpdateContextCommands()
{
  bool valid = false;
  const U32 value = GetItemValueAtCursor(&valid);
  if (valid) {
    const QString arg = FormatHex(value, 8, true, false);
    for (int command : {kViewData, kViewDisassembly, kViewSource})
      SetCommandArgs(command, arg);
  }
  // Needs a source location as well; the symbols are not asked about a value that is not valid.
  ShowCommand(kViewSource, valid && ElfApi::HasSrcLoc(value));
  ShowCommand(kViewDisassembly, valid);
  ShowCommand(kViewData, valid);
}

void CMemoryWindow::OnMemZoneMenuActionTriggered(QAction* action)
{
  if (!action)
    return;
  QString zone = action->text().trimmed();
  // The default zone is kept as an empty name, which the reads and the cache pass on as a null
  // zone.
  if (zone == QLatin1String("Default"))
    zone.clear();
  // Set first, because InvalidateCachedView asks for the window's current zone. The refresh comes
  // after both, so that it does not show stale bytes of the new zone.
  View().SetZone(zone);
  InvalidateCachedView();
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
  CMemoryWindowForm::FillContextMenu(&menu, this);
  menu.InitIcons();
  menu.Exec(mapToGlobal(pos));
  // Taken once the menu has closed; OnToolbarChevronClicked measures from here.
  m_ContextMenuClosedAt = QDateTime::currentMSecsSinceEpoch();
}

void CMemoryWindow::OnToolbarChevronClicked()
{
  // For a menu closed at 10000, a click at 10500 is still ignored and one at 10501 opens it.
  if (QDateTime::currentMSecsSinceEpoch() - m_ContextMenuClosedAt <= kMenuReopenGuardMs)
    return;
  OnContextMenuRequested(GetContextMenuPos(0));
}
