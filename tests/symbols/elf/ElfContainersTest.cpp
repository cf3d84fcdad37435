// The engine's hash table and pointer array.
#include "symbols/elf/ElfHashTable.h"
#include "symbols/elf/ElfPtrArray.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Lets a unique_ptr own the table, so it is destroyed even when an ASSERT leaves the test early.
struct TableDeleter {
  void operator()(ELF_HASH_TABLE* t) const { ELF_HashDestroy(t); }
};
using Table = std::unique_ptr<ELF_HASH_TABLE, TableDeleter>;

Table Create(I32 buckets, U32 perBucket)
{
  // 253 is just a value type to recognise; the Defaults test reads it back from the table.
  return Table(ELF_HashCreate(buckets, perBucket, 253));
}

TEST(HashTable, Defaults)
{
  Table t = Create(0, 0);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->bucketCount, 1021u);
  EXPECT_EQ(t->perBucket, 10u);
  EXPECT_EQ(t->valueType, 253u);
  EXPECT_EQ(t->entryCount, 0u);
  // A missing key gives 0, and so does a null table. A stored value of 0 therefore could not be
  // told from a missing key.
  EXPECT_EQ(ELF_HashFind(t.get(), 5), 0u);
  EXPECT_EQ(ELF_HashFind(nullptr, 5), 0u);
}

TEST(HashTable, SameKeyKeepsOneEntryWithTheLastValue)
{
  Table t = Create(0, 0);
  ELF_HashInsert(t.get(), 11, ELF_HashName("main"));
  ELF_HashInsert(t.get(), 22, ELF_HashName("main"));
  EXPECT_EQ(t->entryCount, 1u);
  EXPECT_EQ(ELF_HashFind(t.get(), ELF_HashName("main")), 22u);
  EXPECT_EQ(ELF_HashFind(t.get(), ELF_HashName("other")), 0u);
}

TEST(HashTable, DjbHashOfNames)
{
  EXPECT_EQ(ELF_HashName(""), 5381u);
  // Each character multiplies the hash by 33 and adds its code: 5381 * 33 + 97 = 177670 for "a",
  // and from there 177670 * 33 + 98 = 5863208 for "ab".
  EXPECT_EQ(ELF_HashName("a"), 5381u * 33 + 'a');
  EXPECT_EQ(ELF_HashName("ab"), (5381u * 33 + 'a') * 33 + 'b');
}

TEST(HashTable, OneEntryBucketsGrowWhenFull)
{
  Table t = Create(10000, 1);
  // One key more than the 10000 places, so the last insert has to grow the table. The largest key,
  // 10001 * 7919 = 79197919, fits in 32 bits, so all keys differ.
  for (U32 key = 1; key <= 10001; ++key)
    ELF_HashInsert(t.get(), key + 1000000, key * 7919);
  EXPECT_EQ(t->bucketCount, 99991u);
  EXPECT_EQ(t->entryCount, 10001u);
  EXPECT_EQ(t->perBucket, 1u);
  for (U32 key = 1; key <= 10001; ++key)
    ASSERT_EQ(ELF_HashFind(t.get(), key * 7919), key + 1000000) << key;
}

TEST(HashTable, GrowthSizes)
{
  struct Step {
    I32 from;
    U32 to;
  };
  // The pairs lie on both sides of a threshold: 49 grows to 97 but 50 to 997. Growth goes by
  // steps, not by plain doubling.
  for (Step s : {Step{1, 97}, Step{49, 97}, Step{50, 997}, Step{4999, 9967}, Step{5000, 99991},
                 Step{499999, 999983}, Step{500000, 1333330}}) {
    Table t = Create(s.from, 1);
    ELF_HashGrow(t.get());
    EXPECT_EQ(t->bucketCount, s.to) << s.from;
  }
}

TEST(HashTable, TheDroppedKeyDisappearsAtTheNextGrowth)
{
  Table t = Create(5, 1);
  ELF_HashInsert(t.get(), 1, 0xFDCB4982);
  ELF_HashInsert(t.get(), 2, 7);
  // The key is stored and found like others until the entries are moved to the larger table. The
  // entry count then drops with it.
  EXPECT_EQ(ELF_HashFind(t.get(), 0xFDCB4982), 1u);
  ELF_HashGrow(t.get());
  EXPECT_EQ(ELF_HashFind(t.get(), 0xFDCB4982), 0u);
  EXPECT_EQ(ELF_HashFind(t.get(), 7), 2u);
  EXPECT_EQ(t->entryCount, 1u);
}

// A table of one or two buckets has no n - 2 to probe with; it still takes
// and finds every key (the name index is made this small for tiny programs).
TEST(HashTable, TablesOfOneAndTwoBuckets)
{
  for (I32 buckets : {1, 2}) {
    SCOPED_TRACE(buckets);
    Table t = Create(buckets, 1);
    // Key 0 is among them, so an entry with key 0 must not pass for an empty place. Five entries
    // do not fit into one or two places, so the table also grows on the way.
    for (U32 key = 0; key < 5; ++key)
      ELF_HashInsert(t.get(), 100 + key, key * 3);
    EXPECT_EQ(t->entryCount, 5u);
    for (U32 key = 0; key < 5; ++key)
      EXPECT_EQ(ELF_HashFind(t.get(), key * 3), 100 + key);
  }
  Table two = Create(2, 1);
  ELF_HashInsert(two.get(), 1, 4);
  ELF_HashInsert(two.get(), 2, 6);  // both keys start at bucket 0
  EXPECT_EQ(two->bucketCount, 2u);
  EXPECT_EQ(ELF_HashFind(two.get(), 4), 1u);
  EXPECT_EQ(ELF_HashFind(two.get(), 6), 2u);
  // Both buckets are taken and neither holds 8, so the search has to end without meeting an empty
  // place.
  EXPECT_EQ(ELF_HashFind(two.get(), 8), 0u);
}

TEST(HashTable, SeveralEntriesPerBucket)
{
  Table t = Create(3, 4);
  // Keys 1 to 12 fill the 3 x 4 places exactly, and a table that is just full has not grown yet.
  for (U32 key = 1; key <= 12; ++key)
    ELF_HashInsert(t.get(), key, key);
  EXPECT_EQ(t->bucketCount, 3u);
  ELF_HashInsert(t.get(), 13, 13);  // 3 x 4 entries are full: grows first
  EXPECT_EQ(t->bucketCount, 97u);
  for (U32 key = 1; key <= 13; ++key)
    EXPECT_EQ(ELF_HashFind(t.get(), key), key);
}

class PtrArray : public testing::Test {
protected:
  // Also runs for arrays that never got any storage, whose items pointer is still null.
  void TearDown() override { ELF_PtrArrayFree(&a); }
  ELF_PTR_ARRAY a{};
};

TEST_F(PtrArray, AppendDoublesWhenFull)
{
  ELF_PtrArrayResize(&a, 4);
  for (U64 v = 1; v <= 9; ++v)
    ELF_PtrArrayAppend(&a, v * 10);
  EXPECT_EQ(a.count, 9);
  // The fifth value doubles the capacity from 4 to 8, the ninth from 8 to 16.
  EXPECT_EQ(a.capacity, 16);
  for (I32 i = 0; i < a.count; ++i)
    EXPECT_EQ(a.items[i], static_cast<U64>(i + 1) * 10);
}

TEST_F(PtrArray, AppendWithoutCapacityDropsTheValue)
{
  ELF_PtrArrayAppend(&a, 5);
  EXPECT_EQ(a.count, 0);
  EXPECT_EQ(a.items, nullptr);
}

TEST_F(PtrArray, RemoveMovesDownAndShrinksAtAQuarter)
{
  ELF_PtrArrayResize(&a, 16);
  for (U64 v = 1; v <= 5; ++v)
    ELF_PtrArrayAppend(&a, v);
  EXPECT_EQ(ELF_PtrArrayRemoveAt(&a, 1), 2u);
  EXPECT_EQ(a.count, 4);
  // Four items left in 16 places is exactly a quarter, so the capacity is halved.
  EXPECT_EQ(a.capacity, 8);
  EXPECT_EQ(a.items[0], 1u);
  EXPECT_EQ(a.items[1], 3u);
  EXPECT_EQ(a.items[3], 5u);
  EXPECT_EQ(a.items[4], 0u);  // the vacated slot
  // Index 4 equals the count and is out of range. Such a removal returns 0 and takes nothing out.
  EXPECT_EQ(ELF_PtrArrayRemoveAt(&a, 4), 0u);
  EXPECT_EQ(ELF_PtrArrayRemoveAt(&a, -1), 0u);
  EXPECT_EQ(ELF_PtrArrayRemoveAt(&a, 0), 1u);
  EXPECT_EQ(a.capacity, 8);  // 3 is not 8 / 4
}

TEST_F(PtrArray, RemoveFromEmpty)
{
  EXPECT_EQ(ELF_PtrArrayRemoveAt(&a, 0), 0u);
  ELF_PtrArrayResize(&a, 4);
  EXPECT_EQ(ELF_PtrArrayRemoveAt(&a, 0), 0u);
}

// A smaller capacity keeps what fits, so no later call reads past the items.
TEST_F(PtrArray, ShrinkingKeepsTheCountWithinTheCapacity)
{
  ELF_PtrArrayResize(&a, 8);
  for (U64 v = 1; v <= 6; ++v)
    ELF_PtrArrayAppend(&a, v);
  ELF_PtrArrayResize(&a, 3);
  EXPECT_EQ(a.capacity, 3);
  EXPECT_EQ(a.count, 3);
  EXPECT_EQ(ELF_PtrArrayRemoveAt(&a, 2), 3u);
  // The removal left two items, so the new value goes into index 2, the last place of the reduced
  // capacity.
  ELF_PtrArrayAppend(&a, 9);
  EXPECT_EQ(a.items[2], 9u);
}

}  // namespace
