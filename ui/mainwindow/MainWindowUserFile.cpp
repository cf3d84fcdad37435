// The project's user file from the main window's side: the lines of every
// window, tool bar and table header collected when a project closes, and
// read back when it opens. Docks are rebuilt as a grid per dock area (rows,
// columns, tabs in a cell) with their stored sizes; tool bars go back to
// their rows in the top area.
#include "ui/mainwindow/MainWindow.h"

#include "commands/SettingsFile.h"
#include "core/MessageOutput.h"
#include "core/PathUtils.h"
#include "core/PrefValues.h"
#include "core/TextUtils.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/Window.h"
#include "ui/framework/TableHeader.h"
#include "ui/framework/ToolBar.h"
#include "ui/source/SourceWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

#include "ui_MainWindow.h"

namespace {

constexpr U32 kNoSaveWindowLayout = 0x1;
constexpr U32 kNoSaveTableLayout = 0x2;
constexpr U32 kNoSaveAny = 0xFFFFFFFF;
constexpr U32 kAreaTop = 4;
// A crafted file must not fill the screen with docks.
constexpr int kMaxNumberedWindows = 16;
constexpr int kToolbarRows = 10;
constexpr int kSettleMs = 10;

bool SavingDisabled(U32 flag)
{
  const U32 flags = static_cast<U32>(GetPrefValue(PREF_SESSION_SAVE_FLAGS));
  return flags == kNoSaveAny || (flags & flag) != 0;
}

// A header of a window that is not open keeps the columns the file had.
bool IsHeaderOfClosedWindow(const CTableHeader* header)
{
  for (QObject* p = header->parent(); p; p = p->parent()) {
    if (auto* window = qobject_cast<CWindow*>(p))
      return !window->IsOpen();
  }
  return false;
}

bool IsDockArea(U32 area)
{
  return area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea || area == Qt::TopDockWidgetArea ||
         area == Qt::BottomDockWidgetArea;
}

U32 StoredValue(const CDockWindow* dock, int id)
{
  const CWindow* window = qobject_cast<const CWindow*>(dock->widget());
  return window ? window->GetUserSettingValue(id, true) : 0;
}

// The highest number of a "Memory N" or "Registers N" window the file's
// window lines name, older names mapped to current ones.
int HighestWindowNumber(const CSettingsFile& file, const QString& openWindow, const QString& kind)
{
  static const QRegularExpression numbered(QStringLiteral("^(Memory|Registers) (\\d{1,9})$"));
  const QString prefix = openWindow + '=';
  int highest = 0;
  for (const QString& line : file.GetLines(prefix)) {
    const QString name = CWindow::ResolveAlias(Unquote(line.mid(prefix.size()).section(',', 0, 0).trimmed()));
    const QRegularExpressionMatch match = numbered.match(name);
    if (match.hasMatch() && match.captured(1) == kind)
      highest = std::max(highest, match.captured(2).toInt());
  }
  return highest;
}

// "2, 5 and 7", the first of many numbers only.
QString LineNumbers(const QList<int>& numbers)
{
  constexpr int kShown = 10;
  QStringList texts;
  for (int i = 0; i < numbers.size() && i < kShown; ++i)
    texts << QString::number(numbers[i]);
  if (numbers.size() > kShown)
    return texts.join(QStringLiteral(", ")) + QStringLiteral(" and %1 more").arg(numbers.size() - kShown);
  const QString last = texts.takeLast();
  return texts.isEmpty() ? last : texts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// Blanks the lines that no reader takes (damaged, not text, unknown keys),
// and says in one console line what of the file was skipped and what is
// kept. False when nothing is left to read: the session keeps its window
// layout then, rather than closing every window for a file it cannot read.
bool KeepReadableLines(CSettingsFile* file, const QStringList& keys)
{
  const QString path = file->GetFilePath();
  const QFileInfo info(path);
  if (!info.exists())
    return false;  // a new project has none yet
  QList<int> skipped;
  int kept = 0;
  for (int i = 0; i < file->GetLineCount(); ++i) {
    const QString line = file->GetLine(i);
    if (line.trimmed().isEmpty())
      continue;
    if (IsSettingLine(line, keys)) {
      ++kept;
    } else {
      skipped << i + 1;
      file->BlankLine(i);
    }
  }
  const QString name = QStringLiteral("User file ") + QDir::toNativeSeparators(path);
  // No text at all from a file of some bytes: it did not open.
  const bool unopened = file->GetLineCount() == 0 && info.size() > 0;
  if (kept == 0 && skipped.isEmpty() && !unopened) {
    LogInfo(name + QStringLiteral(" is empty: the window layout stays as it was"));
    return false;
  }
  if (kept == 0) {
    const QString why = skipped.isEmpty() ? QStringLiteral("it cannot be read")
                                          : QStringLiteral("none of its lines is a setting this program reads");
    LogError(name + QStringLiteral(" is not readable (") + why +
             QStringLiteral("): the window layout stays as it was, and no breakpoints or watched expressions were read"));
    return false;
  }
  if (!skipped.isEmpty()) {
    LogError(name + (skipped.size() == 1 ? QStringLiteral(": line ") : QStringLiteral(": lines ")) +
             LineNumbers(skipped) + QStringLiteral(" skipped, not a setting this program reads; the other ") +
             QString::number(kept) + (kept == 1 ? QStringLiteral(" line was read") : QStringLiteral(" lines were read")));
  }
  return true;
}

}  // namespace

// ---- Saving ----

void CMainWindow::SaveUserFile(const QString& path)
{
  if (path.isEmpty())
    return;
  const CSettingsFile old(path);
  QStringList lines;
  for (const CWindow* window : m_windows) {
    // Windows in docks, and the source window in the middle with its documents.
    if (window != this && (window->GetDock() || window == m_sourceWindow))
      lines << window->WriteUserSettings(&old).split('\n', Qt::SkipEmptyParts);
  }
  if (SavingDisabled(kNoSaveWindowLayout)) {
    lines << old.GetLines(QStringLiteral("OpenToolbar"));
  } else {
    for (const CToolBar* toolBar : m_toolBars) {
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

// ---- Loading ----

void CMainWindow::LoadUserFile(const QString& path)
{
  CSettingsFile file(path);
  if (!KeepReadableLines(&file, GetUserFileKeys()))
    return;
  QStringList lines;
  for (int i = 0; i < file.GetLineCount(); ++i) {
    const QString line = file.GetLine(i);
    if (!line.trimmed().isEmpty())
      lines << line;
  }
  if (lines.isEmpty())
    return;
  ReadWindowSettings(file);

  bool toolBarRead = false;
  for (CToolBar* toolBar : m_toolBars) {
    toolBar->ClearStoredValues();
    for (const QString& line : lines) {
      if (toolBar->ReadSettings(line)) {
        toolBarRead = true;
        break;
      }
    }
  }
  if (toolBarRead)
    ApplyToolbarLayout();

  for (CTableHeader* header : findChildren<CTableHeader*>()) {
    for (const QString& line : lines) {
      if (header->ReadStateLine(line))
        break;
    }
    if (header->HasValidState())
      header->ApplyState();
  }
}

QStringList CMainWindow::GetUserFileKeys() const
{
  QStringList keys{GetUserSettingName(WUS_OPEN_WINDOW), CToolBar::GetSettingName(CToolBar::TOOLBAR_SETTING_NAME),
                   CTableHeader::GetStateLineKey()};
  for (const CWindow* window : m_windows)
    keys << window->GetUserFileItemKeys();
  keys.removeDuplicates();
  return keys;
}

void CMainWindow::ReadWindowSettings(const CSettingsFile& file)
{
  // Every window closes first: only what the file names opens again.
  CloseAllWindows();
  CreateWindowsForUserFile(file);
  for (CWindow* window : m_windows) {
    window->ClearStateBackup();
    window->ClearUserSettings();
    window->ReadUserSettings(&file);
  }
  ApplyDockLayout();
  PlaceFloatingDocks();
  UpdateTabBars();
}

// The windows the file names beyond those that exist, at most 16 of a kind.
void CMainWindow::CreateWindowsForUserFile(const CSettingsFile& file)
{
  const QString openWindow = GetUserSettingName(WUS_OPEN_WINDOW);
  const int memory = std::min(HighestWindowNumber(file, openWindow, QStringLiteral("Memory")), kMaxNumberedWindows);
  while (GetMemoryWindows().size() < memory)
    AddMemoryWindow();
  const int registers = std::min(HighestWindowNumber(file, openWindow, QStringLiteral("Registers")), kMaxNumberedWindows);
  while (GetRegisterWindows().size() < registers)
    AddRegisterWindow();
}

QList<CDockWindow*> CMainWindow::GetDocksInCell(int area, int x, int y) const
{
  QList<CDockWindow*> docks;
  for (CDockWindow* dock : m_docks) {
    if (!qobject_cast<CWindow*>(dock->widget()) || StoredValue(dock, WUS_DOCK_AREA) != U32(area))
      continue;
    if (x != -1 && (StoredValue(dock, WUS_X) != U32(x) || StoredValue(dock, WUS_Y) != U32(y)))
      continue;
    docks.prepend(dock);
  }
  // Stable: equal cells keep the reversed list order.
  std::stable_sort(docks.begin(), docks.end(), [](const CDockWindow* a, const CDockWindow* b) {
    const U32 ax = StoredValue(a, WUS_X), bx = StoredValue(b, WUS_X);
    return ax != bx ? ax < bx : StoredValue(a, WUS_Y) < StoredValue(b, WUS_Y);
  });
  return docks;
}

void CMainWindow::ApplyDockLayout()
{
  setFixedSize(size());
  RedockWindows();
  ArrangeDocks();
  LockDockSizes(true);
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, kSettleMs);
  LockDockSizes(false);
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void CMainWindow::RedockWindows()
{
  for (CDockWindow* dock : m_docks) {
    dock->setFloating(false);
    const U32 area = StoredValue(dock, WUS_DOCK_AREA);
    if (!qobject_cast<CWindow*>(dock->widget()) || area == 0) {
      dock->hide();
      continue;
    }
    removeDockWidget(dock);
    if (IsDockArea(area))
      addDockWidget(static_cast<Qt::DockWidgetArea>(area), dock);
    else if (area != DOCK_AREA_FLOATING)
      dock->hide();  // no area the window can take
  }
}

void CMainWindow::ArrangeDocks()
{
  for (U32 area : {Qt::LeftDockWidgetArea, Qt::RightDockWidgetArea, Qt::TopDockWidgetArea, Qt::BottomDockWidgetArea}) {
    const QList<CDockWindow*> docks = GetDocksInCell(int(area), -1, -1);
    if (docks.isEmpty())
      continue;
    const auto dockArea = static_cast<Qt::DockWidgetArea>(area);
    for (CDockWindow* dock : docks)
      dock->show();
    // The stored numbers are sort keys: rows and columns with gaps still line up.
    QList<U32> rows;
    for (CDockWindow* dock : docks) {
      if (!rows.contains(StoredValue(dock, WUS_Y)))
        rows << StoredValue(dock, WUS_Y);
    }
    std::sort(rows.begin(), rows.end());
    QList<QList<QList<CDockWindow*>>> grid;  // row -> column -> tabs
    for (U32 row : rows) {
      QList<QList<CDockWindow*>> cells;
      U32 column = 0;
      for (CDockWindow* dock : docks) {
        if (StoredValue(dock, WUS_Y) != row)
          continue;
        if (cells.isEmpty() || StoredValue(dock, WUS_X) != column)
          cells.append(QList<CDockWindow*>());
        column = StoredValue(dock, WUS_X);
        cells.last() << dock;
      }
      grid << cells;
    }
    CDockWindow* above = nullptr;
    for (const auto& cells : grid) {
      CDockWindow* head = cells.first().first();
      if (above)
        splitDockWidget(above, head, Qt::Vertical);
      else
        addDockWidget(dockArea, head);
      above = head;
    }
    for (const auto& cells : grid) {
      for (int c = 1; c < cells.size(); ++c)
        splitDockWidget(cells.at(c - 1).first(), cells.at(c).first(), Qt::Horizontal);
    }
    for (const auto& cells : grid) {
      for (const QList<CDockWindow*>& tabs : cells) {
        for (int t = 1; t < tabs.size(); ++t)
          tabifyDockWidget(tabs.at(t - 1), tabs.at(t));
      }
    }
  }
}

// Released with no minimum and no maximum: a fixed size of the largest
// value would give every dock a huge minimum.
void CMainWindow::LockDockSizes(bool lock)
{
  for (CDockWindow* dock : m_docks) {
    if (!lock) {
      dock->setMinimumSize(0, 0);
      dock->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
      continue;
    }
    const U32 area = StoredValue(dock, WUS_DOCK_AREA);
    if (area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea) {
      const int width = int(std::min<U32>(StoredValue(dock, WUS_W), QWIDGETSIZE_MAX));
      dock->setMinimumWidth(width);
      dock->setMaximumWidth(width);
    } else if (area == Qt::BottomDockWidgetArea) {
      const int height = int(std::min<U32>(StoredValue(dock, WUS_H), QWIDGETSIZE_MAX));
      dock->setMinimumHeight(height);
      dock->setMaximumHeight(height);
    }
  }
}

void CMainWindow::PlaceFloatingDocks()
{
  for (CDockWindow* dock : m_docks) {
    if (StoredValue(dock, WUS_DOCK_AREA) != U32(DOCK_AREA_FLOATING))
      continue;
    dock->setFloating(true);
    dock->move(int(StoredValue(dock, WUS_X)), int(StoredValue(dock, WUS_Y)));
    dock->resize(int(std::min<U32>(StoredValue(dock, WUS_W), QWIDGETSIZE_MAX)),
                 int(std::min<U32>(StoredValue(dock, WUS_H), QWIDGETSIZE_MAX)));
    dock->show();
  }
}

QList<CToolBar*> CMainWindow::GetToolbarsInRow(int row) const
{
  QList<CToolBar*> bars;
  for (CToolBar* bar : m_toolBars) {
    if (bar->GetStoredValue(CToolBar::TOOLBAR_SETTING_FLOATING) == kAreaTop &&
        bar->GetStoredValue(CToolBar::TOOLBAR_SETTING_Y) == U32(row))
      bars.prepend(bar);
  }
  std::stable_sort(bars.begin(), bars.end(), [](const CToolBar* a, const CToolBar* b) {
    return a->GetStoredValue(CToolBar::TOOLBAR_SETTING_X) < b->GetStoredValue(CToolBar::TOOLBAR_SETTING_X);
  });
  return bars;
}

void CMainWindow::ApplyToolbarLayout()
{
  for (CToolBar* bar : m_toolBars) {
    bar->hide();
    removeToolBar(bar);
  }
  for (int row = 0; row < kToolbarRows; ++row) {
    const QList<CToolBar*> bars = GetToolbarsInRow(row);
    if (row > 0 && !bars.isEmpty())
      addToolBarBreak(Qt::TopToolBarArea);
    for (CToolBar* bar : bars) {
      addToolBar(Qt::TopToolBarArea, bar);
      bar->show();
    }
    if (row == 0) {
      for (CToolBar* bar : m_toolBars) {
        if (bar->GetStoredValue(CToolBar::TOOLBAR_SETTING_FLOATING) == 0) {
          addToolBar(Qt::TopToolBarArea, bar);
          bar->hide();
        }
      }
    }
  }
  for (CToolBar* bar : m_toolBars) {
    if (bar->GetStoredValue(CToolBar::TOOLBAR_SETTING_FLOATING) != U32(DOCK_AREA_FLOATING))
      continue;
    addToolBar(Qt::TopToolBarArea, bar);
    bar->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    bar->move(int(bar->GetStoredValue(CToolBar::TOOLBAR_SETTING_X)),
              int(bar->GetStoredValue(CToolBar::TOOLBAR_SETTING_Y)));
    bar->show();
  }
  ui->actionToolbarShowBreakpoints->setChecked(!ui->toolBarBreakpoints->isHidden());
  ui->actionToolbarShowDebug->setChecked(!ui->toolBarDebug->isHidden());
  ui->actionToolbarShowFile->setChecked(!ui->toolBarFile->isHidden());
  ui->actionToolbarShowViews->setChecked(!ui->toolBarView->isHidden());
}
