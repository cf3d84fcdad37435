// The core support module: what the target core support plug-in tells the
// debugger about the target's core, kept process-wide for every caller. This
// header holds its life cycle (Init loads and checks the plug-in and sets up
// the caches, Deinit tears it all down), the plug-in's static core
// information and function table, the module's configuration and log
// function, and the program file it serves. The caches have headers of their
// own (CoreImage.h, CoreRegisters.h, CoreInstCache.h, CoreMapTable.h,
// CoreCodeItems.h).
//
// Init, Deinit and the reconfiguration run under the device lock; the
// queries run on the GUI thread and the device thread.
#pragma once

#include "core/Types.h"
#include "plugins/include/CorePluginApi.h"

#include <atomic>

struct ELF_FILE;

namespace Core {

// Initialises the module for the configuration: loads the plug-in, reads and
// checks its static core information, allocates the register snapshot, builds
// the mapping table for the open program file and sets up the register cache.
// 0, or -1 with everything torn down again.
int Init(const CORE_PLUGIN_CONFIG* config);
// Frees every cache and unloads the plug-in; 0.
int Deinit();
bool IsInitialised();
// The configuration the module was initialised with (zero when none).
const CORE_PLUGIN_CONFIG& GetConfig();

// Loads the library named by the configuration, binds its table and hands it
// the host callbacks, then runs its Init: 0, or -1 with nothing loaded.
int LoadPlugin(const CORE_PLUGIN_CONFIG* config);
// Forgets the loader's log function, releases the library, zeroes the table; 0.
int UnloadPlugin();
// The first rule the information breaks is logged (level 0): 0 or -1.
int CheckStaticInfo(const CORE_STATIC_INFO& info);

// The module's log function, the host callback Log once Init ran. The
// loader and the caches log through it; without one nothing is logged.
void SetLogFunction(CORE_HostLogFunc log);
CORE_HostLogFunc GetLogFunction();
void LogText(const char* text, U32 level);

// Keeps a copy of the plug-in's static core information. Until a plug-in
// delivers it, all of it is 0 except the instruction alignment, which is 2.
// Setting it from outside Init marks the module as set up (tools and tests
// that answer for a plug-in).
void SetStaticInfo(const CORE_STATIC_INFO& info);
const CORE_STATIC_INFO& GetStaticInfo();

// The loaded plug-in's function table, or null when none is loaded. A test
// may put a table of its own in place.
void SetPluginApi(const CORE_PLUGIN_API* api);
const CORE_PLUGIN_API* GetPluginApi();

// Makes the file the program file, gives the ELF engine the core's
// instruction alignment and stack-pointer register index and rebuilds the
// mapping table from the file's symbols; 0, or -1 for a null file.
I32 SetProgramFile(ELF_FILE* file);
// The program file while it is open; null otherwise.
ELF_FILE* GetProgramFile();

}  // namespace Core

// Set once the plug-in delivered its static core information and the module
// was set up; the symbol store hands its program file over only then.
extern std::atomic<bool> CoreModuleInitialised;
// Set after a successful initialisation or reconfiguration, cleared by a
// successful deinitialisation.
extern std::atomic<bool> CorePluginActive;
