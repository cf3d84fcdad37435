// The memory window's view moves and reads: showing an address, scrolling
// by lines (only the uncovered lines are read), the read completions that
// fill the view, and the change marks they leave.
#include "ui/data/MemoryWindow.h"

#include "core/MemZone.h"
#include "core/Util.h"
#include "device/Device.h"
#include "device/DeviceConfig.h"
#include "device/DeviceDataManager.h"
#include "ui/framework/TextEdit.h"
#include "ui/framework/Timer.h"

#include <QAction>
#include <QScrollBar>

#include <algorithm>

namespace {

constexpr U8 kMaxChangeLevel = 5;
constexpr U8 kPrunedLevel = 4;
constexpr U32 kSlowInterfaceHz = 1000000;
constexpr U32 kAdaptiveSpeed = 0xFFFF;

bool IsConnected()
{
  return CDevice::Instance()->Connected.load();
}

}  // namespace

bool CMemoryWindow::IsSlowInterface()
{
  const CDevice* device = CDevice::Instance();
  if (device->GetConfigParam(DEV_CONFIG_TIF_SPEED) == kAdaptiveSpeed)
    return true;
  return device->TIFSpeed.load() <= kSlowInterfaceHz;
}

void CMemoryWindow::SetItemSize(U32 size)
{
  m_ItemSize = size == 2 || size == 4 ? size : 1;
  if (actionMemoryView1ByteItems) {
    actionMemoryView1ByteItems->setChecked(m_ItemSize == 1);
    actionMemoryView2ByteItems->setChecked(m_ItemSize == 2);
    actionMemoryView4ByteItems->setChecked(m_ItemSize == 4);
  }
  const U32 oldSize = m_ViewBlock.size;
  const U32 newSize = GetVisibleByteCount();
  m_ViewBlock.Resize(newSize);
  if (!m_PrevViewBlock.IsEmpty())
    m_PrevViewBlock.Resize(newSize);
  MarkAllLinesDirty();
  if (newSize <= oldSize)
    m_Canvas->viewport()->update();
  else
    RequestRead(m_ViewBlock.address + oldSize, newSize - oldSize, GetBytesPerLine());
}

void CMemoryWindow::SetBigEndian(bool bigEndian)
{
  m_BigEndian = bigEndian ? 1 : 0;
  m_Canvas->viewport()->update();
}

void CMemoryWindow::SetCursor(U64 address, U8 nibble)
{
  const I64 oldLine = LineOf(m_CursorAddr);
  m_CursorAddr = address;
  m_CursorNibble = nibble;
  const I64 newLine = LineOf(m_CursorAddr);
  const int lines = GetVisibleLineCount();
  m_DirtyLines.clear();
  for (I64 line : {oldLine, newLine})
    if (line >= 0 && line < lines)
      m_DirtyLines.insert(static_cast<int>(line));
  m_Canvas->viewport()->update();
  UpdateTitle();
  UpdateActions();
}

CAddrRange CMemoryWindow::GetSelectionRange() const
{
  if (m_SelSize > 0)
    return CAddrRange(static_cast<U32>(std::min(m_SelAnchor, m_SelEnd)), static_cast<U32>(m_SelSize));
  return CAddrRange(m_ViewBlock.address, m_ViewBlock.size);
}

void CMemoryWindow::SetSelection(U64 start, U64 size)
{
  if (size == 0) {
    ClearSelection();
    return;
  }
  SetSelectionEnds(start, start + size - 1);
}

void CMemoryWindow::SetSelectionEnds(U64 anchor, U64 end)
{
  m_SelAnchor = anchor;
  m_SelEnd = end;
  m_SelSize = (anchor > end ? anchor - end : end - anchor) + 1;
  UpdateSelectionBlock();
  Repaint();
}

void CMemoryWindow::ClearSelection()
{
  m_SelAnchor = 0;
  m_SelEnd = 0;
  m_SelSize = 0;
  m_Selecting = false;
  m_PressPos = QPoint();
  m_SelectionBlock = CMemBlock();
}

void CMemoryWindow::MarkAllLinesDirty()
{
  const int lines = GetVisibleLineCount();
  for (int line = 0; line < lines; ++line)
    m_DirtyLines.insert(line);
}

void CMemoryWindow::ShowAddress(U32 address, bool moveCursor, bool addToHistory)
{
  CloseItemEdit();
  const U32 n = GetVisibleByteCount();
  if (!IsEnabled() || n == 0) {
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
  m_Canvas->viewport()->update();
  if (!(sizeChanged && !moveCursor && IsSlowInterface()))
    RequestRead(m_ViewBlock.address, n, GetBytesPerLine());
  UpdateTitle();
}

void CMemoryWindow::ScrollLines(int lines)
{
  CloseItemEdit();
  const U32 b = GetBytesPerLine();
  const U32 n = GetVisibleByteCount();
  if (m_PendingScrollLines != 0 || n == 0 || b == 0)
    return;
  const U64 start = m_ViewBlock.address;
  const U64 end = std::min(m_ViewBlock.End(), kAddressSpace);
  const U64 visibleLines = static_cast<U64>(GetVisibleLineCount());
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

void CMemoryWindow::Update(U32)
{
  if (!IsShown() || !IsConnected())
    return;
  if (!IsEnabled()) {
    m_Canvas->viewport()->update();
    return;
  }
  if (m_ViewBlock.address == m_RequestedAddr && !m_ViewBlock.IsEmpty()) {
    const U32 n = GetVisibleByteCount();
    if (m_ViewBlock.size != n)
      m_ViewBlock.Resize(n);
  } else {
    ShowAddress(m_RequestedAddr, true, false);
  }
  RefreshView();
}

void CMemoryWindow::RefreshView()
{
  RequestRead(m_ViewBlock.address, m_ViewBlock.size, GetBytesPerLine());
}

void CMemoryWindow::RequestRead(U32 address, U32 size, U32 unit)
{
  if (!IsConnected() || size == 0) {
    m_PendingScrollLines = 0;
    return;
  }
  if (m_ScrollDelayTimer->isActive() || m_DeferReads) {
    m_PendingScrollLines = 0;
    return;
  }
  m_ReadPending = true;
  const QByteArray zone = m_MemZone.toLatin1();
  CDeviceDataManager::ReadMemAsync(this, address, size, zone.isEmpty() ? nullptr : zone.constData(), unit,
                                   static_cast<I8>(m_AccessWidth), MEM_FLAG_ITEMWISE);
}

void CMemoryWindow::CollectDifferingLines(U32 address, U32 size, const U8* data, const U8* states,
                                          QSet<int>& lines) const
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

void CMemoryWindow::OnDeviceReadMemDone(U32 address, U32 size, const char* zone, U8* data, U8* states)
{
  const QString zoneName = QString::fromLatin1(zone ? zone : "");
  if (CompletePendingRead(address, size, zoneName, data, states) || CompletePendingSave(address, size, zoneName, data, states))
    return;
  if (!IsEnabled() || !IsConnected() || !IsShown())
    return;
  const U32 b = GetBytesPerLine();
  const U32 n = GetVisibleByteCount();
  const U64 scrollBytes = U64(std::abs(m_PendingScrollLines)) * b;
  const bool downward = m_PendingScrollLines < 0 && U64(address) == m_ViewBlock.End() && size == scrollBytes;
  const bool upward = m_PendingScrollLines > 0 && U64(m_ViewBlock.address) == U64(address) + size &&
                      size == scrollBytes;
  const bool scroll = downward || upward;
  // A completion for another zone shows other memory: dropped whatever
  // the view did meanwhile.
  if (!IsSameZoneName(zoneName, m_MemZone)) {
    m_ReadPending = false;
    return;
  }
  if (n == 0) {
    m_ViewBlock.Clear();
    m_ChangeMarks.clear();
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
    return;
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
  const bool periodic = m_TargetRunning && m_AutoUpdateTimer->isActive();
  const CMemBlock& compare = periodic || m_PrevViewBlock.data.isEmpty() ? m_ViewBlock : m_PrevViewBlock;
  const U64 first = std::max<U64>(address, compare.address);
  const U64 last = std::min<U64>(U64(address) + size, compare.End());
  if (first < last && !compare.data.isEmpty()) {
    const U64 from = first - compare.address;
    MarkChangedBytes(static_cast<U32>(first), static_cast<U32>(last - first), newData + (first - address),
                     newStates + (first - address),
                     reinterpret_cast<const U8*>(compare.data.constData()) + from,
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
  m_Canvas->viewport()->update();
  const int value = static_cast<int>(static_cast<I64>(m_ViewBlock.address) - kScrollBarOffset);
  if (m_ScrollBar->value() != value)
    m_ScrollBar->setValue(value);
  if (scroll) {
    m_PendingScrollLines = 0;
    UpdateTitle();
  }
  m_ReadPending = false;
}

// ---- Change marks ----

void CMemoryWindow::MarkChangedBytes(U32 address, U32 length, const U8* newData, const U8* newStates,
                                     const U8* oldData, const U8* oldStates)
{
  const bool wholeView = address == m_ViewBlock.address && length == m_ViewBlock.size;
  if (!m_SkipChangeMarks && length != 0) {
    for (U32 i = 0; i < length; ++i)
      if (oldStates[i] == MEM_BYTE_READ && newStates[i] == MEM_BYTE_READ && oldData[i] != newData[i])
        m_ChangeMarks.insert(address + i, 1);
  }
  if (wholeView)
    m_SkipChangeMarks = false;
}

void CMemoryWindow::CollectMarkedLines(QSet<int>& lines) const
{
  const U32 b = GetBytesPerLine();
  if (b == 0)
    return;
  for (auto mark = m_ChangeMarks.cbegin(); mark != m_ChangeMarks.cend(); ++mark)
    if (mark.value() >= 1 && mark.value() <= kPrunedLevel && mark.key() >= m_ViewBlock.address &&
        U64(mark.key()) < m_ViewBlock.End())
      lines.insert(static_cast<int>((mark.key() - m_ViewBlock.address) / b));
}

void CMemoryWindow::AgeChangeMarks()
{
  for (auto mark = m_ChangeMarks.begin(); mark != m_ChangeMarks.end(); ++mark)
    if (mark.value() < kMaxChangeLevel)
      ++mark.value();
  CollectMarkedLines(m_DirtyLines);
}

void CMemoryWindow::PruneChangeMarks()
{
  for (auto mark = m_ChangeMarks.begin(); mark != m_ChangeMarks.end();) {
    if (mark.value() >= kPrunedLevel)
      mark = m_ChangeMarks.erase(mark);
    else
      ++mark;
  }
}

void CMemoryWindow::ClearChangeMarks()
{
  m_ChangeMarks.clear();
  Repaint();
}
