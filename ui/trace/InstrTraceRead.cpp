// The instruction trace window's reading: trace-read jobs while rows are
// wanted, their completions into the trace store and the time-stamp file,
// and the work ticks that build blocks from the store.

#include "ui/trace/InstrTraceWindow.h"

#include "core/ChunkArray.h"
#include "core/MessageOutput.h"
#include "core/OutputFiles.h"
#include "core/PrefValues.h"
#include "core/TraceStore.h"
#include "device/Device.h"
#include "ui/framework/StatusBar.h"
#include "ui/trace/TimelineWindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace {

constexpr U64 kWorkBatch = 100000;
constexpr U64 kWorkSlice = 10000;
// Checked after each slice, so a tick can exceed it by the time one slice takes.
constexpr qint64 kWorkBudgetMs = 8;
constexpr int kWaitSliceMs = 10;

U64 StoreCount()
{
  return U64(g_TraceStore.instructions.Count);
}

U64 StoreLimit()
{
  const I64 limit = GetPrefValue(VAR_TRACE_MAX_INST_CNT);
  // A limit of 0 or less becomes 0, and IsReadRequired then asks for nothing.
  return limit > 0 ? U64(limit) : 0;
}

// The 12-byte records of the time-stamp file: store index, then cycles.
QByteArray TimestampFileRecords(const TraceTimestamp* stamps, U64 count)
{
  QByteArray bytes;
  bytes.reserve(int(count * 12));
  for (U64 i = 0; i < count; ++i) {
    char record[12];
    const U32 index = stamps[i].index;
    const U64 cycles = stamps[i].cycles;
    // Bytes are written lowest first whatever the host's order: index 0x01020304 becomes 04 03 02
    // 01.
    for (int b = 0; b < 4; ++b)
      record[b] = char((index >> (8 * b)) & 0xFF);
    for (int b = 0; b < 8; ++b)
      record[4 + b] = char((cycles >> (8 * b)) & 0xFF);
    bytes.append(record, 12);
  }
  return bytes;
}

}  // namespace

bool CInstrTraceWindow::ShouldRead() const
{
  if (IsVisible() && IsEnabled())
    return true;
  // An open timeline keeps reads going even while this window is hidden or disabled.
  return CTimelineWindow::Exists() && CTimelineWindow::Instance()->IsOpen();
}

bool CInstrTraceWindow::IsReadPending() const
{
  // Running timers count as pending too, because their next tick may start a read or build rows;
  // the wait in ReadDataUntil relies on this.
  return m_readsInFlight > 0 || m_readTimer->isActive() || m_workTimer->isActive();
}

void CInstrTraceWindow::StartPeriodicReads()
{
  if (ShouldRead())
    m_readTimer->start();
}

void CInstrTraceWindow::OnReadTimerTimeout()
{
  if (!ShouldRead())
    return;
  ReadData();
  m_workTimer->start();
}

void CInstrTraceWindow::ReadData()
{
  const bool stamps = GetPrefValue(VAR_TRACE_TIMESTAMPS_ENABLED) != 0;
  // A negative result means no completion will arrive, so the chain ends here and the in-flight
  // count stays untouched.
  if (CDevice::Instance()->ReadSimpleInstTraceAsync(stamps) < 0) {
    EndReadChain();
    return;
  }
  ++m_readsInFlight;
}

void CInstrTraceWindow::EndReadChain()
{
  // The zero count ends the wait in ReadDataUntil and the flag keeps IsReadRequired false, until
  // ReadDataUntil starts a new chain.
  m_lastReadCount = 0;
  m_readChainEnded = true;
}

void CInstrTraceWindow::OnDeviceReadInstTraceDone(U32 requested, U32 count, U32, U32 firstSinceHalt, void* pcs,
                                                   void* stamps, U64 recordCount)
{
  m_readsInFlight = std::max(m_readsInFlight - 1, 0);
  m_lastReadCount = count;
  if (requested == 0 || count == 0 || !pcs) {
    EndReadChain();
    return;
  }
  // The data begins a new halt, so older entries are dropped before anything is appended. The
  // blocks still describe the old store; the flag makes the next work tick reset them before it
  // builds rows.
  if (firstSinceHalt) {
    m_storeRestarted = true;
    ClearTraceStore();
  }
  const U64 stored = StoreCount();
  const U64 room = g_TraceStore.capacity > stored ? g_TraceStore.capacity - stored : 0;
  // Instructions beyond the capacity are dropped: with capacity 1000, 900 stored and 300 arriving,
  // 100 are kept.
  const U64 n = std::min<U64>(count, room);
  auto* records = static_cast<TraceTimestamp*>(stamps);
  if (records && recordCount > 0)
    TraceStore_AddTimestamps(I64(recordCount), records);
  TraceStore_AppendInstructions(static_cast<const U32*>(pcs), n);
  TimeStamps_UpdateScale();
  if (GetTimestampLogPath() && records && recordCount > 0)
    WriteTimestampRecords(TimestampFileRecords(records, recordCount));
  if (IsOpen() && IsEnabled())
    m_workTimer->start();
}

void CInstrTraceWindow::OnDeviceReadInstTraceFailed(U32)
{
  // Nothing more will come: a failure ends the chain like a read of 0.
  m_readsInFlight = std::max(m_readsInFlight - 1, 0);
  EndReadChain();
}

bool CInstrTraceWindow::IsReadRequired() const
{
  if (m_readChainEnded || m_readsInFlight > 0 || !IsVisible())
    return false;
  const U64 stored = StoreCount();
  if (stored >= StoreLimit())
    return false;
  // A hidden bar means the rows do not yet fill the view; m_readUntil is the target of a running
  // ReadDataUntil.
  if (verticalScrollBar->isHidden() || stored < m_readUntil)
    return true;
  if (!HasFocus() || m_blocks.IsEmpty())
    return false;
  // Less than a view's height of older rows above the visible area.
  const U64 viewTop = ViewTop();
  // With content 5000 high, a view of 400 and its top at 4700, 5100 exceeds 5000, so more is read.
  return m_contentHeight < viewTop + U64(ViewArea().height());
}

void CInstrTraceWindow::OnWorkTimerTimeout()
{
  if (m_storeRestarted) {
    m_storeRestarted = false;
    Reset();
  }
  // Up to a batch a tick, in slices, and fewer when short blocks make the
  // rows costly, so the window stays responsive.
  QElapsedTimer spent;
  spent.start();
  QVector<U32> buffer(static_cast<int>(kWorkSlice));
  U64 built = 0;
  // Visibility is tested again for each slice, because AddSimpleInstTraceData1 discards rows while
  // the window is hidden or disabled.
  while (built < kWorkBatch && IsVisible() && IsEnabled()) {
    const U64 rows = m_blocks.RowCount();
    // One row is the halt PC and has no store entry, so 10001 rows mean the next entry to build
    // from is 10000.
    const U64 s = rows > 0 ? rows - 1 : 0;
    const U64 e = std::min(s + kWorkSlice, StoreCount());
    if (e <= s)
      break;
    const I64 copied = ChunkArray_Copy(&g_TraceStore.instructions, I64(s), e - s, reinterpret_cast<U8*>(buffer.data()));
    if (copied <= 0)
      break;
    // The halt PC must become view index 0 before any stored instruction is added, since the index
    // arithmetic depends on it.
    if (rows == 0) {
      U32 pc = U32(CDevice::Instance()->ExecState.PC.load());
      m_blocks.SetHaltPc(pc);
      AddSimpleInstTraceData1(1, &pc);
    }
    AddSimpleInstTraceData1(U32(copied), buffer.data());
    built += U64(copied);
    if (spent.elapsed() >= kWorkBudgetMs)
      break;
  }
  const U64 rows = m_blocks.RowCount();
  // Rows still lag behind the store, so building continues on the next tick, and further reads
  // wait until it has caught up.
  if (IsVisible() && IsEnabled() && rows > 0 && rows - 1 < StoreCount()) {
    m_workTimer->start();
    return;
  }
  if (IsReadRequired())
    ReadData();
}

void CInstrTraceWindow::ReadDataUntil(U64 instCnt)
{
  CDevice* device = CDevice::Instance();
  if (!device->Connected.load() || !device->TraceStarted.load() || instCnt <= m_blocks.RowCount())
    return;
  m_readUntil = instCnt;
  // Any nonzero value will do: it lets the loop below start before the first read has reported its
  // count.
  m_lastReadCount = 1;
  m_readChainEnded = false;
  const U64 first = m_blocks.RowCount();
  CStatusBar::ProgressStart(U32(std::min<U64>(first, 0xFFFFFFFFu)), U32(std::min<U64>(instCnt, 0xFFFFFFFFu)),
                            "Loading instruction trace data");
  StartPeriodicReads();
  // Stops too when nothing more can come: hidden, store full, no read due.
  while (m_blocks.RowCount() < instCnt && m_lastReadCount > 0 && IsReadPending()) {
    // Waits by running the event loop, so timers and read completions, and other user actions too,
    // are handled inside this call.
    QCoreApplication::processEvents(QEventLoop::AllEvents, kWaitSliceMs);
    CStatusBar::ProgressSetValue(U32(std::min<U64>(m_blocks.RowCount(), 0xFFFFFFFFu)));
    // Once everything is idle the next read is requested here; if none is due, the loop condition
    // ends the wait.
    if (!IsReadPending() && IsReadRequired())
      ReadData();
  }
  CStatusBar::ProgressEnd();
  m_readUntil = 0;
}

void CInstrTraceWindow::ClearData()
{
  CDevice* device = CDevice::Instance();
  if (device->Connected.load())
    device->FlushSimpleInstTraceBufferAsync();
  ClearTraceStore();
  Clear();
}

void CInstrTraceWindow::AddSimpleInstTraceData1(U32 cnt, U32* pcs)
{
  if (!IsVisible() || !IsEnabled())
    return;
  // Sampled before appending, as the view is set to the newest rows only when the first rows
  // arrive.
  const bool wasEmpty = IsEmpty() && cnt > 0;
  // Keeps the canvas from painting between the append and the new offsets, when the blocks and
  // their positions disagree.
  canvasWidget->setUpdatesEnabled(false);
  const int created = AddSimpleInstTraceData2(cnt, pcs);
  UpdateOffsetsAfterAppend(created);
  if (wasEmpty)
    emit ContentChanged();
  emit StatusTextChanged();
  if (wasEmpty)
    verticalScrollBar->setValue(0);
  canvasWidget->setUpdatesEnabled(true);
  RepaintIfRequired();
}

int CInstrTraceWindow::AddSimpleInstTraceData2(U32 cnt, U32* pcs)
{
  if (!IsVisible() || !IsEnabled() || !pcs)
    return 0;
  // The reference wrapper makes Append use the member cache itself, not a copy, so its contents
  // carry over to later calls. The result is the number of new blocks, which the offset update
  // needs.
  return m_blocks.Append(pcs, cnt, m_newBlocksCollapsed, std::ref(m_funcCache));
}
