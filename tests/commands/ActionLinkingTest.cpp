// Linking actions to their records by name, and the lookups by name, alias
// and hot key.
#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/MessageOutput.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/support/QtMessages.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QKeySequence>

#include <memory>

namespace {

// Checks the link between command indices and the QActions of windows. LinkWindowActions matches
// an action to its record by object name; from then on GetCommandAction leads from index to action
// and GetCommandIndex back. Neither lookup takes a window, so the links are shared by all windows,
// and a case's answers depend on which ones are alive and in what order they were linked.
TEST(ActionLinking, AWindowWithEveryActionNameLinksEveryRecord)
{
  TestCommandWindow window;
  for (int n = 0; n < COMMAND_COUNT; ++n) {
    SCOPED_TRACE(n);
    const COMMAND_INFO r = GetCommandRecord(n);
    QAction* action = window.Action(n);
    ASSERT_EQ(GetCommandAction(n), action);
    EXPECT_EQ(GetCommandIndex(action), n);
    EXPECT_EQ(action->shortcut(), QKeySequence(r.Hotkey));
    EXPECT_EQ(action->statusTip(), r.Description);
    // A record without a hot key shows its bare ShortText, with no empty brackets after it.
    const QString expectedTip =
      r.Hotkey.isEmpty() ? r.ShortText
                         : r.ShortText + " (" + QKeySequence(r.Hotkey).toString(QKeySequence::PortableText) + ")";
    EXPECT_EQ(action->toolTip(), expectedTip);
    EXPECT_TRUE(IsCommandEnabled(n, false));
    EXPECT_TRUE(IsCommandEnabled(n, true));
    EXPECT_EQ(GetCommandHotkey(n), r.Hotkey);
  }
  EXPECT_EQ(GetCommandRecord(kFileOpen).pAction->toolTip(), "Open document (Ctrl+O)");
  // Looks only for this window's names rather than for an empty list, so names left by another
  // window do not matter here.
  for (int n = 0; n < COMMAND_COUNT; ++n)
    EXPECT_FALSE(GetUnlinkedActionNames().contains(window.Action(n)->objectName())) << n;
}

TEST(ActionLinking, TheFormsEnabledStateBecomesTheAvailability)
{
  // The object names differ from the records' only in letter case, so both links show that
  // matching ignores case.
  QWidget window;
  auto* open = new QAction(&window);
  open->setObjectName("actionfileopen");
  // Neither record has Ctrl+Q: File.Open must get Ctrl+O in its place, and the other must end with
  // no shortcut.
  open->setShortcut(QKeySequence("Ctrl+Q"));
  // Must come before LinkWindowActions, which reads the enabled state as it finds it.
  open->setEnabled(false);
  auto* save = new QAction(&window);
  save->setObjectName("ACTIONFILESAVEALL");
  save->setShortcut(QKeySequence("Ctrl+Q"));
  LinkWindowActions(&window);
  EXPECT_EQ(GetCommandAction(kFileOpen), open);
  EXPECT_FALSE(IsCommandEnabled(kFileOpen, false));
  EXPECT_FALSE(open->isEnabled());
  EXPECT_EQ(GetCommandAction(kFileSaveAll), save);
  EXPECT_TRUE(save->shortcut().isEmpty()) << "the record has no hot key, so the form's goes";
  EXPECT_EQ(save->toolTip(), GetCommandRecord(kFileSaveAll).ShortText);
  EXPECT_EQ(GetCommandHotkey(kFileSaveAll), "");
}

TEST(ActionLinking, UnknownNamesAreCollectedOnceAndReportedSorted)
{
  // The second window offers the same names again, so a list that kept duplicates would have four
  // entries.
  QWidget first, second;
  for (QWidget* w : {&first, &second}) {
    // The empty name must not be collected at all.
    for (const char* name : {"actionZeta", "actionAlpha", ""})
      (new QAction(w))->setObjectName(name);
    LinkWindowActions(w);
  }
  // Names stand in the order they were met, Zeta first; only the report sorts them. The whole list
  // is compared, so a name left by an earlier case would fail this.
  EXPECT_EQ(GetUnlinkedActionNames(), (QStringList{"actionZeta", "actionAlpha"}));
  QtMessages messages;
  messages.Clear();
  ReportUnlinkedActions();
  EXPECT_EQ(messages.Texts(), (QStringList{"Unknown GUI action could not be linked: actionAlpha",
                                           "Unknown GUI action could not be linked: actionZeta"}));
}

TEST(ActionLinking, TheActionLinkedLastCarriesTheCommand)
{
  // Held by pointer so that one window can be destroyed in the middle of the case, taking its
  // action along.
  auto first = std::make_unique<QWidget>();
  auto second = std::make_unique<QWidget>();
  auto* a = new QAction(first.get());
  auto* b = new QAction(second.get());
  a->setObjectName("actionExpandAll");
  b->setObjectName("actionExpandAll");
  LinkWindowActions(first.get());
  LinkWindowActions(second.get());
  // Both actions keep their index; linking last decides only which one the index leads back to.
  EXPECT_EQ(GetCommandIndex(a), 218);
  EXPECT_EQ(GetCommandIndex(b), 218);
  EXPECT_EQ(GetCommandAction(kExpandAll), b);

  // Unlinking the first window leaves the second one's link alone.
  UnlinkWindowActions(first.get());
  EXPECT_EQ(GetCommandIndex(a), -1);
  EXPECT_EQ(GetCommandAction(kExpandAll), b);
  // Linking again makes this window the latest once more.
  LinkWindowActions(first.get());
  EXPECT_EQ(GetCommandAction(kExpandAll), a);

  // A destroyed window's action gives way to the other live one.
  first.reset();
  // The first window was deleted without UnlinkWindowActions, so the link itself must notice that
  // its action is gone.
  EXPECT_EQ(GetCommandAction(kExpandAll), b);
  UnlinkWindowActions(second.get());
  // The action b still exists here; being unlinked is enough to lose the command.
  EXPECT_EQ(GetCommandAction(kExpandAll), nullptr);
  EXPECT_EQ(GetCommandIndex(b), -1);
  EXPECT_EQ(PerformCommand(kExpandAll), -1) << "an unlinked command does not run";
  // The text before the colon is the command's name, which is empty for this one.
  EXPECT_EQ(ConsoleLines(), QStringList{": Command disabled"});
  CloseConsole();
}

// After the window linked last is gone, every command runs on the first
// window's actions, or reads as unlinked; nothing touches a deleted action.
TEST(ActionLinking, CommandsRunAfterTheWindowLinkedLastIsDeleted)
{
  // Building a TestCommandWindow links its actions, so the second window takes over every command
  // before it is deleted.
  TestCommandWindow first;
  auto second = std::make_unique<TestCommandWindow>();
  second.reset();
  for (int n = 0; n < COMMAND_COUNT; ++n) {
    EXPECT_EQ(GetCommandAction(n), first.Action(n));
    EXPECT_EQ(PerformCommand(n), 0);
  }
  // One recorded call for each command shows that the first window's handlers ran, not just that 0
  // came back.
  EXPECT_EQ(first.Calls().size(), COMMAND_COUNT);
}

TEST(ActionLinking, NamesAliasesAndHotKeys)
{
  EXPECT_EQ(GetCommandName(kFileOpen), "File.Open");
  EXPECT_EQ(GetCommandName(kFileCloseAllUnedited), "");
  // 353 lies outside the table and reads like a record without a name.
  EXPECT_EQ(GetCommandName(353), "");
  EXPECT_EQ(FindCommandByName("File.Open"), 2);
  EXPECT_EQ(FindCommandByName("file.open"), -1) << "exact names only";
  EXPECT_EQ(FindCommandByName("Edit.Preferences"), -1) << "no aliases";
  EXPECT_EQ(GetCommandAliasName(kToolsPreferences), "Edit.Preferences");
  EXPECT_EQ(GetCommandAliasName(kBreakEdit), "Edit.Break");
  EXPECT_EQ(GetCommandAliasName(kFileOpen), "");
  EXPECT_EQ(GetCommandAliasName(kFileCloseAllUnedited), "");
  EXPECT_EQ(GetCommandAliasPrototype(kBreakEdit),
            "__api__ int Edit.Break (unsigned char* sLocation, const char* sCondition, int DoTriggerOnChange, "
            "int SkipCount, const char* sTask, const char* sMsg, const char* sMsgBox);");
  EXPECT_EQ(GetCommandAliasPrototype(kFileOpen), "");
  // Matches the seven parameters of the prototype above.
  EXPECT_EQ(GetCommandParamCount(kBreakEdit), 7);
  EXPECT_EQ(GetCommandParamCount(kWindowCloseAll), 0);
  EXPECT_EQ(GetCommandParamCount(kDebugStart), 0);
  EXPECT_EQ(GetCommandParamCount(kFileCloseAllUnedited), 0);

  EXPECT_EQ(GetHotkeyAlias("Ctrl++"), "Ctrl+=");
  // The alias lookup is case sensitive.
  EXPECT_EQ(GetHotkeyAlias("ctrl++"), "");
  auto indices = [](const QList<COMMAND_INFO>& records) {
    QList<U32> list;
    for (const COMMAND_INFO& r : records)
      list.append(r.Index);
    return list;
  };
  EXPECT_EQ(indices(FindCommandsByHotkey("F6")), QList<U32>{36});
  // Several commands may share an alternative key; they come in ascending index order.
  EXPECT_EQ(indices(FindCommandsByHotkey("=")), (QList<U32>{326, 341}));
  EXPECT_EQ(indices(FindCommandsByHotkey("Alt+=")), (QList<U32>{218, 237, 265}));
  // Ctrl+O is the main hot key of File.Open, which this search leaves out.
  EXPECT_TRUE(FindCommandsByHotkey("Ctrl+O").isEmpty()) << "only alternative keys are found";
  EXPECT_TRUE(FindCommandsByHotkey("").isEmpty());
}

TEST(ActionLinking, NullArgumentsDoNothing)
{
  LinkWindowActions(nullptr);
  UnlinkWindowActions(nullptr);
  LinkCommandAction(kFileOpen, nullptr);
  QAction stray;
  // A live action with an index outside the table must stay unlinked, so both directions are
  // checked below.
  LinkCommandAction(353, &stray);
  EXPECT_EQ(GetCommandIndex(&stray), -1);
  EXPECT_EQ(GetCommandAction(353), nullptr);
  EXPECT_EQ(GetCommandIndex(nullptr), -1);
}

}  // namespace
