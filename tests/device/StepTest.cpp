// Source-level steps with the call log: how many single steps and resumes a
// step over takes, the line it ends on and who reports it; a tight loop left
// by a run to the line after it; an inlined body on the line stepped
// through; a step while run control's temporary breakpoint is set is refused.
#include "tests/device/CallLog.h"
#include "tests/device/DemoTarget.h"
#include "tests/device/TargetSession.h"

#include "device/ProbeCalls.h"
#include "probe/include/Kestrel.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"

#include <algorithm>

using namespace device_test;

namespace {

class SteppingBase : public TargetTest {
protected:
  void StartOn(const char* firmware, const char* probeDevice)
  {
    TargetTest::SetUp();
    TARSUS_REQUIRE_FIRMWARE();
    ASSERT_NO_FATAL_FAILURE(Start(firmware, probeDevice, KESTREL_CORE_CORTEX_M4));
  }
  // A program the manifest does not list, on the simulated QEMU board.
  void StartOnUnlisted(const char* firmware)
  {
    TargetTest::SetUp();
    TARSUS_REQUIRE_FIRMWARE();
    ASSERT_NO_FATAL_FAILURE(
      StartProgram(tarsus::test::FirmwareDir() + "/" + firmware + ".elf", kDevice, KESTREL_CORE_CORTEX_M4));
  }
  void RunTo(U32 address)
  {
    ASSERT_EQ(device->RunToAsync(address), 0u);
    DeliverUntil([&] { return events.Count("HaltDone(") > 0; });
    DeliverAll();
    ASSERT_EQ(Pc(), address);
    events.Clear();
  }
  void StepOver() { Step(JT_STEP_OVER); }
  // Schedules the step and waits for its completion; its call text.
  QString Step(U32 type)
  {
    const QString name = type == JT_STEP_OVER ? "StepOver" : "StepInto";
    DEVICE_JOB job{};
    job.Type = type;
    EXPECT_EQ(device->ScheduleJob(&job), 0u);
    DeliverUntil([&] { return events.Count(name + "Done(") + events.Count(name + "Failed(") > 0; });
    DeliverAll();
    const QStringList done = events.calls.filter(QRegExp("^" + name + "(Done|Failed)\\("));
    return done.isEmpty() ? QString() : done.last();
  }
  ProbeCallLog log;
};

class Stepping : public SteppingBase {
protected:
  void SetUp() override { StartOn(kFirmware, kDevice); }
};

TEST_F(Stepping, StepOverRunsThroughCallsAndStraightLineCode)
{
  struct Case {
    const char* from;
    const char* to;
  };
  const Case cases[] = {
    // A call: two single steps enter the function, then a run to the return address.
    {"main.c:55", "main.c:59"},
    // Straight-line code: a run to the next line's first address.
    {"main.c:42", "main.c:43"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    ASSERT_NO_FATAL_FAILURE(RunTo(Line(c.from)));
    TakeCalls();
    ASSERT_NO_FATAL_FAILURE(StepOver());
    const QStringList calls = TakeCalls();
    EXPECT_EQ(events.calls.filter(QRegExp("^(StepOverDone|StepOverFailed|HaltDone)")),
              QStringList{QString("StepOverDone(%1)").arg(Hex(Line(c.to)))});
    EXPECT_LE(CallsOf(calls, "Step(").size(), 2);
    EXPECT_EQ(CallsOf(calls, "GoEx(").size(), 1);
    EXPECT_EQ(device->TempBPAddr.load(), ~0ull);
  }
}

TEST_F(Stepping, AStepWhileTheHiddenBreakpointIsSetIsRefused)
{
  OnDeviceThread([&] { ASSERT_EQ(device->SetBreakpoint(Sym("ct_leaf"), BP_STATE_ON_HIDDEN, BP_TYPE_ANY), 0); });
  ASSERT_NO_FATAL_FAILURE(StepOver());
  EXPECT_EQ(events.Count("StepOverFailed("), 1);
  EXPECT_TRUE(listener.logTexts.contains("cannot step. hidden breakpoint is set"));
  TakeCalls();
  EXPECT_TRUE(CallsOf(PeekCalls(), "Step(").isEmpty());
}

// SysTick ends the tight loop `while (g_systick_count - start < PHASE_MS) {}`.
class SteppingTightLoop : public SteppingBase {
protected:
  void SetUp() override { StartOn("demo_systick_O0_d5", "MK66FN2M0XXX18"); }
};

TEST_F(SteppingTightLoop, ALoopOnOneLineIsLeftByARunToTheLineAfterIt)
{
  ASSERT_NO_FATAL_FAILURE(RunTo(Line("streams.c:144")));
  listener.Clear();
  TakeCalls();
  EXPECT_EQ(Step(JT_STEP_OVER), QString("StepOverDone(%1)").arg(Hex(Line("streams.c:146"))));
  EXPECT_TRUE(listener.logTexts.contains("Circular step sequence encountered")) << listener.logTexts.join("\n").toStdString();
  EXPECT_TRUE(listener.logTexts.contains("Stepping out of circular instruction sequence"));
  const QStringList calls = TakeCalls();
  EXPECT_LT(CallsOf(calls, "Step(").size(), 1000) << "stepped until the sequence came round";
  EXPECT_EQ(CallsOf(calls, "GoEx(").size(), 1) << "then one run to the next line";
  EXPECT_EQ(device->TempBPAddr.load(), ~0ull);
}

// ct_b's line `buffer[15] = sat_add_u8(buffer[0], 200);` holds sat_add_u8's
// body inlined (inline.h) in the middle of its code at -O2.
class SteppingInlined : public SteppingBase {
protected:
  void SetUp() override { StartOn("demo_O2_d5", "MK66FN2M0XXX18"); }
};

TEST_F(SteppingInlined, AnInlinedBodyOnTheLineIsNotStoppedIn)
{
  ASSERT_NO_FATAL_FAILURE(RunTo(Line("calltree.c:26")));
  EXPECT_EQ(Step(JT_STEP_OVER), QString("StepOverDone(%1)").arg(Hex(Line("calltree.c:27"))));
}

}  // namespace

namespace {

// Optimised builds of other cores, on the simulated target that runs the
// QEMU builds.
struct OptimisedCase {
  const char* firmware;
  const char* from;  // a line's first statement, run to
  const char* to;    // where the step over ends: a line's first statement
  const char* what;
};

class SteppingOptimised : public SteppingBase, public ::testing::WithParamInterface<OptimisedCase> {
protected:
  void SetUp() override { StartOnUnlisted(GetParam().firmware); }
};

TEST_P(SteppingOptimised, StepOverEndsWhereTheRuleSays)
{
  const OptimisedCase& c = GetParam();
  SCOPED_TRACE(c.what);
  ASSERT_NO_FATAL_FAILURE(RunTo(Line(c.from)));
  // A step that went on after a run ends as a halt.
  DEVICE_JOB job{};
  job.Type = JT_STEP_OVER;
  ASSERT_EQ(device->ScheduleJob(&job), 0u);
  DeliverUntil([&] { return events.Count("StepOverDone(") + events.Count("StepOverFailed(") + events.Count("HaltDone(") > 0; });
  DeliverAll();
  EXPECT_EQ(events.Count("StepOverFailed("), 0);
  EXPECT_EQ(Hex(Pc()), Hex(Line(c.to)));
}

INSTANTIATE_TEST_SUITE_P(
  Rules, SteppingOptimised,
  ::testing::Values(
    // compute_results is inlined at line 50: from the call the step goes over
    // the inlined body to the loop, not into it.
    OptimisedCase{"demo_step_m4_O2_d5", "main.c:50", "main.c:55", "inline expansion stepped over"},
    // From the expansion's last line the step comes out into main's code
    // (no call: the same function) and stops at the loop's first line.
    OptimisedCase{"demo_step_m0p_O1_d5", "main.c:35", "main.c:55", "leaving an expansion is no call"},
    // filter_twice jumps to run_filter (a tail call): the step stops at its
    // first statement, as on entering a called function with source.
    OptimisedCase{"meter_m4_O2_d5", "meter.c:68", "meter.c:61", "tail call into a function with source"}),
  [](const ::testing::TestParamInfo<OptimisedCase>& info) { return std::string(info.param.firmware); });

// Several lines have statement rows at Default_Handler's address (12, 13,
// 14, then 13 again): a stop there shows the last, as the line table ends.
class StopLine : public SteppingBase {
protected:
  void SetUp() override { StartOnUnlisted("meter_m4_O2_d5"); }
};

TEST_F(StopLine, IsTheLastStatementRowAtTheAddress)
{
  const std::string elf = tarsus::test::FirmwareDir() + "/meter_m4_O2_d5.elf";
  const U32 handler = Sym("Default_Handler");
  std::vector<unsigned> lines;
  for (const tarsus::test::DecodedLine& row : tarsus::test::ObjdumpDecodedLines(elf))
    if (row.address == handler && row.statement && !row.end)
      lines.push_back(row.line);
  ASSERT_GE(lines.size(), 3u);
  ASSERT_NE(lines.back(), *std::max_element(lines.begin(), lines.end())) << "the last row's line is no longer the "
                                                                           "one listed older";
  EXPECT_EQ(CDevice::GetStopSrcLoc(handler).line, lines.back());
}

// The returning shapes at -O2: sum_va's loop line has no statement row on
// its exit path, and fib calls itself. A source step that runs to an address
// the frame never reaches ends where the frame returns, in its caller.
class SteppingReturns : public SteppingBase {
protected:
  void SetUp() override { StartOnUnlisted("returns_m4_O2_d5"); }
  // The address after `caller`'s call of `callee`: the call's return address.
  static U32 AfterCall(const char* caller, const char* callee)
  {
    const std::string elf = tarsus::test::FirmwareDir() + "/returns_m4_O2_d5.elf";
    U64 start = 0;
    U64 end = 0;
    for (const tarsus::test::NmSymbol& s : tarsus::test::Nm(elf)) {
      if (s.name == caller) {
        start = s.addr & ~1ull;
        end = start + s.size;
      }
    }
    for (const tarsus::test::RefInstruction& i : tarsus::test::ObjdumpDisassembly(elf))
      if (i.addr >= start && i.addr < end && i.mnemonic == "bl" &&
          i.operands.find(std::string("<") + callee + ">") != std::string::npos)
        return static_cast<U32>(i.addr + U64(i.length));
    ADD_FAILURE() << caller << " calls no " << callee;
    return 0;
  }
  U64 Sp()
  {
    U64 sp = 0;
    OnDeviceThread([&] { device->ReadReg(13, &sp); });
    return sp;
  }
  void ExpectNoHiddenBreakpoint()
  {
    EXPECT_EQ(device->TempBPAddr.load(), ~0ull);
    EXPECT_EQ(device->FrameReturnBPAddr.load(), ~0ull);
  }
};

// The run to the line after the loop (taken only when count is 0) never
// comes; the frame's return does. A user breakpoint at that address, enabled
// or not, is left as it was.
TEST_F(SteppingReturns, StepOverFromALoopLeftByItsReturnEndsInTheCaller)
{
  const U32 ret = AfterCall("main", "sum_va");
  AnswerConditions(true);
  for (BP_STATES user : {BP_STATE_OFF, BP_STATE_DISABLED, BP_STATE_ON}) {
    SCOPED_TRACE(user);
    if (user != BP_STATE_OFF)
      OnDeviceThread([&] { ASSERT_EQ(device->SetBreakpoint(ret, user, BP_TYPE_ANY), 0); });
    ASSERT_NO_FATAL_FAILURE(RunTo(Line("returns.c:20")));
    listener.Clear();
    DEVICE_JOB job{};
    job.Type = JT_STEP_OVER;
    ASSERT_EQ(device->ScheduleJob(&job), 0u);
    DeliverUntil([&] { return events.Count("StepOverDone(") + events.Count("StepOverFailed(") + events.Count("HaltDone(") > 0; });
    DeliverAll();
    // The user's enabled breakpoint stops the run there as a breakpoint.
    if (user == BP_STATE_ON) {
      EXPECT_EQ(events.Count("HaltDone("), 1);
    } else {
      EXPECT_EQ(events.calls.filter(QRegExp("^(StepOver|Halt)")), QStringList(QString("StepOverDone(%1)").arg(Hex(ret))));
      EXPECT_TRUE(listener.logTexts.contains("The step's frame has returned: the step ends in its caller"))
          << listener.logTexts.join("\n").toStdString();
    }
    EXPECT_EQ(Hex(Pc()), Hex(ret));
    ExpectNoHiddenBreakpoint();
    DEVICE_BP bp;
    device->GetBreakpoint(&bp, ret);
    EXPECT_EQ(bp.State, user);
    EXPECT_EQ(GetProbeCalls().FindBP(ret) != 0, user == BP_STATE_ON);
    OnDeviceThread([&] { device->ClearBreakpoint(ret); });
    events.Clear();
  }
}

// Step Out takes the frame's return address from the call-frame
// information: one kept from an earlier stop (here the address after the
// frame's own recursive call) is another frame's, and every fib frame main
// calls later reaches it at the same depth.
TEST_F(SteppingReturns, StepOutTakesTheFramesOwnReturnAddress)
{
  // The statement row after the recursive call (the loop's last), first
  // reached in a frame main called.
  const std::string elf = tarsus::test::FirmwareDir() + "/returns_m4_O2_d5.elf";
  const U32 afterCall = AfterCall("fib", "fib");
  U32 loopEnd = 0;
  for (const tarsus::test::DecodedLine& row : tarsus::test::ObjdumpDecodedLines(elf))
    if (row.statement && !row.end && row.address > afterCall && row.address < Sym("sum_va") && !loopEnd)
      loopEnd = static_cast<U32>(row.address);
  ASSERT_NE(loopEnd, 0u);
  ASSERT_NO_FATAL_FAILURE(RunTo(loopEnd));
  OnDeviceThread([&] {
    device->ExecState.ReturnAddr = afterCall;
    device->ExecState.ReturnAddrState = 0;
  });
  ASSERT_EQ(device->StepOutAsync(), 0u);
  DeliverUntil([&] { return events.Count("StepOutDone(") > 0; });
  DeliverAll();
  EXPECT_EQ(Hex(Pc()), Hex(AfterCall("main", "fib")));
  ExpectNoHiddenBreakpoint();
}

}  // namespace
