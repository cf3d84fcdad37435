#include "commands/ActionLinking.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandSyntax.h"

#include <QAction>
#include <QHash>
#include <QKeySequence>
#include <QSet>
#include <QVector>
#include <QWidget>

#include <algorithm>

namespace {

// Linked action to its command; several actions may map to one command.
QHash<const QAction*, int> g_actionIndex;
// Per command, its live linked actions in link order: the fallback when
// the record's action goes away.
QVector<QList<QAction*>> g_linkedActions(COMMAND_COUNT);
QStringList g_unlinkedNames;
// Actions whose destruction is watched, each once.
QSet<const QAction*> g_watchedActions;

int FindRecordByActionName(const QString& objectName)
{
  if (objectName.isEmpty())
    return -1;
  for (int n = 0; n < COMMAND_COUNT; ++n) {
    const QString& actionName = GetCommandInfo(n)->ActionName;
    if (!actionName.isEmpty() && actionName.compare(objectName, Qt::CaseInsensitive) == 0)
      return n;
  }
  return -1;
}

// Drops the action from the index; its record falls back to the command's
// action linked last before it, else to none.
void ForgetAction(const QAction* action)
{
  const auto it = g_actionIndex.find(action);
  if (it == g_actionIndex.end())
    return;
  const int n = it.value();
  g_actionIndex.erase(it);
  QList<QAction*>& linked = g_linkedActions[n];
  linked.removeAll(const_cast<QAction*>(action));
  COMMAND_INFO* record = GetCommandInfo(n);
  if (record->pAction == action)
    record->pAction = linked.isEmpty() ? nullptr : linked.last();
}

// What the prototypes say, read once: the table never changes.
struct CommandTexts {
  QString name;
  QString alias;
  QStringList params;
};

QString AliasOf(const QString& name)
{
  const COMMAND_ALIAS* pairs = GetCommandAliasTable();
  for (int i = 0; i < GetCommandAliasCount(); ++i) {
    const QString first = QString::fromLatin1(pairs[i].first);
    const QString second = QString::fromLatin1(pairs[i].second);
    if (name.compare(first, Qt::CaseInsensitive) == 0)
      return second;
    if (name.compare(second, Qt::CaseInsensitive) == 0)
      return first;
  }
  return QString();
}

// The texts of record n, or of the end record for any other index.
const CommandTexts& TextsOf(int n)
{
  static const QVector<CommandTexts> texts = [] {
    QVector<CommandTexts> all(COMMAND_COUNT + 1);
    for (int i = 0; i <= COMMAND_COUNT; ++i) {
      const QString& prototype = GetCommandInfo(i)->Prototype;
      all[i].name = ParseCommandName(prototype);
      all[i].alias = AliasOf(all[i].name);
      all[i].params = ParseCommandArgs(prototype);
    }
    return all;
  }();
  return texts[n >= 0 && n < COMMAND_COUNT ? n : COMMAND_COUNT];
}

// Receives the destruction of every linked action.
QObject* LinkGuard()
{
  static QObject* guard = new QObject;
  return guard;
}

}  // namespace

void LinkWindowActions(QWidget* window)
{
  if (!window)
    return;
  for (QAction* action : window->findChildren<QAction*>()) {
    const QString name = action->objectName();
    const int n = FindRecordByActionName(name);
    if (n >= 0) {
      LinkCommandAction(n, action);
    } else if (!name.isEmpty() && !g_unlinkedNames.contains(name)) {
      g_unlinkedNames.append(name);
    }
  }
}

void UnlinkWindowActions(QWidget* window)
{
  if (!window)
    return;
  const QList<QAction*> actions = window->findChildren<QAction*>();
  // First all of them, so that no record falls back to one of its siblings.
  for (QAction* action : actions) {
    if (FindRecordByActionName(action->objectName()) >= 0 && g_actionIndex.contains(action))
      g_linkedActions[g_actionIndex.value(action)].removeAll(action);
  }
  for (QAction* action : actions) {
    if (FindRecordByActionName(action->objectName()) >= 0)
      ForgetAction(action);
  }
}

void LinkCommandAction(int n, QAction* action)
{
  if (!action || n < 0 || n >= COMMAND_COUNT)
    return;
  COMMAND_INFO* record = GetCommandInfo(n);
  action->setShortcut(QKeySequence(record->Hotkey));
  action->setStatusTip(record->Description);
  QString toolTip = record->ShortText;
  if (!action->shortcut().isEmpty())
    toolTip += " (" + action->shortcut().toString(QKeySequence::PortableText) + ")";
  action->setToolTip(toolTip);

  // An action linked again (to this or another command) moves to the end.
  ForgetAction(action);
  if (!g_watchedActions.contains(action)) {
    g_watchedActions.insert(action);
    QObject::connect(action, &QObject::destroyed, LinkGuard(), [action] {
      g_watchedActions.remove(action);
      ForgetAction(action);
    });
  }
  record->pAction = action;
  g_actionIndex.insert(action, n);
  g_linkedActions[n].append(action);
  SetActionAvailable(GetCommandAction(n), action->isEnabled());
}

QAction* GetCommandAction(int n)
{
  return GetCommandInfo(n)->pAction;
}

int GetCommandIndex(const QAction* action)
{
  return g_actionIndex.value(action, -1);
}

QString GetCommandName(int n)
{
  return TextsOf(n).name;
}

QString GetCommandPrototype(int n)
{
  return GetCommandInfo(n)->Prototype;
}

int GetCommandParamCount(int n)
{
  return TextsOf(n).params.size();
}

QStringList GetCommandParams(int n)
{
  return TextsOf(n).params;
}

QString GetCommandHotkey(int n)
{
  const COMMAND_INFO* record = GetCommandInfo(n);
  return record->pAction ? record->Hotkey : QString();
}

int FindCommandByName(const QString& name)
{
  for (int n = 0; n < COMMAND_COUNT; ++n) {
    if (GetCommandName(n) == name)
      return n;
  }
  return -1;
}

QString GetCommandAliasName(int n)
{
  return TextsOf(n).alias;
}

QString GetCommandAliasPrototype(int n)
{
  const QString alias = GetCommandAliasName(n);
  if (alias.isEmpty())
    return QString();
  return GetCommandPrototype(n).replace(GetCommandName(n), alias, Qt::CaseSensitive);
}

QString GetHotkeyAlias(const QString& key)
{
  const HOTKEY_ALIAS* pairs = GetHotkeyAliasTable();
  for (int i = 0; i < GetHotkeyAliasCount(); ++i) {
    if (key == QLatin1String(pairs[i].hotkey))
      return QString::fromLatin1(pairs[i].alternative);
  }
  return QString();
}

QList<COMMAND_INFO> FindCommandsByHotkey(const QString& key)
{
  QList<COMMAND_INFO> found;
  if (key.isEmpty())
    return found;  // only the stored hot keys have alternatives
  for (int n = 0; n < COMMAND_COUNT; ++n) {
    const COMMAND_INFO* record = GetCommandInfo(n);
    if (GetHotkeyAlias(record->Hotkey) == key)
      found.append(*record);
  }
  return found;
}

QStringList GetUnlinkedActionNames()
{
  return g_unlinkedNames;
}

void ReportUnlinkedActions()
{
  QStringList names = g_unlinkedNames;
  std::sort(names.begin(), names.end());
  for (const QString& name : names)
    qWarning("%s", qPrintable("Unknown GUI action could not be linked: " + name));
}
