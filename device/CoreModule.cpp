/*
 * Keeps the module's process-wide state behind small accessors. The pointers are atomic, while the
 * static information and the configuration are plain structures handed out by reference, so a
 * caller sees later changes through them. A new program file passes through here to the mapping
 * table and ends with the disassembly cache being emptied.
 */
#include "device/CoreModule.h"

#include "device/CoreInternal.h"
#include "device/CoreMapTable.h"
#include "device/FunctionAnalysis.h"
#include "symbols/elf/Elf.h"
#include "symbols/store/StoreServices.h"

#include <cstring>

std::atomic<bool> CoreModuleInitialised{false};
std::atomic<bool> CorePluginActive{false};

namespace {

CORE_STATIC_INFO NoPluginInfo()
{
  CORE_STATIC_INFO info{};
  info.instAlignment = 2;
  return info;
}

CORE_STATIC_INFO staticInfo = NoPluginInfo();
CORE_PLUGIN_CONFIG moduleConfig{};
std::atomic<ELF_FILE*> programFile{nullptr};
std::atomic<const CORE_PLUGIN_API*> pluginApi{nullptr};
std::atomic<CORE_HostLogFunc> logFunction{nullptr};

// The store asks the module from the start, plug-in or not.
const bool storeServicesInstalled = (ElfApi::SetCoreServices(&Core::GetStoreServices()), true);

}  // namespace

namespace Core {

void SetLogFunction(CORE_HostLogFunc log)
{
  logFunction.store(log);
}

CORE_HostLogFunc GetLogFunction()
{
  return logFunction.load();
}

void LogText(const char* text, U32 level)
{
  if (CORE_HostLogFunc log = logFunction.load())
    log(text, level);
}

void SetStaticInfo(const CORE_STATIC_INFO& info)
{
  staticInfo = info;
  CoreModuleInitialised.store(true);
}

const CORE_STATIC_INFO& GetStaticInfo()
{
  return staticInfo;
}

// Writing through this reference does not set CoreModuleInitialised, unlike SetStaticInfo.
CORE_STATIC_INFO& MutableStaticInfo()
{
  return staticInfo;
}

void ResetStaticInfo()
{
  staticInfo = NoPluginInfo();
}

U32 InstAlignment()
{
  const U32 alignment = staticInfo.instAlignment;
  // An alignment of 0 counts as 1, because AlignDown divides by the result.
  return alignment ? alignment : 1;
}

U64 AlignDown(U64 address)
{
  // An address whose low 32 bits are all ones comes back unchanged. Others are rounded down: with
  // alignment 2, 0x08000003 becomes 0x08000002.
  if ((address & 0xFFFFFFFF) == 0xFFFFFFFF)
    return address;
  return address - address % InstAlignment();
}

const CORE_PLUGIN_CONFIG& GetConfig()
{
  return moduleConfig;
}

void SetConfig(const CORE_PLUGIN_CONFIG* config)
{
  if (config)
    moduleConfig = *config;
  else
    std::memset(&moduleConfig, 0, sizeof moduleConfig);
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
  SetMapFile(file);
  // Texts and counts of another program's code would be stale.
  ClearDisassemblyCache();
  return 0;
}

ELF_FILE* GetProgramFile()
{
  // Read once, so the file checked is the file returned.
  ELF_FILE* file = programFile.load();
  return file && ELF_IsOpen(file) ? file : nullptr;
}

}  // namespace Core
