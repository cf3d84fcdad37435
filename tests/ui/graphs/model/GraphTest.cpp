// A graph's samples and statistics: a table of small feeds (runs of equal
// values, refused times, the tolerance of equal values) and of look-ups, then
// a random walk of 2,000,000 samples with long constant runs checked against
// brute-force passes over what was fed and what was stored.
#include "tests/support/QStringPrinters.h"
#include "ui/graphs/model/Graph.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace tarsus::test::plotgraph {

struct Sample {
  U64 time;
  double value;
};

void Feed(CGraph* graph, const std::vector<Sample>& samples, std::vector<bool>* accepted = nullptr)
{
  for (const Sample& s : samples) {
    const bool ok = graph->AddSample(s.time, s.value);
    if (accepted)
      accepted->push_back(ok);
  }
}

std::vector<Sample> Stored(const CGraph& graph)
{
  std::vector<Sample> stored;
  for (I64 i = 0; i < graph.GetCount(); ++i)
    stored.push_back({graph.GetTime(i), graph.GetValue(i)});
  return stored;
}

std::string Text(const std::vector<Sample>& samples)
{
  std::string text;
  for (const Sample& s : samples)
    text += "(" + std::to_string(s.time) + "," + QString::number(s.value, 'g', 17).toStdString() + ")";
  return text;
}

// ---- Feeds ----

struct FeedCase {
  const char* name;
  std::vector<Sample> fed;
  std::vector<bool> accepted;
  std::vector<Sample> stored;
  U64 changeCount;
  double minValue, maxValue, minChange, maxChange, average;
  U64 minTime, maxTime;
};

constexpr double kMax = CGraph::kMaxChange;
constexpr U64 kBeyondI64 = U64(INT64_MAX) + 1;

const std::vector<FeedCase>& FeedCases()
{
  static const std::vector<FeedCase> cases = {
    // The run's end sample moves from 10 to 20 and goes when 7 arrives.
    {"run end dropped", {{0, 5}, {10, 5}, {20, 5}, {30, 7}}, {true, true, true, true}, {{0, 5}, {30, 7}},
     1, 5, 7, 0, 2, 5, 0, 30},
    // A single stored sample is never dropped.
    {"single then change", {{10, 0.0}, {20, 3.0}}, {true, true}, {{10, 0.0}, {20, 3.0}}, 1, 0, 3, 3, 3, 0, 10, 20},
    {"equal time refused", {{10, 1}, {10, 2}}, {true, false}, {{10, 1}}, 0, 1, 1, kMax, -kMax, 0, 10, 10},
    {"older time refused", {{10, 1}, {5, 2}}, {true, false}, {{10, 1}}, 0, 1, 1, kMax, -kMax, 0, 10, 10},
    {"time past I64 refused", {{0, 1}, {kBeyondI64, 2}}, {true, false}, {{0, 1}}, 0, 1, 1, kMax, -kMax, 0, 0, 0},
    {"two equal samples", {{0, 1}, {10, 1}}, {true, true}, {{0, 1}, {10, 1}}, 0, 1, 1, 0, 0, 1, 0, 10},
    // A moved end sample changes no statistic: the maximum time stays 10.
    {"run end moves", {{0, 1}, {10, 1}, {20, 1}, {30, 1}}, {true, true, true, true}, {{0, 1}, {30, 1}},
     0, 1, 1, 0, 0, 1, 0, 10},
    // Back to the first value: the run's end goes, its start stays.
    {"run between changes", {{0, 5}, {10, 7}, {20, 7}, {30, 7}, {40, 5}}, {true, true, true, true, true},
     {{0, 5}, {10, 7}, {40, 5}}, 2, 5, 7, -2, 2, 6 + (7.0 - 6) * 30 / 40, 0, 40},
    // Within the tolerance a value repeats; only exactly equal ends are dropped.
    {"tolerance", {{0, 0.0}, {10, 5e-16}, {20, 0.0}, {30, 2e-15}}, {true, true, true, true},
     {{0, 0.0}, {20, 5e-16}, {30, 2e-15}}, 1, 0, 2e-15, 5e-16, 2e-15 - 5e-16, 5e-16 * 10 / 30, 0, 30},
    {"nothing", {}, {}, {}, 0, 0, 0, kMax, -kMax, 0, 0, 0},
  };
  return cases;
}

void PrintTo(const FeedCase& c, std::ostream* os)
{
  *os << c.name;
}

class FeedTest : public testing::TestWithParam<FeedCase> {};

TEST_P(FeedTest, StoresAndCounts)
{
  const FeedCase& c = GetParam();
  CGraph graph;
  std::vector<bool> accepted;
  Feed(&graph, c.fed, &accepted);
  EXPECT_EQ(accepted, c.accepted);
  EXPECT_EQ(Text(Stored(graph)), Text(c.stored));
  EXPECT_EQ(graph.changeCount, c.changeCount);
  EXPECT_EQ(graph.minValue, c.minValue);
  EXPECT_EQ(graph.maxValue, c.maxValue);
  EXPECT_EQ(graph.minChange, c.minChange);
  EXPECT_EQ(graph.maxChange, c.maxChange);
  EXPECT_DOUBLE_EQ(graph.average, c.average);
  EXPECT_EQ(graph.minTime, c.minTime);
  EXPECT_EQ(graph.maxTime, c.maxTime);
  const size_t n = c.stored.size();
  EXPECT_EQ(graph.GetPrevTime(), n >= 2 ? c.stored[n - 2].time : 0);
  EXPECT_EQ(graph.GetPrevValue(), n >= 2 ? c.stored[n - 2].value : 0.0);
  EXPECT_TRUE(graph.inUse);
}

INSTANTIATE_TEST_SUITE_P(PlotGraph, FeedTest, testing::ValuesIn(FeedCases()),
                         [](const testing::TestParamInfo<FeedCase>& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

// ---- Look-ups ----

enum LookUp { VALUE_AT, MIN_MAX, EXTREME };

struct LookUpCase {
  std::vector<Sample> fed;
  LookUp what;
  U64 t0, t1;
  double value;   // VALUE_AT, EXTREME
  I64 minIndex;  // MIN_MAX
  I64 maxIndex;
};

const std::vector<Sample> kSteps = {{10, 1}, {20, -3}, {30, 2}, {40, 2}};

const std::vector<LookUpCase>& LookUpCases()
{
  static const std::vector<LookUpCase> cases = {
    {{}, VALUE_AT, 0, 0, 0.0, 0, 0},
    {kSteps, VALUE_AT, 9, 0, 0.0, 0, 0},
    {kSteps, VALUE_AT, 10, 0, 1, 0, 0},
    {kSteps, VALUE_AT, 19, 0, 1, 0, 0},
    {kSteps, VALUE_AT, 20, 0, -3, 0, 0},
    {kSteps, VALUE_AT, 45, 0, 2, 0, 0},
    {kSteps, VALUE_AT, UINT64_MAX, 0, 2, 0, 0},
    {{}, MIN_MAX, 0, 100, 0, 0, 0},
    {kSteps, MIN_MAX, 5, 30, 0, -1, -1},
    {kSteps, MIN_MAX, 30, 5, 0, -1, -1},
    {kSteps, MIN_MAX, 10, 40, 0, 1, 2},  // the first 2 wins
    {kSteps, MIN_MAX, 15, 35, 0, 1, 2},
    {kSteps, MIN_MAX, 25, 25, 0, 1, 1},
    {kSteps, MIN_MAX, 30, 10, 0, 0, 0},  // t1 before t0: the sample at t1
    {kSteps, MIN_MAX, 45, UINT64_MAX, 0, 3, 3},
    {{}, EXTREME, 0, 100, 0.0, 0, 0},
    {kSteps, EXTREME, 5, 40, 0.0, 0, 0},
    {kSteps, EXTREME, 10, 40, -3, 0, 0},
    {kSteps, EXTREME, 30, 45, 2, 0, 0},
    {{{10, 2}, {20, -2}}, EXTREME, 10, 20, 2, 0, 0},  // a tie: the largest
    {{{10, -2}, {20, 2}}, EXTREME, 10, 20, 2, 0, 0},
    {{{10, -2.5}, {20, 2}}, EXTREME, 10, 20, -2.5, 0, 0},
  };
  return cases;
}

void PrintTo(const LookUpCase& c, std::ostream* os)
{
  const char* what[] = {"value at", "min max", "extreme"};
  *os << what[c.what] << " " << c.t0 << " ... " << c.t1 << " over " << Text(c.fed);
}

class LookUpTest : public testing::TestWithParam<LookUpCase> {};

TEST_P(LookUpTest, Answers)
{
  const LookUpCase& c = GetParam();
  CGraph graph;
  Feed(&graph, c.fed);
  I64 minIndex = 7;
  I64 maxIndex = 7;
  switch (c.what) {
  case VALUE_AT: EXPECT_EQ(graph.GetValueAt(c.t0), c.value); break;
  case EXTREME: EXPECT_EQ(graph.GetExtremeValue(c.t0, c.t1), c.value); break;
  case MIN_MAX:
    graph.GetMinMaxIndex(c.t0, c.t1, &minIndex, &maxIndex);
    EXPECT_EQ(minIndex, c.minIndex);
    EXPECT_EQ(maxIndex, c.maxIndex);
    break;
  }
}

INSTANTIATE_TEST_SUITE_P(PlotGraph, LookUpTest, testing::ValuesIn(LookUpCases()));

// ---- Moves ----

TEST(PlotGraph, MovedGraphOwnsTheSamplesAndTheSourceStaysUsable)
{
  CGraph a;
  a.name = "a";
  a.unit = "mA";
  a.color = Qt::red;
  a.visible = false;
  Feed(&a, {{0, 1}, {10, 2}, {20, 2}});
  CGraph b(std::move(a));
  EXPECT_EQ(Text(Stored(b)), "(0,1)(10,2)(20,2)");
  EXPECT_EQ(b.name, "a");
  EXPECT_EQ(b.color, QColor(Qt::red));
  EXPECT_FALSE(b.visible);
  EXPECT_EQ(b.changeCount, 1u);
  // The source reads as a new graph and takes samples of its own.
  EXPECT_EQ(a.GetCount(), 0);
  EXPECT_TRUE(a.name.isEmpty());
  EXPECT_EQ(a.color, QColor(Qt::transparent));
  EXPECT_TRUE(a.visible);
  EXPECT_EQ(a.changeCount, 0u);
  EXPECT_EQ(a.maxChange, -kMax);
  EXPECT_TRUE(a.AddSample(5, 3));
  EXPECT_EQ(Text(Stored(a)), "(5,3)");

  CGraph c;
  Feed(&c, {{1, 9}});
  c = std::move(b);  // c's own sample goes
  EXPECT_EQ(Text(Stored(c)), "(0,1)(10,2)(20,2)");
  EXPECT_EQ(b.GetCount(), 0);
  CGraph& same = c;
  c = std::move(same);
  EXPECT_EQ(c.GetCount(), 3);

  // Growing the vector moves the graphs; each keeps its samples.
  std::vector<CGraph> graphs;
  for (int i = 0; i < 20; ++i) {
    graphs.emplace_back();
    graphs.back().AddSample(U64(i), double(i));
  }
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(Text(Stored(graphs[size_t(i)])), Text({{U64(i), double(i)}}));
  }
  graphs.erase(graphs.begin() + 3);
  EXPECT_EQ(Text(Stored(graphs[3])), "(4,4)");
}

// ---- A long random walk ----

constexpr size_t kWalkSamples = 2000000;
constexpr U64 kWalkStart = 1000;

// Mostly runs of one to three samples, and now and then a run of 100 to 900
// (about 40 % of the samples): over a million samples stay stored, more than
// one scan's limit, in nine blocks.
std::vector<Sample> RandomWalk(size_t n, U64 seed)
{
  std::mt19937_64 rng(seed);
  std::vector<Sample> walk;
  walk.reserve(n);
  U64 t = kWalkStart;
  double v = 0;
  while (walk.size() < n) {
    const U64 r = rng() % 10000;
    const U64 length = r < 15 ? 100 + rng() % 801 : r % 100 < 90 ? 1 : r % 100 < 97 ? 2 : 3;
    for (U64 k = 0; k < length && walk.size() < n; ++k) {
      walk.push_back({t, v});
      t += 1 + rng() % 4;
    }
    // Steps of quarters: exact sums, never within the tolerance of each other.
    const double step = double(1 + rng() % 8) * 0.25;
    v += rng() % 2 ? step : -step;
  }
  return walk;
}

// What the graph must hold and count after the walk, derived from the fed
// samples alone: a run keeps its first sample, and the newest run its last one.
struct WalkExpectation {
  std::vector<Sample> stored;
  double minValue = 0, maxValue = 0, minChange = kMax, maxChange = -kMax, average = 0;
  U64 changeCount = 0, minTime = 0, maxTime = 0;
};

WalkExpectation Expect(const std::vector<Sample>& walk)
{
  WalkExpectation e;
  e.minValue = e.maxValue = walk[0].value;
  e.minTime = e.maxTime = walk[0].time;
  e.stored.reserve(walk.size());
  e.stored.push_back(walk[0]);
  Sample runStart = walk[0];
  size_t runLength = 1;
  // Each append is measured against the stored sample before it: the run's start.
  auto appended = [&](const Sample& s) {
    e.minValue = std::min(e.minValue, s.value);
    e.maxValue = std::max(e.maxValue, s.value);
    e.maxTime = s.time;
    const double change = s.value - runStart.value;
    e.minChange = std::min(e.minChange, change);
    e.maxChange = std::max(e.maxChange, change);
    e.average = e.average + (runStart.value - e.average) * double(s.time - runStart.time) / double(s.time);
  };
  for (size_t i = 1; i < walk.size(); ++i) {
    const Sample& s = walk[i];
    if (s.value == walk[i - 1].value) {
      if (runLength == 1)
        appended(s);
      ++runLength;
    } else {
      ++e.changeCount;
      appended(s);
      runStart = s;
      runLength = 1;
      e.stored.push_back(s);
    }
  }
  if (runLength > 1)
    e.stored.push_back(walk.back());
  return e;
}

struct MinMax {
  I64 minIndex;
  I64 maxIndex;
};

// The first smallest and first largest stored value from the sample at or
// before t0 through the one at or before t1, judging at most the scan limit.
MinMax ScanStored(const std::vector<U64>& times, const std::vector<double>& values, U64 t0, U64 t1)
{
  const I64 i0 = I64(std::upper_bound(times.begin(), times.end(), t0) - times.begin()) - 1;
  const I64 i1 = I64(std::upper_bound(times.begin(), times.end(), t1) - times.begin()) - 1;
  if (i0 < 0 || i1 < 0)
    return {-1, -1};
  if (i1 < i0)
    return {i1, i1};
  const I64 end = std::min(i1 + 1, i0 + CGraph::kMinMaxScanLimit);
  MinMax m{i0, i0};
  for (I64 i = i0 + 1; i < end; ++i) {
    if (values[size_t(i)] < values[size_t(m.minIndex)])
      m.minIndex = i;
    if (values[size_t(i)] > values[size_t(m.maxIndex)])
      m.maxIndex = i;
  }
  return m;
}

TEST(PlotGraph, RandomWalkMatchesBruteForce)
{
  const std::vector<Sample> walk = RandomWalk(kWalkSamples, 20240611);
  const WalkExpectation e = Expect(walk);
  CGraph graph;
  size_t refused = 0;
  for (const Sample& s : walk)
    refused += graph.AddSample(s.time, s.value) ? 0 : 1;
  EXPECT_EQ(refused, 0u);

  ASSERT_EQ(size_t(graph.GetCount()), e.stored.size());
  ASSERT_GT(graph.GetCount(), CGraph::kMinMaxScanLimit);
  std::vector<U64> times(e.stored.size());
  std::vector<double> values(e.stored.size());
  size_t wrong = 0;
  for (size_t i = 0; i < e.stored.size(); ++i) {
    times[i] = graph.GetTime(I64(i));
    values[i] = graph.GetValue(I64(i));
    if (times[i] != e.stored[i].time || values[i] != e.stored[i].value) {
      if (wrong++ < 5) {
        ADD_FAILURE() << "stored sample " << i << ": " << Text({{times[i], values[i]}}) << ", expected "
                      << Text({e.stored[i]});
      }
    }
  }
  EXPECT_EQ(wrong, 0u);

  EXPECT_EQ(graph.changeCount, e.changeCount);
  EXPECT_EQ(graph.minValue, e.minValue);
  EXPECT_EQ(graph.maxValue, e.maxValue);
  EXPECT_EQ(graph.minChange, e.minChange);
  EXPECT_EQ(graph.maxChange, e.maxChange);
  EXPECT_DOUBLE_EQ(graph.average, e.average);
  EXPECT_EQ(graph.minTime, e.minTime);
  EXPECT_EQ(graph.maxTime, e.maxTime);
  EXPECT_EQ(graph.GetPrevTime(), times[times.size() - 2]);
  EXPECT_EQ(graph.GetPrevValue(), values[values.size() - 2]);

  // Every fed time reads the value fed at it.
  wrong = 0;
  for (const Sample& s : walk) {
    const double v = graph.GetValueAt(s.time);
    if (v != s.value && wrong++ < 5) {
      ADD_FAILURE() << "value at " << s.time << ": " << v << ", fed " << s.value;
    }
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(graph.GetValueAt(kWalkStart - 1), 0.0);

  // Spans of every length from one sample to the whole walk, some reversed,
  // some starting before the first sample.
  std::mt19937_64 rng(7);
  const U64 first = walk.front().time;
  const U64 last = walk.back().time;
  std::vector<std::pair<U64, U64>> spans = {{first, last}, {first - 1, last}, {0, UINT64_MAX}, {last, last + 5},
                                            {first, first}, {first, UINT64_MAX}};
  while (spans.size() < 300) {
    const U64 t0 = first - 20 + rng() % (last - first + 40);
    const U64 length = U64(std::exp(std::log(double(last - first)) * double(rng() % 1000) / 1000.0));
    spans.push_back(rng() % 10 == 0 ? std::make_pair(t0 + length, t0) : std::make_pair(t0, t0 + length));
  }
  for (const auto& [t0, t1] : spans) {
    const MinMax expected = ScanStored(times, values, t0, t1);
    I64 minIndex = 0;
    I64 maxIndex = 0;
    graph.GetMinMaxIndex(t0, t1, &minIndex, &maxIndex);
    EXPECT_EQ(minIndex, expected.minIndex) << t0 << " ... " << t1;
    EXPECT_EQ(maxIndex, expected.maxIndex) << t0 << " ... " << t1;
    double extreme = 0.0;
    if (expected.minIndex >= 0) {
      const double lo = values[size_t(expected.minIndex)];
      const double hi = values[size_t(expected.maxIndex)];
      extreme = std::fabs(lo) > std::fabs(hi) ? lo : hi;
    }
    EXPECT_EQ(graph.GetExtremeValue(t0, t1), extreme) << t0 << " ... " << t1;
  }

  // A new lowest value beyond the scan limit is not seen from the first sample.
  ASSERT_TRUE(graph.AddSample(last + 10, e.minValue - 100));
  // The newest run's end sample may have gone; the sample before stays.
  times.resize(size_t(graph.GetCount()));
  values.resize(size_t(graph.GetCount()));
  times.back() = last + 10;
  values.back() = e.minValue - 100;
  I64 minIndex = 0;
  I64 maxIndex = 0;
  graph.GetMinMaxIndex(first, last + 10, &minIndex, &maxIndex);
  EXPECT_LT(minIndex, CGraph::kMinMaxScanLimit);
  EXPECT_EQ(minIndex, ScanStored(times, values, first, last + 10).minIndex);
  graph.GetMinMaxIndex(last + 10, last + 10, &minIndex, &maxIndex);
  EXPECT_EQ(minIndex, graph.GetCount() - 1);
}

// Whole spans of samples answer from summaries, in look-ups by time and in a
// paint's forward walk: the same first places as the plain scan (a smaller value becomes the minimum, else a larger one the
// maximum), also with NaNs anywhere, a NaN where a span starts, and run end
// samples removed right at a span's edge.
TEST(PlotGraph, SpanSummariesAnswerAsTheScan)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  CGraph graph;
  std::mt19937_64 rng(3);
  U64 t = 100;
  for (int i = 0; i < 5200; ++i) {
    t += 1 + rng() % 3;
    double v = double(int(rng() % 41) - 20);
    if (i % 997 == 0 || graph.GetCount() % 125 == 0)
      v = nan;
    else if (rng() % 4 == 0)
      v = graph.GetCount() > 0 ? graph.GetNewestValue() : v;  // runs, whose end samples go
    graph.AddSample(t, v);
  }
  std::vector<U64> times;
  std::vector<double> values;
  for (I64 i = 0; i < graph.GetCount(); ++i) {
    times.push_back(graph.GetTime(i));
    values.push_back(graph.GetValue(i));
  }
  ASSERT_GT(times.size(), 3000u);
  auto scan = [&](I64 i0, I64 i1) {
    MinMax m{i0, i0};
    double lo = values[size_t(i0)];
    double hi = lo;
    for (I64 i = i0 + 1; i <= i1; ++i) {
      const double v = values[size_t(i)];
      if (v < lo) {
        lo = v;
        m.minIndex = i;
      } else if (v > hi) {
        hi = v;
        m.maxIndex = i;
      }
    }
    return m;
  };
  const I64 n = I64(times.size());
  for (int k = 0; k < 400; ++k) {
    I64 i0 = I64(rng() % U64(n));
    I64 i1 = I64(rng() % U64(n));
    if (k < 40) {
      i0 = (k % 4) * 1000 + (k % 3) * 125 - 1;  // at and around span edges
      i0 = std::max<I64>(i0, 0);
    }
    if (i1 < i0)
      std::swap(i0, i1);
    const MinMax expected = scan(i0, i1);
    I64 minIndex = 0;
    I64 maxIndex = 0;
    graph.GetMinMaxIndex(times[size_t(i0)], times[size_t(i1)], &minIndex, &maxIndex);
    EXPECT_EQ(minIndex, expected.minIndex) << i0 << " ... " << i1;
    EXPECT_EQ(maxIndex, expected.maxIndex) << i0 << " ... " << i1;
    // A paint's forward walk, to a time at a sample or just before the next.
    const U64 to = k % 2 == 0 || i1 + 1 == n ? times[size_t(i1)] : times[size_t(i1) + 1] - 1;
    EXPECT_EQ(graph.ScanTo(i0, to, &minIndex, &maxIndex), i1) << i0 << " ... " << i1;
    EXPECT_EQ(minIndex, expected.minIndex) << "walk " << i0 << " ... " << i1;
    EXPECT_EQ(maxIndex, expected.maxIndex) << "walk " << i0 << " ... " << i1;
  }
}

}  // namespace tarsus::test::plotgraph
