// The text form of a command: its name and its parameters, read alike from a
// prototype ("__api__ int File.Open (const char* sFileName);") and from a
// typed console line ("File.Open (\"a.elf\")" or "File.Open a.elf").
#pragma once

#include <QString>
#include <QStringList>

// The name before the first "(" outside double quotes or, without one, the
// first word; empty with
// *ok false when there is none of at least two characters.
QString ParseCommandName(const QString& text, bool* ok = nullptr);
// Between the first "(" outside double quotes and the last ")" split at ","; without parentheses
// everything behind the first blank split at " ". A separator inside double
// quotes belongs to its part; parts are trimmed and lose one pair of
// enclosing quotes; a sole "void" means none. *ok is always set true.
QStringList ParseCommandArgs(const QString& text, bool* ok = nullptr);
