// The register-set table of the call stacks: its shape, allocation on first
// use, resets, indexed stores and copies between sets of different shapes.
#include "device/CoreRegSets.h"
#include "symbols/elf/ElfLocation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The table belongs to Core and not to the fixture. Freeing it after each test lets
// ResetsGiveTheirStates begin without a table, whatever order the tests run in.
class RegSetTable : public testing::Test {
protected:
  void TearDown() override { Core::FreeRegSetTable(); }
};

TEST_F(RegSetTable, ZeroFramesAndRegistersCountAsOne)
{
  ASSERT_EQ(Core::InitRegSetTable(0, 0), 0);
  EXPECT_EQ(Core::GetRegSetFrameCount(), 1u);
  EXPECT_EQ(Core::GetRegSetRegCount(), 1u);
  // There are always two contexts, 0 and 1, whatever counts are asked for. With one frame, frame 1
  // is already out of range.
  EXPECT_NE(Core::GetRegSet(1, 0), nullptr);
  EXPECT_EQ(Core::GetRegSet(2, 0), nullptr);
  EXPECT_EQ(Core::GetRegSet(0, 1), nullptr);
}

TEST_F(RegSetTable, SetsAreAllocatedOnceOnFirstUse)
{
  Core::InitRegSetTable(3, 16);
  CORE_REG_SET* set = Core::GetRegSet(1, 2);
  ASSERT_NE(set, nullptr);
  // The set already exists in the table, but its arrays do not until AllocRegSet creates them.
  EXPECT_EQ(set->values, nullptr);
  EXPECT_EQ(Core::AllocRegSet(set), 0);
  EXPECT_EQ(Core::AllocRegSet(set), -1);
  EXPECT_EQ(Core::AllocRegSet(nullptr), -1);
  // A set that is not an element of the table is refused, even though it has no arrays yet either.
  CORE_REG_SET foreign{};
  EXPECT_EQ(Core::AllocRegSet(&foreign), -1);
  EXPECT_EQ(set->count, 16u);
  EXPECT_EQ(set->valueSize, 8u);
  for (U32 r = 0; r < 16; ++r) {
    EXPECT_EQ(set->values[r], 0u);
    // Status 1 is the state of a register nothing has been stored for; a successful store below
    // changes it to the 0 passed with it.
    EXPECT_EQ(set->status[r], 1);
    EXPECT_EQ(set->rules[r].count, 0u);
  }
}

TEST_F(RegSetTable, StoresCheckEveryIndex)
{
  Core::InitRegSetTable(2, 4);
  struct Case {
    U32 context, frame, reg;
    I32 result;
  };
  const Case cases[] = {{0, 0, 3, 0}, {1, 1, 0, 0}, {2, 0, 0, -1}, {0, 2, 0, -1}, {0, 0, 4, -1}};
  for (const Case& c : cases) {
    // No set is allocated beforehand: the first store into a set creates its arrays. The refused
    // rows go one past the last context, frame and register.
    EXPECT_EQ(Core::SetRegValue(c.context, c.frame, c.reg, 0x1234, 0), c.result) << c.context << c.frame << c.reg;
    if (c.result == 0) {
      EXPECT_EQ(Core::GetRegSet(c.context, c.frame)->values[c.reg], 0x1234u);
      EXPECT_EQ(Core::GetRegSet(c.context, c.frame)->status[c.reg], 0);
    }
  }
  EXPECT_EQ(Core::SetRegSetRange(1, 1, 0x100, 0x180), 0);
  EXPECT_EQ(Core::GetRegSet(1, 1)->funcEnd, 0x180u);
  EXPECT_EQ(Core::SetRegSetRange(1, 2, 0, 0), -1);
}

TEST_F(RegSetTable, ResetsGiveTheirStates)
{
  // There is no table yet, so there is no top set to reset.
  EXPECT_EQ(Core::ResetTopRegSet(), -1);
  Core::InitRegSetTable(1, 4);
  Core::SetRegValue(0, 0, 1, 7, 0);
  CORE_REG_SET* set = Core::GetRegSet(0, 0);
  set->rules[1].count = 1;
  Core::ResetRegSet(set);
  EXPECT_EQ(set->values[1], 0u);
  // The two resets leave different states: ResetRegSet sets 3, while ResetTopRegSet goes back to
  // 1, as after allocation. Both clear the values.
  EXPECT_EQ(set->status[1], 3);
  EXPECT_EQ(set->rules[1].count, 0u);
  Core::SetRegValue(0, 0, 2, 9, 0);
  EXPECT_EQ(Core::ResetTopRegSet(), 0);
  // The top set is context 0, frame 0, the one set points to. The reset keeps its arrays, so the
  // pointer can still be used.
  EXPECT_EQ(set->values[2], 0u);
  EXPECT_EQ(set->status[2], 1);
}

TEST_F(RegSetTable, SettingUpAgainDiscardsEverySet)
{
  Core::InitRegSetTable(2, 4);
  Core::SetRegValue(1, 1, 0, 5, 0);
  Core::InitRegSetTable(2, 8);
  // The new table starts with unallocated sets of the new shape. Pointers to the old arrays must
  // not be used after setting up again.
  EXPECT_EQ(Core::GetRegSet(1, 1)->values, nullptr);
  EXPECT_EQ(Core::GetRegSet(1, 1)->count, 8u);
}

// A set outside the table, of any shape.
struct OwnSet {
  OwnSet(U32 count, U32 valueSize)
      : bytes(count * valueSize), status(count, 1), rules(count, ELF_SYM_LOC{})
  {
    // The set only points into the vectors of this object, so they must be built first and must
    // not be resized later. A copied OwnSet would still point into the original.
    set = CORE_REG_SET{0, 0, count, valueSize, reinterpret_cast<U64*>(bytes.data()), status.data(), rules.data()};
  }
  std::vector<U8> bytes;
  std::vector<U8> status;
  std::vector<ELF_SYM_LOC> rules;
  CORE_REG_SET set;
};

TEST_F(RegSetTable, CopiesTakeTheSmallerShape)
{
  Core::InitRegSetTable(1, 4);
  CORE_REG_SET* to = Core::GetRegSet(0, 0);
  Core::AllocRegSet(to);
  to->values[3] = 0x99;

  // Six registers of 4 bytes: four copied at 4 bytes each, the rest zeroed.
  OwnSet narrow(6, 4);
  for (U32 r = 0; r < 6; ++r) {
    // The values run from 0x11111111 to 0x66666666, so each register can be told apart and a
    // shifted copy would show.
    const U32 v = 0x11111111u * (r + 1);
    std::memcpy(&narrow.bytes[r * 4], &v, 4);
    narrow.status[r] = static_cast<U8>(r % 2);
    narrow.rules[r].count = 1;
    narrow.rules[r].pieces[0].reg = r;
  }
  narrow.set.funcStart = 0x400;
  narrow.set.funcEnd = 0x480;
  ASSERT_EQ(Core::CopyRegSets(1, to, &narrow.set), 0);
  for (U32 r = 0; r < 4; ++r) {
    EXPECT_EQ(to->values[r], 0x11111111u * (r + 1)) << r;
    EXPECT_EQ(to->status[r], r % 2) << r;
    EXPECT_EQ(to->rules[r].pieces[0].reg, r);
  }
  EXPECT_EQ(to->funcStart, 0x400u);
  EXPECT_EQ(to->funcEnd, 0x480u);

  // The same shape: the whole block.
  OwnSet same(4, 8);
  // These values need more than 32 bits. A copy of only 4 bytes per register would turn the last
  // one into 3.
  for (U32 r = 0; r < 4; ++r)
    reinterpret_cast<U64*>(same.bytes.data())[r] = 0x100000000ull + r;
  ASSERT_EQ(Core::CopyRegSets(1, to, &same.set), 0);
  EXPECT_EQ(to->values[3], 0x100000003ull);

  EXPECT_EQ(Core::CopyRegSets(1, to, nullptr), -1);
  // The destination has no arrays, and the copy does not allocate them: it is refused.
  CORE_REG_SET unallocated{};
  EXPECT_EQ(Core::CopyRegSets(1, &unallocated, &same.set), -1);
}

}  // namespace
