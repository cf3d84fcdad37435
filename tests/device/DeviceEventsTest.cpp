// Device events: the event and text rings, the completed-copy ring, delivery
// to the listeners, the staleness rule, execution-mode notifications, the
// default completion operation and the worker.
#include "device/CoreModule.h"
#include "device/DeviceEventWorker.h"
#include "tests/device/DeviceTestSupport.h"

#include <QCoreApplication>
#include <QTimerEvent>

using namespace device_test;

namespace {

using EventRing = DeviceTest;

// Refusing must not disturb what is queued. Event 0 is popped by hand, which frees one place for
// the event numbered kDeviceEventRingSize, so delivery starts at 1 and ends with that number. The
// refused 99999 does not show up.
TEST_F(EventRing, FullRingRefusesTheNextEventUntilOneIsPopped)
{
  for (U32 i = 0; i < kDeviceEventRingSize; ++i)
    ASSERT_EQ(PostDeviceEvent(DEVICE_EVENT_PROGRESS_VALUE, i, 0), 0) << i;
  EXPECT_EQ(PostDeviceEvent(DEVICE_EVENT_PROGRESS_VALUE, 99999, 0), -1);
  EXPECT_TRUE(QtMessages::Texts().contains("Target event queue full. job not inserted"));

  DEVICE_EVENT ev;
  PopDeviceEvent(&ev);
  EXPECT_EQ(ev.Kind, U32{DEVICE_EVENT_PROGRESS_VALUE});
  EXPECT_EQ(ev.A, 0u);
  EXPECT_EQ(PostDeviceEvent(DEVICE_EVENT_PROGRESS_VALUE, kDeviceEventRingSize, 0), 0);

  // The limit is twice the ring's size, so an event too many would show in the count.
  EXPECT_EQ(DeliverDeviceEvents(2 * kDeviceEventRingSize), int(kDeviceEventRingSize));
  ASSERT_EQ(listener.calls.size(), int(kDeviceEventRingSize));
  EXPECT_EQ(listener.calls.first(), "Progress(0x1)");
  EXPECT_EQ(listener.calls.last(), QString("Progress(0x%1)").arg(kDeviceEventRingSize, 0, 16));
  PopDeviceEvent(&ev);
  EXPECT_EQ(ev.Kind, 0u) << "an empty ring gives a zeroed record";
}

// A completion that finds the ring full is dropped, and its slot is freed.
TEST_F(EventRing, RefusedCompletionFreesItsSlot)
{
  JobRecorder recorder;
  U32 ring = 3;
  I64 index = -1;
  {
    // Holding the device lock keeps the device thread from completing the job until its slot is
    // known and the ring is full. Without it the completion could be posted while there is still
    // room.
    std::lock_guard<std::recursive_mutex> lock(device->DeviceLock());
    ASSERT_EQ(Schedule(JT_SET_BP, 0x2000), 0u);
    // FindJob takes ring by address, and the slot is looked up below with the value it has
    // afterwards.
    index = device->FindJob(JT_SET_BP, &ring);
    ASSERT_GE(index, 0);
    // The loop ends with a refused post, which logs the same warning the test looks for. The
    // messages are therefore cleared before the lock is released, and the one found later comes
    // from the job's completion.
    while (PostDeviceEvent(DEVICE_EVENT_PROGRESS_VALUE, 1, 0) == 0) {
    }
    QtMessages::Clear();
  }
  // A job type of 0 marks the slot as free. The job still ran once, and what got lost is the
  // report of it.
  WaitUntil([&] { return LoadJobType(device->GetJobSlot(ring, static_cast<U32>(index))) == 0; });
  EXPECT_EQ(recorder.Count(), 1u);
  EXPECT_TRUE(QtMessages::Texts().contains("Target event queue full. job not inserted"));
  DeliverAll();
  EXPECT_TRUE(listener.completions.empty());
}

TEST_F(EventRing, LogTextIsCutTo1000Characters)
{
  const QByteArray text(1500, 'x');
  OnLogMsgCallback(text.constData(), MSG_DEVICE_INFO_ALL);
  OnSetStatusMsgCallback("Connecting...");
  // The two messages arrive in different lists, the log text in logTexts and the status in calls,
  // so both are waited for.
  DeliverUntil([&] { return listener.logTexts.size() == 1 && listener.calls.size() == 1; });
  EXPECT_EQ(listener.logTexts[0], QString(1000, 'x'));
  EXPECT_EQ(listener.logFlags[0], MSG_DEVICE_INFO_ALL);
  EXPECT_EQ(listener.calls[0], "Status(Connecting...)");
}

// Texts whose events are still queued are never overwritten; a text slot
// becomes free once its event was delivered.
TEST_F(EventRing, FullTextRingRefusesTheNextText)
{
  for (U32 i = 0; i < kDeviceTextRingSize; ++i)
    OnLogMsgCallback(QByteArray::number(i).constData(), MSG_DEVICE_INFO);
  OnLogMsgCallback("overflow", MSG_DEVICE_INFO);
  EXPECT_TRUE(QtMessages::Texts().contains("Target event text queue full. text not inserted"));
  // Delivering the events is what gives the text slots back. The refused text left no event
  // behind, so the count is exact, and a single delivery is enough for "after" below.
  EXPECT_EQ(DeliverDeviceEvents(2 * kDeviceTextRingSize), int(kDeviceTextRingSize));
  ASSERT_EQ(listener.logTexts.size(), int(kDeviceTextRingSize));
  for (U32 i = 0; i < kDeviceTextRingSize; ++i)
    EXPECT_EQ(listener.logTexts[int(i)], QString::number(i));
  OnLogMsgCallback("after", MSG_DEVICE_INFO);
  DeliverDeviceEvents(1);
  EXPECT_EQ(listener.logTexts.last(), "after");
}

// The completions the device thread makes itself are copies in a ring of
// their own; an undelivered copy is never overwritten.
TEST_F(EventRing, FullCopyRingRefusesTheNextCompletion)
{
  // The copy ring holds kJobRingSize completions. The number in Arg0 shows later that they arrive
  // complete and in order, and that the refused one did not replace an older copy.
  for (U32 i = 0; i < kJobRingSize; ++i)
    ASSERT_EQ(device->PostJobCompletion(JT_SET_BP, 0, i, 0, 0), 0u) << i;
  EXPECT_EQ(device->PostJobCompletion(JT_SET_BP, 0, kJobRingSize, 0, 0), kJobFailed);
  EXPECT_TRUE(QtMessages::Texts().contains("Completed job queue full. JT_SET_BP not inserted"));
  DeliverUntil([&] { return listener.completions.size() == kJobRingSize; });
  for (U32 i = 0; i < kJobRingSize; ++i)
    ASSERT_EQ(listener.completions[i].arg0, i);
  // The delivered copies have given their places back, so the next completion is accepted again.
  EXPECT_EQ(device->PostJobCompletion(JT_SET_BP, 0, 7, 0, 0), 0u);
  DeliverDeviceEvents(1);
  EXPECT_EQ(listener.completions.back().arg0, 7u);
}

TEST_F(EventRing, MutedCopiesAreNotPosted)
{
  // A muted type is refused with kJobFailed, the same result as a full ring, but nothing is
  // queued. The flag belongs to the device and is put back before the second post.
  device->MuteCompletions[JT_CONTINUE].store(1);
  EXPECT_EQ(device->PostJobCompletion(JT_CONTINUE, 0, 0, 0, 0), kJobFailed);
  device->MuteCompletions[JT_CONTINUE].store(0);
  EXPECT_EQ(device->PostJobCompletion(JT_CONTINUE, 0, GO_RUN_TO, 0, 0), 0u);
  DeliverDeviceEvents(10);
  EXPECT_EQ(listener.calls, QStringList({"ResumeDone(0x1)"}));
}

TEST_F(EventRing, ResetKeepsQueuedEvents)
{
  PostDeviceEvent(DEVICE_EVENT_PROGRESS_VALUE, 1, 0);
  PostDeviceEvent(DEVICE_EVENT_PROGRESS_VALUE, 2, 0);
  ResetDeviceEventRing();
  EXPECT_EQ(DeliverDeviceEvents(10), 2);
  // This time the ring is empty when it is reset. The next event must still be found, so posting
  // and delivery have to agree on the position afterwards.
  ResetDeviceEventRing();
  PostDeviceEvent(DEVICE_EVENT_PROGRESS_VALUE, 3, 0);
  EXPECT_EQ(DeliverDeviceEvents(10), 1);
  EXPECT_EQ(listener.calls, QStringList({"Progress(0x1)", "Progress(0x2)", "Progress(0x3)"}));
}

// ---- Listeners ----

class CountingListener : public CDeviceEventListener {
public:
  // The count lives outside the object, so a test can still read it after the listener is deleted.
  // Creating a listener is enough to make it receive events, and destroying it ends that.
  explicit CountingListener(int* count) : m_count(count) {}
  void OnJobEvent(DEVICE_JOB*) override { ++*m_count; }
  void OnDeviceLogMsg(const char*, MSG_FLAGS) override { ++*m_count; }
  void OnDeviceEndProgress() override { ++*m_count; }

private:
  int* m_count;
};

using Listeners = DeviceTest;

TEST_F(Listeners, ADestroyedListenerReceivesNothing)
{
  int heard = 0;
  auto* gone = new CountingListener(&heard);
  OnLogMsgCallback("text", MSG_DEVICE_INFO_ALL);
  OnEndProgressCallback();
  device->PostJobCompletion(JT_CLEAR_ALL_BPS, 0, 0, 0, 0);
  // The three events are already queued when the listener goes. Who hears an event is decided when
  // it is delivered, so the remaining listener gets all three and this one none.
  delete gone;
  EXPECT_EQ(DeliverDeviceEvents(10), 3);
  EXPECT_EQ(heard, 0);
  EXPECT_EQ(listener.logTexts.size(), 1);
  EXPECT_EQ(listener.completions.size(), 1u);
}

// Listeners may come and go while an event is delivered.
TEST_F(Listeners, ListenersLeavingDuringDeliveryAreSkipped)
{
  int laterHeard = 0;
  int selfHeard = 0;
  // The fixture's listener exists before these two and is called first. In the first event it
  // deletes later before its turn comes, and self then counts once and deletes itself. The second
  // event finds just the fixture's listener.
  auto* later = new CountingListener(&laterHeard);
  CountingListener* self = nullptr;
  struct SelfDeleting : CountingListener {
    using CountingListener::CountingListener;
    void OnDeviceEndProgress() override
    {
      // The count is raised first, because the object must not be touched after it has deleted
      // itself.
      CountingListener::OnDeviceEndProgress();
      delete this;
    }
  };
  self = new SelfDeleting(&selfHeard);
  listener.onEndProgress = [&] {
    delete later;
    // The callback runs for both events, and the null makes the second delete do nothing.
    later = nullptr;
  };
  OnEndProgressCallback();
  OnEndProgressCallback();
  EXPECT_EQ(DeliverDeviceEvents(10), 2);
  EXPECT_EQ(laterHeard, 0) << "left before its turn";
  EXPECT_EQ(selfHeard, 1);
  EXPECT_EQ(listener.calls, QStringList({"EndProgress()", "EndProgress()"}));
  // The callback refers to a local variable of this test, while the listener lives on in the
  // fixture.
  listener.onEndProgress = nullptr;
  (void)self;
}

TEST_F(Listeners, AboutToStepOnTheGuiThreadArrivesAtOnce)
{
  OnAboutToStepCallback();
  EXPECT_EQ(listener.calls, QStringList({"AboutToStep()"}));
  DEVICE_EVENT ev;
  PopDeviceEvent(&ev);
  EXPECT_EQ(ev.Kind, 0u) << "not queued";

  // From another thread the call is queued like other events. After the join it is surely posted,
  // yet the listener hears nothing until the delivery below.
  std::thread other(OnAboutToStepCallback);
  other.join();
  EXPECT_EQ(listener.calls.size(), 1);
  EXPECT_EQ(DeliverDeviceEvents(10), 1);
  EXPECT_EQ(listener.calls.size(), 2);
}

// ---- Staleness ----

struct StaleCase {
  // The state the device is in when a completion of this type is delivered, and whether a listener
  // should still hear of it.
  U32 type;
  U64 arg0;
  bool halted;
  U64 devicePc;
  bool stepActive;
  int laterStepAfter;  // events between this completion and a later step completion; -1 none
  bool delivered;
};

class Staleness : public DeviceTest, public testing::WithParamInterface<StaleCase> {};

TEST_P(Staleness, DropsCompletionsOfAnOutdatedState)
{
  const StaleCase& c = GetParam();
  device->Halted.store(c.halted);
  device->ExecState.PC.store(c.devicePc);
  device->StepActive.store(c.stepActive);
  // The completion reports 0x100 as its PC, so a row matches the device when its devicePc is kPc,
  // which has to keep that value.
  ASSERT_EQ(device->PostJobCompletion(c.type, 0, c.arg0, 0x100, 0), 0u);
  if (c.laterStepAfter >= 0) {
    for (int i = 0; i < c.laterStepAfter; ++i)
      PostDeviceEvent(DEVICE_EVENT_PROGRESS_VALUE, 1, 0);
    ASSERT_EQ(device->PostJobCompletion(JT_STEP_OVER, 0, 0, 0x100, 0), 0u);
  }
  // A dropped completion still counts as a delivered event, so the result is 1 in each row. What
  // differs is whether the listener is called or the skip message is logged.
  ASSERT_EQ(DeliverDeviceEvents(1), 1);
  EXPECT_EQ(listener.completions.size(), c.delivered ? 1u : 0u);
  const QString skipped = QString("Skipping job event ") + GetJobTypeName(c.type);
  EXPECT_EQ(QtMessages::Texts().contains(skipped), !c.delivered);

  // An active step makes step completions stale, so the flag is cleared before the later step is
  // delivered.
  device->StepActive.store(false);
  DeliverAll();
  if (c.laterStepAfter >= 0) {
    ASSERT_FALSE(listener.completions.empty());
    EXPECT_EQ(listener.completions.back().type, U32{JT_STEP_OVER}) << "the later step is delivered";
  }
}

constexpr U64 kPc = 0x100;

// A halt is reported if the device is still halted at the same PC. A step also needs that no step
// is active and that no later step completion is among the next ten events: with 9 events between,
// the later step is the tenth and makes this one stale, while with 10 between it is the eleventh
// and is not seen. Connect and reset go by their mode: a reset with RM_RESET_HALT is reported even
// though the device runs. A breakpoint completion is not held back by the running device or the
// active step.
INSTANTIATE_TEST_SUITE_P(
  Rules, Staleness,
  testing::Values(StaleCase{JT_CONNECT, CM_OPEN_ONLY, false, 0, false, -1, false},
                  StaleCase{JT_CONNECT, CM_UNREPORTED, false, 0, false, -1, false},
                  StaleCase{JT_CONNECT, CM_ATTACH_HALT, false, 0, false, -1, true},
                  StaleCase{JT_RESET, RM_HARDWARE_ONLY, true, kPc, false, -1, false},
                  StaleCase{JT_RESET, RM_RESET_HALT, false, 0, false, -1, true},
                  StaleCase{JT_HALT, 0, true, kPc, false, -1, true},
                  StaleCase{JT_HALT, 0, false, kPc, false, -1, false},
                  StaleCase{JT_HALT, 0, true, kPc + 2, false, -1, false},
                  StaleCase{JT_STEP_INTO, 0, true, kPc, false, -1, true},
                  StaleCase{JT_STEP_INTO, 0, true, kPc, true, -1, false},
                  StaleCase{JT_STEP_INTO, 0, false, kPc, false, -1, false},
                  StaleCase{JT_STEP_INTO, 0, true, kPc + 4, false, -1, false},
                  StaleCase{JT_STEP_INTO, 0, true, kPc, false, 0, false},
                  StaleCase{JT_STEP_INTO, 0, true, kPc, false, 9, false},
                  StaleCase{JT_STEP_INTO, 0, true, kPc, false, 10, true},
                  StaleCase{JT_STEP_INST, 0, true, kPc, false, 3, false},
                  StaleCase{JT_SET_BP, 0x2000, false, 0, true, -1, true}));

// ---- Execution modes ----

struct FakeModes {
  // The plug-in table holds plain functions that cannot carry an object, so the values they answer
  // with are static.
  static U32 cpuMode;
  static U32 execMode;
  static bool execFails;
  static int GetCpu(U32* mode)
  {
    *mode = cpuMode;
    return 0;
  }
  static int GetExec(U32* mode)
  {
    *mode = execMode;
    // The mode is written even when the query fails, so a caller that ignored the result would
    // take the wrong value.
    return execFails ? -1 : 0;
  }
  // The offset makes the core's own register index differ from the index used in jobs: 15 becomes
  // 115.
  static U32 RegIndex(U32 coreIndex) { return coreIndex + 100; }
};
U32 FakeModes::cpuMode = 0;
U32 FakeModes::execMode = 0;
bool FakeModes::execFails = false;

class ExecModes : public DeviceTest {
protected:
  void SetUp() override
  {
    DeviceTest::SetUp();
    api.GetCPUMode = FakeModes::GetCpu;
    api.GetExecMode = FakeModes::GetExec;
    api.GetKestrelRegIndex = FakeModes::RegIndex;
    Core::SetPluginApi(&api);
    // Halt and step completions are dropped as stale unless the device is halted at the PC they
    // report, so this state has to match what DeliverCompletion posts.
    device->Halted.store(true);
    device->ExecState.PC.store(kPc);
  }
  void TearDown() override
  {
    // The table is a member of the fixture, so the plug-in pointer is cleared before the fixture
    // is gone.
    Core::SetPluginApi(nullptr);
    DeviceTest::TearDown();
  }
  // The list is cleared first and filtered afterwards, so the result holds just the mode changes
  // this one completion caused.
  QStringList DeliverCompletion(U32 type)
  {
    listener.calls.clear();
    device->PostJobCompletion(type, 0, 0, kPc, 0);
    DeliverDeviceEvents(10);
    return listener.calls.filter("ModeChanged");
  }
  CORE_PLUGIN_API api{};
};

TEST_F(ExecModes, ListenersHearOfChangedModesOnly)
{
  // The first completion announces both modes even though they are 0. After that each mode is
  // compared with the one last announced.
  EXPECT_EQ(DeliverCompletion(JT_RESET), QStringList({"CPUModeChanged(0x0)", "ExecModeChanged(0x0)"}));
  FakeModes::cpuMode = 3;
  FakeModes::execMode = 1;
  EXPECT_EQ(DeliverCompletion(JT_HALT), QStringList({"CPUModeChanged(0x3)", "ExecModeChanged(0x1)"}));
  EXPECT_EQ(DeliverCompletion(JT_STEP_INST), QStringList());
  FakeModes::cpuMode = 5;
  FakeModes::execMode = 2;
  FakeModes::execFails = true;
  EXPECT_EQ(DeliverCompletion(JT_WRITE_REG), QStringList({"CPUModeChanged(0x5)"})) << "a failing query changes nothing";
  FakeModes::execFails = false;
  // The execution mode was last announced as 1 and the query would now succeed with 2. An event
  // would therefore appear here if the modes were asked for.
  EXPECT_EQ(DeliverCompletion(JT_SET_BP), QStringList()) << "not asked after other completions";
  Core::SetPluginApi(nullptr);
  EXPECT_EQ(DeliverCompletion(JT_HALT), QStringList({"CPUModeChanged(0x0)", "ExecModeChanged(0x0)"}))
    << "without a plug-in the modes are 0";
}

TEST_F(ExecModes, WritingThePcReportsAHalt)
{
  CORE_STATIC_INFO info{};
  info.pcIndex = 15;
  Core::SetStaticInfo(info);
  device->ReportHalts.store(true);
  // Register 115 is the PC here, because the plug-in turns the core's PC index 15 into 15 + 100.
  // The written value becomes the PC of the reported halt. The listener is called directly, so the
  // rings and the staleness rule play no part.
  DEVICE_JOB job = MakeJob(JT_WRITE_REG, 115, 0x2468);
  listener.OnJobEvent(&job);
  EXPECT_EQ(listener.calls, QStringList({"WriteAccess()", "WriteRegDone(0x73,0x2468)", "HaltDone(0x2468,0x1)"}));
}

// ---- The default completion operation ----

struct PairCase {
  // A status of 0 leads to the Done call and 1 to the Failed call. A null text leaves that
  // parameter out of the job, and calls lists what the listener must record, in order.
  U32 type;
  U32 status;
  U64 arg0;
  U64 arg1;
  I64 res0;
  const char* text0;
  const char* text1;
  bool reportHalts;
  QStringList calls;
};

class CompletionPairs : public DeviceTest, public testing::WithParamInterface<PairCase> {};

TEST_P(CompletionPairs, CallTheOperationsOfTheJobType)
{
  const PairCase& c = GetParam();
  device->ReportHalts.store(c.reportHalts);
  // Some rows depend on the device's PC: the reset rows compare it with their result, and the
  // JT_SET_TARGET_EXEC_STATE row expects it in ResetDone.
  device->ExecState.PC.store(kPc);
  DEVICE_JOB job = MakeJob(c.type, c.arg0, c.arg1);
  job.Status = c.status;
  job.Res0 = c.res0;
  if (c.text0)
    AllocJobParamCopy(&job, 0, strlen(c.text0), c.text0);
  if (c.text1)
    AllocJobParamCopy(&job, 1, strlen(c.text1), c.text1);
  listener.OnJobEvent(&job);
  // The job is a local one and was not taken from a ring, so the test has to free the copied texts
  // itself.
  FreeJobBuffers(&job);
  EXPECT_EQ(listener.calls, c.calls);
}

// A reset is followed by a halt when halts are reported and its result equals the device's PC:
// 0x100 gives both calls, 0x200 gives ResetDone alone. Register 3 is not the PC, so writing it
// adds WriteAccess but no halt. For JT_SET_CONFIG_PARAM a text takes precedence, and the 7 in Arg1
// then goes unused.
INSTANTIATE_TEST_SUITE_P(
  Types, CompletionPairs,
  testing::Values(
    PairCase{JT_RESET, 0, 0, 0, I64(kPc), nullptr, nullptr, true, {"ResetDone(0x100,0x0)", "HaltDone(0x100,0x0)"}},
    PairCase{JT_RESET, 0, 2, 0, I64(kPc), nullptr, nullptr, false, {"ResetDone(0x100,0x2)"}},
    PairCase{JT_RESET, 0, 0, 0, 0x200, nullptr, nullptr, true, {"ResetDone(0x200,0x0)"}},
    PairCase{JT_SET_BP, 1, 0x2000, 0, 0, nullptr, nullptr, false, {"SetBPFailed(0x2000)", "BPStateChanged()"}},
    PairCase{JT_WRITE_REG, 0, 3, 0x55, 0, nullptr, nullptr, true, {"WriteAccess()", "WriteRegDone(0x3,0x55)"}},
    PairCase{JT_WRITE_REG, 0, 3, 0x55, 0, nullptr, nullptr, false, {"WriteRegDone(0x3,0x55)"}},
    PairCase{JT_STEP_INST, 0, 0, 0, 0x104, nullptr, nullptr, false, {"StepInstDone(0x104)", "Stepped(0x104)"}},
    PairCase{JT_SET_TARGET_EXEC_STATE, 0, 0x10, 0x20, 0, nullptr, nullptr, false,
             {"SetTargetExecStateDone(0x10,0x20)", "ResetDone(0x100,0x5)"}},
    PairCase{JT_CLEAR_TPS, 0, 0, 0, 0, "x", nullptr, false, {"TPStateChanged()"}},
    PairCase{JT_SET_CONFIG_PARAM, 0, 4, 7, 0, "abc", nullptr, false, {"SetConfigParamDone(4,\"abc\")"}},
    PairCase{JT_SET_CONFIG_PARAM, 0, 4, 7, 0, nullptr, nullptr, false, {"SetConfigParamDone(0x4,0x7)"}},
    PairCase{JT_EXEC_KESTREL_CMD, 1, 0, 0, -1, "cmd", "answer", false, {"ExecKestrelCmdFailed(\"cmd\",\"answer\")"}}));

// ---- The worker ----

using Worker = DeviceTest;

// Sending the timer event by hand runs one tick at once, so the counts do not depend on the clock
// or on an event loop.
void Tick(CDeviceEventWorker& worker)
{
  QTimerEvent tick(worker.timerId());
  QCoreApplication::sendEvent(&worker, &tick);
}

TEST_F(Worker, DeliversTenEventsPerTickAndStopsWhenIdle)
{
  CDeviceEventWorker worker;
  EXPECT_TRUE(worker.isSingleShot());
  EXPECT_EQ(worker.interval(), 1);
  // The 25 events take three ticks, 10 + 10 + 5. The third one still delivers something and starts
  // the timer again, and the fourth finds nothing and lets it rest until the next post.
  for (int i = 0; i < 25; ++i)
    PostDeviceEvent(DEVICE_EVENT_PROGRESS_VALUE, U64(i), 0);
  ASSERT_TRUE(worker.isActive()) << "posting on the GUI thread starts it at once";
  Tick(worker);
  EXPECT_EQ(listener.calls.size(), 10);
  EXPECT_TRUE(worker.isActive());
  Tick(worker);
  Tick(worker);
  EXPECT_EQ(listener.calls.size(), 25);
  EXPECT_TRUE(worker.isActive()) << "it delivered some, so it looks again";
  Tick(worker);
  EXPECT_FALSE(worker.isActive());
  PostDeviceEvent(DEVICE_EVENT_PROGRESS_VALUE, 25, 0);
  EXPECT_TRUE(worker.isActive());
}

TEST_F(Worker, CompletionsFromTheDeviceThreadReachTheListeners)
{
  CDeviceEventWorker worker;
  JobRecorder recorder;
  for (U32 i = 0; i < 50; ++i)
    ASSERT_EQ(Schedule(JT_SET_BP, i), 0u);
  // The deadline turns a lost completion into a failed test instead of an endless loop. Here the
  // events come through the Qt event loop and the worker's own timer, not through a delivery call
  // of the test.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (listener.completions.size() < 50 && std::chrono::steady_clock::now() < limit)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  // The size is asserted first because the loop below indexes the list, and the order it checks is
  // the order in which the jobs were scheduled.
  ASSERT_EQ(listener.completions.size(), 50u);
  for (U32 i = 0; i < 50; ++i)
    EXPECT_EQ(listener.completions[i].arg0, i);
}

}  // namespace
