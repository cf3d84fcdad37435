// The handlers of the File commands, and the offer to reload a program file
// that another application changed. The source documents' commands ask and
// act through the source window, the find and the export through the find
// dialog and the disassembly window. Each reads its arguments from its
// action, reports through the status text or result, and leaves the
// argument list as the console should echo it: a resolved path written
// back, a cancelled dialog's list reset.
#include "ui/mainwindow/MainWindow.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/Project.h"
#include "commands/ScriptHost.h"
#include "commands/ScriptTemplates.h"
#include "core/ConfirmedPaths.h"
#include "core/ErrorTable.h"
#include "core/FileTypes.h"
#include "core/PathUtils.h"
#include "core/TextUtils.h"
#include "core/ui/WidgetUtils.h"
#include "device/Device.h"
#include "symbols/files/FileFinder.h"
#include "ui/dialogs/FindReplaceDialog.h"
#include "ui/dialogs/ProjectWizard.h"
#include "ui/framework/MessageBoxes.h"
#include "ui/source/DisassemblyWindow.h"
#include "ui/source/SourceWindow.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace {

constexpr int kFileNotFoundWarning = 70;
constexpr int kExitRetryMs = 10;

// A relative name is the project's before anyone else's: a project names
// its program relative to its own folder, wherever the program was started
// from. A name that is no file is looked up the way the project asks.
QString ResolveFileName(const QString& name)
{
  if (name.isEmpty())
    return name;
  const QString projectDir = CProject::Instance()->GetDirectory();
  if (!projectDir.isEmpty() && QFileInfo(name).isRelative()) {
    const QFileInfo inProject(QDir::cleanPath(projectDir + QLatin1Char('/') + name));
    if (inProject.isFile())
      return inProject.absoluteFilePath();
  }
  if (QFileInfo(name).isFile())
    return name;
  const QString resolved = CFileFinder::Instance()->Resolve(name);
  return resolved.isEmpty() ? name : resolved;
}

// The path of the tab a name (a path or a file name) finds; empty when none.
QString OpenDocumentPath(const CSourceWindow* window, const QString& name)
{
  const int tab = window->GetTabNumber(name);
  return tab < 0 ? QString() : window->GetTabFile(tab).path;
}

// The path a triggering menu entry carries; empty for the command's own action.
QString PathOfMenuAction(QObject* sender)
{
  const auto* action = qobject_cast<QAction*>(sender);
  return action ? action->data().toString() : QString();
}

// A project file name the program can write: "*.tdebug", and a new file
// must be creatable (tried, then removed).
bool IsWritableProjectName(const QString& name)
{
  if (!MatchesFileFilter(QFileInfo(name).fileName(), QStringLiteral("*.tdebug")))
    return false;
  if (QFileInfo::exists(name))
    return QFileInfo(name).isFile();
  QFile probe(name);
  if (!probe.open(QIODevice::WriteOnly))
    return false;
  probe.close();
  probe.remove();
  return true;
}

}  // namespace

// ---- Projects ----

// While connected: "Close this Session?"; No leaves, Yes stops the session
// and goes on. False when the command is to end.
bool CMainWindow::StopSessionForProjectChange(int command)
{
  if (!CDevice::Instance()->Connected.load())
    return true;
  if (ConfirmStopDebugging() != 1) {
    ResetCommandArgs(command);
    return false;
  }
  DisconnectTarget();
  return true;
}

void CMainWindow::OnActionFileNewProjectTriggered()
{
  if (!CheckCommandArgCount(kFileNewProject, -1) || !StopSessionForProjectChange(kFileNewProject))
    return;
  if (QuerySaveAll() == 2) {
    ResetCommandArgs(kFileNewProject);
    return;
  }
  CProject::Instance()->Clear();
  OpenDataFile(QString());
  UpdateWindowTitle();
  UpdateActions();
}

void CMainWindow::OnActionFileNewProjectWizardTriggered()
{
  if (!CheckCommandArgCount(kFileNewProjectWizard, -1) || !StopSessionForProjectChange(kFileNewProjectWizard))
    return;
  CProjectWizard wizard(this);
  connect(&wizard, &CProjectWizard::Finished, this, &CMainWindow::OnProjectWizardFinished);
  wizard.exec();
}

void CMainWindow::OnActionFileSaveProjAsTriggered()
{
  if (!CheckCommandArgCount(kFileSaveProjAs, 0))
    return;
  QString name = GetCommandArgs(kFileSaveProjAs).value(0);
  if (name.isEmpty())
    name = CProject::Instance()->GetSaveAsFilePath();
  if (name.isEmpty()) {
    SetCommandResult(kFileSaveProjAs, 2);
    ResetCommandArgs(kFileSaveProjAs);
    return;
  }
  if (QFileInfo(name).suffix().isEmpty())
    name += QStringLiteral(".tdebug");
  if (!IsWritableProjectName(name)) {
    SetCommandResult(kFileSaveProjAs, 2);
    SetCommandStatusText(kFileSaveProjAs, "invalid project filename", QuoteIfNeeded(name));
    return;
  }
  m_defaultDirSave = QFileInfo(name).absolutePath();
  SetCommandArgs(kFileSaveProjAs, name);
  QString reason;
  if (!SaveProjectAs(name, &reason)) {
    SetCommandResult(kFileSaveProjAs, 2);
    SetCommandStatusText(kFileSaveProjAs, reason);
    return;
  }
  SetCommandResult(kFileSaveProjAs, 1);
}

void CMainWindow::OnActionFileSaveAllTriggered()
{
  if (!CheckCommandArgCount(kFileSaveAll, -1))
    return;
  const QString path = CProject::Instance()->GetFilePath();
  QString reason;
  if (!FileExists(path))
    PerformCommand(kFileSaveProjAs);
  else if (!SaveProjectAs(path, &reason))
    SetCommandStatusText(kFileSaveAll, reason);
  QStringList errors;
  if (m_sourceWindow && !m_sourceWindow->SaveAll(&errors))
    SetCommandStatusText(kFileSaveAll, QStringLiteral("file could not be saved: ") + errors.join(QStringLiteral("; ")));
}

void CMainWindow::OnActionFileOpenRecentProjectTriggered()
{
  const QString path = PathOfMenuAction(sender());
  if (!path.isEmpty())
    PerformCommand(kFileOpen, path);
}

// ---- Program files ----

void CMainWindow::OnActionFileOpenTriggered()
{
  if (!CheckCommandArgCount(kFileOpen, 0))
    return;
  QString name = GetCommandArgs(kFileOpen).value(0);
  if (name.isEmpty()) {
    SetProgramOpenFlags(m_programOpenFlags | PROGRAM_OPEN_BY_USER);
    name = GetOpenFileName(nullptr, this, QStringLiteral("Open File"), m_defaultDirOpen, GetOpenFileFilter());
    if (name.isEmpty()) {
      ResetCommandArgs(kFileOpen);
      return;
    }
    m_defaultDirOpen = QFileInfo(name).absolutePath();
    SetCommandArgs(kFileOpen, name);
  }
  name = ResolveFileName(name);
  if (QFileInfo(name).isFile()) {
    OpenFile(name);
    if (GetCommandStatusText(kFileOpen).isEmpty())
      SetCommandArgs(kFileOpen, name);
    return;
  }
  if (IsProgramFile(name)) {
    char text[1024] = "";
    ERR_Format(kFileNotFoundWarning, text, sizeof text, name.toUtf8().constData());
    CProject::Instance()->AddWarning(QString::fromUtf8(text));
  }
  // Inside OnProjectLoad the warnings dialog reports it afterwards.
  if (KScript::GetRunningId() == int(SCRIPT_EVENT_ON_PROJECT_LOAD))
    ResetCommandArgs(kFileOpen);
  else
    SetCommandStatusText(kFileOpen, "file not found", QuoteIfNeeded(name));
}

void CMainWindow::OnActionFileOpenRecentProgramTriggered()
{
  if (!CheckCommandArgCount(kFileOpenRecentProgram, 0))
    return;
  bool isIndex = false;
  const uint index = GetCommandArgs(kFileOpenRecentProgram).value(0).toUInt(&isIndex, 10);
  if (isIndex) {
    if (index < static_cast<uint>(m_recentPrograms.size()))
      PerformCommand(kFileOpen, m_recentPrograms.at(static_cast<int>(index)));
    return;
  }
  const QString path = PathOfMenuAction(sender());
  if (path.isEmpty())
    return;
  SetProgramOpenFlags(m_programOpenFlags | PROGRAM_OPEN_BY_USER);
  PerformCommand(kFileOpen, path);
}

void CMainWindow::OnActionFileLoadTriggered()
{
  if (!CheckCommandArgCount(kFileLoad, 0))
    return;
  const QStringList args = GetCommandArgs(kFileLoad);
  QString name = args.value(0);
  if (name.isEmpty()) {
    name = GetOpenFileName(nullptr, this, QStringLiteral("Load File"), m_defaultDirOpen, GetLoadFileFilter());
    if (name.isEmpty()) {
      ResetCommandArgs(kFileLoad);
      return;
    }
    m_defaultDirOpen = QFileInfo(name).absolutePath();
    SetCommandArgs(kFileLoad, name, args.value(1));
  }
  name = ResolveFileName(name);
  if (!QFileInfo(name).isFile()) {
    SetCommandStatusText(kFileLoad, "file not found", QuoteIfNeeded(name));
    return;
  }
  bool ok = false;
  const U64 value = args.value(1).toULongLong(&ok, 0);
  const I64 address = ok ? static_cast<I64>(value) : -1;
  if (QFileInfo(name).suffix().compare(QLatin1String("bin"), Qt::CaseInsensitive) == 0 && address < 0) {
    SetCommandStatusText(kFileLoad, "Invalid Address Parameter");
    return;
  }
  SetDownloadAfterOpen(true);
  SetBinLoadAddress(IsElfFile(name) ? -1 : address);
  OpenDataFile(name);
  if (GetCommandStatusText(kFileLoad).isEmpty())
    SetCommandArgs(kFileLoad, name, args.value(1));
}

int CMainWindow::CheckProgramFileChanged()
{
  CProject* project = CProject::Instance();
  const QString path = project->GetDataFilePath();
  if (path.isEmpty() || m_reloadQuestionOpen)
    return -1;
  if (GetFileModificationTime(path) == project->GetDataFileTime())
    return -1;
  // The new time first: one question per change.
  project->SetDataFile(path);
  m_reloadQuestionOpen = true;
  const int answer = ConfirmReloadProgramFile();
  m_reloadQuestionOpen = false;
  // A change while the question was open belongs to this answer.
  project->SetDataFile(path);
  if (answer == 1) {
    SetProgramOpenFlags(m_programOpenFlags | PROGRAM_OPEN_CHANGED_ON_DISK);
    PerformCommand(kFileOpen, path);
  }
  return answer;
}

// ---- Source documents ----

// Each names its document in the argument list before it acts, so that the
// echo and a failure show which one; a cancelled question resets the list.

void CMainWindow::OnActionFileCloseTriggered()
{
  if (!CheckCommandArgCount(kFileClose, 0) || !m_sourceWindow)
    return;
  const QString name = DocumentNameOfCommand(kFileClose);
  if (name.isEmpty()) {
    ResetCommandArgs(kFileClose);
    return;
  }
  SetCommandArgs(kFileClose, name);
  const QString path = OpenDocumentPath(m_sourceWindow, name);
  if (path.isEmpty())
    SetCommandStatusText(kFileClose, "file is not open", QuoteIfNeeded(name));
  else if (m_sourceWindow->NotifyUserClose(path) == 2)
    ResetCommandArgs(kFileClose);
}

void CMainWindow::OnActionFileCloseAllTriggered()
{
  if (CheckCommandArgCount(kFileCloseAll, -1) && m_sourceWindow && m_sourceWindow->NotifyUserCloseAll() == 2)
    ResetCommandArgs(kFileCloseAll);
}

void CMainWindow::OnActionFileCloseAllButThisTriggered()
{
  if (CheckCommandArgCount(kFileCloseAllButThis, -1) && m_sourceWindow &&
      m_sourceWindow->NotifyUserCloseAllButThis() == 2)
    ResetCommandArgs(kFileCloseAllButThis);
}

void CMainWindow::OnActionFileCloseAllUneditedTriggered()
{
  if (CheckCommandArgCount(kFileCloseAllUnedited, -1) && m_sourceWindow)
    m_sourceWindow->CloseAllUneditedDocuments();
}

// A document that cannot be written stays modified with every edit; the
// reason is the command's status, as every failure of a command is.
void CMainWindow::OnActionFileSaveTriggered()
{
  if (!CheckCommandArgCount(kFileSave, 0) || !m_sourceWindow)
    return;
  const QString name = DocumentNameOfCommand(kFileSave);
  if (!name.isEmpty())
    SetCommandArgs(kFileSave, name);
  const int tab = name.isEmpty() ? -1 : m_sourceWindow->GetTabNumber(name);
  if (tab < 0) {
    SetCommandStatusText(kFileSave, "file is not open", QuoteIfNeeded(name));
    return;
  }
  QString error;
  if (!m_sourceWindow->SaveDocument(m_sourceWindow->GetTabFile(tab).fileNo, &error))
    SetCommandStatusText(kFileSave, QStringLiteral("file could not be saved: ") + error);
}

QString CMainWindow::DocumentNameOfCommand(int command) const
{
  const QString name = GetCommandArgs(command).value(0);
  return name.isEmpty() ? m_sourceWindow->GetActiveFile().path : name;
}

// ---- Find and export ----

void CMainWindow::OnActionFileFindTriggered()
{
  ShowFindDialog(kFileFind, CFindReplaceDialog::kCurrentProject);
}

void CMainWindow::OnActionFileExportDisassemblyTriggered()
{
  const QString name = GetCommandArg(kFileExportDisassembly);
  if (GetCommandArgs(kFileExportDisassembly).size() > 1)
    return;  // GetCommandArg reported the count
  if (!name.isEmpty()) {
    // Where the script guard allowed it: a relative name lies in the project directory.
    CDisassemblyWindow::ExportDataFile(ResolveHostPath(name, KScript::GetDirectory()));
    return;
  }
  const QString chosen = CDisassemblyWindow::OnActionExportTriggered(this);
  if (chosen.isEmpty()) {
    ResetCommandArgs(kFileExportDisassembly);
    return;
  }
  // The console's echo shows the chosen file.
  SetCommandArgs(kFileExportDisassembly, chosen);
}

// ---- Exit ----

// The window's ordinary close, as its close button starts it: the session
// and unsaved-changes questions, the user file, the end. From the event
// loop, once no script function runs, so that a script calling File.Exit
// has returned before its project closes.
void CMainWindow::OnActionFileExitTriggered()
{
  if (CheckCommandArgCount(kFileExit, -1))
    QTimer::singleShot(0, this, &CMainWindow::CloseWhenNoScriptRuns);
}

void CMainWindow::CloseWhenNoScriptRuns()
{
  if (KScript::GetRunningId() != -1 || KScript::GetCallLevel() > 0) {
    QTimer::singleShot(kExitRetryMs, this, &CMainWindow::CloseWhenNoScriptRuns);
    return;
  }
  close();
}
