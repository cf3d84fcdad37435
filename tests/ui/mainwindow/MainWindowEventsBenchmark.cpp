// The main window's cost per device event and of opening a large program:
// 1,000 step completions, each posted as the device thread posts it and
// delivered by the event worker to the main window (status, program counter,
// action states) and 40 windows; the GUI time per delivered event is the
// time of the event-loop passes that delivered one. Then File.Open of the
// large generated firmware.
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "device/Device.h"
#include "device/DeviceDataManager.h"
#include "device/DeviceJob.h"
#include "ui/mainwindow/MainWindow.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFileInfo>


namespace {

constexpr int kEvents = 1000;
constexpr int kWindows = 40;

// A debug window that counts the steps it hears of.
class CountingWindow : public CWindow {
public:
  explicit CountingWindow(QWidget* mainWindow) : CWindow(new QDockWidget(mainWindow)) {}
  void OnDeviceStepInstDone(U32) override { ++steps; }
  int steps = 0;
};

void StepCompletions(benchmark::State& state)
{
  CMainWindow* window = CMainWindow::Instance();
  std::vector<CountingWindow*> windows;
  for (int i = 0; i < kWindows; ++i)
    windows.push_back(new CountingWindow(window));
  CDevice* device = CDevice::Instance();
  device->Halted.store(true);
  double guiNs = 0;
  int delivered = 0;
  for (auto _ : state) {
    for (int i = 0; i < kEvents; ++i) {
      const U32 pc = 0x200 + 2 * static_cast<U32>(i % 64);
      device->ExecState.PC.store(pc);
      const int before = windows.back()->steps;
      if (device->PostJobCompletion(JT_STEP_INST, 0, 0, pc, 0) == kJobFailed) {
        state.SkipWithError("a completion was not posted");
        return;
      }
      while (windows.back()->steps == before) {
        QElapsedTimer pass;
        pass.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (windows.back()->steps != before)
          guiNs += double(pass.nsecsElapsed());
      }
      ++delivered;
    }
  }
  device->Halted.store(false);
  state.counters["gui_us_per_event"] = guiNs / 1000.0 / delivered;
  state.counters["events"] = delivered;
  for (CountingWindow* w : windows)
    delete w->parentWidget();
}
BENCHMARK(StepCompletions)->Name("MainWindow/step completions x1000, 40 windows")->Unit(benchmark::kMillisecond)->Iterations(1);

void OpenLargeFirmware(benchmark::State& state)
{
  const QString path = TARSUS_LARGE_FIRMWARE;
  if (!QFileInfo(path).isFile()) {
    state.SkipWithError("the large firmware is missing: build large_firmware");
    return;
  }
  for (auto _ : state) {
    if (PerformCommand(kFileOpen, path) < 0) {
      state.SkipWithError("File.Open failed");
      return;
    }
  }
}
BENCHMARK(OpenLargeFirmware)->Name("MainWindow/File.Open large firmware")->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
