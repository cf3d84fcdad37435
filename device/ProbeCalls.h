// Every probe library call of the engine, in one table: the session and the
// device database, connection, run control, breakpoints and data events,
// memory and download, the trace events, instruction trace, SWO, sampling
// and power, and the QMX channel. The engine calls the library
// only through the table in use, so that a test can stand in for the library
// or record each call and pass it on.
#pragma once

#include "core/Types.h"

struct KESTREL_DEVICE_INFO;
struct KESTREL_MEM_ZONE;
struct KESTREL_BP_INFO;
struct KESTREL_DATA_EVENT;
struct KESTREL_WP_INFO;
struct KESTREL_STRACE_TIMESTAMP_INFO;
struct KESTREL_HSS_MEM_BLOCK;

typedef void (*PROBE_LOG_HANDLER)(const char* text);

// Every entry must be set: a table of a test starts from LibraryProbeCalls().
struct ProbeCalls {
  // ---- Thread start and end ----
  int (*GetDLLVersion)();
  // With index -1 and no record: the number of devices in the library's database.
  int (*DeviceGetInfo)(int index, KESTREL_DEVICE_INFO* info);
  void* (*GetpFunc)(int number);
  // The file the library was loaded from, or "".
  const char* (*GetLibraryPath)();
  int (*ClrBPEx)(int handle);
  int (*ClrDataEvent)(U32 handle);
  void (*Close)();
  // ---- Device configuration ----
  int (*DeviceGetIndex)(const char* name);
  void (*Core2CoreName)(U32 core, char* text, int size);
  void (*SetSpeed)(U32 kHz);
  int (*GetSpeed)();
  int (*SetEndian)(int bigEndian);
  void (*SetLogFile)(const char* path);
  int (*GetMemZones)(KESTREL_MEM_ZONE* zones, int maxZones);
  // ---- Session, information and commands ----
  // Null on success, else the library's error text.
  const char* (*Open)();
  int (*IsOpen)();
  void (*GetFirmwareString)(char* text, int size);
  U32 (*GetSN)();
  int (*HasCapEx)(int capability);
  int (*SelectUSB)(int port);
  int (*SelectByUSBSN)(U32 serialNo);
  int (*SelectIP)(const char* host, int port);
  void (*EnableLog)(PROBE_LOG_HANDLER handler);
  void (*SetErrorOutHandler)(PROBE_LOG_HANDLER handler);
  void (*SetWarnOutHandler)(PROBE_LOG_HANDLER handler);
  int (*ExecCommand)(const char* command, char* answer, int size);
  // ---- Connection ----
  int (*TIFSelect)(int targetInterface);
  int (*ConfigJTAG)(int irPre, int drPre);
  int (*SetCoreIndex)(U32 index);
  int (*Connect)();
  int (*IsConnected)();
  int (*SetResetType)(int type);
  int (*SetResetDelay)(int delay);
  // ---- Run control ----
  int (*Reset)();
  int (*Halt)();
  // 1 halted, 0 running, negative an invalid state.
  int (*IsHalted)();
  int (*GoEx)(U32 maxEmulInsts, U32 flags);
  int (*Step)();
  // ---- Breakpoints and data events ----
  int (*FindBP)(U32 address);
  int (*SetBPEx)(U32 address, U32 typeWord);
  int (*GetBPInfoEx)(int index, KESTREL_BP_INFO* info);
  int (*EnableSoftBPs)(int enable);
  int (*SetDataEvent)(KESTREL_DATA_EVENT* event, U32* handle);
  int (*GetWPInfoEx)(int index, KESTREL_WP_INFO* info);
  // ---- Memory and download ----
  int (*ReadMemU8)(U32 address, U32 items, U8* data, U8* status);
  int (*ReadMemU16)(U32 address, U32 items, U16* data, U8* status);
  int (*ReadMemU32)(U32 address, U32 items, U32* data, U8* status);
  int (*ReadMemU64)(U32 address, U32 items, U64* data, U8* status);
  int (*ReadMemEx)(U32 address, U32 bytes, void* data, int accessWidth);
  int (*ReadMem)(U32 address, U32 bytes, void* data);
  int (*ReadMemZonedEx)(U32 address, U32 bytes, void* data, int accessWidth, const char* zone);
  int (*ReadMemZonedU16)(U32 address, U32 items, U16* data, U8* status, const char* zone);
  int (*ReadMemZonedU32)(U32 address, U32 items, U32* data, U8* status, const char* zone);
  int (*WriteU8)(U32 address, U8 value);
  int (*WriteU16)(U32 address, U16 value);
  int (*WriteU32)(U32 address, U32 value);
  int (*WriteU64)(U32 address, U64 value);
  int (*WriteZonedU16)(U32 address, U16 value, const char* zone);
  int (*WriteZonedU32)(U32 address, U32 value, const char* zone);
  int (*WriteMemEx)(U32 address, U32 bytes, const void* data, int accessWidth);
  int (*WriteMemZonedEx)(U32 address, U32 bytes, const void* data, int accessWidth, const char* zone);
  int (*WriteMem)(U32 address, U32 bytes, const void* data);
  int (*BeginDownload)(U32 flags);
  int (*EndDownload)();
  // ---- Trace capability and trace events ----
  int (*RawTraceControl)(U32 command, void* data);
  int (*STraceControl)(U32 command, void* data);
  // ---- Instruction trace, SWO, sampling and power ----
  int (*STraceConfig)(const char* config);
  int (*STraceStart)();
  int (*STraceStop)();
  int (*STraceRead)(U32* items, U32 count);
  int (*STraceReadEx)(U32* items, U32 count, KESTREL_STRACE_TIMESTAMP_INFO* info, int* infoCount, U32 flags);
  int (*STraceGetInstStats)(void* items, U32 address, U32 count, U32 itemSize, U32 type);
  int (*SWODisableTarget)(U32 portMask);
  int (*SWOEnableTarget)(U32 cpuHz, U32 swoHz, int mode, U32 portMask);
  int (*SWOControl)(U32 command, void* data);
  int (*SWOReadStimulus)(int port, U8* data, U32 size);
  int (*SWOGetCompatibleSpeeds)(U32 cpuHz, U32 maxSwoHz, U32* speeds, U32 count);
  int (*MeasureCPUSpeedEx)(U32 ramAddress, int preserveMem, int allowFail);
  int (*HSSStart)(KESTREL_HSS_MEM_BLOCK* blocks, int count, int periodUs, int flags);
  int (*HSSStop)();
  int (*HSSRead)(void* buffer, U32 size);
  int (*PowerTraceControl)(int command, void* in, void* out);
  int (*PowerTraceRead)(U64* samples, U32 count);
  // ---- QMX terminal channel ----
  int (*QMXControl)(U32 command, void* data);
  int (*QMXRead)(U32 bufferIndex, char* data, U32 size);
  int (*QMXWrite)(U32 bufferIndex, const char* data, U32 size);
};

// The table in use: the linked probe library, unless a test installed another.
const ProbeCalls& GetProbeCalls();
// A null table restores the library's. The table must outlive its use.
void SetProbeCalls(const ProbeCalls* calls);
// The linked library's own table.
const ProbeCalls& LibraryProbeCalls();
