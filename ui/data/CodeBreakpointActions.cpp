/*
 * Toggles visibility of two command actions, remembering whether they are hidden.
 */
#include "ui/data/CodeBreakpointActions.h"

#include "commands/ActionLinking.h"
#include "commands/CommandIds.h"

#include <QAction>

void CCodeBreakpointActions::Show(bool show)
{
  // Without a prior hide, the destructor's Show(true) ends here.
  if (show == !m_Hidden)
    return;
  for (int command : {kBPSet, kBPClear}) {
    if (QAction* action = GetCommandAction(command))
      action->setVisible(show);
  }
  m_Hidden = !show;
}
