// The job record that carries one piece of target work from any thread to the
// device thread, the job types with their ring, time-out and name, and the
// dynamic parameter buffers a job owns.
#pragma once

#include "core/Types.h"

#include <QMetaType>

#include <cstddef>

enum JOB_TYPES : U32 {
  JT_NONE = 0,
  JT_CONNECT = 1,
  JT_DISCONNECT = 2,
  JT_RESET = 3,
  JT_HALT = 4,
  JT_CONTINUE = 5,
  JT_STEP_INST = 6,
  JT_STEP_INTO = 7,
  JT_STEP_OVER = 8,
  JT_STEP_OUT = 9,
  JT_ANY_STEP = 10,  // no job of its own: in queries, any of the four step types
  JT_RUN_TO = 11,
  JT_EXEC_KESTREL_CMD = 12,
  JT_SET_BP = 13,
  JT_SET_BPS = 14,
  JT_CLEAR_BP = 15,
  JT_CLEAR_BPS = 16,
  JT_CLEAR_ALL_BPS = 17,
  JT_RESET_BPS = 18,
  JT_SET_WPS = 19,
  JT_CLEAR_WPS = 20,
  JT_CLEAR_ALL_WPS = 21,
  JT_SET_TPS = 22,
  JT_CLEAR_TPS = 23,
  JT_CLEAR_ALL_TPS = 24,
  JT_READ_REG = 25,
  JT_WRITE_REG = 26,
  JT_READ_CP_REG = 27,
  JT_WRITE_CP_REG = 28,
  JT_READ_REGS = 29,
  JT_END_DOWNLOAD = 30,
  JT_READ_MEM = 31,
  JT_WRITE_MEM = 32,
  JT_WRITE_MEM_MULTIPLE = 33,
  JT_READ_BYTE = 34,
  JT_WRITE_BYTE = 35,
  JT_READ_LOCS = 36,
  JT_ENABLE_SIMPLE_TRACE = 37,
  JT_DISABLE_SIMPLE_TRACE = 38,
  JT_START_SIMPLE_TRACE = 39,
  JT_STOP_SIMPLE_TRACE = 40,
  JT_READ_SIMPLE_TRACE = 41,
  JT_READ_INST_STATS = 42,
  JT_FLUSH_STRACE_BUFFER = 43,
  JT_START_SWO_TRACE = 44,
  JT_STOP_SWO_TRACE = 45,
  JT_READ_SWO_TRACE = 46,
  JT_SWO_GET_COMPAT_SPEEDS = 47,
  JT_START_QMX = 48,
  JT_STOP_QMX = 49,
  JT_FLUSH_QMX = 50,
  JT_READ_QMX = 51,
  JT_WRITE_QMX = 52,
  JT_START_HSS = 53,
  JT_STOP_HSS = 54,
  JT_READ_HSS = 55,
  JT_START_POWER_TRACE = 56,
  JT_STOP_POWER_TRACE = 57,
  JT_READ_POWER_TRACE = 58,
  JT_FLUSH_POWER_TRACE = 59,
  JT_CONFIGURE = 60,
  JT_SET_CONFIG_PARAM = 61,
  JT_GET_DEVICE_INFO = 62,
  JT_MEASURE_CORE_SPEED = 63,
  JT_RESET_TARGET_EXEC_STATE = 64,
  JT_SET_TARGET_EXEC_STATE = 65,
  JT_SET_SH_INPUT_TEXT = 66,
  JT_ANY = 67,   // wildcard of searches and cancels
  JT_LAST = 68,  // end marker
};

// Flag bits. Only the pending bit is seen outside the engine; the others
// tell the device thread and the GUI thread who still holds a slot, and let
// threads without a lock check a slot without reading its buffers.
enum : U32 {
  JOB_FLAG_PENDING = 1u << 0,    // scheduled and neither run nor cancelled
  JOB_FLAG_TAKEN = 1u << 1,      // taken from its ring by the device thread
  JOB_FLAG_DELIVERED = 1u << 2,  // its completion has been delivered
  JOB_FLAG_HAS_PARAM = 1u << 3,  // its first dynamic parameter is present
};

struct DEVICE_JOB {
  U32 Type;      // 0: free slot; read and written atomically in the rings
  U32 Ring;
  U64 Id;        // read and written atomically in the rings
  U32 Status;    // 0 done, 1 the operation returned -1, 2 another negative value
  U32 Flags;     // JOB_FLAG_*; read and written atomically in the rings
  I64 Res0;
  U64 Res1;
  U64 Res2;
  U64 Res3;
  U64 Arg0;
  U64 Arg1;
  U32 Arg2;
  U32 Arg3;      // the low byte carries a signed 8-bit access width
  U32 Arg4;
  void* DynParam[3];
  U32 DynParamSize[3];  // allocated size: requested size + 1
};
Q_DECLARE_METATYPE(DEVICE_JOB)
static_assert(sizeof(DEVICE_JOB) == 128, "DEVICE_JOB is 128 bytes");
static_assert(offsetof(DEVICE_JOB, DynParam) == 88, "DEVICE_JOB layout");

constexpr U32 kJobRingCount = 5;
constexpr U32 kJobRingSize = 10000;
constexpr U32 kJobFailed = 0xFFFFFFFF;   // ScheduleJob's and WaitForJob's failure
// The refusal of the wrappers that return int (trace, SWO, sampling, power,
// configuration), translated from kJobFailed by AsyncResult alone.
constexpr int kAsyncRefused = -1;
inline int AsyncResult(U32 scheduled)
{
  return scheduled == 0 ? 0 : kAsyncRefused;
}
constexpr U32 kDefaultJobTimeout = 0xFFFFFFFF;
constexpr U64 kMaxJobParamSize = 1000000000;

// The fields that threads read without a lock. A slot is published by
// storing its type last and freed by storing type 0 last.
inline U32 LoadJobType(const DEVICE_JOB* job)
{
  return __atomic_load_n(&job->Type, __ATOMIC_ACQUIRE);
}
inline void StoreJobType(DEVICE_JOB* job, U32 type)
{
  __atomic_store_n(&job->Type, type, __ATOMIC_RELEASE);
}
inline U64 LoadJobId(const DEVICE_JOB* job)
{
  return __atomic_load_n(&job->Id, __ATOMIC_ACQUIRE);
}
inline void StoreJobId(DEVICE_JOB* job, U64 id)
{
  __atomic_store_n(&job->Id, id, __ATOMIC_RELEASE);
}
inline U32 LoadJobFlags(const DEVICE_JOB* job)
{
  return __atomic_load_n(&job->Flags, __ATOMIC_ACQUIRE);
}
inline void StoreJobFlags(DEVICE_JOB* job, U32 flags)
{
  __atomic_store_n(&job->Flags, flags, __ATOMIC_RELEASE);
}
// Both return the flags as they were before.
inline U32 SetJobFlags(DEVICE_JOB* job, U32 bits)
{
  return __atomic_fetch_or(&job->Flags, bits, __ATOMIC_ACQ_REL);
}
inline U32 ClearJobFlags(DEVICE_JOB* job, U32 bits)
{
  return __atomic_fetch_and(&job->Flags, ~bits, __ATOMIC_ACQ_REL);
}
inline bool IsJobPending(const DEVICE_JOB* job)
{
  return (LoadJobFlags(job) & JOB_FLAG_PENDING) != 0;
}

// A dynamic parameter as what its job type keeps there.
template <typename T>
inline T* JobParam(const DEVICE_JOB* job, int index)
{
  return static_cast<T*>(job->DynParam[index]);
}
inline const char* JobText(const DEVICE_JOB* job, int index)
{
  return static_cast<const char*>(job->DynParam[index]);
}

inline bool IsStepJobType(U32 type)
{
  return type >= JT_STEP_INST && type <= JT_STEP_OUT;
}

// The columns of the job-type table. Any number outside it is "Unknown";
// GetJobRing gives ring 2 for 0 and ring 1 above the end marker.
int GetJobRing(U32 type);
int GetJobTimeout(U32 type);
const char* GetJobTypeName(U32 type);
// Whether a job of this type needs its first dynamic parameter.
bool JobNeedsDynParam(U32 type);

// Allocates DynParam[index] zero-filled with size + 1 bytes, so that a copied
// text is always terminated; 0 or -1.
int AllocJobParam(DEVICE_JOB* job, U16 index, I64 size);
int AllocJobParamCopy(DEVICE_JOB* job, U16 index, U64 size, const void* data);
// Frees every buffer of a job that is not in a ring and zeroes pointers and sizes.
void FreeJobBuffers(DEVICE_JOB* job);
