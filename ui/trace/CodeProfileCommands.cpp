/*
 * Routes filter changes through the command system, arguments stored before triggering.
 */
#include "ui/trace/CodeProfileCommands.h"

#include "commands/CommandDispatch.h"

I64 PerformCommandWithText(int command, const QString& text)
{
  SetCommandArgs(command, text);
  return TriggerCommand(command);
}
