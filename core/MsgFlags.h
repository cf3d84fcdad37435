// Level, outputs and origin of a message, as every module passes them to the
// message output.
#pragma once

#include "core/Types.h"

typedef U32 MSG_FLAGS;

enum : MSG_FLAGS {
  MSG_INFO = 0x0001,
  MSG_WARNING = 0x0002,
  MSG_ERROR = 0x0004,
  MSG_TO_STDOUT = 0x0008,   // effective only with the "debug" option
  MSG_TO_LOGFILE = 0x0010,  // effective only when a log path is configured
  MSG_TO_CONSOLE = 0x0020,  // effective once the console window exists
  MSG_TO_ALL = 0x0040,
  MSG_FROM_QT = 0x0080,
  MSG_FROM_ERROR_REPORT = 0x0100,
  MSG_FROM_PROBE = 0x0200,
  MSG_FROM_APP = 0x0400,
  MSG_FROM_DEVICE = 0x0800,
  MSG_FROM_CORE_PLUGIN = 0x1000,
};
