// The engine's growable array of 64-bit values.
#pragma once

#include "core/Types.h"

struct ELF_PTR_ARRAY {
  U64* items;
  I32 capacity;
  I32 count;
};

// Appends; when the array is full it doubles first. A value that does not fit
// is dropped.
void ELF_PtrArrayAppend(ELF_PTR_ARRAY* array, U64 value);
// The removed value; 0 for a position outside the array.
U64 ELF_PtrArrayRemoveAt(ELF_PTR_ARRAY* array, I32 position);
// Reallocates the items; on failure nothing changes.
void ELF_PtrArrayResize(ELF_PTR_ARRAY* array, I32 capacity);
// Releases the items and empties the array.
void ELF_PtrArrayFree(ELF_PTR_ARRAY* array);
