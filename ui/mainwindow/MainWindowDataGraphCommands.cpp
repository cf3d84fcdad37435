// The DataGraph command: hands its expression to Window.Add with the data
// graph's name.
#include "ui/mainwindow/MainWindow.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"

void CMainWindow::OnActionDataGraphAddTriggered()
{
  if (!CheckCommandArgCount(kDataGraphAdd, -1))
    return;
  const QString expression = GetCommandArg(kDataGraphAdd);
  // Window.Add reports on its own command.
  ClearCommandData(kDataGraphAdd);
  PerformCommand(kWindowAdd, m_dataGraphWindow->GetName(), expression);
  UpdateActions();
}
