// The Toolbar commands: tool bars shown and closed by title, which the
// View > Toolbars entries run as well.
#include "ui/mainwindow/MainWindow.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/TextUtils.h"
#include "ui/framework/ToolBar.h"
#include "ui_MainWindow.h"

#include <QAction>

// Two routes lead to a tool bar's visibility. The show and close handlers pass their command id
// and the wanted state to ShowToolBarByCommand, which finds the bar by its title argument. The
// four menu handlers pass their checkable action to RunToolBarCheckAction, which issues one of
// those two commands by id.
void CMainWindow::OnActionToolbarShowTriggered()
{
  ShowToolBarByCommand(kToolbarShow, true);
}

void CMainWindow::OnActionToolbarCloseTriggered()
{
  ShowToolBarByCommand(kToolbarClose, false);
}

void CMainWindow::ShowToolBarByCommand(int command, bool show)
{
  if (!CheckCommandArgCount(command, -1))
    return;
  const QString name = GetCommandArg(command);
  // The lookup strips quotes itself and needs the whole title in the same case.
  CToolBar* toolBar = FindToolBar(name);
  if (!toolBar) {
    SetCommandStatusText(command, QStringLiteral("unknown toolbar"), QuoteIfNeeded(name));
    return;
  }
  toolBar->setVisible(show);
  OnTabBarUpdateTimerTimeout();
}

void CMainWindow::OnActionToolbarShowFileTriggered()
{
  RunToolBarCheckAction(ui->actionToolbarShowFile);
}

void CMainWindow::OnActionToolbarShowDebugTriggered()
{
  RunToolBarCheckAction(ui->actionToolbarShowDebug);
}

void CMainWindow::OnActionToolbarShowViewsTriggered()
{
  RunToolBarCheckAction(ui->actionToolbarShowViews);
}

void CMainWindow::OnActionToolbarShowBreakpointsTriggered()
{
  RunToolBarCheckAction(ui->actionToolbarShowBreakpoints);
}

// Each entry's text is its tool bar's title.
void CMainWindow::RunToolBarCheckAction(QAction* action)
{
  // Qt flips the check mark before it emits triggered, so isChecked is already the wanted state:
  // "&Debug" just ticked becomes kToolbarShow with "Debug". The mnemonic mark has to go, as
  // FindToolBar compares exact titles.
  PerformCommand(action->isChecked() ? kToolbarShow : kToolbarClose, action->text().remove(QLatin1Char('&')));
}
