// The functions window at size, on the large generated firmware with inline
// functions (400 units): the model's Fill with instruction counts, right
// after the program's load, from an empty code analysis cache and from a
// filled one, followed by the breakpoint
// marks of 200 breakpoints; the sort of its rows by name and by address; and
// a name filter.
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/NumberText.h"
#include "device/Device.h"
#include "device/DeviceJob.h"
#include "device/FunctionAnalysis.h"
#include "symbols/store/ElfApi.h"
#include "tests/ui/data/DataBenchmarkSupport.h"
#include "ui/data/FunctionsWindow.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/SortFilter.h"
#include "ui/mainwindow/MainWindow.h"

#include <benchmark/benchmark.h>

#include <QFileInfo>

namespace {

using namespace tarsus::bench;

const int kBreakpoints = 200;

// The main window shown with the functions dock on top, the large program
// loaded with the core plug-in that counts instructions, and breakpoints on
// 200 functions spread over it; null (with the reason given) when it fails.
CFunctionsWindow* Prepared(benchmark::State& state)
{
  static bool done = false;
  CFunctionsWindow* window = CFunctionsWindow::Instance();
  if (done)
    return window;
  const QString path = TARSUS_LARGE_INLINE_400_FIRMWARE;
  if (!QFileInfo(path).isFile()) {
    state.SkipWithError("the large firmware is missing: build large_inline_firmware");
    return nullptr;
  }
  ShowMainWindowWithDock();
  if (CDockWindow* dock = window->GetDock()) {
    dock->show();
    dock->raise();
  }
  OpenOnSimulatedTarget(path);
  if (!window->IsOpen() || window->GetFunctionsModel()->rowCount() == 0) {
    state.SkipWithError("the functions window is not open or empty");
    return nullptr;
  }
  const std::vector<FUNC_ITEM>& items = window->GetFunctionsModel()->GetItems();
  const size_t step = std::max<size_t>(1, items.size() / kBreakpoints);
  for (size_t row = 0; row < items.size(); row += step)
    if (items[row].size != 0)
      PerformCommand(kBreakSet, FormatHex(items[row].start, 8, true, false));
  Settle();
  done = true;
  return window;
}

int MarkedRows(const CFunctionsDataModel* model)
{
  int marked = 0;
  for (const FUNC_ITEM& item : model->GetItems())
    marked += item.hasBreakpoint;
  return marked;
}

int Instances(const CFunctionsDataModel* model)
{
  int count = 0;
  for (const FUNC_ITEM& item : model->GetItems())
    count += int(item.instances.size());
  return count;
}

void FillWithMarks(benchmark::State& state, bool coldCache)
{
  CFunctionsWindow* window = Prepared(state);
  if (!window)
    return;
  CFunctionsDataModel* model = window->GetFunctionsModel();
  for (auto _ : state) {
    if (coldCache) {
      state.PauseTiming();
      ClearDisassemblyCache();
      state.ResumeTiming();
    }
    model->Fill();
    model->RefreshBreakpoints();
  }
  state.counters["functions_in_store"] = double(ElfApi::GetFunctions().size());
  state.counters["rows"] = double(model->rowCount());
  state.counters["instances"] = double(Instances(model));
  state.counters["breakpoints"] = double(CDevice::Instance()->GetBreakpoints().size());
  state.counters["marked_rows"] = double(MarkedRows(model));
}

// What a user waits for once a program has loaded: the store's answers are
// all computed for the first time.
void FillAfterLoad(benchmark::State& state)
{
  CFunctionsWindow* window = Prepared(state);
  if (!window)
    return;
  CFunctionsDataModel* model = window->GetFunctionsModel();
  for (auto _ : state) {
    state.PauseTiming();
    if (ElfApi::Load(TARSUS_LARGE_INLINE_400_FIRMWARE) != 0) {
      state.SkipWithError("the large firmware did not load");
      break;
    }
    ClearDisassemblyCache();
    state.ResumeTiming();
    model->Fill();
    model->RefreshBreakpoints();
  }
  state.counters["rows"] = double(model->rowCount());
  state.counters["instances"] = double(Instances(model));
}
BENCHMARK(FillAfterLoad)->Name("Functions/Fill+marks, first after the load")->Unit(benchmark::kMillisecond)->Iterations(1);

void FillCold(benchmark::State& state)
{
  FillWithMarks(state, true);
}
BENCHMARK(FillCold)->Name("Functions/Fill+marks, empty analysis cache")->Unit(benchmark::kMillisecond)->Iterations(3);

void FillCached(benchmark::State& state)
{
  FillWithMarks(state, false);
}
BENCHMARK(FillCached)->Name("Functions/Fill+marks, analysis cached")->Unit(benchmark::kMillisecond)->Iterations(3);

void Sort(benchmark::State& state)
{
  CFunctionsWindow* window = Prepared(state);
  if (!window)
    return;
  const int column = int(state.range(0));
  int order = 0;
  for (auto _ : state) {
    window->SortItems(column, order);
    order ^= 1;
  }
  state.counters["rows"] = double(window->GetFunctionsModel()->rowCount());
}
BENCHMARK(Sort)->Name("Functions/Sort by name")->Arg(FUNC_COL_NAME)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(Sort)->Name("Functions/Sort by address")->Arg(FUNC_COL_ADDRESS)->Unit(benchmark::kMillisecond)->Iterations(4);

void Filter(benchmark::State& state)
{
  CFunctionsWindow* window = Prepared(state);
  if (!window)
    return;
  CSortFilter* proxy = window->GetProxy();
  int shown = 0;
  bool narrow = true;
  for (auto _ : state) {
    proxy->SetFilterText(FUNC_COL_NAME, narrow ? QStringLiteral("u1*") : QStringLiteral("*_f2*"));
    shown = proxy->rowCount();
    narrow = !narrow;
  }
  proxy->SetFilterText(FUNC_COL_NAME, QString());
  state.counters["rows"] = double(window->GetFunctionsModel()->rowCount());
  state.counters["shown"] = double(shown);
}
BENCHMARK(Filter)->Name("Functions/Filter names")->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace
