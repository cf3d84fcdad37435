// The core plug-in host: which target core support plug-in serves the
// device's core, loading it with the core support module, reconfiguring it in
// place when only the core or the byte order changes, and unloading it.
//
// GUI thread only; the module's initialisation, the plug-in's reconfiguration
// and the teardown run under the device lock. The project and the windows
// live above the engine: they hand the host their parts through the hooks.
#pragma once

#include "core/Types.h"
#include "plugins/include/CorePluginApi.h"

#include <QString>

#include <functional>

// The kinds of plug-in the windows are told about.
enum PLUGIN_TYPES : int { PLUGIN_TYPE_CORE = 0 };

struct CorePluginHostHooks {
  // The project's own core plug-in path (empty: none), its setter, and a
  // warning for the project's warnings list.
  std::function<QString()> getProjectPath;
  std::function<void(const QString&)> setProjectPath;
  std::function<void(const QString&)> addProjectWarning;
  // Asks the user for the plug-in file: the path when accepted, else empty.
  std::function<QString(const QString& title, const QString& text, const QString& icon)> askForFile;
};
// Each hook given replaces the installed one; an empty hook keeps it.
void SetCorePluginHostHooks(const CorePluginHostHooks& hooks);
enum CORE_PLUGIN_HOST_HOOKS : U32 {
  CORE_HOOK_GET_PROJECT_PATH = 0x1,
  CORE_HOOK_SET_PROJECT_PATH = 0x2,
  CORE_HOOK_ADD_PROJECT_WARNING = 0x4,
  CORE_HOOK_ASK_FOR_FILE = 0x8,
  CORE_HOOK_ALL = 0xF,
};
// Removes the hooks named (CORE_PLUGIN_HOST_HOOKS): whoever installed one
// clears it when it goes.
void ClearCorePluginHostHooks(U32 which);

// Whether the next path selections may ask the user; each load request sets it.
void SetCorePluginDialogAllowed(bool allowed);

// 0 loaded afresh, 2 reconfigured in place, 1 when the plug-in's Reconfigure
// returned 1, -1 on failure (a previous plug-in is then unloaded).
int LoadCorePluginForCore(U32 coreId);
// 0, the plug-in's non-zero Reconfigure result, or -1; a failure leaves the
// plug-in, its caches and the core identifier as they were.
int ReconfigureCorePlugin();
// 0, or the module's negative deinitialisation result.
int UnloadCorePlugin();

// "<plug-ins dir>/Core/<file>.so" for the core's family: 0, or -1 with the
// path emptied when the family has none. path holds 2,048 bytes.
int GetDefaultCorePluginPath(U32 coreId, char* path);
// The project's path, else the default (missing only when asking is not
// permitted), else the file the user picks: 0, or -1 with the path emptied.
int SelectCorePluginPath(U32 coreId, char* path);
// Logs the first failing check with the plug-in host's origin: 0 or -1.
int CheckCorePluginConfig(const CORE_PLUGIN_CONFIG* config);

bool IsCorePluginLoaded();
U32 GetCorePluginCoreId();
QString GetCorePluginPath();
// Forgets the user's choice and the warnings given; for tests.
void ResetCorePluginHost();
