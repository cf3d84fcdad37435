// The call stack window driving the unwind of the 13 frames of `factorial`
// at n == 1 on the simulated "MPS2-AN386", the caches emptied before each
// unwind as after a halt: the same unwinds stepped by a bare driver with
// the window closed, then by the open window, which also refreshes its rows
// and view after each one. The difference is the window's own time.
#include "device/DataCache.h"
#include "device/Device.h"
#include "device/DeviceJob.h"
#include "device/RegCache.h"
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/ui/data/DataBenchmarkSupport.h"
#include "ui/data/CallStackWindow.h"
#include "ui/framework/DockWindow.h"
#include "ui/mainwindow/MainWindow.h"
#include "values/CallStack.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <ctime>
#include <functional>

namespace {

using namespace tarsus::bench;

constexpr int kUnwinds = 100;

CDockWindow* CallStackDock()
{
  return CMainWindow::Instance()->findChild<CDockWindow*>("Call Stack", Qt::FindDirectChildrenOnly);
}

// The main window shown, halted in factorial(1) with 13 frames.
bool HaltedInDeepestFactorial()
{
  static bool ready = false;
  if (ready)
    return true;
  ShowMainWindowWithDock();
  const std::string elf = tarsus::test::FirmwareDir() + "/demo_mps2_soft_O0_d5.elf";
  OpenOnSimulatedTarget(QString::fromStdString(elf));
  Type("Debug.Start");
  if (!WaitFor([] { return CDevice::Instance()->Halted && !CDevice::Instance()->IsJobScheduled(JT_ANY); }))
    return false;
  Type("Break.Set " + QString::fromStdString(tarsus::test::NmAddressText(elf, "factorial")));
  for (int i = 0; i < 10; ++i) {
    Type("Debug.Continue");
    if (!WaitFor([] { return CDevice::Instance()->Halted && !CDevice::Instance()->IsJobScheduled(JT_ANY); }))
      return false;
  }
  Type("Break.ClearAll");
  ready = true;
  return true;
}

// Unwinds bare: the same steps as the window, from the event loop.
void BareUnwind()
{
  CCallStack* stack = CCallStack::Instance();
  bool complete = false;
  const auto next = QObject::connect(stack, &CCallStack::UnwindNextFrameDone, stack, &CCallStack::UnwindNextFrame,
                                     Qt::QueuedConnection);
  const auto done = QObject::connect(stack, &CCallStack::UnwindComplete, [&complete] { complete = true; });
  DataCache_Clear();
  RegCache_Invalidate();
  stack->Unwind();
  stack->UnwindNextFrame();
  WaitFor([&complete] { return complete; }, 3000000, 0);
  QObject::disconnect(next);
  QObject::disconnect(done);
}

void WindowUnwind()
{
  CCallStackWindow* window = CCallStackWindow::Instance();
  DataCache_Clear();
  RegCache_Invalidate();
  window->StartUnwind();
  WaitFor([window] { return !window->IsUnwinding(); }, 3000000, 0);
}

// Wall and GUI-thread CPU microseconds of one unwind.
struct Cost {
  double wallUs = 0;
  double cpuUs = 0;
};

double ThreadCpuUs()
{
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

Cost TimeUnwinds(const std::function<void()>& unwind, int count)
{
  QElapsedTimer timer;
  const double cpu = ThreadCpuUs();
  timer.start();
  for (int i = 0; i < count; ++i)
    unwind();
  return {static_cast<double>(timer.nsecsElapsed()) / 1000.0 / count, (ThreadCpuUs() - cpu) / count};
}

// Blocks of unwinds taken in turn, bare and by the window, so that a drift
// of the machine's load falls on both alike.
void CallStackWindowUnwind(benchmark::State& state)
{
  if (!HaltedInDeepestFactorial()) {
    state.SkipWithError("no halt in factorial(1)");
    return;
  }
  constexpr int kBlocks = 10;
  CDockWindow* dock = CallStackDock();
  for (auto _ : state) {
    Cost bare, windowed;
    for (int b = 0; b < kBlocks; ++b) {
      dock->hide();
      Settle();
      const Cost c1 = TimeUnwinds(BareUnwind, kUnwinds / kBlocks);
      dock->show();
      dock->raise();
      Settle();
      const Cost c2 = TimeUnwinds(WindowUnwind, kUnwinds / kBlocks);
      bare.wallUs += c1.wallUs / kBlocks;
      bare.cpuUs += c1.cpuUs / kBlocks;
      windowed.wallUs += c2.wallUs / kBlocks;
      windowed.cpuUs += c2.cpuUs / kBlocks;
    }
    state.counters["frames"] = CCallStack::Instance()->GetFrameCount();
    state.counters["us_bare_unwind"] = bare.wallUs;
    state.counters["us_window_unwind"] = windowed.wallUs;
    state.counters["window_share"] = bare.wallUs > 0 ? (windowed.wallUs - bare.wallUs) / bare.wallUs : 0;
    // The GUI thread polls while it waits: its CPU time is the wall time's
    // part that it did not sleep, the window's own work included.
    state.counters["us_gui_cpu_bare"] = bare.cpuUs;
    state.counters["us_gui_cpu_window"] = windowed.cpuUs;
  }
}
BENCHMARK(CallStackWindowUnwind)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
