// The Help commands: the about box, the command list in the console and the
// user guide from the program's own documentation directory.
#include "ui/mainwindow/MainWindow.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/ConsoleText.h"
#include "core/AppInfo.h"
#include "ui/dialogs/AboutDialog.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

const char kUserGuideName[] = "TarsusUserGuide.pdf";

}  // namespace

void CMainWindow::OnActionHelpAboutTriggered()
{
  if (!CheckCommandArgCount(kHelpAbout, -1))
    return;
  CAboutDialog dialog(this);
  dialog.Init();
  dialog.exec();
}

void CMainWindow::OnActionHelpCommandsTriggered()
{
  if (CheckCommandArgCount(kHelpCommands, -1))
    CConsoleText::PrintCommandHelp();
}

// Only the program's own documentation directory: a project's aliases and
// search paths must not turn F1 into opening any file.
void CMainWindow::OnActionHelpManualTriggered()
{
  if (!CheckCommandArgCount(kHelpManual, -1))
    return;
  const QString path = QDir::cleanPath(GetDocDir() + QLatin1String(kUserGuideName));
  if (!QFileInfo(path).isFile()) {
    SetCommandStatusText(kHelpManual, QStringLiteral("file not found: ") + path);
    return;
  }
  // Without a viewer (none registered for PDF files, no desktop opener) the
  // user opens the guide by hand: the console and the status bar say where.
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
    const QString text = QStringLiteral("no viewer could be started for the user guide; open it by hand: ") + path;
    SetCommandStatusText(kHelpManual, text);
    SetStatusMessage(text.left(1).toUpper() + text.mid(1));
  }
}
