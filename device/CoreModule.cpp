#include "device/CoreModule.h"

#include "symbols/elf/Elf.h"

#include <atomic>

bool CoreModuleInitialised = false;

namespace {

CORE_STATIC_INFO NoPluginInfo()
{
  CORE_STATIC_INFO info{};
  info.instAlignment = 2;
  return info;
}

CORE_STATIC_INFO staticInfo = NoPluginInfo();
std::atomic<ELF_FILE*> programFile{nullptr};
std::atomic<const CORE_PLUGIN_API*> pluginApi{nullptr};

}  // namespace

namespace Core {

void SetStaticInfo(const CORE_STATIC_INFO& info)
{
  staticInfo = info;
  CoreModuleInitialised = true;
}

const CORE_STATIC_INFO& GetStaticInfo()
{
  return staticInfo;
}

void SetPluginApi(const CORE_PLUGIN_API* api)
{
  pluginApi.store(api);
}

const CORE_PLUGIN_API* GetPluginApi()
{
  return pluginApi.load();
}

I32 SetProgramFile(ELF_FILE* file)
{
  if (!file)
    return -1;
  programFile.store(file);
  ELF_SetInstAlignment(staticInfo.instAlignment);
  ELF_SetSpRegIndex(staticInfo.spIndex);
  return 0;
}

ELF_FILE* GetProgramFile()
{
  return programFile.load();
}

}  // namespace Core
