/*
 * Shows execution counts in a tree view, kept current by two single-shot timers. The read timer's
 * tick asks the device for counts, the reply handlers put them into the code profile store and
 * start the refresh timer, and the refresh tick recomputes the model's statistics and sorts again.
 * Both ticks re-arm their own timer: reading ends after a few ticks without news from a halted
 * target, refreshing once the fetched total stands still or the window is hidden. m_readPending
 * carries the outcome of a reply to the next read tick. Init builds the rows independently of the
 * counts.
 */
#include "ui/trace/CodeProfileWindow.h"

#include "commands/CommandIds.h"
#include "commands/CommandDispatch.h"
#include "core/NumberText.h"
#include "core/PrefValues.h"
#include "core/ui/Icons.h"
#include "device/CodeProfile.h"
#include "device/Device.h"
#include "ui/framework/MessageBoxes.h"
#include "ui/framework/SortFilter.h"
#include "ui/framework/TreeView.h"
#include "ui/framework/WindowRegistry.h"
#include "ui/trace/CodeProfileDataModel.h"
#include "ui/trace/CodeProfileItemDelegate.h"

#include <QAction>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTimer>
#include <QtDebug>

namespace {

const int kReadIntervalMs = 100;
// Without a connection nothing is read.
const int kNoReadIntervalMs = 0x7FFFFFFE;
// Twice the read interval, so one refresh can cover the replies of about two reads.
const int kRefreshIntervalMs = 200;
// Idle ticks of a halted target before the reading stops.
const U32 kIdleTicksToStop = 3;
// Upper bound on the instruction addresses taken from one trace reply, whatever the device
// reports.
const U32 kMaxTraceRead = 100000;

// Shared by the program: what the last refresh saw.
U64 g_refreshedInstCount = 0;
U64 g_refreshedDataFetches = 0;

// A function-local static is constructed on first use, so the query can be set before any window
// exists. The reference lets SetInUseQuery assign to it; an empty function means that none was
// installed.
std::function<bool()>& InUseQuery()
{
  static std::function<bool()> query;
  return query;
}

// Tests Exists before touching the instance, so a caller may use CDevice::Instance() after a true
// answer.
bool IsDeviceConnected()
{
  return CDevice::Exists() && CDevice::Instance()->Connected;
}

QString ElapsedText(qint64 ns)
{
  return QString::asprintf("%d:%03d ms", int(ns / 1000000), int(ns % 1000));
}

// The trace source configured and whether the probe offers it.
int TraceSource()
{
  return int(GetPrefValue(VAR_TRACE_SOURCE));
}

bool TraceSourceUsable()
{
  const int source = TraceSource();
  // Only sources 1 and 2 are turned into a capability index; any other preference value must not
  // reach the Caps lookup.
  if (source != 1 && source != 2)
    return false;
  return CDevice::Exists() && CDevice::Instance()->Caps[CDevice::TraceSourceCapIndex(U32(source))];
}

}  // namespace

CCodeProfileWindow* CCodeProfileWindow::Instance(QWidget* parent)
{
  // The constructor is private, so the registry gets a lambda made inside this member, which may
  // call it.
  return CWindowRegistry::Instance<CCodeProfileWindow>(parent, [](QWidget* p) { return new CCodeProfileWindow(p); });
}

bool CCodeProfileWindow::Exists()
{
  return CWindowRegistry::Exists<CCodeProfileWindow>();
}

void CCodeProfileWindow::SetInUseQuery(std::function<bool()> query)
{
  InUseQuery() = std::move(query);
}

CCodeProfileWindow::CCodeProfileWindow(QWidget* parent) : CModelViewWindow(parent, QStringLiteral("Code Profile"))
{
  setObjectName(QStringLiteral("CodeProfileWindow"));
  setWindowIcon(GetIcon(QStringLiteral("application-clock.png")));
  m_readTimer = new QTimer(this);
  m_readTimer->setObjectName(QStringLiteral("readTimer"));
  m_readTimer->setSingleShot(true);
  // The same choice is made in StartReadTimer and after a connect. The long interval, 2147483646
  // ms or nearly 25 days, lets the timer be started without a connection and yet not fire in
  // practice.
  m_readTimer->setInterval(IsDeviceConnected() ? kReadIntervalMs : kNoReadIntervalMs);
  m_refreshTimer = new QTimer(this);
  m_refreshTimer->setObjectName(QStringLiteral("refreshTimer"));
  m_refreshTimer->setSingleShot(true);
  m_refreshTimer->setInterval(kRefreshIntervalMs);

  SetFlag(WF_CLEAR_ON_HIDE, false);
  // The counts describe the run: a disconnect keeps them.
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  SetFlag(WF_FILTER_BAR_SHOWN, true);

  auto* view = new CTreeView(this, true);
  setCentralWidget(view);
  SetView(view, true);
  m_model = new CCodeProfileDataModel(this);
  SetModel(m_model);

  CreateActions();
  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());
  setContextMenuPolicy(Qt::CustomContextMenu);
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  view->setItemDelegate(new CCodeProfileItemDelegate(view));
  setFocusProxy(view->viewport());
  // The coverage first: the name column comes second.
  if (QHeaderView* header = view->header())
    header->swapSections(0, 1);

  InitConnections();
  // One entry per column, in column order. A column added without an entry here would silently get
  // flags 0, as C++ zero-fills the rest of the array.
  const U8 columnFlags[CP_COL_COUNT] = {1, 64, 64, 16, 16, 64};
  for (int col = 0; col < CP_COL_COUNT; ++col)
    SetColumnFlags(col, columnFlags[col]);
  // Needs the timers and the model made above, since it reaches ClearData and from there
  // StartReadTimer. The read timer is therefore already running when the constructor ends.
  Clear();
}

CCodeProfileWindow::~CCodeProfileWindow()
{
  CWindowRegistry::Leave(this);
}

void CCodeProfileWindow::InitConnections()
{
  // May run more than once: the unique connections below keep a repeated call from making a slot
  // fire twice. The timer test that follows covers a call made before the constructor has created
  // the timers.
  CModelViewWindow::InitConnections();
  if (!m_readTimer)
    return;
  connect(m_readTimer, &QTimer::timeout, this, &CCodeProfileWindow::OnReadTimerTimeout, Qt::UniqueConnection);
  connect(m_refreshTimer, &QTimer::timeout, this, &CCodeProfileWindow::OnUpdateTimerTimeout, Qt::UniqueConnection);
  const std::pair<QAction*, void (CCodeProfileWindow::*)()> slotsOfActions[] = {
    {actionCPReset, &CCodeProfileWindow::OnActionResetTriggered},
    {actionCPToggleFilters, &CCodeProfileWindow::OnActionToggleFiltersTriggered},
    {actionCPRemoveAllFilters, &CCodeProfileWindow::OnActionRemoveAllFiltersTriggered},
    {actionCPFileOpen, &CCodeProfileWindow::OnActionFileOpenTriggered},
    {actionCPToggleSymbolType, &CCodeProfileWindow::OnActionToggleSymbolTypeTriggered},
    {actionCPGroupBySrcFile, &CCodeProfileWindow::OnActionGroupBySrcFileTriggered},
    {actionProfileExport, &CCodeProfileWindow::OnActionExportTriggered},
    {actionProfileExportCSV, &CCodeProfileWindow::OnActionExportCSVTriggered},
    {actionProfileInclude, &CCodeProfileWindow::OnActionProfileIncludeTriggered},
    {actionProfileExclude, &CCodeProfileWindow::OnActionProfileExcludeTriggered},
    {actionCPExport, &CCodeProfileWindow::OnActionExportDialogTriggered},
    {actionCPShowInSource, &CCodeProfileWindow::OnActionShowProfileInSrcTriggered},
    {actionCPShowInDisassembly, &CCodeProfileWindow::OnActionShowProfileInDATriggered},
    {actionCPExcludeFromLoad, &CCodeProfileWindow::OnActionExcludeFromLoadTriggered},
    {actionCPExcludeFromCov, &CCodeProfileWindow::OnActionExcludeFromCovTriggered},
    {actionCoverageInclude, &CCodeProfileWindow::OnActionCoverageIncludeTriggered},
    {actionCoverageExclude, &CCodeProfileWindow::OnActionCoverageExcludeTriggered},
    {actionCoverageExcludeNOPs, &CCodeProfileWindow::OnActionCoverageExcludeNOPsTriggered},
    {actionCPShowFilters, &CCodeProfileWindow::OnActionShowFiltersTriggered},
    {actionCPSortWithFilter, &CCodeProfileWindow::OnActionSortWithFilterTriggered},
    {actionCPParentRelativeLoad, &CCodeProfileWindow::OnActionParentRelativeLoadTriggered},
  };
  // Bracketed as CWindow::Connect brackets a command: the console echoes the
  // call, reports its status and clears its arguments, so that a menu click
  // after a typed call does not run that call's arguments again.
  for (const auto& entry : slotsOfActions) {
    if (!entry.first)
      continue;
    // Qt calls slots in the order they were connected, so these three connections must stay in
    // this order for the handler to run between the two bracketing slots.
    connect(entry.first, SIGNAL(triggered()), this, SLOT(OnActionTriggered()), Qt::UniqueConnection);
    connect(entry.first, &QAction::triggered, this, entry.second, Qt::UniqueConnection);
    connect(entry.first, SIGNAL(triggered()), this, SLOT(OnActionPerformed()), Qt::UniqueConnection);
  }
}

// ---- Content ----

void CCodeProfileWindow::Init()
{
  // A window that is not open builds nothing. Showing it later makes up for that, as showEvent and
  // OnVisibilityChanged call Init while there are no rows.
  if (!m_model || !IsOpen())
    return;
  QElapsedTimer timer;
  timer.start();
  m_model->Rebuild(true, false);
  // Names are what the user reads first: their column fits them.
  ResizeColumn(CP_COL_NAME, true, 2);
  qDebug().noquote() << "Code Profile window initialized in" << ElapsedText(timer.nsecsElapsed());
  emit ContentChanged();
  emit Initialized();
}

void CCodeProfileWindow::Clear()
{
  // The current index goes first, while the model still holds the row it refers to.
  ClearCurrentIndex();
  if (m_model)
    m_model->Clear();
  ClearData();
  m_runTimeMs = 0;
  UpdateActions();
  emit ContentChanged();
}

// Drops the counts but keeps the rows, unlike Clear. The run time starts over too: on a running
// target the stopwatch restarts at once, so that the rate in the status text relates new counts to
// new time only.
void CCodeProfileWindow::ClearData()
{
  if (m_model)
    m_model->ClearProfileData();
  m_runStopwatch.invalidate();
  m_runTimeMs = 0;
  // With the remembered total at 0, the next statistics reply with a non-zero total counts as new,
  // even if it equals the total seen before the clear.
  m_lastStatsTotal = 0;
  if (IsDeviceConnected() && !CDevice::Instance()->Halted)
    m_runStopwatch.start();
  StartReadTimer();
}

void CCodeProfileWindow::ClearDataWithNotification()
{
  if (ConfirmResetCodeProfile() == 1)
    ClearData();
}

void CCodeProfileWindow::RemoveAllFilters()
{
  if (m_model)
    m_model->RemoveAllFilters();
  // The recorded command lines go together with the filters they set up; otherwise
  // GetFilterCommands would list filters that the model no longer has.
  m_filterCommands.clear();
}

void CCodeProfileWindow::Invalidate()
{
  // The source and disassembly texts of the names are built again.
  if (m_model)
    CCodeProfileDataModel::InvalidateItemNames(const_cast<CodeProfileItem*>(&m_model->GetRoot()));
  CModelViewWindow::Invalidate();
}

bool CCodeProfileWindow::HasRows() const
{
  return m_model && m_model->rowCount(QModelIndex()) > 0;
}

bool CCodeProfileWindow::IsEmpty() const
{
  return !HasRows();
}

bool CCodeProfileWindow::IsFlat() const
{
  return !m_model || m_model->IsFlat();
}

// Gates both the reads and the handling of their replies. An installed query decides alone, so
// counts can be collected for another view while this window is closed.
bool CCodeProfileWindow::IsActive() const
{
  if (InUseQuery())
    return InUseQuery()();
  return IsOpen();
}

QAddrRanges CCodeProfileWindow::GetProfileRanges() const
{
  return m_model ? m_model->GetProfiledRanges() : QAddrRanges();
}

void CCodeProfileWindow::SetPreference(int id, I64 value)
{
  // The preference store already holds the value; the actions follow it.
  Invalidate();
  UpdateActions();
  CModelViewWindow::SetPreference(id, value);
}

// ---- Texts ----

U64 CCodeProfileWindow::GetRunTimeMs() const
{
  // A valid stopwatch means a run is in progress; its time is added to the runs already banked by
  // halts and steps.
  return m_runTimeMs + (m_runStopwatch.isValid() ? U64(m_runStopwatch.elapsed()) : 0);
}

QString CCodeProfileWindow::GetStatusText() const
{
  return FormatCodeProfileStatus(CodeProfile_TotalFetched(), GetRunTimeMs());
}

QString CCodeProfileWindow::FormatCodeProfileStatus(U64 count, U64 runMs)
{
  // Cuts the time to whole tenths of a second: 1550 ms becomes 1500 ms, so 3000 instructions show
  // 1.5 s and a rate of 2000/s. Below 100 ms the time is 0, and the rate is given as 0 instead of
  // dividing by zero.
  const U64 ms = runMs / 100 * 100;
  const float seconds = float(ms) / 1000.0f;
  const QString rate = seconds > 0 ? FormatDecimalU64(U64(double(count) / double(seconds)), true) : QStringLiteral("0");
  return QStringLiteral("Code Profile Instruction Count: ") + FormatDecimalU64(count, true) + QStringLiteral(" in ") +
         FormatDecimalDouble(double(seconds)) + QStringLiteral("s (") + rate + QStringLiteral("/s)");
}

QString CCodeProfileWindow::GetEmptyWindowText(DEBUG_STATES state) const
{
  // The order of the tests matters: the connection comes first, then whether a source is
  // configured, then whether the probe offers it. Only with a usable source does the halted state
  // decide the text.
  if (state == DS_NOT_CONNECTED)
    return QStringLiteral("no symbols");
  const int source = TraceSource();
  if (source != 1 && source != 2)
    return QStringLiteral("Instruction trace disabled");
  if (!TraceSourceUsable())
    return QStringLiteral("Instruction trace disabled\nConfigured trace source not supported");
  if (state == DS_HALTED)
    return QStringLiteral("No data");
  return QStringLiteral("no symbols");
}

QString CCodeProfileWindow::GetEmptyWindowButtonText(DEBUG_STATES state) const
{
  // The button appears only with a connection and an unusable trace source, the cases in which the
  // trace settings can help.
  if (state == DS_NOT_CONNECTED)
    return QString();
  return TraceSourceUsable() ? QString() : QStringLiteral("Configure Trace");
}

void CCodeProfileWindow::OnEmptyWindowButtonClicked()
{
  PerformCommand(kToolsTraceSettings);
}

// ---- Showing and plug-ins ----

void CCodeProfileWindow::showEvent(QShowEvent* event)
{
  CModelViewWindow::showEvent(event);
  if (!HasRows())
    Init();
}

void CCodeProfileWindow::OnVisibilityChanged(bool visible)
{
  CModelViewWindow::OnVisibilityChanged(visible);
  if (!visible)
    return;
  if (!HasRows())
    Init();
  // A refresh tick that finds the window hidden returns without re-arming, so the chain has to be
  // started again here to show counts gathered meanwhile.
  m_refreshTimer->start();
  // Closed, it read nothing of the last run: opened while halted, it reads
  // what the run left rather than waiting for the next one.
  if (IsDeviceConnected())
    StartReadTimer();
}

void CCodeProfileWindow::OnPluginLoaded(QString filePath, PLUGIN_TYPES type)
{
  CModelViewWindow::OnPluginLoaded(filePath, type);
  // Rebuilds even when rows exist, unlike the paths that show the window.
  if (type == PLUGIN_TYPE_CORE)
    Init();
}

void CCodeProfileWindow::OnPluginReconfigured(QString filePath, PLUGIN_TYPES type)
{
  CModelViewWindow::OnPluginReconfigured(filePath, type);
  if (type == PLUGIN_TYPE_CORE)
    Init();
}

void CCodeProfileWindow::OnProjectFileOpened(QString)
{
  RemoveAllFilters();
}

// ---- Device events ----

void CCodeProfileWindow::OnDeviceConnectDone(CONNECT_MODES mode)
{
  CModelViewWindow::OnDeviceConnectDone(mode);
  if (!HasRows())
    Init();
  emit ContentChanged();
  // Changing the interval of an active QTimer restarts it with the new value. A timer armed
  // without a connection thus drops from its practically endless wait to 100 ms, and reading
  // begins without an explicit start.
  m_readTimer->setInterval(IsDeviceConnected() ? kReadIntervalMs : kNoReadIntervalMs);
}

void CCodeProfileWindow::OnDeviceDisconnectDone()
{
  emit ContentChanged();
  Invalidate();
  CModelViewWindow::OnDeviceDisconnectDone();
}

void CCodeProfileWindow::OnDeviceResumeDone(RESUME_MODES mode)
{
  // Restarts from zero; the time of earlier runs is already in m_runTimeMs.
  m_runStopwatch.start();
  CModelViewWindow::OnDeviceResumeDone(mode);
}

void CCodeProfileWindow::OnDeviceHaltDone(U32 pc, HALT_REASONS reason)
{
  // Banks the run just ended. Invalidating the stopwatch keeps a further halt or step, with no
  // resume between, from adding the same run twice.
  if (m_runStopwatch.isValid()) {
    m_runTimeMs += U64(m_runStopwatch.elapsed());
    m_runStopwatch.invalidate();
  }
  StartReadTimer();
  if (m_model)
    m_model->ClearAttribute(ITEM_ROLE_READ_STATE);
  CWindow::OnDeviceHaltDone(pc, reason);
}

void CCodeProfileWindow::OnDeviceStepped(U32 pc)
{
  if (m_runStopwatch.isValid()) {
    m_runTimeMs += U64(m_runStopwatch.elapsed());
    m_runStopwatch.invalidate();
  }
  StartReadTimer();
  CModelViewWindow::OnDeviceStepped(pc);
}

void CCodeProfileWindow::OnDeviceResetDone(U32 pc, RESET_MODES mode)
{
  // Modes 3 and 5 do not restart the program.
  if (int(mode) == 3 || int(mode) == 5)
    return;
  StartReadTimer();
  Invalidate();
  CWindow::OnDeviceResetDone(pc, mode);
}

void CCodeProfileWindow::OnDeviceAboutToResume(RESUME_MODES)
{
  // Only the statistics can be read from a running target. With the plain instruction trace there
  // is nothing to fetch until the halt, which starts the timer itself.
  if (HasStatisticsCapability())
    StartReadTimer();
}

void CCodeProfileWindow::OnDeviceDisableInstTraceDone()
{
  emit ContentChanged();
}

void CCodeProfileWindow::OnDeviceStartInstTraceDone()
{
  emit ContentChanged();
}

void CCodeProfileWindow::OnDeviceStopInstTraceDone()
{
  emit ContentChanged();
}

void CCodeProfileWindow::OnDeviceInstTraceStartFailed(int, int)
{
  emit ContentChanged();
}

// ---- Read cycle ----

bool CCodeProfileWindow::HasStatisticsCapability() const
{
  return CDevice::Exists() && CDevice::Instance()->Caps[HW_CAP_STREAM_TRACE];
}

void CCodeProfileWindow::StartReadTimer()
{
  // Counts as pending until a reply says otherwise, so that a tick before the first reply is not
  // taken for an idle one.
  m_readPending = 1;
  m_readTimer->setInterval(IsDeviceConnected() ? kReadIntervalMs : kNoReadIntervalMs);
  m_readTimer->start();
}

bool CCodeProfileWindow::IsReadTimerActive() const
{
  return m_readTimer->isActive();
}

void CCodeProfileWindow::OnReadTimerTimeout()
{
  // A queued read leaves m_readPending as the last reply set it, so idleness is judged by the
  // previous answer. If no read could be queued, nothing is pending.
  if (!ReadDataAsync())
    m_readPending = 0;
  const bool halted = CDevice::Exists() && CDevice::Instance()->Halted;
  if (m_readPending == 0 && halted) {
    // Idle ticks add up and are not reset by new data. From 0, three idle ticks re-arm the timer
    // and the fourth stops it; the counter then resumes at 1, so the next stop comes on the third.
    // A running target does not count idle ticks and is polled on.
    if (m_idleTicks == kIdleTicksToStop) {
      ReapplySort();
      m_idleTicks = 1;
      m_readTimer->stop();
      return;
    }
    ++m_idleTicks;
  }
  m_readTimer->start();
}

bool CCodeProfileWindow::ReadDataAsync()
{
  // True means that a read is queued or still under way; false makes the calling tick treat the
  // data as exhausted.
  if (!IsActive() || !IsDeviceConnected())
    return false;
  CDevice* device = CDevice::Instance();
  if (!device->TraceStarted || GetProfileRanges().isEmpty())
    return false;
  if (HasStatisticsCapability()) {
    // A statistics read slower than the tick is not queued twice.
    U32 ring = 0;
    if (device->FindUnfinishedJob(JT_READ_INST_STATS, &ring) >= 0)
      return true;
    std::vector<U32> pairs;
    for (const CAddrRange& r : GetProfileRanges()) {
      pairs.push_back(r.start);
      // The end is capped before the cast, since a value beyond 32 bits would lose its upper bits
      // and could end up below the start.
      pairs.push_back(U32(std::min<U64>(r.GetEnd(), 0xFFFFFFFFull)));
    }
    device->ReadSimpleTraceInstStatsAsync(U32(pairs.size() / 2), pairs.data());
    return true;
  }
  // The plain trace is read only from a halted target. While such a read is still queued the
  // function returns false as well, so that tick counts as idle.
  if (!device->Halted)
    return false;
  // FindJob looks in the ring it is given: the reads wait in ring 1.
  U32 ring = 1;
  if (device->FindJob(JT_READ_SIMPLE_TRACE, &ring) >= 0)
    return false;
  device->ReadSimpleInstTraceAsync(GetPrefValue(VAR_TRACE_TIMESTAMPS_ENABLED) != 0);
  return true;
}

void CCodeProfileWindow::OnDeviceReadInstStatsDone(U32 rangeCount, U32* ranges, U32 itemCount, U64 totalFetched,
                                                   U64 totalNotExec, void* fetched, void* notExecuted)
{
  if (!IsActive() || !ranges || !fetched || !notExecuted)
    return;
  // An unchanged total means that nothing ran since the last reply: the store is left alone and
  // the read tick may begin to count idle ticks.
  m_readPending = totalFetched != m_lastStatsTotal ? 1 : 0;
  m_lastStatsTotal = totalFetched;
  if (m_readPending) {
    const U64* fetchCounts = static_cast<const U64*>(fetched);
    const U64* notExecCounts = static_cast<const U64*>(notExecuted);
    U64 at = 0;
    for (U32 i = 0; i < rangeCount; ++i) {
      const U32 start = ranges[2 * i];
      const U32 end = ranges[2 * i + 1];
      // One counter per two bytes of address range: 0x08000000 to 0x08000100 takes 128 entries.
      // The counters of all ranges lie end to end in both arrays, with at as the running offset.
      const U64 count = end >= start ? (end - start) / 2 : 0;
      // Checked before the pointers are advanced, so a reply with fewer counters than its ranges
      // need is not read past its end. Ranges already stored stay.
      if (at + count > itemCount) {
        qWarning("array index out of bounds");
        break;
      }
      CodeProfile_SetCounts(start, U32(count), totalFetched, totalNotExec, fetchCounts + at, notExecCounts + at);
      at += count;
    }
  }
  if (!m_refreshTimer->isActive())
    m_refreshTimer->start();
}

void CCodeProfileWindow::OnDeviceReadInstStatsFailed(U32, U32*)
{
  // The timer still re-arms, but on a halted target the following ticks count as idle, so repeated
  // failures end the reading.
  m_readPending = 0;
}

void CCodeProfileWindow::OnDeviceReadInstTraceDone(U32 requested, U32 count, U32, U32 firstSinceHalt, void* pcs,
                                                   void*, U64)
{
  // With the statistics capability the counts come from OnDeviceReadInstStatsDone; adding trace
  // entries as well would count the same instructions twice.
  if (!IsActive() || HasStatisticsCapability())
    return;
  const U32 n = std::min(count, std::min(requested, kMaxTraceRead));
  // After a halt the reads start again at the newest instruction of the
  // recorded history: the counts describe that history, not its repeats.
  if (firstSinceHalt)
    CodeProfile_Reset();
  // A reply with entries keeps the reading going; an empty one lets the idle count begin.
  m_readPending = n;
  if (n > 0 && pcs)
    CodeProfile_AddFetches(n, static_cast<const U32*>(pcs));
  if (!m_refreshTimer->isActive())
    m_refreshTimer->start();
}

void CCodeProfileWindow::OnDeviceReadInstTraceFailed(U32)
{
  m_readPending = 0;
}

// ---- Refresh ----

void CCodeProfileWindow::OnUpdateTimerTimeout()
{
  // Returning without re-arming ends the refresh chain; the next reply or the window becoming
  // visible starts it again.
  if (!IsVisible() || !IsEnabled() || !m_model || CodeProfile_TotalFetched() == g_refreshedInstCount)
    return;
  // Can come before the recomputation because the status text takes its total from the store, not
  // from the model.
  emit StatusTextChanged();
  QElapsedTimer timer;
  timer.start();
  const U64 dataFetches = m_model->GetDataFetchCount(m_model->GetRoot());
  // Warns only when the number of fetches inside data ranges has changed since the last refresh,
  // not on every tick.
  if (dataFetches != g_refreshedDataFetches)
    qWarning("Code profile: data address(es) were fetched.");
  m_model->RecomputeStatistics();
  g_refreshedDataFetches = dataFetches;
  ReapplySort();
  // Remembered only after the model is up to date; the next tick compares against it and stops if
  // nothing was added.
  g_refreshedInstCount = CodeProfile_TotalFetched();
  qDebug().noquote() << "Updated code profile window in " + ElapsedText(timer.nsecsElapsed());
  m_refreshTimer->start();
}

void CCodeProfileWindow::ReapplySort()
{
  if (IsVisible() && IsEnabled())
    ResortView();
}

void CCodeProfileWindow::ResortView()
{
  QHeaderView* header = GetHeader();
  if (!IsOpen() || !header || !IsSortingEnabled() || IsEmpty())
    return;
  header->setSortIndicator(header->sortIndicatorSection(), header->sortIndicatorOrder());
  // The header and the proxy ignore an unchanged order, but the statistics
  // changed underneath: the proxy sorts anew (and makes the filter bar's
  // highlights again).
  if (CSortFilter* proxy = GetProxy()) {
    if (CItemDelegate* delegate = GetItemDelegate())
      delegate->ClearHighlights();
    proxy->invalidate();
  }
}
