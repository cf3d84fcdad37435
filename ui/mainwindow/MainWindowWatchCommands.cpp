// The Watch commands: each hands its expression to the window command that
// places it (Window.Add, Window.Insert, Window.Remove) with the watch
// window's name.
#include "ui/mainwindow/MainWindow.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/ui/Icons.h"
#include "ui/framework/InputDialog.h"

#include <memory>

void CMainWindow::OnActionWatchAddTriggered()
{
  if (!CheckCommandArgCount(kWatchAdd, -1))
    return;
  // Copied before the reset, because the expression is still needed afterwards. at(0) requires the
  // argument to exist, so the count check must come first.
  const QStringList args = GetCommandArgs(kWatchAdd);
  // Window.Add is echoed in its place.
  ResetCommandArgs(kWatchAdd);
  PerformCommand(kWindowAdd, m_watchWindow->GetName(), args.at(0));
}

void CMainWindow::OnActionWatchInsertTriggered()
{
  if (!CheckCommandArgCount(kWatchInsert, -1))
    return;
  const QStringList args = GetCommandArgs(kWatchInsert);
  ResetCommandArgs(kWatchInsert);
  // The second argument is passed on unchanged and becomes the position given to InsertItem.
  PerformCommand(kWindowInsert, m_watchWindow->GetName(), args.at(0), args.at(1));
}

void CMainWindow::OnActionWatchRemoveTriggered()
{
  if (!CheckCommandArgCount(kWatchRemove, -1))
    return;
  const QStringList args = GetCommandArgs(kWatchRemove);
  ResetCommandArgs(kWatchRemove);
  PerformCommand(kWindowRemove, m_watchWindow->GetName(), args.at(0));
}

void CMainWindow::OnActionWatchDialogTriggered()
{
  if (!CheckCommandArgCount(kWatchDialog, -1))
    return;
  auto dialog = std::make_unique<CInputDialog>(this);
  dialog->setWindowTitle(QStringLiteral("Watch"));
  dialog->SetLabel(QStringLiteral("Expression"));
  // Starts empty, so the dialog never offers an earlier expression.
  dialog->SetTextValue(QString());
  dialog->setWindowIcon(GetIcon(QStringLiteral("eye--plus.png")));
  const QString text = dialog->GetText();
  // The dialog is destroyed before the command runs, since adding an item may open the watch
  // window and move the focus. Empty text adds nothing.
  dialog.reset();
  if (!text.isEmpty())
    PerformCommand(kWindowAdd, m_watchWindow->GetName(), text);
}
