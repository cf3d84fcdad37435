// The Tools, Help, Util, Script, Find, Elf, Profile and Coverage groups:
// they pack their arguments and run; the Elf queries and Script.Exec give
// the script the value their handler stored.
#include "commands/KapiCommands.h"

#include "commands/CommandIds.h"
#include "commands/KapiCommandPath.h"
#include "commands/ScriptGuards.h"
#include "device/DeviceJob.h"

namespace KAPI {

// The pattern for the whole group: the arguments are packed in the order the handler reads them,
// RunCommand runs it, and ScriptResult turns the outcome into the script's int.
int FindText(const char* text)
{
  return ScriptResult(RunCommand(kFindText, {Text(text)}));
}

// The one command here with a wait list: it returns after the JT_CONFIGURE jobs, so that a
// following statement meets the new configuration.
int ToolsKestrelSettings()
{
  return ScriptResult(RunCommand(kToolsKestrelSettings, {}, JobWaits{JT_CONFIGURE}));
}

int ToolsTraceSettings()
{
  return ScriptResult(RunCommand(kToolsTraceSettings, {}));
}

int ToolsPreferences()
{
  return ScriptResult(RunCommand(kToolsPreferences, {}));
}

int ToolsSysVars()
{
  return ScriptResult(RunCommand(kToolsSysVars, {}));
}

int HelpAbout()
{
  return ScriptResult(RunCommand(kHelpAbout, {}));
}

// The command id is kHelpManual, although the function is named after the user guide.
int HelpUserGuide()
{
  return ScriptResult(RunCommand(kHelpManual, {}));
}

int HelpCommands()
{
  return ScriptResult(RunCommand(kHelpCommands, {}));
}

// The delay is left to the command's handler; nothing sleeps in this function, and ms is passed on
// without a range check.
int UtilSleep(int ms)
{
  return ScriptResult(RunCommand(kUtilSleep, {Decimal(ms)}));
}

int UtilLog(const char* text)
{
  return ScriptResult(RunCommand(kUtilLog, {Text(text)}));
}

int UtilLogHex(const char* text, U32 value)
{
  return ScriptResult(RunCommand(kUtilLogHex, {Text(text), Hex(value)}));
}

// The int that the script receives is what the handler stored, not just a success code.
int ScriptExec(const char* function)
{
  return ScriptResult(RunCommand(kScriptExec, {Text(function)}));
}

// The expression is handed over as text, unevaluated.
int ScriptDefineConst(const char* name, const char* expression)
{
  return ScriptResult(RunCommand(kScriptDefineConst, {Text(name), Text(expression)}));
}

// The exports take the file to write as their first argument.
int ProfileExport(const char* filter)
{
  // Despite its name, filter is the path of the file to write, hence the check before the command
  // runs. A refusal returns -1 and leaves the file untouched.
  if (!ScriptGuards::MayWriteFile(QString::fromUtf8(filter), QStringLiteral("Profile.Export")))
    return -1;
  return ScriptResult(RunCommand(kProfileExport, {Text(filter)}));
}

// Checked like ProfileExport, under its own command name. The format number is not checked here.
int ProfileExportCSV(const char* filter, int format)
{
  if (!ScriptGuards::MayWriteFile(QString::fromUtf8(filter), QStringLiteral("Profile.ExportCSV")))
    return -1;
  return ScriptResult(RunCommand(kProfileExportCSV, {Text(filter), QVariant(format)}));
}

int ProfileExclude(const char* filter)
{
  return ScriptResult(RunCommand(kProfileExclude, {Text(filter)}));
}

int ProfileInclude(const char* filter)
{
  return ScriptResult(RunCommand(kProfileInclude, {Text(filter)}));
}

int CoverageExclude(const char* filter)
{
  return ScriptResult(RunCommand(kCoverageExclude, {Text(filter)}));
}

int CoverageInclude(const char* filter)
{
  return ScriptResult(RunCommand(kCoverageInclude, {Text(filter)}));
}

int CoverageExcludeNOPs()
{
  return ScriptResult(RunCommand(kCoverageExcludeNOPs, {}));
}

// As with the other Elf queries, the return value is the answer itself, so it must not be read as
// a plain status.
int ElfGetBaseAddr()
{
  return ScriptResult(RunCommand(kElfGetBaseAddr, {}));
}

int ElfGetEntryPointPC()
{
  return ScriptResult(RunCommand(kElfGetEntryPointPC, {}));
}

int ElfGetEntryFuncPC()
{
  return ScriptResult(RunCommand(kElfGetEntryFuncPC, {}));
}

// The expression is passed as text and its value comes back through ScriptResult.
int ElfGetExprValue(const char* expression)
{
  return ScriptResult(RunCommand(kElfGetExprValue, {Text(expression)}));
}

int ElfGetEndianess()
{
  return ScriptResult(RunCommand(kElfGetEndianess, {}));
}

}  // namespace KAPI
