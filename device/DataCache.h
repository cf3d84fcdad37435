// The target data cache: what has been read from the target's memory since
// the cache was last emptied, by memory zone, in pages of 64 KB that are
// allocated on first use, with one state byte per byte:
//   0 valid, 1 the read failed, 2 a read has been requested, 3 not read.
// Where states combine, 3 wins over 2, 2 over 1 and 1 over 0; an empty
// combination is 0.
//
// A range [start, start + n) whose end reaches or passes 2^32 is refused, so
// the last byte of the address space is never cached. A range operation
// visits the pages from start / 65,536 to (start + n) / 65,536, the page of
// the exclusive end included even when its share is empty.
//
// One lock guards the whole cache: the data manager reads and fills it on
// the GUI thread, the core plug-in host stores into it from either thread.
#pragma once

#include "core/Types.h"

// The state of a cached byte.
constexpr U8 kStateValid = 0;
constexpr U8 kStateFailed = 1;
constexpr U8 kStateRequested = 2;
constexpr U8 kStateNotRead = 3;

struct DATA_CACHE_ZONE;

constexpr U32 kDataCacheMaxZones = 16;
constexpr U32 kDataCacheZoneNameSize = 128;
constexpr U32 kDataCachePageSize = 0x10000;

// The first zone of that name (null: the empty name), comparing the 126
// characters a zone name keeps; null when there is none.
DATA_CACHE_ZONE* DataCache_FindZone(const char* name);
// The zone of that name, else a new one at the end of the table (its name
// cut to 126 characters); null when 16 zones exist.
DATA_CACHE_ZONE* DataCache_GetOrAddZone(const char* name);

// The address of the first byte of the range in that state; -1 when none, for
// a null zone or a refused range; -2 as soon as a visited page is missing.
I64 DataCache_FindState(DATA_CACHE_ZONE* zone, U32 start, U32 n, U8 state);
// Sets the states of the range page by page, stopping at the first missing
// page or empty share; the number of bytes set.
U32 DataCache_InvalidateRange(DATA_CACHE_ZONE* zone, U32 start, U32 n, U8 state);
// Stores the bytes with their states (all valid without states), allocating
// pages; the number stored, -1 for a null zone or data, n = 0 or a refused range.
I32 DataCache_Write(DATA_CACHE_ZONE* zone, U32 start, U32 n, const U8* data, const U8* states);
// Copies bytes and/or states (either may be null), allocating missing pages;
// the combined state, 3 for a null zone, 1 for n = 0 or a refused range. A
// page that cannot be allocated reads as failed.
U32 DataCache_Read(DATA_CACHE_ZONE* zone, U32 start, U32 n, U8* data, U8* states);
// A value of 1 to 8 bytes stored as valid: 0, or -1.
I32 DataCache_StoreValue(DATA_CACHE_ZONE* zone, U32 address, U32 size, const U8* value);
// The combined state of the value's bytes (3 for a null zone or a bad size, 1
// for a refused range); the bytes are copied only when it is 0.
U32 DataCache_LoadValue(DATA_CACHE_ZONE* zone, U32 address, U32 size, U8* value);
I32 DataCache_StoreByName(const char* name, U32 start, U32 n, const U8* data, const U8* states);
U32 DataCache_LoadByName(const char* name, U32 start, U32 n, U8* data, U8* states);
// Every allocated page of the zone back to data 0 and state 3.
void DataCache_ResetZone(DATA_CACHE_ZONE* zone);
// DataCache_ResetZone for every zone; zones and pages stay.
void DataCache_Clear();

// Per page, as the range operations use them.
I32 DataCache_AllocPage(DATA_CACHE_ZONE* zone, U32 page);
// 1 when the zone or page is missing, 0 when offset + n passes the page.
U32 DataCache_GetPageState(DATA_CACHE_ZONE* zone, U32 page, U32 offset, U32 n);
I32 DataCache_StorePage(DATA_CACHE_ZONE* zone, U32 page, U32 offset, U32 n, const U8* data, const U8* states);
// The share's state, or -1 (null zone, page missing after allocation, n = 0,
// a share past the page).
I32 DataCache_LoadPage(DATA_CACHE_ZONE* zone, U32 page, U32 offset, U32 n, U8* data, U8* states);
