// The main window's tool bars: prepared once by the build, which also fills
// the Breakpoints bar with the breakpoint window's commands, and found by
// title for Toolbar.Show and Toolbar.Close. And the look of the dock
// separators, set when the window is first shown.
#include "ui/mainwindow/MainWindow.h"

#include "commands/ActionLinking.h"
#include "commands/CommandIds.h"
#include "core/TextUtils.h"
#include "core/ui/WidgetUtils.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/ToolBar.h"
#include "ui_MainWindow.h"

#include <QAction>
#include <QDockWidget>
#include <QPalette>

namespace {

// The Breakpoints bar's commands, in bar order.
const int kBreakpointBarCommands[] = {kBPSetDialog,   kBPClearAllBP, kBPSetDialogWP,
                                      kBPClearAllWP, kBPSetDialogTP, kBPClearAllTP};

}  // namespace

CToolBar* CMainWindow::FindToolBar(QString name) const
{
  name = Unquote(name);
  for (CToolBar* toolBar : m_toolBars) {
    if (toolBar->windowTitle() == name)
      return toolBar;
  }
  return nullptr;
}

void CMainWindow::SetupToolBars()
{
  for (QToolBar* toolBar : findChildren<QToolBar*>())
    SetupToolBar(toolBar);
  FillBreakpointToolBar();
}

void CMainWindow::FillBreakpointToolBar()
{
  QToolBar* toolBar = ui->toolBarBreakpoints;
  toolBar->clear();
  for (int command : kBreakpointBarCommands) {
    if (QAction* action = GetCommandAction(command))
      toolBar->addAction(action);
  }
}

void CMainWindow::SetSeparatorStyle()
{
  QDockWidget* dock = ui ? ui->dockWidgetConsole : nullptr;
  if (!dock || CDockWindow::HasResizeHandleDetail(dock))
    return;
  const QString colour = palette().color(QPalette::Dark).lighter(115).name();
  setStyleSheet(styleSheet() + QStringLiteral("\nQMainWindow::separator:vertical {background: ") + colour +
                QStringLiteral("; width: 1px; height: 1px;}"));
}
