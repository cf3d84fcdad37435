// The memory window at its usual size, 60 lines of 32 bytes, on the
// simulated target: one-line scrolls each way with the read of the new line
// and the repaint, a full repaint, the reads that 1,000 auto-repeated Page
// Down presses cause, a 1 MB selection copied in each format, and the write
// jobs of a 1,000-character typing burst.
#include "device/DataCache.h"
#include "device/DeviceDataManager.h"
#include "tests/support/Firmware.h"
#include "tests/ui/data/DataBenchmarkSupport.h"
#include "ui/data/MemoryWindow.h"
#include "ui/framework/TextEdit.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMimeData>
#include <QPointer>

#include <sys/resource.h>

#include <atomic>

namespace {

using namespace tarsus::bench;

constexpr int kColumns = 200;
constexpr int kLines = 60;
constexpr U32 kStart = 0x20000000;

std::atomic<int> g_reads{0};
std::atomic<int> g_writes{0};

long PeakKilobytes()
{
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A shown window of 60 lines of 32 bytes on the halted target, its view
// read; null (with the reason given) when that fails.
CMemoryWindow* Prepared(benchmark::State& state)
{
  // The main window owns it, as its own windows: it ends with that window,
  // before the application, whose fonts its settings still ask for.
  static QPointer<CMemoryWindow> window;
  if (window)
    return window.data();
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
    if (job->Type == JT_WRITE_MEM_MULTIPLE)
      ++g_writes;
    return false;
  });
  window = new CMemoryWindow();
  window->setParent(CMainWindow::Instance(), Qt::Window);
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
  return window.data();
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

// A 1 MB selection copied: its read, the text built and put on the
// clipboard. The peak resident size after the copy is reported; it only
// grows, so the first format's figure holds the most.
void CopyMegabyte(benchmark::State& state)
{
  CMemoryWindow* window = Prepared(state);
  if (!window)
    return;
  QAction* const actions[] = {window->actionMemoryCopyHex, window->actionMemoryCopyText,
                              window->actionMemoryCopyBinary, window->actionMemoryCopyIntList};
  QAction* action = actions[state.range(0)];
  window->SetSelection(kStart, 1024 * 1024);
  const long before = PeakKilobytes();
  qint64 size = 0;
  for (auto _ : state) {
    QApplication::clipboard()->clear();
    action->trigger();
    WaitFor([] { return QApplication::clipboard()->mimeData() &&
                        !QApplication::clipboard()->mimeData()->formats().isEmpty(); }, 30000000, 0);
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    size = mime->hasText() ? mime->text().size() : mime->data("application/octet-stream").size();
  }
  state.SetLabel(action->objectName().toStdString());
  state.counters["text_chars"] = double(size);
  state.counters["peak_growth_MB"] = double(PeakKilobytes() - before) / 1024.0;
}
BENCHMARK(CopyMegabyte)->Name("Memory/copy a 1 MB selection")->Arg(0)->Arg(1)->Arg(2)->Arg(3)
  ->Unit(benchmark::kMillisecond)->Iterations(3);

// 1,000 characters typed into the character column as fast as each key's
// read allows; the write jobs after the pause are counted.
void TypingBurst(benchmark::State& state)
{
  CMemoryWindow* window = Prepared(state);
  if (!window)
    return;
  CTextEdit* canvas = window->GetCanvas();
  int writes = 0;
  for (auto _ : state) {
    window->ShowAddress(0x20001000, true, false);
    WaitFor([window] { return !window->IsReadPending(); }, 3000000, 0);
    const QPoint cell = window->GetTextCell(0x20001000);
    QMouseEvent press(QEvent::MouseButtonPress,
                      QPointF(2 + cell.x() * window->GetCharWidth() + 1, cell.y() * window->GetLineHeight() + 1),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, press.localPos(), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(canvas->viewport(), &release);
    g_writes = 0;
    for (int i = 0; i < 1000; ++i) {
      const QString text(QChar('a' + i % 26));
      QKeyEvent down(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier, text);
      QApplication::sendEvent(canvas, &down);
      QKeyEvent up(QEvent::KeyRelease, Qt::Key_A + i % 26, Qt::NoModifier, text);
      QApplication::sendEvent(canvas, &up);
      WaitFor([window] { return !window->IsReadPending(); }, 3000000, 0);
    }
    WaitFor([] { return g_writes.load() > 0; }, 3000000, 0);
    Settle();
    writes = g_writes.load();
  }
  state.counters["write_jobs"] = double(writes);
  state.counters["cursor_moved"] = double(window->GetCursorAddr() - 0x20001000);
}
BENCHMARK(TypingBurst)->Name("Memory/1,000 typed characters")->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
