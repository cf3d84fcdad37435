// The probe library calls that the device thread makes on its own, at its
// start and end: version, device count, extension functions, and the clean-up
// of a connection. Kept in one table so that a test can stand in for the library.
#pragma once

#include "core/Types.h"

struct KESTREL_DEVICE_INFO;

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
};

// The table in use: the linked probe library, unless a test installed another.
const ProbeCalls& GetProbeCalls();
// A null table restores the library's.
void SetProbeCalls(const ProbeCalls* calls);
