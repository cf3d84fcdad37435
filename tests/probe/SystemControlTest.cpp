// The system control space model on its own: SysTick counting, exception
// priorities and masking, and fault escalation.
#include "probe/DeviceDatabase.h"
#include "probe/SystemControl.h"

#include <gtest/gtest.h>

namespace kestrel {
namespace {

class ScsTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    const DeviceDesc& d = *DeviceAt(FindDevice("MK66FN2M0XXX18"));
    scs_.Configure(d, TraitsOf(d.core));
    scs_.Reset(0);
  }
  uint32_t Read(uint32_t offset, uint64_t now = 0) { return scs_.Read(offset, 4, now, 0); }
  void Write(uint32_t offset, uint32_t value, uint64_t now = 0) { scs_.Write(offset, 4, value, now); }

  SystemControl scs_;
};

constexpr uint32_t kCsr = 0x010, kRvr = 0x014, kCvr = 0x018;
constexpr uint32_t kIcsr = 0xD04, kShpr3 = 0xD20, kShcsr = 0xD24, kCfsr = 0xD28, kHfsr = 0xD2C;

// Reload 99: from a cleared counter it reloads on the next cycle and wraps
// every 100 cycles.
TEST_F(ScsTest, SysTickCountsDownAndWraps)
{
  Write(kRvr, 99);
  Write(kCvr, 0);
  Write(kCsr, 7, 0);
  const std::pair<uint64_t, uint32_t> values[] = {{0, 0}, {1, 99}, {50, 50}, {99, 1}, {100, 0},
                                                  {101, 99}, {250, 50}};
  for (const auto& [cycle, value] : values)
    EXPECT_EQ(Read(kCvr, cycle), value) << cycle;
  EXPECT_EQ(scs_.AdvanceTo(99), 100u);
  EXPECT_EQ(scs_.ExceptionToTake({}), 0);
  EXPECT_EQ(scs_.AdvanceTo(100), 200u);
  EXPECT_EQ(scs_.ExceptionToTake({}), kExcSysTick);
  // COUNTFLAG is set by the wrap and cleared by reading it.
  EXPECT_NE(Read(kCsr, 100) & (1u << 16), 0u);
  EXPECT_EQ(Read(kCsr, 100) & (1u << 16), 0u);
  // Stopped, the counter keeps its value and schedules nothing.
  Write(kCsr, 0, 150);
  EXPECT_EQ(Read(kCvr, 900), 50u);
  EXPECT_EQ(scs_.AdvanceTo(900), UINT64_MAX);
}

TEST_F(ScsTest, PrioritiesAndMasks)
{
  // PendSV 0x40, SysTick 0x80 (four implemented bits).
  Write(kShpr3, 0x80400000);
  EXPECT_EQ(Read(kShpr3), 0x80400000u);
  Write(kIcsr, (1u << 28) | (1u << 26));
  EXPECT_EQ(scs_.ExceptionToTake({}), kExcPendSv);
  EXPECT_EQ(scs_.ExceptionToTake({true, 0, false}), 0) << "PRIMASK";
  EXPECT_EQ(scs_.ExceptionToTake({false, 0x40, false}), 0) << "BASEPRI at PendSV's level";
  EXPECT_EQ(scs_.ExceptionToTake({false, 0x50, false}), kExcPendSv);
  scs_.Activate(kExcPendSv);
  EXPECT_EQ(scs_.ExceptionToTake({}), 0) << "SysTick does not preempt PendSV";
  EXPECT_TRUE(scs_.Deactivate(kExcPendSv));
  EXPECT_FALSE(scs_.Deactivate(kExcPendSv));
  EXPECT_EQ(scs_.ExceptionToTake({}), kExcSysTick);
  // An external interrupt needs its enable bit.
  Write(0x200, 1u << 3);  // ISPR0: IRQ3 pending
  scs_.Activate(kExcSysTick);
  EXPECT_EQ(scs_.ExceptionToTake({}), 0);
  Write(0x100, 1u << 3);  // ISER0
  EXPECT_EQ(scs_.ExceptionToTake({}), kExcIrq0 + 3);
  Write(0xF00, 5);  // STIR: IRQ5 pending, not enabled
  EXPECT_EQ(Read(0x200), (1u << 3) | (1u << 5));
}

TEST_F(ScsTest, FaultsEscalateToHardFault)
{
  EXPECT_EQ(scs_.RaiseFault(Fault::UndefInstr, 0, {}), kExcHardFault);
  EXPECT_NE(Read(kHfsr) & (1u << 30), 0u) << "FORCED";
  EXPECT_NE(Read(kCfsr) & (1u << 16), 0u) << "UNDEFINSTR";
  Write(kHfsr, 1u << 30);
  Write(kCfsr, 0xFFFFFFFF);
  EXPECT_EQ(Read(kHfsr), 0u);
  EXPECT_EQ(Read(kCfsr), 0u);
  Write(kShcsr, 1u << 18);  // UsageFault enabled
  EXPECT_EQ(scs_.RaiseFault(Fault::UndefInstr, 0, {}), kExcUsageFault);
  EXPECT_EQ(Read(kHfsr), 0u);
  EXPECT_EQ(scs_.RaiseFault(Fault::PreciseErr, 0x30000000, {}), kExcHardFault) << "BusFault not enabled";
  EXPECT_EQ(Read(0xD38), 0x30000000u);
  // A fault while the HardFault handler runs locks the core up.
  scs_.Activate(kExcHardFault);
  EXPECT_EQ(scs_.RaiseFault(Fault::UndefInstr, 0, {}), 0);
}

TEST_F(ScsTest, ResetRequestNeedsTheKey)
{
  Write(0xD0C, 0x00000004);
  EXPECT_FALSE(scs_.TakeResetRequest());
  Write(0xD0C, 0x05FA0004);
  EXPECT_TRUE(scs_.TakeResetRequest());
  EXPECT_FALSE(scs_.TakeResetRequest());
  EXPECT_EQ(Read(0xD00), 0x410FC241u);
}

}  // namespace
}  // namespace kestrel
