// The job wrappers of the trace, SWO, sampling and power operations: the
// parameters the trace window, the terminal and the graphs schedule them with.
#include "core/PrefValues.h"
#include "device/Device.h"
#include "probe/include/Kestrel.h"

namespace {

constexpr U32 kMaxTraceRead = 100000;
constexpr U32 kSWOReadSize = 4000;
constexpr U32 kSWOSpeedCount = 10;
constexpr U32 kHSSReadSize = 250000;
constexpr U32 kPowerReadCount = 10000;

int Schedule(CDevice& device, DEVICE_JOB* job)
{
  return device.ScheduleJob(job) == 0 ? 0 : -1;
}

int ScheduleBare(CDevice& device, U32 type)
{
  DEVICE_JOB job{};
  job.Type = type;
  return Schedule(device, &job);
}

// A job with one buffer of the given size in its first dynamic parameter.
int ScheduleWithBuffer(CDevice& device, DEVICE_JOB* job, I64 size)
{
  if (AllocJobParam(job, 0, size) != 0)
    return -1;
  return Schedule(device, job);
}

}  // namespace

int CDevice::ReadSimpleInstTraceAsync(bool withTimestamps)
{
  DEVICE_JOB job{};
  job.Type = JT_READ_SIMPLE_TRACE;
  job.Arg0 = kMaxTraceRead;
  if (AllocJobParam(&job, 0, I64(kMaxTraceRead) * 4) != 0)
    return -1;
  if (withTimestamps && AllocJobParam(&job, 1, I64(kMaxTraceRead) * sizeof(KESTREL_STRACE_TIMESTAMP_INFO)) != 0) {
    FreeJobBuffers(&job);
    return -1;
  }
  return ScheduleJob(&job) == 0 ? 0 : -1;
}

int CDevice::ReadSimpleTraceInstStatsAsync(U32 rangeCount, const U32* ranges)
{
  if (!ranges || rangeCount == 0)
    return -1;
  U64 items = 0;
  for (U32 i = 0; i < rangeCount; ++i)
    items += ranges[2 * i + 1] >= ranges[2 * i] ? (ranges[2 * i + 1] - ranges[2 * i]) / 2 + 1 : 1;
  if (items > 0xFFFFFFFFu / 8)
    return -1;
  DEVICE_JOB job{};
  job.Type = JT_READ_INST_STATS;
  job.Arg0 = rangeCount;
  job.Arg1 = items;
  if (AllocJobParamCopy(&job, 0, I64(rangeCount) * 8, ranges) != 0 || AllocJobParam(&job, 1, I64(items) * 8) != 0 ||
      AllocJobParam(&job, 2, I64(items) * 8) != 0) {
    FreeJobBuffers(&job);
    return -1;
  }
  return ScheduleJob(&job) == 0 ? 0 : -1;
}

int CDevice::DisableSimpleInstTraceAsync()
{
  return ScheduleBare(*this, JT_DISABLE_SIMPLE_TRACE);
}

int CDevice::StartSimpleInstTraceAsync()
{
  return ScheduleBare(*this, JT_START_SIMPLE_TRACE);
}

int CDevice::StopSimpleInstTraceAsync()
{
  return ScheduleBare(*this, JT_STOP_SIMPLE_TRACE);
}

int CDevice::FlushSimpleInstTraceBufferAsync()
{
  return ScheduleBare(*this, JT_FLUSH_STRACE_BUFFER);
}

int CDevice::MeasureCoreSpeedAsync()
{
  return ScheduleBare(*this, JT_MEASURE_CORE_SPEED);
}

int CDevice::StartSWOTraceAsync(U32 cpuHz, U32 swoHz)
{
  DEVICE_JOB job{};
  job.Type = JT_START_SWO_TRACE;
  job.Arg0 = cpuHz;
  job.Arg1 = swoHz;
  job.Arg2 = 1;  // stimulus port 0
  return Schedule(*this, &job);
}

int CDevice::ReadSWOTraceAsync()
{
  DEVICE_JOB job{};
  job.Type = JT_READ_SWO_TRACE;
  job.Arg0 = 0;
  job.Arg1 = kSWOReadSize;
  return ScheduleWithBuffer(*this, &job, kSWOReadSize);
}

int CDevice::GetCompatibleSWOSpeedsAsync(U32 cpuHz)
{
  DEVICE_JOB job{};
  job.Type = JT_SWO_GET_COMPAT_SPEEDS;
  job.Arg0 = cpuHz;
  job.Arg1 = kSWOSpeedCount;
  return ScheduleWithBuffer(*this, &job, 4 * kSWOSpeedCount + 1);
}

int CDevice::ReadHSSAsync()
{
  DEVICE_JOB job{};
  job.Type = JT_READ_HSS;
  job.Arg0 = kHSSReadSize;
  return ScheduleWithBuffer(*this, &job, kHSSReadSize);
}

int CDevice::StartPowerTraceAsync(U32 channelMask, U32 frequency)
{
  DEVICE_JOB job{};
  job.Type = JT_START_POWER_TRACE;
  job.Arg0 = channelMask;
  job.Arg1 = frequency;
  job.Arg2 = 2;  // reference
  job.Arg3 = 1;  // enable condition
  return Schedule(*this, &job);
}

int CDevice::ReadPowerTraceAsync()
{
  DEVICE_JOB job{};
  job.Type = JT_READ_POWER_TRACE;
  job.Arg0 = kPowerReadCount;
  return ScheduleWithBuffer(*this, &job, I64(kPowerReadCount) * 8);
}

int CDevice::ReadIntoTraceCacheAsync(U32 address, U32 size)
{
  const U32 source = static_cast<U32>(GetPrefValue(VAR_TRACE_SOURCE));
  if (!Caps[TraceSourceCapIndex(source)])
    return 0;
  const U32 result = ExecKestrelCmdAsync(BuildReadIntoTraceCacheCmd(address, size).constData());
  TraceCacheFilled.store(true);
  return result == 0 ? 0 : -1;
}
