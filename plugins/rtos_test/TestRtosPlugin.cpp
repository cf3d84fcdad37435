// The test RTOS plug-in. Besides the four exports it offers the tests the
// log of its calls ("OnInit", "SupportsInfo 2", ...), the choice of the
// information indices it supports, as a bit mask, and the id of the task it
// reports running. Its tasks: "Idle" 3 and "Main" 16.
#include "plugins/include/RtosPluginApi.h"

#include <cstdio>
#include <cstring>
#include <string>

#define RTOSTEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string g_calls;
U32 g_supported = (1u << 0) | (1u << 2);
U32 g_currentTask = 16;

struct Task {
  U32 id;
  const char* name;
};
const Task kTasks[] = {{3, "Idle"}, {16, "Main"}};
constexpr int kTaskCount = int(sizeof kTasks / sizeof kTasks[0]);
const RTOS_HOST_API* g_host = nullptr;

void Log(const char* entry, long value = -1)
{
  char line[64];
  if (value < 0)
    std::snprintf(line, sizeof line, "%s\n", entry);
  else
    std::snprintf(line, sizeof line, "%s %ld\n", entry, value);
  g_calls += line;
}

int SupportsInfo(U32 kind)
{
  Log("SupportsInfo", static_cast<long>(kind));
  return kind < 32 && (g_supported >> kind & 1u) ? 1 : 0;
}

int GetTaskCount()
{
  Log("GetTaskCount");
  return kTaskCount;
}

int GetCurrTaskInfo(U32 index, void* record)
{
  Log("GetCurrTaskInfo", static_cast<long>(index));
  if (index >= U32(kTaskCount) || !record)
    return -1;
  auto* info = static_cast<RTOS_TASK_INFO*>(record);
  info->id = kTasks[index].id;
  std::snprintf(info->name, sizeof info->name, "%s", kTasks[index].name);
  return 0;
}

U32 GetCurrTaskID()
{
  Log("GetCurrTaskID");
  return g_currentTask;
}

int OnInit()
{
  Log("OnInit");
  return 0;
}

int OnDebugStart()
{
  Log("OnDebugStart");
  return 0;
}

int OnDebugEnd()
{
  Log("OnDebugEnd");
  return 0;
}

// Asks the host for the window it names, as a plug-in does before filling it.
int OnUpdate(U32 windowId)
{
  Log("OnUpdate", static_cast<long>(windowId));
  const U32 handle = g_host && g_host->GetListView ? g_host->GetListView(windowId) : 0;
  Log("GetListView", handle != 0 ? 1 : 0);
  return 0;
}

}  // namespace

RTOSTEST_EXPORT int PLUGIN_GetName(char* name, U32 size)
{
  Log("GetName", static_cast<long>(size));
  const char text[] = "Test RTOS";
  if (!name || size < sizeof text)
    return -1;
  std::memcpy(name, text, sizeof text);
  return 0;
}

#ifndef RTOSTEST_WITHOUT_VERSION
RTOSTEST_EXPORT int PLUGIN_GetVersion(U32* version)
{
  Log("GetVersion");
  if (version)
    *version = 100;
  return 0;
}
#endif

RTOSTEST_EXPORT int PLUGIN_SetAPI(const RTOS_HOST_API* host)
{
  Log("SetAPI", host ? static_cast<long>(host->count) : 0);
  g_host = host;
  return 0;
}

RTOSTEST_EXPORT int PLUGIN_GetAPI(RTOS_PLUGIN_API* api, U32 count)
{
  Log("GetAPI", static_cast<long>(count));
  if (!api || count < kRtosPluginApiCount)
    return -1;
  api->SupportsInfo = SupportsInfo;
  api->GetTaskCount = GetTaskCount;
  api->GetCurrTaskInfo = GetCurrTaskInfo;
  api->GetCurrTaskID = GetCurrTaskID;
  api->OnInit = OnInit;
  api->OnDebugStart = OnDebugStart;
  api->OnDebugEnd = OnDebugEnd;
  api->OnUpdate = OnUpdate;
  return 0;
}

// ---- For the tests ----

// The calls since the last take, one a line; the log is emptied.
RTOSTEST_EXPORT U32 RTOSTEST_TakeCalls(char* text, U32 size)
{
  const U32 length = static_cast<U32>(g_calls.size());
  if (text && size > 0) {
    const U32 n = length < size - 1 ? length : size - 1;
    std::memcpy(text, g_calls.data(), n);
    text[n] = '\0';
  }
  g_calls.clear();
  return length;
}

RTOSTEST_EXPORT void RTOSTEST_SetSupportedInfo(U32 mask)
{
  g_supported = mask;
}

RTOSTEST_EXPORT void RTOSTEST_SetCurrentTask(U32 id)
{
  g_currentTask = id;
}
