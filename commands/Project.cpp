/*
 * Holds the state that belongs to the open project and leads it through open, clear, create and
 * save, while the script host keeps the file path and text. Opening is put off to a timer: Open
 * stores the path, OnOpenTimeout waits until no script runs, and OpenNow clears the old project
 * and loads the new one. The constructor hooks the project into path lookup, the core plugin host
 * and the defined constants, and the destructor takes those links away again. Signals tell the
 * windows about each step.
 */
#include "commands/Project.h"

#include "commands/ScriptHost.h"
#include "commands/ScriptTemplates.h"
#include "core/AppInfo.h"
#include "core/CmdLineOptions.h"
#include "core/FileTypes.h"
#include "core/PathUtils.h"
#include "device/CorePluginHost.h"
#include "device/Engine.h"
#include "symbols/files/FileFinder.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QtDebug>

namespace {
constexpr int kOpenIntervalMs = 10;
}

CProject* CProject::Instance()
{
  return &EngineState<CProject>();
}

// One set of hooks shared by all projects, so it is not bound to an engine.
ProjectWindowHooks& CProject::Hooks()
{
  static ProjectWindowHooks hooks;
  return hooks;
}

CProject::CProject()
{
  m_openTimer = new QTimer(this);
  m_openTimer->setObjectName("openTimer");
  m_openTimer->setInterval(kOpenIntervalMs);
  // Not single-shot: an open that meets a running script waits for it.
  connect(m_openTimer, &QTimer::timeout, this, &CProject::OnOpenTimeout);
  // The sources and hooks look the project up at each call instead of capturing this, so they
  // answer for the engine that is current at that time.
  SetProjectDirSource([] { return CProject::Instance()->GetDirectory(); });
  SetProjectDataFileSource([] { return CProject::Instance()->GetDataFilePath(); });
  CorePluginHostHooks hooks;
  hooks.getProjectPath = [] { return CProject::Instance()->GetCorePluginPath(); };
  hooks.setProjectPath = [](const QString& path) { CProject::Instance()->SetCorePluginPath(path); };
  hooks.addProjectWarning = [](const QString& text) { CProject::Instance()->AddWarning(text); };
  SetCorePluginHostHooks(hooks);
  InstallDefinedConstants(&m_constants);
}

CProject::~CProject()
{
  // The hooks and sources ask the engine's project: none is left to ask.
  ClearCorePluginHostHooks(CORE_HOOK_GET_PROJECT_PATH | CORE_HOOK_SET_PROJECT_PATH | CORE_HOOK_ADD_PROJECT_WARNING);
  SetProjectDirSource(nullptr);
  SetProjectDataFileSource(nullptr);
  UninstallDefinedConstants(&m_constants);
}

QString CProject::GetFilePath() const
{
  return KScript::GetFilePath();
}

QString CProject::GetDirectory() const
{
  return KScript::GetDirectory();
}

// Emits even when the value is unchanged, so listeners must put up with repeats.
void CProject::SetModified(bool modified)
{
  m_modified = modified;
  emit ModifiedChanged(modified);
}

// Path and time are set together, so that the time belongs to the file named; an empty path is how
// Clear resets both.
void CProject::SetDataFile(const QString& path)
{
  m_dataFilePath = path;
  m_dataFileTime = GetFileModificationTime(path);
}

void CProject::AddSvdFile(const QString& path)
{
  if (path.isEmpty())
    return;
  // Duplicates are kept. The list is extended before the signal, so a listener that reads it finds
  // the new path.
  m_svdFiles.append(path);
  emit SvdFileAdded(path);
}

void CProject::ClearSvdFiles()
{
  m_svdFiles.clear();
  emit SvdFilesCleared();
}

QString CProject::GetUserFilePath(const QString& projectPath)
{
  const int dot = projectPath.lastIndexOf('.');
  if (dot < 0)
    return QString();
  // The dot itself is kept: for "a.tdebug" it is at index 1, left(2) gives "a." and the new ending
  // follows.
  return projectPath.left(dot + 1) + QStringLiteral("tdebug.user");
}

// Only the file's extension changes: a directory named with "tdebug" must
// not lead the probe to another file.
QString CProject::GetKestrelScriptFilePath() const
{
  return KestrelScriptFileOf(GetFilePath());
}

QString CProject::KestrelScriptFileOf(const QString& path)
{
  const QFileInfo info(path);
  if (path.isEmpty() || info.suffix() != QLatin1String("tdebug"))
    return QString();
  // 6 is the length of "tdebug", which the test above has made sure of; it is case-sensitive.
  // "/tdebug/a.tdebug" has 16 characters, so the first 10, "/tdebug/a.", stay and the directory is
  // unchanged.
  const QString script = path.left(path.size() - 6) + QStringLiteral("kestrel");
  return FileExists(script) ? script : QString();
}

bool CProject::IsInProjectLoad(const QString& text) const
{
  const QString path = GetFilePath();
  if (!FileExists(path))
    return false;
  // Reads the file on disk, so changes not yet saved are not seen.
  const QString script = ReadTextFile(path);
  int start = 0;
  int end = 0;
  if (script.isEmpty() || FindProjectLoadBody(script, &start, &end) < 0)
    return false;
  return script.mid(start, end - start).contains(text);
}

// Returns before anything is loaded. A second call before the timer fires replaces the path and
// restarts the interval, so the last request wins.
void CProject::Open(const QString& path)
{
  KScript::MarkClosing();
  emit AboutToOpen(path);
  m_pendingOpenPath = path;
  m_openTimer->start();
}

void CProject::OnOpenTimeout()
{
  if (m_pendingOpenPath.isEmpty()) {
    m_openTimer->stop();
    return;
  }
  // The timer goes on until the script host is idle and the open in progress
  // has ended: an event loop run inside an open must not start the next one.
  if (KScript::GetRunningId() != -1 || KScript::GetCallLevel() > 0 || !m_openingPath.isEmpty())
    return;
  // The timer is stopped and the pending path cleared before OpenNow, because an Open called from
  // inside it sets both again and that request must survive.
  m_openTimer->stop();
  const QString path = m_pendingOpenPath;
  m_pendingOpenPath.clear();
  OpenNow(path);
}

// For a missing file the previous project is not cleared, but IsLoaded turns false and Opened is
// still emitted, so listeners should check IsLoaded.
void CProject::OpenNow(const QString& path)
{
  m_openingPath = path;
  if (FileExists(path)) {
    Clear();
    KScript::Load(path);
    m_loaded = true;
  } else {
    qWarning() << "file not found";
    m_loaded = false;
  }
  // Commands run by OnProjectLoad may have marked the project as modified; just after loading it
  // matches its file.
  SetModified(false);
  emit Opened(path);
  m_openingPath.clear();
}

void CProject::Clear()
{
  m_warned.clear();
  // Copied, as the script host's path is emptied below while Closed still has to name the old
  // file. AboutToClose goes out before anything is reset, so its listeners can still read the old
  // state.
  const QString path = GetFilePath();
  if (!path.isEmpty())
    emit AboutToClose(path);
  KScript::MarkClosing();
  KScript::SetFilePath(QString());
  CFileFinder::Instance()->Clear();
  m_pendingWarnings.clear();
  SetDataFile(QString());
  m_corePluginPath.clear();
  ClearSvdFiles();
  m_constants.Clear();
  SetModified(false);
  // An empty project counts as loaded; OpenNow sets the flag to false for a missing file.
  m_loaded = true;
  emit Cleared();
  if (!path.isEmpty())
    emit Closed(path);
}

void CProject::CreateFromLines(const QStringList& lines)
{
  // Text that does not parse is not run, but the project is marked as modified either way, as its
  // settings are in no file yet.
  if (KScript::Parse(KScript::BuildProjectText(lines)) == 0)
    KScript::CallEventFunction(SCRIPT_EVENT_ON_PROJECT_LOAD);
  SetModified(true);
}

void CProject::Create(const QString& path)
{
  KScript::SetFilePath(path);
  bool written = false;
  // An existing project named on the command line has its settings sections rewritten instead of
  // being replaced by generated text.
  if (m_createdFromCommandLine && IsProjectFile(path) && FileExists(path)) {
    QStringList lines;
    if (GetCommandLineLines(g_CmdLineOptions, lines)) {
      WriteProjectSettings(lines, path);
      written = true;
    }
  }
  if (!written) {
    const QString text = KScript::BuildProjectText(GetSetupLines());
    // Without script text the generated text is parsed first and then saved as the host's own;
    // otherwise it is passed to Save directly and the loaded script is not parsed anew.
    if (KScript::GetScriptText().isEmpty()) {
      KScript::Parse(text);
      KScript::Save(path, QString());
    } else {
      KScript::Save(path, text);
    }
  }
  SetModified(false);
}

bool CProject::SaveAs(const QString& path, QString* reason)
{
  if (!KScript::GetScriptText().isEmpty()) {
    KScript::Save(path, QString());
  } else if (KScript::IsErrorPending()) {
    // An empty or unreadable file: nothing of it could be written back.
    if (reason)
      *reason = QStringLiteral("nothing to save: the project file could not be read or is empty");
    // Leaves before SetModified, so a refused save does not mark the project as saved.
    return false;
  } else {
    Create(path);
  }
  SetModified(false);
  return true;
}

QString CProject::GetSaveAsFilePath() const
{
  // The dialog starts at the current file, or in the home directory without one. A missing hook
  // gives the same empty answer as a cancelled dialog.
  const QString start = GetFilePath().isEmpty() ? QDir::homePath() : GetFilePath();
  return Hooks().askSaveAsPath ? Hooks().askSaveAsPath(start) : QString();
}
