// The console's echo of every command a listening window runs: the call
// before the handler (or after it, for commands that echo after the run),
// the status text after it (or a typed query's answer), and the arguments
// cleared.
#include "commands/CommandEcho.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/ConsoleCommandLine.h"
#include "commands/ConsoleText.h"

CCommandEcho* CCommandEcho::Instance()
{
  static CCommandEcho* echo = new CCommandEcho;
  return echo;
}

void CCommandEcho::OnActionTriggered(QAction* action)
{
  CConsoleText::OnActionTriggered(action);
}

void CCommandEcho::OnActionPerformed(QAction* action)
{
  CConsoleText::OnActionPerformed(action);
}

namespace {

// Besides the records that echo after the run: handlers that leave a
// canonical argument list behind (a colour's stored value, a font's slot
// name, the word a search took), which the echo is to show.
bool EchoesAfterRun(const COMMAND_INFO& record)
{
  switch (record.Index) {
  case kEditColor:
  case kEditFont:
  case kFindText:
    return true;
  default:
    return record.EchoAfterRun;
  }
}

}  // namespace

void CConsoleText::OnActionTriggered(QAction* action)
{
  const int n = GetCommandIndex(action);
  if (!action || n < 0 || n >= COMMAND_COUNT)
    return;
  const COMMAND_INFO record = GetCommandRecord(n);
  if (EchoesAfterRun(record))
    return;
  const QString call = FormatCommandCall(record);
  if (call.isEmpty())
    ClearCommandData(n);
  else if (record.IsListed)
    PrintCommandLine(call);
}

void CConsoleText::OnActionPerformed(QAction* action)
{
  const int n = GetCommandIndex(action);
  if (n < 0 || n >= COMMAND_COUNT || AreCommandArgsReset(n)) {
    ClearCommandData(n);
    return;
  }
  const COMMAND_INFO record = GetCommandRecord(n);
  const QString call = FormatCommandCall(record);
  if (!call.isEmpty()) {
    if (EchoesAfterRun(record) && record.IsListed)
      PrintCommandLine(call);
    const QString status = GetCommandStatusText(n);
    if (!status.isEmpty())
      PrintCommandError(call, status);
    else
      PrintTypedCommandResult(n);
  }
  ClearCommandData(n);
}

void CCommandEcho::AddListener(QObject* window)
{
  if (!window || m_listeners.contains(window))
    return;
  m_listeners << window;
  connect(window, SIGNAL(ActionTriggered(QAction*)), this, SLOT(OnActionTriggered(QAction*)), Qt::UniqueConnection);
  connect(window, SIGNAL(ActionPerformed(QAction*)), this, SLOT(OnActionPerformed(QAction*)), Qt::UniqueConnection);
  connect(window, &QObject::destroyed, this, [this, window] { m_listeners.removeAll(window); });
}

void CCommandEcho::RemoveListener(QObject* window)
{
  if (!window || !m_listeners.removeAll(window))
    return;
  disconnect(window, SIGNAL(ActionTriggered(QAction*)), this, SLOT(OnActionTriggered(QAction*)));
  disconnect(window, SIGNAL(ActionPerformed(QAction*)), this, SLOT(OnActionPerformed(QAction*)));
  disconnect(window, SIGNAL(destroyed(QObject*)), this, nullptr);
}

void CConsoleText::AddCommandListener(QObject* window)
{
  CCommandEcho::Instance()->AddListener(window);
}

void CConsoleText::RemoveCommandListener(QObject* window)
{
  CCommandEcho::Instance()->RemoveListener(window);
}
