// Connection and run control against the simulated probe, and the halt
// sequence: breakpoint conditions answered by a stand-in for the breakpoint
// window, run-to, the reporting of halts, semihosting instructions, a lost
// connection and a resume behind the engine's back.
#include "tests/device/CallLog.h"
#include "tests/device/DemoTarget.h"
#include "tests/device/TargetSession.h"

#include "device/SemiHost.h"
#include "probe/include/Kestrel.h"
#include "probe/include/KestrelRegisters.h"
#include "probe/include/KestrelSimulation.h"
#include "tests/support/Firmware.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace device_test;

namespace {

class RunControl : public TargetTest {
protected:
  void SetUp() override
  {
    TargetTest::SetUp();
    TARSUS_REQUIRE_FIRMWARE();
  }
  void StartDemo() { ASSERT_NO_FATAL_FAILURE(Start(kFirmware, kDevice, KESTREL_CORE_CORTEX_M4)); }
  int SetBreakpoint(U32 address, BP_STATES state)
  {
    int result = 0;
    OnDeviceThread([&] { result = device->SetBreakpoint(address, state, BP_TYPE_ANY); });
    return result;
  }
  U64 Hits(U32 address)
  {
    DEVICE_BP entry;
    return device->GetBreakpoint(&entry, address)->HitCount;
  }
  QString HaltText(U32 pc, U32 reason) { return QString("HaltDone(%1,0x%2)").arg(Hex(pc)).arg(reason, 0, 16); }
};

// ---- Breakpoint conditions ----

// The breakpoint window answers each hit; "not held" resumes the target at
// once and reports nothing, "held" finishes the halt at the breakpoint.
TEST_F(RunControl, ConditionVerdictsDecideWhetherTheHaltIsReported)
{
  struct Case {
    int notHeld;     // hits answered "not held" before one answered "held"
  };
  const Case cases[] = {{0}, {2}};
  StartDemo();
  const U32 bp = Sym("idle_step");
  ASSERT_EQ(SetBreakpoint(bp, BP_STATE_ON), 0);
  for (const Case& c : cases) {
    OnDeviceThread([&] { device->ResetBreakpoints(); });
    int answered = 0;
    events.onEvalBPCondition = [&](U32 address) {
      device->PostBPConditionVerdict(address, answered++ >= c.notHeld);
    };
    const QString halt = ContinueToHalt();
    EXPECT_EQ(halt, HaltText(bp, HALT_REASON_BREAKPOINT));
    EXPECT_EQ(events.Count("EvalBPCondition("), c.notHeld + 1);
    EXPECT_EQ(events.Count("HaltDone("), 1) << "a condition that does not hold reports nothing";
    EXPECT_EQ(events.Count("ResumeDone("), 1) << "nor resumes with a completion";
    EXPECT_EQ(Hits(bp), U64(c.notHeld + 1));
    EXPECT_EQ(Pc(), bp);
    events.Clear();
  }
}

TEST_F(RunControl, AVerdictWithoutAHaltSequenceIsIgnored)
{
  StartDemo();
  TakeCalls();
  device->PostBPConditionVerdict(Sym("idle_step"), false);
  DeliverAll();
  WaitUntil([&] { return device->PendingBPCondVerdict.load() == ~0ull; });
  EXPECT_TRUE(device->Halted.load()) << "the target stays halted";
}

// ---- Run-to ----

TEST_F(RunControl, RunToStopsWithReasonThreeAndRestoresADisabledBreakpoint)
{
  struct Case {
    const char* what;
    BP_STATES existing;          // BP_STATE_OFF: none
    bool breakAtSymbol;
    QStringList extra;           // further completions
  };
  StartDemo();
  const U32 leaf = Sym("ct_leaf");
  const Case cases[] = {
    {"plain", BP_STATE_OFF, false, {}},
    {"at the break-at symbol", BP_STATE_OFF, true, {QString("RunToSymbolDone(%1)").arg(Hex(leaf))}},
    {"on a disabled breakpoint", BP_STATE_DISABLED, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The program start that runs to the break-at symbol after the reset.
    ASSERT_NO_FATAL_FAILURE(ResetHalt(RM_BREAK_AT_SYMBOL));
    if (c.existing != BP_STATE_OFF) {
      ASSERT_EQ(SetBreakpoint(leaf, c.existing), 0);
    }
    OnDeviceThread([&] {
      device->Config.Params[DEV_CONFIG_BREAK_AT_SYMBOL_ADDR] = c.breakAtSymbol ? leaf : 0xFFFFFFFF;
    });
    DeliverAll();
    events.Clear();
    ASSERT_EQ(device->RunToAsync(leaf), 0u);
    DeliverUntil([&] { return events.Count("HaltDone(") > 0; });
    DeliverAll();
    EXPECT_EQ(events.calls.filter(QRegExp("^(HaltDone|RunToSymbolDone)")),
              c.extra + QStringList{HaltText(leaf, HALT_REASON_RUN_TO)});
    EXPECT_EQ(events.Count("AboutToResume(0x1)"), 1) << "resumed as a run-to";
    EXPECT_EQ(device->TempBPAddr.load(), ~0ull);
    EXPECT_EQ(ZEZIDODUZA_FindBP(leaf), 0) << "the temporary breakpoint left the probe";
    DEVICE_BP entry;
    EXPECT_EQ(device->GetBreakpoint(&entry, leaf)->State, c.existing);
    EXPECT_EQ(device->InitialOpDone.load(), c.breakAtSymbol);
    OnDeviceThread([&] { device->ClearAllBreakpoints(); });
  }
}

// The run to main queued after the download's reset: the halt polling that
// comes before its resume must not take the reset's halt for a new one, whose
// halt sequence would remove the temporary breakpoint and let the run go on.
TEST_F(RunControl, ARunToRightAfterAResetKeepsItsTemporaryBreakpoint)
{
  StartDemo();
  const U32 leaf = Sym("ct_leaf");
  OnDeviceThread([&] { device->Config.Params[DEV_CONFIG_BREAK_AT_SYMBOL_ADDR] = leaf; });
  ASSERT_NO_FATAL_FAILURE(ResetHalt(RM_BREAK_AT_SYMBOL));
  ASSERT_EQ(device->ContinueAsync(GO_USER), 0u);
  WaitFor("ResumeDone(0x0)");
  events.Clear();
  bool kept = false;
  OnDeviceThread([&] {
    ASSERT_EQ(device->Reset(RM_BREAK_AT_SYMBOL), 0);
    ASSERT_EQ(device->RunTo(leaf), 1);
    // Past the polling interval, so that the poll between two jobs asks the probe.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    device->CheckHandleHalt();
    kept = device->TempBPAddr.load() == leaf && ZEZIDODUZA_FindBP(leaf) != 0;
  });
  EXPECT_TRUE(kept) << "the poll after the reset removed the run-to's breakpoint";
  if (!kept)
    return;
  // The reset's own halt is heard only while the target still stands there.
  const QString reached = HaltText(leaf, HALT_REASON_RUN_TO);
  DeliverUntil([&] { return events.calls.contains(reached); });
  EXPECT_EQ(events.calls.filter("HaltDone(").last(), reached);
}

// Where halts are reported, a reset's completion tells its halt: once, also
// for a target that ran, whose halt the polling must not report again.
TEST_F(RunControl, AResetsHaltIsReportedOnce)
{
  StartDemo();
  for (const bool running : {true, false}) {
    SCOPED_TRACE(running ? "running" : "halted");
    if (running) {
      ASSERT_EQ(device->ContinueAsync(GO_USER), 0u);
      WaitFor("ResumeDone(0x0)");
    }
    events.Clear();
    ASSERT_NO_FATAL_FAILURE(ResetHalt(RM_BREAK_AT_SYMBOL));
    DeliverAll();
    // Past the polling interval: a poll asks the probe.
    OnDeviceThread([&] { std::this_thread::sleep_for(std::chrono::milliseconds(60)); });
    DeliverAll();
    EXPECT_EQ(events.calls.filter("HaltDone("), QStringList{HaltText(Pc(), HALT_REASON_HALTED)});
    EXPECT_FALSE(device->Running.load());
  }
}

TEST_F(RunControl, RunToOnAnEnabledBreakpointStopsThereAsAtAnyBreakpoint)
{
  StartDemo();
  const U32 leaf = Sym("ct_leaf");
  ASSERT_EQ(SetBreakpoint(leaf, BP_STATE_ON), 0);
  AnswerConditions(true);
  ASSERT_EQ(device->RunToAsync(leaf), 0u);
  DeliverUntil([&] { return events.Count("HaltDone(") > 0; });
  EXPECT_EQ(events.calls.filter("HaltDone("), QStringList{HaltText(leaf, HALT_REASON_BREAKPOINT)});
  EXPECT_EQ(ZEZIDODUZA_FindBP(leaf) != 0, true) << "the user's breakpoint stays";
}

TEST_F(RunControl, AHiddenBreakpointRefusesRunTo)
{
  StartDemo();
  ASSERT_EQ(SetBreakpoint(Sym("ct_a"), BP_STATE_ON_HIDDEN), 0);
  DeliverAll();
  listener.Clear();
  ASSERT_EQ(device->RunToAsync(Sym("ct_leaf")), 0u);
  DeliverUntil([&] { return listener.logTexts.contains("run to: target not ready"); });
  EXPECT_TRUE(listener.logTexts.contains("cannot step. hidden breakpoint is set"));
  EXPECT_LT(listener.logTexts.indexOf("cannot step. hidden breakpoint is set"),
            listener.logTexts.indexOf("run to: target not ready"));
  DeliverAll();
  EXPECT_EQ(events.Count("ResumeDone("), 0);
  EXPECT_TRUE(device->Halted.load());
}

// ---- Reporting halts ----

// After a downloading connect halts stay unreported until the program-start
// operation confirms them.
TEST_F(RunControl, HaltsAreReportedOnlyOnceConfirmed)
{
  const tarsus::test::FirmwareVariant* fw = tarsus::test::FindFirmware(kFirmware);
  ASSERT_NE(fw, nullptr);
  LoadPlugin(KESTREL_CORE_CORTEX_M4);
  LoadProgram(fw->Elf());
  Connect(kDevice, CM_DOWNLOAD_RESET);
  Download(fw->Elf());
  ResetHalt();
  const U32 bp = Sym("ct_leaf");
  ASSERT_EQ(SetBreakpoint(bp, BP_STATE_ON), 0);
  AnswerConditions(true);
  ASSERT_EQ(device->ContinueAsync(GO_USER), 0u);
  DeliverUntil([&] { return device->Halted.load() && Pc() == bp; });
  DeliverAll();
  EXPECT_EQ(events.Count("HaltDone("), 0);
  EXPECT_EQ(events.Count("EvalBPCondition("), 1) << "the condition is asked all the same";
  device->ConfirmHalted();
  DeliverUntil([&] { return events.Count("HaltDone(") > 0; });
  EXPECT_EQ(events.calls.filter("HaltDone("), QStringList{HaltText(bp, HALT_REASON_HALTED)});
}

TEST_F(RunControl, AHaltRequestStopsARunningTarget)
{
  StartDemo();
  ASSERT_EQ(device->ContinueAsync(GO_USER), 0u);
  WaitFor("ResumeDone(0x0)");
  ASSERT_EQ(device->HaltAsync(), 0u);
  DeliverUntil([&] { return events.Count("HaltDone(") > 0; });
  EXPECT_TRUE(events.calls.filter("HaltDone(").front().endsWith(",0x0)"));
  // A second halt of the halted target makes no probe call and no report.
  ProbeCallLog log;
  ASSERT_EQ(device->HaltAsync(), 0u);
  DeliverAll();
  EXPECT_TRUE(CallsOf(TakeCalls(), "Halt(").isEmpty());
  EXPECT_EQ(events.Count("HaltDone("), 1);
}

// A disconnect leaves the target running: after a halt the engine knew, and
// after one the polling has not seen yet (a halt request just before the
// disconnect, within the interval of the halt query).
TEST_F(RunControl, ADisconnectLeavesTheTargetRunning)
{
  StartDemo();
  Disconnect();
  events.Clear();
  ASSERT_NO_FATAL_FAILURE(Connect(kDevice, CM_ATTACH));
  EXPECT_EQ(ZEZIDODUZA_IsHalted(), 0) << "after a known halt";
  OnDeviceThread([&] {
    device->IsTargetHalted();
    ASSERT_EQ(device->Halt(), 0);
    device->Disconnect();
  });
  events.Clear();
  ASSERT_NO_FATAL_FAILURE(Connect(kDevice, CM_ATTACH));
  EXPECT_EQ(ZEZIDODUZA_IsHalted(), 0) << "after a halt not yet polled";
}

// ---- Semihosting instructions (the Cortex-M33 demo's BKPT 0xAB) ----

class Semihosting : public RunControl {
protected:
  void SetUp() override
  {
    RunControl::SetUp();
    ASSERT_NO_FATAL_FAILURE(Start("demo_m33_O2_d5", "nRF5340_xxAA_APP", KESTREL_CORE_CORTEX_M33));
    call = Sym("semihost_call");
  }
  void TearDown() override
  {
    CSemiHost::Instance()->SetEnabled(false);
    RunControl::TearDown();
  }
  // The PC at the BKPT 0xAB, followed by "bx lr" to the return address.
  void AtSemihostingCall(U32 returnAddress)
  {
    OnDeviceThread([&] {
      EXPECT_EQ(device->WriteReg(KREG_PC, call), 0);
      EXPECT_EQ(device->WriteReg(KREG_LR, returnAddress | 1), 0);
      device->SetTargetExecState(0, 0);
    });
  }
  U32 call = 0;
};

TEST_F(Semihosting, ContinueStepsOverTheInstructionFlaggedToBeSteppedOver)
{
  // "bx lr" back to itself: the target spins after the BKPT.
  AtSemihostingCall(call + 2);
  ProbeCallLog log;
  PluginCallLog plugin;
  ASSERT_EQ(device->ContinueAsync(GO_USER), 0u);
  WaitFor("ResumeDone(0x0)");
  EXPECT_EQ(CallsOf(PeekCalls(), "Plugin.WriteReg("), QStringList{QString("Plugin.WriteReg(%1,8,*)=0").arg(KREG_PC)});
  ASSERT_EQ(device->HaltAsync(), 0u);
  DeliverUntil([&] { return events.Count("HaltDone(") > 0; });
  EXPECT_EQ(Pc(), call + 2) << "resumed after the BKPT, never halted on it again";
}

// The target returns to the BKPT, where a breakpoint also stands (so the
// semihosting call does not resume it). A halt of its own serves the
// request and asks for the breakpoint's condition; a halt that JT_HALT asked
// for does neither.
TEST_F(Semihosting, AHaltThatAJobAskedForServesNoRequest)
{
  struct Case {
    bool requested;
    int handleCalls;
    int conditionCalls;
  };
  CSemiHost::Instance()->SetEnabled(true);
  AnswerConditions(true);
  for (const Case c : {Case{false, 1, 1}, Case{true, 0, 0}}) {
    SCOPED_TRACE(c.requested ? "JT_HALT" : "a halt of its own");
    ASSERT_NO_FATAL_FAILURE(ResetHalt());
    AtSemihostingCall(call);
    ASSERT_EQ(SetBreakpoint(call, BP_STATE_ON), 0);
    OnDeviceThread([&] { device->ResetBreakpoints(); });
    DeliverAll();
    events.Clear();
    ProbeCallLog log;
    PluginCallLog plugin;
    // With a requested halt the engine sees the target run until the request is made.
    static std::atomic<bool> hide;
    hide = c.requested;
    ProbeCallLog::Replace(&ProbeCalls::IsHalted, +[] { return hide.load() ? 0 : ZEZIDODUZA_IsHalted(); });
    ASSERT_EQ(device->ContinueAsync(GO_USER), 0u);
    WaitFor("ResumeDone(0x0)");
    if (c.requested) {
      while (ZEZIDODUZA_IsHalted() != 1)
        std::this_thread::yield();
      ASSERT_EQ(device->HaltAsync(), 0u);
      WaitUntil([&] { return device->HaltRequested.load(); });
      hide = false;
    }
    DeliverUntil([&] { return events.Count("HaltDone(") > 0; });
    EXPECT_EQ(events.calls.filter("HaltDone("), QStringList{HaltText(call, HALT_REASON_BREAKPOINT)});
    EXPECT_EQ(CallsOf(TakeCalls(), "Plugin.HandleSemihosting(").size(), c.handleCalls);
    EXPECT_EQ(events.Count("EvalBPCondition("), c.conditionCalls);
    EXPECT_EQ(Hits(call), U64(c.conditionCalls));
  }
}

// ---- Connecting ----

TEST_F(RunControl, ConnectTriesTwice)
{
  struct Case {
    U32 faults;
    bool connected;
    QStringList texts;  // in this order among the log texts
  };
  const Case cases[] = {
    {KESTREL_SIM_FAIL_CONNECT_ONCE, true, {"Connecting to target..."}},
    {KESTREL_SIM_FAIL_CONNECT, false, {"Connecting to target...", "Connect: KESTREL API call failed"}},
  };
  for (const Case& c : cases) {
    KESTREL_SIM_Restart();
    KESTREL_SIM_SetFaults(c.faults);
    listener.Clear();
    events.Clear();
    ASSERT_EQ(device->SetConfigParamAsync(DEV_CONFIG_DEVICE_NAME, kDevice), 0);
    ASSERT_EQ(device->ConnectAsync(CM_ATTACH), 0u);
    DeliverUntil([&] { return events.Count("ConnectDone(") + events.Count("ConnectFailed(") > 0; });
    EXPECT_EQ(events.Count("ConnectDone("), c.connected ? 1 : 0);
    EXPECT_EQ(device->Connected.load(), c.connected);
    int at = -1;
    for (const QString& text : c.texts) {
      const int found = listener.logTexts.indexOf(text, at + 1);
      EXPECT_GT(found, at) << text.toStdString();
      at = found;
    }
    Disconnect();
  }
}

TEST_F(RunControl, AFailedOpenWarnsWithTheLibrarysText)
{
  KESTREL_SIM_SetFaults(KESTREL_SIM_FAIL_OPEN);
  ASSERT_EQ(device->ConnectAsync(CM_ATTACH), 0u);
  DeliverUntil([&] { return events.Count("ConnectFailed(") > 0; });
  const QStringList open = listener.logTexts.filter("Open: KESTREL API call failed with error message: ");
  ASSERT_EQ(open.size(), 1);
  EXPECT_GT(open.front().size(), QString("Open: KESTREL API call failed with error message: ").size());
  EXPECT_FALSE(device->Connected.load());
}

TEST_F(RunControl, LibraryAndDeviceInformationIsKnownOnceConnected)
{
  LoadPlugin(KESTREL_CORE_CORTEX_M4);
  Connect(kDevice, CM_ATTACH_HALT);
  const PROBE_LIB_INFO info = device->GetProbeLibInfo();
  EXPECT_EQ(info.Version, 62006);
  EXPECT_STREQ(device->GetKestrelLibVersionStr(), "6.20f");
  EXPECT_EQ(info.SerialNo, ZEZIDODUZA_GetSN());
  EXPECT_EQ(info.DeviceCount, ZEZIDODUZA_DEVICE_GetInfo(-1, nullptr));
  EXPECT_STREQ(info.Firmware, "Kestrel simulated probe V1.00") << "cut before \"compiled\"";
  KESTREL_WEB_PORT_INFO port{sizeof(KESTREL_WEB_PORT_INFO), 0};
  reinterpret_cast<KESTREL_FUNC_GET_WEB_PORT>(KESTREL_GetpFunc(KESTREL_FUNC_INDEX_GET_WEB_PORT))(&port);
  ASSERT_NE(port.Port, 0u);
  EXPECT_EQ(QString(info.WebServerURL), QString("http://127.0.0.1:%1").arg(port.Port));
  EXPECT_STREQ(device->DeviceInfo.CoreName, "Cortex-M4");
  device->UpdateSupportedCoresList();
  const std::vector<U32> cores = device->GetSupportedCores();
  EXPECT_EQ(cores, (std::vector<U32>{KESTREL_CORE_CORTEX_M4, KESTREL_CORE_CORTEX_M0PLUS, KESTREL_CORE_CORTEX_M33,
                                     KESTREL_CORE_CORTEX_M3, KESTREL_CORE_CORTEX_M7}))
    << "each once, in database order";
  // The device database from the GUI thread, and as a job.
  U64 core = 0;
  EXPECT_EQ(device->GetDeviceInfo("LPC1768", &core), 0);
  EXPECT_EQ(core, KESTREL_CORE_CORTEX_M3);
  ASSERT_EQ(device->GetDeviceInfoAsync("STM32F746NG"), 0u);
  ASSERT_EQ(device->GetDeviceInfoAsync("NoSuchDevice"), 0u);
  DeliverUntil([&] { return events.Count("GetDeviceInfo") == 2; });
  EXPECT_TRUE(events.calls.contains(QString("GetDeviceInfoDone(STM32F746NG,0x%1)").arg(KESTREL_CORE_CORTEX_M7, 0, 16)));
  EXPECT_TRUE(events.calls.contains("GetDeviceInfoFailed(NoSuchDevice)"));
}

TEST_F(RunControl, LibraryVersionTexts)
{
  struct Case {
    int version;
    const char* text;
  };
  const Case cases[] = {{62006, "6.20f"}, {60000, "6.00"}, {51002, "5.10b"}, {70901, "7.09a"}};
  LoadPlugin(KESTREL_CORE_CORTEX_M4);
  Connect(kDevice, CM_ATTACH_HALT);
  ProbeCallLog log;
  for (const Case& c : cases) {
    static int version;
    version = c.version;
    ProbeCallLog::Replace(&ProbeCalls::GetDLLVersion, +[] { return version; });
    OnDeviceThread([&] { device->UpdateKestrelLibVersion(); });
    EXPECT_STREQ(device->GetKestrelLibVersionStr(), c.text);
  }
}

// The library's error text on a command is a failure even with a result of 0.
TEST_F(RunControl, ACommandAnsweredWithAnErrorTextFails)
{
  LoadPlugin(KESTREL_CORE_CORTEX_M4);
  Connect(kDevice, CM_ATTACH_HALT);
  ProbeCallLog log;
  ProbeCallLog::Replace(&ProbeCalls::ExecCommand, +[](const char*, char* answer, int size) {
    std::snprintf(answer, static_cast<size_t>(size), "Unknown command");
    return 0;
  });
  ASSERT_EQ(device->ExecKestrelCmdAsync("Frobnicate=1"), 0u);
  DeliverUntil([&] { return !listener.calls.filter("ExecKestrelCmd").isEmpty(); });
  EXPECT_EQ(listener.calls.filter("ExecKestrelCmd"),
            QStringList{"ExecKestrelCmdFailed(\"Frobnicate=1\",\"Unknown command\")"});
  EXPECT_TRUE(listener.logTexts.contains("Error executing Kestrel command \"Frobnicate=1\": Unknown command"));
  ProbeCallLog::Replace(&ProbeCalls::ExecCommand, LibraryProbeCalls().ExecCommand);
  ASSERT_EQ(device->ExecKestrelCmdAsync("SupplyPower=1"), 0u);
  DeliverUntil([&] { return events.Count("ExecKestrelCmdDone(") > 0; });
  EXPECT_TRUE(listener.logTexts.contains("Executed Kestrel command \"SupplyPower=1\""));
}

// ---- A lost connection and a resume behind the engine's back ----

TEST_F(RunControl, ALostConnectionIsSeenOnceAndCancelsEveryJob)
{
  StartDemo();
  ASSERT_EQ(device->ContinueAsync(GO_USER), 0u);
  WaitFor("ResumeDone(0x0)");
  ProbeCallLog log;
  // Hold the device thread while jobs queue up behind the loss.
  std::atomic<bool> release{false};
  std::vector<U32> ran;
  std::mutex ranLock;
  device->SetJobRunHook([&](DEVICE_JOB* job, I64*) {
    {
      std::lock_guard<std::mutex> guard(ranLock);
      ran.push_back(job->Type);
    }
    if (job->Type == JT_RESET_TARGET_EXEC_STATE) {
      while (!release.load())
        std::this_thread::yield();
    }
    return false;
  });
  ASSERT_EQ(device->ResetTargetExecStateAsync(), 0u);
  WaitUntil([&] {
    std::lock_guard<std::mutex> guard(ranLock);
    return !ran.empty();
  });
  ASSERT_EQ(device->SetBreakpointAsync(Sym("ct_leaf"), BP_STATE_ON, BP_TYPE_ANY), 0u);
  ASSERT_EQ(device->ReadMemAsync(Sym("g_tick"), 4, 0, kDefaultAccessWidth, 0, nullptr), 0u);
  ASSERT_EQ(device->ExecKestrelCmdAsync("SupplyPower=1"), 0u);
  KESTREL_SIM_LoseConnection();
  // The next halt poll is due once this has passed: no timing is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  release = true;
  DeliverUntil([&] { return events.Count("ConnectionLost(") > 0; });
  // A few more polling rounds give a second warning every chance to appear.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  DeliverAll();
  device->SetJobRunHook(nullptr);
  EXPECT_EQ(listener.logTexts.count("Invalid connection status received"), 1);
  EXPECT_EQ(events.Count("ConnectionLost("), 1);
  {
    std::lock_guard<std::mutex> guard(ranLock);
    EXPECT_EQ(ran, std::vector<U32>{JT_RESET_TARGET_EXEC_STATE}) << "the queued jobs were cancelled";
  }
  EXPECT_FALSE(device->IsJobScheduled(JT_SET_BP));
  TakeCalls();
  Disconnect();
  const QStringList calls = TakeCalls();
  EXPECT_TRUE(CallsOf(calls, "ClrBPEx(").isEmpty()) << calls.join("\n").toStdString();
  EXPECT_TRUE(CallsOf(calls, "ClrDataEvent(").isEmpty());
  EXPECT_EQ(CallsOf(calls, "Close(").size(), 1);
}

TEST_F(RunControl, AResumeBehindTheEnginesBackIsReportedAtTheNextPoll)
{
  StartDemo();
  listener.Clear();
  ASSERT_EQ(ZEZIDODUZA_GoEx(0, 1), 0);
  DeliverUntil([&] { return events.Count("ResumeDone(") > 0; });
  DeliverAll();
  ASSERT_EQ(listener.completions.size(), 1u);
  EXPECT_EQ(listener.completions[0].type, U32{JT_CONTINUE});
  EXPECT_EQ(listener.completions[0].status, 0u);
  EXPECT_EQ(listener.completions[0].arg0, 0u);
  EXPECT_TRUE(device->Running.load());
  EXPECT_FALSE(device->Halted.load());
}

}  // namespace
