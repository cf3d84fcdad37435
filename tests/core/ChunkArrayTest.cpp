/*
 * Checks an array that keeps its items in separately allocated blocks. The Items wrapper numbers
 * each item in its first four bytes, so a lost, repeated or misplaced item shows up on reading
 * back. The insert and remove tests apply the same change to a plain vector and compare all items
 * with it. The expected block sizes match 1000000 bytes divided by the item size and rounded down,
 * and many cases are chosen to sit at such a boundary.
 */
#include "core/ChunkArray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

namespace {

// Items of any size whose first 4 bytes hold their number.
class Items {
public:
  // The item size must be at least 4, since AppendNumbers and At copy four bytes per item.
  explicit Items(I32 itemSize) : size_(itemSize) { ChunkArray_Init(&array_, itemSize, nullptr, nullptr); }
  ~Items() { ChunkArray_Free(&array_); }

  void AppendNumbers(U32 from, U32 count)
  {
    // The filler after the number shows whether whole items are copied: on a little-endian
    // machine, 8-byte item 3 reads as 0xABABABAB00000003.
    std::vector<U8> bytes(size_t(count) * size_t(size_), 0xAB);
    for (U32 k = 0; k < count; ++k) {
      const U32 v = from + k;
      std::memcpy(&bytes[size_t(k) * size_t(size_)], &v, 4);
    }
    // A failed assertion returns from this method only; the calling test goes on.
    ASSERT_EQ(ChunkArray_AppendN(&array_, count, bytes.data()), 0);
  }
  U32 At(I64 i) const
  {
    const void* p = ChunkArray_GetItem(&array_, i);
    // Stays in place when GetItem returns null, so a missing item can't pass for one of the small
    // numbers in use.
    U32 v = 0xFFFFFFFF;
    if (p)
      std::memcpy(&v, p, 4);
    return v;
  }
  std::vector<U32> All() const
  {
    std::vector<U32> v;
    for (I64 i = 0; i < array_.Count; ++i)
      v.push_back(At(i));
    return v;
  }
  CHUNK_ARRAY* operator->() { return &array_; }
  CHUNK_ARRAY* get() { return &array_; }

private:
  I32 size_;
  CHUNK_ARRAY array_;
};

std::vector<U32> Range(U32 from, U32 count)
{
  std::vector<U32> v(count);
  std::iota(v.begin(), v.end(), from);
  return v;
}

struct BlockCase {
  I32 itemSize;
  I64 perBlock;
};

class ChunkBlocks : public testing::TestWithParam<BlockCase> {};

TEST_P(ChunkBlocks, ABlockHoldsAWholeNumberOfItemsAndTheNextItemTakesANewBlock)
{
  Items items(GetParam().itemSize);
  const I64 per = GetParam().perBlock;
  items.AppendNumbers(0, U32(per));
  EXPECT_EQ(items->NumBlocks, 1);
  EXPECT_EQ(items->Capacity, per);
  items.AppendNumbers(U32(per), 1);
  EXPECT_EQ(items->NumBlocks, 2);
  EXPECT_EQ(items->Capacity, 2 * per);
  EXPECT_EQ(items.At(per), U32(per));
  // The second block starts at the block's first byte: the rest of the first stays unused.
  EXPECT_EQ(static_cast<U8*>(ChunkArray_GetItem(items.get(), per)), items->Blocks[1]);
  // The last item of the first block ends at per * itemSize, for 24-byte items at 41666 * 24 =
  // 999984.
  EXPECT_EQ(static_cast<U8*>(ChunkArray_GetItem(items.get(), per - 1)) + GetParam().itemSize,
            items->Blocks[0] + per * GetParam().itemSize);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ChunkBlocks,
                         testing::Values(BlockCase{4, 250000}, BlockCase{24, 41666}, BlockCase{16, 62500},
                                         BlockCase{8, 125000}));

TEST(ChunkArray, RemovingItemZeroOfTwoBlocksMovesTheSecondBlocksFirstItemDown)
{
  Items items(24);
  const U32 per = 41666;
  // Three items land in the second block. After the removal, item 41666 has crossed into the last
  // place of the first block and two items remain in the second, so its third place is the vacated
  // one.
  items.AppendNumbers(0, per + 3);
  ASSERT_EQ(ChunkArray_RemoveAt(items.get(), 0), 0);
  EXPECT_EQ(items->Count, per + 2);
  EXPECT_EQ(items.At(per - 1), per);
  EXPECT_EQ(items.At(per), per + 1);
  EXPECT_EQ(items.All(), Range(1, per + 2));
  // The vacated last place is zeroed.
  const U8* last = items->Blocks[1] + 2 * 24;
  EXPECT_EQ(std::vector<U8>(last, last + 24), std::vector<U8>(24, 0));
}

struct RemoveCase {
  U32 count;
  I64 index;
  int result;
};

class ChunkRemove : public testing::TestWithParam<RemoveCase> {};

TEST_P(ChunkRemove, RemovesOneItemOrRefuses)
{
  Items items(4);
  items.AppendNumbers(0, GetParam().count);
  EXPECT_EQ(ChunkArray_RemoveAt(items.get(), GetParam().index), GetParam().result);
  std::vector<U32> expected = Range(0, GetParam().count);
  // A refused removal must leave the items unchanged, so the model is changed only on success.
  if (GetParam().result == 0)
    expected.erase(expected.begin() + GetParam().index);
  EXPECT_EQ(items.All(), expected);
}

// With 250000 items to a block, 500001 items span three blocks. Indexes 249999 and 250000 are the
// last place of the first block and the first of the second, and removing either pulls an item
// down from the third.
INSTANTIATE_TEST_SUITE_P(Cases, ChunkRemove,
                         testing::Values(RemoveCase{10, 9, 0}, RemoveCase{10, 4, 0}, RemoveCase{10, 10, -1},
                                         RemoveCase{10, -1, -1}, RemoveCase{0, 0, -1}, RemoveCase{1, 0, 0},
                                         RemoveCase{500001, 249999, 0}, RemoveCase{500001, 250000, 0},
                                         RemoveCase{500001, 3, 0}));

struct InsertCase {
  U32 count;
  I64 index;
  int result;
};

class ChunkInsert : public testing::TestWithParam<InsertCase> {};

TEST_P(ChunkInsert, MovesTheFollowingItemsUpAcrossBlocks)
{
  Items items(4);
  items.AppendNumbers(0, GetParam().count);
  // Larger than any number appended here, so the inserted item can't be confused with a moved one.
  const U32 value = 0xC0FFEE;
  EXPECT_EQ(ChunkArray_InsertAt(items.get(), GetParam().index, &value), GetParam().result);
  std::vector<U32> expected = Range(0, GetParam().count);
  if (GetParam().result == 0)
    expected.insert(expected.begin() + GetParam().index, value);
  EXPECT_EQ(items.All(), expected);
}

// An index equal to the count appends, while one beyond it is refused. With 250000 or 500000 items
// the blocks are exactly full, so the insertion also needs a new block.
INSTANTIATE_TEST_SUITE_P(Cases, ChunkInsert,
                         testing::Values(InsertCase{0, 0, 0}, InsertCase{5, 0, 0}, InsertCase{5, 5, 0},
                                         InsertCase{5, 6, -1}, InsertCase{5, -1, -1}, InsertCase{250000, 0, 0},
                                         InsertCase{250000, 249999, 0}, InsertCase{250000, 250000, 0},
                                         InsertCase{500000, 250000, 0}, InsertCase{500001, 1, 0}));

struct CopyCase {
  U32 count;  // items stored
  I64 first;
  U64 n;
  I64 copied;
};

class ChunkCopy : public testing::TestWithParam<CopyCase> {};

TEST_P(ChunkCopy, CopiesWithinTheAllocatedBlocks)
{
  Items items(8);
  items.AppendNumbers(0, GetParam().count);
  // A count of zero or a huge count gets a single element, because those cases expect nothing to
  // be copied.
  std::vector<U64> out(GetParam().n > 0 && GetParam().n < 1000000 ? GetParam().n : 1, ~0ull);
  const I64 copied = ChunkArray_Copy(items.get(), GetParam().first, GetParam().n, reinterpret_cast<U8*>(out.data()));
  ASSERT_EQ(copied, GetParam().copied);
  for (I64 k = 0; k < copied; ++k) {
    const U64 index = U64(GetParam().first + k);
    // Past the count the blocks hold zeros.
    const U64 expected = index < GetParam().count ? (0xABABABAB00000000ull | index) : 0;
    ASSERT_EQ(out[size_t(k)], expected) << k;
  }
}

// The limit is the allocated capacity, not the item count: with 10 items in one block of 125000,
// copying 125000 works and 125001 is refused as a whole, not shortened. Start 124999 with 125002
// items touches three blocks. In the last row first + n wraps round to 0, so a plain comparison of
// that sum with the capacity would let it through.
INSTANTIATE_TEST_SUITE_P(Cases, ChunkCopy,
                         testing::Values(CopyCase{10, 2, 5, 5}, CopyCase{300000, 124990, 20, 20},
                                         CopyCase{300000, 0, 250000, 250000},
                                         CopyCase{300000, 124999, 125002, 125002},
                                         CopyCase{10, 0, 125000, 125000}, CopyCase{10, 0, 125001, 0},
                                         CopyCase{10, 125000, 1, 0}, CopyCase{10, -1, 2, 0},
                                         CopyCase{10, 3, 0, 0}, CopyCase{0, 0, 1, 0},
                                         CopyCase{10, 1, ~0ull, 0}));

}  // namespace
