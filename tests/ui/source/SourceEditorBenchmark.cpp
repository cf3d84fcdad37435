// The source editor on a generated C file of 50,000 lines (about 2 MB): the
// load to the first paint, and one page of paging (scroll and paint of every
// visible row) at the start and at the end of the file. Peak memory is
// reported as a counter.
#include "core/ui/Fonts.h"
#include "tests/ui/source/GeneratedSource.h"
#include "ui/source/SourceEditor.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QLayout>
#include <QScrollBar>

#include <sys/resource.h>

namespace {

const int kBenchLines = 50000;
const int kBenchRows = 50;

const QString& BenchText()
{
  static const QString text = tarsus::test::GeneratedSourceText(kBenchLines);
  return text;
}

// The source window's part: the bars and a view of whole rows.
struct BenchView {
  QWidget host;
  QScrollBar vBar{Qt::Vertical, &host};
  QScrollBar hBar{Qt::Horizontal, &host};
  CSourceEditor editor{&host};

  BenchView()
  {
    editor.SetScrollBars(&vBar, &hBar);
    editor.resize(1000, kBenchRows * editor.GetRowHeight());
    editor.layout()->activate();
  }
  void Paint()
  {
    editor.Repaint();
    benchmark::DoNotOptimize(editor.GetCanvas()->grab());
  }
};

double PeakMemoryMb()
{
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

void BM_SourceEditorOpenToFirstPaint(benchmark::State& state)
{
  BenchText();
  for (auto _ : state) {
    BenchView view;
    view.editor.SetText(BenchText(), QStringLiteral("/src/large.c"));
    view.Paint();
  }
  state.counters["peak_MB"] = PeakMemoryMb();
}
BENCHMARK(BM_SourceEditorOpenToFirstPaint)->Unit(benchmark::kMillisecond);

// Page Down: the next page's rows are coloured and painted.
void BM_SourceEditorPage(benchmark::State& state)
{
  BenchView view;
  view.editor.SetText(BenchText(), QStringLiteral("/src/large.c"));
  view.Paint();
  const bool atEnd = state.range(0) != 0;
  if (atEnd) {
    // Paged there once, so that the lines above are coloured as after paging.
    while (view.vBar.value() < view.vBar.maximum() - 200 * view.vBar.pageStep()) {
      view.vBar.setValue(view.vBar.value() + view.vBar.pageStep());
      view.Paint();
    }
  }
  const int start = view.vBar.value();
  for (auto _ : state) {
    int next = view.vBar.value() + view.vBar.pageStep();
    if (next >= view.vBar.maximum()) {
      state.PauseTiming();
      view.vBar.setValue(start);
      view.editor.ClearSyntaxCache();
      view.Paint();
      state.ResumeTiming();
      next = start + view.vBar.pageStep();
    }
    view.vBar.setValue(next);
    view.Paint();
  }
  state.counters["peak_MB"] = PeakMemoryMb();
}
BENCHMARK(BM_SourceEditorPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
