// The data graph's values: an expression's value in a stored record for 1,
// 4 and 16 graphed globals of the demo program (ns per value), read straight
// from the record and through the full evaluation; one processing pass of
// 2,000 records of 4 expressions into the plot (ms per pass; the update
// timer runs a pass every 10 ms); one paint of the samples table over
// 1,000,000 records.
#include "device/Device.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/Firmware.h"
#include "ui/framework/TableWidget.h"
#include "ui/graphs/DataGraphModels.h"
#include "ui/graphs/HssSampleBuffer.h"
#include "ui/graphs/model/GraphSet.h"

#include <benchmark/benchmark.h>

#include <QPixmap>
#include <QStringList>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

namespace tarsus::bench::datagraph {

constexpr U64 kRecords = 2000;

// Scalars of several kinds: words, halves, bytes, floating, 8-byte, enum,
// member, elements and a bit-field; the first four are what a pass graphs.
const char* const kExpressions[] = {"g_tick",       "g_int",         "g_float",        "g_point.x",
                                    "g_short",      "g_uchar",       "g_double",       "g_llong",
                                    "g_ullong",     "g_color",       "g_array[3]",     "g_matrix[1][2]",
                                    "g_flags.level", "g_wave",       "g_wave_phase",   "g_it_even"};

// The demo program loaded once for the run.
bool LoadProgram()
{
  static const bool loaded = [] {
    const test::FirmwareVariant* variant = test::FindFirmware("demo_systick_O0_d5");
    if (!test::HaveFirmware() || !variant)
      return false;
    std::lock_guard<std::recursive_mutex> guard(CDevice::Instance()->DeviceLock());
    return ElfApi::Load(QString::fromStdString(variant->Elf())) == 0;
  }();
  return loaded;
}

// The models over the first n expressions and a buffer of `records`
// records of random bytes, 1 ms apart.
struct Graphed {
  explicit Graphed(int n, U64 records = kRecords)
  {
    QStringList texts;
    for (int i = 0; i < n; ++i)
      texts << kExpressions[i];
    setup.AddItems(texts);
    for (int row = 0; row < setup.GetItemCount(); ++row)
      graphs.AddGraph(setup.GetItemText(row), setup.GetItemType(row), QString());
    buffer.ResetLayout(setup.GetAddrRanges());
    const U32 rawSize = buffer.GetRecordSize() - CHSSBuffer::kRawStampSize;
    raw.resize(records * rawSize);
    std::mt19937 random(7);
    for (U8& byte : raw)
      byte = U8(random());
    for (U64 k = 0; k < records; ++k) {
      const U32 stamp = U32(1000 * k);
      std::memcpy(raw.data() + k * rawSize, &stamp, sizeof stamp);
    }
    Refill();
  }
  void Refill()
  {
    buffer.Reset();
    buffer.AddRawRecords(raw.data(), raw.size());
  }

  CGraphSet graphs;
  CHSSBuffer buffer;
  CDataGraphSetupDataModel setup{nullptr, &graphs, &buffer};
  std::vector<U8> raw;
};

// Arguments: expressions per record, 1 to read straight from the record
// where the item allows it, 0 to evaluate every value.
void BM_GetValue(benchmark::State& state)
{
  if (!LoadProgram()) {
    state.SkipWithError("no firmware");
    return;
  }
  Graphed graphed(int(state.range(0)));
  graphed.setup.SetDirectReads(state.range(1) != 0);
  const int items = graphed.setup.GetItemCount();
  U64 index = 0;
  U64 values = 0;
  double sum = 0;
  for (auto _ : state) {
    for (int row = 0; row < items; ++row)
      sum += graphed.setup.GetValue(row, index);
    values += U64(items);
    index = index + 1 == kRecords ? 0 : index + 1;
  }
  benchmark::DoNotOptimize(sum);
  int direct = 0;
  for (int row = 0; row < items; ++row)
    direct += graphed.setup.IsItemDirect(row) ? 1 : 0;
  state.counters["ns_per_value"] = benchmark::Counter(double(values), benchmark::Counter::kIsRate |
                                                                          benchmark::Counter::kInvert);
  state.counters["direct_items"] = double(direct);
}
BENCHMARK(BM_GetValue)
    ->ArgsProduct({{1, 4, 16}, {1, 0}})
    ->ArgNames({"expressions", "direct"})
    ->Unit(benchmark::kNanosecond);

// Timed by hand around the pass alone: refilling the buffer and clearing
// the graphs are not the pass's work.
void BM_ProcessSamples(benchmark::State& state)
{
  if (!LoadProgram()) {
    state.SkipWithError("no firmware");
    return;
  }
  Graphed graphed(4);
  graphed.setup.SetDirectReads(state.range(0) != 0);
  double seconds = 0;
  U64 passes = 0;
  int added = 0;
  for (auto _ : state) {
    graphed.graphs.ClearData();
    graphed.setup.ResetData();
    graphed.Refill();
    const auto start = std::chrono::steady_clock::now();
    added = graphed.setup.ProcessSamples();
    const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(spent);
    seconds += spent;
    ++passes;
  }
  state.counters["ms_per_pass"] = seconds * 1e3 / double(passes);
  state.counters["samples_per_pass"] = double(added);
}
BENCHMARK(BM_ProcessSamples)->Arg(1)->Arg(0)->ArgName("direct")->UseManualTime()->Unit(benchmark::kMillisecond);

// One offscreen paint of the samples table (1280 x 720) at the top, the
// middle and the end of 1,000,000 records of one expression (the 16 MB ring
// holds fewer records of more).
void BM_SamplesTablePaint(benchmark::State& state)
{
  if (!LoadProgram()) {
    state.SkipWithError("no firmware");
    return;
  }
  constexpr U64 kTableRecords = 1000000;
  Graphed graphed(1, kTableRecords);
  CDataGraphSamplesDataModel samples(nullptr, &graphed.setup, &graphed.buffer);
  // Painted by grab() alone, as a shown table on the offscreen platform
  // complains at every paint that moves its size hints.
  CTableWidget table;
  table.SetModel(&samples);
  table.resize(1280, 720);
  table.grab();
  table.SetScrollPosition(state.range(0) * (I64(kTableRecords) - 1) / 2);
  for (auto _ : state) {
    const QPixmap shot = table.grab();
    benchmark::DoNotOptimize(shot.cacheKey());
  }
  state.counters["rows"] = double(table.GetRowCount());
  state.counters["visible_rows"] = double(table.GetVisibleRowCount());
  state.counters["columns"] = double(samples.columnCount());
}
BENCHMARK(BM_SamplesTablePaint)->DenseRange(0, 2)->ArgName("half")->Unit(benchmark::kMillisecond);

}  // namespace tarsus::bench::datagraph
