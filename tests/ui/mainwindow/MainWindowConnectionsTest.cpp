// The main window's wiring: every form action to its handler, bracketed for
// the console; the panels' buttons; the console's listeners; the windows to
// each other at the first show and a memory window added afterwards; the
// probe library's path. And the Window and Watch commands as typed into the
// console through the console test driver.
#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandEcho.h"
#include "commands/ConsoleText.h"
#include "commands/CommandIds.h"
#include "commands/Project.h"
#include "device/Device.h"
#include "symbols/files/FileFinder.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/Firmware.h"
#include "tests/support/ConsoleDrain.h"
#include "tests/support/GuiRunEnvironment.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/QtMessages.h"
#include "ui/console/ConsoleWindow.h"
#include "ui/data/MemoryWindow.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/InputDialog.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/source/SourceWindow.h"
#include "ui/testdriver/ConsoleTestDriver.h"
#include "ui_MainWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

// A model-view window in a dock of its own that records what it is given.
class ConnRecordingWindow : public CModelViewWindow {
public:
  // The dock is handed to the base class, so it must exist before the window; AddRecorder makes it
  // first.
  ConnRecordingWindow(QWidget* dock, bool modifiable) : CModelViewWindow(dock), modifiable(modifiable) {}
  // The flag lets a case pick a window whose contents the Window commands may change or must
  // refuse: Window.Add on the false one ends in "invalid parameter".
  bool IsContentsModifiable() const override { return modifiable; }
  void AddItem(QString text) override { calls << "add " + text; }
  void InsertItem(QString text, QString before) override { calls << "insert " + text + " " + before; }
  void RemoveItem(QString text) override { calls << "remove " + text; }
  void SetDisplayFormat(int format) override { calls << "format " + QString::number(format); }
  // The location is dropped and just the type kept, so type 7 is recorded as "srcloc 7".
  // Overriding one overload hides the base class's others of the same name, which the using
  // declaration below brings back.
  void OnSrcLocSelected(CSrcLoc, int type) override { calls << "srcloc " + QString::number(type); }
  using CWindow::OnSrcLocSelected;

  bool modifiable;
  // Entries stand in the order of the calls and are not cleared between console lines, so checks
  // look at the end of the list or count an entry.
  QStringList calls;
};

// The environment is shared by the suite, while the main window is made anew for each case. Cases
// may therefore take connections apart or delete windows without disturbing the next one.
class MainWindowConnections : public testing::Test {
protected:
  static void SetUpTestSuite() { s_environment = new GuiRunEnvironment; }
  static void TearDownTestSuite()
  {
    delete s_environment;
  }
  void SetUp() override { m_window = CMainWindow::Instance(); }
  void TearDown() override
  {
    // A case may delete the window itself and set the pointer to null; then there is nothing to
    // close, and the delete below does nothing.
    if (m_window)
      m_window->CloseWithoutQuestions();
    delete m_window;
    // The program store and the project outlive the window, so a loaded program or a warning would
    // otherwise carry over into the next case.
    ElfApi::Close();
    CProject::Instance()->ClearWarnings();
  }

  // A recording window in a new dock of the main window, hidden.
  ConnRecordingWindow* AddRecorder(const QString& name, bool modifiable)
  {
    auto* dock = new CDockWindow(m_window);
    // This is the one place the recorder gets a name, and it is the name the console lines use
    // later, as in "Window.Show Items".
    dock->setObjectName(name);
    m_window->addDockWidget(Qt::LeftDockWidgetArea, dock);
    auto* window = new ConnRecordingWindow(dock, modifiable);
    dock->setWidget(window);
    dock->hide();
    m_window->AddWindow(window);
    // The listeners case calls ConnectWindows after this, and a signal must still reach the
    // recorder once.
    m_window->ConnectWindow(window);
    return window;
  }

  // Shown, the first show run to its end (its new-project wizard closed).
  void ShowFirst()
  {
    m_window->show();
    Run({});
  }

  // Feeds the lines to the console test driver and returns the texts it reports. The callback
  // refers to the local list, so it must not be called after RunConsoleTestLines has returned.
  QStringList Run(const QStringList& lines)
  {
    QStringList out;
    RunConsoleTestLines(lines, [&out](const QString& text) { out << text; });
    return out;
  }

  static inline GuiRunEnvironment* s_environment = nullptr;
  CMainWindow* m_window = nullptr;
};

// Asking destroys what is asked about: a second question about the same connection gives false. A
// null method matches whichever slot of the receiver is connected and removes them together, so
// such a question must come after the ones about single slots. Duplicate connections go in one
// call, so true does not mean exactly one.
bool ConnHasConnection(QObject* sender, const char* signal, QObject* receiver, const char* method)
{
  // Removing a connection is the one public way to learn it existed; the
  // window is thrown away after the case.
  return QObject::disconnect(sender, signal, receiver, method);
}

TEST_F(MainWindowConnections, EveryFormActionRunsTheSlotItsNameGives)
{
  CMainWindow* w = m_window;
  QList<QAction*> actions = w->GetFormActions();
  // The actions of the two drop-down menus are not among the form's actions but have handlers too,
  // so they are added by hand and counted below.
  actions << w->GetResetMenu()->menuAction() << w->GetConnectMenu()->menuAction();
  const QStringList unconnected = {"actionExportDisassembly", "actionWindowShowMemory", "actionWindowShowRegisters"};
  const QStringList plain = {"actionUtilLog", "actionUtilLogHex"};
  int connectedCount = 0;
  for (QAction* action : actions) {
    const QString name = action->objectName();
    SCOPED_TRACE(name.toStdString());
    // The result is a bare signature such as "OnActionTargetWriteU64Triggered()", without the code
    // digit that the SLOT macro puts in front.
    QByteArray slot = CMainWindow::GetActionSlotName(name);
    // The actions that show a window share one handler, so the name derived from the action does
    // not apply to them.
    if (w->GetWindowActions().contains(action))
      slot = "OnActionViewWindowTriggered()";
    if (unconnected.contains(name)) {
      EXPECT_TRUE(slot.isEmpty());
      EXPECT_FALSE(ConnHasConnection(action, SIGNAL(triggered()), w, nullptr));
      continue;
    }
    // Looks the bare signature up among the window's slots; a name without a slot gives -1.
    // Stopping here keeps a misspelt handler apart from a missing connection.
    ASSERT_GE(w->metaObject()->indexOfSlot(slot.constData()), 0) << slot.constData();
    const bool bracketed = !plain.contains(name);
    // The three questions name different slots, so removing one connection leaves the others to be
    // found. For the two log actions both brackets must be absent while the handler itself is
    // connected.
    EXPECT_EQ(ConnHasConnection(action, SIGNAL(triggered()), w, SLOT(OnActionTriggered())), bracketed);
    EXPECT_EQ(ConnHasConnection(action, SIGNAL(triggered()), w, SLOT(OnActionPerformed())), bracketed);
    // String-based connections need the digit of the SLOT macro, which cannot take a name known at
    // run time. QSLOT_CODE is 1, so the text becomes "1OnAction...Triggered()".
    EXPECT_TRUE(ConnHasConnection(action, SIGNAL(triggered()), w, (QByteArray::number(QSLOT_CODE) + slot).constData()));
    ++connectedCount;
  }
  // The form has 204 actions; three have no handler and the two menu actions were added, which
  // makes 203. A new form action changes the first number.
  EXPECT_EQ(connectedCount, 204 - 3 + 2);
  // The regular case: "On" goes in front, the first letter becomes a capital and "Triggered()"
  // follows.
  EXPECT_EQ(CMainWindow::GetActionSlotName("actionTargetWriteU64"), "OnActionTargetWriteU64Triggered()");
  // The next three leave the regular pattern: "Proj" becomes "Project" here, is dropped for the
  // search range, and the reset-and-halt action shares the handler of the plain reset.
  EXPECT_EQ(CMainWindow::GetActionSlotName("actionProjAddRootPath"), "OnActionProjectAddRootPathTriggered()");
  EXPECT_EQ(CMainWindow::GetActionSlotName("actionProjAddQMXSearchRange"), "OnActionAddQMXSearchRangeTriggered()");
  EXPECT_EQ(CMainWindow::GetActionSlotName("actionDebugResetHalt"), "OnActionDebugResetTriggered()");
  // The buttons act when pressed, not on release.
  EXPECT_TRUE(ConnHasConnection(w->GetResetButton(), SIGNAL(pressed()), w, SLOT(OnActionDebugResetTriggered())));
  EXPECT_FALSE(ConnHasConnection(w->GetResetButton(), SIGNAL(clicked()), w, nullptr));
  EXPECT_TRUE(ConnHasConnection(w->GetConnectButton(), SIGNAL(pressed()), w, SLOT(OnActionDebugStartTriggered())));
}

TEST_F(MainWindowConnections, ACommandIsBracketedAndTheLogIsNot)
{
  QStringList order;
  QObject scope;  // ends the connection before the locals it captures
  QObject::connect(m_window, &CWindow::ActionTriggered, &scope, [&](QAction* a) { order << "triggered " + a->objectName(); });
  QObject::connect(m_window, &CWindow::ActionPerformed, &scope, [&](QAction* a) { order << "performed " + a->objectName(); });
  // The opening is recorded in the same list as the two brackets, which shows that the handler
  // runs between them.
  QObject::connect(m_window, &CMainWindow::WindowOpened, &scope, [&](CWindow* window) { order << "opened " + window->GetName(); });
  m_window->show();
  // The Debug perspective's default layout opened it.
  m_window->GetMemoryWindow(0)->GetDock()->hide();
  // With the first memory window hidden, the bare name "Memory" opens that one again instead of
  // adding a second, hence "Memory 1" in the expected order.
  PerformCommand(kWindowShow, QStringLiteral("Memory"));
  PerformCommand(kUtilLog, QStringLiteral("quiet"));
  // The list is compared whole, so neither the first show nor the log command may have left an
  // entry.
  EXPECT_EQ(order, QStringList({"triggered actionWindowShow", "opened Memory 1", "performed actionWindowShow"}));
}

TEST_F(MainWindowConnections, ListenersSelectionsAndLateWindows)
{
  CMainWindow* w = m_window;
  ConnRecordingWindow* first = AddRecorder("First", true);
  ConnRecordingWindow* second = AddRecorder("Second", true);
  // Connects the windows without showing them, so no default layout or wizard takes part.
  w->ConnectWindows();
  w->ConnectWindows();  // once only
  // The sender hears its own selection as well. Had the second ConnectWindows wired the windows
  // again, the lists would hold "srcloc 7" twice.
  emit first->SrcLocSelected(CSrcLoc(), 7);
  EXPECT_EQ(first->calls, QStringList{"srcloc 7"});
  EXPECT_EQ(second->calls, QStringList{"srcloc 7"});

  // ConnectWindows has already run, so adding the window must wire it by itself.
  w->AddMemoryWindow();
  CMemoryWindow* late = w->GetMemoryWindows().last();
  EXPECT_TRUE(ConnHasConnection(CProject::Instance(), SIGNAL(Opened(QString)), late, SLOT(OnProjectFileOpened(QString))));
  EXPECT_TRUE(ConnHasConnection(w, SIGNAL(SysVarEdited(int, I64)), late, SLOT(OnSysVarChanged(int, I64))));
  // The late window gets the project and system variable signals, but not these two, and its own
  // selections do not go to the main window. The null method makes the answer cover whichever slot
  // might be connected.
  EXPECT_FALSE(ConnHasConnection(w, SIGNAL(DataFileOpened(QString)), late, nullptr));
  EXPECT_FALSE(ConnHasConnection(w, SIGNAL(PluginLoaded(QString, PLUGIN_TYPES)), late, nullptr));
  EXPECT_FALSE(ConnHasConnection(late, SIGNAL(SrcLocSelected(CSrcLoc, int)), w, nullptr));

  // The console follows the windows of its list; the main window among them.
  for (const char* name : {"Break & Tracepoints", "Terminal", "Call Stack", "Registers 1", "Memory 1", "Disassembly",
                           "Watched Data", "Global Data", "Local Data", "Instruction Trace", "Call Graph",
                           "Source Files", "Find Results", "Code Profile", "Data Graph"}) {
    CWindow* window = w->FindWindow(name);
    ASSERT_NE(window, nullptr) << name;
    EXPECT_TRUE(ConnHasConnection(window, SIGNAL(ActionTriggered(QAction*)), CCommandEcho::Instance(), nullptr)) << name;
  }
  EXPECT_TRUE(ConnHasConnection(w->GetSourceWindow(), SIGNAL(ActionTriggered(QAction*)), CCommandEcho::Instance(), nullptr));
  EXPECT_TRUE(ConnHasConnection(w, SIGNAL(ActionTriggered(QAction*)), CCommandEcho::Instance(), nullptr));
  // The Timeline is a window outside the console's list.
  EXPECT_FALSE(ConnHasConnection(w->FindWindow("Timeline"), SIGNAL(ActionTriggered(QAction*)), CCommandEcho::Instance(), nullptr));
}

TEST_F(MainWindowConnections, TheProbeLibraryPathGoesToTheConsole)
{
  QString out;
  {
    // The first show writes it to the debug output as well; the console is
    // emptied by the new project the first show makes.
    QtMessages messages;
    ShowFirst();
    // The texts are collected while the message catcher still exists, then outlive it in this
    // string.
    out = QtMessages::Texts().join('\n');
  }
  const QString console = DrainedConsoleText();
  // On Linux this file lists what is mapped into the process, which gives the path of the library
  // really loaded instead of one assumed by the test.
  QFile maps(QStringLiteral("/proc/self/maps"));
  ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
  QString library;
  // The path is the last field of a line and the fields before it hold no slash, so the text from
  // the first slash on is the path. A library is mapped in several pieces; their lines give the
  // same path.
  for (const QString& line : QString::fromLatin1(maps.readAll()).split('\n'))
    if (line.endsWith(QLatin1String("/libkestrel.so")))
      library = line.mid(line.indexOf('/'));
  // With an empty path the checks below would accept the message with whatever path it named.
  ASSERT_FALSE(library.isEmpty());
  EXPECT_TRUE(out.contains("Kestrel software found at: " + library)) << out.toStdString() << " / " << library.toStdString();
  EXPECT_TRUE(console.contains("Kestrel software found at: " + library)) << console.toStdString();
}

// Window commands typed into the console: the line, what the console shows
// after it, and what it must not show.
TEST_F(MainWindowConnections, WindowCommandsThroughTheConsole)
{
  CMainWindow* w = m_window;
  ConnRecordingWindow* fixed = AddRecorder("Fixed", false);
  ConnRecordingWindow* items = AddRecorder("Items", true);
  ShowFirst();
  // The Debug perspective's default layout opened it.
  w->GetMemoryWindow(0)->GetDock()->hide();
  // Connected after the first show and the hiding above, so windows opened by the default layout
  // are not counted.
  int opened = 0;
  QObject scope;  // ends the connection before the locals it captures
  QObject::connect(w, &CMainWindow::WindowOpened, &scope, [&opened] { ++opened; });
  // The lines build on each other and must keep their order. The first "Window.Show Memory"
  // reopens the hidden window, the second adds another, and the full name "Memory 1" then opens
  // nothing: the count goes 1, 2, 2. In the same way format 10 is set twice, and the refused 3
  // must leave that count at 2.
  const struct {
    const char* line;
    const char* shown;  // in the console after the line; empty: nothing of it
    // Run after the line has been carried out; the checks refer to the live recorders and the
    // counter, not to copies.
    std::function<bool()> check;
  } cases[] = {
    {"Window.Show Memory", "", [&] { return w->GetMemoryWindow(0)->IsOpen() && opened == 1; }},
    {"Window.Show Memory", "", [&] { return w->GetMemoryWindow(1) && w->GetMemoryWindow(1)->IsOpen() && opened == 2; }},
    {"Window.Show \"Memory 1\"", "", [&] { return w->GetMemoryWindows().size() == 2 && opened == 2; }},
    {"Window.Close Items", "Window.Close (\"Items\"): unknown window", [] { return true; }},
    {"Window.SetDisplayFormat Items DISPLAY_FORMAT_DEC", "", [&] { return items->calls.endsWith("format 10"); }},
    {"Window.SetDisplayFormat Items 10", "", [&] { return items->calls.endsWith("format 10"); }},
    {"Window.SetDisplayFormat Items 3", "invalid parameter: 3", [&] { return items->calls.count("format 10") == 2; }},
    {"Window.SetDisplayFormat Nowhere 10", "unknown window: Nowhere", [] { return true; }},
    {"Window.Add Fixed g_tick", "invalid parameter: Fixed", [&] { return fixed->calls.isEmpty(); }},
    {"Window.Clear Fixed", "Window.Clear (\"Fixed\"): invalid parameter", [] { return true; }},
    {"Window.Add Items g_tick", "Window.Add (\"Items\", \"g_tick\");",
     [&] { return items->calls.endsWith("add g_tick") && items->IsOpen(); }},
    {"Window.Insert Items a b", "", [&] { return items->calls.endsWith("insert a b"); }},
    {"Window.Remove Items \"\"", "unknown symbol", [&] { return !items->calls.endsWith("remove "); }},
    {"Window.Remove Items g_tick", "", [&] { return items->calls.endsWith("remove g_tick") && items->IsOpen(); }},
    {"Window.Close Items", "", [&] { return !items->IsOpen(); }},
    {"Window.Show Items", "", [&] { return items->IsOpen(); }},
    {"Window.ShowFullScreen maybe", "invalid parameter", [&] { return !w->isFullScreen(); }},
    {"Window.ShowFullScreen", "", [&] { return w->isFullScreen(); }},
    {"Window.ShowFullScreen off", "", [&] { return !w->isFullScreen(); }},
    {"Watch.Insert g_tick", "wrong parameter count", [] { return true; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const QString out = Run({c.line}).join('\n');
    if (*c.shown) {
      EXPECT_TRUE(out.contains(c.shown)) << out.toStdString();
    }
    EXPECT_TRUE(c.check()) << out.toStdString();
  }
}

TEST_F(MainWindowConnections, CloseWithoutNameSparesTheSourceWindow)
{
  ShowFirst();
  // A widget gets the keyboard focus only in the active window, and the events must be processed
  // before the focus window can be relied on.
  QApplication::setActiveWindow(m_window);
  m_window->GetSourceWindow()->setFocus();
  QCoreApplication::processEvents();
  // A close without a name goes by the focused window, so the case means nothing unless the source
  // window has the focus.
  ASSERT_EQ(CMainWindow::GetFocusWindow(), static_cast<CWindow*>(m_window->GetSourceWindow()));
  const QString out = Run({"Window.Close"}).join('\n');
  // Neither an echo nor a refusal may appear: the command passes over the source window silently.
  EXPECT_FALSE(out.contains("Window.Close")) << out.toStdString();
  EXPECT_TRUE(m_window->GetSourceWindow()->isVisible());
}

TEST_F(MainWindowConnections, AnUndockedWindowClosedComesBackDocked)
{
  ConnRecordingWindow* items = AddRecorder("Items", true);
  ShowFirst();
  Run({"Window.Show Items"});
  // The window is shown first, so that the close below meets an open, floating window.
  items->GetDock()->setFloating(true);
  Run({"Window.Close Items"});
  // The dock is put back at the close, not at the next show.
  EXPECT_FALSE(items->GetDock()->isFloating());
  Run({"Window.Show Items"});
  EXPECT_TRUE(items->IsOpen());
  EXPECT_FALSE(items->IsFloating());
}

TEST_F(MainWindowConnections, WatchAndDataGraphGoThroughWindowAdd)
{
  ShowFirst();
  // Watch.Add hands its symbol on to Window.Add with the window's name filled in, so the console
  // shows the Window command and not the one typed. DataGraph.Add below does the same with its own
  // window.
  const QString watch = Run({"Watch.Add g_tick"}).join('\n');
  EXPECT_FALSE(watch.contains("Watch.Add")) << watch.toStdString();
  EXPECT_TRUE(watch.contains("Window.Add (\"Watched Data\", \"g_tick\")")) << watch.toStdString();
  const QString graph = Run({"DataGraph.Add g_tick"}).join('\n');
  EXPECT_TRUE(graph.contains("Window.Add (\"Data Graph\", \"g_tick\")")) << graph.toStdString();
  EXPECT_TRUE(GetCommandStatusText(kDataGraphAdd).isEmpty());
}
TEST_F(MainWindowConnections, TheWatchDialogAddsOnlyAnAcceptedText)
{
  int adds = 0;
  QObject scope;  // ends the connection before the locals it captures
  // Counts how often the Window.Add action is triggered, whatever the command then makes of the
  // symbol, so no program needs to be loaded.
  QObject::connect(GetCommandAction(kWindowAdd), &QAction::triggered, &scope, [&adds] { ++adds; });
  // A cancelled dialog adds nothing even with a text in it, an accepted empty text adds nothing
  // either, and an accepted "g_tick" adds once.
  const struct {
    const char* text;
    bool accept;
    int adds;
  } cases[] = {{"g_tick", false, 0}, {"", true, 0}, {"g_tick", true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Must be in place before the command runs, because the modal dialog holds up PerformCommand
    // until it is answered.
    ModalAnswer<CInputDialog> answer([&c](CInputDialog* dialog) {
      EXPECT_EQ(dialog->windowTitle(), "Watch");
      dialog->findChild<QLineEdit*>()->setText(c.text);
      c.accept ? dialog->accept() : dialog->reject();
    });
    adds = 0;
    PerformCommand(kWatchDialog);
    EXPECT_EQ(answer.Shown(), 1);
    EXPECT_EQ(adds, c.adds);
  }
}
TEST_F(MainWindowConnections, WindowClearEmptiesTheConsole)
{
  ShowFirst();
  CConsoleWindow* console = CConsoleWindow::Instance();
  CConsoleText::Print(QStringLiteral("typed before the clear"), Qt::transparent, 0);
  // Makes sure the text has arrived, so that its absence afterwards is the work of the clear.
  ASSERT_TRUE(DrainedConsoleText().contains("typed before the clear"));
  const QString out = Run({"Window.Clear Console"}).join('\n');
  EXPECT_FALSE(out.contains("invalid parameter")) << out.toStdString();
  EXPECT_FALSE(DrainedConsoleText().contains("typed before the clear"));

  // The console's own Clear action is the window's and runs the same command.
  EXPECT_EQ(console->findChild<QAction*>("actionWindowClear"), nullptr);
  // The console holds its action under a name of its own, and triggering it must lead to the main
  // window's Window.Clear.
  QAction* clear = console->findChild<QAction*>("actionWinClear");
  ASSERT_NE(clear, nullptr);
  EXPECT_TRUE(console->actions().contains(clear));
  QStringList commands;
  QObject scope;  // ends the connection before the locals it captures
  // Reads the arguments when the command is announced, which shows that the console's action fills
  // in "Console" as the window name.
  QObject::connect(m_window, &CWindow::ActionTriggered, &scope, [&commands](QAction* action) {
    if (action == GetCommandAction(kWindowClear))
      commands << GetCommandArgs(kWindowClear);
  });
  CConsoleText::Print(QStringLiteral("typed again"), Qt::transparent, 0);
  ASSERT_TRUE(DrainedConsoleText().contains("typed again"));
  clear->trigger();
  EXPECT_EQ(commands, QStringList{"Console"});
  EXPECT_FALSE(DrainedConsoleText().contains("typed again"));
}

TEST_F(MainWindowConnections, TheConsoleListenersStandInOrderOnce)
{
  CMainWindow* w = m_window;
  w->ConnectWindows();
  w->ConnectWindows();
  QStringList names;
  // The main window is told apart by its pointer. The cast is unchecked and holds as long as the
  // other listeners are CWindow objects.
  for (QObject* listener : CCommandEcho::Instance()->GetListeners())
    names << (listener == w ? QStringLiteral("main") : static_cast<CWindow*>(listener)->GetName());
  const QStringList expected = {"main", "Break & Tracepoints", "Terminal", "Call Stack", "Registers 1", "Memory 1",
                                "Disassembly", "Watched Data", "Global Data", "Local Data", "Instruction Trace",
                                "Call Graph", w->GetSourceWindow()->GetName(), "Source Files", "Find Results",
                                "Code Profile", "Data Graph"};
  // Compares order and number together, so a listener entered twice by the second ConnectWindows
  // would show up here.
  EXPECT_EQ(names, expected);
}

TEST_F(MainWindowConnections, ALocatedSourceFileRedirectsTheStore)
{
  TARSUS_REQUIRE_FIRMWARE();
  const tarsus::test::FirmwareVariant* variant = tarsus::test::FindFirmware("demo_O0_d5");
  ASSERT_NE(variant, nullptr);
  ASSERT_EQ(ElfApi::Load(QString::fromStdString(variant->Elf())), 0);
  // libc's sources are named by paths of the machine that built it.
  U32 oldId = 0;
  for (U32 id : ElfApi::GetSrcFileIds())
    if (!ElfApi::IsSrcFilePresent(id) && !ElfApi::GetSrcFilePath(id).isEmpty())
      oldId = id;
  ASSERT_NE(oldId, 0u);
  // Read before the signal, since the store gives the new path for this id afterwards.
  const QString missing = ElfApi::GetSrcFilePath(oldId);
  QTemporaryDir dir;
  // Just a path with the same file name: no file is created there, yet the store is expected to
  // count the source as present once redirected.
  const QString found = dir.filePath(QFileInfo(missing).fileName());
  // Stands in for the finder locating the file. ConnectWindows has not run in this case, so the
  // connection to the store must already exist once SetUp has made the window.
  emit CFileFinder::Instance()->SrcFilePathResolved(missing, found);
  EXPECT_EQ(ElfApi::GetSrcFilePath(oldId), found);
  // The id stays the same, so whatever refers to the file by id keeps working, and the new path
  // leads back to it.
  EXPECT_EQ(ElfApi::GetSrcFileId(found), oldId);
  EXPECT_TRUE(ElfApi::IsSrcFilePresent(oldId));
}

TEST_F(MainWindowConnections, NoProbeLibraryLineWithoutAConsole)
{
  delete CConsoleWindow::Instance();
  ASSERT_FALSE(CConsoleWindow::Exists());
  // Begins after the console is gone, so the messages caught are those of the logging below.
  QtMessages messages;
  m_window->LogKestrelSoftwarePath();
  // Logging must not bring a new console into being just to have somewhere to write.
  EXPECT_FALSE(CConsoleWindow::Exists());
  EXPECT_TRUE(QtMessages::Texts().isEmpty()) << QtMessages::Texts().join('\n').toStdString();
  // Closing would save the console's dock state: the window goes without.
  delete m_window;
  // Tells TearDown that the window is already gone; otherwise it would close and delete it a
  // second time.
  m_window = nullptr;
}
}  // namespace
