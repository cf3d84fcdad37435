// The job queue: the job-type table, scheduling into the rings, the order in
// which the device thread runs jobs, cancelling, statuses and waiting.
#include "probe/include/Kestrel.h"
#include "tests/device/DeviceTestSupport.h"

#include <atomic>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>

using namespace device_test;

namespace {

// Exercises the device's job rings from scheduling to delivery. Most tests first create a
// JobRecorder, which stands in for the job operations, supplies their results and notes what ran,
// and then schedule jobs and wait. Holding DeviceLock keeps the device thread from running jobs,
// so a test can fill the rings undisturbed. DeliverUntil and DeliverAll hand posted events to the
// listener, which collects log texts and completions, whereas WaitUntil delivers nothing. This
// matters because a slot can stay taken after its job has run, until the completion is delivered.
struct JobTypeRow {
  U32 type;
  int ring;
  int timeout;
  const char* name;
  // A job of such a type is dropped without running when it comes without a buffer.
  bool dyn;
};

class JobTypeTable : public testing::TestWithParam<JobTypeRow> {};

TEST_P(JobTypeTable, GivesRingTimeoutAndName)
{
  const JobTypeRow& row = GetParam();
  EXPECT_EQ(GetJobRing(row.type), row.ring);
  EXPECT_EQ(GetJobTimeout(row.type), row.timeout);
  EXPECT_STREQ(GetJobTypeName(row.type), row.name);
  EXPECT_EQ(JobNeedsDynParam(row.type), row.dyn);
}

// Besides real types the rows cover 0, the two wildcards, JT_LAST and a bare number, so that the
// lookups give a defined ring, timeout and name there too. JT_READ_MEM does not demand a buffer
// although its pack allocates some, which is why other tests can schedule bare reads.
INSTANTIATE_TEST_SUITE_P(Types, JobTypeTable,
                         testing::Values(JobTypeRow{0, 2, 5000, "Unknown", false},
                                         JobTypeRow{JT_CONNECT, 0, 120000, "JT_CONNECT", false},
                                         JobTypeRow{JT_RESET, 0, 60000, "JT_RESET", false},
                                         JobTypeRow{JT_STEP_OUT, 0, 5000, "JT_STEP_OUT", false},
                                         JobTypeRow{JT_ANY_STEP, 1, 5000, "Unknown", false},
                                         JobTypeRow{JT_EXEC_KESTREL_CMD, 0, 60000, "JT_EXEC_KESTREL_CMD", true},
                                         JobTypeRow{JT_READ_REG, 1, 5000, "JT_READ_REG", false},
                                         JobTypeRow{JT_END_DOWNLOAD, 0, 120000, "JT_END_DOWNLOAD", false},
                                         JobTypeRow{JT_READ_MEM, 1, 10000, "JT_READ_MEM", false},
                                         JobTypeRow{JT_WRITE_MEM, 0, 120000, "JT_WRITE_MEM", true},
                                         JobTypeRow{JT_FLUSH_QMX, 1, 10000, "JT_FLUSH_QMX", false},
                                         JobTypeRow{JT_READ_POWER_TRACE, 1, 5000, "JT_READ_POWER_TRACE", false},
                                         JobTypeRow{JT_MEASURE_CORE_SPEED, 2, 5000, "JT_MEASURE_CORE_SPEED", false},
                                         JobTypeRow{JT_SET_SH_INPUT_TEXT, 1, 5000, "JT_SET_SH_INPUT_TEXT", true},
                                         JobTypeRow{JT_ANY, 1, 5000, "Unknown", false},
                                         JobTypeRow{JT_LAST, 2, 5000, "Last", false},
                                         JobTypeRow{69, 1, 5000, "Unknown", false}));

// ---- Thread start ----

using ProbeLibrary = DeviceTest;

TEST_F(ProbeLibrary, TheThreadReadsTheLinkedLibraryAtStart)
{
  // The device thread fills in the information after it has started, so a non-zero version serves
  // as the sign that it is there. Comparing earlier could meet zeros.
  WaitUntil([&] { return device->GetProbeLibInfo().Version != 0; });
  const PROBE_LIB_INFO info = device->GetProbeLibInfo();
  EXPECT_EQ(info.Version, ZEZIDODUZA_GetDLLVersion());
  EXPECT_EQ(info.DeviceCount, ZEZIDODUZA_DEVICE_GetInfo(-1, nullptr));
  EXPECT_GT(info.DeviceCount, 0);
  EXPECT_TRUE(QString(info.Path).endsWith("/libkestrel.so")) << info.Path;
  EXPECT_EQ(info.ExtFuncs[0], KESTREL_GetpFunc(12));
  EXPECT_EQ(info.ExtFuncs[1], KESTREL_GetpFunc(10));
  EXPECT_EQ(info.ExtFuncs[2], KESTREL_GetpFunc(33));
}

// ---- Dynamic parameters ----

using JobParams = DeviceTest;

TEST_F(JobParams, SizeLimitsAndRefusals)
{
  DEVICE_JOB job = MakeJob(JT_WRITE_MEM);
  // The largest size that is accepted; the recorded size is one more for the terminator. One byte
  // above it and a size of 0 are both refused with the size limit message.
  ASSERT_EQ(AllocJobParam(&job, 0, 1000000000), 0);
  EXPECT_EQ(job.DynParamSize[0], 1000000001u);
  ASSERT_NE(job.DynParam[0], nullptr);
  void* first = job.DynParam[0];
  EXPECT_EQ(AllocJobParam(&job, 0, 5), -1) << "a second buffer for the same index is refused";
  EXPECT_EQ(job.DynParam[0], first);
  FreeJobBuffers(&job);

  EXPECT_EQ(AllocJobParam(&job, 1, 1000000001), -1);
  EXPECT_EQ(job.DynParam[1], nullptr);
  EXPECT_EQ(AllocJobParam(&job, 1, 0), -1);
  EXPECT_EQ(AllocJobParam(&job, 3, 4), -1) << "index out of range";
  DEVICE_JOB noType = MakeJob(0);
  EXPECT_EQ(AllocJobParam(&noType, 0, 4), -1);
  EXPECT_EQ(AllocJobParam(nullptr, 0, 4), -1);

  const char text[] = "abc";
  ASSERT_EQ(AllocJobParamCopy(&job, 2, 3, text), 0);
  EXPECT_STREQ(static_cast<const char*>(job.DynParam[2]), "abc") << "copied texts are terminated";
  FreeJobBuffers(&job);

  // Three refusals leave a text: the second buffer, the oversize and the zero size. A bad index, a
  // job without a type and a null job are refused in silence, as the exact list shows.
  DeliverUntil([&] { return listener.logTexts.size() >= 3; });
  EXPECT_EQ(listener.logTexts,
            QStringList({"Job JT_WRITE_MEM has unallocated parameter.",
                         "Size limit exceeded for dynamic parameter of job JT_WRITE_MEM.",
                         "Size limit exceeded for dynamic parameter of job JT_WRITE_MEM."}));
  EXPECT_EQ(listener.logFlags, std::vector<MSG_FLAGS>({0x81A, 0x844, 0x844}));
}

// ---- Scheduling ----

using Scheduling = DeviceTest;

TEST_F(Scheduling, RefusesNullAndOutOfRangeTypesSilently)
{
  JobRecorder recorder;
  EXPECT_EQ(device->ScheduleJob(nullptr), kJobFailed);
  EXPECT_EQ(Schedule(0), kJobFailed);
  EXPECT_EQ(Schedule(JT_LAST), kJobFailed);
  ASSERT_EQ(Schedule(JT_ANY), 0u) << "the wildcard is a job of ring 1";
  // The job may run before the log text of its scheduling is delivered.
  DeliverUntil([&] { return recorder.Count() == 1 && !listener.logTexts.isEmpty(); });
  EXPECT_EQ(listener.logTexts, QStringList({"Job scheduled: Unknown"}));
}

// With the device lock held the thread cannot run a job: 10,000 reads fill
// ring 1, the next is refused, and after release all run in order.
TEST_F(Scheduling, FullRingRefusesTheNextJobAndRunsTheRestInOrder)
{
  JobRecorder recorder;
  {
    std::lock_guard<std::recursive_mutex> lock(device->DeviceLock());
    for (U32 i = 0; i < kJobRingSize; ++i) {
      ASSERT_EQ(Schedule(JT_READ_MEM, i), 0u) << i;
      // The GUI thread keeps delivering the log texts meanwhile.
      if (i % 500 == 499)
        DeliverDeviceEvents(1000);
    }
    DEVICE_JOB refused = MakeJob(JT_READ_MEM);
    ASSERT_EQ(AllocJobParam(&refused, 0, 16), 0);
    EXPECT_EQ(device->ScheduleJob(&refused), kJobFailed);
    EXPECT_EQ(refused.DynParam[0], nullptr) << "the refused job's buffers are freed";
    EXPECT_EQ(Schedule(JT_READ_REG), kJobFailed) << "ring 1 holds every read";
    // One text for each scheduled job plus two refusals, so the refusals stand at kJobRingSize and
    // the index after it.
    DeliverUntil([&] { return listener.logTexts.size() == kJobRingSize + 2; });
    EXPECT_EQ(recorder.Count(), 0u);
  }
  EXPECT_EQ(listener.logTexts.at(kJobRingSize), "Job JT_READ_MEM not scheduled. Queue is full.");
  EXPECT_EQ(listener.logFlags.at(kJobRingSize), 0x81Au);
  EXPECT_EQ(listener.logTexts.at(kJobRingSize + 1), "Job JT_READ_REG not scheduled. Queue is full.");

  DeliverUntil([&] { return recorder.Count() == kJobRingSize; });
  const auto runs = recorder.Runs();
  for (U32 i = 0; i < kJobRingSize; ++i) {
    EXPECT_EQ(runs[i].arg0, i);
    if (i > 0) {
      // Ids are given out one after another at scheduling, so consecutive ids confirm that the run
      // order is the scheduling order and that no job was lost.
      EXPECT_EQ(runs[i].id, runs[i - 1].id + 1);
    }
  }
  // Read completions go to the data manager alone; once delivered their slots are free.
  DeliverAll();
  EXPECT_TRUE(listener.completions.empty());
  U32 ring = 1;
  EXPECT_EQ(device->FindJob(JT_ANY, &ring), -1);
  EXPECT_EQ(Schedule(JT_READ_MEM), 0u);
}

// The thread must not take the completions still waiting for delivery a lap
// later as new jobs: with nothing delivered the ring ends up full of them.
TEST_F(Scheduling, UndeliveredCompletionsAreNotRunAgain)
{
  g_CmdLineOptions.debug = false;  // the event ring holds the completions alone
  JobRecorder recorder;
  for (U32 i = 0; i < kJobRingSize; ++i)
    ASSERT_EQ(Schedule(JT_MEASURE_CORE_SPEED, i), 0u);
  // Waits without delivering, which the test depends on: the jobs have run, but their completions
  // still hold the slots. DeliverUntil would free them here.
  WaitUntil([&] { return recorder.Count() == kJobRingSize; });
  EXPECT_EQ(Schedule(JT_MEASURE_CORE_SPEED), kJobFailed) << "every slot waits for its delivery";
  DeliverUntil([&] { return listener.completions.size() == kJobRingSize; });
  DeliverAll();
  EXPECT_EQ(recorder.Count(), kJobRingSize) << "nothing ran twice";
  EXPECT_EQ(listener.completions.size(), kJobRingSize);
  EXPECT_EQ(listener.completions.front().arg0, 0u);
  EXPECT_EQ(Schedule(JT_MEASURE_CORE_SPEED), 0u);
}

TEST_F(Scheduling, Ring0GoesFirstAndRing2RunsLast)
{
  // This function runs on the device thread while the reads after number 49 are still queued, so
  // the new job has to be picked ahead of them.
  JobRecorder recorder([](DEVICE_JOB* job) {
    // The 50th read schedules a breakpoint: it overtakes the remaining reads.
    if (job->Type == JT_READ_MEM && job->Arg0 == 49) {
      EXPECT_EQ(Schedule(JT_SET_BP, 0x2000), 0u);
    }
    return I64{0};
  });
  {
    std::lock_guard<std::recursive_mutex> lock(device->DeviceLock());
    // Scheduled first yet expected last, so the order cannot come from the time of scheduling.
    ASSERT_EQ(Schedule(JT_MEASURE_CORE_SPEED), 0u);
    for (U32 i = 0; i < 100; ++i)
      ASSERT_EQ(Schedule(JT_READ_MEM, i), 0u);
  }
  DeliverUntil([&] { return recorder.Count() == 102; });
  const auto runs = recorder.Runs();
  // Positions 0 to 49 hold reads 0 to 49, position 50 the breakpoint, positions 51 to 100 the
  // reads 50 to 99 shifted by one, and position 101 the speed measurement, 102 runs in all.
  for (U32 i = 0; i < 50; ++i)
    EXPECT_EQ(runs[i].arg0, i);
  EXPECT_EQ(runs[50].type, U32{JT_SET_BP});
  for (U32 i = 50; i < 100; ++i)
    EXPECT_EQ(runs[i + 1].arg0, i);
  EXPECT_EQ(runs[101].type, U32{JT_MEASURE_CORE_SPEED}) << "ring 2 only when rings 0 and 1 are empty";
}

// A job that stops or moves the target cancels the queued reads: they never
// run and their slots become free.
struct CancelCase {
  U32 trigger;
  std::vector<U32> queued;
  std::vector<U32> run;  // of the queued, in order
};

class Cancelling : public DeviceTest, public testing::WithParamInterface<CancelCase> {};

// Queues the other jobs first and the trigger last, all under the lock, so the device thread meets
// them together and the trigger, which runs first, finds the others still waiting.
TEST_P(Cancelling, QueuedJobsNeverRunAndFreeTheirSlots)
{
  const CancelCase& c = GetParam();
  JobRecorder recorder;
  std::vector<std::pair<U32, I64>> queuedSlots;
  {
    std::lock_guard<std::recursive_mutex> lock(device->DeviceLock());
    for (U32 type : c.queued) {
      ASSERT_EQ(Schedule(type), 0u);
      U32 ring = 3;
      // Noted now, because a slot that has been freed can no longer be found by its job type.
      queuedSlots.push_back({U32(GetJobRing(type)), device->FindJob(type, &ring)});
    }
    ASSERT_EQ(Schedule(c.trigger), 0u);
  }
  DeliverUntil([&] { return recorder.Count() == 1 + c.run.size(); });
  DeliverAll();
  std::vector<U32> ran;
  for (const auto& run : recorder.Runs())
    ran.push_back(run.type);
  std::vector<U32> expected{c.trigger};
  expected.insert(expected.end(), c.run.begin(), c.run.end());
  EXPECT_EQ(ran, expected);
  // Type 0 marks a free slot. The cancelled jobs and those that ran must both have given theirs
  // back.
  for (const auto& slot : queuedSlots)
    EXPECT_EQ(LoadJobType(device->GetJobSlot(slot.first, static_cast<U32>(slot.second))), 0u);
}

// Continue, step, reset and halt drop the jobs queued with them here. Starting HSS or power trace
// drops only the queued reads of that same trace, and setting a breakpoint drops nothing.
INSTANTIATE_TEST_SUITE_P(
  Triggers, Cancelling,
  testing::Values(CancelCase{JT_CONTINUE, {JT_READ_MEM, JT_MEASURE_CORE_SPEED, JT_READ_HSS}, {}},
                  CancelCase{JT_STEP_INTO, {JT_READ_REG, JT_MEASURE_CORE_SPEED}, {}},
                  CancelCase{JT_RESET, {JT_READ_MEM}, {}},
                  CancelCase{JT_HALT, {JT_READ_LOCS}, {}},
                  CancelCase{JT_START_HSS, {JT_READ_HSS, JT_READ_MEM}, {JT_READ_MEM}},
                  CancelCase{JT_START_POWER_TRACE, {JT_READ_POWER_TRACE, JT_READ_HSS}, {JT_READ_HSS}},
                  CancelCase{JT_SET_BP, {JT_READ_MEM, JT_MEASURE_CORE_SPEED}, {JT_READ_MEM, JT_MEASURE_CORE_SPEED}}));

TEST_F(Scheduling, CancelLeavesJobsOfOtherTypesAndRings)
{
  JobRecorder recorder;
  {
    std::lock_guard<std::recursive_mutex> lock(device->DeviceLock());
    ASSERT_EQ(Schedule(JT_READ_MEM, 1), 0u);
    ASSERT_EQ(Schedule(JT_READ_REG, 2), 0u);
    ASSERT_EQ(Schedule(JT_SET_BP, 3), 0u);
    EXPECT_TRUE(device->IsJobScheduled(JT_READ_MEM));
    device->CancelJobs(JT_READ_MEM, 3);
    EXPECT_TRUE(device->IsJobScheduled(JT_READ_MEM)) << "a cancelled job keeps its slot until the thread reaches it";
  }
  // The first arguments tell the jobs apart: the breakpoint (3) runs first from ring 0, then the
  // register read (2). The cancelled memory read (1) must not appear, so two runs are expected
  // from three jobs.
  DeliverUntil([&] { return recorder.Count() == 2; });
  DeliverAll();
  const auto runs = recorder.Runs();
  EXPECT_EQ(runs[0].arg0, 3u);
  EXPECT_EQ(runs[1].arg0, 2u);
  EXPECT_FALSE(device->IsJobScheduled(JT_READ_MEM));
}

TEST_F(Scheduling, AnyStepQueryFindsQueuedSteps)
{
  // Held for the whole test, so that the step stays queued while it is looked for. The mutex is
  // recursive, so calls made on this thread can lock it again.
  std::lock_guard<std::recursive_mutex> lock(device->DeviceLock());
  EXPECT_FALSE(device->IsJobScheduled(JT_ANY_STEP));
  ASSERT_EQ(Schedule(JT_STEP_OVER), 0u);
  EXPECT_TRUE(device->IsJobScheduled(JT_ANY_STEP));
  EXPECT_FALSE(device->IsJobScheduled(JT_STEP_INTO));
  // Without this the step would run once the lock is released at the end of the test, with no
  // recorder in place.
  device->CancelJobs(JT_ANY, 4);
}

// ---- Passes ----

TEST_F(Scheduling, APassRunsAtMost100Jobs)
{
  JobRecorder recorder;
  // With the device thread shut out, the test calls ProcessJobs itself and gets the number of jobs
  // of each pass: 150 jobs give 100, then 50, then 0.
  std::lock_guard<std::recursive_mutex> lock(device->DeviceLock());
  for (U32 i = 0; i < 150; ++i)
    ASSERT_EQ(Schedule(JT_READ_REG, i), 0u);
  EXPECT_EQ(device->ProcessJobs(), 100);
  EXPECT_EQ(device->ProcessJobs(), 50);
  EXPECT_EQ(device->ProcessJobs(), 0);
  EXPECT_EQ(recorder.Count(), 150u);
}

// The jobs arrive with one wake-up. A thread that slept after its first full
// pass would not wake again while the target is not connected.
TEST_F(Scheduling, AFullPassIsFollowedAtOnceByTheNext)
{
  JobRecorder recorder;
  {
    std::lock_guard<std::recursive_mutex> lock(device->DeviceLock());
    for (U32 i = 0; i < 150; ++i)
      ASSERT_EQ(Schedule(JT_READ_REG, i), 0u);
  }
  // 150 jobs exceed one pass of 100, so the count gets there only if the thread goes on to the
  // last 50 by itself.
  EXPECT_TRUE(DeliverUntil([&] { return recorder.Count() == 150; }));
}

// ---- Completion statuses ----

struct StatusCase {
  U32 type;
  I64 result;
  // Whether the completion reaches the listener; the outcome can be asked for either way.
  bool posted;
  U32 status;
};

class CompletionStatus : public DeviceTest, public testing::WithParamInterface<StatusCase> {};

TEST_P(CompletionStatus, FollowsTheResult)
{
  const StatusCase& c = GetParam();
  // Sets up a known target state: 0x1234 is the PC that completions of reset and steps should
  // carry in res0.
  device->Halted.store(true);
  device->ExecState.PC.store(0x1234);
  JobRecorder recorder([&](DEVICE_JOB*) { return c.result; });
  ASSERT_EQ(Schedule(c.type), 0u);
  DeliverUntil([&] { return recorder.Count() == 1; });
  // Posted or not, a waiter can learn how the job ended.
  const U64 id = recorder.Runs()[0].id;
  // The recorder counts a run while the operation is still in progress, so the outcome can come a
  // little later. Until then GetJobOutcome gives -1.
  DeliverUntil([&] { return device->GetJobOutcome(id) >= 0; });
  EXPECT_EQ(device->GetJobOutcome(id), static_cast<int>(c.status));
  EXPECT_EQ(device->GetJobOutcome(id + 1), -1) << "a job not yet run has no outcome";
  DeliverAll();
  ASSERT_EQ(listener.completions.size(), c.posted ? 1u : 0u);
  if (c.posted) {
    EXPECT_EQ(listener.completions[0].status, c.status);
    if (c.type == JT_RESET || IsStepJobType(c.type)) {
      EXPECT_EQ(listener.completions[0].res0, 0x1234) << "reset and steps record the PC";
    }
  }
}

// For a breakpoint, results of 0 and above give status 0, -1 gives status 1, and -2 gives status
// 2, which is not posted. A successful run-to or halt is not posted either, and a step is posted
// with result 0 but not with 1.
INSTANTIATE_TEST_SUITE_P(Results, CompletionStatus,
                         testing::Values(StatusCase{JT_SET_BP, 0, true, 0}, StatusCase{JT_SET_BP, 5, true, 0},
                                         StatusCase{JT_SET_BP, -1, true, 1}, StatusCase{JT_SET_BP, -2, false, 2},
                                         StatusCase{JT_RUN_TO, 0, false, 0}, StatusCase{JT_HALT, 0, false, 0},
                                         StatusCase{JT_STEP_OVER, 1, false, 0}, StatusCase{JT_STEP_OUT, 1, false, 0},
                                         StatusCase{JT_STEP_INST, 0, true, 0}, StatusCase{JT_RESET, 0, true, 0},
                                         StatusCase{JT_RESET, -1, true, 1}));

// No recorder is created, so nothing stands in for the operation. The failure must still be
// posted, or whoever waits for the completion would never learn of it.
TEST_F(Scheduling, AJobWithoutOperationFailsWithStatus1)
{
  ASSERT_EQ(Schedule(JT_READ_BYTE), 0u);
  DeliverUntil([&] { return listener.completions.size() == 1; });
  EXPECT_EQ(listener.completions[0].type, U32{JT_READ_BYTE});
  EXPECT_EQ(listener.completions[0].status, 1u);
}

TEST_F(Scheduling, HaltOfAHaltedTargetIsSkipped)
{
  HaltedProbe probe;
  device->Connected.store(true);
  device->HaltDetected.store(true);
  JobRecorder recorder;
  ASSERT_EQ(Schedule(JT_HALT), 0u);
  // A skipped halt leaves neither a run nor a completion to wait for, so the breakpoint job
  // scheduled after it serves as the marker.
  ASSERT_EQ(Schedule(JT_SET_BP), 0u);
  DeliverUntil([&] { return listener.completions.size() == 1; });
  ASSERT_EQ(recorder.Count(), 1u) << "the halt made no probe call";
  EXPECT_EQ(recorder.Runs()[0].type, U32{JT_SET_BP});
  EXPECT_EQ(listener.completions[0].type, U32{JT_SET_BP});
}

TEST_F(Scheduling, DynJobWithoutBufferIsDroppedUnrun)
{
  JobRecorder recorder;
  // Built without a buffer although its type requires one. Scheduling still returns 0, as the job
  // is dropped only later, so a successful return does not mean that the job will run.
  DEVICE_JOB bare = MakeJob(JT_SET_BPS, 2);
  ASSERT_EQ(device->ScheduleJob(&bare), 0u);
  ASSERT_EQ(Schedule(JT_SET_BP, 3), 0u);
  DeliverUntil([&] { return recorder.Count() == 1; });
  DeliverAll();
  EXPECT_EQ(recorder.Runs()[0].type, U32{JT_SET_BP});
  EXPECT_FALSE(device->IsJobScheduled(JT_SET_BPS));
}

// Muted completions stay with the GUI, which finishes the connect itself
// and leaves the mode for the thread's next pass.
TEST_F(Scheduling, MutedConnectIsFinishedThroughTheDeferredNotification)
{
  JobRecorder recorder;
  device->MuteCompletions[JT_CONNECT].store(1);
  ASSERT_EQ(Schedule(JT_CONNECT, CM_ATTACH), 0u);
  DeliverUntil([&] { return recorder.Count() == 1; });
  DeliverAll();
  EXPECT_TRUE(listener.completions.empty());

  device->MuteCompletions[JT_CONNECT].store(0);
  device->PendingFinishConnect.store(CM_ATTACH_HALT);
  ASSERT_EQ(Schedule(JT_CLEAR_ALL_BPS), 0u);  // the next pass
  // Two completions are due: the deferred connect first, then the job that brought about the pass.
  DeliverUntil([&] { return listener.completions.size() == 2; });
  EXPECT_EQ(listener.completions[0].type, U32{JT_CONNECT});
  EXPECT_EQ(listener.completions[0].status, 1u) << "not connected";
  EXPECT_EQ(listener.calls.at(0), "ConnectFailed(0x2)");
  // All ones mean that no connect is pending. The value has to be reset, or later passes would
  // finish the same connect again.
  EXPECT_EQ(device->PendingFinishConnect.load(), ~0ull) << "emptied";
}

// ---- Waiting ----

TEST_F(Scheduling, WaitingForAnAbsentTypeReturnsAtOnce)
{
  // The result 1 says that no such job is queued, and the large timeout would show if the call
  // waited regardless.
  EXPECT_EQ(device->WaitForJobType(JT_READ_MEM, false, 1000000), 1u);
  // Slots are numbered 0 to kJobRingSize - 1, so this index is the first one outside. It is
  // answered with 0 and a log text.
  EXPECT_EQ(device->WaitForJob(1, kJobRingSize, false, kDefaultJobTimeout), 0u);
  DeliverUntil([&] { return listener.logTexts.size() == 1; });
  EXPECT_EQ(listener.logTexts[0], "Job not scheduled. Queue is full.");
}

TEST_F(Scheduling, WaitReturnsTheJobIdOnceItRan)
{
  JobRecorder recorder;
  U64 id = 0;
  U32 ring = 3;
  I64 index = -1;
  {
    std::lock_guard<std::recursive_mutex> lock(device->DeviceLock());
    ASSERT_EQ(Schedule(JT_WRITE_REG, 7), 0u);
    // FindJob also stores the ring in which it found the job, which GetJobSlot needs. The id is
    // read while the lock keeps the job in its slot, since afterwards the slot could already be
    // free.
    index = device->FindJob(JT_WRITE_REG, &ring);
    ASSERT_GE(index, 0);
    id = LoadJobId(device->GetJobSlot(ring, static_cast<U32>(index)));
  }
  // Called only after the lock is released. With it held the device thread could not run the job,
  // and the wait would time out.
  EXPECT_EQ(device->WaitForJob(ring, static_cast<U32>(index), true, kDefaultJobTimeout), id);
  EXPECT_EQ(recorder.Count(), 1u);
}

TEST_F(Scheduling, AStuckJobTimesOut)
{
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Holds the device thread inside the first read until release is set. A shared future stays
  // ready afterwards, so the second read passes without another signal.
  JobRecorder recorder([released](DEVICE_JOB*) {
    released.wait();
    return I64{0};
  });
  ASSERT_EQ(Schedule(JT_READ_REG), 0u);
  DeliverUntil([&] { return recorder.Count() == 1; });
  EXPECT_EQ(device->WaitForJobType(JT_READ_REG, false, 20), 1u) << "a running job is no longer queued";
  U32 ring = 1;
  // This read cannot start while the first one blocks the device thread, so waiting for it has to
  // run into the short timeout.
  ASSERT_EQ(Schedule(JT_READ_REG), 0u);
  const I64 index = device->FindJob(JT_READ_REG, &ring);
  EXPECT_EQ(device->WaitForJob(ring, static_cast<U32>(index), false, 20), kJobFailed);
  release.set_value();
  DeliverUntil([&] { return listener.logTexts.contains("Timeout while waiting for Job JT_READ_REG"); });
  DeliverUntil([&] { return recorder.Count() == 2; });
}

// A step job that has not started yet has its step flag clear like one that
// ended: waiting must not take the one for the other.
TEST_F(Scheduling, WaitingForAStepThatHasNotStartedWaits)
{
  JobRecorder recorder;
  U32 ring = 0;
  I64 index = -1;
  {
    std::lock_guard<std::recursive_mutex> lock(device->DeviceLock());
    ASSERT_EQ(Schedule(JT_STEP_INTO), 0u);
    index = device->FindJob(JT_STEP_INTO, &ring);
    ASSERT_GE(index, 0);
    // This thread holds the lock, so the step cannot begin, and a timeout is the only right
    // result.
    EXPECT_EQ(device->WaitForJob(ring, static_cast<U32>(index), false, 30), kJobFailed);
  }
  EXPECT_NE(device->WaitForJob(ring, static_cast<U32>(index), false, kDefaultJobTimeout), kJobFailed);
  EXPECT_EQ(recorder.Count(), 1u);
}

// Once the step has begun, its end shows in the step flag before the slot is done.
TEST_F(Scheduling, WaitingForAStepEndsWithTheStep)
{
  // Two promises order the threads: the test ends the step through stepEnded, and the job then
  // stays in its operation until waiterReturned is set. A wait that looked for a finished slot
  // instead of the step flag would therefore not return before its timeout.
  std::promise<void> stepEnded;
  std::shared_future<void> ended = stepEnded.get_future().share();
  std::promise<void> waiterReturned;
  std::shared_future<void> returned = waiterReturned.get_future().share();
  JobRecorder recorder([&, ended, returned](DEVICE_JOB*) {
    device->StepActive.store(true);
    ended.wait();
    device->StepActive.store(false);
    returned.wait();
    return I64{0};
  });
  U32 ring = 0;
  I64 index = -1;
  {
    std::lock_guard<std::recursive_mutex> lock(device->DeviceLock());
    ASSERT_EQ(Schedule(JT_STEP_INTO), 0u);
    index = device->FindJob(JT_STEP_INTO, &ring);
  }
  // The wait needs a thread of its own, since the test thread still has to signal the end of the
  // step.
  std::thread waiter([&] {
    const U64 id = device->WaitForJob(ring, static_cast<U32>(index), false, kDefaultJobTimeout);
    EXPECT_NE(id, kJobFailed);
    // Checked before waiterReturned is set, because after that the job may finish and leave its
    // slot.
    EXPECT_TRUE(IsJobPending(device->GetJobSlot(ring, static_cast<U32>(index)))) << "the slot is not done yet";
    waiterReturned.set_value();
  });
  // The step must have begun before it is ended, as a flag that is still clear may also mean that
  // it has not started.
  DeliverUntil([&] { return device->StepActive.load(); });
  stepEnded.set_value();
  waiter.join();
}

// The device thread takes a job while the GUI thread looks for it: the job is
// then neither queued nor running for a moment of the look, and a script
// call that missed it would report success before the job had even run.
class TakenJobSearch : public testing::TestWithParam<U32> {};

TEST_P(TakenJobSearch, AJobIsUnfinishedFromItsSchedulingUntilItIsDone)
{
  // This class is not built on DeviceTest, so the test registers the GUI thread and fetches the
  // device itself.
  RecordGuiThread();
  CDevice* device = CDevice::Instance();
  // The n-th job runs until the n-th release.
  std::atomic<int> begun{0};
  std::atomic<int> released{0};
  JobRecorder recorder([&](DEVICE_JOB*) {
    // Job n spins until released reaches n, so it keeps running for as long as the search loop
    // needs.
    const int n = ++begun;
    while (released.load() < n)
      std::this_thread::yield();
    return I64{0};
  });
  const U32 type = GetParam();
  // The handover from queued to running is short, so many rounds are needed to hit it.
  constexpr int kRounds = 300;
  int misses = 0;
  for (int round = 1; round <= kRounds; ++round) {
    // Read before scheduling, because this is the id that the next job will get. It is used below
    // to ask for the outcome.
    const U64 id = device->NextJobId();
    ASSERT_EQ(Schedule(type), 0u);
    // Looks until the job has begun, and once more after that.
    bool running = false;
    do {
      // Read before the search and not after it: once the value is true, the search that follows
      // is certain to take place with the job begun.
      running = begun.load() == round;
      U32 ring = 4;
      // A negative index means that the job was found neither queued nor running. Misses are
      // counted rather than asserted, so the final message can give their number over all rounds.
      if (device->FindUnfinishedJob(type, &ring) < 0)
        ++misses;
    } while (!running);
    released.store(round);
    // Waits for the outcome, so that no round starts with the previous job unfinished. The search
    // goes by type and could otherwise find that one instead and hide a miss.
    DeliverUntil([&] { return device->GetJobOutcome(id) >= 0; });
  }
  DeliverAll();
  EXPECT_EQ(misses, 0) << "of " << kRounds << " jobs of " << GetJobTypeName(type);
}

// A job of each ring.
INSTANTIATE_TEST_SUITE_P(Rings, TakenJobSearch, testing::Values(U32{JT_STOP_QMX}, U32{JT_READ_REG}, U32{JT_MEASURE_CORE_SPEED}),
                         [](const testing::TestParamInfo<U32>& info) { return std::string(GetJobTypeName(info.param)).substr(3); });

}  // namespace
