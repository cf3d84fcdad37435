// What the main window keeps in the settings map between runs: application
// data under "AppData/MainWindow" (dialog directories, geometry, recent
// lists, the version that wrote them) and the Debug perspective under
// "AppData/Perspectives/Debug" (docks and tool bars, table columns, open
// plug-in windows).
#include "ui/mainwindow/MainWindow.h"

#include "core/AppInfo.h"
#include "core/SettingsStore.h"
#include "ui/data/MemoryWindow.h"
#include "ui/data/RegisterWindow.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/ToolBar.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPointer>

#include "ui_MainWindow.h"

namespace {

// The values are kept in m_currentPerspective and choose the settings group in PerspectiveGroup.
enum : U32 { kPerspectiveEdit = 0, kPerspectiveDebug = 1 };

// Climbs the parent chain to the nearest enclosing dock. The search starts at the parent, so a
// window that is itself a dock is not its own answer. A null window, or one outside any dock,
// gives nullptr.
CDockWindow* DockOf(QWidget* window)
{
  for (QWidget* w = window ? window->parentWidget() : nullptr; w; w = w->parentWidget()) {
    if (auto* dock = qobject_cast<CDockWindow*>(w))
      return dock;
  }
  return nullptr;
}

}  // namespace

// The object name is part of the path, so renaming the main window object would leave earlier
// settings unread.
QStringList CMainWindow::AppDataGroup() const
{
  return {QStringLiteral("AppData"), objectName()};
}

QStringList CMainWindow::PerspectiveGroup(U32 perspective)
{
  QString name;
  if (perspective == kPerspectiveDebug)
    name = QStringLiteral("Perspectives/Debug");
  else if (perspective == kPerspectiveEdit)
    name = QStringLiteral("Perspectives/Edit");
  return {QStringLiteral("AppData"), name};
}

// Reads what SaveAppData writes, so the keys of the two must match. The directories fall back to
// the home directory and missing recent lists come out empty.
void CMainWindow::LoadAppData()
{
  const QStringList group = AppDataGroup();
  m_defaultDirOpen = GetSetting(group, QStringLiteral("DefaultDirOpen"), QDir::homePath()).toString();
  m_defaultDirSave = GetSetting(group, QStringLiteral("DefaultDirSave"), QDir::homePath()).toString();
  // With nothing stored this gets an empty array, which Qt rejects, leaving the window's geometry
  // as it was.
  restoreGeometry(GetSetting(group, QStringLiteral("Geometry")).toByteArray());
  SetRecentProjects(GetSetting(group, QStringLiteral("RecentProjects")).toStringList());
  SetRecentPrograms(GetSetting(group, QStringLiteral("RecentPrograms")).toStringList());
}

void CMainWindow::SaveAppData()
{
  const QStringList group = AppDataGroup();
  SetSetting(group, QStringLiteral("DefaultDirOpen"), m_defaultDirOpen);
  SetSetting(group, QStringLiteral("DefaultDirSave"), m_defaultDirSave);
  SetSetting(group, QStringLiteral("Geometry"), saveGeometry());
  SetSetting(group, QStringLiteral("RecentProjects"), m_recentProjects);
  SetSetting(group, QStringLiteral("RecentPrograms"), m_recentPrograms);
  // LoadAppData does not read this entry back.
  SetSetting(group, QStringLiteral("Version"), GetVersionText());
}

// Builds the baseline layout by hiding all docks and the four tool bars, then showing the few
// wanted ones. RestoreDebugPerspective lays the stored state over it.
void CMainWindow::ResetPerspectiveLayout()
{
  for (CToolBar* bar : {ui->toolBarFile, ui->toolBarView, ui->toolBarDebug, ui->toolBarBreakpoints})
    bar->hide();
  for (CDockWindow* dock : m_docks)
    dock->hide();
  ui->toolBarDebug->show();
  // The casts give the list one element type. A window that is null or has no dock is skipped
  // through DockOf.
  for (QWidget* window : {static_cast<QWidget*>(GetMemoryWindow(0)), static_cast<QWidget*>(GetRegisterWindow(0))}) {
    if (CDockWindow* dock = DockOf(window))
      dock->show();
  }
  ui->dockWidgetConsole->show();
  ui->dockWidgetFunctions->show();
  ui->toolBarDebug->show();
}

void CMainWindow::RestoreDebugPerspective()
{
  // Hiding docks can move the focus, so it is noted before the layout changes. QPointer turns null
  // if the widget is destroyed meanwhile.
  const QPointer<QWidget> focus = QApplication::focusWidget();
  const QStringList group = PerspectiveGroup(kPerspectiveDebug);
  ResetPerspectiveLayout();
  // On a first run there is no stored state and the baseline stays. The 0 is the state version and
  // must equal the one given to saveState in SavePerspective, or Qt refuses the data.
  if (HasSetting(group, QStringLiteral("WindowState")))
    restoreState(GetSetting(group, QStringLiteral("WindowState")).toByteArray(), 0);
  const struct {
    CToolBar* bar;
    QAction* check;
    const char* key;
    bool shown;
  } bars[] = {
    {ui->toolBarFile, ui->actionToolbarShowFile, "ToolbarFileState", false},
    {ui->toolBarView, ui->actionToolbarShowViews, "ToolbarWindowState", false},
    {ui->toolBarDebug, ui->actionToolbarShowDebug, "ToolbarDebugState", true},
    {ui->toolBarBreakpoints, ui->actionToolbarShowBreakpoints, "ToolbarBreakpointState", false},
  };
  // Runs after restoreState, so these flags decide the tool bars' visibility whatever the window
  // state held. With no stored keys only the debug bar is shown. The menu check is set along with
  // each bar to keep the two in step.
  for (const auto& b : bars) {
    const bool shown = GetSetting(group, QLatin1String(b.key), b.shown).toBool();
    b.bar->setVisible(shown);
    b.check->setChecked(shown);
  }
  RestoreTableHeaderStates();
  if (focus && focus->isVisible())
    focus->setFocus();
  // From here on, SavePerspective writes to the Debug group.
  m_currentPerspective = kPerspectiveDebug;
}

// Each table view finds its columns under its window name. One without an entry is handed an empty
// array.
void CMainWindow::RestoreTableHeaderStates()
{
  QStringList group = PerspectiveGroup(kPerspectiveDebug);
  group << QStringLiteral("TableHeaderState");
  for (CWindow* window : m_windows) {
    if (auto* view = qobject_cast<CModelViewWindow*>(window))
      view->SetHeaderState(GetSetting(group, view->GetName()).toByteArray());
  }
}

void CMainWindow::SavePerspective()
{
  const QStringList group = PerspectiveGroup(U32(m_currentPerspective));
  SetSetting(group, QStringLiteral("WindowState"), saveState(0));
  // isHidden is asked rather than isVisible because isVisible is also false for a shown bar whose
  // main window is hidden, which would store the bar as switched off.
  SetSetting(group, QStringLiteral("ToolbarFileState"), !ui->toolBarFile->isHidden());
  SetSetting(group, QStringLiteral("ToolbarWindowState"), !ui->toolBarView->isHidden());
  SetSetting(group, QStringLiteral("ToolbarDebugState"), !ui->toolBarDebug->isHidden());
  SetSetting(group, QStringLiteral("ToolbarBreakpointState"), !ui->toolBarBreakpoints->isHidden());
  SavePluginWindowState();
  SaveTableHeaderStates(U32(m_currentPerspective));
}

// The list is written whole each time, so windows closed since the last save drop out, and an
// empty list is stored when none is open.
void CMainWindow::SavePluginWindowState()
{
  QStringList open;
  for (const CWindow* window : m_windows) {
    // The task window is a plug-in window too.
    if (window->inherits("CPluginWindow") && window->IsOpen())
      open << window->GetName();
  }
  SetSetting(PerspectiveGroup(U32(m_currentPerspective)), QStringLiteral("PluginWindowState"), open);
}

// Entries are keyed by window name, so two table views sharing a name would overwrite each other.
// Entries of windows no longer in m_windows are not removed here.
void CMainWindow::SaveTableHeaderStates(U32 perspective)
{
  QStringList group = PerspectiveGroup(perspective);
  group << QStringLiteral("TableHeaderState");
  for (CWindow* window : m_windows) {
    if (auto* view = qobject_cast<CModelViewWindow*>(window))
      SetSetting(group, view->GetName(), view->GetHeaderState());
  }
}
