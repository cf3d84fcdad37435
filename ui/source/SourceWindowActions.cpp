// The source window's own actions: the form's actions with their command
// records, the connections of actions, scroll bars, editor, header bar, tabs,
// side bar and timers, the actions the window answers while it has the
// focus, and the handlers that act at once. Like every window's own
// action, each runs its command through the command layer.
#include "ui/source/SourceWindow.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/ConsoleCommandLine.h"
#include "core/PrefValues.h"
#include "core/ui/Icons.h"
#include "ui/source/SideBar.h"
#include "ui/source/SourceEditor.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QIcon>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>

namespace {

const int kTooltipDelayMs = 50;

}  // namespace

// Builds each action from one table row and stores it in its member. It has to run before
// InitConnections and OnGuiInitComplete, because both copy the member pointers as they are at that
// moment.
void CSourceWindow::CreateActions()
{
  // In the form's order; from Set Next Statement on the actions start
  // disabled until the window's state allows them.
  const struct {
    // The address of the member, not its value: the members are still to be filled when the table
    // is built, and the loop writes each new action through this pointer.
    QAction** member;
    int command;
    const char* name;
    // The untranslated text, with & before the mnemonic letter. It is looked up in the
    // "SourceWindow" context when the action is made, so a changed text needs its translation
    // entry changed too.
    const char* text;
    // Null for an action that has no icon.
    const char* icon;
    bool checkable;
  } actions[] = {
    {&actionSrcViewPC, kSrcViewPC, "actionSrcViewPC", "Go To &PC", "arrow-pc.png", false},
    {&actionSrcBreakOnChange, kSrcBreakOnChange, "actionSrcBreakOnChange", "Break on &Change", "watchpoint-16.png",
     false},
    {&actionSrcOpenIncludeFile, kSrcOpenIncludeFile, "actionSrcOpenIncludeFile", "Open Incl&ude File",
     "document-attribute-h.png", false},
    {&actionSrcViewLine, kSrcViewLine, "actionSrcViewLine", "Go To &Line...", nullptr, false},
    {&actionSrcFindNext, kSrcFindNext, "actionSrcFindNext", "Find Ne&xt", "document-search-result.png", false},
    {&actionSrcFindNextUnderCursor, kSrcFindNextUnderCursor, "actionSrcFindNextUnderCursor", "Find Ne&xt", nullptr,
     false},
    {&actionSrcFindPrev, kSrcFindPrev, "actionSrcFindPrev", "Find Pre&vious", nullptr, false},
    {&actionSrcShowNextDocument, kSrcShowNextDocument, "actionSrcShowNextDocument", "Show Ne&xt Document", nullptr,
     false},
    {&actionSrcSetNextStmnt, kSrcSetNextStmnt, "actionSrcSetNextStmnt", "Set Ne&xt Statement",
     "set-next-statement.png", false},
    {&actionSrcSetNextPC, kSrcSetNextPC, "actionSrcSetNextPC", "Set Ne&xt PC", nullptr, false},
    {&actionSrcRunToCursor, kSrcRunToCursor, "actionSrcRunToCursor", "&Run To Cursor", "arrow-cursor.png", false},
    {&actionSrcExpandLine, kSrcExpandLine, "actionSrcExpandLine", "E&xpand Line", nullptr, false},
    {&actionSrcCollapseLine, kSrcCollapseLine, "actionSrcCollapseLine", "C&ollapse Line", nullptr, false},
    {&actionSrcExpandAllLines, kSrcExpandAllLines, "actionSrcExpandAllLines", "E&xpand All",
     "toggle-small-expand-all.png", false},
    {&actionSrcCollapseAllLines, kSrcCollapseAllLines, "actionSrcCollapseAllLines", "C&ollapse All",
     "toggle-small-all.png", false},
    {&actionSrcViewPrevObsvPoint, kSrcViewPrevObsvPoint, "actionSrcViewPrevObsvPoint",
     "Previous O&bservation Point", nullptr, false},
    {&actionSrcViewNextObsvPoint, kSrcViewNextObsvPoint, "actionSrcViewNextObsvPoint", "Next O&bservation Point",
     nullptr, false},
    {&actionSrcShowCodeProfile, kSrcShowCodeProfile, "actionSrcShowCodeProfile", "&Execution Counters", nullptr,
     true},
    {&actionSrcShowInstEncodings, kSrcShowInstEncodings, "actionSrcShowInstEncodings", "&Instruction Encodings",
     nullptr, true},
    {&actionSrcLockHeaderBar, kSrcLockHeaderBar, "actionSrcLockHeaderBar", "Loc&k Header Bar", nullptr, true},
    {&actionSrcResetCodeProfile, kSrcResetCodeProfile, "actionSrcResetCodeProfile", "&Reset Execution Counters",
     nullptr, false},
  };
  // Starts true and drops to false for good at the Set Next Statement row. The first eight rows
  // therefore start enabled and the other thirteen disabled, so moving a row across that point
  // changes its starting state.
  bool enabled = true;
  for (const auto& a : actions) {
    auto* action = new QAction(this);
    action->setObjectName(QString::fromLatin1(a.name));
    action->setText(QCoreApplication::translate("SourceWindow", a.text));
    if (a.icon)
      action->setIcon(GetIcon(QString::fromLatin1(a.icon)));
    action->setCheckable(a.checkable);
    if (a.command == kSrcSetNextStmnt)
      enabled = false;
    action->setEnabled(enabled);
    // The shortcut acts while the focus is in a widget that carries the action or in one of that
    // widget's children. It has no effect until the action is added to a widget, which
    // OnGuiInitComplete does for this window.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Only these: the base window's own actions belong to whichever window
    // links them.
    LinkCommandAction(a.command, action);
    *a.member = action;
  }
}

// Needs the actions, the timers, the editor and the other widgets to exist, so CreateActions and
// CreateTimers come first. Call it once: Qt keeps duplicate connections, and a second call would
// make each handler run twice per signal.
void CSourceWindow::InitConnections()
{
  connect(m_vScrollBar, &QScrollBar::valueChanged, this, &CSourceWindow::OnVerticalScrollbarValueChanged);
  connect(m_vScrollBar, &QScrollBar::rangeChanged, this, &CSourceWindow::OnVerticalScrollbarRangeChanged);
  connect(m_vScrollBar, &QScrollBar::actionTriggered, this, &CSourceWindow::OnVerticalScrollbarActionTriggered);
  connect(m_hScrollBar, &QScrollBar::actionTriggered, this, &CSourceWindow::OnHorizontalScrollbarActionTriggered);

  connect(m_editor, &CSourceEditor::CursorPositionChanged, this, &CSourceWindow::OnCursorPositionChanged);
  connect(m_editor, &CSourceEditor::TextSelectionChanged, this, &CSourceWindow::OnTextSelectionChanged);
  connect(m_editor, &CSourceEditor::LineExpansionStateToggled, this, &CSourceWindow::OnLineExpansionStateToggled);
  connect(m_editor, &CSourceEditor::LineExpansionRequested, this, &CSourceWindow::OnLineExpansionRequested);
  // One signal feeds two receivers. Qt calls them in the order they were connected, so
  // OnDocumentStateChanged has finished before DocStateChanged is reached; swapping these lines
  // swaps that order.
  connect(m_editor, &CSourceEditor::DocumentStateChanged, this, &CSourceWindow::OnDocumentStateChanged);
  connect(m_editor, &CSourceEditor::DocumentStateChanged, this, &CSourceWindow::DocStateChanged);
  connect(m_editor, &CSourceEditor::DocumentEdited, this, &CSourceWindow::OnDocumentEdited);

  // Through the window, so that the console hears every command run.
  const struct {
    QAction* action;
    // A signature string made by SLOT() or SIGNAL(), matched by name at run time. The compiler
    // does not notice a renamed handler, so a rename has to be repeated in this table. The reset
    // action names a signal instead of a slot, so it is passed on without a handler of its own.
    const char* slot;
  } actions[] = {
    {actionSrcViewPC, SLOT(OnActionViewPCTriggered())},
    {actionSrcBreakOnChange, SLOT(OnActionBreakOnChangeTriggered())},
    {actionSrcOpenIncludeFile, SLOT(OnActionOpenIncludeFileTriggered())},
    {actionSrcViewLine, SLOT(OnActionGotoLineTriggered())},
    {actionSrcFindNext, SLOT(OnActionFindNextTriggered())},
    {actionSrcFindNextUnderCursor, SLOT(OnActionFindNextUnderCursorTriggered())},
    {actionSrcFindPrev, SLOT(OnActionFindPrevTriggered())},
    {actionSrcShowNextDocument, SLOT(OnActionShowNextDocumentTriggered())},
    {actionSrcSetNextStmnt, SLOT(OnActionSetNextStmntTriggered())},
    {actionSrcSetNextPC, SLOT(OnActionSetNextPCTriggered())},
    {actionSrcRunToCursor, SLOT(OnActionRunToCursorTriggered())},
    {actionSrcExpandLine, SLOT(OnActionExpandLineTriggered())},
    {actionSrcCollapseLine, SLOT(OnActionCollapseLineTriggered())},
    {actionSrcExpandAllLines, SLOT(OnActionExpandAllLinesTriggered())},
    {actionSrcCollapseAllLines, SLOT(OnActionCollapseAllLinesTriggered())},
    {actionSrcViewPrevObsvPoint, SLOT(OnActionViewPrevObsvPointTriggered())},
    {actionSrcViewNextObsvPoint, SLOT(OnActionViewNextObsvPointTriggered())},
    {actionSrcShowCodeProfile, SLOT(OnActionShowCodeProfileTriggered())},
    {actionSrcShowInstEncodings, SLOT(OnActionShowInstEncodingsTriggered())},
    {actionSrcLockHeaderBar, SLOT(OnActionLockHeaderBarTriggered())},
    {actionSrcResetCodeProfile, SIGNAL(ResetExecCounters())},
  };
  for (const auto& a : actions)
    Connect(a.action, SIGNAL(triggered()), this, a.slot);

  // activated() fires when the user picks an entry, not when code fills the box or changes its
  // index, so updating the boxes does not call these handlers back. QOverload picks the int
  // version where the signal is overloaded.
  connect(m_comboBoxScope, QOverload<int>::of(&QComboBox::activated), this,
          &CSourceWindow::OnComboBoxScopeIndexChanged);
  connect(m_comboBoxSymbols, QOverload<int>::of(&QComboBox::activated), this,
          &CSourceWindow::OnComboBoxSymbolsIndexChanged);
  connect(m_tabWidget, &QTabWidget::tabCloseRequested, this, &CSourceWindow::OnTabCloseRequested);
  // Unlike activated() on the combo boxes, currentChanged() also fires when code switches the tab.
  // OnActionShowNextDocumentTriggered relies on this: it only sets the index, and
  // OnTabIndexChanged follows.
  connect(m_tabWidget, &QTabWidget::currentChanged, this, &CSourceWindow::OnTabIndexChanged);
  connect(m_sideBar, &CSideBar::MouseClicked, this, &CSourceWindow::OnSidebarClicked);
  connect(m_tooltipDelayTimer, &QTimer::timeout, this, &CSourceWindow::OnTooltipDelayTimerTimeout);
  connect(m_headerBarUpdateTimer, &QTimer::timeout, this, &CSourceWindow::OnHeaderBarUpdateTimerTimeout);
}

void CSourceWindow::CreateTimers()
{
  // Both timers are children of the window and are deleted with it. Being single shot, each fires
  // once per start, and starting one that is still running begins its wait again.
  m_tooltipDelayTimer = new QTimer(this);
  m_tooltipDelayTimer->setSingleShot(true);
  m_tooltipDelayTimer->setInterval(kTooltipDelayMs);
  // No interval is set here, and a QTimer's default is 0, so a delay has to come from whoever
  // starts it.
  m_headerBarUpdateTimer = new QTimer(this);
  m_headerBarUpdateTimer->setSingleShot(true);
}

// Their shortcuts work while the window has the focus; the command actions
// are those other windows carry.
void CSourceWindow::OnGuiInitComplete()
{
  // Adding the actions to the window is what gives their shortcuts a widget to work in, given the
  // context set in CreateActions.
  addActions({actionSrcFindNext, actionSrcFindNextUnderCursor, actionSrcFindPrev, actionSrcShowNextDocument,
              actionSrcSetNextStmnt, actionSrcSetNextPC, actionSrcRunToCursor, actionSrcViewLine, actionSrcViewPC,
              actionSrcExpandLine, actionSrcExpandAllLines, actionSrcCollapseLine, actionSrcCollapseAllLines,
              actionSrcViewNextObsvPoint, actionSrcViewPrevObsvPoint, actionSrcShowCodeProfile,
              actionSrcShowInstEncodings, actionSrcLockHeaderBar, actionSrcResetCodeProfile, actionSrcBreakOnChange,
              actionSrcOpenIncludeFile});
  // These actions are looked up by command, and one that does not exist is skipped. addAction()
  // does not take ownership, so the same action can sit in several windows at once.
  for (int command : {kEditCopy, kFindText, kViewCalLGraph, kBPSet, kBPClear, kBPEnable, kBPDisable, kBPEditDialog})
    if (QAction* action = GetCommandAction(command))
      addAction(action);
}

// ---- Handlers that act at once ----

void CSourceWindow::OnActionViewPCTriggered()
{
  // The window's action is linked to kSrcViewPC, but the work is handed to a different command,
  // kViewPCLine.
  TriggerCommand(kViewPCLine);
}

void CSourceWindow::OnActionShowNextDocumentTriggered()
{
  const int count = m_tabWidget->count();
  // The modulo wraps from the last tab to the first: with three tabs at index 2, (2 + 1) % 3 gives
  // 0. With a single tab the index stays 0 and no change is signalled. The count test keeps an
  // empty tab widget from dividing by zero.
  if (count > 0)
    m_tabWidget->setCurrentIndex((m_tabWidget->currentIndex() + 1) % count);
}

void CSourceWindow::OnActionShowCodeProfileTriggered()
{
  // Qt flips a checkable action before it emits triggered(), so isChecked() is already the state
  // the user asked for and is stored as it is. UpdateActions later sets the mark from the same
  // preference, which keeps the two in step.
  PerformEditPreference(PREF_SHOW_SRC_CODE_PROFILE, actionSrcShowCodeProfile->isChecked(), false, true);
}

void CSourceWindow::OnActionShowInstEncodingsTriggered()
{
  PerformEditPreference(PREF_SHOW_ENCODINGS_SRC, actionSrcShowInstEncodings->isChecked(), false, true);
}

void CSourceWindow::OnActionLockHeaderBarTriggered()
{
  // Same round trip as the two handlers above: the new mark goes into the preference, and
  // UpdateActions reads it back.
  PerformEditPreference(PREF_LOCK_HEADER_BAR, actionSrcLockHeaderBar->isChecked(), false, false);
}

void CSourceWindow::OnActionExpandAllLinesTriggered()
{
  ExpandAll();
}

void CSourceWindow::OnActionCollapseAllLinesTriggered()
{
  CollapseAll(true);
}

// The scroll bars' steps need nothing beyond their values.
void CSourceWindow::OnVerticalScrollbarActionTriggered(int) {}
// Both empty slots have to stay while InitConnections connects them. Vertical movement is handled
// through valueChanged(), since actionTriggered() is emitted before the bar's value has been
// updated.
void CSourceWindow::OnHorizontalScrollbarActionTriggered(int) {}
