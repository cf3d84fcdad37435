// The engine's trace, SWO, sampling and power operations on the simulated
// probe. The test connects the probe itself and tells the device object it
// is connected and halted; the operations run on this thread as the device
// thread would run them, and their messages arrive as device events.
#include "core/ErrorTable.h"
#include "core/PrefValues.h"
#include "probe/include/Kestrel.h"
#include "tests/device/DeviceTestSupport.h"
#include "tests/probe/ProbeTestSupport.h"
#include "tests/support/CrossTools.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <cstring>
#include <map>
#include <vector>

namespace tarsus::test {
namespace {

using device_test::DeliverAll;
using device_test::RecordingListener;

// Values that ReadPref answers with ahead of the defaults. SetUp and SampleAdjust replace the
// whole map, and single tests change one entry to steer the next operation. It sits at namespace
// scope because ReadPref is a plain function without a fixture to look into.
std::map<int, I64> prefs;

// An entry in prefs wins; an id without one gets GetPrefDefault's value and result. With
// {VAR_TRACE_PORT_WIDTH, 2} in the map the width reads 2, while an id that is not listed still
// gets its default.
bool ReadPref(int id, I64* value)
{
  auto it = prefs.find(id);
  if (it != prefs.end()) {
    *value = it->second;
    return true;
  }
  return GetPrefDefault(id, value);
}

// Runs engine operations directly on the object from CDevice::Instance(). That object is not
// created by the fixture, so whatever state a test changes in it has to be put back in TearDown,
// or the next test starts from it. A test that sets another flag needs another line there.
class TraceOperations : public FirmwareTest {
protected:
  void SetUp() override
  {
    FirmwareTest::SetUp();
    RecordGuiThread();
    g_CmdLineOptions.debug = true;
    // The command layer's defaults of the trace settings.
    prefs = {{VAR_TRACE_SOURCE, 2},         {VAR_TRACE_PORT_WIDTH, 4},    {VAR_TRACE_PORT_DELAY_0, 2000},
             {VAR_TRACE_PORT_DELAY_1, 2000}, {VAR_TRACE_PORT_DELAY_2, 2000}, {VAR_TRACE_PORT_DELAY_3, 2000}};
    // The map is filled before the reader is installed, so a lookup through ReadPref finds this
    // test's settings.
    SetPrefValueReader(ReadPref);
    ERR_Init();
    device = CDevice::Instance();
    // Events still waiting are delivered and then dropped, so the first Logged() of a test returns
    // its own messages and none from before.
    DeliverAll();
    listener.Clear();
  }
  // Pending events are delivered first, while the listener and the preference reader are still in
  // place. The device state follows, and the base fixture is torn down last.
  void TearDown() override
  {
    DeliverAll();
    // Tests compare these texts exactly. One left over from an earlier test could satisfy a check
    // although the operation under test set no message.
    for (DEVICE_ERR_MSGS id : {DEVICE_ERR_SWO, DEVICE_ERR_INST_TRACE, DEVICE_ERR_STREAM_TRACE})
      device->SetErrorMsg(id, "");
    device->Connected.store(false);
    device->HaltDetected.store(false);
    device->Halted.store(false);
    device->Running.store(false);
    device->HaltSeqActive.store(false);
    device->NewExecution.store(false);
    device->TraceOverflow.store(false);
    device->TraceEnabled.store(false);
    device->TraceStarted.store(false);
    device->TraceConfigured.store(false);
    device->SWOStarted.store(false);
    device->CoreClockHz.store(0);
    device->HSSActive.store(false);
    device->PowerTraceActive.store(false);
    device->TimingsAtDefault = true;
    // The SWO test relies on starting from 0: it expects the refusal about the target interface
    // before it sets 1 itself.
    device->Config.Params[DEV_CONFIG_TARGET_IF] = 0;
    // Read allocates the job's buffer on first use and keeps it for the reads after it, so it is
    // released here, once per test.
    for (DEVICE_JOB* j : {&readJob})
      FreeJobBuffers(j);
    SetPrefValueReader(nullptr);
    g_CmdLineOptions.debug = false;
    FirmwareTest::TearDown();
  }

  // The probe connected on the firmware; the device object told so.
  void Attach(const std::string& variant, const char* probeDevice)
  {
    // The connection is made past the device object, so its flags are set by hand afterwards.
    // HaltDetected is set but Halted is not: that one is left to the halt sequence, which
    // ContinueToHalt runs and checks.
    Load(variant, probeDevice);
    device->Connected.store(true);
    device->HaltDetected.store(true);
    device->ResetHWCapabilityFlags();
  }

  // Hands over the log texts and empties the listener, so a message is seen by one call only.
  // Pending events are delivered first because the messages arrive as events, not during the
  // operation itself.
  QStringList Logged()
  {
    DeliverAll();
    QStringList texts = listener.logTexts;
    listener.Clear();
    return texts;
  }

  // A call uses up the whole batch of messages, the ones that do not match included. To check two
  // texts of one operation, or to print them on failure, take Logged() once and search the list.
  bool LoggedWith(const QString& part)
  {
    const QStringList texts = Logged();
    return std::any_of(texts.begin(), texts.end(), [&](const QString& t) { return t.contains(part); });
  }

  // One JT_READ_SIMPLE_TRACE as the device thread runs it.
  int Read(U32 count)
  {
    readJob.Type = JT_READ_SIMPLE_TRACE;
    // Room for 100,000 addresses of 4 bytes, the largest read that is accepted. A larger count
    // still goes into Arg0 with this same buffer, so the test of 150,000 depends on the operation
    // refusing it before it stores anything.
    if (!readJob.DynParam[0])
      AllocJobParam(&readJob, 0, 100000 * 4);
    readJob.Arg0 = count;
    return device->ReadSimpleInstTrace(&readJob);
  }

  // The next `count` instructions back; `firstSinceHalt` gets the read's flag.
  std::vector<U32> ReadBack(U32 count, U32* firstSinceHalt)
  {
    // The read comes before the buffer is looked up, since the first read of a test is what
    // allocates it. The addresses are copied out because the next read fills the same buffer. An
    // empty or failed read gives an empty vector, but the flag is still taken from Res2.
    const int n = Read(count);
    *firstSinceHalt = static_cast<U32>(readJob.Res2);
    const U32* items = JobParam<U32>(&readJob, 0);
    return n > 0 ? std::vector<U32>(items, items + n) : std::vector<U32>();
  }

  // Resumes as the run job does and lets the halt sequence see the next halt.
  bool ContinueToHalt()
  {
    // Continue only starts the core; WaitHalted then waits on the probe's side, which leaves the
    // device object unaware of the halt.
    if (device->Continue() != 0 || !WaitHalted())
      return false;
    // Drops what the device object remembers of its last halt query before it checks again. The
    // check then has to look at the probe as it is after this run.
    device->ForgetHaltQuery();
    device->CheckHandleHalt();
    // Both conditions are needed: Halted alone could be true while the sequence is still working,
    // and reads made then would not test the state after it.
    return device->Halted.load() && !device->HaltSeqActive.load();
  }

  // Schedules through a wrapper and waits for the job's completion: its
  // status (0 done, 1 failed), or ~0u when nothing was scheduled.
  U32 Complete(U32 type, const std::function<int()>& schedule)
  {
    // Old completions go first, or one of the same type from an earlier call would be taken for
    // this job's. TheSamplingAndPowerJobsReachTheirOperations stops HSS twice and expects 0 and
    // then 1, which works only with an empty list each time.
    listener.Clear();
    if (schedule() != 0)
      return ~0u;
    // Neither 0 nor 1, so it doubles as the mark that no completion of this type has arrived yet;
    // the wait below ends when it changes.
    U32 status = ~0u;
    device_test::DeliverUntil([&] {
      for (const RecordingListener::Completion& c : listener.completions)
        if (c.type == type)
          status = c.status;
      return status != ~0u;
    });
    return status;
  }

  // Borrowed from CDevice::Instance(), not owned by the fixture.
  CDevice* device = nullptr;
  RecordingListener listener;
  // Reused by the reads of a test. Res1 (trace drained) and Res2 (first read since a halt or step)
  // belong to the latest read, so look at them before reading again.
  DEVICE_JOB readJob{};
};

struct SampleAdjustCase {
  // Number of trace pins in use. Four delays are given regardless, and the ones past the width
  // must not affect the command.
  I64 width;
  U32 delays[4];
  // Compared byte for byte, trailing space included.
  const char* text;
};

class SampleAdjust : public testing::TestWithParam<SampleAdjustCase> {};

// The builder is static and takes the width from the preferences, so the map needs that one entry
// and neither probe nor firmware is involved. The reader is removed again at the end because this
// fixture has no TearDown to do it.
TEST_P(SampleAdjust, OneDelayForAllPinsOrOnePerPin)
{
  const SampleAdjustCase& c = GetParam();
  prefs = {{VAR_TRACE_PORT_WIDTH, c.width}};
  SetPrefValueReader(ReadPref);
  EXPECT_EQ(CDevice::BuildTraceSampleAdjustCmd(c.delays), QByteArray(c.text));
  SetPrefValueReader(nullptr);
}

// The choice between the two forms looks at the pins in use. With width 2, {1500, 1500, 7, 9}
// counts as equal and gives one TD, the 7 and 9 being ignored; {1500, 1600, 7, 9} differs and
// names TD0 and TD1. The two-pin text ends in a space and the four-pin text does not, so a change
// to the formatting shows up here.
INSTANTIATE_TEST_SUITE_P(Cases, SampleAdjust,
  testing::Values(SampleAdjustCase{4, {2000, 2000, 2000, 2000}, "TraceSampleAdjust TD = 2000"},
                  SampleAdjustCase{4, {1000, 2000, 2000, 2000},
                                   "TraceSampleAdjust TD0 = 1000 TD1 = 2000 TD2 = 2000 TD3 = 2000"},
                  SampleAdjustCase{2, {1500, 1500, 7, 9}, "TraceSampleAdjust TD = 1500"},
                  SampleAdjustCase{2, {1500, 1600, 7, 9}, "TraceSampleAdjust TD0 = 1500 TD1 = 1600 "},
                  SampleAdjustCase{1, {300, 1, 2, 3}, "TraceSampleAdjust TD = 300"}));

TEST(TraceCommands, ReadIntoTraceCache)
{
  EXPECT_EQ(CDevice::BuildReadIntoTraceCacheCmd(0x20000000, 0x400), QByteArray("ReadIntoTraceCache 0x20000000 0x400"));
}

TEST_F(TraceOperations, TheSampleAdjustCommandGoesOnceWhileTheDelaysStayAtDefault)
{
  TARSUS_REQUIRE_FIRMWARE();
  Attach("demo_mps2_soft_O0_d5", "MPS2-AN386");
  // SetUp put all four delays at 2000, so neither the first call nor a repeated one sends the
  // command.
  EXPECT_EQ(device->ApplySimpleInstTraceConfig(), 0);
  EXPECT_EQ(device->ApplySimpleInstTraceConfig(), 0);
  EXPECT_FALSE(LoggedWith("TraceSampleAdjust"));
  // One delay of four is enough to leave the common form: the command now names each pin.
  prefs[VAR_TRACE_PORT_DELAY_1] = 1000;
  EXPECT_EQ(device->ApplySimpleInstTraceConfig(), 0);
  EXPECT_TRUE(LoggedWith("Executed Kestrel command \"TraceSampleAdjust TD0 = 2000 TD1 = 1000"));
  // Back at the default the command must still go out once, because the probe was last told 1000
  // for this pin. After that the state is the default again and the next call is silent.
  prefs[VAR_TRACE_PORT_DELAY_1] = 2000;
  EXPECT_EQ(device->ApplySimpleInstTraceConfig(), 0);
  EXPECT_TRUE(LoggedWith("Executed Kestrel command \"TraceSampleAdjust TD = 2000\""));
  EXPECT_EQ(device->ApplySimpleInstTraceConfig(), 0);
  EXPECT_FALSE(LoggedWith("TraceSampleAdjust"));
}

// Takes away one reason for refusal at a time, so the order of the steps follows the order in
// which StartSimpleInstTrace checks: connection, enabled flag and source, then hardware
// capability.
TEST_F(TraceOperations, StartRefusals)
{
  TARSUS_REQUIRE_FIRMWARE();
  EXPECT_EQ(device->StartSimpleInstTrace(), -1);
  EXPECT_EQ(device->GetErrorMsg(DEVICE_ERR_INST_TRACE), QByteArray("not connected"));
  Attach("demo_mps2_soft_O0_d5", "MPS2-AN386");
  EXPECT_EQ(device->StartSimpleInstTrace(), -1);
  EXPECT_EQ(device->GetErrorMsg(DEVICE_ERR_INST_TRACE), QByteArray("instruction tracing disabled"));
  device->TraceEnabled.store(true);
  // Tracing is enabled by now, yet this source gives the same text as the disabled flag: the
  // message does not tell the two causes apart.
  prefs[VAR_TRACE_SOURCE] = 3;
  EXPECT_EQ(device->StartSimpleInstTrace(), -1);
  EXPECT_EQ(device->GetErrorMsg(DEVICE_ERR_INST_TRACE), QByteArray("instruction tracing disabled"));
  prefs[VAR_TRACE_SOURCE] = 1;
  // Overwritten after Attach, which resets the capability flags and would undo an earlier change.
  device->Caps[3] = 0;
  EXPECT_EQ(device->StartSimpleInstTrace(), -1);
  EXPECT_EQ(device->GetErrorMsg(DEVICE_ERR_INST_TRACE),
            QByteArray("hardware does not support tracing via trace pins"));
  // Caps[3] is still 0 here, so the successful start also shows that this source does not depend
  // on the trace pins.
  prefs[VAR_TRACE_SOURCE] = 2;
  EXPECT_EQ(device->StartSimpleInstTrace(), 0);
  EXPECT_TRUE(device->TraceStarted.load());
  // Starting twice succeeds and leaves just a log line, while stopping twice fails with -1.
  // Callers can repeat a start without checking but not a stop.
  EXPECT_EQ(device->StartSimpleInstTrace(), 0);
  EXPECT_TRUE(LoggedWith("StartSimpleInstTrace: trace already started"));
  EXPECT_EQ(device->StopSimpleInstTrace(), 0);
  EXPECT_EQ(device->StopSimpleInstTrace(), -1);
  EXPECT_TRUE(LoggedWith("StopSimpleInstTrace: instruction trace not started"));
}

TEST_F(TraceOperations, AReadOf150000InstructionsIsRefused)
{
  TARSUS_REQUIRE_FIRMWARE();
  Attach("demo_mps2_soft_O0_d5", "MPS2-AN386");
  device->TraceEnabled.store(true);
  ASSERT_EQ(device->StartSimpleInstTrace(), 0);
  // Tracing has been started, so the size is the reason left for the refusal. A count of 0 is
  // refused as well and is not treated as an empty success.
  EXPECT_EQ(Read(150000), -1);
  EXPECT_EQ(device->GetErrorMsg(DEVICE_ERR_INST_TRACE), QByteArray("Invalid read size"));
  EXPECT_EQ(Read(0), -1);
}

// From reset to a breakpoint, the reads of at most 100,000 are the probe's
// trace: the newest first, the last read flagged as drained; the statistics
// of one range of 0x100 bytes store 128 fetch and 128 skip counts.
TEST_F(TraceOperations, ReadsDrainTheTraceAndStatisticsCountEachHalfWord)
{
  TARSUS_REQUIRE_FIRMWARE();
  Attach("demo_mps2_soft_O0_d5", "MPS2-AN386");
  device->TraceEnabled.store(true);
  // Has to precede the run: the check on the oldest address below holds only if the trace covers
  // the very first instruction after reset.
  ASSERT_EQ(device->StartSimpleInstTrace(), 0);
  ASSERT_NE(ZEZIDODUZA_SetBPEx(Sym("idle_step"), KESTREL_BP_TYPE_ANY), 0);
  ASSERT_EQ(ZEZIDODUZA_GoEx(0, 1), 0);
  ASSERT_TRUE(WaitHalted());
  ZEZIDODUZA_ClrBPEx(-1);

  std::vector<U32> pcs;
  // The bound keeps a drained flag that is never set from looping forever. A trace of 250,000
  // instructions would take three reads: two full ones with Res1 clear, then 50,000 with Res1 set.
  for (int reads = 0; reads < 1000; ++reads) {
    const int n = Read(100000);
    ASSERT_GE(n, 0);
    const U32* batch = JobParam<U32>(&readJob, 0);
    pcs.insert(pcs.end(), batch, batch + n);
    if (readJob.Res1) {
      EXPECT_LT(n, 100000);
      break;
    }
    EXPECT_EQ(n, 100000);
  }
  ASSERT_GT(pcs.size(), 1000u);
  // The newest come first, so the last element is the oldest. Bit 0 of the ELF entry marks Thumb
  // code and is not part of the traced address.
  EXPECT_EQ(pcs.back(), ReadelfEntry(fw_->Elf()) & ~1ull) << "the oldest instruction is the reset handler's first";

  std::map<U32, U64> counts;
  for (U32 pc : pcs)
    ++counts[pc];
  // Rounded down to a multiple of 0x100, so the range holds main's first instruction and half-word
  // i lies at start + 2 * i. A main at 0x1234 would give 0x1200 to 0x1300.
  const U32 start = Sym("main") & ~0xFFu;
  U32 range[2] = {start, start + 0x100};
  std::vector<U64> fetched(200), skipped(200);
  U64 totalFetched = 0, totalSkipped = 0;
  // 0x100 bytes are 128 half-words, which fit the 200 entries offered; the result is the number
  // stored per array.
  ASSERT_EQ(device->ReadSimpleTraceInstStats(1, range, 200, fetched.data(), skipped.data(), &totalFetched,
                                             &totalSkipped),
            128);
  // The total is that of the whole trace, not of the range asked for.
  EXPECT_EQ(totalFetched, pcs.size());
  for (U32 i = 0; i < 128; ++i) {
    auto it = counts.find(start + 2 * i);
    // Half-words that were never a traced address must read 0. That includes the second half of a
    // 4-byte instruction, which is counted at its first half-word.
    EXPECT_EQ(fetched[i], it == counts.end() ? 0 : it->second) << i;
  }
  EXPECT_EQ(device->ReadSimpleTraceInstStats(0, range, 200, fetched.data(), skipped.data(), &totalFetched,
                                             &totalSkipped),
            -1);
  // Two kinds of failure: no ranges gives -1, but 128 counts for 100 entries gives 0 and an error
  // text. A caller that checks for negative results alone misses the second.
  EXPECT_EQ(device->ReadSimpleTraceInstStats(1, range, 100, fetched.data(), skipped.data(), &totalFetched,
                                             &totalSkipped),
            0);
  EXPECT_EQ(device->GetErrorMsg(DEVICE_ERR_STREAM_TRACE), QByteArray("request exceeds output buffer size"));
}

// The probe's reads start again at the newest instruction after each halt and
// each instruction step: the first read after one is flagged (the window then
// begins a new store), the reads after it go further back unflagged.
TEST_F(TraceOperations, TheFirstReadAfterAHaltOrAStepIsFlagged)
{
  TARSUS_REQUIRE_FIRMWARE();
  constexpr U32 kBatch = 1000;
  Attach("demo_mps2_soft_O0_d5", "MPS2-AN386");
  device->TraceEnabled.store(true);
  ASSERT_EQ(device->StartSimpleInstTrace(), 0);
  const U32 idle = Sym("idle_step");
  ASSERT_NE(ZEZIDODUZA_SetBPEx(idle, KESTREL_BP_TYPE_ANY), 0);
  // Neither 0 nor 1, so the values expected below can only come from a read.
  U32 flag = 9;

  ASSERT_TRUE(ContinueToHalt());
  const std::vector<U32> firstHalt = ReadBack(kBatch, &flag);
  ASSERT_EQ(firstHalt.size(), kBatch);
  EXPECT_EQ(flag, 1u);
  const std::vector<U32> firstHaltOlder = ReadBack(kBatch, &flag);
  ASSERT_EQ(firstHaltOlder.size(), kBatch);
  EXPECT_EQ(flag, 0u);
  EXPECT_NE(firstHaltOlder, firstHalt);

  // One pass of the main loop later the newest instruction is the same call.
  ASSERT_TRUE(ContinueToHalt());
  std::vector<U32> secondHalt = ReadBack(kBatch, &flag);
  ASSERT_EQ(secondHalt.size(), kBatch);
  EXPECT_EQ(flag, 1u);
  EXPECT_EQ(secondHalt[0], firstHalt[0]);
  const std::vector<U32> secondHaltOlder = ReadBack(kBatch, &flag);
  ASSERT_EQ(secondHaltOlder.size(), kBatch);
  EXPECT_EQ(flag, 0u);

  // After a step the stepped instruction is the newest, and the two reads of
  // the halt before it follow without gap or overlap.
  ASSERT_EQ(device->StepInst(), 0);
  // One more than both batches of the halt before: 1 stepped instruction and 2 * 1000 older ones.
  // Any gap or overlap would shift the comparison below.
  const std::vector<U32> stepped = ReadBack(2 * kBatch + 1, &flag);
  ASSERT_EQ(stepped.size(), 2 * kBatch + 1);
  EXPECT_EQ(flag, 1u);
  // The breakpoint halts before its instruction executes, so the step runs the one at idle_step
  // and makes it the newest.
  EXPECT_EQ(stepped[0], idle);
  secondHalt.insert(secondHalt.end(), secondHaltOlder.begin(), secondHaltOlder.end());
  EXPECT_EQ(std::vector<U32>(stepped.begin() + 1, stepped.end()), secondHalt);
  ReadBack(kBatch, &flag);
  EXPECT_EQ(flag, 0u);
  ZEZIDODUZA_ClrBPEx(-1);
}

// A read that finds the probe halted before the halt sequence has run reads
// the new run's trace: it is flagged as the first, so the reader starts over.
TEST_F(TraceOperations, AReadBeforeTheHaltSequenceIsTheFirst)
{
  TARSUS_REQUIRE_FIRMWARE();
  constexpr U32 kBatch = 1000;
  Attach("demo_mps2_soft_O0_d5", "MPS2-AN386");
  device->TraceEnabled.store(true);
  ASSERT_EQ(device->StartSimpleInstTrace(), 0);
  ASSERT_NE(ZEZIDODUZA_SetBPEx(Sym("idle_step"), KESTREL_BP_TYPE_ANY), 0);
  U32 flag = 9;
  ASSERT_TRUE(ContinueToHalt());
  const std::vector<U32> halt = ReadBack(kBatch, &flag);
  EXPECT_EQ(flag, 1u);
  ReadBack(kBatch, &flag);
  EXPECT_EQ(flag, 0u);

  // The steps of ContinueToHalt without CheckHandleHalt: the probe has halted, but the device
  // object's halt sequence has not run when the read comes.
  ASSERT_EQ(device->Continue(), 0);
  ASSERT_TRUE(WaitHalted());
  device->ForgetHaltQuery();
  const std::vector<U32> early = ReadBack(kBatch, &flag);
  ASSERT_EQ(early.size(), kBatch);
  EXPECT_EQ(flag, 1u);
  // The run ended at the same breakpoint one pass later, so the newest instruction is the same.
  // The flag is what tells the reader that this is a new run.
  EXPECT_EQ(early[0], halt[0]);
  ZEZIDODUZA_ClrBPEx(-1);
}

TEST_F(TraceOperations, SWOWithoutACoreClockFailsThenCarriesTheITMText)
{
  TARSUS_REQUIRE_FIRMWARE();
  KESTREL_SIM_SetUnpaced(1);
  Attach("demo_systick_O0_d5", "MK66FN2M0XXX18");
  EXPECT_EQ(device->StartSWOTrace(0, 0, 1), -1);
  EXPECT_EQ(device->GetErrorMsg(DEVICE_ERR_SWO), QByteArray("target interface not set to SWD"));
  device->Config.Params[DEV_CONFIG_TARGET_IF] = 1;
  EXPECT_EQ(device->StartSWOTrace(0, 0, 1), -1);
  EXPECT_EQ(device->GetErrorMsg(DEVICE_ERR_SWO), QByteArray("SWO trace cannot be started: invalid core frequency"));

  device->DeviceInfo.RAMAddr = 0x20000000;
  // Measuring also stores the clock in CoreClockHz. This is what makes StartSWOTrace with a
  // frequency of 0 succeed further down, after the identical call was refused for an invalid core
  // frequency.
  const int hz = device->MeasureCoreSpeed();
  ASSERT_GT(hz, 0);
  EXPECT_EQ(device->CoreClockHz.load(), static_cast<U32>(hz));
  U32 speeds[10] = {};
  ASSERT_GT(device->GetCompatibleSWOSpeeds(0, 10, speeds), 0);
  // Here too the 0 stands for the measured clock, and the fastest speed, the undivided clock, is
  // listed first.
  EXPECT_EQ(speeds[0], static_cast<U32>(hz));
  ASSERT_EQ(device->StartSWOTrace(0, 0, 1), 0);
  // Set by hand to bring about the conflict without a real instruction trace, then cleared so that
  // the reads below are accepted.
  device->TraceStarted.store(true);
  U8 data[4000];
  EXPECT_EQ(device->ReadSWOTrace(0, sizeof data, data), -1);
  EXPECT_EQ(device->GetErrorMsg(DEVICE_ERR_SWO),
            QByteArray("SWO trace cannot be used in conjunction with instruction trace"));
  device->TraceStarted.store(false);

  ASSERT_NE(ZEZIDODUZA_SetBPEx(Sym("streams_step"), KESTREL_BP_TYPE_ANY), 0);
  // Twelve stops at the breakpoint give the firmware several passes in which to send text.
  for (int pass = 0; pass < 12; ++pass) {
    ASSERT_EQ(ZEZIDODUZA_GoEx(0, 1), 0);
    ASSERT_TRUE(WaitHalted());
  }
  ZEZIDODUZA_ClrBPEx(-1);
  // The firmware keeps its own copy of what it sent, which gives the expected text independently
  // of the SWO path. It is read while the core is halted, so the copy and the stream stay at the
  // same point.
  const U32 length = Word(Sym("g_itm_sent_len"));
  ASSERT_GT(length, 0u);
  std::string sent(length, '\0');
  ASSERT_EQ(ZEZIDODUZA_ReadMemEx(Sym("g_itm_sent"), length, sent.data(), 0), static_cast<int>(length));
  std::string read;
  int n;
  while ((n = device->ReadSWOTrace(0, sizeof data, data)) > 0)
    read.append(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
  // The loop ends on 0 and on -1 alike; this tells an emptied buffer from a failed read.
  EXPECT_EQ(n, 0);
  EXPECT_EQ(read, sent);
  // One byte over the largest read accepted. After the stop even a valid size gives -1.
  EXPECT_EQ(device->ReadSWOTrace(0, 4001, data), -1);
  EXPECT_EQ(device->StopSWOTrace(1), 0);
  EXPECT_FALSE(device->SWOStarted.load());
  EXPECT_EQ(device->ReadSWOTrace(0, 10, data), -1);
}

TEST_F(TraceOperations, HSSTakesAtMost511Blocks)
{
  TARSUS_REQUIRE_FIRMWARE();
  Attach("demo_systick_O0_d5", "MK66FN2M0XXX18");
  std::vector<U32> pairs;
  // Start and end addresses alternate: block i covers the 4 bytes from 0x20000000 + 4 * i. The 512
  // pairs are one more than allowed, and the same array serves the accepted call with 511.
  for (U32 i = 0; i < 512; ++i) {
    pairs.push_back(0x20000000 + 4 * i);
    pairs.push_back(0x20000000 + 4 * i + 4);
  }
  EXPECT_EQ(device->StartHSS(512, pairs.data(), 1000, 0), -1);
  EXPECT_TRUE(LoggedWith("StartHSS: invalid address range input"));
  EXPECT_FALSE(device->HSSActive.load());
  // A negative period travels as an unsigned word and reaches the probe as 0.
  EXPECT_EQ(device->StartHSS(511, pairs.data(), static_cast<U32>(-5), 0), 0);
  EXPECT_TRUE(device->HSSActive.load());
  EXPECT_EQ(device->StopHSS(), 0);
  EXPECT_EQ(device->StopHSS(), -1);
  U8 data[16];
  // Reading without a running capture gives 0, the same as no data; the log line is the only sign
  // of it.
  EXPECT_EQ(device->ReadHSS(sizeof data, data), 0);
  EXPECT_TRUE(LoggedWith("ReadHSS: not started"));
}

// The wrappers' jobs run their operations on the device thread: HSS starts
// on the pairs given and stops once; power tracing is flushed and stops once.
TEST_F(TraceOperations, TheSamplingAndPowerJobsReachTheirOperations)
{
  TARSUS_REQUIRE_FIRMWARE();
  Attach("demo_systick_O0_d5", "MK66FN2M0XXX18");
  const U32 pair[] = {0x20000000, 0x20000008};
  EXPECT_EQ(Complete(JT_START_HSS, [&] { return device->StartHSSAsync(1, pair, 1000, 1); }), 0u);
  EXPECT_TRUE(device->HSSActive.load());
  EXPECT_EQ(Complete(JT_STOP_HSS, [&] { return device->StopHSSAsync(); }), 0u);
  EXPECT_FALSE(device->HSSActive.load());
  // The wrapper does not look at the state: the job is scheduled and fails on the device thread,
  // hence 1. A refusal in the wrapper itself shows as ~0u, as for the empty pair list below.
  EXPECT_EQ(Complete(JT_STOP_HSS, [&] { return device->StopHSSAsync(); }), 1u);
  EXPECT_TRUE(LoggedWith("StopHSS: hss data capture not active"));
  // No pairs are refused before scheduling; too many fail on the device thread.
  EXPECT_EQ(Complete(JT_START_HSS, [&] { return device->StartHSSAsync(0, pair, 1000, 1); }), ~0u);
  EXPECT_TRUE(LoggedWith("StartHSS: invalid address range input"));
  EXPECT_EQ(Complete(JT_START_HSS, [&] { return device->StartHSSAsync(1, nullptr, 1000, 1); }), ~0u);
  EXPECT_TRUE(LoggedWith("StartHSS: invalid address range input"));
  // 1024 words make 512 pairs, one over the limit.
  const std::vector<U32> pairs(2 * 512, 0x20000000);
  EXPECT_EQ(Complete(JT_START_HSS, [&] { return device->StartHSSAsync(512, pairs.data(), 1000, 1); }), 1u);
  EXPECT_TRUE(LoggedWith("StartHSS: invalid address range input"));
  EXPECT_FALSE(device->HSSActive.load());

  EXPECT_EQ(Complete(JT_START_POWER_TRACE, [&] { return device->StartPowerTraceAsync(1, 10000); }), 0u);
  EXPECT_TRUE(device->PowerTraceActive.load());
  EXPECT_EQ(Complete(JT_FLUSH_POWER_TRACE, [&] { return device->FlushPowerTraceAsync(); }), 0u);
  EXPECT_TRUE(LoggedWith("Flushing Kestrel's power trace buffer"));
  EXPECT_EQ(Complete(JT_STOP_POWER_TRACE, [&] { return device->StopPowerTraceAsync(); }), 0u);
  EXPECT_FALSE(device->PowerTraceActive.load());
  EXPECT_EQ(Complete(JT_STOP_POWER_TRACE, [&] { return device->StopPowerTraceAsync(); }), 1u);
  EXPECT_TRUE(LoggedWith("StopPowerTrace: power tracing not active"));
}

TEST_F(TraceOperations, APowerFrequencyThatIsNotOfferedIsReplaced)
{
  TARSUS_REQUIRE_FIRMWARE();
  Attach("demo_systick_O0_d5", "MK66FN2M0XXX18");
  // The result is the frequency chosen, not a status: 12,500 Hz was asked for and 10,000 is
  // returned. Failure is negative.
  EXPECT_EQ(device->StartPowerTrace(1, 12500, 2, 1), 10000);
  EXPECT_TRUE(device->PowerTraceActive.load());
  // Taken once and kept, because the texts are searched and also printed if the search fails.
  const QStringList texts = Logged();
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QString& t) {
    return t.contains("the requested power sampling frequency (12500 Hz) is not supported. Selecting 10 kHz");
  })) << texts.join("\n").toStdString();
  EXPECT_EQ(device->PowerUnit.load(), CDevice::IsPowerTraceHighRes() ? 1000000u : 1000u);
  ASSERT_EQ(ZEZIDODUZA_GoEx(0, 1), 0);
  U64 samples[100];
  int read = 0;
  // Samples appear some time after the core starts, so the read is repeated until the first ones
  // arrive; the bound ends the test if none do.
  for (int tries = 0; tries < 10000 && read == 0; ++tries)
    read = device->ReadPowerTrace(100, samples);
  ZEZIDODUZA_Halt();
  EXPECT_GT(read, 0);
  EXPECT_EQ(device->StopPowerTrace(), 0);
  // After the stop a read is merely empty, whereas another stop is an error.
  EXPECT_EQ(device->ReadPowerTrace(100, samples), 0);
  EXPECT_EQ(device->StopPowerTrace(), -1);
  EXPECT_EQ(device->StartPowerTrace(0x80, 1000, 2, 1), -1);
}

// The power switch reports the probe's answer: true when it took the command.
TEST_F(TraceOperations, TargetPowerIsOnWhenTheProbeTookTheCommand)
{
  TARSUS_REQUIRE_FIRMWARE();
  Attach("demo_systick_O0_d5", "MK66FN2M0XXX18");
  EXPECT_TRUE(device->TurnOnTargetPower());
  EXPECT_TRUE(LoggedWith("Executed Kestrel command \"SupplyPower=1\""));
  EXPECT_TRUE(device->TurnOffTargetPower());
  EXPECT_TRUE(LoggedWith("Executed Kestrel command \"SupplyPower=0\""));
}

// Each trace, SWO, sampling and power operation with its probe call failing
// through the engine's table: the operation reports the failure.
struct ProbeFailureCase {
  const char* call;  // the table entry that fails
  // Brings the device into the state in which the operation gets as far as the probe call, such as
  // TraceStarted for a stop. Null where the common setup in the test body is enough.
  std::function<void(CDevice*)> prepare;
  std::function<int(CDevice*)> operation;
  // Not -1 throughout: the SWO, HSS and power reads answer a failed probe call with 0.
  int result;
};

std::mutex failedCallsLock;
// Names of the table entries that were called and failed. Cleared at the start of a case, so a
// name from the case before cannot satisfy the check.
QStringList failedCalls;

// Noting the name is what gives the test its worth: an operation refused before it reached the
// probe can return the same -1, but then leaves no entry.
int Fail(const char* call)
{
  std::lock_guard<std::mutex> guard(failedCallsLock);
  failedCalls.append(QString::fromLatin1(call));
  return -1;
}

// Starts from the library's table and replaces the calls under test, so entries not listed here
// keep their usual behaviour. IsHalted answers 1 because operations that want a halted core would
// otherwise stop short of the failing call.
ProbeCalls FailingTraceProbe()
{
  ProbeCalls calls = LibraryProbeCalls();
  calls.IsHalted = [] { return 1; };
  calls.STraceConfig = [](const char*) { return Fail("STraceConfig"); };
  calls.STraceStart = [] { return Fail("STraceStart"); };
  calls.STraceStop = [] { return Fail("STraceStop"); };
  calls.SWODisableTarget = [](U32) { return Fail("SWODisableTarget"); };
  calls.SWOReadStimulus = [](int, U8*, U32) { return Fail("SWOReadStimulus"); };
  calls.SWOGetCompatibleSpeeds = [](U32, U32, U32*, U32) { return Fail("SWOGetCompatibleSpeeds"); };
  calls.MeasureCPUSpeedEx = [](U32, int, int) { return Fail("MeasureCPUSpeedEx"); };
  calls.HSSStart = [](KESTREL_HSS_MEM_BLOCK*, int, int, int) { return Fail("HSSStart"); };
  calls.HSSStop = [] { return Fail("HSSStop"); };
  calls.HSSRead = [](void*, U32) { return Fail("HSSRead"); };
  calls.PowerTraceControl = [](int, void*, void*) { return Fail("PowerTraceControl"); };
  calls.PowerTraceRead = [](U64*, U32) { return Fail("PowerTraceRead"); };
  return calls;
}

// Handed to SetProbeCalls by address, so it has to outlive the test that installs it.
const ProbeCalls kFailingTraceProbe = FailingTraceProbe();
const U32 kOneBlock[] = {0x20000000, 0x20000010};
// The buffers are global because the operations in the case table are lambdas at namespace scope,
// which cannot capture locals.
U8 buffer[64];
U32 speeds[10];
U64 samples[10];

// Inherits the device handling and the clean-up of TraceOperations but does not call Attach: no
// firmware is loaded, and the flags are set in the test body.
class ProbeFailures : public TraceOperations, public testing::WithParamInterface<ProbeFailureCase> {};

TEST_P(ProbeFailures, TheOperationReportsTheFailedProbeCall)
{
  const ProbeFailureCase& c = GetParam();
  SetProbeCalls(&kFailingTraceProbe);
  failedCalls.clear();
  device->Connected.store(true);
  device->Halted.store(true);
  device->ResetHWCapabilityFlags();
  // Together with the target interface below this clears the refusals that StartRefusals and the
  // SWO test provoke, so what fails is the probe call.
  device->TraceEnabled.store(true);
  device->Config.Params[DEV_CONFIG_TARGET_IF] = 1;
  // Runs after the common setup, so a case can build on it or override it.
  if (c.prepare)
    c.prepare(device);
  EXPECT_EQ(c.operation(device), c.result);
  // Looks for the expected name among all that failed, since an operation may go through other
  // failing entries on its way.
  EXPECT_TRUE(failedCalls.contains(c.call)) << failedCalls.join(' ').toStdString();
  device->Halted.store(false);
  device->DeviceInfo.RAMAddr = 0;
  SetProbeCalls(nullptr);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Calls, ProbeFailures, testing::Values(
  ProbeFailureCase{"STraceStart", nullptr, [](CDevice* d) { return d->StartSimpleInstTrace(); }, -1},
  ProbeFailureCase{"STraceStop", [](CDevice* d) { d->TraceStarted.store(true); },
                   [](CDevice* d) { return d->StopSimpleInstTrace(); }, -1},
  ProbeFailureCase{"STraceStart", [](CDevice* d) { d->TraceConfigured.store(true); },
                   [](CDevice* d) { return d->FlushSimpleInstTraceBuffer(); }, -1},
  ProbeFailureCase{"SWODisableTarget", nullptr, [](CDevice* d) { return d->StartSWOTrace(48000000, 0, 1); }, -1},
  ProbeFailureCase{"SWODisableTarget", [](CDevice* d) { d->SWOStarted.store(true); },
                   [](CDevice* d) { return d->StopSWOTrace(1); }, -1},
  ProbeFailureCase{"SWOReadStimulus", [](CDevice* d) { d->SWOStarted.store(true); },
                   [](CDevice* d) { return d->ReadSWOTrace(0, sizeof buffer, buffer); }, 0},
  ProbeFailureCase{"SWOGetCompatibleSpeeds", nullptr,
                   [](CDevice* d) { return d->GetCompatibleSWOSpeeds(48000000, 10, speeds); }, -1},
  ProbeFailureCase{"MeasureCPUSpeedEx", [](CDevice* d) { d->DeviceInfo.RAMAddr = 0x20000000; },
                   [](CDevice* d) { return d->MeasureCoreSpeed(); }, -1},
  ProbeFailureCase{"HSSStart", nullptr,
                   [](CDevice* d) { return d->StartHSS(1, const_cast<U32*>(kOneBlock), 1000, 0); }, -1},
  ProbeFailureCase{"HSSStop", [](CDevice* d) { d->HSSActive.store(true); },
                   [](CDevice* d) { return d->StopHSS(); }, -1},
  ProbeFailureCase{"HSSRead", [](CDevice* d) { d->HSSActive.store(true); },
                   [](CDevice* d) { return d->ReadHSS(sizeof buffer, buffer); }, 0},
  ProbeFailureCase{"PowerTraceControl", nullptr, [](CDevice* d) { return d->StartPowerTrace(1, 1000, 2, 1); }, -1},
  ProbeFailureCase{"PowerTraceControl", [](CDevice* d) { d->PowerTraceActive.store(true); },
                   [](CDevice* d) { return d->StopPowerTrace(); }, -1},
  ProbeFailureCase{"PowerTraceControl", nullptr, [](CDevice* d) { return d->FlushPowerTrace(); }, -1},
  ProbeFailureCase{"PowerTraceRead", [](CDevice* d) { d->PowerTraceActive.store(true); },
                   [](CDevice* d) { return d->ReadPowerTrace(10, samples); }, 0}));
// clang-format on

}  // namespace
}  // namespace tarsus::test

namespace tarsus::test {
namespace {

// The wrappers schedule their jobs with the parameters the windows use.
struct WrapperCase {
  // Becomes the test's name suffix, so it must be unique in the table and made of letters and
  // digits.
  const char* name;
  std::function<int(CDevice*)> schedule;
  U32 type;
  U64 arg0;
  U64 arg1;
  U32 arg2;
  U32 arg3;
  // For example, two ranges are 4 words or 16 bytes and give 17; 10,000 power samples of 8 bytes
  // give 80,001.
  U32 paramSize0;  // allocated size, the requested size + 1; 0 none
  std::vector<U32> param0 = {};  // the words handed over in it; empty: not looked at
};

class TraceJobs : public device_test::DeviceTest, public testing::WithParamInterface<WrapperCase> {};

TEST_P(TraceJobs, CarryTheirParameters)
{
  const WrapperCase& c = GetParam();
  DEVICE_JOB seen{};
  // The recorder counts a job before its rule runs: the copy is waited for
  // itself, or a busy machine reads it before the device thread wrote it.
  std::atomic<bool> copied{false};
  std::vector<U32> words;
  device_test::JobRecorder recorder([&](DEVICE_JOB* job) {
    // Copies the job's fields but not the buffers its pointers lead to. The words are therefore
    // copied inside this callback, while the job is still being handled.
    seen = *job;
    if (!c.param0.empty() && job->DynParam[0]) {
      const U32* first = static_cast<const U32*>(job->DynParam[0]);
      // Takes the extra byte off before dividing: a size of 17 gives (17 - 1) / 4 = 4 words.
      words.assign(first, first + (job->DynParamSize[0] - 1) / 4);
    }
    // Must stay the last write. The waiting thread reads seen and words as soon as it finds this
    // true, and the atomic store makes the earlier writes visible to it.
    copied.store(true);
    return I64(0);
  });
  ASSERT_EQ(c.schedule(device), 0);
  device_test::DeliverUntil([&] { return copied.load(); });
  // One call schedules exactly one job.
  EXPECT_EQ(recorder.Count(), 1u);
  EXPECT_EQ(seen.Type, c.type);
  EXPECT_EQ(seen.Arg0, c.arg0);
  EXPECT_EQ(seen.Arg1, c.arg1);
  EXPECT_EQ(seen.Arg2, c.arg2);
  EXPECT_EQ(seen.Arg3, c.arg3);
  EXPECT_EQ(seen.DynParamSize[0], c.paramSize0);
  if (!c.param0.empty()) {
    EXPECT_EQ(words, c.param0);
  }
}

// Two start and end pairs: 0x100 bytes, which are 128 half-words, and 3 bytes, an odd size that is
// no whole number of half-words. ReadStats expects 131 as the room for their counts.
const U32 kRanges[] = {0x1000, 0x1100, 0x2000, 0x2003};

// Pins down the values the wrappers add by themselves. StartPowerTraceAsync(1, 12500) must carry 2
// and 1 as its last arguments, and StartSWOTraceAsync a 1, the same values the direct calls in the
// tests above pass. StartHSS is the one case whose buffer contents are compared as well.
INSTANTIATE_TEST_SUITE_P(Wrappers, TraceJobs,
  testing::Values(
    WrapperCase{"ReadTrace", [](CDevice* d) { return d->ReadSimpleInstTraceAsync(true); }, JT_READ_SIMPLE_TRACE,
                100000, 0, 0, 0, 400001},
    WrapperCase{"ReadStats", [](CDevice* d) { return d->ReadSimpleTraceInstStatsAsync(2, kRanges); },
                JT_READ_INST_STATS, 2, 0x80 + 1 + 1 + 1, 0, 0, 17},
    WrapperCase{"StartTrace", [](CDevice* d) { return d->StartSimpleInstTraceAsync(); }, JT_START_SIMPLE_TRACE, 0,
                0, 0, 0, 0},
    WrapperCase{"StartSWO", [](CDevice* d) { return d->StartSWOTraceAsync(48000000, 0); }, JT_START_SWO_TRACE,
                48000000, 0, 1, 0, 0},
    WrapperCase{"ReadSWO", [](CDevice* d) { return d->ReadSWOTraceAsync(); }, JT_READ_SWO_TRACE, 0, 4000, 0, 0,
                4001},
    WrapperCase{"SWOSpeeds", [](CDevice* d) { return d->GetCompatibleSWOSpeedsAsync(1000); },
                JT_SWO_GET_COMPAT_SPEEDS, 1000, 10, 0, 0, 42},
    WrapperCase{"StartHSS", [](CDevice* d) { return d->StartHSSAsync(2, kRanges, 1000, 1); }, JT_START_HSS, 2,
                1000, 1, 0, 17, {0x1000, 0x1100, 0x2000, 0x2003}},
    WrapperCase{"StopHSS", [](CDevice* d) { return d->StopHSSAsync(); }, JT_STOP_HSS, 0, 0, 0, 0, 0},
    WrapperCase{"ReadHSS", [](CDevice* d) { return d->ReadHSSAsync(); }, JT_READ_HSS, 250000, 0, 0, 0, 250001},
    WrapperCase{"StartPower", [](CDevice* d) { return d->StartPowerTraceAsync(1, 12500); }, JT_START_POWER_TRACE, 1,
                12500, 2, 1, 0},
    WrapperCase{"StopPower", [](CDevice* d) { return d->StopPowerTraceAsync(); }, JT_STOP_POWER_TRACE, 0, 0, 0, 0,
                0},
    WrapperCase{"FlushPower", [](CDevice* d) { return d->FlushPowerTraceAsync(); }, JT_FLUSH_POWER_TRACE, 0, 0, 0,
                0, 0},
    WrapperCase{"ReadPower", [](CDevice* d) { return d->ReadPowerTraceAsync(); }, JT_READ_POWER_TRACE, 10000, 0, 0,
                0, 80001}),
  [](const testing::TestParamInfo<WrapperCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarsus::test
