// The project's user file from the main window's side: the lines of every
// window, tool bar and table header collected when a project closes, and
// read back when it opens. Docks go back to their stored area and size;
// the full grid of rows, columns and tabs comes with the window layout.
#include "ui/mainwindow/MainWindow.h"

#include "commands/SettingsFile.h"
#include "core/PathUtils.h"
#include "core/PrefValues.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/TableHeader.h"
#include "ui/framework/ToolBar.h"

#include <QDockWidget>

namespace {

constexpr U32 kNoSaveWindowLayout = 0x1;
constexpr U32 kNoSaveTableLayout = 0x2;
constexpr U32 kNoSaveAny = 0xFFFFFFFF;

bool SavingDisabled(U32 flag)
{
  const U32 flags = static_cast<U32>(GetPrefValue(PREF_SESSION_SAVE_FLAGS));
  return flags == kNoSaveAny || (flags & flag) != 0;
}

// A header of a window that is not open keeps the columns the file had.
bool IsHeaderOfClosedWindow(const CTableHeader* header)
{
  for (QObject* p = header->parent(); p; p = p->parent()) {
    if (auto* window = qobject_cast<CModelViewWindow*>(p))
      return !window->IsOpen();
  }
  return false;
}

}  // namespace

QList<CWindow*> CMainWindow::GetUserFileWindows() const
{
  QList<CWindow*> windows;
  for (CWindow* window : findChildren<CWindow*>()) {
    // Only windows in docks have a place to keep; the others come with the layout.
    if (window != this && window->GetDock() && !windows.contains(window))
      windows << window;
  }
  return windows;
}

void CMainWindow::SaveUserFile(const QString& path)
{
  if (path.isEmpty())
    return;
  const CSettingsFile old(path);
  QStringList lines;
  for (const CWindow* window : GetUserFileWindows())
    lines << window->WriteUserSettings(&old).split('\n', Qt::SkipEmptyParts);
  if (SavingDisabled(kNoSaveWindowLayout)) {
    lines << old.GetLines(QStringLiteral("OpenToolbar"));
  } else {
    for (const CToolBar* toolBar : findChildren<CToolBar*>()) {
      QString line;
      if (!toolBar->isHidden())
        toolBar->WriteSettings(line);
      if (!line.isEmpty())
        lines << line;
    }
  }
  if (SavingDisabled(kNoSaveTableLayout)) {
    lines << old.GetLines(QStringLiteral("TableHeader"));
  } else {
    for (const CTableHeader* header : findChildren<CTableHeader*>()) {
      const QString line = IsHeaderOfClosedWindow(header) ? QString() : header->GetStateLine();
      if (!line.isEmpty())
        lines << line;
    }
  }
  SortSettingLines(lines);
  WriteTextFile(path, lines.join('\n'), false);
}

void CMainWindow::LoadUserFile(const QString& path)
{
  const CSettingsFile file(path);
  bool hasLines = false;
  for (int i = 0; i < file.GetLineCount() && !hasLines; ++i)
    hasLines = !file.GetLine(i).trimmed().isEmpty();
  if (!hasLines)
    return;
  for (CWindow* window : GetUserFileWindows()) {
    window->ClearStateBackup();
    window->ClearUserSettings();
    window->ReadUserSettings(&file);
    PlaceDockFromUserFile(window);
  }
  for (CToolBar* toolBar : findChildren<CToolBar*>()) {
    for (int i = 0; i < file.GetLineCount(); ++i) {
      if (toolBar->ReadSettings(file.GetLine(i))) {
        toolBar->setVisible(toolBar->GetStoredValue(CToolBar::TOOLBAR_SETTING_FLOATING) != 0);
        break;
      }
    }
  }
  for (CTableHeader* header : findChildren<CTableHeader*>()) {
    for (int i = 0; i < file.GetLineCount(); ++i) {
      const QString line = file.GetLine(i);
      if (!line.isEmpty() && header->ReadStateLine(line))
        break;
    }
    if (header->HasValidState())
      header->ApplyState();
  }
}

void CMainWindow::PlaceDockFromUserFile(CWindow* window)
{
  QDockWidget* dock = window->GetDock();
  if (!dock || dock->parentWidget() != this)
    return;
  const int area = static_cast<int>(window->GetUserSettingValue(WUS_DOCK_AREA, true));
  const int width = static_cast<int>(window->GetUserSettingValue(WUS_W, true));
  const int height = static_cast<int>(window->GetUserSettingValue(WUS_H, true));
  if (area == 0) {
    dock->hide();
    return;
  }
  if (area == DOCK_AREA_FLOATING) {
    dock->setFloating(true);
    dock->move(static_cast<int>(window->GetUserSettingValue(WUS_X, true)),
               static_cast<int>(window->GetUserSettingValue(WUS_Y, true)));
    if (width > 0 && height > 0)
      dock->resize(width, height);
    dock->show();
    return;
  }
  const auto dockArea = static_cast<Qt::DockWidgetArea>(area);
  if (!(dockArea & Qt::AllDockWidgetAreas))
    return;
  dock->setFloating(false);
  addDockWidget(dockArea, dock);
  dock->show();
  const bool sideways = dockArea == Qt::LeftDockWidgetArea || dockArea == Qt::RightDockWidgetArea;
  const int size = sideways ? width : height;
  if (size > 0)
    resizeDocks({dock}, {size}, sideways ? Qt::Horizontal : Qt::Vertical);
}
