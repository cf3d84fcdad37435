/*
 * Keeps a sliding window of disassembly rows in step with the view. A request leaves item
 * addresses in a shared buffer, which are turned into rows and then replace the table or are
 * merged before or after it, as the sign of RequestMode says. Requests run synchronously, and both
 * outcomes settle the view position and set the mode back to 0, so callers set the mode just
 * before each request. Scrolling and key moves may leave TopRow outside the table; ExtendForView
 * later fetches what is lacking. Item rows hold no instruction text, which is composed on demand.
 */
#include "ui/source/DisassemblyRows.h"

#include "core/MessageOutput.h"
#include "core/NumberText.h"
#include "core/PrefValues.h"
#include "core/ui/Colors.h"
#include "device/CoreCodeItems.h"
#include "device/CoreMapTable.h"
#include "device/CoreModule.h"
#include "device/FunctionAnalysis.h"
#include "symbols/elf/ElfSymbols.h"
#include "symbols/store/ElfApi.h"
#include "symbols/store/StoreLock.h"

#include <QFileInfo>

#include <algorithm>
#include <set>

namespace {

constexpr U32 kMaxRangeItems = 10000;
// Marks buffer slots the analysis did not fill. No 32-bit range end lies above it, so
// BuildRangeRows stops at the first such slot.
constexpr U32 kUnusedEntry = 0xFFFFFFFF;
constexpr int kRowCommentColumn = 45;
constexpr int kEncodingWidth = 11;
constexpr int kLightPaletteValue = 101;

// Shared by every request; in use only while one runs.
U32 itemAddrs[kMaxRangeItems];

bool IsLightPalette()
{
  return GetBaseColor().value() >= kLightPaletteValue;
}

QString SourceLineTitle(const CSrcLoc& loc)
{
  const QString name = QFileInfo(CSrcLoc::GetFilePath(loc)).fileName();
  if (name.isEmpty())
    return QString();
  return name + QStringLiteral(" , Line ") + QString::number(loc.line);
}

// Adds one row per distinct name. Several symbols can share an address and a name, so the set
// drops repeats; empty names and names starting with a dot are skipped too.
void AddLabelRows(U32 addr, DisasmRowBlock& block)
{
  std::set<QString> used;
  for (const ELF_SYM_HANDLE sym : ElfApi::FindSymsAtAddr(addr, false, false, true)) {
    U32 binding = 0;
    {
      // The lock covers the binding read alone and is released before the name lookups below.
      SymbolStoreLocker lock;
      binding = ELF_GetSymBinding(sym);
    }
    // Binding 0 is STB_LOCAL in ELF. Such a symbol with tag 0 is shown under the address's label
    // instead of its own name.
    const bool localLabel = ElfApi::GetSymTag(sym) == 0 && binding == 0;
    const QString name = localLabel ? ElfApi::GetAddrLabel(addr, true) : ElfApi::GetSymName(sym, 0);
    if (name.isEmpty() || name.startsWith('.') || !used.insert(name).second)
      continue;
    DisasmRow row;
    row.Text = name;
    row.Kind = DisasmRowKind::Label;
    row.Addr = addr;
    if (IsLightPalette()) {
      row.TextColor = ShadeColor(GetPrefColor(COLOR_ASM_LABEL_BACKG), 200).rgb();
      // Stored as a table index, not as RGB, so ColorFromRef picks up the table's current entry
      // whenever the row's colour is resolved. The text colour is fixed when the row is built.
      row.BackColor = COLOR_ASM_LABEL_BACKG;
    } else {
      row.TextColor = ShadeColor(GetTextColor(true), 100).rgb();
      row.BackColor = ShadeColor(GetBaseColor(), 15).rgb();
    }
    block.Rows.push_back(row);
  }
}

void AddSourceRows(U32 addr, DisasmRowBlock& block)
{
  QSrcLocs locs = ElfApi::GetSrcLocsAtAddr(addr);
  if (locs.isEmpty() || locs.first().IsEmpty() || locs.first().IsInvalid())
    return;
  // The address's own line comes last, next to its instruction.
  const CSrcLoc own = ElfApi::GetPcSrcLoc(addr);
  // Moves the own line to the end only if the list holds it; otherwise the order stays as
  // delivered.
  if (locs.removeAll(own) > 0)
    locs.append(own);
  if (CSrcLoc::GetFileText(locs.first(), false).isEmpty())
    CSrcLoc::GetFileText(locs.first(), true);
  for (const CSrcLoc& loc : locs) {
    if (loc.line == 0)
      continue;
    QString text = CSrcLoc::GetTextLine(loc).trimmed();
    if (text.isEmpty())
      text = SourceLineTitle(loc);
    if (text.isEmpty())
      continue;
    DisasmRow row;
    row.Text = text;
    row.Kind = DisasmRowKind::Source;
    row.Addr = addr;
    row.TextColor = ShadeColor(GetTextColor(true), 100).rgb();
    row.BackColor = ShadeColor(GetBaseColor(), 15).rgb();
    block.Rows.push_back(row);
  }
}

// The last item's size as the range's end counts it.
U32 LastItemSize(U32 addr)
{
  // The minimum instruction length is the floor, so an item reported with size 0 still extends the
  // block past its own address.
  const U32 minLength = Core::GetStaticInfo().minInstLength;
  const U32 size = Core::IsInDataRow(addr) ? Core::GetDataItemSize(addr) : Core::GetItemSize(addr);
  return std::max(size, minLength);
}

}  // namespace

// ---- Rows ----

DisasmRowBlock BuildHeaderRows(U32 addr)
{
  DisasmRowBlock block;
  // Labels go in before source lines; BuildAddrRows then adds the item row last. FindRowOfAddr
  // depends on that order to find the item row at the end of its group.
  if (GetPrefValue(PREF_SHOW_ASM_LABELS))
    AddLabelRows(addr, block);
  if (GetPrefValue(PREF_SHOW_ASM_SOURCE) && !Core::IsInDataRow(addr) && ElfApi::IsLineStart(addr))
    AddSourceRows(addr, block);
  return block;
}

DisasmRowBlock BuildAddrRows(U32 addr, bool withHeaders)
{
  // Start and Size stay 0 here; BuildRangeRows sets them for the whole block.
  DisasmRowBlock block;
  if (withHeaders)
    block = BuildHeaderRows(addr);
  // Every item row shares the one blank.
  static const QString blank = QStringLiteral(" ");
  DisasmRow item;
  item.Text = blank;
  item.TextColor = GetTextColor(true).rgb();
  item.BackColor = GetAsmBackgroundColor();
  item.Addr = addr;
  block.Rows.push_back(item);
  return block;
}

void TruncateBlock(DisasmRowBlock& block, U32 addr)
{
  // Stops at the first lower address from the back, so it needs rows in ascending order.
  while (!block.Rows.empty() && block.Rows.back().Addr >= addr)
    block.Rows.pop_back();
}

// Where the blocks overlap, second wins: with first holding 0x100, 0x102 and 0x104 and second
// starting at 0x104, the old 0x104 rows go. An empty block leaves the other one unchanged, its
// Start and Size included.
DisasmRowBlock MergeBlocks(DisasmRowBlock first, DisasmRowBlock second)
{
  if (first.Rows.empty())
    return second;
  if (second.Rows.empty())
    return first;
  // Added in 64 bits because a block may end at the very top of the address space: 0xFFFFFFF0 +
  // 0x10 would wrap to 0 in 32 bits.
  const U64 end = std::min<U64>(U64(second.Start) + second.Size, 0x100000000ull);
  const U32 start = first.Start;
  const U32 size = end > start ? static_cast<U32>(end - start) : 0;
  TruncateBlock(first, second.Rows.front().Addr);
  // Move the shorter row list into the longer one.
  DisasmRowBlock merged;
  if (first.Rows.size() >= second.Rows.size()) {
    merged.Rows = std::move(first.Rows);
    std::move(second.Rows.begin(), second.Rows.end(), std::back_inserter(merged.Rows));
  } else {
    merged.Rows = std::move(second.Rows);
    // Front insertion reverses what it is given, so the rows are fed in from the back: B then A
    // arrive as A, B.
    std::move(first.Rows.rbegin(), first.Rows.rend(), std::front_inserter(merged.Rows));
  }
  merged.Start = start;
  merged.Size = size;
  return merged;
}

// ---- Texts and colours ----

QColor ColorFromRef(U32 colorRef)
{
  // The rgb() values stored in rows carry an alpha of 0xFF, so even black, 0xFF000000, is far
  // above the table indices and cannot be mistaken for one.
  return colorRef < COLOR_PREF_COUNT ? GetPrefColor(static_cast<int>(colorRef)) : QColor::fromRgba(colorRef);
}

U32 GetAsmBackgroundColor()
{
  static const U32 color = IsLightPalette() ? GetPrefColor(COLOR_ASM_BACKG).rgb() : GetBaseColor().rgb();
  return color;
}

QString AlignComment(const QString& text)
{
  int p = text.indexOf(QLatin1String("//"));
  if (p < 0)
    p = text.indexOf(';');
  if (p < 0)
    return text;
  // A comment found at 12 gets 33 blanks before it and lands in column 45; one found at 50 gets
  // the minimum of one blank.
  return text.left(p) + QString(std::max(kRowCommentColumn - p, 1), ' ') + text.mid(p);
}

QString GetEncodingText(U32 addr, bool blockSeparator)
{
  char text[128] = {};
  if (Core::DisassembleToText(addr, text) < 0)
    return QString();
  // Forces an end within the buffer before the text is read as a string.
  text[sizeof text - 1] = '\0';
  QString encoding = QString::fromLatin1(text);
  const int blank = encoding.indexOf(' ');
  if (blockSeparator && blank >= 0)
    encoding[blank] = GetHexBlockSeparator();
  return encoding;
}

QString GetItemRowText(U32 addr, bool headersShown)
{
  QString text;
  if (headersShown)
    text += ' ';
  text += FormatHex(addr, 8, false, true) + QStringLiteral("   ");
  // Padding never cuts a longer encoding, and an empty one still fills 11 columns, so the
  // instruction texts stay lined up.
  if (GetPrefValue(PREF_SHOW_ENCODINGS_ASM))
    text += GetEncodingText(addr, true).leftJustified(kEncodingWidth, ' ');
  return text + AlignComment(GetInstText(addr));
}

void LogAddrReadjusted(U64 input, U64 adjusted)
{
  LogWarning(QStringLiteral("Disassembly: input address %1 does not point to start of an instruction or data "
                            "item. Readjusted to %2.")
               .arg(FormatHexEx(input, 0, true, false), FormatHexEx(adjusted, 0, true, false)));
}

U64 AlignDisasmAddr(U64 addr)
{
  // Keeps the all-ones "no address" marker intact; lowering it would turn it into an ordinary
  // address.
  if ((addr & 0xFFFFFFFFull) == 0xFFFFFFFFull)
    return addr;
  // At least 1, so the remainder below never divides by zero. With an alignment of 2, 0x1003
  // becomes 0x1002.
  const U64 alignment = std::max<U32>(Core::GetStaticInfo().instAlignment, 1);
  return addr - addr % alignment;
}

// ---- The table ----

const DisasmRow* CDisassemblyRows::Row(int row) const
{
  // Null outside the table, which the other methods use as their bounds check. The pointer refers
  // into m_table, so do not hold it across a request.
  return row >= 0 && row < RowCount() ? &m_table.Rows[static_cast<size_t>(row)] : nullptr;
}

void CDisassemblyRows::Clear()
{
  SelectedRow = kDisasmFollowPc;
  PcRowAddr = ~U64(0);
  m_table = DisasmRowBlock();
  TopRow = 0;
}

// Reads the shared buffer, so the result is meaningful only for the request that filled it last.
// The block starts at the first listed item, which may lie above the requested start.
DisasmRowBlock CDisassemblyRows::BuildRangeRows(U32 start, U32 end, bool withHeaders) const
{
  DisasmRowBlock block;
  if (end <= start)
    return block;
  for (U32 i = 0; i < kMaxRangeItems; ++i) {
    const U32 addr = itemAddrs[i];
    if (addr < start || addr >= end)
      break;
    DisasmRowBlock rows = BuildAddrRows(addr, withHeaders);
    std::move(rows.Rows.begin(), rows.Rows.end(), std::back_inserter(block.Rows));
  }
  if (block.Rows.empty())
    return block;
  block.Start = block.Rows.front().Addr;
  const U32 last = block.Rows.back().Addr;
  // Signed 64-bit, since the last item may reach past 32 bits. A block from 0x100 whose last item
  // is 4 bytes at 0x104 has size 8.
  const I64 size = I64(last) + LastItemSize(last) - block.Start;
  block.Size = size > 0 ? static_cast<U32>(std::min<I64>(size, 0xFFFFFFFF)) : 0;
  return block;
}

int CDisassemblyRows::RequestRange(U32 start, U32 end)
{
  // Cleared first, because the analysis may list fewer items than last time and stale addresses
  // would otherwise be read as rows.
  std::fill(std::begin(itemAddrs), std::end(itemAddrs), kUnusedEntry);
  if (AnalyzeFunctionRange(start, end, kMaxRangeItems, itemAddrs) >= 0) {
    OnDisassArangeDone(start, end);
    return 0;
  }
  OnDisassArangeFailed(start, end);
  return -1;
}

void CDisassemblyRows::OnDisassArangeDone(U32 start, U32 end)
{
  const bool wasEmpty = IsEmpty();
  DisasmRowBlock rows = BuildRangeRows(start, end, m_headersShown);
  // Only the sign of RequestMode matters here; the row count it carries is not used.
  if (RequestMode < 0) {
    // The net growth shifts both the top and the selected row, so they stay on the same rows. With
    // TopRow -5 and 12 rows added, the view starts at row 7.
    const int before = RowCount();
    m_table = MergeBlocks(std::move(rows), std::move(m_table));
    const int added = RowCount() - before;
    // Nothing above the table: stop asking, or the work timer would ask forever.
    if (added <= 0)
      TopRow = std::max(TopRow, 0);
    TopRow += std::max(added, 0);
    // The selection that follows the program counter keeps following it.
    if (SelectedRow != kDisasmFollowPc)
      SelectedRow += std::max(added, 0);
  } else if (RequestMode > 0) {
    // Old rows from the first new address onwards are replaced, so a request may begin at the last
    // known item without doubling it.
    m_table = MergeBlocks(std::move(m_table), std::move(rows));
    // Pins the view to the table's end. A table shorter than the view gives a negative TopRow (10
    // rows, 30 visible: -20), which makes ExtendForView fetch rows above.
    if (TopRow + m_visibleRowCount >= RowCount())
      TopRow = RowCount() - m_visibleRowCount;
  } else {
    m_table = std::move(rows);
    TopRow = 0;
    if (TopRow + m_visibleRowCount >= RowCount())
      TopRow = RowCount() - m_visibleRowCount;
    if (SelectedRow != kDisasmFollowPc)
      SelectedRow = std::min(SelectedRow, RowCount() - 1);
    // Looked up only now because row numbers refer to the new table. The address is used once; if
    // it has no row, the selection becomes -1.
    if (PendingAddr != ~U64(0)) {
      SelectedRow = FindRowOfAddr(static_cast<U32>(AlignDisasmAddr(PendingAddr)));
      PendingAddr = ~U64(0);
    }
  }
  // Reset before the handler runs, so the handler sees a settled table and mode.
  RequestMode = 0;
  if (m_rangeArrived)
    m_rangeArrived(wasEmpty);
}

void CDisassemblyRows::OnDisassArangeFailed(U32 start, U32 end)
{
  // The table itself is kept on failure. This span is what ScrollToAddr asks for when its start
  // equals the address and instructions are at most 4 bytes: 25 rows make 100 bytes.
  if (I64(end) - I64(start) == I64(m_visibleRowCount) * 4) {
    TopRow = 0;
  } else if (IsEmpty() || start > GetFirstRowAddr()) {
    if (TopRow + m_visibleRowCount >= RowCount())
      TopRow = RowCount() - m_visibleRowCount;
    if (SelectedRow != kDisasmFollowPc)
      SelectedRow = std::min(SelectedRow, RowCount() - 2);
  } else {
    TopRow = 0;
    if (SelectedRow < 0 && SelectedRow != kDisasmFollowPc)
      SelectedRow = 0;
  }
  RequestMode = 0;
}

bool CDisassemblyRows::ExtendForView()
{
  if (IsEmpty())
    return false;
  const U32 maxLength = std::max<U32>(Core::GetStaticInfo().maxInstLength, 1);
  bool prepended = false;
  if (TopRow < 0) {
    const U32 first = static_cast<U32>(GetFirstRowAddr());
    const U64 n = static_cast<U64>(-static_cast<I64>(TopRow));
    // Assumes the longest instruction for each missing row and stops at address 0. From 0x100 with
    // TopRow -10 and 4-byte instructions it gives 0xD8.
    const U32 from = first - static_cast<U32>(std::min<U64>(first, n * maxLength));
    RequestMode = TopRow;
    RequestRange(static_cast<U32>(GetSafeDisassemblyStart(from, nullptr)), first);
    prepended = true;
  }
  // Tested after the prepend, which may have changed both TopRow and the row count; one tick can
  // fetch at both ends.
  if (TopRow + m_visibleRowCount > RowCount()) {
    const int missing = TopRow + m_visibleRowCount - RowCount();
    const U32 last = static_cast<U32>(GetLastRowAddr());
    // The walk restarts at the last known item, hence one item more than is missing: from 0x200
    // with 3 missing and 4-byte instructions, the end is 0x210.
    const U64 end = std::min<U64>(U64(last) + U64(missing + 1) * maxLength, 0xFFFFFFFFull);
    RequestMode = missing;
    RequestRange(static_cast<U32>(GetSafeDisassemblyStart(last, nullptr)), static_cast<U32>(end));
    return true;
  }
  return prepended;
}

bool CDisassemblyRows::IsHeaderRow(int row) const
{
  const DisasmRow* r = Row(row);
  const DisasmRow* next = Row(row + 1);
  // Goes by address, not by Kind: a row is a header when the next one shares its address.
  return r && next && r->Addr == next->Addr;
}

I64 CDisassemblyRows::GetRowAddr(int row) const
{
  const DisasmRow* r = Row(row);
  return r ? I64(r->Addr) : -1;
}

int CDisassemblyRows::FindRowOfAddr(U32 addr) const
{
  const auto& rows = m_table.Rows;
  // Finds the first row of the group by binary search, which needs sorted rows; the step to the
  // item row follows.
  const auto hit = std::lower_bound(rows.begin(), rows.end(), addr,
                                    [](const DisasmRow& r, U32 a) { return r.Addr < a; });
  if (hit == rows.end() || hit->Addr != addr)
    return -1;
  return GetGroupLastRow(static_cast<int>(hit - rows.begin()));
}

int CDisassemblyRows::GetGroupLastRow(int row) const
{
  const DisasmRow* r = Row(row);
  if (!r)
    return row;
  // Looks at most one view's height down. With 10 visible rows, a group end up to 8 rows away is
  // found; beyond that the row itself is returned.
  for (int steps = 0, at = row; steps < m_visibleRowCount - 1; ++steps) {
    const DisasmRow* next = Row(at + 1);
    if (!next || next->Addr != r->Addr)
      return at;
    ++at;
  }
  return row;
}

int CDisassemblyRows::GetGroupFirstRow(int row) const
{
  const DisasmRow* r = Row(row);
  if (!r)
    return row;
  for (int steps = 0, at = row; steps < m_visibleRowCount - 1; ++steps) {
    const DisasmRow* prev = Row(at - 1);
    if (!prev || prev->Addr != r->Addr)
      return at;
    --at;
  }
  return row;
}

int CDisassemblyRows::FindHeaderRowAbove(int row) const
{
  if (!m_headersShown)
    return -1;
  if (IsHeaderRow(row))
    return row;
  // The search is limited so that a header and the row can still share the view.
  for (int above = row - 1; above >= row - (m_visibleRowCount - 2) && above >= 0; --above)
    if (IsHeaderRow(above))
      return above;
  return -1;
}

int CDisassemblyRows::GetAnchorRow(int row) const
{
  // The header may belong to an earlier address: with rows label A, item A, item B, the anchor of
  // item B is label A's row.
  const int header = FindHeaderRowAbove(row);
  return GetGroupFirstRow(header >= 0 ? header : row);
}

// ---- The view ----

bool CDisassemblyRows::IsRowInView(int row) const
{
  const int visible = row - TopRow;
  return visible >= 0 && visible < m_visibleRowCount - 1;
}

bool CDisassemblyRows::IsRowGroupVisible(int row) const
{
  return IsRowInView(row) && IsRowInView(GetAnchorRow(row));
}

bool CDisassemblyRows::EnsureRowVisible(int row)
{
  const int anchor = GetAnchorRow(row);
  const int before = TopRow;
  if (IsRowInView(anchor)) {
    if (IsRowInView(row))
      return false;
    // The anchor goes to the top only if the row still fits below it; with 10 visible rows that
    // means fewer than 8 rows between them. Otherwise the row itself goes to the top.
    TopRow = row - anchor < m_visibleRowCount - 2 ? anchor : row;
  } else {
    TopRow = anchor;
  }
  return TopRow != before;
}

I64 CDisassemblyRows::SelectAddr(int row, bool ensureVisible)
{
  // Resolving the follow marker ends the following: the selection is from here on a fixed row, or
  // -1 without a counter or a matching row.
  if (row == kDisasmFollowPc)
    row = PcRowAddr == ~U64(0) ? -1 : FindRowOfAddr(static_cast<U32>(PcRowAddr));
  SelectedRow = row;
  if (Row(row) && ensureVisible && !IsRowGroupVisible(row))
    EnsureRowVisible(row);
  return GetRowAddr(row);
}

I64 CDisassemblyRows::MoveSelection(DisasmNavKey key, U64 pc)
{
  if (key == DisasmNavKey::Home) {
    TopRow = 0;
    return SelectAddr(0, true);
  }
  if (key == DisasmNavKey::End) {
    TopRow = RowCount() - m_visibleRowCount;
    // The last row but one, because the last visible row does not count as in view.
    return SelectAddr(RowCount() - 2, true);
  }
  // Taken before the follow marker is resolved. With TopRow at 0 or above, a following selection
  // therefore counts as out of view, and the branches below scroll to it.
  const int d = SelectedRow - TopRow;
  const bool inView = d >= 0 && d < m_visibleRowCount - 1;
  if (SelectedRow == kDisasmFollowPc)
    SelectedRow = FindRowOfAddr(static_cast<U32>(AlignDisasmAddr(pc)));
  const int page = m_visibleRowCount - 1;
  I64 selected = -1;
  switch (key) {
    case DisasmNavKey::PageDown:
    case DisasmNavKey::PageUp: {
      const int step = key == DisasmNavKey::PageDown ? page : -page;
      selected = SelectAddr(SelectedRow + step, false);
      // Moving the view by the same step keeps the selection at its place on screen.
      if (inView)
        TopRow += step;
      else
        EnsureRowVisible(SelectedRow);
      break;
    }
    case DisasmNavKey::Up:
      selected = SelectAddr(SelectedRow - 1, false);
      if (d == 0)
        --TopRow;
      else if (!inView)
        EnsureRowVisible(SelectedRow);
      break;
    case DisasmNavKey::Down:
      selected = SelectAddr(SelectedRow + 1, false);
      // With 10 visible rows, scrolling starts at position 7, so the selection stays there instead
      // of moving down to 8, the last position in view.
      if (inView && d >= m_visibleRowCount - 3)
        ++TopRow;
      else if (!inView)
        EnsureRowVisible(SelectedRow);
      break;
    default: break;
  }
  return selected;
}

bool CDisassemblyRows::ScrollToAddr(U64 addr)
{
  if (addr > 0xFFFFFFFFull)
    return false;
  addr = AlignDisasmAddr(addr);
  Core::SetShownAddress(addr);
  const U32 start = static_cast<U32>(GetSafeDisassemblyStart(addr, nullptr));
  const U64 end = std::min<U64>(addr + U64(std::max(m_visibleRowCount, 1)) * Core::GetStaticInfo().maxInstLength,
                                0xFFFFFFFFull);
  RequestMode = 0;
  RequestRange(start, static_cast<U32>(end));
  const int row = FindRowOfAddr(static_cast<U32>(addr));
  // Set after the request, which resets TopRow itself. Rows above the address can exist because
  // the walk may start earlier.
  TopRow = GetAnchorRow(row);
  return true;
}

I64 CDisassemblyRows::ShowAddr(U64 addr, bool forceReload, bool warn)
{
  if (IsEmpty())
    return -1;
  if (warn) {
    const U64 aligned = AlignDisasmAddr(addr);
    if (aligned != addr)
      LogAddrReadjusted(addr, aligned);
    addr = aligned;
  }
  Core::SetShownAddress(addr);
  const int row = addr > 0xFFFFFFFFull ? -1 : FindRowOfAddr(static_cast<U32>(addr));
  if (row >= 0 && !forceReload) {
    EnsureRowVisible(row);
    SelectAddr(row, false);
  } else {
    // Must be set before the scroll, since the request inside it turns this address into the
    // selected row.
    PendingAddr = addr;
    ScrollToAddr(addr);
  }
  return static_cast<I64>(addr);
}

void CDisassemblyRows::GoToPc(U32 pc, bool windowShown)
{
  // Recorded even while the window is hidden, so the selection can be resolved later.
  PcRowAddr = AlignDisasmAddr(pc);
  SelectedRow = kDisasmFollowPc;
  if (!windowShown)
    return;
  const bool inRange = PcRowAddr >= m_table.Start && PcRowAddr < U64(m_table.Start) + m_table.Size;
  // A PC inside an item has no row: the rebuild starts an item there.
  const int row = inRange ? FindRowOfAddr(static_cast<U32>(PcRowAddr)) : -1;
  if (row < 0) {
    ScrollToAddr(PcRowAddr);
    return;
  }
  // Tests the row alone, not its headers, so the view stays still as long as the counter's row
  // shows.
  const int visible = row - TopRow;
  if (visible < 0 || visible >= m_visibleRowCount - 1)
    EnsureRowVisible(row);
}

int CDisassemblyRows::GetTargetRow() const
{
  if (SelectedRow != kDisasmFollowPc)
    return Row(SelectedRow) ? SelectedRow : -1;
  return PcRowAddr == ~U64(0) ? -1 : FindRowOfAddr(static_cast<U32>(PcRowAddr));
}

void CDisassemblyRows::RefreshAt()
{
  const I64 selected = GetRowAddr(SelectedRow);
  // A selection outside the table, the follow marker included, gives -1. That becomes the "none"
  // value, so the rebuild looks up no new row for it.
  PendingAddr = static_cast<U64>(selected);
  // Both addresses are read before the rebuild, after which the old row numbers no longer apply.
  const I64 top = GetRowAddr(TopRow);
  if (top >= 0)
    ScrollToAddr(static_cast<U64>(top));
}
