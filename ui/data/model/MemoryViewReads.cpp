// The memory view's moves and reads: showing an address, scrolling by lines
// (only the uncovered lines are read), the answers that fill the view, the
// change marks they leave, and the device events that age them.
#include "ui/data/model/MemoryView.h"

#include "core/MemZone.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The last age a mark grows to, and the first one that no paint colours.
constexpr U8 kMaxChangeLevel = 5;
constexpr U8 kPrunedLevel = 4;
// Writes of more bytes than this are fills or downloads, not values.
constexpr U32 kMaxMarkedWrite = 33;

}  // namespace

U32 CMemoryView::TakeChanges()
{
  const U32 changes = m_Changes;
  m_Changes = 0;
  return changes;
}

void CMemoryView::BeforeMove() const
{
  if (m_Hooks.beforeMove)
    m_Hooks.beforeMove();
}

void CMemoryView::SetItemSize(U32 size)
{
  m_ItemSize = size == 2 || size == 4 ? size : 1;
  const U32 oldSize = m_ViewBlock.size;
  const U32 newSize = GetVisibleByteCount();
  m_ViewBlock.Resize(newSize);
  if (!m_PrevViewBlock.IsEmpty())
    m_PrevViewBlock.Resize(newSize);
  MarkAllLinesDirty();
  if (newSize <= oldSize)
    m_Changes |= kRepaint;
  else
    RequestRead(m_ViewBlock.address + oldSize, newSize - oldSize, GetBytesPerLine());
}

void CMemoryView::SetBigEndian(bool bigEndian)
{
  m_BigEndian = bigEndian;
  m_Changes |= kRepaint;
}

void CMemoryView::SetZone(const QString& zone)
{
  m_Zone = zone;
  if (m_PendingScrollLines != 0 && !m_ViewBlock.IsEmpty())
    m_RequestedAddr = m_ViewBlock.address;
  m_PendingScrollLines = 0;
  m_Marks.Clear(ChangeMark::ChangeAge);
  m_SkipChangeMarks = true;
  MarkAllLinesDirty();
}

void CMemoryView::MarkAllLinesDirty()
{
  for (int line = 0; line < m_Lines; ++line)
    m_DirtyLines.insert(line);
}

void CMemoryView::RepaintAll()
{
  m_DirtyLines.clear();
  m_Changes |= kRepaint;
}

void CMemoryView::InvalidateCache()
{
  m_ViewBlock.Clear();
  m_PrevViewBlock.Clear();
}

void CMemoryView::ShowAddress(U32 address, bool moveCursor, bool addToHistory)
{
  BeforeMove();
  const U32 n = GetVisibleByteCount();
  if (!m_Enabled || n == 0) {
    m_RequestedAddr = address;
    return;
  }
  m_PendingScrollLines = 0;
  if (U64(address) > kAddressSpace - n)
    address = static_cast<U32>(kAddressSpace - n);
  if (moveCursor)
    SetCursor(U64(address) + m_ItemSize - 1, 0);
  if (addToHistory && (m_History.empty() || m_History.back() != m_ViewBlock.address))
    m_History.push_back(m_ViewBlock.address);
  m_RequestedAddr = address;
  m_ViewBlock.address = address;
  m_ViewBlock.virtualAddress = address;
  const bool sizeChanged = m_ViewBlock.size != n;
  if (!sizeChanged) {
    m_ViewBlock.state.fill(static_cast<char>(MEM_BYTE_NOT_READ));
  } else {
    m_ViewBlock.Resize(n);
    if (!m_PrevViewBlock.IsEmpty())
      m_PrevViewBlock.Resize(n);
  }
  m_Changes |= kRepaint | kTitle;
  if (!(sizeChanged && !moveCursor && IsSlowInterface()))
    RequestRead(m_ViewBlock.address, n, GetBytesPerLine());
}

void CMemoryView::ScrollLines(int lines)
{
  BeforeMove();
  const U32 b = GetBytesPerLine();
  const U32 n = GetVisibleByteCount();
  if (m_PendingScrollLines != 0 || n == 0 || b == 0)
    return;
  const U64 start = m_ViewBlock.address;
  const U64 end = std::min(m_ViewBlock.End(), kAddressSpace);
  const U64 visibleLines = static_cast<U64>(m_Lines);
  if (lines < 0) {
    const U64 room = (kAddressSpace - end) / b;
    const U64 k = std::min<U64>(static_cast<U64>(-static_cast<I64>(lines)), room);
    m_PendingScrollLines = -static_cast<int>(k);
    m_RequestedAddr = static_cast<U32>(start + k * b);
    if (room == 0)
      ShowAddress(static_cast<U32>(kAddressSpace - n), false, false);
    else if (k > visibleLines)
      ShowAddress(static_cast<U32>(start + k * b), false, false);
    else
      RequestRead(static_cast<U32>(end), static_cast<U32>(k * b), b);
    return;
  }
  const U64 room = start / b;
  const U64 k = std::min<U64>(static_cast<U64>(lines), room);
  m_PendingScrollLines = static_cast<int>(k);
  m_RequestedAddr = static_cast<U32>(start - k * b);
  if (room == 0) {
    SetCursor(m_CursorAddr - AlignToLine(m_CursorAddr), m_CursorNibble);
    ShowAddress(0, false, false);
  } else if (k > visibleLines) {
    ShowAddress(static_cast<U32>(start - k * b), false, false);
  } else if (k * b != 0) {
    RequestRead(static_cast<U32>(start - k * b), static_cast<U32>(k * b), b);
  }
}

void CMemoryView::Update()
{
  // A scroll whose read is on its way is no new address: its answer moves the
  // view, and showing the address now would read the whole view again.
  if (m_PendingScrollLines != 0 && !m_ViewBlock.IsEmpty() && IsReadOutstanding())
    return;
  if (m_ViewBlock.address == m_RequestedAddr && !m_ViewBlock.IsEmpty()) {
    const U32 n = GetVisibleByteCount();
    if (m_ViewBlock.size != n)
      m_ViewBlock.Resize(n);
  } else {
    ShowAddress(m_RequestedAddr, true, false);
  }
  RefreshView();
}

void CMemoryView::RefreshView()
{
  RequestRead(m_ViewBlock.address, m_ViewBlock.size, GetBytesPerLine());
}

void CMemoryView::RequestRead(U32 address, U32 size, U32 unit)
{
  // A scroll whose read is not asked for never completes: it is dropped.
  if (size == 0 || !m_Hooks.read) {
    m_PendingScrollLines = 0;
    return;
  }
  const bool wasPending = m_ReadPending;
  m_ReadPending = true;
  if (!m_Hooks.read({address, size, unit, m_Zone, m_AccessWidth})) {
    m_ReadPending = wasPending;
    m_PendingScrollLines = 0;
  }
}

void CMemoryView::CollectDifferingLines(U32 address, U32 size, const U8* data, const U8* states, QSet<int>& lines) const
{
  const U32 b = GetBytesPerLine();
  if (b == 0 || m_ViewBlock.data.isEmpty())
    return;
  const U64 first = std::max<U64>(address, m_ViewBlock.address);
  const U64 last = std::min<U64>(U64(address) + size, m_ViewBlock.End());
  const auto* shown = reinterpret_cast<const U8*>(m_ViewBlock.data.constData());
  const auto* shownStates = reinterpret_cast<const U8*>(m_ViewBlock.state.constData());
  for (U64 a = first; a < last; ++a) {
    const U64 v = a - m_ViewBlock.address;
    const U64 c = a - address;
    if (shownStates[v] == MEM_BYTE_NOT_READ || shownStates[v] == MEM_BYTE_READ_FAILED || shown[v] != data[c] ||
        shownStates[v] != states[c])
      lines.insert(static_cast<int>(v / b));
  }
}

bool CMemoryView::ApplyRead(U32 address, U32 size, const QString& zone, const U8* data, const U8* states, bool periodic)
{
  const U32 b = GetBytesPerLine();
  const U32 n = GetVisibleByteCount();
  const U64 scrollBytes = U64(std::abs(m_PendingScrollLines)) * b;
  const bool downward = m_PendingScrollLines < 0 && U64(address) == m_ViewBlock.End() && size == scrollBytes;
  const bool upward =
    m_PendingScrollLines > 0 && U64(m_ViewBlock.address) == U64(address) + size && size == scrollBytes;
  const bool scroll = downward || upward;
  // An answer for another zone shows other memory: dropped whatever the
  // view did meanwhile.
  if (!IsSameZoneName(zone, m_Zone)) {
    m_ReadPending = false;
    return false;
  }
  if (n == 0) {
    m_ViewBlock.Clear();
    m_Marks.Clear(ChangeMark::ChangeAge);
  } else if (m_ViewBlock.size != n) {
    m_ViewBlock.Resize(n);
    if (!m_PrevViewBlock.IsEmpty())
      m_PrevViewBlock.Resize(n);
  } else if (scroll) {
    const I64 delta = -static_cast<I64>(m_PendingScrollLines) * b;
    m_ViewBlock.Move(delta);
    m_CursorAddr = static_cast<U64>(static_cast<I64>(m_CursorAddr) + delta);
  } else if (U64(address) + size <= m_ViewBlock.address || address >= m_ViewBlock.End()) {
    m_ReadPending = false;
    return false;
  }
  // The target's bytes arrive in its order; items are shown in it.
  QByteArray ownData(reinterpret_cast<const char*>(data), static_cast<int>(size));
  QByteArray ownStates(reinterpret_cast<const char*>(states), static_cast<int>(size));
  if (m_BigEndian && (size == 2 || size == 4 || size == 8)) {
    std::reverse(ownData.begin(), ownData.end());
    std::reverse(ownStates.begin(), ownStates.end());
  }
  const auto* newData = reinterpret_cast<const U8*>(ownData.constData());
  const auto* newStates = reinterpret_cast<const U8*>(ownStates.constData());

  QSet<int> dirty;
  if (scroll || !m_PrevViewBlock.data.isEmpty()) {
    MarkAllLinesDirty();
    dirty = m_DirtyLines;
  } else {
    dirty = m_DirtyLines;
    CollectDifferingLines(address, size, newData, newStates, dirty);
  }
  const CMemBlock& compare = periodic || m_PrevViewBlock.data.isEmpty() ? m_ViewBlock : m_PrevViewBlock;
  const U64 first = std::max<U64>(address, compare.address);
  const U64 last = std::min<U64>(U64(address) + size, compare.End());
  if (first < last && !compare.data.isEmpty()) {
    const U64 from = first - compare.address;
    MarkChangedBytes(static_cast<U32>(first), static_cast<U32>(last - first), newData + (first - address),
                     newStates + (first - address), reinterpret_cast<const U8*>(compare.data.constData()) + from,
                     reinterpret_cast<const U8*>(compare.state.constData()) + from);
  }
  m_PrevViewBlock.Clear();

  const U64 copyFirst = std::max<U64>(address, m_ViewBlock.address);
  const U64 copyLast = std::min<U64>(U64(address) + size, m_ViewBlock.End());
  if (copyFirst < copyLast && !m_ViewBlock.data.isEmpty()) {
    std::copy(newData + (copyFirst - address), newData + (copyLast - address),
              m_ViewBlock.data.data() + (copyFirst - m_ViewBlock.address));
    std::copy(newStates + (copyFirst - address), newStates + (copyLast - address),
              m_ViewBlock.state.data() + (copyFirst - m_ViewBlock.address));
  }
  ApplyPendingWrites();
  m_DirtyLines = dirty;
  m_Changes |= kRepaint;
  if (scroll) {
    m_PendingScrollLines = 0;
    m_Changes |= kTitle;
  }
  m_ReadPending = false;
  return true;
}

bool CMemoryView::GoBack()
{
  if (m_History.empty())
    return false;
  const U64 address = m_History.back();
  m_History.pop_back();
  ShowAddress(static_cast<U32>(address), true, false);
  return true;
}

// ---- Device events ----

void CMemoryView::OnResumed(bool shown, int mode)
{
  if (!shown)
    return;
  m_PrevViewBlock = m_ViewBlock;
  if (mode == 0)
    ClearChangeMarks();
}

void CMemoryView::OnStepped()
{
  m_PrevViewBlock.Clear();
  AgeChangeMarks();
}

void CMemoryView::OnReset()
{
  m_PrevViewBlock.Clear();
  m_ViewBlock.Clear();
  ClearChangeMarks();
}

// ---- Change marks ----

void CMemoryView::MarkChangedBytes(U32 address, U32 length, const U8* newData, const U8* newStates, const U8* oldData,
                                   const U8* oldStates)
{
  const bool wholeView = address == m_ViewBlock.address && length == m_ViewBlock.size;
  if (!m_SkipChangeMarks && length != 0) {
    for (U32 i = 0; i < length; ++i)
      if (oldStates[i] == MEM_BYTE_READ && newStates[i] == MEM_BYTE_READ && oldData[i] != newData[i])
        m_Marks.Set(ChangeMark::ChangeAge, U32(address + i), 1);
  }
  if (wholeView)
    m_SkipChangeMarks = false;
}

void CMemoryView::MarkWrite(U32 address, U32 size)
{
  if (size > kMaxMarkedWrite)
    return;
  for (U32 i = 0; i < size; ++i) {
    const U64 a = U64(address) + i;
    if (a < m_ViewBlock.address || a >= m_ViewBlock.End())
      m_Marks.Set(ChangeMark::ChangeAge, static_cast<U32>(a), 1);
  }
}

void CMemoryView::CollectMarkedLines(QSet<int>& lines) const
{
  const U32 b = GetBytesPerLine();
  if (b == 0)
    return;
  const QHash<U64, U8>& ages = m_Marks.GetChangeAges();
  for (auto mark = ages.cbegin(); mark != ages.cend(); ++mark)
    if (mark.value() >= 1 && mark.value() <= kPrunedLevel && mark.key() >= m_ViewBlock.address &&
        mark.key() < m_ViewBlock.End())
      lines.insert(static_cast<int>((mark.key() - m_ViewBlock.address) / b));
}

void CMemoryView::AgeChangeMarks()
{
  m_Marks.AgeAllUpTo(kMaxChangeLevel);
  CollectMarkedLines(m_DirtyLines);
}

void CMemoryView::PruneChangeMarks()
{
  m_Marks.ForgetAgesFrom(kPrunedLevel);
}

void CMemoryView::ClearChangeMarks()
{
  m_Marks.Clear(ChangeMark::ChangeAge);
  RepaintAll();
}

QHash<U32, U8> CMemoryView::GetChangeMarks() const
{
  QHash<U32, U8> marks;
  const QHash<U64, U8>& ages = m_Marks.GetChangeAges();
  for (auto mark = ages.cbegin(); mark != ages.cend(); ++mark)
    marks.insert(static_cast<U32>(mark.key()), mark.value());
  return marks;
}

U8 CMemoryView::GetChangeLevel(U64 address) const
{
  return m_Marks.GetChangeAge(static_cast<U32>(address));
}
