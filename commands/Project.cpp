#include "commands/Project.h"

#include "commands/ScriptHost.h"
#include "core/AppInfo.h"
#include "core/ErrorTable.h"
#include "core/MessageOutput.h"
#include "core/StringHash.h"
#include "device/CorePluginHost.h"

#include <QFileInfo>

CProject* CProject::Instance()
{
  static CProject* project = new CProject;
  return project;
}

CProject::CProject()
{
  SetProjectDirSource([] { return CProject::Instance()->GetDirectory(); });
  SetProjectDataFileSource([] { return CProject::Instance()->GetDataFilePath(); });
  CorePluginHostHooks hooks;
  hooks.getProjectPath = [] { return CProject::Instance()->GetCorePluginPath(); };
  hooks.setProjectPath = [](const QString& path) { CProject::Instance()->SetCorePluginPath(path); };
  hooks.addProjectWarning = [](const QString& text) { CProject::Instance()->AddWarning(text); };
  SetCorePluginHostHooks(hooks);
}

QString CProject::GetFilePath() const
{
  return m_FilePath;
}

QString CProject::GetDirectory() const
{
  return m_FilePath.isEmpty() ? QString() : QFileInfo(m_FilePath).path();
}

QString CProject::GetDataFilePath() const
{
  return m_DataFilePath;
}

void CProject::SetDataFilePath(const QString& path)
{
  m_DataFilePath = path;
}

QString CProject::GetCorePluginPath() const
{
  return m_CorePluginPath;
}

void CProject::SetCorePluginPath(const QString& path)
{
  m_CorePluginPath = path;
}

void CProject::AddWarning(const QString& text)
{
  m_Warnings.prepend(text);
}

QStringList CProject::GetWarnings() const
{
  return m_Warnings;
}

void CProject::ClearWarnings()
{
  m_Warnings.clear();
}

int CProject::ReportScriptError()
{
  char text[512] = "";
  ERR_Format(74, text, sizeof text, KScript::GetLastError().toUtf8().constData());
  const QString message = QString::fromUtf8(text);
  const U32 key = StringHash(message.toLower());
  if (m_ReportedErrors.contains(key))
    return 0;
  m_ReportedErrors.insert(key);
  LogError(message);
  return 1;
}
