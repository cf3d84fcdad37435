// Host paths the user has confirmed once for loading or writing although
// they lie outside the directory a project may use on its own. Kept in the
// settings as resolved absolute paths. GUI thread only.
#pragma once

#include <QString>

// The path with every link resolved; for a file that does not exist yet its
// directory resolved and the name appended. Relative paths are taken from
// baseDir.
QString ResolveHostPath(const QString& path, const QString& baseDir);
// Whether the resolved path lies below the directory (links resolved).
bool IsPathInside(const QString& resolvedPath, const QString& dir);

bool IsPathConfirmed(const QString& resolvedPath);
void ConfirmPath(const QString& resolvedPath);
