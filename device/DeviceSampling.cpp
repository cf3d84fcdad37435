// High-speed sampling of memory blocks and the power trace on the device
// thread, and the probe's target power supply.
#include "core/ErrorTable.h"
#include "core/Util.h"
#include "device/Device.h"
#include "device/ProbeCalls.h"
#include "probe/include/Kestrel.h"

#include <algorithm>
#include <vector>

namespace {

// Runs two kinds of sampling through the probe's call table, blocks of target memory and the power
// trace, and switches the target's supply with text commands. Each kind has an atomic active flag
// that a successful start sets, reads require, and a stop clears once it has called the probe. The
// connection flag is checked before any sampling call is made. Starting a power trace first
// queries the probe's capabilities, then configures, then starts. Starts and stops report failure
// as a negative value, while the reads report it as 0.
constexpr U32 kMaxHSSBlocks = 511;
constexpr U32 kPowerCommandErrorSize = 256;

bool ReadPowerCaps(KESTREL_POWERTRACE_CAPS* caps)
{
  *caps = KESTREL_POWERTRACE_CAPS{};
  // Set after the clear above, which would otherwise wipe it.
  caps->SizeOfStruct = sizeof *caps;
  return GetProbeCalls().PowerTraceControl(KESTREL_POWERTRACE_CMD_GET_CAPS, nullptr, caps) == 0;
}

// A frequency as the power messages show it: whole kHz or MHz, else Hz.
QByteArray FrequencyText(I64 hz)
{
  // StartPowerTrace passes the requested frequency through a signed 32-bit cast, so a request
  // above 0x7FFFFFFF arrives here negative and shows as empty text.
  if (hz < 0)
    return QByteArray();
  // Only exact multiples are shortened, so no digits are lost: 48000 gives "48 kHz" and 2000000
  // gives "2 MHz", but 1500 stays "1500 Hz" and 1500000 stays "1500000 Hz".
  if (hz >= 1000 && hz <= 999999 && hz % 1000 == 0)
    return QByteArray::number(static_cast<qlonglong>(hz / 1000)) + " kHz";
  if (hz >= 1000000 && hz % 1000000 == 0)
    return QByteArray::number(static_cast<qlonglong>(hz / 1000000)) + " MHz";
  return QByteArray::number(static_cast<qlonglong>(hz)) + " Hz";
}

}  // namespace

bool CDevice::IsPowerTraceHighRes()
{
  KESTREL_POWERTRACE_CAPS caps;
  // A failed capability query counts as no high resolution, so the trace falls back to the normal
  // mode.
  return ReadPowerCaps(&caps) && (caps.Flags & KESTREL_POWERTRACE_HIGH_RES);
}

bool CDevice::ArePowerChannelsSupported(U32 channelMask)
{
  KESTREL_POWERTRACE_CAPS caps;
  // Every requested bit must be present: with supported mask 0x7, a request of 0x5 passes and 0x9
  // fails because bit 3 is missing. A mask of 0 passes whenever the query succeeds.
  return ReadPowerCaps(&caps) && (caps.ChannelMask & channelMask) == channelMask;
}

int CDevice::StartHSS(U32 count, void* pairs, U32 interval, U32 flags)
{
  if (!pairs || count == 0 || count > kMaxHSSBlocks) {
    LogWarnMsg("StartHSS: invalid address range input");
    return -1;
  }
  if (!Connected.load()) {
    LogDebugMsg("StartHSS: not connected");
    return -1;
  }
  // The caller's buffer must hold 2 * count words, a start and an end address for each block.
  const U32* ranges = static_cast<const U32*>(pairs);
  std::vector<KESTREL_HSS_MEM_BLOCK> blocks(count);
  // The end address is exclusive: the pair 0x20000000, 0x20000010 becomes a block of 0x10 bytes at
  // 0x20000000.
  for (U32 i = 0; i < count; ++i)
    blocks[i] = KESTREL_HSS_MEM_BLOCK{ranges[2 * i], ranges[2 * i + 1] - ranges[2 * i], {0, 0}};
  LogDebugMsg("Starting HSS");
  // The job carries the period as an unsigned word: a negative one is 0.
  const int period = std::max(static_cast<int>(interval), 0);
  const int r = GetProbeCalls().HSSStart(blocks.data(), static_cast<int>(count), period, static_cast<int>(flags));
  // Only 0 counts as started; any other result, even a positive one, leaves the flag alone and
  // returns -1.
  if (r == 0) {
    HSSActive.store(true);
    return 0;
  }
  const char* reason = r == -2   ? "Failed to allocate memory for one or more buffers on the debug probe side"
                       : r == -3 ? "Too many memory blocks specified"
                       : r == -4 ? "Target hardware does not support high speed sampling"
                                 : "Unspecified error";
  LogWarnMsg(UTIL_sprintfStatic("StartHSS: %s", reason));
  return -1;
}

int CDevice::StopHSS()
{
  if (!Connected.load()) {
    LogDebugMsg("StopHSS: Not connected");
    return -1;
  }
  if (!HSSActive.load()) {
    LogDebugMsg("StopHSS: hss data capture not active");
    return -1;
  }
  LogDebugMsg("Stopping HSS");
  const int r = GetProbeCalls().HSSStop();
  // Cleared before the result is checked, so capture counts as ended even when the probe reports
  // an error; a second StopHSS then returns -1 without calling the probe.
  HSSActive.store(false);
  if (r < 0) {
    LogWarnMsg("StopHSS: KESTREL API call failed");
    return -1;
  }
  return 0;
}

int CDevice::ReadHSS(U32 size, U8* data)
{
  if (!data) {
    LogWarnMsg("ReadHSS: invalid data buffer");
    return 0;
  }
  if (size == 0) {
    LogWarnMsg(UTIL_sprintfStatic("ReadHSS: invalid transfer size: %d bytes", static_cast<int>(size)));
    return 0;
  }
  if (!HSSActive.load()) {
    LogDebugMsg("ReadHSS: not started");
    return 0;
  }
  if (!Connected.load()) {
    LogDebugMsg("ReadHSS: not connected");
    return 0;
  }
  const int r = GetProbeCalls().HSSRead(data, size);
  if (r < 0) {
    LogWarnMsg("ReadHSS: KESTREL API call failed");
    // Errors become 0, so a caller cannot tell a failed read from one that returned no data except
    // by the log.
    return 0;
  }
  return r;
}

int CDevice::StartPowerTrace(U32 channelMask, U32 frequency, U32 refSelect, U32 enableCond)
{
  if (!Connected.load()) {
    LogDebugMsg("StartPowerTrace: not connected");
    return -1;
  }
  if (!ArePowerChannelsSupported(channelMask)) {
    LogErrorMsg("StartPowerTrace: not all of the selected channels are supported.");
    return -1;
  }
  // Queried once and kept, so the setup flag and the unit stored below agree.
  const bool highRes = IsPowerTraceHighRes();
  KESTREL_POWERTRACE_SETUP setup{};
  setup.SizeOfStruct = sizeof setup;
  setup.ChannelMask = channelMask;
  setup.SampleFreq = frequency;
  setup.RefSelect = refSelect;
  setup.EnableCond = enableCond;
  setup.Flags = highRes ? KESTREL_POWERTRACE_HIGH_RES : 0;
  const int chosen = GetProbeCalls().PowerTraceControl(KESTREL_POWERTRACE_CMD_SETUP, &setup, nullptr);
  if (chosen < 0) {
    LogErrorMsg(UTIL_sprintfStatic("StartPowerTrace: configuration returned error code %d", chosen));
    return -1;
  }
  // The probe may choose another frequency. That is logged but does not stop the start: for a
  // request of 100000 answered with 50000, the message shows "100 kHz" and "50 kHz", and the
  // caller gets 50000 back.
  if (static_cast<U32>(chosen) != frequency) {
    char text[512];
    const QByteArray requested = FrequencyText(static_cast<I32>(frequency));
    const QByteArray selected = FrequencyText(chosen);
    LogErrorMsg(ERR_FormatWithHint(79, text, sizeof text, requested.constData(), selected.constData()));
  }
  // Stored before the start command, so the unit already matches the configured resolution when
  // sampling begins. It stays changed if the start fails.
  PowerUnit.store(highRes ? 1000000 : 1000);
  LogDebugMsg("Starting Power Trace");
  const int r = GetProbeCalls().PowerTraceControl(KESTREL_POWERTRACE_CMD_START, nullptr, nullptr);
  if (r < 0) {
    char text[512];
    LogErrorMsg(
      UTIL_sprintfStatic("StartPowerTrace: %s", ERR_FormatWithHint(80, text, sizeof text, r)));
    // The probe's own error code is passed on here, unlike the -1 of the earlier failures, so
    // callers must test for any negative value.
    return r;
  }
  PowerTraceActive.store(true);
  return chosen;
}

int CDevice::StopPowerTrace()
{
  if (!Connected.load()) {
    LogDebugMsg("StopPowerTrace: Not connected");
    return -1;
  }
  if (!PowerTraceActive.load()) {
    LogDebugMsg("StopPowerTrace: power tracing not active");
    return -1;
  }
  LogDebugMsg("Stopping Power Trace");
  const int r = GetProbeCalls().PowerTraceControl(KESTREL_POWERTRACE_CMD_STOP, nullptr, nullptr);
  // As with StopHSS, the trace counts as ended whatever the probe answered.
  PowerTraceActive.store(false);
  if (r < 0) {
    LogWarnMsg("StopPowerTrace: KESTREL API call failed");
    return -1;
  }
  return 0;
}

int CDevice::FlushPowerTrace()
{
  if (!Connected.load()) {
    LogDebugMsg("FlushPowerTrace: Not connected");
    return -1;
  }
  LogDebugMsg("Flushing Kestrel's power trace buffer");
  // Needs only a connection: unlike stopping and reading, a flush is sent even when no trace is
  // active.
  if (GetProbeCalls().PowerTraceControl(KESTREL_POWERTRACE_CMD_FLUSH, nullptr, nullptr) < 0) {
    LogWarnMsg("FlushPowerTrace: KESTREL API call failed");
    return -1;
  }
  return 0;
}

int CDevice::ReadPowerTrace(U32 count, U64* samples)
{
  if (!samples) {
    LogWarnMsg("ReadPowerTrace: invalid data buffer");
    return 0;
  }
  if (count == 0) {
    LogWarnMsg(UTIL_sprintfStatic("ReadPowerTrace: invalid transfer size: %d samples", static_cast<int>(count)));
    return 0;
  }
  if (!PowerTraceActive.load()) {
    LogDebugMsg("ReadPowerTrace: not started");
    return 0;
  }
  if (!Connected.load()) {
    LogDebugMsg("ReadPowerTrace: not connected");
    return 0;
  }
  const int r = GetProbeCalls().PowerTraceRead(samples, count);
  if (r < 0) {
    LogWarnMsg("ReadPowerTrace: KESTREL API call failed");
    return 0;
  }
  return r;
}

// True when the probe took the command: its error text stayed empty.
bool CDevice::TurnOnTargetPower()
{
  char answer[kPowerCommandErrorSize];
  return ExecKestrelCmd("SupplyPower=1", sizeof answer, answer, true) == 0;
}

bool CDevice::TurnOffTargetPower()
{
  char answer[kPowerCommandErrorSize];
  // Judged by the command's result alone; the supply itself is not measured.
  return ExecKestrelCmd("SupplyPower=0", sizeof answer, answer, true) == 0;
}
