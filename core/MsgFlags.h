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

// The flag words in use, named for their callers.
enum : MSG_FLAGS {
  MSG_APP_INFO_TO_LOGFILE = MSG_FROM_APP | MSG_TO_LOGFILE | MSG_INFO,               // 0x411
  MSG_APP_INFO = MSG_FROM_APP | MSG_TO_ALL | MSG_INFO,                               // 0x441
  MSG_APP_WARNING = MSG_FROM_APP | MSG_TO_LOGFILE | MSG_TO_STDOUT | MSG_WARNING,     // 0x41A
  MSG_APP_ERROR = MSG_FROM_APP | MSG_TO_ALL | MSG_ERROR,                             // 0x444
  MSG_DEVICE_INFO = MSG_FROM_DEVICE | MSG_TO_LOGFILE | MSG_TO_STDOUT | MSG_INFO,     // 0x819
  MSG_DEVICE_WARNING = MSG_FROM_DEVICE | MSG_TO_LOGFILE | MSG_TO_STDOUT | MSG_WARNING,  // 0x81A
  MSG_DEVICE_INFO_ALL = MSG_FROM_DEVICE | MSG_TO_ALL | MSG_INFO,                     // 0x841
  MSG_DEVICE_ERROR_ALL = MSG_FROM_DEVICE | MSG_TO_ALL | MSG_ERROR,                   // 0x844
  MSG_PROBE_INFO = MSG_FROM_PROBE | MSG_TO_ALL | MSG_INFO,                           // 0x241
  MSG_PROBE_WARNING = MSG_FROM_PROBE | MSG_TO_ALL | MSG_WARNING,                     // 0x242
  MSG_PROBE_ERROR = MSG_FROM_PROBE | MSG_TO_ALL | MSG_ERROR,                         // 0x244
  MSG_CORE_PLUGIN_ERROR = MSG_FROM_CORE_PLUGIN | MSG_TO_ALL | MSG_ERROR,             // 0x1044
  MSG_CORE_PLUGIN_WARNING = MSG_FROM_CORE_PLUGIN | MSG_TO_LOGFILE | MSG_WARNING,     // 0x1012
  MSG_CORE_PLUGIN_INFO = MSG_FROM_CORE_PLUGIN | MSG_TO_ALL | MSG_INFO,               // 0x1041
  MSG_INFO_TO_ALL = MSG_TO_ALL | MSG_INFO,                                           // 0x41
  MSG_ERROR_TO_ALL = MSG_TO_ALL | MSG_ERROR,                                         // 0x44
};
