// What the command groups share: the find dialog, which File.Find and the
// Find commands open with the command's search text.
#include "ui/mainwindow/MainWindow.h"

#include "commands/CommandDispatch.h"
#include "symbols/store/ElfApi.h"
#include "ui/dialogs/FindReplaceDialog.h"
#include "ui/source/SourceWindow.h"

#include <QComboBox>
#include <QLineEdit>

// An empty command text falls back to the selection or the word under the cursor, and a lookIn of
// -1 keeps the dialog's present choice. The text used is written back as the command's argument.
void CMainWindow::ShowFindDialog(int command, int lookIn)
{
  if (!CheckCommandArgCount(command, 0))
    return;
  QString text = GetCommandArgs(command).value(0);
  CSourceWindow* source = GetSourceWindow();
  // Tested before activateWindow, which can take the focus from the source window.
  if (text.isEmpty() && source && source->HasFocus())
    text = source->GetSelectedTextOrWordUnderCursor();
  CFindReplaceDialog* dialog = CFindReplaceDialog::Instance();
  if (lookIn == -1)
    lookIn = dialog->GetLookIn();
  SetCommandArgs(command, text);
  dialog->activateWindow();
  dialog->SetOpenDocuments(source ? source->GetFilePaths() : QStringList());
  dialog->SetProjectFiles(ElfApi::GetSrcFilePaths());
  dialog->SetCurrentDocument(source && !source->IsEmpty() ? source->GetActiveFile().path : QString());
  dialog->SetLookIn(lookIn);
  dialog->show();
  dialog->raise();
  dialog->SetFindText(text);
  dialog->UpdateControls();
  dialog->GetFindWhatBox()->setFocus();
  // Everything is selected, so that typing replaces the old text.
  dialog->GetFindWhatBox()->lineEdit()->selectAll();
}
