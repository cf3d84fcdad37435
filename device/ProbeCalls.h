// The probe library calls of the engine: at the device thread's start and end
// (version, device count, extension functions, the clean-up of a connection)
// and those of the device configuration. Kept in one table so that a test can
// stand in for the library or watch its calls.
#pragma once

#include "core/Types.h"

struct KESTREL_DEVICE_INFO;
struct KESTREL_MEM_ZONE;

struct ProbeCalls {
  int (*GetDLLVersion)();
  // With index -1 and no record: the number of devices in the library's database.
  int (*DeviceGetInfo)(int index, KESTREL_DEVICE_INFO* info);
  void* (*GetpFunc)(int number);
  // The file the library was loaded from, or "".
  const char* (*GetLibraryPath)();
  int (*ClrBPEx)(int handle);
  int (*ClrDataEvent)(U32 handle);
  void (*Close)();
  // The device configuration's calls.
  int (*DeviceGetIndex)(const char* name);
  void (*Core2CoreName)(U32 core, char* text, int size);
  void (*SetSpeed)(U32 kHz);
  int (*GetSpeed)();
  int (*SetEndian)(int bigEndian);
  void (*SetLogFile)(const char* path);
  int (*GetMemZones)(KESTREL_MEM_ZONE* zones, int maxZones);
};

// The table in use: the linked probe library, unless a test installed another.
const ProbeCalls& GetProbeCalls();
// A null table restores the library's.
void SetProbeCalls(const ProbeCalls* calls);
