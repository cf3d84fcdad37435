// The application data of the file handling, kept in the settings map under
// "AppData/MainWindow": the directories the open and save dialogs start in,
// the recent projects and programs, and the version that wrote them.
#include "ui/mainwindow/MainWindow.h"

#include "core/AppInfo.h"
#include "core/SettingsStore.h"

#include <QDir>

namespace {

constexpr int kMaxRecentProjects = 10;

}  // namespace

QStringList CMainWindow::AppDataGroup() const
{
  return {QStringLiteral("AppData"), objectName()};
}

void CMainWindow::LoadAppData()
{
  const QStringList group = AppDataGroup();
  m_defaultDirOpen = GetSetting(group, QStringLiteral("DefaultDirOpen"), QDir::homePath()).toString();
  m_defaultDirSave = GetSetting(group, QStringLiteral("DefaultDirSave"), QDir::homePath()).toString();
  m_recentProjects = GetSetting(group, QStringLiteral("RecentProjects")).toStringList();
  m_recentPrograms = GetSetting(group, QStringLiteral("RecentPrograms")).toStringList();
}

void CMainWindow::SaveAppData()
{
  const QStringList group = AppDataGroup();
  SetSetting(group, QStringLiteral("DefaultDirOpen"), m_defaultDirOpen);
  SetSetting(group, QStringLiteral("DefaultDirSave"), m_defaultDirSave);
  SetSetting(group, QStringLiteral("RecentProjects"), m_recentProjects);
  SetSetting(group, QStringLiteral("RecentPrograms"), m_recentPrograms);
  SetSetting(group, QStringLiteral("Version"), GetVersionText());
}

void CMainWindow::AddRecentProject(const QString& path)
{
  if (path.isEmpty())
    return;
  m_recentProjects.removeAll(path);
  m_recentProjects.prepend(path);
  while (m_recentProjects.size() > kMaxRecentProjects)
    m_recentProjects.removeLast();
}
