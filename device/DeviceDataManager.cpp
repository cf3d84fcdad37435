/*
 * Reads and writes target memory and registers for the rest of the program and fills the two
 * caches from device events. A read first tries the cache; on a miss it leaves a pending request
 * and schedules a job, and the matching completion handler below stores the data and then has the
 * waiting requests of that kind answered from the cache. So handlers store first and answer
 * second, and a listener sees what the cache holds, not the raw event. The blocking reads differ:
 * ReadMem goes past the cache, while ReadReg delivers device events itself until its register has
 * arrived. State changes such as a halt, step, reset or write empty both caches.
 */
#include "device/DeviceDataManager.h"

#include "core/MessageOutput.h"
#include "core/PrefValues.h"
#include "device/CoreModule.h"
#include "device/CoreRegisters.h"
#include "device/DataCache.h"
#include "device/Device.h"
#include "device/DeviceEvents.h"
#include "device/DeviceJob.h"
#include "device/DeviceJobLayouts.h"
#include "device/Engine.h"
#include "device/RegCache.h"

#include <QThread>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

constexpr U32 kMaxSyncRead = 5000;
constexpr int kRegWaitMs = 150;
// Bounds one delivery pass, so a steady flow of events cannot keep the wait loop from reaching its
// clock check.
constexpr int kEventsPerPass = 10;

bool IsHalted()
{
  return CDevice::Instance()->Halted.load();
}

bool IsConnected()
{
  return CDevice::Instance()->Connected.load();
}

bool IsConnectedAndHalted()
{
  return IsConnected() && IsHalted();
}

QVector<U32>& RegisterList()
{
  return EngineState<QVector<U32>>();
}

// The array handed back belongs to the cache, so the value is copied out at once. When the cache
// gives no array, value keeps what the caller put there, which is why callers start it at 0.
U32 RegState(U32 index, U64* value)
{
  U64* values = nullptr;
  U8* states = nullptr;
  const U32 state = RegCache_Read(1, &index, &values, &states);
  if (value && values)
    *value = values[0];
  return state;
}

// Delivers device events until the register has arrived (true) or 150 ms
// have passed (false, with a warning).
bool WaitForRegData(U32 index)
{
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    // Tested anew in each round, because a dispatched event may fill, empty or resize the cache. A
    // cache that is gone or too small also ends the wait with true, so callers must look at the
    // state again and not take true as "valid".
    if (!RegCache_IsSetUp() || index >= RegCache_GetCapacity() || RegState(index, nullptr) <= kStateFailed)
      return true;
    for (int i = 0; i < kEventsPerPass; ++i) {
      DEVICE_EVENT event{};
      PopDeviceEvent(&event);
      // Kind 0 means that no event was waiting.
      if (event.Kind == 0)
        break;
      DispatchDeviceEvent(&event);
    }
    // Checked after a delivery pass, so an answer that is already queued is taken even when little
    // time is left.
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(kRegWaitMs)) {
      LogWarning(QString("Timeout while waiting for register data arrival. "
                         "KestrelRegIdx = %1")
                     .arg(index));
      return false;
    }
    QThread::yieldCurrentThread();
  }
}

// The plugin and this entry of its table are both optional; without them the result is 0xFFFFFFFF,
// meaning no index.
U32 ProbeIndexOfCoreReg(U32 coreRegister)
{
  const CORE_PLUGIN_API* api = Core::GetPluginApi();
  return api && api->GetKestrelRegIndex ? api->GetKestrelRegIndex(coreRegister) : 0xFFFFFFFF;
}

}  // namespace

CDeviceDataManager* CDeviceDataManager::Instance()
{
  return &EngineState<CDeviceDataManager>();
}

CDeviceDataManager::CDeviceDataManager() = default;

// Null indices leave an empty list, and ReadRegCached then refuses any count.
void CDeviceDataManager::SetRegisterList(const U32* indices, U32 count)
{
  QVector<U32>& list = RegisterList();
  list.clear();
  if (indices)
    list = QVector<U32>(indices, indices + count);
}

QVector<U32> CDeviceDataManager::GetRegisterList()
{
  return RegisterList();
}

int CDeviceDataManager::ReadMemAsync(CDeviceEventListener* listener, U32 address, U32 count, const char* zone,
                                     U32 chunkSize, I8 width, U32 flags)
{
  // The sum is made in 64 bits because it would wrap in 32: 0xFFFFFFF0 plus 0x10 gives 0x100000000
  // and is accepted, plus 0x11 is refused.
  if (count == 0 || !listener || U64(address) + count > 0x100000000ull)
    return 1;
  DATA_REQUEST request = MakeMemRequest(listener, address, count, zone);
  request.Fresh = (flags & kReadMemUncached) != 0;
  if (IsHalted() && !(flags & kReadMemUncached)) {
    // A failed state also counts as answered: the listener has been called with failed status
    // bytes, so 0 does not promise good data.
    const U32 state = AnswerMemFromCache(address, count, zone, listener);
    if (state <= kStateFailed)
      return 0;
    // These bytes already have a read under way. Its completion answers this request too, so no
    // second job is made.
    if (state == kStateRequested) {
      AddPendingRequest(request);
      return 2;
    }
  } else {
    // A running target may have changed the bytes, and an uncached read must not use them.
    // RequestMemRead schedules only bytes marked "not read", so without this step cached bytes
    // would be skipped.
    DataCache_InvalidateRange(DataCache_GetOrAddZone(zone), address, count, kStateNotRead);
  }
  // Registered before the read is scheduled, so the completion finds someone to answer.
  AddPendingRequest(request);
  RequestMemRead(address, count, zone, chunkSize, width, flags);
  return 2;
}

int CDeviceDataManager::ReadRegCached(CDeviceEventListener* listener, U32 count)
{
  if (!IsHalted())
    return 1;
  // A copy, because the listener called below may set a new register list.
  const QVector<U32> list = RegisterList();
  // A request holds at most 255 registers.
  if (count == 0 || count > 255 || count > static_cast<U32>(list.size()))
    return 1;
  const U32 state = AnswerRegsFromCache(count, list.constData(), listener);
  // States 0 and 1 serve directly as the result: answered with valid registers, or with a failed
  // one.
  if (state <= kStateFailed)
    return static_cast<int>(state);
  AddPendingRequest(MakeRegsRequest(listener, count, list.constData()));
  if (state == kStateNotRead && count <= Core::GetRegArrayCount())
    RequestRegsRead(count, list.constData());
  return 2;
}

int CDeviceDataManager::ReadCPReg(CDeviceEventListener* listener, const char* name)
{
  if (!IsHalted() || !name)
    return 1;
  const U32 state = AnswerCPRegFromCache(name, listener);
  if (state <= kStateFailed)
    return static_cast<int>(state);
  AddPendingRequest(MakeCPRegRequest(listener, name));
  if (state == kStateNotRead)
    CDevice::Instance()->ReadCPRegAsync(name);
  return 2;
}

int CDeviceDataManager::ReadMem(U32 address, U32 count, U8* buffer)
{
  if (!buffer || count == 0 || count > kMaxSyncRead)
    return 1;
  // The caller's own status buffer: reads may run on several threads.
  std::vector<U8> states(count, 0);
  QByteArray zoneStorage;
  // zoneStorage must live until the call returns, since the resolved zone may point into it.
  const int read = CDevice::Instance()->ReadMem(address, count, 0, static_cast<I8>(GetPrefValue(VAR_ACCESS_WIDTH)), 0,
                                                ResolveMemZone(nullptr, &zoneStorage), buffer, states.data());
  // A partial read is a failure: 3 bytes of 4 give 1.
  return read == static_cast<int>(count) ? 0 : 1;
}

// Device events are dispatched while this waits, so other listeners can run, and change state,
// before it returns. Callers must not rely on anything such a listener may alter.
int CDeviceDataManager::ReadReg(CDeviceEventListener* listener, U32 index, U64* value)
{
  if (!value || !IsHalted() || !RegCache_IsSetUp() || index >= RegCache_GetCapacity())
    return 1;
  U64 cached = 0;
  U32 state = RegState(index, &cached);
  if (state <= kStateFailed) {
    *value = cached;
    // A failed register gives 1, yet value has been set to what the cache stored.
    return static_cast<int>(state);
  }
  // A register that is already requested skips this block and only waits for the read under way.
  if (state == kStateNotRead) {
    AddPendingRequest(MakeRegsRequest(listener, 1, &index));
    // Marked before the job is scheduled, so that another read of the register made meanwhile
    // waits instead of scheduling again.
    RegCache_Store(index, 0, kStateRequested);
    JobFields<JT_READ_REG> fields;
    fields.index = index;
    if (ScheduleJobFields(*CDevice::Instance(), fields) != 0) {
      // The job was refused. Left as requested, the register would make each later read wait for
      // data that cannot come.
      RegCache_Store(index, 0, kStateNotRead);
      return 1;
    }
  }
  WaitForRegData(index);
  // The result of the wait is not needed: after a timeout the state is still 2 (requested), which
  // gives 1 and leaves value untouched.
  state = RegState(index, &cached);
  if (state > kStateFailed)
    return 1;
  *value = cached;
  return state == kStateValid ? 0 : 1;
}

// The cache is not updated here; the write access event empties it later.
U32 CDeviceDataManager::WriteReg(U32 index, U64 value)
{
  return CDevice::Instance()->WriteRegAsync(index, value);
}

U32 CDeviceDataManager::WriteMemAsync(U32 address, U32 count, const U8* data, U32 chunkSize, I8 width, U32 flags,
                                      const char* zone)
{
  QByteArray zoneStorage;
  return CDevice::Instance()->WriteMemAsync(address, count, data, chunkSize, static_cast<U8>(width), flags,
                                            ResolveMemZone(zone, &zoneStorage));
}

U32 CDeviceDataManager::WriteMemMultipleAsync(U32 rangeCount, const U32* ranges, U32 byteCount, const U8* data,
                                              U32 chunkSize, I8 width, U32 flags, const char* zone)
{
  QByteArray zoneStorage;
  return CDevice::Instance()->WriteMemMultipleAsync(rangeCount, ranges, byteCount, data, chunkSize,
                                                    static_cast<U8>(width), flags, ResolveMemZone(zone, &zoneStorage));
}

// ---- Listener operations ----

void CDeviceDataManager::OnDeviceReadRegDone(U32 index, U64 value)
{
  // A value that arrives after the target has resumed is out of date and is not stored. Requests
  // are still processed below.
  if (IsConnectedAndHalted())
    RegCache_Store(index, value, kStateValid);
  ProcessPendingRequests(REQ_REGS);
  // Symbol locations can have register pieces, so a register may complete them as well.
  ProcessPendingRequests(REQ_LOC);
}

void CDeviceDataManager::OnDeviceReadRegFailed(U32 index)
{
  if (IsConnectedAndHalted()) {
    U64 value = 0;
    RegState(index, &value);
    // Only the state changes; the stored value is kept. A register marked requested was stored as
    // 0, so it becomes 0 with state failed.
    RegCache_Store(index, value, kStateFailed);
  }
  ProcessPendingRequests(REQ_REGS);
  ProcessPendingRequests(REQ_LOC);
}

void CDeviceDataManager::OnDeviceReadRegsDone(U32 count, U32* indices, U64* values, U8* states)
{
  if (IsConnectedAndHalted() && indices && values) {
    for (U32 i = 0; i < count; ++i) {
      // Status 0 means read, and no status array means all were read. With states 0, 1, 0 the
      // first and third registers become valid and the second fails with its old value.
      if (states && states[i] != 0) {
        U64 old = 0;
        RegState(indices[i], &old);
        RegCache_Store(indices[i], old, kStateFailed);
      } else {
        RegCache_Store(indices[i], values[i], kStateValid);
      }
    }
  }
  ProcessPendingRequests(REQ_REGS);
  ProcessPendingRequests(REQ_LOC);
}

void CDeviceDataManager::OnDeviceReadRegsFailed(U32 count, U32* indices)
{
  if (IsConnectedAndHalted() && indices) {
    for (U32 i = 0; i < count; ++i) {
      U64 old = 0;
      RegState(indices[i], &old);
      RegCache_Store(indices[i], old, kStateFailed);
    }
  }
  ProcessPendingRequests(REQ_REGS);
  ProcessPendingRequests(REQ_LOC);
}

void CDeviceDataManager::OnDeviceReadCPRegDone(const char* name, U64 value)
{
  if (IsConnectedAndHalted() && name)
    RegCache_AddCPReg(name, value);
  ProcessPendingRequests(REQ_CP_REG);
}

void CDeviceDataManager::OnDeviceReadCPRegFailed(const char* /*name*/)
{
  ProcessPendingRequests(REQ_CP_REG);
}

void CDeviceDataManager::OnDeviceReadMemDone(U32 address, U32 count, const char* zone, U8* data, U8* states)
{
  // Unlike registers, memory is stored while the target runs too, since running reads are answered
  // through the cache. ReadMemAsync marks such bytes "not read" before the next read.
  if (IsConnected() && data && count > 0) {
    // The event names the zone the job used, but waiting requests look under the zone their caller
    // named.
    const QByteArray callerZone = TakeCallerZone(address, count, zone);
    const char* cacheZone = callerZone.isEmpty() ? nullptr : callerZone.constData();
    // A value is stored as valid only when every byte of it was read.
    const bool allValid = !states || std::all_of(states, states + count, [](U8 s) { return s == 0; });
    // Sizes 2, 4 and 8 are stored as one value, the way AnswerMemFromCache loads them. Four bytes
    // with states 0, 0, 1, 0 go byte by byte instead, which keeps the failure of the third.
    if ((count == 2 || count == 4 || count == 8) && allValid)
      DataCache_StoreValue(DataCache_GetOrAddZone(cacheZone), address, count, data);
    else
      DataCache_StoreByName(cacheZone, address, count, data, states);
  }
  ProcessPendingRequests(REQ_MEM);
  ProcessPendingRequests(REQ_LOC);
}

void CDeviceDataManager::OnDeviceReadMemFailed(U32 address, U32 count, const char* zone)
{
  if (IsConnected()) {
    LogWarning(QString("Target memory readout of %1 bytes @ 0x%2 failed.").arg(count).arg(address, 0, 16));
    const QByteArray callerZone = TakeCallerZone(address, count, zone);
    const char* cacheZone = callerZone.isEmpty() ? nullptr : callerZone.constData();
    DATA_CACHE_ZONE* cache = DataCache_GetOrAddZone(cacheZone);
    // Reading into null buffers creates the pages, so that the failed state below has bytes to
    // mark.
    DataCache_Read(cache, address, count, nullptr, nullptr);
    // Failed is a final state: the requests processed next are answered with it instead of waiting
    // on.
    DataCache_InvalidateRange(cache, address, count, kStateFailed);
  }
  ProcessPendingRequests(REQ_MEM);
  ProcessPendingRequests(REQ_LOC);
}

void CDeviceDataManager::OnDeviceSetTargetExecStateDone(U64 pc, U64 sp)
{
  if (!IsConnected())
    return;
  const CORE_STATIC_INFO& info = Core::GetStaticInfo();
  // Both registers are known from the event, so later reads find them without a job.
  RegCache_Store(ProbeIndexOfCoreReg(info.pcIndex), pc, kStateValid);
  RegCache_Store(ProbeIndexOfCoreReg(info.spIndex), sp, kStateValid);
}

void CDeviceDataManager::OnDeviceResumeDone(RESUME_MODES)
{
  // Reads under way still answer their requests when they complete.
  EmptyCaches(false);
}

void CDeviceDataManager::OnDeviceConnectDone(CONNECT_MODES)
{
  EmptyCaches(true);
}

void CDeviceDataManager::OnDeviceDisconnectDone()
{
  EmptyCaches(true);
  // No read answers the fresh ones any more.
  DropAllPendingRequests();
}

void CDeviceDataManager::OnDeviceHaltDone(U32, HALT_REASONS)
{
  // Bytes cached while the target ran would otherwise be served as current, because a halted
  // target is read from the cache.
  EmptyCaches(true);
}

void CDeviceDataManager::OnDeviceResetDone(U32, RESET_MODES)
{
  EmptyCaches(true);
}

void CDeviceDataManager::OnDeviceStepped(U32)
{
  EmptyCaches(true);
}

void CDeviceDataManager::OnDeviceResetTargetExecStateDone()
{
  EmptyCaches(true);
}

void CDeviceDataManager::OnDeviceEvalBPCondition(U32)
{
  EmptyCaches(true);
}

void CDeviceDataManager::OnDeviceEndianessChanged(int, int)
{
  EmptyCaches(true);
}

void CDeviceDataManager::OnDeviceWriteAccess()
{
  // The event does not tell what was written, so nothing cached can be kept.
  EmptyCaches(true);
}
