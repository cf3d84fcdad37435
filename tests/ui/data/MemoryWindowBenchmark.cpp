// The memory window at its usual size, 60 lines of 32 bytes, on the
// simulated target: one-line scrolls each way with the read of the new line
// and the repaint, a full repaint, and the reads that 1,000 auto-repeated
// Page Down presses cause.
#include "device/DataCache.h"
#include "device/DeviceDataManager.h"
#include "tests/support/Firmware.h"
#include "tests/ui/data/DataBenchmarkSupport.h"
#include "ui/data/MemoryWindow.h"
#include "ui/framework/TextEdit.h"

#include <benchmark/benchmark.h>

#include <QKeyEvent>

#include <atomic>
#include <memory>

namespace {

using namespace tarsus::bench;

constexpr int kColumns = 200;
constexpr int kLines = 60;
constexpr U32 kStart = 0x20000000;

std::atomic<int> g_reads{0};

// A shown window of 60 lines of 32 bytes on the halted target, its view
// read; null (with the reason given) when that fails.
CMemoryWindow* Prepared(benchmark::State& state)
{
  static std::unique_ptr<CMemoryWindow> window;
  if (window)
    return window.get();
  if (!tarsus::test::HaveFirmware()) {
    state.SkipWithError(tarsus::test::NoFirmwareReason().c_str());
    return nullptr;
  }
  ShowMainWindowWithDock();
  OpenOnSimulatedTarget(QString::fromStdString(tarsus::test::FirmwareDir()) + "/demo_mps2_soft_O0_d5.elf");
  Type("Debug.Start");
  if (!WaitFor(HaltedAndIdle)) {
    state.SkipWithError("the target did not halt");
    return nullptr;
  }
  CDevice::Instance()->SetJobRunHook([](DEVICE_JOB* job, I64*) {
    if (job->Type == JT_READ_MEM)
      ++g_reads;
    return false;
  });
  window = std::make_unique<CMemoryWindow>();
  CTextEdit* canvas = window->GetCanvas();
  const int frame = canvas->frameWidth();
  canvas->setFixedSize(kColumns * window->GetCharWidth() + 2 * frame,
                       (kLines - 1) * window->GetLineHeight() + 2 * frame);
  window->SetContentVisible(true);
  window->show();
  Settle();
  window->ShowAddress(kStart, true, false);
  WaitFor([] { return !window->IsReadPending(); }, 3000000, 0);
  if (window->GetBytesPerLine() != 32 || window->GetVisibleLineCount() != kLines) {
    state.SkipWithError("the window is not 60 lines of 32 bytes");
    return nullptr;
  }
  return window.get();
}

// One line down and one line up per iteration, each read and repainted.
void ScrollLines(benchmark::State& state)
{
  CMemoryWindow* window = Prepared(state);
  if (!window)
    return;
  QWidget* viewport = window->GetCanvas()->viewport();
  for (auto _ : state) {
    for (int direction : {-1, 1}) {
      window->ScrollLines(direction);
      WaitFor([window] { return window->GetPendingScrollLines() == 0; }, 3000000, 0);
      viewport->repaint();
    }
  }
  state.counters["scrolls"] = benchmark::Counter(2.0 * double(state.iterations()));
  state.counters["bytes_shown"] = double(window->GetVisibleByteCount());
}
BENCHMARK(ScrollLines)->Name("Memory/scroll one line each way, read and repaint")->Unit(benchmark::kMicrosecond)
  ->Iterations(5000);

void FullRepaint(benchmark::State& state)
{
  CMemoryWindow* window = Prepared(state);
  if (!window)
    return;
  QWidget* viewport = window->GetCanvas()->viewport();
  for (auto _ : state) {
    window->Repaint();
    viewport->repaint();
  }
}
BENCHMARK(FullRepaint)->Name("Memory/full repaint, 60 lines")->Unit(benchmark::kMicrosecond)->Iterations(1000);

// Held Page Down: the view moves 1,000 pages; the reads that reach the
// device thread are counted.
void HeldPageDown(benchmark::State& state)
{
  CMemoryWindow* window = Prepared(state);
  if (!window)
    return;
  int reads = 0;
  for (auto _ : state) {
    window->ShowAddress(kStart, true, false);
    WaitFor([window] { return !window->IsReadPending(); }, 3000000, 0);
    CDeviceDataManager::EmptyCaches(true);
    g_reads = 0;
    for (int i = 0; i < 1000; ++i) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier, QString(), i > 0);
      window->OnKeyEvent(&press);
      Pump();
    }
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier);
    window->OnKeyEvent(&release);
    WaitFor([window] { return !window->IsReadPending(); }, 3000000, 0);
    Settle();
    reads = g_reads.load();
  }
  state.counters["read_jobs"] = double(reads);
}
BENCHMARK(HeldPageDown)->Name("Memory/1,000 held Page Down presses")->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
