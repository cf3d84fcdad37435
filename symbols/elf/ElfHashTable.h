// The engine's hash table keyed by 32-bit hashes, probed by double hashing.
// A key holds one value; 0 stands for "no value".
#pragma once

#include "core/Types.h"

struct ELF_HASH_BUCKET {
  U64* values;
  U32* keys;
  I32 count;
};

struct ELF_HASH_TABLE {
  ELF_HASH_BUCKET* buckets;
  U32 bucketCount;
  U32 perBucket;   // the most entries a bucket may hold
  U32 entryCount;
  U32 valueType;   // 250 entry records, 253 entry indices, 254 lists
};

// buckets 0 (or less) gives 1021, perBucket 0 gives 10. Null when out of memory.
ELF_HASH_TABLE* ELF_HashCreate(I32 buckets, U32 perBucket, U32 valueType);
void ELF_HashInsert(ELF_HASH_TABLE* table, U64 value, U32 key);
U64 ELF_HashFind(const ELF_HASH_TABLE* table, U32 key);
void ELF_HashGrow(ELF_HASH_TABLE* table);
// Frees buckets and header, not the values.
void ELF_HashDestroy(ELF_HASH_TABLE* table);

// The djb2 hash the engine keys names with.
U32 ELF_HashName(const char* name);
