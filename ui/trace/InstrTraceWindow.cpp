// The instruction trace window: its form, actions, menus, time references,
// device events and empty-window texts. Reading is InstrTraceRead.cpp,
// painting InstrTracePaint.cpp, input InstrTraceNavigation.cpp.

#include "ui/trace/InstrTraceWindow.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/ConsoleCommandLine.h"
#include "core/ChunkArray.h"
#include "core/EnumTable.h"
#include "core/MessageOutput.h"
#include "core/OutputFiles.h"
#include "core/PrefValues.h"
#include "core/TraceStore.h"
#include "core/Units.h"
#include "core/ui/BacktracePosition.h"
#include "core/ui/Fonts.h"
#include "core/ui/Icons.h"
#include "device/Device.h"
#include "symbols/store/ElfApi.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/WindowRegistry.h"
#include "ui/trace/InstTraceExportDialog.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <functional>

namespace {

// All three timers are single-shot, so each tick has to be armed again by whoever wants another
// one, and a tick never queues behind itself.
constexpr int kReadIntervalMs = 100;
constexpr int kWorkIntervalMs = 1;
// With an interval of 0, Qt fires the timer once the events already waiting have been handled, so
// several requests made in one go end in a single tick.
constexpr int kRepaintIntervalMs = 0;

// Receives the trace store's messages and sorts them by level: 0 is an error, 1 a warning, and
// every other value, negative ones included, is plain information.
void TraceStoreMessage(const char* text, int level)
{
  const QString message = QString::fromUtf8(text);
  if (level == 0)
    LogError(message);
  else if (level == 1)
    LogWarning(message);
  else
    LogInfo(message);
}

// Looks up the connected probe's capability for the source chosen in the preferences. The
// preference is read on each call, so a changed setting counts at once.
bool TraceSourceSupported()
{
  const U32 source = U32(GetPrefValue(VAR_TRACE_SOURCE));
  return CDevice::Instance()->Caps[CDevice::TraceSourceCapIndex(source)].load() != 0;
}

// Only the values 1 and 2 name a trace source; any other value counts as tracing switched off.
bool TraceSourceConfigured()
{
  const I64 source = GetPrefValue(VAR_TRACE_SOURCE);
  return source == 1 || source == 2;
}

}  // namespace

CInstrTraceWindow* CInstrTraceWindow::Instance(QWidget* parent)
{
  // The constructor is private, so the registry gets a lambda that makes the window; being written
  // inside a member function, it has the access the registry lacks.
  return CWindowRegistry::Instance<CInstrTraceWindow>(parent, [](QWidget* p) { return new CInstrTraceWindow(p); });
}

bool CInstrTraceWindow::Exists()
{
  return CWindowRegistry::Exists<CInstrTraceWindow>();
}

CInstrTraceWindow::CInstrTraceWindow(QWidget* parent)
    : CWindow(parent, QStringLiteral("Instruction Trace")), m_funcCache(LookUpInnermostFunction)
{
  TraceStore_SetReportCallback(TraceStoreMessage);
  // Only a flag that was really set is cleared and announced, so listeners get no signal for a
  // flag that stays as it was.
  for (WINDOW_FLAGS flag : {WF_CLEAR_ON_HIDE, WF_CLEAR_ON_DISCONNECT}) {
    if (TestFlag(flag)) {
      SetFlag(flag, false);
      emit FlagChanged(flag, false);
    }
  }
  // The order of the steps below matters: the form, the actions and the timers must exist before
  // InitConnections connects them, and SetFont and Reset work on the canvas and the scroll bar
  // that BuildForm makes.
  BuildForm();
  CreateActions();
  LinkWindowActions(this);
  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());
  setWindowIcon(GetIcon(QStringLiteral("function.png")));
  setContextMenuPolicy(Qt::CustomContextMenu);
  m_readTimer = new QTimer(this);
  m_readTimer->setSingleShot(true);
  m_readTimer->setInterval(kReadIntervalMs);
  m_workTimer = new QTimer(this);
  m_workTimer->setSingleShot(true);
  m_workTimer->setInterval(kWorkIntervalMs);
  m_repaintTimer = new QTimer(this);
  m_repaintTimer->setSingleShot(true);
  m_repaintTimer->setInterval(kRepaintIntervalMs);
  horizontalScrollBar->hide();
  spacerFrame->hide();
  AddActions();
  // SetFont takes its font by non-const reference, so the result of GetFont needs a named variable
  // here and for the header font.
  QFont rowFont = GetFont(FONT_ASM_CODE);
  SetFont(FONT_ASM_CODE, rowFont);
  QFont headerFont = GetFont(FONT_APP);
  SetFont(FONT_APP, headerFont);
  InitConnections();
  Reset();
  emit ContentChanged();
}

CInstrTraceWindow::~CInstrTraceWindow()
{
  // The window writes the time-stamp record file; it goes with the window.
  CloseOutputFile(OUTPUT_FILE_TIMESTAMPS);
  // Undoes the registration made in the constructor.
  TraceStore_SetReportCallback(nullptr);
  CWindowRegistry::Leave(this);
}

// Lays out a grid of two by two cells without gaps: the canvas, the vertical bar to its right, the
// horizontal bar below it, and a spacer that fills the corner where the bars meet.
void CInstrTraceWindow::BuildForm()
{
  auto* central = new QWidget(this);
  auto* grid = new QGridLayout(central);
  grid->setObjectName(QStringLiteral("gridLayout"));
  grid->setSpacing(0);
  grid->setContentsMargins(0, 0, 0, 0);
  canvasWidget = new QWidget(central);
  canvasWidget->setObjectName(QStringLiteral("canvasWidget"));
  canvasWidget->setCursor(Qt::IBeamCursor);
  // Without tracking, Qt would send move events only while a mouse button is held down.
  canvasWidget->setMouseTracking(true);
  // The canvas refuses the focus and the window itself takes it further down, so key presses
  // arrive at the window and not at its child.
  canvasWidget->setFocusPolicy(Qt::NoFocus);
  // Qt no longer erases the background before a paint event, so the painting code must cover every
  // pixel it is asked for, or old content stays visible.
  canvasWidget->setAttribute(Qt::WA_OpaquePaintEvent);
  verticalScrollBar = new QScrollBar(Qt::Vertical, central);
  verticalScrollBar->setObjectName(QStringLiteral("verticalScrollBar"));
  // Value 0 is the bottom, where the newest instruction is.
  verticalScrollBar->setInvertedAppearance(true);
  // Turns the wheel and key directions round as well, so that they agree with the inverted
  // appearance.
  verticalScrollBar->setInvertedControls(true);
  horizontalScrollBar = new QScrollBar(Qt::Horizontal, central);
  horizontalScrollBar->setObjectName(QStringLiteral("horizontalScrollBar"));
  spacerFrame = new QWidget(central);
  spacerFrame->setObjectName(QStringLiteral("spacerFrame"));
  grid->addWidget(canvasWidget, 0, 0);
  grid->addWidget(verticalScrollBar, 0, 1);
  grid->addWidget(horizontalScrollBar, 1, 0);
  grid->addWidget(spacerFrame, 1, 1);
  setCentralWidget(central);
  setFocusPolicy(Qt::StrongFocus);
  resize(468, 543);
}

void CInstrTraceWindow::CreateActions()
{
  // Each entry holds the address of the member that receives the action, so that the loop can
  // create it and store it in one place. A new action needs an entry here, one in AddActions and a
  // handler in InitConnections.
  const struct {
    QAction** member;
    const char* name;
    const char* text;
    const char* tip;
    const char* icon;
  } actions[] = {
    {&actionITraceGotoLastInstr, "actionITraceGotoLastInstr", "Block &Start",
     "Scrolls to the last instruction of the current function", "double-arrow-up.png"},
    {&actionITraceGotoFirstInstr, "actionITraceGotoFirstInstr", "Block E&nd",
     "Scrolls to the first instruction of the current function", "double-arrow-down.png"},
    {&actionITraceExport, "actionITraceExport", "&Export...", "Export", "drive-download.png"},
    {&actionTraceExportCSV, "actionTraceExportCSV", "Export CS&V...", "Export CSV", "drive-download.png"},
    {&actionITraceCollapseAll, "actionITraceCollapseAll", "C&ollapse All", "Collapse All", "toggle-small-all.png"},
    {&actionITraceExpandAll, "actionITraceExpandAll", "E&xpand All", nullptr, "toggle-small-expand-all.png"},
    {&actionITraceShowInstEnc, "actionITraceShowInstEnc", "&Instruction Encodings", "Show Instruction Encodings",
     nullptr},
    {&actionITraceToggleTimeRef, "actionITraceToggleTimeRef", "Toggle Re&ference", "Toggle Time Reference", nullptr},
    {&actionITraceClearTimeRefs, "actionITraceClearTimeRefs", "Clear &All References", "Clear all Time References",
     nullptr},
    {&actionITraceGotoTimeRef, "actionITraceGotoTimeRef", "&Go To Reference", "Go To Time Reference", nullptr},
  };
  for (const auto& a : actions) {
    QAction* action = MakeFormAction(this, a.name);
    action->setText(QString::fromLatin1(a.text));
    // A null tip or icon leaves the action as MakeFormAction returned it.
    if (a.tip)
      action->setToolTip(QString::fromLatin1(a.tip));
    if (a.icon)
      action->setIcon(GetIcon(QString::fromLatin1(a.icon)));
    *a.member = action;
  }
  actionITraceShowInstEnc->setCheckable(true);
}

void CInstrTraceWindow::AddActions()
{
  for (QAction* action : {actionITraceExpandAll, actionITraceCollapseAll, actionITraceGotoLastInstr,
                          actionITraceGotoFirstInstr, actionITraceShowInstEnc, actionITraceExport,
                          actionTraceExportCSV, actionITraceToggleTimeRef, actionITraceClearTimeRefs,
                          actionITraceGotoTimeRef})
    addAction(action);
  // These two actions belong to the command table, not to this window, and are left out if the
  // lookup finds none.
  for (int command : {kViewSource, kViewDisassembly}) {
    if (QAction* action = GetCommandAction(command))
      addAction(action);
  }
}

// Unique connections keep a second run from making a slot fire twice. Qt supports them only for
// member function pointers, so a lambda could not be used as a slot here.
void CInstrTraceWindow::InitConnections()
{
  CWindow::InitConnections();
  connect(m_readTimer, &QTimer::timeout, this, &CInstrTraceWindow::OnReadTimerTimeout, Qt::UniqueConnection);
  connect(m_workTimer, &QTimer::timeout, this, &CInstrTraceWindow::OnWorkTimerTimeout, Qt::UniqueConnection);
  connect(m_repaintTimer, &QTimer::timeout, this, &CInstrTraceWindow::OnRepaintTimerTimeout, Qt::UniqueConnection);
  connect(verticalScrollBar, &QScrollBar::actionTriggered, this, &CInstrTraceWindow::OnScrollBarActionTriggered,
          Qt::UniqueConnection);
  connect(verticalScrollBar, &QScrollBar::valueChanged, this, &CInstrTraceWindow::OnScrollBarValueChanged,
          Qt::UniqueConnection);
  connect(horizontalScrollBar, &QScrollBar::valueChanged, this, &CInstrTraceWindow::OnScrollBarValueChanged,
          Qt::UniqueConnection);
  // The table copies the action pointers as they are now, so CreateActions must have run before.
  const struct {
    QAction* action;
    void (CInstrTraceWindow::*slot)();
  } handlers[] = {
    {actionITraceGotoLastInstr, &CInstrTraceWindow::OnActionSelectLastInstrTriggered},
    {actionITraceGotoFirstInstr, &CInstrTraceWindow::OnActionSelectFirstInstrTriggered},
    {actionITraceExpandAll, &CInstrTraceWindow::OnActionExpandAllTriggered},
    {actionITraceCollapseAll, &CInstrTraceWindow::OnActionCollapseAllTriggered},
    {actionITraceExport, &CInstrTraceWindow::OnActionExportTriggered},
    {actionTraceExportCSV, &CInstrTraceWindow::OnActionExportCSVTriggered},
    {actionITraceShowInstEnc, &CInstrTraceWindow::OnActionShowInstEncodingsTriggered},
    {actionITraceToggleTimeRef, &CInstrTraceWindow::OnActionToggleTimeRefTriggered},
    {actionITraceClearTimeRefs, &CInstrTraceWindow::OnActionClearAllTimeRefs},
    {actionITraceGotoTimeRef, &CInstrTraceWindow::OnActionGotoTimeRefTriggered},
  };
  for (const auto& s : handlers)
    connect(s.action, &QAction::triggered, this, s.slot, Qt::UniqueConnection);
  // The window filters its own events as well as those of the canvas, so both arrive in
  // eventFilter, which has to tell them apart by the watched object.
  installEventFilter(this);
  canvasWidget->installEventFilter(this);
}

void CInstrTraceWindow::UpdateActions()
{
  CWindow::UpdateActions();
  const bool references = g_TraceStore.markers.Count > 0;
  actionITraceClearTimeRefs->setVisible(references);
  actionITraceGotoTimeRef->setVisible(references);
  // Brings the check mark in line with the preference. This cannot set off the handler, because
  // setChecked does not emit triggered, the signal the handler is connected to.
  actionITraceShowInstEnc->setChecked(GetPrefValue(PREF_SHOW_ENCODINGS_ITRACE) != 0);
  actionITraceToggleTimeRef->setEnabled(SelectedReferenceIndex() >= 0);
}

// The store index a reference at the selection marks: a header stands for
// its block's newest executed instruction; the PC row never executed. -1 none.
I64 CInstrTraceWindow::SelectedReferenceIndex() const
{
  // Works on a copy, so that turning a header into a row leaves the real selection alone. The
  // block is checked against the count because Reset empties the blocks but keeps the selection.
  CItem item = m_selection;
  // Block 0 begins with the PC row, so its newest executed instruction is row 1; in every other
  // block it is row 0.
  if (item.IsHeader() && item.block < m_blocks.Count())
    item.row = item.block == 0 ? 1 : 0;
  // View indices count the PC row as 0, so they run one ahead of the store: view index 5 is store
  // index 4. View index 0 and a failed lookup both give -1.
  const I64 view = m_blocks.ViewIndexOf(item);
  return view > 0 ? view - 1 : -1;
}

// ---- The window's life ----

void CInstrTraceWindow::Init()
{
  // A hidden or disabled window starts no work; OnVisibilityChanged starts the timer when the
  // window is shown.
  if (IsVisible() && IsEnabled())
    m_workTimer->start();
}

// Reset with a notice to the listeners. The constructor calls Reset directly and sends the signal
// itself.
void CInstrTraceWindow::Clear()
{
  Reset();
  emit ContentChanged();
}

// Drops what the window derived from the trace, but not the trace store or its time references, so
// later work ticks can build the blocks again. The selection stays too and may then point past the
// last block.
void CInstrTraceWindow::Reset()
{
  m_blocks.Clear();
  m_funcCache.Forget();
  m_contentHeight = 0;
  m_contentWidth = 0;
  m_pinnedBlock = -1;
  m_timestampChars = 0;
  m_paintedAnnotations.clear();
  m_annotationLines.clear();
  // The next paint must not be skipped because the view happens to look like the one painted last.
  m_forceRepaint = true;
  // The constructor's SetFont calls and this function both rely on the form, but a missing scroll
  // bar is tolerated here.
  if (verticalScrollBar) {
    verticalScrollBar->setRange(0, 0);
    verticalScrollBar->hide();
  }
}

QString CInstrTraceWindow::GetBlockTitle(int block) const
{
  // An index out of range gives an empty string, which differs from the "<unknown>" of an existing
  // block whose function or name cannot be found.
  if (block < 0 || block >= m_blocks.Count())
    return QString();
  const ELF_SYM_HANDLE function = m_blocks[block].function;
  const QString name = function ? ElfApi::GetSymName(function, 0).trimmed() : QString();
  return name.isEmpty() ? QStringLiteral("<unknown>") : name;
}

QString CInstrTraceWindow::GetStatusText() const
{
  return QStringLiteral("Instruction trace: ") + FormatWithUnit(I64(m_blocks.RowCount()), 1, false, false, 1) +
         QStringLiteral(" instructions");
}

QString CInstrTraceWindow::GetEmptyWindowText(DEBUG_STATES state) const
{
  // The probe's trace capabilities are known only once connected.
  if (!CDevice::Instance()->Connected.load())
    return CWindow::GetEmptyWindowText(state);
  // Asked before the support test, which uses the configured value to pick the capability and
  // means little when no source is chosen.
  if (!TraceSourceConfigured())
    return QStringLiteral("Instruction trace disabled");
  if (!TraceSourceSupported())
    return QStringLiteral("Instruction trace disabled\nConfigured trace source not supported");
  // The source is usable at this point, so what remains is whether tracing is on: if it is, there
  // is simply nothing to show yet.
  if (CDevice::Instance()->TraceEnabled.load())
    return QStringLiteral("No data");
  return QStringLiteral("Instruction trace disabled");
}

QString CInstrTraceWindow::GetEmptyWindowButtonText(DEBUG_STATES) const
{
  // Support is judged only while connected. Without a connection, the button appears just when no
  // source is configured.
  if (!TraceSourceConfigured() || (CDevice::Instance()->Connected.load() && !TraceSourceSupported()))
    return QStringLiteral("Configure Trace");
  return QString();
}

bool CInstrTraceWindow::IsEmpty() const
{
  // Comes first, so an unsupported source makes the window empty even if it still holds blocks.
  if (!TraceSourceSupported())
    return true;
  // Once the trace has started, the window counts as filled even before the first block exists, so
  // the empty-window text gives way to the canvas.
  if (CDevice::Instance()->TraceStarted.load())
    return false;
  return m_blocks.IsEmpty();
}

void CInstrTraceWindow::OnEmptyWindowButtonClicked()
{
  PerformCommand(kToolsTraceSettings);
}

// ---- Device events ----

void CInstrTraceWindow::OnDeviceHaltDone(U32, HALT_REASONS)
{
  // A halt makes reads possible again. The flag must fall before they start, or ReadDataUntil
  // would take the chain for ended and not wait.
  m_readChainEnded = false;
  StartPeriodicReads();
  RepaintIfRequired();
}

void CInstrTraceWindow::OnDeviceStepped(U32 pc)
{
  m_readChainEnded = false;
  StartPeriodicReads();
  CWindow::OnDeviceStepped(pc);
}

void CInstrTraceWindow::OnDeviceResetDone(U32, RESET_MODES mode)
{
  // In-process resets keep the trace of the run before them.
  if (int(mode) == 3 || int(mode) == 5)
    return;
  // The old run's blocks go before the reads start again, so rows of two runs do not mix.
  Clear();
  m_readChainEnded = false;
  StartPeriodicReads();
  RepaintIfRequired();
}

void CInstrTraceWindow::OnDeviceDisconnectDone()
{
  EndReadChain();
  CWindow::OnDeviceDisconnectDone();
}

void CInstrTraceWindow::OnDeviceResumeDone(RESUME_MODES mode)
{
  EndReadChain();
  // A read armed before the resume must not fire while the target is running.
  m_readTimer->stop();
  CWindow::OnDeviceResumeDone(mode);
}

void CInstrTraceWindow::OnDeviceStartInstTraceDone()
{
  // Emptied before the signal, so that whoever reacts to it finds the store already cleared.
  ClearTraceStore();
  emit ContentChanged();
}

// The blocks stay. The signal is needed because IsEmpty and the empty-window text depend on the
// device's trace state, which has just changed; the same holds when the trace stops.
void CInstrTraceWindow::OnDeviceDisableInstTraceDone()
{
  emit ContentChanged();
}

void CInstrTraceWindow::OnDeviceStopInstTraceDone()
{
  emit ContentChanged();
}

void CInstrTraceWindow::OnDeviceInstTraceStartFailed(int reason, int)
{
  // Only the failure to start again on a resume empties the view.
  if (reason == 4)
    emit ContentChanged();
}

void CInstrTraceWindow::OnDeviceStartInstTraceFailed()
{
  CDevice* device = CDevice::Instance();
  // Logs the failure once: after the flag is set, further failures only emit the signal. A failure
  // while tracing is not enabled is not logged and leaves the flag alone.
  if (device->TraceEnabled.load() && !m_failureReported) {
    LogError(QStringLiteral("Instruction trace could not be started: ") +
             QString::fromUtf8(device->GetErrorMsg(DEVICE_ERR_INST_TRACE)));
    m_failureReported = true;
  }
  emit ContentChanged();
}

void CInstrTraceWindow::OnVisibilityChanged(bool visible)
{
  // Clears in both directions. A hidden window keeps no blocks and lets nobody wait for reads; a
  // shown one starts empty and is filled by work ticks.
  Clear();
  if (!visible) {
    EndReadChain();
    return;
  }
  m_workTimer->start();
}

// ---- Actions ----

void CInstrTraceWindow::OnActionExpandAllTriggered()
{
  ExpandAll();
}

void CInstrTraceWindow::OnActionCollapseAllTriggered()
{
  CollapseAll();
}

void CInstrTraceWindow::OnActionShowInstEncodingsTriggered()
{
  // Qt switches a checkable action before it emits triggered, so isChecked already gives the new
  // state.
  PerformEditPreference(PREF_SHOW_ENCODINGS_ITRACE, actionITraceShowInstEnc->isChecked() ? 1 : 0, false, true);
  // The encodings setting is not part of ViewState, so a comparison with the last paint would find
  // no change. The same goes for the time-stamp format below.
  m_forceRepaint = true;
  Repaint();
}

void CInstrTraceWindow::OnActionTimestampFormatTriggered(QAction* action)
{
  if (!action)
    return;
  PerformEditPreference(PREF_TIMESTAMP_FORMAT, action->data().toLongLong(), false, true);
  m_forceRepaint = true;
  Repaint();
}

// Adds a reference at the selection or removes the one already there. With the row of view index 8
// selected, s is 7: the first call inserts 7, the next finds and removes it.
void CInstrTraceWindow::OnActionToggleTimeRefTriggered()
{
  const I64 s = SelectedReferenceIndex();
  if (s < 0)
    return;
  const I64 found = TimeRefs_Find(s, s);
  if (found >= 0)
    ChunkArray_RemoveAt(&g_TraceStore.markers, found);
  else
    TimeRefs_Insert(&s);
  m_forceRepaint = true;
  Repaint();
  // Must follow the change, since the number of markers decides whether the clear and go-to
  // actions are visible.
  UpdateActions();
  emit TimeReferencesChanged();
}

void CInstrTraceWindow::OnActionClearAllTimeRefs()
{
  TraceStore_ClearMarkers();
  m_forceRepaint = true;
  Repaint();
  UpdateActions();
  emit TimeReferencesChanged();
}

void CInstrTraceWindow::OnActionGotoTimeRefTriggered()
{
  // With nothing usable selected, or with the PC row, the search starts from store index 0, the
  // newest instruction.
  const I64 s = std::max<I64>(SelectedReferenceIndex(), 0);
  const I64 position = TimeRefs_Find(-1, s);
  const auto* reference = static_cast<const I64*>(ChunkArray_GetItem(&g_TraceStore.markers, position));
  // The pointer is null when no reference was found, and the selection then stays. Adding 1 turns
  // the store index back into a view index, so reference 7 selects view index 8.
  if (reference)
    SelectAndScrollToInst(*reference + 1);
}

void CInstrTraceWindow::OnContextMenuRequested(QPoint pos)
{
  if (IsEmpty())
    return;
  // Visibility, check marks and enabled states are brought up to date before the menu shows them.
  UpdateActions();
  // The menu lives on the stack. The time-stamp submenu, its action group and its entries go with
  // it, while the window's own actions are only listed in it and survive.
  CPopupMenu menu(this);
  for (int command : {kBPClear, kBPClearStartTP, kBPClearStopTP, kBPSet, kBPEditDialog, kBPSetStartTP, kBPSetStopTP})
    if (QAction* action = GetCommandAction(command))
      menu.addAction(action);
  AddSeparator(&menu, QString());
  for (int command : {kViewSource, kViewDisassembly})
    if (QAction* action = GetCommandAction(command))
      menu.addAction(action);
  AddSeparator(&menu, QString());
  menu.addAction(actionITraceToggleTimeRef);
  menu.addAction(actionITraceClearTimeRefs);
  menu.addAction(actionITraceGotoTimeRef);
  AddSeparator(&menu, QString());
  menu.addAction(actionITraceGotoLastInstr);
  menu.addAction(actionITraceGotoFirstInstr);
  AddSeparator(&menu, QString());
  menu.addAction(actionITraceExpandAll);
  menu.addAction(actionITraceCollapseAll);
  AddSeparator(&menu, QString());
  menu.addAction(actionITraceShowInstEnc);
  QMenu* formats = menu.addMenu(QStringLiteral("Ti&mestamps"));
  auto* group = new QActionGroup(formats);
  const I64 current = GetPrefValue(PREF_TIMESTAMP_FORMAT);
  const char* names[] = {"Off", "Instruction Count", "Cycles", "Time"};
  // The position in the names array is the preference value itself: it is stored as the entry's
  // data and read back by OnActionTimestampFormatTriggered. Reordering the names would change what
  // each entry sets.
  for (int value = 0; value < 4; ++value) {
    QAction* entry = formats->addAction(QString::fromLatin1(names[value]));
    entry->setCheckable(true);
    entry->setChecked(value == current);
    entry->setData(value);
    group->addAction(entry);
  }
  connect(formats, &QMenu::triggered, this, &CInstrTraceWindow::OnActionTimestampFormatTriggered);
  AddSeparator(&menu, QString());
  menu.addAction(actionITraceExport);
  m_lastButtons = Qt::RightButton;
  menu.Exec(mapToGlobal(pos));
}

// ---- Export ----

void CInstrTraceWindow::OnActionExportTriggered()
{
  CInstTraceExportDialog dialog(window());
  // The row count includes the PC row, which never executed, so 101 rows are offered as 100
  // instructions. The test keeps an empty list at 0.
  dialog.SetInstCountText(QString::number(m_blocks.RowCount() > 0 ? m_blocks.RowCount() - 1 : 0));
  if (dialog.exec() != QDialog::Accepted)
    return;
  const U64 count = dialog.GetInstCount();
  // The user may ask for more than has been loaded, so the reading comes before the blocks are
  // built from the store.
  ReadDataUntil(count);
  // Prefers the PC the shown blocks were built for and falls back to the device's current one when
  // there are none.
  const U32 pc = m_blocks.RowCount() > 0 ? m_blocks.HaltPc() : U32(CDevice::Instance()->ExecState.PC.load());
  // The blocks are built anew for the requested count, independent of those on show. std::ref
  // passes the window's own function cache, where a plain argument could be copied and its new
  // lookups lost.
  dialog.SetBlocks(BuildFuncBlocksFromStore(pc, count, std::ref(m_funcCache)));
  dialog.Export(dialog.GetFilePath());
}

void CInstrTraceWindow::OnActionExportCSVTriggered()
{
  // From a script the window may be hidden and hold no blocks: the export
  // builds its own from the store, without loading more.
  CInstTraceExportDialog dialog(window());
  // The dialog is never shown here; it only supplies its initial count and does the export.
  const U64 count = dialog.GetInstCount();
  const U32 pc = m_blocks.RowCount() > 0 ? m_blocks.HaltPc() : U32(CDevice::Instance()->ExecState.PC.load());
  const bool haveTrace = m_blocks.RowCount() > 0 || g_TraceStore.instructions.Count > 0;
  // Without blocks and stored instructions the count becomes 0, so the export does not ask for
  // instructions that do not exist.
  dialog.SetBlocks(BuildFuncBlocksFromStore(pc, haveTrace ? count : 0, std::ref(m_funcCache)));
  const QString path = GetCommandArg(kTraceExportCSV);
  // The command's caller learns the outcome from the result: 0 for success, -1 for failure.
  SetCommandResult(kTraceExportCSV, dialog.Export(path) ? 0 : -1);
}

// ---- Fonts ----

void CInstrTraceWindow::SetFont(int fontId, QFont& font)
{
  if (fontId == FONT_ASM_CODE) {
    const QFontMetrics metrics(font);
    // The lower bound of 1 here and for the row height keeps both sizes above zero, whatever the
    // font reports.
    m_metrics.charWidth = std::max(metrics.horizontalAdvance(QLatin1Char('0')), 1);
    m_metrics.rowHeight = std::max(std::max(metrics.height(), metrics.lineSpacing()), 1);
    m_iconSize = m_metrics.rowHeight;
    // Two thirds of a row, rounded down: a row of 17 pixels gives 34 / 3 = 11.
    m_smallIconSize = m_metrics.rowHeight * 2 / 3;
    canvasWidget->setFont(font);
  } else if (fontId == FONT_APP) {
    const QFontMetrics metrics(font);
    m_metrics.headerHeight = std::max(metrics.height(), metrics.lineSpacing()) + 3;
  } else {
    return;
  }
  // A new row or header height moves every block, so the offsets are computed again from block 0,
  // and before the content extent that follows from them.
  InstrTraceGeometry::ComputeOffsets(m_blocks, 0, m_metrics);
  UpdateContentExtent();
  Repaint();
}
