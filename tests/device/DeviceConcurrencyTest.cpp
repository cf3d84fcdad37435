// Four threads schedule, search, cancel and wait while the device thread runs
// the jobs and this thread, the GUI thread, delivers their completions. Run
// under ThreadSanitizer too; here every job must also arrive whole.
#include "tests/device/DeviceTestSupport.h"

#include <atomic>
#include <cstring>
#include <set>

using namespace device_test;

namespace {

constexpr int kThreads = 4;
constexpr int kJobsPerThread = 2500;
constexpr int kCancelEvery = 50;   // every 50th job is a core-speed job that may be cancelled
constexpr int kMaxInFlight = 3000; // keeps the undelivered completions well inside the event ring

struct Counts {
  std::atomic<int> scheduled{0};      // all but the core-speed jobs
  std::atomic<int> delivered{0};
  std::atomic<int> speedScheduled{0};
  std::atomic<int> speedRuns{0};
  std::atomic<int> runs{0};
  std::atomic<int> torn{0};           // jobs that ran with arguments of another job
  std::atomic<int> finished{0};
};

// A job's arguments tell each other apart: Arg1 is ~Arg0, the buffer holds Arg0.
DEVICE_JOB MakeCheckedJob(U32 type, U64 value)
{
  DEVICE_JOB job = MakeJob(type, value, ~value);
  if (JobNeedsDynParam(type))
    AllocJobParamCopy(&job, 0, sizeof value, &value);
  return job;
}

bool IsWhole(const DEVICE_JOB* job)
{
  if (job->Arg1 != ~job->Arg0)
    return false;
  if (!JobNeedsDynParam(job->Type))
    return true;
  U64 value = 0;
  memcpy(&value, job->DynParam[0], sizeof value);
  return job->DynParamSize[0] == sizeof value + 1 && value == job->Arg0;
}

class CompletionCounter : public CDeviceEventListener {
public:
  explicit CompletionCounter(Counts* counts) : m_counts(counts) {}
  void OnJobEvent(DEVICE_JOB* job) override
  {
    if (!IsWhole(job))
      m_counts->torn++;
    ids.insert(job->Id);
    if (job->Type != JT_MEASURE_CORE_SPEED)
      m_counts->delivered++;
  }
  std::set<U64> ids;

private:
  Counts* m_counts;
};

void Scheduler(int index, Counts* counts)
{
  CDevice* device = CDevice::Instance();
  for (int i = 0; i < kJobsPerThread; ++i) {
    const U64 value = (U64(index) << 32) | U64(i);
    U32 type = (i % 2) ? JT_SET_BPS : JT_READ_CP_REG;
    if (i % kCancelEvery == 0)
      type = JT_MEASURE_CORE_SPEED;
    else
      while (counts->scheduled.load() - counts->delivered.load() > kMaxInFlight)
        std::this_thread::yield();
    DEVICE_JOB job = MakeCheckedJob(type, value);
    while (device->ScheduleJob(&job) != 0) {
      job = MakeCheckedJob(type, value);
      std::this_thread::yield();
    }
    (type == JT_MEASURE_CORE_SPEED ? counts->speedScheduled : counts->scheduled)++;

    // Searching, cancelling and waiting while everything moves.
    if (index == 0 && i % 97 == 0)
      device->CancelJobs(JT_MEASURE_CORE_SPEED, 3);
    if (index == 1 && i % 101 == 0)
      device->WaitForJobType(JT_SET_BPS, false, kDefaultJobTimeout);
    if (index == 2 && i % 103 == 0) {
      U32 ring = 4;
      device->FindJob(JT_ANY, &ring);
      device->IsJobScheduled(JT_ANY_STEP);
    }
  }
  counts->finished++;
}

TEST(DeviceConcurrency, SchedulingFromFourThreadsWhileTheDeviceThreadRuns)
{
  RecordGuiThread();
  // Engine texts are posted while a log file is configured (it is never opened here).
  g_CmdLineOptions.logFile = "/nonexistent/tarsus-concurrency.log";
  QtMessages messages;
  Counts counts;
  CompletionCounter counter(&counts);
  CDevice* device = CDevice::Instance();
  device->SetJobRunHook([&](DEVICE_JOB* job, I64* result) {
    if (!IsWhole(job))
      counts.torn++;
    counts.runs++;
    if (job->Type == JT_MEASURE_CORE_SPEED)
      counts.speedRuns++;
    *result = 0;
    return true;
  });

  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back(Scheduler, i, &counts);
  DeliverUntil([&] {
    U32 ring = 4;
    return counts.finished.load() == kThreads && counts.delivered.load() == counts.scheduled.load() &&
           device->FindJob(JT_ANY, &ring) < 0;
  });
  for (auto& thread : threads)
    thread.join();
  DeliverAll();
  device->SetJobRunHook(nullptr);

  EXPECT_EQ(counts.torn.load(), 0);
  EXPECT_EQ(counts.scheduled.load(), kThreads * kJobsPerThread - kThreads * (kJobsPerThread / kCancelEvery));
  EXPECT_EQ(counts.delivered.load(), counts.scheduled.load());
  EXPECT_EQ(counts.runs.load(), counts.scheduled.load() + counts.speedRuns.load());
  EXPECT_LE(counts.speedRuns.load(), counts.speedScheduled.load());
  EXPECT_EQ(int(counter.ids.size()), counts.runs.load()) << "every job ran once under its own id";
  EXPECT_FALSE(QtMessages::Texts().contains("Target event queue full. job not inserted"));

  device->StopThread(false);
  EXPECT_FALSE(device->IsThreadAlive());
  g_CmdLineOptions.logFile.clear();
}

}  // namespace
