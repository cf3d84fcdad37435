// The object access through which the debug-information library reads a
// file from the engine's image instead of opening it itself.
#pragma once

#include "symbols/elf/ElfFile.h"

#include <libdwarf.h>

// The callbacks take the ELF_FILE as object; a file in no slot is invalid.
int ELF_ObjGetSectionInfo(void* obj, Dwarf_Half index, Dwarf_Obj_Access_Section* info, int* error);
Dwarf_Endianness ELF_ObjGetByteOrder(void* obj);
Dwarf_Small ELF_ObjGetSizes(void* obj);
Dwarf_Unsigned ELF_ObjGetSectionCount(void* obj);
int ELF_ObjLoadSection(void* obj, Dwarf_Half index, Dwarf_Small** data, int* error);

// A new access record bound to the file; freed with ELF_FreeObjAccess after
// the library instance has finished.
Dwarf_Obj_Access_Interface* ELF_CreateObjAccess(ELF_FILE* file);
void ELF_FreeObjAccess(Dwarf_Obj_Access_Interface* access);

// False for a debug section whose unit headers contradict its size: the
// library is not given such a section.
bool ElfDebugSectionIsSound(const ELF_FILE* file, U32 index, const U8* data);
// True when the list at a section offset of .debug_loclists (locations) or
// .debug_rnglists ends inside its table with entries the library can read.
bool ElfListIsSound(ELF_FILE* file, bool locations, U64 offset);
// True when every list the offset arrays of the section's tables name is sound.
bool ElfIndexedListsAreSound(ELF_FILE* file, bool locations);
// The first operation of the first non-empty description of the
// .debug_loclists list at a section offset, when that description's range
// needs no address index (offset pair, default location, start-end or
// start-length); -1 otherwise or when the list does not fit its table.
I32 ElfFirstListLocOp(ELF_FILE* file, U64 offset);
