/*
 * Keeps 64-bit values in one heap block that follows their number. An append to a full array
 * doubles it and a removal that leaves it a quarter full halves it, both through
 * ELF_PtrArrayResize. Append never grows an array of capacity 0, so ELF_PtrArrayResize has to give
 * it room first.
 */
#include "symbols/elf/ElfPtrArray.h"

#include <cstdlib>

void ELF_PtrArrayResize(ELF_PTR_ARRAY* array, I32 capacity)
{
  if (!array)
    return;
  if (capacity <= 0) {
    ELF_PtrArrayFree(array);
    return;
  }
  // Kept in a separate pointer, since a failed realloc leaves the old block valid and owned.
  auto* items = static_cast<U64*>(std::realloc(array->items, static_cast<size_t>(capacity) * sizeof(U64)));
  if (!items)
    return;
  array->items = items;
  array->capacity = capacity;
  // A smaller array keeps only what fits, so the count never names lost items.
  if (array->count > capacity)
    array->count = capacity;
}

void ELF_PtrArrayAppend(ELF_PTR_ARRAY* array, U64 value)
{
  if (!array)
    return;
  if (array->count == array->capacity && array->capacity > 0 && array->capacity <= INT32_MAX / 2)
    ELF_PtrArrayResize(array, array->capacity * 2);
  if (array->count < array->capacity && array->items)
    array->items[array->count++] = value;
}

U64 ELF_PtrArrayRemoveAt(ELF_PTR_ARRAY* array, I32 position)
{
  if (!array || !array->items || position < 0 || position >= array->count)
    return 0;
  const U64 value = array->items[position];
  for (I32 i = position; i + 1 < array->count; ++i)
    array->items[i] = array->items[i + 1];
  array->items[array->count - 1] = 0;
  --array->count;
  // At capacity 16, the removal that leaves 4 values shrinks the array to 8.
  if (array->count >= 1 && array->count == array->capacity / 4)
    ELF_PtrArrayResize(array, array->capacity / 2);
  return value;
}

void ELF_PtrArrayFree(ELF_PTR_ARRAY* array)
{
  if (!array)
    return;
  std::free(array->items);
  array->items = nullptr;
  array->capacity = 0;
  array->count = 0;
}
