// The job wrappers of the trace, SWO, sampling and power operations: the
// parameters the trace window, the terminal and the graphs schedule them with.
#include "core/PrefValues.h"
#include "device/Device.h"
#include "device/DeviceJobLayouts.h"

namespace {

// Must not exceed the limit of 4000 in ReadSWOTrace, which refuses larger requests.
constexpr U32 kSWOReadSize = 4000;
constexpr U32 kSWOSpeedCount = 10;
constexpr U32 kHSSReadSize = 250000;
constexpr U32 kPowerReadCount = 10000;

// Gives the wrappers one common way to schedule a job and to turn the scheduler's answer into
// their int result.
template <U32 Type>
int Schedule(CDevice& device, const JobFields<Type>& fields)
{
  return AsyncResult(ScheduleJobFields(device, fields));
}

}  // namespace

int CDevice::ReadSimpleInstTraceAsync(bool withTimestamps)
{
  JobFields<JT_READ_SIMPLE_TRACE> fields;
  // The largest count ReadSimpleInstTrace accepts; one more would be refused as an invalid size.
  fields.maxCount = kMaxTraceRead;
  fields.withTimestamps = withTimestamps;
  return Schedule(*this, fields);
}

// Works out the result size from the ranges before scheduling. The caller's ranges hold rangeCount
// pairs of start and end address.
int CDevice::ReadSimpleTraceInstStatsAsync(U32 rangeCount, const U32* ranges)
{
  if (!ranges || rangeCount == 0)
    return kAsyncRefused;
  // Summed in 64 bits, so many large ranges cannot wrap before the limit is checked.
  U64 items = 0;
  // One item per half-word and one more per range: 0x1000 to 0x1010 counts 9. The extra one leaves
  // the spare item that ReadSimpleTraceInstStats insists on. A reversed range counts 1, so the
  // subtraction never wraps.
  for (U32 i = 0; i < rangeCount; ++i)
    items += ranges[2 * i + 1] >= ranges[2 * i] ? (ranges[2 * i + 1] - ranges[2 * i]) / 2 + 1 : 1;
  // At 8 bytes an item, the byte size must fit 32 bits, which allows at most 536,870,911 items.
  if (items > 0xFFFFFFFFu / 8)
    return kAsyncRefused;
  JobFields<JT_READ_INST_STATS> fields;
  fields.rangeCount = rangeCount;
  fields.ranges = const_cast<U32*>(ranges);  // only read: packing copies them
  fields.itemCount = static_cast<U32>(items);
  return Schedule(*this, fields);
}

int CDevice::DisableSimpleInstTraceAsync()
{
  return Schedule(*this, JobFields<JT_DISABLE_SIMPLE_TRACE>{});
}

int CDevice::StartSimpleInstTraceAsync()
{
  return Schedule(*this, JobFields<JT_START_SIMPLE_TRACE>{});
}

int CDevice::StopSimpleInstTraceAsync()
{
  return Schedule(*this, JobFields<JT_STOP_SIMPLE_TRACE>{});
}

int CDevice::FlushSimpleInstTraceBufferAsync()
{
  return Schedule(*this, JobFields<JT_FLUSH_STRACE_BUFFER>{});
}

int CDevice::MeasureCoreSpeedAsync()
{
  return Schedule(*this, JobFields<JT_MEASURE_CORE_SPEED>{});
}

// A zero for either value leaves the choice to StartSWOTrace: the measured clock, or the first
// compatible speed.
int CDevice::StartSWOTraceAsync(U32 cpuHz, U32 swoHz)
{
  JobFields<JT_START_SWO_TRACE> fields;
  fields.cpuSpeed = cpuHz;
  fields.swoSpeed = swoHz;
  fields.channels = 1;  // stimulus port 0
  return Schedule(*this, fields);
}

int CDevice::ReadSWOTraceAsync()
{
  JobFields<JT_READ_SWO_TRACE> fields;
  // The same port that StartSWOTraceAsync enables; a change to one needs the other changed too.
  fields.channel = 0;
  fields.size = kSWOReadSize;
  return Schedule(*this, fields);
}

int CDevice::GetCompatibleSWOSpeedsAsync(U32 cpuHz)
{
  JobFields<JT_SWO_GET_COMPAT_SPEEDS> fields;
  fields.cpuSpeed = cpuHz;
  // Room for 10 speeds, as many as StartSWOTrace asks for when it picks its default.
  fields.maxCount = kSWOSpeedCount;
  return Schedule(*this, fields);
}

int CDevice::ReadHSSAsync()
{
  JobFields<JT_READ_HSS> fields;
  fields.size = kHSSReadSize;
  return Schedule(*this, fields);
}

int CDevice::StartHSSAsync(U32 rangeCount, const U32* ranges, U32 periodUs, U32 flags)
{
  // No pairs cannot be packed (and a count without pairs would reach the
  // probe as zeroed ones): refused with the device thread's message, which
  // itself answers a count above its limit.
  if (!ranges || rangeCount == 0) {
    LogWarnMsg("StartHSS: invalid address range input");
    return kAsyncRefused;
  }
  JobFields<JT_START_HSS> fields;
  fields.count = rangeCount;
  fields.ranges = const_cast<U32*>(ranges);  // only read: packing copies them
  fields.period = periodUs;
  fields.flags = flags;
  return Schedule(*this, fields);
}

int CDevice::StopHSSAsync()
{
  return Schedule(*this, JobFields<JT_STOP_HSS>{});
}

int CDevice::StartPowerTraceAsync(U32 channelMask, U32 frequency)
{
  JobFields<JT_START_POWER_TRACE> fields;
  fields.channels = channelMask;
  fields.frequency = frequency;
  fields.refSelect = 2;  // reference
  fields.flags = 1;      // enable condition
  return Schedule(*this, fields);
}

int CDevice::ReadPowerTraceAsync()
{
  JobFields<JT_READ_POWER_TRACE> fields;
  fields.count = kPowerReadCount;
  return Schedule(*this, fields);
}

int CDevice::StopPowerTraceAsync()
{
  return Schedule(*this, JobFields<JT_STOP_POWER_TRACE>{});
}

int CDevice::FlushPowerTraceAsync()
{
  return Schedule(*this, JobFields<JT_FLUSH_POWER_TRACE>{});
}

// Returns 0 without scheduling anything if the probe lacks the selected trace source.
int CDevice::ReadIntoTraceCacheAsync(U32 address, U32 size)
{
  const U32 source = static_cast<U32>(GetPrefValue(VAR_TRACE_SOURCE));
  if (!Caps[TraceSourceCapIndex(source)])
    return 0;
  // The command text is a temporary that ends with this statement, so its pointer must not be kept
  // for the time the job runs.
  const U32 result = ExecKestrelCmdAsync(BuildReadIntoTraceCacheCmd(address, size).constData());
  // Set once the command is handed over, not once the probe has carried it out, and whatever the
  // scheduler answered.
  TraceCacheFilled.store(true);
  return AsyncResult(result);
}
