/*
 * Tests what building, closing and deleting the main window does to the rest of the program:
 * settings, console, device thread, window registries and core plug-in. The suite first writes a
 * few settings into a temporary configuration directory; CMainWindow::Instance() then builds a
 * window on demand, which loads them, and the tests read the outcome through the program's global
 * functions. The window is deleted after each test, while the settings directory lasts for the
 * whole suite, so what a test stores there can be seen by later ones. Modal dialogs are answered
 * by callbacks that must be set up before the dialog opens.
 */
#include "ui/mainwindow/MainWindow.h"

#include "ui/console/ConsoleWindow.h"
#include "commands/SysVars.h"
#include "core/AppInfo.h"
#include "core/GuiThread.h"
#include "core/MessageOutput.h"
#include "core/ProgramQtState.h"
#include "core/SettingsStore.h"
#include "core/ui/Colors.h"
#include "device/Device.h"
#include "tests/support/ModalAnswer.h"
#include "commands/Project.h"
#include "ui/framework/FileSelectionDialog.h"
#include "ui/framework/MessageBox.h"
#include "ui/framework/WindowRegistry.h"
#include "ui/source/SourceWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

class MainWindow : public testing::Test {
protected:
  // Has to finish before the first main window is built, because the stored values are expected to
  // be picked up during construction.
  static void SetUpTestSuite()
  {
    RecordGuiThread();
    configHome = new QTemporaryDir;
    // QSettings takes the user's configuration directory from this variable on Unix, so it is set
    // before the object below is made. Otherwise the test values would go to the real settings of
    // whoever runs the tests.
    setenv("XDG_CONFIG_HOME", QFile::encodeName(configHome->path()).constData(), 1);
    // A local object on purpose: its destructor writes the pending values to disk at the end of
    // this function.
    QSettings store("Varnell", "Tarsus");
    store.setValue("AppData/Preferences/Colors/COLOR_PC_ACTIVE", "#010203");
    store.setValue("AppData/Preferences/Preferences/PREF_MAX_SYMBOL_MEMBERS", "77");
    // A counter-example: this value is stored like the preference above, but a VAR_ entry must not
    // be loaded, so a later test expects 1 and not 2.
    store.setValue("AppData/Preferences/Preferences/VAR_RESET_MODE", "2");
  }
  static void TearDownTestSuite() { delete configHome; }
  // Instance() builds a window if there is none, so a test that has already deleted its own gets a
  // new one here, which is deleted at once.
  void TearDown() override { delete CMainWindow::Instance(); }

  // A pointer, so that the directory is made in the suite's set-up and removed with its contents
  // by the delete in the tear-down.
  static QTemporaryDir* configHome;
};
QTemporaryDir* MainWindow::configHome = nullptr;

TEST_F(MainWindow, ConstructionSetsTheProgramUp)
{
  CMainWindow* w = CMainWindow::Instance();
  EXPECT_EQ(CMainWindow::Instance(), w);
  EXPECT_EQ(w->objectName(), "MainWindow");
  EXPECT_EQ(w->windowTitle(), GetAppTitle(true, true));
  EXPECT_EQ(w->locale().language(), QLocale::English);
  // The stored text "#010203" holds one hexadecimal pair per channel, which gives red 1, green 2
  // and blue 3.
  EXPECT_EQ(GetPrefColor(COLOR_PC_ACTIVE), QColor(1, 2, 3)) << "stored colours are loaded";
  EXPECT_EQ(w->centralWidget(), w->GetSourceWindow());
  // Only direct children are searched, so a dock of that name nested deeper in another widget
  // would not satisfy the test.
  QDockWidget* consoleDock = w->findChild<QDockWidget*>("Console", Qt::FindDirectChildrenOnly);
  ASSERT_NE(consoleDock, nullptr);
  EXPECT_EQ(consoleDock->widget(), CConsoleWindow::Instance());
  EXPECT_TRUE(IsConsolePresent());
}

TEST_F(MainWindow, DeviceLogTextsReachTheConsole)
{
  // Sent with a small first letter; the console is expected to show it as "Probe: target found".
  CMainWindow::Instance()->OnDeviceLogMsg("probe: target found", MSG_PROBE_INFO);
  QCoreApplication::processEvents();
  const QTimer* timer = CConsoleWindow::Instance()->findChild<QTimer*>("updateTimer");
  // The text is read only once the console's update timer has stopped, since a read before that
  // could miss the line.
  while (timer->isActive())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  // A line of its own, beside any warning of the stored settings.
  EXPECT_TRUE(CConsoleWindow::Instance()->GetText().split('\n').contains("Probe: target found"))
      << CConsoleWindow::Instance()->GetText().toStdString();
}

// The engine's texts are printed on the GUI thread: the main window's event
// worker delivers them from the device-event ring.
TEST_F(MainWindow, EngineTextsFromOtherThreadsReachTheConsole)
{
  CMainWindow::Instance();
  ASSERT_TRUE(CDevice::Exists()) << "the main window starts the device thread";
  EXPECT_TRUE(CDevice::Instance()->IsThreadAlive());
  // Joined at once, so the message has been handed over before the wait begins. What remains is
  // its delivery, which needs this thread to process events.
  std::thread([] { CDevice::Instance()->LogInfoMsg("engine text from another thread"); }).join();
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The deadline turns a lost message into a failed expectation below instead of a test that
  // hangs.
  while (!CConsoleWindow::Instance()->GetText().contains("Engine text from another thread") &&
         std::chrono::steady_clock::now() < limit)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  // A line of its own; the main window's start may print warnings of the
  // stored settings beside it, in either order.
  EXPECT_TRUE(CConsoleWindow::Instance()->GetText().split('\n').contains("Engine text from another thread"))
      << CConsoleWindow::Instance()->GetText().toStdString();
}

TEST_F(MainWindow, DeletingItStopsTheDeviceThread)
{
  CMainWindow::Instance();
  // Fetched before the window is deleted and used afterwards: the device object has to outlive the
  // window, and only its thread ends.
  CDevice* device = CDevice::Instance();
  EXPECT_TRUE(device->IsThreadAlive());
  delete CMainWindow::Instance();
  EXPECT_FALSE(device->IsThreadAlive());
}

// The process's Qt state (message handler, default locale, codec, the names
// of the settings) is the program's start's to set: a main window made leaves
// it as it found it.
TEST_F(MainWindow, ConstructionLeavesTheProcesssQtStateAlone)
{
  // Installing a null handler restores Qt's default and returns the one that was active, so this
  // both reads and removes the program's handler.
  const QtMessageHandler handler = qInstallMessageHandler(nullptr);
  EXPECT_EQ(handler, QtMsgHandler) << "the test main installs it as main() does";
  // With no handler installed, the call returns Qt's own. That gives the value to compare with
  // after the window is built.
  const QtMessageHandler qtsOwn = qInstallMessageHandler(nullptr);
  EXPECT_EQ(QCoreApplication::organizationName(), "Varnell");
  EXPECT_EQ(QLocale().language(), QLocale::English);
  // German and ISO-8859-1 differ from what the program sets at its start, so a main window that
  // set either again would be noticed.
  QLocale::setDefault(QLocale(QLocale::German));
  QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
  CMainWindow::Instance();
  EXPECT_EQ(QLocale().language(), QLocale::German);
  EXPECT_EQ(QTextCodec::codecForLocale()->name(), "ISO-8859-1");
  EXPECT_EQ(qInstallMessageHandler(nullptr), qtsOwn);
  // Locale and codec belong to the whole process; without this step the tests that follow would
  // run with the German ones.
  InstallProgramQtState();
  EXPECT_EQ(QLocale().language(), QLocale::English);
  EXPECT_EQ(QTextCodec::codecForLocale()->name(), "UTF-8");
}

// Each main window has a registry of its own windows; Instance() of a
// window reads the newest main window's, and a main window's end leaves the
// other's windows to it.
TEST_F(MainWindow, TwoMainWindowsHaveTheirOwnWindows)
{
  CMainWindow* first = CMainWindow::Instance();
  // Made directly, so Instance() does not know it and TearDown() will not delete it; the test has
  // to do so itself.
  auto* second = new CMainWindow;
  EXPECT_EQ(CMainWindow::Instance(), first) << "a main window made directly is not the program's";
  CSourceWindow* firstSource = first->GetWindowRegistry().Find<CSourceWindow>();
  CSourceWindow* secondSource = second->GetWindowRegistry().Find<CSourceWindow>();
  ASSERT_NE(firstSource, nullptr);
  ASSERT_NE(secondSource, nullptr);
  EXPECT_NE(firstSource, secondSource);
  EXPECT_EQ(firstSource, first->GetSourceWindow());
  EXPECT_EQ(secondSource, second->GetSourceWindow());
  // A fixed count, to be adjusted when a window is added to or taken from those the main window
  // registers.
  EXPECT_EQ(first->GetWindowRegistry().Windows().size(), 20) << "every window of which it has one";
  EXPECT_EQ(CSourceWindow::Instance(), secondSource);
  EXPECT_EQ(CConsoleWindow::Instance(), second->GetWindowRegistry().Find<CConsoleWindow>());
  // Deleting the newest window makes the lookups fall back to the first one's registry, which the
  // next lines check.
  delete second;
  EXPECT_EQ(CSourceWindow::Instance(), firstSource);
  EXPECT_EQ(CConsoleWindow::Instance(), first->GetWindowRegistry().Find<CConsoleWindow>());
  EXPECT_TRUE(IsConsolePresent()) << "the first main window's console still shows the output";
}

TEST_F(MainWindow, ClosingStoresTheAppearance)
{
  CMainWindow* w = CMainWindow::Instance();
  w->show();
  SetColorPref(COLOR_PC_INACTIVE, qRgb(4, 5, 6), true);
  // The last argument decides whether the colour is kept: given true, the colour above is written
  // on closing as "#040506"; given false, this one leaves no key behind.
  SetColorPref(COLOR_PC_BACKTRACE, qRgb(7, 8, 9), false);
  EXPECT_TRUE(w->close());
  EXPECT_EQ(GetSetting({"AppData", "Preferences", "Colors"}, "COLOR_PC_INACTIVE").toString(), "#040506");
  EXPECT_FALSE(HasSetting({"AppData", "Preferences", "Colors"}, "COLOR_PC_BACKTRACE"));
  // Closing alone does not destroy the window, so it is deleted here to see the console go with
  // it.
  delete w;
  EXPECT_FALSE(CConsoleWindow::Exists()) << "the console goes with its window";
  EXPECT_FALSE(IsConsolePresent());
  // A new window can be built after the old one is gone; TearDown() deletes it.
  EXPECT_NE(CMainWindow::Instance(), nullptr);
}

TEST_F(MainWindow, TheBuildBindsTheVariablesAndLoadsThePreferences)
{
  CMainWindow::Instance();
  EXPECT_EQ(SysVarGetValue(GetSysVar(PREF_MAX_SYMBOL_MEMBERS)), 77);
  EXPECT_EQ(GetPrefValue(PREF_MAX_SYMBOL_MEMBERS), 77) << "the table answers the core";
  EXPECT_EQ(SysVarGetValue(GetSysVar(VAR_RESET_MODE)), 1) << "variables are not read from the settings";
  // A null value pointer would mean that the variable has no storage bound to it.
  for (int id : {VAR_TIF_SPEED, VAR_TIF_SCAN_CHAIN_POS, VAR_TIF_SCAN_CHAIN_LEN})
    EXPECT_NE(GetSysVar(id)->value, nullptr) << GetSysVar(id)->name;
}

TEST_F(MainWindow, ClosingSavesThePreferencesAndBindsAgain)
{
  CMainWindow* w = CMainWindow::Instance();
  w->show();
  SysVarSetValue(GetSysVar(PREF_SHOW_TOOLTIPS), 0, true);
  // Set in the same way as the preference above, yet only the PREF_ entry may reach the settings
  // when the window closes.
  SysVarSetValue(GetSysVar(VAR_VERIFY_DOWNLOAD), 0, true);
  EXPECT_TRUE(w->close());
  const QStringList groups = {"AppData", "Preferences", "Preferences"};
  EXPECT_EQ(GetSetting(groups, "PREF_SHOW_TOOLTIPS").toInt(), 0);
  EXPECT_EQ(GetSetting(groups, "PREF_MAX_SYMBOL_MEMBERS").toInt(), 77);
  EXPECT_FALSE(HasSetting(groups, "VAR_VERIFY_DOWNLOAD"));
  // The stored value is 0, but the variable reads 1 again: closing first saves and then binds the
  // variables back to their defaults, dropping the overrides.
  EXPECT_EQ(SysVarGetValue(GetSysVar(PREF_SHOW_TOOLTIPS)), 1) << "bound to the defaults again";
  EXPECT_FALSE(SysVarIsOverridden(GetSysVar(VAR_VERIFY_DOWNLOAD)));
}

TEST_F(MainWindow, TheMessageBoxTimerNamesTheUnknownBreakSymbol)
{
  CMainWindow* w = CMainWindow::Instance();
  // No program is loaded in this test, so the name main2 cannot be resolved.
  ASSERT_EQ(SysVarSetValueFromText(GetSysVar(VAR_BREAK_AT_THIS_SYMBOL), "main2", false), 0);
  QString title, text;
  // Set up before the timer starts: the box is modal and holds up the event loop below until this
  // callback has pressed OK.
  ModalAnswer<CMessageBox> answer([&](CMessageBox* box) {
    title = box->windowTitle().trimmed();
    text = box->GetText();
    box->GetButtonBox()->button(QDialogButtonBox::Ok)->click();
  });
  w->StartMessageBoxTimer();
  const QTimer* timer = w->findChild<QTimer*>("messageBoxTimer");
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->interval(), 100);
  EXPECT_TRUE(timer->isSingleShot());
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (answer.Shown() == 0 && std::chrono::steady_clock::now() < limit)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  EXPECT_EQ(answer.Shown(), 1);
  EXPECT_EQ(title, "Break at Symbol");
  EXPECT_EQ(text, "Symbol main2 is unknown. Program halts at first instruction.");
}

}  // namespace

namespace {

// One plug-in signal as received. The notices are kept in order of arrival, since the test
// compares the whole sequence.
struct PluginNotice {
  QString signal;
  QString path;
};

// The test program's plug-ins directory holds no plug-in: refused without
// the dialog, the user's pick through the file selection dialog (named like
// the default, so it is kept), changed in place for another core of the
// family, unloaded when the window goes.
TEST_F(MainWindow, LoadCorePluginAnnouncesTheOutcome)
{
  constexpr U32 kCortexM4 = 0x0E000004;
  constexpr U32 kCortexM7 = 0x0E000007;
  CMainWindow* w = CMainWindow::Instance();
  std::vector<PluginNotice> notices;
  QObject::connect(w, &CMainWindow::PluginLoaded,
                   [&](QString path, PLUGIN_TYPES) { notices.push_back({"loaded", path}); });
  QObject::connect(w, &CMainWindow::PluginReconfigured,
                   [&](QString path, PLUGIN_TYPES) { notices.push_back({"reconfigured", path}); });
  QObject::connect(w, &CMainWindow::PluginUnloaded,
                   [&](QString path, PLUGIN_TYPES) { notices.push_back({"unloaded", path}); });

  // With false as second argument no dialog may be shown, so the missing plug-in ends in -1 and a
  // single "unloaded" notice.
  EXPECT_EQ(w->LoadCorePlugin(kCortexM4, false), -1);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].signal, "unloaded");

  // The dialog shows the last path stored; OK takes it.
  SetSetting({"AppData", "FileSelectionDialog"}, "LastInputFilePath", QString(TARSUS_CORE_PLUGIN_PATH));
  QString title;
  ModalAnswer<CFileSelectionDialog> answer([&](CFileSelectionDialog* dialog) {
    title = dialog->windowTitle();
    dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
  });
  EXPECT_EQ(w->LoadCorePlugin(kCortexM4, true), 0);
  EXPECT_EQ(title, "Project Warning");
  EXPECT_EQ(CProject::Instance()->GetCorePluginPath(), TARSUS_CORE_PLUGIN_PATH);
  // The plug-in loaded for the first core also serves this one, so the result is 2 for a change in
  // place, and the dialog count stays at 1.
  EXPECT_EQ(w->LoadCorePlugin(kCortexM7, true), 2);
  EXPECT_EQ(answer.Shown(), 1);

  // Deleted here and not left to TearDown(), because the last "unloaded" signal comes from the
  // destruction and must arrive while notices still exists.
  delete w;
  const std::vector<std::string> expected = {"unloaded:", std::string("loaded:") + TARSUS_CORE_PLUGIN_PATH,
                                             std::string("reconfigured:") + TARSUS_CORE_PLUGIN_PATH,
                                             std::string("unloaded:") + TARSUS_CORE_PLUGIN_PATH};
  std::vector<std::string> seen;
  for (const PluginNotice& n : notices)
    seen.push_back((n.signal + ":" + n.path).toStdString());
  EXPECT_EQ(seen, expected);
  EXPECT_FALSE(IsCorePluginLoaded());
  // The project is still there after the window has gone, so the path is cleared to keep it from
  // later tests.
  CProject::Instance()->SetCorePluginPath(QString());
}

}  // namespace
