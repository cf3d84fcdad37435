// The Tools, Help, Util, Script, Find, Elf, Profile and Coverage groups:
// they pack their arguments and run; the Elf queries and Script.Exec give
// the script the value their handler stored.
#include "commands/KapiCommands.h"

#include "commands/KapiCommandPath.h"
#include "commands/ScriptGuards.h"
#include "device/DeviceJob.h"

namespace KAPI {

int FindText(const char* text)
{
  return ScriptResult(RunCommand(23, {Text(text)}));
}

int ToolsKestrelSettings()
{
  return ScriptResult(RunCommand(26, {}, JobWaits{JT_CONFIGURE}));
}

int ToolsTraceSettings()
{
  return ScriptResult(RunCommand(27, {}));
}

int ToolsPreferences()
{
  return ScriptResult(RunCommand(28, {}));
}

int ToolsSysVars()
{
  return ScriptResult(RunCommand(29, {}));
}

int HelpAbout()
{
  return ScriptResult(RunCommand(53, {}));
}

int HelpUserGuide()
{
  return ScriptResult(RunCommand(54, {}));
}

int HelpCommands()
{
  return ScriptResult(RunCommand(55, {}));
}

int UtilSleep(int ms)
{
  return ScriptResult(RunCommand(56, {Decimal(ms)}));
}

int UtilLog(const char* text)
{
  return ScriptResult(RunCommand(57, {Text(text)}));
}

int UtilLogHex(const char* text, U32 value)
{
  return ScriptResult(RunCommand(58, {Text(text), Hex(value)}));
}

int ScriptExec(const char* function)
{
  return ScriptResult(RunCommand(59, {Text(function)}));
}

int ScriptDefineConst(const char* name, const char* expression)
{
  return ScriptResult(RunCommand(60, {Text(name), Text(expression)}));
}

// The exports take the file to write as their first argument.
int ProfileExport(const char* filter)
{
  if (!ScriptGuards::MayWriteFile(QString::fromUtf8(filter), QStringLiteral("Profile.Export")))
    return -1;
  return ScriptResult(RunCommand(201, {Text(filter)}));
}

int ProfileExportCSV(const char* filter, int format)
{
  if (!ScriptGuards::MayWriteFile(QString::fromUtf8(filter), QStringLiteral("Profile.ExportCSV")))
    return -1;
  return ScriptResult(RunCommand(202, {Text(filter), QVariant(format)}));
}

int ProfileExclude(const char* filter)
{
  return ScriptResult(RunCommand(203, {Text(filter)}));
}

int ProfileInclude(const char* filter)
{
  return ScriptResult(RunCommand(204, {Text(filter)}));
}

int CoverageExclude(const char* filter)
{
  return ScriptResult(RunCommand(205, {Text(filter)}));
}

int CoverageInclude(const char* filter)
{
  return ScriptResult(RunCommand(206, {Text(filter)}));
}

int CoverageExcludeNOPs()
{
  return ScriptResult(RunCommand(207, {}));
}

int ElfGetBaseAddr()
{
  return ScriptResult(RunCommand(196, {}));
}

int ElfGetEntryPointPC()
{
  return ScriptResult(RunCommand(197, {}));
}

int ElfGetEntryFuncPC()
{
  return ScriptResult(RunCommand(198, {}));
}

int ElfGetExprValue(const char* expression)
{
  return ScriptResult(RunCommand(199, {Text(expression)}));
}

int ElfGetEndianess()
{
  return ScriptResult(RunCommand(200, {}));
}

}  // namespace KAPI
