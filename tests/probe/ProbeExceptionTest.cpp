// The simulated core's exception model: SysTick, SVC and PendSV from the
// SysTick firmware, faults raised by small programs written into RAM, sleep
// and the registers each core has.
#include "tests/probe/ProbeTestSupport.h"

#include <cctype>
#include <chrono>
#include <cstring>
#include <thread>

namespace tarsus::test {
namespace {

constexpr uint32_t kIcsr = 0xE000ED04;
constexpr uint32_t kShcsr = 0xE000ED24;
constexpr uint32_t kCfsr = 0xE000ED28;
constexpr uint32_t kHfsr = 0xE000ED2C;
constexpr uint32_t kBfar = 0xE000ED38;
constexpr uint32_t kSystCsr = 0xE000E010;
constexpr uint32_t kSystRvr = 0xE000E014;
constexpr uint32_t kSystCvr = 0xE000E018;

uint32_t Ipsr()
{
  return Reg(KREG_XPSR) & 0x1FF;
}

// Polls a word while the target runs until it reaches `value`.
bool WaitForWord(uint32_t addr, uint32_t value)
{
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    if (Word(addr) >= value)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

class SysTickFirmware : public FirmwareTest {
 protected:
  void HandlerRound();
};

TEST_F(SysTickFirmware, InterruptsAdvanceTheCounterWhileRunning)
{
  TARSUS_REQUIRE_FIRMWARE();
  Load("demo_systick_O0_d5");
  uint32_t count = Sym("g_systick_count");
  ASSERT_EQ(ZEZIDODUZA_GoEx(0, 1), 0);
  ASSERT_TRUE(WaitForWord(count, 3));
  uint32_t seen = Word(count);
  ASSERT_TRUE(WaitForWord(count, seen + 3));
  EXPECT_EQ(ZEZIDODUZA_IsHalted(), 0);
  // Start-up took one SVC and one PendSV.
  EXPECT_EQ(Word(Sym("g_svc_count")), 1u);
  EXPECT_EQ(Word(Sym("g_pendsv_count")), 1u);
}

// Round after round: halt in the handler, run to where it returns, run on to
// the main loop. The interrupt lands somewhere else each time; every return
// must resume the program exactly.
TEST_F(SysTickFirmware, BreakpointInTheHandlerStopsWithAnExceptionFrame)
{
  TARSUS_REQUIRE_FIRMWARE();
  Load("demo_systick_O0_d5");
  RunTo("idle_step");  // past start-up, in the main loop
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE(round);
    HandlerRound();
    if (HasFatalFailure())
      return;
  }
}

void SysTickFirmware::HandlerRound()
{
  ASSERT_NE(ZEZIDODUZA_SetBPEx(Sym("SysTick_Handler"), KESTREL_BP_TYPE_ANY), 0);
  ASSERT_EQ(ZEZIDODUZA_GoEx(0, 1), 0);
  ASSERT_TRUE(WaitHalted());
  ASSERT_EQ(Reg(KREG_PC), Sym("SysTick_Handler"));
  EXPECT_EQ(Ipsr(), 15u);
  uint32_t lr = Reg(KREG_LR);
  // Thread mode on the main stack; the loop used the FPU, so the frame holds
  // its registers too (FType clear).
  EXPECT_TRUE(lr == 0xFFFFFFE9u || lr == 0xFFFFFFF9u) << std::hex << lr;
  uint32_t sp = Reg(KREG_SP);
  EXPECT_EQ(sp, Reg(KREG_MSP));
  EXPECT_EQ(sp % 8, 0u);
  uint32_t stackedPc = Word(sp + 24);
  uint32_t stackedXpsr = Word(sp + 28);
  EXPECT_NE(stackedXpsr & 0x01000000u, 0u) << "Thumb bit";
  EXPECT_EQ(stackedXpsr & 0x1FF, 0u) << "interrupted thread mode";
  EXPECT_LT(stackedPc, 0x200000u) << "a flash address";
  EXPECT_EQ(stackedPc % 2, 0u);
  uint32_t frame = (lr & 0x10) ? 0x20 : 0x68;
  uint32_t before = sp + frame + ((stackedXpsr & 0x200) ? 4 : 0);
  EXPECT_LE(before, 0x20030000u);

  // The handler returns to where the interrupt came, and the loop goes on.
  ASSERT_EQ(ZEZIDODUZA_ClrBPEx(-1), 0);
  ASSERT_NE(ZEZIDODUZA_SetBPEx(stackedPc, KESTREL_BP_TYPE_ANY), 0);
  ASSERT_EQ(ZEZIDODUZA_GoEx(0, 1), 0);
  ASSERT_TRUE(WaitHalted());
  EXPECT_EQ(Reg(KREG_PC), stackedPc);
  EXPECT_EQ(Ipsr(), 0u);
  EXPECT_EQ(Reg(KREG_SP), before);
  ASSERT_EQ(ZEZIDODUZA_ClrBPEx(-1), 0);
  RunTo("idle_step");
  EXPECT_EQ(Word(Sym("g_tick")), Word(Sym("g_loop_count")));
}

// A bare target: a vector table in flash whose handlers are `b .` loops in
// RAM, one per exception, and a program at kCode, all in the RAM at `ram`.
class Faults : public ProbeTest {
 protected:
  uint32_t kCode = 0x20001000;
  uint32_t kHandlers = 0x20002000;  // handler of exception n at kHandlers + 2n

  void Bare(const char* device, uint32_t flash, uint32_t stack, uint32_t ram = 0x20000000)
  {
    kCode = ram + 0x1000;
    kHandlers = ram + 0x2000;
    Connect(device);
    std::vector<uint32_t> vectors(64);
    vectors[0] = stack;
    vectors[1] = kCode | 1;
    for (uint32_t n = 2; n < vectors.size(); ++n)
      vectors[n] = (kHandlers + 2 * n) | 1;
    ASSERT_EQ(ZEZIDODUZA_WriteMemEx(flash, static_cast<uint32_t>(vectors.size() * 4), vectors.data(), 0),
              static_cast<int>(vectors.size() * 4));
    WriteCode(kHandlers, std::vector<uint16_t>(64, 0xE7FE));
    ASSERT_EQ(ZEZIDODUZA_Reset(), 0);
    ASSERT_EQ(Reg(KREG_PC), kCode);
  }

  // Runs until the core sits in the handler of some exception; its number.
  uint32_t RunToHandler()
  {
    EXPECT_EQ(ZEZIDODUZA_GoEx(0, 1), 0);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until && Reg(KREG_PC) - kHandlers >= 128)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(ZEZIDODUZA_Halt(), 0);
    return (Reg(KREG_PC) - kHandlers) / 2;
  }
};

struct FaultCase {
  const char* name;
  const char* device;
  uint32_t ram;
  std::vector<uint16_t> code;
  uint32_t r1;
  bool enableUsageFault;
  uint32_t exception;
  uint32_t cfsr;         // bits expected in CFSR (0 on ARMv6-M)
  uint32_t stackedPcOffset;
};

class FaultCases : public Faults, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultCases, EnterTheirHandlerLikeTheRealCore)
{
  const FaultCase& c = GetParam();
  bool v6m = std::string(c.device) == "MKL25Z128xxx4";
  Bare(c.device, 0, c.ram + 0x2800, c.ram);
  WriteCode(kCode, c.code);
  SetReg(KREG_R1, c.r1);
  if (c.enableUsageFault) {
    ASSERT_EQ(ZEZIDODUZA_WriteU32(kShcsr, 1u << 18), 0);
  }
  EXPECT_EQ(RunToHandler(), c.exception);
  EXPECT_EQ(Ipsr(), c.exception);
  uint32_t sp = Reg(KREG_MSP);
  EXPECT_EQ(sp, c.ram + 0x2800 - 0x20);
  EXPECT_EQ(Word(sp + 24), kCode + c.stackedPcOffset);
  EXPECT_EQ(Reg(KREG_LR), 0xFFFFFFF9u);
  if (!v6m) {
    EXPECT_EQ(Word(kCfsr) & c.cfsr, c.cfsr) << std::hex << Word(kCfsr);
    EXPECT_EQ((Word(kHfsr) >> 30) & 1, c.exception == 3 ? 1u : 0u) << "FORCED";
  }
}

INSTANTIATE_TEST_SUITE_P(Cores, FaultCases, ::testing::Values(
  FaultCase{"Undefined", "MK66FN2M0XXX18", 0x20000000, {0xDE00}, 0, false, 3, 1u << 16, 0},
  FaultCase{"UndefinedToUsageFault", "MK66FN2M0XXX18", 0x20000000, {0xDE00}, 0, true, 6, 1u << 16, 0},
  FaultCase{"UnmappedRead", "MK66FN2M0XXX18", 0x20000000, {0x6808}, 0x30000000, false, 3, (1u << 9) | (1u << 15), 0},
  FaultCase{"Svc", "MK66FN2M0XXX18", 0x20000000, {0xDF05}, 0, false, 11, 0, 2},
  FaultCase{"NoCoprocessorOnM3", "LPC1768", 0x10000000, {0xEE00, 0x0A10}, 0, false, 3, 1u << 19, 0},
  FaultCase{"ThumbTwoOnM0Plus", "MKL25Z128xxx4", 0x20000000, {0xF04F, 0x0001}, 0, false, 3, 0, 0},
  FaultCase{"UnalignedOnM0Plus", "MKL25Z128xxx4", 0x20000000, {0x6808}, 0x20000101, false, 3, 0, 0},
  // Bus errors after other accesses of their block: the frame names the
  // faulting one.
  FaultCase{"SecondLoadOfItsBlock", "MK66FN2M0XXX18", 0x20000000, {0x9800, 0x6808}, 0x30000000, false, 3,
            (1u << 9) | (1u << 15), 2},
  FaultCase{"StoreAfterAStore", "MK66FN2M0XXX18", 0x20000000, {0x9000, 0x3201, 0x6008}, 0x30000000, false, 3,
            (1u << 9) | (1u << 15), 4},
  FaultCase{"WideLoadAfterALoad", "MK66FN2M0XXX18", 0x20000000, {0x9800, 0xF8D1, 0x0004}, 0x30000000, false, 3,
            (1u << 9) | (1u << 15), 2},
  FaultCase{"LoadMultipleAfterAStore", "MK66FN2M0XXX18", 0x20000000, {0x9000, 0xC90C}, 0x30000000, false, 3,
            (1u << 9) | (1u << 15), 2},
  FaultCase{"StoreToFlash", "MK66FN2M0XXX18", 0x20000000, {0x9800, 0x3201, 0x6008}, 0x100, false, 3,
            (1u << 9) | (1u << 15), 4}),
  [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

// The faulting load is the third instruction of its block: the frame holds
// its address and the registers as the two before it left them.
TEST_F(Faults, BusFaultReportsTheAddressAndTheFaultingInstruction)
{
  Bare("MK66FN2M0XXX18", 0, 0x20002800);
  WriteCode(kCode, {0x3201,    // adds r2, #1
                    0x3301,    // adds r3, #1
                    0x6808});  // ldr r0, [r1]
  SetReg(KREG_R1, 0x30000010);
  EXPECT_EQ(RunToHandler(), 3u);
  EXPECT_EQ(Word(kBfar), 0x30000010u);
  uint32_t sp = Reg(KREG_MSP);
  EXPECT_EQ(Word(sp + 24), kCode + 4);
  EXPECT_EQ(Word(sp + 8), 1u) << "stacked r2";
  EXPECT_EQ(Word(sp + 12), 1u) << "stacked r3";
}

TEST_F(Faults, FloatingPointWithTheCoprocessorOffIsANoCpFault)
{
  Bare("MK66FN2M0XXX18", 0, 0x20002800);
  WriteCode(kCode, {0xEE00, 0x0A10, 0xE7FE});  // vmov s0, r0; b .
  EXPECT_EQ(RunToHandler(), 3u);
  EXPECT_NE(Word(kCfsr) & (1u << 19), 0u);
  // With CP10 and CP11 on it runs.
  ASSERT_EQ(ZEZIDODUZA_Reset(), 0);
  ASSERT_EQ(KESTREL_WriteCPRegByName("CPACR", 0x00F00000), 0);
  SetReg(KREG_R0, 0x3FC00000);
  ASSERT_EQ(ZEZIDODUZA_Step(), 0);
  EXPECT_EQ(Reg(KREG_S0), 0x3FC00000u);
  EXPECT_EQ(Reg(KREG_PC), kCode + 4);
}

TEST_F(Faults, AStackThatCannotBeWrittenLocksTheCoreUp)
{
  Bare("MK66FN2M0XXX18", 0, 0x30000000);  // no memory below 0x30000000
  WriteCode(kCode, {0xDF00});  // svc #0
  ASSERT_EQ(ZEZIDODUZA_GoEx(0, 1), 0);
  ASSERT_TRUE(WaitHalted());
  EXPECT_EQ(Reg(KREG_PC), kCode + 2) << "halted where it locked up";
}

TEST_F(Faults, PendSvFromTheProgramAndExceptionReturn)
{
  Bare("MK66FN2M0XXX18", 0, 0x20002800);
  // PendSV handler: bx lr. Program: set PENDSVSET, then count in r4.
  WriteCode(kHandlers + 2 * 14, {0x4770});
  WriteCode(kCode, {0x6008,            // str r0, [r1]
                    0xF3BF, 0x8F4F,    // dsb
                    0x3401,            // loop: adds r4, #1
                    0xE7FD});          // b loop
  SetReg(KREG_R0, 1u << 28);
  SetReg(KREG_R1, kIcsr);
  ASSERT_NE(ZEZIDODUZA_SetBPEx(kHandlers + 2 * 14, KESTREL_BP_TYPE_ANY), 0);
  ASSERT_EQ(ZEZIDODUZA_GoEx(0, 1), 0);
  ASSERT_TRUE(WaitHalted());
  EXPECT_EQ(Ipsr(), 14u);
  EXPECT_EQ(Reg(KREG_LR), 0xFFFFFFF9u);
  ASSERT_EQ(ZEZIDODUZA_ClrBPEx(-1), 0);
  // Step the bx lr: back in thread mode with the stack popped.
  ASSERT_EQ(ZEZIDODUZA_Step(), 0);
  EXPECT_EQ(Ipsr(), 0u);
  EXPECT_EQ(Reg(KREG_SP), 0x20002800u);
  uint32_t pc = Reg(KREG_PC);
  EXPECT_TRUE(pc >= kCode + 2 && pc <= kCode + 8) << std::hex << pc;
}

TEST_F(Faults, WfiSleepsUntilAnInterrupt)
{
  Bare("MK66FN2M0XXX18", 0, 0x20002800);
  WriteCode(kHandlers + 2 * 15, {0x4770});            // SysTick: bx lr
  WriteCode(kCode, {0xBF30, 0x3401, 0xE7FC});          // loop: wfi; adds r4, #1; b loop
  ASSERT_EQ(ZEZIDODUZA_GoEx(0, 1), 0);
  // Wait for the core to reach its sleep, however busy the machine, then
  // give it time to wake wrongly.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline && Reg(KREG_PC) != kCode + 2)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(ZEZIDODUZA_Halt(), 0);
  EXPECT_EQ(Reg(KREG_R4), 0u) << "no interrupt, no wake-up";
  EXPECT_EQ(Reg(KREG_PC), kCode + 2);
  // SysTick at 1 kHz wakes it once per tick.
  ASSERT_EQ(ZEZIDODUZA_WriteU32(kSystRvr, 180000 - 1), 0);
  ASSERT_EQ(ZEZIDODUZA_WriteU32(kSystCvr, 0), 0);
  ASSERT_EQ(ZEZIDODUZA_WriteU32(kSystCsr, 7), 0);
  ASSERT_EQ(ZEZIDODUZA_GoEx(0, 1), 0);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until && Reg(KREG_R4) < 3)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(ZEZIDODUZA_Halt(), 0);
  EXPECT_GE(Reg(KREG_R4), 3u);
  EXPECT_EQ(Ipsr() == 0 || Ipsr() == 15, true);
}

struct CoreRegisters {
  const char* device;
  bool basepri;
  bool fpu;
  bool limits;
};

class Registers : public ProbeTest, public ::testing::WithParamInterface<CoreRegisters> {};

TEST_P(Registers, EachCoreHasItsOwn)
{
  const CoreRegisters& c = GetParam();
  Connect(c.device);
  for (uint32_t i = 0; i < KREG_COUNT; ++i) {
    bool present = true;
    if (i == KREG_BASEPRI || i == KREG_FAULTMASK)
      present = c.basepri;
    else if (i == KREG_FPSCR || (i >= KREG_S0 && i <= KREG_S31))
      present = c.fpu;
    else if (i == KREG_MSPLIM || i == KREG_PSPLIM)
      present = c.limits;
    uint64_t v = 0;
    EXPECT_EQ(KESTREL_ReadRegByIndex(i, &v) == 0, present) << kKestrelRegNames[i];
    EXPECT_EQ(KESTREL_ReadCPRegByName(kKestrelRegNames[i], &v) == 0, present) << kKestrelRegNames[i];
  }
  // Values written come back (within each register's bits).
  const std::vector<std::pair<uint32_t, uint32_t>> values = {
    {KREG_R0, 0x11111111}, {KREG_R7, 0x77777777}, {KREG_R12, 0xCCCCCCCC}, {KREG_LR, 0x00001235},
    {KREG_PC, 0x00000400}, {KREG_PSP, 0x20001000}, {KREG_PRIMASK, 1}};
  for (const auto& [reg, value] : values) {
    SetReg(reg, value);
    EXPECT_EQ(Reg(reg), value) << kKestrelRegNames[reg];
  }
  if (c.basepri) {
    SetReg(KREG_BASEPRI, 0x40);
    EXPECT_EQ(Reg(KREG_BASEPRI), 0x40u);
  }
  if (c.fpu) {
    SetReg(KREG_S0 + 5, 0x40490FDB);
    EXPECT_EQ(Reg(KREG_S0 + 5), 0x40490FDBu);
  }
  uint32_t indices[] = {KREG_R0, KREG_BASEPRI, KREG_S0, KREG_PC};
  uint64_t out[4];
  uint8_t status[4];
  int read = KESTREL_ReadRegsByIndex(indices, 4, out, status);
  EXPECT_EQ(read, 2 + (c.basepri ? 1 : 0) + (c.fpu ? 1 : 0));
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(status[1], c.basepri ? 0 : 1);
  EXPECT_EQ(status[2], c.fpu ? 0 : 1);
  EXPECT_EQ(out[0], 0x11111111u);
}

INSTANTIATE_TEST_SUITE_P(Devices, Registers, ::testing::Values(
  CoreRegisters{"MK66FN2M0XXX18", true, true, false},
  CoreRegisters{"MKL25Z128xxx4", false, false, false},
  CoreRegisters{"LPC1768", true, false, false},
  CoreRegisters{"STM32F746NG", true, true, false},
  CoreRegisters{"nRF5340_xxAA_APP", true, true, true}),
  [](const ::testing::TestParamInfo<CoreRegisters>& info) {
    std::string name = info.param.device;
    for (char& c : name)
      if (!std::isalnum(static_cast<unsigned char>(c)))
        c = '_';
    return name;
  });

}  // namespace
}  // namespace tarsus::test
