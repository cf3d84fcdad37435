// The Project group: the probe-related commands change the device
// configuration, which runs as configuration jobs, hence their waits.
#include "commands/KapiCommands.h"

#include "commands/KapiCommandPath.h"
#include "commands/KapiTargetAccess.h"
#include "commands/ScriptGuards.h"
#include "core/PrefValues.h"
#include "device/DeviceJob.h"

namespace KAPI {

namespace {
const JobWaits kConfigWait{JT_SET_CONFIG_PARAM};
constexpr I64 kTraceSourceSwo = 3;
}

int ProjectSetDevice(const char* device)
{
  if (!ScriptGuards::IsProbeText(QString::fromUtf8(device), QStringLiteral("Project.SetDevice")))
    return -1;
  return ScriptResult(RunCommand(101, {Text(device)}, kConfigWait));
}

int ProjectSetKestrelScript(const char* file)
{
  if (!ScriptGuards::IsProbeScript(QString::fromUtf8(file), QStringLiteral("Project.SetKestrelScript")))
    return -1;
  return ScriptResult(RunCommand(102, {Text(file)}, kConfigWait));
}

int ProjectSetKestrelLogFile(const char* file)
{
  if (!ScriptGuards::MayWriteFile(QString::fromUtf8(file), QStringLiteral("Project.SetKestrelLogFile")))
    return -1;
  return ScriptResult(RunCommand(103, {Text(file)}, kConfigWait));
}

int ProjectAddSvdFile(const char* file)
{
  return ScriptResult(RunCommand(104, {Text(file)}));
}

int ProjectSetHostIF(const char* hostIF, const char* ident)
{
  return ScriptResult(RunCommand(105, {Text(hostIF), Text(ident)}, kConfigWait));
}

int ProjectSetTargetIF(const char* targetIF)
{
  return ScriptResult(RunCommand(106, {Text(targetIF)}, kConfigWait));
}

int ProjectSetTIFSpeed(const char* speed)
{
  return ScriptResult(RunCommand(107, {Text(speed)}, kConfigWait));
}

int ProjectSetJTAGConfig(int drPre, int irLen)
{
  return ScriptResult(RunCommand(108, {Decimal(drPre), Decimal(irLen)}, kConfigWait));
}

int ProjectConfigSWO(const char* swoFreq, const char* cpuFreq)
{
  const I64 result = RunCommand(109, {Text(swoFreq), Text(cpuFreq)});
  // SWO starts only when it is the trace source.
  if (result >= 0 && GetPrefValue(VAR_TRACE_SOURCE) == kTraceSourceSwo)
    WaitForJobEvents(JT_START_SWO_TRACE, false);
  return ScriptResult(result);
}

int ProjectSetSWO(int onOff, const char* swoFreq, const char* cpuFreq)
{
  return ScriptResult(
    RunCommand(110, {QVariant(onOff), Text(swoFreq), Text(cpuFreq)}, onOff != 0 ? JobWaits{JT_START_SWO_TRACE} : JobWaits{}));
}

int ProjectSetSemihosting(int onOff)
{
  return ScriptResult(RunCommand(111, {QVariant(onOff)}));
}

int ProjectConfigSemihosting(const char* config)
{
  return ScriptResult(RunCommand(112, {Text(config)}));
}

int ProjectSetQMX(int onOff)
{
  return ScriptResult(RunCommand(113, {QVariant(onOff)}, onOff != 0 ? JobWaits{JT_START_QMX} : JobWaits{JT_STOP_QMX}));
}

int ProjectAddQMXSearchRange(U32 address, U32 size)
{
  return ScriptResult(RunCommand(114, {Hex(address), Hex(size)}));
}

int ProjectAddRootPath(const char* path)
{
  return ScriptResult(RunCommand(115, {Text(path)}));
}

int ProjectAddSearchPath(const char* path)
{
  return ScriptResult(RunCommand(116, {Text(path)}));
}

int ProjectAddFileAlias(const char* oldPath, const char* newPath)
{
  return ScriptResult(RunCommand(117, {Text(oldPath), Text(newPath)}));
}

int ProjectAddPathSubstitute(const char* path, const char* substitute)
{
  return ScriptResult(RunCommand(118, {Text(path), Text(substitute)}));
}

int ProjectSetOSPlugin(const char* file)
{
  if (!ScriptGuards::MayLoadPlugin(QString::fromUtf8(file), QStringLiteral("Project.SetOSPlugin")))
    return -1;
  return ScriptResult(RunCommand(119, {Text(file)}));
}

int ProjectSetCorePlugin(const char* file)
{
  if (!ScriptGuards::MayLoadPlugin(QString::fromUtf8(file), QStringLiteral("Project.SetCorePlugin")))
    return -1;
  return ScriptResult(RunCommand(120, {Text(file)}));
}

int ProjectSetBPType(int type)
{
  return ScriptResult(RunCommand(121, {QVariant(type)}));
}

int ProjectRelocateSymbols(const char* symbols, int offset)
{
  return ScriptResult(RunCommand(122, {Text(symbols), Decimal(offset)}));
}

int ProjectSetTraceSource(const char* source)
{
  return ScriptResult(RunCommand(123, {Text(source)}));
}

int ProjectSetTracePortWidth(int width)
{
  return ScriptResult(RunCommand(124, {QVariant(width)}));
}

int ProjectSetTraceTiming(int d0, int d1, int d2, int d3)
{
  return ScriptResult(RunCommand(125, {QVariant(d0), QVariant(d1), QVariant(d2), QVariant(d3)}));
}

int ProjectSetTraceFile(const char* file, U64 maxSize, int keepStart)
{
  if (!ScriptGuards::MayWriteFile(QString::fromUtf8(file), QStringLiteral("Project.SetTraceFile")))
    return -1;
  return ScriptResult(
    RunCommand(126, {Text(file), UnsignedDecimal(maxSize), QVariant(QString(keepStart != 0 ? "1" : "0"))}));
}

int ProjectSetConsoleLogFile(const char* file)
{
  if (!ScriptGuards::MayWriteFile(QString::fromUtf8(file), QStringLiteral("Project.SetConsoleLogFile")))
    return -1;
  return ScriptResult(RunCommand(127, {Text(file)}));
}

int ProjectSetTerminalLogFile(const char* file)
{
  if (!ScriptGuards::MayWriteFile(QString::fromUtf8(file), QStringLiteral("Project.SetTerminalLogFile")))
    return -1;
  return ScriptResult(RunCommand(128, {Text(file)}));
}

int ProjectDisableSessionSave(U32 flags)
{
  return ScriptResult(RunCommand(129, {Hex(flags)}));
}

int ProjectSetMemZoneRunning(const char* zone)
{
  return ScriptResult(RunCommand(130, {Text(zone)}));
}

}  // namespace KAPI
