// The test RTOS plug-in. Besides the four exports it offers the tests the
// log of its calls ("OnInit", "SupportsInfo 2", ...), the choice of the
// information indices it supports, as a bit mask, the id of the task it
// reports running, and knobs (RTOSTEST_SetKnobs) that make it fail or
// misbehave on purpose. Its tasks: "Idle" 3 and "Main" 16, which a test may
// replace (RTOSTEST_SetTask).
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
  std::string name;
};
const Task kInitialTasks[] = {{3, "Idle"}, {16, "Main"}};
constexpr int kTaskCount = int(sizeof kInitialTasks / sizeof kInitialTasks[0]);
// A test may replace a task, as a program replaces one that ended.
Task g_tasks[kTaskCount] = {kInitialTasks[0], kInitialTasks[1]};
const RTOS_HOST_API* g_host = nullptr;
U32 g_knobs = 0;
U32 g_updateReads = 0;

// The knobs, read at the call they affect (those of PLUGIN_GetAPI at load).
enum : U32 {
  kFailName = 1u << 0,          // PLUGIN_GetName answers -1
  kFailApi = 1u << 1,           // PLUGIN_GetAPI answers -1
  kInfoWritesNothing = 1u << 2,  // GetCurrTaskInfo leaves the record as it is
  kInfoWithoutNul = 1u << 3,    // GetCurrTaskInfo fills all 264 name bytes
  kTaskRegsV2 = 1u << 4,        // offers GetTaskRegsV2
  kTaskRegsV2Fails = 1u << 5,   // ... which answers -1
  kTaskRegs = 1u << 6,          // offers GetTaskRegs
  kTraceReset = 1u << 7,        // offers GetTraceResetAddrs
};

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
  if (g_knobs & kInfoWritesNothing)
    return 1;
  info->id = g_tasks[index].id;
  if (g_knobs & kInfoWithoutNul) {
    // The name runs to the end of its field; the bytes behind are the plug-in's.
    std::memset(info->name, 'a' + int(index), sizeof info->name);
    return 0;
  }
  std::snprintf(info->name, sizeof info->name, "%s", g_tasks[index].name.c_str());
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

// Asks the host for the window it names, as a plug-in does before filling
// it, and reads target memory as often as the test asked.
int OnUpdate(U32 windowId)
{
  Log("OnUpdate", static_cast<long>(windowId));
  const U32 handle = g_host && g_host->GetListView ? g_host->GetListView(windowId) : 0;
  Log("GetListView", handle != 0 ? 1 : 0);
  U8 word[4];
  for (U32 i = 0; i < g_updateReads && g_host; ++i)
    g_host->ReadMem(0x20000000u + 4 * (i % 256), sizeof word, word);
  return 0;
}

// Register n of a task holds task id * 0x100 + n; the first core name is
// logged, so the tests see what the host passed.
int FillTaskRegs(const char* entry, U32 taskId, char* coreName, U8* values, U8* states, const char* regNames,
                 U32 regCount)
{
  char line[96];
  std::snprintf(line, sizeof line, "%s %u %u %.16s", entry, taskId, regCount, regNames ? regNames : "");
  Log(line);
  (void)coreName;
  for (U32 n = 0; n < regCount; ++n) {
    const unsigned long long value = taskId * 0x100ull + n;
    std::memcpy(values + 8 * n, &value, sizeof value);
    states[n] = 0;
  }
  return 0;
}

int GetTaskRegsV2(U32 taskId, char* coreName, U8* values, U8* states, const char* regNames, U32 regCount)
{
  if (g_knobs & kTaskRegsV2Fails) {
    Log("GetTaskRegsV2 fails");
    return -1;
  }
  return FillTaskRegs("GetTaskRegsV2", taskId, coreName, values, states, regNames, regCount);
}

int GetTaskRegs(U32 taskId, char* coreName, U8* values, U8* states, const char* regNames, U32 regCount)
{
  return FillTaskRegs("GetTaskRegs", taskId, coreName, values, states, regNames, regCount);
}

int GetTraceResetAddrs(void* record)
{
  Log("GetTraceResetAddrs");
  auto* words = static_cast<U32*>(record);
  words[0] = 2;
  words[1] = 0x1000;
  words[2] = 0x2000;
  return 0;
}

}  // namespace

RTOSTEST_EXPORT int PLUGIN_GetName(char* name, U32 size)
{
  Log("GetName", static_cast<long>(size));
  const char text[] = "Test RTOS";
  if (!name || size < sizeof text || (g_knobs & kFailName))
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
  if (!api || count < kRtosPluginApiCount || (g_knobs & kFailApi))
    return -1;
  api->SupportsInfo = SupportsInfo;
  api->GetTaskCount = GetTaskCount;
  api->GetCurrTaskInfo = GetCurrTaskInfo;
  api->GetCurrTaskID = GetCurrTaskID;
  api->OnInit = OnInit;
  api->OnDebugStart = OnDebugStart;
  api->OnDebugEnd = OnDebugEnd;
  api->OnUpdate = OnUpdate;
  if (g_knobs & (kTaskRegsV2 | kTaskRegsV2Fails))
    api->GetTaskRegsV2 = GetTaskRegsV2;
  if (g_knobs & kTaskRegs)
    api->GetTaskRegs = GetTaskRegs;
  if (g_knobs & kTraceReset)
    api->GetTraceResetAddrs = GetTraceResetAddrs;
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

// The task at that index gets another id and name; a null name brings back
// the initial tasks.
RTOSTEST_EXPORT void RTOSTEST_SetTask(U32 index, U32 id, const char* name)
{
  if (!name) {
    for (int i = 0; i < kTaskCount; ++i)
      g_tasks[i] = kInitialTasks[i];
  } else if (index < U32(kTaskCount)) {
    g_tasks[index] = {id, name};
  }
}

RTOSTEST_EXPORT void RTOSTEST_SetKnobs(U32 knobs)
{
  g_knobs = knobs;
}

// OnUpdate reads 4 bytes of target memory this many times.
RTOSTEST_EXPORT void RTOSTEST_SetUpdateReads(U32 count)
{
  g_updateReads = count;
}
