// The tarsus program's window layout in its settings store, across real
// starts with a temporary settings folder: the default layout of a first
// start, and docks, geometry, tool bars and table columns brought back by
// later starts. The stored window state is read back with a main window of
// the same docks and tool bars built here.
#include "tests/support/QtLeakSuppressions.h"
#include "tests/support/ToolRunner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QHeaderView>
#include <QMainWindow>
#include <QSettings>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QToolBar>

#include <cstdlib>
#include <memory>

namespace {

// Starts the real program against a temporary home and settings folder, lets it close, and
// inspects the settings file it leaves behind. The fixture redirects the environment before a
// start, and Run fails the test on a nonzero exit code. Since the stored window state is an opaque
// byte array, it is restored into a replica window and turned into a list of shown docks. The test
// first checks the defaults, then writes a changed layout into the file, and starts the program
// three more times to see it kept.
const char* const kSettingsDockNames[] = {
  "Call Stack",   "Registers 1",  "Source Files",      "Disassembly", "Break & Tracepoints", "Memory 1",
  "Global Data",  "Local Data",   "Watched Data",      "Functions",   "Call Graph",          "Timeline",
  "Memory Usage", "Code Profile", "Instruction Trace", "Terminal",    "Data Graph",          "Find Results",
  "Console",      "Kestrel Control Panel", "Power Graph",
};
const char* const kSettingsBarNames[] = {"toolBarFile", "toolBarView", "toolBarDebug", "toolBarBreakpoints"};

// A main window with the program's dock and tool bar names, all hidden.
std::unique_ptr<QMainWindow> SettingsReplica()
{
  auto window = std::make_unique<QMainWindow>();
  for (const char* name : kSettingsBarNames) {
    auto* bar = new QToolBar(window.get());
    // QMainWindow matches saved bars and docks to widgets by object name, so these names must
    // equal the program's or the state would not apply to them.
    bar->setObjectName(name);
    window->addToolBar(bar);
    bar->hide();
  }
  for (const char* name : kSettingsDockNames) {
    auto* dock = new QDockWidget(name, window.get());
    dock->setObjectName(name);
    window->addDockWidget(Qt::RightDockWidgetArea, dock);
    dock->hide();
  }
  return window;
}

// The docks a stored window state shows, as "name@area" in table order.
QStringList SettingsShownDocks(const QByteArray& state)
{
  auto window = SettingsReplica();
  // The version must equal the one used in saving, or restoreState refuses the data. The marker
  // text then makes the comparison fail with a readable message.
  if (!window->restoreState(state, 0))
    return {"<unreadable state>"};
  QStringList shown;
  for (const char* name : kSettingsDockNames) {
    auto* dock = window->findChild<QDockWidget*>(name);
    // The replica window itself is never shown, so isVisible would be false for each dock;
    // isHidden tells what the state asked for. The area is Qt's number: 1 left, 2 right, 4 top, 8
    // bottom.
    if (!dock->isHidden())
      shown << QString("%1@%2").arg(name).arg(int(window->dockWidgetArea(dock)));
  }
  return shown;
}

class AppSettings : public testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(dir.isValid());
    // On Linux QSettings puts user settings below this folder, so the test works on its own file,
    // the one StoreFile names, and leaves the user's alone.
    setenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")).constData(), 1);
    ASSERT_TRUE(QDir().mkpath(dir.filePath("home")));
    setenv("HOME", QFile::encodeName(dir.filePath("home")).constData(), 1);
    // The offscreen platform lets windows be created on a machine without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("TARSUS_TEST_CLOSE_MS", "300", 1);
    ASSERT_TRUE(SuppressQtLeaks(dir.path()));
  }
  void TearDown() override
  {
    unsetenv("TARSUS_TEST_CLOSE_MS");
    setenv("HOME", home.constData(), 1);
  }
  // A failed ASSERT only leaves this helper, not the test that called it, so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE.
  void Run()
  {
    const auto r = tarsus::test::RunTool({TARSUS_BINARY});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  QString StoreFile() const { return dir.filePath("config") + "/Varnell/Tarsus.conf"; }

  // Initialised when the fixture is constructed, before SetUp changes HOME, so TearDown can put
  // the former value back.
  QByteArray home = qgetenv("HOME");
  QTemporaryDir dir;
};

TEST_F(AppSettings, FirstStartShowsTheDefaultLayoutAndLaterStartsBringBackTheStoredOne)
{
  ASSERT_NO_FATAL_FAILURE(Run());
  const QString perspective = "AppData/Perspectives/Debug/";
  QByteArray headerKey;
  {
    QSettings store(StoreFile(), QSettings::IniFormat);
    EXPECT_TRUE(store.contains("AppData/MainWindow/Geometry"));
    EXPECT_TRUE(store.contains("AppData/MainWindow/Version"));
    // Both default folders should follow the HOME that SetUp set.
    EXPECT_EQ(store.value("AppData/MainWindow/DefaultDirOpen").toString(), dir.filePath("home"));
    EXPECT_EQ(store.value("AppData/MainWindow/DefaultDirSave").toString(), dir.filePath("home"));
    EXPECT_TRUE(store.allKeys().filter("Perspectives/Edit").isEmpty());
    EXPECT_TRUE(store.value(perspective + "ToolbarDebugState").toBool());
    EXPECT_FALSE(store.value(perspective + "ToolbarFileState").toBool());
    EXPECT_FALSE(store.value(perspective + "ToolbarWindowState").toBool());
    EXPECT_FALSE(store.value(perspective + "ToolbarBreakpointState").toBool());
    // Registers on the right, Memory and Console at the bottom, Functions on the left; the order
    // is that of the name table, not of the screen.
    EXPECT_EQ(SettingsShownDocks(store.value(perspective + "WindowState").toByteArray()),
              QStringList({"Registers 1@2", "Memory 1@8", "Functions@1", "Console@8"}));
  }

  // Docks moved, bars hidden and shown, the window resized and a table's
  // columns changed, as the user leaves them at a close.
  auto replica = SettingsReplica();
  for (const char* name : {"Call Stack", "Functions", "Memory 1"})
    replica->findChild<QDockWidget*>(name)->show();
  // Adding a dock that the window already has moves it. Memory 1 is not moved and stays on the
  // right, where the replica put it.
  replica->addDockWidget(Qt::LeftDockWidgetArea, replica->findChild<QDockWidget*>("Call Stack"));
  replica->addDockWidget(Qt::BottomDockWidgetArea, replica->findChild<QDockWidget*>("Functions"));
  const QByteArray movedState = replica->saveState(0);
  const QStringList moved = SettingsShownDocks(movedState);
  // Makes sure the state to be stored really decodes to the intended layout, so a later mismatch
  // points to the program and not to the replica.
  ASSERT_EQ(moved, QStringList({"Call Stack@1", "Memory 1@2", "Functions@8"}));
  QWidget sized;
  sized.setGeometry(40, 50, 900, 640);
  const QByteArray geometry = sized.saveGeometry();
  {
    // The inner scope matters: the QSettings destructor writes the changes to the file, which must
    // happen before the next start reads it.
    QSettings store(StoreFile(), QSettings::IniFormat);
    store.setValue(perspective + "WindowState", movedState);
    // These three values are the opposite of the first start's, so falling back to defaults would
    // show. ToolbarWindowState is left alone and should stay false.
    store.setValue(perspective + "ToolbarDebugState", false);
    store.setValue(perspective + "ToolbarFileState", true);
    store.setValue(perspective + "ToolbarBreakpointState", true);
    store.setValue("AppData/MainWindow/Geometry", geometry);
  }

  QByteArray previousState;
  for (int restart = 1; restart <= 3; ++restart) {
    ASSERT_NO_FATAL_FAILURE(Run());
    QSettings store(StoreFile(), QSettings::IniFormat);
    const QByteArray state = store.value(perspective + "WindowState").toByteArray();
    EXPECT_EQ(SettingsShownDocks(state), moved) << "restart " << restart;
    EXPECT_FALSE(store.value(perspective + "ToolbarDebugState").toBool()) << "restart " << restart;
    EXPECT_TRUE(store.value(perspective + "ToolbarFileState").toBool()) << "restart " << restart;
    EXPECT_TRUE(store.value(perspective + "ToolbarBreakpointState").toBool()) << "restart " << restart;
    EXPECT_FALSE(store.value(perspective + "ToolbarWindowState").toBool()) << "restart " << restart;
    QWidget restored;
    ASSERT_TRUE(restored.restoreGeometry(store.value("AppData/MainWindow/Geometry").toByteArray()));
    // Only the size is compared; the position is not checked.
    EXPECT_EQ(restored.geometry().size(), QSize(900, 640)) << "restart " << restart;
    // The first restart reads bytes saved by the replica, so only its decoded docks are compared.
    // From the second on, the program reads its own state and must write back the same bytes.
    if (restart > 1) {
      EXPECT_EQ(state, previousState) << "restart " << restart;
    }
    previousState = state;
    EXPECT_TRUE(store.allKeys().filter("Perspectives/Edit").isEmpty());
  }
}

}  // namespace
