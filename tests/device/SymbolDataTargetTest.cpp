// Symbol values by data location through the data manager on the simulated
// target, with the call log: which probe and plug-in calls each read and
// write makes, sizes refused before any call, a one-piece location read at
// the size asked for, a warm cache answering without a call, a register
// while the target runs, a value the caches lack answered when its read
// jobs complete, and a value split between a register and memory written as
// one register write and one download write, whose completions empty the
// caches.
#include "tests/device/CallLog.h"
#include "tests/device/DemoTarget.h"
#include "tests/device/TargetSession.h"

#include "device/DataCache.h"
#include "device/DeviceDataManager.h"
#include "device/RegCache.h"
#include "probe/include/Kestrel.h"
#include "probe/include/KestrelRegisters.h"
#include "symbols/elf/ElfLocation.h"
#include "tests/support/Firmware.h"

#include <QRegularExpression>

#include <cstring>
#include <vector>

using namespace device_test;

namespace {

constexpr U32 kCoreR4 = 4;  // the core's (DWARF) register number of r4

class Answers : public CDeviceEventListener {
public:
  void OnDeviceReadLocDone(const ELF_SYM_LOC&, U32 size, const char*, U8* data) override
  {
    QStringList bytes;
    for (U32 i = 0; i < size; ++i)
      bytes.append(QString("%1").arg(data[i], 2, 16, QChar('0')));
    texts.append("Done(" + bytes.join(" ") + ")");
  }
  void OnDeviceReadLocFailed(const ELF_SYM_LOC&, U32, const char*) override { texts.append("Failed"); }
  QStringList texts;
};

struct Piece {
  U32 kind;
  U32 where;  // address or register
  U32 size;
};

ELF_SYM_LOC Location(std::initializer_list<Piece> pieces)
{
  ELF_SYM_LOC loc{};
  for (const Piece& p : pieces) {
    ELF_LOC_PIECE& piece = loc.pieces[loc.count++];
    piece.kind = p.kind;
    piece.size = p.size;
    (p.kind == ELF_LOC_REG ? piece.reg : piece.address) = p.where;
  }
  return loc;
}

class SymbolDataOnTarget : public TargetTest {
protected:
  void SetUp() override
  {
    TargetTest::SetUp();
    TARSUS_REQUIRE_FIRMWARE();
    ASSERT_NO_FATAL_FAILURE(Start(kFirmware, kDevice, KESTREL_CORE_CORTEX_M4));
    DataCache_Clear();
    RegCache_Invalidate();
    plugin.reset(new PluginCallLog);
  }
  void TearDown() override
  {
    plugin.reset();
    TargetTest::TearDown();
  }
  // The engine's reads and writes of target data among the calls made since
  // the last look (the device thread's polling left out).
  static QStringList DataCalls()
  {
    QStringList result;
    for (const QString& call : TakeCalls()) {
      if (call.startsWith("Read") || call.startsWith("Write") || call.startsWith("Plugin.ReadReg") ||
          call.startsWith("Plugin.WriteReg") || call.contains("Download"))
        result.append(call);
    }
    return result;
  }

  ProbeCallLog log;
  std::unique_ptr<PluginCallLog> plugin;
};

TEST_F(SymbolDataOnTarget, ReadsMakeTheCallsTheCachesLeaveThem)
{
  enum Op { kRead, kReadAsync };
  struct Case {
    const char* what;
    Op op;
    ELF_SYM_LOC loc;
    U32 size;
    int result;
    const char* calls;  // "|"-separated; ADDR the address
    const char* answer;
  };
  const U32 address = Sym("g_tick") & ~7u;
  // The rows run in order on one halted target: a row sees the caches as
  // the rows before it left them.
  const Case cases[] = {
    {"a size of 9", kRead, Location({{ELF_LOC_MEM, address, 4}}), 9, -1, "", ""},
    {"a size of 9, asynchronously", kReadAsync, Location({{ELF_LOC_MEM, address, 4}}), 9, 1, "", ""},
    {"one piece read at the size asked for", kRead, Location({{ELF_LOC_MEM, address, 4}}), 2, 0,
     "ReadMemU16(ADDR,1,*,*)=1", ""},
    {"the same two bytes from the cache", kRead, Location({{ELF_LOC_MEM, address, 4}}), 2, 0, "", ""},
    {"and to a listener at once", kReadAsync, Location({{ELF_LOC_MEM, address, 2}}), 2, 0, "", "Done(BYTES)"},
    {"a register", kRead, Location({{ELF_LOC_REG, kCoreR4, 4}}), 4, 0, "Plugin.ReadReg(4,8,*)=0", ""},
    {"the register from the cache", kReadAsync, Location({{ELF_LOC_REG, kCoreR4, 4}}), 4, 0, "", "Done(*)"},
    {"a constant", kReadAsync, Location({{ELF_LOC_CONST, 0, 4}}), 4, 0, "", "Done(00 00 00 00)"},
  };
  ASSERT_EQ(ZEZIDODUZA_WriteU32(address, 0xC0DEB2A1), 0);
  U8 image[2] = {};
  ZEZIDODUZA_ReadMemEx(address, 2, image, 0);
  ASSERT_EQ(image[0], 0xA1);
  const QString imageText = QString("%1 %2").arg(image[0], 2, 16, QChar('0')).arg(image[1], 2, 16, QChar('0'));
  DataCalls();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Answers answers;
    U8 buffer[8] = {};
    const int result = c.op == kRead ? CDeviceDataManager::ReadSymData(&c.loc, c.size, nullptr, buffer)
                                     : CDeviceDataManager::ReadSymDataAsync(&answers, &c.loc, c.size, nullptr);
    EXPECT_EQ(result, c.result);
    const QStringList calls = QString(c.calls).replace("ADDR", Hex(address)).split("|", Qt::SkipEmptyParts);
    EXPECT_EQ(DataCalls(), calls);
    QStringList texts = answers.texts;
    if (QString(c.answer) == "Done(*)" && !texts.isEmpty() && texts[0].startsWith("Done("))
      texts[0] = "Done(*)";
    EXPECT_EQ(texts, QString(c.answer).replace("BYTES", imageText).split("|", Qt::SkipEmptyParts));
    if (c.op == kRead && c.result == 0 && c.loc.pieces[0].kind == ELF_LOC_MEM) {
      EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buffer), 3), QByteArray(reinterpret_cast<char*>(image), 2) + '\0');
    }
  }
}

TEST_F(SymbolDataOnTarget, AValueTheCachesLackIsAnsweredWhenItsReadsComplete)
{
  struct Case {
    const char* what;
    ELF_SYM_LOC loc;
    U32 size;
    const char* calls;   // ADDR the address
    const char* answer;  // the first time; the second request is answered from the caches
  };
  const U32 address = Sym("g_tick") & ~7u;
  ASSERT_EQ(ZEZIDODUZA_WriteU32(address, 0xC0DEB2A1), 0);
  ASSERT_EQ(ZEZIDODUZA_WriteU32(address + 4, 0x44332211), 0);
  const Case cases[] = {
    {"memory", Location({{ELF_LOC_MEM, address, 4}}), 4, "ReadMemU32(ADDR,1,*,*)=1", "Done(a1 b2 de c0)"},
    {"a register and memory", Location({{ELF_LOC_REG, kCoreR4, 2}, {ELF_LOC_MEM, address + 4, 2}}), 4,
     "Plugin.ReadRegs(1,*,8,*,*)=0|ReadMemU16(ADDR+4,1,*,*)=1", "Done(* * 11 22)"},
    {"unmapped memory", Location({{ELF_LOC_MEM, 0x30000000, 4}}), 4, "ReadMemU32(0x30000000,1,*,*)=0", "Failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DataCache_Clear();
    RegCache_Invalidate();
    DataCalls();
    Answers answers;
    ASSERT_EQ(CDeviceDataManager::ReadSymDataAsync(&answers, &c.loc, c.size, nullptr), 2);
    EXPECT_TRUE(answers.texts.isEmpty()) << "answered once the reads complete";
    DeliverUntil([&] { return !answers.texts.isEmpty(); });
    DeliverAll();
    // A register's bytes are whatever r4 holds: "*".
    QStringList texts = answers.texts;
    if (!texts.isEmpty() && QString(c.answer).startsWith("Done(* *"))
      texts[0].replace(QRegularExpression("^Done\\(.. .."), "Done(* *");
    EXPECT_EQ(texts, QStringList{c.answer});
    QStringList calls = DataCalls();
    calls.sort();
    QStringList wanted = QString(c.calls)
                           .replace("ADDR+4", Hex(address + 4))
                           .replace("ADDR", Hex(address))
                           .split("|", Qt::SkipEmptyParts);
    wanted.sort();
    EXPECT_EQ(calls, wanted);
    // Warm: answered at once, no call.
    Answers again;
    EXPECT_EQ(CDeviceDataManager::ReadSymDataAsync(&again, &c.loc, c.size, nullptr), 0);
    EXPECT_EQ(again.texts, answers.texts);
    EXPECT_EQ(DataCalls(), QStringList{});
  }
}

TEST_F(SymbolDataOnTarget, ARegisterWhileTheTargetRunsIsReadDirectlyOrLeftAlone)
{
  ASSERT_EQ(device->ContinueAsync(GO_USER), 0u);
  DeliverUntil([&] { return events.Count("ResumeDone(") > 0; });
  ASSERT_FALSE(device->Halted.load());
  DataCalls();
  const ELF_SYM_LOC loc = Location({{ELF_LOC_REG, kCoreR4, 4}});
  Answers answers;
  EXPECT_EQ(CDeviceDataManager::ReadSymDataAsync(&answers, &loc, 4, nullptr), 0);
  EXPECT_TRUE(answers.texts.isEmpty());
  EXPECT_EQ(DataCalls(), QStringList{});
  // The direct read finds no halted target to read a register of: it fails
  // and the register counts as failed, so that waiting readers get an answer.
  U8 buffer[8] = {};
  EXPECT_EQ(CDeviceDataManager::ReadSymData(&loc, 4, nullptr, buffer), 1);
  U64* values = nullptr;
  U8* states = nullptr;
  const U32 index = KREG_R4;
  RegCache_Read(1, &index, &values, &states);
  ASSERT_NE(states, nullptr);
  EXPECT_EQ(states[0], 1);
}

TEST_F(SymbolDataOnTarget, WritesEachPieceAsItsOwnJob)
{
  const U32 address = Sym("g_tick") & ~7u;
  const U8 data[4] = {0x11, 0x22, 0x33, 0x44};
  struct Case {
    const char* what;
    ELF_SYM_LOC loc;
    U32 size;
    int result;
    const char* calls;  // ADDR the address, STATE the execution state read after a register write
  };
  const Case cases[] = {
    {"a size of 9", Location({{ELF_LOC_MEM, address, 4}}), 9, -1, ""},
    {"a register and memory", Location({{ELF_LOC_REG, kCoreR4, 2}, {ELF_LOC_MEM, address, 2}}), 4, 0,
     "Plugin.WriteReg(4,8,*)=0|STATE|BeginDownload(0)=0|WriteU16(ADDR,0x4433)=0|EndDownload()=0"},
    {"one piece written at the size asked for", Location({{ELF_LOC_MEM, address, 4}}), 2, 0,
     "BeginDownload(0)=0|WriteU16(ADDR,0x2211)=0|EndDownload()=0"},
    {"pieces that need more bytes than given", Location({{ELF_LOC_REG, kCoreR4, 4}, {ELF_LOC_MEM, address, 4}}), 6,
     -1, "Plugin.WriteReg(4,8,*)=0|STATE"},
    {"pieces that leave bytes unused", Location({{ELF_LOC_REG, kCoreR4, 2}, {ELF_LOC_MEM, address, 2}}), 6, -1,
     "Plugin.WriteReg(4,8,*)=0|STATE|BeginDownload(0)=0|WriteU16(ADDR,0x4433)=0|EndDownload()=0"},
    {"a constant", Location({{ELF_LOC_CONST, 0, 4}}), 4, -1, ""},
    {"no pieces", Location({}), 4, -1, ""},
    {"a register without a value", Location({{ELF_LOC_REG, ELF_REG_UNDEFINED, 4}}), 4, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DataCalls();
    events.Clear();
    EXPECT_EQ(CDeviceDataManager::WriteSymDataAsync(&c.loc, c.size, nullptr, data), c.result);
    const QStringList expected = QString(c.calls)
                                   .replace("ADDR", Hex(address))
                                   .replace("STATE", "Plugin.ReadReg(13,8,*)=0|Plugin.ReadReg(15,8,*)=0")
                                   .split("|", Qt::SkipEmptyParts);
    const int writes = CallsOf(expected, "Plugin.WriteReg(").size() + CallsOf(expected, "Write").size();
    DeliverUntil([&] { return events.Count("WriteRegDone(") + events.Count("WriteMemDone(") >= writes; });
    DeliverAll();
    EXPECT_EQ(DataCalls(), expected);
    EXPECT_EQ(events.Count("WriteAccess("), writes) << "each write's completion reports a write access";
  }
}

TEST_F(SymbolDataOnTarget, AWrittenValueEmptiesTheCachesAndReadsBack)
{
  const U32 address = Sym("g_tick") & ~7u;
  const ELF_SYM_LOC loc = Location({{ELF_LOC_REG, kCoreR4, 2}, {ELF_LOC_MEM, address, 2}});
  U8 before[4] = {};
  ASSERT_EQ(CDeviceDataManager::ReadSymData(&loc, 4, nullptr, before), 0);
  ASSERT_EQ(CDeviceDataManager::ReadSymDataCached(&loc, 4, nullptr, nullptr, nullptr), 0u);
  const U8 data[4] = {0xA1, 0xB2, 0xC3, 0xD4};
  ASSERT_EQ(CDeviceDataManager::WriteSymDataAsync(&loc, 4, nullptr, data), 0);
  EXPECT_EQ(CDeviceDataManager::ReadSymDataCached(&loc, 4, nullptr, nullptr, nullptr), 0u)
    << "the write itself leaves the caches alone";
  DeliverUntil([&] { return events.Count("WriteRegDone(") + events.Count("WriteMemDone(") >= 2; });
  DeliverAll();
  EXPECT_EQ(CDeviceDataManager::ReadSymDataCached(&loc, 4, nullptr, nullptr, nullptr), 3u)
    << "the completions emptied both caches";
  U8 back[4] = {};
  ASSERT_EQ(CDeviceDataManager::ReadSymData(&loc, 4, nullptr, back), 0);
  EXPECT_EQ(QByteArray(reinterpret_cast<char*>(back), 4), QByteArray(reinterpret_cast<const char*>(data), 4));
}

}  // namespace
