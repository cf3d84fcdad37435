// The console's command line: typed lines run; failures, the help,
// echoed calls and the answers of typed value queries are printed.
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

// The command the user typed while it runs; a script's calls of the same
// query print nothing, as a script reads thousands of values.
int s_typedCommand = -1;

// Commands whose only answer is their result: without it the user sees none.
bool IsValueQuery(int n)
{
  switch (n) {
  case kTargetGetReg:
  case kTargetReadU8:
  case kTargetReadU16:
  case kTargetReadU32:
  case kElfGetBaseAddr:
  case kElfGetEntryPointPC:
  case kElfGetEntryFuncPC:
  case kElfGetEndianess:
    return true;
  default:
    return false;
  }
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
    const int previous = s_typedCommand;
    s_typedCommand = int(record.Index);
    TriggerCommand(int(record.Index));
    s_typedCommand = previous;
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

void CConsoleText::PrintTypedCommandResult(int n)
{
  if (n != s_typedCommand || !IsValueQuery(n))
    return;
  const U64 value = static_cast<U64>(GetCommandResult(n));
  const QString hex = QString::number(value, 16).toUpper().rightJustified(8, QLatin1Char('0'));
  Print(QStringLiteral("= 0x%1 (%2)").arg(hex).arg(value), CommandColor(), 0);
}

void CConsoleText::PrintCommandHelp()
{
  for (const QString& line : BuildCommandHelp())
    Print(line, CommandColor(), 1);
}
