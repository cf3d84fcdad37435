/*
 * Tests the small value types that describe target memory: address ranges with their end and hash,
 * zone names, blocks that share their bytes, named range lists, and a movable buffer that owns its
 * arrays. The range tests fix the arithmetic at the 4 GB limit, where 32-bit sums would wrap. The
 * buffer tests fill a buffer with recognisable bytes, move, resize or copy it, then check data and
 * state byte by byte, with state 3 marking bytes that hold nothing known.
 */
#include "core/AddrRange.h"
#include "core/MemBlock.h"
#include "core/MemBuffer.h"
#include "core/MemZone.h"
#include "core/NamedAddrRanges.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(AddrRange, EndStopsAtFourGigabytes)
{
  EXPECT_EQ(CAddrRange(0x1000, 0x10).GetEnd(), 0x1010u);
  // The end is returned in 64 bits because 0xFFFFFFF0 + 0x10 = 0x100000000 does not fit in 32. A
  // larger size, which would give 0x100000010, is cut to the same end.
  EXPECT_EQ(CAddrRange(0xFFFFFFF0, 0x10).GetEnd(), 0x100000000ull);
  EXPECT_EQ(CAddrRange(0xFFFFFFF0, 0x20).GetEnd(), 0x100000000ull);
  EXPECT_EQ(CAddrRange(0xFFFFFFFF, 0xFFFFFFFF).GetEnd(), 0x100000000ull);
  EXPECT_EQ(CAddrRange(5, 0).GetEnd(), 5u);
  // The start address decides the order; the larger size of the first range does not count.
  EXPECT_TRUE(CAddrRange(1, 100) < CAddrRange(2, 1));
}

TEST(AddrRange, HashOfLists)
{
  EXPECT_EQ(HashAddrRanges({}), 23u);
  // The hash starts at 23; a range adds its start and 1426, multiplies by 31, then adds its end:
  // (0x1000 + 23 + 1426) * 31 + 0x1010 = 0x2AF87.
  EXPECT_EQ(HashAddrRanges({CAddrRange(0x1000, 0x10)}), 0x2AF87u);
  // Ranges reaching 4 GB hash their end as 0.
  const U32 atTop = (0xFFFFFFF0u + 23 + 1426) * 31;
  // The end 0x100000000 has 32 low bits of 0, so nothing is added after the multiplication. Both
  // ranges are cut to that end and hash alike despite their sizes.
  EXPECT_EQ(HashAddrRanges({CAddrRange(0xFFFFFFF0, 0x10)}), atTop);
  EXPECT_EQ(HashAddrRanges({CAddrRange(0xFFFFFFF0, 0x20)}), atTop);
  // Order matters.
  const CAddrRange a(0x100, 4), b(0x200, 8);
  EXPECT_NE(HashAddrRanges({a, b}), HashAddrRanges({b, a}));
  EXPECT_EQ(HashAddrRanges({a, b}), ((((0x100u + 23 + 1426) * 31 + 0x104) + 0x200 + 1426) * 31 + 0x208));
}

TEST(MemZone, EmptyAndDefaultAreOneZone)
{
  // The empty name and "Default" are interchangeable, whichever side they stand on. Other names
  // must match exactly, including case, so "default" is a different zone.
  EXPECT_TRUE(IsSameZoneName("", "Default"));
  EXPECT_TRUE(IsSameZoneName("Default", ""));
  EXPECT_TRUE(IsSameZoneName("", ""));
  EXPECT_TRUE(IsSameZoneName("AHB-AP", "AHB-AP"));
  EXPECT_FALSE(IsSameZoneName("default", ""));
  EXPECT_FALSE(IsSameZoneName("", "default"));
  EXPECT_FALSE(IsSameZoneName("ahb-ap", "AHB-AP"));
  EXPECT_FALSE(IsSameZoneName("Default", "AHB-AP"));
}

TEST(MemBlock, ConstructorAndSharing)
{
  const CMemBlock empty;
  EXPECT_EQ(empty.address, 0u);
  EXPECT_EQ(empty.size, 0u);
  EXPECT_EQ(empty.virtualAddress, 0u);
  EXPECT_TRUE(empty.data.isEmpty());
  const CMemBlock block(0x20000000, 4, QByteArray("\x01\x02\x03\x04", 4), QByteArray(4, '\0'));
  // The virtual address is not an argument; it starts out equal to the address.
  EXPECT_EQ(block.virtualAddress, 0x20000000u);
  CMemBlock copy = block;
  EXPECT_EQ(copy.data.constData(), block.data.constData());  // implicit sharing
  // Writing through the non-const operator detaches the copy first, so block keeps its 1.
  copy.data[0] = 9;
  EXPECT_EQ(block.data[0], 1);
}

TEST(NamedAddrRanges, CopiesAllMembers)
{
  CNamedAddrRanges r;
  EXPECT_TRUE(r.ranges.isEmpty());
  EXPECT_TRUE(r.name.isEmpty());
  EXPECT_EQ(r.number, 0u);
  EXPECT_EQ(r.value, 0u);
  r.ranges = {CAddrRange(1, 2)};
  r.name = "main";
  r.number = 7;
  // Needs 33 bits; a copy through a 32-bit member would come back as 0x23456789.
  r.value = 0x123456789ull;
  CNamedAddrRanges c;
  c = r;
  EXPECT_EQ(c.ranges, r.ranges);
  EXPECT_EQ(c.name, "main");
  EXPECT_EQ(c.number, 7u);
  EXPECT_EQ(c.value, 0x123456789ull);
}

// A buffer whose byte i holds i + 1 with state 0, at address.
CMemBuffer Numbered(U32 address, U32 size)
{
  CMemBuffer b;
  b.address = address;
  // An ASSERT cannot be used here, since it returns without a value.
  EXPECT_TRUE(b.Resize(size));
  for (U32 i = 0; i < size; ++i) {
    // Counting from 1 keeps real bytes apart from the 0 given to unknown ones, as long as size
    // stays below 256.
    b.data[i] = U8(i + 1);
    b.state[i] = 0;
  }
  return b;
}

// Byte contents as (data, state) pairs.
std::vector<std::pair<int, int>> Bytes(const CMemBuffer& b)
{
  // Pairs of int make a failure print numbers instead of characters.
  std::vector<std::pair<int, int>> v;
  for (U32 i = 0; i < b.size; ++i)
    v.emplace_back(b.data[i], b.state[i]);
  return v;
}

struct MoveCase {
  U32 address;
  U32 size;
  int delta;
  U32 newAddress;
};

// A move goes no further than the buffer's own size: from 0x20 with size 0x10, a delta of -0x40
// ends at 0x10 and 0x40 ends at 0x30. The result also stays inside the 4 GB space: 0xFFFFFFEC + 8
// would be 0xFFFFFFF4, but the last start with room for 0x10 bytes is 0xFFFFFFF0, and below zero
// it stops at 0.
TEST(MemBuffer, MoveKeepsCoveredBytesAtTheirAddresses)
{
  const MoveCase cases[] = {
    {0x20, 0x10, -0x40, 0x10},          {0x20, 0x10, -0x08, 0x18},   {0x20, 0x10, 0x08, 0x28},
    {0x20, 0x10, 0x40, 0x30},           {0x20, 0x10, 0, 0x20},       {0xFFFFFFF0, 0x10, 4, 0xFFFFFFF0},
    {0xFFFFFFE0, 0x10, 0x20, 0xFFFFFFF0}, {0xFFFFFFEC, 0x10, 8, 0xFFFFFFF0}, {0x4, 0x10, -0x10, 0},
    {0, 0x10, -1, 0},
  };
  for (const MoveCase& c : cases) {
    CMemBuffer b = Numbered(c.address, c.size);
    b.Move(c.delta);
    SCOPED_TRACE(testing::Message() << std::hex << c.address << " moved by " << std::dec << c.delta);
    EXPECT_EQ(b.address, c.newAddress);
    ASSERT_EQ(b.size, c.size);
    for (U32 i = 0; i < b.size; ++i) {
      // In 32 bits, 0xFFFFFFF0 + 0x10 would wrap to 0 and no byte would count as covered.
      const U64 addr = U64(b.address) + i;
      const bool covered = addr >= c.address && addr < U64(c.address) + c.size;
      // For 0x20 moved by 8, byte 0 now lies at 0x28 and must hold 9; byte 8 lies at 0x30, outside
      // the old range, and must be 0 with state 3.
      const int data = covered ? int(addr - c.address + 1) : 0;
      const int state = covered ? 0 : 3;
      EXPECT_EQ(b.data[i], data) << "byte " << i;
      EXPECT_EQ(b.state[i], state) << "byte " << i;
    }
  }
}

TEST(MemBuffer, ResizeKeepsLeadingBytes)
{
  CMemBuffer b = Numbered(0x100, 4);
  EXPECT_TRUE(b.Resize(6));
  EXPECT_EQ(Bytes(b), (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {3, 0}, {4, 0}, {0, 3}, {0, 3}}));
  EXPECT_TRUE(b.Resize(2));
  EXPECT_EQ(Bytes(b), (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}}));
  EXPECT_TRUE(b.Resize(0));
  EXPECT_EQ(b.size, 0u);
  // Shrinking to nothing keeps the address.
  EXPECT_EQ(b.address, 0x100u);
  // Without arrays the kept bytes are 0 and not read.
  CMemBuffer fresh;
  fresh.size = 0;
  EXPECT_TRUE(fresh.Resize(3));
  EXPECT_EQ(Bytes(fresh), (std::vector<std::pair<int, int>>{{0, 3}, {0, 3}, {0, 3}}));
}

TEST(MemBuffer, CopiesAreDeep)
{
  CMemBuffer a = Numbered(0x40, 3);
  CMemBuffer b(a);
  b.data[0] = 99;
  EXPECT_EQ(a.data[0], 1);
  EXPECT_EQ(b.address, 0x40u);
  EXPECT_EQ(Bytes(b), (std::vector<std::pair<int, int>>{{99, 0}, {2, 0}, {3, 0}}));
  CMemBuffer c;
  c = a;
  const CMemBuffer& self = c;
  // An assignment that released its own arrays before copying would lose the bytes at this point.
  c = self;  // self-assignment keeps the bytes
  EXPECT_EQ(Bytes(c), Bytes(a));
  const CMemBuffer none;
  const CMemBuffer noneCopy(none);
  // Copying a buffer without arrays leaves the pointers null instead of allocating empty ones.
  EXPECT_EQ(noneCopy.data, nullptr);
  EXPECT_EQ(noneCopy.state, nullptr);
}

}  // namespace
