// The code profile model on the large generated firmware with counters on
// every instruction slot of its code: a lazy rebuild as the window makes it,
// a complete sorted rebuild as the export makes it, the statistics
// recomputed as the window does every 200 ms while counts change, an
// exclusion that must build every function ("*x*"), and one filter command
// carrying 10,000 instruction addresses. Then the window in a shown host,
// sorted by load descending: one statistics read of its profiled ranges as
// the probe answers it, through the refresh to a repainted view (and how
// many rows the re-sort left out of order); Coverage.ExcludeNOPs; the
// report and the three CSV variants through its export dialog.
#include "core/NumberText.h"
#include "device/CodeProfile.h"
#include "device/CoreCodeItems.h"
#include "device/CoreInstCache.h"
#include "device/CorePluginHost.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/ResidentMemory.h"
#include "ui/framework/TableModel.h"
#include "ui/framework/TreeView.h"
#include "ui/trace/CodeProfileDataModel.h"
#include "ui/trace/CodeProfileExportDataModel.h"
#include "ui/trace/CodeProfileExportDialog.h"
#include "ui/trace/CodeProfileWindow.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace tarsus::bench::codeprofile {

constexpr U32 kCortexM4 = 0x0E000004;
constexpr U32 kFillChunk = 1 << 20;
constexpr int kAddressFilters = 10000;

using tarsus::test::ResidentMb;

// The program loaded once, its instructions counted: fetches 1 to 7, every
// third one not executed once.
bool Prepare(benchmark::State& state)
{
  static int loaded = -1;
  if (loaded < 0) {
    SetCorePluginDialogAllowed(false);
    loaded = LoadCorePluginForCore(kCortexM4) >= 0 && ElfApi::Load(QStringLiteral(TARSUS_LARGE_FIRMWARE)) == 0;
    if (loaded) {
      Core::AnalyzeProgram();
      CodeProfile_Init();
      const CAddrRange code = ElfApi::GetProgramAddrRange();
      const U32 slotCount = code.size / 2;
      std::vector<U64> fetched(kFillChunk);
      std::vector<U64> notExecuted(kFillChunk);
      U64 total = 0;
      for (U32 at = 0; at < slotCount; at += kFillChunk) {
        const U32 n = std::min(kFillChunk, slotCount - at);
        for (U32 i = 0; i < n; ++i) {
          const bool inst = Core::IsInstAddr(code.start + (at + i) * 2);
          fetched[i] = inst ? (at + i) % 7 + 1 : 0;
          notExecuted[i] = inst && (at + i) % 3 == 0 ? 1 : 0;
          total += fetched[i];
        }
        CodeProfile_SetCounts(code.start + at * 2, n, total, 0, fetched.data(), notExecuted.data());
      }
    }
  }
  if (!loaded)
    state.SkipWithError("the large firmware or the core plug-in is missing: build large_firmware and CorePluginARM");
  return loaded;
}

U32 CountItems(const CodeProfileItem& item)
{
  U32 n = 1;
  for (const auto& child : item.children)
    n += CountItems(*child);
  return n;
}

double MsSince(std::chrono::steady_clock::time_point since)
{
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

void BM_LazyRebuild(benchmark::State& state)
{
  if (!Prepare(state))
    return;
  QWidget owner;
  CCodeProfileDataModel model(&owner);
  for (auto _ : state)
    model.Rebuild(true, false);
  state.counters["items"] = CountItems(model.GetRoot());
  state.counters["top_level"] = model.GetRoot().ChildCount();
}

void BM_CompleteSortedRebuild(benchmark::State& state)
{
  if (!Prepare(state))
    return;
  CCodeProfileDataModel model;
  const double before = ResidentMb();
  for (auto _ : state)
    model.Rebuild(false, true);
  state.counters["items"] = CountItems(model.GetRoot());
  state.counters["resident_MB_added"] = ResidentMb() - before;
}

void BM_RecomputeStatistics(benchmark::State& state, bool complete)
{
  if (!Prepare(state))
    return;
  QWidget owner;
  CCodeProfileDataModel model(&owner);
  model.Rebuild(!complete, false);
  for (auto _ : state)
    model.RecomputeStatistics();
  state.counters["items"] = CountItems(model.GetRoot());
}

void BM_ExcludeEverythingWithX(benchmark::State& state)
{
  if (!Prepare(state))
    return;
  QWidget owner;
  CCodeProfileDataModel model(&owner);
  double ms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    model.RemoveAllFilters();
    model.Rebuild(true, false);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    model.AddFilters({QStringLiteral("*x*")}, false, CP_STAT_LOAD);
    ms = MsSince(start);
  }
  state.counters["items_built"] = CountItems(model.GetRoot());
  state.counters["excluded"] = model.GetLoadFilters().excluded.size();
  state.counters["last_ms"] = ms;
}

void BM_ExcludeAddresses(benchmark::State& state)
{
  if (!Prepare(state))
    return;
  QWidget owner;
  CCodeProfileDataModel model(&owner);
  // Every function's first instruction, until there are enough.
  QStringList patterns;
  for (ELF_SYM_HANDLE f : ElfApi::GetFunctions()) {
    const CAddrRange r = ElfApi::GetSymAddrRange(f);
    if (r.size > 0 && r.start != 0 && r.start != 0xFFFFFFFF)
      patterns << FormatHex(r.start, 8, true, false);
    if (patterns.size() == kAddressFilters)
      break;
  }
  for (auto _ : state) {
    state.PauseTiming();
    model.RemoveAllFilters();
    model.Rebuild(true, false);
    state.ResumeTiming();
    model.AddFilters(patterns, false, CP_STAT_COVERAGE);
  }
  state.counters["patterns"] = patterns.size();
  state.counters["excluded"] = model.GetCoverageFilters().excluded.size();
}

BENCHMARK(BM_LazyRebuild)->Name("CodeProfile/Rebuild/lazy")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CompleteSortedRebuild)
  ->Name("CodeProfile/Rebuild/complete,sorted")
  ->Unit(benchmark::kMillisecond)
  ->Iterations(2);
BENCHMARK_CAPTURE(BM_RecomputeStatistics, lazy, false)
  ->Name("CodeProfile/RecomputeStatistics/lazy tree")
  ->Unit(benchmark::kMillisecond)
  ->Iterations(5);
BENCHMARK_CAPTURE(BM_RecomputeStatistics, complete, true)
  ->Name("CodeProfile/RecomputeStatistics/complete tree")
  ->Unit(benchmark::kMillisecond)
  ->Iterations(3);
BENCHMARK(BM_ExcludeEverythingWithX)
  ->Name("CodeProfile/Profile.Exclude *x*")
  ->Unit(benchmark::kMillisecond)
  ->Iterations(1);
BENCHMARK(BM_ExcludeAddresses)
  ->Name("CodeProfile/Coverage.Exclude 10000 addresses")
  ->Unit(benchmark::kMillisecond)
  ->Iterations(1);

// ---- The window ----

// Adjacent rows of the view that a descending sort by load leaves in the
// wrong order; rows kept first or last by the sort are skipped.
int MisorderedRows(const CCodeProfileWindow& window)
{
  const QAbstractItemModel* shown = window.GetView()->model();
  int misordered = 0;
  double previous = std::numeric_limits<double>::infinity();
  for (int row = 0; row < shown->rowCount(); ++row) {
    const QModelIndex cell = shown->index(row, CP_COL_LOAD);
    if (!cell.data(ITEM_ROLE_SORT_FIRST).toBool() || cell.data(ITEM_ROLE_SORT_LAST).toBool())
      continue;
    const double load = cell.data(ITEM_ROLE_VALUE).toDouble();
    if (load > previous)
      ++misordered;
    previous = load;
  }
  return misordered;
}

// The window shown in a host, sorted by load descending, and the probe's
// side of its statistics reads: the request's ranges and the counters the
// probe answers with, which grow from one read to the next. Kept to the
// process's end. The window's construction empties the code profile store;
// the first read fills its profiled ranges again.
class WindowSession {
public:
  static WindowSession& Get()
  {
    static WindowSession* session = new WindowSession;
    return *session;
  }

  CCodeProfileWindow* Window() const { return m_window; }
  U32 RangeCount() const { return U32(m_pairs.size() / 2); }
  size_t EntryCount() const { return m_addrs.size(); }
  U64 TotalFetched() const { return m_totalFetched; }
  double ArraysMb() const { return double(m_addrs.size()) * 2 * sizeof(U64) / (1024.0 * 1024.0); }

  bool Prepare(benchmark::State& state)
  {
    if (!codeprofile::Prepare(state))
      return false;
    if (!m_host) {
      CCodeProfileWindow::SetInUseQuery([] { return true; });
      m_host = new QMainWindow;
      m_host->resize(1000, 700);
      m_window = CCodeProfileWindow::Instance(m_host);
      m_host->setCentralWidget(m_window);
      m_host->show();
      if (!QTest::qWaitForWindowExposed(m_host)) {
        state.SkipWithError("the host window is not exposed");
        return false;
      }
      m_window->Init();
      m_window->SortItems(CP_COL_LOAD, 0);
      MakeReadRequest();
      GrowCounts();
      Deliver();
      m_window->OnUpdateTimerTimeout();
    }
    if (!m_window->IsVisible() || m_window->GetSortColumn() != CP_COL_LOAD ||
        m_window->GetSortOrder() != Qt::DescendingOrder) {
      state.SkipWithError("the code profile window is not shown sorted by load, descending");
      return false;
    }
    return true;
  }

  // The next read's counters: every instruction fetched 1 to 7 times more,
  // every third not executed once more, and 8 fetches more in a quarter of
  // the 8 KB blocks (another quarter each read), so that the loads change
  // their order.
  void GrowCounts()
  {
    ++m_reads;
    for (size_t i = 0; i < m_addrs.size(); ++i) {
      if (!m_inst[i])
        continue;
      const U32 a = m_addrs[i];
      const U64 more = (a / 2) % 7 + 1 + (((a >> 13) & 3) == (m_reads & 3) ? 8 : 0);
      m_fetched[i] += more;
      m_totalFetched += more;
      if ((a / 2) % 3 == 0) {
        ++m_notExecuted[i];
        ++m_totalNotExecuted;
      }
    }
  }

  // The completion of the read, as the device thread delivers it.
  void Deliver()
  {
    m_window->OnDeviceReadInstStatsDone(RangeCount(), m_pairs.data(), U32(m_addrs.size()), m_totalFetched,
                                        m_totalNotExecuted, m_fetched.data(), m_notExecuted.data());
  }

private:
  // The ranges as the window asks for them (start and end pairs) and, per
  // range, (end - start) / 2 entries of consecutive halfword addresses.
  void MakeReadRequest()
  {
    for (const CAddrRange& r : m_window->GetProfileRanges()) {
      const U32 end = U32(std::min<U64>(r.GetEnd(), 0xFFFFFFFFull));
      m_pairs.push_back(r.start);
      m_pairs.push_back(end);
      for (U32 a = r.start; end >= 2 && a <= end - 2; a += 2) {
        m_addrs.push_back(a);
        m_inst.push_back(Core::IsInstAddr(a) ? 1 : 0);
      }
    }
    m_fetched.assign(m_addrs.size(), 0);
    m_notExecuted.assign(m_addrs.size(), 0);
  }

  QMainWindow* m_host = nullptr;
  CCodeProfileWindow* m_window = nullptr;
  std::vector<U32> m_pairs;
  std::vector<U32> m_addrs;
  std::vector<U8> m_inst;
  std::vector<U64> m_fetched;
  std::vector<U64> m_notExecuted;
  U64 m_totalFetched = 0;
  U64 m_totalNotExecuted = 0;
  U32 m_reads = 0;
};

// The window back to no filters and a fresh lazy tree, still sorted.
void ResetWindow(CCodeProfileWindow* window)
{
  window->RemoveAllFilters();
  window->Init();
}

// One statistics completion, the refresh (statistics and re-sort) and a
// repaint of the view; the counters grow between the iterations.
void BM_StatisticsReadToSortedView(benchmark::State& state)
{
  WindowSession& session = WindowSession::Get();
  if (!session.Prepare(state))
    return;
  CCodeProfileWindow* window = session.Window();
  ResetWindow(window);
  QWidget* viewport = window->GetView()->viewport();
  double completionMs = 0;
  double refreshMs = 0;
  double repaintMs = 0;
  int misordered = 0;
  for (auto _ : state) {
    state.PauseTiming();
    session.GrowCounts();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    session.Deliver();
    const auto delivered = std::chrono::steady_clock::now();
    window->OnUpdateTimerTimeout();
    const auto refreshed = std::chrono::steady_clock::now();
    viewport->repaint();
    repaintMs += MsSince(refreshed);
    refreshMs += std::chrono::duration<double, std::milli>(refreshed - delivered).count();
    completionMs += std::chrono::duration<double, std::milli>(delivered - start).count();
    state.PauseTiming();
    misordered += MisorderedRows(*window);
    state.ResumeTiming();
  }
  const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  const CodeProfileItem& root = window->GetModel()->GetRoot();
  state.counters["ranges"] = session.RangeCount();
  state.counters["entries"] = double(session.EntryCount());
  state.counters["arrays_MB"] = session.ArraysMb();
  state.counters["items"] = CountItems(root);
  state.counters["rows"] = window->GetView()->model()->rowCount();
  state.counters["completion_ms"] = completionMs / n;
  state.counters["refresh_ms"] = refreshMs / n;
  state.counters["repaint_ms"] = repaintMs / n;
  state.counters["misordered_rows"] = misordered / n;
  // The shown statistics are those of the last read.
  state.counters["refreshed"] = root.stats[CP_UNFILTERED].fetchCount == session.TotalFetched() ? 1 : 0;
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
  int paints = 0;

protected:
  bool eventFilter(QObject*, QEvent* event) override
  {
    if (event->type() == QEvent::Paint)
      ++paints;
    return false;
  }
};

// The same coverage filters on a lazy model without a view, for comparison:
// the filter walk lets the event loop run after every record.
double ModelOnlyExclusionMs(const QList<U32>& addresses)
{
  QStringList patterns;
  for (U32 address : addresses)
    patterns << FormatHex(address, 0, true, false);
  QWidget owner;
  CCodeProfileDataModel model(&owner);
  model.Rebuild(true, false);
  const auto start = std::chrono::steady_clock::now();
  model.AddFilters(patterns, false, CP_STAT_COVERAGE);
  model.RecomputeStatistics();
  return MsSince(start);
}

// Coverage.ExcludeNOPs through the window: every NOP of the profiled ranges
// a coverage filter, the statistics recomputed, the view re-sorted; the
// view's paints meanwhile.
void BM_ExcludeNops(benchmark::State& state)
{
  WindowSession& session = WindowSession::Get();
  if (!session.Prepare(state))
    return;
  CCodeProfileWindow* window = session.Window();
  const auto start = std::chrono::steady_clock::now();
  const QList<U32> nops = window->FindNopAddresses();
  const double findMs = MsSince(start);
  PaintCounter counter;
  window->GetView()->viewport()->installEventFilter(&counter);
  for (auto _ : state) {
    state.PauseTiming();
    ResetWindow(window);
    counter.paints = 0;
    state.ResumeTiming();
    window->OnActionCoverageExcludeNOPsTriggered();
  }
  window->GetView()->viewport()->removeEventFilter(&counter);
  state.counters["nops"] = nops.size();
  state.counters["find_nops_ms"] = findMs;
  state.counters["paints"] = counter.paints;
  state.counters["model_only_ms"] = ModelOnlyExclusionMs(nops);
  state.counters["excluded"] = window->GetModel()->GetCoverageFilters().excluded.size();
  state.counters["filter_commands"] = window->GetFilterCommands().size();
  state.counters["items"] = CountItems(window->GetModel()->GetRoot());
  state.counters["misordered_rows"] = MisorderedRows(*window);
  ResetWindow(window);
}

U64 CountLines(const QString& path)
{
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return 0;
  return U64(file.readAll().count('\n'));
}

// The report (variant -1) or a CSV variant through the window's export
// dialog, with the window's filters copied first as its commands do.
void BM_Export(benchmark::State& state, int variant)
{
  WindowSession& session = WindowSession::Get();
  if (!session.Prepare(state))
    return;
  CCodeProfileWindow* window = session.Window();
  ResetWindow(window);
  QTemporaryDir dir;
  if (!dir.isValid()) {
    state.SkipWithError("no temporary directory");
    return;
  }
  const QString path = dir.filePath(variant < 0 ? QStringLiteral("profile.txt") : QStringLiteral("profile.csv"));
  CCodeProfileExportDialog* dialog = window->GetExportDialog();
  const double before = ResidentMb();
  int result = 0;
  for (auto _ : state) {
    dialog->GetExportModel()->SetFilters(window->GetModel()->GetLoadFilters(),
                                         window->GetModel()->GetCoverageFilters());
    result = variant < 0 ? dialog->ExportText(path) : dialog->ExportCSV(path, variant);
  }
  if (result < 0) {
    state.SkipWithError("the export failed");
    return;
  }
  const double bytes = double(QFileInfo(path).size());
  state.counters["file_bytes"] = bytes;
  state.counters["file_MB"] = bytes / (1024.0 * 1024.0);
  state.counters["lines"] = double(CountLines(path));
  state.counters["items"] = CountItems(dialog->GetExportModel()->GetRoot());
  state.counters["scope"] = dialog->GetExportScope();
  state.counters["resident_MB_added"] = ResidentMb() - before;
}

BENCHMARK(BM_StatisticsReadToSortedView)
  ->Name("CodeProfile/Window/statistics read to sorted view")
  ->Unit(benchmark::kMillisecond)
  ->Iterations(5);
BENCHMARK(BM_ExcludeNops)
  ->Name("CodeProfile/Window/Coverage.ExcludeNOPs")
  ->Unit(benchmark::kMillisecond)
  ->Iterations(1);

struct ExportCase {
  const char* name;
  int variant;
};

const ExportCase kExportCases[] = {
  {"CodeProfile/Window/Export report", -1},
  {"CodeProfile/Window/Export CSV functions", CSV_FUNCS},
  {"CodeProfile/Window/Export CSV lines", CSV_LINES},
  {"CodeProfile/Window/Export CSV instructions", CSV_INSTS},
};

const bool kExportCasesRegistered = [] {
  for (const ExportCase& c : kExportCases)
    benchmark::RegisterBenchmark(c.name, BM_Export, c.variant)->Unit(benchmark::kMillisecond)->Iterations(1);
  return true;
}();

}  // namespace tarsus::bench::codeprofile
