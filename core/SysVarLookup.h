// How the libraries below the command layer find a system variable by its
// name or number: the command layer installs the table's lookup. Without it a
// decimal number below SYSVAR_COUNT names that index and no name is known.
#pragma once

#include <QString>

// The index 0-83, or -1 when the text names no variable.
typedef int (*SYSVAR_INDEX_FINDER)(const QString& text);
void SetSysVarIndexFinder(SYSVAR_INDEX_FINDER finder);
int LookUpSysVarIndex(const QString& text);
