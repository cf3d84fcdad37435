// Reading and writing the value of a symbol by its data location: at most
// 8 bytes in up to two pieces, each in memory, in a register or a constant.
// Reads go through the target data cache and the register cache while the
// target is halted, and to the target when the caches lack the value.
#include "device/DeviceDataManager.h"

#include "core/MessageOutput.h"
#include "core/PrefValues.h"
#include "device/CoreModule.h"
#include "device/CoreRegSets.h"
#include "device/DataCache.h"
#include "device/Device.h"
#include "device/RegCache.h"
#include "symbols/elf/ElfLocation.h"
#include "symbols/elf/ElfReloc.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// Buffers that assemble a value have this fixed length, so the entry points that copy a value in
// or out reject a larger size before using them.
constexpr U32 kMaxValueSize = 8;
// Stands for a register without a probe index; as the highest U32 it fails the capacity check in
// LoadCachedRegister.
constexpr U32 kNoProbeRegister = 0xFFFFFFFF;

// Selects the register source of cached reads: the call stack's top register set when true, the
// register cache when false. Target reads and writes ignore it.
std::atomic<bool> g_taskContextShown{false};

bool IsTargetMemoryKind(U32 kind)
{
  return kind == ELF_LOC_MEM || kind == ELF_LOC_MEM_OFFSET;
}

// 3 over 2 over 1 over 0.
U32 CombineStates(U32 a, U32 b)
{
  // The worst piece decides the whole: states 0 and 2 give 2, so one piece that is not read yet
  // keeps the value from counting as read.
  return std::max(a, b);
}

// The caller's location with a single piece sized to the request.
ELF_SYM_LOC SizedCopy(const ELF_SYM_LOC* location, U32 size)
{
  ELF_SYM_LOC copy = *location;
  // Only a single piece takes the requested size. Two pieces keep their own sizes, so a request of
  // 8 over pieces of 4 and 4 stays split that way.
  if (copy.count == 1)
    copy.pieces[0].size = size;
  return copy;
}

U32 ProbeIndexOf(U32 coreRegister)
{
  // Locations carry core register numbers, while the register cache and the device calls take
  // probe indices. Without a plugin or its mapping function there is no index to give.
  const CORE_PLUGIN_API* api = Core::GetPluginApi();
  return api && api->GetKestrelRegIndex ? api->GetKestrelRegIndex(coreRegister) : kNoProbeRegister;
}

bool IsHalted()
{
  return CDevice::Instance()->Halted.load();
}

// A constant location answered from its constant.
int AnswerConstLoc(const ELF_SYM_LOC* caller, const ELF_SYM_LOC& location, U32 size, U8* buffer,
                   CDeviceEventListener* listener)
{
  // Returning 1 means "not answered here", not an error: the caller goes on with its caches or the
  // target. Mixed locations go that way too, because the first piece alone is not their value.
  if (location.count == 0 || location.pieces[0].kind != ELF_LOC_CONST || ELF_IsMixedLoc(&location))
    return 1;
  U8 bytes[kMaxValueSize] = {};
  std::memcpy(bytes, &location.pieces[0].value, std::min(size, kMaxValueSize));
  if (buffer)
    std::memcpy(buffer, bytes, std::min(size, kMaxValueSize));
  // The listener gets the caller's own location rather than the resized copy, and a null zone
  // because no memory was read.
  if (listener)
    listener->OnDeviceReadLocDone(*caller, size, nullptr, bytes);
  return 0;
}

// A register piece from the call stack's top register set.
U32 LoadTaskRegister(U32 reg, U8* value)
{
  CORE_REG_SET* set = Core::GetRegSet(0, 0);
  Core::AllocRegSet(set);
  if (!set || !set->values || reg >= set->count)
    return kStateFailed;
  // The register number indexes this set directly, without the ProbeIndexOf mapping that the
  // register cache needs.
  std::memcpy(value, &set->values[reg], std::min<U32>(set->valueSize, kMaxValueSize));
  // There is no "not read" result here, so a register missing from the set ends a cached read as
  // failed instead of leading to a target read.
  return set->status[reg] == 0 ? kStateValid : kStateFailed;
}

U32 LoadCachedRegister(U32 reg, U8* value)
{
  const U32 probe = ProbeIndexOf(reg);
  // A missing cache or an unmapped register counts as failed, which is final: ReadSymData does not
  // go on to the target for it.
  if (!RegCache_IsSetUp() || probe >= RegCache_GetCapacity())
    return kStateFailed;
  U64* values = nullptr;
  U8* states = nullptr;
  RegCache_Read(1, &probe, &values, &states);
  const U32 state = states ? states[0] : kStateFailed;
  // In the other states the bytes stay zero, and the state alone tells the caller that no value is
  // there yet.
  if ((state == kStateValid || state == kStateFailed) && values)
    std::memcpy(value, &values[0], kMaxValueSize);
  return state;
}

U32 ReadSymDataFromCache(const ELF_SYM_LOC& location, U32 size, const char* zone, U8* out)
{
  if (location.count == 0)
    return 1;
  // Each piece by its own kind: a value split between a register and memory
  // reads both halves.
  const bool direct = ELF_IsLocDirect(&location);
  U32 combined = kStateValid;
  U32 used = 0;
  for (U32 i = 0; i < location.count && i < 2; ++i) {
    const ELF_LOC_PIECE& piece = location.pieces[i];
    // Keeps the load and the copy below within the 8-byte piece buffer.
    if (piece.size > kMaxValueSize) {
      LogWarning("CDeviceDataManager::_ReadSymDataFromCache: data location pieces of size > 8 bytes are not supported.");
      return 1;
    }
    U8 value[kMaxValueSize] = {};
    U32 state = kStateFailed;
    if (direct && IsTargetMemoryKind(piece.kind)) {
      state = DataCache_LoadValue(DataCache_FindZone(zone), piece.address, piece.size, value);
    } else if (direct && ELF_IsRegisterLocKind(piece.kind)) {
      state = g_taskContextShown.load() ? LoadTaskRegister(piece.reg, value) : LoadCachedRegister(piece.reg, value);
    } else {
      LogWarning("CDeviceDataManager::_ReadSymDataFromCache: data location piece could not be evaluated.");
      return 1;
    }
    // A piece without a final state takes no room in the output. If the first of two 4-byte pieces
    // is outstanding, the second lands at offset 0, so the output is meaningful only when the
    // combined state is 0 or 1.
    if (state == kStateValid || state == kStateFailed) {
      // The subtraction cannot wrap, because the used count grows only after this check. With size
      // 8 and pieces of 4 and 8, the second finds 4 bytes left and the read fails.
      if (size - used < piece.size) {
        LogWarning("CDeviceDataManager::_ReadSymDataFromCache: output buffer has not enough space.");
        return 1;
      }
      std::memcpy(out + used, value, piece.size);
      used += piece.size;
    }
    combined = CombineStates(combined, state);
  }
  return combined;
}

U32 ReadSymPiece(const ELF_LOC_PIECE& piece, U32 size, const char* zone, U8* out)
{
  // These two register numbers are markers that name no readable register, so they must not reach
  // ProbeIndexOf.
  if (ELF_IsRegisterLocKind(piece.kind) && (piece.reg == ELF_REG_UNDEFINED || piece.reg == ELF_REG_SAME_VALUE))
    return 1;
  // Relies on the numeric order of the location kinds. What passes and is neither constant nor
  // memory is read as a register by the default case.
  if (piece.kind < ELF_LOC_CONST || piece.kind > ELF_LOC_REG_OFFSET)
    return 1;
  std::memset(out, 0, size);
  const U32 width = std::min(size, kMaxValueSize);
  switch (piece.kind) {
  case ELF_LOC_CONST:
    std::memcpy(out, &piece.value, width);
    return 0;
  case ELF_LOC_MEM:
  case ELF_LOC_MEM_OFFSET: {
    QByteArray zoneName;
    U8 states[kMaxValueSize] = {};
    const char* targetZone = CDeviceDataManager::ResolveMemZone(zone, &zoneName);
    // A failed read may have filled part of the output, so it is zeroed again before the failure
    // is returned.
    if (CDevice::Instance()->ReadMemDirect(piece.address, targetZone, width, out, states) != 0) {
      std::memset(out, 0, size);
      return 1;
    }
    return 0;
  }
  default: {
    U64 value = 0;
    if (CDevice::Instance()->ReadReg(ProbeIndexOf(piece.reg), &value) != 0)
      return 1;
    std::memcpy(out, &value, width);
    return 0;
  }
  }
}

U32 ReadSymDataFromTarget(const ELF_SYM_LOC& location, U32 size, const char* zone, U8* out)
{
  if (location.count == 0)
    return 1;
  // A single piece is read with the full request size, and an empty request counts as failed.
  if (location.count == 1)
    return size == 0 ? 1 : ReadSymPiece(location.pieces[0], size, zone, out);
  U32 combined = 0;
  U32 used = 0;
  for (U32 i = 0; i < location.count && i < 2; ++i) {
    const ELF_LOC_PIECE& piece = location.pieces[i];
    // An empty piece makes the whole result failed, yet the loop goes on so that the other piece
    // is still read.
    if (piece.size == 0) {
      combined = CombineStates(combined, 1);
      continue;
    }
    // A piece is read through an 8-byte value; a larger share is zero-filled.
    U8 value[kMaxValueSize] = {};
    const U32 result = ReadSymPiece(piece, std::min(piece.size, kMaxValueSize), zone, value);
    // A failed piece contributes zeros and keeps its place, so the next piece still lands at its
    // proper offset while the combined result reports the failure.
    if (result != 0)
      std::memset(value, 0, sizeof value);
    if (size - used < piece.size) {
      LogWarning("CDeviceDataManager::_ReadSymDataFromTarget: not all data bytes were read successfully.");
      return 1;
    }
    std::memset(out + used, 0, piece.size);
    std::memcpy(out + used, value, std::min(piece.size, kMaxValueSize));
    used += piece.size;
    combined = CombineStates(combined, result);
  }
  return combined;
}

// The result covers the whole location: when one of two pieces failed, both are marked failed in
// the caches, even if the other was read.
void UpdateCache(U32 result, const ELF_SYM_LOC& location, U32 size, const char* zone, const U8* data)
{
  if (!ELF_IsLocDirect(&location)) {
    LogWarning("CDeviceDataManager::_UpdateCache: not all data location parts have been evaluated");
    return;
  }
  U32 offset = 0;
  for (U32 i = 0; i < location.count && i < 2; ++i) {
    const ELF_LOC_PIECE& piece = location.pieces[i];
    const bool memory = IsTargetMemoryKind(piece.kind);
    if (!memory && !ELF_IsRegisterLocKind(piece.kind))
      continue;
    if (size - offset < piece.size) {
      LogWarning("CDeviceDataManager::UpdateCache: input data buffer is too small");
      return;
    }
    if (memory) {
      DATA_CACHE_ZONE* cache = DataCache_GetOrAddZone(zone);
      // A failure is recorded as a state of its own, distinct from "not read", so a later cached
      // read can report it without asking the target again.
      if (result != 0)
        DataCache_InvalidateRange(cache, piece.address, piece.size, kStateFailed);
      else if (piece.size == 2 || piece.size == 4 || piece.size == 8)
        DataCache_StoreValue(cache, piece.address, piece.size, data + offset);
      else
        DataCache_StoreByName(zone, piece.address, piece.size, data + offset, nullptr);
    } else {
      U64 value = 0;
      std::memcpy(&value, data + offset, std::min(piece.size, kMaxValueSize));
      RegCache_Store(ProbeIndexOf(piece.reg), result == 0 ? value : 0, result == 0 ? kStateValid : kStateFailed);
    }
    offset += piece.size;
  }
}

// Sets the pieces to "not read", so that the next cached read does not take an old value for the
// current one.
void InvalidateLocation(const ELF_SYM_LOC& location, const char* zone)
{
  if (!ELF_IsLocDirect(&location)) {
    LogWarning("CDeviceDataManager::_InvalidateCache: not all data location parts have been evaluated");
    return;
  }
  for (U32 i = 0; i < location.count && i < 2; ++i) {
    const ELF_LOC_PIECE& piece = location.pieces[i];
    if (IsTargetMemoryKind(piece.kind))
      DataCache_InvalidateRange(DataCache_GetOrAddZone(zone), piece.address, piece.size, kStateNotRead);
    else if (ELF_IsRegisterLocKind(piece.kind))
      RegCache_Store(ProbeIndexOf(piece.reg), 0, kStateNotRead);
  }
}

// Schedules the write of one piece: 0, or -1 when it cannot be written or its
// job was refused.
int WritePiece(const ELF_LOC_PIECE& piece, const char* zone, const U8* data)
{
  CDevice* device = CDevice::Instance();
  if (IsTargetMemoryKind(piece.kind)) {
    QByteArray zoneName;
    const U8 width = static_cast<U8>(GetPrefValue(VAR_ACCESS_WIDTH));
    // Success means only that the job was queued; the write itself happens later and its outcome
    // is not known here.
    return device->WriteMemAsync(piece.address, piece.size, data, 0, width, MEM_FLAG_DOWNLOAD,
                                 CDeviceDataManager::ResolveMemZone(zone, &zoneName)) == kJobFailed
             ? -1
             : 0;
  }
  if (ELF_IsRegisterLocKind(piece.kind)) {
    U64 value = 0;
    // The value starts as zero, so a piece shorter than the register clears the upper bits: on a
    // little-endian host the bytes 34 12 are written as 0x1234.
    std::memcpy(&value, data, std::min(piece.size, kMaxValueSize));
    return device->WriteRegAsync(ProbeIndexOf(piece.reg), value) == kJobFailed ? -1 : 0;
  }
  return -1;
}

// Reads from the target and fills the caches: 0 or 1.
int ReadAndCache(const ELF_SYM_LOC& location, U32 size, const char* zone, U8* buffer)
{
  U8 value[kMaxValueSize] = {};
  const U32 result = ReadSymDataFromTarget(location, size, zone, value);
  UpdateCache(result, location, size, zone, value);
  // The buffer is filled on failure as well, with zeros for what could not be read, so callers
  // must go by the return value.
  if (buffer)
    std::memcpy(buffer, value, size);
  return result == 0 ? 0 : 1;
}

}  // namespace

void CDeviceDataManager::SetTaskContextShown(bool shown)
{
  g_taskContextShown.store(shown);
}

bool CDeviceDataManager::IsTaskContextShown()
{
  return g_taskContextShown.load();
}

// Returns 0 for a valid value and 1 for a failed one; 2 and 3 mean that the caches have no answer
// yet.
U32 CDeviceDataManager::ReadSymDataCached(const ELF_SYM_LOC* location, U32 size, const char* zone, U8* out,
                                          CDeviceEventListener* listener)
{
  if (!location || size > kMaxValueSize)
    return 1;
  const ELF_SYM_LOC sized = SizedCopy(location, size);
  if (AnswerConstLoc(location, sized, size, out, listener) == 0)
    return 0;
  U8 value[kMaxValueSize] = {};
  const U32 result = ReadSymDataFromCache(sized, size, zone, value);
  // Neither the output nor the listener is touched here, which leaves the caller free to get the
  // value from the target and answer later.
  if (result == 2 || result == 3)
    return result;
  // One failed piece voids the value: the bytes of a valid piece are dropped too.
  if (result != 0)
    std::memset(value, 0, sizeof value);
  if (out)
    std::memcpy(out, value, size);
  // A read that failed is reported as failed, never as a value of zeros.
  if (listener && result == 0)
    listener->OnDeviceReadLocDone(*location, size, zone, value);
  else if (listener)
    listener->OnDeviceReadLocFailed(*location, size, zone);
  return result;
}

int CDeviceDataManager::WriteSymDataAsync(const ELF_SYM_LOC* location, U32 size, const char* zone, const U8* data)
{
  if (size > kMaxValueSize || !location)
    return -1;
  const ELF_SYM_LOC sized = SizedCopy(location, size);
  if (!ELF_IsLocDirect(&sized)) {
    LogWarning("CDeviceDataManager::WriteSymDataAsync: not all data location parts have been evaluated");
    return -1;
  }
  // Tested before the data pointer, so an empty write to an empty location succeeds even with null
  // data.
  if (sized.count == 0)
    return size > 0 ? -1 : 0;
  if (!data)
    return -1;
  U32 offset = 0;
  for (U32 i = 0; i < sized.count && i < 2; ++i) {
    const ELF_LOC_PIECE& piece = sized.pieces[i];
    if (size - offset < piece.size) {
      LogWarning("CDeviceDataManager::WriteSymDataAsync: input buffer has insufficient byte size");
      return -1;
    }
    // Pieces scheduled before a failing one stay scheduled.
    if (WritePiece(piece, zone, data + offset) != 0)
      return -1;
    offset += piece.size;
  }
  // The pieces must cover the request exactly. Pieces of 4 and 2 with size 8 end at offset 6 and
  // return -1, although both writes are already scheduled.
  return offset == size ? 0 : -1;
}

void CDeviceDataManager::InvalidateCache(const ELF_SYM_LOC* location, U32 size, const char* zone)
{
  if (location)
    InvalidateLocation(SizedCopy(location, size), zone);
}

int CDeviceDataManager::ReadSymData(const ELF_SYM_LOC* location, U32 size, const char* zone, U8* buffer)
{
  if (size > kMaxValueSize)
    return -1;
  if (!location)
    return 1;
  const ELF_SYM_LOC sized = SizedCopy(location, size);
  // While halted, a valid or failed cache state is final. States 2 and 3 fall through to the
  // direct read at the end, which also fills the caches.
  if (IsHalted()) {
    const U32 cached = ReadSymDataCached(location, size, zone, buffer, nullptr);
    if (cached == 0 || cached == 1)
      return static_cast<int>(cached);
  } else if (!ELF_IsLocDirect(&sized)) {
    return 1;
  } else if (ELF_IsMemoryLoc(&sized)) {
    // Memory can change while the target runs, so the cached range is dropped before it is read
    // anew.
    InvalidateLocation(sized, zone);
  } else if (!ELF_IsRegisterLoc(&sized)) {
    return 1;
  }
  return ReadAndCache(sized, size, zone, buffer);
}

int CDeviceDataManager::ReadUncachedSymDataAsync(const ELF_SYM_LOC* location, U32 size, const char* zone)
{
  if (!location)
    return -1;
  const ELF_SYM_LOC sized = SizedCopy(location, size);
  if (!ELF_IsLocDirect(&sized)) {
    LogWarning("CDeviceDataManager::ReadUncachedSymDataAsync: not all data location parts have been evaluated");
    return -1;
  }
  const I8 width = static_cast<I8>(GetPrefValue(VAR_ACCESS_WIDTH));
  // Register pieces are collected to go out as one request after the loop, whereas each memory
  // piece is requested at once and stays requested if a later piece is refused.
  U32 registers[2] = {};
  U32 registerCount = 0;
  for (U32 i = 0; i < sized.count && i < 2; ++i) {
    const ELF_LOC_PIECE& piece = sized.pieces[i];
    if (IsTargetMemoryKind(piece.kind)) {
      RequestMemRead(piece.address, piece.size, zone, 0, width, 0);
    } else if (ELF_IsRegisterLocKind(piece.kind)) {
      registers[registerCount++] = ProbeIndexOf(piece.reg);
    } else {
      LogWarning("CDeviceDataManager::ReadUncachedSymDataAsync: unsupported data piece encountered");
      return -1;
    }
  }
  if (registerCount > 0 && registerCount <= Core::GetStaticInfo().regCount)
    RequestRegsRead(registerCount, registers);
  return 0;
}

// Returns 2 when the answer will come later through the pending request, 1 when the request is
// refused, and 0 when nothing is left to wait for.
int CDeviceDataManager::ReadSymDataAsync(CDeviceEventListener* listener, const ELF_SYM_LOC* location, U32 size,
                                         const char* zone)
{
  if (size >= 9 || !listener || !location)
    return 1;
  const ELF_SYM_LOC sized = SizedCopy(location, size);
  if (AnswerConstLoc(location, sized, size, nullptr, listener) == 0)
    return 0;
  // The request keeps the caller's location: its answer names it.
  const DATA_REQUEST request = MakeLocRequest(listener, size, *location, zone);
  if (IsHalted()) {
    const U32 cached = ReadSymDataCached(location, size, zone, nullptr, listener);
    // The listener was passed along and has already been told of the value or the failure, so a
    // failed read also returns 0 here.
    if (cached <= 1)
      return 0;
    // State 2 needs no second read; state 3 falls through and starts one.
    if (cached == 2) {
      // Its read is under way: wait for it.
      AddPendingRequest(request);
      return 2;
    }
  } else if (!ELF_IsLocDirect(&sized)) {
    return 1;
  } else if (!ELF_IsMemoryLoc(&sized)) {
    return 0;
  }
  InvalidateLocation(sized, zone);
  // Registered before the read is requested, so that an answer arriving quickly already finds its
  // listener.
  AddPendingRequest(request);
  ReadUncachedSymDataAsync(location, size, zone);
  return 2;
}
