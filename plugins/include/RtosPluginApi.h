// Binary interface between the debugger and an RTOS awareness plug-in: the
// four exports, the host's 17 callbacks and the plug-in's 11 functions. Every
// entry is an 8-byte function address; strings are 8-bit and NUL-terminated;
// handles are the 32-bit list-view handles of the plug-in windows, rows and
// columns count from 0. Both sides include this header; the static_asserts
// keep the layout of a 64-bit build.
#pragma once

#include "core/Types.h"

#include <cstddef>

extern "C" {

// ---- Host callbacks ----
typedef U32 (*RTOS_HostGetSymInfoFunc)(const char* symbol, const char* member, U32* addrOrOffset, U32* size);
typedef int (*RTOS_HostReadMemFunc)(U32 address, U32 count, U8* buffer);
typedef U32 (*RTOS_HostGetListViewFunc)(U32 windowId);
typedef int (*RTOS_HostGetVarFunc)(const char* expression, U8* buffer, U32 size);
typedef int (*RTOS_HostListTextFunc)(U32 handle, const char* text);
typedef int (*RTOS_HostListFunc)(U32 handle);
typedef int (*RTOS_HostListIndexFunc)(U32 handle, U32 index);
typedef int (*RTOS_HostGetValueFunc)(U32 handle, U32 row, U32 column, char* buffer, U32 size);
typedef int (*RTOS_HostSetCellFunc)(U32 handle, U32 row, U32 column, const char* text);
typedef int (*RTOS_HostSetColumnWidthFunc)(U32 handle, U32 column, U32 pixels);

struct RTOS_HOST_API {
  U32 count;                                   // 0: 17
  U32 reserved;                                // 4: 0
  RTOS_HostGetSymInfoFunc GetSymInfo;          // 8: 0, or 0xFFFFFFFF on a member error
  RTOS_HostReadMemFunc ReadMem;                // 16: bytes read or -1
  RTOS_HostGetListViewFunc GetListView;        // 24: handle, 0 when none
  RTOS_HostGetVarFunc GetVar;                  // 32: evaluation result, -5 bad arguments
  RTOS_HostListTextFunc AddColumn;             // 40
  RTOS_HostListFunc AddRow;                    // 48
  RTOS_HostListFunc ClearRows;                 // 56
  RTOS_HostListIndexFunc DeleteColumn;         // 64
  RTOS_HostListIndexFunc DeleteRow;            // 72
  RTOS_HostGetValueFunc GetValue;              // 80
  RTOS_HostListFunc GetColumnCount;            // 88
  RTOS_HostListTextFunc FindColumn;            // 96
  RTOS_HostListFunc GetRowCount;               // 104
  RTOS_HostSetCellFunc SetValue;               // 112
  RTOS_HostSetCellFunc SetIcon;                // 120
  RTOS_HostSetColumnWidthFunc SetColumnWidth;  // 128
  RTOS_HostListIndexFunc SetSelectedRow;       // 136
};

// ---- Plug-in functions; an empty entry is a function the plug-in lacks ----
typedef int (*RTOS_SupportsInfoFunc)(U32 kind);
typedef int (*RTOS_GetTaskCountFunc)();
typedef int (*RTOS_GetCurrTaskInfoFunc)(U32 index, void* record);
typedef U32 (*RTOS_GetCurrTaskIDFunc)();
typedef int (*RTOS_GetTaskRegsFunc)(U32 taskId, char* coreName, U8* values, U8* states, const char* regNames,
                                    U32 regCount);
typedef int (*RTOS_NotifyFunc)();
typedef int (*RTOS_OnUpdateFunc)(U32 windowId);
typedef int (*RTOS_GetTraceResetAddrsFunc)(void* record);

struct RTOS_PLUGIN_API {
  U32 count;                                     // 0: 11, written by the host
  U32 reserved;                                  // 4: 0
  RTOS_SupportsInfoFunc SupportsInfo;            // 8
  RTOS_GetTaskCountFunc GetTaskCount;            // 16
  RTOS_GetCurrTaskInfoFunc GetCurrTaskInfo;      // 24
  RTOS_GetCurrTaskIDFunc GetCurrTaskID;          // 32
  RTOS_GetTaskRegsFunc GetTaskRegs;              // 40
  RTOS_NotifyFunc OnInit;                        // 48
  RTOS_NotifyFunc OnDebugStart;                  // 56
  RTOS_NotifyFunc OnDebugEnd;                    // 64
  RTOS_OnUpdateFunc OnUpdate;                    // 72
  RTOS_GetTraceResetAddrsFunc GetTraceResetAddrs;  // 80
  RTOS_GetTaskRegsFunc GetTaskRegsV2;            // 88
};

// The task information record GetCurrTaskInfo fills: the host reads the id
// at byte 0 and the name at byte 8; the rest is the plug-in's.
struct RTOS_TASK_INFO {
  U32 id;
  U32 reserved;
  char name[264];
};

// ---- The exports, all four required ----
typedef int (*RTOS_PLUGIN_GetNameFunc)(char* name, U32 size);
typedef int (*RTOS_PLUGIN_GetVersionFunc)(U32* version);
typedef int (*RTOS_PLUGIN_SetAPIFunc)(const RTOS_HOST_API* host);
typedef int (*RTOS_PLUGIN_GetAPIFunc)(RTOS_PLUGIN_API* api, U32 count);

}  // extern "C"

inline constexpr const char* kRtosPluginExportNames[4] = {"PLUGIN_SetAPI", "PLUGIN_GetAPI", "PLUGIN_GetVersion",
                                                          "PLUGIN_GetName"};
inline constexpr U32 kRtosHostApiCount = 17;
inline constexpr U32 kRtosPluginApiCount = 11;
inline constexpr U32 kRtosPluginNameSize = 500;
inline constexpr U32 kRtosInfoKinds = 4;  // information indices 0 (tasks) to 3

static_assert(sizeof(RTOS_HOST_API) == 144, "RTOS_HOST_API layout");
static_assert(offsetof(RTOS_HOST_API, GetSymInfo) == 8, "RTOS_HOST_API layout");
static_assert(offsetof(RTOS_HOST_API, SetSelectedRow) == 136, "RTOS_HOST_API layout");
static_assert(sizeof(RTOS_PLUGIN_API) == 96, "RTOS_PLUGIN_API layout");
static_assert(offsetof(RTOS_PLUGIN_API, SupportsInfo) == 8, "RTOS_PLUGIN_API layout");
static_assert(offsetof(RTOS_PLUGIN_API, OnUpdate) == 72, "RTOS_PLUGIN_API layout");
static_assert(offsetof(RTOS_PLUGIN_API, GetTaskRegsV2) == 88, "RTOS_PLUGIN_API layout");
static_assert(sizeof(RTOS_TASK_INFO) == 272, "RTOS_TASK_INFO layout");
static_assert(offsetof(RTOS_TASK_INFO, name) == 8, "RTOS_TASK_INFO layout");
