/*
 * Brings host paths into one absolute form and keeps the confirmed ones as a string list in the
 * settings. Paths are compared as plain text, so the checks need a path that came from
 * ResolveHostPath.
 */
#include "core/ConfirmedPaths.h"

#include "core/SettingsStore.h"

#include <QDir>
#include <QFileInfo>

namespace {
const QStringList kSettingsGroup{QStringLiteral("ScriptConfirmedPaths")};
const QString kSettingsName = QStringLiteral("Paths");
}  // namespace

QString ResolveHostPath(const QString& path, const QString& baseDir)
{
  QFileInfo info(path);
  if (info.isRelative())
    info.setFile(QDir(baseDir).absoluteFilePath(path));
  if (info.exists())
    return info.canonicalFilePath();
  // canonicalFilePath is empty for a missing file, so its directory is resolved instead; if that
  // is missing too, links stay unresolved.
  const QString dir = QFileInfo(info.absolutePath()).canonicalFilePath();
  return dir.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : dir + QLatin1Char('/') + info.fileName();
}

bool IsPathInside(const QString& resolvedPath, const QString& dir)
{
  const QString base = QFileInfo(dir).canonicalFilePath();
  // The added slash keeps "/work/ab" from counting as inside "/work/a".
  return !base.isEmpty() && resolvedPath.startsWith(base + QLatin1Char('/'));
}

bool IsPathConfirmed(const QString& resolvedPath)
{
  return GetSetting(kSettingsGroup, kSettingsName).toStringList().contains(resolvedPath);
}

void ConfirmPath(const QString& resolvedPath)
{
  QStringList paths = GetSetting(kSettingsGroup, kSettingsName).toStringList();
  if (!paths.contains(resolvedPath)) {
    paths.append(resolvedPath);
    SetSetting(kSettingsGroup, kSettingsName, paths);
  }
}
