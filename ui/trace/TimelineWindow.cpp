// The timeline window's state: feeding the trace store's addresses into the
// timeline store, the device events that clear it, the texts it shows, the
// time references and the backtrace selection.
#include "ui/trace/TimelineWindow.h"

#include "core/ChunkArray.h"
#include "core/NumberText.h"
#include "core/PrefValues.h"
#include "core/TextUtils.h"
#include "core/TraceStore.h"
#include "core/Units.h"
#include "core/ui/BacktracePosition.h"
#include "device/CoreModule.h"
#include "device/Device.h"
#include "symbols/elf/ElfSymbols.h"
#include "symbols/store/ElfApi.h"
#include "ui/framework/WindowRegistry.h"

#include <QFontMetrics>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Below this count IsMoreDataWanted() asks for history even without focus; from it on, only a
// focused window whose view is near the oldest data does.
constexpr U64 kFocusedOnlyAbove = 1000000;  // timeline instructions
// DW_TAG_subprogram, 0x2e in DWARF: the tag of entries that describe functions.
constexpr int kDwarfSubprogram = 46;

U64 StoreCount()
{
  return U64(g_TraceStore.instructions.Count);
}

U32 TraceSource()
{
  return U32(GetPrefValue(VAR_TRACE_SOURCE));
}

bool TraceSourceAvailable()
{
  return CDevice::Instance()->Caps[CDevice::TraceSourceCapIndex(TraceSource())].load() != 0;
}

}  // namespace

CTimelineWindow* CTimelineWindow::Instance(QWidget* parent)
{
  return CWindowRegistry::Instance<CTimelineWindow>(parent, [](QWidget* p) { return new CTimelineWindow(p); });
}

bool CTimelineWindow::Exists()
{
  return CWindowRegistry::Exists<CTimelineWindow>();
}

CTimelineWindow::CTimelineWindow(QWidget* parent) : CWindow(parent, QStringLiteral("Timeline"))
{
  setObjectName(QStringLiteral("TimelineWindow"));
  for (WINDOW_FLAGS flag : {WF_CLEAR_ON_HIDE, WF_CLEAR_ON_DISCONNECT}) {
    SetFlag(flag, false);
    emit FlagChanged(flag, false);
  }
  // Room for one full batch, the most the work timer copies from the trace store at a time.
  m_pcBuffer.resize(kBatchSize);
  const TimelineBlock none{0, kTimelineNoFunction, ~0ull, ~0ull};
  m_selected = none;
  m_cursorBlock = none;
  BuildForm();
  CreateActions();
  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());
  InitConnections();
  // Comes after the form is built because its view update reads the canvas, the zoom slider and
  // both scroll bars.
  Clear();
  // Made after the program was opened: its functions are known already.
  if (Core::GetProgramFile())
    LoadFunctionTable();
}

CTimelineWindow::~CTimelineWindow()
{
  CWindowRegistry::Leave(this);
}

// ---- Program file ----

void CTimelineWindow::LoadFunctionTable()
{
  // Blocks refer to functions by row number, so the blocks and the selection must go before the
  // table is replaced.
  Clear();
  TimelineStore_Free();
  // The store reads the program file itself and sizes its symbol map.
  TimelineStore_BuildFunctionTable();
  m_functionNames.clear();
  const int tags[] = {kDwarfSubprogram};
  for (U32 row = 0; row < TimelineStore_GetFunctionCount(); ++row) {
    const TIMELINE_FUNCTION* f = TimelineStore_GetFunction(row);
    QString name;
    if (f) {
      const ELF_SYM_LIST subprograms = ElfApi::FilterSymsByTag(ElfApi::FindSymsAtAddr(f->start, true, true, true), 1, tags);
      if (!subprograms.isEmpty())
        name = ElfApi::GetSymName(subprograms.first(), 0);
    }
    // Rows without a subprogram symbol at their start address get an empty name. The key is the
    // same row number a block carries, by which GetBlockName() looks it up.
    m_functionNames.insert(int(row), name);
  }
  OnScrollBarValueChanged();
}

// ---- Clearing ----

void CTimelineWindow::ResetView()
{
  m_view.Reset();
  // Equal ends make an empty block, which HasSelectedBlock() reports as no selection.
  const TimelineBlock zero{0, kTimelineNoFunction, 0, 0};
  m_selected = zero;
  m_cursorBlock = zero;
}

void CTimelineWindow::Clear()
{
  TimelineStore_Clear();
  ResetView();
  // The next data fed is fitted to the window width again, even if the user had zoomed before.
  m_fitPending = true;
  m_cursorOffset = 0.5;
  m_fed = 0;
  m_cursorDrag = false;
  m_lastSeenCount = 0;
  OnScrollBarValueChanged();
  UpdateStatusLabel();
  emit ContentChanged();
  emit ContentChanged();
}

void CTimelineWindow::OnDeviceResetDone(U32 pc, RESET_MODES mode)
{
  // These two modes keep the timeline; a reset in another mode discards it.
  if (mode != RM_FINISHED_BY_GUI && mode != RM_EXEC_STATE_SET)
    Clear();
  CWindow::OnDeviceResetDone(pc, mode);
}

void CTimelineWindow::OnDeviceDisableInstTraceDone()
{
  Clear();
  emit ContentChanged();
}

void CTimelineWindow::OnDeviceInstTraceStartFailed(int, int)
{
  Clear();
  emit ContentChanged();
}

// ---- Feeding ----

bool CTimelineWindow::IsWorkPending() const
{
  return m_workTimer->isActive() || (IsOpen() && IsVisible() && m_fed < StoreCount());
}

void CTimelineWindow::OnDeviceReadInstTraceDone(U32 requested, U32 count, U32, U32 firstSinceHalt, void* pcs, void*,
                                                 U64)
{
  // Assigned even when the read brought nothing: a zero count stops IsMoreDataWanted() from asking
  // the device again.
  m_moreData = count;
  if (requested == 0 || count == 0 || !pcs)
    return;
  // The instruction trace window refills the store from the newest entry.
  if (firstSinceHalt)
    m_resetPending = true;
  // The addresses are not taken from pcs here; the timer's handler copies them from the trace
  // store.
  m_workTimer->start();
}

void CTimelineWindow::FeedBatch(const U32* pcs, U32 count)
{
  TimelineStore_Build(count, pcs);
}

void CTimelineWindow::OnDoWorkTimerTimeout()
{
  // While the window is hidden, stored instructions stay unfed. OnVisibilityChanged() calls this
  // again to catch up.
  if (!IsOpen() || !IsVisible() || StoreCount() == 0)
    return;
  // The refilled store counts from the newest entry again, so m_fed no longer refers to the same
  // instructions and feeding has to restart at 0.
  if (m_resetPending) {
    m_resetPending = false;
    TimelineStore_Clear();
    ResetView();
    m_fed = 0;
    m_cursorDrag = false;
    m_cursorOffset = 0.5;
  }
  const U64 stored = std::min<U64>(StoreCount(), 0xFFFFFFFFull);
  // The comparison guards the unsigned subtraction, which would wrap if the store held fewer
  // entries than were already fed.
  const U32 batch = U32(std::min<U64>(stored > m_fed ? stored - m_fed : 0, kBatchSize));
  if (batch > 0 && m_fed == 0) {
    // The halted PC first, alone, so the newest end shows at once.
    const U32 pc = U32(CDevice::Instance()->ExecState.PC & 0xFFFFFFFF);
    FeedBatch(&pc, 1);
    // The count is raised only while the update and the signals run, then lowered again. The PC is
    // not an entry of the trace store, and m_fed must be 0 for the copy below to begin with the
    // first entry.
    ++m_fed;
    OnScrollBarValueChanged();
    emit StatusTextChanged();
    emit ContentChanged();
    --m_fed;
  }
  if (batch > 0) {
    const I64 copied =
      ChunkArray_Copy(&g_TraceStore.instructions, I64(m_fed), batch, reinterpret_cast<U8*>(m_pcBuffer.data()));
    if (copied > 0) {
      FeedBatch(m_pcBuffer.data(), U32(copied));
      // Only what was really copied counts as fed, so m_fed stays the index of the next entry to
      // copy.
      m_fed += copied;
      OnScrollBarValueChanged();
      FitWhilePending();
      emit StatusTextChanged();
      emit ContentChanged();
    }
  }
  // A full batch may leave more in the store, and going through the timer lets the event loop run
  // between batches. A smaller one means the store is used up, so the device is asked instead.
  if (batch == kBatchSize) {
    m_workTimer->start();
    return;
  }
  RequestMoreDataIfWanted();
}

bool CTimelineWindow::IsMoreDataWanted() const
{
  // Zero means either that the last read returned nothing or that a request is still running.
  if (!IsVisible() || m_moreData == 0)
    return false;
  const I64 limit = GetPrefValue(VAR_TRACE_MAX_INST_CNT);
  // A limit of zero or less means no limit.
  if (limit > 0 && m_fed >= U64(limit))
    return false;
  if (TimelineStore_GetStats().baseTime < kFocusedOnlyAbove)
    return true;
  if (!HasFocus())
    return false;
  // The oldest data is on screen or within one zoom unit of it.
  const double leftmost = m_view.ToData(QPointF(0, 0)).x();
  // With the oldest end at 0 and a zoom unit of 50, a left edge at 30 asks for more (0 > -20),
  // while one at 80 does not (0 > 30 fails).
  return m_view.extent.left() > leftmost - m_view.zoomUnit;
}

void CTimelineWindow::RequestMoreDataIfWanted()
{
  if (m_cursorDrag || !IsMoreDataWanted())
    return;
  m_moreData = 0;  // one request at a time: the completion sets it again
  CDevice::Instance()->ReadSimpleInstTraceAsync(GetPrefValue(VAR_TRACE_TIMESTAMPS_ENABLED) != 0);
}

// ---- Time and extent ----

double CTimelineWindow::TimeToX(double t) const
{
  // The result holds only for the present fed count and time format; after either changes, the
  // same time can have another x.
  return TimelineTime::TimeToX(t, m_fed, m_view.timeFormat);
}

double CTimelineWindow::XToTime(double x) const
{
  return TimelineTime::XToTime(x, m_fed, m_view.timeFormat);
}

void CTimelineWindow::ComputeExtent()
{
  const TIMELINE_STATS stats = TimelineStore_GetStats();
  const U32 levels = TimelineBlocks::LevelsInUse();
  const double left = TimeToX(0);
  const U64 greatest = TimelineBlocks::GreatestEnd();
  // Levels 0 to 3 give a height of 3 + 2.5 = 5.5 rows; an empty timeline still gets 2.5.
  const double height = levels ? double(stats.highest - stats.lowest) + 2.5 : 2.5;
  m_view.extent = QRectF(left, 0, TimeToX(double(greatest)) - left, height);
}

// ---- Texts ----

QString CTimelineWindow::GetBlockText(const TimelineBlock& b) const
{
  // Both ends at the greatest U64 mark a placeholder block, which has no text.
  if (b.begin == ~0ull && b.end == ~0ull)
    return QString();
  const U64 d = b.end > b.begin ? b.end - b.begin : b.begin - b.end;
  QString text = FormatDecimalU64(d, true) + QStringLiteral(" instructions executed");
  U64 calls = 0;
  U64 inside = 0;
  if (TimelineBlocks::CallStats(b, &calls, &inside) && calls > 0) {
    // Splits the total into the block's own instructions and those inside its calls: 100 executed
    // with 30 inside 2 calls reads "100 instructions executed (70 + 30 in 2 calls)".
    const U64 own = d > inside ? d - inside : inside - d;
    text += QStringLiteral(" (") + FormatDecimalU64(own, true) + QStringLiteral(" + ") +
            FormatDecimalU64(inside, true) + QStringLiteral(" in ") + QString::number(calls) +
            QStringLiteral(" calls)");
  }
  return text;
}

QString CTimelineWindow::GetBlockName(const TimelineBlock& b) const
{
  if (!b.HasFunction())
    return QStringLiteral("<unknown>");
  // A row missing from the table gives an empty name rather than the unknown marker.
  return m_functionNames.value(int(b.function));
}

QString CTimelineWindow::GetStatusLabelText() const
{
  return labelStatus ? labelStatus->text() : QString();
}

void CTimelineWindow::UpdateStatusLabel()
{
  if (!labelStatus)
    return;
  labelStatus->setMaximumWidth(10000);
  const TimelineBlock* shown = nullptr;
  // An open menu shows the selected block even when the cursor is on another one. Otherwise the
  // cursor's block comes first and the selection is the fallback; a block without a function
  // clears the label.
  if (m_menuOpen)
    shown = &m_selected;
  else if (m_cursorBlock.HasFunction())
    shown = &m_cursorBlock;
  else if (m_selected.HasFunction())
    shown = &m_selected;
  if (!shown || !shown->HasFunction()) {
    labelStatus->clear();
    return;
  }
  labelStatus->setText(QStringLiteral(" ") + GetBlockName(*shown) + QStringLiteral(": ") + GetBlockText(*shown));
}

QString CTimelineWindow::GetStatusText() const
{
  const U64 count = TimelineStore_GetStats().baseTime;
  // Instructions times average cycles, divided by the clock, in nanoseconds: 1000000 instructions
  // at 1.5 cycles and 100 MHz give 15000000 ns, or 15 ms. The lower bound of 1 prevents a division
  // by zero.
  const double ns =
    double(StoreCount()) * g_TraceStore.avgCyclesPerInst * 1e9 / double(std::max<U64>(g_TraceStore.cpuFrequency, 1));
  return QStringLiteral("Timeline: ") + FormatWithUnit(I64(count), 1, false, false, 1) +
         QStringLiteral(" instructions ") + Parenthesize(FormatDuration(I64(std::llround(ns)), 1));
}

QString CTimelineWindow::GetEmptyWindowText(DEBUG_STATES state) const
{
  if (state == DS_HALTED)
    return QStringLiteral("No timeline data");
  return CWindow::GetEmptyWindowText(state);
}

QString CTimelineWindow::GetEmptyWindowButtonText(DEBUG_STATES) const
{
  const U32 source = TraceSource();
  if ((source == 1 || source == 2) && TraceSourceAvailable())
    return QString();
  return QStringLiteral("Configure Trace");
}

bool CTimelineWindow::IsEmpty() const
{
  // Without the selected trace source the window counts as empty even if instructions were fed
  // earlier.
  if (!TraceSourceAvailable())
    return true;
  // A started trace counts as content before its first instruction arrives.
  return !CDevice::Instance()->TraceStarted.load() && m_fed == 0;
}

// ---- Selection ----

void CTimelineWindow::ClearSelection()
{
  // The cursor offset is left alone, so RefreshCursorBlock() can later find the block at the same
  // place.
  m_band = QRect();
  const TimelineBlock zero{0, kTimelineNoFunction, 0, 0};
  m_selected = zero;
  m_cursorBlock = zero;
  Repaint();
}

void CTimelineWindow::OnBacktraceSelectionChanged(I64 instIdx)
{
  if (instIdx < 0) {
    ClearSelection();
    return;
  }
  // The inverse of GetCursorInstIdx(), aimed at the middle of the instruction: with m_fed at 100,
  // index 1 gives time 99.5, which converts back to 1.
  const double x = TimeToX(std::floor(double(m_fed) - double(instIdx)) + 0.5);
  // The cursor is already there, as when this selection follows from the window's own
  // BacktraceSelected signal, so it is not moved again.
  if (instIdx == GetCursorInstIdx()) {
    RefreshCursorBlock();
    Repaint();
    return;
  }
  SetCursor(x, true);
  // Acts only with a free cursor; in a fixed mode SetCursor() has already scrolled.
  KeepCursorVisible(m_view.zoomUnit, m_view.zoomUnit);
}

// ---- Time references ----

void CTimelineWindow::OnActionToggleTimeRefTriggered()
{
  // The cursor index counts the halted PC as 0, so trace entries are one lower: cursor index 1 is
  // trace index 0, the newest entry.
  const I64 index = GetCursorInstIdx() - 1;
  // The halted PC has no trace index; the store's lookup would take -1 as any reference.
  if (index < 0)
    return;
  const I64 at = TimeRefs_Find(index, index);
  if (at >= 0)
    ChunkArray_RemoveAt(&g_TraceStore.markers, at);
  else
    TimeRefs_Insert(&index);
  Repaint();
  emit TimeReferencesChanged();
}

void CTimelineWindow::OnActionClearAllTimeRefs()
{
  TraceStore_ClearMarkers();
  Repaint();
  emit TimeReferencesChanged();
}

void CTimelineWindow::OnActionGotoTimeRefTriggered()
{
  const double x = m_view.ToData(QPointF(m_pointer)).x();
  // Trace indices grow towards older instructions: with m_fed at 100, time 99.5 is index 0 and
  // time 0.5 is index 99.
  const I64 index = I64(m_fed) - 1 - I64(std::trunc(XToTime(x)));
  const I64 count = g_TraceStore.markers.Count;
  for (I64 k = 0; k < count; ++k) {
    const I64 reference = *static_cast<const I64*>(ChunkArray_GetItem(&g_TraceStore.markers, k));
    // Takes the first marker in list order that is at the pointed instruction or older. Without
    // one the view stays where it is.
    if (reference >= index) {
      ScrollTo(TimeToX(double(I64(m_fed) - reference - 1) + 0.5), 0);
      return;
    }
  }
}

// ---- Window events ----

void CTimelineWindow::SetFont(int fontId, QFont& font)
{
  if (fontId != 0)
    return;
  m_form.canvas->setFont(font);
  const QFontMetrics metrics(font);
  m_fontHeight = U32(metrics.height());
  m_digitWidth = U32(metrics.horizontalAdvance(QLatin1Char('0')));
  // The row height follows the font, so the view update below has to run before the rows are drawn
  // or hit-tested again.
  m_view.levelHeight = metrics.lineSpacing() + 4;
  OnScrollBarValueChanged();
}

void CTimelineWindow::SetPreference(int id, I64 value)
{
  if (id == PREF_TIMESTAMP_FORMAT)
    SetTimeFormat(int(value));
}

void CTimelineWindow::OnSysVarChanged(int varId, I64 value)
{
  if (varId == VAR_TRACE_CORE_CLOCK) {
    // Kept at 1 or more because the frequency serves as a divisor.
    g_TraceStore.cpuFrequency = value > 0 ? U64(value) : 1;
    // Setting the format again recomputes the extent with the new clock while keeping the view
    // centre and the cursor at their times.
    SetTimeFormat(int(GetPrefValue(PREF_TIMESTAMP_FORMAT)));
  }
  CWindow::OnSysVarChanged(varId, value);
}

void CTimelineWindow::OnFocusChanged(bool hasFocus)
{
  if (!hasFocus)
    ClearSelection();
  CWindow::OnFocusChanged(hasFocus);
}

void CTimelineWindow::OnSizeChanged(int w, int h)
{
  // Runs before the fit, which needs the plot width that belongs to the new size.
  OnScrollBarValueChanged();
  // Opened on a recorded trace, the canvas gets its width only now.
  FitWhilePending();
  m_tooltipTimer->stop();
  CWindow::OnSizeChanged(w, h);
}

void CTimelineWindow::OnVisibilityChanged(bool visible)
{
  // Feeds what was stored while the window was hidden without waiting for the timer; when the
  // window is not visible the call returns at once.
  OnDoWorkTimerTimeout();
  CWindow::OnVisibilityChanged(visible);
}
