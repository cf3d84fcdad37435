/*
 * Maps clicks to cells and keys to bytes or item edits. MemoryItemEditStartAt fills and places the
 * editor from an address; MemoryItemEditEndAt goes back from the editor's cell to the item, and
 * AddMemoryItemWrite queues the digits in the view. Item geometry and byte order come from
 * CMemoryView.
 */
#include "ui/data/model/MemoryCellEdit.h"

#include "ui/data/model/MemoryView.h"

#include <algorithm>

QPoint MemoryCells::CellAt(QPoint point) const
{
  // Division truncates toward zero, so without the margin test x = 1 with margin 2 would land in
  // column 0.
  const int column = charWidth == 0 || point.x() < margin ? -1 : (point.x() - margin) / charWidth;
  const int line = lineHeight == 0 ? -1 : point.y() / lineHeight;
  return QPoint(column, line);
}

QRect MemoryCells::CellRect(int column, int line, int length) const
{
  return QRect(margin + column * charWidth, line * lineHeight, length * charWidth, lineHeight);
}

bool IsMemoryTextColumn(const CMemoryView& view, int column)
{
  // A hex column 24 wide puts the first character at column 36; the two blanks before it count as
  // hex.
  return column >= static_cast<int>(view.GetHexColumnWidth()) + CMemoryView::kFixedColumns;
}

bool MemoryTypedByte(const QString& text, bool backspace, U8* byte)
{
  if (backspace) {
    *byte = 0;
    return true;
  }
  if (text.isEmpty())
    return false;
  const QChar c = text.at(0);
  if (!c.isPrint() || c.unicode() > 0xFF)
    return false;
  *byte = static_cast<U8>(c.toLatin1());
  return true;
}

bool IsMemoryItemEditKey(const QString& text, bool backspace)
{
  bool hex = false;
  text.toUInt(&hex, 16);
  return backspace || (hex && text.size() == 1);
}

MemoryItemEditStart MemoryItemEditStartAt(const CMemoryView& view, U32 address, U8 nibble, const QString& typed)
{
  MemoryItemEditStart start;
  const U32 b = view.GetBytesPerLine();
  const U64 item = view.AlignToItem(address);
  const I64 offset = static_cast<I64>(item) - static_cast<I64>(view.GetViewBlock().address);
  start.item = static_cast<U32>(item);
  start.line = b == 0 ? -1 : static_cast<int>(offset / I64(b) - (offset < 0 ? 1 : 0));
  // On a little-endian target the highest address is shown first, so a 4-byte item's first digit
  // belongs to item + 3.
  start.column = view.GetHexColumn(static_cast<U32>(item + view.GetDigitPairInItem(start.item)), 0);
  start.digits = static_cast<int>(2 * view.GetItemSize());
  // Digit index within the item: in a little-endian 4-byte item the byte at offset 1 is pair 2, so
  // its nibble 1 is digit 1 + 4 = 5.
  const int p = nibble + 2 * static_cast<int>(view.GetDigitPairInItem(address));
  const I64 value = view.GetItemValue(start.item);
  if (value >= 0) {
    start.text = QStringLiteral("%1").arg(static_cast<U64>(value), start.digits, 16, QLatin1Char('0')).toUpper();
    if (p < start.digits && !typed.isEmpty())
      start.text[p] = typed.at(0).toUpper();
  } else {
    start.text = typed.toUpper();
  }
  start.cursor = std::min(p + (typed.isEmpty() ? 0 : 1), start.digits);
  return start;
}

MemoryItemEditEnd MemoryItemEditEndAt(const CMemoryView& view, int line, int column, int position, bool completed)
{
  MemoryItemEditEnd end;
  const U32 itemSize = view.GetItemSize();
  end.item = view.AlignToItem(view.GetAddressAtCell(line, column));
  // Summed in 64 bits, so the item after the last one lies past 0xFFFFFFFF and does not wrap to 0.
  end.next = end.item + itemSize + view.GetDigitPairInItem(static_cast<U32>(end.item + itemSize));
  end.cursorAddr = completed ? end.next : view.GetAddressAtCell(line, column + position);
  end.cursorNibble = view.GetNibbleAtColumn(column + position);
  return end;
}

bool AddMemoryItemWrite(CMemoryView& view, U32 item, const QString& digits)
{
  bool ok = false;
  const U32 value = digits.trimmed().toUInt(&ok, 16);
  // An empty text, or a number beyond 32 bits, fails here too.
  if (!ok)
    return false;
  const U32 itemSize = view.GetItemSize();
  view.AddPendingWrite(CMemBlock(item, itemSize, view.GetItemBytes(value), QByteArray(int(itemSize), '\0')));
  return true;
}
