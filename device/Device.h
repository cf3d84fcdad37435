// The device object: the one way the program talks to the target. It owns
// the device thread, the job rings through which every other thread asks for
// target work, the device state that the engine's modules share, and the
// engine's diagnostic output.
//
// Threads. The device thread owns the target state: it alone runs the job
// operations and the halt sequence, and it alone writes every member below
// unless the member says otherwise. Any other thread (the GUI, the data
// manager's readers, the tests) reads a member only
//  - when it is atomic (the flags, ExecState, TIFSpeed, the capability flags),
//  - through an accessor that copies under the member's lock (GetConfig,
//    GetConfigParam, GetTargetDeviceInfo, GetProbeLibInfo, GetBreakpoints...),
//  - or while it holds the device lock, which keeps the device thread out.
// Config.Params is the exception the system variables need: the GUI thread
// stores VAR_TIF_SPEED, VAR_TIF_SCAN_CHAIN_POS and VAR_TIF_SCAN_CHAIN_LEN into
// words 6, 10 and 11, so every access to any word is atomic (LoadParam and
// StoreParam, DeviceConfig.h). Members marked "device thread only" are read
// and written there alone.
//
// Lock order, outer first; a thread holding one lock takes only locks below it:
//  1. the device lock (m_deviceLock, recursive): held by the device thread for
//     a pass of jobs, by other threads for a direct target access or while
//     they change what jobs rely on (program file, core plug-in);
//  2. the symbol store's lock (SymbolStoreLock), taken by steps and
//     evaluations under the device lock;
//  3. the leaf locks, never held together nor across a call out of the
//     object (probe call, event post, log text): m_jobLock (ring write
//     indices and the next id), m_copyLock (completed-copy ring), m_infoLock
//     (probe library information, error texts, settings text, Config's texts,
//     TARGET_DEVICE_INFO and the unwritten download bytes), m_bpLock, m_wpLock, m_tpLock (the three lists);
//     the event ring's and the caches' own locks (DeviceEvents.cpp,
//     DataCache.cpp, RegCache.cpp) are leaves of the same kind.
#pragma once

#include "core/EnumTable.h"
#include "core/MsgFlags.h"
#include "core/Types.h"
#include "device/AutoResetEvent.h"
#include "device/BreakpointRecords.h"
#include "device/DeviceConfig.h"
#include "device/DeviceEnums.h"
#include "device/DeviceJob.h"

#include <QThread>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct ELF_SYM_LOC;
struct CSrcLoc;

// Whether the calling thread is the device thread.
bool IsDeviceThread();

// The target's execution state at the last halt. Written by the device
// thread, and by the call stack for the return address of the innermost
// frame; read by the GUI thread and the evaluator: every field is atomic.
struct EXEC_STATE {
  std::atomic<U64> SP{0};
  std::atomic<U64> PC{0};
  std::atomic<U64> ReturnAddr{0};  // return address of the function entered by the last step
  std::atomic<U8> SPState{3};      // 3 not yet read, 1 invalid, 0 valid
  std::atomic<U8> PCState{3};
  std::atomic<U8> ReturnAddrState{3};
  std::atomic<U64> SrcFileId{0};  // the PC's line, as CDevice::GetStopSrcLoc gives it
  std::atomic<U64> SrcLine{0};
  std::atomic<U64> FuncStart{0};
  std::atomic<U64> FuncEnd{0};
  std::atomic<U64> FuncHandle{0};  // ELF_SYM_HANDLE of the function holding the PC
};

// The flag of a running step. It counts how often a step ended, so that a
// waiter can tell that a step began and ended without having watched it.
class CStepFlag {
public:
  bool load() const { return m_active.load(); }
  void store(bool active)
  {
    if (active)
      m_active.store(true);
    else if (m_active.exchange(false))
      m_ends.fetch_add(1);
  }
  U64 Ends() const { return m_ends.load(); }

private:
  std::atomic<bool> m_active{false};
  std::atomic<U64> m_ends{0};
};

// What the device thread learns of the probe library when it starts, and
// of the probe when it connects.
struct PROBE_LIB_INFO {
  int Version = 0;
  int DeviceCount = 0;
  char Path[2049] = {};          // the loaded library file, with forward slashes
  void* ExtFuncs[3] = {};        // extension functions 12, 10 and 33
  U32 SerialNo = 0;
  char Firmware[256] = {};       // cut before the word "compiled"
  char WebServerURL[2049] = {};  // the probe's control panel on the loopback interface
};

// Flags of the memory operations.
enum MEM_FLAGS : U32 {
  MEM_FLAG_ITEMWISE = 0x8,   // a chunk done only in part is retried item by item
  MEM_FLAG_HALT = 0x10,      // a running target is halted for the access and resumed after it
  MEM_FLAG_DOWNLOAD = 0x20,  // writes only: bracketed by the probe's download begin and end
};

// Access width of the job wrappers that stands for VAR_ACCESS_WIDTH.
constexpr U8 kDefaultAccessWidth = 255;

// Indices of the six hardware capability flags.
enum HW_CAPS {
  HW_CAP_BMA = 0,          // background memory access: 0 none, 1 supported, 2 emulated by halting
  HW_CAP_SWO = 1,
  HW_CAP_STREAM_TRACE = 2, // instruction statistics
  HW_CAP_TRACE_PINS = 3,   // instruction trace by trace source 1
  HW_CAP_TRACE_BUFFER = 4, // by trace source 2
  HW_CAP_TRACE_SWO = 5,    // by any other trace source
  HW_CAP_COUNT = 6
};

// What the probe library's device database says of the configured device.
struct TARGET_DEVICE_INFO {
  U32 CoreId = 0;
  U32 CoreFamily = 0;            // the core identifier's top byte
  char CoreName[64] = {};
  U64 RAMAddr = 0;
  U32 RAMSize = 0;
  U32 FlashAddr = 0;
  U32 FlashSize = 0;
};

// Bytes that download writes asked for and the target did not take: their
// count, and the range from the lowest of them to the highest end.
struct UNWRITTEN_BYTES {
  U64 count = 0;
  U64 lowest = 0;
  U64 highestEnd = 0;
};

constexpr U32 kMaxMemZones = 16;
constexpr U32 kMemZoneNameSize = 128;  // 127 characters and the terminator

// The device's job rings and its completed jobs' copies, about 8 MB. They
// come zeroed from the allocator as a fresh mapping, whose pages cost
// nothing until a slot is used: zeroed in place they cost every engine's start.
struct DeviceJobSlots {
  using Rings = DEVICE_JOB[kJobRingCount][kJobRingSize];
  using Copies = DEVICE_JOB[kJobRingSize];
  Rings rings;
  Copies completedCopies;

  static DeviceJobSlots* New();
  struct Free {
    void operator()(DeviceJobSlots* memory) const { std::free(memory); }
  };
};

class CDevice : public QThread {
  Q_OBJECT

public:
  // The current engine's device (device/Engine.h), created on first use.
  static CDevice* Instance();
  // Whether an engine exists and has created its device; never creates it.
  static bool Exists();
  ~CDevice() override;

  // ---- Job queue (any thread) ----
  // 0, or kJobFailed when refused: the type is invalid, the ring is full or
  // no device thread runs to take it.
  U32 ScheduleJob(DEVICE_JOB* job);
  // How many jobs the GUI thread had refused so far: a command that compares
  // it before and after it ran learns that its jobs never got scheduled.
  U32 GuiJobRefusals() const { return m_guiRefusals.load(); }
  // The status (DEVICE_JOB::Status) of the job with that id once the device
  // thread has completed it, and its type; -1 while unknown: pending,
  // cancelled, or completed a ring's length of jobs ago.
  int GetJobOutcome(U64 id, U32* type = nullptr) const;
  // The id the next scheduled job will get: the jobs a command scheduled are
  // those from the value before it ran up to the value after.
  U64 NextJobId() const;
  I64 FindJob(U32 type, U32* ring) const;
  // The job of the type the device thread is running now, else the first
  // queued one (FindJob); -1 when neither exists.
  I64 FindUnfinishedJob(U32 type, U32* ring) const;
  bool IsJobScheduled(U32 type) const;
  void CancelJobs(U32 type, U32 ring);
  U64 WaitForJob(U32 ring, U32 index, bool processEvents, U32 timeoutMs);
  U64 WaitForJobType(U32 type, bool processEvents, U32 timeoutMs);
  bool IsValidJob(const DEVICE_JOB* job) const;
  int FreeJobParams(DEVICE_JOB* job);
  void ReleaseJob(DEVICE_JOB* job);
  // After the GUI thread delivered a job's completion: frees the slot, or
  // leaves that to the device thread when it still holds the slot.
  void ReleaseDeliveredJob(DEVICE_JOB* job);
  DEVICE_JOB* GetJobSlot(U32 ring, U32 index);

  // The device lock: held by the device thread for a whole pass of jobs, and
  // by the GUI thread while it changes what jobs rely on (program file, core plug-in).
  std::recursive_mutex& DeviceLock() { return m_deviceLock; }

  // Ends the device thread: every pending job should have been cancelled first.
  void StopThread(bool processEvents);
  // Starts the thread again after StopThread; nothing when it runs.
  void StartThread();
  bool IsThreadAlive() const { return m_threadAlive.load(); }

  // Runs before each job's operation on the device thread, under the device
  // lock; when it returns true, its result stands for the operation's.
  using JobRunHook = std::function<bool(DEVICE_JOB* job, I64* result)>;
  void SetJobRunHook(JobRunHook hook);

  // ---- Diagnostic output (any thread) ----
  void LogDebugMsg(const char* text);
  void LogWarnMsg(const char* text);
  void LogInfoMsg(const char* text);
  void LogErrorMsg(const char* text);
  void LogAPICall(const char* text);
  void SetErrorMsg(DEVICE_ERR_MSGS id, const char* text);
  QByteArray GetErrorMsg(DEVICE_ERR_MSGS id) const;
  PROBE_LIB_INFO GetProbeLibInfo() const;

  // ---- Device thread ----
  void InitThread();
  void ExitThread();
  int ProcessJobs();
  void CheckHandleNotifications();
  void ExecuteJob(DEVICE_JOB* job);
  int PrepareJob(DEVICE_JOB* job);
  I64 RunJob(DEVICE_JOB* job);
  int CompleteJob(DEVICE_JOB* job, int result);
  U64 PostJobCompletion(U32 type, U32 status, U64 arg0, U64 res0, U64 res1);
  U64 PostCompletedJobCopy(const DEVICE_JOB* job);

  // ---- Connection and halt state (run control) ----
  void ResetState();
  // Any thread: halted as the engine saw it, else asked of the probe at most
  // once per 51 ms (the time of the last query is shared with the polling).
  bool IsTargetHalted();
  // 1 halted, 0 running, negative an invalid state; -2 when the probe was
  // asked no more than intervalMs ago; 0 when not connected.
  int PollTargetHaltStatus(U32 intervalMs);
  // The next halt-state query asks the probe, whenever the last one was.
  void ForgetHaltQuery();
  // Looks for the next halt without pause for a while.
  void PollHaltsQuickly();
  bool IsPollingQuickly() const;
  void OnInvalidHaltStatus();
  void CheckHandleResume(int status);
  bool TestConnectionLost();
  int FinishConnect(U32 mode);
  void FinishReset(U32 mode);
  int ResetHardware();
  bool CanStep();
  // GUI thread: halts are reported from now on; a halted target reports one at once.
  void ConfirmHalted();
  // Any thread.
  static bool IsBMAAvailable();
  bool IsMemAccessible();

  // ---- Halt sequence (device thread) ----
  void CheckHandleHalt();
  bool CheckHandleSemihostingIRQ(U32 pc, bool checkBP);
  void EvalBPCondAndContinueHaltSeq(U32 pc);
  void CompleteSrcStepAndContHaltSeq(U32 pc);
  int CompleteSrcStepOnHiddenBP(U32 pc);
  void OnHalted();
  void OnDeviceBPConditionEvaluated(U64 address, bool held);
  bool IsHaltedAtBreakpoint(U64 address);
  void OnStepped();
  void HandleUnconditionalHalt();
  bool OnSemihostingOperationCompleted(U64 result);
  // GUI thread: the breakpoint window's verdict on a condition, handed to the
  // device thread through PendingBPCondVerdict.
  void PostBPConditionVerdict(U64 address, bool held);

  // ---- Connection and library information (device thread) ----
  int Connect(U32 mode);
  int SelectHostIF();
  int ConfigureHardware(const DEV_CONFIG& config);
  int SelectKestrelDevice(const char* name);
  int ExecKestrelScript(const char* path);
  int SetSuppressDeviceSelectionDialog(bool suppress);
  static const char* GetKestrelCmdName(U32 index);
  void UpdateKestrelLibPath();
  void UpdateKestrelLibVersion();
  void UpdateKestrelFirmwareStr();
  void UpdateKestrelSerialNo();
  void UpdateKestrelNumDevices();
  void UpdateKestrelWebserverURL();
  // Any thread: the cores of the library's device database that the program supports.
  void UpdateSupportedCoresList();
  std::vector<U32> GetSupportedCores() const;
  // Any thread: the library version as text ("6.20f"); empty when not connected.
  const char* GetKestrelLibVersionStr();

  // ---- Scheduling wrappers (any thread): 0, or kJobFailed when refused ----
  U32 ConnectAsync(U32 mode);
  U32 DisconnectAsync();
  U32 ResetAsync(U32 mode);
  U32 HaltAsync();
  U32 ContinueAsync(RESUME_MODES mode);
  // Post the about-to-step event, then schedule JT_STEP_INST, JT_STEP_OVER or JT_STEP_OUT.
  U32 StepInstAsync();
  U32 StepOverAsync();
  U32 StepOutAsync();
  U32 RunToAsync(U64 address);
  U32 ExecKestrelCmdAsync(const char* command);
  // JT_READ_QMX of up to 200,000 bytes and JT_WRITE_QMX of a copy, buffer 0.
  U32 ReadQMXAsync();
  U32 WriteQMXAsync(U32 size, const U8* data);
  // JT_SET_SH_INPUT_TEXT with the terminal's line.
  U32 SetSemihostingInputTextAsync(const char* text);
  U32 ResetTargetExecStateAsync();
  U32 SetTargetExecStateAsync(U64 pc, U64 sp);
  U32 GetDeviceInfoAsync(const char* name);
  U32 SetBreakpointAsync(U32 address, BP_STATES state, BP_TYPES type);
  U32 ClearBreakpointAsync(U32 address);
  U32 ClearBreakpointsAsync(U32 count, const U32* addresses);
  U32 ClearAllBreakpointsAsync();
  U32 ClearAllWatchpointsAsync();
  // An access width of 255 stands for VAR_ACCESS_WIDTH; a count of 0 schedules nothing.
  U32 ReadMemAsync(U32 address, U32 size, U32 chunkSize, U8 accessWidth, U32 flags, const char* zone);
  U32 WriteMemAsync(U32 address, U32 size, const U8* data, U32 chunkSize, U8 accessWidth, U32 flags,
                    const char* zone);
  U32 WriteMemMultipleAsync(U32 count, const U32* ranges, U32 size, const U8* data, U32 chunkSize,
                            U8 accessWidth, U32 flags, const char* zone);
  U32 ReadLocsAsync(U32 count, const ELF_SYM_LOC* locations, U32 tag);
  U32 WriteRegAsync(U32 index, U64 value);
  U32 ReadRegsAsync(U32 count);
  U32 ReadCPRegAsync(const char* name);
  U32 WriteCPRegAsync(const char* name, U64 value);
  U32 EndDownloadAsync(const char* file, U32 mode);

  // ---- Breakpoints (device thread, unless noted) ----
  int ClearAllBreakpoints(BP_STATES state);
  int BpListOccupied(int index);
  int BpListFind(U32 address);
  int BpListGetInsertPos();
  int BpListInsert(U32 address, BP_STATES state, BP_TYPES type);
  int BpListRemove(int index);
  void ClearBreakpointsBeforeFlashDL();
  void RestoreBreakpointsAfterFlashDL();
  // Any thread: the entry of the address, the hidden breakpoint, or all zero.
  DEVICE_BP* GetBreakpoint(DEVICE_BP* out, U32 address);
  U32 GetBreakpointCount() const;
  // The occupied entries in list order (any thread).
  std::vector<DEVICE_BP> GetBreakpoints() const;

  // ---- Hardware capability flags ----
  void UpdateHWCapabilityFlags();
  int ReadBMACapability();
  bool ReadSWOTraceCapability();
  bool ReadStreamingTraceCapability();

  // ---- Data breakpoints and tracepoints (device thread, unless noted) ----
  int SetWatchpoint(WP* record);
  int ClearWatchpoint(const WP& record);
  int ClearAllWatchpoints(BP_STATES state);
  int WpListGetInsertPos();
  int WpListInsert(const WP& record);
  int WpListFind(const WP& record);
  int WpListRemove(int index);
  int WpListOccupied(int index);
  I64 FindDataEventHandle(const WP& record);
  int ClearTracepoint(const TP& record);
  int UpdateTraceEventsKestrel();
  int TpListGetInsertPos();
  int TpListInsert(const TP& record);
  int TpListFind(const TP& record);
  int TpListRemove(int index);
  int TpListOccupied(int index);
  // Any thread: the occupied entries in index order into out (room for 256); their number.
  U32 GetWatchpoints(WP* out) const;
  U32 GetTracepoints(TP* out) const;

  // ---- Memory and registers ----
  int ReadMemSimple(U32 address, U32 size, I8 accessWidth, const char* zone, U8* data, U8* states);
  int ReadMemChunkWise(U32 address, U32 size, U32 chunkSize, I8 accessWidth, U32 flags, const char* zone,
                       U8* data, U8* states);
  int ReadMemItemWise(U32 address, U32 size, I8 accessWidth, const char* zone, U8* data, U8* states);
  int WriteMemSimple(U32 address, U32 size, I8 accessWidth, const char* zone, const U8* data);
  int WriteMemChunkWise(U32 address, U32 size, U32 chunkSize, I8 accessWidth, U32 flags, const char* zone,
                        const U8* data);
  int WriteMemItemWise(U32 address, U32 size, I8 accessWidth, const char* zone, const U8* data);
  int ValidateMemoryAccessParams(bool isRead, U32 address, U32 size, const U8* data, const U8* states);
  void HaltBeforeMemoryIO();
  void ResumeAfterMemoryIO();
  int BeginDownload();
  void NoteUnwrittenDownloadBytes(U32 address, U32 size);
  // Direct reads on the caller's thread, which makes sure that the target is
  // halted or background memory access is available.
  int ReadByte(U32 address, U8* value);
  int ReadHalfWord(U32 address, U16* value);
  int ReadWord(U32 address, U32* value);
  int ReadInt(U32 address, U8 size, U32* value);
  int ReadMemDirect(U32 address, const char* zone, U32 size, U8* data, U8* states);

  // ---- Job operations, called by RunJob on the device thread ----
  int ConnectSimple();
  int Disconnect();
  int Reset(U32 mode);
  int Halt();
  int Continue();
  int StepInst();
  int StepInto();
  int StepOver(int capture);
  int StepOut();
  int RunTo(U64 address);
  // Stepping's building blocks.
  int StepInstBasic();
  int StepIntoSimple();
  int StepOverSimple(int maxCount);
  int StepOutSimple();
  U8 GetInstLength(U64 address);
  // The line a stop at the PC is on: where a statement begins there, that
  // statement's line; else the address's last location; none without source.
  static CSrcLoc GetStopSrcLoc(U64 pc);
  int GetNextLineAddrInFunc(U64 pc, const CSrcLoc* loc, U64* address);
  void CaptureStepContext();
  int ExecKestrelCmd(const char* command, U32 answerSize, char* answer, bool verbose);
  int SetBreakpoint(U32 address, BP_STATES state, BP_TYPES type);
  int SetBreakpoints(U32 count, const U32* addresses, BP_STATES state, BP_TYPES type);
  int ClearBreakpoint(U32 address);
  int ClearBreakpoints(U32 count, const U32* addresses);
  int ClearAllBreakpoints();
  int ResetBreakpoints();
  void UpdateBPImplTypes();
  int SetWatchpoints(U32 count, const WP* records);
  int ClearWatchpoints(U32 count, const WP* records);
  int ClearAllWatchpoints();
  int SetTracepoints(U32 count, const TP* records);
  int ClearTracepoints(U32 count, const TP* records);
  int ClearAllTracepoints();
  int ReadReg(U32 index, U64* value);
  int WriteReg(U32 index, U64 value);
  int ReadCPReg(const char* name, U64* value);
  int WriteCPReg(const char* name, U64 value);
  int ReadRegs(U32 count, const U32* indices, U64* values, U8* states);
  int EndDownload(bool doHalt);
  int ReadMem(U32 address, U32 size, U32 chunkSize, I8 accessWidth, U32 flags, const char* zone, U8* data,
              U8* states);
  int WriteMem(U32 address, U32 size, U32 chunkSize, I8 accessWidth, U32 flags, const char* zone,
               const U8* data);
  int WriteMemMultiple(U32 count, const U32* addresses, U32 size, const U8* data, U32 chunkSize, I8 accessWidth,
                       U32 flags, const char* zone);
  int ReadLocs(U32 count, ELF_SYM_LOC* locations, U64* values, U8* states);
  int EnableSimpleInstTrace();
  int DisableSimpleInstTrace();
  int StartSimpleInstTrace();
  int StopSimpleInstTrace();
  int ReadSimpleInstTrace(DEVICE_JOB* job);
  int ReadSimpleTraceInstStats(U32 rangeCount, U32* ranges, U32 flags, void* counts, void* extra, U64* res1,
                               U64* res2);
  int FlushSimpleInstTraceBuffer();
  int StartSWOTrace(U32 cpuSpeed, U32 swoSpeed, U32 channels);
  int StopSWOTrace(U32 channels);
  int ReadSWOTrace(U32 channel, U32 size, U8* data);
  int GetCompatibleSWOSpeeds(U32 cpuSpeed, U32 maxSpeed, U32* speeds);
  // QMX terminal channel: 0 or -1; ReadQMX the bytes read or -1; WriteQMX
  // the bytes written, 0 on failure, -1 without background memory access.
  int StartQMX();
  int StopQMX();
  int ReadQMX(U32 channel, U32 size, U8* data);
  int WriteQMX(U32 channel, U32 size, const U8* data);
  int InitQMXCtrlBlockAddr();
  int InitQMXSearchRanges();
  // A probe command of the channel: an error text also warns "Kestrel API call failed".
  int ExecQMXCommand(const char* command);
  int StartHSS(U32 blockCount, void* blocks, U32 period, U32 flags);
  int StopHSS();
  int ReadHSS(U32 size, U8* data);
  int StartPowerTrace(U32 channels, U32 frequency, U32 refSelect, U32 flags);
  int StopPowerTrace();
  int FlushPowerTrace();
  int ReadPowerTrace(U32 count, U64* data);
  int Configure(const char* settings);
  int SetConfigParam(U32 id, const char* text);
  int SetConfigParam(U32 id, int value);
  int ResetConfig();
  int GetDeviceInfo(const char* name, U64* core);
  int MeasureCoreSpeed();
  bool TurnOnTargetPower();
  bool TurnOffTargetPower();
  int ResetTargetExecState();
  int SetTargetExecState(U64 pc, U64 sp);
  // The user's line for an open console read (JT_SET_SH_INPUT_TEXT): -1 when
  // the text's length is not the length given, else 0.
  int SetSemihostingInputText(U32 length, const char* text);
  void OnSemihostingOperationCanceled();

  // ---- Instruction trace, SWO, sampling and power ----
  // Device thread: the trace settings to the probe; 0.
  int ApplySimpleInstTraceConfig();
  void OnStartSimpleInstTraceFailed();
  // Any thread: the probe command that sets the trace pins' sampling delays
  // (of the first VAR_TRACE_PORT_WIDTH of the four), and the one that reads
  // target memory into the probe's trace cache. Returned by value: the GUI
  // and the device thread both build them.
  static QByteArray BuildTraceSampleAdjustCmd(const U32* delays);
  static QByteArray BuildReadIntoTraceCacheCmd(U32 address, U32 size);
  // The message for a trace source the hardware cannot use ("" for none).
  static const char* TraceSourceMessage(U32 source);
  // The capability flag of the selected trace source: 3 pins, 4 buffer, 5 other.
  static U32 TraceSourceCapIndex(U32 source);
  // Any thread: the read jobs of the trace (100,000 instructions, with or
  // without time stamps) and of the instruction statistics of (start, end)
  // pairs; 0 or kAsyncRefused.
  int ReadSimpleInstTraceAsync(bool withTimestamps);
  int ReadSimpleTraceInstStatsAsync(U32 rangeCount, const U32* ranges);
  // Any thread: the other trace, SWO, sampling and power jobs with the
  // parameters their readers and graphs use; 0 or kAsyncRefused.
  int DisableSimpleInstTraceAsync();
  int StartSimpleInstTraceAsync();
  int StopSimpleInstTraceAsync();
  int FlushSimpleInstTraceBufferAsync();
  int StartSWOTraceAsync(U32 cpuHz, U32 swoHz);
  int ReadSWOTraceAsync();
  int GetCompatibleSWOSpeedsAsync(U32 cpuHz);
  int MeasureCoreSpeedAsync();
  // HSS of rangeCount (start, end) pairs every periodUs microseconds: the
  // pairs are copied; no pairs (null or a count of 0) are refused.
  int StartHSSAsync(U32 rangeCount, const U32* ranges, U32 periodUs, U32 flags);
  int StopHSSAsync();
  int ReadHSSAsync();
  int StartPowerTraceAsync(U32 channelMask, U32 frequency);
  int StopPowerTraceAsync();
  // Empties the probe's power trace buffer.
  int FlushPowerTraceAsync();
  int ReadPowerTraceAsync();
  // When the selected trace source can be used: has the probe read target
  // memory into its trace cache (a probe command job) and returns the
  // scheduling result; else 0.
  int ReadIntoTraceCacheAsync(U32 address, U32 size);
  // Any thread: the power capabilities (false when the query fails).
  static bool IsPowerTraceHighRes();
  static bool ArePowerChannelsSupported(U32 channelMask);

  // ---- Device configuration ----
  // Any thread: JT_SET_CONFIG_PARAM for the integer fields (ids below 17)
  // and for the texts (ids 18 and above); 0, or kAsyncRefused.
  int SetConfigParamAsync(DEV_CONFIG_PARAMS id, int value);
  int SetConfigParamAsync(DEV_CONFIG_PARAMS id, const char* text);
  // Any thread: empties a text (ids 18 and above), which the text form of
  // SetConfigParamAsync would refuse; 0, or kAsyncRefused.
  int ClearConfigTextAsync(DEV_CONFIG_PARAMS id);
  // The settings text as last written (any thread).
  QByteArray GetSettingsText() const;
  // Device thread: the byte order the probe reports (while connected), else
  // the configured one; ApplyDataEndianess first tells the probe.
  void UpdateEndianess();
  void ApplyDataEndianess(U32 endian);
  // What a change of device reads again: the device's database record, the
  // probe's extension functions, the memory zones; and the interface speed
  // the probe measured.
  int UpdateDeviceInfo();
  void UpdateKestrelFuncPtrs();
  static void ReadKestrelFuncPtrs(PROBE_LIB_INFO& info);
  // At the thread start: version, path, device count and extensions at once.
  void ReadProbeLibInfo();
  void UpdateMemZones();
  void UpdateTIFSpeed();
  // All six hardware capability flags 1, until the next connection measures them.
  void ResetHWCapabilityFlags();

  // Any thread: the configuration as a copy (texts under the info lock, words
  // atomically) and one word of it (0 for an id outside the words).
  DEV_CONFIG GetConfig() const;
  U32 GetConfigParam(U32 id) const;
  // Any thread: appends a range where the terminal channel's next start
  // searches for its control block; 0, or -1 when 99 ranges are held. Takes
  // the device lock, since the device thread reads the ranges during a job.
  int AddQMXSearchRange(U32 address, U32 size);
  // Any thread: the configured device's database record.
  TARGET_DEVICE_INFO GetTargetDeviceInfo() const;
  // Any thread: the bytes of writes with MEM_FLAG_DOWNLOAD that the target
  // did not take since the last call, which forgets them.
  UNWRITTEN_BYTES TakeUnwrittenDownloadBytes();

  // The device thread's record: it writes the texts under the info lock and
  // the words with StoreParam; the system variables bind to words 6, 10 and
  // 11. Other threads go through the accessors above.
  DEV_CONFIG Config;
  // The byte order last reported: 0 little, 1 big.
  std::atomic<U32> DataEndian{0};
  std::atomic<U32> InstEndian{0};
  // The interface speed the probe measured, in Hz (0 automatic, 0xFFFF adaptive).
  std::atomic<U32> TIFSpeed{0};
  // Written under the info lock; other threads read GetTargetDeviceInfo.
  TARGET_DEVICE_INFO DeviceInfo;
  // Device thread only.
  char MemZoneNames[kMaxMemZones][kMemZoneNameSize] = {};
  U32 MemZoneCount = 0;

  // ---- Device state, by role ----
  std::atomic<bool> Connected{false};
  std::atomic<bool> ConnectionLost{false};
  std::atomic<bool> HaltDetected{false};
  std::atomic<bool> Halted{false};
  std::atomic<bool> Running{false};
  std::atomic<bool> InitialOpDone{false};
  std::atomic<bool> HaltSeqActive{false};
  std::atomic<bool> ReportHalts{false};
  std::atomic<bool> TraceEnabled{false};
  std::atomic<bool> NewExecution{false};
  CStepFlag StepActive;
  std::atomic<bool> HaltRequested{false};
  std::atomic<bool> QMXStarted{false};
  std::atomic<bool> StopRequested{false};
  U32 LastResetMode = 0;  // device thread only
  EXEC_STATE ExecState;
  // Run control's temporary breakpoint; all ones when none. Read by any thread.
  std::atomic<U64> TempBPAddr{~0ull};
  // A source step's second hidden breakpoint, at the return address of the
  // frame it started in: the step ends there when that frame returns before
  // the address it runs to is reached. All ones when none.
  std::atomic<U64> FrameReturnBPAddr{~0ull};
  U32 TempBPOwner = 0;  // device thread only
  // A disabled user breakpoint that a run-to replaced (State 0: none); device thread only.
  DEVICE_BP SavedDisabledBP{};
  U32 DeviceIndex = 0xFFFFFFFF;  // device thread only
  // The last download's result (negative on failure).
  std::atomic<I32> LastDownloadError{0};
  // Capability flags (HW_CAPS); all 1 until measured.
  std::atomic<U8> Caps[HW_CAP_COUNT];
  // Instruction trace: started in the probe, started at least once (the
  // probe then has a configuration), a halt, reset or instruction step since the
  // last read (the probe's reads start again at the newest instruction, so
  // the next read begins a new store); SWO started; the measured core clock
  // in Hz (0 unknown); whether the last configuration used the default delays.
  std::atomic<bool> TraceStarted{false};
  std::atomic<bool> TraceConfigured{false};
  std::atomic<bool> TraceOverflow{false};
  std::atomic<bool> TraceCacheFilled{false};
  std::atomic<bool> SWOStarted{false};
  std::atomic<U32> CoreClockHz{0};
  bool TimingsAtDefault = true;  // device thread only
  // High-speed sampling and power trace; the power unit (1,000,000 uA or 1,000 mA).
  std::atomic<bool> HSSActive{false};
  std::atomic<bool> PowerTraceActive{false};
  std::atomic<U32> PowerUnit{1000};
  // Deferred notifications from the GUI thread; all ones when empty.
  std::atomic<U64> PendingFinishConnect{~0ull};
  std::atomic<U64> PendingFinishReset{~0ull};
  std::atomic<U64> PendingBPCondVerdict{~0ull};
  // 1: a finished job of this type is not posted as a device event.
  std::atomic<U8> MuteCompletions[JT_LAST];

private:
  // Stepping's own helpers.
  bool ReadStepRegister(U32 coreIndex, U64* value);
  // The canonical frame address at a halted PC from the call-frame information.
  bool ReadFrameCfa(U64 pc, U64* cfa);
  // The return address of the frame at a halted PC from the call-frame information.
  bool ReadFrameReturnAddr(U64 pc, U64* address);
  int StepRunTo(U64 address, U32 owner);
  void SetFrameReturnBreakpoint(U64 address);
  void EndSourceStep();
  bool IsDeeperActivation(U64 pc);
  // Whether the frame a step judges by has returned: SP is back at its CFA.
  bool HasStepFrameReturned();
  friend class CEngine;
  CDevice();
  void run() override;
  bool TakeNextJob(DEVICE_JOB** job);
  // Frees the job's buffers and counts a refusal on the GUI thread; kJobFailed.
  U32 RefuseJob(DEVICE_JOB* job);
  void RecordJobOutcome(const DEVICE_JOB* job);
  void FillSlot(DEVICE_JOB* slot, const DEVICE_JOB* job, U32 ring, U64 id, U32 flags);
  static void ClearSlot(DEVICE_JOB* slot);
  void LogIfEnabled(const char* text, MSG_FLAGS flags);
  void WriteSettingsText();
  // A text field of Config, under the info lock.
  void SetConfigText(char* field, size_t size, const char* text);
  void OnDeviceChanged();
  void StoreConfigParam(U32 id, U32 value);
  // Clears run control's temporary breakpoints (the hidden addresses, else
  // hidden list entries), setting a user breakpoint there again; false when
  // a clear failed.
  bool RemoveTempBreakpoint();
  bool RemoveHiddenBreakpoint(std::atomic<U64>& slot);
  // Sets a hidden breakpoint in the probe and keeps its address in the slot.
  int SetHiddenBreakpoint(U32 address, BP_TYPES type, std::atomic<U64>& slot);
  bool IsHiddenBreakpoint(U64 address) const;
  void CountBreakpointHit(U32 address);
  void SetHitCount(U32 address, U64 hits);

  std::recursive_mutex m_deviceLock;
  std::mutex m_jobLock;        // the rings' write indices and NextJobId
  std::mutex m_copyLock;       // the completed-copy ring's write index
  // Probe library information, error texts, the settings text, Config's texts, DeviceInfo.
  mutable std::mutex m_infoLock;
  CAutoResetEvent m_wakeUp;
  std::atomic<bool> m_threadAlive{false};
  JobRunHook m_jobRunHook;     // under the device lock
  // The job the device thread runs now, and the step ends counted before it began.
  std::atomic<U64> m_runningJobId{~0ull};
  std::atomic<U64> m_runningStepEnds{0};

  std::atomic<U64> m_nextJobId{0};
  // Zeroed by the allocator (see DeviceJobSlots).
  std::unique_ptr<DeviceJobSlots, DeviceJobSlots::Free> m_slots{DeviceJobSlots::New()};
  DeviceJobSlots::Rings& m_rings = m_slots->rings;
  std::atomic<U32> m_readIndex[kJobRingCount];
  std::atomic<U32> m_writeIndex[kJobRingCount];
  DeviceJobSlots::Copies& m_completedCopies = m_slots->completedCopies;
  U32 m_copyWriteIndex = 0;
  // Completed jobs by id modulo the ring size, each (id << 9) | (type << 2) | status.
  std::atomic<U64> m_outcomes[kJobRingSize] = {};
  std::atomic<U32> m_guiRefusals{0};

  std::vector<U64> m_statsBuffer;  // the statistics' scratch words; only grows
  PROBE_LIB_INFO m_probeLib;
  std::vector<U32> m_supportedCores;  // under m_infoLock
  // The process-wide time of the last halt-state query of the probe.
  static constexpr I64 kNoHaltQueryMs = -1000000;
  std::atomic<I64> m_lastHaltQueryMs{kNoHaltQueryMs};
  // Until then (steady clock, ms) halts are looked for without pause: a
  // target resumed by a breakpoint's verdict often stops again at once.
  std::atomic<I64> m_quickPollUntilMs{0};

  // The lists: written on the device thread, read by the windows; each under its own lock.
  mutable std::mutex m_bpLock;
  DEVICE_BP m_bps[kMaxBreakpoints] = {};
  U32 m_bpCount = 0;
  std::vector<DEVICE_BP> m_bpsAsideForDownload;  // device thread only
  mutable std::mutex m_wpLock;
  WP m_wps[kMaxWatchpoints] = {};
  U32 m_wpCount = 0;
  mutable std::mutex m_tpLock;
  TP m_tps[kMaxTracepoints] = {};
  U32 m_tpCount = 0;
  QByteArray m_settingsText;   // under m_infoLock
  UNWRITTEN_BYTES m_unwrittenDownload;  // under m_infoLock
  char m_errorMsgs[3][2048] = {};
};
