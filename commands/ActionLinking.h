// Joins the command records and the actions of the user interface by name.
// Every window or dialog that carries command actions calls
// LinkWindowActions(this) at the end of its constructor: each action whose
// object name equals a record's ActionName (without regard to case) becomes
// that record's action, with the record's hot key as shortcut, description
// as status tip and short text (and hot key) as tool tip; its enabled state
// becomes the command's availability. The lookups by index, name, alias and
// hot key live here too. GUI thread only.
#pragma once

#include "commands/CommandTable.h"

#include <QList>
#include <QString>
#include <QStringList>

class QAction;
class QWidget;

void LinkWindowActions(QWidget* window);
// Takes the window's actions out of the action index. A record whose linked
// action is one of them falls back to another live action of that command,
// else reads as unlinked; other windows' links stay.
void UnlinkWindowActions(QWidget* window);
// Binds action to record n. A destroyed action unlinks itself the same way.
void LinkCommandAction(int n, QAction* action);

QAction* GetCommandAction(int n);
// -1 for an action that was never linked or has been unlinked.
int GetCommandIndex(const QAction* action);

// "File.Open"; empty for a record without prototype.
QString GetCommandName(int n);
QString GetCommandPrototype(int n);
int GetCommandParamCount(int n);
// The parameter declarations of the prototype ("const char* sFileName").
QStringList GetCommandParams(int n);
// Empty unless an action is linked.
QString GetCommandHotkey(int n);
// The first record with exactly that name (no aliases); -1 when none.
int FindCommandByName(const QString& name);
// The other member of the alias pair holding the command's name.
QString GetCommandAliasName(int n);
// The prototype with the name replaced by its alias; empty without alias.
QString GetCommandAliasPrototype(int n);
// The alternative key text of a stored hot key ("Ctrl++" gives "Ctrl+=").
QString GetHotkeyAlias(const QString& key);
// Records, in index order, whose hot key's alternative text is key.
QList<COMMAND_INFO> FindCommandsByHotkey(const QString& key);

// Object names of actions that matched no record, each once.
QStringList GetUnlinkedActionNames();
// One Qt warning per unlinked name, sorted; once the main window is shown.
void ReportUnlinkedActions();
