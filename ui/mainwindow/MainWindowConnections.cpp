// The main window's wiring. After the build: the timers, every form action
// to the handler its name gives, the panels' buttons and the services that
// report to the window. At the first show: the windows to each other, to
// the program's data files and plug-ins, and each window to the main window.
#include "ui/mainwindow/MainWindow.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/ConsoleText.h"
#include "commands/Project.h"
#include "core/MessageOutput.h"
#include "device/Device.h"
#include "device/SemiHost.h"
#include "symbols/files/FileFinder.h"
#include "symbols/store/ElfApi.h"
#include "ui/breakpoints/BreakpointWindow.h"
#include "ui/console/ConsoleWindow.h"
#include "ui/data/CallStackWindow.h"
#include "ui/data/MemoryWindow.h"
#include "ui/data/RegisterWindow.h"
#include "ui/dialogs/FindResultsWindow.h"
#include "ui/dialogs/TerminalWindow.h"
#include "ui/dialogs/model/TerminalText.h"
#include "ui/framework/DockWindow.h"
#include "ui/source/SideBar.h"
#include "ui/source/SourceFilesDataModel.h"
#include "ui/source/SourceFilesWindow.h"
#include "ui/source/SourceWindow.h"
#include "ui/trace/CodeProfileWindow.h"
#include "values/CallStack.h"
#include "ui_MainWindow.h"
#include "ui_ConnectPanel.h"
#include "ui_ResetPanel.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QMenu>
#include <QMetaMethod>
#include <QPalette>
#include <QTimer>
#include <QToolButton>

namespace {

// Action names whose handler does not follow the naming rule.
struct ActionSlotException {
  const char* action;
  const char* slot;  // empty: connected to nothing
};

// Looked up before the naming rule applies. Several actions may share one handler, as the four
// reset actions do, and an empty slot makes ConnectFormActions pass the action by.
const ActionSlotException kActionSlotExceptions[] = {
  {"actionDebugExec", "OnActionExecCmdTriggered()"},
  {"actionDebugReset", "OnActionDebugResetTriggered()"},
  {"actionDebugResetHalt", "OnActionDebugResetTriggered()"},
  {"actionDebugResetRun", "OnActionDebugResetTriggered()"},
  {"actionDebugResetBreakAtSymbol", "OnActionDebugResetTriggered()"},
  {"actionDebugStart", "OnActionDebugStartTriggered()"},
  {"actionDebugDownloadReset", "OnActionDebugStartTriggered()"},
  {"actionDebugAttach", "OnActionDebugStartTriggered()"},
  {"actionDebugAttachHalt", "OnActionDebugStartTriggered()"},
  {"actionWinSetDisplayFormat", "OnActionWindowSetDisplayFormatTriggered()"},
  {"actionSetHostInterface", "OnActionSetHostIFTriggered()"},
  {"actionSetTargetInterface", "OnActionSetTargetIFTriggered()"},
  {"actionProjAddQMXSearchRange", "OnActionAddQMXSearchRangeTriggered()"},
  {"actionTargetSetAccessWidth", "OnActionSetAccessWidthTriggered()"},
  {"actionTargetPowerOn", "OnActionTargetPowerTriggered()"},
  // The submenus of the View menu open from these two.
  {"actionWindowShowMemory", ""},
  {"actionWindowShowRegisters", ""},
  {"actionExportDisassembly", ""},
};

// The order in which the groups are connected; the View group's show-window
// actions come before the rest of it.
const char* const kActionGroups[] = {
  "File", "Edit", "Find", "Tools", "Debug", "Help", "Util", "Script", "Window", "Win", "Toolbar",
  "Proj", "Set", "Config", "View", "Break", "Target", "Exec", "Elf", "Trace", "Watch", "DataGraph",
};

// The character after the group must not be a lower-case letter, so one group name can begin
// another: actionWindowShowMemory is not of group Win, because a d follows, while
// actionWinSetDisplayFormat is. A name that ends with the group itself is not a member.
bool IsActionOfGroup(const QString& name, const QString& group)
{
  const QString prefix = QStringLiteral("action") + group;
  return name.startsWith(prefix) && name.size() > prefix.size() && !name.at(prefix.size()).isLower();
}

// The selection signals every window sends to every window, itself included.
const char* const kSelectionSignals[][2] = {
  {"InstSelected(I64)", "OnInstSelected(I64)"},
  {"BacktraceSelected(I64)", "OnBacktraceSelected(I64)"},
  {"BacktraceSelectionChanged(I64)", "OnBacktraceSelectionChanged(I64)"},
  {"SrcLocSelected(CSrcLoc,int)", "OnSrcLocSelected(CSrcLoc,int)"},
  {"FuncSelected(ELF_SYM_HANDLE)", "OnFuncSelected(ELF_SYM_HANDLE)"},
  {"TimeReferencesChanged()", "OnTimeReferencesChanged()"},
  {"TimeSelected(U64)", "OnTimeSelected(U64)"},
  {"SymbolSelected(U64)", "OnSymbolSelected(U64)"},
};

// Looks the signature up in CWindow itself, so each entry of the table has to be declared there
// and written in Qt's normalized form without spaces: indexOfMethod compares the text exactly and
// gives -1 for a miss.
QMetaMethod WindowMethod(const char* signature)
{
  const QMetaObject& meta = CWindow::staticMetaObject;
  return meta.method(meta.indexOfMethod(signature));
}

// By method index, so that the connections made at the first show find
// those made earlier (Qt::UniqueConnection) and a window hears each once.
void ConnectUnique(QObject* sender, const char* signal, QObject* receiver, const char* method)
{
  const QMetaObject* senderMeta = sender->metaObject();
  const QMetaObject* receiverMeta = receiver->metaObject();
  // Past the code SIGNAL and SLOT put first.
  const QMetaMethod s = senderMeta->method(senderMeta->indexOfSignal(QMetaObject::normalizedSignature(signal + 1)));
  // Uses indexOfMethod and not indexOfSlot because the receiving end may be a signal:
  // ConnectWindow passes a dock's signals on to the window's own. Normalizing turns
  // SysVarEdited(int, I64) into SysVarEdited(int,I64), the form the index holds.
  const QMetaMethod m = receiverMeta->method(receiverMeta->indexOfMethod(QMetaObject::normalizedSignature(method + 1)));
  // A second connection of the same ends is refused, and the first keeps its place in the order in
  // which the receivers are called.
  QObject::connect(sender, s, receiver, m, Qt::UniqueConnection);
}

// The connection when both ends exist; windows that do not send or take it
// yet are left out.
void ConnectIfPresent(QObject* sender, const char* signal, QObject* receiver, const char* slot)
{
  // A null end, an unknown signal or an unknown slot each end the call without a connection. Only
  // slots count for the receiving end here, not signals as in ConnectUnique.
  if (!sender || !receiver || sender->metaObject()->indexOfSignal(QMetaObject::normalizedSignature(signal + 1)) < 0 ||
      receiver->metaObject()->indexOfSlot(QMetaObject::normalizedSignature(slot + 1)) < 0)
    return;
  ConnectUnique(sender, signal, receiver, slot);
}

}  // namespace

QByteArray CMainWindow::GetActionSlotName(const QString& actionName)
{
  for (const ActionSlotException& e : kActionSlotExceptions) {
    if (actionName == QLatin1String(e.action))
      return QByteArray(e.slot);
  }
  // Cuts the prefix, then puts the name between OnAction and Triggered(): actionBreakSet gives
  // OnActionBreakSetTriggered(). In the Proj group the short form is written out, so
  // actionProjSetSWO becomes ProjSetSWO, then ProjectSetSWO, and gives
  // OnActionProjectSetSWOTriggered().
  QString stem = actionName.mid(int(qstrlen("action")));
  if (IsActionOfGroup(actionName, QStringLiteral("Proj")))
    stem = QStringLiteral("Project") + stem.mid(4);
  return (QStringLiteral("OnAction") + stem + QStringLiteral("Triggered()")).toLatin1();
}

void CMainWindow::ConnectSignals()
{
  // A filter on the application object sees the events of the main thread's objects before their
  // receivers do.
  qApp->installEventFilter(this);
  Connect(m_tabBarUpdateTimer, SIGNAL(timeout()), this, SLOT(OnTabBarUpdateTimerTimeout()));
  Connect(m_periodicUpdateTimer, SIGNAL(timeout()), this, SLOT(OnPeriodicUpdateTimerTimeout()));
  Connect(m_windowShownTimer, SIGNAL(timeout()), this, SLOT(OnWindowShown()));
  Connect(m_haltedAndTOElapsedTimer, SIGNAL(timeout()), this, SLOT(OnTargetHaltedAndTOElapsed()));
  Connect(m_messageBoxTimer, SIGNAL(timeout()), this, SLOT(OnMessageBoxTimerTimeout()));

  ConnectFormActions();
  Connect(m_buttonReset, SIGNAL(pressed()), this, SLOT(OnActionDebugResetTriggered()));
  Connect(m_buttonConnect, SIGNAL(pressed()), this, SLOT(OnActionDebugStartTriggered()));

  CProject* project = CProject::Instance();
  Connect(project, SIGNAL(ModifiedChanged(bool)), this, SLOT(OnProjectModifiedChanged(bool)));
  Connect(project, SIGNAL(AboutToClose(QString)), this, SLOT(OnProjectAboutToClose(QString)));
  // Each file the project adds is read by every register window again.
  connect(project, &CProject::SvdFileAdded, m_windowListGuard.get(), [this] {
    // The lambda is bound to m_windowListGuard, so Qt drops the connection when that object is
    // destroyed and the window list is not read afterwards. Qt cannot make a lambda connection
    // unique, so a second run of ConnectSignals would add another.
    for (CRegisterWindow* window : GetRegisterWindows())
      window->Init();
  });
  ConnectIfPresent(m_sourceWindow, SIGNAL(ResetExecCounters()), m_codeProfileWindow,
                   SLOT(ClearDataWithNotification()));
  ConnectIfPresent(m_disassemblyWindow, SIGNAL(ResetExecCounters()), m_codeProfileWindow,
                   SLOT(ClearDataWithNotification()));
  CFileFinder* finder = CFileFinder::Instance();
  Connect(finder, SIGNAL(SrcFilePathResolved(QString, QString)), this, SLOT(OnSrcFileLocated(QString, QString)));
  Connect(finder, SIGNAL(SrcFileResStatsChanged()), this, SLOT(OnFilePathResolutionStatsChanged()));
  Connect(m_callStackWindow, SIGNAL(CallStackChanged()), this, SLOT(OnCallStackChanged()));
  Connect(m_sourceWindow, SIGNAL(DocStateChanged(U32, bool)), this, SLOT(OnDocStateChanged(U32, bool)));
  // Emitted on the device thread: queued, with the types registered at start.
  CSemiHost* semihost = CSemiHost::Instance();
  Connect(semihost, SIGNAL(OperationStarted(U32, U64, U64)), this,
          SLOT(OnSemihostingOperationStarted(U32, U64, U64)));
  Connect(semihost, SIGNAL(OperationCompleted(U64)), this, SLOT(OnSemihostingOperationCompleted(U64)));
  Connect(semihost, SIGNAL(OperationCanceled()), this, SLOT(OnSemihostingOperationCanceled()));
  Connect(semihost, SIGNAL(InputRequestStarted(U32)), this, SLOT(OnSemihostingInputOpStarted(U32)));
  // The service's texts go into the terminal's text, its errors on lines of their own.
  Connect(semihost, SIGNAL(PrintDebug(QString)), GetTerminalText(), SLOT(Add(QString)));
  Connect(semihost, SIGNAL(PrintError(QString)), GetTerminalText(), SLOT(AddError(QString)));
  Connect(ui->actionNewMemoryWindow, SIGNAL(triggered()), this, SLOT(OnActionNewMemoryWindowTriggered()));
  Connect(ui->actionNewRegisterWindow, SIGNAL(triggered()), this, SLOT(OnActionNewRegisterWindowTriggered()));

  // The main window hears its own project, plug-in, data-file and setting
  // signals from the start; the first show finds these and adds none.
  ConnectUnique(project, SIGNAL(Opened(QString)), this, SLOT(OnProjectFileOpened(QString)));
  ConnectUnique(project, SIGNAL(Closed(QString)), this, SLOT(OnProjectFileClosed(QString)));
  ConnectUnique(project, SIGNAL(Cleared()), this, SLOT(OnProjectCleared()));
  ConnectUnique(this, SIGNAL(SysVarEdited(int, I64)), this, SLOT(OnSysVarChanged(int, I64)));
  ConnectUnique(this, SIGNAL(UserPreferenceEdited(int, I64)), this, SLOT(OnUserPreferenceChanged(int, I64)));
  ConnectUnique(this, SIGNAL(DataFileOpened(QString)), this, SLOT(OnDataFileOpened(QString)));
  ConnectUnique(this, SIGNAL(PluginLoaded(QString, PLUGIN_TYPES)), this, SLOT(OnPluginLoaded(QString, PLUGIN_TYPES)));
  ConnectUnique(this, SIGNAL(PluginUnloaded(QString, PLUGIN_TYPES)), this,
                SLOT(OnPluginUnloaded(QString, PLUGIN_TYPES)));
  ConnectUnique(this, SIGNAL(PluginReconfigured(QString, PLUGIN_TYPES)), this,
                SLOT(OnPluginReconfigured(QString, PLUGIN_TYPES)));

  // The console's listeners; the console keeps each once.
  for (QObject* listener : std::initializer_list<QObject*>{
         this, m_breakpointWindow, m_terminalWindow, m_callStackWindow, GetRegisterWindow(0), GetMemoryWindow(0),
         m_disassemblyWindow, m_watchWindow, m_globalsWindow, m_localsWindow, m_instTraceWindow,
         m_callStackWindow, m_callGraphWindow, m_sourceWindow, m_sourceFilesWindow, m_findResultsWindow,
         m_codeProfileWindow, m_dataGraphWindow})
    CConsoleText::AddCommandListener(listener);
}

void CMainWindow::ConnectFormActions()
{
  // First gathers the actions in group order without duplicates, then connects them in that order.
  // An action listed twice could have its handler run twice for one trigger, hence the contains
  // tests. A form action that fits no group and is not a window action gets no connection here.
  const QList<QAction*> formActions = GetFormActions();
  QList<QAction*> actions;
  for (const char* group : kActionGroups) {
    const QString name = QString::fromLatin1(group);
    if (name == QLatin1String("Debug")) {
      // Debug has a loop of its own because the panels' menu actions have to follow directly after
      // it; the continue keeps the general loop below from running for this group.
      for (QAction* action : formActions)
        if (IsActionOfGroup(action->objectName(), name) && !actions.contains(action))
          actions << action;
      // The panels' menus: their own menu actions, then the mode entries.
      actions << m_menuReset->menuAction() << m_menuConnect->menuAction();
      continue;
    }
    // The window actions are known by their entry in m_windowActions and not by name; the general
    // loop then skips those already listed.
    if (name == QLatin1String("View"))
      for (QAction* action : m_windowActions.keys())
        if (!actions.contains(action))
          actions << action;
    for (QAction* action : formActions)
      if (IsActionOfGroup(action->objectName(), name) && !actions.contains(action))
        actions << action;
  }
  for (QAction* action : actions) {
    // ConnectSignals connects these two itself; a second connection here could run their handler
    // twice for one trigger.
    if (action == ui->actionNewMemoryWindow || action == ui->actionNewRegisterWindow)
      continue;
    // The window actions share one handler, so their names need not follow the rule of
    // GetActionSlotName.
    if (m_windowActions.contains(action)) {
      Connect(action, SIGNAL(triggered()), this, SLOT(OnActionViewWindowTriggered()));
      continue;
    }
    const QByteArray slot = GetActionSlotName(action->objectName());
    if (slot.isEmpty())
      continue;
    // Rebuilds at run time what the SLOT macro makes: QSLOT_CODE is 1, so the text reads, for
    // example, 1OnActionBreakSetTriggered(). The compiler cannot check such a name, so renaming an
    // action or a handler needs a matching change in the other or in kActionSlotExceptions.
    const QByteArray code = QByteArray::number(QSLOT_CODE) + slot;
    // The console does not follow the log commands: they print themselves.
    if (action == ui->actionUtilLog || action == ui->actionUtilLogHex)
      connect(action, SIGNAL(triggered()), this, code.constData());
    else
      Connect(action, SIGNAL(triggered()), this, code.constData());
  }
}

void CMainWindow::LogKestrelSoftwarePath()
{
  // Nothing is written unless a console window exists. The same line then goes to the debug output
  // as well, where noquote keeps Qt from putting quotes round it.
  if (!CConsoleWindow::Exists())
    return;
  const QString text =
    QStringLiteral("Kestrel software found at: ") + QString::fromUtf8(CDevice::Instance()->GetProbeLibInfo().Path);
  CConsoleText::PostText(text, palette().color(QPalette::Text), 0);
  qDebug().noquote() << text;
}

void CMainWindow::ConnectWindows()
{
  // The body runs once. The flag is set before the work starts, so a call that comes back in while
  // windows are being connected returns at once.
  if (m_windowsConnected)
    return;
  m_windowsConnected = true;
  ConnectWindowsToEachOther();
  ConnectDataFileSignals();
  ConnectSideBars();
  ConnectPluginSignals();
  // Walks a copy, so the loop is not disturbed if the window list changes meanwhile.
  for (CWindow* window : QList<CWindow*>(m_windows))
    ConnectWindow(window);
  // Sent last: ConnectWindow links each window's OnGuiInitComplete to this signal, and a window
  // connected later would miss this one.
  emit InitComplete();
}

void CMainWindow::ConnectWindowsToEachOther()
{
  struct MethodPair {
    QMetaMethod signal;
    QMetaMethod slot;
  };
  // The methods are looked up once, before the loops, because the number of connections grows with
  // the square of the windows: 10 windows and 8 signals make 800.
  QList<MethodPair> pairs;
  for (const auto& pair : kSelectionSignals)
    pairs << MethodPair{WindowMethod(pair[0]), WindowMethod(pair[1])};
  // The call site goes to the main window alone, which selects the frame on behalf of the others
  // in OnCallSiteSelected.
  const QMetaMethod callSite = WindowMethod("CallSiteSelected(int)");
  const QMetaMethod onCallSite = metaObject()->method(metaObject()->indexOfSlot("OnCallSiteSelected(int)"));
  for (CWindow* sender : m_windows) {
    for (CWindow* receiver : m_windows)
      for (const MethodPair& pair : pairs)
        connect(sender, pair.signal, receiver, pair.slot, Qt::UniqueConnection);
    connect(sender, callSite, this, onCallSite, Qt::UniqueConnection);
  }
}

void CMainWindow::ConnectDataFileSignals()
{
  // Qt calls receivers in the order of connection, so the order of this list matters. A connection
  // that ConnectSignals made earlier is found again and keeps its earlier place.
  QList<CWindow*> receivers = m_windows;
  // The main window hears them last.
  receivers.removeAll(this);
  receivers << this;
  for (CWindow* window : receivers) {
    ConnectUnique(this, SIGNAL(DataFileOpened(QString)), window, SLOT(OnDataFileOpened(QString)));
    ConnectUnique(this, SIGNAL(DataFileAboutToDownload(QString)), window, SLOT(OnDataFileAboutToDownload(QString)));
    ConnectUnique(this, SIGNAL(DataFileDownloaded(QString)), window, SLOT(OnDataFileDownloaded(QString)));
  }
}

void CMainWindow::ConnectSideBars()
{
  // Either window may be missing, and one without a side bar is passed over: findChild searches
  // the whole tree below the window and gives null when it finds none.
  for (CWindow* window : {static_cast<CWindow*>(m_sourceWindow), m_disassemblyWindow.data()}) {
    if (!window)
      continue;
    if (CSideBar* sideBar = window->findChild<CSideBar*>())
      ConnectUnique(sideBar, SIGNAL(StateChanged()), this, SLOT(OnSideBarStateChanged()));
  }
}

void CMainWindow::ConnectPluginSignals()
{
  QList<CWindow*> receivers = m_windows;
  // The main window hears them first.
  receivers.removeAll(this);
  receivers.prepend(this);
  for (CWindow* window : receivers) {
    ConnectUnique(this, SIGNAL(PluginLoaded(QString, PLUGIN_TYPES)), window,
                  SLOT(OnPluginLoaded(QString, PLUGIN_TYPES)));
    ConnectUnique(this, SIGNAL(PluginUnloaded(QString, PLUGIN_TYPES)), window,
                  SLOT(OnPluginUnloaded(QString, PLUGIN_TYPES)));
    ConnectUnique(this, SIGNAL(PluginReconfigured(QString, PLUGIN_TYPES)), window,
                  SLOT(OnPluginReconfigured(QString, PLUGIN_TYPES)));
  }
}

void CMainWindow::ConnectWindow(CWindow* window)
{
  // Can be called again for the same window, since ConnectUnique adds nothing twice; null is
  // ignored.
  if (!window)
    return;
  ConnectUnique(window, SIGNAL(StatusTextChanged()), this, SLOT(OnWindowStatusTextChanged()));
  ConnectUnique(window, SIGNAL(FloatingStateChanged(bool)), this, SLOT(OnWindowFloatingStateChanged()));
  ConnectUnique(this, SIGNAL(SysVarEdited(int, I64)), window, SLOT(OnSysVarChanged(int, I64)));
  ConnectUnique(this, SIGNAL(InitComplete()), window, SLOT(OnGuiInitComplete()));
  ConnectUnique(this, SIGNAL(WindowOpened(CWindow*)), window, SLOT(OnWindowOpened(CWindow*)));
  ConnectUnique(this, SIGNAL(WindowClosed(CWindow*)), window, SLOT(OnWindowClosed(CWindow*)));
  CProject* project = CProject::Instance();
  ConnectUnique(project, SIGNAL(Opened(QString)), window, SLOT(OnProjectFileOpened(QString)));
  ConnectUnique(project, SIGNAL(Closed(QString)), window, SLOT(OnProjectFileClosed(QString)));
  // User preferences are passed on here to the main window only, while SysVarEdited goes to each
  // window.
  if (window == this)
    ConnectUnique(this, SIGNAL(UserPreferenceEdited(int, I64)), this, SLOT(OnUserPreferenceChanged(int, I64)));
  // These two run from signal to signal: the dock's change is sent out again as the window's own.
  // A dock pulled loose emits topLevelChanged, the window then emits FloatingStateChanged, and the
  // connection above brings that to OnWindowFloatingStateChanged. A window without a dock gets
  // neither link.
  if (CDockWindow* dock = window->GetDock()) {
    ConnectUnique(dock, SIGNAL(visibilityChanged(bool)), window, SIGNAL(VisibilityChanged(bool)));
    ConnectUnique(dock, SIGNAL(topLevelChanged(bool)), window, SIGNAL(FloatingStateChanged(bool)));
  }
}

void CMainWindow::SetSrcLanguage(SRC_LANGUAGES language)
{
  // The main window can stand in the list too and is left out, so that the call does not come back
  // to this method.
  for (CWindow* window : QList<CWindow*>(m_windows))
    if (window != this)
      window->SetSrcLanguage(language);
}

// ---- Notifications ----

void CMainWindow::OnSrcFileLocated(const QString& origPath, const QString& resolvedPath)
{
  // The symbol store and the source files window's model are both told of the new path. The cast
  // gives null, and the second step is skipped, when there is no such window.
  ElfApi::RedirectSrcFile(origPath, resolvedPath);
  if (auto* files = qobject_cast<CSourceFilesWindow*>(m_sourceFilesWindow))
    files->GetDataModel()->ReplacePath(origPath, resolvedPath);
}

void CMainWindow::OnCallStackChanged() {}

// A window picked a frame: it becomes the selected frame of every window
// once its registers are read (EvalFrameDone, or EvalFrameFailed).
void CMainWindow::OnCallSiteSelected(int index)
{
  CCallStack* stack = CCallStack::Instance();
  const CDevice* device = CDevice::Instance();
  // Refused unless the frame exists (with 5 frames, 0 to 4) and the target is both connected and
  // halted, since the frame's registers are evaluated from a stopped program.
  if (index < 0 || index >= stack->GetFrameCount() || !device->Connected.load() || !device->Halted.load())
    return;
  stack->SetSelectedFrame(index);
  stack->EvalFrameRegs(index);
}

void CMainWindow::OnProjectModifiedChanged(bool)
{
  UpdateWindowTitle();
  UpdateActions();
}

// The program waits for input: what the user types next goes to the terminal's input field.
void CMainWindow::OnSemihostingInputOpStarted(U32)
{
  // The signal's argument is not used, and without a terminal window nothing happens.
  if (auto* terminal = qobject_cast<CTerminalWindow*>(m_terminalWindow))
    terminal->SetInputBoxFocus();
}
