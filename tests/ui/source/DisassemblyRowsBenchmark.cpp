// The disassembly row table over the large generated firmware, a 40-row view
// with labels and source lines: from the lowest code address Page Down to
// the end of the code and Page Up back, each page with the extensions the
// work timer makes. Counters: the mean time of a page over the first and the
// last 200 pages (flat while the table grows), the slowest page, the rows,
// and peak memory (the analysis text cache only grows).
#include "core/PrefValues.h"
#include "device/CoreInstCache.h"
#include "device/CoreModule.h"
#include "device/FunctionAnalysis.h"
#include "symbols/store/ElfApi.h"
#include "symbols/store/SourceText.h"
#include "tests/support/CrossTools.h"
#include "ui/source/DisassemblyRows.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QHash>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <numeric>
#include <vector>

#ifndef TARSUS_LARGE_FIRMWARE
#error "TARSUS_LARGE_FIRMWARE must be defined by the build"
#endif

namespace {

constexpr int kBenchVisibleRows = 40;
constexpr size_t kBenchEdgePages = 200;

// Source files once, as the source window's documents serve them.
QString BenchSource(const QString& path, bool)
{
  static QHash<QString, QString> texts;
  auto it = texts.find(path);
  if (it == texts.end()) {
    QFile file(path);
    it = texts.insert(path, file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString());
  }
  return *it;
}

bool BenchPref(int id, I64* value)
{
  *value = id == PREF_SHOW_ASM_LABELS || id == PREF_SHOW_ASM_SOURCE || id == PREF_SHOW_ENCODINGS_ASM;
  return id == PREF_SHOW_ASM_LABELS || id == PREF_SHOW_ASM_SOURCE || id == PREF_SHOW_ENCODINGS_ASM;
}

double BenchPeakMemoryMb()
{
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

double BenchMeanMs(std::vector<double>::const_iterator from, std::vector<double>::const_iterator to)
{
  return from == to ? 0.0 : std::accumulate(from, to, 0.0) / static_cast<double>(to - from);
}

// One page key with the extensions that follow it; its time in ms.
double BenchPage(CDisassemblyRows& rows, DisasmNavKey key)
{
  const auto start = std::chrono::steady_clock::now();
  rows.MoveSelection(key, 0);
  while (rows.ExtendForView()) {
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_DisasmRowsPagingLargeFirmware(benchmark::State& state)
{
  CORE_PLUGIN_CONFIG config{};
  config.coreId = 0x0E000004;
  std::strncpy(config.path, TARSUS_CORE_PLUGIN_PATH, sizeof config.path - 1);
  if (Core::Init(&config) != 0 || ElfApi::Load(TARSUS_LARGE_FIRMWARE) != 0) {
    state.SkipWithError("cannot load the large firmware");
    return;
  }
  Core::AnalyzeProgram();
  SetPrefValueReader(BenchPref);
  SetSourcePlainTextSource(BenchSource);
  U64 textStart = ~U64(0), textEnd = 0;
  for (const tarsus::test::RefSection& s : tarsus::test::ReadelfSections(TARSUS_LARGE_FIRMWARE))
    if (s.flags.find('X') != std::string::npos && s.size > 0) {
      textStart = std::min(textStart, s.addr);
      textEnd = std::max(textEnd, s.addr + s.size);
    }

  std::vector<double> down, up;
  int rowCount = 0;
  for (auto _ : state) {
    ClearDisassemblyCache();
    CDisassemblyRows rows;
    rows.SetVisibleRowCount(kBenchVisibleRows);
    rows.ScrollToAddr(textStart);
    while (rows.ExtendForView()) {
    }
    down.clear();
    up.clear();
    auto bottom = [&rows] { return rows.GetRowAddr(rows.TopRow + kBenchVisibleRows - 1); };
    while (bottom() >= 0 && static_cast<U64>(bottom()) < textEnd)
      down.push_back(BenchPage(rows, DisasmNavKey::PageDown));
    while (rows.TopRow > 0)
      up.push_back(BenchPage(rows, DisasmNavKey::PageUp));
    rowCount = rows.RowCount();
  }
  const size_t edge = std::min(kBenchEdgePages, down.size());
  state.counters["pages"] = static_cast<double>(down.size());
  state.counters["rows"] = rowCount;
  state.counters["down_total_s"] = std::accumulate(down.begin(), down.end(), 0.0) / 1000.0;
  state.counters["up_total_s"] = std::accumulate(up.begin(), up.end(), 0.0) / 1000.0;
  state.counters["page_start_ms"] = BenchMeanMs(down.begin(), down.begin() + edge);
  state.counters["page_end_ms"] = BenchMeanMs(down.end() - edge, down.end());
  state.counters["page_max_ms"] = down.empty() ? 0.0 : *std::max_element(down.begin(), down.end());
  state.counters["peak_MB"] = BenchPeakMemoryMb();
  SetSourcePlainTextSource(nullptr);
  SetPrefValueReader(nullptr);
  ElfApi::Close();
  Core::Deinit();
}
BENCHMARK(BM_DisasmRowsPagingLargeFirmware)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
