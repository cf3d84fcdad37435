#include "device/CoreModule.h"

#include "core/CoreServices.h"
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

U32 ServiceInstAlignment()
{
  return staticInfo.instAlignment;
}

int ServiceAnalyzeInst(U32 address, CORE_INST_INFO* out)
{
  const CORE_PLUGIN_API* api = pluginApi.load();
  return api && api->AnalyzeInst ? api->AnalyzeInst(address, out) : -1;
}

bool ServicePluginActive()
{
  return pluginApi.load() != nullptr;
}

bool ServiceModuleInitialised()
{
  return CoreModuleInitialised;
}

// What the program-file layers below ask of this module.
const CORE_SERVICES kServices = [] {
  CORE_SERVICES s{};
  s.GetInstAlignment = ServiceInstAlignment;
  s.AnalyzeInst = ServiceAnalyzeInst;
  s.IsPluginActive = ServicePluginActive;
  s.IsModuleInitialised = ServiceModuleInitialised;
  s.SetProgramFile = Core::SetProgramFile;
  return s;
}();

const bool kServicesInstalled = (SetCoreServices(&kServices), true);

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
