// The text search over a generated tree of 2,000 files of 250 lines each,
// every visit reading the file from the disk: Find All, and a find next that
// finds nothing and so visits every file; and the find-symbol pop-up's filter
// per keystroke over the large generated firmware's functions.
#include "symbols/store/ElfApi.h"
#include "ui/dialogs/FindSymbolWidget.h"
#include "ui/dialogs/TextSearch.h"

#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <vector>

#ifndef TARSUS_LARGE_FIRMWARE
#error "TARSUS_LARGE_FIRMWARE must be defined by the build"
#endif

namespace tarsus::test::findbench {

constexpr int kFiles = 2000;
constexpr int kLines = 250;

// Every tenth line holds the word "needle" once.
struct GeneratedTree {
  GeneratedTree()
  {
    for (int f = 0; f < kFiles; ++f) {
      QByteArray text;
      for (int l = 0; l < kLines; ++l) {
        text += "\tint value_" + QByteArray::number(l) + " = compute(" + QByteArray::number(f) + ", " +
                QByteArray::number(l) + ");";
        text += l % 10 == 0 ? " /* needle */\n" : " /* plain */\n";
      }
      const QString path = QDir(dir.path()).filePath(QString("file%1.c").arg(f));
      QFile file(path);
      file.open(QIODevice::WriteOnly);
      file.write(text);
      paths << path;
    }
  }
  // The directory is removed from the disk together with this object, so the tree has to outlive
  // the searches over its paths.
  QTemporaryDir dir;
  QStringList paths;
};

// Takes a copy, so the caller's samples keep their order. With an even number of samples the upper
// of the two middle ones is returned, and with none 0.
double Median(std::vector<double> v)
{
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

double MsSince(std::chrono::steady_clock::time_point start)
{
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_FindAllGeneratedTree(benchmark::State& state)
{
  GeneratedTree tree;
  // The source of document lines is static and may have been set elsewhere; clearing it makes each
  // visit read the file.
  CTextSearch::SetDocumentLinesSource(nullptr);
  CTextSearch search;
  search.FindWhat = "needle";
  search.SetProjectFiles(tree.paths);
  search.LookIn = CTextSearch::kCurrentProject;
  std::vector<double> times;
  int count = 0;
  for (auto _ : state) {
    // The benchmark runs a single iteration with three searches inside, so its own time covers all
    // three; the counter gives the median of one search.
    for (int i = 0; i < 3; ++i) {
      const auto start = std::chrono::steady_clock::now();
      count = CTextSearch::FindAllInDocuments(search.BuildRegExp(), search.GetDocumentList(), false,
                                              [](const FindResult& r) { benchmark::DoNotOptimize(r.Pos); });
      times.push_back(MsSince(start));
    }
  }
  state.counters["find_all_median_ms"] = Median(times);
  state.counters["matches"] = count;
}
BENCHMARK(BM_FindAllGeneratedTree)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FindNextMissGeneratedTree(benchmark::State& state)
{
  GeneratedTree tree;
  CTextSearch::SetDocumentLinesSource(nullptr);
  CTextSearch search;
  search.FindWhat = "haystack";
  search.SetProjectFiles(tree.paths);
  search.LookIn = CTextSearch::kCurrentProject;
  std::vector<double> times;
  long long reads = 0;
  for (auto _ : state) {
    for (int i = 0; i < 3; ++i) {
      // The read count is a running total, so the difference gives the reads of one search.
      const long long before = CTextSearch::GetDocumentReadCount();
      const auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(search.FindFrom(tree.paths.first(), QPoint(0, 0)));
      times.push_back(MsSince(start));
      reads = CTextSearch::GetDocumentReadCount() - before;
    }
  }
  state.counters["find_next_miss_median_ms"] = Median(times);
  state.counters["documents_read"] = double(reads);
}
BENCHMARK(BM_FindNextMissGeneratedTree)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FindSymbolFilterPerKeystroke(benchmark::State& state)
{
  // The widget lists the loaded program's functions, so loading comes first and a failure ends the
  // benchmark before the widget exists.
  if (ElfApi::Load(TARSUS_LARGE_FIRMWARE) != 0) {
    state.SkipWithError("cannot load the large firmware");
    return;
  }
  auto* widget = new CFindSymbolWidget(nullptr, 0);
  // A name's letters typed one by one: each keystroke filters and sorts anew.
  const QString typed = widget->GetComboBox()->itemText(widget->GetComboBox()->count() / 2).left(8);
  std::vector<double> times;
  int rows = 0;
  for (auto _ : state) {
    for (int round = 0; round < 5; ++round) {
      for (int n = 1; n <= typed.size(); ++n) {
        const auto start = std::chrono::steady_clock::now();
        // Only the prefix change is timed. From the second round on, the first letter also
        // replaces the full prefix left by the round before.
        widget->GetCompleter()->setCompletionPrefix(typed.left(n));
        times.push_back(MsSince(start));
        rows = widget->GetCompletionModel()->rowCount();
      }
    }
  }
  state.counters["functions"] = widget->GetComboBox()->count();
  state.counters["keystroke_median_ms"] = Median(times);
  state.counters["keystroke_max_ms"] = times.empty() ? 0.0 : *std::max_element(times.begin(), times.end());
  state.counters["rows_last"] = rows;
  // The widget goes before the program is closed.
  delete widget;
  ElfApi::Close();
}
BENCHMARK(BM_FindSymbolFilterPerKeystroke)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace tarsus::test::findbench
