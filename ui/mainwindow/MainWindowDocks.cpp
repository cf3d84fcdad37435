// The debug windows in the main window's docks: the fixed docks of the form,
// each holding its window, the source window in the middle, and the memory
// and register windows, which come and go with docks of their own and are
// numbered in list order.
#include "ui/mainwindow/MainWindow.h"

#include "ui/breakpoints/BreakpointWindow.h"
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

namespace {

const QString kRegistersPrefix = QStringLiteral("Registers ");
const QString kMemoryPrefix = QStringLiteral("Memory ");

template <class T>
CWindow* MakeSingleton(QWidget* parent)
{
  return T::Instance(parent);
}

template <class T>
QList<CWindow*> AsWindows(const QList<T*>& windows)
{
  QList<CWindow*> result;
  for (T* window : windows)
    result << window;
  return result;
}

}  // namespace

void CMainWindow::CreateDockWindows()
{
  struct DockRow {
    const char* dock;  // the form's object name
    const char* name;  // the window's name: the dock's object name and title from now on
    const char* key;   // the show-window action
    Qt::DockWidgetArea area;
    CWindow* (*instance)(QWidget* parent);
    CWindow* CMainWindow::*member;
  };
  // The window list keeps this order; the first register window follows the
  // call stack and the first memory window the breakpoints.
  static const DockRow kRows[] = {
    {"dockWidgetCallStack", "Call Stack", "actionWindowShowCallStack", Qt::RightDockWidgetArea,
     MakeSingleton<CCallStackWindow>, &CMainWindow::m_callStackWindow},
    {"dockWidgetSrcFiles", "Source Files", "actionWindowShowSrcFiles", Qt::LeftDockWidgetArea,
     MakeSingleton<CSourceFilesWindow>, &CMainWindow::m_sourceFilesWindow},
    {"dockWidgetDisassembly", "Disassembly", "actionWindowShowDisassembly", Qt::RightDockWidgetArea,
     MakeSingleton<CDisassemblyWindow>, &CMainWindow::m_disassemblyWindow},
    {nullptr, nullptr, nullptr, Qt::NoDockWidgetArea, nullptr, nullptr},  // the source window
    {"dockWidgetBreakpoints", "Break & Tracepoints", "actionWindowShowBreakpoints", Qt::LeftDockWidgetArea,
     MakeSingleton<CBreakpointWindow>, nullptr},
    {"dockWidgetGlobals", "Global Data", "actionWindowShowGlobalData", Qt::RightDockWidgetArea,
     MakeSingleton<CGlobalsWindow>, &CMainWindow::m_globalsWindow},
    {"dockWidgetLocals", "Local Data", "actionWindowShowLocalData", Qt::RightDockWidgetArea,
     MakeSingleton<CLocalsWindow>, &CMainWindow::m_localsWindow},
    {"dockWidgetWatches", "Watched Data", "actionWindowShowWatchedData", Qt::RightDockWidgetArea,
     MakeSingleton<CWatchWindow>, &CMainWindow::m_watchWindow},
    {"dockWidgetFunctions", "Functions", "actionWindowShowFunctions", Qt::LeftDockWidgetArea,
     MakeSingleton<CFunctionsWindow>, &CMainWindow::m_functionsWindow},
    {"dockWidgetCallGraph", "Call Graph", "actionWindowShowCallGraph", Qt::LeftDockWidgetArea,
     MakeSingleton<CCallGraphWindow>, &CMainWindow::m_callGraphWindow},
    {"dockWidgetTimeline", "Timeline", "actionWindowShowTimeline", Qt::BottomDockWidgetArea,
     MakeSingleton<CTimelineWindow>, &CMainWindow::m_timelineWindow},
    {"dockWidgetMemoryUsage", "Memory Usage", "actionWindowShowMemoryUsage", Qt::LeftDockWidgetArea,
     MakeSingleton<CMemoryUsageWindow>, &CMainWindow::m_memoryUsageWindow},
    {"dockWidgetCodeProfile", "Code Profile", "actionWindowShowCodeProfile", Qt::LeftDockWidgetArea,
     MakeSingleton<CCodeProfileWindow>, &CMainWindow::m_codeProfileWindow},
    {"dockWidgetInstrTrace", "Instruction Trace", "actionWindowShowInstrTrace", Qt::LeftDockWidgetArea,
     MakeSingleton<CInstrTraceWindow>, &CMainWindow::m_instTraceWindow},
    {"dockWidgetTerminal", "Terminal", "actionWindowShowTerminal", Qt::BottomDockWidgetArea,
     MakeSingleton<CTerminalWindow>, &CMainWindow::m_terminalWindow},
    {"dockWidgetDataGraph", "Data Graph", "actionWindowShowDataGraph", Qt::BottomDockWidgetArea,
     MakeSingleton<CDataGraphWindow>, &CMainWindow::m_dataGraphWindow},
    {"dockWidgetFindResults", "Find Results", "actionWindowShowFindResults", Qt::RightDockWidgetArea,
     MakeSingleton<CFindResultsWindow>, &CMainWindow::m_findResultsWindow},
    {"dockWidgetConsole", "Console", "actionWindowShowConsole", Qt::BottomDockWidgetArea,
     MakeSingleton<CConsoleWindow>, &CMainWindow::m_consoleWindow},
    {"dockWidgetKestrelWebControl", "Kestrel Control Panel", "actionWindowShowKestrelWebControl",
     Qt::BottomDockWidgetArea, MakeSingleton<CKestrelWebControlWindow>, &CMainWindow::m_webControlWindow},
    {"dockWidgetPowerGraph", "Power Graph", "actionWindowShowPowerGraph", Qt::BottomDockWidgetArea,
     MakeSingleton<CPowerGraphWindow>, &CMainWindow::m_powerGraphWindow},
  };
  for (int row = 0; row < int(sizeof kRows / sizeof kRows[0]); ++row) {
    const DockRow& r = kRows[row];
    if (!r.dock) {
      m_sourceWindow = CSourceWindow::Instance(this);
      setCentralWidget(m_sourceWindow);
      m_windows << m_sourceWindow;
      SetActiveCodeWindow(m_sourceWindow);
      continue;
    }
    auto* dock = findChild<CDockWindow*>(QLatin1String(r.dock), Qt::FindDirectChildrenOnly);
    if (!dock) {
      dock = new CDockWindow(this);
      dock->setObjectName(QLatin1String(r.dock));
      addDockWidget(r.area, dock);
    }
    CWindow* window = r.instance(dock);
    if (r.member)
      this->*r.member = window;
    else
      m_breakpointWindow = static_cast<CBreakpointWindow*>(window);
    dock->setWidget(window);
    dock->setFocusProxy(window);
    dock->hide();
    dock->setObjectName(QLatin1String(r.name));
    dock->setWindowTitle(QLatin1String(r.name));
    if (auto* key = findChild<QAction*>(QLatin1String(r.key), Qt::FindDirectChildrenOnly))
      m_windowActions.insert(key, window);
    m_windows << window;
    if (row == 0)
      AddRegisterWindow();
    else if (window == m_breakpointWindow)
      AddMemoryWindow();
  }
  m_breakpointWindow->SetSourceWindow(m_sourceWindow);
  connect(m_sourceWindow, &CSourceWindow::DocStateChanged, this, &CMainWindow::OnDocStateChanged);

  m_windows << this;
  m_toolBars = findChildren<CToolBar*>(QString(), Qt::FindDirectChildrenOnly);
  m_docks = findChildren<CDockWindow*>(QString(), Qt::FindDirectChildrenOnly);
  ApplyGUIFontsToDebugWindows();
}

void CMainWindow::AddRegisterWindow()
{
  auto* dock = new CDockWindow(this);
  dock->setObjectName(kRegistersPrefix + QString::number(m_registerWindows.size() + 1));
  addDockWidget(Qt::RightDockWidgetArea, dock);
  auto* window = new CRegisterWindow(dock);
  window->Init();
  m_registerWindows << window;
  PublishRegisterWindows();
  m_windows << window;
  dock->setWidget(window);
  dock->setFocusProxy(window);
  dock->hide();
  dock->setObjectName(window->GetName());
  dock->setWindowTitle(window->GetDisplayName());
  m_docks << dock;
}

void CMainWindow::AddMemoryWindow()
{
  auto* dock = new CDockWindow(this);
  dock->setObjectName(kMemoryPrefix + QString::number(m_memoryWindows.size() + 1));
  addDockWidget(Qt::BottomDockWidgetArea, dock);
  auto* window = new CMemoryWindow(dock);
  m_memoryWindows << window;
  PublishMemoryWindows();
  m_windows << window;
  dock->setWidget(window);
  dock->setFocusProxy(window);
  dock->hide();
  dock->setObjectName(window->GetName());
  dock->setWindowTitle(window->GetDisplayName());
  m_docks << dock;
}

void CMainWindow::RemoveRegisterWindow(CWindow* window)
{
  auto* registers = qobject_cast<CRegisterWindow*>(window);
  if (!registers || !m_registerWindows.contains(registers) || m_registerWindows.size() == 1)
    return;
  m_registerWindows.removeAll(registers);
  PublishRegisterWindows();
  RemoveNumberedWindow(registers);
  RenumberWindows(AsWindows(m_registerWindows), kRegistersPrefix);
}

void CMainWindow::RemoveMemoryWindow(CWindow* window)
{
  auto* memory = qobject_cast<CMemoryWindow*>(window);
  if (!memory || !m_memoryWindows.contains(memory))
    return;
  if (m_memoryWindows.size() == 1) {
    m_activeMemoryWindow = 0;
    return;
  }
  CMemoryWindow* active = GetMemoryWindow(m_activeMemoryWindow);
  m_memoryWindows.removeAll(memory);
  PublishMemoryWindows();
  // The index follows the window it named; the first takes over from a removed one.
  m_activeMemoryWindow = std::max(0, int(m_memoryWindows.indexOf(active)));
  SetActiveMemoryWindow(m_memoryWindows.at(m_activeMemoryWindow));
  RemoveNumberedWindow(memory);
  RenumberWindows(AsWindows(m_memoryWindows), kMemoryPrefix);
}

void CMainWindow::RemoveNumberedWindow(CWindow* window)
{
  m_windows.removeAll(window);
  for (auto it = m_windowActions.begin(); it != m_windowActions.end(); ++it) {
    if (it.value() == window) {
      m_windowActions.erase(it);
      break;
    }
  }
  if (CDockWindow* dock = window->GetDock()) {
    m_docks.removeAll(dock);
    removeDockWidget(dock);
    // Later: the window may be closing from its own dock's close event.
    dock->deleteLater();
  }
}

void CMainWindow::RenumberWindows(const QList<CWindow*>& windows, const QString& prefix)
{
  for (int i = 0; i < windows.size(); ++i) {
    CWindow* window = windows.at(i);
    window->SetName(prefix + QString::number(i + 1));
    if (CDockWindow* dock = window->GetDock())
      dock->setWindowTitle(window->GetDisplayName());
  }
}

void CMainWindow::PublishRegisterWindows()
{
  CRegisterWindow::SetInstances(m_registerWindows);
}

void CMainWindow::PublishMemoryWindows()
{
  CMemoryWindow::SetInstances(m_memoryWindows);
  CMemoryWindow::SetCurrent(GetMemoryWindow(m_activeMemoryWindow));
}

CRegisterWindow* CMainWindow::GetRegisterWindow(int i) const
{
  return m_registerWindows.value(i, nullptr);
}

CMemoryWindow* CMainWindow::GetMemoryWindow(int i) const
{
  return m_memoryWindows.value(i, nullptr);
}
