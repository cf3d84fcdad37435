#include "device/ProbeCalls.h"

#include "core/Util.h"
#include "probe/include/Kestrel.h"

#include <dlfcn.h>

#include <atomic>

namespace {

// The file the probe library was loaded from, found through one of its exports.
const char* LibraryPath()
{
  static char path[2049];
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ZEZIDODUZA_GetDLLVersion), &info) && info.dli_fname)
    UTIL_CopyString(path, info.dli_fname, sizeof path);
  return path;
}

constexpr ProbeCalls kLibraryCalls = {
  ZEZIDODUZA_GetDLLVersion, ZEZIDODUZA_DEVICE_GetInfo, KESTREL_GetpFunc, LibraryPath,
  ZEZIDODUZA_ClrBPEx,       ZEZIDODUZA_ClrDataEvent,   ZEZIDODUZA_Close,
  ZEZIDODUZA_DEVICE_GetIndex, ZEZIDODUZA_Core2CoreName, ZEZIDODUZA_SetSpeed, ZEZIDODUZA_GetSpeed,
  ZEZIDODUZA_SetEndian, ZEZIDODUZA_SetLogFile, KESTREL_GetMemZones,
};

std::atomic<const ProbeCalls*> g_calls{nullptr};

}  // namespace

const ProbeCalls& GetProbeCalls()
{
  const ProbeCalls* calls = g_calls.load();
  return calls ? *calls : kLibraryCalls;
}

void SetProbeCalls(const ProbeCalls* calls)
{
  g_calls.store(calls);
}
