// Sparse counter tables of the code profile: one U64 counter per half-word
// of the 32-bit address space, in pages of 1 MB of address space (4 MB of
// counters each) allocated zero-filled on their first write. Tables come
// from a fixed pool of eight; the first is the program's global table.
// GUI thread only.
#pragma once

#include "core/Types.h"

constexpr U32 kProfilePageCount = 4096;
constexpr U32 kProfilePageCounters = 524288;
constexpr U32 kProfileTablePool = 8;

struct PROFILE_PAGES {
  U64* pages[kProfilePageCount];
};

// The next unused table of the pool; null once all are taken.
PROFILE_PAGES* ProfilePages_TakeTable();
// The pool's first table, the one ProfilePages_Increment counts in.
PROFILE_PAGES* ProfilePages_Global();

// Stores the counter of the half-word holding the address: 0, or -1 for a
// null table or a failed allocation.
int ProfilePages_Set(PROFILE_PAGES* table, U32 address, U64 value);
// Adds 1 to the address's counter in the global table: 0 or -1.
int ProfilePages_Increment(U32 address);
// The counter; 0 for a null table or a page never written.
U64 ProfilePages_Get(const PROFILE_PAGES* table, U32 address);
// Frees every page of the table.
void ProfilePages_FreePages(PROFILE_PAGES* table);
U32 ProfilePages_PageCount(const PROFILE_PAGES* table);
