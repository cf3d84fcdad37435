// The program's symbol table as the engine copies it at open, and the 64-bit
// handle by which every subsystem names a symbol.
#pragma once

#include "core/Types.h"

struct ELF_FILE;

struct ELF_SYMBOL {
  U32 st_name;
  U32 st_value;
  U32 st_size;
  U8 st_info;   // type in the low 4 bits, binding in the high 4 bits
  U8 st_other;
  U16 st_shndx;
};
static_assert(sizeof(ELF_SYMBOL) == 16, "ELF32 symbol layout");

// Bits 40-63 marker 0xE0FE0F, bits 35-37 file slot, bits 32-34 kind
// (1 debugging-information entry, 2 symbol-table entry), bits 0-31 index.
typedef U64 ELF_SYM_HANDLE;

const U64 ELF_SYM_HANDLE_MARKER = 0xE0FE0F0000000000ull;
const U32 ELF_SYM_KIND_DIE = 1;
const U32 ELF_SYM_KIND_SYMBOL = 2;

const U32 ELF_STT_OBJECT = 1;
const U32 ELF_STT_FUNC = 2;
const U32 ELF_STT_ARM_TFUNC = 13;

struct ELF_ENTRY;
// Navigations handed to ELF_NavigateDie and ELF_NavigateDieNoArg.
typedef ELF_ENTRY* (*ELF_NAVIGATION)(ELF_ENTRY* entry, U32 argument);
typedef ELF_ENTRY* (*ELF_NAVIGATION_NO_ARG)(ELF_ENTRY* entry);

// Handles of symbol-table entries; 0 for a file in no slot or an index out of range.
ELF_SYM_HANDLE ELF_MakeSymHandle(ELF_FILE* file, I32 index);
// As ELF_MakeSymHandle, and 0 while an open or close runs or the file is not usable.
ELF_SYM_HANDLE ELF_GetSymHandle(ELF_FILE* file, I32 index);

// Handles of debugging-information entries; 0 for a null entry or a file in no slot.
ELF_SYM_HANDLE ELF_MakeDieHandle(ELF_FILE* file, const ELF_ENTRY* entry);
// The handle of the program's main function; 0 when the load found none.
ELF_SYM_HANDLE ELF_GetMainFuncHandle(ELF_FILE* file);
// The registered entry a kind-1 handle names; 0 for anything else.
ELF_ENTRY* ELF_GetSymDie(ELF_SYM_HANDLE handle);
// The handle of the entry a navigation leads to from a kind-1 handle; 0 when none.
ELF_SYM_HANDLE ELF_NavigateDie(ELF_NAVIGATION function, ELF_SYM_HANDLE handle, U32 argument);
ELF_SYM_HANDLE ELF_NavigateDieNoArg(ELF_NAVIGATION_NO_ARG function, ELF_SYM_HANDLE handle);

// Handle queries; every other value gives the neutral answer.
U32 ELF_GetSymTag(ELF_SYM_HANDLE handle);      // 65535
U32 ELF_GetSymBinding(ELF_SYM_HANDLE handle);  // 16
U32 ELF_GetSymValue(ELF_SYM_HANDLE handle);    // 0
// The entry's name (kind 1) or the symbol's name in the string table (kind 2);
// 0 when it has none that can be read.
const char* ELF_GetSymName(ELF_SYM_HANDLE handle);

// The symbol table of a file.
U32 ELF_GetSymCount(ELF_FILE* file);
U32 ELF_GetSymCountUnchecked(ELF_FILE* file);
const ELF_SYMBOL* ELF_GetSymEntry(ELF_FILE* file, U32 index);
U32 ELF_GetFuncSymCount(ELF_FILE* file);
I32 ELF_GetFuncSym(ELF_FILE* file, I32 position);
// Symbol index of the function at the address, or (unless containingOnly) of
// the nearest function below it; -1 when none.
I32 ELF_FindSymByAddr(ELF_FILE* file, U32 address, bool containingOnly);
