/*
 * Decides whether a script command may go on with the path or text it names. Write and plug-in
 * paths are resolved first, then pass if they lie inside the allowed directory, were confirmed
 * earlier or are confirmed now through the installed question. A refusal adds a project warning
 * and returns false, which the caller has to act on.
 */
#include "commands/ScriptGuards.h"

#include "commands/Project.h"
#include "commands/ScriptHost.h"
#include "core/AppInfo.h"
#include "core/ConfirmedPaths.h"
#include "core/PathUtils.h"

#include <QFileInfo>

namespace ScriptGuards {

namespace {

Question& InstalledQuestion()
{
  static Question question;
  return question;
}

void Refuse(const QString& command, const QString& reason, const QString& path)
{
  CProject::Instance()->AddWarning(QStringLiteral("Script command %1 refused: %2: %3").arg(command, reason, path));
}

// Relative paths are taken from the project directory.
QString ResolvedPath(const QString& path)
{
  return ResolveHostPath(path, KScript::GetDirectory());
}

// Only a yes is stored, so a declined path is asked about again next time.
bool AskOnce(const QString& resolved, const QString& command)
{
  if (IsPathConfirmed(resolved))
    return true;
  // Calling an empty std::function throws, hence the test first.
  if (InstalledQuestion() && InstalledQuestion()(resolved, command)) {
    ConfirmPath(resolved);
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
  // A path that does not exist yet goes on; an existing directory is refused before any
  // confirmation, old or new, could admit it.
  if (info.exists() && !info.isFile()) {
    Refuse(command, QStringLiteral("not a regular file"), path);
    return false;
  }
  if (IsPathInside(resolved, KScript::GetDirectory()) || AskOnce(resolved, command))
    return true;
  Refuse(command, QStringLiteral("file outside the project directory not confirmed"), path);
  return false;
}

bool MayLoadPlugin(const QString& path, const QString& command)
{
  if (path.isEmpty())
    return true;
  const QString resolved = ResolvedPath(path);
  if (IsPathInside(resolved, GetPluginsDir()) || AskOnce(resolved, command))
    return true;
  Refuse(command, QStringLiteral("plug-in outside the plug-ins directory not confirmed"), path);
  return false;
}

bool IsProbeText(const QString& text, const QString& command)
{
  for (const QChar c : text) {
    // Tab and line feed count as control characters too, so multi-line text is refused.
    if (c.category() == QChar::Other_Control) {
      Refuse(command, QStringLiteral("control character in text"), text.simplified());
      return false;
    }
  }
  return true;
}

// No directory limit or question applies here.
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
  // Replaces any earlier question; an empty one leaves only stored confirmations.
  InstalledQuestion() = std::move(question);
}

}  // namespace ScriptGuards
