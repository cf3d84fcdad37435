// Memory access through the probe library: every width, unaligned and over
// region borders, unmapped addresses, flash, aliases and zones.
#include "tests/probe/ProbeTestSupport.h"

#include <cstdio>
#include <cstring>
#include <numeric>
#include <vector>

namespace tarsus::test {
namespace {

// Drives the probe library's memory calls against a simulated device and checks returned counts,
// per-item status and contents. The fixture connects to one part before each of its tests, so they
// address its RAM and flash directly. Several of them write a seeded byte pattern, read it back
// through another call and compare. The boot alias test works without the fixture: it opens the
// library and selects another device itself.
class Memory : public ProbeTest {
 protected:
  // This override replaces the base set-up, so it has to call it, and does so before connecting.
  void SetUp() override
  {
    ProbeTest::SetUp();
    Connect("MK66FN2M0XXX18");
  }
};

// The cast wraps each value at 256. As 7 is odd, no value repeats within 256 bytes, so data
// shifted by less than that shows up: seed 3 gives 3, 10, 17 and so on.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed)
{
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i)
    bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

// SRAM_L ends where SRAM_U begins: one access may span both.
TEST_F(Memory, WritesAndReadsAcrossARegionBorder)
{
  const uint32_t addr = 0x1FFFFF81;  // unaligned, 127 bytes below the border
  std::vector<uint8_t> bytes = Pattern(0x101, 3);
  // 257 bytes from here put 127 below 0x20000000 and 130 above it. ReadMemEx and WriteMemEx return
  // the number of bytes moved, so a stop at the border would give 127.
  ASSERT_EQ(ZEZIDODUZA_WriteMemEx(addr, static_cast<uint32_t>(bytes.size()), bytes.data(), 0),
            static_cast<int>(bytes.size()));
  std::vector<uint8_t> back(bytes.size());
  ASSERT_EQ(ZEZIDODUZA_ReadMemEx(addr, static_cast<uint32_t>(back.size()), back.data(), 1),
            static_cast<int>(back.size()));
  EXPECT_EQ(back, bytes);
  // ReadMem reports success as 0, where ReadMemEx returns a byte count.
  EXPECT_EQ(ZEZIDODUZA_ReadMem(addr, static_cast<uint32_t>(back.size()), back.data()), 0);
}

// The size is in bytes and must be 1, 2, 4 or 8, the widths the switches know. The address needs
// 64 writable bytes after it.
struct WidthCase {
  unsigned size;
  uint32_t addr;
};

class Widths : public Memory, public ::testing::WithParamInterface<WidthCase> {};

// Each item read equals the little-endian composition of its bytes.
TEST_P(Widths, ItemReadsMatchTheBytes)
{
  const WidthCase c = GetParam();
  std::vector<uint8_t> bytes = Pattern(64, 0x40);
  ASSERT_EQ(ZEZIDODUZA_WriteMem(c.addr, 64, bytes.data()), 0);
  const uint32_t items = 4;
  // A 64-bit array is aligned for each of the four widths. Narrower reads fill only its front,
  // which is why the comparison below covers items * size bytes.
  uint64_t data[items] = {};
  uint8_t status[items];
  // Filled with a non-zero value so that a status the call never wrote fails the check for 0.
  std::memset(status, 0xAA, sizeof status);
  int n = -1;
  switch (c.size) {
    case 1: n = ZEZIDODUZA_ReadMemU8(c.addr, items, reinterpret_cast<uint8_t*>(data), status); break;
    case 2: n = ZEZIDODUZA_ReadMemU16(c.addr, items, reinterpret_cast<uint16_t*>(data), status); break;
    case 4: n = ZEZIDODUZA_ReadMemU32(c.addr, items, reinterpret_cast<uint32_t*>(data), status); break;
    case 8: n = ZEZIDODUZA_ReadMemU64(c.addr, items, data, status); break;
  }
  ASSERT_EQ(n, static_cast<int>(items));
  // Compares raw memory, which on a little-endian host is the composition named above: bytes 0x40,
  // 0x47 form the half-word 0x4740.
  EXPECT_EQ(std::memcmp(data, bytes.data(), items * c.size), 0);
  for (uint32_t i = 0; i < items; ++i)
    EXPECT_EQ(status[i], 0);
  // A single value write of that width lands in the same bytes.
  uint64_t value = 0x1122334455667788ull;
  // The casts keep the low part of the value. The 16-bit case writes 0x7788, stored as 88 77, and
  // these are also the first two bytes of `value` on a little-endian host.
  switch (c.size) {
    case 1: ASSERT_EQ(ZEZIDODUZA_WriteU8(c.addr, static_cast<uint8_t>(value)), 0); break;
    case 2: ASSERT_EQ(ZEZIDODUZA_WriteU16(c.addr, static_cast<uint16_t>(value)), 0); break;
    case 4: ASSERT_EQ(ZEZIDODUZA_WriteU32(c.addr, static_cast<uint32_t>(value)), 0); break;
    case 8: ASSERT_EQ(ZEZIDODUZA_WriteU64(c.addr, value), 0); break;
  }
  uint64_t back = 0;
  ASSERT_EQ(ZEZIDODUZA_ReadMemEx(c.addr, c.size, &back, static_cast<int>(c.size)), static_cast<int>(c.size));
  EXPECT_EQ(std::memcmp(&back, &value, c.size), 0);
}

// GoogleTest wants unique names of letters, digits and underscores. Four bytes at 0x1FFFFFFE
// become U32_at_1FFFFFFE.
std::string WidthName(const ::testing::TestParamInfo<WidthCase>& info)
{
  char name[32];
  std::snprintf(name, sizeof name, "U%u_at_%08X", info.param.size * 8, info.param.addr);
  return name;
}

INSTANTIATE_TEST_SUITE_P(Aligned, Widths, ::testing::Values(
  WidthCase{1, 0x20000100}, WidthCase{2, 0x20000100}, WidthCase{4, 0x20000100}, WidthCase{8, 0x20000100}),
  WidthName);
// In the last case the first item straddles the SRAM_L/SRAM_U border, with two bytes on each side.
INSTANTIATE_TEST_SUITE_P(Unaligned, Widths, ::testing::Values(
  WidthCase{2, 0x20000101}, WidthCase{4, 0x20000102}, WidthCase{8, 0x20000103}, WidthCase{4, 0x1FFFFFFE}),
  WidthName);

TEST_F(Memory, UnmappedAddressesFailAsOnAProbe)
{
  // SRAM_U ends at 0x20030000; nothing follows it.
  std::vector<uint8_t> buffer(0x20, 0xEE);
  // Only 16 of the 32 bytes are mapped. ReadMemEx returns that partial count, while ReadMem on the
  // same range reports an error.
  EXPECT_EQ(ZEZIDODUZA_ReadMemEx(0x2002FFF0, 0x20, buffer.data(), 0), 0x10);
  EXPECT_LT(ZEZIDODUZA_ReadMem(0x2002FFF0, 0x20, buffer.data()), 0);
  uint32_t words[4];
  uint8_t status[4];
  // Words at 0x2002FFF8 and 0x2002FFFC fit, the next two do not. The result counts items read, and
  // each item has its own status, 0 for read and 1 for failed.
  EXPECT_EQ(ZEZIDODUZA_ReadMemU32(0x2002FFF8, 4, words, status), 2);
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(status[1], 0);
  EXPECT_EQ(status[2], 1);
  EXPECT_EQ(status[3], 1);
  // With nothing mapped at all the read returns a count of 0, not a negative error; the
  // single-value write below does return one.
  EXPECT_EQ(ZEZIDODUZA_ReadMemEx(0x30000000, 4, buffer.data(), 0), 0);
  EXPECT_EQ(ZEZIDODUZA_ReadMemU8(0x30000000, 1, buffer.data(), status), 0);
  EXPECT_EQ(status[0], 1);
  EXPECT_LT(ZEZIDODUZA_WriteU32(0x30000000, 1), 0);
  EXPECT_EQ(ZEZIDODUZA_WriteMemEx(0x2002FFFE, 4, buffer.data(), 0), 2);
  // The top of the address space does not wrap around to 0.
  EXPECT_EQ(ZEZIDODUZA_ReadMemEx(0xFFFFFFFC, 8, buffer.data(), 0), 0);
  // A hole after the first item: later items are still read.
  EXPECT_EQ(ZEZIDODUZA_ReadMemU32(0x2002FFFC, 2, words, status), 1);
  EXPECT_EQ(status[1], 1);
}

TEST_F(Memory, FlashIsProgrammedThroughTheProbe)
{
  std::vector<uint8_t> bytes = Pattern(0x400, 9);
  ASSERT_EQ(ZEZIDODUZA_BeginDownload(0), 0);
  ASSERT_EQ(ZEZIDODUZA_WriteMemEx(0x1000, 0x400, bytes.data(), 0), 0x400);
  ASSERT_EQ(ZEZIDODUZA_EndDownload(), 0);
  std::vector<uint8_t> back(0x400);
  // Read after EndDownload, so the data must be in place once the download is closed.
  ASSERT_EQ(ZEZIDODUZA_ReadMemEx(0x1000, 0x400, back.data(), 4), 0x400);
  EXPECT_EQ(back, bytes);
  // Erased flash reads as all ones.
  EXPECT_EQ(Word(0x100000), 0xFFFFFFFFu);
}

TEST_F(Memory, SixtyFourKilobytesInOneRead)
{
  std::vector<uint8_t> bytes = Pattern(0x10000, 1);
  // 0x10000 does not fit in 16 bits: a count cut to that width would come back as 0.
  ASSERT_EQ(ZEZIDODUZA_WriteMemEx(0x20000000, 0x10000, bytes.data(), 0), 0x10000);
  std::vector<uint8_t> back(0x10000);
  ASSERT_EQ(ZEZIDODUZA_ReadMemEx(0x20000000, 0x10000, back.data(), 0), 0x10000);
  EXPECT_EQ(back, bytes);
}

TEST_F(Memory, ZonesSelectTheZonedCalls)
{
  KESTREL_MEM_ZONE zones[16];
  int count = KESTREL_GetMemZones(zones, 16);
  ASSERT_GE(count, 1);
  ASSERT_NE(zones[0].sName, nullptr);
  // A null array with room for 0 entries still yields the number of zones.
  EXPECT_EQ(KESTREL_GetMemZones(nullptr, 0), count);
  const char* zone = zones[0].sName;
  ASSERT_EQ(KESTREL_WriteZonedU32(0x20000200, 0xA1B2C3D4, zone), 0);
  ASSERT_EQ(KESTREL_WriteZonedU16(0x20000204, 0xBEEF, zone), 0);
  uint32_t word = 0;
  // One item is asked for and the result is 4, so this call returns bytes where ReadMemU32 returns
  // items. The status array may be null.
  EXPECT_EQ(KESTREL_ReadMemZonedU32(0x20000200, 1, &word, nullptr, zone), 4);
  EXPECT_EQ(word, 0xA1B2C3D4u);
  // The half-word read counts bytes and never writes past them.
  uint16_t half[2] = {0, 0x5555};
  uint8_t status[2] = {9, 9};
  // The 2 is a length in bytes, so one half-word and one status are delivered. The second slots
  // hold 0x5555 and 9 to reveal a write past them.
  EXPECT_EQ(KESTREL_ReadMemZonedU16(0x20000204, 2, half, status, zone), 2);
  EXPECT_EQ(half[0], 0xBEEF);
  EXPECT_EQ(half[1], 0x5555);
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(status[1], 9);
  uint8_t bytes[6];
  EXPECT_EQ(KESTREL_ReadMemZonedEx(0x20000200, 6, bytes, 0, zone), 6);
  // An unknown zone name is an error; the call does not fall back to a default zone.
  EXPECT_EQ(KESTREL_ReadMemZonedEx(0x20000200, 6, bytes, 0, "NoSuchZone"), -1);
  EXPECT_EQ(KESTREL_WriteMemZonedEx(0x20000200, 6, bytes, 0, zone), 6);
}

TEST_F(Memory, SystemControlSpaceIsModelled)
{
  EXPECT_EQ(Word(0xE000ED00), 0x410FC241u);  // CPUID of a Cortex-M4
  ASSERT_EQ(ZEZIDODUZA_WriteU32(0xE000ED88, 0x00F00000), 0);
  EXPECT_EQ(Word(0xE000ED88), 0x00F00000u);
  uint64_t cpacr = 0;
  // Reading by name must give the value just written through memory: both routes reach the same
  // register.
  EXPECT_EQ(KESTREL_ReadCPRegByName("CPACR", &cpacr), 0);
  EXPECT_EQ(cpacr, 0x00F00000u);
}

TEST(FlashAlias, TheBootAliasShowsTheFlash)
{
  KESTREL_SIM_Restart();
  // Open returns null on success and not a number as the other calls do.
  ASSERT_EQ(ZEZIDODUZA_Open(), nullptr);
  char answer[256];
  ASSERT_EQ(ZEZIDODUZA_ExecCommand("device=STM32F407VG", answer, sizeof answer), 0) << answer;
  ASSERT_EQ(ZEZIDODUZA_Connect(), 0);
  // Written at one address and read at the other, then the reverse below, so the alias has to work
  // in both directions.
  ASSERT_EQ(ZEZIDODUZA_WriteU32(0x08000010, 0x12345678), 0);
  EXPECT_EQ(Word(0x00000010), 0x12345678u);
  ASSERT_EQ(ZEZIDODUZA_WriteU32(0x00000020, 0x9ABCDEF0), 0);
  EXPECT_EQ(Word(0x08000020), 0x9ABCDEF0u);
  KESTREL_SIM_Restart();
}

}  // namespace
}  // namespace tarsus::test
