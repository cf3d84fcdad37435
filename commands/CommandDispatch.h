// Command dispatch: every command runs the same way, whoever asks for it.
// The caller stores up to eight arguments as a string list in the data of
// the command's action and triggers it; the handler (the slot connected to
// triggered()) reads them back, reports a message as the action's What's
// This text and a number in the program-wide result table. No command runs
// without a linked action: it carries arguments, availability and status.
//
// Every function takes the command index first; an index outside 0-352 or
// a command without linked action does nothing and answers empty, false,
// or -1 where stated. GUI thread only.
#pragma once

#include "core/Types.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class QAction;

// Runs command n with the valid ones among the arguments; -1 when it did not
// run, else the value its handler stored (0 when it stored none).
I64 PerformCommand(int n, const QVariant& a1 = QVariant(), const QVariant& a2 = QVariant(),
                   const QVariant& a3 = QVariant(), const QVariant& a4 = QVariant(),
                   const QVariant& a5 = QVariant(), const QVariant& a6 = QVariant(),
                   const QVariant& a7 = QVariant(), const QVariant& a8 = QVariant());
// Stores args and triggers: 0, or -1 when it did not run (no result is read).
I64 PerformCommandWithArgs(int n, const QStringList& args);
// Runs each available command without arguments; unavailable ones give no entry.
QList<I64> PerformCommandList(const QList<int>& commands);
// 0, or -1 with "Command disabled" in the console when n may not run.
I64 TriggerCommand(int n);

// Stores the texts of the valid arguments (unquoted unless the command takes
// raw arguments) without triggering; an empty list is stored as such.
void SetCommandArgs(int n, const QVariant& a1 = QVariant(), const QVariant& a2 = QVariant(),
                    const QVariant& a3 = QVariant(), const QVariant& a4 = QVariant(),
                    const QVariant& a5 = QVariant(), const QVariant& a6 = QVariant(),
                    const QVariant& a7 = QVariant(), const QVariant& a8 = QVariant());
void SetCommandArgList(int n, const QStringList& args);
// The argument list with every double quote removed.
QStringList GetCommandArgs(int n);
// The only argument; with another count "wrong parameter count" and empty.
QString GetCommandArg(int n);
// minCount <= argument count <= declared parameters (minCount -1: all of
// them); otherwise "wrong parameter count" and false.
bool CheckCommandArgCount(int n, int minCount);

// The detail is appended only while the command carries several arguments.
void SetCommandStatusText(int n, const QString& message, const QString& detail = QString());
QString GetCommandStatusText(int n);
void SetCommandResult(int n, I64 value);
I64 GetCommandResult(int n);

// With useActionEnabled false (dispatch, console, scripts) the availability
// marker, else the action's enabled state.
bool IsCommandEnabled(int n, bool useActionEnabled);
// Sets the availability marker and the enabled state together.
void SetActionAvailable(QAction* action, bool available);
bool IsActionAvailable(const QAction* action);

// Arguments and status text cleared after a call.
void ClearCommandData(int n);
// Marks the call as neither echoed nor reported (a cancelled dialog).
void ResetCommandArgs(int n);
bool AreCommandArgsReset(int n);

// Drops half spaces (number block separators) and one pair of enclosing quotes.
QString UnquoteCommandArg(const QString& text);
// The breakpoint state a breakpoint command leads to (BP_STATES).
U8 GetBreakCommandState(int n);
