// The source window's four context menus (tab bar, side bar, header bar,
// editor) and the line-number submenu. Each menu is made for its request and
// shows what the row under it allows; the actions' states come from
// UpdateActions.
#include "ui/source/SourceWindow.h"

#include "commands/ActionLinking.h"
#include "commands/CommandIds.h"
#include "commands/ConsoleCommandLine.h"
#include "commands/SysVars.h"
#include "core/PrefValues.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/ToolTip.h"
#include "ui/source/SideBar.h"
#include "ui/source/SourceEditor.h"

#include <QAction>
#include <QFrame>
#include <QKeySequence>
#include <QTabBar>

namespace {

// Builds and runs the context menus for the tab bar, side bar, header bar and editor.
// InitContextMenus connects each request to its handler, which makes a menu on the stack, fills it
// with shared command actions and the window's own, and runs it at the requested place in screen
// coordinates. For the side bar and the editor, UpdateActions runs first, so that the shared
// actions match the current row. While any but the tab bar's menu runs, a flag in the window says
// so.
const int kBreakpointCommands[] = {kBPClear, kBPClearStartTP, kBPClearStopTP, kBPSet, kBPEditDialog};
const int kTracepointCommands[] = {kBPSetStartTP, kBPSetStopTP};

// A command that has no action is skipped, so the menu simply lacks that entry.
void AddCommandActions(QMenu* menu, std::initializer_list<int> commands)
{
  for (int command : commands)
    if (QAction* action = GetCommandAction(command))
      menu->addAction(action);
}

// Set while a menu runs; cleared however the menu ends.
class ContextMenuFlag {
public:
  explicit ContextMenuFlag(bool* flag) : m_flag(flag) { *m_flag = true; }
  ~ContextMenuFlag() { *m_flag = false; }
  // Not copyable, since the first copy to go would clear the flag while the menu still runs.
  ContextMenuFlag(const ContextMenuFlag&) = delete;
  ContextMenuFlag& operator=(const ContextMenuFlag&) = delete;

private:
  // Not owned; the flag belongs to the window and must outlive this object.
  bool* m_flag;
};

}  // namespace

// Needs the side bar, header bar and editor to exist, and is meant to run once: a second call
// would connect the handlers again and open each menu twice. Qt sends the widgets' request signal
// only under the custom policy set here; the editor has a signal of its own.
void CSourceWindow::InitContextMenus()
{
  connect(GetTabBar(), &QWidget::customContextMenuRequested, this, &CSourceWindow::OnTabBarContextMenuRequested);
  m_sideBar->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_sideBar, &QWidget::customContextMenuRequested, this, &CSourceWindow::OnSideBarContextMenuRequested);
  m_frameHeaderBar->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_frameHeaderBar, &QWidget::customContextMenuRequested, this,
          &CSourceWindow::OnHeaderBarContextMenuRequested);
  connect(m_editor, &CSourceEditor::CustomContextMenuRequested, this, &CSourceWindow::OnContextMenuRequested);
}

void CSourceWindow::OnTabBarContextMenuRequested(QPoint pos)
{
  CPopupMenu menu(this);
  AddCommandActions(&menu, {kFileClose, kFileCloseAllButThis, kFileCloseAllUnedited});
  menu.Exec(GetTabBar()->mapToGlobal(pos));
}

void CSourceWindow::OnSideBarContextMenuRequested(QPoint pos)
{
  ContextMenuFlag flag(&m_contextMenuOpen);
  const int rowHeight = static_cast<int>(m_sideBar->GetRowHeight());
  // A row height of 0 would divide by zero, so it gives -1, no row. With a height of 18, a click
  // at 40 falls on row 2.
  const int row = rowHeight == 0 ? -1 : pos.y() / rowHeight;
  // Stops both a tip about to appear and one already showing, so that neither covers the menu.
  m_sideBar->StopToolTipDelayTimer();
  CToolTip::Instance()->Cancel();
  UpdateActions();
  CPopupMenu menu(this);
  CAddrRange range;
  // Breakpoint and tracepoint commands are offered only on rows with addresses; the code profile
  // entries appear on every row.
  if (m_sideBar->GetRowRange(row, &range)) {
    for (int command : kBreakpointCommands)
      AddCommandActions(&menu, {command});
    for (int command : kTracepointCommands)
      AddCommandActions(&menu, {command});
    AddSeparator(&menu, QString());
  }
  menu.addAction(actionSrcShowCodeProfile);
  menu.addAction(actionSrcResetCodeProfile);
  menu.Exec(m_sideBar->mapToGlobal(pos));
}

void CSourceWindow::OnHeaderBarContextMenuRequested(QPoint pos)
{
  ContextMenuFlag flag(&m_contextMenuOpen);
  CPopupMenu menu(this);
  menu.addAction(actionSrcLockHeaderBar);
  menu.Exec(m_frameHeaderBar->mapToGlobal(pos));
}

void CSourceWindow::OnContextMenuRequested(QPoint pos)
{
  UpdateActions();
  ContextMenuFlag flag(&m_contextMenuOpen);
  const int docLine = std::max(-1, m_editor->GetCursorTextPos().y());
  const DOC_LINE& line = m_editor->GetLine(docLine);
  // An instruction row counts back to the line it belongs to: row 12 at distance 3 has its source
  // line at row 9.
  const int sourceLine = line.isSource ? docLine : docLine - line.parentDistance;
  const DOC_LINE& source = m_editor->GetLine(sourceLine);

  CPopupMenu menu(this);
  menu.addAction(actionSrcOpenIncludeFile);
  if (m_editor->HasSelection())
    AddCommandActions(&menu, {kEditCopy});
  AddSeparator(&menu, QString());
  for (int command : kBreakpointCommands)
    AddCommandActions(&menu, {command});
  menu.addAction(actionSrcBreakOnChange);
  for (int command : kTracepointCommands)
    AddCommandActions(&menu, {command});
  AddSeparator(&menu, QString());
  // A source row offers to set the next statement, an instruction row the exact PC.
  menu.addAction(line.isSource ? actionSrcSetNextStmnt : actionSrcSetNextPC);
  menu.addAction(actionSrcRunToCursor);
  AddSeparator(&menu, QString());
  AddCommandActions(&menu, {kViewSource, kViewDisassembly, kViewData, kViewCalLGraph, kViewMemoryMap});
  AddSeparator(&menu, QString());
  AddCommandActions(&menu, {kWatchAdd});
  menu.SetStandardIcons();
  AddCommandActions(&menu, {kDataGraphAdd});
  menu.SetStandardIcons();
  AddSeparator(&menu, QString());
  menu.addAction(actionSrcViewPC);
  menu.addAction(actionSrcViewLine);
  AddSeparator(&menu, QString());
  // The range is checked before the editor is asked about the line. A line with code gets the one
  // entry that changes its present state.
  if (sourceLine >= 0 && sourceLine < m_editor->GetLineCount() && m_editor->LineHasCode(sourceLine))
    menu.addAction(source.expanded ? actionSrcCollapseLine : actionSrcExpandLine);
  // A partly expanded document is neither all expanded nor all collapsed, so it gets both this
  // entry and the next.
  if (!m_editor->IsAllExpanded())
    menu.addAction(actionSrcExpandAllLines);
  if (!m_editor->IsAllCollapsed())
    menu.addAction(actionSrcCollapseAllLines);
  AddSeparator(&menu, QString());
  // Made for this menu alone and owned by it, so the action and its connection go when the menu
  // does.
  QAction* selectAll = menu.addAction(QStringLiteral("Select &All"));
  selectAll->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
  connect(selectAll, &QAction::triggered, this, &CSourceWindow::SelectAll);
  AddCommandActions(&menu, {kFindText});
  AddSeparator(&menu, QString());
  // The submenu has this menu as its parent and is deleted with it.
  menu.addMenu(CreateLineNumbersMenu(&menu));
  menu.addAction(actionSrcShowCodeProfile);
  menu.addAction(actionSrcShowInstEncodings);
  if (!menu.isEmpty())
    menu.Exec(m_editor->mapToGlobal(pos));
}

void CSourceWindow::SelectAll()
{
  m_editor->OnActionSelectAllTriggered();
}

QMenu* CSourceWindow::CreateLineNumbersMenu(QWidget* parent)
{
  auto* menu = new QMenu(QStringLiteral("Line Number&s"), parent);
  const QStringList names = SysVarGetValueNames(GetSysVar(PREF_LINE_NUMBER_FREQ));
  const I64 current = GetPrefValue(PREF_LINE_NUMBER_FREQ);
  // The position in the list of names serves as the preference's value; it is stored with each
  // action and compared with the current value to place the check mark.
  for (int i = 0; i < names.size(); ++i) {
    QAction* action = menu->addAction(names[i]);
    action->setCheckable(true);
    action->setData(i);
    action->setChecked(i == current);
  }
  // One connection on the menu serves all entries, as the signal hands over the chosen action.
  connect(menu, &QMenu::triggered, this, &CSourceWindow::OnActionLineNumberFreqTriggered);
  return menu;
}

void CSourceWindow::OnActionLineNumberFreqTriggered(QAction* action)
{
  // The action's data is the index stored by CreateLineNumbersMenu, so the names must stay in the
  // order of the preference's values.
  PerformEditPreference(PREF_LINE_NUMBER_FREQ, action->data().toInt(), false, true);
}
