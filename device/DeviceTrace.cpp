// The instruction trace and SWO on the device thread: configuring, starting,
// stopping, flushing and reading the probe's trace and its per-instruction
// statistics, starting, stopping and reading SWO, and measuring the core
// clock that SWO needs. Instruction trace and SWO exclude each other.
#include "core/PrefValues.h"
#include "core/Util.h"
#include "device/Device.h"
#include "device/DeviceEvents.h"
#include "device/DeviceJobLayouts.h"
#include "device/ProbeCalls.h"
#include "probe/include/Kestrel.h"

#include <algorithm>
#include <cstring>

namespace {

// Values of the trace source preference, by which TraceSourceMessage and TraceSourceCapIndex
// choose.
constexpr U32 kTraceSourcePins = 1;
constexpr U32 kTraceSourceBuffer = 2;
constexpr U32 kTraceSourceSWO = 3;
constexpr U32 kDefaultDelay = 2000;
// Compared with the request in bytes, so 125,000,000 words of 8 bytes are already refused.
constexpr U64 kMaxStatsRequestBytes = 1000000000;
constexpr U32 kMaxSWORead = 4000;
constexpr U32 kCommandErrorSize = 128;

U32 TraceSource()
{
  return static_cast<U32>(GetPrefValue(VAR_TRACE_SOURCE));
}

U32 PortWidth()
{
  return static_cast<U32>(GetPrefValue(VAR_TRACE_PORT_WIDTH));
}

// The caller provides room for four values. The loop relies on the four delay preferences having
// consecutive ids.
void TraceDelays(U32* delays)
{
  for (int i = 0; i < 4; ++i)
    delays[i] = static_cast<U32>(GetPrefValue(VAR_TRACE_PORT_DELAY_0 + i));
}

// Whether the pins the width uses sample at the default delay.
bool DelaysAtDefault(const U32* delays, U32 width)
{
  // Delay 0 is used at every width, so it is checked first.
  if (delays[0] != kDefaultDelay)
    return false;
  if (width == 1)
    return true;
  if (width == 2)
    return delays[1] == kDefaultDelay;
  // Reached for any width other than 1 or 2, so an unexpected width also compares all four delays.
  return delays[1] == kDefaultDelay && delays[2] == kDefaultDelay && delays[3] == kDefaultDelay;
}

// Shared by starting, stopping and reading SWO, which all refuse while TraceStarted is set.
const char kSWOConflict[] = "SWO trace cannot be used in conjunction with instruction trace";

}  // namespace

const char* CDevice::TraceSourceMessage(U32 source)
{
  switch (source) {
  case kTraceSourcePins: return "hardware does not support tracing via trace pins";
  case kTraceSourceBuffer: return "hardware does not support tracing via trace buffer";
  case kTraceSourceSWO: return "hardware does not support tracing via SWO";
  default: return "";
  }
}

// Any value other than pins or buffer falls through to the SWO capability, so the result is a
// valid index into Caps for every preference value.
U32 CDevice::TraceSourceCapIndex(U32 source)
{
  return source == kTraceSourcePins     ? HW_CAP_TRACE_PINS
         : source == kTraceSourceBuffer ? HW_CAP_TRACE_BUFFER
                                        : HW_CAP_TRACE_SWO;
}

// Writes one common delay when the used pins agree, otherwise one per pin. Four delays of 2000
// give "TraceSampleAdjust TD = 2000"; with 2100 on pin 2 the text becomes "TraceSampleAdjust TD0 =
// 2000 TD1 = 2000 TD2 = 2100 TD3 = 2000".
QByteArray CDevice::BuildTraceSampleAdjustCmd(const U32* delays)
{
  // Clamping to 1..4 keeps the loops inside the four delays. At width 1 the comparison loop does
  // not run and the common form is used.
  const U32 width = std::min<U32>(std::max<U32>(PortWidth(), 1), 4);
  bool equal = true;
  for (U32 i = 1; i < width; ++i)
    equal = equal && delays[i] == delays[0];
  QByteArray text("TraceSampleAdjust ");
  if (equal) {
    text.append("TD = ").append(QByteArray::number(delays[0]));
  } else {
    for (U32 i = 0; i < width; ++i) {
      text.append("TD").append(QByteArray::number(i)).append(" = ").append(QByteArray::number(delays[i]));
      if (i < 3)
        text.append(' ');
    }
  }
  return text.left(255);
}

// Address 0x20000000 and size 0x1000 give "ReadIntoTraceCache 0x20000000 0x1000". Two full 32-bit
// values still fit the 64 characters.
QByteArray CDevice::BuildReadIntoTraceCacheCmd(U32 address, U32 size)
{
  char text[64];
  UTIL_snprintf(text, sizeof text, "%s 0x%X 0x%X", "ReadIntoTraceCache", address, size);
  return QByteArray(text);
}

// Sends the preferences to the probe before each start: port width, sample delays, source and
// timestamps. It returns 0 whatever the probe answers, so StartSimpleInstTrace judges success by
// STraceStart alone.
int CDevice::ApplySimpleInstTraceConfig()
{
  char text[64];
  const U32 width = PortWidth();
  UTIL_snprintf(text, sizeof text, "%s=%d", "PortWidth", static_cast<int>(width));
  GetProbeCalls().STraceConfig(text);
  U32 delays[4];
  TraceDelays(delays);
  const bool atDefault = DelaysAtDefault(delays, width);
  char answer[kCommandErrorSize];
  // Skipped only if the delays were at their default last time and still are. After a start with
  // 2100, going back to 2000 sends the command once more, because TimingsAtDefault is still false;
  // the next start with 2000 sends nothing.
  if (!(TimingsAtDefault && atDefault))
    ExecKestrelCmd(BuildTraceSampleAdjustCmd(delays).constData(), sizeof answer, answer, true);
  TimingsAtDefault = atDefault;
  // The probe command takes 1 for the pins and 0 otherwise, not the preference's own value.
  UTIL_snprintf(text, sizeof text, "%s=%d", "SelectTraceSource", TraceSource() == kTraceSourcePins ? 1 : 0);
  ExecKestrelCmd(text, sizeof answer, answer, true);
  UTIL_snprintf(text, sizeof text, "%s=%d", "TRACE_SetEnableTimestamps",
                GetPrefValue(VAR_TRACE_TIMESTAMPS_ENABLED) ? 1 : 0);
  ExecKestrelCmd(text, sizeof answer, answer, false);
  return 0;
}

int CDevice::EnableSimpleInstTrace()
{
  // Set before the job is scheduled, because StartSimpleInstTrace refuses while the flag is clear.
  // Without a connection only the flag changes.
  TraceEnabled.store(true);
  if (Connected.load() && !TraceStarted.load())
    ScheduleJobFields(*this, JobFields<JT_START_SIMPLE_TRACE>{});
  return 0;
}

int CDevice::DisableSimpleInstTrace()
{
  if (!TraceEnabled.load()) {
    LogDebugMsg("DisableSimpleInstTrace: simple instruction trace already disabled");
    return -1;
  }
  // From here on ReadSimpleInstTrace refuses, even if the stop job has not run yet.
  // StopSimpleInstTrace does not look at this flag, so the trace can still be stopped.
  TraceEnabled.store(false);
  if (Connected.load())
    ScheduleJobFields(*this, JobFields<JT_STOP_SIMPLE_TRACE>{});
  return 0;
}

// Runs the checks, configures the probe and starts it. TraceStarted is set only after the probe
// accepted the start, and the other trace and SWO methods rely on it.
int CDevice::StartSimpleInstTrace()
{
  if (!Connected.load()) {
    SetErrorMsg(DEVICE_ERR_INST_TRACE, "not connected");
    return -1;
  }
  const U32 source = TraceSource();
  if (!Caps[TraceSourceCapIndex(source)]) {
    SetErrorMsg(DEVICE_ERR_INST_TRACE, TraceSourceMessage(source));
    return -1;
  }
  // SWO as source can pass the capability check above, but it carries no instruction trace here
  // and is turned away.
  if (!TraceEnabled.load() || (source != kTraceSourcePins && source != kTraceSourceBuffer)) {
    SetErrorMsg(DEVICE_ERR_INST_TRACE, "instruction tracing disabled");
    return -1;
  }
  // A second start counts as success, but changed preferences are not sent until the trace has
  // been stopped and started again.
  if (TraceStarted.load()) {
    LogDebugMsg("StartSimpleInstTrace: trace already started");
    return 0;
  }
  ApplySimpleInstTraceConfig();
  const int r = GetProbeCalls().STraceStart();
  if (r >= 0) {
    TraceStarted.store(true);
    // StopSimpleInstTrace leaves this set, which lets the buffer be flushed while the trace is
    // stopped.
    TraceConfigured.store(true);
    return 0;
  }
  GetProbeCalls().STraceStop();
  OnStartSimpleInstTraceFailed();
  return r;
}

// Withdraws the failed source's capability together with that of SWO tracing, and tells the
// listener about both. Later starts then fail at the capability check without reaching the probe.
void CDevice::OnStartSimpleInstTraceFailed()
{
  const U32 source = TraceSource();
  const U32 flag = TraceSourceCapIndex(source);
  // With the capability already gone, the callbacks and the message are not repeated.
  if (!Caps[flag])
    return;
  Caps[flag] = 0;
  Caps[HW_CAP_TRACE_SWO] = 0;
  OnInstTraceStartFailedCallback(static_cast<int>(flag), 0);
  OnInstTraceStartFailedCallback(HW_CAP_TRACE_SWO, 0);
  SetErrorMsg(DEVICE_ERR_INST_TRACE, TraceSourceMessage(source));
}

int CDevice::StopSimpleInstTrace()
{
  if (!Connected.load()) {
    LogDebugMsg("StopSimpleInstTrace: not connected");
    return -1;
  }
  const U32 source = TraceSource();
  if (!Caps[TraceSourceCapIndex(source)]) {
    SetErrorMsg(DEVICE_ERR_INST_TRACE, TraceSourceMessage(source));
    return -1;
  }
  if (!TraceStarted.load()) {
    LogDebugMsg("StopSimpleInstTrace: instruction trace not started");
    return -1;
  }
  // The probe is not called over a lost connection, and TraceStarted keeps its value.
  if (ConnectionLost.load())
    return -1;
  const int r = GetProbeCalls().STraceStop();
  // Cleared even if the probe reports an error; the error still goes back to the caller.
  TraceStarted.store(false);
  return r < 0 ? r : 0;
}

int CDevice::FlushSimpleInstTraceBuffer()
{
  if (!Connected.load())
    return -1;
  const U32 source = TraceSource();
  if (!Caps[TraceSourceCapIndex(source)]) {
    SetErrorMsg(DEVICE_ERR_INST_TRACE, TraceSourceMessage(source));
    return -1;
  }
  if (source == kTraceSourceSWO) {
    SetErrorMsg(DEVICE_ERR_INST_TRACE, "Instruction trace cannot be used while SWO trace is active");
    return -1;
  }
  // Needs one successful start beforehand, since only that sets TraceConfigured.
  if (!TraceConfigured.load())
    return -1;
  // Stopping and starting empties the probe's buffer.
  GetProbeCalls().STraceStop();
  int r = GetProbeCalls().STraceStart();
  // A trace that was stopped before the flush is stopped again, so flushing does not change
  // whether it runs. The result is then that of this last stop.
  if (!TraceStarted.load())
    r = GetProbeCalls().STraceStop();
  return r < 0 ? -1 : 0;
}

// Answers through the job: Res0 is the number of instructions or -1, Res1 tells that fewer came
// than were asked for, Res2 that the trace overflowed, and Res3 counts the timestamps. Res2 is
// written only when the read succeeds.
int CDevice::ReadSimpleInstTrace(DEVICE_JOB* job)
{
  DEVICE_JOB& j = *job;
  j.Res1 = 0;
  j.Res3 = 0;
  const auto fields = UnpackJob<JT_READ_SIMPLE_TRACE>(job);
  U32* pcs = fields.items;
  if (!pcs) {
    j.Res0 = -1;
    return -1;
  }
  auto* info = static_cast<KESTREL_STRACE_TIMESTAMP_INFO*>(fields.timestamps);
  const U32 asked = fields.maxCount;
  int stamps = 0;
  int r = -1;
  // The checks form one chain, so that every refusal reaches the common code below with r still at
  // -1. A missing connection is refused without a message.
  if (asked < 1 || asked > kMaxTraceRead) {
    SetErrorMsg(DEVICE_ERR_INST_TRACE, "Invalid read size");
  } else if (!Connected.load()) {
  } else if (!TraceStarted.load()) {
    LogDebugMsg("ReadSimpleInstTrace: instruction trace not started");
  } else if (!Caps[TraceSourceCapIndex(TraceSource())]) {
    LogDebugMsg(TraceSourceMessage(TraceSource()));
  } else if (!TraceEnabled.load()) {
    LogDebugMsg("ReadSimpleInstTrace: instruction trace diasabled");
  } else if (!IsTargetHalted()) {
    LogDebugMsg("ReadSimpleInstTrace :target not halted");
  } else {
    // Without a timestamp array the plain read is used and stamps stays 0.
    r = info ? GetProbeCalls().STraceReadEx(pcs, asked, info, &stamps, 0) : GetProbeCalls().STraceRead(pcs, asked);
    if (r < 0) {
      SetErrorMsg(DEVICE_ERR_INST_TRACE, "KESTREL API call failed");
      // Every negative probe code becomes -1 for the caller.
      r = -1;
      stamps = 0;
    } else if (r == 0) {
      LogDebugMsg("ReadSimpleInstTrace: 0 instructions read");
    }
  }
  j.Res0 = r;
  if (r >= 0) {
    // With 1000 asked, 400 read gives 1 and 1000 read gives 0.
    j.Res1 = static_cast<U32>(r) < asked ? 1 : 0;
    // Reading and clearing in one step reports each overflow once and loses none set in between. A
    // failed read leaves the flag for the next one.
    j.Res2 = TraceOverflow.exchange(false) ? 1 : 0;
    j.Res3 = std::max(stamps, 0);
  }
  return r;
}

// Takes rangeCount pairs of start and end address and stores one fetch and one skip count per
// half-word, the ranges one after another. bufSize counts 8-byte items, and both output arrays
// need that many. The result is the number of items stored in each.
int CDevice::ReadSimpleTraceInstStats(U32 rangeCount, U32* ranges, U32 bufSize, void* fetched, void* skipped,
                                      U64* totalFetched, U64* totalSkipped)
{
  // Cleared before any check, so a refused call leaves no old totals behind.
  if (totalFetched)
    *totalFetched = 0;
  if (totalSkipped)
    *totalSkipped = 0;
  if (!ranges || !fetched || !skipped)
    return -1;
  if (rangeCount == 0) {
    LogWarnMsg("ReadSimpleInstTraceInstStats: invalid request size");
    return -1;
  }
  if (!Connected.load()) {
    LogDebugMsg("ReadSimpleInstTraceInstStats: not connected");
    return -1;
  }
  if (!TraceStarted.load()) {
    LogDebugMsg("ReadSimpleInstTraceInstStats: instruction trace not started");
    return -1;
  }
  if (!Caps[HW_CAP_STREAM_TRACE]) {
    SetErrorMsg(DEVICE_ERR_STREAM_TRACE, "hardware does not support streaming trace");
    return -1;
  }
  U64* fetchOut = static_cast<U64*>(fetched);
  U64* skipOut = static_cast<U64*>(skipped);
  U32 stored = 0;
  for (U32 i = 0; i < rangeCount; ++i) {
    const U32 start = ranges[2 * i];
    const U32 end = ranges[2 * i + 1];
    // Ranges that start at 0xFFFFFFFF, run backwards or span less than one half-word add no items,
    // and the items of later ranges follow without a gap.
    if (start == 0xFFFFFFFF || end < start || end - start < 2)
      continue;
    // From 0x1000 to 0x1010 there are 8 items. The request is 16 + 2 = 18 words: 8 fetch counts
    // and their total, then 8 skip counts and theirs.
    const U64 items = (end - start) / 2;
    const U64 request = U64((end - start) & ~1u) + 2;  // words
    if (request * 8 >= kMaxStatsRequestBytes) {
      LogWarnMsg(UTIL_sprintfStatic("LTRACE read request exceeds buffer size limit @ %x to %X", start, end));
      continue;
    }
    // The buffer only grows and is reused for later ranges and calls.
    if (m_statsBuffer.size() < request)
      m_statsBuffer.resize(request);
    const int r = GetProbeCalls().STraceGetInstStats(m_statsBuffer.data(), start, static_cast<U32>(request), 8, 9);
    // Fewer than two words cannot hold both totals, and half - 1 below would wrap around for an
    // empty answer.
    if (r < 2)
      continue;
    // The fetch counts and their total, then the skip counts and theirs.
    const U64 half = std::min<U64>(static_cast<U64>(r), request) / 2;
    // For the 18 words above, half is 9 and k is 8, with the totals at positions 8 and 17. A
    // shorter answer of 10 words gives half 5 and k 4.
    const U64 k = std::min<U64>(half - 1, items);
    if (totalFetched)
      *totalFetched = m_statsBuffer[half - 1];
    if (totalSkipped)
      *totalSkipped = m_statsBuffer[2 * half - 1];
    // One item must stay spare: 8 items need a bufSize of at least 9. Ranges stored before this
    // one are kept and counted in the result.
    if (stored + k >= bufSize) {
      SetErrorMsg(DEVICE_ERR_STREAM_TRACE, "request exceeds output buffer size");
      break;
    }
    std::memcpy(fetchOut + stored, m_statsBuffer.data(), k * 8);
    std::memcpy(skipOut + stored, m_statsBuffer.data() + half, k * 8);
    stored += static_cast<U32>(k);
  }
  return static_cast<int>(stored);
}

// ---- SWO ----

int CDevice::StartSWOTrace(U32 cpuHz, U32 swoHz, U32 portMask)
{
  if (!Connected.load()) {
    SetErrorMsg(DEVICE_ERR_SWO, "not connected");
    return -1;
  }
  // SWO is accepted only with the interface setting 1, which is SWD.
  if (LoadParam(Config, DEV_CONFIG_TARGET_IF) != 1) {
    SetErrorMsg(DEVICE_ERR_SWO, "target interface not set to SWD");
    return -1;
  }
  if (!Caps[HW_CAP_SWO]) {
    SetErrorMsg(DEVICE_ERR_SWO, "SWO trace not supported");
    return -1;
  }
  if (TraceStarted.load()) {
    SetErrorMsg(DEVICE_ERR_SWO, kSWOConflict);
    return -1;
  }
  // The target's ports are switched off and the drop command is sent before SWO is enabled again
  // with the new speeds.
  if (GetProbeCalls().SWODisableTarget(0xFFFFFFFF) < 0) {
    LogWarnMsg("ZEZIDODUZA_SWO_DisableTarget: Kestrel API call failed");
    return -1;
  }
  if (GetProbeCalls().SWOControl(KESTREL_SWO_CMD_DROP, nullptr) < 0)
    return -1;
  // Zero asks for the clock that MeasureCoreSpeed stored last. If none was measured, the start is
  // refused.
  if (cpuHz == 0)
    cpuHz = CoreClockHz.load();
  if (cpuHz == 0) {
    SetErrorMsg(DEVICE_ERR_SWO, "SWO trace cannot be started: invalid core frequency");
    return -1;
  }
  // Zero asks for the first speed the probe lists as compatible with this clock.
  if (swoHz == 0) {
    U32 speeds[10] = {};
    if (GetCompatibleSWOSpeeds(cpuHz, 10, speeds) > 0)
      swoHz = speeds[0];
  }
  if (GetProbeCalls().SWOEnableTarget(cpuHz, swoHz, 0, portMask) < 0) {
    SetErrorMsg(DEVICE_ERR_SWO, "Kestrel API call failed");
    return -1;
  }
  // ReadSWOTrace depends on this flag, and StopSWOTrace does nothing to the target without it.
  SWOStarted.store(true);
  return 0;
}

int CDevice::StopSWOTrace(U32 portMask)
{
  const char* refusal = !Connected.load()       ? "not connected"
                        : ConnectionLost.load() ? "connection lost"
                        : !Caps[HW_CAP_SWO]              ? "SWO trace not supported"
                                                : nullptr;
  if (refusal) {
    SetErrorMsg(DEVICE_ERR_SWO, refusal);
    return -1;
  }
  if (TraceStarted.load()) {
    SetErrorMsg(DEVICE_ERR_SWO, kSWOConflict);
    return -1;
  }
  // Stopping twice is no error, unlike stopping the instruction trace twice.
  if (!SWOStarted.load()) {
    LogDebugMsg("StopSWOTrace: SWO trace not started");
    return 0;
  }
  // On failure SWOStarted stays set, so the stop can be tried again.
  if (GetProbeCalls().SWODisableTarget(portMask) < 0) {
    LogWarnMsg("ZEZIDODUZA_SWO_DisableTarget: Kestrel API call failed.");
    return -1;
  }
  SWOStarted.store(false);
  return 0;
}

int CDevice::ReadSWOTrace(U32 port, U32 numBytes, U8* data)
{
  if (!data) {
    LogWarnMsg("ReadSWOTrace: invaid data buffer");
    return -1;
  }
  if (numBytes == 0 || numBytes > kMaxSWORead) {
    LogWarnMsg("ReadSWOTrace: invalid read request size");
    return -1;
  }
  if (!Connected.load()) {
    LogDebugMsg("ReadSWOTrace: not connected.");
    return -1;
  }
  if (!Caps[HW_CAP_SWO]) {
    SetErrorMsg(DEVICE_ERR_SWO, "SWO trace not supported");
    return -1;
  }
  if (!SWOStarted.load()) {
    LogDebugMsg("ReadSWOTrace: SWO trace not started");
    return -1;
  }
  if (TraceStarted.load()) {
    SetErrorMsg(DEVICE_ERR_SWO, kSWOConflict);
    return -1;
  }
  int bytes = GetProbeCalls().SWOReadStimulus(static_cast<int>(port), data, numBytes);
  // An empty read and a probe error both return 0; -1 is left for the refusals above.
  if (bytes <= 0) {
    LogDebugMsg("ReadSWOTrace: 0 bytes read");
    return std::max(bytes, 0);
  }
  // The drop command gets the number of bytes just read, not the number asked for. StartSWOTrace
  // sends the same command without a count.
  U32 drop = static_cast<U32>(bytes);
  GetProbeCalls().SWOControl(KESTREL_SWO_CMD_DROP, &drop);
  return bytes;
}

// Fills items with the SWO speeds that fit the clock and returns how many. StartSWOTrace takes the
// first as its default speed.
int CDevice::GetCompatibleSWOSpeeds(U32 cpuHz, U32 numItems, U32* items)
{
  if (cpuHz == 0)
    cpuHz = CoreClockHz.load();
  if (!items || numItems == 0) {
    LogWarnMsg("GetCompatibleSWOFreqs: invalid input buffer");
    return -1;
  }
  if (!Connected.load()) {
    LogDebugMsg("GetCompatibleSWOFreqs: not connected");
    return -1;
  }
  if (!Caps[HW_CAP_SWO]) {
    LogDebugMsg("GetCompatibleSWOFreqs: SWO not supported");
    return -1;
  }
  // Without a known clock the probe is not asked, and the call ends in the warning below.
  const int n = cpuHz ? GetProbeCalls().SWOGetCompatibleSpeeds(cpuHz, 0, items, numItems) : 0;
  // Limited to numItems, so a caller looping up to the result stays inside its array.
  if (n > 0)
    return std::min<int>(n, static_cast<int>(numItems));
  LogWarnMsg("Could not find compatible SWO frequencies for CPU clock given.");
  return -1;
}

int CDevice::MeasureCoreSpeed()
{
  const U64 ram = DeviceInfo.RAMAddr;
  // All ones marks an unknown RAM address. An address of 0 passes this check but skips the
  // measurement below and ends as a failure.
  if (ram == ~0ull) {
    SetErrorMsg(DEVICE_ERR_SWO, "MeasureCoreSpeed: invalid RAM address");
    return -1;
  }
  if (!Connected.load()) {
    LogDebugMsg("MeasureCoreSpeed: not connected");
    return -1;
  }
  if (!IsTargetHalted()) {
    LogDebugMsg("MeasureCoreSpeed: not halted");
    return -1;
  }
  const int hz = ram != 0 ? GetProbeCalls().MeasureCPUSpeedEx(static_cast<U32>(ram), 1, 1) : 0;
  if (hz > 0) {
    LogDebugMsg(UTIL_sprintfStatic("Core speed measured at %d Hz", hz));
    // Kept for StartSWOTrace and GetCompatibleSWOSpeeds, which use it when called with a clock of
    // 0. A failed measurement leaves the earlier value in place.
    CoreClockHz.store(static_cast<U32>(hz));
    return hz;
  }
  SetErrorMsg(DEVICE_ERR_SWO, "could not determine core frequency");
  return -1;
}
