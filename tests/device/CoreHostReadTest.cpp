// The host callback ReadMemory on the simulated target, its probe calls
// recorded: ranges only the target holds, the 5,000-byte limit, the data
// cache off the device thread, and the byte swap of a big-endian target's
// values (the simulated target is little-endian, so the device's data byte
// order is set by hand) while the cache keeps the target's own order.
#include "device/CoreHost.h"
#include "device/DataCache.h"
#include "probe/include/Kestrel.h"
#include "tests/device/CallLog.h"
#include "tests/device/TargetSession.h"
#include "tests/support/Firmware.h"

#include <vector>

namespace device_test {
namespace {

constexpr U32 kRam = 0x20100000;

class HostRead : public TargetTest {
protected:
  void SetUp() override
  {
    TargetTest::SetUp();
    TARSUS_REQUIRE_FIRMWARE();
    ASSERT_NO_FATAL_FAILURE(Start("demo_mps2_soft_O0_d5", "MPS2-AN386", KESTREL_CORE_CORTEX_M4));
    const U8 bytes[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    ASSERT_EQ(ZEZIDODUZA_WriteMem(kRam, sizeof bytes, bytes), 0);
    DataCache_Clear();
  }
  void TearDown() override
  {
    if (device)
      device->DataEndian.store(0);
    DataCache_Clear();
    TargetTest::TearDown();
  }
  static std::vector<U8> Read(U64 address, U32 size, int* result)
  {
    std::vector<U8> buffer(size);
    *result = Core::GetHostApi().ReadMemory(address, size, buffer.data());
    return buffer;
  }
  static std::vector<U8> Cached(U32 address, U32 size)
  {
    std::vector<U8> data(size);
    std::vector<U8> states(size);
    DataCache_LoadByName(nullptr, address, size, data.data(), states.data());
    return data;
  }
};

TEST_F(HostRead, BigEndianValuesAreSwappedAndTheCacheKeepsTheTargetsOrder)
{
  struct Case {
    const char* name;
    U32 endian;
    U32 address;
    U32 size;
    std::vector<U8> expected;
  };
  const Case cases[] = {
    {"word, big-endian", 1, kRam, 4, {0x44, 0x33, 0x22, 0x11}},
    {"halfword, big-endian", 1, kRam + 2, 2, {0x44, 0x33}},
    {"double word, big-endian", 1, kRam, 8, {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}},
    {"unaligned word", 1, kRam + 1, 4, {0x22, 0x33, 0x44, 0x55}},
    {"three bytes", 1, kRam, 3, {0x11, 0x22, 0x33}},
    {"word, little-endian", 0, kRam, 4, {0x11, 0x22, 0x33, 0x44}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device->DataEndian.store(c.endian);
    DataCache_Clear();
    ProbeCallLog log;
    TakeCalls();
    int result = -2;
    EXPECT_EQ(Read(c.address, c.size, &result), c.expected);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(CallsOf(TakeCalls(), "ReadMem").isEmpty()) << "the first read goes to the target";
    // Kept as the target holds the bytes; a hit is swapped as a target read is.
    std::vector<U8> target(c.size);
    ASSERT_EQ(ZEZIDODUZA_ReadMem(c.address, c.size, target.data()), 0);
    EXPECT_EQ(Cached(c.address, c.size), target);
    EXPECT_EQ(Read(c.address, c.size, &result), c.expected);
    EXPECT_TRUE(CallsOf(TakeCalls(), "ReadMem").isEmpty()) << "the second comes from the cache";
  }
}

TEST_F(HostRead, SizesAndStates)
{
  int result = 0;
  Read(kRam, 6000, &result);
  EXPECT_EQ(result, -1);
  Read(kRam, 5000, &result);
  EXPECT_EQ(result, 0);
  Read(0x60000000, 4, &result);  // nothing there
  EXPECT_EQ(result, -1);
  Read(0xFFFFFFFE, 4, &result);  // past the address space
  EXPECT_EQ(result, -1);
  Disconnect();
  DataCache_Clear();
  Read(kRam, 4, &result);
  EXPECT_EQ(result, -1);
}

}  // namespace
}  // namespace device_test
