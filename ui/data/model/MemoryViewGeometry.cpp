// The memory view's line geometry: bytes per line for the canvas width,
// where each byte's digits and character stand, the address of a cell, the
// text of one line with its coloured runs, and the selection's columns.
#include "ui/data/model/MemoryView.h"

#include "core/NumberText.h"
#include "core/Units.h"
#include "core/Util.h"

#include <algorithm>

namespace {

// Caps the coloured runs of one line, hex and text together. Beyond it the text is still complete,
// only uncoloured.
constexpr U32 kMaxRuns = 256;
// The narrowest canvas that shows a line.
constexpr int kMinColumns = 25;

// Codes 127 to 160 and 173 are, in Latin-1, controls, the no-break space and the soft hyphen,
// which have no visible sign of their own. They become dots, as does the plain space, so that each
// byte keeps one column.
bool ShownAsCharacter(U8 value, U8 state)
{
  return state == 0 && value >= 33 && !(value >= 127 && value <= 160) && value != 173;
}

}  // namespace

void CMemoryView::SetCanvas(int columns, int lines)
{
  m_Columns = std::max(columns, 0);
  m_Lines = std::max(lines, 0);
}

U32 CMemoryView::GetBytesPerLine() const
{
  // Zero means that no line can be shown, and callers must test for it before dividing. At 25
  // columns an item of four still fits: 56 / 13.5 gives 4.
  if (m_ItemSize == 0 || m_Columns < kMinColumns)
    return 0;
  // All terms are scaled by four. A byte takes two digits, one character and an eighth of a group
  // gap, which makes 12.5, plus its share of the space after an item. With 80 columns and one-byte
  // items, 276 / 16.5 is 16.7, so 16 bytes fit.
  const double x = double(4 * m_Columns - 44) / (double(4 / m_ItemSize) + 12.5);
  const U64 fit = U64(x);
  if (fit >= 65536)
    return static_cast<U32>(fit);
  U32 bytes = 1;
  // Rounds down to a power of two: a fit of 20 gives 16.
  while (bytes * 2 <= fit && bytes < 0x8000)
    bytes *= 2;
  return bytes;
}

U32 CMemoryView::GetHexColumnWidth() const
{
  if (m_ItemSize == 0)
    return 0;
  const U32 b = GetBytesPerLine();
  const U32 groups = m_GroupSize == 0 ? 0 : b / m_GroupSize;
  // The last item has no space after it and the last group no gap. Sixteen single bytes in groups
  // of eight take 32 + 16 - 1 + 1 = 48 columns.
  return 2 * b + b / m_ItemSize - 1 + (groups > 1 ? groups - 1 : 0);
}

// Lines are counted from the view's first address, not from multiples of the line length. With a
// view at 0x1004 and 16 bytes per line, 0x1018 belongs to the line at 0x1014.
U64 CMemoryView::AlignToLine(U64 address) const
{
  const U32 b = GetBytesPerLine();
  if (b == 0)
    return address;
  const U32 start = m_ViewBlock.address;
  const U32 a = static_cast<U32>(address);
  if (address >= start)
    return address - (a - start) % b;
  // Below the view the remainder is turned round so that the result still rounds down: 0x1000
  // gives (16 - 0x1004 + 0x1000) % 16 = 12 and so 0xFF4. The U32 sum may wrap, which leaves the
  // remainder unchanged when b is a power of two.
  return address - (b - start + a) % b;
}

U64 CMemoryView::AlignToItem(U64 address) const
{
  const U64 line = AlignToLine(address);
  if (m_ItemSize == 0 || address < line)
    return line;
  // Items are counted from the line's start, so they need not lie on multiples of their size: in a
  // line at 0x1002 with items of four, 0x1007 belongs to the item at 0x1006.
  return line + (address - line) / m_ItemSize * m_ItemSize;
}

U32 CMemoryView::GetDigitPairInItem(U32 address) const
{
  if (m_ItemSize == 0)
    return 0;
  const U32 inItem = static_cast<U32>(address - AlignToLine(address)) % m_ItemSize;
  // The lowest byte of a little-endian item is drawn last: in an item of four its digit pair is
  // number 3.
  return m_BigEndian ? inItem : m_ItemSize - 1 - inItem;
}

// Adds the digits, item spaces and group gaps to the left of the digit. For byte 9 of a
// little-endian line with items of four and groups of eight: 2 * (8 + 2) + 0 + 2 + 1 = 23 columns
// after kHexColumn. FormatLine must place its spaces the same way.
int CMemoryView::GetHexColumn(U32 address, U8 nibble) const
{
  if (m_ItemSize == 0 || m_GroupSize == 0)
    return kHexColumn;
  const U32 offset = static_cast<U32>(address - AlignToLine(address));
  const U32 item = offset / m_ItemSize;
  return kHexColumn +
         static_cast<int>(2 * (item * m_ItemSize + GetDigitPairInItem(address)) + nibble + item + offset / m_GroupSize);
}

// The character column follows address order even when the digits of an item run backwards. The
// row is negative for an address above the view.
QPoint CMemoryView::GetTextCell(U64 address) const
{
  const U64 line = AlignToLine(address);
  return QPoint(static_cast<int>(GetHexColumnWidth() + kFixedColumns + (address - line)),
                static_cast<int>(LineOf(address)));
}

I64 CMemoryView::LineOf(U64 address) const
{
  const U32 b = GetBytesPerLine();
  if (b == 0)
    return 0;
  const I64 offset = static_cast<I64>(address) - static_cast<I64>(m_ViewBlock.address);
  // Rounds towards lower lines, so the byte just before the view is on line -1; plain division
  // would give 0 and make it seem visible.
  return offset >= 0 ? offset / b : -((-offset + b - 1) / b);
}

U64 CMemoryView::GetAddressAtCell(int line, int column) const
{
  const U32 b = GetBytesPerLine();
  const int w = static_cast<int>(GetHexColumnWidth());
  const int s = 2 * static_cast<int>(m_ItemSize) + 1;
  const int g = static_cast<int>(m_GroupSize / std::max<U32>(m_ItemSize, 1)) * s + 1;
  int d = 0;
  int i = 0;
  int t = -1;
  if (column >= kHexColumn) {
    t = column - w - kFixedColumns;
    // Takes out the group gaps, so that items repeat every s columns. With single bytes in groups
    // of eight, s is 3 and g is 25: offset 25 becomes 24, which is digit 0 of item 8.
    const int c = (column - kHexColumn) - (column - kHexColumn) / g;
    d = c % s;
    i = c / s;
  }
  if (!m_BigEndian)
    d = 2 * static_cast<int>(m_ItemSize) - d - 1;
  const I64 offset = static_cast<I64>(m_ItemSize) * i + d / 2;
  const I64 lineStart = static_cast<I64>(m_ViewBlock.address) + static_cast<I64>(line) * b;
  // Columns beyond the last item are taken as text, where t is the distance from the first
  // character.
  if (offset >= static_cast<I64>(b))
    return static_cast<U64>(lineStart + t);
  return static_cast<U64>(lineStart + offset);
}

U8 CMemoryView::GetNibbleAtColumn(int column) const
{
  const int w = static_cast<int>(GetHexColumnWidth());
  if (column < kHexColumn || column >= w + kFixedColumns)
    return 1;
  const int s = 2 * static_cast<int>(m_ItemSize) + 1;
  const int g = static_cast<int>(m_GroupSize / std::max<U32>(m_ItemSize, 1)) * s + 1;
  const int c = (column - kHexColumn) - (column - kHexColumn) / g;
  // The space after an item counts as the second digit of the pair before it.
  if ((c + 1) % s == 0)
    return 1;
  return static_cast<U8>(c % s % 2);
}

// Returns -1 when the view does not hold the whole item. The result is 64 bits wide so that a
// four-byte 0xFFFFFFFF stays distinct from that.
I64 CMemoryView::GetItemValue(U32 address) const
{
  if (m_ViewBlock.data.isEmpty() || address < m_ViewBlock.address || U64(address) + m_ItemSize > m_ViewBlock.End() ||
      U64(address - m_ViewBlock.address) + m_ItemSize > U64(m_ViewBlock.data.size()))
    return -1;
  const auto* p = reinterpret_cast<const U8*>(m_ViewBlock.data.constData()) + (address - m_ViewBlock.address);
  switch (m_ItemSize) {
  case 2:
    return m_BigEndian ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0];
  case 4:
    return UTIL_LoadU32(p, static_cast<int>(m_BigEndian));
  default:
    return p[0];
  }
}

U32 CMemoryView::GetItemValueAtCursor(bool* valid) const
{
  const I64 value = GetItemValue(static_cast<U32>(AlignToItem(m_CursorAddr)));
  // The value is 0 both for a stored zero and for a missing item; only this flag tells them apart.
  if (valid)
    *valid = value >= 0;
  return value >= 0 ? static_cast<U32>(value) : 0;
}

QString CMemoryView::FormatLine(U64 address, U32 bytes, const U8* data, const U8* states,
                                std::vector<MemoryLineRun>* runs) const
{
  static const char kDigits[] = "0123456789ABCDEF";
  if (runs)
    runs->clear();
  // Without both arrays, or past the top of the address space, the line is filled with dots at
  // full width, so the columns still stand where the geometry methods expect them.
  const bool hasData = data && states && address < kAddressSpace;
  const U32 itemSize = std::max<U32>(m_ItemSize, 1);
  const U32 items = bytes / itemSize;
  const U32 hexWidth = GetHexColumnWidth();
  QString text;
  text.reserve(static_cast<int>(kFixedColumns + hexWidth + bytes + 1));
  for (int shift = 28; shift >= 0; shift -= 4)
    text += QLatin1Char(kDigits[(address >> shift) & 0xF]);
  text += QLatin1String("  ");
  U32 column = kHexColumn;
  for (U32 item = 0; item < items; ++item) {
    const U32 offset = item * itemSize;
    // The state of an item's first byte decides whether the whole item shows digits, dots or
    // dashes; the text column goes by each byte's own state.
    const U8 state = hasData ? states[offset] : U8(MEM_BYTE_NOT_READ);
    if (!hasData || state == MEM_BYTE_NOT_READ || state == MEM_BYTE_READ_FAILED) {
      const QLatin1Char fill(state == MEM_BYTE_READ_FAILED && hasData ? '-' : '.');
      text += QString(static_cast<int>(2 * itemSize), fill);
    } else {
      U32 value = data[offset];
      if (itemSize == 2)
        value = m_BigEndian ? (data[offset] << 8) | data[offset + 1] : (data[offset + 1] << 8) | data[offset];
      else if (itemSize == 4)
        value = UTIL_LoadU32(data + offset, static_cast<int>(m_BigEndian));
      for (int shift = static_cast<int>(8 * itemSize) - 4; shift >= 0; shift -= 4)
        text += QLatin1Char(kDigits[(value >> shift) & 0xF]);
      // An item takes the lowest nonzero level among its bytes: marks 3, 0 and 2 give 2.
      U8 level = 0;
      for (U32 k = 0; k < itemSize; ++k) {
        const U8 mark = GetChangeLevel(address + offset + k);
        if (mark != 0 && (level == 0 || mark < level))
          level = mark;
      }
      if (runs && level >= 1 && level <= 3 && runs->size() < kMaxRuns)
        runs->push_back({column, 2 * itemSize, level});
    }
    text += QLatin1Char(' ');
    column += 2 * itemSize + 1;
    // No gap follows the last item, in step with GetHexColumnWidth; column must advance with the
    // text or the coloured runs would shift.
    if (item + 1 < items && m_GroupSize != 0 && (offset + itemSize) % m_GroupSize == 0) {
      text += QLatin1Char(' ');
      ++column;
    }
  }
  text += QLatin1Char(' ');
  for (U32 k = 0; k < bytes; ++k) {
    if (!hasData) {
      text += QLatin1Char('.');
      continue;
    }
    text += ShownAsCharacter(data[k], states[k]) ? QChar(QLatin1Char(static_cast<char>(data[k]))) : QChar('.');
    const U8 mark = GetChangeLevel(address + k);
    if (runs && mark >= 1 && mark <= 3 && runs->size() < kMaxRuns)
      runs->push_back({hexWidth + kFixedColumns + k, 1, mark});
  }
  return text;
}

QString CMemoryView::FormatShownLine(int line, std::vector<MemoryLineRun>* runs) const
{
  const U32 b = GetBytesPerLine();
  const U64 address = U64(m_ViewBlock.address) + U64(line) * b;
  const U8* data = nullptr;
  const U8* states = nullptr;
  // A line held only in part gets no data at all and is shown as placeholders, because FormatLine
  // reads all b bytes.
  if (address >= m_ViewBlock.address && address + b <= m_ViewBlock.End() &&
      address + b - m_ViewBlock.address <= U64(m_ViewBlock.data.size())) {
    data = reinterpret_cast<const U8*>(m_ViewBlock.data.constData()) + (address - m_ViewBlock.address);
    states = reinterpret_cast<const U8*>(m_ViewBlock.state.constData()) + (address - m_ViewBlock.address);
  }
  return FormatLine(address, b, data, states, runs);
}

// The From columns are the first shaded ones, the To columns one past the last. Lines between the
// two ends are shaded in full.
MemoryLineSelection CMemoryView::GetLineSelection(int line) const
{
  MemoryLineSelection shaded;
  const U32 b = GetBytesPerLine();
  if (m_SelSize == 0 || b == 0 || m_ItemSize == 0)
    return shaded;
  const U64 lo = std::min(m_SelAnchor, m_SelEnd);
  const U64 hi = std::max(m_SelAnchor, m_SelEnd);
  if (line < LineOf(lo) || line > LineOf(hi))
    return shaded;
  const int w = static_cast<int>(GetHexColumnWidth());
  const U64 s = U64(m_ViewBlock.address) + U64(line) * b;
  const U64 f = lo >= s && lo <= s + b ? lo - s : 0;
  const U64 t = hi >= s && hi <= s + b ? s + b - hi - 1 : 0;
  // Skips the digits and spaces of the f bytes before the selection, by the same count as
  // FormatSelectionHex: three single bytes take 3 + 0 + 6 = 9 columns.
  shaded.hexFrom = static_cast<int>(kHexColumn + f / m_ItemSize + f / 8 + 2 * f);
  shaded.hexTo = static_cast<int>(w + kHexColumn - (t / m_ItemSize + t / 8 + 2 * t));
  shaded.textFrom = static_cast<int>(w + kFixedColumns + f);
  shaded.textTo = static_cast<int>(w + kFixedColumns + b - t);
  return shaded;
}

// ---- Title and scroll bar ----

QString CMemoryView::DisplayName(const QString& name) const
{
  return name + QStringLiteral(" @ ") + FormatHex(GetShownAddr(), 0, false, true);
}

QString CMemoryView::Title(const QString& name, int refreshMs) const
{
  // Without a zone the shown address is part of the name; with one, the zone is named at the end
  // instead.
  QString title = m_Zone.isEmpty() ? DisplayName(name) : name;
  if (refreshMs > 0)
    title += QStringLiteral(", ") + FormatMicroseconds(U64(refreshMs) * 1000) + QStringLiteral(" refresh");
  if (!m_Zone.isEmpty())
    title += QStringLiteral(", Memory Zone: ") + m_Zone;
  return title;
}

U32 CMemoryView::SliderAddress(U64 position) const
{
  const U32 b = std::max<U32>(GetBytesPerLine(), 1);
  U64 address = position - position % b;
  // Rounding down could leave the end of the address space out of reach, so a line is added back
  // there. With 16 bytes per line and 160 visible, position 0xFFFFFF5C rounds to 0xFFFFFF50 and
  // becomes 0xFFFFFF60, from where 160 bytes reach the top.
  if (address >= kAddressSpace - GetVisibleByteCount() - b)
    address += b;
  return static_cast<U32>(std::min<U64>(address, kAddressSpace - 1));
}
