// The source window on a generated C file of 50,000 lines (about 2 MB):
// Open with DOC_OPEN_SHOW to the first paint of editor and side bar, then a
// page of paging (scroll, side-bar rows and markers, paint of both) at the
// start and at the end of the file, and the slowest page of a run from the
// first page to the last. Peak memory is reported as a counter.
#include "ui/source/SideBar.h"
#include "ui/source/SourceEditor.h"
#include "ui/source/SourceWindow.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QLayout>
#include <QScrollBar>
#include <QTemporaryDir>

#include <sys/resource.h>

namespace {

const int kSrcWinBenchLines = 50000;

// Written once per run: functions of four lines with comments of both kinds.
const QString& SrcWinBenchFile()
{
  static QTemporaryDir dir;
  static const QString path = [] {
    const QString p = dir.filePath("large.c");
    QByteArray text;
    text.reserve(kSrcWinBenchLines * 44);
    for (int i = 1; i <= kSrcWinBenchLines; ++i) {
      switch (i % 4) {
        case 1: text += "int f" + QByteArray::number(i) + "(int a) /* step " + QByteArray::number(i) + " */\n"; break;
        case 2: text += "{\n"; break;
        case 3: text += "  return a * " + QByteArray::number(i) + " + g(\"s\"); // twice\n"; break;
        default: text += "}\n"; break;
      }
    }
    QFile file(p);
    if (file.open(QIODevice::WriteOnly))
      file.write(text);
    return p;
  }();
  return path;
}

double SrcWinPeakMemoryMb()
{
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

// A window of 50 rows as the main window shows it.
struct SrcWinBenchView {
  CSourceWindow window;
  QScrollBar* vBar = nullptr;

  SrcWinBenchView()
  {
    window.resize(1000, 50 * window.GetTextEditor()->GetRowHeight() + 80);
    window.show();
    window.centralWidget()->layout()->activate();
    vBar = window.findChild<QScrollBar*>("verticalScrollBar");
  }
  void Paint()
  {
    window.GetTextEditor()->Repaint();
    benchmark::DoNotOptimize(window.GetTextEditor()->GetCanvas()->grab());
    benchmark::DoNotOptimize(window.GetSideBar()->grab());
  }
  // Page Down: the scroll bar's change refreshes the side bar's rows and markers.
  bool PageDown()
  {
    const int next = vBar->value() + vBar->pageStep();
    if (next > vBar->maximum())
      return false;
    vBar->setValue(next);
    Paint();
    return true;
  }
};

void BM_SourceWindowOpenToFirstPaint(benchmark::State& state)
{
  SrcWinBenchFile();
  for (auto _ : state) {
    state.PauseTiming();
    auto* view = new SrcWinBenchView;
    state.ResumeTiming();
    view->window.Open(SrcWinBenchFile(), DOC_OPEN_SHOW);
    view->Paint();
    state.PauseTiming();
    delete view;
    state.ResumeTiming();
  }
  state.counters["peak_MB"] = SrcWinPeakMemoryMb();
}
BENCHMARK(BM_SourceWindowOpenToFirstPaint)->Unit(benchmark::kMillisecond);

// One page at the start (0) or the end (1) of the file.
void BM_SourceWindowPage(benchmark::State& state)
{
  SrcWinBenchView view;
  view.window.Open(SrcWinBenchFile(), DOC_OPEN_SHOW);
  view.Paint();
  if (state.range(0) != 0) {
    while (view.vBar->value() < view.vBar->maximum() - 200 * view.vBar->pageStep())
      view.PageDown();
  }
  const int start = view.vBar->value();
  for (auto _ : state) {
    if (!view.PageDown()) {
      state.PauseTiming();
      view.vBar->setValue(start);
      view.Paint();
      state.ResumeTiming();
      view.PageDown();
    }
  }
  state.counters["peak_MB"] = SrcWinPeakMemoryMb();
}
BENCHMARK(BM_SourceWindowPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// From the first page to the last: the time of the whole run, and of its
// slowest page.
void BM_SourceWindowPageEndToEnd(benchmark::State& state)
{
  double slowestMs = 0;
  int pages = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto* view = new SrcWinBenchView;
    view->window.Open(SrcWinBenchFile(), DOC_OPEN_SHOW);
    view->Paint();
    state.ResumeTiming();
    QElapsedTimer page;
    page.start();
    pages = 0;
    while (view->PageDown()) {
      slowestMs = std::max(slowestMs, page.nsecsElapsed() / 1e6);
      page.restart();
      ++pages;
    }
    state.PauseTiming();
    delete view;
    state.ResumeTiming();
  }
  state.counters["pages"] = pages;
  state.counters["slowest_page_ms"] = slowestMs;
  state.counters["peak_MB"] = SrcWinPeakMemoryMb();
}
BENCHMARK(BM_SourceWindowPageEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
