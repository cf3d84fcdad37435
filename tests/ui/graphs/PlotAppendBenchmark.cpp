// A graph's sample storage at 10^7 samples: appending a random walk with
// constant runs (time per sample, memory per stored sample, peak resident
// memory); the hover read-out's extreme value over one pixel column's span
// at "Fit Width" on 1920 columns, as every mouse move asks for it; a value
// by time; the widest span one call scans.
#include "tests/support/ResidentMemory.h"
#include "ui/graphs/model/Graph.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <vector>

namespace tarsus::bench::plotappend {

constexpr U64 kSamples = 10000000;
constexpr size_t kBatch = 100000;
constexpr int kColumns = 1920;

struct Sample {
  U64 time;
  double value;
};

// Mostly runs of one to three samples, now and then one of 100 to 900; time
// steps of 1 to 4 µs, value steps of quarters.
class RandomWalk {
public:
  void Next(std::vector<Sample>* out, size_t n)
  {
    out->clear();
    while (out->size() < n) {
      if (m_left == 0) {
        const U64 r = Draw() % 10000;
        m_left = r < 15 ? 100 + Draw() % 801 : r % 100 < 90 ? 1 : r % 100 < 97 ? 2 : 3;
        const double step = double(1 + Draw() % 8) * 0.25;
        m_value += Draw() % 2 ? step : -step;
      }
      out->push_back({m_time, m_value});
      m_time += 1 + Draw() % 4;
      --m_left;
    }
  }

private:
  U64 Draw()
  {
    m_state ^= m_state << 13;
    m_state ^= m_state >> 7;
    m_state ^= m_state << 17;
    return m_state;
  }

  U64 m_state = 0x9E3779B97F4A7C15ull;
  U64 m_time = 1000;
  U64 m_left = 0;
  double m_value = 0;
};

double PeakResidentMb()
{
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

// Appends the whole walk batch by batch; returns the seconds spent in AddSample.
double Fill(CGraph* graph, U64 samples)
{
  RandomWalk walk;
  std::vector<Sample> batch;
  batch.reserve(kBatch);
  double seconds = 0;
  for (U64 done = 0; done < samples; done += kBatch) {
    walk.Next(&batch, kBatch);
    const auto start = std::chrono::steady_clock::now();
    for (const Sample& s : batch)
      graph->AddSample(s.time, s.value);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  return seconds;
}

void BM_AppendSamples(benchmark::State& state)
{
  for (auto _ : state) {
    const double residentBefore = tarsus::test::ResidentMb();
    auto graph = std::make_unique<CGraph>();
    const double seconds = Fill(graph.get(), kSamples);
    state.SetIterationTime(seconds);
    const double addedMb = tarsus::test::ResidentMb() - residentBefore;
    const double stored = double(graph->GetCount());
    state.counters["ns_per_sample"] = seconds * 1e9 / double(kSamples);
    state.counters["stored"] = stored;
    state.counters["bytes_per_stored"] = addedMb * 1024 * 1024 / stored;
    state.counters["bytes_per_fed"] = addedMb * 1024 * 1024 / double(kSamples);
    state.counters["changes"] = double(graph->changeCount);
    state.counters["peak_rss_mb"] = PeakResidentMb();
  }
}
BENCHMARK(BM_AppendSamples)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

const CGraph& FullGraph()
{
  static const std::unique_ptr<CGraph> graph = [] {
    auto g = std::make_unique<CGraph>();
    Fill(g.get(), kSamples);
    return g;
  }();
  return *graph;
}

// One call per mouse move, over the columns from left to right.
void BM_ExtremeValuePerColumn(benchmark::State& state)
{
  const CGraph& graph = FullGraph();
  const U64 first = graph.GetTime(0);
  const double perColumn = double(graph.GetNewestTime() - first) / kColumns;
  int column = 0;
  double sum = 0;
  for (auto _ : state) {
    const U64 t0 = first + U64(perColumn * column);
    const U64 t1 = first + U64(perColumn * (column + 1));
    sum += graph.GetExtremeValue(t0, t1);
    column = (column + 1) % kColumns;
  }
  benchmark::DoNotOptimize(sum);
  state.counters["stored"] = double(graph.GetCount());
  state.counters["us_per_column"] = perColumn;
}
BENCHMARK(BM_ExtremeValuePerColumn)->Unit(benchmark::kMicrosecond);

// The search by time alone, at times spread over the whole walk.
void BM_ValueAt(benchmark::State& state)
{
  const CGraph& graph = FullGraph();
  const U64 first = graph.GetTime(0);
  const U64 width = graph.GetNewestTime() - first + 1;
  U64 step = 0;
  double sum = 0;
  for (auto _ : state) {
    step += 0x9E3779B97F4A7C15ull;
    sum += graph.GetValueAt(first + step % width);
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_ValueAt)->Unit(benchmark::kNanosecond);

// The widest span one call judges: the scan limit's samples.
void BM_ExtremeValueWholeSpan(benchmark::State& state)
{
  const CGraph& graph = FullGraph();
  for (auto _ : state)
    benchmark::DoNotOptimize(graph.GetExtremeValue(graph.GetTime(0), graph.GetNewestTime()));
}
BENCHMARK(BM_ExtremeValueWholeSpan)->Unit(benchmark::kMicrosecond);

}  // namespace tarsus::bench::plotappend
