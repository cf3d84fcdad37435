// What the command groups share: the find dialog, which File.Find and the
// Find commands open with the command's search text.
#include "ui/mainwindow/MainWindow.h"

#include "commands/CommandDispatch.h"
#include "symbols/store/ElfApi.h"
#include "ui/dialogs/FindDialogs.h"
#include "ui/source/SourceWindow.h"

void CMainWindow::ShowFindDialog(int command, int lookIn)
{
  if (!CheckCommandArgCount(command, 0))
    return;
  QString text = GetCommandArgs(command).value(0);
  CSourceWindow* source = GetSourceWindow();
  if (text.isEmpty() && source && source->HasFocus())
    text = source->GetSelectedTextOrWordUnderCursor();
  CFindReplaceDialog* dialog = CFindReplaceDialog::Instance();
  if (lookIn == -1)
    lookIn = dialog->GetLookIn();
  SetCommandArgs(command, text);
  dialog->activateWindow();
  dialog->SetOpenFiles(source ? source->GetFilePaths() : QStringList());
  dialog->SetProjectFiles(ElfApi::GetSrcFilePaths());
  dialog->SetActiveFiles(source && !source->IsEmpty() ? QStringList{source->GetActiveFile().path} : QStringList());
  dialog->SetLookIn(lookIn);
  dialog->SetFindText(text);
  dialog->ShowForSearch();
}
