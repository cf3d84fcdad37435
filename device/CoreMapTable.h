// The mapping table: the program's mapping symbols (names beginning with the
// plug-in's prefix, such as "$t" and "$d"), which split the code into regions
// of one instruction set or of data, sorted by address; and the program's
// loadable sections, each with a lookup cache of the row found per halfword.
// Built when a program file is handed to the module and at Init.
#pragma once

#include "core/Types.h"

struct ELF_FILE;

namespace Core {

struct MAP_ROW {
  U64 start;         // the symbol's value, lowered to the instruction alignment
  U32 symbol;        // ELF symbol number
  U8 kind;           // 0 code, 1 data; other values count as code in lookups
  const char* name;  // the mapping symbol's name (the module's copy)
};

// A loadable section of the program file with bytes in the file.
struct PROGRAM_SECTION {
  U32 index;         // ELF section number
  U32 start;
  U32 size;
  U32 flags;         // ELF section flags; 0x4 executable
};

// Frees the old table, tells the ELF engine the core's alignment and
// stack-pointer register, and builds the table from the file: 0, or -1 for
// no file.
I32 SetMapFile(ELF_FILE* file);
void FreeMapTable();
bool IsMapTableBuilt();

// The row that holds the address (the last row starting at or below it,
// inside a loadable section); -1 when none.
I32 FindMapIndex(U64 address);
U32 GetMapRowCount();
// Null for an index out of range.
const MAP_ROW* GetMapRow(I32 row);
// The row of an ELF symbol number (the rank index); -1 when none.
I32 GetMapRowOfSymbol(U32 symbol);
// Where the row ends: the next row's start, or the end of the program's code
// for the last row.
U64 GetMapRowEnd(I32 row);
// The row's kind byte when the address lies in a row; -1 outside every row.
int GetMapKind(U64 address);
bool IsInDataRow(U64 address);

// The program's loadable sections, in section order.
U32 GetProgramSectionCount();
const PROGRAM_SECTION* GetProgramSection(U32 i);
// The end of the program's code: the highest end of its executable sections.
U64 GetCodeEnd();
// Copies [address, address + size) from the program file's section bytes
// when one section holds all of it.
bool ReadProgramFileBytes(U64 address, U32 size, U8* out);
// The file bytes at the address inside a loadable section, with at least
// size bytes after it in that section; null otherwise.
const U8* GetProgramFileBytes(U64 address, U32 size);

}  // namespace Core
