// What the command implementations need of the target: whether memory and
// registers can be reached now (with the warning that says why not), the
// waits that let a script statement return only once its jobs have run and
// the windows have heard of them, and a register read, a memory read and a
// memory write. GUI thread only; the device object is created on first use.
#pragma once

#include "core/Types.h"

#include <QString>

#include <functional>

namespace KAPI {

bool CanAccessMemory();
bool CanAccessRegisters();
// What a job wait found. Every caller checks it: a script statement whose
// jobs failed must not report success.
enum JobWaitStatus : int {
  JOB_WAIT_DONE = 0,         // each job waited for completed, or none was pending
  JOB_WAIT_JOB_FAILED = -1,  // a job's operation failed (job status 1 or 2)
  JOB_WAIT_TIMED_OUT = -2,   // a job outlasted its type's time-out
  JOB_WAIT_NO_THREAD = -3,   // the device thread stopped before a job ran
};
// Waits for each pending job of that type in turn (at most 16), delivering
// at most 100 device events after each, up to that job's completion; the
// first failure among them. With the first id of the caller's jobs
// (CDevice::NextJobId before it scheduled them), a job of the type that had
// failed before the wait began counts too.
constexpr U64 kNoJobId = ~0ull;
JobWaitStatus WaitForJobEvents(U32 jobType, bool processEvents, U64 firstJobId = kNoJobId);
// Whether the wait failed; when it did, says so in the console as an error:
// "<command>: job <type> failed" and the reason.
bool JobWaitFailed(const QString& command, U32 jobType, JobWaitStatus status);
// At most 100 ms for the target to be halted.
void WaitForHalt();
// 0 once a connection is ready (or the device thread has stopped); -1 after
// 120,000 ms.
int WaitForConnect();
// A register by core index ("15", "0x0F") or by a name of the program's
// register set (core/RegisterSet.h); 0, or negative.
int ReadTargetReg(const char* name, U64* value);
// The size, or -1. A range the data cache holds entirely reads no probe.
int ReadTargetMem(U32 address, U32 size, U8* buffer);
// Writes one value of 1, 2, 4 or 8 bytes through Target.WriteU8 ... WriteU64.
int WriteTargetMem(U32 address, U8 size, U64 value);

// Tests see every job wait of the command implementations.
void SetJobWaitObserver(std::function<void(U32 jobType, bool processEvents)> observer);

}  // namespace KAPI
