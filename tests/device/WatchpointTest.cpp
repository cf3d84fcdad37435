// Data breakpoints and tracepoints: the device's lists beside the probe's
// data events and trace events.
#include "tests/device/CallLog.h"
#include "tests/device/DemoTarget.h"
#include "tests/device/TargetSession.h"

#include "probe/include/Kestrel.h"
#include "tests/support/Firmware.h"

#include <cstring>
#include <mutex>

using namespace device_test;

namespace {

WP Watch(U32 address, U32 access, U32 size, BP_STATES state = BP_STATE_ON)
{
  WP w{};
  w.Addr = address;
  w.ValueMask = ~0ull;
  w.AccessType = access;
  w.AccessSize = size;
  w.State = state;
  w.InUse = 1;
  return w;
}

TP Tracepoint(U64 address, U8 operation, U8 state = BP_STATE_ON)
{
  TP t{};
  t.Addr = address;
  t.Operation = operation;
  t.State = state;
  return t;
}

class Watchpoints : public TargetTest {
protected:
  // Runs the job and waits for its end; its result.
  I64 RunJob(U32 type, U32 count, const void* records, size_t recordSize)
  {
    DEVICE_JOB job{};
    job.Type = type;
    job.Arg0 = count;
    if (records)
      AllocJobParamCopy(&job, 0, U64(count) * recordSize, records);
    DeliverAll();
    listener.completions.clear();
    EXPECT_EQ(device->ScheduleJob(&job), 0u);
    DeliverUntil([&] { return !listener.completions.empty() && listener.completions.back().type == type; });
    return listener.completions.back().res0;
  }
  std::vector<WP> List()
  {
    std::vector<WP> list(kMaxWatchpoints);
    list.resize(device->GetWatchpoints(list.data()));
    return list;
  }
};

// Not connected: the list only.
TEST_F(Watchpoints, ABatchOf300SetsTheFirst256)
{
  std::vector<WP> batch;
  for (U32 i = 0; i < 300; ++i)
    batch.push_back(Watch(0x20000000 + 4 * i, AT_WRITE_ONLY, AW_WORD));
  EXPECT_EQ(RunJob(JT_SET_WPS, 300, batch.data(), sizeof(WP)), 256);
  const std::vector<WP> list = List();
  ASSERT_EQ(list.size(), 256u);
  EXPECT_EQ(list.back().Addr, 0x20000000u + 4 * 255);
  EXPECT_EQ(list.front().InUse, 1);
  // The same data breakpoint again overwrites its entry; a 257th finds no room.
  WP more[2] = {batch[3], Watch(0x30000000, AT_READ_ONLY, AW_BYTE)};
  more[0].State = BP_STATE_DISABLED;
  EXPECT_EQ(RunJob(JT_SET_WPS, 2, more, sizeof(WP)), 2);
  EXPECT_EQ(List().size(), 256u);
  EXPECT_EQ(List()[3].State, BP_STATE_DISABLED);
  DeliverAll();
  EXPECT_TRUE(listener.logTexts.contains("data breakpoint list full"));
  // Removal leaves a hole that the next insertion fills.
  EXPECT_EQ(RunJob(JT_CLEAR_WPS, 1, &batch[7], sizeof(WP)), 1);
  EXPECT_EQ(device->WpListOccupied(7), 0);
  EXPECT_EQ(RunJob(JT_SET_WPS, 1, &more[1], sizeof(WP)), 1);
  EXPECT_EQ(device->WpListFind(more[1]), 7);
}

class ProbeWatchpoints : public Watchpoints {
protected:
  void SetUp() override
  {
    Watchpoints::SetUp();
    TARSUS_REQUIRE_FIRMWARE();
    ASSERT_NO_FATAL_FAILURE(Start(kFirmware, kDevice, KESTREL_CORE_CORTEX_M4));
  }
  ProbeCallLog log;
};

// The encoding of the access and access mask, found again through the
// probe's information on its data events.
TEST_F(ProbeWatchpoints, DataEventsAreProgrammedAndFoundAgain)
{
  struct Case {
    U32 access;
    U32 size;
    U32 accessByte;
    U32 maskByte;
  };
  const Case cases[] = {
    {AT_READ_WRITE, AW_ANY, 0x00, 0x17},
    {AT_WRITE_ONLY, AW_WORD, 0x05, 0x10},
    {AT_READ_ONLY, AW_HALF_WORD, 0x02, 0x10},
    {AT_WRITE_ONLY, AW_BYTE, 0x01, 0x10},
  };
  const U32 base = Sym("g_tick");
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    WP w = Watch(base + 0x10 * U32(i), c.access, c.size);
    TakeCalls();
    ASSERT_EQ(RunJob(JT_SET_WPS, 1, &w, sizeof w), 1);
    EXPECT_EQ(CallsOf(TakeCalls(), "SetDataEvent(").size(), 1);
    KESTREL_WP_INFO info{};
    info.SizeOfStruct = sizeof info;
    ASSERT_EQ(ZEZIDODUZA_GetWPInfoEx(static_cast<int>(i), &info), 0);
    EXPECT_EQ(info.Access, c.accessByte);
    EXPECT_EQ(info.AccessMask, c.maskByte);
    // Set again: found in the probe, nothing is programmed twice.
    ASSERT_EQ(RunJob(JT_SET_WPS, 1, &w, sizeof w), 1);
    EXPECT_TRUE(CallsOf(TakeCalls(), "SetDataEvent(").isEmpty());
    I64 handle = -1;
    OnDeviceThread([&] { handle = device->FindDataEventHandle(w); });
    EXPECT_EQ(handle, info.Handle);
  }
  // A fifth finds no comparator left (four on the Cortex-M4).
  WP fifth = Watch(base + 0x80, AT_WRITE_ONLY, AW_WORD);
  EXPECT_EQ(RunJob(JT_SET_WPS, 1, &fifth, sizeof fifth), 0);
  const int entry = device->WpListFind(fifth);
  ASSERT_GE(entry, 0);
  const WP refused = List().back();
  EXPECT_EQ(refused.State, BP_STATE_DISABLED);
  EXPECT_EQ(refused.Error, KESTREL_ERR_NO_RESOURCE);
  DeliverAll();
  EXPECT_TRUE(listener.logTexts.contains(
    QString("SetWatchpoint: KESTREL API call failed with error code %1").arg(KESTREL_ERR_NO_RESOURCE)));
  // Disabling takes one out of the probe, keeping it in the list.
  WP first = Watch(base, AT_READ_WRITE, AW_ANY, BP_STATE_DISABLED);
  ASSERT_EQ(RunJob(JT_SET_WPS, 1, &first, sizeof first), 1);
  EXPECT_EQ(ZEZIDODUZA_GetWPInfoEx(-1, nullptr), 3);
  EXPECT_EQ(List().size(), 5u);
  // All of them go at once.
  TakeCalls();
  EXPECT_EQ(device->ClearAllWatchpointsAsync(), 0u);
  DeliverUntil([&] { return device->GetWatchpoints(std::vector<WP>(256).data()) == 0; });
  EXPECT_EQ(CallsOf(TakeCalls(), "ClrDataEvent("), QStringList{"ClrDataEvent(0xffffffff)=0"});
  EXPECT_EQ(ZEZIDODUZA_GetWPInfoEx(-1, nullptr), 0);
}

// Every change programs the active tracepoints into the probe again.
TEST_F(ProbeWatchpoints, TracepointsAreReprogrammedAfterEachChange)
{
  static std::mutex lock;
  static QStringList programmed;
  ProbeCallLog::Replace(&ProbeCalls::STraceControl, +[](U32 command, void* data) {
    std::lock_guard<std::mutex> guard(lock);
    if (command == KESTREL_STRACE_CMD_CLR_ALL_EVENTS)
      programmed.clear();
    else if (command == KESTREL_STRACE_CMD_SET_EVENT) {
      auto* event = static_cast<KESTREL_STRACE_EVENT_INFO*>(data);
      programmed.append(QString("%1:%2").arg(event->Addr, 0, 16).arg(event->Op));
    }
    return KESTREL_STRACE_Control(command, data);
  });
  const TP first = Tracepoint(0x1000, TP_OP_START);
  const TP second = Tracepoint(0x2000, TP_OP_STOP);
  const TP inactive = Tracepoint(0x3000, TP_OP_START, BP_STATE_DISABLED);
  const TP batch[] = {first, second, inactive};
  EXPECT_EQ(RunJob(JT_SET_TPS, 3, batch, sizeof(TP)), 3);
  EXPECT_EQ(programmed, (QStringList{"1000:0", "2000:1"}));
  EXPECT_EQ(device->TpListFind(inactive), 2) << "kept, not programmed";
  // Removing the first leaves a hole; the second is programmed still.
  EXPECT_EQ(RunJob(JT_CLEAR_TPS, 1, &first, sizeof(TP)), 1);
  EXPECT_EQ(programmed, QStringList{"2000:1"});
  EXPECT_EQ(device->TpListOccupied(0), 0);
  TP list[kMaxTracepoints];
  EXPECT_EQ(device->GetTracepoints(list), 2u);
  EXPECT_EQ(list[0].Addr, 0x2000u);
  EXPECT_EQ(list[0].InUse, 1);
  // A record with its set byte cleared removes its tracepoint.
  TP off = second;
  off.State = 0;
  EXPECT_EQ(RunJob(JT_SET_TPS, 1, &off, sizeof(TP)), 1);
  EXPECT_TRUE(programmed.isEmpty());
  RunJob(JT_CLEAR_ALL_TPS, 0, nullptr, 0);
  EXPECT_EQ(device->GetTracepoints(list), 0u);
}

}  // namespace
