// The debug windows in the main window's docks: the fixed docks of the form,
// each holding its window, the source window in the middle, and the memory
// and register windows, which come and go with docks of their own and are
// numbered in list order.
#include "ui/mainwindow/MainWindow.h"

#include "commands/Project.h"

#include "ui/breakpoints/BreakpointWindow.h"
#include "values/Symbol.h"
#include "ui/console/ConsoleWindow.h"
#include "ui/data/CallStackWindow.h"
#include "ui/data/FunctionsWindow.h"
#include "ui/data/GlobalsWindow.h"
#include "ui/data/LocalsWindow.h"
#include "ui/data/MemoryWindow.h"
#include "ui/data/RegisterWindow.h"
#include "ui/data/WatchWindow.h"
#include "ui/dialogs/FindResultsWindow.h"
#include "ui/dialogs/KestrelWebControlWindow.h"
#include "ui/dialogs/TerminalWindow.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/ToolBar.h"
#include "ui/framework/WindowRegistry.h"
#include "ui/graphs/DataGraphWindow.h"
#include "ui/graphs/MemoryUsageWindow.h"
#include "ui/graphs/PowerGraphWindow.h"
#include "ui/source/DisassemblyWindow.h"
#include "ui/source/SourceFilesWindow.h"
#include "ui/source/SourceWindow.h"
#include "ui/trace/CallGraphWindow.h"
#include "ui/trace/CodeProfileWindow.h"
#include "ui/trace/InstrTraceWindow.h"
#include "ui/trace/TimelineWindow.h"

#include <QAction>

#include "ui_MainWindow.h"

namespace {

// The trailing space belongs to the name: the prefix and a number starting at 1 give "Registers
// 1".
const QString kRegistersPrefix = QStringLiteral("Registers ");
const QString kMemoryPrefix = QStringLiteral("Memory ");

// Gives the Instance functions of different classes one common signature. DockRow can then store
// them as plain function pointers, with the conversion to CWindow* done in the return.
template <class T>
CWindow* MakeSingleton(QWidget* parent)
{
  return T::Instance(parent);
}

// A list of derived pointers does not convert to a list of base pointers, even though each pointer
// does. RenumberWindows needs the latter, so the list is copied.
template <class T>
QList<CWindow*> AsWindows(const QList<T*>& windows)
{
  QList<CWindow*> result;
  for (T* window : windows)
    result << window;
  return result;
}

}  // namespace

// Works through a table of the fixed docks: each row's window is made inside its dock, stored in
// its member, tied to its action and tracked. The breakpoint list and the hooks are connected
// after the loop, because that part uses the windows without null checks and needs every row done.
void CMainWindow::CreateDockWindows()
{
  // The columns are pointers to members, so the static table holds no addresses of objects; the
  // loop applies them to the form and to this window. Two nulls have a meaning: no dock marks the
  // source window, and no member marks the breakpoint window, which is stored under its own type.
  struct DockRow {
    CDockWindow* Ui_MainWindow::*dock;
    const char* name;  // the window's name: the dock's object name and title from now on
    QAction* Ui_MainWindow::*key;  // the show-window action
    CWindow* (*instance)(QWidget* parent);
    QPointer<CWindow> CMainWindow::*member;
  };
  // The window list keeps this order; the first register window follows the
  // call stack and the first memory window the breakpoints.
  // The form's docks first, in the order the form made them.
  for (CDockWindow* dock : findChildren<CDockWindow*>(QString(), Qt::FindDirectChildrenOnly))
    TrackDock(dock);
  static const DockRow kRows[] = {
    {&Ui_MainWindow::dockWidgetCallStack, "Call Stack", &Ui_MainWindow::actionWindowShowCallStack,
     MakeSingleton<CCallStackWindow>, &CMainWindow::m_callStackWindow},
    {&Ui_MainWindow::dockWidgetSrcFiles, "Source Files", &Ui_MainWindow::actionWindowShowSrcFiles,
     MakeSingleton<CSourceFilesWindow>, &CMainWindow::m_sourceFilesWindow},
    {&Ui_MainWindow::dockWidgetDisassembly, "Disassembly", &Ui_MainWindow::actionWindowShowDisassembly,
     MakeSingleton<CDisassemblyWindow>, &CMainWindow::m_disassemblyWindow},
    {nullptr, nullptr, nullptr, nullptr, nullptr},  // the source window
    {&Ui_MainWindow::dockWidgetBreakpoints, "Break & Tracepoints", &Ui_MainWindow::actionWindowShowBreakpoints,
     MakeSingleton<CBreakpointWindow>, nullptr},
    {&Ui_MainWindow::dockWidgetGlobals, "Global Data", &Ui_MainWindow::actionWindowShowGlobalData,
     MakeSingleton<CGlobalsWindow>, &CMainWindow::m_globalsWindow},
    {&Ui_MainWindow::dockWidgetLocals, "Local Data", &Ui_MainWindow::actionWindowShowLocalData,
     MakeSingleton<CLocalsWindow>, &CMainWindow::m_localsWindow},
    {&Ui_MainWindow::dockWidgetWatches, "Watched Data", &Ui_MainWindow::actionWindowShowWatchedData,
     MakeSingleton<CWatchWindow>, &CMainWindow::m_watchWindow},
    {&Ui_MainWindow::dockWidgetFunctions, "Functions", &Ui_MainWindow::actionWindowShowFunctions,
     MakeSingleton<CFunctionsWindow>, &CMainWindow::m_functionsWindow},
    {&Ui_MainWindow::dockWidgetCallGraph, "Call Graph", &Ui_MainWindow::actionWindowShowCallGraph,
     MakeSingleton<CCallGraphWindow>, &CMainWindow::m_callGraphWindow},
    {&Ui_MainWindow::dockWidgetTimeline, "Timeline", &Ui_MainWindow::actionWindowShowTimeline,
     MakeSingleton<CTimelineWindow>, &CMainWindow::m_timelineWindow},
    {&Ui_MainWindow::dockWidgetMemoryUsage, "Memory Usage", &Ui_MainWindow::actionWindowShowMemoryUsage,
     MakeSingleton<CMemoryUsageWindow>, &CMainWindow::m_memoryUsageWindow},
    {&Ui_MainWindow::dockWidgetCodeProfile, "Code Profile", &Ui_MainWindow::actionWindowShowCodeProfile,
     MakeSingleton<CCodeProfileWindow>, &CMainWindow::m_codeProfileWindow},
    {&Ui_MainWindow::dockWidgetInstrTrace, "Instruction Trace", &Ui_MainWindow::actionWindowShowInstrTrace,
     MakeSingleton<CInstrTraceWindow>, &CMainWindow::m_instTraceWindow},
    {&Ui_MainWindow::dockWidgetTerminal, "Terminal", &Ui_MainWindow::actionWindowShowTerminal,
     MakeSingleton<CTerminalWindow>, &CMainWindow::m_terminalWindow},
    {&Ui_MainWindow::dockWidgetDataGraph, "Data Graph", &Ui_MainWindow::actionWindowShowDataGraph,
     MakeSingleton<CDataGraphWindow>, &CMainWindow::m_dataGraphWindow},
    {&Ui_MainWindow::dockWidgetFindResults, "Find Results", &Ui_MainWindow::actionWindowShowFindResults,
     MakeSingleton<CFindResultsWindow>, &CMainWindow::m_findResultsWindow},
    {&Ui_MainWindow::dockWidgetConsole, "Console", &Ui_MainWindow::actionWindowShowConsole,
     MakeSingleton<CConsoleWindow>, &CMainWindow::m_consoleWindow},
    {&Ui_MainWindow::dockWidgetKestrelWebControl, "Kestrel Control Panel",
     &Ui_MainWindow::actionWindowShowKestrelWebControl, MakeSingleton<CKestrelWebControlWindow>,
     &CMainWindow::m_webControlWindow},
    {&Ui_MainWindow::dockWidgetPowerGraph, "Power Graph", &Ui_MainWindow::actionWindowShowPowerGraph,
     MakeSingleton<CPowerGraphWindow>, &CMainWindow::m_powerGraphWindow},
  };
  for (const DockRow& r : kRows) {
    // The source window has no dock and becomes the central widget. Its empty row still matters,
    // because it fixes the window's place in the list. The continue keeps the null columns from
    // being used below.
    if (!r.dock) {
      m_sourceWindow = CSourceWindow::Instance(this);
      setCentralWidget(m_sourceWindow);
      TrackWindow(m_sourceWindow);
      SetActiveCodeWindow(m_sourceWindow);
      continue;
    }
    CDockWindow* dock = ui.get()->*r.dock;
    // The dock is passed as parent, so the window belongs to it from the start.
    CWindow* window = r.instance(dock);
    if (r.member)
      this->*r.member = window;
    else
      m_breakpointWindow = static_cast<CBreakpointWindow*>(window);
    dock->setWidget(window);
    // Focus given to the dock goes on to the window inside it.
    dock->setFocusProxy(window);
    dock->hide();
    // Qt's saveState and restoreState find docks by object name, so renaming a row means that a
    // layout saved under the old name no longer finds this dock.
    dock->setObjectName(QLatin1String(r.name));
    dock->setWindowTitle(QLatin1String(r.name));
    // Lookup goes from action to window. The removal code therefore has to search this map by
    // value.
    m_windowActions.insert(ui.get()->*r.key, window);
    TrackWindow(window);
    // Added inside the loop to get its place in the list. The order begins: call stack, first
    // register window, source files, disassembly, source window, breakpoints, first memory window,
    // global data. The comparison works because the member was set a few lines above.
    if (window == m_callStackWindow)
      AddRegisterWindow();
    else if (window == m_breakpointWindow)
      AddMemoryWindow();
  }
  // The windows that show or ask the breakpoints are handed the list; a
  // line of an unsaved document keeps its breakpoint where it is set.
  BreakpointList::Hooks listHooks;
  // The hook is called long after this method ends, so the source window is tested at each call. A
  // result with an empty path stands for a document that was not found and counts as saved.
  listHooks.isDocumentUnsaved = [this](const QString& path) {
    const CSrcFile document = m_sourceWindow ? m_sourceWindow->GetFile(path) : CSrcFile();
    return !document.path.isEmpty() && document.unsaved;
  };
  // Asks for the project at each call instead of capturing it, so opening another project needs no
  // new hook.
  listHooks.hasProgramFile = [] { return CProject::Instance() && !CProject::Instance()->GetDataFilePath().isEmpty(); };
  // The list gets its hooks before any window receives it, so no window can ask a list without
  // them.
  m_breakpointList.SetHooks(listHooks);
  m_breakpointWindow->SetBreakpointList(&m_breakpointList);
  m_sourceWindow->SetBreakpointList(&m_breakpointList);
  static_cast<CFunctionsWindow*>(m_functionsWindow.data())->SetBreakpointList(&m_breakpointList);
  // A find result's line opens its match in the source window.
  if (auto* results = qobject_cast<CFindResultsWindow*>(m_findResultsWindow.data()))
    connect(results, &CFindResultsWindow::ItemSelected, m_sourceWindow, &CSourceWindow::SelectTextIn,
            Qt::UniqueConnection);
  static_cast<CDisassemblyWindow*>(m_disassemblyWindow.data())->SetBreakpointList(&m_breakpointList);
  // A double click on a frame shows its disassembly too while that window is open.
  static_cast<CCallStackWindow*>(m_callStackWindow.data())->SetDisassemblyWindow(m_disassemblyWindow);
  CBreakpointWindow::Hooks hooks;
  // The breakpoint window gets the same function as the list, so both agree on which documents are
  // unsaved.
  hooks.isDocumentModified = listHooks.isDocumentUnsaved;
  hooks.runScriptFunction = [this](const QString& name) { return ExecuteScriptFunction(name); };
  // The symbol is looked up by its id at each call; an id that no longer finds one gives an empty
  // text.
  hooks.findSymbolExpression = [this](U64 id) {
    CSymbol* symbol = FindSymbol(id);
    return symbol ? symbol->GetExpression() : QString();
  };
  m_breakpointWindow->SetHooks(hooks);

  // The main window joins its own list after the debug windows. Loops over m_windows, such as the
  // one in OnDeviceResumeDone, therefore reach it too.
  m_windows << this;
  m_toolBars = findChildren<CToolBar*>(QString(), Qt::FindDirectChildrenOnly);
  // Comes after the table and the list are complete, so that fonts and preferences find every
  // window made here.
  ApplyGUIFontsToDebugWindows();
  ApplyUserPreferencesToDebugWindows();
}

// Builds a dock with a new register window and leaves it hidden. The window joins the registry
// before its name is read for the dock, and ConnectWindow comes last, when window and dock are
// both set up.
void CMainWindow::AddRegisterWindow()
{
  auto* dock = new CDockWindow(this);
  // Provisional name, so the dock is not added without one. The new window is not counted yet:
  // with two register windows present, the dock starts as "Registers 3".
  dock->setObjectName(kRegistersPrefix + QString::number(GetRegisterWindows().size() + 1));
  addDockWidget(Qt::RightDockWidgetArea, dock);
  auto* window = new CRegisterWindow(dock);
  // Register windows made here all work on the one set of the main window, which each receives
  // before Init.
  window->SetRegisterSet(&m_registerSet);
  window->Init();
  // A destroyed window leaves the registry's list.
  GetWindowRegistry().AddNumbered(&CRegisterWindow::staticMetaObject, window);
  TrackWindow(window);
  dock->setWidget(window);
  dock->setFocusProxy(window);
  dock->hide();
  // Replaces the provisional name with the one the window itself carries.
  dock->setObjectName(window->GetName());
  dock->setWindowTitle(window->GetDisplayName());
  TrackDock(dock);
  ConnectWindow(window);
}

// Same sequence as AddRegisterWindow, but in the bottom area and without a register set or Init.
void CMainWindow::AddMemoryWindow()
{
  auto* dock = new CDockWindow(this);
  dock->setObjectName(kMemoryPrefix + QString::number(GetMemoryWindows().size() + 1));
  addDockWidget(Qt::BottomDockWidgetArea, dock);
  auto* window = new CMemoryWindow(dock);
  // A destroyed window leaves the registry's list; the current one stays current.
  GetWindowRegistry().AddNumbered(&CMemoryWindow::staticMetaObject, window);
  TrackWindow(window);
  dock->setWidget(window);
  dock->setFocusProxy(window);
  dock->hide();
  dock->setObjectName(window->GetName());
  dock->setWindowTitle(window->GetDisplayName());
  TrackDock(dock);
  ConnectWindow(window);
}

void CMainWindow::RemoveRegisterWindow(CWindow* window)
{
  const QList<CRegisterWindow*> windows = GetRegisterWindows();
  auto* registers = qobject_cast<CRegisterWindow*>(window);
  // Ignores null, a window of another kind, one that is not in the list, and the last one left. At
  // least one register window thus remains.
  if (!registers || !windows.contains(registers) || windows.size() == 1)
    return;
  // The registry comes first, so the list read again for renumbering no longer holds the removed
  // window. Taking out the second of three makes the third "Registers 2".
  GetWindowRegistry().RemoveNumbered(registers);
  RemoveNumberedWindow(registers);
  RenumberWindows(AsWindows(GetRegisterWindows()), kRegistersPrefix);
}

void CMainWindow::RemoveMemoryWindow(CWindow* window)
{
  const QList<CMemoryWindow*> windows = GetMemoryWindows();
  auto* memory = qobject_cast<CMemoryWindow*>(window);
  // Same conditions as for register windows: the last memory window cannot be removed.
  if (!memory || !windows.contains(memory) || windows.size() == 1)
    return;
  // The current window stays current; the first takes over from a removed one.
  GetWindowRegistry().RemoveNumbered(memory);
  SetActiveMemoryWindow(CurrentMemoryWindow());
  // The dock is only scheduled for deletion here, so the pointer does not dangle within this call.
  RemoveNumberedWindow(memory);
  RenumberWindows(AsWindows(GetMemoryWindows()), kMemoryPrefix);
}

// Takes the window out of the window list, the action map and the dock list before the deletion,
// so nothing finds it there in the meantime. The window is a child of its dock and is destroyed
// with it.
void CMainWindow::RemoveNumberedWindow(CWindow* window)
{
  m_windows.removeAll(window);
  for (auto it = m_windowActions.begin(); it != m_windowActions.end(); ++it) {
    if (it.value() == window) {
      // Erasing invalidates the iterator, so the loop has to end here. It removes the first match;
      // the destroyed handler in TrackWindow would clear any other.
      m_windowActions.erase(it);
      break;
    }
  }
  if (CDockWindow* dock = window->GetDock()) {
    // Removed now rather than on destruction; the handler from TrackDock later finds nothing left
    // to remove.
    m_docks.removeAll(dock);
    removeDockWidget(dock);
    // Later: the window may be closing from its own dock's close event.
    dock->deleteLater();
  }
}

// Null and windows already listed are ignored, so each window has one entry and one destroyed
// handler. The guard object is the context of that connection: once it is gone, windows destroyed
// later no longer reach the lists.
void CMainWindow::TrackWindow(CWindow* window)
{
  if (!window || m_windows.contains(window))
    return;
  m_windows << window;
  // Only the pointer is compared: the window is no longer one.
  connect(window, &QObject::destroyed, m_windowListGuard.get(), [this, window] {
    m_windows.removeAll(window);
    // Goes on from the iterator that erase returns, because the erased one is invalid, and checks
    // the whole map.
    for (auto it = m_windowActions.begin(); it != m_windowActions.end();)
      it = it.value() == window ? m_windowActions.erase(it) : std::next(it);
  });
}

// Does for docks what TrackWindow does for windows, with the same guard, so a destroyed dock
// leaves no dangling pointer in m_docks.
void CMainWindow::TrackDock(CDockWindow* dock)
{
  if (!dock || m_docks.contains(dock))
    return;
  m_docks << dock;
  connect(dock, &QObject::destroyed, m_windowListGuard.get(), [this, dock] { m_docks.removeAll(dock); });
}

// Names follow list order from 1: index 0 becomes "Memory 1". The title is read after SetName, so
// that it can reflect the new name.
void CMainWindow::RenumberWindows(const QList<CWindow*>& windows, const QString& prefix)
{
  for (int i = 0; i < windows.size(); ++i) {
    CWindow* window = windows.at(i);
    window->SetName(prefix + QString::number(i + 1));
    if (CDockWindow* dock = window->GetDock())
      dock->setWindowTitle(window->GetDisplayName());
  }
}

CSourceWindow* CMainWindow::GetSourceWindow() const
{
  return m_sourceWindow;
}

CBreakpointWindow* CMainWindow::GetBreakpointWindow() const
{
  return m_breakpointWindow;
}

// The numbered windows are kept in the registry alone. This getter and the ones below ask it each
// time, so a window removed there is gone from all of them.
CRegisterWindow* CMainWindow::GetRegisterWindow(int i) const
{
  return GetWindowRegistry().Numbered<CRegisterWindow>(i);
}

CMemoryWindow* CMainWindow::GetMemoryWindow(int i) const
{
  return GetWindowRegistry().Numbered<CMemoryWindow>(i);
}

QList<CRegisterWindow*> CMainWindow::GetRegisterWindows() const
{
  return GetWindowRegistry().Numbered<CRegisterWindow>();
}

QList<CMemoryWindow*> CMainWindow::GetMemoryWindows() const
{
  return GetWindowRegistry().Numbered<CMemoryWindow>();
}

int CMainWindow::GetActiveMemoryWindowIndex() const
{
  // indexOf gives -1 when the current window is not in the list, and max turns that into 0. A
  // result of 0 therefore does not prove that a memory window exists. The cast gives both
  // arguments of max the same type.
  return std::max(0, int(GetMemoryWindows().indexOf(CurrentMemoryWindow())));
}

CMemoryWindow* CMainWindow::CurrentMemoryWindow() const
{
  return GetWindowRegistry().Current<CMemoryWindow>();
}
