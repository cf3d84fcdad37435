// The Break and Trace groups: the breakpoint window schedules the
// breakpoint, data-breakpoint and tracepoint jobs; the implementations wait
// for them so that the next script statement sees the new state.
#include "commands/KapiCommands.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/KapiCommandPath.h"
#include "commands/ScriptGuards.h"
#include "core/EnumTable.h"
#include "device/DeviceJob.h"

namespace KAPI {

namespace {

// The two job types are waited for in this order, and by the default WAIT_ON_SUCCESS a negative
// command result skips both. Enabling, disabling and retyping a breakpoint use this set too, since
// those commands are also waited for through the set jobs.
const JobWaits kSetWaits{JT_SET_BP, JT_SET_BPS};
const JobWaits kClearWaits{JT_CLEAR_BP, JT_CLEAR_BPS};

// The data-breakpoint commands wait by the state they lead to.
JobWaits WaitsByState(U32 command)
{
  // The caller passes the command id itself, so the wait follows from the state that id stands
  // for. A disabled data breakpoint is still waited for as a set job; just the off state waits for
  // the clear job.
  switch (GetBreakCommandState(static_cast<int>(command))) {
  case BP_STATE_ON:
  case BP_STATE_DISABLED:
    return JobWaits{JT_SET_WPS};
  case BP_STATE_OFF:
    return JobWaits{JT_CLEAR_WPS};
  default:
    // Both job types stay 0, which RunCommand skips, so an id with no known state still runs but
    // waits for nothing.
    return JobWaits{};
  }
}

// An edit is waited for as a clear followed by a set, so the order matters. WAIT_ALWAYS keeps the
// waits even after a negative result, which RunCommand then still returns unchanged.
const JobWaits kEditWaits{JT_CLEAR_WPS, JT_SET_WPS, WAIT_ALWAYS};

}  // namespace

int BreakSetOnSrc(const char* location)
{
  return ScriptResult(RunCommand(kBreakSetOnSrc, {Text(location)}, kSetWaits));
}

int BreakSetOnSrcEx(const char* location, U32 type)
{
  // A type above BP_TYPE_MIXED is not rejected here: it becomes an empty text and the command runs
  // with it.
  return ScriptResult(RunCommand(kBreakSetOnSrcEx, {Text(location), BreakTypeName(type)}, kSetWaits));
}

int BreakClearOnSrc(const char* location)
{
  return ScriptResult(RunCommand(kBreakClearOnSrc, {Text(location)}, kClearWaits));
}

int BreakEnableOnSrc(const char* location)
{
  return ScriptResult(RunCommand(kBreakEnableOnSrc, {Text(location)}, kSetWaits));
}

int BreakDisableOnSrc(const char* location)
{
  return ScriptResult(RunCommand(kBreakDisableOnSrc, {Text(location)}, kSetWaits));
}

int BreakOnData(U32 command, U32 address, U32 addressMask, U8 accessType, U8 accessSize, U32 matchValue,
                U32 valueMask)
{
  // Address and masks are padded to eight digits, the match value is not: address 0x20000000, mask
  // 3 and match value 0x10 give "0x20000000", "0x00000003" and "0x10". The argument order is what
  // the handler receives, so keep it.
  return ScriptResult(RunCommand(static_cast<int>(command),
                                 {Hex8(address), Hex8(addressMask), AccessTypeName(accessType),
                                  AccessSizeName(accessSize), Hex(matchValue), Hex8(valueMask)},
                                 WaitsByState(command)));
}

int BreakOnSymbol(U32 command, const char* symbol, U8 accessType, U8 accessSize, U32 matchValue, U32 valueMask)
{
  // Five arguments instead of six: the symbol takes the place of both the address and the address
  // mask, which moves the later ones up by one position.
  return ScriptResult(RunCommand(
    static_cast<int>(command),
    {Text(symbol), AccessTypeName(accessType), AccessSizeName(accessSize), Hex(matchValue), Hex8(valueMask)},
    WaitsByState(command)));
}

int BreakSet(U32 address)
{
  return ScriptResult(RunCommand(kBreakSet, {Hex8(address)}, JobWaits{JT_SET_BP}));
}

int BreakSetEx(U32 address, U8 type)
{
  return ScriptResult(RunCommand(kBreakSetEx, {Hex8(address), BreakTypeName(type)}, JobWaits{JT_SET_BP}));
}

int BreakClear(U32 address)
{
  return ScriptResult(RunCommand(kBreakClear, {Hex8(address)}, JobWaits{JT_CLEAR_BP}));
}

int BreakEnable(U32 address)
{
  // Enabling is waited for as a set job of one breakpoint, the same type BreakSet and BreakDisable
  // wait for.
  return ScriptResult(RunCommand(kBreakEnable, {Hex8(address)}, JobWaits{JT_SET_BP}));
}

int BreakDisable(U32 address)
{
  return ScriptResult(RunCommand(kBreakDisable, {Hex8(address)}, JobWaits{JT_SET_BP}));
}

int BreakClearAll()
{
  // Clearing all has a job type of its own; waiting for JT_CLEAR_BP here would miss it.
  return ScriptResult(RunCommand(kBreakClearAll, {}, JobWaits{JT_CLEAR_ALL_BPS}));
}

int BreakClearAllOnData()
{
  return ScriptResult(RunCommand(kBreakClearAllOnData, {}, JobWaits{JT_CLEAR_ALL_WPS}));
}

int BreakEdit(const char* location, const char* condition, int triggerOnChange, int skipCount, const char* task,
              const char* message, const char* messageBox)
{
  // No job types are given, so nothing is waited for, but RunCommand still compares the refusal
  // count and turns a refused job into a failure. The seven arguments fit within the eight that
  // RunCommand passes on.
  return ScriptResult(RunCommand(kBreakEdit, {Text(location), Text(condition), QVariant(triggerOnChange),
                                       QVariant(skipCount), Text(task), Text(message), Text(messageBox)}));
}

int BreakEditOnData(U32 address, U32 addressMask, U8 accessType, U8 accessSize, U32 matchValue, U32 valueMask)
{
  return ScriptResult(RunCommand(kBreakEditOnData,
                                 {Hex8(address), Hex8(addressMask), AccessTypeName(accessType),
                                  AccessSizeName(accessSize), Hex(matchValue), Hex8(valueMask)},
                                 kEditWaits));
}

int BreakEditOnSymbol(const char* symbol, U8 accessType, U8 accessSize, U32 matchValue, U32 valueMask)
{
  return ScriptResult(RunCommand(
    kBreakEditOnSymbol, {Text(symbol), AccessTypeName(accessType), AccessSizeName(accessSize), Hex(matchValue), Hex8(valueMask)},
    kEditWaits));
}

int BreakSetType(const char* location, U8 type)
{
  // The type travels as a number here, while BreakSetOnSrcEx sends the constant's name. The cast
  // to int keeps the U8 from being packed as a character type.
  return ScriptResult(RunCommand(kBreakSetType, {Text(location), QVariant(int(type))}, kSetWaits));
}

int BreakSetCommand(const char* location, const char* function)
{
  return ScriptResult(RunCommand(kBreakSetCommand, {Text(location), Text(function)}));
}

int BreakSetCmdOnAddr(U32 address, const char* function)
{
  // No command of its own: Break.SetCommand with the address as location.
  return ScriptResult(RunCommand(kBreakSetCommand, {Hex(address), Text(function)}));
}

int TraceSetPoint(int operation, const char* location)
{
  // The 0 fills the unused second job type so that WAIT_ALWAYS lands in the third field. The cast
  // makes a negative operation a large number, which TracepointOpName turns into an empty text.
  return ScriptResult(
    RunCommand(kTraceSetPoint, {TracepointOpName(static_cast<U32>(operation)), Text(location)}, {JT_SET_TPS, 0, WAIT_ALWAYS}));
}

int TraceClearPoint(const char* location)
{
  return ScriptResult(RunCommand(kTraceClearPoint, {Text(location)}, {JT_CLEAR_TPS, 0, WAIT_ALWAYS}));
}

int TraceEnablePoint(const char* location)
{
  // Enabling and disabling both wait for JT_SET_TPS, as setting a tracepoint does.
  return ScriptResult(RunCommand(kTraceEnablePoint, {Text(location)}, {JT_SET_TPS, 0, WAIT_ALWAYS}));
}

int TraceDisablePoint(const char* location)
{
  return ScriptResult(RunCommand(kTraceDisablePoint, {Text(location)}, {JT_SET_TPS, 0, WAIT_ALWAYS}));
}

int TraceClearAllPoints()
{
  return ScriptResult(RunCommand(kTraceClearAllPoints, {}, {JT_CLEAR_ALL_TPS, 0, WAIT_ALWAYS}));
}

int TraceExportCSV(const char* file)
{
  // The check comes before the command, so a refused path returns -1 without the export having
  // started.
  if (!ScriptGuards::MayWriteFile(QString::fromUtf8(file), QStringLiteral("Trace.ExportCSV")))
    return -1;
  return ScriptResult(RunCommand(kTraceExportCSV, {Text(file)}));
}

}  // namespace KAPI
