// The symbol data windows at size: the global list of the large generated
// firmware built by Init, 10,000 and 100,000 roots appended to the model,
// the search for the globals a 300-line function text names, and the re-read
// after a halt of the rows shown in a window of 100,000 roots on the
// simulated "MPS2-AN386", with the data manager requests it made.
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "device/DataCache.h"
#include "device/Device.h"
#include "device/DeviceDataManager.h"
#include "device/DeviceJob.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/Firmware.h"
#include "tests/ui/data/DataBenchmarkSupport.h"
#include "ui/data/GlobalsWindow.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/TreeView.h"
#include "ui/mainwindow/MainWindow.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFileInfo>

#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace tarsus::bench;

// The main window shown with the global data dock on top.
CGlobalsWindow* ShownGlobals()
{
  ShowMainWindowWithDock("Global Data");
  Settle();
  return CGlobalsWindow::Instance();
}

bool OpenLarge(benchmark::State& state)
{
  const QString path = TARSUS_LARGE_FIRMWARE;
  if (!QFileInfo(path).isFile()) {
    state.SkipWithError("the large firmware is missing: build large_firmware");
    return false;
  }
  if (PerformCommand(kFileOpen, path) < 0) {
    state.SkipWithError("File.Open failed");
    return false;
  }
  Settle();
  return true;
}

void GlobalsInitLarge(benchmark::State& state)
{
  // Shown first: the main window's first show settles the session.
  CGlobalsWindow* globals = ShownGlobals();
  if (!OpenLarge(state))
    return;
  if (!globals->IsOpen()) {
    state.SkipWithError("the global data window is not open");
    return;
  }
  for (auto _ : state)
    globals->Init();
  state.counters["globals_in_store"] = double(ElfApi::GetGlobalVars().size());
  state.counters["rows"] = double(globals->GetSymbolsModel()->GetRootCount());
}
BENCHMARK(GlobalsInitLarge)->Name("Globals/Init, large firmware")->Unit(benchmark::kMillisecond)->Iterations(3);

// Placeholder roots: a name and a type, no location.
std::vector<std::unique_ptr<CSymbol>> Placeholders(int count)
{
  std::vector<std::unique_ptr<CSymbol>> symbols;
  symbols.reserve(size_t(count));
  for (int i = 0; i < count; ++i)
    symbols.push_back(std::make_unique<CSymbol>(0, QStringLiteral("v%1").arg(i), QStringLiteral("int"), SYM_INFO{},
                                                nullptr));
  return symbols;
}

void AppendRoots(benchmark::State& state)
{
  const int count = int(state.range(0));
  const std::vector<std::unique_ptr<CSymbol>> symbols = Placeholders(count);
  QSymbolList list;
  for (const auto& s : symbols)
    list.append(s.get());
  CSymbolsDataModel model(nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    model.Clear();
    state.ResumeTiming();
    model.AppendRootSymbols(list);
  }
  state.counters["rows"] = double(model.GetRootCount());
}
BENCHMARK(AppendRoots)->Name("SymbolsDataModel/AppendRootSymbols")->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

void FindGlobalsIn300Lines(benchmark::State& state)
{
  ShownGlobals();
  if (!OpenLarge(state))
    return;
  const ELF_SYM_LIST globals = ElfApi::GetGlobalVars();
  const ELF_SYM_LIST functions = ElfApi::GetFunctions();
  if (globals.isEmpty() || functions.isEmpty()) {
    state.SkipWithError("no globals or functions");
    return;
  }
  // 300 lines that name globals of the program among other identifiers.
  QString text;
  for (int line = 0; line < 300; ++line) {
    const QString name = ElfApi::GetSymName(globals.at((line * 7919) % globals.size()), 0);
    text += QStringLiteral("  local_%1 = %2 + other_%1 * (%2_tail - 3);\n").arg(line).arg(name);
  }
  const ELF_SYM_HANDLE function = functions.at(functions.size() / 2);
  int found = 0;
  for (auto _ : state)
    found = CGlobalsWindow::FindGlobalsUsedBy(function, globals, text).size();
  state.counters["globals_in_store"] = double(globals.size());
  state.counters["found"] = double(found);
}
BENCHMARK(FindGlobalsIn300Lines)->Name("Globals/FindGlobalsUsedBy, 300 lines, large firmware")->Unit(benchmark::kMillisecond)->Iterations(5);

// 100,000 roots made of the demo's scalar globals in a connected session;
// after each halt the rows shown are read again.
void ReReadShownRowsAfterHalt(benchmark::State& state)
{
  if (!tarsus::test::HaveFirmware()) {
    state.SkipWithError(tarsus::test::NoFirmwareReason().c_str());
    return;
  }
  const QString elf = QString::fromStdString(tarsus::test::FirmwareDir()) + "/demo_mps2_soft_O0_d5.elf";
  CGlobalsWindow* globals = ShownGlobals();
  OpenOnSimulatedTarget(elf);
  Type("Debug.Start");
  CDevice* device = CDevice::Instance();
  if (!WaitFor([device] { return device->Connected && device->Halted && !device->IsJobScheduled(JT_ANY); })) {
    state.SkipWithError("the session did not halt at main");
    return;
  }
  Settle();
  std::vector<ELF_SYM_HANDLE> scalars;
  for (ELF_SYM_HANDLE h : ElfApi::GetGlobalVars()) {
    CSymbol s(h, ~0ull, 0);
    if (!s.IsConstant() && s.GetSize() >= 1 && s.GetSize() <= 8 && s.GetMemberCount() == 0 && s.GetArrayInfo().elementCount == 0 && !s.IsPointer())
      scalars.push_back(h);
  }
  if (scalars.empty()) {
    state.SkipWithError("no scalar globals");
    return;
  }
  std::vector<std::unique_ptr<CSymbol>> made;
  QSymbolList list;
  for (int i = 0; i < 100000; ++i) {
    made.push_back(std::make_unique<CSymbol>(scalars[size_t(i) % scalars.size()], ~0ull, U32(i)));
    // Rows are told apart by their names: each root gets its own.
    made.back()->SetName(QStringLiteral("%1_%2").arg(made.back()->GetName()).arg(i));
    list.append(made.back().get());
  }
  globals->Clear();
  globals->AddSymbols(list);
  made.clear();
  // Forty rows high.
  CTreeView* view = globals->GetView();
  const int rowHeight = std::max(globals->GetRowHeight(), 1);
  auto* dock = globals->GetDock();
  if (dock && view) {
    const int extra = dock->height() - view->viewport()->height();
    dock->setFloating(true);
    dock->resize(900, extra + 40 * rowHeight);
    Settle();
  }
  CSymbolsDataModel* model = globals->GetSymbolsModel();
  Type("Break.Set idle_step");
  double requests = 0;
  double maxRequests = 0;
  double rowsRead = 0;
  double updateMs = 0;
  double answeredMs = 0;
  int halts = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Type("Debug.Continue");
    if (!WaitFor([device] { return device->Halted && !device->IsJobScheduled(JT_ANY); })) {
      state.SkipWithError("no halt at idle_step");
      return;
    }
    Settle();
    // What the halt did, once more under the clock: the states cleared, the
    // caches emptied.
    globals->OnDeviceHaltDone(U32(device->ExecState.PC.load()), HALT_REASONS(0));
    CDeviceDataManager::EmptyCaches(true);
    state.ResumeTiming();
    QElapsedTimer clock;
    clock.start();
    globals->UpdateData();
    const qint64 updated = clock.nsecsElapsed();
    state.PauseTiming();
    int asked = 0;
    for (const DATA_REQUEST& r : CDeviceDataManager::GetPendingRequests())
      asked += r.Listener == static_cast<CDeviceEventListener*>(globals) ? 1 : 0;
    state.ResumeTiming();
    const bool answered = WaitFor([model] {
      for (int row = 0; row < 60 && row < model->GetRootCount(); ++row)
        if (model->GetReadState(model->index(row, 0)) == SYM_PENDING)
          return false;
      return true;
    });
    const qint64 done = clock.nsecsElapsed();
    state.PauseTiming();
    if (!answered) {
      state.SkipWithError("the rows' reads were not answered");
      return;
    }
    int read = 0;
    for (int row = 0; row < model->GetRootCount(); ++row)
      read += model->GetReadState(model->index(row, 0)) != SYM_STALE ? 1 : 0;
    requests += asked;
    maxRequests = std::max(maxRequests, double(asked));
    rowsRead = std::max(rowsRead, double(read));
    updateMs += double(updated) / 1e6;
    answeredMs += double(done) / 1e6;
    ++halts;
    state.ResumeTiming();
  }
  if (halts > 0) {
    state.counters["requests_per_halt"] = requests / halts;
    state.counters["max_requests"] = maxRequests;
    state.counters["max_rows_read"] = rowsRead;
    state.counters["update_ms"] = updateMs / halts;
    state.counters["answered_ms"] = answeredMs / halts;
  }
  // The rows the viewport meets: forty, and those cut at its edges.
  const int shown = globals->GetVisibleRowIndexes(0).size();
  state.counters["rows_shown"] = shown;
  if (maxRequests > 40 || rowsRead > shown)
    state.SkipWithError("more rows were read after a halt than are shown");
  Type("Break.ClearAll");
  Type("Debug.Stop");
}
BENCHMARK(ReReadShownRowsAfterHalt)->Name("Globals/re-read after a halt, 100,000 roots, 40 shown")->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
