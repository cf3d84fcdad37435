// The data manager's pending requests: who waits for which bytes and
// registers, the reads scheduled for them, and the answers from the caches
// once the data have arrived.
#include "device/DeviceDataManager.h"

#include "core/PrefValues.h"
#include "device/CoreRegisters.h"
#include "device/DataCache.h"
#include "device/Device.h"
#include "device/Engine.h"
#include "device/RegCache.h"
#include "symbols/elf/ElfLocation.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int kMaxRuns = 5;
// The address and the byte count, 4 bytes each; the zone name follows.
constexpr int kMemHeaderSize = 8;
constexpr int kLocHeaderSize = 1 + static_cast<int>(sizeof(ELF_SYM_LOC));

// Each request keeps a serial number, so that answering, which calls
// listeners that may add or cancel requests, finds it again by identity.
struct PendingEntry {
  DATA_REQUEST request;
  // Taken from nextSerial, which only grows, so a removed request's number is not given to a later
  // one.
  U64 serial;
};

struct PendingList {
  std::vector<PendingEntry> entries;
  U64 nextSerial = 1;
};

// Reads made in the running zone for a caller that named none.
struct ZoneAlias {
  // Address and count are those of the scheduled job, which may be one run of a request or wider
  // than it, since the completion is matched by them.
  U32 address;
  U32 count;
  QByteArray targetZone;
  QByteArray callerZone;
};
// A read that does not complete leaves its alias behind; the limit keeps such leftovers from
// piling up.
constexpr size_t kMaxZoneAliases = 256;

std::vector<ZoneAlias>& ZoneAliases()
{
  return EngineState<std::vector<ZoneAlias>>();
}

PendingList& Pending()
{
  return EngineState<PendingList>();
}

// Sizes the cache stores and loads as one value; other sizes, 1 included, go byte by byte.
bool IsValueSize(U32 count)
{
  return count == 2 || count == 4 || count == 8;
}

// Null for the empty name: the access goes without a zone.
const char* ZoneOrNull(const QByteArray& zone)
{
  return zone.isEmpty() ? nullptr : zone.constData();
}

// Copied with memcpy because the offset may be unaligned: register indices start at offset 1. The
// caller checks that four bytes are there.
U32 ReadU32(const QByteArray& data, int offset)
{
  U32 value = 0;
  std::memcpy(&value, data.constData() + offset, sizeof value);
  return value;
}

void AppendU32(QByteArray* data, U32 value)
{
  data->append(reinterpret_cast<const char*>(&value), sizeof value);
}

// A request's register list, when its length matches its count.
bool RegsOf(const DATA_REQUEST& request, std::vector<U32>* indices)
{
  if (request.Data.isEmpty())
    return false;
  // The cast to U8 matters: a count of 200 is negative as a signed char and would become a huge
  // number.
  const U32 n = static_cast<U8>(request.Data[0]);
  // Two registers need exactly 4 * 2 + 1 = 9 bytes; any other length is rejected before an index
  // is read.
  if (static_cast<U32>(request.Data.size()) != 4 * n + 1)
    return false;
  indices->resize(n);
  for (U32 i = 0; i < n; ++i)
    (*indices)[i] = ReadU32(request.Data, 1 + 4 * static_cast<int>(i));
  return true;
}

bool LocOf(const DATA_REQUEST& request, U32* size, ELF_SYM_LOC* location, QByteArray* zone)
{
  if (request.Data.size() < kLocHeaderSize)
    return false;
  *size = static_cast<U8>(request.Data[0]);
  // The location travels as raw bytes, so ELF_SYM_LOC must stay trivially copyable.
  std::memcpy(location, request.Data.constData() + 1, sizeof(ELF_SYM_LOC));
  *zone = request.Data.mid(kLocHeaderSize);
  return true;
}

// Removes the waiting requests the predicate picks; their data goes back
// to "not read" only after the list is consistent again.
template <class Pred>
void DropPendingWhere(Pred pick)
{
  PendingList& list = Pending();
  std::vector<DATA_REQUEST> dropped;
  auto it = std::remove_if(list.entries.begin(), list.entries.end(), [&](const PendingEntry& e) {
    if (!pick(e.request))
      return false;
    // Copied while it is tested, because remove_if may then overwrite this entry with a later one.
    dropped.push_back(e.request);
    return true;
  });
  list.entries.erase(it, list.entries.end());
  for (const DATA_REQUEST& request : dropped)
    CDeviceDataManager::DropRequestData(request);
}

}  // namespace

// 0 or 1 after answering the listener (when given); 2 or 3 answer nothing.
U32 CDeviceDataManager::AnswerMemFromCache(U32 address, U32 count, const char* zone, CDeviceEventListener* listener)
{
  if (count == 0)
    return kStateFailed;
  // Only looks the zone up. An unknown zone holds no data, so the answer is "not read" and no
  // empty zone is created by asking.
  DATA_CACHE_ZONE* cache = DataCache_FindZone(zone);
  if (!cache)
    return kStateNotRead;
  std::vector<U8> data(count, 0);
  std::vector<U8> states(count, 0);
  U32 state;
  if (IsValueSize(count)) {
    state = DataCache_LoadValue(cache, address, count, data.data());
    // A value that failed shows it in every status byte, never as valid zeros.
    if (state == kStateFailed)
      std::fill(states.begin(), states.end(), kStateFailed);
  } else {
    state = DataCache_Read(cache, address, count, data.data(), states.data());
  }
  // A failed read is reported here as well, through the Done operation with failed status bytes;
  // OnDeviceReadMemFailed is not called. The listener gets local copies, so it may start reads
  // that change the cache.
  if (listener && state <= kStateFailed)
    listener->OnDeviceReadMemDone(address, count, zone, data.data(), states.data());
  return state;
}

U32 CDeviceDataManager::AnswerRegsFromCache(U32 count, const U32* indices, CDeviceEventListener* listener)
{
  if (count == 0 || !indices)
    return kStateFailed;
  U64* cachedValues = nullptr;
  U8* cachedStates = nullptr;
  const U32 state = RegCache_Read(count, indices, &cachedValues, &cachedStates);
  if (!listener || state > kStateFailed)
    return state;
  // Copies: the cache's answer arrays are reused by the next read.
  std::vector<U32> list(indices, indices + count);
  std::vector<U64> values(count, 0);
  // Starts as failed, so that without answer arrays from the cache the listener does not take the
  // zeros for valid values.
  std::vector<U8> states(count, kStateFailed);
  if (cachedValues && cachedStates) {
    std::copy(cachedValues, cachedValues + count, values.begin());
    std::copy(cachedStates, cachedStates + count, states.begin());
  }
  if (count == 1) {
    // A register that could not be read is reported as failed, not as its
    // stored 0.
    if (states[0] == kStateValid)
      listener->OnDeviceReadRegDone(list[0], values[0]);
    else
      listener->OnDeviceReadRegFailed(list[0]);
  } else {
    // With several registers one failure does not hide the rest: each has its own status.
    listener->OnDeviceReadRegsDone(count, list.data(), values.data(), states.data());
  }
  return state;
}

U32 CDeviceDataManager::AnswerCPRegFromCache(const char* name, CDeviceEventListener* listener)
{
  U64 value = 0;
  // Without a register cache no answer could be stored, so this fails at once instead of leaving a
  // request to wait.
  const U32 state = RegCache_IsSetUp() ? RegCache_FindCPReg(name, &value) : kStateFailed;
  if (!listener || state > kStateFailed)
    return state;
  if (state == kStateValid)
    listener->OnDeviceReadCPRegDone(name, value);
  else
    listener->OnDeviceReadCPRegFailed(name);
  return state;
}

// Null and empty zone names give the same data, so the two requests are equal, and ZoneOrNull
// turns both back into null. With a two-letter zone the data is 8 + 2 = 10 bytes long.
DATA_REQUEST CDeviceDataManager::MakeMemRequest(CDeviceEventListener* listener, U32 address, U32 count,
                                                const char* zone)
{
  DATA_REQUEST request;
  request.kind = REQ_MEM;
  request.Listener = listener;
  AppendU32(&request.Data, address);
  AppendU32(&request.Data, count);
  if (zone)
    request.Data.append(zone);
  return request;
}

DATA_REQUEST CDeviceDataManager::MakeRegsRequest(CDeviceEventListener* listener, U32 count, const U32* indices)
{
  DATA_REQUEST request;
  request.kind = REQ_REGS;
  request.Listener = listener;
  // The count is kept in one byte, so entries after the 255th are left out; callers have to refuse
  // longer lists.
  const U32 n = std::min<U32>(count, 255);
  request.Data.append(static_cast<char>(n));
  for (U32 i = 0; i < n; ++i)
    AppendU32(&request.Data, indices[i]);
  return request;
}

DATA_REQUEST
CDeviceDataManager::MakeCPRegRequest(CDeviceEventListener* listener, const char* name)
{
  DATA_REQUEST request;
  request.kind = REQ_CP_REG;
  request.Listener = listener;
  if (name)
    request.Data.append(name);
  return request;
}

// Requests are compared by these bytes, so two locations are equal only when their whole
// structures match byte for byte.
DATA_REQUEST CDeviceDataManager::MakeLocRequest(CDeviceEventListener* listener, U32 size, const ELF_SYM_LOC& location,
                                                const char* zone)
{
  DATA_REQUEST request;
  request.kind = REQ_LOC;
  request.Listener = listener;
  request.Data.append(static_cast<char>(std::min<U32>(size, 255)));
  request.Data.append(reinterpret_cast<const char*>(&location), sizeof location);
  if (zone)
    request.Data.append(zone);
  return request;
}

void CDeviceDataManager::AddPendingRequest(const DATA_REQUEST& request)
{
  PendingList& list = Pending();
  for (PendingEntry& entry : list.entries) {
    if (entry.request == request) {
      // Equality ignores Fresh, so the flag is merged: once an uncached read joins, the entry must
      // survive EmptyCaches. It keeps its serial number and place.
      entry.request.Fresh = entry.request.Fresh || request.Fresh;
      return;
    }
  }
  list.entries.push_back({request, list.nextSerial++});
}

QList<DATA_REQUEST> CDeviceDataManager::GetPendingRequests()
{
  QList<DATA_REQUEST> result;
  for (const PendingEntry& entry : Pending().entries)
    result.append(entry.request);
  return result;
}

// The result may point into storage, which therefore has to outlive every use of it. The caller's
// own pointer comes back unchanged, and RememberCallerZone relies on that.
const char* CDeviceDataManager::ResolveMemZone(const char* zone, QByteArray* storage)
{
  if (zone)
    return zone;
  CDevice* device = CDevice::Instance();
  if (device->Connected.load() && !device->Halted.load()) {
    const QString running = GetPrefText(VAR_MEM_ZONE_RUNNING);
    if (!running.isEmpty() && running != QLatin1String("Default")) {
      *storage = running.toLatin1();
      return storage->constData();
    }
  }
  return nullptr;
}

// Each round finds the next unread byte, extends it to a run and schedules that run. For 16 bytes
// at 0x1000 with 0x1004 to 0x1007 valid, round one reads 4 bytes at 0x1000, round two reads 8 at
// 0x1008, and the end is reached.
void CDeviceDataManager::RequestMemRead(U32 address, U32 count, const char* zone, U32 chunkSize, I8 width, U32 flags)
{
  if (count == 0 || U64(address) + count > 0x100000000ull)
    return;
  // The zone and its pages are created here, so that the first read in a
  // zone the cache does not know yet is made, and its bytes marked requested.
  DATA_CACHE_ZONE* cache = DataCache_GetOrAddZone(zone);
  if (!cache)
    return;
  DataCache_Read(cache, address, count, nullptr, nullptr);
  QByteArray zoneStorage;
  const char* targetZone = ResolveMemZone(zone, &zoneStorage);
  CDevice* device = CDevice::Instance();
  // Kept in 64 bits, because a range that reaches the top of memory ends at 0x100000000.
  const U64 end = U64(address) + count;
  U64 start = address;
  // If every second byte of 11 is valid, six single bytes are unread. Five get their own reads,
  // the limit is reached, and the whole range is read as well.
  for (int round = 0; round < kMaxRuns; ++round) {
    const I64 first = DataCache_FindState(cache, U32(start), U32(end - start), kStateNotRead);
    if (first == -1)
      return;
    if (first >= 0)
      start = U64(first);
    // The run ends at the first valid byte, else requested, else failed.
    U64 e = end;
    if (start + 1 < end) {
      // The order decides, not the distance. With 0x1000 to 0x1003 unread, 0x1004 to 0x1007
      // requested and 0x1008 valid, the valid byte is found first, so the run is 8 bytes and
      // requests the middle four again.
      for (U8 state : {kStateValid, kStateRequested, kStateFailed}) {
        const I64 found = DataCache_FindState(cache, U32(start + 1), U32(end - start - 1), state);
        if (found >= 0) {
          e = U64(found);
          break;
        }
      }
    }
    if (start < e) {
      const U64 n = e - start;
      // An unaligned run of value size is moved down to its boundary. Two bytes at 0x1001 start at
      // 0x1000, leaving an odd 3 bytes, so the end grows to 0x1004. Four bytes at 0x1002 become 6
      // at 0x1000. Only an odd end grows, so it cannot pass 0x100000000.
      if (IsValueSize(U32(n)) && start % n != 0) {
        start -= start % n;
        if ((e - start) % 2 != 0)
          ++e;
      }
      // Marked before the job is queued, so a later request for these bytes waits for this read.
      DataCache_InvalidateRange(cache, U32(start), U32(e - start), kStateRequested);
      RememberCallerZone(U32(start), U32(e - start), targetZone, zone);
      device->ReadMemAsync(U32(start), U32(e - start), chunkSize, static_cast<U8>(width), flags, targetZone);
    }
    start = e;
    // Greater is possible too, as the widening above can move the end past the range.
    if (start >= end)
      return;
  }
  // Too scattered: one read of the whole range.
  DataCache_InvalidateRange(cache, address, count, kStateRequested);
  RememberCallerZone(address, count, targetZone, zone);
  device->ReadMemAsync(address, count, chunkSize, static_cast<U8>(width), flags, targetZone);
}

void CDeviceDataManager::RememberCallerZone(U32 address, U32 count, const char* targetZone, const char* callerZone)
{
  // Comparing pointers is enough: ResolveMemZone returns the caller's pointer itself unless it put
  // the running zone in place of a null one.
  if (targetZone == callerZone)
    return;
  std::vector<ZoneAlias>& aliases = ZoneAliases();
  if (aliases.size() >= kMaxZoneAliases)
    aliases.erase(aliases.begin());
  // Both names are copied, since the target zone may lie in a buffer of the caller that is gone
  // when the read completes.
  aliases.push_back({address, count, QByteArray(targetZone), QByteArray(callerZone)});
}

// Takes the oldest match and removes it, so two equal reads in progress each find their own entry.
QByteArray CDeviceDataManager::TakeCallerZone(U32 address, U32 count, const char* targetZone)
{
  std::vector<ZoneAlias>& aliases = ZoneAliases();
  const QByteArray target(targetZone);
  for (auto it = aliases.begin(); it != aliases.end(); ++it) {
    if (it->address == address && it->count == count && it->targetZone == target) {
      const QByteArray caller = it->callerZone;
      aliases.erase(it);
      return caller;
    }
  }
  // No alias means the read was made in the caller's zone; a null zone gives an empty name.
  return target;
}

// The indices go into the list shared with the core module and the job is told only their number,
// so the list must be filled before ReadRegsAsync is called. Registers beyond its room stay "not
// read".
void CDeviceDataManager::RequestRegsRead(U32 count, const U32* indices)
{
  U32* list = Core::GetProbeIndexList();
  if (!indices || !list || !RegCache_IsSetUp())
    return;
  const U32 room = Core::GetRegArrayCount();
  const U32 capacity = RegCache_GetCapacity();
  U32 taken = 0;
  for (U32 i = 0; i < count && taken < room; ++i) {
    const U32 index = indices[i];
    // The capacity test comes first, so the cache is not asked for an index it does not have.
    if (index >= capacity || RegCache_Read(1, &index, nullptr, nullptr) != kStateNotRead)
      continue;
    list[taken++] = index;
    // This also removes duplicates: in the list 3, 3 the second entry is already requested and is
    // skipped.
    RegCache_Store(index, 0, kStateRequested);
  }
  if (taken > 0)
    CDevice::Instance()->ReadRegsAsync(taken);
}

// False leaves the request waiting. A request whose data is too short to decode gives false
// without calling the listener.
bool CDeviceDataManager::TryAnswerRequest(const DATA_REQUEST& request)
{
  switch (request.kind) {
  case REQ_MEM: {
    if (request.Data.size() < kMemHeaderSize)
      return false;
    const QByteArray zone = request.Data.mid(kMemHeaderSize);
    return AnswerMemFromCache(ReadU32(request.Data, 0), ReadU32(request.Data, 4), ZoneOrNull(zone), request.Listener) <=
           kStateFailed;
  }
  case REQ_REGS: {
    std::vector<U32> indices;
    if (!RegsOf(request, &indices))
      return false;
    return AnswerRegsFromCache(U32(indices.size()), indices.data(), request.Listener) <= kStateFailed;
  }
  case REQ_CP_REG: {
    const QByteArray name = request.Data;
    return AnswerCPRegFromCache(name.constData(), request.Listener) <= kStateFailed;
  }
  case REQ_LOC: {
    U32 size = 0;
    ELF_SYM_LOC location{};
    QByteArray zone;
    if (!LocOf(request, &size, &location, &zone))
      return false;
    // Nothing to read: the request counts as answered, so it leaves the list, but its listener is
    // not called.
    if (size == 0)
      return true;
    return ReadSymDataCached(&location, size, ZoneOrNull(zone), nullptr, request.Listener) <= kStateFailed;
  }
  default:
    return false;
  }
}

// Bytes left as requested would make the next reader wait for a read that may have been cancelled.
// If the read still completes, its data is stored all the same. Coprocessor requests have nothing
// to reset, as they are not marked when made.
void CDeviceDataManager::DropRequestData(const DATA_REQUEST& request)
{
  switch (request.kind) {
  case REQ_MEM:
    if (request.Data.size() >= kMemHeaderSize) {
      const QByteArray zone = request.Data.mid(kMemHeaderSize);
      DataCache_InvalidateRange(DataCache_GetOrAddZone(ZoneOrNull(zone)), ReadU32(request.Data, 0),
                                ReadU32(request.Data, 4), kStateNotRead);
    }
    break;
  case REQ_REGS: {
    std::vector<U32> indices;
    if (RegsOf(request, &indices)) {
      for (U32 index : indices)
        RegCache_Store(index, 0, kStateNotRead);
    }
    break;
  }
  case REQ_LOC: {
    U32 size = 0;
    ELF_SYM_LOC location{};
    QByteArray zone;
    if (LocOf(request, &size, &location, &zone))
      InvalidateCache(&location, size, ZoneOrNull(zone));
    break;
  }
  default:
    break;
  }
}

void CDeviceDataManager::ProcessPendingRequests(U32 kind)
{
  PendingList& list = Pending();
  // Answering calls listeners, which may change the vector and invalidate iterators, so entries
  // are looked up by serial each time.
  auto find = [&list](U64 serial) {
    return std::find_if(list.entries.begin(), list.entries.end(),
                        [serial](const PendingEntry& e) { return e.serial == serial; });
  };
  // Only the requests waiting now: one added while answering waits for the next
  // data.
  std::vector<U64> serials;
  for (const PendingEntry& entry : list.entries)
    serials.push_back(entry.serial);
  CDeviceEventListener* self = Instance();
  for (U64 serial : serials) {
    auto it = find(serial);
    if (it == list.entries.end())
      continue;
    // The data manager's own requests are dropped whatever their kind: ReadReg watches the cache
    // itself, and answering them would call this class's handlers, which process the pending
    // requests again.
    if (it->request.Listener == self) {
      list.entries.erase(it);
      continue;
    }
    if (it->request.kind != kind)
      continue;
    // A copy, because the listener may remove the entry while it is being answered.
    const DATA_REQUEST request = it->request;
    if (!TryAnswerRequest(request))
      continue;
    // Looked up again, since the listener may have cancelled the request during the call.
    it = find(serial);
    if (it != list.entries.end())
      list.entries.erase(it);
  }
}

void CDeviceDataManager::CancelPendingRequests()
{
  CDeviceEventListener* self = Instance();
  // Symbol location requests are of another kind and keep waiting, even when they need memory.
  DropPendingWhere([self](const DATA_REQUEST& r) { return r.kind == REQ_MEM && r.Listener != self; });
  CDevice::Instance()->CancelJobs(JT_READ_MEM, 4);
  // The aliases belong to the queued reads and go with them; an old one could otherwise match a
  // later read of the same range.
  ZoneAliases().clear();
}

// Covers all kinds. The pointer is only compared, not called through, so this works while the
// listener is being destroyed.
void CDeviceDataManager::CancelRequestsOf(CDeviceEventListener* listener)
{
  DropPendingWhere([listener](const DATA_REQUEST& r) { return r.Listener == listener; });
}

// Listeners of dropped requests are not told and have to ask again. An uncached read queued just
// before a halt keeps its request: the halt empties the caches, then the job stores its bytes and
// answers.
void CDeviceDataManager::EmptyCaches(bool dropRequests)
{
  DataCache_Clear();
  RegCache_Invalidate();
  if (dropRequests) {
    std::vector<PendingEntry>& entries = Pending().entries;
    entries.erase(std::remove_if(entries.begin(), entries.end(), [](const PendingEntry& e) { return !e.request.Fresh; }),
                  entries.end());
  }
}

void CDeviceDataManager::DropAllPendingRequests()
{
  // Fresh requests go too. No cached state is reset here, because the disconnect handler has
  // emptied both caches just before.
  Pending().entries.clear();
}
