// The first steps of the main window's user-interface build: the form, the
// reset and connect panels in the Debug tool bar, the shared status bar and
// the actions whose hot keys the main window itself answers.
#include "ui/mainwindow/MainWindow.h"

#include "ui/framework/StatusBar.h"
#include "ui_ConnectPanel.h"
#include "ui_MainWindow.h"
#include "ui_ResetPanel.h"

#include <QAction>
#include <QSet>

namespace {

// Form actions left off the main window's own list: so the copy key reaches
// the focused widget, and the mode entries run only from their menus.
const char* const kNoShortcutActions[] = {
  "actionBreakSetOnData", "actionBreakClearOnData", "actionBreakEnableOnData", "actionBreakDisableOnData",
  "actionBreakClearAllOnData", "actionBreakSetOnSymbol", "actionBreakClearOnSymbol",
  "actionBreakEnableOnSymbol", "actionBreakDisableOnSymbol", "actionDebugAttach", "actionDebugAttachHalt",
  "actionDebugDownloadReset", "actionDebugResetHalt", "actionDebugResetBreakAtSymbol", "actionDebugResetRun",
  "actionEditCopy", "actionExecConnect", "actionExecReset", "actionExecDownload", "actionExportDisassembly",
  "actionFileExportDisassembly", "actionNewMemoryWindow", "actionNewRegisterWindow", "actionProjSetSWO",
  "actionSetKestrelScript", "actionSetKestrelLogFile", "actionWatchDialog",
};

// The Debug group's actions that drive the session, added before the reset panel's entry.
const char* const kRunControlActions[] = {
  "actionDebugStop", "actionDebugContinue", "actionDebugHalt", "actionDebugStepOver", "actionDebugStepInto",
  "actionDebugStepOut", "actionDebugConnect", "actionDebugDisconnect",
};

// Added last, a second time where a group already held them: other windows
// put them into their context menus.
const char* const kContextMenuActions[] = {
  "actionViewSource", "actionViewDisassembly", "actionWatchAdd", "actionDataGraphAdd", "actionWatchInsert",
  "actionWatchRemove",
};

// The group an action name carries ("actionDebugStepOver" → "Debug").
bool IsOfGroup(const QString& name, const QString& group)
{
  const QString prefix = QStringLiteral("action") + group;
  return name.startsWith(prefix) && name.size() > prefix.size() && name.at(prefix.size()).isUpper();
}

}  // namespace

void CMainWindow::SetupResetPanel()
{
  auto* panel = new QWidget(ui->toolBarDebug);
  panel->setMaximumHeight(20);
  m_resetPanel.reset(new Ui_ResetPanel);
  m_resetPanel->setupUi(panel);
  m_buttonReset = m_resetPanel->buttonReset;
  m_buttonResetMenu = m_resetPanel->buttonResetMenu;
  m_menuReset = ui->menuReset;
  m_buttonResetMenu->setMenu(m_menuReset);
  ui->toolBarDebug->insertWidget(ui->actionDebugStepOver, panel);
  QAction* menuAction = m_menuReset->menuAction();
  menuAction->setObjectName(QStringLiteral("actionDebugReset"));
  menuAction->setStatusTip(QStringLiteral("Resets the Program"));
}

void CMainWindow::SetupConnectPanel()
{
  auto* panel = new QWidget(ui->toolBarDebug);
  panel->setMaximumHeight(20);
  m_connectPanel.reset(new Ui_ConnectPanel);
  m_connectPanel->setupUi(panel);
  m_buttonConnect = m_connectPanel->buttonConnect;
  m_buttonConnectMenu = m_connectPanel->buttonConnectMenu;
  m_menuConnect = ui->menuConnect;
  m_buttonConnectMenu->setMenu(m_menuConnect);
  ui->toolBarDebug->insertWidget(ui->actionDebugStop, panel);
  QAction* menuAction = m_menuConnect->menuAction();
  menuAction->setObjectName(QStringLiteral("actionDebugStart"));
  menuAction->setStatusTip(QStringLiteral("Start Debugging"));
}

void CMainWindow::SetupStatusBar()
{
  m_statusBar = CStatusBar::Instance(this);
  setStatusBar(m_statusBar);
  m_statusBar->setSizeGripEnabled(false);
}

QList<QAction*> CMainWindow::GetFormActions() const
{
  QList<QAction*> actions;
  for (QAction* action : findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
    // The base window's own form actions are not the main window's form.
    if (action->objectName().startsWith(QLatin1String("action")) && !IsBaseFormAction(action) &&
        !m_standInActions.contains(action))
      actions << action;
  }
  return actions;
}

bool CMainWindow::IsBaseFormAction(const QAction* action) const
{
  return action == actionWinSetDisplayFormatAuto || action == actionWinSetDisplayFormatBinary ||
         action == actionWinSetDisplayFormatDec || action == actionWinSetDisplayFormatHex ||
         action == actionWinSetDisplayFormatChar || action == actionWinClear || action == actionWinAdd;
}

void CMainWindow::AddShortcutActions()
{
  QSet<QString> excluded;
  for (const char* name : kNoShortcutActions)
    excluded.insert(QString::fromLatin1(name));
  const QList<QAction*> formActions = GetFormActions();
  auto addGroups = [&](std::initializer_list<const char*> groups) {
    for (const char* group : groups) {
      for (QAction* action : formActions) {
        const QString name = action->objectName();
        if (IsOfGroup(name, QString::fromLatin1(group)) && !excluded.contains(name))
          addAction(action);
      }
    }
  };
  auto addNamed = [&](const char* name) {
    if (QAction* action = findChild<QAction*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly))
      addAction(action);
  };
  QSet<QString> runControl;
  for (const char* name : kRunControlActions)
    runControl.insert(QString::fromLatin1(name));

  addGroups({"File"});
  removeAction(ui->actionEditCopy);
  addGroups({"Edit", "Find", "Tools"});
  addAction(ui->menuConnect->menuAction());
  for (const char* name : kRunControlActions)
    addNamed(name);
  addAction(ui->menuReset->menuAction());
  for (QAction* action : formActions) {
    const QString name = action->objectName();
    if (IsOfGroup(name, QStringLiteral("Debug")) && !runControl.contains(name) && !excluded.contains(name))
      addAction(action);
  }
  addGroups({"Help", "Util", "Script", "Window", "Win", "Toolbar", "Proj", "Set", "Config", "View"});
  addAction(ui->actionWindowShowFullScreen);
  addGroups({"Break", "Trace", "Target", "Elf"});
  for (const char* name : kContextMenuActions)
    addNamed(name);
}
