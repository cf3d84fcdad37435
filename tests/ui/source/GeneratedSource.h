// A generated C text of many short lines, for the source window's
// benchmarks: every line a declaration with a call, a string and a comment.
#pragma once

#include <QFile>
#include <QString>

namespace tarsus::test {

inline QString GeneratedSourceText(int lines)
{
  QString text;
  text.reserve(lines * 44);
  for (int i = 1; i <= lines; ++i)
    text += QStringLiteral("  int v%1 = f(%1, \"s\"); /* step %1 */\n").arg(i);
  return text;
}

inline bool WriteGeneratedSource(const QString& path, int lines)
{
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(GeneratedSourceText(lines).toUtf8()) > 0 && file.flush();
}

}  // namespace tarsus::test
