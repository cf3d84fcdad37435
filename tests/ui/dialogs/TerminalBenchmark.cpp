// The terminal window shown offscreen, fed SWO read completions of 4,000
// bytes of text lines, as polling delivers 1 MB/s (one completion every
// 4 ms), until the default capture limit (10,000 KB, 2 bytes counted per
// character: 1,250 completions) stops the text: the GUI time per completion
// against the 4 ms between them, the slowest one, and the resident memory
// the text took at the limit.
//
// Run by hand: QT_QPA_PLATFORM=offscreen ui_dialogs_benchmark
#include "commands/SysVars.h"
#include "core/PrefValues.h"
#include "tests/support/ResidentMemory.h"
#include "ui/dialogs/TerminalWindow.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>

#include <algorithm>
#include <chrono>

namespace tarsus::bench::terminal {

constexpr int kChunk = 4000;
constexpr double kBudgetMs = 4.0;  // 4,000 bytes at 1 MB/s

// Lines of 40 characters ("ITM line 0000000 ..." padded), 100 per chunk.
QByteArray Chunk(int index)
{
  QByteArray chunk;
  chunk.reserve(kChunk);
  for (int line = 0; chunk.size() < kChunk; ++line) {
    QByteArray text = QByteArray("ITM line ") + QByteArray::number(index * 100 + line);
    text = text.leftJustified(39, '.') + '\n';
    chunk += text;
  }
  chunk.truncate(kChunk);
  return chunk;
}

void BM_TerminalSwoUpToTheCaptureLimit(benchmark::State& state)
{
  // The table's values and defaults, as the program binds them at start.
  SysVarsBindDeviceValues();
  const U64 limit = U64(GetPrefValue(PREF_TERMINAL_CAPTURE_SIZE_LIMIT)) * 1000;
  CTerminalWindow* window = CTerminalWindow::Instance();
  window->resize(1280, 400);
  window->show();
  QApplication::processEvents();
  double meanMs = 0;
  double maxMs = 0;
  double memoryMb = 0;
  int completions = 0;
  for (auto _ : state) {
    window->Clear();
    QApplication::processEvents();
    const double before = tarsus::test::ResidentMb();
    double total = 0;
    maxMs = 0;
    completions = 0;
    for (int i = 0; window->GetCapturedBytes() <= limit; ++i) {
      QByteArray chunk = Chunk(i);
      const auto start = std::chrono::steady_clock::now();
      window->OnDeviceReadSWOTraceDone(0, kChunk, kChunk, reinterpret_cast<U8*>(chunk.data()));
      // The paint the completion causes belongs to its GUI time.
      QApplication::processEvents();
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      total += ms;
      maxMs = std::max(maxMs, ms);
      ++completions;
    }
    meanMs = total / completions;
    memoryMb = tarsus::test::ResidentMb() - before;
  }
  state.counters["completions"] = completions;
  state.counters["mean_ms"] = meanMs;
  state.counters["max_ms"] = maxMs;
  state.counters["budget_share"] = meanMs / kBudgetMs;
  state.counters["memory_mb"] = memoryMb;
  state.counters["chars"] = double(window->GetTextEdit()->document()->characterCount());
  delete window;
}
BENCHMARK(BM_TerminalSwoUpToTheCaptureLimit)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace tarsus::bench::terminal
