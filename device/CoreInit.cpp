// Setting the core support module up for a plug-in and tearing it down.
#include "core/PrefValues.h"
#include "device/CoreHost.h"
#include "device/CoreInstCache.h"
#include "device/CoreInternal.h"
#include "device/CoreMapTable.h"
#include "device/CoreModule.h"
#include "device/CoreRegSets.h"
#include "device/CoreRegisters.h"
#include "device/DataCache.h"
#include "device/RegCache.h"
#include "symbols/elf/Elf.h"

#include <cstring>

namespace {

// The program file the symbol store has open, whether or not it was handed
// to the module before.
ELF_FILE* OpenProgramFile()
{
  if (ELF_FILE* file = Core::GetProgramFile())
    return file;
  ELF_FILE* current = ELF_CurrentFile.load();
  return current && ELF_IsOpen(current) ? current : nullptr;
}

int FailInit()
{
  // Init can fail at any step, so Deinit also runs over parts that were not set up yet.
  Core::Deinit();
  return -1;
}

}  // namespace

namespace Core {

bool IsInitialised()
{
  return CoreModuleInitialised.load();
}

int Init(const CORE_PLUGIN_CONFIG* config)
{
  if (!config)
    return -1;
  // A second Init replaces the first: the old plug-in and its tables go before the new
  // configuration is stored.
  if (IsInitialised())
    Deinit();
  SetLogFunction(GetHostApi().Log);
  SetConfig(config);
  if (LoadPlugin(config) != 0)
    return FailInit();

  CORE_STATIC_INFO& info = MutableStaticInfo();
  // This also wipes the default alignment, so a field the plug-in leaves out reaches
  // CheckStaticInfo as 0.
  std::memset(&info, 0, sizeof info);
  const CORE_PLUGIN_API* api = GetPluginApi();
  if (!api || !api->GetStaticInfo || api->GetStaticInfo(&info, kCoreStaticInfoSize) != 0) {
    LogText("Error reading static core information from plugin", CORE_LOG_ERROR);
    return FailInit();
  }
  if (CheckStaticInfo(info) != 0 || AllocRegArrays() != 0)
    return FailInit();

  if (ELF_FILE* file = OpenProgramFile())
    SetProgramFile(file);
  const I64 depth = GetPrefValue(PREF_CALLSTACK_DEPTH_LIMIT);
  // A limit of 0 or below still leaves room for one register set. Register indices start at 0,
  // hence the added 1: a highest index of 16 means 17 registers.
  InitRegSetTable(depth > 0 ? static_cast<U32>(depth) : 1, info.maxUnwindRegIndex + 1);
  if (RegCache_Init(info.probeRegCount) != 0)
    return FailInit();
  // Set last, so AnalyzeAdd refuses work until all the tables exist.
  CoreModuleInitialised.store(true);
  CorePluginActive.store(true);
  return 0;
}

int Deinit()
{
  ResetStaticInfo();
  SetConfig(nullptr);
  DataCache_Clear();
  RegCache_Invalidate();
  ClearInstCache();
  FreeRegArrays();
  RegCache_Free();
  FreeRegSetTable();
  FreeMapTable();
  SetLogFunction(nullptr);
  CoreModuleInitialised.store(false);
  CorePluginActive.store(false);
  // Unloaded last, once the caches and tables are released and both flags are false.
  UnloadPlugin();
  return 0;
}

}  // namespace Core
