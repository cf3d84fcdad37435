// The memory view's copies, saves and typed writes: a copy reads the
// selected lines first and formats them when its read completes; a save
// waits for its own read; typed bytes stay on screen until written.
#include "ui/data/model/MemoryView.h"

#include "core/MemZone.h"
#include "core/NumberText.h"
#include "core/RangeSets.h"

#include <QStringList>

#include <algorithm>

// ---- Copies ----

bool CMemoryView::StartCopy(MemoryCopyFormat format, QString* error)
{
  if (m_SelectionBlock.IsEmpty())
    return false;
  // Longer selections are refused before anything is recorded, so an earlier pending copy stays as
  // it was. The caller gets a message only here; an empty selection returns false without one.
  if (m_SelectionBlock.size > kMaxCopyBytes) {
    if (error)
      *error = QStringLiteral("Copy action could not be performed: selection too large");
    return false;
  }
  // There is one pending copy: a new StartCopy replaces the old one, whose read then matches in
  // CompleteCopy only if its range and zone are the same. All fields are set before RequestRead,
  // so the answer can be matched whenever it comes.
  m_PendingCopy.active = true;
  m_PendingCopy.format = format;
  m_PendingCopy.zone = m_Zone;
  m_PendingCopy.block = CMemBlock(m_SelectionBlock.address, m_SelectionBlock.size, QByteArray(), QByteArray());
  RequestRead(m_SelectionBlock.address, m_SelectionBlock.size, GetBytesPerLine());
  return true;
}

MemoryCopyFormat CMemoryView::CompleteCopy(U32 address, U32 size, const QString& zone, const U8* data, const U8* states)
{
  // Reads made for other purposes can end here too. Range and zone must both equal what StartCopy
  // recorded, otherwise None is returned and nothing changes.
  if (!m_PendingCopy.active || m_PendingCopy.block.address != address || m_PendingCopy.block.size != size ||
      !IsSameZoneName(zone, m_PendingCopy.zone))
    return MemoryCopyFormat::None;
  m_PendingCopy.active = false;
  m_ReadPending = false;
  CMemBlock block = m_PendingCopy.block;
  block.Resize(size);
  // This constructor makes a deep copy, so the caller may reuse its buffer after the call.
  if (data)
    block.data = QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size));
  if (states)
    block.state = QByteArray(reinterpret_cast<const char*>(states), static_cast<int>(size));
  // From here the selection block carries bytes and states, which SelectedLineColumns and
  // GetSelectedBytes need in order to give more than placeholders.
  m_SelectionBlock = block;
  m_PendingCopy.block.Clear();
  return m_PendingCopy.format;
}

void CMemoryView::FailCopy(U32 address, U32 size)
{
  if (m_PendingCopy.active && m_PendingCopy.block.address == address && m_PendingCopy.block.size == size)
    m_PendingCopy.active = false;
}

// Formats each selected line in full through FormatLine, then cuts out its digits or its
// characters, so copied text looks just like the screen. The cuts at the two ends of the selection
// are left to the callers.
QStringList CMemoryView::SelectedLineColumns(bool hex) const
{
  QStringList columns;
  const U32 b = GetBytesPerLine();
  const U32 w = GetHexColumnWidth();
  // A step of 0 would keep the loop below from ending.
  if (b == 0)
    return columns;
  const CMemBlock& block = m_SelectionBlock;
  // The end is held in 64 bits because a block reaching the top of the address space ends at 2^32,
  // which a U32 would turn into 0.
  const U64 end = std::min<U64>(block.End(), kAddressSpace);
  const bool hasData = block.data.size() == int(block.size) && block.state.size() == int(block.size);
  for (U64 line = block.address; line < end; line += b) {
    const bool inside = hasData && line + b <= block.End();
    const U64 offset = line - block.address;
    const QString text = inside ? FormatLine(line, b, reinterpret_cast<const U8*>(block.data.constData()) + offset,
                                             reinterpret_cast<const U8*>(block.state.constData()) + offset, nullptr)
                                : FormatLine(line, b, nullptr, nullptr, nullptr);
    columns << (hex ? text.mid(kHexColumn, int(w)) : text.mid(int(w) + kFixedColumns, int(b)));
  }
  return columns;
}

// Counts the unselected bytes before the selection on its first line and after it on its last
// line. With 16 bytes per line, ends 0x1003 and 0x100A give 3 and 5.
void CMemoryView::GetLineSelectionSpan(U32* first, U32* after) const
{
  const U32 b = GetBytesPerLine();
  const U64 lo = std::min(m_SelAnchor, m_SelEnd);
  const U64 hi = std::max(m_SelAnchor, m_SelEnd);
  *first = b ? static_cast<U32>(lo % b) : 0;
  *after = b ? static_cast<U32>(b - 1 - hi % b) : 0;
}

QString CMemoryView::FormatSelectionHex() const
{
  QStringList lines = SelectedLineColumns(true);
  if (lines.isEmpty() || m_ItemSize == 0)
    return QString();
  U32 s = 0;
  U32 t = 0;
  GetLineSelectionSpan(&s, &t);
  // Each dropped byte takes two digits, each whole item one space and each whole eight bytes one
  // more space. Five bytes in one-byte items take 10 + 0 + 5 = 15 characters. If the selection
  // lies on one line, last() and first() are the same string and both cuts apply to it.
  lines.last().chop(int(t * 2 + t / 8 + t / m_ItemSize));
  lines.first().remove(0, int(s * 2 + s / m_ItemSize + s / 8));
  return lines.join('\n');
}

QString CMemoryView::FormatSelectionText() const
{
  QStringList lines = SelectedLineColumns(false);
  if (lines.isEmpty())
    return QString();
  U32 s = 0;
  U32 t = 0;
  GetLineSelectionSpan(&s, &t);
  // One character stands for one byte here, so the byte counts serve directly as character counts.
  lines.last().chop(int(t));
  lines.first().remove(0, int(s));
  return lines.join(QString());
}

QByteArray CMemoryView::GetSelectedBytes() const
{
  const U64 lo = std::min(m_SelAnchor, m_SelEnd);
  const CMemBlock& block = m_SelectionBlock;
  // The block holds whole lines and may belong to another range than the current ends, so the
  // selection must lie fully inside it before an offset is taken.
  if (m_SelSize == 0 || block.data.isEmpty() || lo < block.address || lo + m_SelSize > block.End())
    return QByteArray();
  return block.data.mid(int(lo - block.address), int(m_SelSize));
}

MemoryClipboardCopy CMemoryView::ClipboardCopy(MemoryCopyFormat format) const
{
  MemoryClipboardCopy copy;
  copy.bytes = GetSelectedBytes();
  // Text and hex do not depend on the raw bytes: without data they still yield the placeholder
  // lines. The other formats need bytes and return an unnamed copy when there are none.
  if (format == MemoryCopyFormat::Text || format == MemoryCopyFormat::Hex) {
    copy.text = format == MemoryCopyFormat::Text ? FormatSelectionText() : FormatSelectionHex();
    copy.name = format == MemoryCopyFormat::Text ? "text" : "hex";
  } else if (copy.bytes.isEmpty()) {
    return copy;
  } else if (format == MemoryCopyFormat::Binary) {
    copy.name = "binary";
  } else {
    copy.text = FormatCInitializer(copy.bytes, m_ItemSize, GetBytesPerLine() / m_ItemSize);
    copy.name = "hex as C initializer";
  }
  return copy;
}

QString CMemoryView::FormatCInitializer(const QByteArray& bytes, U32 itemSize, U32 itemsPerLine)
{
  QString text;
  // Trailing bytes that do not fill an item are dropped: 10 bytes in items of 4 give 2 values.
  const int n = itemSize ? bytes.size() / int(itemSize) : 0;
  const int k = std::max<int>(1, int(itemsPerLine));
  for (int i = 0; i < n; ++i) {
    U64 value = 0;
    // The lowest address supplies the lowest eight bits whatever byte order the view shows: 78 56
    // 34 12 becomes 0x12345678.
    for (U32 j = 0; j < itemSize; ++j)
      value |= U64(U8(bytes.at(i * int(itemSize) + int(j)))) << (8 * j);
    text += QStringLiteral("0x") + QStringLiteral("%1").arg(value, int(2 * itemSize), 16, QLatin1Char('0')).toUpper();
    if ((i + 1) % k == 0)
      text += QLatin1Char('\n');
    else if (i + 1 < n)
      text += QStringLiteral(", ");
  }
  return text;
}

QString CMemoryView::GetLocationPreset(U32 addressSize, const QString& lastText) const
{
  // Four selected bytes are a value, least significant first.
  if (m_SelSize == 4) {
    const U64 lo = std::min(m_SelAnchor, m_SelEnd);
    // The selection block comes first but has data only after a completed copy; until then its
    // data size differs from its size and the view's own bytes are used.
    for (const CMemBlock* block : {&m_SelectionBlock, &m_ViewBlock}) {
      if (block->data.size() == int(block->size) && lo >= block->address && lo + 4 <= block->End()) {
        const auto* p = reinterpret_cast<const U8*>(block->data.constData()) + (lo - block->address);
        return FormatHex(U32(p[0]) | U32(p[1]) << 8 | U32(p[2]) << 16 | U32(p[3]) << 24, 8, true, false);
      }
    }
  }
  if (addressSize != 0 && m_ItemSize == addressSize) {
    // GetItemValue gives -1 when the view does not hold the item, and the preset then becomes
    // 0xFFFFFFFF.
    const I64 value = GetItemValue(static_cast<U32>(AlignToItem(m_CursorAddr)));
    return FormatHex(value < 0 ? 0xFFFFFFFFull : static_cast<U64>(value), 8, true, false);
  }
  return lastText;
}

// ---- Saves ----

void CMemoryView::AddSave(const QString& path, U32 address, U32 size, const QString& zone)
{
  m_PendingSaves.append({path, address, size, zone});
}

void CMemoryView::DropLastSave()
{
  if (!m_PendingSaves.isEmpty())
    m_PendingSaves.removeLast();
}

bool CMemoryView::CompleteSave(U32 address, U32 size, const QString& zone, const U8* data, const U8* states,
                               MemorySaveResult* result)
{
  for (int i = 0; i < m_PendingSaves.size(); ++i) {
    // Taken by value, because its path is still needed after removeAt has destroyed the list's
    // element. Equal requests are answered oldest first, one for each completed read.
    const PendingSave save = m_PendingSaves.at(i);
    if (save.address != address || save.size != size || !IsSameZoneName(save.zone, zone))
      continue;
    m_PendingSaves.removeAt(i);
    *result = {save.path, address, size, -1};
    // Bytes that could not be read are no memory contents: no file.
    for (U32 k = 0; data && states && k < size; ++k) {
      if (states[k] != 0) {
        // Only the first unread address is reported, and -1 stays when none was found. The sum is
        // made in I64, so it cannot wrap at the top of the address space.
        result->unreadAddress = I64(address) + k;
        break;
      }
    }
    // True means that a waiting save was matched, even when a byte was unread; the caller must
    // look at unreadAddress as well.
    return true;
  }
  return false;
}

bool CMemoryView::FailSave(U32 address, U32 size, const QString& zone, QString* path)
{
  for (int i = 0; i < m_PendingSaves.size(); ++i) {
    const PendingSave& save = m_PendingSaves.at(i);
    if (save.address == address && save.size == size && IsSameZoneName(save.zone, zone)) {
      *path = save.path;
      // The path is copied out first, since this ends the life of the element that save refers to.
      m_PendingSaves.removeAt(i);
      return true;
    }
  }
  return false;
}

// ---- Writes ----

QMemBlocks CMemoryView::TakePendingWrites()
{
  QMemBlocks blocks = m_PendingWrites;
  // Once the list is empty, ApplyPendingWrites no longer lays these bytes over later reads; the
  // caller holds the only record of them.
  m_PendingWrites.clear();
  MergeMemBlocks(blocks);
  return blocks;
}

// Puts a value into memory order. With items of two bytes, 0x1234 becomes 34 12, or 12 34 when the
// view is big-endian.
QByteArray CMemoryView::GetItemBytes(U32 value) const
{
  QByteArray bytes(static_cast<int>(m_ItemSize), '\0');
  for (U32 i = 0; i < m_ItemSize; ++i)
    bytes[int(m_BigEndian ? m_ItemSize - 1 - i : i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

// Bytes typed but not yet written stay on screen whatever a read shows:
// each key's release reads the view again.
void CMemoryView::ApplyPendingWrites()
{
  if (m_ViewBlock.data.isEmpty())
    return;
  // Blocks are laid down in list order, so where two overlap the later one shows.
  for (const CMemBlock& block : m_PendingWrites) {
    for (U32 i = 0; i < block.size && int(i) < block.data.size(); ++i) {
      const U64 a = U64(block.address) + i;
      if (a < m_ViewBlock.address || a >= m_ViewBlock.End())
        continue;
      m_ViewBlock.data[int(a - m_ViewBlock.address)] = block.data.at(int(i));
      // State 0 marks the byte as read; with another state FormatLine would show a dot in the text
      // column.
      m_ViewBlock.state[int(a - m_ViewBlock.address)] = 0;
    }
  }
}
