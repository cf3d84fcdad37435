#include "core/ChunkArray.h"

#include <cstdlib>
#include <cstring>

namespace {

I64 ItemsPerBlock(const CHUNK_ARRAY* a)
{
  return a->ItemSize > 0 ? kChunkBlockBytes / a->ItemSize : 0;
}

U8* ItemAt(const CHUNK_ARRAY* a, I64 i)
{
  const I64 per = ItemsPerBlock(a);
  return a->Blocks[i / per] + (i % per) * a->ItemSize;
}

I64 IndexOf(const CHUNK_ARRAY* a, I64 block, const void* item)
{
  const U8* p = static_cast<const U8*>(item);
  return block * ItemsPerBlock(a) + (p - a->Blocks[block]) / a->ItemSize;
}

}  // namespace

void ChunkArray_Init(CHUNK_ARRAY* array, I32 itemSize, CHUNK_COMPARE compare, const void** nearest)
{
  ChunkArray_Free(array);
  array->ItemSize = itemSize;
  array->Compare = compare;
  array->Nearest = nearest;
}

int ChunkArray_Grow(CHUNK_ARRAY* array, int blocks)
{
  if (blocks <= 0)
    return 0;
  const I64 per = ItemsPerBlock(array);
  if (per == 0)
    return -1;
  // On failure the array keeps the blocks it had.
  U8** list = static_cast<U8**>(std::realloc(array->Blocks, sizeof(U8*) * size_t(array->NumBlocks + blocks)));
  if (!list)
    return -1;
  array->Blocks = list;
  for (int i = 0; i < blocks; ++i) {
    U8* block = static_cast<U8*>(std::calloc(1, kChunkBlockBytes));
    if (!block)
      return -1;
    array->Blocks[array->NumBlocks++] = block;
    array->Capacity += per;
  }
  return 0;
}

void ChunkArray_Free(CHUNK_ARRAY* array)
{
  for (I32 i = 0; i < array->NumBlocks; ++i)
    std::free(array->Blocks[i]);
  std::free(array->Blocks);
  array->Blocks = nullptr;
  array->NumBlocks = 0;
  array->Count = 0;
  array->Capacity = 0;
}

int ChunkArray_AppendN(CHUNK_ARRAY* array, I64 n, const U8* items)
{
  if (n < 0 || (n > 0 && !items))
    return -1;
  const I64 per = ItemsPerBlock(array);
  if (per == 0)
    return -1;
  const I64 newCount = array->Count + n;
  if (array->Capacity < newCount) {
    const I64 needed = (newCount + per - 1) / per - array->NumBlocks;
    if (ChunkArray_Grow(array, int(needed)) != 0)
      return -1;
  }
  for (I64 k = 0; k < n; ++k)
    std::memcpy(ItemAt(array, array->Count + k), items + k * array->ItemSize, size_t(array->ItemSize));
  array->Count = newCount;
  return 0;
}

int ChunkArray_Append(CHUNK_ARRAY* array, const void* item)
{
  return ChunkArray_AppendN(array, 1, static_cast<const U8*>(item));
}

void* ChunkArray_GetItem(const CHUNK_ARRAY* array, I64 i)
{
  if (i < 0 || i >= array->Count)
    return nullptr;
  return ItemAt(array, i);
}

I64 ChunkArray_BinarySearch(const CHUNK_ARRAY* array, const void* key, CHUNK_COMPARE compare)
{
  if (!compare || !array->Nearest || !array->Blocks || array->Count == 0)
    return -1;
  const I64 per = ItemsPerBlock(array);
  const I64 usedBlocks = (array->Count + per - 1) / per;

  // The block whose first item orders at or before the key while the next
  // block's first item orders after it; otherwise the last block.
  I64 b = usedBlocks - 1;
  for (I64 k = 0; k + 1 < usedBlocks; ++k) {
    if (compare(key, array->Blocks[k]) >= 0 && compare(key, array->Blocks[k + 1]) < 0) {
      b = k;
      break;
    }
  }

  *array->Nearest = nullptr;
  const I64 n = b + 1 < usedBlocks ? per : array->Count - per * b;
  I64 lo = 0;
  I64 hi = n - 1;
  I64 found = -1;
  while (lo <= hi) {
    const I64 mid = lo + (hi - lo) / 2;
    const int c = compare(key, array->Blocks[b] + mid * array->ItemSize);
    if (c == 0) {
      found = b * per + mid;
      break;
    }
    if (c < 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  if (found < 0) {
    if (!*array->Nearest)
      return -1;
    found = IndexOf(array, b, *array->Nearest);
  }
  if (found > array->Count - 1)
    found = array->Count - 1;
  if (found + 1 < array->Count && compare(key, ItemAt(array, found + 1)) == 0)
    ++found;
  return found;
}
