// The QMX terminal channel on the SysTick firmware, whose main program sets
// up the control block, greets, counts and echoes what it gets in upper
// case.
#include "tests/probe/ProbeTestSupport.h"

#include "probe/include/KestrelQmx.h"

#include <chrono>
#include <sstream>
#include <string>
#include <thread>

namespace tarsus::test {
namespace {

std::string Hex(uint32_t v)
{
  std::ostringstream text;
  text << "0x" << std::uppercase << std::hex << v;
  return text.str();
}

void Exec(const std::string& command)
{
  char answer[256] = {};
  ASSERT_EQ(ZEZIDODUZA_ExecCommand(command.c_str(), answer, sizeof answer), 0) << command << ": " << answer;
}

class Qmx : public FirmwareTest {
 protected:
  // Reads until `text` has come (the target running), keeping all read.
  bool ReadUntil(const std::string& text)
  {
    char buffer[4096];
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (received_.find(text) == std::string::npos && std::chrono::steady_clock::now() < until) {
      int n = KESTREL_QMXTERMINAL_Read(0, buffer, sizeof buffer);
      EXPECT_GE(n, 0);
      if (n > 0)
        received_.append(buffer, static_cast<size_t>(n));
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return received_.find(text) != std::string::npos;
  }

  std::string received_;
};

TEST_F(Qmx, StartedBeforeMainTheChannelGreetsAndEchoes)
{
  TARSUS_REQUIRE_FIRMWARE();
  Load("demo_systick_O0_d5");
  Exec("SetQMXAddr " + Hex(Sym("_VARNELL_QMX")));
  ASSERT_EQ(KESTREL_QMXTERMINAL_Control(KESTREL_QMX_CMD_START, nullptr), 0);
  char buffer[16];
  EXPECT_EQ(KESTREL_QMXTERMINAL_Read(0, buffer, sizeof buffer), 0) << "no control block before main";
  EXPECT_EQ(KESTREL_QMXTERMINAL_Write(0, "x", 1), 0);
  ASSERT_EQ(ZEZIDODUZA_GoEx(0, 1), 0);
  ASSERT_TRUE(ReadUntil("Hello from QMX\n")) << received_;
  EXPECT_EQ(received_.rfind("Hello from QMX\n", 0), 0u) << received_;
  ASSERT_TRUE(ReadUntil("count 1\n")) << received_;
  ASSERT_EQ(KESTREL_QMXTERMINAL_Write(0, "hello qmx\n", 10), 10);
  EXPECT_TRUE(ReadUntil("HELLO QMX\n")) << received_;
  // Halted, nothing takes the host's bytes: a write beyond the free space
  // takes what fits (the ring keeps one byte free).
  ASSERT_EQ(ZEZIDODUZA_Halt(), 0);
  ASSERT_TRUE(WaitHalted());
  std::string many(100, 'q');
  EXPECT_EQ(KESTREL_QMXTERMINAL_Write(0, many.data(), 100), 63);
  EXPECT_EQ(KESTREL_QMXTERMINAL_Write(0, many.data(), 100), 0);
  // Stopped, the channel refuses.
  ASSERT_EQ(KESTREL_QMXTERMINAL_Control(KESTREL_QMX_CMD_STOP, nullptr), 0);
  EXPECT_EQ(KESTREL_QMXTERMINAL_Read(0, buffer, sizeof buffer), -1);
  EXPECT_EQ(KESTREL_QMXTERMINAL_Write(0, "x", 1), -1);
}

TEST_F(Qmx, SearchRangesAloneFindTheBlock)
{
  TARSUS_REQUIRE_FIRMWARE();
  Load("demo_systick_O0_d5");
  // The device's RAM, after a range without the block.
  Exec("SetQMXSearchRanges 0x1FFF0000 0x100, 0x1FFF0000 0x40000");
  ASSERT_EQ(KESTREL_QMXTERMINAL_Control(KESTREL_QMX_CMD_START, nullptr), 0);
  ASSERT_EQ(ZEZIDODUZA_GoEx(0, 1), 0);
  EXPECT_TRUE(ReadUntil("Hello from QMX\n")) << received_;
}

TEST_F(Qmx, AnAddressWithoutABlockFindsNothing)
{
  TARSUS_REQUIRE_FIRMWARE();
  Load("demo_systick_O0_d5");
  Exec("SetQMXAddr " + Hex(Sym("g_wave")));
  ASSERT_EQ(KESTREL_QMXTERMINAL_Control(KESTREL_QMX_CMD_START, nullptr), 0);
  RunTo("idle_step");
  char buffer[16];
  EXPECT_EQ(KESTREL_QMXTERMINAL_Read(0, buffer, sizeof buffer), 0);
  // With the ranges as well, the block is found there.
  Exec("SetQMXSearchRanges 0x20000000 0x30000");
  char greeting[15];
  EXPECT_EQ(KESTREL_QMXTERMINAL_Read(0, greeting, sizeof greeting), 15);
  EXPECT_EQ(std::string(greeting, 15), "Hello from QMX\n");
}

TEST_F(Qmx, StartNeedsAnAddressOrARange)
{
  TARSUS_REQUIRE_FIRMWARE();
  Load("demo_systick_O0_d5");
  EXPECT_EQ(KESTREL_QMXTERMINAL_Control(KESTREL_QMX_CMD_START, nullptr), -1);
  char buffer[4];
  EXPECT_EQ(KESTREL_QMXTERMINAL_Read(0, buffer, sizeof buffer), -1);
  Exec("SetQMXAddr " + Hex(Sym("_VARNELL_QMX")));
  EXPECT_EQ(KESTREL_QMXTERMINAL_Control(KESTREL_QMX_CMD_START, nullptr), 0);
  EXPECT_EQ(KESTREL_QMXTERMINAL_Read(1, buffer, sizeof buffer), -1) << "buffer 0 only";
  EXPECT_EQ(KESTREL_QMXTERMINAL_Read(0, nullptr, 4), -1);
  EXPECT_EQ(KESTREL_QMXTERMINAL_Control(5, nullptr), -1);
}

// A damaged block (a ring's offsets beyond its size) is not served.
TEST_F(Qmx, ADamagedBlockIsNotServed)
{
  TARSUS_REQUIRE_FIRMWARE();
  Load("demo_systick_O0_d5");
  uint32_t block = Sym("_VARNELL_QMX");
  Exec("SetQMXAddr " + Hex(block));
  ASSERT_EQ(KESTREL_QMXTERMINAL_Control(KESTREL_QMX_CMD_START, nullptr), 0);
  RunTo("idle_step");
  uint32_t upWrOff = block + offsetof(KESTREL_QMX_CONTROL_BLOCK, Up.WrOff);
  uint32_t upSize = Word(block + offsetof(KESTREL_QMX_CONTROL_BLOCK, Up.Size));
  ASSERT_EQ(ZEZIDODUZA_WriteU32(upWrOff, upSize + 5), 0);
  char buffer[64];
  EXPECT_EQ(KESTREL_QMXTERMINAL_Read(0, buffer, sizeof buffer), 0);
  ASSERT_EQ(ZEZIDODUZA_WriteU32(upWrOff, 15), 0);
  EXPECT_EQ(KESTREL_QMXTERMINAL_Read(0, buffer, sizeof buffer), 15);
}

}  // namespace
}  // namespace tarsus::test
