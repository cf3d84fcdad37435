/*
 * Passes on the warnings a project has collected: they are reported through the project, put in a
 * dialog or sent to the console, and then cleared. A pending script error takes its own path and
 * can bring the console window up.
 */
#include "ui/mainwindow/ProjectWarnings.h"

#include "ui/console/ConsoleWindow.h"
#include "commands/Project.h"
#include "commands/ScriptHost.h"
#include "core/MessageOutput.h"
#include "core/PrefValues.h"
#include "ui/dialogs/WarningsDialog.h"
#include "ui/mainwindow/MainWindow.h"

#include <QDialogButtonBox>
#include <QPushButton>

int ShowProjectWarningsDialog(CMainWindow* mainWindow, bool allowDialog)
{
  const bool mayShow = allowDialog && GetPrefValue(PREF_SHOW_PROJECT_WARNINGS_DIALOG) != 0;
  CProject* project = CProject::Instance();
  // The full list fills the dialog, while the console gets just what ReportWarnings hands back.
  const QStringList warnings = project->GetWarnings();
  if (warnings.isEmpty())
    return 0;
  // Logged once per project; without the dialog the console is where the
  // user sees them.
  QStringList reported;
  project->ReportWarnings(&reported);
  if (!mayShow) {
    for (const QString& text : reported)
      OutputMsg(text.toUtf8().constData(), MSG_FROM_APP | MSG_TO_CONSOLE | MSG_WARNING);
  }
  int result = 1;
  if (mayShow) {
    CWarningsDialog dialog(mainWindow);
    for (const QString& warning : warnings)
      dialog.AddWarning(warning);
    QDialogButtonBox* buttons = dialog.GetButtonBox();
    buttons->setStandardButtons(QDialogButtonBox::Open | QDialogButtonBox::Retry | QDialogButtonBox::Ignore |
                                QDialogButtonBox::Cancel);
    dialog.SetupButtons();
    // Makes Enter choose Ignore.
    buttons->button(QDialogButtonBox::Ignore)->setDefault(true);
    result = dialog.Exec("Project File Warnings", "The project file contains errors:") != 0 ? 1 : -1;
  }
  // Reached after a cancel too, so the list is emptied whatever the answer was.
  project->ClearWarnings();
  if (mainWindow)
    mainWindow->UpdateActions();
  return result;
}

void CheckProjectWarnings(CMainWindow* mainWindow)
{
  // The error is reported even without a main window; the window matters only for showing the
  // console.
  if (KScript::IsErrorPending() && CProject::Instance()->ReportScriptError() > 0 && mainWindow)
    mainWindow->ShowWindow(CConsoleWindow::Instance());
}
