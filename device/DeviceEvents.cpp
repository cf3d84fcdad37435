/*
 * Carries the engine's notifications from the thread that raises them to the listeners on the GUI
 * thread. A callback posts a record into a fixed ring, after copying its text, if it has one, into
 * a second ring, and asks the worker to start. The worker then pops the records in order and
 * dispatches them; a completed job first passes a validity, a staleness and a mode check. Kind is
 * the handover flag between poster and reader: the payload is written before it and read after it.
 * A full ring refuses the event, and the poster then gives back what it had set aside for it.
 */
#include "device/DeviceEvents.h"

#include "core/GuiThread.h"
#include "core/Util.h"
#include "device/CoreModule.h"
#include "device/Device.h"
#include "device/DeviceDataManager.h"
#include "device/DeviceEventListener.h"
#include "device/DeviceJobLayouts.h"
#include "device/Engine.h"

#include <QMetaObject>
#include <QObject>
#include <QtGlobal>

#include <atomic>
#include <mutex>

namespace {

// The engine's ring. An entry is published by storing its kind last and
// freed by storing 0 last.
struct EventRing {
  DEVICE_EVENT events[kDeviceEventRingSize];
  std::mutex postLock;  // the write index
  std::mutex readLock;  // the read index
  U32 writeIndex = 0;
  std::atomic<U32> readIndex{0};

  // A text entry stays in use until its event has been delivered.
  char texts[kDeviceTextRingSize][kDeviceTextSize];
  std::atomic<bool> textInUse[kDeviceTextRingSize];
  std::mutex textLock;  // the text write index
  U32 textIndex = 0;

  std::atomic<QObject*> worker{nullptr};
  // Set while the worker has been asked to start and has not yet found the ring
  // empty: posting then needs no further request.
  std::atomic<bool> workerArmed{false};

  // The modes last reported to the listeners (GUI thread).
  U32 cpuMode = 0;
  U32 execMode = 0;
};

EventRing& Ring()
{
  return EngineState<EventRing>();
}

// Pairs with StoreKind: whoever sees a nonzero kind here also sees the A and B written before it,
// without holding postLock.
U32 LoadKind(const DEVICE_EVENT* ev)
{
  return __atomic_load_n(&ev->Kind, __ATOMIC_ACQUIRE);
}

// Release order keeps the payload writes ahead of the kind. With a relaxed store a reader could
// see the new kind and still read the old A and B.
void StoreKind(DEVICE_EVENT* ev, U32 kind)
{
  __atomic_store_n(&ev->Kind, kind, __ATOMIC_RELEASE);
}

void RequestWorkerStart()
{
  EventRing& ring = Ring();
  QObject* worker = ring.worker.load();
  // Without a worker the flag stays clear and the event waits in the ring. Of several threads
  // posting at once, the one that turns the flag from false to true sends the request.
  if (!worker || ring.workerArmed.exchange(true))
    return;
  // At once on the GUI thread, queued from any other.
  QMetaObject::invokeMethod(worker, "start", Qt::AutoConnection);
}

// Kinds 6, 7 and 8 announce a job that the GUI side is about to schedule:
// raised on the GUI thread, they reach the listeners before the job exists.
int PostOrDeliver(U32 kind, U64 a)
{
  if (IsGuiThread()) {
    const DEVICE_EVENT ev{kind, a, 0};
    // Delivered this way, the event overtakes whatever is still queued in the ring.
    DispatchDeviceEvent(&ev);
    return 0;
  }
  return PostDeviceEvent(kind, a, 0);
}

int PostTextEvent(U32 kind, const char* text, U64 b)
{
  const U32 index = StoreDeviceEventText(text);
  if (index == kNoDeviceText)
    return -1;
  if (PostDeviceEvent(kind, index, b) != 0) {
    // With no event queued, no delivery will free this entry. Left in use, it would block the text
    // ring once the index came round to it again.
    FreeDeviceEventText(index);
    return -1;
  }
  return 0;
}

void ForEachListener(const std::function<void(CDeviceEventListener*)>& function)
{
  CDeviceEventListener::ForEach(function);
}

}  // namespace

int PostDeviceEvent(U32 kind, U64 a, U64 b)
{
  {
    EventRing& ring = Ring();
    std::lock_guard<std::mutex> guard(ring.postLock);
    DEVICE_EVENT* ev = &ring.events[ring.writeIndex];
    // The entry at the write index is occupied only when the ring has wrapped round to an event
    // not yet popped. No separate count is needed, and all 10,000 entries can be used.
    if (LoadKind(ev) != 0) {
      qWarning("Target event queue full. job not inserted");
      return -1;
    }
    ring.writeIndex = (ring.writeIndex + 1) % kDeviceEventRingSize;
    ev->A = a;
    ev->B = b;
    StoreKind(ev, kind);
  }
  // postLock is already released here, so the worker is not called with the lock held.
  RequestWorkerStart();
  return 0;
}

// Entries are claimed strictly in turn: only the next one is tested, and the index stays put when
// that one is in use. A null text is stored as an empty string.
U32 StoreDeviceEventText(const char* text)
{
  EventRing& ring = Ring();
  std::lock_guard<std::mutex> guard(ring.textLock);
  const U32 index = ring.textIndex;
  // A text whose event is still queued is never overwritten.
  if (ring.textInUse[index].load(std::memory_order_acquire)) {
    qWarning("Target event text queue full. text not inserted");
    return kNoDeviceText;
  }
  UTIL_CopyString(ring.texts[index], text ? text : "", kDeviceTextSize);
  ring.textInUse[index].store(true, std::memory_order_release);
  ring.textIndex = (index + 1) % kDeviceTextRingSize;
  return index;
}

// The pointer leads into the ring itself, so the text holds only until FreeDeviceEventText
// releases the entry for reuse. An index out of range, kNoDeviceText included, gives an empty
// string.
const char* GetDeviceEventText(U32 index)
{
  return index < kDeviceTextRingSize ? Ring().texts[index] : "";
}

void FreeDeviceEventText(U32 index)
{
  if (index < kDeviceTextRingSize)
    Ring().textInUse[index].store(false, std::memory_order_release);
}

void PopDeviceEvent(DEVICE_EVENT* out)
{
  *out = DEVICE_EVENT{};
  // Only the GUI thread pops; the lock keeps the read index whole for the
  // staleness look-ahead.
  EventRing& ring = Ring();
  // An empty ring is recognised without taking the lock; the kind is read again once the lock is
  // held.
  if (LoadKind(&ring.events[ring.readIndex.load(std::memory_order_relaxed)]) == 0)
    return;
  std::lock_guard<std::mutex> guard(ring.readLock);
  const U32 index = ring.readIndex.load(std::memory_order_relaxed);
  DEVICE_EVENT* ev = &ring.events[index];
  const U32 kind = LoadKind(ev);
  if (kind == 0)
    return;
  out->Kind = kind;
  out->A = ev->A;
  out->B = ev->B;
  // The payload is cleared while the entry still counts as occupied. As soon as kind 0 is stored a
  // poster may fill the entry, and clearing it after that would wipe the new event.
  ev->A = 0;
  ev->B = 0;
  StoreKind(ev, 0);
  ring.readIndex.store((index + 1) % kDeviceEventRingSize, std::memory_order_relaxed);
}

int DeliverDeviceEvents(int maxEvents)
{
  int delivered = 0;
  while (delivered < maxEvents) {
    DEVICE_EVENT ev;
    // The entry is free again before its event is dispatched, so a listener may post events of its
    // own, and they can still be delivered in this same batch.
    PopDeviceEvent(&ev);
    if (ev.Kind == 0)
      break;
    DispatchDeviceEvent(&ev);
    ++delivered;
  }
  return delivered;
}

void ResetDeviceEventRing()
{
  // Holding all three locks keeps posters, the reader and text writers out while the indices move.
  // They move only when nothing is in use, since otherwise they would lose the entries they point
  // at.
  EventRing& ring = Ring();
  std::lock_guard<std::mutex> post(ring.postLock);
  std::lock_guard<std::mutex> read(ring.readLock);
  std::lock_guard<std::mutex> texts(ring.textLock);
  // Events posted before the worker existed wait for it.
  if (LoadKind(&ring.events[ring.readIndex.load()]) != 0)
    return;
  // A text can be in use while the event ring is empty: it is stored before its event is posted
  // and freed after its event is popped.
  for (const auto& inUse : ring.textInUse) {
    if (inUse.load())
      return;
  }
  ring.writeIndex = 0;
  ring.readIndex.store(0);
  ring.textIndex = 0;
}

void SetDeviceEventWorker(QObject* worker)
{
  // A worker that outlives the engine has no ring to leave.
  if (!worker && !CEngine::Current())
    return;
  EventRing& ring = Ring();
  ring.worker.store(worker);
  // A request made to the previous worker must not keep later posts from starting the new one.
  ring.workerArmed.store(false);
}

void OnDeviceEventWorkerIdle()
{
  EventRing& ring = Ring();
  // Disarming has to come before the look at the ring. In the other order, an event posted between
  // the two would find the flag still set, send no request and lie undelivered until another post.
  ring.workerArmed.store(false);
  // An event posted while the worker was finding the ring empty saw it armed.
  if (LoadKind(&ring.events[ring.readIndex.load(std::memory_order_relaxed)]) != 0)
    RequestWorkerStart();
}

void DispatchDeviceEvent(const DEVICE_EVENT* ev)
{
  // Integers are posted through U32, so -1 arrives as 0xFFFFFFFF in the 64-bit field; the two
  // casts turn it back into -1.
  const int a = static_cast<int>(static_cast<U32>(ev->A));
  const int b = static_cast<int>(static_cast<U32>(ev->B));
  const U32 textIndex = static_cast<U32>(ev->A);
  switch (ev->Kind) {
  case DEVICE_EVENT_JOB_COMPLETED: {
    auto* job = reinterpret_cast<DEVICE_JOB*>(static_cast<uintptr_t>(ev->A));
    DispatchJobCompletion(job);
    // Reached also when the completion was skipped as stale, and only after the listeners have
    // returned, so the job is there for the whole of their calls.
    CDevice::Instance()->ReleaseDeliveredJob(job);
    break;
  }
  case DEVICE_EVENT_EVAL_BP_CONDITION:
    // The address passed through the signed a; the cast back to U32 restores values from
    // 0x80000000 up.
    ForEachListener([&](CDeviceEventListener* l) { l->OnDeviceEvalBPCondition(static_cast<U32>(a)); });
    break;
  case DEVICE_EVENT_CONFIG_PARAM_CHANGED:
    ForEachListener([&](CDeviceEventListener* l) { l->OnDeviceConfigParamChanged(a, b); });
    break;
  case DEVICE_EVENT_INST_TRACE_START_FAILED:
    ForEachListener([&](CDeviceEventListener* l) { l->OnDeviceInstTraceStartFailed(a, b); });
    break;
  case DEVICE_EVENT_CONNECTION_LOST:
    ForEachListener([](CDeviceEventListener* l) { l->OnDeviceConnectionLost(); });
    break;
  case DEVICE_EVENT_ABOUT_TO_DISCONNECT:
    ForEachListener([](CDeviceEventListener* l) { l->OnDeviceAboutToDisconnect(); });
    break;
  case DEVICE_EVENT_ABOUT_TO_RESUME:
    ForEachListener([&](CDeviceEventListener* l) { l->OnDeviceAboutToResume(a == GO_RUN_TO ? GO_RUN_TO : GO_USER); });
    break;
  case DEVICE_EVENT_ABOUT_TO_STEP:
    ForEachListener([](CDeviceEventListener* l) { l->OnDeviceAboutToStep(); });
    break;
  case DEVICE_EVENT_ENDIANESS_CHANGED:
    ForEachListener([&](CDeviceEventListener* l) { l->OnDeviceEndianessChanged(a, b); });
    break;
  case DEVICE_EVENT_LOG_MSG: {
    const char* text = GetDeviceEventText(textIndex);
    ForEachListener([&](CDeviceEventListener* l) { l->OnDeviceLogMsg(text, static_cast<MSG_FLAGS>(b)); });
    // The listeners read the text in place, so it is freed only after the last of them has
    // returned. One that needs it longer must copy it.
    FreeDeviceEventText(textIndex);
    break;
  }
  case DEVICE_EVENT_STATUS_MSG: {
    const char* text = GetDeviceEventText(textIndex);
    ForEachListener([&](CDeviceEventListener* l) { l->OnDeviceSetStatusMsg(text); });
    FreeDeviceEventText(textIndex);
    break;
  }
  case DEVICE_EVENT_PROGRESS_MSG: {
    const char* text = GetDeviceEventText(textIndex);
    ForEachListener([&](CDeviceEventListener* l) { l->OnDeviceSetProgressMsg(text); });
    FreeDeviceEventText(textIndex);
    break;
  }
  case DEVICE_EVENT_START_PROGRESS:
    ForEachListener([&](CDeviceEventListener* l) { l->OnDeviceStartProgress(a, b); });
    break;
  case DEVICE_EVENT_END_PROGRESS:
    ForEachListener([](CDeviceEventListener* l) { l->OnDeviceEndProgress(); });
    break;
  case DEVICE_EVENT_PROGRESS_VALUE:
    ForEachListener([&](CDeviceEventListener* l) { l->OnDeviceSetProgressValue(a); });
    break;
  // A kind without a case, such as 10, is consumed without effect.
  default:
    break;
  }
}

// ---- Job completions ----

void DispatchJobCompletion(DEVICE_JOB* job)
{
  // The job has waited in the ring as a bare address, so it is checked before any of its fields is
  // read.
  if (!CDevice::Instance()->IsValidJob(job))
    return;
  if (IsStaleJobEvent(job)) {
    qDebug("Skipping job event %s", GetJobTypeName(job->Type));
    return;
  }
  // The modes go out first, so a listener that handles the job event already knows the modes that
  // belong to it. A stale completion does not get this far and leaves them alone.
  NotifyExecModeChanges(job);
  const U32 type = job->Type;
  // The results of these reads go to the data manager alone; listeners get no OnJobEvent for them
  // from here.
  if (type == JT_READ_REG || type == JT_READ_REGS || type == JT_READ_MEM)
    CDeviceDataManager::Instance()->OnJobEvent(job);
  else
    ForEachListener([job](CDeviceEventListener* l) { l->OnJobEvent(job); });
}

bool IsStaleJobEvent(const DEVICE_JOB* job)
{
  if (!job || job->Type >= JT_LAST)
    return true;
  const CDevice* device = CDevice::Instance();
  // Res0 is compared as the PC of the stop. If a job reports 0x1000 and the target has since
  // halted at 0x1040, or is running, that stop is over and no longer worth showing.
  const bool haltedAtJobPc = device->Halted.load() && device->ExecState.PC.load() == static_cast<U64>(job->Res0);
  switch (job->Type) {
  case JT_CONNECT: {
    const U32 mode = UnpackJob<JT_CONNECT>(job).mode;
    // Such a connect is not outdated; its mode alone keeps it from the listeners, as does a
    // hardware-only reset below.
    return mode == CM_OPEN_ONLY || mode == CM_UNREPORTED;
  }
  case JT_RESET:
    return UnpackJob<JT_RESET>(job).mode == RM_HARDWARE_ONLY;
  case JT_HALT:
    return !haltedAtJobPc;
  case JT_STEP_INST:
  case JT_STEP_INTO:
  case JT_STEP_OVER:
  case JT_STEP_OUT:
    // When steps follow each other quickly, a completion gives way to a step still active or to
    // one whose completion is already queued.
    return !haltedAtJobPc || device->StepActive.load() || IsStepCompletionPending();
  default:
    return false;
  }
}

// Peeks at the next ten entries without removing them. The event being delivered has already been
// popped, so it cannot make itself stale. The look wraps with the ring: from index 9995 it covers
// 9995 to 9999 and then 0 to 4.
bool IsStepCompletionPending()
{
  const CDevice* device = CDevice::Instance();
  const EventRing& ring = Ring();
  const U32 read = ring.readIndex.load(std::memory_order_relaxed);
  for (U32 i = 0; i < 10; ++i) {
    const DEVICE_EVENT* ev = &ring.events[(read + i) % kDeviceEventRingSize];
    if (LoadKind(ev) != DEVICE_EVENT_JOB_COMPLETED)
      continue;
    const auto* job = reinterpret_cast<const DEVICE_JOB*>(static_cast<uintptr_t>(ev->A));
    if (!device->IsValidJob(job))
      continue;
    const U32 type = LoadJobType(job);
    if (IsStepJobType(type) || type == JT_ANY_STEP)
      return true;
  }
  return false;
}

void NotifyExecModeChanges(const DEVICE_JOB* job)
{
  // GUI thread only, like every delivery.
  U32& cpuMode = Ring().cpuMode;
  U32& execMode = Ring().execMode;
  if (job->Type == JT_RESET) {
    // A reset reports mode 0 without asking the plugin, even if 0 was what the listeners last
    // heard.
    cpuMode = execMode = 0;
    ForEachListener([](CDeviceEventListener* l) { l->OnDeviceCPUModeChanged(0); });
    ForEachListener([](CDeviceEventListener* l) { l->OnDeviceExecModeChanged(0); });
    return;
  }
  if (job->Type != JT_HALT && !IsStepJobType(job->Type) && job->Type != JT_WRITE_REG)
    return;
  const CORE_PLUGIN_API* api = Core::GetPluginApi();
  // A missing query counts as mode 0; a failing one changes nothing.
  auto query = [](CORE_GetModeFunc function, U32 remembered) {
    U32 mode = 0;
    if (!function)
      return U32{0};
    // With mode 1 remembered, a failed query returns 1 again, which compares equal below and so
    // notifies nobody.
    return function(&mode) == 0 ? mode : remembered;
  };
  const U32 newCpuMode = query(api ? api->GetCPUMode : nullptr, cpuMode);
  if (newCpuMode != cpuMode) {
    // Remembered before the listeners run, so a delivery nested in one of them compares against
    // the new mode and does not report it twice.
    cpuMode = newCpuMode;
    ForEachListener([=](CDeviceEventListener* l) { l->OnDeviceCPUModeChanged(newCpuMode); });
  }
  const U32 newExecMode = query(api ? api->GetExecMode : nullptr, execMode);
  if (newExecMode != execMode) {
    execMode = newExecMode;
    ForEachListener([=](CDeviceEventListener* l) { l->OnDeviceExecModeChanged(newExecMode); });
  }
}

// The ring holds only the address, so the job must stay allocated until its event is delivered.
int PostJobCompletedEvent(DEVICE_JOB* job)
{
  return PostDeviceEvent(DEVICE_EVENT_JOB_COMPLETED, static_cast<U64>(reinterpret_cast<uintptr_t>(job)), 0);
}

// ---- The engine's notifications ----

void OnJobCompletedCallback(DEVICE_JOB* job)
{
  CDevice* device = CDevice::Instance();
  if (!device->IsValidJob(job))
    return;
  // A completion that finds no room is dropped, and its slot with it.
  if (PostJobCompletedEvent(job) != 0)
    device->ReleaseJob(job);
}

// The halt sequence returns after this call and stays active until a verdict on the condition
// comes back, so the halt is not reported before then.
void OnEvalBPConditionCallback(U32 address)
{
  PostDeviceEvent(DEVICE_EVENT_EVAL_BP_CONDITION, address, 0);
}

void OnConfigParamChangedCallback(int id, int value)
{
  PostDeviceEvent(DEVICE_EVENT_CONFIG_PARAM_CHANGED, static_cast<U32>(id), static_cast<U32>(value));
}

// The second argument is not forwarded; listeners receive 0 in its place.
void OnInstTraceStartFailedCallback(int reason, int)
{
  PostDeviceEvent(DEVICE_EVENT_INST_TRACE_START_FAILED, static_cast<U32>(reason), 0);
}

void OnConnectionLostCallback()
{
  PostDeviceEvent(DEVICE_EVENT_CONNECTION_LOST, 0, 0);
}

void OnAboutToDisconnectCallback()
{
  PostOrDeliver(DEVICE_EVENT_ABOUT_TO_DISCONNECT, 0);
}

void OnAboutToResumeCallback(RESUME_MODES mode)
{
  PostOrDeliver(DEVICE_EVENT_ABOUT_TO_RESUME, static_cast<U32>(mode));
}

void OnAboutToStepCallback()
{
  PostOrDeliver(DEVICE_EVENT_ABOUT_TO_STEP, 0);
}

void OnEndianessChangedCallback(int dataEndian, int instEndian)
{
  PostDeviceEvent(DEVICE_EVENT_ENDIANESS_CHANGED, static_cast<U32>(dataEndian), static_cast<U32>(instEndian));
}

// The text is copied before the call returns, so the caller may reuse its buffer at once. A
// message that finds either ring full is dropped.
void OnLogMsgCallback(const char* text, MSG_FLAGS flags)
{
  PostTextEvent(DEVICE_EVENT_LOG_MSG, text, flags);
}

void OnSetStatusMsgCallback(const char* text)
{
  PostTextEvent(DEVICE_EVENT_STATUS_MSG, text, 0);
}

void OnSetProgressMsgCallback(const char* text)
{
  PostTextEvent(DEVICE_EVENT_PROGRESS_MSG, text, 0);
}

// Start, value, text and end of a progress display all pass through the event ring, so they arrive
// in the order in which they were posted.
void OnStartProgressCallback(int min, int max)
{
  PostDeviceEvent(DEVICE_EVENT_START_PROGRESS, static_cast<U32>(min), static_cast<U32>(max));
}

void OnEndProgressCallback()
{
  PostDeviceEvent(DEVICE_EVENT_END_PROGRESS, 0, 0);
}

void OnSetProgressValueCallback(int value)
{
  PostDeviceEvent(DEVICE_EVENT_PROGRESS_VALUE, static_cast<U32>(value), 0);
}
