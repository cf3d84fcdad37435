// The console's command line: typed lines run; failures, the help and
// echoed calls are printed.
#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/CommandSyntax.h"
#include "commands/ConsoleCommandLine.h"
#include "commands/ConsoleText.h"
#include "core/ui/Colors.h"

namespace {

QColor CommandColor()
{
  return GetPrefColor(COLOR_LOGGING_USER);
}

QColor ErrorColor()
{
  return GetPrefColor(COLOR_LOGGING_ERROR);
}

}  // namespace

int CConsoleText::ExecuteCommand(const QString& line)
{
  if (line == "?" || line.compare("help", Qt::CaseInsensitive) == 0) {
    TriggerCommand(kHelpCommands);
    return 1;
  }
  if (line.trimmed().isEmpty()) {
    PrintCommandError(line, QString());
    return 0;
  }
  bool ok = false;
  const COMMAND_INFO record = ParseCommandText(line, &ok);
  if (!ok) {
    PrintCommandError(line, QString());
    return 0;
  }
  if (IsCommandEnabled(int(record.Index), false)) {
    TriggerCommand(int(record.Index));
    return 1;
  }
  PrintCommandDisabled(line);
  return 2;
}

void CConsoleText::PrintCommandDisabled(const QString& text)
{
  Print(ParseCommandName(text) + ": Command disabled", CommandColor(), 0);
}

void CConsoleText::PrintCommandError(const QString& text, const QString& detail)
{
  QString call = text;
  if (!call.isEmpty())
    call = call.remove(';') + ':';
  if (detail.isEmpty())
    Print(call + " unknown command. Type ? or help for a list of available commands.", ErrorColor(), 0);
  else
    Print(call + ' ' + detail, ErrorColor(), 0);
}

void CConsoleText::PrintCommandLine(const QString& call)
{
  Print(call, CommandColor(), 0);
}

void CConsoleText::PrintCommandHelp()
{
  for (const QString& line : BuildCommandHelp())
    Print(line, CommandColor(), 1);
}
