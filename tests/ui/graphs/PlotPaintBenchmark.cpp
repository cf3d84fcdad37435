// One paint of the plot widget's canvas at 1920 x 1080 (the full update, the
// image and its copy to the canvas) for 1, 4 and 16 graphs of 10^6 and 10^7
// samples, at "Fit Width", at "1 s / Div" and at "10 ms / Div" (a few
// samples per column), each scrolled to the middle of the data. A paint
// should stay far within the 33 ms between repaints.
//
// Run by hand: QT_QPA_PLATFORM=offscreen ui_plot_benchmark --benchmark_filter=PaintPlot
#include "ui/graphs/GraphWidget.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMainWindow>
#include <QToolBar>

#include <memory>

namespace tarsus::bench::plotpaint {

constexpr int kFitWidth = GraphScale::kFitWidth;
constexpr int kOneSecond = 15;  // "1 s / Div"
constexpr int kTenMillis = 9;   // "10 ms / Div"

// A host window whose canvas is 1920 x 1080, with graphs of a random walk
// that changes at every sample (so that every sample is stored); kept from
// one benchmark to the next while the graphs stay the same.
class PaintHost {
public:
  static PaintHost& Get(int graphs, I64 samples)
  {
    if (!s_host || s_host->m_graphs != graphs || s_host->m_samples != samples) {
      if (!s_host)
        qAddPostRoutine(&Release);  // windows go before the application
      s_host.reset();  // the old samples go first
      s_host = std::make_unique<PaintHost>(graphs, samples);
    }
    return *s_host;
  }

  static void Release() { s_host.reset(); }

  PaintHost(int graphs, I64 samples) : m_graphs(graphs), m_samples(samples)
  {
    m_window = std::make_unique<QMainWindow>();
    QToolBar* bar = m_window->addToolBar(QStringLiteral("Graph"));
    widget = new CGraphWidget(m_window.get());
    widget->SetFont(QApplication::font());
    m_window->setCentralWidget(widget);
    widget->InitToolBar(bar);
    U64 state = 0x9E3779B97F4A7C15ull;
    for (int g = 0; g < graphs; ++g) {
      widget->AddGraph(QStringLiteral("walk %1").arg(g), 6, QStringLiteral("mA"));
      CGraph& graph = widget->GetGraph(g);
      U64 t = 0;
      double v = 0;
      for (I64 i = 0; i < samples; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        t += 1 + state % 4;
        v += (state >> 8) % 2 ? 0.25 : -0.25;
        graph.AddSample(t, v);
      }
    }
    m_window->resize(1920, 1080);
    m_window->show();
    QApplication::processEvents();
  }

  void SetScale(int index)
  {
    widget->SetTimeScaleIndex(index);
    // The first paint hides the vertical scroll bar: the window is sized
    // to the canvas wanted after it.
    for (int i = 0; i < 3; ++i) {
      widget->GetCanvas()->repaint();
      const QSize missing = QSize(1920, 1080) - widget->GetCanvas()->size();
      if (missing.isNull())
        break;
      m_window->resize(m_window->size() + missing);
      QApplication::processEvents();
    }
    widget->RecalcView();
    if (index != kFitWidth)
      widget->ScrollTo(widget->GetView().dataEnd / 2);
    widget->GetCanvas()->repaint();
  }

  CGraphWidget* widget = nullptr;

private:
  static inline std::unique_ptr<PaintHost> s_host;
  int m_graphs;
  I64 m_samples;
  std::unique_ptr<QMainWindow> m_window;
};

void BM_PaintPlot(benchmark::State& state)
{
  PaintHost& host = PaintHost::Get(int(state.range(0)), state.range(1));
  host.SetScale(int(state.range(2)));
  QWidget* canvas = host.widget->GetCanvas();
  if (canvas->size() != QSize(1920, 1080)) {
    const QSize size = canvas->size();
    const QString message = QStringLiteral("the canvas is %1 x %2, not 1920 x 1080").arg(size.width()).arg(size.height());
    state.SkipWithError(qPrintable(message));
    return;
  }
  for (auto _ : state)
    canvas->repaint();
  state.counters["us_per_px"] = host.widget->GetTimePerPixel();
}

BENCHMARK(BM_PaintPlot)
  ->ArgNames({"graphs", "samples", "scale"})
  ->Apply([](benchmark::internal::Benchmark* b) {
    // The scales vary fastest, so that the graphs are built once for them.
    for (int graphs : {1, 4, 16}) {
      for (int samples : {1000000, 10000000}) {
        for (int scale : {kFitWidth, kOneSecond, kTenMillis})
          b->Args({graphs, samples, scale});
      }
    }
  })
  ->Unit(benchmark::kMillisecond);

}  // namespace tarsus::bench::plotpaint
