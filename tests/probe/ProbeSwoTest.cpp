// SWO on the simulated probe: what the core writes to the ITM's stimulus
// ports, the ITM registers and lock, and the speeds a core clock allows.
#include "tests/probe/ProbeTestSupport.h"

#include <chrono>
#include <string>
#include <thread>

namespace tarsus::test {
namespace {

// The core clock passed to most SWO calls, and the base for the worked speeds below: 180 MHz
// divided by 4 is 45 MHz.
constexpr uint32_t kCpuHz = 180000000;
constexpr uint32_t kCode = 0x20001000;
constexpr uint32_t kTer = 0xE0000E00;
constexpr uint32_t kTcr = 0xE0000E80;
constexpr uint32_t kLsr = 0xE0000FB4;

// Everything captured on port 0, dropping what was read.
std::string DrainPort0()
{
  // Reading leaves the bytes in the buffer, so each pass takes up to 4000 from the front and then
  // drops exactly the count it got. Without the drop the next read would return the same bytes
  // again. The loop ends at the first empty or failed read, and the bound of 1000 passes ends it
  // even if data keeps coming.
  std::string text;
  uint8_t buffer[4000];
  for (int reads = 0; reads < 1000; ++reads) {
    int n = ZEZIDODUZA_SWO_ReadStimulus(0, buffer, sizeof buffer);
    EXPECT_GE(n, 0);
    if (n <= 0)
      break;
    text.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
    uint32_t consumed = static_cast<uint32_t>(n);
    EXPECT_EQ(ZEZIDODUZA_SWO_Control(KESTREL_SWO_CMD_DROP, &consumed), 0);
  }
  return text;
}

class SwoOnFirmware : public FirmwareTest {
 protected:
  // Runs until the firmware has finished `steps` passes of its main loop.
  void RunSteps(uint32_t steps)
  {
    // The counter is read while the core runs, and `steps` is compared with its absolute value. A
    // second call must therefore pass the present count plus the extra passes wanted.
    uint32_t done = Sym("g_stream_steps");
    ASSERT_EQ(ZEZIDODUZA_GoEx(0, 1), 0);
    // On a timeout the loop just ends; the final check of the counter then reports the failure.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Word(done) < steps && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Halt where no line is half written: at the start of a pass.
    ASSERT_NE(ZEZIDODUZA_SetBPEx(Sym("streams_step"), KESTREL_BP_TYPE_ANY), 0);
    ASSERT_TRUE(WaitHalted());
    // Clears every breakpoint, so that a later RunSteps can run past streams_step instead of
    // stopping at once.
    ASSERT_EQ(ZEZIDODUZA_ClrBPEx(-1), 0);
    ASSERT_GE(Word(done), steps);
  }
};

TEST_F(SwoOnFirmware, ItmTextArrivesByteForByte)
{
  TARSUS_REQUIRE_FIRMWARE();
  KESTREL_SIM_SetUnpaced(1);
  Load("demo_systick_O0_d5");
  // Disabling all 32 ports and emptying the buffer first means that whatever is captured later
  // comes from this run alone. The port mask 1 in the enable call selects port 0.
  ASSERT_EQ(ZEZIDODUZA_SWO_DisableTarget(0xFFFFFFFF), 0);
  ASSERT_EQ(ZEZIDODUZA_SWO_Control(KESTREL_SWO_CMD_DROP, nullptr), 0);
  ASSERT_EQ(ZEZIDODUZA_SWO_EnableTarget(kCpuHz, kCpuHz / 4, 0, 1), 0);
  RunSteps(20);
  // The firmware's own record of its output is the reference. Requiring more than 200 bytes keeps
  // the comparison from passing on next to nothing.
  uint32_t length = Word(Sym("g_itm_sent_len"));
  ASSERT_GT(length, 200u);
  std::string sent(length, '\0');
  ASSERT_EQ(ZEZIDODUZA_ReadMemEx(Sym("g_itm_sent"), length, sent.data(), 0), static_cast<int>(length));
  // With start position 0, rfind can match only at the beginning, which makes this a prefix test.
  EXPECT_EQ(sent.rfind("ITM line 0\nITM line 1\n", 0), 0u) << sent;
  EXPECT_EQ(DrainPort0(), sent);
  // Dropped bytes are gone; a null count drops everything.
  EXPECT_EQ(DrainPort0(), "");
  // Two more passes produce new text. One byte read proves it arrived, and the null drop must then
  // discard the whole rest, not just the byte that was read.
  RunSteps(Word(Sym("g_stream_steps")) + 2);
  uint8_t byte;
  EXPECT_EQ(ZEZIDODUZA_SWO_ReadStimulus(0, &byte, 1), 1);
  EXPECT_EQ(ZEZIDODUZA_SWO_Control(KESTREL_SWO_CMD_DROP, nullptr), 0);
  EXPECT_EQ(ZEZIDODUZA_SWO_ReadStimulus(0, &byte, 1), 0);
}

TEST_F(SwoOnFirmware, WithThePortDisabledNothingArrivesAndTheProgramRuns)
{
  TARSUS_REQUIRE_FIRMWARE();
  KESTREL_SIM_SetUnpaced(1);
  Load("demo_systick_O0_d5");
  // Enabling first leaves the rest of the trace setup in place, so the cleared port bit is what
  // silences the output.
  ASSERT_EQ(ZEZIDODUZA_SWO_EnableTarget(kCpuHz, kCpuHz, 0, 1), 0);
  ASSERT_EQ(ZEZIDODUZA_SWO_DisableTarget(1), 0);
  EXPECT_EQ(Word(kTer) & 1u, 0u);
  RunSteps(10);
  // Reaching ten passes shows that the firmware does not hang on a disabled port, and the zero
  // length that it recorded nothing as sent.
  EXPECT_EQ(Word(Sym("g_itm_sent_len")), 0u);
  uint8_t byte;
  EXPECT_EQ(ZEZIDODUZA_SWO_ReadStimulus(0, &byte, 1), 0);
}

TEST(SwoSpeeds, TheCoreClockOverWholePrescalers)
{
  uint32_t speeds[10] = {};
  // The dividers are 1, 2, 3, 4, 5, 6, 8, 9, 10 and 12. 7 and 11 are left out because they do not
  // divide 180,000,000 evenly.
  ASSERT_EQ(ZEZIDODUZA_SWO_GetCompatibleSpeeds(kCpuHz, 0, speeds, 10), 10);
  const uint32_t all[10] = {180000000, 90000000, 60000000, 45000000, 36000000,
                            30000000, 22500000, 20000000, 18000000, 15000000};
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(speeds[i], all[i]) << i;
  // With a 50 MHz ceiling the list starts at divider 4 (45 MHz), as divider 3 gives 60 MHz. The
  // three results are 45, 36 and 30 MHz.
  ASSERT_EQ(ZEZIDODUZA_SWO_GetCompatibleSpeeds(kCpuHz, 50000000, speeds, 3), 3);
  EXPECT_EQ(speeds[0], 45000000u);
  EXPECT_EQ(speeds[2], 30000000u);
  // Divider 2 would give 1.5 Hz, so only 1 and 3 remain and the count is below the room offered.
  EXPECT_EQ(ZEZIDODUZA_SWO_GetCompatibleSpeeds(3, 0, speeds, 10), 2) << "3 Hz and 1 Hz";
  EXPECT_LT(ZEZIDODUZA_SWO_GetCompatibleSpeeds(0, 0, speeds, 10), 0);
  EXPECT_LT(ZEZIDODUZA_SWO_GetCompatibleSpeeds(kCpuHz, 0, nullptr, 10), 0);
  EXPECT_LT(ZEZIDODUZA_SWO_GetCompatibleSpeeds(kCpuHz, 0, speeds, 0), 0);
}

// Needs no firmware: a test connects to a device and, where code must run, writes a few
// instructions to RAM.
class SwoOnRam : public ProbeTest {};

TEST_F(SwoOnRam, EnableAcceptsOnlyCompatibleSpeeds)
{
  Connect("MK66FN2M0XXX18");
  struct Case {
    uint32_t swoHz;
    int result;
  };
  // A speed must be the core clock over a whole prescaler within range. 40 MHz would need 4.5 and
  // 360 MHz is above the core clock. 20,000 Hz divides evenly but needs too large a prescaler.
  const Case cases[] = {{kCpuHz, 0}, {kCpuHz / 4, 0}, {22500000, 0}, {kCpuHz / 8192, -1} /* not whole */,
                        {40000000, -1}, {0, -1}, {2 * kCpuHz, -1}, {20000, -1} /* prescaler 9,000 */};
  for (const Case& c : cases)
    EXPECT_EQ(ZEZIDODUZA_SWO_EnableTarget(kCpuHz, c.swoHz, 0, 1), c.result) << c.swoHz;
  EXPECT_LT(ZEZIDODUZA_SWO_EnableTarget(0, kCpuHz, 0, 1), 0);
  EXPECT_LT(ZEZIDODUZA_SWO_EnableTarget(kCpuHz, kCpuHz, 0, 0), 0) << "no port";
  EXPECT_LT(ZEZIDODUZA_SWO_Control(1, nullptr), 0);
  uint8_t byte;
  // Stimulus ports are numbered 0 to 31, so 32 is the first one out of range.
  EXPECT_LT(ZEZIDODUZA_SWO_ReadStimulus(32, &byte, 1), 0);
  EXPECT_LT(ZEZIDODUZA_SWO_ReadStimulus(0, nullptr, 1), 0);
}

TEST_F(SwoOnRam, ACoreWithoutItmRefuses)
{
  Connect("MKL25Z128xxx4");  // Cortex-M0+
  EXPECT_LT(ZEZIDODUZA_SWO_EnableTarget(48000000, 48000000, 0, 1), 0);
  EXPECT_LT(ZEZIDODUZA_SWO_DisableTarget(1), 0);
}

TEST_F(SwoOnRam, ByteHalfWordAndWordWritesGiveThatManyBytes)
{
  Connect("MK66FN2M0XXX18");
  // The literal loads are PC-relative, so inserting or removing a half-word moves the constants
  // they fetch. The first load, at offset 0, reads from 4 + 3 * 4 = 0x10, where 0xE0000000 is
  // stored low half first.
  WriteCode(kCode, {0x4803,                  // ldr r0, =0xE0000000
                    0x2141,                  // movs r1, #'A'
                    0x7001,                  // strb r1, [r0]
                    0x4A03,                  // ldr r2, ="BC"
                    0x8002,                  // strh r2, [r0]
                    0x4B03,                  // ldr r3, ="DEFG"
                    0x6003,                  // str r3, [r0]
                    0xE7FE,                  // b .
                    0x0000, 0xE000,          // literals
                    0x4342, 0x0000, 0x4544, 0x4746});
  SetReg(KREG_PC, kCode);
  ASSERT_EQ(ZEZIDODUZA_SWO_EnableTarget(kCpuHz, kCpuHz, 0, 1), 0);
  // The program never touches these registers, so the values show what the enable call itself set
  // up.
  EXPECT_EQ(Word(kTcr) & 1u, 1u) << "ITMENA";
  EXPECT_EQ(Word(kTer), 1u);
  EXPECT_EQ(Word(0xE000EDFC) & (1u << 24), 1u << 24) << "DEMCR.TRCENA";
  EXPECT_EQ(Word(0xE0000000), 1u) << "a stimulus port reads ready";
  // Offset 0x0E is the closing branch to itself, reached only after all three stores.
  ASSERT_NE(ZEZIDODUZA_SetBPEx(kCode + 0x0E, KESTREL_BP_TYPE_ANY), 0);
  ASSERT_EQ(ZEZIDODUZA_GoEx(0, 1), 0);
  ASSERT_TRUE(WaitHalted());
  // The stores give 1 + 2 + 4 bytes, each sent lowest byte first: 0x4342 arrives as "BC".
  EXPECT_EQ(DrainPort0(), "ABCDEFG");
}

TEST_F(SwoOnRam, TheLockKeepsTheCoreFromTheControlRegisters)
{
  Connect("MK66FN2M0XXX18");
  WriteCode(kCode, {0x4803,                  // ldr r0, =TER
                    0x2100,                  // movs r1, #0
                    0x6001,                  // str r1, [r0]: ignored, locked
                    0x4A03,                  // ldr r2, =LAR
                    0x4B03,                  // ldr r3, =0xC5ACCE55
                    0x6013,                  // str r3, [r2]: unlocked
                    0x6001,                  // str r1, [r0]: TER = 0
                    0xE7FE,                  // b .
                    0x0E00, 0xE000, 0x0FB0, 0xE000, 0xCE55, 0xC5AC});
  SetReg(KREG_PC, kCode);
  ASSERT_EQ(ZEZIDODUZA_SWO_EnableTarget(kCpuHz, kCpuHz, 0, 1), 0);
  // Bit 0 says that a lock exists and bit 1 that it is closed, so 3 becomes 1 after the key is
  // written.
  EXPECT_EQ(Word(kLsr), 3u) << "present and locked";
  // Three steps end just after the first store to TER, which must leave the enabled port's bit
  // set. The next four load the lock address and key, unlock, and repeat the same store, this time
  // with effect.
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(ZEZIDODUZA_Step(), 0);
  EXPECT_EQ(Word(kTer), 1u);
  for (int i = 0; i < 4; ++i)
    ASSERT_EQ(ZEZIDODUZA_Step(), 0);
  EXPECT_EQ(Word(kLsr), 1u) << "unlocked";
  EXPECT_EQ(Word(kTer), 0u);
  // The debugger writes past the lock.
  ASSERT_EQ(ZEZIDODUZA_WriteU32(kTer, 5), 0);
  EXPECT_EQ(Word(kTer), 5u);
}

}  // namespace
}  // namespace tarsus::test
