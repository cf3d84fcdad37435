// Direct reads of target memory on the caller's thread, for the symbol
// values, the call-stack unwinder, the scripts and the plug-in's host
// callbacks. The caller makes sure that the target is halted or background
// memory access is available.
#include "device/Device.h"

#include "core/PrefValues.h"
#include "core/Util.h"
#include "device/ProbeCalls.h"

#include <vector>

namespace {

// A direct read without a status buffer of the caller reads at most this much.
constexpr U32 kMaxDirectRead = 5000;

}  // namespace

int CDevice::ReadByte(U32 address, U8* value)
{
  if (!value)
    return -1;
  *value = 0xEE;
  if (!Connected.load() || static_cast<U32>(address + 1) == 0xFFFFFFFF)
    return -1;
  if (address == 0xFFFFFFFF) {
    LogWarnMsg(UTIL_sprintfStatic("Attempting to read byte at invalid address %x", address));
    return -1;
  }
  U8 status = 1;
  if (GetProbeCalls().ReadMemU8(address, 1, value, &status) < 0 || status != 0) {
    LogWarnMsg("ReadByte: Kestrel API call failed");
    return -1;
  }
  return 0;
}

int CDevice::ReadHalfWord(U32 address, U16* value)
{
  if (!value)
    return -1;
  *value = 0xEEEE;
  if (!Connected.load()) {
    LogDebugMsg("ReadHalfWord: not connected");
    return -1;
  }
  if (static_cast<U32>(address + 2) == 0xFFFFFFFF) {
    LogWarnMsg("ReadHalfWord: Outside address range");
    return -1;
  }
  if (address % 2 != 0) {
    LogWarnMsg(UTIL_sprintfStatic("Attempting to read half word unaligned at %x", address));
    return -1;
  }
  U8 status = 1;
  if (GetProbeCalls().ReadMemU16(address, 1, value, &status) < 0 || status != 0) {
    LogWarnMsg("ReadHalfWord: Kestrel API call failed");
    return -1;
  }
  return 0;
}

int CDevice::ReadWord(U32 address, U32* value)
{
  if (!value)
    return -1;
  *value = 0xEEEEEEEE;
  if (!Connected.load()) {
    LogDebugMsg("ReadWord: Not connected");
    return -1;
  }
  if (static_cast<U32>(address + 4) == 0xFFFFFFFF) {
    LogWarnMsg("ReadWord: Outside address range");
    return -1;
  }
  if (address % 4 != 0) {
    LogWarnMsg(UTIL_sprintfStatic("Attempting to read word unaligned at %x", address));
    return -1;
  }
  U8 status = 1;
  if (GetProbeCalls().ReadMemU32(address, 1, value, &status) < 0 || status != 0) {
    LogWarnMsg("ReadWord: Kestrel API call failed");
    return -1;
  }
  return 0;
}

int CDevice::ReadInt(U32 address, U8 size, U32* value)
{
  if (!value)
    return -1;
  *value = 0;
  switch (size) {
  case 1: {
    U8 byte = 0;
    const int result = ReadByte(address, &byte);
    *value = byte;
    return result;
  }
  case 2: {
    U16 halfWord = 0;
    const int result = ReadHalfWord(address, &halfWord);
    *value = halfWord;
    return result;
  }
  case 4:
    return ReadWord(address, value);
  default:
    return -1;
  }
}

int CDevice::ReadMemDirect(U32 address, const char* zone, U32 size, U8* data, U8* states)
{
  // A status buffer of the call's own: callers on different threads never
  // share one.
  std::vector<U8> ownStates;
  if (!states) {
    if (size > kMaxDirectRead)
      return -1;
    ownStates.resize(size);
    states = ownStates.data();
  }
  const I8 accessWidth = static_cast<I8>(GetPrefValue(VAR_ACCESS_WIDTH));
  const int read = ReadMem(address, size, 0, accessWidth, 0, zone, data, states);
  return read == static_cast<int>(size) && size > 0 ? 0 : -1;
}
