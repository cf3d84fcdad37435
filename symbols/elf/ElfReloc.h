// Relocation regions (link-address ranges a program runs shifted from), the
// relocation-aware forms of the engine's queries, and the lookups on the
// current file: sections, relocation entries and symbols by address or name,
// the segment table and the symbol span.
#pragma once

#include "symbols/elf/ElfLocation.h"

struct ELF_FILE;

const U32 ELF_RELOC_NAME_SIZE = 65;

struct ELF_RELOC_REGION {
  U32 start;   // link addresses
  U32 end;     // exclusive
  I32 offset;  // run-time address = link address + offset
  char name[ELF_RELOC_NAME_SIZE];  // the text the region was given, to resolve it again
};

// Regions. A text that resolves to nothing leaves an empty region.
int ELF_AddRelocation(const char* text, U32 offset);
int ELF_ResolveRelocRange(const char* text, U32* start, U32* end);
U32 ELF_GetRelocRegionCount();
bool ELF_GetRelocRegion(U32 i, ELF_RELOC_REGION* out);
U32 ELF_RelocateAddr(U32 address);
// For end addresses: a region maps start < address <= end.
U32 ELF_RelocateEndAddr(U32 address);
U32 ELF_UnrelocateAddr(U32 address);
void ELF_RelocateLoc(ELF_SYM_LOC* out, const ELF_SYM_LOC* in);

// Relocation-aware queries (the plain ones while no region is defined).
U32 ELF_GetEntryPointRelocated(ELF_FILE* file);
U32 ELF_GetSectionLoadAddr(ELF_FILE* file, U32 i);
U32 ELF_GetSymValueRelocated(ELF_SYM_HANDLE handle);
I64 ELF_GetSymEndRelocated(ELF_SYM_HANDLE handle, U32 pc);
// Of the main program file (ELF_CurrentFile).
I64 ELF_GetLineAddrRelocated(U32 i);
U32 ELF_GetFdeStart(U32 i);
U32 ELF_GetFdeEnd(U32 i);
U32 ELF_GetRegRulesAt(U32 address, U32 count, ELF_SYM_LOC* out);
void ELF_GetSymLocAtPc(ELF_SYM_LOC* out, ELF_SYM_HANDLE handle, U32 pc);

// Lookups on the current file.
I32 ELF_FindSectionByAddr(U32 address, I32 type);
I32 ELF_FindCurrentSection(const char* name);
int ELF_FindRelocAt(U32 address, U32* relocSection, U32* entry);
// Index of the symbol named by the relocation exactly at the address, with its
// name and value; 0xFFFFFFFF when none.
U32 ELF_GetRelocSym(U32 address, const char** name, U32* value);
I32 ELF_FindSymByName(const char* name);
U32 ELF_GetMaxSymSize(I32 type);

struct ELF_SEGMENT_RECORD {
  U32 vaddr;
  U32 paddr;
  U32 filesz;
  U32 type;
  const U8* data;  // inside the file image; null without file bytes
};
// The bytes of [start, end) inside one segment of the table; 0 when none holds them.
const U8* ELF_GetSegmentBytes(U32 start, U32 end);
U32 ELF_GetSegmentTableCount();
bool ELF_GetSegmentTableEntry(U32 i, ELF_SEGMENT_RECORD* out);
// Lowest aligned start and highest end of the current file's symbols, and their number.
U32 ELF_GetSymbolSpanStart();
U32 ELF_GetSymbolSpanEnd();
U32 ELF_GetSymbolSpanCount();

bool ELF_IsConstLoc(const ELF_SYM_LOC* loc);
bool ELF_IsLocDirect(const ELF_SYM_LOC* loc);
bool ELF_IsBuiltinFileName(const char* name);

// Steps of the open and close of a file with debug information.
void ELF_ResolveRelocRegions();
void ELF_BuildSegmentTable();
void ELF_CalcSymbolSpan();
void ELF_ClearRelocAndSegments();
void ElfClearSegmentTable();
