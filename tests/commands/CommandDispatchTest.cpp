// Running commands by index: arguments, availability, status text and result.
#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "ui/console/ConsoleWindow.h"
#include "core/EnumTable.h"
#include "tests/commands/CommandTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>

namespace {

// Runs commands by index and checks what passes between caller and handler. Arguments travel in
// the data of the linked action, which DataOf reads raw while GetCommandArgs gives the handler's
// view; status text and result are read back by index. The fixture's window links its actions when
// built and records each handler call, and the console is cleared before each case so that its
// lines can be compared whole. DataOf needs a linked command, since it uses the action without a
// null check.
QVariant DataOf(int n)
{
  return GetCommandAction(n)->data();
}

// The window is a member, so each case starts with new actions that hold no data, and it outlives
// TearDown.
class CommandDispatch : public testing::Test {
protected:
  void SetUp() override { ClearConsole(); }
  void TearDown() override { CloseConsole(); }
  TestCommandWindow window;
};

TEST_F(CommandDispatch, IndicesOutsideTheTableDoNothing)
{
  EXPECT_EQ(PerformCommand(353), -1);
  EXPECT_EQ(PerformCommand(-1), -1);
  EXPECT_EQ(TriggerCommand(353), -1);
  EXPECT_EQ(PerformCommandWithArgs(400, {"x"}), -1);
  EXPECT_TRUE(window.Calls().isEmpty());
  // Unlike an unlinked command, an index outside the table has no record to name in a message.
  EXPECT_TRUE(ConsoleLines().isEmpty()) << "nothing is printed";
  SetCommandStatusText(353, "x");
  EXPECT_EQ(GetCommandStatusText(353), "");
  EXPECT_FALSE(CheckCommandArgCount(353, 0));
  EXPECT_FALSE(IsCommandEnabled(-1, false));
}

TEST_F(CommandDispatch, AnUnlinkedCommandSaysItIsDisabled)
{
  TestCommandWindow* gone = new TestCommandWindow;
  delete gone;  // its actions took over, and went with it
  EXPECT_EQ(GetCommandAction(kFileOpen), window.Action(kFileOpen)) << "the other window's action stays";
  // Now no window carries the commands, so the calls below find records but no actions.
  UnlinkWindowActions(&window);
  EXPECT_EQ(PerformCommand(kFileOpen, "a.elf"), -1);
  EXPECT_EQ(PerformCommand(kFileCloseAllUnedited), -1);
  EXPECT_EQ(ConsoleLines(), (QStringList{"File.Open: Command disabled", ": Command disabled"}));
}

TEST_F(CommandDispatch, AvailabilityIsTheMarkerNotTheEnabledState)
{
  QAction* action = window.Action(kDebugStart);
  // Qt emits no triggered signal from a disabled action, yet the call must still reach the
  // handler.
  action->setEnabled(false);
  EXPECT_EQ(PerformCommand(kDebugStart), 0) << "still marked available";
  // Changes both the marker and the enabled state, whereas setEnabled above left the marker alone.
  SetActionAvailable(action, false);
  EXPECT_FALSE(action->isEnabled());
  EXPECT_EQ(PerformCommand(kDebugStart), -1);
  // The single entry comes from the first call; the refused one never got to the handler.
  EXPECT_EQ(window.Calls(), QList<int>{kDebugStart});
  EXPECT_EQ(ConsoleLines(), QStringList{"Debug.Start: Command disabled"});
  // Three commands give two results: the unavailable one is skipped without a -1 in its place and
  // the run goes on, so results cannot be matched to the input by position.
  EXPECT_EQ(PerformCommandList({kFileOpen, kDebugStart, kFileLoad}), (QList<I64>{0, 0}));
  EXPECT_EQ(window.Calls(), (QList<int>{kDebugStart, kFileOpen, kFileLoad}));
}

TEST_F(CommandDispatch, ArgumentsReachTheHandler)
{
  QStringList seen;
  // Reads the arguments while the command runs, as a real handler would.
  window.SetHandler([&seen](int n) { seen = GetCommandArgs(n); });
  PerformCommand(kFileLoad, QVariant(), "x", QVariant(), 7);
  EXPECT_EQ(seen, (QStringList{"x", "7"})) << "invalid arguments are skipped";
  // Quotes are removed on reading, not on storing, so the handler's view and the stored data
  // differ.
  PerformCommand(kFileLoad, "\"a b\"", "say \"hi\"");
  EXPECT_EQ(seen, (QStringList{"a b", "say hi"})) << "every double quote goes";
  EXPECT_EQ(DataOf(kFileLoad).toStringList(), (QStringList{"\"a b\"", "say \"hi\""})) << "stored as given";

  // Without arguments the data stays as it is: the console's echo clears it.
  PerformCommand(kFileLoad);
  // The arguments of the previous call are seen again, so a caller that passes none must be sure
  // the data was cleared.
  EXPECT_EQ(seen, (QStringList{"a b", "say hi"}));
  ClearCommandData(kFileLoad);
  PerformCommand(kFileLoad);
  EXPECT_TRUE(seen.isEmpty());
  EXPECT_EQ(PerformCommandWithArgs(kFileLoad, {"p", "q"}), 0);
  EXPECT_EQ(seen, (QStringList{"p", "q"}));
}

TEST_F(CommandDispatch, SetCommandArgsUnquotesUnlessRaw)
{
  struct Case {
    int n;
    QVariant arg;
    QStringList stored;
  };
  // File.Open loses one outer pair of quotes and the U+2008 space on storing, while the kEditCopy
  // rows are kept raw. The escape takes four digits, so the text is 1, the space, then 0000, and
  // becomes 10000. In the third row the inner quote stays.
  const Case cases[] = {
    {kFileOpen, "\"a b\"", {"a b"}},
    {kFileOpen, QString("1\u20080000"), {"10000"}},
    {kFileOpen, "\"x\"y\"", {"x\"y"}},
    {kEditCopy, "\"a b\"", {"\"a b\""}},
    {kEditCopy, QString("1\u20080000"), {QString("1\u20080000")}},
  };
  for (const Case& c : cases) {
    SetCommandArgs(c.n, c.arg);
    EXPECT_EQ(DataOf(c.n).toStringList(), c.stored) << c.n;
  }
  SetCommandArgs(kFileOpen);
  // The type is checked because an invalid QVariant would also convert to an empty list.
  EXPECT_EQ(DataOf(kFileOpen).userType(), int(QMetaType::QStringList)) << "an empty list, not nothing";
  EXPECT_TRUE(DataOf(kFileOpen).toStringList().isEmpty());
  EXPECT_EQ(UnquoteCommandArg(QString("\"0x\u20082000\"")), "0x2000");
}

TEST_F(CommandDispatch, ArgumentCountsAndStatusTexts)
{
  struct Case {
    int n;
    QVariant data;
    int minCount;
    bool accepted;
  };
  // A minimum of -1 asks for the exact parameter count, two for kFileLoad. Another minimum lowers
  // only the lower bound: one argument passes with 1, but two for File.Open still fail with 0.
  const Case cases[] = {
    {kFileLoad, QStringList{"a", "1"}, -1, true},
    {kFileLoad, QStringList{"a"}, -1, false},
    {kFileLoad, QStringList{"a", "1", "2"}, -1, false},
    {kFileLoad, QStringList{"a"}, 1, true},
    {kFileOpen, QVariant(), 0, true},
    {kFileOpen, QStringList{"a"}, 0, true},
    {kFileOpen, QStringList{"a", "b"}, 0, false},
    {kDebugStart, QStringList{}, -1, true},
  };
  for (const Case& c : cases) {
    // Removes the status text of the previous row, which an accepted row would otherwise seem to
    // have set.
    ClearCommandData(c.n);
    // Set directly on the action so that a row can also hold no list at all.
    GetCommandAction(c.n)->setData(c.data);
    EXPECT_EQ(CheckCommandArgCount(c.n, c.minCount), c.accepted) << c.n << " " << c.minCount;
    EXPECT_EQ(GetCommandStatusText(c.n), c.accepted ? "" : "wrong parameter count");
  }

  ClearCommandData(kFileOpen);
  EXPECT_EQ(GetCommandArg(kFileOpen), "");
  EXPECT_EQ(GetCommandStatusText(kFileOpen), "") << "no list: no status";
  ResetCommandArgs(kFileOpen);
  // Reset is a state of its own that storing arguments ends, as the check after the next
  // SetCommandArgs shows.
  EXPECT_TRUE(AreCommandArgsReset(kFileOpen));
  EXPECT_EQ(GetCommandArg(kFileOpen), "");
  EXPECT_EQ(GetCommandStatusText(kFileOpen), "");
  SetCommandArgs(kFileOpen, "a", "b");
  EXPECT_FALSE(AreCommandArgsReset(kFileOpen));
  // File.Open takes one argument, so with two stored the answer is empty and the status tells why.
  EXPECT_EQ(GetCommandArg(kFileOpen), "");
  EXPECT_EQ(GetCommandStatusText(kFileOpen), "wrong parameter count");

  SetCommandArgs(kFileOpen, "a");
  EXPECT_EQ(GetCommandArg(kFileOpen), "a");
  // With one argument stored the detail x is left out of the status; with two, below, it follows
  // after a colon.
  SetCommandStatusText(kFileOpen, "invalid parameter", "x");
  EXPECT_EQ(GetCommandStatusText(kFileOpen), "invalid parameter");
  SetCommandArgs(kFileOpen, "a", "b");
  SetCommandStatusText(kFileOpen, "invalid parameter", "x");
  EXPECT_EQ(GetCommandStatusText(kFileOpen), "invalid parameter: x");
  ClearCommandData(kFileOpen);
  EXPECT_FALSE(DataOf(kFileOpen).isValid());
  EXPECT_EQ(GetCommandStatusText(kFileOpen), "");
}

// A handler that stores nothing makes its call answer 0, never the value of
// an earlier call.
TEST_F(CommandDispatch, ResultsBelongToTheirCall)
{
  bool store = true;
  window.SetHandler([&store](int n) {
    if (store)
      SetCommandResult(n, 7);
  });
  EXPECT_EQ(PerformCommand(kElfGetExprValue, "x"), 7);
  store = false;
  // The 7 of the call before must not show through when the handler stores nothing.
  EXPECT_EQ(PerformCommand(kElfGetExprValue, "y"), 0);
  EXPECT_EQ(PerformCommand(kFileOpen), 0) << "never stored anything";
  store = true;
  EXPECT_EQ(PerformCommand(kElfGetExprValue, "z"), 7);
  EXPECT_EQ(GetCommandResult(kElfGetExprValue), 7);
  SetActionAvailable(window.Action(kElfGetExprValue), false);
  EXPECT_EQ(PerformCommand(kElfGetExprValue, "z"), -1);
  // The stored value alone cannot tell that a call was refused; only the -1 returned by
  // PerformCommand does.
  EXPECT_EQ(GetCommandResult(kElfGetExprValue), 7) << "a command that did not run keeps its value";
}

TEST_F(CommandDispatch, NestedCallsKeepTheirOwnArguments)
{
  QStringList outer;
  window.SetHandler([&outer](int n) {
    // The inner command enters this same handler, so without the check it would call itself
    // without end.
    if (n == kFileLoad) {
      PerformCommand(kFileOpen, "inner");
      // Read only after the inner call has returned, which is when overwritten arguments would
      // show.
      outer = GetCommandArgs(kFileLoad);
      SetCommandResult(n, 1);
    }
  });
  EXPECT_EQ(PerformCommand(kFileLoad, "a", "2"), 1);
  EXPECT_EQ(outer, (QStringList{"a", "2"}));
}

TEST(CommandDispatchTable, BreakCommandStates)
{
  // The state follows from the index alone, so no window is needed. Neighbours may differ: 149 is
  // on, 150 unknown and 151 off; 0 and -1 are unknown as well.
  const struct {
    int n;
    U8 state;
  } cases[] = {{149, BP_STATE_ON},       {152, BP_STATE_ON},       {154, BP_STATE_ON},  {156, BP_STATE_ON},
               {158, BP_STATE_ON},       {160, BP_STATE_ON},       {162, BP_STATE_ON},  {165, BP_STATE_ON},
               {153, BP_STATE_DISABLED}, {157, BP_STATE_DISABLED}, {161, BP_STATE_DISABLED},
               {166, BP_STATE_DISABLED}, {151, BP_STATE_OFF},      {155, BP_STATE_OFF}, {159, BP_STATE_OFF},
               {164, BP_STATE_OFF},      {150, BP_STATE_UNKNOWN},  {0, BP_STATE_UNKNOWN}, {-1, BP_STATE_UNKNOWN}};
  for (const auto& c : cases)
    EXPECT_EQ(GetBreakCommandState(c.n), c.state) << c.n;
}

}  // namespace
