// The device data manager on an engine that believes it is connected and
// halted, its read jobs answered by the test on the device thread: which
// reads a request schedules (alignment, runs, duplicates), answers from the
// caches, the register wait, the invalidation at resume and halt, cancelled
// and abandoned requests, failed values and registers, the running zone.
#include "core/PrefValues.h"
#include "device/CoreModule.h"
#include "device/CoreRegisters.h"
#include "device/DataCache.h"
#include "device/DeviceDataManager.h"
#include "device/DeviceJob.h"
#include "device/RegCache.h"
#include "tests/device/DeviceTestSupport.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

using namespace device_test;

namespace {

// Checks the manager's bookkeeping without a target. A job hook, run on the device thread, fills
// in bytes and registers from a fixed pattern and records each read, while the listener records
// each answer as text. A test then compares both lists: what was read and what was heard. Halts,
// resumes and disconnections are simulated by calling the manager's handlers directly, and a halt
// also serves to empty the caches between steps. Setting the hold flag stalls the device thread
// inside a job, which lets a test act while a read is outstanding.
constexpr U32 kRegs = 32;
constexpr U32 kCoreRegs = 20;
constexpr U32 kBase = 0x20001000;
constexpr U32 kUnmapped = 0x40000000;  // reads from here on fail
constexpr U32 kBadRegister = 5;        // its reads fail

// Neighbouring addresses differ by 7, so data shifted by a byte does not match. For example
// 0x20001000 gives 0x03 and 0x20001001 gives 0x0a.
U8 TargetByte(U32 address)
{
  return static_cast<U8>(address * 7 + 3);
}

// The value is never 0 for the indices used, so a zero-filled slot cannot pass for a register that
// was read.
U64 TargetReg(U32 index)
{
  return 0x1000 + index;
}

QString Hex(U64 value)
{
  return QString("0x%1").arg(value, 0, 16);
}

// What listeners hear from the manager.
class DataListener : public CDeviceEventListener {
public:
  void OnDeviceReadMemDone(U32 address, U32 count, const char* zone, U8* data, U8* states) override
  {
    calls.append(QString("MemDone(%1,%2,%3,%4,%5)")
                     .arg(Hex(address))
                     .arg(count)
                     .arg(zone ? zone : "")
                     .arg(QString(QByteArray(reinterpret_cast<char*>(data), int(count)).toHex()))
                     .arg(QString(QByteArray(reinterpret_cast<char*>(states), int(count)).toHex())));
  }
  void OnDeviceReadRegDone(U32 index, U64 value) override
  {
    calls.append(QString("RegDone(%1,%2)").arg(index).arg(Hex(value)));
  }
  void OnDeviceReadRegFailed(U32 index) override { calls.append(QString("RegFailed(%1)").arg(index)); }
  void OnDeviceReadRegsDone(U32 count, U32* indices, U64* values, U8* states) override
  {
    QStringList regs;
    for (U32 i = 0; i < count; ++i)
      regs.append(QString("%1=%2/%3").arg(indices[i]).arg(Hex(values[i])).arg(states[i]));
    calls.append(QString("RegsDone(%1)").arg(regs.join(' ')));
  }
  void OnDeviceReadCPRegDone(const char* name, U64 value) override
  {
    calls.append(QString("CPRegDone(%1,%2)").arg(name).arg(Hex(value)));
  }
  QStringList calls;
};

// The memory answer a listener should hear for the range of the pattern.
QString MemDone(U32 address, U32 count, const char* zone = "")
{
  QByteArray data;
  QByteArray states;
  // Bytes from kUnmapped on are expected as 0 with state 1, the same rule by which the job hook
  // answers.
  for (U32 a = address; a < address + count; ++a) {
    data.append(a >= kUnmapped ? '\0' : static_cast<char>(TargetByte(a)));
    states.append(a >= kUnmapped ? '\1' : '\0');
  }
  return QString("MemDone(%1,%2,%3,%4,%5)")
      .arg(Hex(address))
      .arg(count)
      .arg(zone)
      .arg(QString(data.toHex()))
      .arg(QString(states.toHex()));
}

// Makes Kestrel register numbers and plug-in indices the same, so the tests use one number for
// both.
U32 Identity(U32 reg)
{
  return reg;
}

const char* g_runningZone = nullptr;
// Atomic because the device thread asks for it through the probe's IsHalted while the test thread
// changes it.
std::atomic<bool> g_probeHalted{true};

// Supplies a text for the running zone only. For another id, or while no zone is set, it returns
// false and leaves the text untouched.
bool ReadRunningZone(int id, QString* text)
{
  if (id != VAR_MEM_ZONE_RUNNING || !g_runningZone)
    return false;
  *text = QString::fromLatin1(g_runningZone);
  return true;
}

// Joins the two sides of a test. The device thread enters through the job hook, stalls there if
// told to, and appends to the list of reads under the lock. The test thread makes requests,
// delivers completions and takes the recorded reads. The manager is a single instance that
// outlives the fixture, so setup and teardown must bring it back to a known state.
class DataManager : public DeviceTest {
protected:
  struct Read {
    U32 type;
    U32 address;  // the register index for register reads
    // For a register list this is the length of the whole list, repeated in the entry of each of
    // its registers.
    U32 count;
    // A coprocessor register read stores the register's name here.
    QString zone;
  };

  void SetUp() override
  {
    DeviceTest::SetUp();
    // Static because the engine is given its address. Every function but GetKestrelRegIndex is
    // null, so a test must not take a path that calls another one.
    static CORE_PLUGIN_API api = [] {
      CORE_PLUGIN_API a{};
      a.GetKestrelRegIndex = Identity;
      return a;
    }();
    Core::SetPluginApi(&api);
    CORE_STATIC_INFO info{};
    info.regCount = kCoreRegs;
    info.instAlignment = 2;
    info.spIndex = 13;
    info.pcIndex = 15;
    Core::SetStaticInfo(info);
    ASSERT_EQ(Core::AllocRegArrays(), 0);
    ASSERT_EQ(RegCache_Init(kRegs), 0);
    // The probe reports the target as the test says, so that the device
    // thread finds no halt or resume to handle.
    g_probeHalted.store(true);
    // A copy of the library's calls with only IsHalted replaced. The engine gets a pointer to this
    // member, so teardown has to withdraw it before the fixture is destroyed.
    probe = LibraryProbeCalls();
    probe.IsHalted = [] { return g_probeHalted.load() ? 1 : 0; };
    SetProbeCalls(&probe);
    device->Connected.store(true);
    device->HaltDetected.store(true);
    device->Halted.store(true);
    // Starts the test with empty caches, whatever the previous test left in the shared manager.
    manager->OnDeviceHaltDone(0, HALT_REASON_HALTED);
    device->SetJobRunHook([this](DEVICE_JOB* job, I64* result) { return Answer(job, result); });
  }
  void TearDown() override
  {
    // Comes first: a test that stopped at a failed assertion may still hold the device thread,
    // which would then sleep in the hook for good.
    hold.store(false);
    // The hook captures the fixture, so it must be gone before the fixture is.
    device->SetJobRunHook(nullptr);
    DeliverAll();
    // A disconnection also drops uncached requests, which a halt would keep for the next test.
    manager->OnDeviceDisconnectDone();
    device->Connected.store(false);
    SetProbeCalls(nullptr);
    SetPrefTextReader(nullptr);
    g_runningZone = nullptr;
    RegCache_Free();
    Core::FreeRegArrays();
    Core::SetPluginApi(nullptr);
    DeviceTest::TearDown();
  }

  // The device thread's side: the pattern's bytes and registers.
  bool Answer(DEVICE_JOB* job, I64* result)
  {
    // Only jobs of the chosen type stall. The counter is raised before the wait, so a test can
    // tell that the job has started and is no longer just queued.
    if (hold.load() && job->Type == heldType) {
      ++holding;
      while (hold.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The first argument depends on the job: an address for memory, an index for a single
    // register, the number of entries for a register list.
    const U32 a0 = static_cast<U32>(job->Arg0);
    switch (job->Type) {
    case JT_READ_MEM: {
      const U32 count = static_cast<U32>(job->Arg1);
      U8* data = JobParam<U8>(job, 0);
      U8* states = JobParam<U8>(job, 1);
      for (U32 i = 0; i < count; ++i) {
        // Decided for each byte, so a range that crosses kUnmapped would come back partly valid.
        const bool bad = a0 + i >= kUnmapped;
        data[i] = bad ? 0 : TargetByte(a0 + i);
        states[i] = bad ? 1 : 0;
      }
      // The result set below is the full count even when every byte failed. The failure is told by
      // the state bytes alone.
      Record({JT_READ_MEM, a0, count, JobText(job, 2)});
      *result = count;
      return true;
    }
    case JT_READ_REG:
      Record({JT_READ_REG, a0, 1, {}});
      // The value is filled in for the bad register too, so only the result marks it as failed.
      job->Res0 = static_cast<I64>(TargetReg(a0));
      *result = a0 == kBadRegister ? -1 : 0;
      return true;
    case JT_READ_REGS: {
      const U32* indices = JobParam<U32>(job, 0);
      // One entry is recorded for each register, so a list of eight counts as eight reads.
      for (U32 i = 0; i < a0; ++i) {
        JobParam<U64>(job, 1)[i] = TargetReg(indices[i]);
        JobParam<U8>(job, 2)[i] = indices[i] == kBadRegister ? 1 : 0;
        Record({JT_READ_REGS, indices[i], a0, {}});
      }
      *result = 0;
      return true;
    }
    case JT_READ_CP_REG:
      Record({JT_READ_CP_REG, 0, 1, JobText(job, 0)});
      job->Res0 = 0xC0FFEE;
      *result = 0;
      return true;
    default:
      return false;
    }
  }
  void Record(const Read& read)
  {
    std::lock_guard<std::mutex> guard(readLock);
    reads.push_back(read);
  }
  // "address+count" of the memory reads made since the last call, in order.
  // Waits for the device thread to have run that many memory reads: a
  // released job may still be on its way when the events are delivered.
  void WaitForMemReads(int count)
  {
    // Counts only reads not yet taken, so a test that has taken none since its first request must
    // include the earlier ones in the number.
    WaitUntil([&] {
      std::lock_guard<std::mutex> guard(readLock);
      return std::count_if(reads.begin(), reads.end(), [](const Read& r) { return r.type == JT_READ_MEM; }) >= count;
    });
    DeliverAll();
  }
  // Formats the memory reads in the order they ran, with the zone after a space if there is one.
  // Taking them empties the whole list, register reads included.
  QStringList TakeMemReads()
  {
    std::lock_guard<std::mutex> guard(readLock);
    QStringList texts;
    for (const Read& r : reads) {
      if (r.type == JT_READ_MEM)
        texts.append(QString("%1+%2%3").arg(Hex(r.address)).arg(r.count).arg(r.zone.isEmpty() ? "" : " " + r.zone));
    }
    reads.clear();
    return texts;
  }
  size_t TakeReadCount()
  {
    std::lock_guard<std::mutex> guard(readLock);
    const size_t n = reads.size();
    reads.clear();
    return n;
  }
  // The cache's states of a range as hex.
  static QString States(U32 address, U32 count, const char* zone = nullptr)
  {
    QByteArray states(int(count), '\0');
    // The states seen in these tests are 00 for valid, 01 for failed, 02 for requested and 03 for
    // not read.
    DataCache_Read(DataCache_FindZone(zone), address, count, nullptr, reinterpret_cast<U8*>(states.data()));
    return QString(states.toHex());
  }
  static void StoreValid(U32 address, U32 count)
  {
    // Stores the pattern's own bytes, so an answer put together from these and from bytes read
    // later still equals MemDone.
    for (U32 a = address; a < address + count; ++a) {
      const U8 byte = TargetByte(a);
      DataCache_StoreByName(nullptr, a, 1, &byte, nullptr);
    }
  }

  CDeviceDataManager* manager = CDeviceDataManager::Instance();
  ProbeCalls probe;
  DataListener reader;
  std::atomic<bool> hold{false};
  std::atomic<U32> heldType{JT_READ_MEM};
  std::atomic<int> holding{0};
  std::mutex readLock;
  std::vector<Read> reads;
};

TEST_F(DataManager, ARunOfValueSizeIsReadAligned)
{
  struct Case {
    U32 offset;
    U32 count;
    const char* read;  // offset+count of the read
  };
  // In the first three cases the start goes down to a multiple of the count and the end up to an
  // even address. Four bytes at 0x20001003 end at 0x20001007, so the read runs from 0x20001000 to
  // 0x20001008.
  const Case cases[] = {
      {2, 4, "0x20001000+6"},  // 0x1002-0x1006: six bytes from 0x1000
      {1, 2, "0x20001000+4"},  // 0x1001-0x1003: four bytes from 0x1000
      {3, 4, "0x20001000+8"},  // 0x1003-0x1007: eight bytes from 0x1000
      {4, 4, "0x20001004+4"},  // aligned: as asked
      {1, 3, "0x20001001+3"},  // not a value size: as asked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read);
    // Without this the bytes read for one case would answer the next from the cache.
    manager->OnDeviceHaltDone(0, HALT_REASON_HALTED);
    reader.calls.clear();
    TakeReadCount();
    ASSERT_EQ(CDeviceDataManager::ReadMemAsync(&reader, kBase + c.offset, c.count, nullptr, 0, -1, 0), 2);
    ASSERT_TRUE(DeliverUntil([&] { return !reader.calls.isEmpty(); }));
    EXPECT_EQ(TakeMemReads(), QStringList{c.read});
    // The listener hears the range it asked for, not the widened one.
    EXPECT_EQ(reader.calls, QStringList{MemDone(kBase + c.offset, c.count)});
    EXPECT_TRUE(CDeviceDataManager::GetPendingRequests().isEmpty());
  }
}

TEST_F(DataManager, MoreThanFiveRunsAreReadWhole)
{
  // Valid bytes at 2, 6, 10, ... split the range into runs of not-read bytes.
  for (U32 offset = 2; offset < 24; offset += 4)
    StoreValid(kBase + offset, 1);
  // The bytes not read form seven runs: 0-1, 3-5, 7-9, 11-13, 15-17, 19-21 and 23.
  ASSERT_EQ(CDeviceDataManager::ReadMemAsync(&reader, kBase, 24, nullptr, 0, -1, 0), 2);
  ASSERT_TRUE(DeliverUntil([&] { return !reader.calls.isEmpty(); }));
  DeliverAll();
  // The first five runs get reads of their own. In place of the sixth comes one read of all 24
  // bytes, which also covers the seventh.
  EXPECT_EQ(TakeMemReads(), (QStringList{"0x20001000+2", "0x20001003+3", "0x20001007+3", "0x2000100b+3", "0x2000100f+3",
                                         "0x20001000+24"}));
  EXPECT_EQ(reader.calls, QStringList{MemDone(kBase, 24)});
}

TEST_F(DataManager, OnlyTheRunsNotReadAreRequested)
{
  StoreValid(kBase + 4, 4);
  ASSERT_EQ(CDeviceDataManager::ReadMemAsync(&reader, kBase, 12, nullptr, 0, -1, 0), 2);
  ASSERT_TRUE(DeliverUntil([&] { return !reader.calls.isEmpty(); }));
  // Bytes 4 to 7 are valid already, which leaves two runs of four. The listener still gets a
  // single answer for all 12 bytes.
  EXPECT_EQ(TakeMemReads(), (QStringList{"0x20001000+4", "0x20001008+4"}));
  EXPECT_EQ(reader.calls, QStringList{MemDone(kBase, 12)});
}

TEST_F(DataManager, AnEqualRequestIsNeitherAddedNorReadTwice)
{
  ASSERT_EQ(CDeviceDataManager::ReadMemAsync(&reader, kBase, 16, nullptr, 0, -1, 0), 2);
  // The repeated request also returns 2, since its answer is still to come, but it joins the one
  // pending.
  ASSERT_EQ(CDeviceDataManager::ReadMemAsync(&reader, kBase, 16, nullptr, 0, -1, 0), 2);
  EXPECT_EQ(CDeviceDataManager::GetPendingRequests().size(), 1);
  ASSERT_TRUE(DeliverUntil([&] { return !reader.calls.isEmpty(); }));
  // Delivers whatever is left, so that a second answer would show up in the counts below.
  DeliverAll();
  EXPECT_EQ(TakeMemReads(), QStringList{"0x20001000+16"});
  EXPECT_EQ(reader.calls.size(), 1);

  // Now valid: answered before the call returns, nothing read.
  reader.calls.clear();
  EXPECT_EQ(CDeviceDataManager::ReadMemAsync(&reader, kBase + 4, 4, nullptr, 0, -1, 0), 0);
  EXPECT_EQ(reader.calls, QStringList{MemDone(kBase + 4, 4)});
  EXPECT_EQ(CDeviceDataManager::ReadMemAsync(&reader, kBase + 4, 4, nullptr, 0, -1, kReadMemUncached), 2)
      << "the flag reads past the cache";
  ASSERT_TRUE(DeliverUntil([&] { return reader.calls.size() == 2; }));
  EXPECT_EQ(TakeMemReads(), QStringList{"0x20001004+4"});
}

TEST_F(DataManager, AFailedValueIsCachedAsFailedAndAnsweredSo)
{
  for (U32 count : {4u, 6u}) {
    SCOPED_TRACE(count);
    manager->OnDeviceHaltDone(0, HALT_REASON_HALTED);
    reader.calls.clear();
    ASSERT_EQ(CDeviceDataManager::ReadMemAsync(&reader, kUnmapped, count, nullptr, 0, -1, 0), 2);
    ASSERT_TRUE(DeliverUntil([&] { return !reader.calls.isEmpty(); }));
    EXPECT_EQ(reader.calls, QStringList{MemDone(kUnmapped, count)}) << "every status byte 1";
    // State 01 differs from 03, not read, and so the next request is answered from the cache
    // instead of trying the address again.
    EXPECT_EQ(States(kUnmapped, count), QString(QByteArray(int(count), '\1').toHex()));
    reader.calls.clear();
    EXPECT_EQ(CDeviceDataManager::ReadMemAsync(&reader, kUnmapped, count, nullptr, 0, -1, 0), 0);
    EXPECT_EQ(reader.calls, QStringList{MemDone(kUnmapped, count)}) << "from the cache, still failed";
  }
}

TEST_F(DataManager, RegistersAreAnsweredFromTheCacheOnceRead)
{
  std::vector<U32> list;
  for (U32 r = 0; r < 8; ++r)
    list.push_back(r);
  CDeviceDataManager::SetRegisterList(list.data(), U32(list.size()));
  ASSERT_EQ(CDeviceDataManager::ReadRegCached(&reader, 8), 2);
  ASSERT_TRUE(DeliverUntil([&] { return !reader.calls.isEmpty(); }));
  // The hook wrote 0x1005 for register 5 along with its failed status, yet the listener is given 0
  // for it.
  EXPECT_EQ(reader.calls, QStringList{"RegsDone(0=0x1000/0 1=0x1001/0 2=0x1002/0 3=0x1003/0 "
                                      "4=0x1004/0 5=0x0/1 "
                                      "6=0x1006/0 7=0x1007/0)"});
  EXPECT_EQ(TakeReadCount(), 8u);
  reader.calls.clear();
  // The count takes registers from the start of the list. A single one is reported through the
  // callback for one register, not the one for lists.
  EXPECT_EQ(CDeviceDataManager::ReadRegCached(&reader, 1), 0);
  EXPECT_EQ(reader.calls, QStringList{"RegDone(0,0x1000)"});

  // A register that cannot be read is reported as failed, not as its stored
  // value.
  const U32 bad = kBadRegister;
  CDeviceDataManager::SetRegisterList(&bad, 1);
  reader.calls.clear();
  // The cached failure is returned as 1 at once, and no job is scheduled for it.
  EXPECT_EQ(CDeviceDataManager::ReadRegCached(&reader, 1), 1);
  EXPECT_EQ(reader.calls, QStringList{"RegFailed(5)"});
  EXPECT_EQ(TakeReadCount(), 0u);
  U64 value = 0;
  EXPECT_EQ(CDeviceDataManager::ReadReg(manager, kBadRegister, &value), 1);

  // A coprocessor register's completion reaches every listener, and the
  // manager answers the asker besides.
  reader.calls.clear();
  EXPECT_EQ(CDeviceDataManager::ReadCPReg(&reader, "CONTROL"), 2);
  ASSERT_TRUE(DeliverUntil([&] { return reader.calls.size() == 2; }));
  EXPECT_EQ(reader.calls, (QStringList{"CPRegDone(CONTROL,0xc0ffee)", "CPRegDone(CONTROL,0xc0ffee)"}));
  EXPECT_EQ(CDeviceDataManager::ReadCPReg(&reader, "CONTROL"), 0);
  // The cached answer adds one call instead of two, because no job completes this time.
  EXPECT_EQ(reader.calls.size(), 3);
  EXPECT_EQ(TakeReadCount(), 1u);
}

TEST_F(DataManager, ReadRegWaitsForItsRegister)
{
  U64 value = 0;
  // Returns with the value in place, although the read itself runs as a job on the device thread.
  EXPECT_EQ(CDeviceDataManager::ReadReg(&reader, 3, &value), 0);
  EXPECT_EQ(value, TargetReg(3));
  EXPECT_EQ(reader.calls, QStringList{"RegDone(3,0x1003)"}) << "the caller's listener is told too";
  reader.calls.clear();
  // The manager itself is passed as the listener, so the reader hears nothing.
  EXPECT_EQ(CDeviceDataManager::ReadReg(manager, kBadRegister, &value), 1);
  // The cache was set up for 32 registers, 0 to 31, so index 32 is the first beyond it.
  EXPECT_EQ(CDeviceDataManager::ReadReg(manager, kRegs, &value), 1) << "beyond the cache";
  EXPECT_TRUE(reader.calls.isEmpty());
}

TEST_F(DataManager, ReadRegGivesUpAfterItsWait)
{
  // Holds register reads instead of the default memory reads, so the awaited answer cannot arrive
  // in time.
  heldType.store(JT_READ_REG);
  hold.store(true);
  U64 value = 0;
  // Warnings go to the standard output (with debugging output) and the log.
  testing::internal::CaptureStdout();
  EXPECT_EQ(CDeviceDataManager::ReadReg(manager, 7, &value), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Timeout while waiting for register data arrival. KestrelRegIdx = 7"), std::string::npos) << out;
  hold.store(false);
  // Giving up does not withdraw the job. Once released it completes, and the loop ends when
  // register 7 is readable from the cache.
  DeliverUntil([&] { return RegCache_Read(1, std::vector<U32>{7}.data(), nullptr, nullptr) == 0; });
  EXPECT_EQ(CDeviceDataManager::ReadReg(manager, 7, &value), 0) << "the late answer fills the cache";
  EXPECT_EQ(value, TargetReg(7));
}

TEST_F(DataManager, AResumeKeepsTheRequestsAHaltDropsThem)
{
  hold.store(true);
  ASSERT_EQ(CDeviceDataManager::ReadMemAsync(&reader, kBase, 8, nullptr, 0, -1, 0), 2);
  // The resume arrives while the read is held, and the request must still be answered after the
  // release.
  manager->OnDeviceResumeDone(GO_USER);
  hold.store(false);
  ASSERT_TRUE(DeliverUntil([&] { return !reader.calls.isEmpty(); }));
  EXPECT_EQ(reader.calls, QStringList{MemDone(kBase, 8)});

  reader.calls.clear();
  manager->OnDeviceHaltDone(0, HALT_REASON_HALTED);
  hold.store(true);
  ASSERT_EQ(CDeviceDataManager::ReadMemAsync(&reader, kBase + 16, 8, nullptr, 0, -1, 0), 2);
  manager->OnDeviceHaltDone(0, HALT_REASON_HALTED);
  EXPECT_TRUE(CDeviceDataManager::GetPendingRequests().isEmpty());
  hold.store(false);
  // Two, because the read of the first half has not been taken yet. The dropped request's job
  // still runs, but its answer has nobody to go to.
  WaitForMemReads(2);
  EXPECT_EQ(TakeMemReads().size(), 2);
  EXPECT_TRUE(reader.calls.isEmpty());
}

// An uncached read is made by its own job, after every change posted before
// it: a halt delivered late keeps it and the job answers it; a
// disconnection drops it.
TEST_F(DataManager, AnUncachedReadOutlivesAHaltDeliveredAfterIt)
{
  hold.store(true);
  ASSERT_EQ(CDeviceDataManager::ReadMemAsync(&reader, kBase, 8, nullptr, 0, -1, kReadMemUncached), 2);
  manager->OnDeviceHaltDone(0, HALT_REASON_HALTED);
  // An ordinary cached request would be gone at this point.
  EXPECT_EQ(CDeviceDataManager::GetPendingRequests().size(), 1);
  hold.store(false);
  ASSERT_TRUE(DeliverUntil([&] { return !reader.calls.isEmpty(); }));
  EXPECT_EQ(reader.calls, QStringList{MemDone(kBase, 8)});
  EXPECT_TRUE(CDeviceDataManager::GetPendingRequests().isEmpty());

  reader.calls.clear();
  hold.store(true);
  ASSERT_EQ(CDeviceDataManager::ReadMemAsync(&reader, kBase + 16, 8, nullptr, 0, -1, kReadMemUncached), 2);
  manager->OnDeviceDisconnectDone();
  EXPECT_TRUE(CDeviceDataManager::GetPendingRequests().isEmpty());
  hold.store(false);
  WaitForMemReads(2);
  EXPECT_EQ(TakeMemReads().size(), 2);
  EXPECT_TRUE(reader.calls.isEmpty());
}

TEST_F(DataManager, CancellingDropsTheMemoryRequestsAndTheirQueuedReads)
{
  // The first read holds the device thread, so that the second stays queued.
  hold.store(true);
  DataListener other;
  ASSERT_EQ(CDeviceDataManager::ReadMemAsync(&other, kBase, 4, nullptr, 0, -1, 0), 2);
  // The first job must have started before the cancellation. If it were still queued it could be
  // removed as well, and its read would be missing below.
  WaitUntil([&] { return holding.load() > 0; });
  ASSERT_EQ(CDeviceDataManager::ReadMemAsync(&reader, kBase + 64, 8, nullptr, 0, -1, 0), 2);
  ASSERT_EQ(CDeviceDataManager::ReadCPReg(&reader, "PRIMASK"), 2);
  // The bytes are marked as requested while the read waits in the queue.
  EXPECT_EQ(States(kBase + 64, 8), "0202020202020202");
  CDeviceDataManager::CancelPendingRequests();
  const QList<DATA_REQUEST> pending = CDeviceDataManager::GetPendingRequests();
  ASSERT_EQ(pending.size(), 1);
  EXPECT_EQ(pending[0].kind, U32(REQ_CP_REG)) << "only memory requests are dropped";
  // Back to not read. Bytes left as requested would have no read on its way to fill them.
  EXPECT_EQ(States(kBase + 64, 8), "0303030303030303");
  hold.store(false);
  WaitForMemReads(1);
  EXPECT_EQ(TakeMemReads(), QStringList{"0x20001000+4"}) << "the queued read never ran";
  // Filtered by name because the coprocessor request was kept and may have been answered by now.
  EXPECT_TRUE(reader.calls.filter("MemDone").isEmpty());
  EXPECT_TRUE(other.calls.filter("MemDone").isEmpty());
}

TEST_F(DataManager, ADestroyedListenerIsNeverCalledAndItsClaimsAreDropped)
{
  hold.store(true);
  // Owned by a pointer so that the listener can be destroyed while its read is still held.
  auto gone = std::make_unique<DataListener>();
  ASSERT_EQ(CDeviceDataManager::ReadMemAsync(gone.get(), kBase, 8, nullptr, 0, -1, 0), 2);
  // A request for no registers returns 1 and leaves nothing pending.
  ASSERT_EQ(CDeviceDataManager::ReadRegCached(gone.get(), 0), 1);
  EXPECT_EQ(States(kBase, 8), "0202020202020202");
  // Destroying the listener is enough: its requests and the marks they left in the cache go with
  // it.
  gone.reset();
  EXPECT_TRUE(CDeviceDataManager::GetPendingRequests().isEmpty());
  EXPECT_EQ(States(kBase, 8), "0303030303030303");
  hold.store(false);
  // The answer finds no one (a call would fault under the sanitizer).
  WaitForMemReads(1);
  // The read itself is not stopped by the listener's end, only its answer is dropped.
  EXPECT_EQ(TakeMemReads(), QStringList{"0x20001000+8"});
}

TEST_F(DataManager, WhileRunningAReadGoesToTheRunningZoneAndIsCachedUnderTheCallers)
{
  // The probe's report and the engine's flags both have to say running, or the device thread would
  // find a change of state to handle.
  g_probeHalted.store(false);
  g_runningZone = "AHB-AP";
  SetPrefTextReader(ReadRunningZone);
  device->Halted.store(false);
  device->HaltDetected.store(false);
  ASSERT_EQ(CDeviceDataManager::ReadMemAsync(&reader, kBase, 4, nullptr, 0, -1, 0), 2);
  ASSERT_TRUE(DeliverUntil([&] { return !reader.calls.isEmpty(); }));
  EXPECT_EQ(TakeMemReads(), QStringList{"0x20001000+4 AHB-AP"});
  EXPECT_EQ(reader.calls, QStringList{MemDone(kBase, 4)});
  EXPECT_EQ(States(kBase, 4), "00000000") << "cached under the caller's zone";
  // The substituted zone is used for the read alone and gets no cache zone of its own.
  EXPECT_EQ(DataCache_FindZone("AHB-AP"), nullptr);
  // Returns 2 although the same addresses were just cached, because those bytes belong to the
  // unnamed zone and do not answer for a named one.
  ASSERT_EQ(CDeviceDataManager::ReadMemAsync(&reader, kBase, 4, "Default", 0, -1, 0), 2);
  ASSERT_TRUE(DeliverUntil([&] { return reader.calls.size() == 2; }));
  EXPECT_EQ(TakeMemReads(), QStringList{"0x20001000+4 Default"}) << "a named zone is used as named";
}

}  // namespace
