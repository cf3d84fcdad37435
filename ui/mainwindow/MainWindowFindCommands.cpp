// The Find commands: the find dialog for a text, and the find-symbol pop-up
// for functions and global data. None stores a result.
#include "ui/mainwindow/MainWindow.h"

#include "commands/CommandIds.h"
#include "ui/dialogs/FindSymbolWidget.h"
#include "ui/source/SourceEditor.h"
#include "ui/source/SourceWindow.h"

void CMainWindow::OnActionFindTextTriggered()
{
  ShowFindDialog(kFindText, -1);
}

void CMainWindow::ShowFindSymbolWidget(int kind)
{
  // Over the source view: its editor while it shows a document, else the window.
  CSourceWindow* source = GetSourceWindow();
  QWidget* parent = this;
  if (source)
    parent = !source->IsEmpty() && source->GetTextEditor() ? static_cast<QWidget*>(source->GetTextEditor()) : source;
  auto* popup = new CFindSymbolWidget(parent, kind);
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
