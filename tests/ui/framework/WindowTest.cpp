// The window base on its own: names and aliases, flags, the form's actions
// and the commands they run, the empty-window texts, scrolling, activation,
// the bracketing of connected actions and the focus tracking. Commands are
// recorded by a TestCommandWindow, which stands in for their handlers.
#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/CommandTable.h"
#include "device/Device.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/support/ModalAnswer.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/MessageBox.h"
#include "ui/framework/Window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDockWidget>
#include <QFile>
#include <QMainWindow>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>
#include <functional>
#include <map>
#include <memory>

namespace {

// Searches by object name through all descendants, and gives null when there is no such action, so
// callers that read the result first assert that it is not null.
QAction* FormAction(const CWindow& window, const char* name)
{
  return window.findChild<QAction*>(QString::fromLatin1(name));
}

// The state a window has straight from its constructor. With no name, parent or dock to take one
// from, the text "Window" serves as object name, display name, postfix and title alike.
TEST(Window, AWindowWithoutANameIsWindow)
{
  CWindow window;
  EXPECT_EQ(window.objectName(), "Window");
  EXPECT_EQ(window.GetName(), "Window");
  EXPECT_EQ(window.GetDisplayName(), "Window");
  EXPECT_EQ(window.GetClearAllPostfix(), "Window");
  EXPECT_EQ(window.windowTitle(), "Window");
  EXPECT_EQ(window.size(), QSize(278, 278));
  // The two bits are WF_CLEAR_ON_HIDE (0x04) and WF_CLEAR_ON_DISCONNECT (0x08); the rows of
  // SetFlagAlwaysEmits start from the same value and take them away one by one.
  EXPECT_EQ(window.GetFlags(), 0x0C);
  EXPECT_TRUE(window.IsEnabled());
  EXPECT_FALSE(window.IsActive());
  EXPECT_FALSE(window.HasFocus());
  EXPECT_FALSE(window.IsEmpty());
  EXPECT_FALSE(window.IsContentsModifiable());
  EXPECT_EQ(window.GetDisplayFormat(), 0);
  EXPECT_EQ(window.GetStatusText(), "");
  EXPECT_EQ(window.focusPolicy(), Qt::StrongFocus);
  EXPECT_EQ(window.GetDock(), nullptr);
  EXPECT_FALSE(window.IsFloating());

  // The host is declared before its child, so the child is destroyed first and takes itself off
  // the host's list. In the other order the host would delete an object that lives on the stack.
  QWidget host;
  host.setObjectName("host");
  // Qt::Tool would make an ordinary widget a window of its own even with a parent; the check of
  // isWindow() below shows that the constructor does not let that flag through.
  CWindow named(&host, "Watched Data", Qt::Tool);
  EXPECT_EQ(named.objectName(), "Watched Data");
  EXPECT_EQ(named.GetName(), "host") << "a parent's name comes first";
  EXPECT_FALSE(named.isWindow()) << "never a top-level window of its own";

  // The timer is reached by its object name, here and in EnabledAndActiveStates, so renaming it in
  // the window breaks both cases.
  const QTimer* timer = window.findChild<QTimer*>("deactivateTimer");
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isSingleShot());
  EXPECT_EQ(timer->interval(), 500);
}

// The actions as the form makes them, before any link to the command records. Some values differ
// once linked: the clear action has Del here and Alt+Del in LinkedFormActionsTakeTheirRecords.
TEST(Window, FormActions)
{
  const struct {
    const char* name;
    const char* text;
    const char* toolTip;
    const char* statusTip;
    const char* shortcut;
    bool checkable;
    bool checked;
    const char* icon;
  } cases[] = {
      {"actionWinSetDisplayFormatAuto", "&Auto", "Show Values in Data Type-Dependent Representation",
       "Show Values in Data Type-Dependent Representation", "Alt+1", true, true, ""},
      {"actionWinSetDisplayFormatBinary", "&Binary", "Show Values in Binary Representation",
       "Show Values in Binary Representation", "Alt+4", true, false, ""},
      {"actionWinSetDisplayFormatDec", "&Decimal", "Show Values in Decimal Representation",
       "Show Values in Decimal Representation", "Alt+3", true, false, ""},
      {"actionWinSetDisplayFormatHex", "&Hexadecimal", "Show Values in Hexadecimal Representation",
       "Show Values in Hexadecimal Representation", "Alt+2", true, false, ""},
      {"actionWinSetDisplayFormatChar", "Charac&ter", "Show Values in Charachter Representation",
       "Show Values in Charachter Representation", "Alt+5", true, false, ""},
      {"actionWinClear", "&Clear", "Clear Table", "Clear Watched Data Window", "Del", false, false,
       ":/Resources/Icons/broom.png"},
      {"actionWinAdd", "&Add...", "Add", "Add", "", false, false, ":/Resources/Icons/plus-small-white.png"},
  };
  CWindow window;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QAction* action = FormAction(window, c.name);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->parent(), &window);
    EXPECT_EQ(action->text(), c.text);
    EXPECT_EQ(action->toolTip(), c.toolTip);
    EXPECT_EQ(action->statusTip(), c.statusTip);
    EXPECT_EQ(action->shortcut(), QKeySequence(c.shortcut));
    // With this context a key acts while the focus is in the window or one of its children.
    // Several windows carry the same keys, and a wider context would make them ambiguous.
    EXPECT_EQ(action->shortcutContext(), Qt::WidgetWithChildrenShortcut);
    EXPECT_EQ(action->isCheckable(), c.checkable);
    EXPECT_EQ(action->isChecked(), c.checked);
    // An empty icon text skips the check. The resource is looked up first because an icon built
    // from a path may be non-null even when no file is there.
    if (*c.icon) {
      ASSERT_TRUE(QFile::exists(c.icon));
      EXPECT_FALSE(action->icon().isNull());
    }
  }

  // The group holds the five display formats alone; clear and add stay outside it, so triggering
  // them leaves the checked format as it is.
  const auto* group = window.findChild<QActionGroup*>();
  ASSERT_NE(group, nullptr);
  EXPECT_TRUE(group->isExclusive());
  QStringList order;
  for (const QAction* action : group->actions())
    order << action->objectName();
  // The group lists its actions in the order they were added, which is by object name and not the
  // order of the key numbers: Char with Alt+5 stands before Dec with Alt+3.
  EXPECT_EQ(order, (QStringList{"actionWinSetDisplayFormatAuto", "actionWinSetDisplayFormatBinary",
                                "actionWinSetDisplayFormatChar", "actionWinSetDisplayFormatDec",
                                "actionWinSetDisplayFormatHex"}));
}

// Linked to the command records, the form's actions take their hot keys and tips.
TEST(Window, LinkedFormActionsTakeTheirRecords)
{
  // Each row pairs an action with its command number and the key expected after linking. In
  // "Alt+Shift++" the last plus is the key itself, the others are separators.
  const struct {
    const char* name;
    int command;
    const char* shortcut;
  } cases[] = {{"actionWinAdd", kWinAdd, "Alt+Shift++"},
               {"actionWinClear", kWinClear, "Alt+Del"},
               {"actionWinSetDisplayFormatAuto", kWinSetDisplayFormatAuto, "Alt+1"},
               {"actionWinSetDisplayFormatBinary", kWinSetDisplayFormatBinary, "Alt+4"},
               {"actionWinSetDisplayFormatChar", kWinSetDisplayFormatChar, "Alt+5"},
               {"actionWinSetDisplayFormatDec", kWinSetDisplayFormatDec, "Alt+3"},
               {"actionWinSetDisplayFormatHex", kWinSetDisplayFormatHex, "Alt+2"}};
  CWindow window(nullptr, "Watched Data");
  // The link has to come before the loop: it is what makes GetCommandAction() answer with this
  // window's action and puts the record's key and description on it.
  LinkWindowActions(&window);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QAction* action = FormAction(window, c.name);
    ASSERT_NE(action, nullptr);
    // Compares pointers, so a second action with equal texts would not do: the command must lead
    // to the very object that the form owns.
    EXPECT_EQ(GetCommandAction(c.command), action);
    EXPECT_EQ(action->shortcut(), QKeySequence(c.shortcut));
    EXPECT_EQ(action->statusTip(), GetCommandRecord(c.command).Description);
  }
}

// The input is the name asked for, the window column is the object name of the window asked. A
// match needs the window's own name or one of its aliases, letter for letter: "registers 1" fails
// by case, "Registers 1 " by its trailing blank. Aliases work one way, so "Threads" finds the
// window Tasks, but "Tasks" does not find a window named Threads.
TEST(Window, AliasesMatchExactlyAndWithCase)
{
  const struct {
    const char* input;
    const char* window;
    bool matched;
  } cases[] = {
      {"Threads", "Tasks", true},
      {"Registers", "Registers 1", true},
      {"Memory Content", "Memory", true},
      {"Memory Content1", "Memory 1", true},
      {"Memory Content2", "Memory 2", true},
      {"Memory Content3", "Memory 3", true},
      {"Memory Content4", "Memory 4", true},
      {"Memory1", "Memory 1", true},
      {"Memory2", "Memory 2", true},
      {"Memory3", "Memory 3", true},
      {"Memory4", "Memory 4", true},
      {"Kestrel Web Control", "Kestrel Control Panel", true},
      {"Data Breakpoints", "Break & Tracepoints", true},
      {"Breakpoints", "Break & Tracepoints", true},
      {"Breakpoints on Data", "Break & Tracepoints", true},
      {"Tracepoints", "Break & Tracepoints", true},
      {"Breakpoints/Tracepoints", "Break & Tracepoints", true},
      {"Registers 1", "Registers 1", true},
      {"registers 1", "Registers 1", false},
      {"Registers", "Registers 2", false},
      {"threads", "Tasks", false},
      {"Memory Content1", "Memory 2", false},
      {"Registers 1 ", "Registers 1", false},
      {"", "Registers 1", false},
      {"Tasks", "Threads", false},
  };
  for (const auto& c : cases) {
    // A window without parent or dock falls back on its own name, so the name given here is the
    // one that the aliases are compared with.
    CWindow window(nullptr, c.window);
    EXPECT_EQ(window.IsMatched(c.input), c.matched) << c.input << " / " << c.window;
  }

  // The reverse direction, from a window to its aliases. The lists are compared in order, and a
  // window without aliases gives an empty list.
  const struct {
    const char* window;
    QStringList aliases;
  } names[] = {{"Break & Tracepoints",
                {"Data Breakpoints", "Breakpoints", "Breakpoints on Data", "Tracepoints",
                 "Breakpoints/Tracepoints"}},
               {"Memory 1", {"Memory Content1", "Memory1"}},
               {"Memory", {"Memory Content"}},
               {"Registers 1", {"Registers"}},
               {"Watched Data", {}}};
  for (const auto& n : names) {
    CWindow window(nullptr, n.window);
    EXPECT_EQ(window.GetAliasNames(), n.aliases) << n.window;
  }
  // Resolving maps an alias to the window's name and hands back a text that is no alias unchanged,
  // so resolving a name twice does no harm.
  EXPECT_EQ(CWindow::ResolveAlias("Memory4"), "Memory 4");
  EXPECT_EQ(CWindow::ResolveAlias("Memory 4"), "Memory 4");
}

TEST(Window, TheNameOfADockedWindowIsItsDocks)
{
  QDockWidget dock;
  dock.setObjectName("Registers 1");
  // Made without a parent on purpose: setWidget() below puts it into the dock, which then owns and
  // deletes it. Its own name "inner" no longer counts from then on, for GetName() and IsMatched()
  // go by the dock.
  auto* window = new CWindow(nullptr, "inner");
  dock.setWidget(window);
  EXPECT_EQ(window->GetName(), "Registers 1");
  EXPECT_TRUE(window->IsMatched("Registers"));
  // Renaming writes both object names. Were the dock left out, GetName() would still answer
  // "Registers 1".
  window->SetName("Registers 2");
  EXPECT_EQ(window->objectName(), "Registers 2");
  EXPECT_EQ(dock.objectName(), "Registers 2");
  EXPECT_EQ(window->GetClearAllPostfix(), "Registers 2");
}

TEST(Window, SetFlagAlwaysEmits)
{
  // Each row gives the flags before, the bits to change, the new value and the flags after. For
  // example 0x0C with WF_CONFIRM_CLEAR (0x20) set becomes 0x2C, and bits not named in the call are
  // kept.
  const struct {
    U32 before;
    WINDOW_FLAGS flag;
    bool value;
    U32 after;
  } cases[] = {
      {0x0C, WF_CLEAR_ON_HIDE, false, 0x08},
      {0x08, WF_CLEAR_ON_HIDE, false, 0x08},  // nothing changes, the signal comes all the same
      {0x0C, WF_CLEAR_ON_HIDE, true, 0x0C},
      {0x0C, WF_CONFIRM_CLEAR, true, 0x2C},
      {0x0C, WINDOW_FLAGS(WF_CLEAR_ON_HIDE | WF_CLEAR_ON_DISCONNECT), false, 0x00},
      {0x00, WINDOW_FLAGS(WF_ACCEPT_DROPS | WF_ACTIVATE_ON_HALT), true, 0x201},
  };
  for (const auto& c : cases) {
    CWindow window;
    // Clears all ten low bits before setting those of the row; otherwise the default 0x0C would
    // leak into rows that start from 0x00 or 0x08. The signal is connected after this, so the
    // preparation is not counted.
    window.SetFlag(WINDOW_FLAGS(0x3FF), false);
    window.SetFlag(WINDOW_FLAGS(c.before), true);
    QList<QPair<WINDOW_FLAGS, bool>> emitted;
    QObject::connect(&window, &CWindow::FlagChanged, [&](WINDOW_FLAGS f, bool v) { emitted.append({f, v}); });
    window.SetFlag(c.flag, c.value);
    EXPECT_EQ(U32(window.GetFlags()), c.after) << c.flag;
    // One call gives one signal, carrying the mask as it was passed in, even when it holds two
    // flags, and not one signal for each bit.
    EXPECT_EQ(emitted, (QList<QPair<WINDOW_FLAGS, bool>>{{c.flag, c.value}})) << c.flag;
    EXPECT_EQ(window.TestFlag(c.flag), c.after != 0 && (c.after & c.flag) != 0);
  }
  CWindow window;
  window.SetFlag(WF_CONTENTS_MODIFIABLE, true);
  EXPECT_TRUE(window.IsContentsModifiable());
  EXPECT_TRUE(window.TestFlag(WINDOW_FLAGS(WF_CONTENTS_MODIFIABLE | WF_LIVE_UPDATE))) << "any bit";
}

// The base knows no actions: whatever the number and with none to four further arguments, the
// answer is -1. The calls cover each count of arguments once.
TEST(Window, PerformActionIsMinusOne)
{
  CWindow window;
  for (int id : {-1, 0, 1, 7, 1000}) {
    EXPECT_EQ(window.PerformAction(id), -1);
    EXPECT_EQ(window.PerformAction(id, 1), -1);
    EXPECT_EQ(window.PerformAction(id, 1, "a"), -1);
    EXPECT_EQ(window.PerformAction(id, 1, "a", 2.5), -1);
    EXPECT_EQ(window.PerformAction(id, 1, "a", 2.5, QVariant()), -1);
  }
}

TEST(Window, EmptyWindowTexts)
{
  // The three named states come first; 0, 4 and -1 are values outside them and fall back to "No
  // data", the same text as for a halted target.
  const struct {
    int state;
    const char* text;
  } cases[] = {{DS_RUNNING, "Program running"}, {DS_HALTED, "No data"}, {DS_NOT_CONNECTED, "No target connection"},
               {0, "No data"},                  {4, "No data"},         {-1, "No data"}};
  CWindow window;
  for (const auto& c : cases) {
    EXPECT_EQ(window.GetEmptyWindowText(DEBUG_STATES(c.state)), c.text) << c.state;
    EXPECT_EQ(window.GetEmptyWindowButtonText(DEBUG_STATES(c.state)), "") << c.state;
  }
  const auto* label = window.findChild<QLabel*>("labelEmptyWindow");
  const auto* button = window.findChild<QPushButton*>("buttonEmptyWindow");
  const auto* frame = window.findChild<QFrame*>("buttonFrame");
  ASSERT_TRUE(label && button && frame);
  // The label and button still hold the form's own texts after the calls above:
  // GetEmptyWindowText() and GetEmptyWindowButtonText() return a text and do not write it into the
  // widgets.
  EXPECT_EQ(label->text(), "TextLabel");
  EXPECT_EQ(label->alignment(), Qt::AlignCenter);
  EXPECT_EQ(button->text(), "Text");
  EXPECT_EQ(frame->parent(), &window) << "the overlay belongs to the window, not to its central widget";
  EXPECT_TRUE(frame->isHidden());
  EXPECT_EQ(window.findChild<QFrame*>("frameLabel")->styleSheet(),
            "QFrame#frameLabel{border:1px solid gray; border-radius:5px}");
}

// Scroll bars of range 0 to 100, all at 50; "v" vertical, "h" horizontal.
TEST(Window, ScrollingActsOnlyWithOneOrTwoScrollBars)
{
  using Op = std::function<void(CWindow&)>;
  // The first argument of ScrollBy() is the horizontal distance, the second the vertical one,
  // while the expected columns hold the vertical change first. ScrollBy(3, 10) thus has 10 for dv
  // and 3 for dh.
  const struct {
    const char* name;
    Op op;
    int dv;  // where a vertical bar ends: -1 minimum, 1 maximum, else 50 + dv
    int dh;
  } ops[] = {
      {"ScrollBy(3, 10)", [](CWindow& w) { w.ScrollBy(3, 10); }, 10, 3},
      {"ScrollBy(-100, -7)", [](CWindow& w) { w.ScrollBy(-100, -7); }, -7, -50},
      {"ScrollToTop", [](CWindow& w) { w.ScrollToTop(); }, -50, 0},
      {"ScrollToBottom", [](CWindow& w) { w.ScrollToBottom(); }, 50, 0},
      {"ScrollToLeft", [](CWindow& w) { w.ScrollToLeft(); }, 0, -50},
      {"ScrollToRight", [](CWindow& w) { w.ScrollToRight(); }, 0, 50},
  };
  // Each letter makes one bar. The empty layout has no bar to compare and merely shows that the
  // calls get along without one.
  const char* layouts[] = {"", "v", "h", "vh", "vv", "vhv", "hhh"};
  for (const char* layout : layouts) {
    const int count = int(strlen(layout));
    for (const auto& op : ops) {
      SCOPED_TRACE(std::string(layout) + " " + op.name);
      CWindow window;
      // The bars become children of the central widget, which is where the window is expected to
      // find them; it is set before they exist, so they are looked up when scrolling.
      auto* central = new QWidget(&window);
      window.setCentralWidget(central);
      QList<QScrollBar*> bars;
      for (const char* c = layout; *c; ++c) {
        auto* bar = new QScrollBar(*c == 'v' ? Qt::Vertical : Qt::Horizontal, central);
        bar->setRange(0, 100);
        bar->setValue(50);
        bars << bar;
      }
      op.op(window);
      // With three bars nothing moves, whatever their directions. With two the directions need not
      // differ: in "vv" both bars follow the vertical distance.
      const bool acts = count == 1 || count == 2;
      for (QScrollBar* bar : bars) {
        const int d = bar->orientation() == Qt::Vertical ? op.dv : op.dh;
        // The changes are counted from 50 and already include the limits of the bar:
        // ScrollBy(-100, -7) would take a horizontal bar to -50, the range stops it at 0, hence dh
        // is -50, and a vertical one ends at 43.
        EXPECT_EQ(bar->value(), acts ? 50 + d : 50);
      }
    }
  }
}

TEST(Window, EnabledAndActiveStates)
{
  CWindow window;
  QList<bool> state;
  QObject::connect(&window, &CWindow::StateChanged, [&](bool e) { state << e; });
  // A window starts enabled, so this call changes nothing and must stay silent. Unlike SetFlag(),
  // SetEnabled() emits on a real change alone, which is why the two calls with false below leave
  // one entry.
  window.SetEnabled(true);
  EXPECT_TRUE(state.isEmpty());
  window.SetEnabled(false);
  window.SetEnabled(false);
  EXPECT_EQ(state, QList<bool>{false});
  EXPECT_FALSE(window.IsEnabled());

  QList<bool> activation;
  QObject::connect(&window, &CWindow::ActivationChanged, [&](bool a) { activation << a; });
  QTimer* timer = window.findChild<QTimer*>("deactivateTimer");
  window.SetActive(true);
  // Asserted and not just expected, because the later count of 1 has a meaning only if the first
  // activation was signalled.
  ASSERT_EQ(activation.count(), 1);
  EXPECT_TRUE(window.IsActive());
  window.StartDeactivateTimer(500);
  EXPECT_TRUE(timer->isActive());
  window.SetActive(true);
  EXPECT_FALSE(timer->isActive()) << "activating an active window stops its timer";
  EXPECT_EQ(activation.count(), 1) << "and emits nothing";
  window.StartDeactivateTimer(500);
  EXPECT_EQ(timer->interval(), 500);
  // Fires the timer's signal by hand, so the case sees the deactivation without waiting 500
  // milliseconds.
  QMetaObject::invokeMethod(timer, "timeout");
  EXPECT_FALSE(window.IsActive()) << "its expiry deactivates";
  EXPECT_EQ(activation, (QList<bool>{true, false}));
}

// A small target for connections: each slot call appends to the shared log.
TEST(Window, ConnectBracketsAnActionsHandler)
{
  QStringList log;
  CWindow window;
  CWindow receiver;
  QObject::connect(&window, &CWindow::ActionTriggered, [&](QAction* a) { log << "triggered " + a->objectName(); });
  QObject::connect(&window, &CWindow::ActionPerformed, [&](QAction* a) { log << "performed " + a->objectName(); });
  // The slot connected below is the receiver's Clear(), which emits ContentChanged. That signal
  // puts "handler" into the log and so shows where the slot ran between the two bracket signals.
  QObject::connect(&receiver, &CWindow::ContentChanged, [&] { log << "handler"; });
  QAction action;
  action.setObjectName("actionX");
  // For triggered() the window adds its own signals around the receiver's slot. The order rests on
  // Qt calling the slots of a signal in the order they were connected.
  EXPECT_TRUE(window.Connect(&action, SIGNAL(triggered()), &receiver, SLOT(Clear())));
  action.trigger();
  EXPECT_EQ(log, (QStringList{"triggered actionX", "handler", "performed actionX"}));

  log.clear();
  // Disconnecting must take away the brackets as well as the slot; if one stayed, the trigger
  // below would still log "triggered actionX" or "performed actionX".
  EXPECT_TRUE(window.Disconnect(&action, SIGNAL(triggered()), &receiver, SLOT(Clear())));
  action.trigger();
  EXPECT_TRUE(log.isEmpty()) << qPrintable(log.join(", "));

  // Another signal is connected plainly.
  QAction toggled;
  // Without this a trigger would not change the checked state and toggled(bool) would not be
  // emitted at all.
  toggled.setCheckable(true);
  EXPECT_TRUE(window.Connect(&toggled, SIGNAL(toggled(bool)), &receiver, SLOT(Clear())));
  toggled.trigger();
  EXPECT_EQ(log, QStringList{"handler"});
  log.clear();
  EXPECT_TRUE(window.Disconnect(&toggled, SIGNAL(toggled(bool)), &receiver, SLOT(Clear())));
  toggled.trigger();
  EXPECT_TRUE(log.isEmpty());
}

TEST(Window, DisplayFormatGoesThroughItsSignal)
{
  // Format 5 belongs to none of the actions. It is stored and signalled like the others, and its
  // empty name matches no action, so all five must be unchecked, although the row before had
  // checked Auto.
  const struct {
    int format;
    const char* checked;
  } cases[] = {{16, "actionWinSetDisplayFormatHex"},   {2, "actionWinSetDisplayFormatBinary"},
               {8, "actionWinSetDisplayFormatChar"},   {10, "actionWinSetDisplayFormatDec"},
               {0, "actionWinSetDisplayFormatAuto"},   {5, ""}};
  CWindow window;
  QList<int> emitted;
  QObject::connect(&window, &CWindow::DisplayFormatChanged, [&](int f) { emitted << f; });
  for (const auto& c : cases) {
    emitted.clear();
    window.SetDisplayFormat(c.format);
    EXPECT_EQ(window.GetDisplayFormat(), c.format);
    EXPECT_EQ(emitted, QList<int>{c.format});
    for (QAction* action : window.findChild<QActionGroup*>()->actions())
      EXPECT_EQ(action->isChecked(), action->objectName() == c.checked) << c.format;
  }
}

// The form's actions run their commands with the window's name.
class WindowCommands : public testing::Test {
protected:
  // The call needs no message box object, so what it clears is shared between them. It runs on
  // both sides of each case, so that no case starts with what another one left.
  void SetUp() override { CMessageBox::ClearMessageTimeouts(); }
  void TearDown() override { CMessageBox::ClearMessageTimeouts(); }

  // Each command the handlers saw, with its arguments.
  QStringList calls;
  // Declared after the list it writes to, so it is destroyed first and its callback cannot meet a
  // dead list. An entry is the command's name, a blank and the arguments joined by "|", as in
  // "Window.SetDisplayFormat Local Data|DISPLAY_FORMAT_HEX".
  TestCommandWindow commands{[this](int n) { calls << GetCommandName(n) + " " + GetCommandArgs(n).join("|"); }};
};

std::function<void(CMessageBox*)> Click(QDialogButtonBox::StandardButton button)
{
  // The button is captured by value, since the returned function runs long after this call has
  // ended. The box must offer that button, for the pointer is used unchecked.
  return [button](CMessageBox* box) { box->GetButtonBox()->button(button)->click(); };
}

TEST_F(WindowCommands, TheClearActionAsksWhenItMust)
{
  // In the first row the answer No is prepared but not needed: no question is asked and the
  // command runs. With the flag set, the command depends on the answer.
  const struct {
    bool confirm;
    QDialogButtonBox::StandardButton answer;
    int questions;
    QStringList calls;
  } cases[] = {{false, QDialogButtonBox::No, 0, {"Window.Clear Watched Data"}},
               {true, QDialogButtonBox::No, 1, {}},
               {true, QDialogButtonBox::Yes, 1, {"Window.Clear Watched Data"}}};
  for (const auto& c : cases) {
    calls.clear();
    CWindow window(nullptr, "Watched Data");
    window.SetFlag(WF_CONFIRM_CLEAR, c.confirm);
    // Has to stand ready before the trigger: a modal box keeps trigger() from returning until it
    // is answered.
    ModalAnswer<CMessageBox> answer(Click(c.answer));
    window.findChild<QAction*>("actionWinClear")->trigger();
    EXPECT_EQ(answer.Shown(), c.questions) << c.confirm;
    EXPECT_EQ(calls, c.calls) << c.confirm << " " << c.answer;
  }
}

TEST_F(WindowCommands, DisplayFormatActionsRunTheirCommand)
{
  const struct {
    const char* action;
    const char* format;
  } cases[] = {{"actionWinSetDisplayFormatAuto", "DISPLAY_FORMAT_AUTO"},
               {"actionWinSetDisplayFormatBinary", "DISPLAY_FORMAT_BINARY"},
               {"actionWinSetDisplayFormatDec", "DISPLAY_FORMAT_DEC"},
               {"actionWinSetDisplayFormatHex", "DISPLAY_FORMAT_HEX"},
               {"actionWinSetDisplayFormatChar", "DISPLAY_FORMAT_CHAR"}};
  // The window gets no name of its own, so the "Local Data" in the recorded commands can come from
  // the dock alone. The dock also owns the window.
  QDockWidget dock;
  dock.setObjectName("Local Data");
  auto* window = new CWindow(&dock);
  dock.setWidget(window);
  for (const auto& c : cases) {
    calls.clear();
    window->findChild<QAction*>(c.action)->trigger();
    EXPECT_EQ(calls, QStringList{QString("Window.SetDisplayFormat Local Data|") + c.format});
  }
  calls.clear();
  window->findChild<QAction*>("actionWinAdd")->trigger();
  EXPECT_TRUE(calls.isEmpty()) << "Add does nothing in the base";
}

TEST(Window, CurrentPCIsComparedAligned)
{
  // The device's counter has 64 bits, the argument 32, and the upper half is dropped: 0x100001000
  // counts as 0x1000. A difference of 4 is still a difference, and 0xFFFFFFFF equals itself and
  // not 0x1000.
  const struct {
    U64 current;
    U32 pc;
    bool same;
  } cases[] = {{0x1000, 0x1000, true},         {0x1000, 0x1004, false},       {0xFFFFFFFF, 0xFFFFFFFF, true},
               {0x1000, 0xFFFFFFFF, false},    {0xFFFFFFFF, 0x1000, false},   {0x100001000, 0x1000, true},
               {0, 0, true}};
  CDevice* device = CDevice::Instance();
  // The device is one object shared by the whole process, so its counter is put back at the end.
  // The loop uses EXPECT, which carries on after a failure; an ASSERT would return before the
  // value is restored.
  const U64 before = device->ExecState.PC;
  for (const auto& c : cases) {
    device->ExecState.PC = c.current;
    EXPECT_EQ(CWindow::IsCurrentPC(c.pc), c.same) << std::hex << c.current << " " << c.pc;
  }
  device->ExecState.PC = before;
}

TEST(Window, NoFrameTextWithoutAHaltedTarget)
{
  CDevice* device = CDevice::Instance();
  // A precondition of the case: with a connected target the empty text would not be the expected
  // answer.
  ASSERT_FALSE(device->Connected);
  EXPECT_EQ(CWindow::GetSelectedFrameText(), "");
}

TEST(Window, StaticLookups)
{
  QWidget host;
  auto* window = new CWindow(&host, "Outer");
  auto* inner = new QLineEdit(window);
  auto* nested = new CWindow(window, "Nested");
  // FromWidget() looks upwards and begins with the widget itself, so a window is its own answer.
  // GetChildWindow() looks downwards and leaves the widget out, so for the outer window it gives
  // the nested one. Both return null for null and when nothing is found.
  EXPECT_EQ(CWindow::FromWidget(inner), window);
  EXPECT_EQ(CWindow::FromWidget(window), window);
  EXPECT_EQ(CWindow::FromWidget(&host), nullptr);
  EXPECT_EQ(CWindow::FromWidget(nullptr), nullptr);
  EXPECT_EQ(CWindow::GetChildWindow(&host), window);
  EXPECT_EQ(CWindow::GetChildWindow(window), nested);
  EXPECT_EQ(CWindow::GetChildWindow(inner), nullptr);
  EXPECT_EQ(CWindow::GetChildWindow(nullptr), nullptr);
}

// Two windows, each in a dock of a main window, each with a line edit: the
// focus moving from one to the other.
TEST(Window, FocusFollowsTheApplicationFocus)
{
  // Before the main window: its end moves the focus once more, into the log.
  QStringList log;
  QMainWindow main;
  main.setObjectName("MainWindow");
  CWindow* windows[2];
  QLineEdit* edits[2];
  const char* names[] = {"Watched Data", "Local Data"};
  for (int i = 0; i < 2; ++i) {
    auto* dock = new QDockWidget(&main);
    dock->setObjectName(names[i]);
    windows[i] = new CWindow(dock);
    edits[i] = new QLineEdit(windows[i]);
    windows[i]->setCentralWidget(edits[i]);
    dock->setWidget(windows[i]);
    main.addDockWidget(Qt::LeftDockWidgetArea, dock);
    // A copy for the two connections below, which are called long after this pass of the loop has
    // ended.
    const QString name = names[i];
    QObject::connect(windows[i], &CWindow::FocusChanged,
                     [&log, name](bool f) { log << name + (f ? " focus" : " no focus"); });
    QObject::connect(windows[i], &CWindow::StatusTextChanged, [&log, name] { log << name + " status"; });
  }
  main.show();
  // Qt gives the keyboard focus to widgets of the active window; without this call setFocus()
  // would just note the wish and no focus change would be seen.
  QApplication::setActiveWindow(&main);
  edits[0]->setFocus();
  QApplication::processEvents();
  EXPECT_TRUE(windows[0]->HasFocus());
  EXPECT_FALSE(windows[1]->HasFocus());
  // Drops what showing the window and the first focus have logged, so that the list below holds
  // the move between the windows and nothing else.
  log.clear();
  edits[1]->setFocus();
  QApplication::processEvents();
  // The window losing the focus reports before the one gaining it, and the status text is
  // announced by the gaining window alone.
  EXPECT_EQ(log, (QStringList{"Watched Data no focus", "Local Data focus", "Local Data status"}));
  EXPECT_FALSE(windows[0]->HasFocus());
  EXPECT_TRUE(windows[1]->HasFocus());

  log.clear();
  auto* second = new QLineEdit(windows[1]);
  second->setFocus();
  QApplication::processEvents();
  EXPECT_TRUE(log.isEmpty()) << "a move inside one window changes nothing";
}

}  // namespace

namespace {

// Keeps the positions that ShowContextMenu() passes on to the virtual handler, so the case sees
// which requests get through without opening a menu.
class MenuWindow : public CWindow {
public:
  QList<QPoint> requests;

protected:
  void OnContextMenuRequested(QPoint pos) override { requests << pos; }
};

TEST(Window, TitleAndContextMenu)
{
  QWidget host;
  auto* window = new MenuWindow;
  window->setParent(&host);
  // The size sets the limits tried below: with 100 by 50 the last point inside is (99, 49), and x
  // = 100 is already outside.
  window->resize(100, 50);
  window->SetWindowTitle("Registers 1");
  EXPECT_EQ(window->windowTitle(), "Registers 1");
  window->ShowContextMenu(QPoint(10, 10));
  window->ShowContextMenu(QPoint(99, 49));
  window->ShowContextMenu(QPoint(100, 10));
  window->ShowContextMenu(QPoint(-1, 10));
  EXPECT_EQ(window->requests, (QList<QPoint>{QPoint(10, 10), QPoint(99, 49)})) << "only inside the window";

  QList<int> contentChanges;
  QObject scope;  // ends the connection before the locals it captures
  QObject::connect(window, &CWindow::ContentChanged, &scope, [&] { contentChanges << 1; });
  // In the base, clearing comes down to one ContentChanged; ConnectBracketsAnActionsHandler uses
  // it as its visible effect.
  window->Clear();
  EXPECT_EQ(contentChanges.size(), 1);
}

// Where a window shows: a dock in its area, one tabbed behind another, a
// hidden one and a floating one.
TEST(Window, VisibleObscuredOpenAndFloating)
{
  QMainWindow main;
  main.setObjectName("MainWindow");
  main.resize(800, 600);
  main.setCentralWidget(new QWidget);
  const char* names[] = {"front", "behind", "hidden", "floating"};
  // Keyed by std::string, so the names are compared by their text. With const char* keys the
  // lookups would compare addresses.
  std::map<std::string, CWindow*> windows;
  std::map<std::string, QDockWidget*> docks;
  for (const char* name : names) {
    auto* dock = new CDockWindow(&main);
    dock->setObjectName(name);
    auto* window = new CWindow(dock);
    dock->setWidget(window);
    main.addDockWidget(Qt::LeftDockWidgetArea, dock);
    windows[name] = window;
    docks[name] = dock;
  }
  // The second dock is laid as a tab over the first, so both share one place and just one of them
  // can be seen at a time; raise() below makes that one "front".
  main.tabifyDockWidget(docks["behind"], docks["front"]);
  main.show();
  docks["front"]->raise();
  docks["hidden"]->hide();
  docks["floating"]->setFloating(true);
  docks["floating"]->show();
  // Showing, raising and floating take effect partly through queued events, so the states are read
  // after these have been handled.
  QApplication::processEvents();

  // Obscured means open but covered by another tab: "behind" is open without being visible, while
  // "hidden" is neither open nor obscured. A floating dock counts as visible and open like one in
  // its area.
  const struct {
    const char* name;
    bool visible;
    bool obscured;
    bool open;
    bool floating;
  } cases[] = {{"front", true, false, true, false},
               {"behind", false, true, true, false},
               {"hidden", false, false, false, false},
               {"floating", true, false, true, true}};
  for (const auto& c : cases) {
    CWindow* window = windows[c.name];
    EXPECT_EQ(window->GetDock(), docks[c.name]) << c.name;
    EXPECT_EQ(window->IsVisible(), c.visible) << c.name;
    EXPECT_EQ(window->IsObscured(), c.obscured) << c.name;
    EXPECT_EQ(window->IsOpen(), c.open) << c.name;
    EXPECT_EQ(window->IsFloating(), c.floating) << c.name;
  }
}

}  // namespace
