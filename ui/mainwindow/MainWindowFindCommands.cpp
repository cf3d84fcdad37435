// The Find commands: the find dialog for a text, and the find-symbol pop-up
// for functions and global data. None stores a result.
#include "ui/mainwindow/MainWindow.h"

#include "commands/CommandIds.h"
#include "ui/dialogs/FindDialogs.h"
#include "ui/source/SourceWindow.h"

void CMainWindow::OnActionFindTextTriggered()
{
  ShowFindDialog(kFindText, -1);
}

void CMainWindow::ShowFindSymbolWidget(int kind)
{
  // The view has no editor of its own yet: the source window stands for it.
  auto* popup = new CFindSymbolWidget(GetSourceWindow() ? static_cast<QWidget*>(GetSourceWindow()) : this, kind);
  popup->show();
}

void CMainWindow::OnActionFindFuncTriggered()
{
  ShowFindSymbolWidget(0);
}

void CMainWindow::OnActionFindGlobalDataTriggered()
{
  ShowFindSymbolWidget(1);
}
