#include "device/RtosPluginHost.h"

#include "core/MessageOutput.h"
#include "core/NumberText.h"
#include "core/Util.h"
#include "device/Engine.h"

#include <QLibrary>
#include <QMap>

#include <cstring>

namespace {

const char* const kLoadFailed = "Plugin libary was not found or could not be loaded";
const char* const kExportsMissing = "Plugin does not provide all required functions";
const char* const kNoName = "Plugin does not provide a valid name";
const char* const kNoApi = "Plugin does not provide required API structure";

// The host's state belongs to the engine: a new engine starts without a plug-in.
struct RtosHostState {
  ~RtosHostState()
  {
    if (library.isLoaded())
      library.unload();
  }

  QLibrary library;
  QString path;
  QString name;
  QString lastError;
  RTOS_PLUGIN_GetNameFunc getName = nullptr;
  RTOS_PLUGIN_GetVersionFunc getVersion = nullptr;
  RTOS_PLUGIN_SetAPIFunc setApi = nullptr;
  RTOS_PLUGIN_GetAPIFunc getApi = nullptr;
  RTOS_PLUGIN_API api{};
  // Task name to task id, as the plug-in last listed its tasks.
  QMap<QString, U32> taskIds;
  bool debugStarted = false;
  RtosPluginHostHooks hooks;
};

RtosHostState& State()
{
  return EngineState<RtosHostState>();
}

RtosPluginHostHooks& Hooks()
{
  return State().hooks;
}

void ClearRecord(RTOS_PLUGIN_API* api)
{
  std::memset(api, 0, sizeof *api);
  api->count = kRtosPluginApiCount;
}

int Logged(const char* entry, int result)
{
  LogInfo(QString::fromLatin1(entry) + QStringLiteral(" returns ") + QString::number(result));
  return result;
}

bool Fail(const char* text)
{
  State().lastError = QString::fromLatin1(text);
  LogWarning(State().lastError);
  return false;
}

// ---- Host callbacks ----

U32 HostGetSymInfo(const char* /*symbol*/, const char* /*member*/, U32* addrOrOffset, U32* size)
{
  // Symbol lookups for the plug-in come with the demo scheduler's plug-in;
  // until then every symbol is one that was not found.
  if (addrOrOffset)
    *addrOrOffset = 0;
  if (size)
    *size = 0;
  return 0;
}

int HostReadMem(U32 address, U32 count, U8* buffer)
{
  if (!buffer || count == 0)
    return -1;
  LogInfo(QStringLiteral("ReadMem %1 bytes @ %2").arg(count).arg(FormatHexEx(address, 0, true, false)));
  const int result = Hooks().readMem ? Hooks().readMem(address, count, buffer) : -1;
  return Logged("ReadMem", result);
}

U32 HostGetListView(U32 windowId)
{
  return Hooks().getListView ? Hooks().getListView(windowId) : 0;
}

int HostGetVar(const char* expression, U8* buffer, U32 size)
{
  if (!expression || !buffer || size == 0)
    return -5;
  // Expressions for the plug-in come with the demo scheduler's plug-in.
  return -1;
}

bool HasListView(U32 handle)
{
  return Hooks().hasListView && Hooks().hasListView(handle);
}

// The plug-in windows have no table yet: with a window the operations change
// nothing and the table reads as empty (off the GUI thread nothing would be
// done either).
int HostList(U32 handle)
{
  return HasListView(handle) ? 0 : -1;
}

int HostAddColumn(U32 handle, const char*)
{
  const int result = HostList(handle);
  if (result < 0)
    LogWarning(QStringLiteral("Could not determine parent window of listview"));
  return result;
}

int HostListIndex(U32 handle, U32)
{
  return HostList(handle);
}

int HostGetValue(U32 handle, U32, U32, char* buffer, U32 size)
{
  const int result = HostList(handle);
  if (result == 0 && buffer)
    UTIL_CopyString(buffer, "", size);
  return result;
}

int HostFindColumn(U32 handle, const char*)
{
  HostList(handle);
  return -1;
}

int HostSetCell(U32 handle, U32, U32, const char*)
{
  return HostList(handle);
}

int HostSetColumnWidth(U32 handle, U32, U32)
{
  return HostList(handle);
}

const RTOS_HOST_API kHostApi = {
  kRtosHostApiCount, 0, HostGetSymInfo, HostReadMem, HostGetListView, HostGetVar,
  HostAddColumn,     HostList, HostList, HostListIndex, HostListIndex, HostGetValue,
  HostList,          HostFindColumn, HostList, HostSetCell, HostSetCell, HostSetColumnWidth,
  HostListIndex,
};

}  // namespace

void SetRtosPluginHostHooks(const RtosPluginHostHooks& hooks)
{
  RtosPluginHostHooks& installed = Hooks();
  if (hooks.getListView)
    installed.getListView = hooks.getListView;
  if (hooks.hasListView)
    installed.hasListView = hooks.hasListView;
  if (hooks.readMem)
    installed.readMem = hooks.readMem;
  if (hooks.getTaskWindow)
    installed.getTaskWindow = hooks.getTaskWindow;
}

bool RTOSPlugin_Load(const QString& path)
{
  RtosHostState& state = State();
  LogInfo(QStringLiteral("Unloading previous plugin"));
  if (!state.path.isEmpty())
    RTOSPlugin_Unload(state.path);
  LogInfo(QStringLiteral("Loading plugin from ") + path);
  state.library.setFileName(path);
  if (path.isEmpty() || !state.library.load())
    return Fail(kLoadFailed);
  state.setApi = reinterpret_cast<RTOS_PLUGIN_SetAPIFunc>(state.library.resolve(kRtosPluginExportNames[0]));
  state.getApi = reinterpret_cast<RTOS_PLUGIN_GetAPIFunc>(state.library.resolve(kRtosPluginExportNames[1]));
  state.getVersion = reinterpret_cast<RTOS_PLUGIN_GetVersionFunc>(state.library.resolve(kRtosPluginExportNames[2]));
  state.getName = reinterpret_cast<RTOS_PLUGIN_GetNameFunc>(state.library.resolve(kRtosPluginExportNames[3]));
  if (!state.setApi || !state.getApi || !state.getVersion || !state.getName) {
    state.setApi = nullptr;
    state.getApi = nullptr;
    state.getVersion = nullptr;
    state.getName = nullptr;
    // Its path is not kept, so no later load would release it.
    state.library.unload();
    return Fail(kExportsMissing);
  }
  state.path = path;
  state.taskIds.clear();
  char name[kRtosPluginNameSize] = "";
  if (state.getName(name, sizeof name) != 0) {
    state.name.clear();
    return Fail(kNoName);
  }
  name[sizeof name - 1] = '\0';
  state.name = QString::fromLatin1(name);
  U32 version = 0;
  state.getVersion(&version);
  state.setApi(&kHostApi);
  ClearRecord(&state.api);
  if (state.getApi(&state.api, kRtosPluginApiCount) < 0) {
    ClearRecord(&state.api);
    return Fail(kNoApi);
  }
  state.api.count = kRtosPluginApiCount;
  return true;
}

bool RTOSPlugin_Unload(const QString& path)
{
  RtosHostState& state = State();
  ClearRecord(&state.api);
  state.taskIds.clear();
  state.debugStarted = false;
  state.setApi = nullptr;
  state.getApi = nullptr;
  state.getVersion = nullptr;
  state.getName = nullptr;
  bool unloaded = false;
  if (state.library.isLoaded() && state.library.fileName() == path)
    unloaded = state.library.unload();
  LogInfo(QStringLiteral("Plugin unloaded."));
  return unloaded;
}

bool RTOSPlugin_IsLoaded()
{
  return State().getApi != nullptr;
}

QString RTOSPlugin_GetName()
{
  return State().name;
}

QString RTOSPlugin_GetFilePath()
{
  return State().path;
}

QString RTOSPlugin_GetLastError()
{
  return State().lastError;
}

QString RTOSPlugin_GetInfoName(U32 index)
{
  return index == 0 ? QStringLiteral("Tasks") : QString();
}

int RTOSPlugin_SupportsInfo(U32 kind)
{
  const RTOS_PLUGIN_API& api = State().api;
  return api.SupportsInfo ? Logged("SupportsInfo", api.SupportsInfo(kind)) : -1;
}

int RTOSPlugin_OnInit()
{
  const RTOS_PLUGIN_API& api = State().api;
  return api.OnInit ? Logged("OnInit", api.OnInit()) : -1;
}

int RTOSPlugin_OnDebugStart()
{
  RtosHostState& state = State();
  if (state.debugStarted)
    return 0;
  state.debugStarted = true;
  return state.api.OnDebugStart ? Logged("OnDebugStart", state.api.OnDebugStart()) : -1;
}

int RTOSPlugin_OnDebugEnd()
{
  RtosHostState& state = State();
  state.debugStarted = false;
  return state.api.OnDebugEnd ? Logged("OnDebugEnd", state.api.OnDebugEnd()) : -1;
}

int RTOSPlugin_OnUpdate(U32 windowId)
{
  const RTOS_PLUGIN_API& api = State().api;
  return api.OnUpdate ? Logged("OnUpdate", api.OnUpdate(windowId)) : -1;
}

int RTOSPlugin_GetTaskCount()
{
  const RTOS_PLUGIN_API& api = State().api;
  return api.GetTaskCount ? Logged("GetTaskCount", api.GetTaskCount()) : 0;
}

U32 RTOSPlugin_GetCurrTaskID()
{
  const RTOS_PLUGIN_API& api = State().api;
  return api.GetCurrTaskID ? static_cast<U32>(Logged("GetCurrTaskID", static_cast<int>(api.GetCurrTaskID()))) : 0;
}

void RTOSPlugin_GetCurrTaskInfo()
{
  RtosHostState& state = State();
  if (!state.api.GetTaskCount || !state.api.GetCurrTaskInfo)
    return;
  const int count = RTOSPlugin_GetTaskCount();
  // Tasks are only ever added while a program runs: a longer list is asked for anew.
  if (count <= state.taskIds.size())
    return;
  for (int index = 0; index < count; ++index) {
    RTOS_TASK_INFO info{};
    if (state.api.GetCurrTaskInfo(U32(index), &info) < 0)
      continue;
    info.name[sizeof info.name - 1] = '\0';
    state.taskIds.insert(QString::fromLatin1(info.name), info.id);
  }
}

bool RTOSPlugin_GetTaskWindow(bool* visible)
{
  bool shown = false;
  const bool exists = Hooks().getTaskWindow && Hooks().getTaskWindow(&shown);
  if (visible)
    *visible = exists && shown;
  return exists;
}

bool RTOSPlugin_GetTaskId(const QString& name, U32* id)
{
  const QMap<QString, U32>& tasks = State().taskIds;
  const auto it = tasks.constFind(name);
  if (it == tasks.constEnd())
    return false;
  *id = it.value();
  return true;
}

QStringList RTOSPlugin_GetTaskNames()
{
  RTOSPlugin_GetCurrTaskInfo();
  return State().taskIds.keys();
}

const RTOS_HOST_API* RTOSPlugin_GetHostApi()
{
  return &kHostApi;
}
