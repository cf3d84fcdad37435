// The QMX terminal channel: a text channel to the running program through a
// control block in target memory that the probe serves in the background.
// The engine tells the probe where the block is (or where to search for
// it), starts and stops the channel, and reads and writes buffer 0.
#include "core/PrefValues.h"
#include "core/Util.h"
#include "device/Device.h"
#include "device/DeviceJobLayouts.h"
#include "device/ProbeCalls.h"

#include <cstring>

namespace {

// Drives a text channel between the host and the running target through the probe. StartQMX first
// sends the configured search ranges and block address as text commands, then starts the channel
// and sets QMXStarted. ReadQMX and WriteQMX refuse to work while that flag is clear, and StopQMX
// clears it. The async pair only schedules jobs for channel 0. The range list in Config is shared
// state: AddQMXSearchRange extends it under two locks, and StartQMX sends what it holds.
constexpr U32 kQMXAnswerSize = 513;
constexpr size_t kMaxCommandLength = 1023;
constexpr U32 kQMXReadSize = 200000;
constexpr U32 kQMXStart = 0;
constexpr U32 kQMXStop = 1;

}  // namespace

// Builds one command from all ranges that fit: {0x20000000, 0x1000} and {0x10000000, 0x400} give
// "SetQMXSearchRanges 0x20000000 0x1000, 0x10000000 0x400". leftOut may be null; otherwise it
// receives the number of ranges dropped.
QByteArray FormatQMXSearchRanges(const DEV_CONFIG& config, U32* leftOut)
{
  const U32 count = std::min(config.Params[DEV_CONFIG_QMX_RANGE_COUNT], kMaxQMXSearchRanges);
  QByteArray command = "SetQMXSearchRanges";
  U32 skipped = 0;
  bool first = true;
  for (U32 i = 0; i < count; ++i) {
    const QMX_SEARCH_RANGE& range = config.QMXSearchRanges[i];
    const QByteArray item = QByteArray(first ? " " : ", ") + "0x" + QByteArray::number(range.Addr, 16).toUpper() +
                            " 0x" + QByteArray::number(range.Size, 16).toUpper();
    // A range cut in the middle of a number would name another range.
    if (static_cast<size_t>(command.size() + item.size()) > kMaxCommandLength) {
      // Only this range is dropped: a later one with fewer digits may still fit. The flag first
      // stays set until a range is appended, so the list never begins with a comma.
      ++skipped;
      continue;
    }
    command += item;
    first = false;
  }
  if (leftOut)
    *leftOut = skipped;
  return command;
}

int CDevice::ExecQMXCommand(const char* command)
{
  char answer[kQMXAnswerSize];
  if (ExecKestrelCmd(command, sizeof answer, answer, true) == 0)
    return 0;
  LogWarnMsg(UTIL_sprintfStatic("Kestrel API call failed: %s", answer));
  return -1;
}

int CDevice::InitQMXCtrlBlockAddr()
{
  const U32 address = LoadParam(Config, DEV_CONFIG_QMX_ADDR);
  // All ones means that no address is configured: nothing is sent, and that counts as success.
  if (address == 0xFFFFFFFF)
    return 0;
  return ExecQMXCommand(UTIL_sprintfStatic("%s 0x%x", "SetQMXAddr", address));
}

// Takes m_deviceLock before m_infoLock; code that needs both must keep this order or risk a
// deadlock. A full list returns -1 and stays unchanged, and duplicates are not looked for.
int CDevice::AddQMXSearchRange(U32 address, U32 size)
{
  std::lock_guard<std::recursive_mutex> lock(m_deviceLock);
  std::lock_guard<std::mutex> guard(m_infoLock);
  const U32 count = LoadParam(Config, DEV_CONFIG_QMX_RANGE_COUNT);
  if (count >= kMaxQMXSearchRanges)
    return -1;
  // The entry is filled before the count is raised to cover it.
  Config.QMXSearchRanges[count] = QMX_SEARCH_RANGE{address, size};
  StoreParam(Config, DEV_CONFIG_QMX_RANGE_COUNT, count + 1);
  return 0;
}

int CDevice::InitQMXSearchRanges()
{
  if (LoadParam(Config, DEV_CONFIG_QMX_RANGE_COUNT) == 0)
    return 0;
  U32 leftOut = 0;
  const QByteArray command = FormatQMXSearchRanges(GetConfig(), &leftOut);
  if (leftOut > 0)
    LogWarnMsg(UTIL_sprintfStatic("QMX search ranges: %u ranges left out, the command would exceed %u characters",
                                  leftOut, static_cast<U32>(kMaxCommandLength)));
  return ExecQMXCommand(command.constData());
}

int CDevice::StartQMX()
{
  if (!Connected.load()) {
    LogDebugMsg("StartQMX: Not connected");
    return -1;
  }
  // Both go out before the start command, so that the probe knows where to look. Their results are
  // not used: a rejected command is logged and the start still goes ahead.
  InitQMXSearchRanges();
  InitQMXCtrlBlockAddr();
  LogDebugMsg("Starting QMX");
  if (GetProbeCalls().QMXControl(kQMXStart, nullptr) == 0) {
    QMXStarted.store(true);
    return 0;
  }
  LogWarnMsg(UTIL_sprintfStatic("StartQMX: KESTREL API call failed: %s", ""));
  return -1;
}

int CDevice::StopQMX()
{
  if (!Connected.load()) {
    LogDebugMsg("StopQMX: Not connected");
    return -1;
  }
  if (!QMXStarted.load()) {
    LogDebugMsg("StopQMX: QMX not started");
    return 0;
  }
  LogDebugMsg("Stopping QMX");
  const int result = GetProbeCalls().QMXControl(kQMXStop, nullptr);
  // Cleared whatever the probe answered, so reads and writes are refused from here on and a second
  // StopQMX just returns 0.
  QMXStarted.store(false);
  if (result != 0)
    LogWarnMsg("StopQMX: KESTREL API call failed");
  return 0;
}

// Returns the number of bytes read, where 0 is a valid result, or -1 for bad arguments, a refusal
// or a probe failure.
int CDevice::ReadQMX(U32 bufferIndex, U32 size, U8* data)
{
  if (!data) {
    LogWarnMsg("ReadQMX: invalid data buffer");
    return -1;
  }
  if (size == 0) {
    LogWarnMsg(UTIL_sprintfStatic("ReadQMX: invalid transfer size: %d bytes", static_cast<int>(size)));
    return -1;
  }
  const char* refusal = nullptr;
  if (GetPrefValue(VAR_QMX_ENABLED) == 0)
    refusal = "ReadQMX: not enabled";
  else if (!QMXStarted.load())
    refusal = "ReadQMX: not started";
  else if (!Connected.load())
    refusal = "ReadQMX: not connected";
  else if (!IsBMAAvailable())
    refusal = "ReadQMX: target does not support background memory access";
  if (refusal) {
    LogDebugMsg(refusal);
    return -1;
  }
  const int read = GetProbeCalls().QMXRead(bufferIndex, reinterpret_cast<char*>(data), size);
  if (read < 0) {
    LogWarnMsg("ReadQMX: KESTREL API call failed");
    return -1;
  }
  return read;
}

// Returns the count reported by the probe. Bad arguments, a refusal and a probe failure give 0;
// only a lack of background memory access gives -1, so that check stands apart from the refusal
// chain.
int CDevice::WriteQMX(U32 bufferIndex, U32 size, const U8* data)
{
  if (!data) {
    LogWarnMsg("WriteQMX: invalid data buffer");
    return 0;
  }
  if (size == 0) {
    LogWarnMsg("WriteQMX: invalid transfer size");
    return 0;
  }
  const char* refusal = nullptr;
  if (!Connected.load())
    refusal = "WriteQMX: Not connected";
  else if (GetPrefValue(VAR_QMX_ENABLED) == 0)
    refusal = "WriteQMX: not enabled";
  else if (!QMXStarted.load())
    refusal = "WriteQMX: not started";
  if (refusal) {
    LogDebugMsg(refusal);
    return 0;
  }
  if (!IsBMAAvailable()) {
    LogDebugMsg("WriteQMX: target does not support background memory access");
    return -1;
  }
  const int written = GetProbeCalls().QMXWrite(bufferIndex, reinterpret_cast<const char*>(data), size);
  if (written < 0) {
    LogWarnMsg("WriteQMX: KESTREL API call failed");
    return 0;
  }
  return written;
}

U32 CDevice::ReadQMXAsync()
{
  JobFields<JT_READ_QMX> fields;
  fields.channel = 0;
  fields.size = kQMXReadSize;
  return ScheduleJobFields(*this, fields);
}

U32 CDevice::WriteQMXAsync(U32 size, const U8* data)
{
  if (!data || size == 0)
    return kJobFailed;
  JobFields<JT_WRITE_QMX> fields;
  fields.channel = 0;
  fields.size = size;
  fields.data = const_cast<U8*>(data);  // only read: packing copies it
  return ScheduleJobFields(*this, fields);
}
