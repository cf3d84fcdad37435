// Binding a target core support plug-in library to the debugger: its four
// exports, its function table and the host callbacks, and the checks of the
// static core information it delivers.
#include "core/MessageOutput.h"
#include "core/Util.h"
#include "device/CoreHost.h"
#include "device/CoreInternal.h"
#include "device/CoreModule.h"

#include <dlfcn.h>

#include <cstring>

namespace {

// The program's log output for engine texts: a warning to standard output
// and the log file.
constexpr MSG_FLAGS kLoadFailureFlags = MSG_WARNING | MSG_TO_STDOUT | MSG_TO_LOGFILE;
constexpr U32 kMessageSize = 128;

void* library = nullptr;
void* exports[4] = {};
// GetPluginApi hands out this object's address, so a pointer kept across UnloadPlugin reads null
// entries.
CORE_PLUGIN_API pluginTable;
CORE_HostLogFunc loaderLog = nullptr;

void LoaderError(const char* text)
{
  if (loaderLog)
    loaderLog(text, CORE_LOG_ERROR);
}

// Logs first, since UnloadPlugin clears loaderLog and the message would be lost.
int Fail(const char* text)
{
  LoaderError(text);
  Core::UnloadPlugin();
  return -1;
}

}  // namespace

namespace Core {

const CORE_PLUGIN_API& GetPluginTable()
{
  return pluginTable;
}

// Goes from library to exports to function table to host callbacks to the plug-in's Init, and
// publishes the table at the end. A failure at any step unloads what was bound, so the module is
// left without a library.
int LoadPlugin(const CORE_PLUGIN_CONFIG* config)
{
  UnloadPlugin();
  if (!config)
    return -1;
  // Has to follow UnloadPlugin, which clears it. The module's log function wins over the host's
  // Log.
  loaderLog = GetLogFunction() ? GetLogFunction() : GetHostApi().Log;

  // The extra zero byte terminates the path even if the configuration's array is full.
  char path[sizeof config->path + 1] = {};
  std::memcpy(path, config->path, sizeof config->path);
  // RTLD_NOW makes unresolved symbols fail here instead of at a first call later; RTLD_LOCAL keeps
  // the library's symbols from resolving references in libraries loaded afterwards.
  library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    char text[sizeof path + 64];
    UTIL_snprintf(text, sizeof text, "Failed to load library at %s", path);
    LogMsg(text, kLoadFailureFlags);
    UnloadPlugin();
    return -1;
  }

  // Every export is looked up, and every missing one reported, before the
  // loader decides.
  bool missing = false;
  for (int i = 0; i < 4; ++i) {
    // The order of the names matters: entry 0 is called as the table getter and entry 1 as the
    // host callback setter.
    exports[i] = UTIL_GetDllFunction(library, kCorePluginExportNames[i]);
    if (!exports[i]) {
      char text[kMessageSize];
      UTIL_snprintf(text, kMessageSize, "invalid target core support plugin: required function '%s' not found.",
                    kCorePluginExportNames[i]);
      LoaderError(text);
      missing = true;
    }
  }
  if (missing) {
    UnloadPlugin();
    return -1;
  }

  // Entries the plug-in does not fill stay null, which the test of Init below relies on.
  std::memset(&pluginTable, 0, sizeof pluginTable);
  if (reinterpret_cast<CORE_PLUGIN_GetAPIFunc>(exports[0])(&pluginTable, kCorePluginApiSize) != 0)
    return Fail("Target core support plugin initialization failed: incompatible plugin API");
  // The callbacks are handed over before Init, so the plug-in has them while it initialises.
  if (reinterpret_cast<CORE_PLUGIN_SetAPIFunc>(exports[1])(&GetHostApi(), kCoreHostApiSize) != 0)
    return Fail("Target core support plugin initialization failed: incompatible debugger API");
  if (!pluginTable.Init)
    return Fail("Target core support plugin initialization failed: plugin API is missing init function");
  const int result = pluginTable.Init(config);
  if (result != 0) {
    char text[kMessageSize];
    UTIL_snprintf(text, kMessageSize,
                  "Target core support plugin initialization failed: plugin API function 'Init' returned error code %d",
                  result);
    return Fail(text);
  }
  SetPluginApi(&pluginTable);
  return 0;
}

int UnloadPlugin()
{
  loaderLog = nullptr;
  // A table a test put in place stays. The loader's own is withdrawn before dlclose, as its
  // function pointers lead into the library.
  if (GetPluginApi() == &pluginTable)
    SetPluginApi(nullptr);
  if (library)
    dlclose(library);
  library = nullptr;
  std::memset(exports, 0, sizeof exports);
  std::memset(&pluginTable, 0, sizeof pluginTable);
  return 0;
}

int CheckStaticInfo(const CORE_STATIC_INFO& info)
{
  const char* failed = nullptr;
  // A maximum of 0 fails here too, as a non-zero minimum exceeds it. The register count is tested
  // before the indices, which must lie below it: with 17 registers, 0 to 16 pass.
  if (info.minInstLength == 0 || info.minInstLength > info.maxInstLength)
    failed = "invalid minimum instruction length.";
  else if (info.maxMnemonicLength == 0)
    failed = "invalid maximum mnemonic length";
  else if (info.instAlignment == 0)
    failed = "invalid instruction alignment";
  else if (info.regCount == 0)
    failed = "invalid register count";
  else if (info.regSize == 0)
    failed = "invalid register size";
  else if (info.regSize > 8)
    failed = "Warning: register sizes > 64 bit are not yet supported";
  else if (info.spSize > 8)
    failed = "Error: SP register is larger than 64 bit. This is not supported. Check core plugin compatibility.";
  else if (info.pcSize > 8)
    failed = "Warning: PC register is larger than 64 bit. This is not yet supported";
  else if (info.spIndex >= info.regCount)
    failed = "invalid SP register index";
  else if (info.pcIndex >= info.regCount)
    failed = "invalid PC register index";
  else if (info.lrIndex >= info.regCount)
    failed = "invalid LR register index";
  else if (info.cfaIndex >= info.regCount)
    failed = "invalid CFA register index";
  else if (info.raIndex >= info.regCount)
    failed = "invalid RA register index";
  else if (info.maxUnwindRegIndex >= info.regCount)
    failed = "invalid maximum unwindable register index";
  if (!failed)
    return 0;
  LogText(failed, CORE_LOG_ERROR);
  return -1;
}

}  // namespace Core
