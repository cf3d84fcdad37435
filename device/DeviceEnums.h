// Enumerations of the device engine that travel with device events.
#pragma once

#include "core/Types.h"

// The modes and reasons travel as numbers in job fields, and values beyond
// the named ones reach the listeners: each enumeration holds any int.
enum RESUME_MODES : int { GO_USER = 0, GO_RUN_TO = 1 };

enum HALT_REASONS : int {
  HALT_REASON_HALTED = 0,     // request, exception or another cause
  HALT_REASON_PC_WRITTEN = 1,
  HALT_REASON_BREAKPOINT = 2, // an enabled user breakpoint
  HALT_REASON_RUN_TO = 3,     // a run-to reached its address
};

// The mode passed with JT_END_DOWNLOAD and returned with its completion:
// what the main window does around the download.
enum DOWNLOAD_MODES : int {
  DOWNLOAD_MODE_SESSION = 0,   // a debug download: script events, start values, first program operation
  DOWNLOAD_MODE_LOAD = 1,      // a program opened while connected
  DOWNLOAD_MODE_PLAIN = 2,     // memory written, nothing around it
};

// The device object's three error texts.
enum DEVICE_ERR_MSGS { DEVICE_ERR_SWO = 0, DEVICE_ERR_INST_TRACE = 1, DEVICE_ERR_STREAM_TRACE = 2 };
