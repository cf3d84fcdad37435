// The Project group: the probe-related commands change the device
// configuration, which runs as configuration jobs, hence their waits.
#include "commands/KapiCommands.h"

#include "commands/CommandIds.h"
#include "commands/KapiCommandPath.h"
#include "commands/KapiTargetAccess.h"
#include "commands/ScriptGuards.h"
#include "core/PrefValues.h"
#include "device/DeviceJob.h"

namespace KAPI {

namespace {
// Names the job type that a parameter change runs as. The setters that pass it return to the
// script once such jobs are done, so the next statement can rely on the new setting.
const JobWaits kConfigWait{JT_SET_CONFIG_PARAM};
// Value of VAR_TRACE_SOURCE at which ProjectConfigSWO expects a trace start to wait for.
constexpr I64 kTraceSourceSwo = 3;
}

// Checks the text first and dispatches second: a refused device name returns -1 with no command
// run and no job scheduled. A null pointer becomes an empty QString for the check.
int ProjectSetDevice(const char* device)
{
  if (!ScriptGuards::IsProbeText(QString::fromUtf8(device), QStringLiteral("Project.SetDevice")))
    return -1;
  return ScriptResult(RunCommand(kSetDevice, {Text(device)}, kConfigWait));
}

// Same order as ProjectSetDevice, but with the script-file check. The string passed to the guard
// is the command name as scripts write it.
int ProjectSetKestrelScript(const char* file)
{
  if (!ScriptGuards::IsProbeScript(QString::fromUtf8(file), QStringLiteral("Project.SetKestrelScript")))
    return -1;
  return ScriptResult(RunCommand(kSetKestrelScript, {Text(file)}, kConfigWait));
}

int ProjectSetKestrelLogFile(const char* file)
{
  if (!ScriptGuards::MayWriteFile(QString::fromUtf8(file), QStringLiteral("Project.SetKestrelLogFile")))
    return -1;
  return ScriptResult(RunCommand(kSetKestrelLogFile, {Text(file)}, kConfigWait));
}

int ProjectAddSvdFile(const char* file)
{
  return ScriptResult(RunCommand(kProjAddSvdFile, {Text(file)}));
}

// One statement leads to several parameter jobs. The wait list names a job type, not a number of
// jobs, so one entry covers them.
int ProjectSetHostIF(const char* hostIF, const char* ident)
{
  return ScriptResult(RunCommand(kSetHostInterface, {Text(hostIF), Text(ident)}, kConfigWait));
}

int ProjectSetTargetIF(const char* targetIF)
{
  return ScriptResult(RunCommand(kSetTargetInterface, {Text(targetIF)}, kConfigWait));
}

int ProjectSetTIFSpeed(const char* speed)
{
  return ScriptResult(RunCommand(kSetTIFSpeed, {Text(speed)}, kConfigWait));
}

// Argument order matters to the handler: drPre first, irLen second. Neither value is range-checked
// here.
int ProjectSetJTAGConfig(int drPre, int irLen)
{
  return ScriptResult(RunCommand(kSetJTAGConfig, {Decimal(drPre), Decimal(irLen)}, kConfigWait));
}

// The trace source is read before the command runs, so the choice rests on what earlier statements
// have set. With the preference at 3 the call waits for JT_START_SWO_TRACE; with any other value
// the wait list is empty, since no start job is expected to wait for.
int ProjectConfigSWO(const char* swoFreq, const char* cpuFreq)
{
  // SWO starts only when it is the trace source.
  const bool swo = GetPrefValue(VAR_TRACE_SOURCE) == kTraceSourceSwo;
  return ScriptResult(RunCommand(kProjConfigSWO, {Text(swoFreq), Text(cpuFreq)}, swo ? JobWaits{JT_START_SWO_TRACE} : JobWaits{}));
}

// Any non-zero onOff counts as on when the wait is chosen, but the number itself is passed on
// unchanged: 2 is sent as 2 and waits for the trace start, 0 is sent as 0 with an empty wait list.
int ProjectSetSWO(int onOff, const char* swoFreq, const char* cpuFreq)
{
  return ScriptResult(
    RunCommand(kProjSetSWO, {QVariant(onOff), Text(swoFreq), Text(cpuFreq)}, onOff != 0 ? JobWaits{JT_START_SWO_TRACE} : JobWaits{}));
}

int ProjectSetSemihosting(int onOff)
{
  return ScriptResult(RunCommand(kSetSemihosting, {QVariant(onOff)}));
}

int ProjectConfigSemihosting(const char* config)
{
  return ScriptResult(RunCommand(kConfigSemihosting, {Text(config)}));
}

// Both directions have a job to wait for, unlike ProjectSetSWO, where switching off waits for
// nothing.
int ProjectSetQMX(int onOff)
{
  return ScriptResult(RunCommand(kSetQMX, {QVariant(onOff)}, onOff != 0 ? JobWaits{JT_START_QMX} : JobWaits{JT_STOP_QMX}));
}

int ProjectAddQMXSearchRange(U32 address, U32 size)
{
  return ScriptResult(RunCommand(kProjAddQMXSearchRange, {Hex(address), Hex(size)}));
}

int ProjectAddRootPath(const char* path)
{
  return ScriptResult(RunCommand(kProjAddRootPath, {Text(path)}));
}

int ProjectAddSearchPath(const char* path)
{
  return ScriptResult(RunCommand(kProjAddSearchPath, {Text(path)}));
}

int ProjectAddFileAlias(const char* oldPath, const char* newPath)
{
  return ScriptResult(RunCommand(kProjAddFileAlias, {Text(oldPath), Text(newPath)}));
}

int ProjectAddPathSubstitute(const char* path, const char* substitute)
{
  return ScriptResult(RunCommand(kProjAddPathSubstitute, {Text(path), Text(substitute)}));
}

// The plugin check has to precede RunCommand, because the command is what hands the file on; after
// a refusal the previous plugin setting is left as it was.
int ProjectSetOSPlugin(const char* file)
{
  if (!ScriptGuards::MayLoadPlugin(QString::fromUtf8(file), QStringLiteral("Project.SetOSPlugin")))
    return -1;
  return ScriptResult(RunCommand(kProjSetOSPlugin, {Text(file)}));
}

int ProjectSetCorePlugin(const char* file)
{
  if (!ScriptGuards::MayLoadPlugin(QString::fromUtf8(file), QStringLiteral("Project.SetCorePlugin")))
    return -1;
  return ScriptResult(RunCommand(kProjSetCorePlugin, {Text(file)}));
}

int ProjectSetBPType(int type)
{
  return ScriptResult(RunCommand(kProjSetBPType, {QVariant(type)}));
}

// The offset is signed, and a negative one is passed on rather than refused.
int ProjectRelocateSymbols(const char* symbols, int offset)
{
  return ScriptResult(RunCommand(kProjRelocateSymbols, {Text(symbols), Decimal(offset)}));
}

int ProjectSetTraceSource(const char* source)
{
  return ScriptResult(RunCommand(kProjSetTraceSource, {Text(source)}));
}

int ProjectSetTracePortWidth(int width)
{
  return ScriptResult(RunCommand(kProjSetTracePortWidth, {QVariant(width)}));
}

int ProjectSetTraceTiming(int d0, int d1, int d2, int d3)
{
  return ScriptResult(RunCommand(kProjSetTraceTiming, {QVariant(d0), QVariant(d1), QVariant(d2), QVariant(d3)}));
}

// The file is checked as a write target before anything is set, so a refusal also leaves the size
// and keepStart settings alone.
int ProjectSetTraceFile(const char* file, U64 maxSize, int keepStart)
{
  if (!ScriptGuards::MayWriteFile(QString::fromUtf8(file), QStringLiteral("Project.SetTraceFile")))
    return -1;
  // maxSize is a U64 and goes through the unsigned formatter, as values from 2^63 up would turn
  // negative in a signed one. keepStart is reduced to the text "1" or "0", so 5 is sent as "1".
  return ScriptResult(
    RunCommand(kProjSetTraceFile, {Text(file), UnsignedDecimal(maxSize), QVariant(QString(keepStart != 0 ? "1" : "0"))}));
}

int ProjectSetConsoleLogFile(const char* file)
{
  if (!ScriptGuards::MayWriteFile(QString::fromUtf8(file), QStringLiteral("Project.SetConsoleLogFile")))
    return -1;
  return ScriptResult(RunCommand(kProjSetConsoleLogFile, {Text(file)}));
}

int ProjectSetTerminalLogFile(const char* file)
{
  if (!ScriptGuards::MayWriteFile(QString::fromUtf8(file), QStringLiteral("Project.SetTerminalLogFile")))
    return -1;
  return ScriptResult(RunCommand(kProjSetTerminalLogFile, {Text(file)}));
}

int ProjectDisableSessionSave(U32 flags)
{
  return ScriptResult(RunCommand(kProjDisableSessionSave, {Hex(flags)}));
}

int ProjectSetMemZoneRunning(const char* zone)
{
  return ScriptResult(RunCommand(kProjSetMemZoneRunning, {Text(zone)}));
}

}  // namespace KAPI
