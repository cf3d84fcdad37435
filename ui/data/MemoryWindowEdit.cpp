// Editing memory where it is shown: characters typed into the character
// column and hexadecimal items typed into the item editor become pending
// writes, shown at once and written in one request 500 ms after the last
// key; the block writes the main window also uses.
#include "ui/data/MemoryWindow.h"

#include "core/NumberText.h"
#include "core/RangeSets.h"
#include "device/Device.h"
#include "device/DeviceDataManager.h"
#include "ui/data/EditOverlay.h"
#include "ui/data/MemoryReadPieces.h"
#include "ui/framework/TextEdit.h"
#include "ui/framework/Timer.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QKeyEvent>
#include <QMimeData>

#include <vector>

namespace {

// Typed bytes are written like a download: in the probe's bracket, item by
// item where a chunk fails, halting a target without background access.
constexpr U32 kTypedWriteFlags = MEM_FLAG_ITEMWISE | MEM_FLAG_DOWNLOAD;

bool HasNativeBackgroundAccess()
{
  return CDevice::Instance()->Caps[HW_CAP_BMA].load() == 1;
}

// One {start, end} pair a block (end 0 for a block reaching 2^32) and the
// blocks' bytes in order.
void FlattenBlocks(const QMemBlocks& blocks, std::vector<U32>& pairs, std::vector<U8>& bytes)
{
  for (const CMemBlock& block : blocks) {
    pairs.push_back(block.address);
    pairs.push_back(static_cast<U32>((U64(block.address) + block.size) & 0xFFFFFFFFu));
    const auto* data = reinterpret_cast<const U8*>(block.data.constData());
    bytes.insert(bytes.end(), data, data + std::min<U32>(block.size, static_cast<U32>(block.data.size())));
    bytes.resize(bytes.size() + (block.size - std::min<U32>(block.size, static_cast<U32>(block.data.size()))), 0);
  }
}

QByteArray ZoneName(const QString& zone)
{
  return zone.toLatin1();
}

}  // namespace

// ---- Static writes ----

void CMemoryWindow::WriteBytes(U32 address, U32 size, const U8* data, U32 unit, U8 accessWidth, const QString& zone)
{
  const QByteArray name = ZoneName(zone);
  CDeviceDataManager::WriteMemAsync(address, size, data, unit, static_cast<I8>(accessWidth), kTypedWriteFlags,
                                    name.isEmpty() ? nullptr : name.constData());
}

U32 CMemoryWindow::GetWriteChunkSize()
{
  const U32 limit = GetDeviceReadPieceLimit();
  return limit ? limit : 0xFFFFFFFFu;
}

void CMemoryWindow::WriteMemBlocks(const QMemBlocks& blocks, const QString& zone)
{
  WriteMemBlocksEx(blocks, GetWriteChunkSize(), HasNativeBackgroundAccess() ? 0u : U32(MEM_FLAG_HALT), zone);
}

void CMemoryWindow::WriteMemBlocksEx(const QMemBlocks& blocks, U32 chunk, U32 flags, const QString& zone)
{
  if (blocks.isEmpty())
    return;
  std::vector<U32> pairs;
  std::vector<U8> bytes;
  FlattenBlocks(blocks, pairs, bytes);
  const QByteArray name = ZoneName(zone);
  CDeviceDataManager::WriteMemMultipleAsync(static_cast<U32>(blocks.size()), pairs.data(),
                                            static_cast<U32>(bytes.size()), bytes.data(), chunk, AW_ANY, flags,
                                            name.isEmpty() ? nullptr : name.constData());
}

void CMemoryWindow::PasteMimeData(const QString& format)
{
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  const QByteArray data = mime ? mime->data(format) : QByteArray();
  if (data.isEmpty())
    return;
  WriteBytes(static_cast<U32>(AlignToItem(m_CursorAddr)), static_cast<U32>(data.size()),
             reinterpret_cast<const U8*>(data.constData()), GetBytesPerLine(), static_cast<U8>(m_AccessWidth),
             m_MemZone);
}

// ---- Typing ----

void CMemoryWindow::OnKeyOtherPressed(QKeyEvent* event)
{
  if (m_ReadPending || !IsShown() || !IsEnabled() || !CDevice::Instance()->Connected.load())
    return;
  const bool backspace = event->key() == Qt::Key_Backspace;
  if (m_CursorInText) {
    if (event->text().isEmpty() && !backspace)
      return;
    const QChar c = backspace ? QChar(0) : event->text().at(0);
    if (!backspace && (!c.isPrint() || c.unicode() > 0xFF))
      return;
    const U8 byte = static_cast<U8>(c.toLatin1());
    const U32 address = static_cast<U32>(m_CursorAddr);
    m_PendingWrites.append(CMemBlock(address, 1, QByteArray(1, char(byte)), QByteArray(1, '\0')));
    // Shown at once, as a read of the typed byte would show it.
    U8 data = byte;
    U8 state = 0;
    const QByteArray zone = ZoneName(m_MemZone);
    OnDeviceReadMemDone(address, 1, zone.isEmpty() ? nullptr : zone.constData(), &data, &state);
    backspace ? CursorLeft() : CursorRight();
    m_EditUpdateTimer->start(kEditWriteDelayMs);
    return;
  }
  bool hex = false;
  event->text().toUInt(&hex, 16);
  if ((!hex || event->text().size() != 1) && !backspace)
    return;
  BeginItemEdit(static_cast<U32>(m_CursorAddr), m_CursorNibble, backspace ? QString() : event->text());
}

void CMemoryWindow::OnEditUpdateTimerTimeout()
{
  QMemBlocks blocks = m_PendingWrites;
  m_PendingWrites.clear();
  MergeMemBlocks(blocks);
  if (blocks.isEmpty())
    return;
  std::vector<U32> pairs;
  std::vector<U8> bytes;
  FlattenBlocks(blocks, pairs, bytes);
  const U32 flags = HasNativeBackgroundAccess() ? kTypedWriteFlags : kTypedWriteFlags | MEM_FLAG_HALT;
  const QByteArray zone = ZoneName(m_MemZone);
  CDeviceDataManager::WriteMemMultipleAsync(static_cast<U32>(blocks.size()), pairs.data(),
                                            static_cast<U32>(bytes.size()), bytes.data(), 0,
                                            static_cast<I8>(m_AccessWidth), flags,
                                            zone.isEmpty() ? nullptr : zone.constData());
}

// Bytes typed but not yet written stay on screen whatever a read shows:
// each key's release reads the view again.
void CMemoryWindow::ApplyPendingWrites()
{
  if (m_ViewBlock.data.isEmpty())
    return;
  for (const CMemBlock& block : m_PendingWrites) {
    for (U32 i = 0; i < block.size && int(i) < block.data.size(); ++i) {
      const U64 a = U64(block.address) + i;
      if (a < m_ViewBlock.address || a >= m_ViewBlock.End())
        continue;
      m_ViewBlock.data[int(a - m_ViewBlock.address)] = block.data.at(int(i));
      m_ViewBlock.state[int(a - m_ViewBlock.address)] = 0;
    }
  }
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
  const I64 offset = static_cast<I64>(item) - static_cast<I64>(m_ViewBlock.address);
  const int line = b == 0 ? -1 : static_cast<int>(offset / I64(b) - (offset < 0 ? 1 : 0));
  const int column = GetHexColumn(static_cast<U32>(item + GetDigitPairInItem(static_cast<U32>(item))), 0);
  m_EditOverlay->setFixedWidth((m_CharWidth * static_cast<int>(m_ItemSize) + m) * 2 + 1);
  m_EditOverlay->setFixedHeight(m_LineHeight + 4);
  const int digits = static_cast<int>(2 * m_ItemSize);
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
  m_DirtyLines.clear();
  m_Canvas->viewport()->repaint();
  if (!m_EditOverlay || m_LineHeight == 0 || m_CharWidth == 0 || m_ItemSize == 0)
    return;
  m_AddrBoxReady = false;
  const QString result = m_EditOverlay->GetResultText();
  const int q = m_EditOverlay->cursorPosition();
  const int line = m_EditOverlay->y() / m_LineHeight;
  const int c = m_EditOverlay->x() - m_Margin < 0 ? -1 : (m_EditOverlay->x() - m_Margin) / m_CharWidth;
  const U64 item = AlignToItem(GetAddressAtCell(line, c));
  const U64 next = item + m_ItemSize + GetDigitPairInItem(static_cast<U32>(item + m_ItemSize));
  const bool completed = m_EditOverlay->IsCompleted() && !result.isEmpty();
  m_CursorAddr = completed ? next : GetAddressAtCell(line, c + q);
  m_CursorNibble = GetNibbleAtColumn(c + q);
  if (HasFocus())
    m_Canvas->viewport()->setFocus();
  if (m_EditOverlay->IsAccepted() || completed) {
    bool ok = false;
    const QString digits = m_EditOverlay->text().trimmed();
    const U32 value = digits.toUInt(&ok, 16);
    if (ok) {
      QByteArray bytes(static_cast<int>(m_ItemSize), '\0');
      // In the target's byte order, as the item is shown.
      for (U32 i = 0; i < m_ItemSize; ++i)
        bytes[int(m_BigEndian ? m_ItemSize - 1 - i : i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
      m_PendingWrites.append(CMemBlock(static_cast<U32>(item), m_ItemSize, bytes, QByteArray(int(m_ItemSize), '\0')));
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
