// Debug-information loading over the engine's object access; the engine's
// side of the debug-information library.
#pragma once

#include "symbols/elf/ElfDebugInfo.h"
#include "symbols/elf/ElfFile.h"

#include <libdwarf.h>

// Starts the library over the file's image and walks its compilation units;
// the number of entries put into the name index (>= 0), or -1 when the file is
// in no slot or the library cannot be started.
int ELF_InitDwarf(ELF_FILE* file);
// Ends the library instance of a file and frees what the load built.
void ELF_EndDwarf(ELF_FILE* file);

// The error handler installed into every library instance.
void ELF_OnDwarfError(Dwarf_Error error, Dwarf_Ptr arg);
// Reports a library error that the engine detects itself (code 24 or 25).
void ELF_ReportDwarfError(U32 code, const char* function, const char* text);

// The file's library instance; null without debug information.
Dwarf_Debug ELF_GetDwarf(ELF_FILE* file);
