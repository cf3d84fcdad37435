// Core and coprocessor registers, read and written through the core
// plug-in with the probe's register indices, and the symbol data locations
// read as registers or memory words.
#include "device/Device.h"

#include "core/PrefValues.h"
#include "device/CoreModule.h"
#include "device/ProbeCalls.h"
#include "symbols/elf/ElfLocation.h"

#include <cstring>

namespace {

// Reads and writes target registers through the function table of the core plug-in, once
// connection, halt state and arguments have been checked. Table functions are tested for null
// before they are called. PC values from ReadReg and ReadRegs are lowered to the instruction
// alignment. ReadLocs builds on ReadReg and ReadMem to turn symbol locations into 64-bit values,
// with kNotRead for those that fail.
constexpr U32 kNoRegister = 0xFFFFFFFF;
// A 64-bit register can hold this value too, so where there is a states array, the state decides.
constexpr U64 kNotRead = ~0ull;

const CORE_PLUGIN_API* Api()
{
  return Core::GetPluginApi();
}

U32 ProbePcIndex()
{
  const CORE_PLUGIN_API* api = Api();
  return api && api->GetKestrelRegIndex ? api->GetKestrelRegIndex(Core::GetStaticInfo().pcIndex) : kNoRegister;
}

// A PC value lowered to the core's instruction alignment.
U64 AlignPc(U64 value)
{
  // With an alignment of 2, 0x08000101 becomes 0x08000100. Values from 0xFFFFFFFF up stay as they
  // are, and an alignment of 0 or 1 returns early, which also avoids a modulo by zero.
  const U32 alignment = Core::GetStaticInfo().instAlignment;
  if (value >= 0xFFFFFFFFull || alignment < 2)
    return value;
  return value - value % alignment;
}

}  // namespace

int CDevice::ReadReg(U32 index, U64* value)
{
  if (!value)
    return -1;
  *value = 0;
  if (!Connected.load()) {
    LogDebugMsg("ReadReg: not connected");
    return -1;
  }
  if (!IsTargetHalted()) {
    LogDebugMsg("ReadReg: not halted");
    return -1;
  }
  if (index == kNoRegister) {
    LogDebugMsg("ReadReg: invalid register index");
    return -1;
  }
  const CORE_PLUGIN_API* api = Api();
  if (!api || !api->ReadReg || api->ReadReg(index, 8, value) != 0) {
    LogWarnMsg("ReadReg: KESTREL API call failed");
    return -1;
  }
  // If the PC has no probe index, this compares with kNoRegister, which index cannot equal after
  // the check above.
  if (index == ProbePcIndex())
    *value = AlignPc(*value);
  return 0;
}

int CDevice::ReadRegs(U32 count, const U32* indices, U64* values, U8* states)
{
  if (count == 0 || !indices || !values || !states)
    return -1;
  if (!Connected.load()) {
    LogDebugMsg("ReadRegs: not connected");
    return -1;
  }
  for (U32 i = 0; i < count; ++i) {
    if (indices[i] == kNoRegister) {
      LogWarnMsg("ReadRegs: Invalid register index");
      return -1;
    }
  }
  // Asks the probe itself: IsTargetHalted can answer false without asking if the last query was
  // under 51 ms ago, and it does not tell an error from a running target.
  const int halted = GetProbeCalls().IsHalted();
  if (halted < 0) {
    LogWarnMsg("ReadRegs: invalid halt status");
    return -1;
  }
  if (halted == 0) {
    LogDebugMsg("ReadRegs: not halted");
    return -1;
  }
  // Preset as not read, so a register whose state the plug-in leaves untouched ends with state 1
  // and kNotRead below.
  std::memset(states, 0xFF, count);
  std::memset(values, 0, count * sizeof(U64));
  const CORE_PLUGIN_API* api = Api();
  if (!api || !api->ReadRegs || api->ReadRegs(count, indices, count * 8, values, states) != 0) {
    LogWarnMsg("ReadRegs: KESTREL API call failed");
    return -1;
  }
  const U32 pcIndex = ProbePcIndex();
  for (U32 i = 0; i < count; ++i) {
    if (states[i] != 0) {
      states[i] = 1;
      values[i] = kNotRead;
    } else if (indices[i] == pcIndex) {
      values[i] = AlignPc(values[i]);
    }
  }
  return 0;
}

int CDevice::WriteReg(U32 index, U64 value)
{
  if (!Connected.load()) {
    LogDebugMsg("WriteReg: Not connected");
    return -1;
  }
  if (!IsTargetHalted()) {
    LogDebugMsg("WriteReg: Not halted");
    return -1;
  }
  if (index == kNoRegister) {
    LogDebugMsg("WriteReg: invalid register index");
    return -1;
  }
  const CORE_PLUGIN_API* api = Api();
  if (!api || !api->WriteReg || api->WriteReg(index, 8, &value) != 0) {
    LogWarnMsg("WriteReg: KESTREL API call failed");
    return -1;
  }
  return 0;
}

int CDevice::ReadCPReg(const char* name, U64* value)
{
  if (!value)
    return -1;
  if (!name) {
    LogWarnMsg("ReadCPReg: invalid register identifier");
    return -1;
  }
  if (!Connected.load()) {
    LogDebugMsg("ReadCPReg: not connected");
    return -1;
  }
  if (!IsTargetHalted()) {
    LogDebugMsg("ReadCPReg: not halted");
    return -1;
  }
  const CORE_PLUGIN_API* api = Api();
  // A plug-in without this function gives 0 and success, while a failed call gives kNotRead and
  // -1. The refusals above leave *value as it was.
  if (!api || !api->ReadCPReg) {
    *value = 0;
    return 0;
  }
  if (api->ReadCPReg(name, 8, value) != 0) {
    *value = kNotRead;
    LogWarnMsg("ReadCPReg: KESTREL API call failed");
    return -1;
  }
  return 0;
}

int CDevice::WriteCPReg(const char* name, U64 value)
{
  if (!name)
    return -1;
  if (!Connected.load()) {
    LogDebugMsg("WriteCPReg: not connected");
    return -1;
  }
  if (!IsTargetHalted()) {
    LogDebugMsg("WriteCPReg: not halted");
    return -1;
  }
  const CORE_PLUGIN_API* api = Api();
  // Here too a missing function counts as success, with nothing written.
  if (!api || !api->WriteCPReg)
    return 0;
  if (api->WriteCPReg(name, 8, &value) != 0) {
    LogWarnMsg("WriteCPReg: KESTREL API call failed");
    return -1;
  }
  return 0;
}

// Returns how many locations were read, from 0 to count, or -1 for bad arguments. One failure does
// not stop the rest, and states may be null.
int CDevice::ReadLocs(U32 count, ELF_SYM_LOC* locations, U64* values, U8* states)
{
  if (count == 0 || !locations || !values)
    return -1;
  const CORE_PLUGIN_API* api = Api();
  const I8 accessWidth = static_cast<I8>(GetPrefValue(VAR_ACCESS_WIDTH));
  int read = 0;
  for (U32 i = 0; i < count; ++i) {
    // Only the first piece is used; a kind that is neither register nor memory leaves ok false.
    const ELF_LOC_PIECE& piece = locations[i].pieces[0];
    U64 value = 0;
    bool ok = false;
    if (piece.kind == ELF_LOC_REG || piece.kind == ELF_LOC_REG_OFFSET) {
      const U32 index = api && api->GetKestrelRegIndex ? api->GetKestrelRegIndex(piece.reg) : kNoRegister;
      ok = ReadReg(index, &value) == 0;
    } else if (ELF_IsMemoryLocKind(piece.kind)) {
      U8 bytes[4] = {};
      U8 byteStates[4];
      // A short read counts as a failure. The four bytes are taken in host order and
      // zero-extended: on a little-endian host, 78 56 34 12 gives 0x12345678.
      ok = ReadMem(piece.address, 4, 0, accessWidth, 0, nullptr, bytes, byteStates) == 4;
      U32 word = 0;
      std::memcpy(&word, bytes, 4);
      value = word;
    }
    values[i] = ok ? value : kNotRead;
    if (states)
      states[i] = ok ? 0 : 1;
    read += ok ? 1 : 0;
  }
  return read;
}
