// The main window runs the project script's functions: the event functions
// at fixed points of the debug flow, and any function by name (breakpoint
// callbacks, Script.Exec).
#include "ui/mainwindow/MainWindow.h"

#include "commands/ScriptHost.h"
#include "commands/ScriptTemplates.h"
#include "core/MessageOutput.h"
#include "core/StringHash.h"
#include "ui/mainwindow/ProjectWarnings.h"

#include <QtDebug>

namespace {

QString ClosingText(const QString& name)
{
  return QStringLiteral("Not executing script function: ") + name + QStringLiteral(". Project is about to close");
}

}  // namespace

int CMainWindow::ExecuteScriptCallback(U32 id)
{
  const QString name = GetScriptCallbackName(id);
  if (IsClosing()) {
    qWarning().noquote() << ClosingText(name);
    return -1;
  }
  LogInfoToFile(QStringLiteral("Executing script function: ") + name);
  const U32 outer = m_runningScriptCallback;
  m_runningScriptCallback = id;
  const int result = KScript::CallEventFunction(id);
  m_runningScriptCallback = outer;
  CheckProjectWarnings(this);
  return result;
}

int CMainWindow::ExecuteScriptFunction(const QString& name)
{
  if (IsClosing()) {
    LogWarning(ClosingText(name));
    return -1;
  }
  LogInfoToFile(QStringLiteral("Executing script function: ") + name);
  const int result = KScript::CallFunction(name, StringHash(name), 0, nullptr, nullptr);
  CheckProjectWarnings(this);
  return result;
}
