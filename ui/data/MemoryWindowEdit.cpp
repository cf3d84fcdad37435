// Editing memory where it is shown: characters typed into the character
// column and hexadecimal items typed into the item editor become pending
// writes, shown at once and written in one request 500 ms after the last
// key; the block writes the main window also uses.
#include "ui/data/MemoryWindow.h"

#include "core/NumberText.h"
#include "device/Device.h"
#include "device/DeviceDataManager.h"
#include "ui/data/EditOverlay.h"
#include "ui/data/MemoryWrites.h"
#include "ui/framework/TextEdit.h"
#include "ui/framework/Timer.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QKeyEvent>
#include <QMimeData>

#include <vector>

// ---- Static writes ----

void CMemoryWindow::WriteBytes(U32 address, U32 size, const U8* data, U32 unit, U8 accessWidth, const QString& zone)
{
  WriteTypedMemory(address, size, data, unit, accessWidth, zone);
}

U32 CMemoryWindow::GetWriteChunkSize()
{
  return GetMemoryWriteChunkSize();
}

void CMemoryWindow::WriteMemBlocks(const QMemBlocks& blocks, const QString& zone)
{
  WriteMemoryBlocks(blocks, zone);
}

void CMemoryWindow::WriteMemBlocksEx(const QMemBlocks& blocks, U32 chunk, U32 flags, const QString& zone)
{
  WriteMemoryBlocks(blocks, chunk, AW_ANY, flags, zone);
}

void CMemoryWindow::PasteMimeData(const QString& format)
{
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  const QByteArray data = mime ? mime->data(format) : QByteArray();
  if (data.isEmpty())
    return;
  WriteBytes(static_cast<U32>(AlignToItem(GetCursorAddr())), static_cast<U32>(data.size()),
             reinterpret_cast<const U8*>(data.constData()), GetBytesPerLine(), static_cast<U8>(GetAccessWidth()),
             GetMemZone());
}

// ---- Typing ----

void CMemoryWindow::OnKeyOtherPressed(QKeyEvent* event)
{
  if (IsReadPending() || !IsShown() || !IsEnabled() || !CDevice::Instance()->Connected.load())
    return;
  const bool backspace = event->key() == Qt::Key_Backspace;
  if (IsCursorInText()) {
    if (event->text().isEmpty() && !backspace)
      return;
    const QChar c = backspace ? QChar(0) : event->text().at(0);
    if (!backspace && (!c.isPrint() || c.unicode() > 0xFF))
      return;
    const U8 byte = static_cast<U8>(c.toLatin1());
    const U32 address = static_cast<U32>(GetCursorAddr());
    m_View.AddPendingWrite(CMemBlock(address, 1, QByteArray(1, char(byte)), QByteArray(1, '\0')));
    // Shown at once, as a read of the typed byte would show it.
    U8 data = byte;
    U8 state = 0;
    const QByteArray zone = GetMemZone().toLatin1();
    OnDeviceReadMemDone(address, 1, zone.isEmpty() ? nullptr : zone.constData(), &data, &state);
    backspace ? CursorLeft() : CursorRight();
    m_EditUpdateTimer->start(kEditWriteDelayMs);
    return;
  }
  bool hex = false;
  event->text().toUInt(&hex, 16);
  if ((!hex || event->text().size() != 1) && !backspace)
    return;
  BeginItemEdit(static_cast<U32>(GetCursorAddr()), GetCursorNibble(), backspace ? QString() : event->text());
}

void CMemoryWindow::OnEditUpdateTimerTimeout()
{
  WriteTypedMemoryBlocks(m_View.TakePendingWrites(), static_cast<U8>(GetAccessWidth()), GetMemZone());
}

// ---- The item editor ----

void CMemoryWindow::BeginItemEdit(U32 address, U8 nibble, const QString& text)
{
  if (!m_EditOverlay)
    return;
  const U32 b = GetBytesPerLine();
  const U64 item = AlignToItem(address);
  const U32 d = GetDigitPairInItem(address);
  const int m = m_EditOverlay->textMargins().left() + 2;
  const U32 itemSize = GetItemSize();
  const I64 offset = static_cast<I64>(item) - static_cast<I64>(GetViewBlock().address);
  const int line = b == 0 ? -1 : static_cast<int>(offset / I64(b) - (offset < 0 ? 1 : 0));
  const int column = GetHexColumn(static_cast<U32>(item + GetDigitPairInItem(static_cast<U32>(item))), 0);
  m_EditOverlay->setFixedWidth((m_CharWidth * static_cast<int>(itemSize) + m) * 2 + 1);
  m_EditOverlay->setFixedHeight(m_LineHeight + 4);
  const int digits = static_cast<int>(2 * itemSize);
  const int p = nibble + 2 * static_cast<int>(d);
  const I64 value = GetItemValue(static_cast<U32>(item));
  QString shown;
  if (value >= 0) {
    shown = QStringLiteral("%1").arg(static_cast<U64>(value), digits, 16, QLatin1Char('0')).toUpper();
    if (p < digits && !text.isEmpty())
      shown[p] = text.at(0).toUpper();
  } else {
    shown = text.toUpper();
  }
  m_EditOverlay->PrepareEdit(digits);
  m_EditOverlay->setText(shown);
  m_EditOverlay->setCursorPosition(std::min(p + (text.isEmpty() ? 0 : 1), digits));
  m_EditOverlay->SetAccepted(false);
  m_EditOverlay->SetCompleted(false);
  m_EditOverlay->SetItemAddress(static_cast<U32>(item));
  m_EditOverlay->move(m_CharWidth * column + m_Margin, m_LineHeight * line);
  m_EditOverlay->show();
  m_EditOverlay->setFocus();
}

void CMemoryWindow::CloseItemEdit()
{
  if (!m_EditOverlay || !m_EditOverlay->isVisible())
    return;
  m_EditOverlay->ResetEdit();
  m_EditOverlay->hide();
}

void CMemoryWindow::OnItemEditingFinished()
{
  m_View.ClearDirtyLines();
  m_Canvas->viewport()->repaint();
  const U32 itemSize = GetItemSize();
  if (!m_EditOverlay || m_LineHeight == 0 || m_CharWidth == 0 || itemSize == 0)
    return;
  m_AddrBoxReady = false;
  const QString result = m_EditOverlay->GetResultText();
  const int q = m_EditOverlay->cursorPosition();
  const int line = m_EditOverlay->y() / m_LineHeight;
  const int c = m_EditOverlay->x() - m_Margin < 0 ? -1 : (m_EditOverlay->x() - m_Margin) / m_CharWidth;
  const U64 item = AlignToItem(GetAddressAtCell(line, c));
  const U64 next = item + itemSize + GetDigitPairInItem(static_cast<U32>(item + itemSize));
  const bool completed = m_EditOverlay->IsCompleted() && !result.isEmpty();
  m_View.PlaceCursor(completed ? next : GetAddressAtCell(line, c + q), GetNibbleAtColumn(c + q));
  if (HasFocus())
    m_Canvas->viewport()->setFocus();
  if (m_EditOverlay->IsAccepted() || completed) {
    bool ok = false;
    const QString digits = m_EditOverlay->text().trimmed();
    const U32 value = digits.toUInt(&ok, 16);
    if (ok) {
      // In the target's byte order, as the item is shown.
      m_View.AddPendingWrite(
        CMemBlock(static_cast<U32>(item), itemSize, m_View.GetItemBytes(value), QByteArray(int(itemSize), '\0')));
      m_EditUpdateTimer->start(kEditWriteDelayMs);
    } else {
      // An emptied editor is no value: nothing is written.
      qWarning().noquote() << QStringLiteral("Memory item at %1 not written: \"%2\" is not a hexadecimal number")
                                .arg(FormatHex(item, 8, true, false), digits);
    }
  }
  if (completed)
    BeginItemEdit(static_cast<U32>(next), 0, result.right(1));
  m_AddrBoxReady = true;
  Repaint();
}
