/*
 * Holds a log callback for the process and looks up symbols in a loaded module, reporting a miss
 * through that callback.
 */
#include "core/Util.h"

#include <dlfcn.h>

#include <atomic>
#include <string>

namespace {

std::atomic<UTIL_LOG_CALLBACK> logCallback{nullptr};

}  // namespace

void UTIL_SetLogCallback(UTIL_LOG_CALLBACK callback)
{
  logCallback.store(callback);
}

UTIL_LOG_CALLBACK UTIL_GetLogCallback()
{
  return logCallback.load();
}

void* UTIL_GetDllFunction(void* module, const char* name)
{
  if (!module || !name)
    return nullptr;
  void* function = dlsym(module, name);
  if (!function) {
    // One load into a local, so the callback tested is the one called even if another thread
    // replaces it meanwhile.
    if (UTIL_LOG_CALLBACK log = UTIL_GetLogCallback()) {
      const std::string text = std::string("DLL function ") + name + "(...) not found !";
      log(text.c_str(), MSG_WARNING | MSG_TO_STDOUT | MSG_TO_LOGFILE);
    }
  }
  return function;
}
