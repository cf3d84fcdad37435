// The first register window of the main window on the simulated
// "MPS2-AN386", with the large generated peripheral file beside the CPU
// register set: its Init, Expand All (and, for scale, every row opened), a
// halt with 200 memory-mapped registers in view (their read jobs and the
// time until every answer is in), the filter proxy hiding 50 peripherals and
// a walk of it, GetModelIndex("PC") and the program's register-name list.
// Figures only: nothing is asserted.
#include "device/DataCache.h"
#include "device/Device.h"
#include "device/DeviceEventListener.h"
#include "device/DeviceJob.h"
#include "device/DeviceJobLayouts.h"
#include "tests/support/Firmware.h"
#include "tests/ui/data/DataBenchmarkSupport.h"
#include "tests/ui/data/LargeRegisterFile.h"
#include "ui/data/RegisterItems.h"
#include "ui/data/RegisterProxyModel.h"
#include "ui/data/RegisterWindow.h"
#include "ui/data/RegistersDataModel.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/TableModel.h"
#include "ui/framework/TreeView.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QHeaderView>
#include <QTemporaryDir>

#include <atomic>
#include <memory>

namespace {

using namespace tarsus::bench;

constexpr int kShownRegisters = 200;
constexpr int kHiddenNames = 50;
constexpr unsigned kLargeEnd = kLargeBase + kLargePeripherals * kLargeStride;
// Peripherals P0, P20, ... of folder G0 opened: 5 x 40 registers.
constexpr int kOpenedPeripherals = kShownRegisters / kLargeRegisters;

std::atomic<int> g_largeReads{0};

// When a halt reaches the listeners; the windows, made earlier, hear of it first.
class HaltClock : public CDeviceEventListener {
public:
  void OnDeviceHaltDone(U32, HALT_REASONS) override { halted.start(); }
  QElapsedTimer halted;
};

struct Session {
  QTemporaryDir dir;
  CRegisterWindow* window = nullptr;
  CDockWindow* dock = nullptr;
};

CRegisterWindow* Window()
{
  return CRegisterWindow::GetInstance(0);
}

QModelIndex RowOf(const CRegisterItem* item)
{
  return item ? Window()->MapFromSource(Window()->GetRegistersModel()->IndexOf(item)) : QModelIndex();
}

// Halted at idle_step with the CPU register set and the large file in the
// project and the register window shown; null (with the reason given) when
// that fails.
Session* Prepared(benchmark::State& state)
{
  static std::unique_ptr<Session> session;
  if (session)
    return session.get();
  if (!tarsus::test::HaveFirmware()) {
    state.SkipWithError(tarsus::test::NoFirmwareReason().c_str());
    return nullptr;
  }
  auto made = std::make_unique<Session>();
  const QString large = WriteLargeDevice(made->dir);
  ShowMainWindowWithDock("Registers 1");
  OpenOnSimulatedTarget(QString::fromStdString(tarsus::test::FirmwareDir()) + "/demo_mps2_soft_O0_d5.elf");
  // The CPU file the device brought is in the project already.
  Type(QString("Project.AddSvdFile \"%1\"").arg(large));
  Type("Debug.Start");
  if (!WaitFor(HaltedAndIdle)) {
    state.SkipWithError("the target did not halt");
    return nullptr;
  }
  Type("Break.Set idle_step");
  Type("Debug.Continue");
  if (!WaitFor(HaltedAndIdle)) {
    state.SkipWithError("the target did not halt at idle_step");
    return nullptr;
  }
  made->window = Window();
  made->dock = CMainWindow::Instance()->findChild<CDockWindow*>("Registers 1", Qt::FindDirectChildrenOnly);
  if (!made->window || !made->dock) {
    state.SkipWithError("no register window");
    return nullptr;
  }
  made->window->Init();
  Settle();
  if (!made->window->GetRegistersModel()->FindPeripheral("P0") || !made->window->HasCpuSvdFile()) {
    state.SkipWithError("the register window did not read both files");
    return nullptr;
  }
  CDevice::Instance()->SetJobRunHook([](DEVICE_JOB* job, I64*) {
    if (job->Type == JT_READ_MEM) {
      const auto fields = UnpackJob<JT_READ_MEM>(job);
      if (fields.address >= kLargeBase && fields.address < kLargeEnd)
        ++g_largeReads;
    }
    return false;
  });
  session = std::move(made);
  return session.get();
}

// Rows of a model, every level, as a full walk asks for them.
int WalkModel(const QAbstractItemModel* model, const QModelIndex& parent = QModelIndex())
{
  int rows = 0;
  for (int row = 0; row < model->rowCount(parent); ++row) {
    const QModelIndex index = model->index(row, 0, parent);
    benchmark::DoNotOptimize(index.data(Qt::DisplayRole));
    rows += 1 + WalkModel(model, index);
  }
  return rows;
}

// Init with both files read anew (the model emptied first, as before the
// first Init), or with them read already (Init again on the same files).
void InitWindow(benchmark::State& state)
{
  Session* s = Prepared(state);
  if (!s)
    return;
  const bool cold = state.range(0) != 0;
  double settleMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (cold)
      s->window->GetRegistersModel()->Clear();
    Settle();
    state.ResumeTiming();
    s->window->Init();
    state.PauseTiming();
    QElapsedTimer settle;
    settle.start();
    Settle();
    settleMs = double(settle.nsecsElapsed()) / 1e6;
    state.ResumeTiming();
  }
  state.counters["model_rows"] = double(WalkModel(s->window->GetRegistersModel()));
  state.counters["then_settled_ms"] = settleMs;
}
BENCHMARK(InitWindow)->Name("RegisterWindow/Init, CPU set and 150 peripherals")->ArgName("files_read_anew")
  ->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);

// Rows the view shows, children of expanded rows included.
int ShownRows(const QTreeView* view, const QModelIndex& parent = QModelIndex())
{
  int rows = 0;
  const QAbstractItemModel* model = view->model();
  for (int row = 0; row < model->rowCount(parent); ++row) {
    const QModelIndex index = model->index(row, 0, parent);
    ++rows;
    if (view->isExpanded(index))
      rows += ShownRows(view, index);
  }
  return rows;
}

// The window's Expand All, as its action and command run it, and the
// view's layout and paint that follow.
void ExpandAll(benchmark::State& state)
{
  Session* s = Prepared(state);
  if (!s)
    return;
  CTreeView* view = s->window->GetView();
  for (auto _ : state) {
    state.PauseTiming();
    s->window->CollapseAll();
    view->viewport()->repaint();
    state.ResumeTiming();
    CConsoleWindow::ExecuteCommand("Window.ExpandAll \"Registers 1\"");
    QCoreApplication::processEvents();
    view->viewport()->repaint();
  }
  state.counters["shown_rows"] = double(ShownRows(view));
}
BENCHMARK(ExpandAll)->Name("RegisterWindow/Expand All")->Unit(benchmark::kMillisecond)->Iterations(5);

// For scale: every row opened, as "*" on the top rows opens them.
void ExpandEveryRow(benchmark::State& state)
{
  Session* s = Prepared(state);
  if (!s)
    return;
  CTreeView* view = s->window->GetView();
  for (auto _ : state) {
    state.PauseTiming();
    s->window->CollapseAll();
    view->viewport()->repaint();
    state.ResumeTiming();
    view->expandAll();
    view->viewport()->repaint();
  }
  state.counters["shown_rows"] = double(ShownRows(view));
  s->window->CollapseAll();
}
BENCHMARK(ExpandEveryRow)->Name("RegisterWindow/every row opened (view expandAll)")
  ->Unit(benchmark::kMillisecond)->Iterations(1);

// The peripherals root, folder G0 and five of its peripherals open, the
// dock floating and tall enough that all 200 of their registers are in view.
QList<QModelIndex> ShowTwoHundredRegisters(Session* s)
{
  CRegistersDataModel* model = s->window->GetRegistersModel();
  CTreeView* view = s->window->GetView();
  s->window->CollapseAll();
  const CRegisterItem* first = model->FindPeripheral("P0");
  view->expand(RowOf(first->Parent->Parent));
  view->expand(RowOf(first->Parent));
  QList<QModelIndex> registers;
  for (int p = 0; p < kOpenedPeripherals; ++p) {
    const CRegisterItem* peripheral = model->FindPeripheral(QString("P%1").arg(p * kLargeFolders));
    view->expand(RowOf(peripheral));
    for (const CRegisterItem* reg : peripheral->Children)
      registers << RowOf(reg);
  }
  const int rowHeight = view->sizeHintForRow(0) > 0 ? view->sizeHintForRow(0) : 20;
  s->dock->setFloating(true);
  s->dock->resize(900, (ShownRows(view) + 4) * rowHeight + view->header()->height() + 80);
  s->dock->show();
  Settle();
  view->scrollToTop();
  view->viewport()->repaint();
  Settle();
  return registers;
}

bool AnyPending(const QList<QModelIndex>& rows)
{
  for (const QModelIndex& row : rows)
    if (row.data(ITEM_ROLE_READ_STATE).toInt() == 2)
      return true;
  return false;
}

// A continue to idle_step: from the halt's delivery (and from the
// continue) until the shown registers are answered and the window idle;
// with the 200 registers in view, and with their peripherals closed again
// for the same continue without them.
void HaltWithTwoHundredShown(benchmark::State& state)
{
  Session* s = Prepared(state);
  if (!s)
    return;
  const QList<QModelIndex> registers = ShowTwoHundredRegisters(s);
  CTreeView* view = s->window->GetView();
  if (!state.range(0)) {
    for (const QModelIndex& row : registers)
      view->collapse(row.parent());
    Settle();
  }
  int inView = 0;
  for (const QModelIndex& row : registers)
    inView += view->viewport()->rect().intersects(view->visualRect(row));
  HaltClock clock;
  double fromHaltMs = 0, fromContinueMs = 0;
  int reads = 0;
  for (auto _ : state) {
    g_largeReads = 0;
    clock.halted.invalidate();
    QElapsedTimer total;
    total.start();
    CConsoleWindow::ExecuteCommand("Debug.Continue");
    WaitFor([&] { return clock.halted.isValid(); }, 3000000, 0);
    WaitFor([&] { return HaltedAndIdle() && !s->window->IsUpdatePending() && !AnyPending(registers); }, 3000000, 0);
    fromHaltMs = double(clock.halted.nsecsElapsed()) / 1e6;
    fromContinueMs = double(total.nsecsElapsed()) / 1e6;
    reads = g_largeReads.load();
  }
  state.counters["registers_in_view"] = double(inView);
  state.counters["read_jobs"] = double(reads);
  state.counters["halt_to_answers_ms"] = fromHaltMs;
  state.counters["continue_to_answers_ms"] = fromContinueMs;
}
BENCHMARK(HaltWithTwoHundredShown)->Name("RegisterWindow/halt, memory-mapped registers in view")
  ->ArgName("200_shown")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

QStringList FiftyNames()
{
  QStringList names;
  for (int p = 0; p < kHiddenNames; ++p)
    names << QString("P%1").arg(p);
  return names;
}

// The proxy's reset with 50 peripherals hidden (and back to none).
void HideFiftyNames(benchmark::State& state)
{
  Session* s = Prepared(state);
  if (!s)
    return;
  CRegisterProxyModel* proxy = s->window->GetRegistersProxy();
  const QStringList names = FiftyNames();
  for (auto _ : state) {
    proxy->SetFilteredItems(names);
    state.PauseTiming();
    proxy->ClearFilteredItems();
    state.ResumeTiming();
  }
}
BENCHMARK(HideFiftyNames)->Name("RegisterWindow/proxy SetFilteredItems, 50 names")->Unit(benchmark::kMillisecond)
  ->Iterations(10);

void WalkFiltered(benchmark::State& state)
{
  Session* s = Prepared(state);
  if (!s)
    return;
  CRegisterProxyModel* proxy = s->window->GetRegistersProxy();
  proxy->SetFilteredItems(state.range(0) ? FiftyNames() : QStringList());
  int rows = 0;
  for (auto _ : state)
    rows = WalkModel(proxy);
  state.counters["proxy_rows"] = double(rows);
  state.counters["source_rows"] = double(WalkModel(s->window->GetRegistersModel()));
  proxy->ClearFilteredItems();
}
BENCHMARK(WalkFiltered)->Name("RegisterWindow/full proxy walk")->Arg(1)->Arg(0)->ArgName("50_hidden")
  ->Unit(benchmark::kMillisecond)->Iterations(3);

// GetModelIndex walks the shown rows: after Init (CPU and Core open), and
// with the 200 registers of the halt open, for PC and for a missing name.
void ModelIndexByName(benchmark::State& state)
{
  Session* s = Prepared(state);
  if (!s)
    return;
  s->dock->setFloating(false);
  s->window->Init();
  Settle();
  // GetModelIndex sees only shown rows: CPU and Core stay open beside the 200.
  if (state.range(0)) {
    ShowTwoHundredRegisters(s);
    s->window->GetView()->expand(RowOf(s->window->GetRegistersModel()->FindItem(RIT_GROUP, "Core")));
    s->window->GetView()->expand(RowOf(s->window->GetRegistersModel()->FindItem(RIT_GROUP, "Core")->Parent));
  }
  const QString name = state.range(1) ? QStringLiteral("PC") : QStringLiteral("NO_SUCH_REGISTER");
  bool found = false;
  for (auto _ : state)
    found = s->window->GetModelIndex(name).isValid();
  state.counters["found"] = found;
  state.counters["shown_rows"] = double(ShownRows(s->window->GetView()));
}
BENCHMARK(ModelIndexByName)->Name("RegisterWindow/GetModelIndex")->ArgNames({"200_open", "PC"})
  ->Args({0, 1})->Args({1, 1})->Args({0, 0})->Args({1, 0})->Unit(benchmark::kMicrosecond);

void RegisterNameList(benchmark::State& state)
{
  Session* s = Prepared(state);
  if (!s)
    return;
  for (auto _ : state)
    s->window->UpdateRegisterNameList();
  state.counters["core_names"] = double(s->window->GetCoreRegNames().size());
}
BENCHMARK(RegisterNameList)->Name("RegisterWindow/UpdateRegisterNameList")->Unit(benchmark::kMicrosecond);

}  // namespace
