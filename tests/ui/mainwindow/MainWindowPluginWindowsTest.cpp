// The RTOS plug-in's windows through Project.SetOSPlugin with the test
// plug-in (indices 0 and 2): their docks and View submenu, built again on a
// second load, reopened from the stored perspective, started as the target's
// state asks, refused for a plug-in without all exports and removed with the
// project. A project script loads the plug-in from outside the plug-ins
// folder only once the user has allowed that file. A download or reset
// forgets the task names.
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"
#include "tests/support/Missing.h"

#include "commands/ScriptHost.h"
#include "core/SettingsStore.h"
#include "device/RtosPluginHost.h"
#include "ui/dialogs/TaskWindow.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/MessageBox.h"
#include "tests/support/ModalAnswer.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLibrary>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTimer>

namespace {

typedef U32 (*PluginWindowsTakeCalls)(char* text, U32 size);

class PluginWindows : public TypedConsoleSession {
protected:
  void SetUp() override
  {
    TypedConsoleSession::SetUp();
    // The test's own handle keeps the plug-in's call log across unloads.
    m_plugin.setFileName(TARSUS_TEST_RTOS_PLUGIN);
    ASSERT_TRUE(m_plugin.load()) << m_plugin.errorString().toStdString();
    m_take = reinterpret_cast<PluginWindowsTakeCalls>(m_plugin.resolve("RTOSTEST_TakeCalls"));
    ASSERT_NE(m_take, nullptr);
    SetSetting({"AppData", "Perspectives/Debug"}, "PluginWindowState", QStringList());
    Calls();
  }
  void TearDown() override
  {
    if (RTOSPlugin_IsLoaded())
      RTOSPlugin_Unload(RTOSPlugin_GetFilePath());
    TypedConsoleSession::TearDown();
  }
  std::string Calls()
  {
    char text[4096] = "";
    m_take(text, sizeof text);
    return text;
  }
  static CMainWindow* Main() { return CMainWindow::Instance(); }
  static QMenu* ViewMenu() { return Main()->findChild<QMenu*>("menuView"); }
  static int Separators(const QMenu* menu)
  {
    int n = 0;
    for (const QAction* action : menu->actions())
      n += action->isSeparator() ? 1 : 0;
    return n;
  }
  // The docks that are no plug-in's.
  static QList<CDockWindow*> OwnDocks()
  {
    QList<CDockWindow*> docks;
    for (CDockWindow* dock : Main()->GetDocks())
      if (!qobject_cast<CPluginWindow*>(dock->widget()))
        docks << dock;
    return docks;
  }
  static QStringList PluginEntries()
  {
    QStringList texts;
    if (QMenu* menu = Main()->GetPluginMenu())
      for (const QAction* action : menu->actions())
        texts << action->text();
    return texts;
  }

  QLibrary m_plugin;
  PluginWindowsTakeCalls m_take = nullptr;
};

TEST_F(PluginWindows, TwoWindowsTwoDocksAndOneSubmenuAfterEachLoad)
{
  const QList<CDockWindow*> own = OwnDocks();
  const int separators = Separators(ViewMenu());
  for (int load = 1; load <= 2; ++load) {
    SCOPED_TRACE(load);
    Mark();
    Type(QString("Project.SetOSPlugin \"%1\"").arg(TARSUS_TEST_RTOS_PLUGIN));
    EXPECT_TRUE(NewLines().contains(QString("RTOS awareness plugin loaded: ") + TARSUS_TEST_RTOS_PLUGIN))
      << NewLines().join('\n').toStdString();
    CPluginWindow* tasks = Main()->GetPluginWindow(0);
    ASSERT_NE(tasks, nullptr);
    EXPECT_NE(qobject_cast<CTaskWindow*>(tasks), nullptr);
    EXPECT_EQ(tasks->GetName(), "Tasks");
    ASSERT_NE(Main()->GetPluginWindow(2), nullptr);
    EXPECT_EQ(Main()->GetPluginWindow(2)->GetName(), "");
    EXPECT_EQ(Main()->GetPluginWindow(1), nullptr);
    EXPECT_EQ(Main()->FindPluginWindowByHandle(tasks->GetListViewHandle()), tasks);
    EXPECT_EQ(Main()->GetDocks().size(), own.size() + 2);
    EXPECT_EQ(OwnDocks(), own);
    EXPECT_FALSE(tasks->GetDock()->isVisible());
    EXPECT_EQ(Main()->dockWidgetArea(tasks->GetDock()), Qt::LeftDockWidgetArea);
    ASSERT_NE(Main()->GetPluginMenu(), nullptr);
    EXPECT_EQ(Main()->GetPluginMenu()->title(), "Test RTOS");
    EXPECT_EQ(PluginEntries(), QStringList({"Tasks", ""}));
    // The menu ends: separator, the plug-in's submenu, separator, Toolbars, full screen.
    const QList<QAction*> view = ViewMenu()->actions();
    ASSERT_GE(view.size(), 5);
    EXPECT_TRUE(view.at(view.size() - 5)->isSeparator());
    EXPECT_EQ(view.at(view.size() - 4), Main()->GetPluginMenu()->menuAction());
    EXPECT_TRUE(view.at(view.size() - 3)->isSeparator());
    EXPECT_EQ(Separators(ViewMenu()), separators + 1);
    // Not connected: started, never told of a debug session.
    EXPECT_EQ(Calls(), "GetName 500\nGetVersion\nSetAPI 17\nGetAPI 11\nSupportsInfo 0\nSupportsInfo 1\n"
                       "SupportsInfo 2\nSupportsInfo 3\nOnInit\n");
  }
  // The submenu's entry shows its window.
  Main()->GetPluginMenu()->actions().at(0)->trigger();
  Settle();
  EXPECT_TRUE(Main()->GetPluginWindow(0)->GetDock()->isVisibleTo(Main()));
}

TEST_F(PluginWindows, StoredStateReopensTheTaskWindow)
{
  SetSetting({"AppData", "Perspectives/Debug"}, "PluginWindowState", QStringList({"Tasks", "Nowhere"}));
  Type(QString("Project.SetOSPlugin \"%1\"").arg(TARSUS_TEST_RTOS_PLUGIN));
  ASSERT_NE(Main()->GetPluginWindow(0), nullptr);
  EXPECT_TRUE(Main()->GetPluginWindow(0)->GetDock()->isVisibleTo(Main()));
  EXPECT_FALSE(Main()->GetPluginWindow(2)->GetDock()->isVisibleTo(Main()));
}

TEST_F(PluginWindows, APluginWithoutAllExportsIsRefusedAndTheWindowsStay)
{
  Type(QString("Project.SetOSPlugin \"%1\"").arg(TARSUS_TEST_RTOS_PLUGIN));
  CPluginWindow* tasks = Main()->GetPluginWindow(0);
  Mark();
  Type(QString("Project.SetOSPlugin \"%1\"").arg(TARSUS_TEST_RTOS_PLUGIN_NO_VERSION));
  EXPECT_TRUE(NewLines().join('\n').contains(": Plugin does not provide all required functions"))
    << NewLines().join('\n').toStdString();
  EXPECT_FALSE(RTOSPlugin_IsLoaded());
  EXPECT_EQ(Main()->GetPluginWindow(0), tasks);
  EXPECT_EQ(PluginEntries(), QStringList({"Tasks", ""}));
  Mark();
  Type("Project.SetOSPlugin \"/nowhere/NoPlugin.so\"");
  EXPECT_TRUE(NewLines().join('\n').contains(": file not found")) << NewLines().join('\n').toStdString();
}

// A plug-in window deleted from outside leaves the lists at once; the next
// load builds both windows again without reaching for it.
TEST_F(PluginWindows, ADeletedWindowIsForgottenAtOnce)
{
  Type(QString("Project.SetOSPlugin \"%1\"").arg(TARSUS_TEST_RTOS_PLUGIN));
  CPluginWindow* tasks = Main()->GetPluginWindow(0);
  ASSERT_NE(tasks, nullptr);
  const U32 handle = tasks->GetListViewHandle();
  const int windows = Main()->GetWindows().size();
  const int docks = Main()->GetDocks().size();
  const int actions = Main()->GetWindowActions().size();
  delete tasks->GetDock();
  EXPECT_EQ(Main()->GetPluginWindow(0), nullptr);
  EXPECT_EQ(Main()->FindPluginWindowByHandle(handle), nullptr);
  EXPECT_EQ(Main()->GetWindows().size(), windows - 1);
  EXPECT_EQ(Main()->GetDocks().size(), docks - 1);
  EXPECT_EQ(Main()->GetWindowActions().size(), actions - 1);
  Type(QString("Project.SetOSPlugin \"%1\"").arg(TARSUS_TEST_RTOS_PLUGIN));
  ASSERT_NE(Main()->GetPluginWindow(0), nullptr);
  ASSERT_NE(Main()->GetPluginWindow(2), nullptr);
  EXPECT_EQ(Main()->GetDocks().size(), docks);
  EXPECT_EQ(PluginEntries(), QStringList({"Tasks", ""}));
}

// Closing the project takes the submenu, then the windows, then the library.
TEST_F(PluginWindows, ClosingTheProjectRemovesMenuWindowsAndPlugin)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QList<CDockWindow*> own = OwnDocks();
  const int separators = Separators(ViewMenu());
  Type(QString("Project.SetOSPlugin \"%1\"").arg(TARSUS_TEST_RTOS_PLUGIN));
  ASSERT_TRUE(RTOSPlugin_IsLoaded());
  KScript::SetFilePath(dir.filePath("closing.tdebug"));
  CProject::Instance()->Clear();
  Settle();
  EXPECT_EQ(Main()->GetPluginMenu(), nullptr);
  EXPECT_EQ(Main()->GetPluginWindow(0), nullptr);
  EXPECT_EQ(Main()->GetPluginWindow(2), nullptr);
  EXPECT_EQ(Main()->GetDocks(), own);
  EXPECT_EQ(Separators(ViewMenu()), separators);
  EXPECT_FALSE(RTOSPlugin_IsLoaded());
  for (const CWindow* window : Main()->GetWindowActions())
    EXPECT_EQ(qobject_cast<const CPluginWindow*>(window), nullptr);
}

// Halted, the plug-in hears of the debug session; running, only its start.
TEST_F(PluginWindows, ConnectedPluginStartsAsTheTargetStands)
{
  TARSUS_REQUIRE_FIRMWARE();
  StartHalted();
  const struct {
    const char* state;
    const char* command;
    const char* calls;
  } cases[] = {
    {"halted", nullptr, "SupportsInfo 3\nOnInit\nOnDebugStart\n"},
    {"running", "Debug.Continue", "SupportsInfo 3\nOnInit\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    if (c.command)
      Type(c.command);
    EXPECT_EQ(CDevice::Instance()->Halted.load(), c.command == nullptr);
    Calls();
    Type(QString("Project.SetOSPlugin \"%1\"").arg(TARSUS_TEST_RTOS_PLUGIN));
    const std::string calls = Calls();
    EXPECT_EQ(calls.substr(calls.find("SupportsInfo 3")), c.calls);
  }
}

// A script names the plug-in outside the plug-ins folder: refused when the
// user says no, with a project warning; loaded when allowed, and from then
// on without asking.
TEST_F(PluginWindows, AScriptLoadsAPluginFromElsewhereOnceAllowed)
{
  const QString plugin = QFileInfo(TARSUS_TEST_RTOS_PLUGIN).canonicalFilePath();
  SetSetting({"ScriptConfirmedPaths"}, "Paths", QStringList());
  ASSERT_EQ(KScript::Parse(QString("int LoadRtos(void) { return Project.SetOSPlugin(\"%1\"); }\n").arg(plugin)), 0);
  const struct {
    const char* answer;  // nullptr: no question expected
    I64 result;
    bool loaded;
  } cases[] = {
    {"No", -1, false},
    {"Yes", 0, true},
    {nullptr, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer ? c.answer : "asked before");
    if (RTOSPlugin_IsLoaded())
      RTOSPlugin_Unload(RTOSPlugin_GetFilePath());
    CProject::Instance()->ClearWarnings();
    QStringList asked;
    ModalAnswer<CMessageBox> answer([&](CMessageBox* box) {
      asked << box->GetText();
      for (QAbstractButton* button : box->GetButtonBox()->buttons())
        if (c.answer && button->text().remove('&') == c.answer)
          button->click();
    });
    EXPECT_EQ(PerformCommand(kScriptExec, "LoadRtos"), c.result);
    ASSERT_EQ(asked.size(), c.answer ? 1 : 0);
    if (c.answer) {
      EXPECT_TRUE(asked[0].startsWith("Project.SetOSPlugin of the project script names a file outside"))
        << asked[0].toStdString();
    }
    EXPECT_EQ(RTOSPlugin_IsLoaded(), c.loaded);
    EXPECT_EQ(Main()->GetPluginWindow(0) != nullptr, c.loaded);
    const QStringList warnings = CProject::Instance()->GetWarnings();
    if (c.loaded) {
      EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    } else {
      ASSERT_EQ(warnings.size(), 1);
      EXPECT_EQ(warnings[0], "Script command Project.SetOSPlugin refused: plug-in outside the plug-ins directory not "
                             "confirmed: " + plugin);
    }
  }
  SetSetting({"ScriptConfirmedPaths"}, "Paths", QStringList());
}

}  // namespace

namespace tarsus::test::h81r {

// The plug-in's GetVar on the halted target: the value's bytes, the rest of
// a larger buffer zeroed; a smaller buffer gets the first bytes; a text that
// does not parse fails.
TEST_F(PluginWindows, GetVarCopiesTheValueAndZeroFills)
{
  TARSUS_REQUIRE_FIRMWARE();
  StartHalted();
  Type(QString("Project.SetOSPlugin \"%1\"").arg(TARSUS_TEST_RTOS_PLUGIN));
  ASSERT_TRUE(RTOSPlugin_IsLoaded());
  const RTOS_HOST_API& host = *RTOSPlugin_GetHostApi();
  struct Case {
    const char* expression;
    U32 size;
    std::vector<U8> bytes;
  };
  // g_int = -100000 (0xFFFE7960), g_ushort = 60000 (0xEA60), little endian.
  const Case cases[] = {
    {"g_int", 8, {0x60, 0x79, 0xFE, 0xFF, 0, 0, 0, 0}},
    {"g_int", 2, {0x60, 0x79}},
    {"g_ushort", 6, {0x60, 0xEA, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.expression) + " into " + std::to_string(c.size));
    std::vector<U8> buffer(c.size + 1, 0xEE);
    EXPECT_GE(host.GetVar(c.expression, buffer.data(), c.size), 0);
    EXPECT_EQ(std::vector<U8>(buffer.begin(), buffer.begin() + c.size), c.bytes);
    EXPECT_EQ(buffer[c.size], 0xEE) << "nothing past the size";
  }
  U8 byte = 0;
  EXPECT_LT(host.GetVar("g_int +* (", &byte, 1), 0);
  EXPECT_EQ(host.GetVar("g_int", &byte, 0), -5);
}

}  // namespace tarsus::test::h81r

namespace tarsus::test::h81r {

// One plug-in session per debug session: halts start it once, a stop ends
// it, and the next start (its download) starts a new one.
TEST_F(PluginWindows, OneDebugStartPerSessionAndAnEndAtTheStop)
{
  TARSUS_REQUIRE_FIRMWARE();
  Prepare();
  Type(QString("Project.SetOSPlugin \"%1\"").arg(TARSUS_TEST_RTOS_PLUGIN));
  ASSERT_TRUE(RTOSPlugin_IsLoaded());
  const auto count = [](const std::string& calls, const std::string& entry) {
    int n = 0;
    for (const std::string& line : TextLines(calls))
      n += line == entry;
    return n;
  };
  // The after-halt work waits for the main window's timer: its slot runs now.
  const auto afterHalt = [] {
    auto* timer = Main()->findChild<QTimer*>("haltedAndTOElapsedTimer");
    ASSERT_NE(timer, nullptr);
    if (timer->isActive()) {
      timer->stop();
      Main()->OnTargetHaltedAndTOElapsed();
    }
  };
  for (int session = 0; session < 2; ++session) {
    SCOPED_TRACE("session " + std::to_string(session + 1));
    Calls();
    Type("Debug.Start");
    WaitUntil([] {
      CDevice* d = CDevice::Instance();
      return d->Connected && d->Halted && !d->IsJobScheduled(JT_ANY);
    });
    afterHalt();
    for (int step = 0; step < 3; ++step) {
      Type("Debug.StepInto");
      WaitUntil([] { return CDevice::Instance()->Halted && !CDevice::Instance()->IsJobScheduled(JT_ANY); });
      afterHalt();
    }
    Type("Debug.Stop");
    WaitUntil([] { return !CDevice::Instance()->Connected; });
    const std::string calls = Calls();
    EXPECT_EQ(count(calls, "OnDebugStart"), 1) << calls;
    EXPECT_EQ(count(calls, "OnDebugEnd"), 1) << calls;
    EXPECT_LT(calls.find("OnDebugStart"), calls.find("OnDebugEnd")) << calls;
  }
}

}  // namespace tarsus::test::h81r

namespace {

// A task filter names a task of the program as it runs now: after a download
// or a reset the names of before name nothing until the plug-in lists them again.
TEST_F(PluginWindows, ADownloadOrResetForgetsTheTaskNames)
{
  Type(QString("Project.SetOSPlugin \"%1\"").arg(TARSUS_TEST_RTOS_PLUGIN));
  ASSERT_TRUE(RTOSPlugin_IsLoaded());
  const struct {
    const char* name;
    std::function<void()> event;
  } cases[] = {
    {"download", [] { Main()->OnDownloadDone(DOWNLOAD_MODE_PLAIN); }},
    {"reset", [] { Main()->OnDeviceResetDone(0, static_cast<RESET_MODES>(5)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RTOSPlugin_GetCurrTaskInfo();
    U32 id = 0;
    ASSERT_TRUE(RTOSPlugin_GetTaskId("Main", &id));
    c.event();
    EXPECT_FALSE(RTOSPlugin_GetTaskId("Main", &id));
  }
}

}  // namespace
