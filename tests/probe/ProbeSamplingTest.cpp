// High-speed sampling and power measurement on the simulated probe, in
// unpaced time where the periods must come out exact: the SysTick
// firmware's tick counter, its waveform, and its busy and sleeping phases.
#include "tests/probe/ProbeTestSupport.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

namespace tarsus::test {
namespace {

// Runs the SysTick demo on the simulated probe and checks what is recorded meanwhile: memory
// blocks from KESTREL_HSS and current values from KESTREL_POWERTRACE. A sampling test loads the
// firmware, starts one stream and calls a collector, which sets the target going, polls, halts it
// and drains the rest. The collectors therefore need a halted target and a started stream, and
// leave the target halted. Stamps are in microseconds in both streams, so a period of 250 shows as
// steps of 250 and a rate of 10000 Hz as steps of 100.
constexpr uint32_t kSleep = KESTREL_SIM_SLEEP_CURRENT_UA;
constexpr uint32_t kBusy = KESTREL_SIM_SLEEP_CURRENT_UA + KESTREL_SIM_RUN_CURRENT_UA;

// A raw record is a 4-byte stamp followed by the blocks' bytes in request order, without padding:
// blocks of 1 and 2 bytes make 4 + 1 + 2 = 7.
struct Record {
  uint32_t stamp;
  std::vector<uint8_t> bytes;
};

// Reads raw records of `size` bytes while the target runs until `want`
// have come, then halts and reads the rest.
std::vector<Record> CollectSamples(uint32_t size, size_t want)
{
  std::vector<uint8_t> raw;
  std::vector<uint8_t> buffer(250000);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  EXPECT_EQ(ZEZIDODUZA_GoEx(0, 1), 0);
  while (raw.size() / size < want && std::chrono::steady_clock::now() < until) {
    int n = KESTREL_HSS_Read(buffer.data(), static_cast<uint32_t>(buffer.size()));
    EXPECT_GE(n, 0);
    EXPECT_EQ(n % static_cast<int>(size), 0) << "whole records only";
    raw.insert(raw.end(), buffer.begin(), buffer.begin() + std::max(n, 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(ZEZIDODUZA_Halt(), 0);
  EXPECT_TRUE(WaitHalted());
  // This read comes after the halt is confirmed, so it picks up what was recorded since the last
  // poll and nothing is added behind it. It is a single read, so the rest has to fit in the
  // buffer: 31250 records of 8 bytes.
  int n = KESTREL_HSS_Read(buffer.data(), static_cast<uint32_t>(buffer.size()));
  raw.insert(raw.end(), buffer.begin(), buffer.begin() + std::max(n, 0));
  std::vector<Record> records;
  for (size_t at = 0; at + size <= raw.size(); at += size) {
    Record r;
    // Copied because a record of 7 bytes puts the next stamp at an unaligned address.
    std::memcpy(&r.stamp, raw.data() + at, 4);
    r.bytes.assign(raw.begin() + static_cast<std::ptrdiff_t>(at + 4), raw.begin() + static_cast<std::ptrdiff_t>(at + size));
    records.push_back(r);
  }
  return records;
}

// An item of the power stream is 64 bits: the stamp in the low half, the current in the high half,
// in microamps or, without KESTREL_POWERTRACE_HIGH_RES, in milliamps.
struct Sample {
  uint32_t stamp;
  uint32_t current;
};

// Works like CollectSamples, but the result of a read counts 64-bit items, not bytes, and one
// lambda serves both the polling and the last read after the halt. May return more than `want`
// samples.
std::vector<Sample> CollectPower(size_t want)
{
  std::vector<Sample> samples;
  std::vector<uint64_t> buffer(10000);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  EXPECT_EQ(ZEZIDODUZA_GoEx(0, 1), 0);
  auto take = [&] {
    int n = KESTREL_POWERTRACE_Read(buffer.data(), static_cast<uint32_t>(buffer.size()));
    EXPECT_GE(n, 0);
    for (int i = 0; i < n; ++i)
      samples.push_back({static_cast<uint32_t>(buffer[i]), static_cast<uint32_t>(buffer[i] >> 32)});
  };
  while (samples.size() < want && std::chrono::steady_clock::now() < until) {
    take();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(ZEZIDODUZA_Halt(), 0);
  EXPECT_TRUE(WaitHalted());
  take();
  return samples;
}

// Gives back the rate the probe chose in Hz, which can be lower than `hz`, or a negative value on
// refusal; callers compare it with the rate they expect.
int SetupPower(uint32_t mask, uint32_t hz, bool microAmps = true)
{
  KESTREL_POWERTRACE_SETUP setup{};
  setup.SizeOfStruct = sizeof setup;
  setup.ChannelMask = mask;
  setup.SampleFreq = hz;
  setup.RefSelect = 2;
  setup.EnableCond = 1;
  setup.Flags = microAmps ? KESTREL_POWERTRACE_HIGH_RES : 0;
  return KESTREL_POWERTRACE_Control(KESTREL_POWERTRACE_CMD_SETUP, &setup, nullptr);
}

class Sampling : public FirmwareTest {
 protected:
  void LoadUnpaced()
  {
    KESTREL_SIM_SetUnpaced(1);
    Load("demo_systick_O0_d5");
    RunTo("idle_step");  // SysTick runs from here on
  }
};

// The period of 1000 us equals the firmware's tick, so neighbouring records differ by 1 in the
// counter. The unsigned differences stay right even if a value wraps.
TEST_F(Sampling, TheTickCounterAt1kHzCountsOnePerRecord)
{
  TARSUS_REQUIRE_FIRMWARE();
  LoadUnpaced();
  KESTREL_HSS_MEM_BLOCK block{Sym("g_systick_count"), 4, {0, 0}};
  ASSERT_EQ(KESTREL_HSS_Start(&block, 1, 1000, 1), 0);
  std::vector<Record> records = CollectSamples(8, 40);
  ASSERT_GE(records.size(), 40u);
  for (size_t i = 1; i < records.size(); ++i) {
    uint32_t a, b;
    std::memcpy(&a, records[i - 1].bytes.data(), 4);
    std::memcpy(&b, records[i].bytes.data(), 4);
    EXPECT_EQ(records[i].stamp - records[i - 1].stamp, 1000u) << i;
    EXPECT_EQ(b - a, 1u) << i;
  }
  EXPECT_EQ(records[0].stamp % 1000, 0u) << "whole multiples of the period";
  EXPECT_EQ(KESTREL_HSS_Stop(), 0);
}

TEST_F(Sampling, BlocksOfOneAndTwoBytesGiveSevenByteRecords)
{
  TARSUS_REQUIRE_FIRMWARE();
  LoadUnpaced();
  KESTREL_HSS_MEM_BLOCK blocks[2] = {{Sym("g_wave_phase"), 1, {0, 0}}, {Sym("g_wave"), 2, {0, 0}}};
  ASSERT_EQ(KESTREL_HSS_Start(blocks, 2, 250, 1), 0);
  std::vector<Record> records = CollectSamples(7, 100);
  ASSERT_GE(records.size(), 100u);
  int changes = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    uint8_t phase = records[i].bytes[0];
    uint16_t wave;
    std::memcpy(&wave, &records[i].bytes[1], 2);
    // Phases run from 0 to 63: 31 expects 31000, 32 the peak of 32000, and 63 is back at 1000.
    EXPECT_LT(phase, 64u);
    // The SysTick hook's triangle: both bytes from one instant agree.
    EXPECT_EQ(wave, phase < 32u ? phase * 1000u : (64u - phase) * 1000u) << "phase " << int(phase);
    if (i > 0) {
      EXPECT_EQ(records[i].stamp - records[i - 1].stamp, 250u);
      // The tick is four times slower than this sampling, so equal neighbours are normal and
      // changes are counted instead. 100 records span about 25 ms, or 25 ticks, which leaves room
      // above 10.
      changes += phase != records[i - 1].bytes[0];
    }
  }
  EXPECT_GT(changes, 10) << "the waveform moves";
}

TEST_F(Sampling, RequestsAreChecked)
{
  TARSUS_REQUIRE_FIRMWARE();
  Load("demo_systick_O0_d5");
  uint32_t ram = Sym("g_wave");
  std::vector<KESTREL_HSS_MEM_BLOCK> blocks(512);
  for (uint32_t i = 0; i < blocks.size(); ++i)
    blocks[i] = {ram + i, 1, {0, 0}};
  EXPECT_EQ(KESTREL_HSS_Start(blocks.data(), 511, 100, 1), 0);
  EXPECT_EQ(KESTREL_HSS_Start(blocks.data(), 512, 100, 1), -3);
  EXPECT_EQ(KESTREL_HSS_Start(blocks.data(), 0, 100, 1), -1);
  EXPECT_EQ(KESTREL_HSS_Start(nullptr, 1, 100, 1), -1);
  KESTREL_HSS_MEM_BLOCK unmapped{0x60000000, 4, {0, 0}};
  EXPECT_EQ(KESTREL_HSS_Start(&unmapped, 1, 100, 1), -1);
  KESTREL_HSS_MEM_BLOCK empty{ram, 0, {0, 0}};
  EXPECT_EQ(KESTREL_HSS_Start(&empty, 1, 100, 1), -1);
  // Both blocks are mapped RAM, so the refusal is about size: 0x10000 + 0x10 = 65552 bytes give
  // -2, not the -1 of a bad request.
  KESTREL_HSS_MEM_BLOCK huge[2] = {{0x20000000, 0x10000, {0, 0}}, {0x20010000, 0x10, {0, 0}}};
  EXPECT_EQ(KESTREL_HSS_Start(huge, 2, 100, 1), -2);
  // A block reaching the end of a region, and a negative period (as 0).
  KESTREL_HSS_MEM_BLOCK last{0x2002FFFC, 4, {0, 0}};
  EXPECT_EQ(KESTREL_HSS_Start(&last, 1, -5, 1), 0);
  uint8_t small[4];
  EXPECT_EQ(KESTREL_HSS_Read(small, sizeof small), 0) << "no whole record fits";
  EXPECT_EQ(KESTREL_HSS_Read(nullptr, 100), -1);
  EXPECT_EQ(KESTREL_HSS_Stop(), 0);
  ZEZIDODUZA_Close();
  EXPECT_EQ(KESTREL_HSS_Start(&last, 1, 100, 1), -1);
  EXPECT_EQ(KESTREL_HSS_Stop(), -1);
}

// Uses no fixture, so it opens and connects by itself and restarts the simulator at both ends to
// leave no state to other tests.
TEST(PowerSetup, RatesCapabilitiesAndChannels)
{
  KESTREL_SIM_Restart();
  ASSERT_EQ(ZEZIDODUZA_Open(), nullptr);
  char answer[64];
  ASSERT_EQ(ZEZIDODUZA_ExecCommand("device=MK66FN2M0XXX18", answer, sizeof answer), 0);
  ASSERT_EQ(ZEZIDODUZA_Connect(), 0);
  KESTREL_POWERTRACE_CAPS caps{sizeof caps, 0, 0};
  ASSERT_EQ(KESTREL_POWERTRACE_Control(KESTREL_POWERTRACE_CMD_GET_CAPS, nullptr, &caps), 0);
  EXPECT_EQ(caps.ChannelMask, 1u);
  EXPECT_EQ(caps.Flags, KESTREL_POWERTRACE_HIGH_RES);
  KESTREL_POWERTRACE_CAPS small{8, 0, 0};
  EXPECT_NE(KESTREL_POWERTRACE_Control(KESTREL_POWERTRACE_CMD_GET_CAPS, nullptr, &small), 0);
  // Has to stand before the first accepted setup below, or START would no longer be refused for
  // want of one.
  EXPECT_LT(KESTREL_POWERTRACE_Control(KESTREL_POWERTRACE_CMD_START, nullptr, nullptr), 0) << "no setup yet";
  struct Case {
    uint32_t request;
    int chosen;
  };
  // The probe picks its highest rate not above the request: 33333 gives 25000, and 250000 is held
  // at 100000. Below 1000 there is none to pick, so the result is -1.
  const Case cases[] = {{1000, 1000},   {2000, 2000},   {3000, 2000},   {4000, 4000},    {5000, 5000},
                        {10000, 10000}, {12500, 10000}, {20000, 20000}, {25000, 25000},  {33333, 25000},
                        {50000, 50000}, {99999, 50000}, {100000, 100000}, {250000, 100000}, {999, -1}, {0, -1}};
  for (const Case& c : cases)
    EXPECT_EQ(SetupPower(1, c.request), c.chosen) << c.request;
  EXPECT_EQ(SetupPower(2, 10000), -1) << "a channel the probe lacks";
  EXPECT_EQ(SetupPower(0, 10000), -1);
  KESTREL_POWERTRACE_SETUP shortSetup{12, 1, 10000, 2, 1, 0};
  EXPECT_LT(KESTREL_POWERTRACE_Control(KESTREL_POWERTRACE_CMD_SETUP, &shortSetup, nullptr), 0);
  EXPECT_LT(KESTREL_POWERTRACE_Control(9, nullptr, nullptr), 0);
  EXPECT_LT(KESTREL_POWERTRACE_Read(nullptr, 10), 0);
  KESTREL_SIM_Restart();
}

TEST_F(Sampling, PowerShowsTheBusyAndSleepingCurrents)
{
  TARSUS_REQUIRE_FIRMWARE();
  LoadUnpaced();
  ASSERT_EQ(SetupPower(1, 12500), 10000);
  ASSERT_EQ(KESTREL_POWERTRACE_Control(KESTREL_POWERTRACE_CMD_START, nullptr, nullptr), 0);
  std::vector<Sample> samples = CollectPower(600);
  ASSERT_GE(samples.size(), 600u);
  int busy = 0, sleeping = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (i > 0) {
      EXPECT_EQ(samples[i].stamp - samples[i - 1].stamp, 100u) << i;
    }
    EXPECT_GE(samples[i].current, kSleep) << i;
    EXPECT_LE(samples[i].current, kBusy) << i;
    // Exact matches count samples that lie wholly in one phase. 600 samples span 60 ms, about 300
    // per kind, so the limit of 100 leaves room for mixed ones.
    busy += samples[i].current == kBusy;
    sleeping += samples[i].current == kSleep;
  }
  // 3 ms phases: about 30 samples each, a few shared with the tick handler.
  EXPECT_GT(busy, 100);
  EXPECT_GT(sleeping, 100);
  // None while halted.
  uint64_t none[4];
  // CollectPower has already drained the buffer after its halt, so a sample here would have been
  // taken while halted.
  EXPECT_EQ(KESTREL_POWERTRACE_Read(none, 4), 0);
  EXPECT_EQ(KESTREL_POWERTRACE_Control(KESTREL_POWERTRACE_CMD_STOP, nullptr, nullptr), 0);
}

TEST_F(Sampling, PowerInMilliampsAndWithoutTheProbesSupply)
{
  TARSUS_REQUIRE_FIRMWARE();
  LoadUnpaced();
  ASSERT_EQ(SetupPower(1, 10000, false), 10000);
  ASSERT_EQ(KESTREL_POWERTRACE_Control(KESTREL_POWERTRACE_CMD_START, nullptr, nullptr), 0);
  for (const Sample& s : CollectPower(100)) {
    EXPECT_GE(s.current, kSleep / 1000);
    EXPECT_LE(s.current, kBusy / 1000);
  }
  char answer[64] = {};
  ASSERT_EQ(ZEZIDODUZA_ExecCommand("SupplyPower=0", answer, sizeof answer), 0) << answer;
  // The samples that follow must all be 0, so none from the powered run may remain in the buffer.
  ASSERT_EQ(KESTREL_POWERTRACE_Control(KESTREL_POWERTRACE_CMD_FLUSH, nullptr, nullptr), 0);
  std::vector<Sample> unpowered = CollectPower(100);
  ASSERT_GE(unpowered.size(), 100u);
  for (const Sample& s : unpowered)
    EXPECT_EQ(s.current, 0u);
}

TEST_F(Sampling, PacedTimeStandsStillWhileHalted)
{
  TARSUS_REQUIRE_FIRMWARE();
  Load("demo_systick_O0_d5");
  RunTo("idle_step");
  ASSERT_EQ(SetupPower(1, 1000), 1000);
  ASSERT_EQ(KESTREL_POWERTRACE_Control(KESTREL_POWERTRACE_CMD_START, nullptr, nullptr), 0);
  // A run can return more than 5 samples, so the check below joins the last of this run to the
  // first of the next.
  std::vector<Sample> first = CollectPower(5);
  ASSERT_FALSE(first.empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  uint64_t none[4];
  EXPECT_EQ(KESTREL_POWERTRACE_Read(none, 4), 0);
  std::vector<Sample> second = CollectPower(5);
  ASSERT_FALSE(second.empty());
  // The next stamp follows on: the 30 ms halted are not in the record.
  EXPECT_EQ(second.front().stamp - first.back().stamp, 1000u);
}

}  // namespace
}  // namespace tarsus::test
