#include "commands/Project.h"

#include "core/AppInfo.h"

#include <QFileInfo>

CProject* CProject::Instance()
{
  static CProject* project = new CProject;
  return project;
}

CProject::CProject()
{
  SetProjectDirSource([] { return CProject::Instance()->GetDirectory(); });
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
