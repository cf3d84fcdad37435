/*
 * Maps 32-bit keys to 64-bit values in buckets that hold up to perBucket pairs, as two parallel
 * arrays. Insert and find follow the same probe sequence, and a new key goes into the first bucket
 * on it with room, so a find may stop at an empty bucket. The sequence depends on the bucket
 * count, so growing builds a second table and inserts the pairs anew. The header stays at its
 * address through this, and callers can keep their pointer.
 */
#include "symbols/elf/ElfHashTable.h"

#include <cstdlib>
#include <cstring>

namespace {

const U32 kDroppedKey = 0xFDCB4982;

// Probe step: the next bucket after b is (b + step + 1) mod n. A table of
// fewer than 3 buckets has no n - 2 to take the key modulo; it probes its
// buckets in turn.
U32 ProbeStep(U32 key, U32 n)
{
  // The step plus 1 lies between 1 and n - 2, so a probe always moves on. Key 13 in 7 buckets
  // starts at 6 with step 3 and goes to (6 + 3 + 1) % 7 = 3.
  return n > 2 ? key % (n - 2) : 0;
}

U32 NextBucket(U32 b, U32 step, U32 n)
{
  return static_cast<U32>((static_cast<U64>(b) + step + 1) % n);
}

bool AppendToBucket(ELF_HASH_BUCKET& bucket, U64 value, U32 key)
{
  const size_t n = static_cast<size_t>(bucket.count) + 1;
  auto* values = static_cast<U64*>(std::realloc(bucket.values, n * sizeof(U64)));
  if (!values)
    return false;
  // Stored at once, because realloc has already released the old array. If the keys then fail to
  // grow, count is unchanged and the bucket still holds its old pairs.
  bucket.values = values;
  auto* keys = static_cast<U32*>(std::realloc(bucket.keys, n * sizeof(U32)));
  if (!keys)
    return false;
  bucket.keys = keys;
  values[bucket.count] = value;
  keys[bucket.count] = key;
  ++bucket.count;
  return true;
}

void FreeBuckets(ELF_HASH_BUCKET* buckets, U32 count)
{
  for (U32 i = 0; buckets && i < count; ++i) {
    std::free(buckets[i].values);
    std::free(buckets[i].keys);
  }
  std::free(buckets);
}

U32 GrownBucketCount(U32 n)
{
  // Doubles the count, then takes a fixed size for that range: 1021 gives 2042 and so 9967. From
  // 1000000 on, the doubled count is enlarged by a third instead.
  const U64 twice = 2ull * n;
  if (twice < 100)
    return 97;
  if (twice < 1000)
    return 997;
  if (twice < 10000)
    return 9967;
  if (twice < 100000)
    return 99991;
  if (twice < 1000000)
    return 999983;
  return static_cast<U32>(static_cast<double>(twice) * 1.33333);
}

enum class Placed { Done, Full, Failed };

// One pass along the key's probe sequence.
Placed TryInsert(ELF_HASH_TABLE* table, U64 value, U32 key)
{
  const U32 n = table->bucketCount;
  const U32 step = ProbeStep(key, n);
  U32 b = key % n;
  for (U32 probes = 0; probes < n; ++probes, b = NextBucket(b, step, n)) {
    ELF_HASH_BUCKET& bucket = table->buckets[b];
    for (I32 i = 0; i < bucket.count; ++i) {
      // A known key gets the new value in place, and entryCount stays as it is.
      if (bucket.keys[i] == key) {
        bucket.values[i] = value;
        return Placed::Done;
      }
    }
    if (static_cast<U32>(bucket.count) < table->perBucket) {
      if (!AppendToBucket(bucket, value, key))
        return Placed::Failed;
      ++table->entryCount;
      return Placed::Done;
    }
  }
  return Placed::Full;
}

}  // namespace

ELF_HASH_TABLE* ELF_HashCreate(I32 buckets, U32 perBucket, U32 valueType)
{
  const U32 n = buckets > 0 ? static_cast<U32>(buckets) : 1021;
  auto* table = static_cast<ELF_HASH_TABLE*>(std::calloc(1, sizeof(ELF_HASH_TABLE)));
  // The zeroed buckets matter: count 0 ends a find, and the null arrays let realloc make the first
  // allocation.
  auto* array = static_cast<ELF_HASH_BUCKET*>(std::calloc(n, sizeof(ELF_HASH_BUCKET)));
  if (!table || !array) {
    std::free(table);
    std::free(array);
    return nullptr;
  }
  table->buckets = array;
  table->bucketCount = n;
  table->perBucket = perBucket ? perBucket : 10;
  table->valueType = valueType;
  return table;
}

void ELF_HashInsert(ELF_HASH_TABLE* table, U64 value, U32 key)
{
  if (!table || !table->buckets)
    return;
  // Grows once the pairs reach the total room, for example 970 pairs in 97 buckets of 10. The
  // product is taken in 64 bits so it cannot wrap.
  if (static_cast<U64>(table->perBucket) * table->bucketCount <= table->entryCount)
    ELF_HashGrow(table);
  for (;;) {
    switch (TryInsert(table, value, key)) {
    case Placed::Done:
    case Placed::Failed:
      return;
    // The probe sequence can run out of room before the whole table is full, so the insert grows
    // the table and tries again.
    case Placed::Full: {
      const U32 before = table->bucketCount;
      ELF_HashGrow(table);
      if (table->bucketCount == before)  // could not grow: the value is lost
        return;
      break;
    }
    }
  }
}

U64 ELF_HashFind(const ELF_HASH_TABLE* table, U32 key)
{
  if (!table || !table->buckets || table->entryCount == 0)
    return 0;
  const U32 n = table->bucketCount;
  const U32 step = ProbeStep(key, n);
  U32 b = key % n;
  for (U32 probes = 0; probes < n; ++probes, b = NextBucket(b, step, n)) {
    const ELF_HASH_BUCKET& bucket = table->buckets[b];
    if (bucket.count == 0)
      return 0;
    for (I32 i = 0; i < bucket.count; ++i)
      if (bucket.keys[i] == key)
        return bucket.values[i];
  }
  return 0;
}

// If the new table cannot be allocated, the old one stays in use unchanged. Pairs under
// kDroppedKey are not carried over.
void ELF_HashGrow(ELF_HASH_TABLE* table)
{
  if (!table || !table->buckets)
    return;
  ELF_HASH_TABLE* grown =
      ELF_HashCreate(static_cast<I32>(GrownBucketCount(table->bucketCount)), table->perBucket,
                     table->valueType);
  if (!grown)
    return;
  for (U32 b = 0; b < table->bucketCount; ++b) {
    const ELF_HASH_BUCKET& bucket = table->buckets[b];
    for (I32 i = 0; i < bucket.count; ++i)
      if (bucket.keys[i] != kDroppedKey)
        ELF_HashInsert(grown, bucket.values[i], bucket.keys[i]);
  }
  FreeBuckets(table->buckets, table->bucketCount);
  *table = *grown;
  // Only the spare header is freed; its buckets now belong to the caller's table.
  std::free(grown);
}

void ELF_HashDestroy(ELF_HASH_TABLE* table)
{
  if (!table)
    return;
  FreeBuckets(table->buckets, table->bucketCount);
  std::free(table);
}

U32 ELF_HashName(const char* name)
{
  U32 h = 5381;
  // Bytes are read as unsigned, so those above 127 hash alike whether char is signed or not. Null
  // and empty names both give 5381, and "a" gives 5381 * 33 + 97 = 177670.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); p && *p; ++p)
    h = h * 33 + *p;
  return h;
}
