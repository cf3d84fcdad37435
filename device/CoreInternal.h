// What the core support module's files share among themselves and with its
// tests: the writable module state and the cache clean-up of Deinit.
#pragma once

#include "plugins/include/CorePluginApi.h"

namespace ElfApi {
class CoreServices;
}

namespace Core {

CORE_STATIC_INFO& MutableStaticInfo();
// All 0 but the instruction alignment, 2.
void ResetStaticInfo();
// Null zeroes it.
void SetConfig(const CORE_PLUGIN_CONFIG* config);
// The loader's function table: zero while no plug-in is loaded.
const CORE_PLUGIN_API& GetPluginTable();

// An address lowered to a multiple of the instruction alignment; an address
// whose low 32 bits are all ones is never lowered.
U64 AlignDown(U64 address);
U32 InstAlignment();

// What the module answers the symbol store.
const ElfApi::CoreServices& GetStoreServices();

}  // namespace Core
