// The device's breakpoint list beside the probe's breakpoints, the hidden
// breakpoint of run control, the implementation types the probe chose, the
// list kept across a flash download, and the capability flags.
#include "tests/device/CallLog.h"
#include "tests/device/DemoTarget.h"
#include "tests/device/TargetSession.h"

#include "core/PrefValues.h"
#include "device/CoreModule.h"
#include "probe/include/Kestrel.h"
#include "tests/support/Firmware.h"

using namespace device_test;

namespace {

constexpr U32 kRamBase = 0x20000000;

// Fixture for the breakpoint checks. The helpers change the list on the device's thread through
// OnDeviceThread and read it back from the test's thread, so a test can compare the list with what
// the probe itself reports.
class Breakpoints : public TargetTest {
protected:
  int Set(U32 address, BP_STATES state, BP_TYPES type)
  {
    int result = 0;
    // The lambda writes a local by reference and the result is returned straight after, so this
    // relies on OnDeviceThread coming back only when the lambda has run.
    OnDeviceThread([&] { result = device->SetBreakpoint(address, state, type); });
    return result;
  }
  int Clear(U32 address)
  {
    int result = 0;
    OnDeviceThread([&] { result = device->ClearBreakpoint(address); });
    return result;
  }
  // Returns a copy of the entry at the address. The struct is not initialised here: GetBreakpoint
  // has to fill it for an unknown address too, and InUse 0 is then how the tests tell that there
  // is no entry.
  DEVICE_BP Entry(U32 address)
  {
    DEVICE_BP entry;
    device->GetBreakpoint(&entry, address);
    return entry;
  }
  // Asks the probe library and not the device's list, so it shows whether the breakpoint is really
  // set there; 0 means it is not.
  int ProbeHandle(U32 address) { return ZEZIDODUZA_FindBP(address); }
  // The list as "address:state:type:impl" texts.
  QStringList List()
  {
    QStringList texts;
    // State, type and implementation print as numbers, so an enabled breakpoint of any type that
    // has no implementation yet reads "0x108:1:0:0".
    for (const DEVICE_BP& e : device->GetBreakpoints())
      texts.append(QString("%1:%2:%3:%4").arg(Hex(e.Addr)).arg(e.State).arg(e.Type).arg(e.ImplType));
    return texts;
  }
};

// ---- The list on its own (not connected: nothing reaches a probe) ----

TEST_F(Breakpoints, TheListHoldsAtMost256AndCloses256Gaps)
{
  // The addresses lie 2 bytes apart, 0x1000 to 0x11FE, so each makes an entry of its own and none
  // meets the 0x9000 used below.
  for (U32 i = 0; i < kMaxBreakpoints; ++i)
    ASSERT_EQ(Set(0x1000 + 2 * i, BP_STATE_ON, BP_TYPE_ANY), 0) << i;
  EXPECT_EQ(device->GetBreakpointCount(), kMaxBreakpoints);
  // The messages of the 256 insertions are delivered and dropped, so that the text looked for
  // below can only come from the 257th.
  DeliverAll();
  listener.Clear();

  EXPECT_EQ(Set(0x9000, BP_STATE_ON, BP_TYPE_ANY), -1) << "the 257th";
  DeliverAll();
  EXPECT_TRUE(listener.logTexts.contains("breakpoint list full."));
  EXPECT_EQ(Entry(0x9000).InUse, 0);

  // Removing entry 0 frees index 255; the next insertion takes it.
  OnDeviceThread([&] { EXPECT_EQ(device->BpListRemove(0), 0); });
  EXPECT_EQ(device->BpListOccupied(255), 0);
  EXPECT_EQ(device->GetBreakpoints().front().Addr, 0x1002u) << "the entries moved down";
  EXPECT_EQ(Set(0x9000, BP_STATE_ON, BP_TYPE_ANY), 0);
  // The other 255 entries moved down to 0 to 254, so the new one lands at 255.
  EXPECT_EQ(device->BpListFind(0x9000), 255);
  EXPECT_EQ(device->GetBreakpointCount(), kMaxBreakpoints);
  // Valid indices end at 255; one past the end is refused and removes nothing.
  OnDeviceThread([&] { EXPECT_EQ(device->BpListRemove(256), -1); });
}

TEST_F(Breakpoints, ClearingByStateVisitsEntriesThatMovedDown)
{
  // Four matching entries in a row make the order of the walk matter. Removing index 0 moves 0x102
  // into its place; a loop that stepped on regardless would next remove 0x104, pass over 0x106 as
  // well and clear two entries, not four.
  for (U32 address : {0x100u, 0x102u, 0x104u, 0x106u})
    Set(address, BP_STATE_DISABLED, BP_TYPE_ANY);
  Set(0x108, BP_STATE_ON, BP_TYPE_ANY);
  int cleared = 0;
  OnDeviceThread([&] { cleared = device->ClearAllBreakpoints(BP_STATE_DISABLED); });
  EXPECT_EQ(cleared, 4);
  EXPECT_EQ(List(), QStringList{"0x108:1:0:0"});
}

TEST_F(Breakpoints, TheHiddenBreakpointIsNoListEntry)
{
  // The type asked for is not kept: a software breakpoint is requested, yet the entry reads back
  // as type any with a hardware implementation.
  EXPECT_EQ(Set(0x2000, BP_STATE_ON_HIDDEN, BP_TYPE_SOFT), 0);
  EXPECT_EQ(device->GetBreakpointCount(), 0u);
  const DEVICE_BP hidden = Entry(0x2000);
  EXPECT_EQ(hidden.State, BP_STATE_ON_HIDDEN);
  EXPECT_EQ(hidden.Type, BP_TYPE_ANY);
  EXPECT_EQ(hidden.ImplType, BP_TYPE_HARD);
  EXPECT_EQ(hidden.InUse, 1);
  EXPECT_EQ(Entry(0x2002).InUse, 0) << "any other address: all zero";
  EXPECT_EQ(Clear(0x2000), 0);
  // All ones stands for no hidden breakpoint, because 0 can be a real address.
  EXPECT_EQ(device->TempBPAddr.load(), ~0ull);
}

TEST_F(Breakpoints, ResettingKeepsTheEntriesAndZeroesTheirHits)
{
  Set(0x300, BP_STATE_ON, BP_TYPE_ANY);
  DEVICE_JOB job{};
  job.Type = JT_RESET_BPS;
  ASSERT_EQ(device->ScheduleJob(&job), 0u);
  // ScheduleJob only queues the job. Waiting until the newest completion is the reset's makes sure
  // that back() below reads its status and not that of an earlier job.
  DeliverUntil([&] { return !listener.completions.empty() && listener.completions.back().type == JT_RESET_BPS; });
  EXPECT_EQ(listener.completions.back().status, 0u);
  EXPECT_EQ(Entry(0x300).State, BP_STATE_ON) << "the address is kept";
  EXPECT_EQ(Entry(0x300).HitCount, 0u);
}

// ---- With the probe ----

class ProbeBreakpoints : public Breakpoints {
protected:
  // A fatal failure inside Start only leaves Start itself; ASSERT_NO_FATAL_FAILURE is what ends
  // the set-up here as well.
  void SetUp() override
  {
    Breakpoints::SetUp();
    TARSUS_REQUIRE_FIRMWARE();
    ASSERT_NO_FATAL_FAILURE(Start(kFirmware, kDevice, KESTREL_CORE_CORTEX_M4));
  }
  // Built with the fixture, before SetUp runs, so the calls made while connecting are in the log
  // too. Tests that count calls empty it with TakeCalls first.
  ProbeCallLog log;
};

TEST_F(ProbeBreakpoints, ASecondSetWithTheSameTypeChangesOnlyTheList)
{
  const U32 main = Sym("main");
  ASSERT_EQ(Set(main, BP_STATE_ON, BP_TYPE_ANY), 0);
  // Drops the calls of the connection and of the first set, so that only those of the second set
  // are looked at.
  TakeCalls();
  ASSERT_EQ(Set(main, BP_STATE_ON, BP_TYPE_ANY), 0);
  EXPECT_TRUE(CallsOf(TakeCalls(), "SetBPEx(").isEmpty());
  // Another type takes the probe's breakpoint out and sets it again.
  ASSERT_EQ(Set(main, BP_STATE_ON, BP_TYPE_HARD), 0);
  const QStringList calls = TakeCalls();
  EXPECT_EQ(CallsOf(calls, "ClrBPEx(").size(), 1);
  ASSERT_EQ(CallsOf(calls, "SetBPEx(").size(), 1);
  // The core plug-in's mode bits (Thumb) below the hardware-only mask.
  const U32 word = Core::GetPluginApi()->GetBPFlags(main) | KESTREL_BP_TYPE_HARD;
  // Only the start of the text is compared, since the result after the bracket is a handle the
  // probe chooses.
  EXPECT_TRUE(CallsOf(calls, "SetBPEx(").front().startsWith(QString("SetBPEx(%1,%2)").arg(Hex(main), Hex(word))));
  // A disabled breakpoint leaves the probe and stays in the list.
  ASSERT_EQ(Set(main, BP_STATE_DISABLED, BP_TYPE_HARD), 0);
  EXPECT_EQ(ProbeHandle(main), 0);
  EXPECT_EQ(Entry(main).State, BP_STATE_DISABLED);
}

TEST_F(ProbeBreakpoints, ARefusedSetOfABreakpointSetBeforeDisablesIt)
{
  const U32 main = Sym("main");
  ASSERT_EQ(Set(main, BP_STATE_ON, BP_TYPE_ANY), 0);
  // The plus turns the lambda into a plain function pointer, which Replace needs to deduce one
  // type from both arguments. The result 0 counts as a refusal. The replacement is not undone
  // here; the log's destructor puts the library's call back.
  ProbeCallLog::Replace(&ProbeCalls::SetBPEx, +[](U32, U32) { return 0; });
  // The type has to differ from the first set: with the same type the probe would not be asked and
  // nothing could be refused.
  EXPECT_EQ(Set(main, BP_STATE_ON, BP_TYPE_SOFT), 0) << "reported as done";
  EXPECT_EQ(Entry(main).State, BP_STATE_DISABLED);
  EXPECT_EQ(Set(Sym("idle_step"), BP_STATE_ON, BP_TYPE_ANY), -1) << "a new one fails";
  EXPECT_EQ(Entry(Sym("idle_step")).InUse, 0);
  DeliverAll();
  // One message for each of the two refused calls; count compares whole texts.
  EXPECT_EQ(listener.logTexts.count("SetBreakpoint: KESTREL API call failed"), 2);
}

// More hardware breakpoints than the core has comparators (six on the
// Cortex-M4), and the implementation the probe chose for each.
TEST_F(ProbeBreakpoints, ImplementationTypesComeFromTheProbe)
{
  // One request and its outcome: result 0 expects the SetBPDone event, -1 SetBPFailed. For a
  // refused breakpoint impl is BP_TYPE_ANY, the zero that a missing entry reads as.
  struct Case {
    const char* function;
    BP_TYPES type;
    int result;
    BP_TYPES impl;
  };
  // The order of the rows matters. They run on one connection and nothing is cleared in between,
  // so the first six use up the comparators and the later ones meet a core without a free one.
  const Case cases[] = {
    {"ct_leaf", BP_TYPE_HARD, 0, BP_TYPE_HARD}, {"ct_a", BP_TYPE_HARD, 0, BP_TYPE_HARD},
    {"ct_b", BP_TYPE_HARD, 0, BP_TYPE_HARD},    {"ct_c", BP_TYPE_HARD, 0, BP_TYPE_HARD},
    {"ct_d", BP_TYPE_HARD, 0, BP_TYPE_HARD},    {"ct_root", BP_TYPE_HARD, 0, BP_TYPE_HARD},
    // No comparator left: a hardware-only breakpoint is refused ...
    {"factorial", BP_TYPE_HARD, -1, BP_TYPE_ANY},
    // ... one of any type becomes a software breakpoint in the flash ...
    {"is_even", BP_TYPE_ANY, 0, BP_TYPE_FLASH},
    {"idle_step", BP_TYPE_SOFT, 0, BP_TYPE_FLASH},
  };
  for (const Case& c : cases) {
    DEVICE_JOB job{};
    job.Type = JT_SET_BP;
    job.Arg0 = Sym(c.function);
    job.Arg1 = BP_STATE_ON;
    job.Arg2 = c.type;
    ASSERT_EQ(device->ScheduleJob(&job), 0u);
    // Either event ends the wait, so a wrong outcome shows in the next check with the function's
    // name instead of as a wait that never finishes.
    DeliverUntil([&] { return events.Count("SetBPDone(") + events.Count("SetBPFailed(") > 0; });
    EXPECT_EQ(events.Count(c.result == 0 ? "SetBPDone(" : "SetBPFailed("), 1) << c.function;
    EXPECT_EQ(Entry(Sym(c.function)).ImplType, c.impl) << c.function;
    DeliverAll();
    // Without this the next row's wait would end at once on the event of this row.
    events.Clear();
  }
  // ... and one in RAM a software breakpoint there.
  ASSERT_EQ(Set(kRamBase + 0x100, BP_STATE_ON, BP_TYPE_ANY), 0);
  // Set calls the device directly and not through a job, so the implementation types are fetched
  // from the probe here before the entry is read.
  OnDeviceThread([&] { device->UpdateBPImplTypes(); });
  EXPECT_EQ(Entry(kRamBase + 0x100).ImplType, BP_TYPE_RAM);
}

TEST_F(ProbeBreakpoints, ADownloadKeepsListAndProbeBreakpoints)
{
  const U32 main = Sym("main");
  const U32 leaf = Sym("ct_leaf");
  Set(main, BP_STATE_ON, BP_TYPE_ANY);
  Set(leaf, BP_STATE_ON, BP_TYPE_HARD);
  Set(Sym("idle_step"), BP_STATE_DISABLED, BP_TYPE_ANY);
  const QStringList before = List();
  TakeCalls();
  Download(elf);
  const QStringList calls = TakeCalls();
  // Every download write empties the probe before it begins and refills it
  // after it ends; the disabled breakpoint stays out.
  const int writes = CallsOf(calls, "BeginDownload(").size();
  ASSERT_GT(writes, 0);
  EXPECT_EQ(CallsOf(calls, "EndDownload(").size(), writes);
  EXPECT_EQ(CallsOf(calls, "ClrBPEx(-1)").size(), writes);
  // Two breakpoints are enabled, so each write sets two again: with 3 writes there are 3 calls
  // that clear all and 6 that set.
  EXPECT_EQ(CallsOf(calls, "SetBPEx(").size(), 2 * writes);
  // The first clearing has to come before the first write begins, and below, the last set after
  // the last write ends.
  EXPECT_LT(calls.indexOf(CallsOf(calls, "ClrBPEx(-1)").front()), calls.indexOf(CallsOf(calls, "BeginDownload(").front()));
  EXPECT_GT(calls.lastIndexOf(QRegExp("^SetBPEx\\(.*")), calls.lastIndexOf(QRegExp("^EndDownload\\(.*")));
  EXPECT_EQ(List(), before);
  EXPECT_NE(ProbeHandle(main), 0);
  EXPECT_NE(ProbeHandle(leaf), 0);
}

// ---- Capability flags ----

TEST_F(ProbeBreakpoints, CapabilityFlagsAreMeasuredAtConnection)
{
  for (int i = 0; i < HW_CAP_COUNT; ++i)
    EXPECT_EQ(device->Caps[i].load(), 1) << i;
  EXPECT_TRUE(CDevice::IsBMAAvailable());
  // A change of device makes all of them 1 until the next connection.
  OnDeviceThread([&] {
    // The flag is already 1 after connecting; it is set to 0 first so that the 1 read below can
    // only come from the change of device.
    device->Caps[HW_CAP_SWO].store(0);
    device->SetConfigParam(DEV_CONFIG_DEVICE_NAME, "STM32F407VG");
  });
  EXPECT_EQ(device->Caps[HW_CAP_SWO].load(), 1);
}

TEST_F(ProbeBreakpoints, StopModeIsNoticedAndNeedsPermission)
{
  // Answers only the query for the background access mode, with a function that returns 2, and
  // passes the other indices on to the library.
  ProbeCallLog::Replace(&ProbeCalls::GetpFunc, +[](int number) -> void* {
    if (number == KESTREL_FUNC_INDEX_GET_BMA_MODE)
      return reinterpret_cast<void*>(+[]() -> int { return 2; });
    return KESTREL_GetpFunc(number);
  });
  OnDeviceThread([&] {
    // The function pointers are fetched again first, so that the flags are then measured with the
    // replaced function and not with the pointer from the connection.
    device->UpdateKestrelFuncPtrs();
    device->UpdateHWCapabilityFlags();
  });
  DeliverAll();
  EXPECT_TRUE(listener.logTexts.contains("Using stop mode for background memory accesses: docs/Memory_accesses.md"));
  EXPECT_EQ(device->Caps[HW_CAP_BMA].load(), 2);
  EXPECT_FALSE(CDevice::IsBMAAvailable()) << "emulation is not allowed by default";
  SetPrefValueReader([](int id, I64* value) {
    *value = 1;
    return id == VAR_ALLOW_BMA_EMULATION;
  });
  EXPECT_TRUE(CDevice::IsBMAAvailable());
  // The reader outlives the test unless it is taken away, and would then allow emulation in later
  // tests too.
  SetPrefValueReader(nullptr);
}

TEST_F(ProbeBreakpoints, SwoNeedsACortexMOverSwd)
{
  struct Case {
    U32 targetIf;
    bool expected;
    const char* error;
  };
  const Case cases[] = {
    {KESTREL_TIF_SWD, true, ""},
    {KESTREL_TIF_JTAG, false, "SWO trace: target interface not set to SWD"},
  };
  for (const Case& c : cases) {
    bool swo = false;
    OnDeviceThread([&] {
      device->Config.Params[DEV_CONFIG_TARGET_IF] = c.targetIf;
      swo = device->ReadSWOTraceCapability();
    });
    EXPECT_EQ(swo, c.expected);
    EXPECT_EQ(device->GetErrorMsg(DEVICE_ERR_SWO), QByteArray(c.error));
  }
  ProbeCallLog::Replace(&ProbeCalls::HasCapEx, +[](int) { return 0; });
  OnDeviceThread([&] {
    // The loop left JTAG behind. With SWD put back, the probe's missing capability is the only
    // reason left to refuse.
    device->Config.Params[DEV_CONFIG_TARGET_IF] = KESTREL_TIF_SWD;
    EXPECT_FALSE(device->ReadSWOTraceCapability());
  });
  EXPECT_EQ(device->GetErrorMsg(DEVICE_ERR_SWO), QByteArray("Kestrel emulator does not support SWO."));
}

}  // namespace
