// The breakpoint window at size: its refresh with the engine's list full
// (256 entries) and 100 source-line breakpoints on the large generated
// firmware with inline functions; and 10,000 hits whose condition lets the
// target run on, from a continue to the halt where it holds, on the demo.
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/NumberText.h"
#include "device/Device.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/ui/data/DataBenchmarkSupport.h"
#include "ui/breakpoints/BreakpointWindow.h"
#include "ui/breakpoints/BreakpointsDataModel.h"
#include "ui/mainwindow/MainWindow.h"

#include <benchmark/benchmark.h>

#include <QFileInfo>

#include <set>

namespace {

using namespace tarsus::bench;

constexpr int kSourceLines = 100;
constexpr U32 kEngineEntries = 256;

CDevice* Device()
{
  return CDevice::Instance();
}

void ClearEngineList()
{
  for (U32 i = 0; i < kMaxBreakpoints; ++i)
    if (Device()->BpListOccupied(static_cast<int>(i)))
      Device()->BpListRemove(static_cast<int>(i));
}

// The large program open, the window shown, the engine's list filled with
// the code addresses of 100 functions' first lines (source-line records in
// the model) and then other functions' entries; false with the reason set.
bool PrepareFullList(benchmark::State& state, CBreakpointWindow** window)
{
  const QString path = TARSUS_LARGE_INLINE_400_FIRMWARE;
  if (!QFileInfo(path).isFile()) {
    state.SkipWithError("the large firmware is missing: build large_inline_firmware");
    return false;
  }
  ShowMainWindowWithDock("Break & Tracepoints");
  OpenOnSimulatedTarget(path);
  *window = CBreakpointWindow::Instance();
  CBreakpointsDataModel* model = (*window)->GetDataModel();
  model->Clear();
  ClearEngineList();
  std::set<U32> used;
  int lines = 0;
  for (const tarsus::test::NmSymbol& s : tarsus::test::Nm(path.toStdString())) {
    if (used.size() >= kEngineEntries)
      break;
    if (s.kind != 'T' && s.kind != 't')
      continue;
    const U32 entry = static_cast<U32>(s.addr) & ~1u;
    const CSrcLoc line = ElfApi::GetSrcLoc(entry);
    const QAddrList addresses = CBreakpointsDataModel::GetCodeAddresses(line);
    if (lines < kSourceLines && line.IsUsable() && !addresses.isEmpty() &&
        used.size() + addresses.size() <= kEngineEntries) {
      for (U32 a : addresses)
        if (used.insert(a).second)
          Device()->BpListInsert(a, BP_STATE_ON, BP_TYPE_ANY);
      model->AddSourceBreakpoint(line, BP_STATE_ON, BP_TYPE_ANY);
      ++lines;
    } else if (lines >= kSourceLines && used.insert(entry).second) {
      Device()->BpListInsert(entry, BP_STATE_ON, BP_TYPE_ANY);
    }
  }
  if (lines < kSourceLines || used.size() < kEngineEntries) {
    state.SkipWithError("too few functions with code lines");
    return false;
  }
  return true;
}

void BM_RefreshFullList(benchmark::State& state)
{
  CBreakpointWindow* window = nullptr;
  if (!PrepareFullList(state, &window))
    return;
  for (auto _ : state)
    window->Refresh();
  int rows = window->GetDataModel()->rowCount();
  state.counters["top_rows"] = rows;
  state.counters["records"] = window->GetBreakpoints(false).size();
  window->GetDataModel()->Clear();
  ClearEngineList();
}
BENCHMARK(BM_RefreshFullList)->Unit(benchmark::kMillisecond)->Iterations(20);

// Each round: the condition's value 10,000 hits ahead, a continue, the halt
// where it holds. The verdicts before it resume the target.
void BM_TenThousandResumingVerdicts(benchmark::State& state)
{
  const QString elf = QString::fromStdString(tarsus::test::FirmwareDir() + "/demo_mps2_soft_O0_d5.elf");
  if (!QFileInfo(elf).isFile()) {
    state.SkipWithError("the demo firmware is missing");
    return;
  }
  ShowMainWindowWithDock("Break & Tracepoints");
  OpenOnSimulatedTarget(elf);
  Type("Debug.Start");
  if (!WaitFor(HaltedAndIdle)) {
    state.SkipWithError("the target did not halt after the start");
    return;
  }
  const QString idle = QString::fromStdString(tarsus::test::NmAddressText(elf.toStdString(), "idle_step"));
  Type("Break.Set " + idle);
  CBreakpointWindow* window = CBreakpointWindow::Instance();
  U64 target = 0;
  for (auto _ : state) {
    state.PauseTiming();
    target += 10000;
    BreakpointRecord record = window->GetBreakpoint(static_cast<U64>(idle.toULongLong(nullptr, 16)));
    record.condition = QStringLiteral("g_tick == %1").arg(target);
    window->EditBreakpoint(record);
    Settle();
    state.ResumeTiming();
    PerformCommand(kDebugContinue);
    // The continue is taken before the wait can see the halt.
    WaitFor([] { return !Device()->Halted.load(); }, 100000, 0);
    if (!WaitFor(HaltedAndIdle, 10000000, 0)) {
      state.SkipWithError("no halt where the condition holds");
      return;
    }
  }
  Type("Debug.Stop");
}
BENCHMARK(BM_TenThousandResumingVerdicts)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
