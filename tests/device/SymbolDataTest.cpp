// Symbol values by data location through the data manager, answered from
// the target data cache and the register cache of a "halted" target that no
// probe stands behind: sizes, constants, one-piece sizes, two pieces, the
// task context, failures reported as failures.
#include "device/CoreModule.h"
#include "device/CoreRegSets.h"
#include "device/DataCache.h"
#include "device/Device.h"
#include "device/DeviceDataManager.h"
#include "device/RegCache.h"
#include "symbols/elf/ElfLocation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Sizes both the register cache and the task register sets, so valid indexes run from 0 to 15.
constexpr U32 kRegs = 16;

// One callback kept for later checks. The bytes are copied, so a test can compare them after the
// callback has returned.
struct Answer {
  bool failed = false;
  ELF_SYM_LOC location{};
  U32 size = 0;
  std::vector<U8> data;
};

class Listener : public CDeviceEventListener {
public:
  void OnDeviceReadLocDone(const ELF_SYM_LOC& location, U32 size, const char*, U8* data) override
  {
    answers.push_back({false, location, size, std::vector<U8>(data, data + size)});
  }
  // A failure carries no bytes, so data stays empty and only the failed flag, location and size
  // describe it.
  void OnDeviceReadLocFailed(const ELF_SYM_LOC& location, U32 size, const char*) override
  {
    answers.push_back({true, location, size, {}});
  }
  std::vector<Answer> answers;
};

// The location starts zeroed and gets a single piece, so a test can ask for fewer bytes than the
// piece holds.
ELF_SYM_LOC MemLoc(U32 address, U32 size)
{
  ELF_SYM_LOC loc{};
  loc.count = 1;
  loc.pieces[0].kind = ELF_LOC_MEM;
  loc.pieces[0].address = address;
  loc.pieces[0].size = size;
  return loc;
}

ELF_SYM_LOC RegLoc(U32 reg, U32 size)
{
  ELF_SYM_LOC loc{};
  loc.count = 1;
  loc.pieces[0].kind = ELF_LOC_REG;
  loc.pieces[0].reg = reg;
  loc.pieces[0].size = size;
  return loc;
}

// Maps each register number to itself, so register 5 of a location is also slot 5 in
// RegCache_Store.
U32 ProbeIndex(U32 reg)
{
  return reg;
}

class SymbolData : public testing::Test {
protected:
  void SetUp() override
  {
    // Static, so the pointer handed to Core still points to a live table after SetUp returns. The
    // lambda fills it once per process.
    static CORE_PLUGIN_API api = [] {
      CORE_PLUGIN_API a{};
      a.GetKestrelRegIndex = ProbeIndex;
      return a;
    }();
    Core::SetPluginApi(&api);
    ASSERT_EQ(RegCache_Init(kRegs), 0);
    Core::InitRegSetTable(4, kRegs);
    DataCache_Clear();
    SetHalted(true);
  }
  // The halt flags, the task context switch and the caches outlive a fixture object. They are
  // reset here so that the next test doesn't inherit them.
  void TearDown() override
  {
    SetHalted(false);
    CDeviceDataManager::SetTaskContextShown(false);
    DataCache_Clear();
    RegCache_Free();
    Core::SetPluginApi(nullptr);
  }
  static void SetHalted(bool halted)
  {
    CDevice::Instance()->Halted.store(halted);
    CDevice::Instance()->HaltDetected.store(halted);
  }
  // Fills the zone obtained for nullptr, the argument the reads also pass. The cache must report
  // every byte stored. A failed ASSERT here leaves only this helper, not the calling test.
  static void StoreMem(U32 address, std::vector<U8> bytes)
  {
    ASSERT_EQ(DataCache_Write(DataCache_GetOrAddZone(nullptr), address, static_cast<U32>(bytes.size()),
                              bytes.data(), nullptr),
              static_cast<I32>(bytes.size()));
  }
};

// The refusal codes differ: the direct read returns -1, the asynchronous one 1. A missing listener
// is refused the same way even at a valid size of 4.
TEST_F(SymbolData, ValuesAboveEightBytesAreRefused)
{
  Listener listener;
  const ELF_SYM_LOC loc = MemLoc(0x20000000, 4);
  // Larger than the refused 9 bytes, so the buffer itself gives no reason for the refusal.
  U8 buffer[16] = {};
  EXPECT_EQ(CDeviceDataManager::ReadSymData(&loc, 9, nullptr, buffer), -1);
  EXPECT_EQ(CDeviceDataManager::ReadSymDataAsync(&listener, &loc, 9, nullptr), 1);
  EXPECT_EQ(CDeviceDataManager::ReadSymDataAsync(nullptr, &loc, 4, nullptr), 1);
  EXPECT_TRUE(listener.answers.empty());
}

TEST_F(SymbolData, OnePieceTakesTheSizeAskedForAndListenersTheLocationGiven)
{
  StoreMem(0x20000010, {0x11, 0x22, 0x33, 0x44});
  Listener listener;
  const ELF_SYM_LOC loc = MemLoc(0x20000010, 4);
  U8 buffer[8] = {};
  EXPECT_EQ(CDeviceDataManager::ReadSymData(&loc, 2, nullptr, buffer), 0);
  EXPECT_EQ(buffer[0], 0x11);
  EXPECT_EQ(buffer[1], 0x22);
  // The cache holds 0x33 at this offset, so a zero shows that the read stopped after the two bytes
  // asked for, although the piece is 4 bytes long.
  EXPECT_EQ(buffer[2], 0);
  EXPECT_EQ(CDeviceDataManager::ReadSymDataAsync(&listener, &loc, 2, nullptr), 0);
  ASSERT_EQ(listener.answers.size(), 1u);
  EXPECT_FALSE(listener.answers[0].failed);
  EXPECT_EQ(listener.answers[0].size, 2u);
  EXPECT_EQ(listener.answers[0].data, (std::vector<U8>{0x11, 0x22}));
  // The caller's location, piece size 4 and all.
  EXPECT_EQ(std::memcmp(&listener.answers[0].location, &loc, sizeof loc), 0);
}

TEST_F(SymbolData, ConstantsAreAnsweredFromTheirValue)
{
  ELF_SYM_LOC loc{};
  loc.count = 1;
  loc.pieces[0].kind = ELF_LOC_CONST;
  // The answer takes the low bytes first: 4 bytes of 0x0102030405060708 give 08 07 06 05. The
  // piece size stays 0 here, so the length comes from the request.
  loc.pieces[0].value = 0x0102030405060708ull;
  // A constant needs nothing from the target, so it must be answered even while the target counts
  // as running.
  SetHalted(false);
  Listener listener;
  EXPECT_EQ(CDeviceDataManager::ReadSymDataAsync(&listener, &loc, 4, nullptr), 0);
  ASSERT_EQ(listener.answers.size(), 1u);
  EXPECT_EQ(listener.answers[0].data, (std::vector<U8>{8, 7, 6, 5}));
}

TEST_F(SymbolData, AFailedReadIsReportedAsFailed)
{
  // Bytes whose read failed: the caches say so, and so does the answer.
  DataCache_InvalidateRange(DataCache_GetOrAddZone(nullptr), 0x20000020, 4, 1);
  Listener listener;
  const ELF_SYM_LOC loc = MemLoc(0x20000020, 4);
  U8 buffer[8] = {0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(CDeviceDataManager::ReadSymData(&loc, 4, nullptr, buffer), 1);
  // The result 0 means the request is settled, not that the value was read: the failure reaches
  // the listener through its own callback.
  EXPECT_EQ(CDeviceDataManager::ReadSymDataAsync(&listener, &loc, 4, nullptr), 0);
  ASSERT_EQ(listener.answers.size(), 1u);
  EXPECT_TRUE(listener.answers[0].failed);
  // Starts as 0xFF so that the zero checked below proves the call overwrote the byte even though
  // it reports a failure.
  U8 out[8] = {0xFF};
  EXPECT_EQ(CDeviceDataManager::ReadSymDataCached(&loc, 4, nullptr, out, nullptr), 1u);
  EXPECT_EQ(out[0], 0) << "no stale bytes";
}

// The same register gets a different value in each source, so the value read back tells which one
// answered: 0xAABBCCDD from the register cache, 0x12345678 once the task context is shown.
TEST_F(SymbolData, RegistersComeFromTheRegisterCacheOrTheTaskContext)
{
  ASSERT_EQ(RegCache_Store(5, 0xAABBCCDD, 0), 0);
  Core::SetRegValue(0, 0, 5, 0x12345678, 0);
  const ELF_SYM_LOC loc = RegLoc(5, 4);
  U8 buffer[8] = {};
  EXPECT_EQ(CDeviceDataManager::ReadSymData(&loc, 4, nullptr, buffer), 0);
  U32 value = 0;
  std::memcpy(&value, buffer, 4);
  EXPECT_EQ(value, 0xAABBCCDDu);
  CDeviceDataManager::SetTaskContextShown(true);
  EXPECT_EQ(CDeviceDataManager::ReadSymData(&loc, 4, nullptr, buffer), 0);
  std::memcpy(&value, buffer, 4);
  EXPECT_EQ(value, 0x12345678u);
  // A register the task's set does not hold failed.
  const ELF_SYM_LOC beyond = RegLoc(kRegs + 3, 4);
  // Register 19 lies past the 16 in the set. It must give 1, failed, and not 3, which would have a
  // caller wait for a read.
  EXPECT_EQ(CDeviceDataManager::ReadSymDataCached(&beyond, 4, nullptr, buffer, nullptr), 1u);
}

// The result is 0 as for an answered request, yet no callback comes. A caller can't take 0 alone
// as proof that its listener was called.
TEST_F(SymbolData, ARegisterWhileRunningIsLeftToTheCaller)
{
  SetHalted(false);
  Listener listener;
  const ELF_SYM_LOC loc = RegLoc(3, 4);
  EXPECT_EQ(CDeviceDataManager::ReadSymDataAsync(&listener, &loc, 4, nullptr), 0);
  EXPECT_TRUE(listener.answers.empty());
}

TEST_F(SymbolData, TwoPiecesJoinInOrder)
{
  StoreMem(0x20000040, {0xA1, 0xA2});
  // The register contributes its two low bytes, lowest first: 0xB2B1 becomes B1 B2, followed by A1
  // A2 from memory.
  ASSERT_EQ(RegCache_Store(2, 0xB2B1, 0), 0);
  ELF_SYM_LOC loc{};
  loc.count = 2;
  loc.pieces[0].kind = ELF_LOC_REG;
  loc.pieces[0].reg = 2;
  loc.pieces[0].size = 2;
  loc.pieces[1].kind = ELF_LOC_MEM;
  loc.pieces[1].address = 0x20000040;
  loc.pieces[1].size = 2;
  U8 buffer[8] = {};
  EXPECT_EQ(CDeviceDataManager::ReadSymDataCached(&loc, 4, nullptr, buffer, nullptr), 0u);
  EXPECT_EQ(std::vector<U8>(buffer, buffer + 4), (std::vector<U8>{0xB1, 0xB2, 0xA1, 0xA2}));
  // The memory piece has to be copied to the front before its address is changed, otherwise both
  // pieces would point to 0x20000050.
  loc.pieces[0] = loc.pieces[1];
  loc.pieces[1].address = 0x20000050;
  StoreMem(0x20000050, {0xC1, 0xC2});
  EXPECT_EQ(CDeviceDataManager::ReadSymDataCached(&loc, 4, nullptr, buffer, nullptr), 0u);
  EXPECT_EQ(std::vector<U8>(buffer, buffer + 4), (std::vector<U8>{0xA1, 0xA2, 0xC1, 0xC2}));
  // A piece not read yet: nothing answered, the state says so.
  loc.pieces[1].address = 0x20000060;
  // The first piece is still cached, but one missing piece is enough to make the whole value 3.
  EXPECT_EQ(CDeviceDataManager::ReadSymDataCached(&loc, 4, nullptr, buffer, nullptr), 3u);
}

}  // namespace
