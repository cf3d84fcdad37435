// The instruction trace window offscreen over synthetic trace stores of 10^6
// and 10^7 addresses of six demo functions, taken in turn in blocks of 5 or
// of 50 rows, so that function look-ups, disassembly and source lines are the
// firmware's own. Per store: every row built by the work ticks called
// directly (the longest tick, the block list's bytes and the resident memory
// it added) and by the window's own timer with its paints; the export's
// block builder; a paint at the newest, middle and oldest rows; Home and End
// each with their paint. On the 10^7 stores: a CSV export of 1,200,000 rows.
#include "core/PrefValues.h"
#include "core/TraceStore.h"
#include "device/Device.h"
#include "tests/support/CoreProgram.h"
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/ResidentMemory.h"
#include "tests/support/TestPrefs.h"
#include "ui/trace/InstTraceCsv.h"
#include "ui/trace/InstrTraceBlocks.h"
#include "ui/trace/InstrTraceWindow.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMainWindow>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <numeric>
#include <string>
#include <vector>

namespace tarsus::bench::itrace {

constexpr U64 kCpuHz = 100000000;
constexpr U64 kCsvRows = 1200000;
constexpr size_t kFillChunk = 1 << 20;
constexpr double kTimerBuildLimitMs = 600000;
// Real demo functions, one after the other: a block never joins its neighbour.
const char* const kFunctionNames[] = {"ct_c", "ct_b", "apply_ops", "fib", "compute_results", "cxx_demo"};

struct StoreShape {
  U64 addresses = 0;  // store entries; the PC row makes the view one row longer
  int blockRows = 0;
  U64 Rows() const { return addresses + 1; }
  U64 Blocks() const { return (Rows() + U64(blockRows) - 1) / U64(blockRows); }
  bool operator==(const StoreShape& o) const { return addresses == o.addresses && blockRows == o.blockRows; }
};

double MsSince(std::chrono::steady_clock::time_point since)
{
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

using tarsus::test::ResidentMb;

double BlockListMb(const CFuncBlockList& blocks)
{
  return double(blocks.MemoryBytes()) / (1024.0 * 1024.0);
}

// The instruction addresses of each function by objdump, in kFunctionNames' order.
struct DemoFunctions {
  std::vector<std::vector<U32>> code;
  std::string error;
};

const DemoFunctions& Functions()
{
  static const DemoFunctions functions = [] {
    DemoFunctions f;
    const tarsus::test::FirmwareVariant* v = tarsus::test::FindFirmware("demo_mps2_soft_O0_d5");
    if (!v || !tarsus::test::LoadProgramForCore(v->Elf())) {
      f.error = "the demo firmware cannot be loaded with the core plug-in";
      return f;
    }
    std::map<std::string, std::pair<uint64_t, uint64_t>> ranges;
    for (const tarsus::test::NmSymbol& s : tarsus::test::Nm(v->Elf()))
      ranges[s.name] = {s.addr & ~1ull, (s.addr & ~1ull) + s.size};
    const std::vector<tarsus::test::RefInstruction> instructions = tarsus::test::ObjdumpDisassembly(v->Elf());
    for (const char* name : kFunctionNames) {
      const auto range = ranges.find(name);
      std::vector<U32> addrs;
      for (const tarsus::test::RefInstruction& i : instructions) {
        if (range != ranges.end() && !i.data && i.addr >= range->second.first && i.addr < range->second.second)
          addrs.push_back(U32(i.addr));
      }
      if (addrs.empty()) {
        f.error = std::string("no instructions of ") + name + " in the demo firmware";
        return f;
      }
      f.code.push_back(addrs);
    }
    return f;
  }();
  return functions;
}

// View row v (0: the halted PC): block v / blockRows of the functions in
// turn, its rows through the function's instructions.
U32 AddressOfRow(const StoreShape& shape, U64 row)
{
  const std::vector<std::vector<U32>>& code = Functions().code;
  const std::vector<U32>& f = code[size_t(row / U64(shape.blockRows)) % code.size()];
  return f[size_t(row % U64(shape.blockRows)) % f.size()];
}

// Counts the canvas's paints while the window builds by its timer.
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

// The window in a shown host over the store of one shape, kept from one
// benchmark to the next while the shape stays; left to the process's end.
class Session {
public:
  static Session& Get()
  {
    static Session* session = new Session;
    return *session;
  }

  CInstrTraceWindow* Window() const { return m_window; }

  // The store filled for the shape and a window shown over it, a new one when
  // asked; false
  // with the state's error set.
  bool Prepare(benchmark::State& state, const StoreShape& shape, bool newWindow)
  {
    if (!Functions().error.empty()) {
      state.SkipWithError(Functions().error.c_str());
      return false;
    }
    if (!m_host) {
      m_host = new QMainWindow;
      m_host->resize(900, 700);
      m_host->show();
      if (!QTest::qWaitForWindowExposed(m_host)) {
        state.SkipWithError("the host window is not exposed");
        return false;
      }
    }
    if (!(m_filled == shape)) {
      delete m_window;
      m_window = nullptr;
      m_built = false;
      FillStore(shape);
      newWindow = true;
    }
    if (newWindow || !m_window) {
      delete m_window;
      m_window = CInstrTraceWindow::Instance(m_host);
      m_host->setCentralWidget(m_window);
      m_window->show();
      m_window->activateWindow();
      m_window->setFocus();
      QApplication::processEvents();
      m_built = false;
    }
    if (!m_window->IsVisible()) {
      state.SkipWithError("the trace window is not visible");
      return false;
    }
    return true;
  }

  // Prepare, then every row built by direct work ticks unless already built.
  bool PrepareBuilt(benchmark::State& state, const StoreShape& shape)
  {
    if (!Prepare(state, shape, false))
      return false;
    if (!m_built) {
      std::vector<double> ticks;
      m_window->Reset();
      if (!RunWorkTicks(shape, &ticks)) {
        state.SkipWithError("the work ticks stopped before every row was built");
        return false;
      }
    }
    return true;
  }

  // Calls the work tick until every stored address is a row; each tick's ms.
  bool RunWorkTicks(const StoreShape& shape, std::vector<double>* tickMs)
  {
    const CFuncBlockList& blocks = m_window->GetBlocks();
    while (blocks.RowCount() < shape.Rows()) {
      const U64 before = blocks.RowCount();
      const auto start = std::chrono::steady_clock::now();
      QMetaObject::invokeMethod(m_window, "OnWorkTimerTimeout", Qt::DirectConnection);
      tickMs->push_back(MsSince(start));
      if (blocks.RowCount() == before)
        break;
    }
    m_built = blocks.RowCount() == shape.Rows();
    return m_built;
  }

  void MarkBuilt(bool built) { m_built = built; }

private:
  Session()
  {
    m_prefs.Set(VAR_TRACE_SOURCE, 2);
    m_prefs.Set(PREF_TIMESTAMP_FORMAT, 0);
    m_prefs.Set(PREF_SHOW_HEX_BLOCKS, 0);
    m_prefs.Set(PREF_SHOW_ENCODINGS_ITRACE, 0);
    CDevice::Instance()->Caps[CDevice::TraceSourceCapIndex(2)] = 1;
  }

  void FillStore(const StoreShape& shape)
  {
    // The store holds exactly what the window may read: no read is due once built.
    m_prefs.Set(VAR_TRACE_MAX_INST_CNT, I64(shape.addresses));
    TraceStore_Init(shape.addresses, kCpuHz);
    std::vector<U32> chunk;
    for (U64 row = 1; row <= shape.addresses;) {
      chunk.resize(size_t(std::min<U64>(kFillChunk, shape.addresses + 1 - row)));
      for (size_t k = 0; k < chunk.size(); ++k)
        chunk[k] = AddressOfRow(shape, row + k);
      TraceStore_AppendInstructions(chunk.data(), chunk.size());
      row += chunk.size();
    }
    CDevice::Instance()->ExecState.PC = AddressOfRow(shape, 0);
    m_filled = shape;
  }

  TestPrefs m_prefs;
  QMainWindow* m_host = nullptr;
  CInstrTraceWindow* m_window = nullptr;
  StoreShape m_filled;
  bool m_built = false;
};

void SetShapeCounters(benchmark::State& state, const StoreShape& shape)
{
  state.counters["store"] = double(shape.addresses);
  state.counters["block_rows"] = shape.blockRows;
}

// Work ticks called in a loop on a new window: the build without timer or
// paints. The block list's bytes and the resident memory the build added.
void BM_BuildByWorkTicks(benchmark::State& state, StoreShape shape)
{
  Session& session = Session::Get();
  if (!session.Prepare(state, shape, true))
    return;
  // Showing the window may have let its timer build a first batch already.
  session.Window()->Reset();
  std::vector<double> ticks;
  double residentBefore = 0;
  double residentAfter = 0;
  for (auto _ : state) {
    ticks.clear();
    residentBefore = ResidentMb();
    if (!session.RunWorkTicks(shape, &ticks)) {
      state.SkipWithError("the work ticks stopped before every row was built");
      return;
    }
    residentAfter = ResidentMb();
  }
  const CFuncBlockList& blocks = session.Window()->GetBlocks();
  SetShapeCounters(state, shape);
  state.counters["rows"] = double(blocks.RowCount());
  state.counters["blocks"] = blocks.Count();
  state.counters["blocks_expected"] = double(shape.Blocks());
  state.counters["ticks"] = double(ticks.size());
  const auto slowest = std::max_element(ticks.begin(), ticks.end());
  state.counters["tick_max_ms"] = ticks.empty() ? 0.0 : *slowest;
  state.counters["tick_max_at"] = ticks.empty() ? -1.0 : double(slowest - ticks.begin());
  state.counters["tick_mean_ms"] =
    ticks.empty() ? 0.0 : std::accumulate(ticks.begin(), ticks.end(), 0.0) / double(ticks.size());
  std::vector<double> sorted = ticks;
  std::sort(sorted.begin(), sorted.end());
  state.counters["tick_median_ms"] = sorted.empty() ? 0.0 : sorted[sorted.size() / 2];
  state.counters["block_bytes"] = double(blocks.Count()) * sizeof(CFuncBlock);
  state.counters["blocks_MB"] = BlockListMb(blocks);
  state.counters["bytes_per_row"] = double(blocks.MemoryBytes()) / double(shape.Rows());
  state.counters["store_MB"] = double(shape.addresses) * sizeof(U32) / (1024.0 * 1024.0);
  state.counters["rss_growth_MB"] = residentAfter - residentBefore;
  // What a Reset (a new halt's trace) leaves allocated.
  session.Window()->Reset();
  session.MarkBuilt(false);
  state.counters["after_reset_MB"] = BlockListMb(session.Window()->GetBlocks());
}

// Init on a new window and the event loop until every row is built: the
// timer's 1 ms between ticks and the paints that follow each tick.
void BM_BuildByTimer(benchmark::State& state, StoreShape shape)
{
  Session& session = Session::Get();
  if (!session.Prepare(state, shape, true))
    return;
  CInstrTraceWindow* window = session.Window();
  window->Reset();
  PaintCounter counter;
  window->GetCanvas()->installEventFilter(&counter);
  // Wakes the loop below even if the window's timer stopped.
  QTimer watchdog;
  watchdog.start(50);
  bool built = false;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    window->Init();
    while (window->GetBlocks().RowCount() < shape.Rows() && MsSince(start) < kTimerBuildLimitMs)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    built = window->GetBlocks().RowCount() == shape.Rows();
  }
  window->GetCanvas()->removeEventFilter(&counter);
  session.MarkBuilt(built);
  if (!built) {
    state.SkipWithError("the window's timer stopped before every row was built");
    return;
  }
  SetShapeCounters(state, shape);
  state.counters["rows"] = double(window->GetBlocks().RowCount());
  state.counters["paints"] = counter.paints;
}

// The export's own builder over the whole store, as a plain list: its bytes
// and the resident memory it added.
void BM_BlockListFromStore(benchmark::State& state, StoreShape shape)
{
  Session& session = Session::Get();
  if (!session.Prepare(state, shape, false))
    return;
  double blocksMb = 0;
  double residentGrowth = 0;
  int count = 0;
  for (auto _ : state) {
    const double before = ResidentMb();
    CFuncAtAddrCache cache(LookUpInnermostFunction);
    const CFuncBlockList blocks = BuildFuncBlocksFromStore(AddressOfRow(shape, 0), shape.Rows(), std::ref(cache));
    residentGrowth = ResidentMb() - before;
    count = blocks.Count();
    blocksMb = BlockListMb(blocks);
  }
  SetShapeCounters(state, shape);
  state.counters["blocks"] = count;
  state.counters["blocks_MB"] = blocksMb;
  state.counters["rss_growth_MB"] = residentGrowth;
}

enum class BarAt { Newest, Middle, Oldest };

// Paints of the canvas (grabbed: offscreen it has no screen) with the bar at
// one place; the first paint there, which disassembles its rows, apart.
void BM_Paint(benchmark::State& state, StoreShape shape, BarAt at)
{
  Session& session = Session::Get();
  if (!session.PrepareBuilt(state, shape))
    return;
  CInstrTraceWindow* window = session.Window();
  window->UnselectAll();
  QScrollBar* bar = window->GetVertScrollBar();
  const int value = at == BarAt::Newest ? 0 : at == BarAt::Middle ? bar->maximum() / 2 : bar->maximum();
  bar->setValue(value);
  const auto first = std::chrono::steady_clock::now();
  window->GetCanvas()->grab();
  const double firstMs = MsSince(first);
  for (auto _ : state)
    window->GetCanvas()->grab();
  const QList<I64> painted = window->GetPaintedRows();
  SetShapeCounters(state, shape);
  state.counters["first_paint_ms"] = firstMs;
  state.counters["bar_value"] = bar->value();
  state.counters["bar_max"] = bar->maximum();
  state.counters["painted_rows"] = painted.size();
  state.counters["oldest_painted"] =
    painted.isEmpty() ? -1.0 : double(*std::max_element(painted.begin(), painted.end()));
  state.counters["annotations"] = window->GetAnnotations().size();
}

void SendKey(CInstrTraceWindow* window, int key)
{
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(window, &press);
  window->GetCanvas()->grab();
}

// The key and its paint, each time from the other end (the other key, untimed).
void BM_Key(benchmark::State& state, StoreShape shape, int key)
{
  Session& session = Session::Get();
  if (!session.PrepareBuilt(state, shape))
    return;
  CInstrTraceWindow* window = session.Window();
  const int other = key == Qt::Key_Home ? Qt::Key_End : Qt::Key_Home;
  for (auto _ : state) {
    SendKey(window, other);
    const auto start = std::chrono::steady_clock::now();
    SendKey(window, key);
    state.SetIterationTime(MsSince(start) / 1000.0);
  }
  SetShapeCounters(state, shape);
  state.counters["selected_index"] = double(window->GetBlocks().ViewIndexOf(window->GetSelection()));
  state.counters["bar_value"] = window->GetVertScrollBar()->value();
  state.counters["bar_max"] = window->GetVertScrollBar()->maximum();
}

// The newest 1,200,000 rows as the window's Export builds and writes them.
void BM_CsvExport(benchmark::State& state, StoreShape shape)
{
  Session& session = Session::Get();
  if (!session.Prepare(state, shape, false))
    return;
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("trace.csv"));
  double blocksMs = 0;
  I64 written = 0;
  int blocks = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    CFuncAtAddrCache cache(LookUpInnermostFunction);
    const CFuncBlockList list = BuildFuncBlocksFromStore(AddressOfRow(shape, 0), kCsvRows, std::ref(cache));
    blocksMs = MsSince(start);
    blocks = list.Count();
    written = WriteInstTraceCsv(path, list, kCsvRows);
  }
  if (written != I64(kCsvRows)) {
    state.SkipWithError("the export wrote fewer lines than asked");
    return;
  }
  SetShapeCounters(state, shape);
  state.counters["lines"] = double(written);
  state.counters["blocks"] = blocks;
  state.counters["build_blocks_ms"] = blocksMs;
  state.counters["file_MB"] = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
}

std::string Name(const char* what, const StoreShape& shape)
{
  return std::string("InstrTrace/") + what + "/store:" + std::to_string(shape.addresses) +
         "/block:" + std::to_string(shape.blockRows);
}

// Registered store by store, so that each store is filled and built once.
bool RegisterAll()
{
  const StoreShape shapes[] = {{1000000, 5}, {1000000, 50}, {10000000, 5}, {10000000, 50}};
  for (const StoreShape& s : shapes) {
    benchmark::RegisterBenchmark(Name("BuildByWorkTicks", s).c_str(), BM_BuildByWorkTicks, s)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(Name("BuildByTimer", s).c_str(), BM_BuildByTimer, s)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(Name("BlockListFromStore", s).c_str(), BM_BlockListFromStore, s)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
    const std::pair<const char*, BarAt> places[] = {
      {"PaintNewest", BarAt::Newest}, {"PaintMiddle", BarAt::Middle}, {"PaintOldest", BarAt::Oldest}};
    for (const auto& [name, at] : places) {
      benchmark::RegisterBenchmark(Name(name, s).c_str(), BM_Paint, s, at)
        ->Iterations(50)
        ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark(Name("HomeKey", s).c_str(), BM_Key, s, int(Qt::Key_Home))
      ->Iterations(20)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(Name("EndKey", s).c_str(), BM_Key, s, int(Qt::Key_End))
      ->Iterations(20)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
    if (s.addresses >= kCsvRows) {
      benchmark::RegisterBenchmark(Name("CsvExport1200000", s).c_str(), BM_CsvExport, s)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}

const bool kRegistered = RegisterAll();

}  // namespace tarsus::bench::itrace
