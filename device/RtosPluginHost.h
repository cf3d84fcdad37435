// The RTOS awareness plug-in host: loads the plug-in library chosen by the
// project, hands it the host's callbacks, keeps its function record and calls
// its functions at the session's fixed points. One host per engine: its
// state, hooks included, goes with the engine (device/Engine.h), which
// unloads a library still loaded then.
//
// GUI thread only: loading, the wrappers, the plug-in's functions and the
// callbacks it makes from inside them. The windows the plug-in fills live
// above the engine: they hand the host their lookups through the hooks; a
// hook left empty answers as if there were no window (or no target).
#pragma once

#include "core/Types.h"
#include "plugins/include/RtosPluginApi.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

// A plug-in window's table as the host's list callbacks reach it; the plug-in
// window implements it. Rows and columns are model rows and columns.
class IRtosPluginTable {
public:
  virtual ~IRtosPluginTable() = default;
  // The named window operation ("AddColumn", "SetValue", ...; any case),
  // arguments converted as the operation needs; other names do nothing.
  virtual void PerformListCommand(const QString& name, const QVariant& arg1 = QVariant(),
                                  const QVariant& arg2 = QVariant(), const QVariant& arg3 = QVariant()) = 0;
  // Removes every row; the columns stay.
  virtual void ClearTableRows() = 0;
  // Empty out of range.
  virtual QString GetCellText(int row, int column) const = 0;
  virtual int GetTableColumnCount() const = 0;
  virtual int GetTableRowCount() const = 0;
  // The first column whose title equals the text regardless of case; -1 for none.
  virtual int FindColumn(const QString& title) const = 0;
};

struct RtosPluginHostHooks {
  // The handle of the plug-in window of that information index; 0 for none.
  std::function<U32(U32 windowId)> getListView;
  // The table of the plug-in window with that handle; null for none.
  std::function<IRtosPluginTable*(U32 handle)> findListView;
  // Target memory for the plug-in: the byte count, or -1.
  std::function<int(U32 address, U32 count, U8* buffer)> readMem;
  // Whether the RTOS task window exists, and in *visible whether it shows.
  std::function<bool(bool* visible)> getTaskWindow;
  // Set once the main window starts closing: plug-in updates and window
  // lookups are then skipped.
  std::function<bool()> isClosing;
  // Evaluates a global expression and copies its bytes (the buffer zeroed
  // first, at most size bytes): the evaluation's result, negative on failure.
  std::function<int(const QString& expression, U8* buffer, U32 size)> getVar;
};
// Each hook given replaces the installed one; an empty hook keeps it.
void SetRtosPluginHostHooks(const RtosPluginHostHooks& hooks);

// Unloads a plug-in loaded before, then loads the library and resolves the
// four exports; false with the last error text on failure. A library that
// fails after loading is unloaded at once and its exports forgotten; a path
// stored before its failure stays (as do name and last error).
bool RTOSPlugin_Load(const QString& path);
// Empties the plug-in record, unloads the library of that path and logs
// "Plugin unloaded."; the path, name and last error stay.
bool RTOSPlugin_Unload(const QString& path);
bool RTOSPlugin_IsLoaded();
QString RTOSPlugin_GetName();
QString RTOSPlugin_GetFilePath();
QString RTOSPlugin_GetLastError();
// "Tasks" for index 0, empty for the others.
QString RTOSPlugin_GetInfoName(U32 index);

// The wrappers log "<entry> returns <result>". Without the function:
// SupportsInfo -1 (every window), OnInit, OnDebugStart, OnDebugEnd and
// OnUpdate -1, the counts 0.
int RTOSPlugin_SupportsInfo(U32 kind);
int RTOSPlugin_OnInit();
// Calls the plug-in once per debug session: 0 at once while the flag is set.
int RTOSPlugin_OnDebugStart();
// Clears the debug-start flag, then calls the plug-in.
int RTOSPlugin_OnDebugEnd();
// A completed or failed download: the next halt starts a new session.
void RTOSPlugin_ClearDebugStart();
// -1 as well while the main window is closing.
int RTOSPlugin_OnUpdate(U32 windowId);
int RTOSPlugin_GetTaskCount();
U32 RTOSPlugin_GetCurrTaskID();
// Brings the task table up to date: each task's id and name is asked for,
// and the table holds those tasks alone.
void RTOSPlugin_GetCurrTaskInfo();
// Empties the task table: a download or reset starts the program's tasks anew.
void RTOSPlugin_ClearTaskNames();
// Whether the RTOS task window exists (*visible: whether it shows, since a
// shown window keeps the plug-in's task list current); false without a hook.
bool RTOSPlugin_GetTaskWindow(bool* visible);
// The id of the task of exactly that name in the table; false for none.
bool RTOSPlugin_GetTaskId(const QString& name, U32* id);
// The table brought up to date, its names in ascending order.
QStringList RTOSPlugin_GetTaskNames();
// A task's saved registers: GetTaskRegsV2 first, GetTaskRegs when that is
// missing or fails, each logged; 0 when one filled them, else -1.
int RTOSPlugin_GetTaskRegs(U32 taskId, char* coreName, U8* values, U8* states, const char* regNames, U32 count);
bool RTOSPlugin_HasTaskRegs();

// The RTOS task whose registers are the current context; 0 for the CPU's.
void RTOSPlugin_SetSelectedTask(U32 taskId);
U32 RTOSPlugin_GetSelectedTask();

// The record handed to PLUGIN_SetAPI; for tests.
const RTOS_HOST_API* RTOSPlugin_GetHostApi();
