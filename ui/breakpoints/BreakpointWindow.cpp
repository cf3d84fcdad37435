/*
 * Binds the breakpoint window to a breakpoint list and keeps its rows, current records and actions
 * in step with it. The list is either handed in or owned by the window, and List() decides which
 * one answers. Requests to clear, refresh or follow a program file go to the list; its Changed
 * signal leads back to OnListChanged, which updates the model first, then the current records,
 * then the actions. The constructor binds a list before the model exists, so the code on that path
 * checks for a missing model.
 */
#include "ui/breakpoints/BreakpointWindow.h"

#include "commands/Project.h"
#include "core/SettingsStore.h"
#include "ui/breakpoints/BreakpointDescription.h"
#include "ui/breakpoints/BreakpointsDataModel.h"
#include "ui/framework/TreeView.h"
#include "ui/framework/WindowRegistry.h"

namespace {

// The project's program file decides when a connect sends the breakpoints.
bool ProjectHasProgramFile()
{
  return CProject::Instance() && !CProject::Instance()->GetDataFilePath().isEmpty();
}

QStringList SettingsGroups(const QObject* window)
{
  // Loading and saving both use the object name as key, so it must be the same at both times for
  // the text to be found again.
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
  // Locations and variables dropped here get breakpoints.
  view->setDragDropMode(QAbstractItemView::DropOnly);
  setCentralWidget(view);
  SetView(view, false);
  CacheDescriptionTextColor();
  // There is no model yet, so this call only makes and connects the window's own list; the model
  // receives it two lines below.
  SetBreakpointList(nullptr);
  m_model = new CBreakpointsDataModel(this);
  m_model->SetBreakpointList(m_list);
  SetModel(m_model);
  InitUi();
  InitConnections();
  LoadDialogInput();
  UpdateActions();
}

CBreakpointWindow::~CBreakpointWindow()
{
  SaveDialogInput();
  CWindowRegistry::Leave(this);
}

BreakpointList* CBreakpointWindow::List() const
{
  // m_list is a QPointer and turns null when a handed list is destroyed. The fallback is made on
  // demand, so callers never get null.
  if (m_list)
    return m_list;
  // The handed list went before the window (the main window's goes first).
  if (!m_ownList)
    m_ownList = std::make_unique<BreakpointList>();
  return m_ownList.get();
}

void CBreakpointWindow::SetBreakpointList(BreakpointList* list)
{
  // Without this the previous list would go on triggering OnListChanged after the swap.
  if (m_list)
    disconnect(m_list, nullptr, this, nullptr);
  if (list) {
    m_ownList.reset();
  } else {
    m_ownList = std::make_unique<BreakpointList>();
    BreakpointList::Hooks hooks;
    // This copies the hook as it is now; SetHooks has to hand over a later one itself.
    hooks.isDocumentUnsaved = m_hooks.isDocumentModified;
    hooks.hasProgramFile = ProjectHasProgramFile;
    m_ownList->SetHooks(hooks);
  }
  m_list = list ? list : m_ownList.get();
  connect(m_list, &BreakpointList::Changed, this, &CBreakpointWindow::OnListChanged);
  if (!m_model)
    return;
  m_model->SetBreakpointList(m_list);
  OnListChanged();
}

void CBreakpointWindow::SetHooks(const Hooks& hooks)
{
  m_hooks = hooks;
  // The list's question, whichever list the window shows.
  BreakpointList::Hooks listHooks = List()->GetHooks();
  // Only this entry is replaced in the copy, so the list's other hooks, such as hasProgramFile,
  // survive.
  listHooks.isDocumentUnsaved = hooks.isDocumentModified;
  List()->SetHooks(listHooks);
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
  List()->ClearAll();
}

QString CBreakpointWindow::GetClearAllPostfix() const
{
  // After an address selection several records can be filled at once; code breakpoints then take
  // precedence over data breakpoints, and these over tracepoints.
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

// ---- Changes ----

void CBreakpointWindow::Refresh()
{
  List()->Refresh();
}

void CBreakpointWindow::OnListChanged()
{
  if (!m_model)
    return;
  // The view state must be saved before the model rebuilds its rows, and is put back once they are
  // in place.
  BackupState(0);
  const int rowsBefore = m_model->rowCount();
  m_model->Update();
  // Comes before ContentChanged, so listeners that ask for the current records get the refreshed
  // ones.
  RefreshSelection();
  emit ContentChanged();
  RestoreState(0, 0);
  // A new row's type and location are shown whole; the extras column takes
  // what is left.
  QWidget* content = centralWidget();
  // Only growth resizes: going from 3 rows to 4 does, while an edit or a removal leaves the user's
  // column widths alone.
  if (m_model->rowCount() > rowsBefore && content && content->isVisible()) {
    ResizeColumn(BPC_TYPE, true, 0);
    ResizeColumn(BPC_LOCATION, true, 0);
  }
  UpdateActions();
}

void CBreakpointWindow::RefreshSelection()
{
  // A record with neither a source line nor an address has no place to look up and is left as it
  // is.
  if (m_currentBP.IsSourceBreakpoint() || m_currentBP.address != ~0ull) {
    const BreakpointRecord found =
        m_currentBP.IsSourceBreakpoint() ? GetBreakpoint(m_currentBP.location) : GetBreakpoint(m_currentBP.address);
    if (found.NamesBreakpoint())
      m_currentBP = found;
    else
      m_currentBP.state = BP_STATE_OFF;
  }
  // A data breakpoint that left the list stays current but switched off, so the actions keep its
  // place. The other two kinds do the same.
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

// ---- Device and program events: the list follows the engine itself ----

void CBreakpointWindow::OnDeviceConnectDone(CONNECT_MODES mode)
{
  CModelViewWindow::OnDeviceConnectDone(mode);
  update();
  UpdateActions();
}

void CBreakpointWindow::OnDataFileDownloaded(QString filePath)
{
  List()->OnProgramDownloaded(filePath);
}

void CBreakpointWindow::OnDataFileOpened(QString filePath)
{
  if (List()->OnProgramOpened(filePath))
    RestoreState(0, 0);
}

void CBreakpointWindow::OnDeviceDisconnectDone()
{
  Invalidate();
  CModelViewWindow::OnDeviceDisconnectDone();
}

void CBreakpointWindow::OnDeviceResetDone(U32 pc, RESET_MODES mode)
{
  // These two modes skip the base class handling as well as the action update.
  if (mode == 3 || mode == 5)
    return;
  CModelViewWindow::OnDeviceResetDone(pc, mode);
  UpdateActions();
}

void CBreakpointWindow::OnDeviceHaltDone(U32, HALT_REASONS) {}
