// Commands as text lines: the name, the arguments in parentheses and ";".
// The user types them into the console, the console echoes every listed
// command that runs, and the project file stores its settings as such lines.
// This turns a typed line into a command with its arguments, a command with
// its current arguments back into a line, builds the command help table and
// changes variables and preferences through their commands, so the change is
// echoed and recorded like any other. GUI thread only.
#pragma once

#include "commands/CommandTable.h"

#include <QString>
#include <QStringList>

// The command a line names (by name or alias, any case), with the line's
// arguments stored in its action; not found: a record with Index 353.
COMMAND_INFO ParseCommandText(const QString& text, bool* ok = nullptr);
// The echo of a call with the arguments its action carries: "Debug.Start();",
// "File.Open (\"C:/a.elf\");". Empty for a record without name.
QString FormatCommandCall(const COMMAND_INFO& record);
// The call as a line of project code. Text arguments are written with the
// script language's escapes; empty when an argument holds what no line can
// carry safely (a double quote, another control character, or a non-text
// argument that is no plain word or number): the caller leaves the line out.
QString GetCommandCallText(int n);
// The text as a string literal of project code, in double quotes with the
// lexer's escapes; empty when no literal can carry it (as GetCommandCallText).
QString GetScriptStringLiteral(const QString& text);
// Parameter i of the prototype is a text ("char" and "*"); a command without
// linked action counts as text, a parameter beyond the declared ones not.
bool IsCommandParamText(int n, int i);
// The help table: linked, listed, named commands sorted by name.
QStringList BuildCommandHelp();
// The names of the lines that name a known command.
QStringList ExtractCommandNames(const QStringList& lines);

// Run Edit.Preference or Edit.SysVar for a variable; false for an index >= 84.
bool PerformEditPreference(int id, I64 value, bool alsoBackup, bool echo);
bool PerformEditSysVar(int id, I64 value, bool echo);
