/*
 * Connects the program to one RTOS plug-in library. Loading resolves four exports, hands the
 * plug-in a table of host callbacks and gets the plug-in's own function record back; the
 * RTOSPlugin_ wrappers then call through that record and check for a missing function first. In
 * the other direction the Host callbacks reach memory, expressions and windows through the
 * installed hooks, and symbols through ElfApi. Both directions share one RtosHostState per engine.
 * The record is zeroed before a library is unloaded, so that the wrappers fall back to their
 * default answers.
 */
#include "device/RtosPluginHost.h"

#include "core/MessageOutput.h"
#include "core/NumberText.h"
#include "core/Util.h"
#include "device/Engine.h"
#include "device/TimelineStore.h"
#include "symbols/elf/ElfEntry.h"
#include "symbols/elf/ElfSymbols.h"
#include "symbols/store/ElfApi.h"
#include "symbols/store/StoreLock.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QThread>
#include <QMap>

#include <cstdio>
#include <cstring>

namespace {

const char* const kLoadFailed = "Plugin library was not found or could not be loaded";
const char* const kExportsMissing = "Plugin does not provide all required functions";
const char* const kNoName = "Plugin does not provide a valid name";
const char* const kNoApi = "Plugin does not provide required API structure";

// The host's state belongs to the engine: a new engine starts without a plug-in.
struct RtosHostState {
  // QLibrary's destructor does not unload the library, so it has to be done here.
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
  // A null function means that the plug-in lacks it, or that none is loaded; the wrappers test for
  // that before each call.
  RTOS_PLUGIN_API api{};
  // Task name to task id, as the plug-in last listed its tasks.
  QMap<QString, U32> taskIds;
  bool debugStarted = false;
  U32 selectedTask = 0;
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

// The count has to be written after the memset, which clears it along with the functions.
void ClearRecord(RTOS_PLUGIN_API* api)
{
  std::memset(api, 0, sizeof *api);
  api->count = kRtosPluginApiCount;
}

// Hands the result through, so that a wrapper can call, log and return in one expression.
int Logged(const char* entry, int result)
{
  LogInfo(QString::fromLatin1(entry) + QStringLiteral(" returns ") + QString::number(result));
  return result;
}

// The result is false in every case, so that a failing step of the load can log, store the text
// and return in one statement.
bool Fail(const char* text)
{
  State().lastError = QString::fromLatin1(text);
  LogWarning(State().lastError);
  return false;
}

// ---- Host callbacks ----

QString Latin1(const char* text)
{
  return text ? QString::fromLatin1(text) : QString();
}

// Without a member, gives the symbol's address and size; with one, the member's byte offset in the
// symbol's type and the member's size. The outputs are zeroed first, so a failure leaves defined
// values. A symbol that is not found, asked for without a member, still returns 0, with address
// and size 0; a member that cannot be resolved returns 0xFFFFFFFF.
U32 HostGetSymInfo(const char* symbol, const char* member, U32* addrOrOffset, U32* size)
{
  const QString name = Latin1(symbol);
  const QString memberName = Latin1(member);
  LogInfo(QStringLiteral("GetSymInfo ") + name + QLatin1Char('.') + memberName);
  if (addrOrOffset)
    *addrOrOffset = 0;
  if (size)
    *size = 0;
  ELF_SYM_HANDLE handle = name.isEmpty() ? 0 : ElfApi::FindSymsByName(name, true, false, true, true, false).value(0);
  if (!member && handle && ElfApi::GetSymAddr(handle) < 0) {
    // A type or a declaration: the symbol table may still know the address.
    const ELF_SYM_HANDLE entry = ElfApi::FindSymsByName(name, false, false, false, true, false).value(0);
    if (entry)
      handle = entry;
  }
  const QByteArray latin = name.left(100).toLatin1();
  char text[128];
  if (handle)
    std::snprintf(text, sizeof text, "GetSymInfo: symbol %s found", latin.constData());
  else
    std::snprintf(text, sizeof text, "GetSymInfo: symbol %s not found", latin.constData());
  if (handle)
    LogInfo(QString::fromLatin1(text));
  else
    LogWarning(QString::fromLatin1(text));
  U32 where = 0;
  U32 bytes = 0;
  if (member) {
    const QByteArray memberLatin = memberName.left(50).toLatin1();
    I32 offset = -1;
    ELF_SYM_HANDLE field = 0;
    {
      // One lock scope covers both the search for the index and the fetch by it, because an index
      // has a meaning only within the type it was found in.
      SymbolStoreLocker lock;
      const ELF_SYM_HANDLE type = handle ? ElfApi::GetTypeSym(handle, true) : 0;
      const I32 index = type ? ElfApi::GetMemberIndex(type, memberName) : -1;
      if (index < 0) {
        std::snprintf(text, sizeof text, "GetSymInfo: member %s of symbol %s not found", memberLatin.constData(),
                      latin.left(50).constData());
        LogWarning(QString::fromLatin1(text));
        return 0xFFFFFFFF;
      }
      field = ElfApi::GetMember(type, U32(index));
      offset = field ? ELF_GetMemberOffset(ELF_GetSymDie(field)) : -1;
    }
    // Offset 0 is a good answer, as for the first member of a struct, so only a negative value
    // counts as a failure.
    if (offset < 0) {
      std::snprintf(text, sizeof text, "GetSymInfo: byte offset of member %s could not be determined",
                    memberLatin.constData());
      LogWarning(QString::fromLatin1(text));
      return 0xFFFFFFFF;
    }
    where = U32(offset);
    bytes = ElfApi::GetSymSize(field);
  } else if (handle) {
    // GetSymAddr answers in 64 bits and negative for no address, which becomes 0 here. The plug-in
    // interface carries only the low 32 bits.
    const I64 address = ElfApi::GetSymAddr(handle);
    where = address < 0 ? 0 : U32(address);
    bytes = ElfApi::GetSymSize(handle);
  }
  if (addrOrOffset)
    *addrOrOffset = where;
  if (size)
    *size = bytes;
  LogInfo(QStringLiteral("GetSymInfo returns %1 bytes @ %2").arg(bytes).arg(FormatHexEx(where, 0, true, false)));
  return 0;
}

// A null buffer or a count of 0 is refused with -1 before the hook is asked and without a log
// line. A missing hook gives -1 too, but that one is logged.
int HostReadMem(U32 address, U32 count, U8* buffer)
{
  if (!buffer || count == 0)
    return -1;
  LogInfo(QStringLiteral("ReadMem %1 bytes @ %2").arg(count).arg(FormatHexEx(address, 0, true, false)));
  const int result = Hooks().readMem ? Hooks().readMem(address, count, buffer) : -1;
  return Logged("ReadMem", result);
}

// Without the hook the window counts as not closing, so the callbacks keep working.
bool IsClosing()
{
  return Hooks().isClosing && Hooks().isClosing();
}

U32 HostGetListView(U32 windowId)
{
  if (IsClosing())
    return 0;
  return Hooks().getListView ? Hooks().getListView(windowId) : 0;
}

// Bad arguments give -5, which sets them apart from the -1 of a missing hook. A null expression is
// still logged, as empty text, before it is refused.
int HostGetVar(const char* expression, U8* buffer, U32 size)
{
  const QString text = Latin1(expression);
  LogInfo(QStringLiteral("GetVar %1 bytes from ").arg(size) + text);
  if (!expression || !buffer || size == 0)
    return -5;
  const int result = Hooks().getVar ? Hooks().getVar(text, buffer, size) : -1;
  return Logged("GetVar", result);
}

// The list callbacks work on the GUI thread only: from any other thread they
// answer 0 and do nothing (plug-ins may rely on it).
bool OnGuiThread()
{
  // Without an application there is no GUI thread and no window to protect.
  const QCoreApplication* app = QCoreApplication::instance();
  return !app || QThread::currentThread() == app->thread();
}

// The plug-in holds a number and no pointer, so the window is looked up again on each call.
// Closing and a missing hook give null, just as an unknown handle does.
IRtosPluginTable* Table(U32 handle)
{
  if (IsClosing() || !Hooks().findListView)
    return nullptr;
  return Hooks().findListView(handle);
}

// -1 without the window, 0 off the GUI thread, else the command's 0.
int Perform(U32 handle, const char* command, const QVariant& arg1 = QVariant(), const QVariant& arg2 = QVariant(),
            const QVariant& arg3 = QVariant())
{
  // The thread is checked before the lookup, because the hook that finds the window belongs to the
  // GUI thread too.
  if (!OnGuiThread())
    return 0;
  IRtosPluginTable* table = Table(handle);
  if (!table)
    return -1;
  table->PerformListCommand(QString::fromLatin1(command), arg1, arg2, arg3);
  return 0;
}

// Looks the window up itself only to add a warning, which Perform does not log. Off the GUI thread
// that lookup is skipped and Perform answers 0.
int HostAddColumn(U32 handle, const char* title)
{
  if (OnGuiThread() && !Table(handle)) {
    LogWarning(QStringLiteral("Could not determine parent window of listview"));
    return -1;
  }
  return Perform(handle, "AddColumn", Latin1(title));
}

int HostAddRow(U32 handle)
{
  return Perform(handle, "AddRow");
}

// Calls the table's own method instead of a named command, but keeps Perform's answers: 0 off the
// GUI thread, -1 without the window.
int HostClearRows(U32 handle)
{
  if (!OnGuiThread())
    return 0;
  IRtosPluginTable* table = Table(handle);
  if (!table)
    return -1;
  table->ClearTableRows();
  return 0;
}

int HostDeleteColumn(U32 handle, U32 column)
{
  return Perform(handle, "DeleteColumn", int(column));
}

int HostDeleteRow(U32 handle, U32 row)
{
  return Perform(handle, "DeleteRow", int(row));
}

int HostSetSelectedRow(U32 handle, U32 row)
{
  return Perform(handle, "SetSelectedRow", int(row));
}

// The result tells only whether the window was found: a null buffer or a size of 0 still gives 0.
// Off the GUI thread the answer is also 0 and the buffer stays as it was. Characters outside
// Latin-1 do not survive the conversion.
int HostGetValue(U32 handle, U32 row, U32 column, char* buffer, U32 size)
{
  if (!OnGuiThread())
    return 0;
  IRtosPluginTable* table = Table(handle);
  if (!table)
    return -1;
  if (buffer && size > 0) {
    const QByteArray text = table->GetCellText(int(row), int(column)).toLatin1();
    UTIL_CopyString(buffer, text.constData(), size);
  }
  return 0;
}

// -1 means that there is no window. 0 can mean a table without columns or a call from another
// thread.
int HostGetColumnCount(U32 handle)
{
  if (!OnGuiThread())
    return 0;
  IRtosPluginTable* table = Table(handle);
  return table ? table->GetTableColumnCount() : -1;
}

int HostGetRowCount(U32 handle)
{
  if (!OnGuiThread())
    return 0;
  IRtosPluginTable* table = Table(handle);
  return table ? table->GetTableRowCount() : -1;
}

// -1 covers both a missing window and a title that no column has. 0 is the first column, but also
// the answer off the GUI thread.
int HostFindColumn(U32 handle, const char* title)
{
  if (!OnGuiThread())
    return 0;
  IRtosPluginTable* table = Table(handle);
  return table ? table->FindColumn(Latin1(title)) : -1;
}

int HostSetValue(U32 handle, U32 row, U32 column, const char* text)
{
  return Perform(handle, "SetValue", int(row), int(column), Latin1(text));
}

int HostSetIcon(U32 handle, U32 row, U32 column, const char* name)
{
  return Perform(handle, "SetIcon", int(row), int(column), Latin1(name));
}

int HostSetColumnWidth(U32 handle, U32 column, U32 pixels)
{
  return Perform(handle, "SetColumnWidth", int(column), int(pixels));
}

// Filled by position, so the order must follow the fields of RTOS_HOST_API: swapping two entries
// of the same signature would compile and make a plug-in call the wrong function. The plug-in
// receives this table's address, so the table has to be static.
const RTOS_HOST_API kHostApi = {
  kRtosHostApiCount,  0,           HostGetSymInfo,   HostReadMem,      HostGetListView,    HostGetVar,
  HostAddColumn,      HostAddRow,  HostClearRows,    HostDeleteColumn, HostDeleteRow,      HostGetValue,
  HostGetColumnCount, HostFindColumn, HostGetRowCount, HostSetValue,   HostSetIcon,        HostSetColumnWidth,
  HostSetSelectedRow,
};

// The instruction trace's task-switch query, while the plug-in has one.
int QueryTraceResetAddrs(TIMELINE_TASK_SWITCHES* record)
{
  // The function is fetched from the record on each call and not kept, so once the record is
  // cleared the answer is -1 and no call goes into an unloaded library.
  const RTOS_PLUGIN_API& api = State().api;
  return api.GetTraceResetAddrs && record ? api.GetTraceResetAddrs(record) : -1;
}

// Must run before the library is unloaded, since all these pointers lead into its code. The
// timeline store's query is withdrawn here as well, so that it is not left registered without a
// plug-in.
void ForgetExports(RtosHostState& state)
{
  state.setApi = nullptr;
  state.getApi = nullptr;
  state.getVersion = nullptr;
  state.getName = nullptr;
  ClearRecord(&state.api);
  TimelineStore_SetTaskSwitchQuery(nullptr);
}

// Steps 4 to 7 failed: the library goes at once, so nothing answers as loaded.
bool FailLoaded(RtosHostState& state, const char* text)
{
  ForgetExports(state);
  state.library.unload();
  return Fail(text);
}

}  // namespace

void SetRtosPluginHostHooks(const RtosPluginHostHooks& hooks)
{
  // As an empty hook changes nothing, several callers can each install their own share in any
  // order. A hook once installed can be replaced here but not removed.
  RtosPluginHostHooks& installed = Hooks();
  if (hooks.getListView)
    installed.getListView = hooks.getListView;
  if (hooks.findListView)
    installed.findListView = hooks.findListView;
  if (hooks.readMem)
    installed.readMem = hooks.readMem;
  if (hooks.getTaskWindow)
    installed.getTaskWindow = hooks.getTaskWindow;
  if (hooks.isClosing)
    installed.isClosing = hooks.isClosing;
  if (hooks.getVar)
    installed.getVar = hooks.getVar;
}

// The order matters: the old plug-in goes, the library is loaded, the exports are resolved, the
// name is read, the host callbacks are handed over and the plug-in's record is fetched. From the
// exports on, a failure goes through FailLoaded, which undoes the load.
bool RTOSPlugin_Load(const QString& path)
{
  RtosHostState& state = State();
  LogInfo(QStringLiteral("Unloading previous plugin"));
  // The path outlives an unload, so this can run for a plug-in that is already gone; the call then
  // only clears state that is clear.
  if (!state.path.isEmpty())
    RTOSPlugin_Unload(state.path);
  LogInfo(QStringLiteral("Loading plugin from ") + path);
  // Has to follow the unload, which compares the library's file name with the old path and would
  // no longer match it.
  state.library.setFileName(path);
  if (path.isEmpty() || !state.library.load())
    return Fail(kLoadFailed);
  // The index in the name table decides which export lands in which pointer. resolve returns null
  // for a missing symbol, and a single null is enough to refuse the plug-in.
  state.setApi = reinterpret_cast<RTOS_PLUGIN_SetAPIFunc>(state.library.resolve(kRtosPluginExportNames[0]));
  state.getApi = reinterpret_cast<RTOS_PLUGIN_GetAPIFunc>(state.library.resolve(kRtosPluginExportNames[1]));
  state.getVersion = reinterpret_cast<RTOS_PLUGIN_GetVersionFunc>(state.library.resolve(kRtosPluginExportNames[2]));
  state.getName = reinterpret_cast<RTOS_PLUGIN_GetNameFunc>(state.library.resolve(kRtosPluginExportNames[3]));
  if (!state.setApi || !state.getApi || !state.getVersion || !state.getName)
    return FailLoaded(state, kExportsMissing);
  state.path = path;
  state.taskIds.clear();
  char name[kRtosPluginNameSize] = "";
  if (state.getName(name, sizeof name) != 0) {
    state.name.clear();
    return FailLoaded(state, kNoName);
  }
  // Ends the text even when the plug-in filled the whole buffer without a NUL.
  name[sizeof name - 1] = '\0';
  state.name = QString::fromLatin1(name);
  U32 version = 0;
  state.getVersion(&version);
  // The callbacks are handed over before the record is asked for, so the plug-in already has them
  // while it fills its record.
  state.setApi(&kHostApi);
  ClearRecord(&state.api);
  if (state.getApi(&state.api, kRtosPluginApiCount) < 0)
    return FailLoaded(state, kNoApi);
  // The plug-in was free to write over the whole record, so the count is set to the host's own
  // number again.
  state.api.count = kRtosPluginApiCount;
  TimelineStore_SetTaskSwitchQuery(state.api.GetTraceResetAddrs ? QueryTraceResetAddrs : nullptr);
  return true;
}

// The exports are forgotten first, so that nothing calls into the library once it is gone. Task
// table, session flag and selected task are reset even when the path does not match the loaded
// library; only the unloading itself depends on the path, and the result is then false.
bool RTOSPlugin_Unload(const QString& path)
{
  RtosHostState& state = State();
  ForgetExports(state);
  state.taskIds.clear();
  state.debugStarted = false;
  state.selectedTask = 0;
  bool unloaded = false;
  if (state.library.isLoaded() && state.library.fileName() == path)
    unloaded = state.library.unload();
  LogInfo(QStringLiteral("Plugin unloaded."));
  return unloaded;
}

bool RTOSPlugin_IsLoaded()
{
  // getApi stands for the whole plug-in here: ForgetExports clears it on an unload and on a load
  // that fails after resolving.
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
  // Set before the call and kept whatever the plug-in answers. Without the function the first call
  // gives -1 and the following ones 0, until the session ends, a download clears the flag or the
  // plug-in is unloaded.
  state.debugStarted = true;
  return state.api.OnDebugStart ? Logged("OnDebugStart", state.api.OnDebugStart()) : -1;
}

int RTOSPlugin_OnDebugEnd()
{
  RtosHostState& state = State();
  state.debugStarted = false;
  return state.api.OnDebugEnd ? Logged("OnDebugEnd", state.api.OnDebugEnd()) : -1;
}

void RTOSPlugin_ClearDebugStart()
{
  State().debugStarted = false;
}

int RTOSPlugin_OnUpdate(U32 windowId)
{
  const RTOS_PLUGIN_API& api = State().api;
  if (!api.OnUpdate || IsClosing())
    return -1;
  return Logged("OnUpdate", api.OnUpdate(windowId));
}

int RTOSPlugin_GetTaskCount()
{
  const RTOS_PLUGIN_API& api = State().api;
  return api.GetTaskCount ? Logged("GetTaskCount", api.GetTaskCount()) : 0;
}

U32 RTOSPlugin_GetCurrTaskID()
{
  const RTOS_PLUGIN_API& api = State().api;
  // The id goes through int for the log and back again: 0xFFFFFFFF is logged as -1 but returned
  // unchanged.
  return api.GetCurrTaskID ? static_cast<U32>(Logged("GetCurrTaskID", static_cast<int>(api.GetCurrTaskID()))) : 0;
}

// When the plug-in lacks either function, the table stays as it was.
void RTOSPlugin_GetCurrTaskInfo()
{
  RtosHostState& state = State();
  if (!state.api.GetTaskCount || !state.api.GetCurrTaskInfo)
    return;
  // A count of 0 or less skips the loop and leaves the table empty. Tasks of the same name share
  // one entry, which holds the id listed last: ids 5 and 9 under one name leave 9.
  const int count = RTOSPlugin_GetTaskCount();
  // While the program runs a task may end and another take its place, the
  // count unchanged: the table is the list as the plug-in gives it now.
  QMap<QString, U32> tasks;
  for (int index = 0; index < count; ++index) {
    // Zeroed, so a plug-in that writes nothing (or no NUL) leaves a defined
    // record; the name is read within its 264 bytes.
    RTOS_TASK_INFO info{};
    Logged("GetCurrTaskInfo", state.api.GetCurrTaskInfo(U32(index), &info));
    const size_t length = strnlen(info.name, sizeof info.name);
    tasks.insert(QString::fromLatin1(info.name, int(length)), info.id);
  }
  state.taskIds = tasks;
}

void RTOSPlugin_ClearTaskNames()
{
  State().taskIds.clear();
}

bool RTOSPlugin_GetTaskWindow(bool* visible)
{
  // The hook's flag counts only together with an existing window, so *visible is false whenever
  // the result is false.
  bool shown = false;
  const bool exists = Hooks().getTaskWindow && Hooks().getTaskWindow(&shown);
  if (visible)
    *visible = exists && shown;
  return exists;
}

// id must not be null. It is written only when the name is found.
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
  // This asks the plug-in about every task, so it costs far more than a plain getter. The
  // ascending order comes from QMap, which keeps its keys sorted.
  RTOSPlugin_GetCurrTaskInfo();
  return State().taskIds.keys();
}

int RTOSPlugin_GetTaskRegs(U32 taskId, char* coreName, U8* values, U8* states, const char* regNames, U32 count)
{
  const RTOS_PLUGIN_API& api = State().api;
  // Both functions get the same buffers, so after a failed GetTaskRegsV2 the second one may write
  // over what the first left there. The contents count only when the result is 0.
  if (api.GetTaskRegsV2 && Logged("GetTaskRegsV2", api.GetTaskRegsV2(taskId, coreName, values, states, regNames,
                                                                         count)) == 0)
    return 0;
  if (api.GetTaskRegs &&
      Logged("GetTaskRegs", api.GetTaskRegs(taskId, coreName, values, states, regNames, count)) == 0)
    return 0;
  return -1;
}

bool RTOSPlugin_HasTaskRegs()
{
  const RTOS_PLUGIN_API& api = State().api;
  return api.GetTaskRegsV2 || api.GetTaskRegs;
}

void RTOSPlugin_SetSelectedTask(U32 taskId)
{
  State().selectedTask = taskId;
}

U32 RTOSPlugin_GetSelectedTask()
{
  return State().selectedTask;
}

const RTOS_HOST_API* RTOSPlugin_GetHostApi()
{
  return &kHostApi;
}
