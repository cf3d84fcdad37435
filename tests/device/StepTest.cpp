// Source-level steps with the call log: how many single steps and resumes a
// step over takes, the line it ends on and who reports it; a step while run
// control's temporary breakpoint is set is refused.
#include "tests/device/CallLog.h"
#include "tests/device/TargetSession.h"

#include "probe/include/Kestrel.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/Firmware.h"

using namespace device_test;

namespace {

constexpr char kFirmware[] = "demo_mps2_soft_O0_d5";
constexpr char kDevice[] = "MPS2-AN386";

class Stepping : public TargetTest {
protected:
  void SetUp() override
  {
    TargetTest::SetUp();
    TARSUS_REQUIRE_FIRMWARE();
    ASSERT_NO_FATAL_FAILURE(Start(kFirmware, kDevice, KESTREL_CORE_CORTEX_M4));
  }
  U32 Line(const char* location)
  {
    std::lock_guard<std::recursive_mutex> guard(device->DeviceLock());
    int kind = ElfApi::kLocationNone;
    const CAddrRange range = ElfApi::ParseLocation(location, &kind);
    EXPECT_EQ(kind, ElfApi::kLocationSrcLine) << location;
    return range.start;
  }
  void RunTo(U32 address)
  {
    ASSERT_EQ(device->RunToAsync(address), 0u);
    DeliverUntil([&] { return events.Count("HaltDone(") > 0; });
    DeliverAll();
    ASSERT_EQ(Pc(), address);
    events.Clear();
  }
  void StepOver()
  {
    DEVICE_JOB job{};
    job.Type = JT_STEP_OVER;
    ASSERT_EQ(device->ScheduleJob(&job), 0u);
    DeliverUntil([&] { return events.Count("StepOverDone(") + events.Count("StepOverFailed(") > 0; });
    DeliverAll();
  }
  ProbeCallLog log;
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

}  // namespace
