// The register cache: the probe registers read since it was last
// invalidated, by probe register index, each with a state byte (0 valid, 1
// failed or unavailable, 2 requested, 3 not read), and a table of 100
// coprocessor registers by name, filled in turn. Set up by the core support
// module for the loaded core's number of probe registers.
#pragma once

#include "core/Types.h"

constexpr U32 kRegCacheCPEntries = 100;

// Frees the old arrays, allocates them for that many registers, invalidates; 0 or -1.
I32 RegCache_Init(U32 capacity);
// 0; the cache is no longer set up.
I32 RegCache_Free();
bool RegCache_IsSetUp();
U32 RegCache_GetCapacity();
// Every register and coprocessor entry back to "not read".
void RegCache_Invalidate();
// Fills the answer arrays for the listed probe indices (value 0 and state 1
// for an index not below the capacity) and hands them out; the combined
// state. 1 when the cache is not set up, the count is 0, larger than the
// capacity, or the list is null (the out-parameters are then left alone).
U32 RegCache_Read(U32 count, const U32* indices, U64** values, U8** states);
// Stores a register's value and state: 0, or -1 when the cache is not set up
// or the index is not below the capacity.
I32 RegCache_Store(U32 index, U64 value, U8 state);

// The name's hash: h = 5381, h = h * 33 + c over its characters as signed
// bytes; a null name hashes to 0.
U32 RegCache_HashName(const char* name);
// Puts the value in the next slot (cyclic over 100), valid; -1 when the cache
// is not set up.
I32 RegCache_AddCPReg(const char* name, U64 value);
// The first used entry in slot order with that name: its state, with its
// value; 3 when there is none. Names that share a hash keep their own entries.
U32 RegCache_FindCPReg(const char* name, U64* value);
