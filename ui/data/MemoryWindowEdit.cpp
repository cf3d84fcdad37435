// Editing memory where it is shown: characters typed into the character
// column and hexadecimal items typed into the item editor become pending
// writes, shown at once and written in one request 500 ms after the last
// key.
#include "ui/data/MemoryWindow.h"

#include "core/NumberText.h"
#include "device/Device.h"
#include "device/DeviceDataManager.h"
#include "ui/data/EditOverlay.h"
#include "ui/data/MemoryWrites.h"
#include "ui/framework/TextEdit.h"
#include "ui/framework/Timer.h"

#include <QDebug>
#include <QKeyEvent>

#include <vector>

// Typing takes one of two paths. In the character column the byte is queued at once and the cursor
// moves on; in the hex columns the first key only opens the item editor, and OnItemEditingFinished
// queues the value later.
void CMemoryWindow::OnKeyOtherPressed(QKeyEvent* event)
{
  // Keys are dropped while a read is pending or the target is not connected, so no edit starts on
  // contents that are about to be replaced.
  if (IsReadPending() || !IsShown() || !IsEnabled() || !CDevice::Instance()->Connected.load())
    return;
  const bool backspace = event->key() == Qt::Key_Backspace;
  U8 byte = 0;
  if (IsCursorInText()) {
    if (!MemoryTypedByte(event->text(), backspace, &byte))
      return;
    const U32 address = static_cast<U32>(GetCursorAddr());
    m_View.AddPendingWrite(CMemBlock(address, 1, QByteArray(1, char(byte)), QByteArray(1, '\0')));
    // Shown at once, as a read of the typed byte would show it.
    U8 state = 0;
    // The Latin-1 copy needs a name of its own, because the pointer passed to the call below
    // points into it.
    const QByteArray zone = GetMemZone().toLatin1();
    OnDeviceReadMemDone(address, 1, zone.isEmpty() ? nullptr : zone.constData(), &byte, &state);
    backspace ? CursorLeft() : CursorRight();
    // Each key restarts the delay, so a run of characters collects in the view and leaves as one
    // batch.
    m_EditUpdateTimer->start(kEditWriteDelayMs);
  } else if (IsMemoryItemEditKey(event->text(), backspace)) {
    BeginItemEdit(static_cast<U32>(GetCursorAddr()), GetCursorNibble(), backspace ? QString() : event->text());
  }
}

// Taking the pending writes hands over everything both edit paths have queued since the last
// timeout.
void CMemoryWindow::OnEditUpdateTimerTimeout()
{
  WriteTypedMemoryBlocks(m_View.TakePendingWrites(), static_cast<U8>(GetAccessWidth()), GetMemZone());
}

// ---- The item editor ----

void CMemoryWindow::BeginItemEdit(U32 address, U8 nibble, const QString& text)
{
  CEditOverlay* editor = m_Form.editOverlay;
  if (!editor)
    return;
  const MemoryItemEditStart start = MemoryItemEditStartAt(View(), address, nibble, text);
  const int m = editor->textMargins().left() + 2;
  // Two digits per byte: with 8 pixel characters, a 4 byte item and m = 2 the width is (8 * 4 + 2)
  // * 2 + 1 = 69 pixels.
  editor->setFixedWidth((m_Cells.charWidth * static_cast<int>(GetItemSize()) + m) * 2 + 1);
  editor->setFixedHeight(m_Cells.lineHeight + 4);
  editor->PrepareEdit(start.digits);
  editor->setText(start.text);
  // Must follow setText, which puts the cursor at the end of the text.
  editor->setCursorPosition(start.cursor);
  // The same editor serves each item, so the flags of the previous edit are cleared before
  // OnItemEditingFinished can read them again.
  editor->SetAccepted(false);
  editor->SetCompleted(false);
  editor->SetItemAddress(start.item);
  // The position also carries data: OnItemEditingFinished maps it back to the cell being edited.
  editor->move(m_Cells.CellRect(start.column, start.line).topLeft());
  editor->show();
  editor->setFocus();
}

void CMemoryWindow::CloseItemEdit()
{
  if (!m_Form.editOverlay || !m_Form.editOverlay->isVisible())
    return;
  m_Form.editOverlay->ResetEdit();
  m_Form.editOverlay->hide();
}

void CMemoryWindow::OnItemEditingFinished()
{
  m_View.ClearDirtyLines();
  m_Form.canvas->viewport()->repaint();
  CEditOverlay* editor = m_Form.editOverlay;
  if (!editor || m_Cells.lineHeight == 0 || m_Cells.charWidth == 0 || GetItemSize() == 0)
    return;
  m_Form.addrBox->SetReady(false);
  const QString result = editor->GetResultText();
  const QPoint cell = m_Cells.CellAt(editor->pos());
  const bool completed = editor->IsCompleted() && !result.isEmpty();
  // Worked out before BeginItemEdit below moves the editor and replaces its text, cursor and
  // flags.
  const MemoryItemEditEnd end = MemoryItemEditEndAt(View(), cell.y(), cell.x(), editor->cursorPosition(), completed);
  m_View.PlaceCursor(end.cursorAddr, end.cursorNibble);
  if (HasFocus())
    m_Form.canvas->viewport()->setFocus();
  if (editor->IsAccepted() || completed) {
    if (AddMemoryItemWrite(m_View, static_cast<U32>(end.item), editor->text()))
      m_EditUpdateTimer->start(kEditWriteDelayMs);
    else  // An emptied editor is no value: nothing is written.
      qWarning().noquote() << QStringLiteral("Memory item at %1 not written: \"%2\" is not a hexadecimal number")
                                .arg(FormatHex(end.item, 8, true, false), editor->text().trimmed());
  }
  // A completed item passes the last character of its result on as the first digit of the next
  // one, so typing runs on across items. The write above has to be queued first, as this call
  // overwrites the editor's text.
  if (completed)
    BeginItemEdit(static_cast<U32>(end.next), 0, result.right(1));
  m_Form.addrBox->SetReady(true);
  Repaint();
}
