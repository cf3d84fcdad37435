// The Debug, Exec and Target groups: a script that says Debug.Halt or
// Debug.Reset expects the target in the new state at its next statement, so
// these wait for their jobs, for the halt, the connection or the reset.
#include "commands/KapiCommands.h"

#include "commands/CommandIds.h"
#include "commands/KapiCommandPath.h"
#include "commands/KapiTargetAccess.h"
#include "commands/ScriptGuards.h"
#include "commands/ScriptHost.h"
#include "device/Device.h"
#include "device/DeviceJob.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <thread>

namespace KAPI {

namespace {

// Limits the polling in WaitForReset. The clock starts after the wait for the reset job, so the
// whole call can take longer than this.
constexpr qint64 kResetWaitMs = 60000;

int Connect(int n)
{
  // No job types are given because WaitForConnect does the waiting. A refused job still shows up
  // as a negative result and ends the call before that wait, which would have no connection to
  // wait for.
  const I64 result = RunCommand(n, {});
  if (result < 0)
    return ScriptResult(result);
  return WaitForConnect();
}

// The longest a source step may run to its temporary breakpoint.
constexpr qint64 kStepRunWaitMs = 10000;

// A source step that runs to a temporary breakpoint releases its job while
// the target runs on: the script's next statement must see where it ended.
// A step over a line that never ends keeps running; the script waiting for
// it is offered for stopping.
void WaitForStepEnd()
{
  CDevice* device = CDevice::Instance();
  // A step that has already ended, or never needed a temporary breakpoint, leaves nothing to wait
  // for.
  if (!device->StepActive.load())
    return;
  QElapsedTimer timer;
  timer.start();
  // Three things end the loop: the step finishes, the device stops running, or more than 10000 ms
  // pass.
  while (device->StepActive.load() && device->isRunning() && timer.elapsed() <= kStepRunWaitMs) {
    // The script occupies the GUI thread, so queued events would not be delivered without this
    // call. User input is left out, so that clicks and keys do not start other actions in the
    // middle of a script statement.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 1);
    // When the script is to be stopped, the function leaves without WaitForHalt, since the target
    // may still be running.
    if (KScript::OfferStopDuringWait(timer.elapsed()))
      return;
    std::this_thread::yield();
  }
  // Reached after a timeout as well as after a finished step; the cleared flag alone is not taken
  // as the halt.
  WaitForHalt();
}

int Step(int n, U32 job)
{
  // The kind of step chooses the first job type, and JT_STEP_INST is waited for after it in all
  // three cases.
  const I64 result = RunCommand(n, {}, JobWaits{job, JT_STEP_INST});
  if (result >= 0)
    WaitForStepEnd();
  return ScriptResult(result);
}

// InitialOpDone still tells of the last reset until the device thread takes
// the new reset job: wait for that job before reading the flag.
int WaitForReset(I64 result, U64 firstJob)
{
  CDevice* device = CDevice::Instance();
  U32 ring = 4;
  // The wait happens just when a reset job is found; otherwise the flag can be read at once. A
  // failed job returns here instead of polling until the timeout.
  if (device->FindJob(JT_RESET, &ring) >= 0 &&
      JobWaitFailed(QStringLiteral("Debug.Reset"), JT_RESET, WaitForJobEvents(JT_RESET, true, firstJob)))
    return static_cast<int>(kCommandFailed);
  QElapsedTimer timer;
  timer.start();
  for (;;) {
    // The flag is tested before the timeout, so a reset that finished at the last moment still
    // counts.
    if (device->InitialOpDone)
      return ScriptResult(result);
    if (timer.elapsed() >= kResetWaitMs || !device->isRunning())
      return -1;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 1);
    std::this_thread::yield();
  }
}

}  // namespace

int DebugStart()
{
  return Connect(kDebugStart);
}

int DebugStop()
{
  return ScriptResult(RunCommand(kDebugStop, {}, JobWaits{JT_DISCONNECT}));
}

int DebugConnect()
{
  return Connect(kDebugConnect);
}

int DebugDisconnect()
{
  return ScriptResult(RunCommand(kDebugDisconnect, {}, JobWaits{JT_DISCONNECT}));
}

int DebugDownload()
{
  return ScriptResult(RunCommand(kDebugDownload, {}, JobWaits{JT_END_DOWNLOAD}));
}

int DebugContinue()
{
  // Waits for the job that starts the target, not for a later halt: the next statement normally
  // meets a running target.
  return ScriptResult(RunCommand(kDebugContinue, {}, JobWaits{JT_CONTINUE}));
}

int DebugHalt()
{
  // Two waits in a row: first for the halt job, then for the target to be halted. The second is
  // skipped when the command or its job failed.
  const I64 result = RunCommand(kDebugHalt, {}, JobWaits{JT_HALT});
  if (result >= 0)
    WaitForHalt();
  return ScriptResult(result);
}

int DebugReset()
{
  // The id must be taken before the command runs; taken afterwards it would lie past the reset job
  // that WaitForReset has to recognise.
  const U64 firstJob = CDevice::Instance()->NextJobId();
  return WaitForReset(RunCommand(kDebugReset, {}), firstJob);
}

int DebugStepInto()
{
  return Step(kDebugStepInto, JT_STEP_INTO);
}

int DebugStepOver()
{
  return Step(kDebugStepOver, JT_STEP_OVER);
}

int DebugStepOut()
{
  return Step(kDebugStepOut, JT_STEP_OUT);
}

int DebugSetNextPC(U32 address)
{
  // The new PC reaches the target as a register write, hence the wait for JT_WRITE_REG.
  return ScriptResult(RunCommand(kDebugSetNextPC, {Hex8(address)}, JobWaits{JT_WRITE_REG}));
}

int DebugSetNextStatement(const char* location)
{
  return ScriptResult(RunCommand(kDebugSetNextStmnt, {Text(location)}, JobWaits{JT_WRITE_REG}));
}

int DebugRunTo(const char* location)
{
  return ScriptResult(RunCommand(kDebugRunTo, {Text(location)}, JobWaits{JT_RUN_TO}));
}

int DebugSetResetMode(int mode)
{
  return ScriptResult(RunCommand(kDebugSetResetMode, {ResetModeName(static_cast<U32>(mode))}));
}

int DebugSetConnectMode(int mode)
{
  return ScriptResult(RunCommand(kDebugSetConnectMode, {ConnectModeName(static_cast<U32>(mode))}));
}

int DebugReadIntoInstCache(U32 address, U32 size)
{
  return ScriptResult(RunCommand(kDebugReadIntoInstCache, {Hex(address), Hex(size)}));
}

int ExecConnect()
{
  JobWaits waits{JT_CONNECT};
  // Set separately because it is the last field of JobWaits; events are then processed while the
  // connect job is waited for.
  waits.processEvents = true;
  return ScriptResult(RunCommand(kExecConnect, {}, waits));
}

int ExecReset()
{
  // Unlike DebugReset, this waits for the reset job and then for the halt, and does not look at
  // InitialOpDone.
  const I64 result = RunCommand(kExecReset, {}, JobWaits{JT_RESET});
  if (result >= 0)
    WaitForHalt();
  return ScriptResult(result);
}

int ExecDownload(const char* file)
{
  // The memory writes come first and the end of the download second; waiting in this order covers
  // the whole transfer.
  return ScriptResult(RunCommand(kExecDownload, {Text(file)}, JobWaits{JT_WRITE_MEM, JT_END_DOWNLOAD}));
}

int ExecCommand(const char* command)
{
  if (!ScriptGuards::IsProbeText(QString::fromUtf8(command), QStringLiteral("Exec.Command")))
    return -1;
  return ScriptResult(RunCommand(kDebugExec, {Text(command)}, JobWaits{JT_EXEC_KESTREL_CMD}));
}

int TargetSetReg(const char* name, U64 value)
{
  if (!CanAccessRegisters())
    return -1;
  // Register writes come as two job types, so both are waited for, whichever the named register
  // leads to.
  return ScriptResult(RunCommand(kTargetSetReg, {Text(name), Hex(value)}, JobWaits{JT_WRITE_REG, JT_WRITE_CP_REG}));
}

int TargetFillMemory(U32 address, U32 size, U8 value)
{
  if (!CanAccessMemory())
    return -1;
  // Filling size 0x100 at 0x20000000 with 0x55 sends "0x20000000", "0x100" and "0x55".
  return ScriptResult(RunCommand(kTargetFillMemory, {Hex8(address), Hex(size), Hex(value)}, JobWaits{JT_WRITE_MEM, JT_END_DOWNLOAD}));
}

int TargetSaveMemory(const char* file, U32 address, U32 size)
{
  // Memory access is checked first; without it the file guard is not consulted at all.
  if (!CanAccessMemory() || !ScriptGuards::MayWriteFile(QString::fromUtf8(file), QStringLiteral("Target.SaveMemory")))
    return -1;
  const I64 result = RunCommand(kTargetSaveMemory, {Text(file), Hex8(address), Hex(size)}, JobWaits{JT_READ_MEM});
  // After the read job, queued events get up to 10 ms to be delivered, again without user input.
  if (result >= 0)
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
  return ScriptResult(result);
}

int TargetLoadMemory(const char* file, U32 address)
{
  if (!CanAccessMemory())
    return -1;
  return ScriptResult(RunCommand(kTargetLoadMemory, {Text(file), Hex8(address)}, JobWaits{JT_WRITE_MEM, JT_END_DOWNLOAD}));
}

int TargetSetAccessWidth(U32 width)
{
  // Access width and endianness are both waited for as configuration parameter jobs.
  return ScriptResult(RunCommand(kTargetSetAccessWidth, {QVariant(width)}, JobWaits{JT_SET_CONFIG_PARAM}));
}

int TargetSetEndianess(int bigEndian)
{
  return ScriptResult(RunCommand(kTargetSetEndianess, {QVariant(bigEndian)}, JobWaits{JT_SET_CONFIG_PARAM}));
}

int TargetLoadMemoryMap(const char* file)
{
  return ScriptResult(RunCommand(kTargetLoadMemoryMap, {Text(file)}));
}

int TargetAddMemorySegment(const char* name, U32 address, U32 size)
{
  return ScriptResult(RunCommand(kTargetAddMemorySegment, {Text(name), Hex(address), Hex(size)}));
}

int TargetPowerOn(int enabled)
{
  return ScriptResult(RunCommand(kTargetPowerOn, {Decimal(enabled)}));
}

}  // namespace KAPI
