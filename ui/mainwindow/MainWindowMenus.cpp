// The menus that list what is open or was used: the recent projects and
// programs of the File menu, the View menu's sections with its memory and
// register submenus, and the Window menu, rebuilt each time it shows.
#include "ui/mainwindow/MainWindow.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/FileTypes.h"
#include "core/PathUtils.h"
#include "core/ui/Icons.h"
#include "ui/data/MemoryWindow.h"
#include "ui/data/RegisterWindow.h"
#include "ui/framework/Separators.h"
#include "ui/framework/WindowRegistry.h"
#include "ui/source/SourceWindow.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QPalette>

#include "ui_MainWindow.h"

namespace {

// Keeps menus in step with lists that change at run time. A recent path goes through AddRecent and
// FilterRecent into its member list, and the matching submenu is rebuilt from that list at once.
// The View submenus and the Window menu are instead refilled just before they show, so code that
// opens or closes a window need not touch them. A refill takes out the old entries but deletes
// only those whose parent is the menu, because the others are borrowed from elsewhere.
// SetupWindowMenu makes the connections and needs the ui menus to exist.
constexpr int kMaxRecentProjects = 4;
constexpr int kMaxRecentPrograms = 10;
const char* const kViewMenuSections[] = {"General", "Advanced", "Static", "Information"};

// Drops a path that has the wrong type or is no existing file at this moment, and keeps the order
// of the rest. The setters store the result, so a file on an absent drive leaves the list instead
// of being hidden.
QStringList FilterRecent(const QStringList& paths, bool (*isOfType)(const QString& path))
{
  QStringList kept;
  for (const QString& path : paths) {
    if (isOfType(path) && QFileInfo(path).isFile())
      kept << path;
  }
  return kept;
}

// Only whole entries equal to oldPath are renamed: a longer path that merely
// contains it names another file.
QStringList AddRecent(QStringList list, const QString& oldPath, const QString& newPath, int limit)
{
  // With a limit of 4, adding e to a, b, c, d gives e, a, b, c. Renaming b to e gives a, e, c, d
  // and then e, a, c, d, so a rename costs no entry. If e was already listed, the rename leaves it
  // there twice, and removeAll below folds the two into one.
  if (!oldPath.isEmpty() && list.contains(oldPath)) {
    for (QString& entry : list) {
      if (entry == oldPath)
        entry = newPath;
    }
  } else if (!list.contains(newPath)) {
    if (list.size() >= limit)
      list.removeLast();
    list.prepend(newPath);
  }
  list.removeAll(newPath);
  list.prepend(newPath);
  return list;
}

QString WithoutAmpersands(QString text)
{
  return text.remove('&');
}

}  // namespace

// ---- Recent projects and programs ----

void CMainWindow::AddRecentProject(const QString& oldPath, const QString& newPath)
{
  if (newPath.isEmpty())
    return;
  SetRecentProjects(AddRecent(m_recentProjects, oldPath, newPath, kMaxRecentProjects));
}

void CMainWindow::AddRecentProgram(const QString& oldPath, const QString& newPath)
{
  if (newPath.isEmpty())
    return;
  SetRecentPrograms(AddRecent(m_recentPrograms, oldPath, newPath, kMaxRecentPrograms));
}

void CMainWindow::SetRecentProjects(const QStringList& paths)
{
  m_recentProjects = FilterRecent(paths, IsProjectFile);
  UpdateRecentProjectsMenu();
}

void CMainWindow::SetRecentPrograms(const QStringList& paths)
{
  m_recentPrograms = FilterRecent(paths, IsProgramFile);
  UpdateRecentProgramsMenu();
}

void CMainWindow::UpdateRecentProjectsMenu()
{
  UpdateRecentMenu("menuFileRecentProjects", m_recentProjects, SLOT(OnActionFileOpenRecentProjectTriggered()));
}

void CMainWindow::UpdateRecentProgramsMenu()
{
  UpdateRecentMenu("menuFileRecentPrograms", m_recentPrograms, SLOT(OnActionFileOpenRecentProgramTriggered()));
}

void CMainWindow::UpdateRecentMenu(const char* menuName, const QStringList& paths, const char* slot)
{
  auto* menu = findChild<QMenu*>(QLatin1String(menuName));
  if (!menu)
    return;
  // actions() returns its list by value, so entries can leave the menu while the loop runs over
  // them.
  for (QAction* action : menu->actions()) {
    menu->removeAction(action);
    if (action->parent() == menu)
      delete action;
  }
  for (const QString& path : paths) {
    auto* action = new QAction(path, menu);
    // triggered() hands the slot no path, so the action carries it as data.
    action->setData(path);
    connect(action, SIGNAL(triggered()), this, slot);
    menu->addAction(action);
  }
}

// ---- View menu ----

void CMainWindow::SetupWindowMenu()
{
  if (QMenu* menu = ui->menuWindow) {
    Connect(menu, SIGNAL(aboutToShow()), this, SLOT(UpdateWindowMenu()));
    Connect(menu, SIGNAL(triggered(QAction*)), this, SLOT(OnWindowMenuActionTriggered(QAction*)));
  }
  // Light text means a dark background: the white icon stands out there.
  const bool darkBackground = QApplication::palette().color(QPalette::Text).lightness() >= 100;
  ui->actionToolsSysVars->setIcon(
    GetIcon(darkBackground ? QStringLiteral("edit-mathematics-white.png") : QStringLiteral("edit-mathematics.png")));
  SetupViewMenu();
}

void CMainWindow::SetupViewMenu()
{
  QMenu* menu = ui->menuView;
  int separator = 0;
  // The first four plain separators become titled ones, in the order of kViewMenuSections; a fifth
  // would stay plain. The loop runs over a copy of the list, so the inserted separators are not
  // visited in their turn.
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator())
      continue;
    if (separator < int(std::size(kViewMenuSections))) {
      // The old separator marks the place for the new one, so it can be removed only after the
      // insertion.
      InsertSeparator(menu, action, QLatin1String(kViewMenuSections[separator]));
      menu->removeAction(action);
    }
    ++separator;
  }
  SetupMenuViewMemory();
  SetupMenuViewRegisters();
}

void CMainWindow::SetupMenuViewMemory()
{
  SetupMenuViewNumbered(ui->actionWindowShowMemory, QStringLiteral("menuViewMemory"), &CMainWindow::UpdateMenuViewMemory);
}

void CMainWindow::SetupMenuViewRegisters()
{
  SetupMenuViewNumbered(ui->actionWindowShowRegisters, QStringLiteral("menuViewRegisters"),
                        &CMainWindow::UpdateMenuViewRegisters);
}

void CMainWindow::SetupMenuViewNumbered(QAction* entry, const QString& name, void (CMainWindow::*update)())
{
  auto* submenu = new QMenu(this);
  submenu->setObjectName(name);
  // Must come before the update call: UpdateMenuViewNumbered finds the submenu through
  // entry->menu() and returns without filling it when there is none. setMenu does not take
  // ownership; the main window, given as parent, does.
  entry->setMenu(submenu);
  connect(submenu, &QMenu::aboutToShow, this, update);
  (this->*update)();
}

void CMainWindow::UpdateMenuViewMemory()
{
  UpdateMenuViewNumbered(ui->actionWindowShowMemory, ui->actionNewMemoryWindow,
                         GetWindowRegistry().Numbered(CMemoryWindow::staticMetaObject));
}

void CMainWindow::UpdateMenuViewRegisters()
{
  QList<CWindow*> windows;
  for (CRegisterWindow* window : GetRegisterWindows())
    windows << window;
  UpdateMenuViewNumbered(ui->actionWindowShowRegisters, ui->actionNewRegisterWindow, windows);
}

void CMainWindow::UpdateMenuViewNumbered(QAction* entry, QAction* newWindow, const QList<CWindow*>& windows)
{
  QMenu* submenu = entry->menu();
  if (!submenu)
    return;
  for (QAction* action : submenu->actions()) {
    submenu->removeAction(action);
    if (action->parent() == submenu)
      delete action;
  }
  submenu->addAction(newWindow);
  submenu->addSeparator();
  for (CWindow* window : windows) {
    if (!window->IsOpen())
      continue;
    auto* action = new QAction(window->GetDisplayName(), submenu);
    m_windowActions.insert(action, window);
    connect(action, SIGNAL(triggered()), this, SLOT(OnActionViewWindowTriggered()));
    submenu->addAction(action);
  }
}

// ---- Window menu ----

void CMainWindow::UpdateWindowMenu()
{
  QMenu* menu = ui->menuWindow;
  if (!menu)
    return;
  UpdateActions();
  for (QAction* action : menu->actions()) {
    menu->removeAction(action);
    if (action->parent() == menu)
      delete action;
  }
  AddLayoutGroupToWindowMenu(menu);
  menu->addSeparator();
  AddWindowGroupToWindowMenu(menu);
  menu->addSeparator();
  AddDocLayoutGroupToWindowMenu(menu);
  menu->addSeparator();
  AddDocGroupToWindowMenu(menu);
}

void CMainWindow::AddLayoutGroupToWindowMenu(QMenu* menu)
{
  if (!menu)
    return;
  for (int command : {kWindowClose, kWindowCloseAll, kWindowUndock}) {
    if (QAction* action = GetCommandAction(command))
      menu->addAction(action);
  }
}

void CMainWindow::AddWindowGroupToWindowMenu(QMenu* menu)
{
  if (!menu)
    return;
  // The map sorts the windows by display name, and the name is the key: of two windows with the
  // same name, the later one in m_windows takes the entry.
  QMap<QString, CWindow*> windows;
  GetOpenWindows(windows);
  for (auto it = windows.cbegin(); it != windows.cend(); ++it) {
    if (QAction* action = CreateWindowMenuAction(it.value(), GetViewMenuMnemonic(it.value())))
      menu->addAction(action);
  }
}

void CMainWindow::AddDocLayoutGroupToWindowMenu(QMenu* menu)
{
  if (!menu)
    return;
  for (int command : {kFileClose, kFileCloseAll, kFileCloseAllUnedited}) {
    if (QAction* action = GetCommandAction(command))
      menu->addAction(action);
  }
}

void CMainWindow::AddDocGroupToWindowMenu(QMenu* menu)
{
  if (!menu || !m_sourceWindow)
    return;
  const QString active = m_sourceWindow->GetActiveFile().path;
  int n = 0;
  for (const QString& path : m_sourceWindow->GetFilePaths()) {
    if (m_sourceWindow->GetTabNumber(path) < 0)
      continue;
    // The numbers count only documents that have a tab: &1 main.c, &2 util.c. From the tenth on,
    // the mnemonic is again the first digit, 1. The file name goes in last, so a percent sign in
    // it is not read as a place marker.
    QString text = QStringLiteral("&%1 %2").arg(++n).arg(GetFileName(path));
    if (m_sourceWindow->GetFile(path).unsaved)
      text += '*';
    // It gets no connection of its own: the menu's triggered(QAction*), connected in
    // SetupWindowMenu, reports these entries.
    auto* action = new QAction(text, menu);
    if (path == active) {
      action->setCheckable(true);
      action->setChecked(true);
    }
    menu->addAction(action);
  }
}

void CMainWindow::GetOpenWindows(QMap<QString, CWindow*>& windows) const
{
  for (CWindow* window : m_windows) {
    if (window != this && window != m_sourceWindow && window->IsOpen())
      windows.insert(window->GetDisplayName(), window);
  }
}

// Searches only the View menu's top level and compares names without ampersands: for a window
// named Call Stack and an entry Call &Stack the result is S. It is 0 when no entry matches or the
// match marks no letter, which CreateWindowMenuAction takes as no mnemonic.
char CMainWindow::GetViewMenuMnemonic(CWindow* window) const
{
  if (!window)
    return 0;
  const QString name = WithoutAmpersands(window->GetDisplayName());
  for (const QAction* action : ui->menuView->actions()) {
    const QString text = action->text();
    if (WithoutAmpersands(text) != name)
      continue;
    const int amp = text.indexOf('&');
    if (amp >= 0 && amp + 1 < text.size())
      return static_cast<char>(text.at(amp + 1).toLatin1());
  }
  return 0;
}

QAction* CMainWindow::CreateWindowMenuAction(CWindow* window, char mnemonic)
{
  if (!window)
    return nullptr;
  QString text = window->GetDisplayName();
  // The name's own ampersands are doubled before the mnemonic's mark goes in; the other way round
  // the mark would be doubled too and show as text. With S, Call Stack becomes Call &Stack. The
  // search is case-sensitive and marks the first match.
  text.replace('&', QLatin1String("&&"));
  if (mnemonic > 0) {
    const int at = text.indexOf(QLatin1Char(mnemonic));
    if (at >= 0)
      text.insert(at, '&');
  }
  auto* action = new QAction(text, ui->menuWindow);
  action->setCheckable(true);
  action->setChecked(window->HasFocus());
  action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  return action;
}
