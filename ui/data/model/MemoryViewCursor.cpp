// Moving about the memory view: the cursor by digits, characters, lines and
// pages (scrolling at the edges), and the selection of whole items.
#include "ui/data/model/MemoryView.h"

#include <algorithm>

namespace {

// Moves towards higher addresses are clamped here: the cursor is held in 64 bits and would run
// past the 32-bit space instead of wrapping.
constexpr U64 kLastAddress = 0xFFFFFFFFull;

}  // namespace

// ---- Cursor ----

void CMemoryView::SetCursor(U64 address, U8 nibble)
{
  // The old line must be worked out before PlaceCursor overwrites the address. Only the line left
  // and the line entered are marked dirty, and neither if it is off the canvas.
  const I64 oldLine = LineOf(m_CursorAddr);
  PlaceCursor(address, nibble);
  const I64 newLine = LineOf(m_CursorAddr);
  m_DirtyLines.clear();
  for (I64 line : {oldLine, newLine})
    if (line >= 0 && line < m_Lines)
      m_DirtyLines.insert(static_cast<int>(line));
  m_Changes |= kRepaint | kCursorMoved;
}

// Sets the position alone; a caller that wants the change drawn goes through SetCursor.
void CMemoryView::PlaceCursor(U64 address, U8 nibble)
{
  m_CursorAddr = address;
  m_CursorNibble = nibble;
}

void CMemoryView::CursorRight()
{
  const U32 b = GetBytesPerLine();
  const U64 end = m_ViewBlock.End();
  // While an earlier scroll is still pending no further one is started, so a held key cannot pile
  // them up.
  const bool canScroll = end < kAddressSpace && m_PendingScrollLines == 0;
  if (m_CursorInText) {
    // The text cursor is kept out of the last line. With 16 bytes per line and a view ending at
    // 0x1100, it walks as far as 0x10EF, and the next step scrolls.
    if (m_CursorAddr + b + 1 < end) {
      SetCursor(m_CursorAddr + 1, m_CursorNibble);
    } else if (canScroll) {
      // This is one line before the byte stepped to: from 0x10EF the target is 0x10F0 and the
      // cursor is set to 0x10E0, with the one-line scroll as the other half of the move.
      SetCursor(end - 2 * b, m_CursorNibble);
      ScrollLines(-1);
    } else if (end == kAddressSpace && m_CursorAddr + 1 < end) {
      // No line below the top of the address space: the cursor walks on
      // in the last line, so that it can be typed into.
      SetCursor(m_CursorAddr + 1, m_CursorNibble);
    }
    return;
  }
  if (m_CursorNibble == 0) {
    SetCursor(m_CursorAddr, 1);
    return;
  }
  U64 next = m_CursorAddr + 1;
  if (!m_BigEndian) {
    // Little-endian items show their highest byte first, so going right means going down in
    // address. From the lowest byte the cursor hops to the highest byte of the next item: with
    // items of four, 0x1000 leads to 0x1000 + 8 - 1 = 0x1007.
    const bool lowestOfItem = (m_CursorAddr - m_ViewBlock.address) % m_ItemSize == 0;
    next = lowestOfItem ? m_CursorAddr + 2 * m_ItemSize - 1 : m_CursorAddr - 1;
  }
  if (next < end) {
    SetCursor(next, 0);
  } else if (canScroll) {
    SetCursor(next - b, 0);
    ScrollLines(-1);
  }
}

void CMemoryView::CursorLeft()
{
  const U32 b = GetBytesPerLine();
  const U64 start = m_ViewBlock.address;
  const bool canScroll = start != 0 && m_PendingScrollLines == 0;
  if (m_CursorInText) {
    if (m_CursorAddr > start) {
      SetCursor(m_CursorAddr - 1, m_CursorNibble);
    } else if (canScroll) {
      SetCursor(m_CursorAddr + b - 1, m_CursorNibble);
      ScrollLines(1);
    }
    return;
  }
  if (m_CursorNibble == 1) {
    SetCursor(m_CursorAddr, 0);
    return;
  }
  // Signed, because one step left of address 0 is negative.
  I64 previous = static_cast<I64>(m_CursorAddr) - 1;
  if (!m_BigEndian) {
    // The mirror of CursorRight: from the highest byte of an item the cursor goes to the lowest
    // byte of the one before, so with items of four 0x1007 leads to 0x1000.
    const bool highestOfItem = (m_CursorAddr - start) % m_ItemSize == m_ItemSize - 1;
    previous = highestOfItem ? static_cast<I64>(m_CursorAddr) - 2 * m_ItemSize + 1 : static_cast<I64>(m_CursorAddr) + 1;
  }
  if (previous + static_cast<I64>(m_ItemSize) > static_cast<I64>(start)) {
    SetCursor(static_cast<U64>(previous), 1);
  } else if (canScroll) {
    SetCursor(static_cast<U64>(previous + b), 1);
    ScrollLines(1);
  }
}

void CMemoryView::CursorUp()
{
  const U32 b = GetBytesPerLine();
  // A cursor in the first line or above the view scrolls instead of moving; so does a canvas too
  // narrow for a line, where b is 0.
  if (b == 0 || LineOf(m_CursorAddr) <= 0) {
    ScrollLines(1);
    return;
  }
  SetCursor(m_CursorAddr >= b ? m_CursorAddr - b : 0, m_CursorNibble);
}

void CMemoryView::CursorDown()
{
  const U32 b = GetBytesPerLine();
  if (LineOf(m_CursorAddr) < m_Lines - 2) {
    SetCursor(std::min<U64>(m_CursorAddr + b, kLastAddress), m_CursorNibble);
    return;
  }
  ScrollLines(-1);
}

void CMemoryView::PageUp()
{
  // A page is one line short of the canvas, so one line stays in sight: ten lines of 16 bytes move
  // by 144.
  const U64 d = U64(std::max(m_Lines - 1, 0)) * GetBytesPerLine();
  const U64 start = m_ViewBlock.address >= d ? m_ViewBlock.address - d : 0;
  if (start == m_ViewBlock.address)
    return;
  m_CursorAddr = m_CursorAddr >= d ? m_CursorAddr - d : 0;
  // The hook is optional. It runs before ShowAddress so that it cannot cancel a read requested
  // there.
  if (m_Hooks.cancelQueuedReads)
    m_Hooks.cancelQueuedReads();
  ShowAddress(static_cast<U32>(start), false, false);
}

void CMemoryView::PageDown()
{
  const U64 d = U64(std::max(m_Lines - 1, 0)) * GetBytesPerLine();
  const U64 start = std::min<U64>(m_ViewBlock.address + d, kLastAddress);
  if (start == m_ViewBlock.address)
    return;
  // Near the top of the address space the cursor stays where it is, while the view start is
  // clamped on its own.
  if (m_CursorAddr + d < kAddressSpace)
    m_CursorAddr = std::min<U64>(m_CursorAddr + d, kLastAddress);
  if (m_Hooks.cancelQueuedReads)
    m_Hooks.cancelQueuedReads();
  ShowAddress(static_cast<U32>(start), false, false);
}

void CMemoryView::GoToStart()
{
  ShowAddress(0, true, false);
  RepaintAll();
}

void CMemoryView::GoToEnd()
{
  const U64 shown = U64(m_Lines) * GetBytesPerLine();
  // Puts the last byte of the address space at the end of the canvas: ten lines of 16 bytes start
  // at 0xFFFFFF60. The cursor follows afterwards because SetCursor finds its lines from the view's
  // start.
  ShowAddress(static_cast<U32>(kAddressSpace - std::min<U64>(shown, kAddressSpace - 1)), true, false);
  SetCursor(kAddressSpace - m_ItemSize, 1);
  RepaintAll();
}

void CMemoryView::GoToLineStart()
{
  // In a little-endian view the highest byte of the first item stands leftmost, hence the item
  // size less one. GoToLineEnd goes to the last item's lowest byte for the same reason.
  SetCursor(AlignToLine(m_CursorAddr) + m_ItemSize - 1, 0);
}

void CMemoryView::GoToLineEnd()
{
  SetCursor(AlignToLine(m_CursorAddr) + GetBytesPerLine() - m_ItemSize, 1);
}

// ---- Selection ----

CAddrRange CMemoryView::GetSelectionRange() const
{
  // Without a selection the range is the whole view block.
  if (m_SelSize > 0)
    return CAddrRange(static_cast<U32>(std::min(m_SelAnchor, m_SelEnd)), static_cast<U32>(m_SelSize));
  return CAddrRange(m_ViewBlock.address, m_ViewBlock.size);
}

void CMemoryView::SetSelection(U64 start, U64 size)
{
  // Both ends are inclusive, so an empty selection cannot be expressed by them; start + 0 - 1
  // would select bytes.
  if (size == 0) {
    ClearSelection();
    return;
  }
  SetSelectionEnds(start, start + size - 1);
}

void CMemoryView::SetSelectionEnds(U64 anchor, U64 end)
{
  m_SelAnchor = anchor;
  m_SelEnd = end;
  // The ends may come in either order: 0x1007 and 0x1000 give 8.
  m_SelSize = (anchor > end ? anchor - end : end - anchor) + 1;
  UpdateSelectionBlock();
  RepaintAll();
}

void CMemoryView::ClearSelection()
{
  m_SelAnchor = 0;
  m_SelEnd = 0;
  m_SelSize = 0;
  m_SelectionBlock = CMemBlock();
}

void CMemoryView::BeginSelectionAtCursor()
{
  // The selection block is left alone here and in SetSelectionCells; SnapSelectionToItems rebuilds
  // it, so it must run before the block is used.
  m_SelSize = 1;
  m_SelAnchor = m_CursorAddr;
  m_SelEnd = m_CursorAddr;
}

void CMemoryView::SetSelectionCells(const QPoint* anchor, QPoint end)
{
  if (anchor)
    m_SelAnchor = GetAddressAtCell(anchor->y(), anchor->x());
  // The point (0, 0) means "keep the present end", just as a null anchor keeps the present anchor.
  if (end != QPoint(0, 0))
    m_SelEnd = GetAddressAtCell(end.y(), end.x());
  m_SelSize = (m_SelEnd > m_SelAnchor ? m_SelEnd - m_SelAnchor : m_SelAnchor - m_SelEnd) + 1;
}

void CMemoryView::SnapSelectionToItems()
{
  // References let the ends be widened without swapping them, so the anchor remains the anchor
  // when selecting backwards. With items of four and a view at 0x1000, 0x1002 to 0x1005 becomes
  // 0x1000 to 0x1007.
  U64& lower = m_SelAnchor <= m_SelEnd ? m_SelAnchor : m_SelEnd;
  U64& higher = m_SelAnchor <= m_SelEnd ? m_SelEnd : m_SelAnchor;
  lower = AlignToItem(lower);
  higher = AlignToItem(higher) + m_ItemSize - 1;
  m_SelSize = higher - lower + 1;
  UpdateSelectionBlock();
}

// Covers the selection with whole lines, as copies are formatted by line. With 16 bytes per line
// and a view at 0x1000, 0x1003 to 0x1012 gives address 0x1000 and size 0x20. Bytes from an earlier
// copy are dropped, since they belong to the old range.
void CMemoryView::UpdateSelectionBlock()
{
  const U64 lower = std::min(m_SelAnchor, m_SelEnd);
  const U64 higher = std::max(m_SelAnchor, m_SelEnd);
  const U32 b = GetBytesPerLine();
  const U64 first = AlignToLine(lower);
  const U64 last = AlignToLine(higher) + b;
  m_SelectionBlock = CMemBlock();
  m_SelectionBlock.address = static_cast<U32>(first);
  m_SelectionBlock.virtualAddress = m_SelectionBlock.address;
  m_SelectionBlock.size = last > first ? static_cast<U32>(last - first) : 0;
}

void CMemoryView::ExtendSelectionToCursor()
{
  if (m_SelSize > 0) {
    m_SelEnd = m_CursorAddr;
  } else {
    m_SelAnchor = m_CursorAddr;
    m_SelEnd = m_CursorAddr;
  }
  SnapSelectionToItems();
  RepaintAll();
}
