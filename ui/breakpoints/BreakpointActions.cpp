// The breakpoint window's 24 actions (window commands), their texts and
// states over the current records, the slots that run the Break, Trace and
// View commands, the context menus and the drop target.
#include "ui/breakpoints/BreakpointWindow.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/EnumTable.h"
#include "core/MessageOutput.h"
#include "core/NumberText.h"
#include "core/PrefValues.h"
#include "core/TextUtils.h"
#include "core/ui/Icons.h"
#include "core/ui/WidgetUtils.h"
#include "symbols/store/ElfApi.h"
#include "ui/breakpoints/BreakpointsDataModel.h"
#include "ui/framework/MenuSeparator.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/TreeView.h"
#include "values/Expression.h"
#include "values/LocationReader.h"

#include <QAction>
#include <QCursor>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>

namespace {

// One row ties a command to everything its action needs. The name doubles as the key by which
// InitUi and InitConnections find the action again, and the slot is a SLOT() string that Qt
// resolves when connecting, so a misspelt slot shows up at run time and not when compiling.
struct BpActionInfo {
  int command;
  const char* name;
  const char* shortText;
  const char* longText;
  const char* icon;
  const char* slot;
};

// The start and stop forms of Clear, Enable and Disable share a slot, which tells them apart by
// the sender. Set and Set Dialog for data breakpoints share one as well, so both open the dialog.
const BpActionInfo kBpActions[] = {
  {kBPSet, "actionBPSet", "&Set", "Set &Breakpoint", "breakpoint-16.png", SLOT(OnActionSetTriggeredBP())},
  {kBPClear, "actionBPClear", "&Clear", "&Clear Breakpoint", "breakpoint-clear-16.png",
   SLOT(OnActionClearTriggeredBP())},
  {kBPEnable, "actionBPEnable", "&Enable", "&Enable Breakpoint", "breakpoint-16.png",
   SLOT(OnActionEnableTriggeredBP())},
  {kBPDisable, "actionBPDisable", "&Disable", "&Disable Breakpoint", "breakpoint-clear.png",
   SLOT(OnActionDisableTriggeredBP())},
  {kBPEditDialog, "actionBPEditDialog", "&Edit...", "&Edit Breakpoint...", "breakpoint-edit.png",
   SLOT(OnActionEditDialogTriggeredBP())},
  {kBPSetDialog, "actionBPSetDialog", "Set &Breakpoint...", "Set &Breakpoint...", "breakpoint-16-plus-saturate.png",
   SLOT(OnActionSetDialogTriggeredBP())},
  {kBPClearAllBP, "actionBPClearAllBP", "&Clear All", "&Clear All Breakpoints", "breakpoint_clearbroom.png",
   SLOT(OnActionClearAllTriggeredBP())},
  {kBPSetWP, "actionBPSetWP", "&Set", "&Set Data Breakpoint", "watchpoint-16.png", SLOT(OnActionSetTriggeredWP())},
  {kBPClearWP, "actionBPClearWP", "&Clear", "&Clear Data Breakpoint", "breakpoint-clear-16.png",
   SLOT(OnActionClearTriggeredWP())},
  {kBPEnableWP, "actionBPEnableWP", "&Enable", "&Enable Data Breakpoint", "watchpoint-16.png",
   SLOT(OnActionEnableTriggeredWP())},
  {kBPDisableWP, "actionBPDisableWP", "&Disable", "&Disable Data Breakpoint", "watchpoint-disabled-16.png",
   SLOT(OnActionDisableTriggeredWP())},
  {kBPEditDialogWP, "actionBPEditDialogWP", "&Edit...", "&Edit Data Breakpoint...", "wp-edit.png",
   SLOT(OnActionEditDialogTriggeredWP())},
  {kBPSetDialogWP, "actionBPSetDialogWP", "Set &Data Breakpoint...", "Set &Data Breakpoint...", "watchpoint-add.png",
   SLOT(OnActionSetTriggeredWP())},
  {kBPClearAllWP, "actionBPClearAllWP", "&Clear All", "&Clear All Data Breakpoints", "watchpoint_clearbroom.png",
   SLOT(OnActionClearAllTriggeredWP())},
  {kBPSetStartTP, "actionBPSetStartTP", "&Set", "Set Tracepoint (Start)", "tracepoint-16-start.png",
   SLOT(OnActionSetStartTriggeredTP())},
  {kBPClearStartTP, "actionBPClearStartTP", "&Clear", "&Clear Tracepoint", "breakpoint-clear-16.png",
   SLOT(OnActionClearTriggeredTP())},
  {kBPEnableStartTP, "actionBPEnableStartTP", "&Enable", "&Enable Tracepoint", "tracepoint-16.png",
   SLOT(OnActionEnableTriggeredTP())},
  {kBPDisableStartTP, "actionBPDisableStartTP", "&Disable", "&Disable Tracepoint", "tracepoint-disabled-16.png",
   SLOT(OnActionDisableTriggeredTP())},
  {kBPSetStopTP, "actionBPSetStopTP", "&Set", "Set Tracepoint (Stop)", "tracepoint-16-stop.png",
   SLOT(OnActionSetStopTriggeredTP())},
  {kBPClearStopTP, "actionBPClearStopTP", "&Clear", "&Clear Tracepoint", "breakpoint-clear-16.png",
   SLOT(OnActionClearTriggeredTP())},
  {kBPEnableStopTP, "actionBPEnableStopTP", "&Enable", "&Enable Tracepoint", "tracepoint-16.png",
   SLOT(OnActionEnableTriggeredTP())},
  {kBPDisableStopTP, "actionBPDisableStopTP", "&Disable", "&Disable Tracepoint", "tracepoint-disabled-16.png",
   SLOT(OnActionDisableTriggeredTP())},
  {kBPSetDialogTP, "actionBPSetDialogTP", "Set &Tracepoint...", "Set &Tracepoint...", "tracepoint-16-plus.png",
   SLOT(OnActionSetDialogTriggeredTP())},
  {kBPClearAllTP, "actionBPClearAllTP", "&Clear All", "&Clear All Tracepoint", "tracepoint_clearbroom.png",
   SLOT(OnActionClearAllTriggeredTP())},
};

// Clear All Breakpoints and the data breakpoint actions but Set Dialog act
// in the window and its children.
bool HasChildScope(int command)
{
  // Relies on the numeric order of the command ids: the data breakpoint commands from kBPSetWP to
  // kBPEditDialogWP must stay consecutive, with kBPSetDialogWP outside that range.
  return command == kBPClearAllBP || (command >= kBPSetWP && command <= kBPEditDialogWP) || command == kBPClearAllWP;
}

QString AddressLocationText(U32 address)
{
  return QStringLiteral("0x") + FormatHex(address, 8, false, false);
}

}  // namespace

void CBreakpointWindow::InitUi()
{
  setObjectName(QStringLiteral("BreakpointWindow"));
  resize(220, 245);
  setWindowIcon(GetIcon(QStringLiteral("breakpoint_win.png")));
  for (const BpActionInfo& info : kBpActions) {
    QAction* action = MakeFormAction(this, info.name);
    action->setIcon(GetIcon(QString::fromLatin1(info.icon)));
    // Starts disabled; UpdateActions enables what fits the current records.
    action->setEnabled(false);
    action->setShortcutContext(HasChildScope(info.command) ? Qt::WidgetWithChildrenShortcut : Qt::WindowShortcut);
  }
  // The window's own actions take over from the main window's stand-ins.
  LinkWindowActions(this);
  // Adding an action to the widget is what lets its shortcut work here, since Qt matches the
  // widget contexts against the widgets an action was added to.
  for (const BpActionInfo& info : kBpActions)
    if (QAction* action = findChild<QAction*>(QLatin1String(info.name), Qt::FindDirectChildrenOnly))
      addAction(action);
  // The first loop sets no texts, so the actions get theirs here. The lookup goes by command index
  // and therefore follows LinkWindowActions.
  UpdateActionTexts();
  if (actionWinClear) {
    actionWinClear->setText(QStringLiteral("Clear &All"));
    addAction(actionWinClear);
  }
  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());
  setContextMenuPolicy(Qt::CustomContextMenu);
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  SetColumnFlags(BPC_CHECK, 32);
  SetColumnFlags(BPC_TYPE, 1);
  SetColumnFlags(BPC_LOCATION, 2);
  SetColumnFlags(BPC_EXTRAS, 1);
  SetFlag(WF_CONFIRM_CLEAR, true);
  SetFlag(WF_CONTENTS_MODIFIABLE, true);
  SetFlag(WF_ACCEPT_DROPS, true);
  SetFlag(WF_RESIZE_COL_ON_COLLAPSE, false);
  SetFlag(WF_CLEAR_ON_HIDE, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
}

void CBreakpointWindow::InitConnections()
{
  CModelViewWindow::InitConnections();
  for (const BpActionInfo& info : kBpActions) {
    QAction* action = findChild<QAction*>(QLatin1String(info.name), Qt::FindDirectChildrenOnly);
    // With a unique connection a second call to InitConnections adds nothing; otherwise one
    // trigger would run the slot twice.
    if (action && info.slot)
      connect(action, SIGNAL(triggered()), this, info.slot, Qt::UniqueConnection);
  }
}

// Switches between the long texts and the short ones of the context menu, for example "Set
// &Breakpoint" and "&Set", according to m_shortTexts.
void CBreakpointWindow::UpdateActionTexts()
{
  for (QAction* action : findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
    const int command = GetCommandIndex(action);
    // Skips actions of other commands. They have no row in the table, so the text would stay empty
    // and blank their label. The check needs kBPSet to be the lowest and kBPClearAllTP the highest
    // of the ids.
    if (command < kBPSet || command > kBPClearAllTP)
      continue;
    QString text;
    for (const BpActionInfo& info : kBpActions)
      if (info.command == command)
        text = QString::fromLatin1(m_shortTexts ? info.shortText : info.longText);
    action->setText(text);
  }
}

// ---- States ----

void CBreakpointWindow::SetCommandShown(int command, bool visible, bool enabled)
{
  // Goes through all direct children without stopping at a match, so several actions on one
  // command change together.
  for (QAction* action : findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (GetCommandIndex(action) != command)
      continue;
    action->setVisible(visible);
    SetActionAvailable(action, enabled);
  }
}

void CBreakpointWindow::UpdateActions()
{
  // Each group looks at its own current record. When one record is set and the other two are
  // empty, only that kind's actions stay visible, apart from the dialogs and the Clear All
  // actions.
  UpdateBPActions();
  UpdateWPActions();
  UpdateTPActions();
  CModelViewWindow::UpdateActions();
}

// A breakpoint that is on shows Clear, Disable and Edit; a disabled one shows Clear, Enable and
// Edit. A mixed state offers both Enable and Disable, as either would change something. A derived
// record can be enabled, disabled and edited but neither set nor cleared.
void CBreakpointWindow::UpdateBPActions()
{
  const bool has = m_currentBP.NamesBreakpoint();
  const int s = m_currentBP.state;
  const bool d = m_currentBP.derived;
  const bool mixed = s == BP_STATE_MIXED;
  const struct {
    int command;
    bool on;
  } states[] = {
    {kBPSet, has && !d && s == BP_STATE_OFF},
    {kBPClear, has && !d && s != BP_STATE_OFF},
    {kBPEnable, has && (s == BP_STATE_DISABLED || mixed)},
    {kBPDisable, has && (s == BP_STATE_ON || mixed)},
    {kBPEditDialog, has && s != BP_STATE_OFF},
    {kBPSetDialog, true},
  };
  // Actions that do not apply are hidden as well as disabled, and the context menu leaves hidden
  // ones out.
  for (const auto& st : states)
    SetCommandShown(st.command, st.on, st.on);
  // Clear All stays visible and is only disabled while the list is empty.
  SetCommandShown(kBPClearAllBP, true, !List()->GetBreakpoints(false).isEmpty());
}

// The same scheme as for code breakpoints, but without a mixed or derived case, so Enable and
// Disable are never offered together.
void CBreakpointWindow::UpdateWPActions()
{
  const bool has = m_currentWP.Exists();
  const U32 s = m_currentWP.State;
  const struct {
    int command;
    bool on;
  } states[] = {
    {kBPSetWP, has && s == BP_STATE_OFF},
    {kBPClearWP, has && s != BP_STATE_OFF},
    {kBPEditDialogWP, has && s != BP_STATE_OFF},
    {kBPEnableWP, has && s == BP_STATE_DISABLED},
    {kBPDisableWP, has && s == BP_STATE_ON},
    {kBPSetDialogWP, true},
  };
  for (const auto& st : states)
    SetCommandShown(st.command, st.on, st.on);
  SetCommandShown(kBPClearAllWP, true, !List()->GetDataBreakpoints().isEmpty());
}

// An unset tracepoint offers both Set forms, start and stop. Once set, its operation picks the
// form: a disabled start point shows Clear and Enable of the start group only. Any operation other
// than TP_OP_START counts as stop.
void CBreakpointWindow::UpdateTPActions()
{
  const bool has = m_currentTP.Exists();
  const U32 s = m_currentTP.State;
  const bool start = m_currentTP.Operation == TP_OP_START;
  const bool set = s != BP_STATE_OFF;
  const bool disabled = s == BP_STATE_DISABLED;
  const struct {
    int command;
    bool on;
  } states[] = {
    {kBPSetStartTP, has && !set},
    {kBPSetStopTP, has && !set},
    {kBPClearStartTP, has && set && start},
    {kBPClearStopTP, has && set && !start},
    {kBPEnableStartTP, has && disabled && start},
    {kBPEnableStopTP, has && disabled && !start},
    {kBPDisableStartTP, has && set && !disabled && start},
    {kBPDisableStopTP, has && set && !disabled && !start},
    {kBPSetDialogTP, true},
  };
  for (const auto& st : states)
    SetCommandShown(st.command, st.on, st.on);
  SetCommandShown(kBPClearAllTP, true, !List()->GetTracepoints().isEmpty());
}

// ---- Code breakpoint slots ----

bool CBreakpointWindow::HasAddressArgument(int command) const
{
  // An argument of white space alone counts as none, so the command falls back to the current
  // record.
  const QStringList args = GetCommandArgs(command);
  return !args.isEmpty() && !args.first().trimmed().isEmpty();
}

// On failure the command's status text names the arguments and *address keeps its value. More than
// one argument is refused even if the first would resolve.
bool CBreakpointWindow::GetActionAddress(int command, U32* address) const
{
  const QStringList args = GetCommandArgs(command);
  // value(0) gives an empty string for an empty list, so a missing argument ends in the error
  // branch and not in an out-of-range access.
  const LocationMatch match = ReadLocation(args.value(0), LocationOrder::HexAddress);
  if (args.size() > 1 || !match.Found()) {
    SetCommandStatusText(command, "invalid parameter", args.join(QLatin1Char(',')));
    return false;
  }
  *address = static_cast<U32>(match.address);
  return true;
}

// Runs the target command on the address given as an argument. A valid first goes ahead of the
// address, as the start or stop operation does for a tracepoint; an invalid QVariant means the
// address is the only argument.
void CBreakpointWindow::RunOnAddress(int command, int target, const QVariant& first)
{
  U32 address = 0;
  if (!GetActionAddress(command, &address))
    return;
  if (first.isValid())
    PerformCommand(target, first, AddressLocationText(address));
  else
    PerformCommand(target, AddressLocationText(address));
  // The command may have changed the records, so the states are worked out again. The early return
  // above skips this because nothing ran.
  UpdateActions();
}

// An explicit address argument wins over the current record. Without one, a source breakpoint goes
// to lineTarget with its location text, and any other to addressTarget with its address as
// hexadecimal text. With neither an argument nor a current breakpoint nothing happens.
void CBreakpointWindow::RunOnCurrent(int command, int lineTarget, int addressTarget)
{
  if (HasAddressArgument(command)) {
    RunOnAddress(command, addressTarget);
    return;
  }
  if (!m_currentBP.NamesBreakpoint())
    return;
  if (m_currentBP.IsSourceBreakpoint())
    PerformCommand(lineTarget, m_currentBP.GetLocationText());
  else
    PerformCommand(addressTarget, AddressLocationText(static_cast<U32>(m_currentBP.address)));
  UpdateActions();
}

void CBreakpointWindow::OnActionSetTriggeredBP()
{
  if (!IsCommandEnabled(kBPSet, false))
    return;
  // Only a set on the current record can differ from the line that was asked for; with an address
  // argument that record plays no part.
  if (!HasAddressArgument(kBPSet) && m_currentBP.IsSourceBreakpoint())
    ReportMovedBreakpoint(m_currentBP);
  RunOnCurrent(kBPSet, kBreakSetOnSrc, kBreakSet);
}

void CBreakpointWindow::OnActionClearTriggeredBP()
{
  if (IsCommandEnabled(kBPClear, false))
    RunOnCurrent(kBPClear, kBreakClearOnSrc, kBreakClear);
}

void CBreakpointWindow::OnActionEnableTriggeredBP()
{
  RunOnCurrent(kBPEnable, kBreakEnableOnSrc, kBreakEnable);
}

void CBreakpointWindow::OnActionDisableTriggeredBP()
{
  RunOnCurrent(kBPDisable, kBreakDisableOnSrc, kBreakDisable);
}

void CBreakpointWindow::OnActionEditDialogTriggeredBP()
{
  ExecBreakpointDialog();
}

void CBreakpointWindow::OnActionClearAllTriggeredBP()
{
  PerformCommand(kBreakClearAll);
  UpdateActions();
}

void CBreakpointWindow::ReportMovedBreakpoint(const BreakpointRecord& record)
{
  const CSrcLoc requested = GetLastRequestedLocation();
  if (record.location.SameLine(requested))
    return;
  LogInfo(QStringLiteral("Cannot set breakpoint on source location ") + Quote(CSrcLoc::GetDisplayText(requested)) +
          QStringLiteral(". Setting breakpoint on next code line ") + Quote(CSrcLoc::GetDisplayText(record.location)) +
          QStringLiteral(" instead."));
}

// ---- Data breakpoint slots ----

void CBreakpointWindow::OnActionSetTriggeredWP()
{
  // The dialog works on a copy, so nothing it does to the record reaches m_currentWP directly. The
  // Set Dialog action is enabled without a current data breakpoint, so the record can be an empty
  // one.
  DataBreakpointRecord record = m_currentWP;
  ExecDataBreakpointDialog(FindMainWindow(), record, false);
}

void CBreakpointWindow::OnActionEditDialogTriggeredWP()
{
  DataBreakpointRecord record = m_currentWP;
  ExecDataBreakpointDialog(FindMainWindow(), record, true);
}

void CBreakpointWindow::RunOnCurrentDataBreakpoint(int symbolTarget, int dataTarget)
{
  if (!m_currentWP.Exists())
    return;
  // Both targets take the same arguments; a record without symbol text goes to the command that
  // works on plain data addresses.
  PerformCommandWithArgs(m_currentWP.GetSymbolText().isEmpty() ? dataTarget : symbolTarget,
                         m_currentWP.GetCommandArgs());
}

void CBreakpointWindow::OnActionClearTriggeredWP()
{
  RunOnCurrentDataBreakpoint(kBreakClearOnSymbol, kBreakClearOnData);
}

void CBreakpointWindow::OnActionEnableTriggeredWP()
{
  RunOnCurrentDataBreakpoint(kBreakEnableOnSymbol, kBreakEnableOnData);
}

void CBreakpointWindow::OnActionDisableTriggeredWP()
{
  RunOnCurrentDataBreakpoint(kBreakDisableOnSymbol, kBreakDisableOnData);
}

void CBreakpointWindow::OnActionClearAllTriggeredWP()
{
  PerformCommand(kBreakClearAllOnData);
  // Disables Clear All again once the list is empty.
  UpdateActions();
}

// ---- Tracepoint slots ----

void CBreakpointWindow::RunOnCurrentTracepoint(int command, int target, const QVariant& first)
{
  // Follows RunOnCurrent, except that a single target takes both an address and a location text.
  // The command matters only for looking up its arguments.
  if (HasAddressArgument(command)) {
    RunOnAddress(command, target, first);
    return;
  }
  if (!m_currentTP.Exists())
    return;
  if (first.isValid())
    PerformCommand(target, first, m_currentTP.GetLocationText());
  else
    PerformCommand(target, m_currentTP.GetLocationText());
  UpdateActions();
}

void CBreakpointWindow::OnActionSetStartTriggeredTP()
{
  // The operation travels as the constant's name in text form, ahead of the location.
  RunOnCurrentTracepoint(kBPSetStartTP, kTraceSetPoint, QStringLiteral("TP_OP_START"));
}

void CBreakpointWindow::OnActionSetStopTriggeredTP()
{
  RunOnCurrentTracepoint(kBPSetStopTP, kTraceSetPoint, QStringLiteral("TP_OP_STOP"));
}

namespace {

// The action that sent the signal: its command, else the start form's.
int SenderCommand(QObject* sender, int fallback)
{
  // The sender is null when the slot is called directly and not through a signal; such a call ends
  // in the fallback, as does an action without a command index.
  auto* action = qobject_cast<QAction*>(sender);
  const int command = action ? GetCommandIndex(action) : -1;
  return command >= 0 ? command : fallback;
}

}  // namespace

void CBreakpointWindow::OnActionClearTriggeredTP()
{
  // Arguments are stored per command, so the stop action has to look under kBPClearStopTP and not
  // under the start form. sender() is valid only while the slot runs, which is why it is read
  // here.
  RunOnCurrentTracepoint(SenderCommand(sender(), kBPClearStartTP), kTraceClearPoint);
}

void CBreakpointWindow::OnActionEnableTriggeredTP()
{
  RunOnCurrentTracepoint(SenderCommand(sender(), kBPEnableStartTP), kTraceEnablePoint);
}

void CBreakpointWindow::OnActionDisableTriggeredTP()
{
  RunOnCurrentTracepoint(SenderCommand(sender(), kBPDisableStartTP), kTraceDisablePoint);
}

void CBreakpointWindow::OnActionSetDialogTriggeredTP()
{
  ExecTracepointDialog(FindMainWindow());
}

void CBreakpointWindow::OnActionClearAllTriggeredTP()
{
  PerformCommand(kTraceClearAllPoints);
}

// ---- Menus and drops ----

void CBreakpointWindow::OnContextMenuRequested(QPoint pos)
{
  QTreeView* view = GetView();
  // A right click acts on the row under it, focus or not.
  if (view && view->currentIndex().isValid()) {
    BreakpointRecord bp;
    DataBreakpointRecord wp;
    TracepointRecord tp;
    // The result says which of the three records was filled in. The other two are reset, so that
    // UpdateActions hides their actions and the menu shows those of one kind only.
    switch (RecordOfRow(view->currentIndex(), &bp, &wp, &tp)) {
    case 1:
      m_currentBP = bp;
      m_currentWP = DataBreakpointRecord();
      m_currentTP = TracepointRecord();
      break;
    case 2:
      m_currentBP = BreakpointRecord();
      m_currentWP = wp;
      m_currentTP = TracepointRecord();
      break;
    case 3:
      m_currentBP = BreakpointRecord();
      m_currentWP = DataBreakpointRecord();
      m_currentTP = tp;
      break;
    // A row without a record of its own leaves the current records as they were.
    default:
      break;
    }
  }
  // Set before UpdateActionTexts, which reads it. UpdateActions then has to run before the menu is
  // filled, because add below takes visible actions only.
  m_shortTexts = true;
  UpdateActionTexts();
  UpdateActions();
  CPopupMenu::InitIcons();
  // The menu only refers to the actions, which belong to the window, so deleting it at the end
  // leaves them alive.
  auto* menu = new CPopupMenu(this);
  const auto add = [menu, this](int command) {
    for (QAction* action : findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
      if (GetCommandIndex(action) == command && action->isVisible())
        menu->addAction(action);
  };
  // Commands on a record and the two view commands need a row; on an empty list the menu starts
  // with the dialogs.
  if (view && view->currentIndex().isValid()) {
    // Lists the commands of all three kinds in menu order and leaves the choice to the visibility
    // set by UpdateActions.
    for (int command : {kBPSet, kBPClear, kBPEnable, kBPDisable, kBPEditDialog, kBPClearWP, kBPEnableWP,
                        kBPDisableWP, kBPEditDialogWP, kBPSetStartTP, kBPClearStartTP, kBPEnableStartTP,
                        kBPDisableStartTP, kBPSetStopTP, kBPClearStopTP, kBPEnableStopTP, kBPDisableStopTP})
      add(command);
    AddSeparator(menu, QString());
    for (int command : {kViewSource, kViewDisassembly})
      if (QAction* action = GetCommandAction(command))
        if (action->isVisible())
          menu->addAction(action);
  }
  AddSeparator(menu, QString());
  // UpdateTPActions and its two siblings keep these visible in every state, so a new point can be
  // set from an empty window too.
  for (int command : {kBPSetDialog, kBPSetDialogWP, kBPSetDialogTP})
    add(command);
  if (actionWinClear)
    menu->addAction(actionWinClear);
  if (!GetPrefValue(PREF_FILTER_BARS_DISABLED)) {
    if (!menu->isEmpty())
      AddSeparator(menu, QString());
    if (actionToggleFilterBar)
      menu->addAction(actionToggleFilterBar);
  }
  if (!menu->isEmpty()) {
    QWidget* anchor = view ? view->viewport() : static_cast<QWidget*>(this);
    // pos is in window coordinates, so it is mapped to the viewport first and from there to the
    // screen. mapFrom requires the viewport to be a descendant of this window.
    menu->Exec(anchor->mapToGlobal(view ? view->viewport()->mapFrom(this, pos) : pos));
  }
  delete menu;
}

void CBreakpointWindow::OnHeaderContextMenuRequested(QPoint pos)
{
  // With rows present the base class's header menu applies. An empty window offers the three
  // dialogs instead, at the cursor's position and not at pos.
  if (!IsEmpty()) {
    CModelViewWindow::OnHeaderContextMenuRequested(pos);
    return;
  }
  CPopupMenu::InitIcons();
  CPopupMenu menu(QCursor::pos());
  for (int command : {kBPSetDialog, kBPSetDialogWP, kBPSetDialogTP})
    for (QAction* action : findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
      if (GetCommandIndex(action) == command)
        menu.addAction(action);
  menu.Exec(QCursor::pos());
}

void CBreakpointWindow::OnDragDrop(QDropEvent* event)
{
  QTreeView* view = GetView();
  if (!event || !event->mimeData() || !event->mimeData()->hasText())
    return;
  // Drops are taken only while the view's mode allows them. This and the other early returns leave
  // the event unaccepted, so the drag source sees no drop.
  if (view && view->dragDropMode() != QAbstractItemView::DropOnly &&
      view->dragDropMode() != QAbstractItemView::DragDrop)
    return;
  const QString text = event->mimeData()->text().trimmed();
  if (text.isEmpty())
    return;
  // A variable gets a data breakpoint on any access; anything else a code
  // breakpoint on the location.
  const CSymbol symbol = EvaluateExpression(text, CSrcLoc());
  // A non-zero handle means the text evaluated to a symbol from the program. Text such as
  // "main.c:42" that yields none is passed on unchanged as a source location.
  if (symbol.GetHandle()) {
    // Arguments are stored per command and have to be in place before the trigger that uses them.
    SetCommandArgs(kBreakSetOnSymbol, text, QString::fromLatin1(AccessTypeToString(AT_READ_WRITE)),
                   QString::fromLatin1(AccessWidthToString(AW_ANY)));
    TriggerCommand(kBreakSetOnSymbol);
  } else {
    SetCommandArgs(kBreakSetOnSrc, text);
    TriggerCommand(kBreakSetOnSrc);
  }
  // Reached on both paths, whether or not the triggered command managed to set a breakpoint.
  event->acceptProposedAction();
}
