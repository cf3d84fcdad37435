// The data accesses of Thumb instructions, which place a bus error on the
// instruction that made it: one row per encoding family, with registers
// Rn = 0x1000 * (n + 1) and the instruction at 0x102.
#include "probe/ThumbAccess.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace kestrel::thumb {
namespace {

constexpr uint32_t kPc = 0x102;

uint32_t Register(unsigned n)
{
  return 0x1000u * (n + 1);
}

struct AccessCase {
  const char* name;
  std::vector<uint16_t> code;
  Access kind;
  bool known;
  uint32_t first, last;
};

class DataAccesses : public ::testing::TestWithParam<AccessCase> {};

TEST_P(DataAccesses, KindAndReach)
{
  const AccessCase& c = GetParam();
  auto read16 = [&](uint32_t a) -> std::optional<uint16_t> {
    uint32_t i = (a - kPc) / 2;
    return i < c.code.size() ? std::optional<uint16_t>(c.code[i]) : std::nullopt;
  };
  DataAccess a = DataAccessAt(kPc, read16, Register);
  EXPECT_EQ(a.kind, c.kind);
  EXPECT_EQ(a.known, c.known);
  if (c.known) {
    EXPECT_EQ(a.first, c.first) << std::hex << a.first;
    EXPECT_EQ(a.last, c.last) << std::hex << a.last;
  }
}

INSTANTIATE_TEST_SUITE_P(Encodings, DataAccesses, ::testing::Values(
  AccessCase{"AddsIsNone", {0x3001}, Access::None, false, 0, 0},
  AccessCase{"LdrLiteral", {0x4801}, Access::Load, true, 0x108, 0x10B},               // ldr r0, [pc, #4]
  AccessCase{"StrRegister", {0x5088}, Access::Store, true, 0x5000, 0x5003},          // str r0, [r1, r2]
  AccessCase{"LdrshRegister", {0x5E88}, Access::Load, true, 0x5000, 0x5001},         // ldrsh r0, [r1, r2]
  AccessCase{"LdrImmediate", {0x6848}, Access::Load, true, 0x2004, 0x2007},          // ldr r0, [r1, #4]
  AccessCase{"StrbImmediate", {0x7148}, Access::Store, true, 0x2005, 0x2005},        // strb r0, [r1, #5]
  AccessCase{"LdrhImmediate", {0x8848}, Access::Load, true, 0x2002, 0x2003},         // ldrh r0, [r1, #2]
  AccessCase{"StrSpRelative", {0x9001}, Access::Store, true, 0xE004, 0xE007},        // str r0, [sp, #4]
  AccessCase{"Push", {0xB503}, Access::Store, true, 0xDFF4, 0xDFFF},                 // push {r0, r1, lr}
  AccessCase{"Pop", {0xBD01}, Access::Load, true, 0xE000, 0xE007},                   // pop {r0, pc}
  AccessCase{"Ldmia", {0xC90C}, Access::Load, true, 0x2000, 0x2007},                 // ldmia r1!, {r2, r3}
  AccessCase{"LdrWideImm12", {0xF8D1, 0x0FFC}, Access::Load, true, 0x2FFC, 0x2FFF},  // ldr.w r0, [r1, #4092]
  AccessCase{"StrbWidePreDecrement", {0xF801, 0x0D01}, Access::Store, true, 0x1FFF, 0x1FFF},  // strb r0, [r1, #-1]!
  AccessCase{"LdrWidePostIndex", {0xF851, 0x0B04}, Access::Load, true, 0x2000, 0x2003},      // ldr r0, [r1], #4
  AccessCase{"LdrWideShiftedRegister", {0xF851, 0x0022}, Access::Load, true, 0xE000, 0xE003},  // ldr r0, [r1, r2, lsl #2]
  AccessCase{"LdrWideLiteralBack", {0xF85F, 0x0004}, Access::Load, true, 0x100, 0x103},      // ldr.w r0, [pc, #-4]
  AccessCase{"StmdbPush", {0xE92D, 0x4010}, Access::Store, true, 0xDFF8, 0xDFFF},           // push.w {r4, lr}
  AccessCase{"LdmiaWide", {0xE8B1, 0x000C}, Access::Load, true, 0x2000, 0x2007},            // ldmia.w r1!, {r2, r3}
  AccessCase{"Ldrd", {0xE9D1, 0x2302}, Access::Load, true, 0x2008, 0x200F},                 // ldrd r2, r3, [r1, #8]
  AccessCase{"Strex", {0xE841, 0x2001}, Access::Store, true, 0x2004, 0x2007},               // strex r0, r2, [r1, #4]
  AccessCase{"Tbb", {0xE8D1, 0xF002}, Access::Load, false, 0, 0},                           // tbb [r1, r2]
  AccessCase{"Vldr", {0xED91, 0x0A01}, Access::Load, true, 0x2004, 0x2007},                 // vldr s0, [r1, #4]
  AccessCase{"VstrDouble", {0xED01, 0x0B02}, Access::Store, true, 0x1FF8, 0x1FFF},          // vstr d0, [r1, #-8]
  AccessCase{"Vpush", {0xED2D, 0x0A02}, Access::Store, false, 0, 0},                        // vpush {s0, s1}
  AccessCase{"VmovIsNone", {0xEE00, 0x0A10}, Access::None, false, 0, 0}),                   // vmov s0, r0
  [](const ::testing::TestParamInfo<AccessCase>& info) { return info.param.name; });

// A block of accesses: the one whose reach holds the faulting address.
TEST(FaultingInstruction, IsTheAccessThatReachesTheAddress)
{
  std::map<uint32_t, uint16_t> code = {
    {0x100, 0x6808},  // ldr r0, [r1]
    {0x102, 0x3001},  // adds r0, #1
    {0x104, 0x6008},  // str r0, [r1]
    {0x106, 0x6850},  // ldr r0, [r2, #4]
    {0x108, 0x6010},  // str r0, [r2]
  };
  auto read16 = [&](uint32_t a) -> std::optional<uint16_t> {
    auto it = code.find(a);
    return it == code.end() ? std::nullopt : std::optional<uint16_t>(it->second);
  };
  EXPECT_EQ(FaultingInstruction(0x100, 0x10A, Access::Load, 0x2000, read16, Register), 0x100u);
  EXPECT_EQ(FaultingInstruction(0x100, 0x10A, Access::Store, 0x2000, read16, Register), 0x104u);
  EXPECT_EQ(FaultingInstruction(0x100, 0x10A, Access::Load, 0x3004, read16, Register), 0x106u);
  EXPECT_EQ(FaultingInstruction(0x100, 0x10A, Access::Store, 0x3000, read16, Register), 0x108u);
  // No access reaches it: the first of its kind.
  EXPECT_EQ(FaultingInstruction(0x100, 0x10A, Access::Store, 0x9000, read16, Register), 0x104u);
  // None of its kind: the block's start.
  EXPECT_EQ(FaultingInstruction(0x102, 0x104, Access::Load, 0x2000, read16, Register), 0x102u);
}

}  // namespace
}  // namespace kestrel::thumb
