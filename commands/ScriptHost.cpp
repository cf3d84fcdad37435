#include "commands/ScriptHost.h"

namespace {
QString g_lastError;
bool g_errorPending = false;
}  // namespace

namespace KScript {

void SetLastError(const QString& text)
{
  g_lastError = text;
  g_errorPending = true;
}

void ClearError()
{
  g_lastError.clear();
  g_errorPending = false;
}

bool IsErrorPending()
{
  return g_errorPending;
}

QString GetLastError()
{
  return g_lastError;
}

}  // namespace KScript
