#include "ui/breakpoints/BreakpointWindow.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/NumberText.h"
#include "core/SettingsStore.h"
#include "core/ui/Icons.h"
#include "symbols/store/ElfApi.h"
#include "symbols/store/StoreLock.h"
#include "ui/breakpoints/BreakpointsDataModel.h"
#include "ui/framework/ItemDelegate.h"
#include "ui/framework/TreeView.h"
#include "ui/framework/WindowRegistry.h"
#include "values/LocationReader.h"

#include <QAction>
#include <QHeaderView>
#include <QIcon>

#include <algorithm>

namespace {

constexpr int kMaxCodeLinesAhead = 1000;

// The window's 24 actions, one per window command. The landed nine keep
// their slots; the others are linked and wait for theirs.
struct BpActionInfo {
  int command;
  const char* name;
  const char* text;
  const char* icon;
  const char* slot;
};

const BpActionInfo kBpActions[] = {
  {kBPSet, "actionBPSet", "Set &Breakpoint", "breakpoint-16.png", SLOT(OnActionSetTriggeredBP())},
  {kBPClear, "actionBPClear", "&Clear Breakpoint", "breakpoint-clear-16.png", SLOT(OnActionClearTriggeredBP())},
  {kBPEnable, "actionBPEnable", "&Enable Breakpoint", "breakpoint-16.png", SLOT(OnActionEnableTriggeredBP())},
  {kBPDisable, "actionBPDisable", "&Disable Breakpoint", "breakpoint-clear.png", SLOT(OnActionDisableTriggeredBP())},
  {kBPEditDialog, "actionBPEditDialog", "&Edit Breakpoint...", "breakpoint-edit.png", nullptr},
  {kBPSetDialog, "actionBPSetDialog", "Set &Breakpoint...", "breakpoint-16-plus-saturate.png", nullptr},
  {kBPClearAllBP, "actionBPClearAllBP", "&Clear All Breakpoints", "breakpoint_clearbroom.png", nullptr},
  {kBPSetWP, "actionBPSetWP", "&Set Data Breakpoint", "watchpoint-16.png", nullptr},
  {kBPClearWP, "actionBPClearWP", "&Clear Data Breakpoint", "breakpoint-clear-16.png", nullptr},
  {kBPEnableWP, "actionBPEnableWP", "&Enable Data Breakpoint", "watchpoint-16.png", nullptr},
  {kBPDisableWP, "actionBPDisableWP", "&Disable Data Breakpoint", "watchpoint-disabled-16.png", nullptr},
  {kBPEditDialogWP, "actionBPEditDialogWP", "&Edit Data Breakpoint...", "wp-edit.png", nullptr},
  {kBPSetDialogWP, "actionBPSetDialogWP", "Set &Data Breakpoint...", "watchpoint-add.png", nullptr},
  {kBPClearAllWP, "actionBPClearAllWP", "&Clear All Data Breakpoints", "watchpoint_clearbroom.png", nullptr},
  {kBPSetStartTP, "actionBPSetStartTP", "Set Tracepoint (Start)", "tracepoint-16-start.png",
   SLOT(OnActionSetStartTriggeredTP())},
  {kBPClearStartTP, "actionBPClearStartTP", "&Clear Tracepoint", "breakpoint-clear-16.png",
   SLOT(OnActionClearStartTriggeredTP())},
  {kBPEnableStartTP, "actionBPEnableStartTP", "&Enable Tracepoint", "tracepoint-16.png", nullptr},
  {kBPDisableStartTP, "actionBPDisableStartTP", "&Disable Tracepoint", "tracepoint-disabled-16.png", nullptr},
  {kBPSetStopTP, "actionBPSetStopTP", "Set Tracepoint (Stop)", "tracepoint-16-stop.png",
   SLOT(OnActionSetStopTriggeredTP())},
  {kBPClearStopTP, "actionBPClearStopTP", "&Clear Tracepoint", "breakpoint-clear-16.png",
   SLOT(OnActionClearStopTriggeredTP())},
  {kBPEnableStopTP, "actionBPEnableStopTP", "&Enable Tracepoint", "tracepoint-16.png", nullptr},
  {kBPDisableStopTP, "actionBPDisableStopTP", "&Disable Tracepoint", "tracepoint-disabled-16.png", nullptr},
  {kBPSetDialogTP, "actionBPSetDialogTP", "Set &Tracepoint...", "tracepoint-16-plus.png", nullptr},
  {kBPClearAllTP, "actionBPClearAllTP", "&Clear All Tracepoint", "tracepoint_clearbroom.png", nullptr},
};

// Clear All Breakpoints and the data breakpoint actions but Set Dialog act
// in the window and its children.
bool HasChildScope(int command)
{
  return command == kBPClearAllBP || (command >= kBPSetWP && command <= kBPEditDialogWP) || command == kBPClearAllWP;
}

QString AddressLocationText(U32 address)
{
  return QStringLiteral("0x") + FormatHex(address, 8, false, false);
}

QStringList SettingsGroups(const QObject* window)
{
  return {QStringLiteral("AppData"), window->objectName()};
}

}  // namespace

CBreakpointWindow* CBreakpointWindow::Instance(QWidget* parent)
{
  return CWindowRegistry::Instance<CBreakpointWindow>(parent, [](QWidget* p) { return new CBreakpointWindow(p); });
}

bool CBreakpointWindow::Exists()
{
  return CWindowRegistry::Exists<CBreakpointWindow>();
}

CBreakpointWindow::CBreakpointWindow(QWidget* parent, U32)
    : CModelViewWindow(parent, QStringLiteral("Break & Tracepoints"))
{
  auto* view = new CTreeView(this, false);
  setCentralWidget(view);
  SetView(view, false);
  m_model = new CBreakpointsDataModel(this);
  SetModel(m_model);
  InitUi();
  InitConnections();
  LoadDialogInput();
  UpdateActions();
}

void CBreakpointWindow::InitUi()
{
  setObjectName(QStringLiteral("BreakpointWindow"));
  resize(220, 245);
  setWindowIcon(GetIcon(QStringLiteral("breakpoint_win.png")));
  for (const BpActionInfo& info : kBpActions) {
    QAction* action = MakeFormAction(this, info.name);
    action->setIcon(GetIcon(QString::fromLatin1(info.icon)));
    action->setText(tr(info.text));
    action->setEnabled(false);
    action->setShortcutContext(HasChildScope(info.command) ? Qt::WidgetWithChildrenShortcut : Qt::WindowShortcut);
  }
  // The window's own actions take over from the main window's stand-ins.
  LinkWindowActions(this);
  for (const BpActionInfo& info : kBpActions)
    if (QAction* action = findChild<QAction*>(QLatin1String(info.name), Qt::FindDirectChildrenOnly))
      addAction(action);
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
    if (action && info.slot)
      connect(action, SIGNAL(triggered()), this, info.slot, Qt::UniqueConnection);
  }
}

CBreakpointWindow::~CBreakpointWindow()
{
  SaveDialogInput();
  CWindowRegistry::Leave(this);
}

void CBreakpointWindow::LoadDialogInput()
{
  m_lastDialogInput = GetSetting(SettingsGroups(this), QStringLiteral("LastDialogInput"), QString()).toString();
}

void CBreakpointWindow::SaveDialogInput() const
{
  SetSetting(SettingsGroups(this), QStringLiteral("LastDialogInput"), m_lastDialogInput);
}

// ---- CWindow ----

void CBreakpointWindow::Clear()
{
  ClearAllBreakpointsAsync();
  ClearAllDataBreakpointsAsync();
  ClearAllTracepointsAsync();
}

QString CBreakpointWindow::GetClearAllPostfix() const
{
  if (m_currentBP.NamesBreakpoint())
    return QStringLiteral("Breakpoints");
  if (m_currentWP.Exists())
    return QStringLiteral("Data Breakpoints");
  if (m_currentTP.Exists())
    return QStringLiteral("Tracepoints");
  return QString();
}

QString CBreakpointWindow::GetEmptyWindowText(DEBUG_STATES) const
{
  return QStringLiteral("No breakpoints set");
}

bool CBreakpointWindow::IsFlat() const
{
  return m_model ? m_model->IsFlat() : false;
}

// ---- Queries ----

BreakpointRecord CBreakpointWindow::GetBreakpoint(U64 address) const
{
  return m_model ? m_model->GetBreakpoint(address) : BreakpointRecord();
}

BreakpointRecord CBreakpointWindow::GetBreakpoint(const CSrcLoc& location) const
{
  return m_model ? m_model->GetBreakpoint(location) : BreakpointRecord();
}

BreakpointRecord CBreakpointWindow::GetBreakpoint(const QString& text) const
{
  return m_model ? m_model->GetBreakpoint(text) : BreakpointRecord();
}

QList<BreakpointRecord> CBreakpointWindow::GetBreakpoints(bool withoutDerived) const
{
  QList<BreakpointRecord> records = m_model ? m_model->GetBreakpoints() : QList<BreakpointRecord>();
  if (withoutDerived)
    records.erase(std::remove_if(records.begin(), records.end(), [](const BreakpointRecord& r) { return r.derived; }),
                  records.end());
  return records;
}

bool CBreakpointWindow::HasBreakpointsInFile(const CSrcLoc& location) const
{
  if (!m_model || !location.IsUsable())
    return false;
  for (const BreakpointRecord& r : m_model->GetBreakpoints()) {
    if (r.derived || r.address > 0xFFFFFFFFull || r.IsSourceBreakpoint())
      continue;
    for (const CSrcLoc& loc : ElfApi::GetSrcLocsAtAddr(static_cast<U32>(r.address)))
      if (loc.SameLine(location))
        return true;
  }
  return false;
}

CSrcLoc CBreakpointWindow::GetNextCodeLoc(const CSrcLoc& location) const
{
  if (!location.IsUsable())
    return CSrcLoc();
  if (m_hooks.isDocumentModified && m_hooks.isDocumentModified(CSrcLoc::GetFilePath(location)))
    return location;
  if (ElfApi::LineHasCode(location))
    return location;
  for (int n = 1; n <= kMaxCodeLinesAhead; ++n) {
    const CSrcLoc line(location.file, location.line + n);
    if (!ElfApi::LineHasCode(line))
      continue;
    const I64 address = ElfApi::GetAddrOfSrcLoc(line);
    if (address < 0)
      return line;
    const CSrcLoc last = ElfApi::GetLastSrcLoc(static_cast<U32>(address));
    return last.IsUsable() ? last : line;
  }
  return CSrcLoc();
}

bool CBreakpointWindow::IsBreakpointSetOnSrc(const CSrcLoc& location, BP_STATES state, BP_TYPES type) const
{
  const BreakpointRecord r = GetBreakpoint(location);
  return r.state == state && r.actualType == type;
}

bool CBreakpointWindow::IsBreakpointSetOnAddr(U64 address, BP_STATES state, BP_TYPES type) const
{
  const BreakpointRecord r = GetBreakpoint(address);
  return r.state == state && r.actualType == type;
}

QList<DataBreakpointRecord> CBreakpointWindow::GetAllDataBreakpoints() const
{
  return m_model ? m_model->GetDataBreakpoints() : QList<DataBreakpointRecord>();
}

QList<DataBreakpointRecord> CBreakpointWindow::GetDataBreakpointsAt(U64 address) const
{
  return m_model ? m_model->GetDataBreakpointsAt(address) : QList<DataBreakpointRecord>();
}

QList<DataBreakpointRecord> CBreakpointWindow::GetDataBreakpoints(const QStringList& args) const
{
  return m_model ? m_model->GetDataBreakpoints(args) : QList<DataBreakpointRecord>();
}

QList<TracepointRecord> CBreakpointWindow::GetTracepoints() const
{
  return m_model ? m_model->GetTracepoints() : QList<TracepointRecord>();
}

TracepointRecord CBreakpointWindow::GetTracepoint(const QString& location) const
{
  return m_model ? m_model->GetTracepoint(location) : TracepointRecord();
}

TracepointRecord CBreakpointWindow::GetTracepoint(U64 address) const
{
  return m_model ? m_model->GetTracepoint(address) : TracepointRecord();
}

TracepointRecord CBreakpointWindow::FindTracepoint(const CSrcLoc& location) const
{
  return m_model ? m_model->FindTracepoint(location) : TracepointRecord();
}

bool CBreakpointWindow::ResolveLocationAddress(const QString& text, U64* address)
{
  const LocationMatch match = ReadLocation(text, LocationOrder::CodeAddress);
  if (match.Found())
    *address = match.address;
  return match.Found();
}

// ---- Changes ----

void CBreakpointWindow::EditBreakpoint(const BreakpointRecord& record)
{
  if (m_model)
    m_model->EditBreakpoint(record);
  Refresh();
}

void CBreakpointWindow::Refresh()
{
  if (!m_model)
    return;
  BackupState(0);
  const int rowsBefore = m_model->rowCount();
  m_model->Update();
  RefreshSelection();
  emit ContentChanged();
  RestoreState(0, 0);
  // A new row's type and location are shown whole; the extras column takes
  // what is left.
  QWidget* content = centralWidget();
  if (m_model->rowCount() > rowsBefore && content && content->isVisible()) {
    ResizeColumn(BPC_TYPE, true, 0);
    ResizeColumn(BPC_LOCATION, true, 0);
  }
  UpdateActions();
}

void CBreakpointWindow::RefreshSelection()
{
  if (m_currentBP.IsSourceBreakpoint() || m_currentBP.address != ~0ull) {
    const BreakpointRecord found =
        m_currentBP.IsSourceBreakpoint() ? GetBreakpoint(m_currentBP.location) : GetBreakpoint(m_currentBP.address);
    if (found.NamesBreakpoint())
      m_currentBP = found;
    else
      m_currentBP.state = BP_STATE_OFF;
  }
  if (m_currentWP.Exists()) {
    const QList<DataBreakpointRecord> at = GetDataBreakpointsAt(m_currentWP.Addr);
    if (!at.isEmpty() && at.first().Exists())
      m_currentWP = at.first();
    else
      m_currentWP.State = BP_STATE_OFF;
  }
  if (m_currentTP.Exists()) {
    const TracepointRecord found = GetTracepoint(m_currentTP.Addr);
    if (found.Exists())
      m_currentTP = found;
    else
      m_currentTP.State = BP_STATE_OFF;
  }
}

// ---- Device events ----

void CBreakpointWindow::OnDeviceConnectDone(CONNECT_MODES mode)
{
  CModelViewWindow::OnDeviceConnectDone(mode);
  // The type part of the extras follows the connection.
  Refresh();
}

void CBreakpointWindow::OnDeviceDisconnectDone()
{
  CModelViewWindow::OnDeviceDisconnectDone();
  Refresh();
}

void CBreakpointWindow::OnDeviceBPStateChanged()
{
  Refresh();
}

void CBreakpointWindow::OnDeviceWPStateChanged()
{
  Refresh();
}

void CBreakpointWindow::OnDeviceTPStateChanged()
{
  Refresh();
}

// ---- The selection and the actions ----

void CBreakpointWindow::OnInstSelected(I64 addr)
{
  m_selectedAddr = addr >= 0 && addr <= 0xFFFFFFFFll ? addr : -1;
  m_selectedLoc = CSrcLoc();
  if (m_selectedAddr >= 0) {
    m_currentBP = GetBreakpoint(U64(m_selectedAddr));
    if (!m_currentBP.NamesBreakpoint())
      m_currentBP = BreakpointRecord(static_cast<U32>(m_selectedAddr), BP_STATE_OFF, BP_TYPE_ANY);
  }
  UpdateActions();
}

void CBreakpointWindow::OnSrcLocSelected(CSrcLoc location, int)
{
  m_selectedLoc = location.IsUsable() ? location : CSrcLoc();
  m_selectedAddr = -1;
  if (m_selectedLoc.IsUsable()) {
    m_currentBP = GetBreakpoint(m_selectedLoc);
    if (!m_currentBP.NamesBreakpoint())
      m_currentBP = BreakpointRecord(m_selectedLoc);
  }
  UpdateActions();
}

void CBreakpointWindow::UpdateActions()
{
  const bool onLine = m_selectedLoc.IsUsable();
  const bool has = m_selectedAddr >= 0 || onLine;
  BreakpointRecord bp;
  TracepointRecord tp;
  if (onLine) {
    bp = GetBreakpoint(m_selectedLoc);
    tp = FindTracepoint(m_selectedLoc);
  } else if (has) {
    bp = GetBreakpoint(U64(m_selectedAddr));
    tp = GetTracepoint(U64(m_selectedAddr));
  }
  const int s = bp.state;
  const bool d = bp.derived;
  const bool mixed = s == BP_STATE_MIXED;
  const bool start = !tp.IsStop();
  const struct {
    int command;
    bool on;
  } states[] = {
    {kBPSet, has && !d && s == BP_STATE_OFF},
    {kBPClear, has && !d && s != BP_STATE_OFF},
    {kBPEnable, has && (s == BP_STATE_DISABLED || mixed)},
    {kBPDisable, has && (s == BP_STATE_ON || mixed)},
    {kBPEditDialog, has && s != BP_STATE_OFF},
    {kBPSetStartTP, has && tp.State == BP_STATE_OFF},
    {kBPSetStopTP, has && tp.State == BP_STATE_OFF},
    {kBPClearStartTP, has && tp.State != BP_STATE_OFF && start},
    {kBPClearStopTP, has && tp.State != BP_STATE_OFF && !start},
  };
  for (const auto& st : states) {
    for (QAction* action : findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (GetCommandIndex(action) != st.command)
        continue;
      action->setVisible(st.on);
      SetActionAvailable(action, st.on);
    }
  }
  CModelViewWindow::UpdateActions();
}

bool CBreakpointWindow::GetActionAddress(int command, U32* address) const
{
  const QStringList args = GetCommandArgs(command);
  if (args.isEmpty() || args.first().trimmed().isEmpty()) {
    if (m_selectedLoc.IsUsable()) {
      // A line's tracepoint goes on its first address.
      const I64 first = ElfApi::GetAddrOfSrcLoc(m_selectedLoc);
      if (first < 0 || first > 0xFFFFFFFFll)
        return false;
      *address = static_cast<U32>(first);
      return true;
    }
    if (m_selectedAddr < 0)
      return false;
    *address = static_cast<U32>(m_selectedAddr);
    return true;
  }
  const LocationMatch match = ReadLocation(args.first(), LocationOrder::HexAddress);
  if (args.size() > 1 || !match.Found()) {
    SetCommandStatusText(command, "invalid parameter", args.join(QLatin1Char(',')));
    return false;
  }
  *address = static_cast<U32>(match.address);
  return true;
}

void CBreakpointWindow::RunOnAddress(int command, int target, const QVariant& first)
{
  U32 address = 0;
  if (!GetActionAddress(command, &address))
    return;
  if (first.isValid())
    PerformCommand(target, first, AddressLocationText(address));
  else
    PerformCommand(target, AddressLocationText(address));
  UpdateActions();
}

// A selected line without an address argument: the source-line command,
// which works on all of the line's addresses.
void CBreakpointWindow::RunOnLine(int target)
{
  PerformCommand(target, CSrcLoc::ToString(m_selectedLoc));
  UpdateActions();
}

void CBreakpointWindow::RunOnLineOrAddress(int command, int lineTarget, int addressTarget)
{
  if (m_selectedLoc.IsUsable() && GetCommandArgs(command).value(0).trimmed().isEmpty())
    RunOnLine(lineTarget);
  else
    RunOnAddress(command, addressTarget);
}

void CBreakpointWindow::OnActionSetTriggeredBP()
{
  RunOnLineOrAddress(kBPSet, kBreakSetOnSrc, kBreakSet);
}

void CBreakpointWindow::OnActionClearTriggeredBP()
{
  RunOnLineOrAddress(kBPClear, kBreakClearOnSrc, kBreakClear);
}

void CBreakpointWindow::OnActionEnableTriggeredBP()
{
  RunOnLineOrAddress(kBPEnable, kBreakEnableOnSrc, kBreakEnable);
}

void CBreakpointWindow::OnActionDisableTriggeredBP()
{
  RunOnLineOrAddress(kBPDisable, kBreakDisableOnSrc, kBreakDisable);
}

void CBreakpointWindow::OnActionSetStartTriggeredTP()
{
  RunOnAddress(kBPSetStartTP, kTraceSetPoint, QStringLiteral("TP_OP_START"));
}

void CBreakpointWindow::OnActionSetStopTriggeredTP()
{
  RunOnAddress(kBPSetStopTP, kTraceSetPoint, QStringLiteral("TP_OP_STOP"));
}

void CBreakpointWindow::OnActionClearStartTriggeredTP()
{
  RunOnAddress(kBPClearStartTP, kTraceClearPoint);
}

void CBreakpointWindow::OnActionClearStopTriggeredTP()
{
  RunOnAddress(kBPClearStopTP, kTraceClearPoint);
}
