// The dock of a debugger window inside a plain main window named
// "MainWindow": closing through Window.Close, the hosted window's shortcuts,
// the size hint from the user file, the title-bar looks and where docks sit
// among the main window's docks. Commands are recorded by a window of
// command actions.
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "tests/commands/CommandTestSupport.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/Window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>

#include <memory>

namespace {

// Builds a main window with docks, acts on them with events and compares the recorded commands,
// sizes and positions. AddDock() puts a HostWindow into a dock, and Show() then displays the main
// window and lets pending events run, which has to happen before positions are read. Closing a
// dock or pressing a shortcut ends in a command whose arguments name the window, and the fixture's
// command window receives it. The static placement functions are given no main window and depend
// on the object name "MainWindow".
class HostWindow : public CWindow {
public:
  explicit HostWindow(QWidget* parent) : CWindow(parent) {}
  // Like the form's actions: a child of the window, added to no widget, so
  // that only the dock's key handling reaches it.
  QAction* AddShortcutAction(const QString& name, const QKeySequence& keys)
  {
    auto* action = new QAction(name, this);
    // The name is what the key tests record when the action is triggered.
    action->setObjectName(name);
    action->setShortcut(keys);
    return action;
  }
};

class DockWindow : public testing::Test {
protected:
  void SetUp() override
  {
    main = std::make_unique<QMainWindow>();
    // The placement functions find the main window by this name. With another name they report
    // area 0 and empty lists, as the last test shows.
    main->setObjectName("MainWindow");
    // The central line edit keeps the focus away from the docks.
    main->setCentralWidget(new QLineEdit);
    main->resize(1600, 900);
  }
  // Deletes the main window and its docks while the command window still exists. Left to the
  // destructor, the members would go in reverse order, commands first.
  void TearDown() override { main.reset(); }

  // A dock named name in the area, hosting a CWindow.
  CDockWindow* AddDock(const QString& name, Qt::DockWidgetArea area, HostWindow** hosted = nullptr)
  {
    // The main window is the parent and deletes the dock, so tests keep plain pointers that are
    // valid until TearDown().
    auto* dock = new CDockWindow(main.get());
    dock->setObjectName(name);
    dock->setWindowTitle(name);
    auto* window = new HostWindow(dock);
    dock->setWidget(window);
    main->addDockWidget(area, dock);
    if (hosted)
      *hosted = window;
    return dock;
  }
  void Show()
  {
    main->show();
    // Keyboard focus belongs to the active window, so the main window is made active before its
    // line edit asks for the focus.
    QApplication::setActiveWindow(main.get());
    main->centralWidget()->setFocus();
    // Lets the layout and the show events take effect, so that the geometry read afterwards is the
    // real one.
    QApplication::processEvents();
  }

  std::unique_ptr<QMainWindow> main;
  // One entry for each Window.Close received, its arguments joined by "|". Declared before
  // commands, whose handler writes to it, so it is destroyed after it.
  QStringList closeArgs;
  TestCommandWindow commands{[this](int n) {
    if (n == kWindowClose)
      closeArgs << GetCommandArgs(n).join('|');
  }};
};

// ---- Close ----

TEST_F(DockWindow, CloseButtonRunsWindowCloseAndTheCommandDecides)
{
  CDockWindow* dock = AddDock("Registers 1", Qt::RightDockWidgetArea);
  Show();
  // close() returns false when the close event was refused. The dock turns the request into a
  // command and stays open.
  EXPECT_FALSE(dock->close()) << "the dock never closes itself";
  EXPECT_EQ(closeArgs, QStringList({"Registers 1"}));
  EXPECT_TRUE(dock->isVisible()) << "no handler closed it";

  commands.SetHandler([&](int n) {
    if (n == kWindowClose && GetCommandArgs(n) == QStringList({"Registers 1"}))
      dock->hide();
  });
  // No events are processed before the next check, so the command has to run inside close()
  // itself.
  dock->close();
  EXPECT_FALSE(dock->isVisible()) << "the handler closed it";
}

TEST_F(DockWindow, ADockWithoutAWindowClosesByItsTitle)
{
  auto* dock = new CDockWindow(main.get());
  // Differs from the title on purpose of the check below: the argument must be "Plain Title".
  // AddDock() gives both the same text and could not tell them apart.
  dock->setObjectName("dockPlain");
  dock->setWindowTitle("Plain Title");
  dock->setWidget(new QWidget);
  main->addDockWidget(Qt::LeftDockWidgetArea, dock);
  Show();
  dock->close();
  EXPECT_EQ(closeArgs, QStringList({"Plain Title"}));
  EXPECT_TRUE(dock->isVisible());
}

// ---- Keys ----

struct KeyCase {
  // Also becomes part of the test's name, so it must be unique and hold letters and digits only.
  const char* name;
  int key;
  Qt::KeyboardModifiers modifiers;
  // Names of the actions expected to fire, in the order in which they were added to the window.
  QStringList triggered;
};

class DockWindowKeys : public DockWindow, public testing::WithParamInterface<KeyCase> {};

TEST_P(DockWindowKeys, TriggerEveryActionOfTheWindowWithTheKey)
{
  const KeyCase& c = GetParam();
  HostWindow* window = nullptr;
  CDockWindow* dock = AddDock("Watched Data", Qt::BottomDockWidgetArea, &window);
  QStringList triggered;
  // Two actions share Ctrl+K. Qt's own shortcut handling would treat that as ambiguous and trigger
  // neither, while the dock is expected to trigger both. The action without keys must not fire for
  // any row.
  for (QAction* action : {window->AddShortcutAction("first", QKeySequence("Ctrl+K")),
                          window->AddShortcutAction("second", QKeySequence("Ctrl+K")),
                          window->AddShortcutAction("other", QKeySequence("Ctrl+Shift+K")),
                          window->AddShortcutAction("none", QKeySequence())})
    QObject::connect(action, &QAction::triggered, [&triggered, action] { triggered << action->objectName(); });
  Show();

  QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
  QApplication::sendEvent(dock, &press);
  EXPECT_EQ(triggered, c.triggered);
  // An ignored key event would be offered to the dock's parent next. It stays accepted even when
  // no action matches.
  EXPECT_TRUE(press.isAccepted()) << "not passed on";
}

INSTANTIATE_TEST_SUITE_P(
  Cases, DockWindowKeys,
  testing::Values(KeyCase{"TwoActions", Qt::Key_K, Qt::ControlModifier, {"first", "second"}},
                  KeyCase{"OneAction", Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier, {"other"}},
                  KeyCase{"NoModifier", Qt::Key_K, Qt::NoModifier, {}},
                  KeyCase{"OtherKey", Qt::Key_J, Qt::ControlModifier, {}},
                  KeyCase{"ModifierAlone", Qt::Key_Control, Qt::ControlModifier, {}}),
  [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// The form's display-format shortcuts reach the command layer with the window's name.
TEST_F(DockWindow, FormShortcutRunsItsCommand)
{
  QStringList formats;
  commands.SetHandler([&](int n) {
    if (n == kWinSetDisplayFormat)
      formats << GetCommandArgs(n).join('|');
  });
  CDockWindow* dock = AddDock("Registers 1", Qt::RightDockWidgetArea);
  Show();
  // No action is added by this test: Alt+2 belongs to the hosted window itself, and the command
  // gets the window's name first and the format second.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_2, Qt::AltModifier);
  QApplication::sendEvent(dock, &press);
  EXPECT_EQ(formats, QStringList({"Registers 1|DISPLAY_FORMAT_HEX"}));
}

// ---- Size hint ----

TEST_F(DockWindow, SizeHintFromTheStoredWidthAndHeight)
{
  // The stored size counts only if both parts are non-zero: 350 with 0 gives the default 300 by
  // 300, not 350 by 300. There is no lower limit, so 1 by 1 is taken as it is. A null pointer
  // stands for a row with nothing stored.
  const struct {
    const char* w;
    const char* h;
    QSize hint;
  } cases[] = {{nullptr, nullptr, {300, 300}}, {"350", "0", {300, 300}}, {"0", "420", {300, 300}},
               {"350", "420", {350, 420}},     {"1", "1", {1, 1}}};
  HostWindow* window = nullptr;
  CDockWindow* dock = AddDock("Registers 1", Qt::RightDockWidgetArea, &window);
  for (const auto& c : cases) {
    // Removes what the previous row stored, so that no width or height carries over.
    window->ClearUserSettings();
    if (c.w) {
      ASSERT_TRUE(window->SetUserSetting("w", c.w));
      ASSERT_TRUE(window->SetUserSetting("h", c.h));
    }
    EXPECT_EQ(dock->sizeHint(), c.hint) << (c.w ? c.w : "none") << " x " << (c.h ? c.h : "none");
    EXPECT_EQ(window->sizeHint(), c.hint) << "the window asks its dock";
    // The value read with 4 is the stored width by itself, without the rule that both parts are
    // needed: for 350 and 0 it is 350 although the hint falls back. Nothing stored reads as 0.
    EXPECT_EQ(CDockWindow::GetStoredUserSetting(dock, 4), c.w ? QByteArray(c.w).toUInt() : 0u);
  }
  // A dock whose widget is not a CWindow has no settings to read, so the default size and 0 are
  // expected.
  auto* plain = new CDockWindow(main.get());
  plain->setWidget(new QWidget);
  EXPECT_EQ(plain->sizeHint(), QSize(300, 300));
  EXPECT_EQ(CDockWindow::GetStoredUserSetting(plain, 4), 0u);
  EXPECT_EQ(CDockWindow::GetStoredUserSetting(nullptr, 4), 0u);
}

// ---- Looks ----

TEST_F(DockWindow, StyleSheetsFollowTheFocusAndShowingResetsThem)
{
  CDockWindow* dock = AddDock("Registers 1", Qt::RightDockWidgetArea);
  EXPECT_EQ(dock->styleSheet(), CDockWindow::kNormalStyleSheet);
  EXPECT_EQ(dock->allowedAreas(), Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
  Show();
  // Showing is what resets the look, and show() does nothing on a visible widget, so the dock is
  // hidden first.
  dock->hide();
  // Sets the focus flag and the style sheet together, and both are expected to be back to normal
  // after show().
  dock->ApplyStyleSheet(true);
  EXPECT_TRUE(dock->IsFocused());
  EXPECT_EQ(dock->styleSheet(), CDockWindow::kFocusedStyleSheet);
  dock->show();
  QApplication::processEvents();
  EXPECT_FALSE(dock->IsFocused());
  EXPECT_EQ(dock->styleSheet(), CDockWindow::kNormalStyleSheet);
  // The title's size is the lower limit, so a dock cannot be made smaller than its title.
  EXPECT_EQ(dock->minimumSize(), dock->GetTitleSize());
  EXPECT_EQ(dock->GetTitleSize().height(), 38);
  EXPECT_GT(dock->GetTitleSize().width(), 0);
}

// ---- Placement ----

TEST_F(DockWindow, AreasOfDockedAndFloatingDocks)
{
  CDockWindow* left = AddDock("Left", Qt::LeftDockWidgetArea);
  CDockWindow* right = AddDock("Right", Qt::RightDockWidgetArea);
  CDockWindow* bottom = AddDock("Bottom", Qt::BottomDockWidgetArea);
  CDockWindow* floating = AddDock("Floating", Qt::BottomDockWidgetArea);
  floating->setFloating(true);
  Show();
  // The values for docked windows are those of Qt::DockWidgetArea: left 1, right 2, bottom 8. A
  // floating dock gets 22, which is not one of Qt's areas, and a null dock 0.
  EXPECT_EQ(CDockWindow::GetDockArea(left), 1);
  EXPECT_EQ(CDockWindow::GetDockArea(right), 2);
  EXPECT_EQ(CDockWindow::GetDockArea(bottom), 8);
  EXPECT_EQ(CDockWindow::GetDockArea(floating), 22);
  EXPECT_EQ(CDockWindow::GetDockArea(nullptr), 0);
  QList<QDockWidget*> docks;
  CDockWindow::GetVisibleDocksInArea(8, docks);
  // The floating dock was added to the bottom area too, but is not listed there.
  EXPECT_EQ(docks, QList<QDockWidget*>({bottom}));
  bottom->hide();
  // The list still holds the bottom dock from the call before, so an empty result shows that the
  // function clears it first.
  CDockWindow::GetVisibleDocksInArea(8, docks);
  EXPECT_TRUE(docks.isEmpty()) << "a hidden dock is left out";
}

// Right area: a and b share a column (b below a); c stands right of a; d is
// tabbed with b.
TEST_F(DockWindow, ColumnsAndRowsOfAnArea)
{
  CDockWindow* a = AddDock("A", Qt::RightDockWidgetArea);
  CDockWindow* b = AddDock("B", Qt::RightDockWidgetArea);
  CDockWindow* c = new CDockWindow(main.get());
  c->setObjectName("C");
  c->setWidget(new HostWindow(c));
  // Splitting horizontally puts c to the right of a and opens the second column.
  main->splitDockWidget(a, c, Qt::Horizontal);
  CDockWindow* d = new CDockWindow(main.get());
  d->setObjectName("D");
  d->setWidget(new HostWindow(d));
  main->tabifyDockWidget(b, d);
  Show();

  // One of the tabbed pair is shown, the other moved out of sight.
  CDockWindow* shown = b->x() >= 0 ? b : d;
  CDockWindow* away = shown == b ? d : b;
  // Qt moves the tab that is not in front to negative coordinates. These assertions stop the test
  // if the layout came out differently, since the expected lists below would then mean nothing.
  ASSERT_LT(away->x(), 0);
  ASSERT_GE(shown->x(), 0);
  const int ax = a->frameGeometry().x();
  const int cx = c->frameGeometry().x();
  ASSERT_EQ(shown->frameGeometry().x(), ax);
  ASSERT_LT(ax, cx);
  // Four docks give two positions: the one in front shares a's left edge, and the tab out of sight
  // adds no negative column of its own.
  EXPECT_EQ(CDockWindow::GetColumnPositions(2), QList<int>({ax, cx})) << "one position per distinct left edge";
  EXPECT_EQ(CDockWindow::GetColumnIndex(2, ax), 0);
  EXPECT_EQ(CDockWindow::GetColumnIndex(2, cx), 1);
  // A position must match a column exactly; one pixel beside it gives -1.
  EXPECT_EQ(CDockWindow::GetColumnIndex(2, ax + 1), -1);

  EXPECT_EQ(CDockWindow::GetTabifiedDocks(away), QList<QDockWidget*>({shown}));
  EXPECT_EQ(CDockWindow::GetVisibleTabSibling(away), shown);
  EXPECT_EQ(CDockWindow::GetVisibleTabSibling(a), nullptr);
  // The tab's own position is negative, so that of its visible sibling is reported in its place.
  EXPECT_EQ(CDockWindow::GetFrameX(away), shown->frameGeometry().x());
  EXPECT_EQ(CDockWindow::GetFrameY(away), shown->frameGeometry().y());
  EXPECT_EQ(CDockWindow::GetFrameY(a), a->frameGeometry().y());

  const int ay = a->frameGeometry().y();
  const int by = shown->frameGeometry().y();
  ASSERT_LT(ay, by);
  // c starts at the same top as a and adds no row, so the four docks make two rows.
  EXPECT_EQ(CDockWindow::GetRowPositions(2), QList<int>({ay, by})) << "the tab away counts at its sibling's row";
  EXPECT_EQ(CDockWindow::GetRowIndex(2, by), 1);
  EXPECT_EQ(CDockWindow::GetColumnPositions(1), QList<int>()) << "an empty area";
}

TEST_F(DockWindow, PlacementWithoutAMainWindow)
{
  // The dock below really sits in the right area, but with the main window renamed the functions
  // cannot find it and return 0, an empty list and null.
  main->setObjectName("NotTheMainWindow");
  CDockWindow* a = AddDock("A", Qt::RightDockWidgetArea);
  Show();
  EXPECT_EQ(CDockWindow::GetDockArea(a), 0);
  EXPECT_EQ(CDockWindow::GetColumnPositions(2), QList<int>());
  EXPECT_EQ(CDockWindow::GetVisibleTabSibling(a), nullptr);
  EXPECT_FALSE(CDockWindow::HasResizeHandleDetail(nullptr));
}

}  // namespace
