// The device data manager on the simulated target, with the call log: a
// warm refresh of a memory range and of the register list makes no probe
// call; a word at an unmapped address is answered and cached as failed, a
// register the plug-in cannot read as failed.
#include "tests/device/CallLog.h"
#include "tests/device/DemoTarget.h"
#include "tests/device/TargetSession.h"

#include "device/CoreModule.h"
#include "device/CoreRegisters.h"
#include "device/DataCache.h"
#include "device/DeviceDataManager.h"
#include "device/RegCache.h"
#include "probe/include/Kestrel.h"
#include "tests/support/Firmware.h"

#include <vector>

using namespace device_test;

namespace {

// Runs the device data manager against a started target session and checks two things: what a
// listener hears, and which calls reach the probe and the plug-in. The fixture opens the session
// and hands the manager a list of plug-in register indices. A request returns 2 when its answer
// will come later through the listener, and 0 when the cache has answered before the call returns.
// DeliverUntil brings in the late answers, which the listener keeps as text for comparison. The
// fake register functions share the globals declared above them.
constexpr U32 kRam = 0x20000000;
constexpr U32 kRamEnd = 0x20400000;  // nothing mapped from here on
constexpr U32 kRegisters = 16;

// Keeps each answer as one string, so that address, count, data and states are compared together.
// A memory entry reads "address+count data states", with every part but the count in hex.
class Reader : public CDeviceEventListener {
public:
  void OnDeviceReadMemDone(U32 address, U32 count, const char*, U8* data, U8* states) override
  {
    mem.append(QString("%1+%2 %3 %4")
                   .arg(address, 0, 16)
                   .arg(count)
                   .arg(QString(QByteArray(reinterpret_cast<char*>(data), int(count)).toHex()))
                   .arg(QString(QByteArray(reinterpret_cast<char*>(states), int(count)).toHex())));
  }
  void OnDeviceReadRegDone(U32 index, U64) override { regs.append(QString("done %1").arg(index)); }
  void OnDeviceReadRegFailed(U32 index) override { regs.append(QString("failed %1").arg(index)); }
  void OnDeviceReadRegsDone(U32 count, U32*, U64*, U8* states) override
  {
    // Only the count and the states are kept: two hex digits a register, so 16 valid ones give "16
    // " and 32 zeros.
    regs.append(QString("%1 %2").arg(count).arg(QString(QByteArray(reinterpret_cast<char*>(states), int(count)).toHex())));
  }
  QStringList mem;
  QStringList regs;
};

class DataManagerOnTarget : public TargetTest {
protected:
  void SetUp() override
  {
    TargetTest::SetUp();
    TARSUS_REQUIRE_FIRMWARE();
    ASSERT_NO_FATAL_FAILURE(Start(kFirmware, kDevice, KESTREL_CORE_CORTEX_M4));
    std::vector<U32> list;
    const CORE_PLUGIN_API* api = Core::GetPluginApi();
    // The manager's list holds plug-in indices, so each Kestrel register number is translated
    // first. The function table is fetched after Start.
    for (U32 r = 0; r < kRegisters; ++r)
      list.push_back(api->GetKestrelRegIndex(r));
    CDeviceDataManager::SetRegisterList(list.data(), kRegisters);
  }
  void TearDown() override
  {
    // The list is set through a static call and does not belong to the fixture, so it is emptied
    // before the session ends.
    CDeviceDataManager::SetRegisterList(nullptr, 0);
    TargetTest::TearDown();
  }
  Reader reader;
};

TEST_F(DataManagerOnTarget, AWarmRefreshMakesNoProbeCall)
{
  ProbeCallLog probeLog;
  PluginCallLog pluginLog;
  ASSERT_EQ(CDeviceDataManager::ReadMemAsync(&reader, kRam, 4096, nullptr, 0, -1, 0), 2);
  ASSERT_EQ(CDeviceDataManager::ReadRegCached(&reader, kRegisters), 2);
  ASSERT_TRUE(DeliverUntil([&] { return reader.mem.size() == 1 && reader.regs.size() == 1; }));
  EXPECT_FALSE(TakeCalls().isEmpty()) << "the first refresh reads";
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(CDeviceDataManager::ReadMemAsync(&reader, kRam, 4096, nullptr, 0, -1, 0), 0);
    EXPECT_EQ(CDeviceDataManager::ReadRegCached(&reader, kRegisters), 0);
  }
  EXPECT_EQ(reader.mem.size(), 4);
  EXPECT_EQ(reader.regs.size(), 4);
  EXPECT_EQ(TakeCalls(), QStringList());
  EXPECT_EQ(reader.regs[0], QString("16 ") + QString(16 * 2, '0')) << "every register valid";
  std::vector<U8> bytes(4096);
  std::vector<U8> states(4096);
  // Reads the same range directly on the device thread, to have bytes that did not pass through
  // the manager.
  OnDeviceThread([&] { device->ReadMem(kRam, 4096, 0, -1, 0, nullptr, bytes.data(), states.data()); });
  DeliverAll();
  EXPECT_EQ(reader.mem[0].section(' ', 1, 1), QString(QByteArray(reinterpret_cast<char*>(bytes.data()), 4096).toHex()));
  // Drops the calls of the direct read, which would otherwise satisfy the ReadMem check after the
  // halt.
  TakeCalls();
  // A halt empties the caches: the next refresh reads again.
  CDeviceDataManager::Instance()->OnDeviceHaltDone(Pc(), HALT_REASON_HALTED);
  EXPECT_EQ(CDeviceDataManager::ReadMemAsync(&reader, kRam, 4096, nullptr, 0, -1, 0), 2);
  ASSERT_TRUE(DeliverUntil([&] { return reader.mem.size() == 5; }));
  EXPECT_FALSE(CallsOf(TakeCalls(), "ReadMem").isEmpty());
}

TEST_F(DataManagerOnTarget, AWordAtAnUnmappedAddressIsAFailure)
{
  ASSERT_EQ(CDeviceDataManager::ReadMemAsync(&reader, kRamEnd, 4, nullptr, 0, -1, 0), 2);
  ASSERT_TRUE(DeliverUntil([&] { return !reader.mem.isEmpty(); }));
  EXPECT_EQ(reader.mem, QStringList{"20400000+4 00000000 01010101"});
  EXPECT_EQ(DataCache_LoadByName(nullptr, kRamEnd, 4, nullptr, nullptr), 1u) << "cached as failed, not as valid zeros";
  // The return value is 0 although the bytes failed: a memory failure shows in the state bytes,
  // not in the result.
  EXPECT_EQ(CDeviceDataManager::ReadMemAsync(&reader, kRamEnd, 4, nullptr, 0, -1, 0), 0);
  EXPECT_EQ(reader.mem.size(), 2);
  EXPECT_EQ(reader.mem[1], reader.mem[0]);
}

// The replacements are plain function pointers and cannot capture, so the register to fail and the
// real functions are kept in globals.
int g_unreadable = -1;
CORE_ReadRegFunc g_readReg = nullptr;
CORE_ReadRegsFunc g_readRegs = nullptr;

int FailingReadReg(U32 index, U32 size, U64* value)
{
  if (static_cast<int>(index) == g_unreadable)
    return -1;
  return g_readReg(index, size, value);
}

// Forwards the whole list first and then overwrites the status of the one register. The result
// stays that of the real call, so the failure can be seen only in the status array.
int FailingReadRegs(U32 count, const U32* indices, U32 byteSize, U64* values, U8* status)
{
  const int result = g_readRegs(count, indices, byteSize, values, status);
  for (U32 i = 0; i < count; ++i) {
    if (static_cast<int>(indices[i]) == g_unreadable)
      status[i] = 1;
  }
  return result;
}

TEST_F(DataManagerOnTarget, ARegisterThatCannotBeReadIsAFailure)
{
  const U32 r1 = Core::GetPluginApi()->GetKestrelRegIndex(1);
  g_unreadable = static_cast<int>(r1);
  PluginCallLog log;
  // The real functions are saved before the replacements go in, because the replacements call
  // through these pointers.
  g_readReg = PluginCallLog::Forward().ReadReg;
  g_readRegs = PluginCallLog::Forward().ReadRegs;
  PluginCallLog::Replace(&CORE_PLUGIN_API::ReadReg, CORE_ReadRegFunc(FailingReadReg));
  PluginCallLog::Replace(&CORE_PLUGIN_API::ReadRegs, CORE_ReadRegsFunc(FailingReadRegs));
  U64 value = 0;
  EXPECT_EQ(CDeviceDataManager::ReadReg(&reader, r1, &value), 1);
  EXPECT_EQ(reader.regs, QStringList{QString("failed %1").arg(r1)}) << "not its stored 0";
  reader.regs.clear();
  // Empties the register cache. Otherwise the failure just cached would answer the next request,
  // and no read would be scheduled.
  CDeviceDataManager::Instance()->OnDeviceHaltDone(Pc(), HALT_REASON_HALTED);
  CDeviceDataManager::SetRegisterList(&r1, 1);
  EXPECT_EQ(CDeviceDataManager::ReadRegCached(&reader, 1), 2);
  ASSERT_TRUE(DeliverUntil([&] { return !reader.regs.isEmpty(); }));
  EXPECT_EQ(reader.regs, QStringList{QString("failed %1").arg(r1)});
  // The real functions go back while the log object still exists.
  PluginCallLog::Replace(&CORE_PLUGIN_API::ReadReg, g_readReg);
  PluginCallLog::Replace(&CORE_PLUGIN_API::ReadRegs, g_readRegs);
  g_unreadable = -1;
}

}  // namespace
