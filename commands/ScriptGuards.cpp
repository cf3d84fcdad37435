#include "commands/ScriptGuards.h"

#include "commands/Project.h"
#include "commands/ScriptHost.h"
#include "core/AppInfo.h"
#include "core/PathUtils.h"
#include "core/SettingsStore.h"

#include <QDir>
#include <QFileInfo>

namespace ScriptGuards {

namespace {

const QStringList kSettingsGroup{QStringLiteral("ScriptConfirmedPaths")};

Question& InstalledQuestion()
{
  static Question question;
  return question;
}

void Refuse(const QString& command, const QString& reason, const QString& path)
{
  CProject::Instance()->AddWarning(QStringLiteral("Script command %1 refused: %2: %3").arg(command, reason, path));
}

// The absolute path with every link resolved; for a file that does not exist
// yet, its directory resolved and the name appended.
QString ResolvedPath(const QString& path)
{
  QFileInfo info(path);
  if (info.isRelative())
    info.setFile(QDir(KScript::GetDirectory()).absoluteFilePath(path));
  if (info.exists())
    return info.canonicalFilePath();
  const QString dir = QFileInfo(info.absolutePath()).canonicalFilePath();
  return dir.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : dir + QLatin1Char('/') + info.fileName();
}

bool IsInside(const QString& path, const QString& dir)
{
  const QString base = QFileInfo(dir).canonicalFilePath();
  return !base.isEmpty() && path.startsWith(base + QLatin1Char('/'));
}

bool AskOnce(const QString& resolved, const QString& command)
{
  if (IsConfirmed(resolved))
    return true;
  if (InstalledQuestion() && InstalledQuestion()(resolved, command)) {
    Confirm(resolved);
    return true;
  }
  return false;
}

}  // namespace

bool MayWriteFile(const QString& path, const QString& command)
{
  if (path.isEmpty())
    return true;  // no file: the command turns the output off
  const QString resolved = ResolvedPath(path);
  const QFileInfo info(resolved);
  if (info.exists() && !info.isFile()) {
    Refuse(command, QStringLiteral("not a regular file"), path);
    return false;
  }
  if (IsInside(resolved, KScript::GetDirectory()) || AskOnce(resolved, command))
    return true;
  Refuse(command, QStringLiteral("file outside the project directory not confirmed"), path);
  return false;
}

bool MayLoadPlugin(const QString& path, const QString& command)
{
  if (path.isEmpty())
    return true;
  const QString resolved = ResolvedPath(path);
  if (IsInside(resolved, GetPluginsDir()) || AskOnce(resolved, command))
    return true;
  Refuse(command, QStringLiteral("plug-in outside the plug-ins directory not confirmed"), path);
  return false;
}

bool IsProbeText(const QString& text, const QString& command)
{
  for (const QChar c : text) {
    if (c.category() == QChar::Other_Control) {
      Refuse(command, QStringLiteral("control character in text"), text.simplified());
      return false;
    }
  }
  return true;
}

bool IsProbeScript(const QString& path, const QString& command)
{
  if (path.isEmpty())
    return true;
  const QFileInfo info(ResolvedPath(path));
  if (info.exists() && info.isFile())
    return true;
  Refuse(command, QStringLiteral("no regular file"), path);
  return false;
}

void SetConfirmationQuestion(Question question)
{
  InstalledQuestion() = std::move(question);
}

bool IsConfirmed(const QString& path)
{
  return GetSetting(kSettingsGroup, QStringLiteral("Paths")).toStringList().contains(path);
}

void Confirm(const QString& path)
{
  QStringList paths = GetSetting(kSettingsGroup, QStringLiteral("Paths")).toStringList();
  if (!paths.contains(path)) {
    paths.append(path);
    SetSetting(kSettingsGroup, QStringLiteral("Paths"), paths);
  }
}

}  // namespace ScriptGuards
