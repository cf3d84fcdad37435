#include "ui/breakpoints/BreakpointWindow.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/ui/Icons.h"
#include "symbols/store/ElfApi.h"
#include "ui/framework/WindowRegistry.h"
#include "values/LocationReader.h"

#include <QAction>
#include <QIcon>

#include <algorithm>

CBreakpointWindow* CBreakpointWindow::Instance(QWidget* parent)
{
  return CWindowRegistry::Instance<CBreakpointWindow>(parent, [](QWidget* p) { return new CBreakpointWindow(p); });
}

bool CBreakpointWindow::Exists()
{
  return CWindowRegistry::Exists<CBreakpointWindow>();
}

namespace {
// The actions the code windows call on an address, with the texts and
// icons of their menu entries.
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
  {kBPSetStartTP, "actionBPSetStartTP", "Set Tracepoint (Start)", "tracepoint-16-start.png",
   SLOT(OnActionSetStartTriggeredTP())},
  {kBPClearStartTP, "actionBPClearStartTP", "&Clear Tracepoint", "breakpoint-clear-16.png",
   SLOT(OnActionClearStartTriggeredTP())},
  {kBPSetStopTP, "actionBPSetStopTP", "Set Tracepoint (Stop)", "tracepoint-16-stop.png",
   SLOT(OnActionSetStopTriggeredTP())},
  {kBPClearStopTP, "actionBPClearStopTP", "&Clear Tracepoint", "breakpoint-clear-16.png",
   SLOT(OnActionClearStopTriggeredTP())},
};

QString AddressLocationText(U32 address)
{
  return QStringLiteral("0x") + QString::number(address, 16).toUpper().rightJustified(8, QLatin1Char('0'));
}

}  // namespace

CBreakpointWindow::CBreakpointWindow(QWidget* parent) : CWindow(parent, QStringLiteral("Break & Tracepoints"))
{
  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());
  CreateActions();
}

void CBreakpointWindow::CreateActions()
{
  for (const BpActionInfo& info : kBpActions) {
    auto* action = new QAction(GetIcon(QString::fromLatin1(info.icon)), tr(info.text), this);
    action->setObjectName(info.name);
    action->setShortcutContext(Qt::WindowShortcut);
    action->setEnabled(false);
    if (info.slot)
      connect(action, SIGNAL(triggered()), this, info.slot);
  }
  // The window's own actions take over from the main window's stand-ins.
  LinkWindowActions(this);
  UpdateActions();
}

CBreakpointWindow::~CBreakpointWindow()
{
  CWindowRegistry::Leave(this);
}

void CBreakpointWindow::SetBreakpointList(BreakpointList* list)
{
  if (m_list)
    disconnect(m_list, nullptr, this, nullptr);
  m_list = list;
  if (m_list)
    connect(m_list, &BreakpointList::Changed, this, &CBreakpointWindow::OnListChanged);
  UpdateActions();
}

void CBreakpointWindow::OnListChanged()
{
  Repaint();
  UpdateActions();
}

// ---- The list's operations ----

BreakpointRecord CBreakpointWindow::GetBreakpoint(U64 address) const
{
  return m_list ? m_list->GetBreakpoint(address) : BreakpointRecord();
}

BreakpointRecord CBreakpointWindow::GetBreakpoint(const CSrcLoc& location) const
{
  return m_list ? m_list->GetBreakpoint(location) : BreakpointRecord();
}

BreakpointRecord CBreakpointWindow::GetBreakpoint(const QString& text) const
{
  return m_list ? m_list->GetBreakpoint(text) : BreakpointRecord();
}

bool CBreakpointWindow::HasBreakpointOnAddr(U64 address, BP_STATES state, BP_TYPES type) const
{
  return m_list && m_list->HasBreakpointOnAddr(address, state, type);
}

bool CBreakpointWindow::HasBreakpointOnSrc(const CSrcLoc& location, BP_STATES state, BP_TYPES type) const
{
  return m_list && m_list->HasBreakpointOnSrc(location, state, type);
}

CSrcLoc CBreakpointWindow::GetNextCodeLoc(const CSrcLoc& location) const
{
  return m_list ? m_list->GetNextCodeLoc(location) : CSrcLoc();
}

void CBreakpointWindow::SetBreakpointsOnSrcLoc(const CSrcLoc& location, BP_STATES state, BP_TYPES type)
{
  if (m_list)
    m_list->SetBreakpointsOnSrcLoc(location, state, type);
}

void CBreakpointWindow::ClearBreakpointsOnSrcLoc(const CSrcLoc& location)
{
  if (m_list)
    m_list->ClearBreakpointsOnSrcLoc(location);
}

void CBreakpointWindow::SetBreakpointAsync(U32 address, BP_STATES state, BP_TYPES type)
{
  BreakpointList::SetBreakpointAsync(address, state, type);
}

void CBreakpointWindow::ClearAllBreakpointsAsync()
{
  if (m_list)
    m_list->ClearAllBreakpointsAsync();
}

void CBreakpointWindow::EditBreakpoint(const BreakpointRecord& record)
{
  if (m_list)
    m_list->EditBreakpoint(record);
  else
    Repaint();
}

QList<DataBreakpointRecord> CBreakpointWindow::GetDataBreakpoints(const QStringList& args) const
{
  return m_list ? m_list->GetDataBreakpoints(args) : QList<DataBreakpointRecord>();
}

void CBreakpointWindow::SetDataBreakpointsAsync(const QList<DataBreakpointRecord>& records)
{
  BreakpointList::SetDataBreakpointsAsync(records);
}

void CBreakpointWindow::ClearDataBreakpointsAsync(const QList<DataBreakpointRecord>& records)
{
  BreakpointList::ClearDataBreakpointsAsync(records);
}

bool CBreakpointWindow::ResolveLocationAddress(const QString& text, U64* address)
{
  return BreakpointList::ResolveLocationAddress(text, address);
}

TracepointRecord CBreakpointWindow::GetTracepoint(const QString& location) const
{
  return m_list ? m_list->GetTracepoint(location) : TracepointRecord();
}

void CBreakpointWindow::SetTracepointsAsync(const QList<TracepointRecord>& records)
{
  BreakpointList::SetTracepointsAsync(records);
}

void CBreakpointWindow::ClearTracepointsAsync(const QList<TracepointRecord>& records)
{
  BreakpointList::ClearTracepointsAsync(records);
}

void CBreakpointWindow::ClearAllTracepointsAsync()
{
  BreakpointList::ClearAllTracepointsAsync();
}

void CBreakpointWindow::OnBPTypeChanged(int type)
{
  if (m_list)
    m_list->OnBPTypeChanged(type);
}

void CBreakpointWindow::OnSourceEdited(const CSrcLoc& edited, int delta)
{
  if (m_list)
    m_list->OnSourceEdited(edited, delta);
}

QList<BreakpointRecord> CBreakpointWindow::GetRecords() const
{
  return m_list ? m_list->GetRecords() : QList<BreakpointRecord>();
}

QList<BreakpointRecord> CBreakpointWindow::GetBreakpoints(bool withoutDerived) const
{
  QList<BreakpointRecord> records = GetRecords();
  if (withoutDerived)
    records.erase(std::remove_if(records.begin(), records.end(), [](const BreakpointRecord& r) { return r.derived; }),
                  records.end());
  return records;
}

QList<TracepointRecord> CBreakpointWindow::GetTracepoints() const
{
  return m_list ? m_list->GetTracepoints() : QList<TracepointRecord>();
}

TracepointRecord CBreakpointWindow::GetTracepoint(U64 address) const
{
  return m_list ? m_list->GetTracepoint(address) : TracepointRecord();
}

TracepointRecord CBreakpointWindow::FindTracepoint(const CSrcLoc& location) const
{
  return m_list ? m_list->FindTracepoint(location) : TracepointRecord();
}

bool CBreakpointWindow::HasBreakpointsInFile(const CSrcLoc& location) const
{
  return m_list && m_list->HasBreakpointsInFile(location);
}

void CBreakpointWindow::OnBreakpointHit(U32 pc)
{
  if (GetBreakpoint(U64(pc)).address == ~0ull)
    return;
  // A breakpoint's script function runs through the main window once it exists.
  Repaint();
}

// ---- The selection and the actions ----

void CBreakpointWindow::OnInstSelected(I64 addr)
{
  m_selectedAddr = addr >= 0 && addr <= 0xFFFFFFFFll ? addr : -1;
  m_selectedLoc = CSrcLoc();
  UpdateActions();
}

void CBreakpointWindow::OnSrcLocSelected(CSrcLoc location, int)
{
  m_selectedLoc = location.IsUsable() ? location : CSrcLoc();
  m_selectedAddr = -1;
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
  const bool start = tp.operation == TP_OP_START;
  const struct {
    int command;
    bool on;
  } states[] = {
    {kBPSet, has && !d && s == BP_STATE_OFF},
    {kBPClear, has && !d && s != BP_STATE_OFF},
    {kBPEnable, has && (s == BP_STATE_DISABLED || mixed)},
    {kBPDisable, has && (s == BP_STATE_ON || mixed)},
    {kBPEditDialog, has && s != BP_STATE_OFF},
    {kBPSetStartTP, has && tp.state == BP_STATE_OFF},
    {kBPSetStopTP, has && tp.state == BP_STATE_OFF},
    {kBPClearStartTP, has && tp.state != BP_STATE_OFF && start},
    {kBPClearStopTP, has && tp.state != BP_STATE_OFF && !start},
  };
  for (const auto& st : states) {
    for (QAction* action : findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (GetCommandIndex(action) != st.command)
        continue;
      action->setVisible(st.on);
      SetActionAvailable(action, st.on);
    }
  }
  CWindow::UpdateActions();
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

// A selected line without an address argument: the line's command, else
// the address command.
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
