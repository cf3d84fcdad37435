// The main window's Tools commands: the settings dialogs and the
// system-variable editor. None stores a result.
#include "ui/mainwindow/MainWindow.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/SysVars.h"
#include "core/PrefValues.h"
#include "ui/data/RegisterWindow.h"
#include "ui/dialogs/KestrelSettingsDialog.h"
#include "ui/dialogs/PreferencesDialog.h"
#include "ui/dialogs/SysVarsEditor.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/MessageBox.h"
#include "ui/trace/TraceSettingsDialog.h"

#include <QTreeWidget>

namespace {

constexpr int kFirstPreferencesPage = 14;

// A command without arguments that runs its dialog modally.
template <class Dialog>
void RunModalDialogCommand(int command, QWidget* parent)
{
  if (!CheckCommandArgCount(command, -1))
    return;
  auto* dialog = new Dialog(parent);
  dialog->exec();
  delete dialog;
}

}  // namespace

void CMainWindow::OnActionToolsKestrelSettingsTriggered()
{
  if (!CheckCommandArgCount(kToolsKestrelSettings, -1))
    return;
  auto* dialog = new CKestrelSettingsDialog(this);
  dialog->exec();
  const QString settings = dialog->GetSettingsText();
  const int result = dialog->GetResult();
  delete dialog;
  if (result == 0 || settings.isEmpty())
    return;
  for (CWindow* window : m_windows) {
    if (auto* modelView = qobject_cast<CModelViewWindow*>(window))
      modelView->Init();
  }
}

void CMainWindow::OnActionToolsTraceSettingsTriggered()
{
  RunModalDialogCommand<CTraceSettingsDialog>(kToolsTraceSettings, this);
}

void CMainWindow::OnActionToolsSysVarsTriggered()
{
  RunModalDialogCommand<CSysVarsEditor>(kToolsSysVars, this);
}

void CMainWindow::OnActionToolsPreferencesTriggered()
{
  if (!CheckCommandArgCount(kToolsPreferences, -1))
    return;
  int page = kFirstPreferencesPage;
  int result = 0;
  bool reopen = false;
  // A font changed inside the dialog closes it; it opens again in the new
  // font on the page the user was on.
  do {
    auto* dialog = new CPreferencesDialog(this);
    if (QTreeWidgetItem* item = dialog->FindTreeItem(page))
      dialog->treeWidget->setCurrentItem(item);
    dialog->exec();
    result = dialog->GetResult();
    page = CPreferencesDialog::GetPageIndex(dialog->treeWidget->currentItem());
    reopen = dialog->ApplicationFontChanged;
    delete dialog;
  } while (reopen);
  SYSVAR* reset = GetSysVar(PREF_RESET_DIALOG_DNSA);
  if (result == 1 && SysVarGetValue(reset) != 0)
    CMessageBox::ClearMessageTimeouts();
  SysVarSetValue(reset, 0, true);
}
