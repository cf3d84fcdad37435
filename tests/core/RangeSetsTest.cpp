/*
 * Checks how address ranges are merged and subtracted and how memory blocks are joined. Tables fix
 * the edge cases, such as empty ranges and the top of the 32-bit space, and a random run compares
 * the range results with a plain bit per address. The block tests add what ranges lack: which
 * bytes win in an overlap, and which address and size the joined block carries.
 */
#include "core/RangeSets.h"

#include <gtest/gtest.h>

#include <bitset>
#include <random>

namespace {

// Writes start and size, not start and end, in hexadecimal: (100,20) covers 0x100 to 0x11F. An
// empty list gives an empty string.
std::string Text(const QAddrRanges& ranges)
{
  std::string s;
  // The longest piece is a space and (FFFFFFFF,FFFFFFFF), 20 characters and the terminator.
  char buf[40];
  for (const CAddrRange& r : ranges) {
    snprintf(buf, sizeof buf, "%s(%X,%X)", s.empty() ? "" : " ", r.start, r.size);
    s += buf;
  }
  return s;
}

struct MergeCase {
  QAddrRanges in;
  // The widest hole that is still bridged; the bridged bytes become part of the merged range.
  U32 gap;
  const char* out;
};

TEST(MergeAddrRanges, Table)
{
  // With gap 0 the one-byte hole at 0x110 keeps two ranges apart, and with gap 1 they become 0x100
  // to 0x120, size 0x21. An empty range survives when it stands alone, as (300,0) does, but
  // vanishes where it touches another. A range running past the top of the address space is cut
  // there.
  const MergeCase cases[] = {
    {{{0x100, 0x10}, {0x110, 0x10}}, 0, "(100,20)"},
    {{{0x100, 0x10}, {0x200, 0x10}}, 512, "(100,110)"},
    {{{0x100, 0x100}, {0x120, 0x10}}, 0, "(100,100)"},
    {{{0x200, 0x10}, {0x100, 0x10}}, 0, "(100,10) (200,10)"},
    {{{0xFFFFF000, 0x1000}}, 0, "(FFFFF000,1000)"},
    {{}, 0, ""},
    {{{0x100, 0x10}, {0x111, 0x10}}, 0, "(100,10) (111,10)"},
    {{{0x100, 0x10}, {0x111, 0x10}}, 1, "(100,21)"},
    {{{0x300, 0}, {0x100, 0x10}, {0x105, 0x2}, {0x110, 0}}, 0, "(100,10) (300,0)"},
    {{{0xFFFFFFF0, 0x100}, {0xFFFFFF00, 0x10}}, 0xFFFFFFFF, "(FFFFFF00,100)"},
    // The whole address space does not fit one 32-bit size: two touching ranges.
    {{{0, 0x80000000}, {0x80000000, 0x80000000}}, 0, "(0,FFFFFFFF) (FFFFFFFF,1)"},
  };
  for (const MergeCase& c : cases) {
    QAddrRanges r = c.in;
    MergeAddrRanges(r, c.gap);
    EXPECT_EQ(Text(r), c.out) << Text(c.in) << " gap " << c.gap;
  }
}

struct SubtractCase {
  QAddrRanges a;
  QAddrRanges b;
  const char* out;
};

TEST(SubtractAddrRanges, Table)
{
  const QAddrRanges self = {{0x100, 0x100}, {0x400, 0x10}};
  // The result is sorted and its touching ranges are joined even when nothing is subtracted.
  // Cutting 0x308 to 0x30B out of (300,10) leaves (300,8) and (30C,4). Unlike merging, subtraction
  // drops empty ranges.
  const SubtractCase cases[] = {
    {{{0x100, 0x200}}, {{0x180, 0x80}}, "(100,80) (200,100)"},
    {{{0x100, 0x100}}, {{0x200, 0x100}}, "(100,100)"},
    {{{0x100, 0x100}, {0x200, 0x100}}, {}, "(100,200)"},
    {self, self, ""},
    {{{0x100, 0x100}}, {{0x100, 0x10}}, "(110,F0)"},
    {{{0x100, 0x100}}, {{0x1F0, 0x10}}, "(100,F0)"},
    {{{0x100, 0x100}}, {{0x80, 0x200}}, ""},
    {{{0x100, 0x100}}, {{0x100, 0x100}, {0x100, 0x10}}, ""},
    {{{0x100, 0}}, {}, ""},
    {{{0x100, 0}, {0x100, 0x10}}, {}, "(100,10)"},
    {{{0x300, 0x10}, {0x100, 0x10}}, {{0x308, 0x4}}, "(100,10) (300,8) (30C,4)"},
    {{}, {{0x100, 0x10}}, ""},
    {{{0xFFFFFF00, 0x100}}, {{0xFFFFFF80, 0x10}}, "(FFFFFF00,80) (FFFFFF90,70)"},
    {{{0, 0xFFFFFFFF}, {0xFFFFFFFF, 1}}, {}, "(0,FFFFFFFF) (FFFFFFFF,1)"},
  };
  for (const SubtractCase& c : cases)
    EXPECT_EQ(Text(SubtractAddrRanges(c.a, c.b)), c.out) << Text(c.a) << " minus " << Text(c.b);
}

// Against a byte map over a small address space: merging covers what the
// input covers (gap 0) with sorted ranges that neither overlap nor touch;
// subtraction covers a minus b with sorted, disjoint ranges, none of size 0.
TEST(RangeSets, AgreeWithAByteMap)
{
  const int kSpace = 256;
  // The fixed seed repeats the same ranges on each run, so a failure can be reproduced.
  std::mt19937 rng(12345);
  auto randomRanges = [&](int n) {
    QAddrRanges r;
    for (int i = 0; i < n; ++i) {
      const U32 start = rng() % kSpace;
      // The size is at most a quarter of the space left after start, so no range ends beyond
      // kSpace, where setting a bit would throw. Near the top it becomes 0, which brings in empty
      // ranges.
      r.append(CAddrRange(start, rng() % (kSpace - start + 1) / 4));
    }
    return r;
  };
  auto cover = [&](const QAddrRanges& ranges) {
    std::bitset<kSpace> bits;
    for (const CAddrRange& r : ranges)
      for (U64 x = r.start; x < r.GetEnd(); ++x)
        bits.set(size_t(x));
    return bits;
  };
  // Used for differences alone, since a merged list may keep a range of size 0.
  auto checkShape = [](const QAddrRanges& r) {
    for (int i = 0; i < r.size(); ++i) {
      EXPECT_GT(r[i].size, 0u) << Text(r);
      if (i > 0) {
        EXPECT_GE(r[i].start, r[i - 1].GetEnd()) << Text(r);
      }
    }
  };
  for (int round = 0; round < 2000; ++round) {
    const QAddrRanges a = randomRanges(int(rng() % 6));
    const QAddrRanges b = randomRanges(int(rng() % 6));
    const QAddrRanges diff = SubtractAddrRanges(a, b);
    EXPECT_EQ(cover(diff), cover(a) & ~cover(b)) << Text(a) << " minus " << Text(b);
    checkShape(diff);
    QAddrRanges merged = a;
    MergeAddrRanges(merged, 0);
    EXPECT_EQ(cover(merged), cover(a)) << Text(a);
    // Strictly greater, because ranges that touch must have been joined.
    for (int i = 1; i < merged.size(); ++i) {
      EXPECT_GT(merged[i].start, merged[i - 1].GetEnd()) << Text(merged);
    }
  }
}

// Keeps the size field equal to the data length; the test that needs them to differ builds its
// block directly.
CMemBlock Block(U32 address, const QByteArray& data)
{
  return CMemBlock(address, U32(data.size()), data, QByteArray(data.size(), '\0'));
}

TEST(MergeMemBlocks, JoinsOverlappingAndTouchingBlocks)
{
  // The blocks share 0x1002 and 0x1003. The bytes there come from the block that starts higher, AA
  // BB, although it stands first in the list, so 03 04 are lost.
  QMemBlocks blocks = {Block(0x1002, QByteArray("\xAA\xBB\xCC\xDD", 4)), Block(0x1000, QByteArray("\x01\x02\x03\x04", 4))};
  MergeMemBlocks(blocks);
  ASSERT_EQ(blocks.size(), 1);
  EXPECT_EQ(blocks[0].address, 0x1000u);
  EXPECT_EQ(blocks[0].virtualAddress, 0x1000u);
  EXPECT_EQ(blocks[0].size, 6u);
  EXPECT_EQ(blocks[0].data, QByteArray("\x01\x02\xAA\xBB\xCC\xDD", 6));
  EXPECT_TRUE(blocks[0].state.isEmpty());

  // The missing byte at 0x1002 keeps these apart; no filler is made up for it.
  QMemBlocks apart = {Block(0x1003, QByteArray("\x03\x04", 2)), Block(0x1000, QByteArray("\x01\x02", 2))};
  MergeMemBlocks(apart);
  ASSERT_EQ(apart.size(), 2);
  EXPECT_EQ(apart[0].address, 0x1000u);
  EXPECT_EQ(apart[1].address, 0x1003u);

  QMemBlocks touching = {Block(0x10, QByteArray("\x01", 1)), Block(0x11, QByteArray("\x02", 1)),
                         Block(0x12, QByteArray("\x03", 1))};
  MergeMemBlocks(touching);
  ASSERT_EQ(touching.size(), 1);
  EXPECT_EQ(touching[0].data, QByteArray("\x01\x02\x03", 3));

  QMemBlocks none;
  MergeMemBlocks(none);
  EXPECT_TRUE(none.isEmpty());
}

TEST(MergeMemBlocks, ExtentIsTheDataNotTheSizeField)
{
  // A block whose size field says more than its data does not reach further.
  CMemBlock shortData(0x100, 0x10, QByteArray("\x01\x02", 2), QByteArray());
  // Sixteen bytes from 0x100 would cover 0x104, but the two bytes of data end before 0x102.
  QMemBlocks blocks = {shortData, Block(0x104, QByteArray("\x05", 1))};
  MergeMemBlocks(blocks);
  ASSERT_EQ(blocks.size(), 2);
  // The size field is brought into line with the data even though nothing was joined.
  EXPECT_EQ(blocks[0].size, 2u);
}

TEST(MergeMemBlocks, KeepsTheGroupsProgramAddress)
{
  CMemBlock loadAt = Block(0x08000000, QByteArray("\x11\x22", 2));
  loadAt.virtualAddress = 0x20000000;
  // The joined block takes its program address from the block with the lowest address, not from
  // the first in the list.
  QMemBlocks blocks = {Block(0x08000002, QByteArray("\x33", 1)), loadAt};
  MergeMemBlocks(blocks);
  ASSERT_EQ(blocks.size(), 1);
  EXPECT_EQ(blocks[0].address, 0x08000000u);
  EXPECT_EQ(blocks[0].virtualAddress, 0x20000000u);
  EXPECT_EQ(blocks[0].data, QByteArray("\x11\x22\x33", 3));
}

}  // namespace
