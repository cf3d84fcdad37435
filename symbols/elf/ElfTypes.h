// Type questions on debugging-information entries: the type entry, sign,
// byte sizes, array shapes, bit-field positions and C-like type names.
#pragma once

#include "symbols/elf/ElfSymbols.h"

struct ELF_ENTRY;

const U32 ELF_MAX_ARRAY_DIMENSIONS = 10;

// The shape of an array type; all zero for a value that is no array.
struct ELF_ARRAY_INFO {
  U32 totalSize;      // element size x element count
  U32 elementSize;
  U32 elementCount;   // product of the dimension counts
  U32 dimensionCount;
  U32 dimensions[ELF_MAX_ARRAY_DIMENSIONS];
};

// The type entry of an entry (through typedefs and qualifiers, a declaration
// resolved to its definition); with entryMayBeType non-zero an entry of a
// type tag is its own type. Usable as a navigation of ELF_NavigateDie.
ELF_ENTRY* ELF_GetTypeDie(ELF_ENTRY* entry, U32 entryMayBeType);
bool ELF_IsSignedType(ELF_ENTRY* entry);
U32 ELF_GetSubrangeCount(ELF_ENTRY* entry);
ELF_ARRAY_INFO ELF_GetArrayInfo(ELF_ENTRY* entry);
// Byte size of one type entry, without following links.
U32 ELF_GetTypeByteSize(ELF_ENTRY* entry);
// Byte size of an entry, following its type chain, else from its address ranges.
U32 ELF_GetDieSize(ELF_ENTRY* entry);
U32 ELF_GetSymSize(ELF_SYM_HANDLE handle);
// Bit position of a bit field, from the least significant bit.
U32 ELF_GetBitOffset(ELF_ENTRY* entry);
const char* ELF_GetTagKeyword(const ELF_ENTRY* entry);
// The type name of an entry into a buffer of 512 characters; 0, or -1 for a
// null entry or buffer. depth is handed on to the names of parameters.
I32 ELF_BuildTypeName(ELF_ENTRY* entry, char* text, I32 depth = 0);
