// A core plug-in that lacks one thing or fails one step, chosen by the macro
// it is built with (one library per macro, see CMakeLists.txt); built without
// one it is complete and serves a small core.
#include "plugins/include/CorePluginApi.h"

#include <cstring>

#define TEST_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

[[maybe_unused]] int Init(const CORE_PLUGIN_CONFIG*)
{
#ifdef TEST_PLUGIN_INIT_FAILS
  return -5;
#else
  return 0;
#endif
}

#ifdef TEST_PLUGIN_RECONFIGURE_DECLINES
// Asks the host for a full load instead of a change in place.
int Reconfigure(const CORE_PLUGIN_CONFIG*)
{
  return 1;
}
#endif

[[maybe_unused]] int GetStaticInfo(CORE_STATIC_INFO* info, U32 size)
{
  if (!info || size != sizeof *info)
    return -1;
  std::memset(info, 0, sizeof *info);
  info->wordSize = 4;
  info->regCount = 8;
  info->regSize = 4;
  info->pcSize = 4;
  info->spSize = 4;
  info->instAlignment = 2;
  info->minInstLength = 2;
  info->maxInstLength = 4;
  info->maxMnemonicLength = 8;
  info->probeRegCount = 8;
  info->maxUnwindRegIndex = 7;
  info->spIndex = 5;
  info->lrIndex = 6;
  info->pcIndex = 7;
  info->raIndex = 6;
  info->cfaIndex = 5;
  return 0;
}

}  // namespace

#if !defined(TEST_PLUGIN_NO_GET_API) && !defined(TEST_PLUGIN_NO_GET_API_AND_NAME)
TEST_PLUGIN_EXPORT int CORE_PLUGIN_GetAPI(CORE_PLUGIN_API* api, U32 size)
{
  if (!api || size != kCorePluginApiSize)
    return 1;
#ifndef TEST_PLUGIN_NO_INIT
  api->Init = Init;
#endif
#ifndef TEST_PLUGIN_NO_STATIC_INFO
  api->GetStaticInfo = GetStaticInfo;
#endif
#ifdef TEST_PLUGIN_RECONFIGURE_DECLINES
  api->Reconfigure = Reconfigure;
#endif
#ifdef TEST_PLUGIN_GET_API_FAILS
  return 1;  // after filling the table: the host must empty it again
#else
  return 0;
#endif
}
#endif

#ifndef TEST_PLUGIN_NO_SET_API
TEST_PLUGIN_EXPORT int CORE_PLUGIN_SetAPI(const CORE_HOST_API* host, U32 size)
{
#ifdef TEST_PLUGIN_SET_API_FAILS
  return 1;
#else
  return host && size == kCoreHostApiSize ? 0 : 1;
#endif
}
#endif

#ifndef TEST_PLUGIN_NO_GET_VERSION
TEST_PLUGIN_EXPORT int CORE_PLUGIN_GetVersion(U32* version)
{
  *version = 1;
  return 0;
}
#endif

#if !defined(TEST_PLUGIN_NO_GET_NAME) && !defined(TEST_PLUGIN_NO_GET_API_AND_NAME)
TEST_PLUGIN_EXPORT int CORE_PLUGIN_GetName(char* name, U32 size)
{
  std::strncpy(name, "test", size);
  return 0;
}
#endif
