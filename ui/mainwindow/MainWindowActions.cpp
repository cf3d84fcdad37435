// The main window's command actions: the form's, and a stand-in for every
// other action name of the command table, so that every command can run
// from the console and from scripts; a command whose window has not linked
// its own action yet runs and does nothing. The handlers are connected by
// ConnectSignals.
#include "ui/mainwindow/MainWindow.h"

#include "commands/CommandTable.h"

#include <QAction>
#include <QHash>
#include <QMenu>

void CMainWindow::CreateCommandActions()
{
  // The actions the window already carries: the form's, the base window's
  // and the panels' menu entries, by name without regard to case, as the
  // linking matches them.
  QHash<QString, QAction*> carried;
  for (QAction* action : findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
    carried.insert(action->objectName().toLower(), action);
  for (QMenu* menu : {m_menuConnect, m_menuReset})
    if (menu)
      carried.insert(menu->menuAction()->objectName().toLower(), menu->menuAction());
  for (int n = 0; n < COMMAND_COUNT; ++n) {
    const QString name = GetCommandRecord(n).ActionName;
    if (name.isEmpty() || carried.contains(name.toLower()))
      continue;
    // A stand-in keeps the command reachable from the console and scripts;
    // it stays off the window's action list, so its hot key cannot clash
    // with the form's.
    auto* action = new QAction(this);
    action->setObjectName(name);
    carried.insert(name.toLower(), action);
    m_standInActions << action;
  }
}
