// GUI time of halt completions reaching docked windows: 1,000 completions of
// JT_HALT posted to the event ring (the target marked halted at their PC, so
// that none is stale), then delivered as one burst to 40 windows, half of
// them tabbed behind another and so gated by their update mode. Reports the
// time per burst and per event.
#include "device/Device.h"
#include "device/DeviceEvents.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/Window.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMainWindow>

#include <chrono>
#include <memory>

namespace {

constexpr int kEvents = 1000;
constexpr int kWindowPairs = 20;
constexpr U32 kPc = 0x1000;

class CountingWindow : public CWindow {
public:
  explicit CountingWindow(QWidget* parent) : CWindow(parent) {}
  void Update(U32) override { ++updates; }
  long updates = 0;
};

void HaltBurst(benchmark::State& state)
{
  QMainWindow main;
  main.setObjectName("MainWindow");
  main.setCentralWidget(new QWidget);
  main.resize(1600, 1000);
  QList<CountingWindow*> windows;
  const Qt::DockWidgetArea areas[] = {Qt::LeftDockWidgetArea, Qt::RightDockWidgetArea, Qt::BottomDockWidgetArea};
  for (int i = 0; i < 2 * kWindowPairs; ++i) {
    auto* dock = new CDockWindow(&main);
    dock->setObjectName(QString("Window %1").arg(i));
    auto* window = new CountingWindow(dock);
    dock->setWidget(window);
    main.addDockWidget(areas[(i / 2) % 3], dock);
    // Every second window goes behind the one before it.
    if (i % 2)
      main.tabifyDockWidget(windows.last()->GetDock(), dock);
    windows << window;
  }
  for (int i = 0; i < windows.size(); i += 2)
    windows[i]->GetDock()->raise();
  main.show();
  QApplication::processEvents();

  CDevice* device = CDevice::Instance();
  device->Halted.store(true);
  device->ExecState.PC.store(kPc);
  double totalSeconds = 0;
  for (auto _ : state) {
    for (CountingWindow* w : windows)
      w->updates = 0;
    for (int i = 0; i < kEvents; ++i)
      device->PostJobCompletion(JT_HALT, 0, 0, kPc, HALT_REASON_HALTED);
    const auto start = std::chrono::steady_clock::now();
    int delivered = 0;
    while (delivered < kEvents) {
      const int n = DeliverDeviceEvents(kEvents - delivered);
      if (n == 0)
        break;
      delivered += n;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    totalSeconds += seconds;
    long updates = 0;
    for (CountingWindow* w : windows)
      updates += w->updates;
    if (delivered != kEvents || updates != long(kEvents) * kWindowPairs) {
      state.SkipWithError("not every completion reached the windows in front");
      break;
    }
  }
  device->Halted.store(false);
  device->ExecState.PC.store(0);
  const double bursts = static_cast<double>(state.iterations());
  if (bursts > 0) {
    state.counters["burst_ms"] = totalSeconds * 1e3 / bursts;
    state.counters["event_us"] = totalSeconds * 1e6 / (bursts * kEvents);
  }
}
BENCHMARK(HaltBurst)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
