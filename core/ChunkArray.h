// Chunked arrays: items in fixed blocks of 1,000,000 bytes that are never
// moved, so item pointers stay valid while the array grows. The trace and
// sample stores keep their millions of items in them.
#pragma once

#include "core/Types.h"

// (key, item): 0 equal, -1 key before item, 1 key after item; on 1 the item's
// address goes to the array's nearest-item pointer.
typedef int (*CHUNK_COMPARE)(const void* key, const void* item);

// A typed comparison (core/Util.h's UTIL_Compare*) as a CHUNK_COMPARE.
template <class T, int (*Compare)(const T*, const T*)>
int ChunkCompareItems(const void* key, const void* item)
{
  return Compare(static_cast<const T*>(key), static_cast<const T*>(item));
}

struct CHUNK_ARRAY {
  U8** Blocks = nullptr;
  I64 Capacity = 0;
  I64 Count = 0;
  I32 NumBlocks = 0;
  I32 ItemSize = 0;
  CHUNK_COMPARE Compare = nullptr;
  const void** Nearest = nullptr;
};

const I32 kChunkBlockBytes = 1000000;

// Sets the item size and comparison and empties the array.
void ChunkArray_Init(CHUNK_ARRAY* array, I32 itemSize, CHUNK_COMPARE compare, const void** nearest);
int ChunkArray_Grow(CHUNK_ARRAY* array, int blocks);
void ChunkArray_Free(CHUNK_ARRAY* array);
int ChunkArray_Append(CHUNK_ARRAY* array, const void* item);
int ChunkArray_AppendN(CHUNK_ARRAY* array, I64 n, const U8* items);
// Null unless 0 <= i < Count.
void* ChunkArray_GetItem(const CHUNK_ARRAY* array, I64 i);
// Moves the items from place i on up one place and stores the item at i
// (i = Count appends); 0, or -1 for a place outside 0 ... Count or a failed
// growth, which leaves the items as they were.
int ChunkArray_InsertAt(CHUNK_ARRAY* array, I64 i, const void* item);
// Moves every following item down one place; 0, or -1 unless 0 <= i < Count.
int ChunkArray_RemoveAt(CHUNK_ARRAY* array, I64 i);
// Copies items first ... first + n - 1 into a flat buffer and returns their
// number; 0 when the range reaches past the allocated blocks.
I64 ChunkArray_Copy(const CHUNK_ARRAY* array, I64 first, U64 n, U8* out);
// Index of the last item that orders at or before the key; -1 when none.
I64 ChunkArray_BinarySearch(const CHUNK_ARRAY* array, const void* key, CHUNK_COMPARE compare);
