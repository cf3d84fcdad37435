// The debug windows in their docks after the main window is built: which
// window each dock holds, under which name, title and area; the window list
// and the window-action map; memory and register windows added, removed
// and renumbered, as one table; and windows deleted from outside.
#include "ui/mainwindow/MainWindow.h"

#include "tests/support/GuiRunEnvironment.h"
#include "tests/support/ModalAnswer.h"
#include "ui/console/ConsoleWindow.h"
#include "ui/data/MemoryWindow.h"
#include "ui/data/RegisterWindow.h"
#include "ui/framework/DockRoom.h"
#include "ui/framework/DockWindow.h"
#include "ui/source/SourceWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QPointer>

#include <iterator>
#include <vector>

namespace {

class MainWindowDocks : public testing::Test {
protected:
  static void SetUpTestSuite() { s_environment = new GuiRunEnvironment; }
  static void TearDownTestSuite()
  {
    delete s_environment;
  }
  void TearDown() override
  {
    delete CMainWindow::Instance();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  static GuiRunEnvironment* s_environment;
};
GuiRunEnvironment* MainWindowDocks::s_environment = nullptr;

// "name|dock title" of each window.
// The dock's title up to the address a memory window adds to its name.
QString DockName(const QWidget* dock)
{
  return dock->windowTitle().section(QStringLiteral(" @ "), 0, 0);
}

template <class T>
QStringList DocksTestNames(const QList<T*>& windows)
{
  QStringList names;
  for (CWindow* window : windows)
    names << window->GetName() + "|" + DockName(window->GetDock());
  return names;
}

template <class T>
QList<CWindow*> AsWindowList(const QList<T*>& windows)
{
  return QList<CWindow*>(windows.begin(), windows.end());
}

// Every fixed dock holds its window, named after the table, hidden; its
// show-window action leads to it.
TEST_F(MainWindowDocks, FixedDocksHoldTheirWindows)
{
  CMainWindow* w = CMainWindow::Instance();
  const Qt::DockWidgetArea L = Qt::LeftDockWidgetArea, R = Qt::RightDockWidgetArea, B = Qt::BottomDockWidgetArea;
  const struct {
    const char* name;
    const char* windowClass;
    Qt::DockWidgetArea area;
    const char* key;
  } cases[] = {
    {"Call Stack", "CCallStackWindow", R, "actionWindowShowCallStack"},
    {"Source Files", "CSourceFilesWindow", L, "actionWindowShowSrcFiles"},
    {"Disassembly", "CDisassemblyWindow", R, "actionWindowShowDisassembly"},
    {"Break & Tracepoints", "CBreakpointWindow", L, "actionWindowShowBreakpoints"},
    {"Global Data", "CGlobalsWindow", R, "actionWindowShowGlobalData"},
    {"Local Data", "CLocalsWindow", R, "actionWindowShowLocalData"},
    {"Watched Data", "CWatchWindow", R, "actionWindowShowWatchedData"},
    {"Functions", "CFunctionsWindow", L, "actionWindowShowFunctions"},
    {"Call Graph", "CCallGraphWindow", L, "actionWindowShowCallGraph"},
    {"Timeline", "CTimelineWindow", B, "actionWindowShowTimeline"},
    {"Memory Usage", "CMemoryUsageWindow", L, "actionWindowShowMemoryUsage"},
    {"Code Profile", "CCodeProfileWindow", L, "actionWindowShowCodeProfile"},
    {"Instruction Trace", "CInstrTraceWindow", L, "actionWindowShowInstrTrace"},
    {"Terminal", "CTerminalWindow", B, "actionWindowShowTerminal"},
    {"Data Graph", "CDataGraphWindow", B, "actionWindowShowDataGraph"},
    {"Find Results", "CFindResultsWindow", R, "actionWindowShowFindResults"},
    {"Console", "CConsoleWindow", B, "actionWindowShowConsole"},
    {"Kestrel Control Panel", "CKestrelWebControlWindow", B, "actionWindowShowKestrelWebControl"},
    {"Power Graph", "CPowerGraphWindow", B, "actionWindowShowPowerGraph"},
    {"Registers 1", "CRegisterWindow", R, nullptr},
    {"Memory 1", "CMemoryWindow", B, nullptr},
  };
  EXPECT_EQ(w->GetDocks().size(), int(std::size(cases)));
  EXPECT_EQ(w->GetWindowActions().size(), 19);
  EXPECT_EQ(w->GetToolBars().size(), 4);
  for (const auto& c : cases) {
    auto* dock = w->findChild<CDockWindow*>(c.name, Qt::FindDirectChildrenOnly);
    ASSERT_NE(dock, nullptr) << c.name;
    EXPECT_TRUE(w->GetDocks().contains(dock)) << c.name;
    // The build hides every dock; the Debug perspective's default layout
    // (no stored layout here) shows these four.
    const bool shownByDefault = QString(c.name) == "Memory 1" || QString(c.name) == "Registers 1" ||
                                QString(c.name) == "Console" || QString(c.name) == "Functions";
    EXPECT_EQ(dock->isHidden(), !shownByDefault) << c.name;
    EXPECT_EQ(DockName(dock), c.name);
    EXPECT_EQ(w->dockWidgetArea(dock), c.area) << c.name;
    EXPECT_EQ(dock->allowedAreas(), L | R | B) << c.name;
    auto* window = qobject_cast<CWindow*>(dock->widget());
    ASSERT_NE(window, nullptr) << c.name;
    EXPECT_STREQ(window->metaObject()->className(), c.windowClass);
    EXPECT_EQ(window->GetName(), c.name);
    EXPECT_EQ(dock->focusProxy(), window) << c.name;
    if (c.key) {
      auto* key = w->findChild<QAction*>(c.key, Qt::FindDirectChildrenOnly);
      ASSERT_NE(key, nullptr) << c.key;
      EXPECT_EQ(w->GetWindowActions().value(key), window) << c.key;
    } else {
      EXPECT_FALSE(w->GetWindowActions().values().contains(window)) << c.name;
    }
  }
  // The source window in the middle, the code window that steps go to.
  EXPECT_EQ(w->centralWidget(), CSourceWindow::Instance());
  EXPECT_TRUE(w->GetSourceWindow()->IsActive());
  EXPECT_FALSE(qobject_cast<CWindow*>(w->findChild<CDockWindow*>("Disassembly")->widget())->IsActive());
}

// Windows of an area shown one after another from the View menu: each comes
// up visible and usably large (high in the left area, wide in the bottom
// one); once the area is full, the next one goes as a tab of the longest
// dock there instead of squeezing every row.
TEST_F(MainWindowDocks, AWindowShownIntoAFullAreaGoesAsATab)
{
  CMainWindow* w = CMainWindow::Instance();
  // Shown, the window opens its first dialog (wizard or welcome screen).
  ModalAnswer<QDialog> dismiss([](QDialog* dialog) { dialog->reject(); });
  w->resize(1000, 700);
  w->show();
  QApplication::processEvents();
  const struct {
    Qt::DockWidgetArea area;
    int usable;
    std::vector<const char*> names;
  } areas[] = {
    {Qt::LeftDockWidgetArea, kUsableDockLength,
     {"Source Files", "Break & Tracepoints", "Call Graph", "Memory Usage", "Code Profile", "Instruction Trace",
      "Functions"}},
    {Qt::BottomDockWidgetArea, kUsableDockWidth, {"Timeline", "Power Graph", "Terminal", "Data Graph"}},
  };
  for (const auto& a : areas) {
    const auto length = [&](const CDockWindow* dock) {
      return a.area == Qt::LeftDockWidgetArea ? dock->height() : dock->width();
    };
    for (const char* name : a.names) {
      CWindow* window = w->FindWindow(name);
      ASSERT_NE(window, nullptr) << name;
      w->ShowWindow(window);
      QApplication::processEvents();
      EXPECT_TRUE(window->GetDock()->isVisible()) << name;
      for (CDockWindow* dock : w->GetDocks()) {
        if (dock->isVisible() && !dock->isFloating() && w->dockWidgetArea(dock) == a.area)
          EXPECT_GE(length(dock), a.usable * 2 / 3) << name << ": " << DockName(dock).toStdString();
      }
    }
    int tabbed = 0;
    for (const char* name : a.names)
      tabbed += !w->tabifiedDockWidgets(w->FindWindow(name)->GetDock()).isEmpty();
    EXPECT_GT(tabbed, 0) << a.names.front();
  }
}

// Every window of the View menu opened in the menu's order, on main windows
// of three sizes: after each, every dock that shows in an area (not a tab
// behind another) keeps a few rows (left and right) or a usable width
// (bottom), so that the windows opened earlier stay usable; the windows
// that find their area full go as tabs.
TEST_F(MainWindowDocks, WindowsOpenedFromTheViewMenuKeepUsableDocks)
{
  const QSize sizes[] = {{1600, 1000}, {1280, 800}, {1000, 700}};
  for (const QSize& size : sizes) {
    SCOPED_TRACE(QString("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
    CMainWindow* w = CMainWindow::Instance();
    ModalAnswer<QDialog> dismiss([](QDialog* dialog) { dialog->reject(); });
    w->resize(size);
    w->show();
    QApplication::processEvents();
    auto* viewMenu = w->findChild<QMenu*>("menuView");
    ASSERT_NE(viewMenu, nullptr);
    int opened = 0;
    int tabbed = 0;
    for (QAction* entry : viewMenu->actions()) {
      CWindow* window = w->GetWindowActions().value(entry);
      if (!window || entry->menu())
        continue;
      const bool wasOpen = window->GetDock()->isVisible();
      entry->trigger();
      QApplication::processEvents();
      const std::string name = window->GetName().toStdString();
      EXPECT_TRUE(window->GetDock()->isVisible() && window->GetDock()->x() >= 0) << name;
      opened += !wasOpen;
      tabbed += !wasOpen && !w->tabifiedDockWidgets(window->GetDock()).isEmpty();
      for (CDockWindow* dock : w->GetDocks()) {
        // A tab behind another lies outside the window.
        if (!dock->isVisible() || dock->isFloating() || dock->x() < 0)
          continue;
        const Qt::DockWidgetArea area = w->dockWidgetArea(dock);
        if (area == Qt::BottomDockWidgetArea)
          EXPECT_GE(dock->width(), kUsableDockWidth) << name << ": " << DockName(dock).toStdString();
        else
          EXPECT_GE(dock->height(), kUsableDockLength) << name << ": " << DockName(dock).toStdString();
      }
    }
    EXPECT_GE(opened, 10);
    EXPECT_GT(tabbed, 0);
    delete w;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(MainWindowDocks, WindowListKeepsTheCreationOrder)
{
  CMainWindow* w = CMainWindow::Instance();
  const QStringList expected = {
    "CCallStackWindow Call Stack", "CRegisterWindow Registers 1", "CSourceFilesWindow Source Files",
    "CDisassemblyWindow Disassembly", "CSourceWindow", "CBreakpointWindow Break & Tracepoints",
    "CMemoryWindow Memory 1", "CGlobalsWindow Global Data", "CLocalsWindow Local Data",
    "CWatchWindow Watched Data", "CFunctionsWindow Functions", "CCallGraphWindow Call Graph",
    "CTimelineWindow Timeline", "CMemoryUsageWindow Memory Usage", "CCodeProfileWindow Code Profile",
    "CInstrTraceWindow Instruction Trace", "CTerminalWindow Terminal", "CDataGraphWindow Data Graph",
    "CFindResultsWindow Find Results", "CConsoleWindow Console", "CKestrelWebControlWindow Kestrel Control Panel",
    "CPowerGraphWindow Power Graph", "CMainWindow"};
  QStringList seen;
  for (CWindow* window : w->GetWindows()) {
    QString entry = window->metaObject()->className();
    if (window->GetDock())
      entry += " " + window->GetName();
    seen << entry;
  }
  EXPECT_EQ(seen.join('\n').toStdString(), expected.join('\n').toStdString());
}

enum DocksTestKind { kDocksMemory, kDocksRegisters };

// Adds and removes memory or register windows on a fresh main window: the
// names and titles left, the active memory window, and the lists.
TEST_F(MainWindowDocks, AddAndRemoveNumberedWindows)
{
  const int kNone = -1, kForeign = -2, kOtherKind = -3, kNull = -4;
  const struct {
    const char* what;
    DocksTestKind kind;
    int adds;
    int active;  // memory window made the current one before the removal; -1 none
    int remove;  // index in the kind's list, or kNone, kForeign, kOtherKind, kNull
    QStringList names;
    int activeAfter;
  } cases[] = {
    {"a third memory window", kDocksMemory, 2, kNone, kNone, {"Memory 1|Memory 1", "Memory 2|Memory 2", "Memory 3|Memory 3"}, 0},
    {"the second of three removed", kDocksMemory, 2, kNone, 1, {"Memory 1|Memory 1", "Memory 2|Memory 2"}, 0},
    {"the second of three registers removed", kDocksRegisters, 2, kNone, 1,
     {"Registers 1|Registers 1", "Registers 2|Registers 2"}, 0},
    {"the only register window stays", kDocksRegisters, 0, kNone, 0, {"Registers 1|Registers 1"}, 0},
    {"the only memory window stays", kDocksMemory, 0, 0, 0, {"Memory 1|Memory 1"}, 0},
    {"the active window keeps its place", kDocksMemory, 2, 2, 1, {"Memory 1|Memory 1", "Memory 2|Memory 2"}, 1},
    {"the removed active window hands over to the first", kDocksMemory, 1, 1, 1, {"Memory 1|Memory 1"}, 0},
    {"a memory window not in the list", kDocksMemory, 1, 1, kForeign, {"Memory 1|Memory 1", "Memory 2|Memory 2"}, 1},
    {"a register window asked to go as memory", kDocksMemory, 1, kNone, kOtherKind,
     {"Memory 1|Memory 1", "Memory 2|Memory 2"}, 0},
    {"no window", kDocksRegisters, 1, kNone, kNull, {"Registers 1|Registers 1", "Registers 2|Registers 2"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CMainWindow* w = CMainWindow::Instance();
    const bool memory = c.kind == kDocksMemory;
    for (int i = 0; i < c.adds; ++i)
      memory ? w->AddMemoryWindow() : w->AddRegisterWindow();
    if (c.active >= 0)
      w->SetActiveMemoryWindow(w->GetMemoryWindow(c.active));
    const int windowsBefore = w->GetWindows().size();
    const int docksBefore = w->GetDocks().size();
    CMemoryWindow foreign;
    CWindow* target = nullptr;
    if (c.remove == kForeign)
      target = &foreign;
    else if (c.remove == kOtherKind)
      target = w->GetRegisterWindow(0);
    else if (c.remove >= 0)
      target = memory ? static_cast<CWindow*>(w->GetMemoryWindow(c.remove)) : w->GetRegisterWindow(c.remove);
    const int count = memory ? w->GetMemoryWindows().size() : w->GetRegisterWindows().size();
    QPointer<CWindow> removed = target;
    if (c.remove != kNone)
      memory ? w->RemoveMemoryWindow(target) : w->RemoveRegisterWindow(target);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const QStringList names = memory ? DocksTestNames(w->GetMemoryWindows()) : DocksTestNames(w->GetRegisterWindows());
    EXPECT_EQ(names.join(", ").toStdString(), c.names.join(", ").toStdString());
    const int gone = count - names.size();
    EXPECT_EQ(w->GetWindows().size(), windowsBefore - gone);
    EXPECT_EQ(w->GetDocks().size(), docksBefore - gone);
    if (target) {
      EXPECT_EQ(removed.isNull(), gone == 1) << "a removed window goes with its dock";
    }
    EXPECT_EQ(w->GetActiveMemoryWindowIndex(), c.activeAfter);
    EXPECT_EQ(CMemoryWindow::GetCurrent(), w->GetMemoryWindow(c.activeAfter));
    // The lists the commands see follow the main window's.
    for (int i = -1; i <= names.size(); ++i) {
      if (memory)
        EXPECT_EQ(CMemoryWindow::GetInstance(i), w->GetMemoryWindow(i)) << i;
      else
        EXPECT_EQ(CRegisterWindow::GetInstance(i), w->GetRegisterWindow(i)) << i;
    }
    delete w;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(CRegisterWindow::GetInstance(0), nullptr);
    EXPECT_EQ(CMemoryWindow::GetInstance(0), nullptr);
  }
}

// A window or dock deleted outside the main window's own removal (a test, a
// window's own end) leaves every list of it at once: the window list, the
// dock list, the show-window actions, the register and memory lists and the
// window's member. A later walk of the lists and the main window's end touch
// only live windows (the sanitizer build overwrites freed memory, so that a
// stale pointer read inside Qt crashes there as it does in a release build).
TEST_F(MainWindowDocks, ADeletedWindowLeavesEveryList)
{
  const struct {
    const char* what;
    int memoryAdds;
    int registerAdds;
    int active;          // the current memory window before the deletion
    const char* target;  // the window's name
    bool wholeDock;      // its dock is deleted, the window with it
    int activeAfter;
  } cases[] = {
    {"the console window", 0, 0, 0, "Console", false, 0},
    {"the terminal's dock", 0, 0, 0, "Terminal", true, 0},
    {"the source window", 0, 0, 0, "Source", false, 0},
    {"a second register window", 0, 1, 0, "Registers 2", false, 0},
    {"the register window's dock", 0, 1, 0, "Registers 1", true, 0},
    {"the active memory window", 2, 0, 2, "Memory 3", false, 0},
    {"a memory window before the active one", 2, 0, 2, "Memory 1", true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CMainWindow* w = CMainWindow::Instance();
    for (int i = 0; i < c.memoryAdds; ++i)
      w->AddMemoryWindow();
    for (int i = 0; i < c.registerAdds; ++i)
      w->AddRegisterWindow();
    w->SetActiveMemoryWindow(w->GetMemoryWindow(c.active));
    CWindow* target = QString(c.target) == "Source" ? w->GetSourceWindow() : w->FindWindow(c.target);
    ASSERT_NE(target, nullptr);
    CMemoryWindow* activeBefore = w->GetMemoryWindow(c.active);
    const int windowsBefore = w->GetWindows().size();
    const int docksBefore = w->GetDocks().size();
    CDockWindow* dock = target->GetDock();
    if (c.wholeDock)
      delete dock;
    else
      delete target;

    EXPECT_EQ(w->GetWindows().size(), windowsBefore - 1);
    EXPECT_FALSE(w->GetWindows().contains(target));
    EXPECT_EQ(w->GetDocks().size(), docksBefore - (c.wholeDock ? 1 : 0));
    EXPECT_FALSE(w->GetWindowActions().values().contains(target));
    EXPECT_EQ(w->FindWindow(c.target), nullptr);
    EXPECT_FALSE(AsWindowList(w->GetRegisterWindows()).contains(target));
    EXPECT_FALSE(AsWindowList(w->GetMemoryWindows()).contains(target));
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(CMemoryWindow::GetInstance(i), w->GetMemoryWindow(i)) << i;
      EXPECT_EQ(CRegisterWindow::GetInstance(i), w->GetRegisterWindow(i)) << i;
    }
    EXPECT_EQ(w->GetActiveMemoryWindowIndex(), c.activeAfter);
    EXPECT_EQ(CMemoryWindow::GetCurrent(), w->GetMemoryWindow(c.activeAfter));
    if (activeBefore != target) {
      EXPECT_EQ(CMemoryWindow::GetCurrent(), activeBefore);
    }
    if (QString(c.target) == "Source") {
      EXPECT_EQ(w->GetSourceWindow(), nullptr);
    }
    // Every window of the lists is walked and given its fonts.
    w->ApplyGUIFontsToDebugWindows();
    delete w;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// "Registers" names the first register window, "Memory" the current memory
// window; numbered and older names keep naming their own.
TEST_F(MainWindowDocks, GenericNamesFindTheCurrentWindow)
{
  CMainWindow* w = CMainWindow::Instance();
  w->AddRegisterWindow();
  w->AddMemoryWindow();
  w->AddMemoryWindow();
  w->SetActiveMemoryWindow(w->GetMemoryWindow(1));
  ASSERT_NE(CRegisterWindow::GetInstance(1), nullptr);
  EXPECT_EQ(CRegisterWindow::GetInstance(2), nullptr);
  const struct {
    const char* name;
    const char* matches;  // indices into the windows below
  } cases[] = {
    {"Registers", "0"},  {"Registers 2", "1"}, {"Memory", "3"},        {"Memory Content", "3"},
    {"Memory 1", "2"},   {"Memory Content3", "4"}, {"Memory3", "4"},   {"memory", ""},
  };
  const QList<CWindow*> windows = {CRegisterWindow::GetInstance(0), CRegisterWindow::GetInstance(1),
                                   CMemoryWindow::GetInstance(0), CMemoryWindow::GetInstance(1),
                                   CMemoryWindow::GetInstance(2)};
  for (const auto& c : cases) {
    QString matches;
    for (int i = 0; i < windows.size(); ++i) {
      if (windows.at(i)->IsMatched(c.name))
        matches += QString::number(i);
    }
    EXPECT_EQ(matches.toStdString(), c.matches) << c.name;
  }
}

}  // namespace
