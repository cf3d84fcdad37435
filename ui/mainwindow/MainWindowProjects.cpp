// Projects from the main window's side: opening a project file, creating a
// project from script lines (the wizard, the command line), and the
// reactions to the project's life cycle. Opening is asynchronous: OpenProject
// prepares and asks the project to open, OnProjectFileOpened does the rest
// once the script is loaded. Every open and every creation starts the
// project-owned variables afresh, so a project never inherits them.
#include "ui/mainwindow/MainWindow.h"

#include "device/RtosPluginHost.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/ConsoleText.h"
#include "commands/Project.h"
#include "commands/ScriptHost.h"
#include "commands/ScriptTemplates.h"
#include "commands/SysVarStorage.h"
#include "commands/SysVars.h"
#include "core/CmdLineOptions.h"
#include "core/FileTypes.h"
#include "core/MessageOutput.h"
#include "core/PathUtils.h"
#include "core/TextUtils.h"
#include "core/ui/Colors.h"
#include "core/ui/WidgetUtils.h"
#include "device/CoreDescriptionFiles.h"
#include "device/Device.h"
#include "device/SemiHost.h"
#include "symbols/files/FileFinder.h"
#include "ui/console/ConsoleWindow.h"
#include "ui/dialogs/ProjectWizard.h"
#include "ui/framework/MessageBoxes.h"
#include "ui/graphs/MemoryUsageWindow.h"
#include "ui/graphs/model/MemoryMap.h"
#include "ui/mainwindow/ProjectWarnings.h"
#include "ui/source/SourceWindow.h"

#include <QFileInfo>
#include <QtDebug>

namespace {

// The variables a project sets for itself, back to where a new project starts.
void ResetProjectOwnedVariables()
{
  SYSVAR* symbol = GetSysVar(VAR_BREAK_AT_THIS_SYMBOL);
  SysVarSetValueFromText(symbol, QString::fromLatin1(static_cast<const char*>(symbol->defaultValue)), false);
  SYSVAR* speed = GetSysVar(VAR_HSS_SPEED);
  SysVarSetValue(speed, SysVarGetDefault(speed), false);
  SysVarSetValue(GetSysVar(VAR_TRACE_SOURCE), 0, false);
}

// Follows what the project file says without counting as set by the user.
void SetVariableQuietly(int index, bool on)
{
  SYSVAR* entry = GetSysVar(index);
  if (!entry || !entry->value)
    return;
  SysVarStoreNumber(entry, entry->value, on ? 1 : 0);
  SysVarValueStored(entry);
}

}  // namespace

// ---- Opening ----

void CMainWindow::OpenProject(QString path)
{
  const QFileInfo info(path);
  if (path.isEmpty() || !info.exists() || info.isDir())
    return;
  // From the opening project's OnProjectLoad, or an event loop inside its
  // open: this open would run inside that one, and the next inside this.
  const QString opening = CProject::Instance()->GetOpeningPath();
  if (!opening.isEmpty()) {
    LogError(QStringLiteral("Project %1 not opened: project %2 is being opened").arg(Quote(path), Quote(opening)));
    return;
  }
  if (CDevice::Instance()->Connected.load()) {
    if (ConfirmStopDebugging() != 1)
      return;
    // The disconnect completion opens it, after the script's AfterTargetDisconnect.
    m_projectToOpen = path;
    m_pendingCloseAction = 2;
    DisconnectTarget();
    return;
  }
  if (QuerySaveAll() == 2)
    return;
  const QString probeScript = CProject::KestrelScriptFileOf(path);
  if (!probeScript.isEmpty())
    CDevice::Instance()->SetConfigParamAsync(DEV_CONFIG_SCRIPT_FILE, probeScript.toUtf8().constData());
  CProject* project = CProject::Instance();
  project->Clear();
  OpenDataFile(QString());
  project->Open(path);
}

void CMainWindow::ShowOpenProjectDialog()
{
  const QString path = GetOpenFileName(nullptr, this, QStringLiteral("Open File"), m_defaultDirOpen,
                                       GetProjectFileFilter());
  if (path.isEmpty())
    return;
  SetCommandArgs(kFileOpen, path);
  TriggerCommand(kFileOpen);
}

// ---- Creating ----

void CMainWindow::CreateProject(QString path, QStringList lines, bool interactive)
{
  if (CDevice::Instance()->Connected.load())
    LogError(QStringLiteral("Attempting to create project while debug session is running"));
  if (interactive && m_sourceWindow && m_sourceWindow->HasDocumentWithUnsavedChanges() &&
      m_sourceWindow->NotifyUserCloseAll() == 2)
    return;
  CProject* project = CProject::Instance();
  project->Clear();
  KScript::SetFilePath(path);
  ResetProjectOwnedVariables();
  OpenDataFile(QString());
  project->CreateFromLines(lines);
  CheckProjectWarnings(this);
  if (ShowProjectWarningsDialog(this, interactive) == -1) {
    OnActionFileNewProjectTriggered();
    return;
  }
  LoadDefaultCpuRegisterFile();
  UpdateWindowTitle();
  UpdateActions();
}

void CMainWindow::OnProjectWizardFinished(QStringList& lines)
{
  CreateProject(QString(), lines, true);
}

bool CMainWindow::CreateProjectFromCmdLine()
{
  const CmdLineOptions options = g_CmdLineOptions;
  // The required options first: a project that will not be made needs no plug-in.
  QStringList lines;
  if (!CProject::GetCommandLineLines(options, lines))
    return false;
  U64 core = 0;
  if (CDevice::Instance()->GetDeviceInfo(options.device.toUtf8().constData(), &core) == 0)
    LoadCorePlugin(static_cast<U32>(core), false);
  CProject* project = CProject::Instance();
  project->SetCreatedFromCommandLine(true);
  if (!options.projectFile.isEmpty() && QFileInfo(options.projectFile).isFile()) {
    project->WriteProjectSettings(lines, options.projectFile);
    OpenProject(options.projectFile);
  } else {
    CreateProject(options.projectFile, lines, false);
  }
  return true;
}

void CMainWindow::ApplyCmdLine()
{
  CreateProjectFromCmdLine();
}

// ---- Saving ----

bool CMainWindow::SaveProjectAs(const QString& path, QString* reason)
{
  CProject* project = CProject::Instance();
  const QString old = project->GetFilePath();
  if (!project->SaveAs(path, reason))
    return false;
  AddRecentProject(old, path);
  UpdateWindowTitle();
  return true;
}

void CMainWindow::LoadDefaultCpuRegisterFile()
{
  if (m_registerSet.HasCpuDescription())
    return;
  // The target device's core, not the configured core number of a multi-core device.
  const QString file = GetCpuDescriptionFileForCore(CDevice::Instance()->GetTargetDeviceInfo().CoreId);
  if (file.isEmpty())
    return;
  // Nothing is wrong: most projects name no such file and take the core's.
  LogInfo(QStringLiteral("No CPU register description file in the project: loading the core's default, ") + file);
  SetCommandArgs(kProjAddSvdFile, file);
  TriggerCommand(kProjAddSvdFile);
}

// ---- Life cycle ----

void CMainWindow::OnProjectAboutToClose(QString path)
{
  ClearInstTraceData();
  if (m_timelineWindow)
    m_timelineWindow->Clear();
  SaveUserFile(CProject::GetUserFilePath(path));
}

void CMainWindow::OnProjectFileOpened(QString path)
{
  AddRecentProject(QString(), path);
  CSemiHost::Instance()->UpdateFileDirectory();
  UpdateActions();
  UpdateWindowTitle();
  if (KScript::IsErrorPending()) {
    // The open finishes after File.Open was echoed: a status text left on
    // that call would be printed with the next File.Open, as its error.
    LogError(CProject::Instance()->GetScriptFailureText());
    ShowWindow(CConsoleWindow::Instance());
    return;
  }
  ResetProjectOwnedVariables();
  CProject* project = CProject::Instance();
  SetVariableQuietly(VAR_TRACE_OVERRIDE_TIMINGS, project->IsInProjectLoad(QStringLiteral("Project.SetTraceTiming")));
  SetVariableQuietly(VAR_TRACE_FILE_ENABLED, project->IsInProjectLoad(QStringLiteral("Project.SetTraceFile")));
  ExecuteScriptCallback(SCRIPT_EVENT_ON_PROJECT_LOAD);
  if (ShowProjectWarningsDialog(this, true) == -1) {
    OnActionFileNewProjectTriggered();
    return;
  }
  LoadDefaultCpuRegisterFile();
  LoadUserFile(CProject::GetUserFilePath(path));
  // The trace source takes effect with the trace windows.
}

void CMainWindow::OnProjectFileClosed(QString path)
{
  Q_UNUSED(path);
  CSemiHost::Instance()->UpdateFileDirectory();
  if (m_memoryUsageWindow)
    m_memoryUsageWindow->Clear();
}

void CMainWindow::OnProjectCleared()
{
  // The submenu first, with its entries; then the windows; then the library.
  RemovePluginMenu();
  RemovePluginWindows();
  if (RTOSPlugin_IsLoaded())
    RTOSPlugin_Unload(RTOSPlugin_GetFilePath());
  MemMap_Free();
  MemMap_Init();
  // Project.DisableSessionSave holds for its project's session alone.
  SysVarRestoreBackup(GetSysVar(PREF_SESSION_SAVE_FLAGS));
  if (CMemoryUsageWindow::Exists())
    CMemoryUsageWindow::Instance()->Update();
}

void CMainWindow::OnFilePathResolutionStatsChanged()
{
  const CFileFinder* finder = CFileFinder::Instance();
  const struct {
    int count;
    const char* text;
  } lines[] = {{finder->GetResolvedSrcFileCount(), " source file paths resolved"},
               {finder->GetUnresolvedSrcFileCount(), " source files not found"}};
  for (const auto& line : lines) {
    if (line.count <= 0)
      continue;
    const QString text = QString::number(line.count) + QLatin1String(line.text);
    CConsoleWindow::PostText(text, GetTextColor(true), 0);
    qDebug().noquote() << text;
  }
}
