// Speed of the job queue and of device-event delivery:
//  1. scheduling and running 100,000 small jobs (completions muted, so only
//     the rings and the device thread are measured);
//  2. delivering the completions of 100,000 jobs through the event worker on
//     the GUI thread, which takes at most 10 events per 1 ms tick: the jobs
//     are paced by a window of jobs in flight, and each completion's latency
//     from scheduling to the listener call is recorded.
#include "core/GuiThread.h"
#include "device/Device.h"
#include "device/DeviceEventListener.h"
#include "device/DeviceEventWorker.h"
#include "device/DeviceEvents.h"

#include <QApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kJobs = 100000;

U64 NowNs()
{
  return static_cast<U64>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
}

double Seconds(Clock::duration d)
{
  return std::chrono::duration<double>(d).count();
}

void ScheduleOrRetry(CDevice* device, U32 type, U64 arg0, U64 arg1)
{
  for (;;) {
    DEVICE_JOB job{};
    job.Type = type;
    job.Arg0 = arg0;
    job.Arg1 = arg1;
    if (device->ScheduleJob(&job) == 0)
      return;
    std::this_thread::yield();
  }
}

void MeasureScheduling(CDevice* device)
{
  std::atomic<int> runs{0};
  device->SetJobRunHook([&](DEVICE_JOB*, I64* result) {
    runs++;
    *result = 0;
    return true;
  });
  device->MuteCompletions[JT_SET_BP].store(1);
  const auto start = Clock::now();
  for (int i = 0; i < kJobs; ++i)
    ScheduleOrRetry(device, JT_SET_BP, U64(i), 0);
  while (runs.load() < kJobs)
    std::this_thread::yield();
  const double seconds = Seconds(Clock::now() - start);
  device->MuteCompletions[JT_SET_BP].store(0);
  printf("schedule and run: %d jobs in %.3f s = %.0f jobs/s\n", kJobs, seconds, kJobs / seconds);
}

class LatencyListener : public CDeviceEventListener {
public:
  void OnJobEvent(DEVICE_JOB* job) override
  {
    latenciesNs.push_back(NowNs() - job->Arg1);
    delivered++;
  }
  std::vector<U64> latenciesNs;
  std::atomic<int> delivered{0};
};

void MeasureDelivery(CDevice* device, int window)
{
  LatencyListener listener;
  listener.latenciesNs.reserve(kJobs);
  CDeviceEventWorker worker;
  const auto start = Clock::now();
  std::thread scheduler([&] {
    for (int i = 0; i < kJobs; ++i) {
      while (i - listener.delivered.load() >= window)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      ScheduleOrRetry(device, JT_SET_BP, U64(i), NowNs());
    }
  });
  while (listener.delivered.load() < kJobs)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  const double seconds = Seconds(Clock::now() - start);
  scheduler.join();
  std::vector<U64> sorted = listener.latenciesNs;
  std::sort(sorted.begin(), sorted.end());
  printf("deliver (window %d): %d completions in %.3f s = %.0f events/s; latency median %.3f ms, 90%% %.3f ms\n",
         window, kJobs, seconds, kJobs / seconds, sorted[sorted.size() / 2] / 1e6, sorted[sorted.size() * 9 / 10] / 1e6);
}

}  // namespace

int main(int argc, char** argv)
{
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  RecordGuiThread();
  CDevice* device = CDevice::Instance();
  MeasureScheduling(device);
  // The hook stays: jobs do no probe work, so the figures are the engine's own.
  MeasureDelivery(device, 10);
  MeasureDelivery(device, 100);
  device->SetJobRunHook(nullptr);
  device->StopThread(false);
  return 0;
}
