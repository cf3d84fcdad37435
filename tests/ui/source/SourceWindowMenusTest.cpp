// The source window's four context menus as lists of object names and
// separators (hidden entries in parentheses), on the firmware's main.c, and
// the states of its run-control and expansion actions over the target's
// state and the cursor's row: visible, enabled, available and hot keys.
#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/PrefValues.h"
#include "device/CoreInstCache.h"
#include "device/CoreModule.h"
#include "device/CorePluginHost.h"
#include "device/Device.h"
#include "device/FunctionAnalysis.h"
#include "symbols/files/FileFinder.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/CoreProgram.h"
#include "tests/support/Firmware.h"
#include "tests/support/GuiRunEnvironment.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/TestPrefs.h"
#include "ui/framework/PopupMenu.h"
#include "ui/source/SideBar.h"
#include "ui/source/SourceEditor.h"
#include "ui/source/SourceWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QKeySequence>
#include <QLayout>
#include <QMenu>
#include <QTabBar>

#include <cstring>
#include <memory>
#include <vector>

namespace tarsus::test {
namespace {


// The command actions the main window would carry, by their records' names.
const struct {
  // The id under which the action is linked; the name next to it becomes both text and object
  // name, and so the word MnListing prints.
  int command;
  const char* name;
} kMnCommandActions[] = {
    {kFileClose, "actionFileClose"},
    {kFileCloseAllButThis, "actionFileCloseAllButThis"},
    {kFileCloseAllUnedited, "actionFileCloseAllUnedited"},
    {kEditCopy, "actionEditCopy"},
    {kFindText, "actionFindText"},
    {kBPClear, "actionBPClear"},
    {kBPClearStartTP, "actionBPClearStartTP"},
    {kBPClearStopTP, "actionBPClearStopTP"},
    {kBPSet, "actionBPSet"},
    {kBPEditDialog, "actionBPEditDialog"},
    {kBPSetStartTP, "actionBPSetStartTP"},
    {kBPSetStopTP, "actionBPSetStopTP"},
    {kViewSource, "actionViewSource"},
    {kViewDisassembly, "actionViewDisassembly"},
    {kViewData, "actionViewData"},
    {kViewCalLGraph, "actionViewCalLGraph"},
    {kViewMemoryMap, "actionViewMemoryMap"},
    {kWatchAdd, "actionWatchAdd"},
    {kDataGraphAdd, "actionDataGraphAdd"},
};

// "-" a separator, "menu:title" a submenu, the object name (else the text)
// of an action, in parentheses when hidden. The include-file entry's state
// belongs to the include-file step, so it is listed without.
QString MnListing(const QMenu* menu)
{
  // The entries are joined by single blanks, so the expected strings must match blank for blank. A
  // submenu is listed by its title without regard to its visibility.
  QStringList items;
  for (const QAction* a : menu->actions()) {
    if (a->isSeparator()) {
      items << "-";
    } else if (a->menu()) {
      items << "menu:" + a->menu()->title();
    } else {
      // Select All has no object name, so it shows up by its text, ampersand included. A hidden
      // action named x is listed as (x).
      const QString name = a->objectName().isEmpty() ? a->text() : a->objectName();
      items << (a->isVisible() || name == "actionSrcOpenIncludeFile" ? name : "(" + name + ")");
    }
  }
  return items.join(' ');
}

// Fixture for menus and action states. It stands in for the main window by linking plain actions
// to the command ids, opens main.c and lets tests pretend a target state through SetTarget.
class SourceMenus : public testing::Test {
protected:
  void SetUp() override
  {
    TARSUS_REQUIRE_FIRMWARE();
    const FirmwareVariant* fw = FindFirmware("demo_O0_d5");
    ASSERT_NE(fw, nullptr);
    ASSERT_TRUE(tarsus::test::LoadProgramForCore(fw->Elf())) << fw->Elf();
    loaded_ = true;
    // These preferences decide which entries are shown or checked, so they are pinned here and a
    // test changes the one it is about.
    prefs_.Set(PREF_SHOW_EXPANSION_BAR, 1);
    prefs_.Set(PREF_LOCK_HEADER_BAR, 1);
    prefs_.Set(PREF_SHOW_ENCODINGS_SRC, 0);
    prefs_.Set(PREF_SHOW_SRC_CODE_PROFILE, 0);
    prefs_.Set(PREF_LINE_NUMBER_FREQ, 2);
    prefs_.Set(VAR_TRACE_SOURCE, 0);
    // Without a trace capability the two code profile entries stay hidden, which the expected
    // lists count on. SideTabAndHeaderMenus turns one back on.
    for (int cap : {HW_CAP_TRACE_PINS, HW_CAP_TRACE_BUFFER, HW_CAP_TRACE_SWO})
      CDevice::Instance()->Caps[cap] = 0;
    // Linked before the window is created, so the commands have their actions from the start.
    // holder_ owns the actions.
    for (const auto& a : kMnCommandActions) {
      auto* action = new QAction(QString::fromLatin1(a.name), &holder_);
      action->setObjectName(QString::fromLatin1(a.name));
      LinkCommandAction(a.command, action);
    }
    window_.reset(new CSourceWindow);
    window_->resize(800, 40 * Editor()->GetRowHeight() + 120);
    window_->show();
    window_->centralWidget()->layout()->activate();
    for (const QString& path : ElfApi::GetSrcFilePaths())
      if (path.endsWith("/main.c"))
        window_->Open(path);
    ASSERT_GT(Editor()->GetLineCount(), 0);
    // SideTabAndHeaderMenus reads address ranges straight from the side bar, so the rows get them
    // here and not at some later update.
    window_->UpdateSidebarRowAddrs();
  }

  void TearDown() override
  {
    // The window goes first, while the device and the symbols it shows are still there.
    window_.reset();
    // SetUp can stop before a device exists. If there is one, the flags are cleared before the
    // thread that SetTarget stopped runs again, and the capability set by one test is taken back.
    if (CDevice::Exists()) {
      CDevice::Instance()->Connected = false;
      CDevice::Instance()->Halted = false;
      CDevice::Instance()->StartThread();
      CDevice::Instance()->Caps[HW_CAP_TRACE_SWO] = 0;
    }
    CFileFinder::Instance()->Clear();
    if (loaded_) {
      ClearDisassemblyCache();
      ElfApi::Close();
      Core::Deinit();
    }
  }

  CSourceEditor* Editor() const { return window_->GetTextEditor(); }

  // The first source line from `from` on with code (or without), as a document line.
  int SourceRow(bool withCode, int from = 0) const
  {
    // Instruction rows are skipped, since they are not source rows. If nothing matches, a failure
    // is recorded and row 0 returned, so the test goes on and still ends as failed.
    for (int y = from; y < Editor()->GetLineCount(); ++y)
      if (Editor()->GetLine(y).isSource && Editor()->LineHasCode(y) == withCode)
        return y;
    ADD_FAILURE() << "no such row";
    return 0;
  }

  // The first instruction row of a source row, which is expanded for it.
  int ExpandedInstructionRow(int sourceRow)
  {
    // Instruction rows follow directly under their source row, hence the + 1. Rows further down
    // move, while row numbers above the expanded line stay valid.
    Editor()->RequestLineExpansion(CSrcLoc(Editor()->GetFileNo(), Editor()->GetLine(sourceRow).lineNumber, 0));
    EXPECT_TRUE(Editor()->GetLine(sourceRow).expanded);
    return sourceRow + 1;
  }

  // A target the test only pretends to have: the device thread, which
  // would ask the probe whether it still runs (and find it not halted), is
  // stopped meanwhile.
  void SetTarget(bool connected, bool halted)
  {
    // The thread is stopped before the flags are written, or it could overwrite them. It stays
    // stopped until TearDown.
    CDevice::Instance()->StopThread(true);
    CDevice::Instance()->Connected = connected;
    CDevice::Instance()->Halted = halted;
  }

  // Runs one menu request and lists the menu it shows; the window's
  // context-menu flag as seen while the menu runs.
  QString MenuOf(const std::function<void()>& request, bool* flagWhileOpen = nullptr)
  {
    QString listing;
    bool flag = false;
    // The answer runs while the menu is open, inside request(). Listing and flag must be taken
    // there, and closing the menu is what lets request() return.
    ModalAnswer<CPopupMenu> answer([&](CPopupMenu* menu) {
      listing = MnListing(menu);
      flag = window_->IsContextMenuOpen();
      menu->close();
    });
    request();
    // Without this a request that showed no menu would just give an empty listing, and one that
    // showed two would give the last.
    EXPECT_EQ(answer.Shown(), 1);
    EXPECT_FALSE(window_->IsContextMenuOpen());
    if (flagWhileOpen)
      *flagWhileOpen = flag;
    return listing;
  }

  bool loaded_ = false;
  GuiRunEnvironment environment_;
  TestPrefs prefs_;
  // Parent of the command actions. Declared before window_, so it is destroyed after it and the
  // actions outlive the window that uses them.
  QObject holder_;
  std::unique_ptr<CSourceWindow> window_;
};

TEST_F(SourceMenus, EditorMenuByRow)
{
  // The run-control entries show only on a halted target, so this test halts it;
  // RunControlActionStates covers the other states.
  SetTarget(true, true);
  window_->Update(static_cast<U32>(ElfApi::GetMainFuncAddr()));
  const int codeRow = SourceRow(true);
  const int emptyRow = SourceRow(false);
  // The second line with code, so that expanding it for the last case leaves codeRow where it is.
  const int expandedRow = SourceRow(true, codeRow + 1);
  // The symbol commands show with a word or selection at the cursor,
  // View.Disassembly on a row with an address.
  const auto shown = [](const char* name, bool on) {
    return on ? QString::fromLatin1(name) : QString("(%1)").arg(QLatin1String(name));
  };
  // Of the breakpoint entries only actionSrcBreakOnChange depends on a word; the others are listed
  // as shown in all cases.
  const auto breakpoints = [&](bool word) {
    return "actionBPClear actionBPClearStartTP actionBPClearStopTP actionBPSet actionBPEditDialog " +
           shown("actionSrcBreakOnChange", word) + " actionBPSetStartTP actionBPSetStopTP";
  };
  // The block brings its own separators at both ends. The address flag governs View.Disassembly
  // alone, the word flag the symbol commands and actionWatchAdd.
  const auto views = [&](bool word, bool address) {
    return " - " + shown("actionViewSource", word) + " " + shown("actionViewDisassembly", address) + " " +
           shown("actionViewData", word) + " " + shown("actionViewCalLGraph", word) + " " +
           shown("actionViewMemoryMap", word) + " - " + shown("actionWatchAdd", word) +
           " actionDataGraphAdd - actionSrcViewPC actionSrcViewLine - ";
  };
  const QString tail =
      " - Select &All actionFindText - menu:Line Number&s (actionSrcShowCodeProfile) actionSrcShowInstEncodings";
  // In the expected strings "#" stands for the breakpoint entries and " @" for the view block. The
  // blank belongs to the mark because the block starts with one: "actionSrcRunToCursor
  // @actionSrcExpandLine" becomes the first name, " - ", the view entries, " - " and the second
  // name.
  const struct {
    const char* name;
    int row;         // -1: the instruction row under expandedRow
    int selection;   // columns selected from the row's start
    const char* expected;
  } cases[] = {
      {"source row with code", codeRow, 0,
       "- # - actionSrcSetNextStmnt actionSrcRunToCursor @actionSrcExpandLine actionSrcExpandAllLines"},
      {"selection", codeRow, 2,
       "actionEditCopy - # - actionSrcSetNextStmnt actionSrcRunToCursor @actionSrcExpandLine actionSrcExpandAllLines"},
      {"row without code", emptyRow, 0,
       "- # - (actionSrcSetNextStmnt) (actionSrcRunToCursor) @actionSrcExpandAllLines"},
      {"instruction row", -1, 0,
       "- # - actionSrcSetNextPC actionSrcRunToCursor @actionSrcCollapseLine actionSrcExpandAllLines "
       "actionSrcCollapseAllLines"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The line is expanded when its case comes up. That case is the last, so the rows of the
    // earlier ones are read from the collapsed document.
    const int row = c.row >= 0 ? c.row : ExpandedInstructionRow(expandedRow);
    Editor()->SetCursorTextPos(QPoint(0, row));
    if (c.selection > 0)
      Editor()->SetSelection(QPoint(0, row), c.selection);
    else
      Editor()->ClearSelection();
    QString expected = "actionSrcOpenIncludeFile " + QString::fromLatin1(c.expected) + tail;
    // Whether the cursor's row starts with a word depends on the text of main.c, so the editor is
    // asked once the cursor is placed. A selection counts as a word too.
    const bool word = c.selection > 0 || !Editor()->GetWordAtCursor(0).isEmpty();
    expected.replace("#", breakpoints(word)).replace(" @", views(word, c.row != emptyRow));
    bool flag = false;
    // The click point is the same for all cases while the menus differ, so it is the cursor's row
    // that decides the entries.
    EXPECT_EQ(MenuOf([&] { window_->OnContextMenuRequested(QPoint(40, 5)); }, &flag).toStdString(),
              expected.toStdString());
    EXPECT_TRUE(flag);
  }
}

TEST_F(SourceMenus, SideTabAndHeaderMenus)
{
  const int rowHeight = static_cast<int>(window_->GetSideBar()->GetRowHeight());
  ASSERT_GT(rowHeight, 0);
  int withRange = -1, withoutRange = -1;
  CAddrRange range;
  // One pass finds a row of either kind: the condition picks the variable that takes the row
  // number. The last row of each kind is kept, and -1 means there was none.
  for (int row = 0; row < window_->GetSideBar()->GetRowCount(); ++row)
    (window_->GetSideBar()->GetRowRange(row, &range) ? withRange : withoutRange) = row;
  ASSERT_GE(withRange, 0);
  ASSERT_GE(withoutRange, 0);
  const QString counters = "(actionSrcShowCodeProfile) (actionSrcResetCodeProfile)";
  bool flag = false;
  // The point lies one pixel inside the row: with rows 20 pixels high, row 3 is hit at y = 61.
  EXPECT_EQ(MenuOf([&] { window_->OnSideBarContextMenuRequested(QPoint(2, withRange * rowHeight + 1)); }, &flag)
                .toStdString(),
            ("actionBPClear actionBPClearStartTP actionBPClearStopTP actionBPSet actionBPEditDialog "
            "actionBPSetStartTP actionBPSetStopTP - " +
             counters)
                .toStdString());
  EXPECT_TRUE(flag);
  // A row without an address range loses the breakpoint entries and keeps the two counter entries,
  // hidden here for lack of a trace capability.
  EXPECT_EQ(
      MenuOf([&] { window_->OnSideBarContextMenuRequested(QPoint(2, withoutRange * rowHeight + 1)); }).toStdString(),
      counters.toStdString());
  // Counters the trace source can deliver show their two entries.
  CDevice::Instance()->Caps[HW_CAP_TRACE_SWO] = 1;
  EXPECT_EQ(MenuOf([&] { window_->OnSideBarContextMenuRequested(QPoint(2, withoutRange * rowHeight + 1)); }),
            "actionSrcShowCodeProfile actionSrcResetCodeProfile");

  // The tab menu does not raise the window's context-menu flag, unlike the other three. MenuOf
  // writes the flag on each call, so the false is not left over from before.
  EXPECT_EQ(MenuOf([&] { window_->OnTabBarContextMenuRequested(QPoint(5, 5)); }, &flag),
            "actionFileClose actionFileCloseAllButThis actionFileCloseAllUnedited");
  EXPECT_FALSE(flag);
  EXPECT_EQ(MenuOf([&] { window_->OnHeaderBarContextMenuRequested(QPoint(5, 5)); }, &flag),
            "actionSrcLockHeaderBar");
  EXPECT_TRUE(flag);
}

// The submenu checks the current value; a choice goes through Edit.Preference.
TEST_F(SourceMenus, LineNumbersSubmenu)
{
  // A local action stands in for the main window's Edit.Preference. The command's arguments are
  // read while it is triggered, which shows what the menu handed over.
  QAction editPreference;
  editPreference.setObjectName("actionEditPreference");
  LinkCommandAction(kEditPreference, &editPreference);
  QStringList args;
  QObject::connect(&editPreference, &QAction::triggered, [&] { args = GetCommandArgs(kEditPreference); });
  for (int current = 0; current < 5; ++current) {
    prefs_.Set(PREF_LINE_NUMBER_FREQ, current);
    // Made without a parent, so the unique_ptr owns the menu. It is built anew in each round
    // because the check mark is set from the preference of that moment.
    std::unique_ptr<QMenu> menu(window_->CreateLineNumbersMenu(nullptr));
    EXPECT_EQ(menu->title(), "Line Number&s");
    QStringList texts, checked;
    for (QAction* a : menu->actions()) {
      texts << a->text();
      if (a->isChecked())
        checked << a->text();
      EXPECT_TRUE(a->isCheckable());
    }
    EXPECT_EQ(texts, QStringList({"Off", "Current Line", "All Lines", "Every 5 Lines", "Every 10 Lines"}));
    // The preference value is the entry's position: with 3, "Every 5 Lines" is checked and nothing
    // else.
    EXPECT_EQ(checked, QStringList{texts[current]});
    // The entry at index 3 is chosen in each round, also when it is the checked one. The command
    // gets the preference's name and the entry's text, not its number.
    menu->actions().at(3)->trigger();
    ASSERT_GE(args.size(), 2);
    EXPECT_EQ(args[0], "PREF_LINE_NUMBER_FREQ");
    EXPECT_EQ(args[1], "Every 5 Lines");
  }
}

// {disconnected, running, halted} x {source row with code, source row
// without code, instruction row}: the run-control actions and the line
// expansion's hot keys.
TEST_F(SourceMenus, RunControlActionStates)
{
  const int codeRow = SourceRow(true);
  const int emptyRow = SourceRow(false);
  // Expanded last and below codeRow, so that row keeps its number. The instruction row belongs to
  // the second line with code.
  const int instRow = ExpandedInstructionRow(SourceRow(true, codeRow + 1));
  const U32 pc = static_cast<U32>(ElfApi::GetMainFuncAddr());
  // Gives the window a PC location, so the visibility of actionSrcViewPC below depends on the
  // target's state and not on a missing PC.
  window_->Update(pc);
  ASSERT_TRUE(window_->GetPCLocation().IsUsable());

  enum { kDisconnected, kRunning, kHalted };
  // The hot keys follow the row: expanding has its key on a source row with code, collapsing on an
  // instruction row, and a row without code has neither.
  const struct {
    const char* name;
    int row;
    bool source;
    bool code;
    const char* expandKey;
    const char* collapseKey;
  } rows[] = {
      {"source row with code", codeRow, true, true, "Ctrl++", ""},
      {"source row without code", emptyRow, true, false, "", ""},
      {"instruction row", instRow, false, true, "", "Ctrl+-"},
  };
  const auto action = [&](const char* name) { return window_->findChild<QAction*>(name); };
  for (int state : {kDisconnected, kRunning, kHalted}) {
    for (const auto& r : rows) {
      SCOPED_TRACE(std::string(r.name) + " in state " + std::to_string(state));
      // Running means connected but not halted; disconnected clears both flags.
      SetTarget(state != kDisconnected, state == kHalted);
      Editor()->SetCursorTextPos(QPoint(0, r.row));
      // States and keys are worked out in this call, so target and cursor must be set before it.
      window_->UpdateActions();
      const bool halted = state == kHalted;
      // Showing the PC needs just a halted target. The other three also need code on the cursor's
      // row, since they act on an address.
      const struct {
        const char* name;
        bool on;
      } runControl[] = {
          {"actionSrcViewPC", halted},
          {"actionSrcSetNextStmnt", halted && r.code},
          {"actionSrcSetNextPC", halted && r.code},
          {"actionSrcRunToCursor", halted && r.code},
      };
      for (const auto& a : runControl) {
        SCOPED_TRACE(a.name);
        EXPECT_EQ(action(a.name)->isVisible(), a.on);
        EXPECT_EQ(action(a.name)->isEnabled(), a.on);
        EXPECT_EQ(IsActionAvailable(action(a.name)), a.on);
      }
      // The key depends on the kind of row alone: a source row has Shift+F10 even without code or
      // a halted target, where the action is unavailable. An instruction row takes it away.
      EXPECT_EQ(action("actionSrcSetNextStmnt")->shortcut(), QKeySequence(r.source ? "Shift+F10" : ""));
      EXPECT_EQ(action("actionSrcSetNextPC")->shortcut(), QKeySequence());
      EXPECT_EQ(action("actionSrcExpandLine")->shortcut(), QKeySequence(r.expandKey));
      EXPECT_EQ(action("actionSrcCollapseLine")->shortcut(), QKeySequence(r.collapseKey));
      // Availability goes by the row's code in all three target states, as expanding needs no
      // target. Both actions are available on a row with code, though only one of them has its key
      // there.
      for (const char* name : {"actionSrcExpandLine", "actionSrcCollapseLine"})
        EXPECT_EQ(IsActionAvailable(action(name)), r.code) << name;
    }
  }

  // Without the expansion bar the four expansion actions are hidden and off.
  prefs_.Set(PREF_SHOW_EXPANSION_BAR, 0);
  window_->UpdateActions();
  for (const char* name :
       {"actionSrcExpandLine", "actionSrcCollapseLine", "actionSrcExpandAllLines", "actionSrcCollapseAllLines"}) {
    EXPECT_FALSE(action(name)->isVisible()) << name;
    EXPECT_FALSE(IsActionAvailable(action(name))) << name;
  }
}

// The checked states follow the preferences; Edit.Copy takes the selection.
TEST_F(SourceMenus, CheckedStatesAndCopyArgument)
{
  const int codeRow = SourceRow(true);
  // Both values are run, so a check mark that ignored its preference would fail in one of the
  // rounds.
  for (int on : {0, 1}) {
    prefs_.Set(PREF_LOCK_HEADER_BAR, on);
    prefs_.Set(PREF_SHOW_ENCODINGS_SRC, on);
    prefs_.Set(PREF_SHOW_SRC_CODE_PROFILE, on);
    window_->UpdateActions();
    for (const char* name : {"actionSrcLockHeaderBar", "actionSrcShowInstEncodings", "actionSrcShowCodeProfile"})
      EXPECT_EQ(window_->findChild<QAction*>(name)->isChecked(), on != 0) << name;
    // The code profile action is left out of this list: its visibility hangs on a trace
    // capability, and SetUp has cleared those.
    for (const char* name : {"actionSrcLockHeaderBar", "actionSrcShowInstEncodings"}) {
      EXPECT_TRUE(window_->findChild<QAction*>(name)->isVisible());
      EXPECT_TRUE(IsActionAvailable(window_->findChild<QAction*>(name)));
    }
  }
  Editor()->SetSelection(QPoint(0, codeRow), 3);
  // The argument of Edit.Copy is set by this update and not by the selection itself, so it has to
  // follow each change of the selection.
  window_->UpdateActions();
  EXPECT_EQ(GetCommandArgs(kEditCopy), QStringList{Editor()->GetSelectedText()});
  // Rules out that the comparison above matched one empty text with another.
  EXPECT_FALSE(Editor()->GetSelectedText().isEmpty());
  Editor()->ClearSelection();
  window_->UpdateActions();
  // value(0) gives an empty string for a missing argument as well as for an empty one, so both
  // count as nothing to copy.
  EXPECT_EQ(GetCommandArgs(kEditCopy).value(0), QString());
}

}  // namespace
}  // namespace tarsus::test
