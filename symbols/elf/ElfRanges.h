// Address ranges of debugging-information entries and symbols, and the
// symbol-table entry at or around an address.
#pragma once

#include "symbols/elf/ElfSymbols.h"

struct ELF_ENTRY;

struct ELF_ADDR_RANGE {
  U32 start;
  U32 end;  // exclusive
};

// The entry's ranges in a new array the caller frees with std::free; 0, or
// -1 when it has neither DW_AT_ranges nor DW_AT_low_pc with DW_AT_high_pc.
I32 ELF_GetDieRanges(ELF_ENTRY* entry, U32* count, ELF_ADDR_RANGE** list);
U32 ELF_GetSymRangeCount(ELF_SYM_HANDLE handle);
U32 ELF_GetSymRangeStart(ELF_SYM_HANDLE handle, U32 i);
U32 ELF_GetSymRangeEnd(ELF_SYM_HANDLE handle, U32 i);
// Start and end of range i; -1 (start) and 0 (end) when there is none.
I64 ELF_GetDieRangeStart(ELF_ENTRY* entry, U32 i);
I64 ELF_GetDieRangeEnd(ELF_ENTRY* entry, U32 i);
// The lowest start and the highest end of the entry's ranges (0 when none); always 1.
I32 ELF_GetDieRangeBounds(ELF_ENTRY* entry, U32* lowestStart, U32* highestEnd);

// The function symbol holding the address (with exact false also the
// nearest one below it): 1 with *out set, else 0.
I32 ELF_FindFuncContaining(ELF_FILE* file, U32 address, bool exact, const ELF_SYMBOL** out);
// Position in the address-sorted symbol list of the symbol at or below the address; -1 when none.
I32 ELF_FindSortedSymPos(ELF_FILE* file, U32 address);
// Index of the symbol of a type (0xFFFFFFFF any) at the address, or with
// exact false at or below it; -1 when none.
I32 ELF_FindSymAtAddr(ELF_FILE* file, U32 address, bool exact, U32 type);
// As ELF_FindSymAtAddr, but local labels (".L", "$", "?") are passed over
// for every type.
I32 ELF_FindSymByAddrAndType(ELF_FILE* file, U32 address, U8 exact, U32 type);
