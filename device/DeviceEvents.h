// Device events: everything the engine tells the rest of the program travels
// through one ring, posted on any thread and delivered on the GUI thread to
// every CDeviceEventListener. Texts travel in a ring of their own.
#pragma once

#include "core/MsgFlags.h"
#include "core/Types.h"
#include "device/DeviceEnums.h"

struct DEVICE_JOB;
class QObject;

struct DEVICE_EVENT {
  U32 Kind;  // 0: free entry; written last, read first
  U64 A;     // the job for kind 1, a text index for kinds 11 to 13, else an integer
  U64 B;
};
static_assert(sizeof(DEVICE_EVENT) == 24, "DEVICE_EVENT is 24 bytes");

enum DEVICE_EVENT_KINDS : U32 {
  DEVICE_EVENT_JOB_COMPLETED = 1,
  DEVICE_EVENT_EVAL_BP_CONDITION = 2,
  DEVICE_EVENT_CONFIG_PARAM_CHANGED = 3,
  DEVICE_EVENT_INST_TRACE_START_FAILED = 4,
  DEVICE_EVENT_CONNECTION_LOST = 5,
  DEVICE_EVENT_ABOUT_TO_DISCONNECT = 6,
  DEVICE_EVENT_ABOUT_TO_RESUME = 7,
  DEVICE_EVENT_ABOUT_TO_STEP = 8,
  DEVICE_EVENT_ENDIANESS_CHANGED = 9,
  DEVICE_EVENT_LOG_MSG = 11,
  DEVICE_EVENT_STATUS_MSG = 12,
  DEVICE_EVENT_PROGRESS_MSG = 13,
  DEVICE_EVENT_START_PROGRESS = 14,
  DEVICE_EVENT_END_PROGRESS = 15,
  DEVICE_EVENT_PROGRESS_VALUE = 16,
};

constexpr U32 kDeviceEventRingSize = 10000;
constexpr U32 kDeviceTextRingSize = 1000;
constexpr U32 kDeviceTextSize = 1001;  // 1,000 characters and the terminator
constexpr U32 kNoDeviceText = 0xFFFFFFFF;

// Any thread; 0, or -1 when the ring is full.
int PostDeviceEvent(U32 kind, U64 a, U64 b);
// Copies at most 1,000 characters into the next free text entry; its index,
// or kNoDeviceText when every entry still waits for delivery.
U32 StoreDeviceEventText(const char* text);
const char* GetDeviceEventText(U32 index);
void FreeDeviceEventText(U32 index);

// GUI thread. The oldest event, or a zeroed record when the ring is empty.
void PopDeviceEvent(DEVICE_EVENT* out);
void DispatchDeviceEvent(const DEVICE_EVENT* ev);
// Pops and dispatches up to maxEvents events; the number delivered.
int DeliverDeviceEvents(int maxEvents);
// Empties the indices of an idle ring; queued events are kept.
void ResetDeviceEventRing();

// The steps of delivering a job completion.
void DispatchJobCompletion(DEVICE_JOB* job);
bool IsStaleJobEvent(const DEVICE_JOB* job);
bool IsStepCompletionPending();
void NotifyExecModeChanges(const DEVICE_JOB* job);

// The timer that drains the ring. Posting asks it to start.
void SetDeviceEventWorker(QObject* worker);
// Called by the worker when it found the ring empty and stopped.
void OnDeviceEventWorkerIdle();

// Posts a job's completion without releasing it on failure: 0 or -1.
int PostJobCompletedEvent(DEVICE_JOB* job);

// The engine's notifications, one per event kind. Kinds 6, 7 and 8 are
// delivered at once when raised on the GUI thread.
void OnJobCompletedCallback(DEVICE_JOB* job);
void OnEvalBPConditionCallback(U32 address);
void OnConfigParamChangedCallback(int id, int value);
void OnInstTraceStartFailedCallback(int reason, int);
void OnConnectionLostCallback();
void OnAboutToDisconnectCallback();
void OnAboutToResumeCallback(RESUME_MODES mode);
void OnAboutToStepCallback();
void OnEndianessChangedCallback(int dataEndian, int instEndian);
void OnLogMsgCallback(const char* text, MSG_FLAGS flags);
void OnSetStatusMsgCallback(const char* text);
void OnSetProgressMsgCallback(const char* text);
void OnStartProgressCallback(int min, int max);
void OnEndProgressCallback();
void OnSetProgressValueCallback(int value);
