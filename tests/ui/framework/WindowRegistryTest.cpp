// The window registry: a window its Instance() makes joins the registry of
// the main window it lies in and leaves it when destroyed; Instance() and
// Exists() read the registry; two main windows each have their own; a window
// asked for outside every main window is the engine's and ends with it, or
// is taken by the main window made next. The console stands for every kind;
// plain homes stand for main windows. The cases make their own engines.
#include "ui/framework/WindowRegistry.h"

#include "core/GuiThread.h"
#include "device/Engine.h"
#include "ui/console/ConsoleWindow.h"
#include "ui/framework/Window.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QWidget>

#include <memory>

namespace {

class WindowRegistry : public testing::Test {
protected:
  void SetUp() override { RecordGuiThread(); }
};

TEST_F(WindowRegistry, AWindowOutsideEveryMainWindowIsTheEnginesAndEndsWithIt)
{
  auto engine = std::make_unique<CEngine>();
  EXPECT_FALSE(CConsoleWindow::Exists());
  CConsoleWindow* console = CConsoleWindow::Instance();
  EXPECT_EQ(console->parent(), nullptr) << "no main window to own it";
  EXPECT_TRUE(CConsoleWindow::Exists());
  EXPECT_EQ(CConsoleWindow::Instance(), console) << "read from the registry";
  CWindowRegistry* registry = CWindowRegistry::Newest();
  ASSERT_NE(registry, nullptr);
  EXPECT_EQ(registry->Home(), nullptr) << "the engine's";
  EXPECT_EQ(registry->Windows(), QList<CWindow*>{console});
  QPointer<CConsoleWindow> watched(console);
  engine.reset();
  EXPECT_TRUE(watched.isNull()) << "nothing of the case outlives its engine";
  EXPECT_FALSE(CConsoleWindow::Exists());

  CEngine next;
  EXPECT_FALSE(CConsoleWindow::Exists()) << "the next engine has none";
}

TEST_F(WindowRegistry, ADestroyedWindowIsForgotten)
{
  CEngine engine;
  CConsoleWindow* first = CConsoleWindow::Instance();
  delete first;
  EXPECT_FALSE(CConsoleWindow::Exists());
  EXPECT_TRUE(CWindowRegistry::Newest()->Windows().isEmpty());
  CConsoleWindow* second = CConsoleWindow::Instance();
  EXPECT_EQ(CWindowRegistry::Newest()->Windows(), QList<CWindow*>{second});
  delete second;
}

TEST_F(WindowRegistry, AMainWindowsWindowsJoinItsRegistryAndNoneIsMadeWithoutAParent)
{
  CEngine engine;
  QWidget home;
  CWindowRegistry registry(&home);
  auto* dock = new QWidget(&home);
  CConsoleWindow* console = CConsoleWindow::Instance(dock);
  EXPECT_EQ(registry.Find<CConsoleWindow>(), console);
  EXPECT_EQ(&CWindowRegistry::For(dock), &registry);
  EXPECT_EQ(&CWindowRegistry::For(console), &registry);
  EXPECT_EQ(CConsoleWindow::Instance(), console) << "a caller outside the main window asks its registry";
  delete console;
  EXPECT_EQ(registry.Find<CConsoleWindow>(), nullptr);
  // Asked for from outside the main window, it is made in the main window.
  CConsoleWindow* again = CConsoleWindow::Instance();
  EXPECT_EQ(again->parentWidget(), &home);
  EXPECT_EQ(registry.Find<CConsoleWindow>(), again);
}

TEST_F(WindowRegistry, TwoMainWindowsEachHaveTheirOwn)
{
  CEngine engine;
  QWidget firstHome;
  auto secondHome = std::make_unique<QWidget>();
  CConsoleWindow* firstConsole = nullptr;
  {
    CWindowRegistry first(&firstHome);
    auto second = std::make_unique<CWindowRegistry>(secondHome.get());
    firstConsole = CConsoleWindow::Instance(new QWidget(&firstHome));
    CConsoleWindow* secondConsole = CConsoleWindow::Instance(new QWidget(secondHome.get()));
    EXPECT_NE(firstConsole, secondConsole);
    EXPECT_EQ(first.Find<CConsoleWindow>(), firstConsole);
    EXPECT_EQ(second->Find<CConsoleWindow>(), secondConsole);
    EXPECT_EQ(CConsoleWindow::Instance(), secondConsole) << "the newest main window answers";
    // The second main window ends: its registry, then its windows.
    second.reset();
    secondHome.reset();
    EXPECT_EQ(CConsoleWindow::Instance(), firstConsole);
    EXPECT_EQ(first.Windows(), QList<CWindow*>{firstConsole});
  }
  // A main window's registry ends before its windows: they are still found
  // until their parents delete them.
  EXPECT_TRUE(CConsoleWindow::Exists());
  EXPECT_EQ(CConsoleWindow::Instance(), firstConsole);
  QPointer<CConsoleWindow> watched(firstConsole);
  delete firstHome.findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  EXPECT_TRUE(watched.isNull());
  EXPECT_FALSE(CConsoleWindow::Exists());
}

TEST_F(WindowRegistry, AWindowAskedForBeforeItsMainWindowIsTheMainWindows)
{
  CEngine engine;
  CConsoleWindow* early = CConsoleWindow::Instance();
  QWidget home;
  CWindowRegistry registry(&home);
  EXPECT_EQ(registry.Find<CConsoleWindow>(), early);
  auto* dock = new QWidget(&home);
  EXPECT_EQ(CConsoleWindow::Instance(dock), early) << "its dock takes it";
  early->setParent(dock);
  EXPECT_EQ(registry.Windows(), QList<CWindow*>{early});
}

TEST_F(WindowRegistry, AKindKeepsItsFirstWindow)
{
  CEngine engine;
  QWidget home;
  CWindowRegistry registry(&home);
  CWindow one(&home);
  CWindow two(&home);
  registry.Add(&CWindow::staticMetaObject, &one);
  registry.Add(&CWindow::staticMetaObject, &two);
  EXPECT_EQ(registry.Find(CWindow::staticMetaObject), &one);
  EXPECT_EQ(registry.Find<CConsoleWindow>(), nullptr) << "another kind";
  CWindowRegistry::Leave(&one);
  EXPECT_EQ(registry.Find(CWindow::staticMetaObject), nullptr);
  EXPECT_TRUE(registry.Windows().isEmpty());
}

}  // namespace
