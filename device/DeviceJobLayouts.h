// Where each job type keeps its parameters in a DEVICE_JOB: one layout per
// type, packed by whoever schedules the job and unpacked by the device
// thread (RunJob) and by the listeners (OnJobEvent), so that the three never
// disagree about which field or buffer holds what.
//
//   JobFields<JT_WRITE_REG> fields;
//   fields.index = 15;
//   fields.value = 0x08000100;
//   ScheduleJobFields(*device, fields);     // the wrapper, on any thread
//   UnpackJob<JT_WRITE_REG>(job).value      // RunJob and OnJobEvent
//
// A type without parameters keeps the empty primary layout. Buffers that the
// device thread fills (read data, states, answers) are allocated by PackJob
// from the counts alone; buffers the caller hands over (addresses, records,
// data, texts) are copied from the pointer given. Unpacked pointers point into
// the job's buffers, and unpacked counts never exceed what those buffers hold
// (but JT_READ_SIMPLE_TRACE's maxCount, kept as asked so that its operation
// refuses one above its limit).
// Any thread; the job must not be in a ring while it is packed.
#pragma once

#include "core/Types.h"
#include "device/BreakpointRecords.h"
#include "device/DeviceJob.h"

// The low word of a 64-bit job field.
inline U32 Low32(U64 value)
{
  return static_cast<U32>(value);
}

// The most records one trace read asks the probe for.
constexpr U32 kMaxTraceRead = 100000;

struct ELF_SYM_LOC;

// A type without parameters.
struct NoJobFields {
  bool Pack(DEVICE_JOB*) const { return true; }
  void Unpack(const DEVICE_JOB*) {}
};

template <U32 Type>
struct JobFields : NoJobFields {};

// Zeroes the job, sets its type and packs the fields; 0, or -1 when a buffer
// could not be had: the job's buffers are then freed, its other fields stay.
template <U32 Type>
int PackJob(const JobFields<Type>& fields, DEVICE_JOB* job)
{
  *job = DEVICE_JOB{};
  job->Type = Type;
  if (fields.Pack(job))
    return 0;
  FreeJobBuffers(job);
  return -1;
}

template <U32 Type>
JobFields<Type> UnpackJob(const DEVICE_JOB* job)
{
  JobFields<Type> fields;
  fields.Unpack(job);
  return fields;
}

// ---- Run control ----

// JT_CONNECT, JT_RESET and JT_CONTINUE: CONNECT_MODES, RESET_MODES, RESUME_MODES.
struct ModeJobFields {
  U32 mode = 0;
  bool Pack(DEVICE_JOB* job) const;
  void Unpack(const DEVICE_JOB* job);
};
template <> struct JobFields<JT_CONNECT> : ModeJobFields {};
template <> struct JobFields<JT_RESET> : ModeJobFields {};
template <> struct JobFields<JT_CONTINUE> : ModeJobFields {};

template <> struct JobFields<JT_RUN_TO> {
  U64 address = 0;
  bool Pack(DEVICE_JOB* job) const;
  void Unpack(const DEVICE_JOB* job);
};

template <> struct JobFields<JT_SET_TARGET_EXEC_STATE> {
  U64 pc = 0;
  U64 sp = 0;
  bool Pack(DEVICE_JOB* job) const;
  void Unpack(const DEVICE_JOB* job);
};

// The command and a zeroed answer buffer of answerSize bytes.
template <> struct JobFields<JT_EXEC_KESTREL_CMD> {
  const char* command = nullptr;
  char* answer = nullptr;  // unpacked only
  U32 answerSize = 0;
  bool Pack(DEVICE_JOB* job) const;
  void Unpack(const DEVICE_JOB* job);
};

// ---- Breakpoints, data breakpoints and tracepoints ----

template <> struct JobFields<JT_SET_BP> {
  U32 address = 0;
  BP_STATES state = BP_STATE_OFF;
  BP_TYPES type = BP_TYPE_ANY;
  bool Pack(DEVICE_JOB* job) const;
  void Unpack(const DEVICE_JOB* job);
};

template <> struct JobFields<JT_CLEAR_BP> {
  U32 address = 0;
  bool Pack(DEVICE_JOB* job) const;
  void Unpack(const DEVICE_JOB* job);
};

// A copied list of count items.
template <typename Item>
struct ListJobFields {
  U32 count = 0;
  Item* items = nullptr;
  bool Pack(DEVICE_JOB* job) const;
  void Unpack(const DEVICE_JOB* job);
};
template <> struct JobFields<JT_CLEAR_BPS> : ListJobFields<U32> {};
template <> struct JobFields<JT_SET_WPS> : ListJobFields<WP> {};
template <> struct JobFields<JT_CLEAR_WPS> : ListJobFields<WP> {};
template <> struct JobFields<JT_SET_TPS> : ListJobFields<TP> {};
template <> struct JobFields<JT_CLEAR_TPS> : ListJobFields<TP> {};

template <> struct JobFields<JT_SET_BPS> : ListJobFields<U32> {
  BP_STATES state = BP_STATE_OFF;
  BP_TYPES type = BP_TYPE_ANY;
  bool Pack(DEVICE_JOB* job) const;
  void Unpack(const DEVICE_JOB* job);
};

// ---- Registers ----

template <> struct JobFields<JT_READ_REG> {
  U32 index = 0;
  bool Pack(DEVICE_JOB* job) const;
  void Unpack(const DEVICE_JOB* job);
};

template <> struct JobFields<JT_WRITE_REG> {
  U32 index = 0;
  U64 value = 0;
  bool Pack(DEVICE_JOB* job) const;
  void Unpack(const DEVICE_JOB* job);
};

template <> struct JobFields<JT_READ_CP_REG> {
  const char* name = nullptr;
  bool Pack(DEVICE_JOB* job) const;
  void Unpack(const DEVICE_JOB* job);
};

template <> struct JobFields<JT_WRITE_CP_REG> {
  const char* name = nullptr;
  U64 value = 0;
  bool Pack(DEVICE_JOB* job) const;
  void Unpack(const DEVICE_JOB* job);
};

// Indices copied; values zeroed and states 1 ("not read") until the read.
template <> struct JobFields<JT_READ_REGS> {
  U32 count = 0;
  U32* indices = nullptr;
  U64* values = nullptr;  // unpacked only
  U8* states = nullptr;   // unpacked only
  bool Pack(DEVICE_JOB* job) const;
  void Unpack(const DEVICE_JOB* job);
};

// ---- Memory and download ----

// The fields every memory operation shares.
struct MemJobFields {
  U32 chunkSize = 0;
  I8 accessWidth = 0;
  U32 flags = 0;           // MEM_FLAGS
  const char* zone = nullptr;
};

// Data zeroed and states 1 ("not read") until the read.
template <> struct JobFields<JT_READ_MEM> : MemJobFields {
  U32 address = 0;
  U32 size = 0;
  U8* data = nullptr;    // unpacked only
  U8* states = nullptr;  // unpacked only
  bool Pack(DEVICE_JOB* job) const;
  void Unpack(const DEVICE_JOB* job);
};

template <> struct JobFields<JT_WRITE_MEM> : MemJobFields {
  U32 address = 0;
  U32 size = 0;
  U8* data = nullptr;
  bool Pack(DEVICE_JOB* job) const;
  void Unpack(const DEVICE_JOB* job);
};

// count (start, end) address pairs and the size bytes written into them in turn.
template <> struct JobFields<JT_WRITE_MEM_MULTIPLE> : MemJobFields {
  U32 count = 0;
  U32* ranges = nullptr;
  U32 size = 0;
  U8* data = nullptr;
  bool Pack(DEVICE_JOB* job) const;
  void Unpack(const DEVICE_JOB* job);
};

// Locations copied; values zeroed and states 1 ("not read") until the read.
template <> struct JobFields<JT_READ_LOCS> {
  U32 count = 0;
  ELF_SYM_LOC* locations = nullptr;
  U32 tag = 0;
  U64* values = nullptr;  // unpacked only
  U8* states = nullptr;   // unpacked only
  bool Pack(DEVICE_JOB* job) const;
  void Unpack(const DEVICE_JOB* job);
};

template <> struct JobFields<JT_END_DOWNLOAD> {
  U32 mode = 0;             // DOWNLOAD_MODES
  bool doHalt = false;
  const char* file = nullptr;  // none for null or empty
  bool Pack(DEVICE_JOB* job) const;
  void Unpack(const DEVICE_JOB* job);
};

// ---- Instruction trace, SWO, sampling and power ----

// Room for maxCount instructions, and for their time stamps when asked for.
template <> struct JobFields<JT_READ_SIMPLE_TRACE> {
  U32 maxCount = 0;
  bool withTimestamps = false;
  U32* items = nullptr;       // unpacked only
  void* timestamps = nullptr; // unpacked only: KESTREL_STRACE_TIMESTAMP_INFO[maxCount]
  bool Pack(DEVICE_JOB* job) const;
  void Unpack(const DEVICE_JOB* job);
};

// rangeCount (start, end) pairs copied; two zeroed tables of itemCount words.
template <> struct JobFields<JT_READ_INST_STATS> {
  U32 rangeCount = 0;
  U32* ranges = nullptr;
  U32 itemCount = 0;
  void* counts = nullptr;  // unpacked only
  void* extra = nullptr;   // unpacked only
  bool Pack(DEVICE_JOB* job) const;
  void Unpack(const DEVICE_JOB* job);
};

template <> struct JobFields<JT_START_SWO_TRACE> {
  U32 cpuSpeed = 0;
  U32 swoSpeed = 0;
  U32 channels = 0;  // a bit per stimulus port
  bool Pack(DEVICE_JOB* job) const;
  void Unpack(const DEVICE_JOB* job);
};

template <> struct JobFields<JT_STOP_SWO_TRACE> {
  U32 channels = 0;
  bool Pack(DEVICE_JOB* job) const;
  void Unpack(const DEVICE_JOB* job);
};

// JT_READ_SWO_TRACE, JT_READ_QMX and JT_WRITE_QMX: size bytes of a channel,
// zeroed for the reads, copied for the write.
struct ChannelDataJobFields {
  U32 channel = 0;
  U32 size = 0;
  U8* data = nullptr;
  void Unpack(const DEVICE_JOB* job);
};
template <> struct JobFields<JT_READ_SWO_TRACE> : ChannelDataJobFields {
  bool Pack(DEVICE_JOB* job) const;
};
template <> struct JobFields<JT_READ_QMX> : ChannelDataJobFields {
  bool Pack(DEVICE_JOB* job) const;
};
template <> struct JobFields<JT_WRITE_QMX> : ChannelDataJobFields {
  bool Pack(DEVICE_JOB* job) const;
};

// Room for maxCount speeds.
template <> struct JobFields<JT_SWO_GET_COMPAT_SPEEDS> {
  U32 cpuSpeed = 0;
  U32 maxCount = 0;
  U32* speeds = nullptr;  // unpacked only
  bool Pack(DEVICE_JOB* job) const;
  void Unpack(const DEVICE_JOB* job);
};

// count (start, end) address pairs of the blocks to sample, copied.
template <> struct JobFields<JT_START_HSS> {
  U32 count = 0;
  U32* ranges = nullptr;
  U32 period = 0;
  U32 flags = 0;
  bool Pack(DEVICE_JOB* job) const;
  void Unpack(const DEVICE_JOB* job);
};

// Room for size bytes, and for count 64-bit samples.
template <> struct JobFields<JT_READ_HSS> {
  U32 size = 0;
  U8* data = nullptr;  // unpacked only
  bool Pack(DEVICE_JOB* job) const;
  void Unpack(const DEVICE_JOB* job);
};
template <> struct JobFields<JT_READ_POWER_TRACE> {
  U32 count = 0;
  U64* samples = nullptr;  // unpacked only
  bool Pack(DEVICE_JOB* job) const;
  void Unpack(const DEVICE_JOB* job);
};

template <> struct JobFields<JT_START_POWER_TRACE> {
  U32 channels = 0;
  U32 frequency = 0;
  U32 refSelect = 0;
  U32 flags = 0;
  bool Pack(DEVICE_JOB* job) const;
  void Unpack(const DEVICE_JOB* job);
};

// ---- Configuration and information ----

// JT_CONFIGURE's settings and JT_GET_DEVICE_INFO's device name.
struct TextJobFields {
  const char* text = nullptr;
  bool Pack(DEVICE_JOB* job) const;
  void Unpack(const DEVICE_JOB* job);
};
template <> struct JobFields<JT_CONFIGURE> : TextJobFields {};
template <> struct JobFields<JT_GET_DEVICE_INFO> : TextJobFields {};

// A parameter set from text when text is not empty, else from value.
template <> struct JobFields<JT_SET_CONFIG_PARAM> {
  U32 id = 0;  // DEV_CONFIG_PARAMS
  int value = 0;
  const char* text = nullptr;
  // An empty text travels as none (the integer form); set, the job carries
  // one zero byte instead, which the text form reads as the empty text.
  bool clearText = false;
  bool Pack(DEVICE_JOB* job) const;
  void Unpack(const DEVICE_JOB* job);
};

// The line and its length; the copy keeps the terminator, so an empty line
// still has a buffer.
template <> struct JobFields<JT_SET_SH_INPUT_TEXT> {
  U32 length = 0;
  const char* text = nullptr;
  bool Pack(DEVICE_JOB* job) const;
  void Unpack(const DEVICE_JOB* job);
};

// Packs the fields and hands the job to the queue (CDevice::ScheduleJob);
// kJobFailed when a buffer could not be had or the queue refused the job.
template <U32 Type, typename Queue>
U32 ScheduleJobFields(Queue& queue, const JobFields<Type>& fields)
{
  DEVICE_JOB job;
  if (PackJob(fields, &job) != 0)
    return kJobFailed;
  return queue.ScheduleJob(&job);
}
