// TEMP until the project commands land.
#include "ui/mainwindow/MainWindow.h"
#include "core/MessageOutput.h"
// Placeholders for the project commands, which log a line and report false or 0 where a result is
// due, beside the working load and save of the recent-projects list.
bool CMainWindow::CreateProjectFromCmdLine() { LogInfo("TEMP CreateProjectFromCmdLine"); return false; }
void CMainWindow::ShowOpenProjectDialog() { LogInfo("TEMP ShowOpenProjectDialog"); }
int CMainWindow::CheckProgramFileChanged() { LogInfo("TEMP CheckProgramFileChanged"); return 0; }
void CMainWindow::OnActionFileNewProjectTriggered() { LogInfo("TEMP NewProject"); }
void CMainWindow::OnActionFileNewProjectWizardTriggered() { LogInfo("TEMP NewProjectWizard"); }
#include "core/SettingsStore.h"
#include "core/AppInfo.h"
void CMainWindow::LoadAppData() { m_recentProjects = GetSetting({"AppData", "MainWindow"}, "RecentProjects").toStringList(); }
// Writes whatever m_recentProjects holds over the stored list, so LoadAppData has to run first or
// the earlier entries are lost.
void CMainWindow::SaveAppData() { SetSetting({"AppData", "MainWindow"}, "RecentProjects", m_recentProjects); SetSetting({"AppData", "MainWindow"}, "Version", GetVersionText()); }
