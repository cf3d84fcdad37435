/*
 * Stores equal-sized items in separately allocated blocks; growing reallocates only the table of
 * block pointers. An index splits into a block number and a place within the block, and each block
 * holds the same number of items, so Capacity is NumBlocks times that number. ChunkArray_Init has
 * to set the item size before anything is stored. Inserting and removing shift items across block
 * boundaries, and the binary search relies on the items being in the order of its comparison.
 */
#include "core/ChunkArray.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

I64 ItemsPerBlock(const CHUNK_ARRAY* a)
{
  // The rest of a block stays unused: 24-byte items give 41666 per block and 16 spare bytes. A
  // result of 0 must not reach ItemAt, which divides by it.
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
  // Frees through the old pointers, so the struct must be default-initialised or hold an earlier
  // array.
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
  // The old table is gone after a successful realloc, so the new one is stored before a block
  // allocation can fail. Blocks gained before such a failure stay counted.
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
    // Rounds up to whole blocks: with 41666 per block, 41660 items plus 10 need 2 blocks, so one
    // joins the first.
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

int ChunkArray_InsertAt(CHUNK_ARRAY* array, I64 i, const void* item)
{
  if (i < 0 || i > array->Count || !item)
    return -1;
  if (i == array->Count)
    return ChunkArray_Append(array, item);
  const I64 per = ItemsPerBlock(array);
  if (array->Capacity < array->Count + 1 && ChunkArray_Grow(array, 1) != 0)
    return -1;
  const size_t size = size_t(array->ItemSize);
  // From the last block down: the last item of the block before moves into
  // the first place of a block, the rest of the block moves up at once.
  for (I64 to = array->Count; to > i;) {
    // With 4 items per block, Count 6 and i 2, items 4 and 5 move up within the second block, item
    // 3 crosses into place 4, then item 2 moves to place 3.
    const I64 blockStart = std::max(to / per * per, i + 1);
    const I64 firstPlace = to / per * per;
    if (to > blockStart)
      std::memmove(ItemAt(array, blockStart + 1), ItemAt(array, blockStart), size_t(to - blockStart) * size);
    if (blockStart == firstPlace)
      std::memcpy(ItemAt(array, firstPlace), ItemAt(array, firstPlace - 1), size);
    else
      std::memmove(ItemAt(array, blockStart), ItemAt(array, blockStart - 1), size);
    to = blockStart - 1;
  }
  // item must not point into this array at place i or later, because those items have been shifted
  // by now.
  std::memcpy(ItemAt(array, i), item, size);
  ++array->Count;
  return 0;
}

int ChunkArray_RemoveAt(CHUNK_ARRAY* array, I64 i)
{
  if (i < 0 || i >= array->Count)
    return -1;
  const I64 per = ItemsPerBlock(array);
  const size_t size = size_t(array->ItemSize);
  // Within a block the items move at once; across a boundary the first item
  // of the next block takes the last place of this one.
  for (I64 b = i / per, from = i; from < array->Count - 1; ++b) {
    // With 4 items per block, Count 6 and i 2, item 3 moves to place 2, item 4 crosses into place
    // 3 and item 5 moves to place 4; place 5 is zeroed after the loop.
    const I64 blockEnd = std::min((b + 1) * per, array->Count);
    U8* place = ItemAt(array, from);
    if (from + 1 < blockEnd)
      std::memmove(place, place + size, size_t(blockEnd - from - 1) * size);
    if (blockEnd < array->Count)
      std::memcpy(ItemAt(array, blockEnd - 1), ItemAt(array, blockEnd), size);
    from = blockEnd;
  }
  std::memset(ItemAt(array, array->Count - 1), 0, size);
  --array->Count;
  return 0;
}

I64 ChunkArray_Copy(const CHUNK_ARRAY* array, I64 first, U64 n, U8* out)
{
  const I64 per = ItemsPerBlock(array);
  // The last test keeps first + n - 1 from overflowing. Count is not consulted, so places past it
  // can be copied as long as their block exists.
  if (per == 0 || first < 0 || n == 0 || !out || n > U64(INT64_MAX - first))
    return 0;
  const I64 last = first + I64(n) - 1;
  const I64 firstBlock = first / per;
  const I64 lastBlock = last / per;
  if (firstBlock >= array->NumBlocks || lastBlock >= array->NumBlocks)
    return 0;
  const size_t size = size_t(array->ItemSize);
  size_t copied = 0;
  for (I64 b = firstBlock; b <= lastBlock; ++b) {
    const I64 from = b == firstBlock ? first % per : 0;
    const I64 to = b == lastBlock ? last % per : per - 1;
    const size_t bytes = size_t(to - from + 1) * size;
    std::memcpy(out + copied, array->Blocks[b] + from * array->ItemSize, bytes);
    copied += bytes;
  }
  return I64(copied / size);
}

I64 ChunkArray_BinarySearch(const CHUNK_ARRAY* array, const void* key, CHUNK_COMPARE compare)
{
  // The search writes through Nearest although the array is const, and compare has to write to
  // that same pointer.
  if (!compare || !array->Nearest || !array->Blocks || array->Count == 0)
    return -1;
  const I64 per = ItemsPerBlock(array);
  const I64 usedBlocks = (array->Count + per - 1) / per;

  // The last block whose first item orders at or before the key, by halving:
  // stores of 10^7 items have 80 blocks and more. A key before the first item
  // has none.
  if (compare(key, array->Blocks[0]) < 0) {
    *array->Nearest = nullptr;
    return -1;
  }
  I64 b = 0;
  for (I64 hi = usedBlocks - 1; b < hi;) {
    // Rounds up so that b = mid makes progress: with b 0 and hi 1, rounding down would give 0 for
    // ever.
    const I64 mid = b + (hi - b + 1) / 2;
    if (compare(key, array->Blocks[mid]) >= 0)
      b = mid;
    else
      hi = mid - 1;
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
  // Without an equal item, Nearest decides: every comparison that gave 1 stored its item's address
  // there, each further on than the one before, so it now holds the last item before the key.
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
