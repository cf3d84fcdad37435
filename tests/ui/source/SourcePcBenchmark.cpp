// The source window following the program counter and painting its marks:
// a halt on the demo firmware with main.c open, from OnDeviceHaltDone to the
// painted PC line (the PC moving between the lines of idle_step and main);
// and the generated 50,000-line file, with a source breakpoint every 100
// lines, paged from start to end: time per page with the marks, and the
// rows the window asked the symbol store about per page (once per row when
// paging forward, none when paging back).
#include "core/PrefValues.h"
#include "device/CoreInstCache.h"
#include "device/CoreModule.h"
#include "device/CorePluginHost.h"
#include "device/Device.h"
#include "device/FunctionAnalysis.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/CoreProgram.h"
#include "tests/support/Firmware.h"
#include "tests/support/TestPrefs.h"
#include "tests/ui/source/GeneratedSource.h"
#include "ui/source/SideBar.h"
#include "ui/source/SourceEditor.h"
#include "ui/source/SourceWindow.h"
#include "values/BreakpointList.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QLayout>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cstring>
#include <memory>

namespace {

constexpr int kPcBenchLines = 50000;
constexpr int kPcBenchBreakEvery = 100;

// The plug-in, the program and a shown source window of 40 rows, the
// device thread stopped so that the halted state stays as set.
struct PcBenchSession {
  TestPrefs prefs;
  BreakpointList breakpoints;
  std::unique_ptr<CSourceWindow> window;
  bool ok = false;

  PcBenchSession()
  {
    const tarsus::test::FirmwareVariant* fw = tarsus::test::FindFirmware("demo_O0_d5");
    if (!fw)
      return;
    if (!tarsus::test::LoadProgramForCore(fw->Elf()))
      return;
    prefs.Set(PREF_SHOW_SIDEBAR_SRC, 1);
    prefs.Set(PREF_LINE_NUMBER_FREQ, 2);
    window.reset(new CSourceWindow);
    window->SetBreakpointList(&breakpoints);
    window->SetUpdateMode(WUM_ALWAYS);
    window->resize(1000, 40 * window->GetTextEditor()->GetRowHeight() + 120);
    window->show();
    window->centralWidget()->layout()->activate();
    CDevice::Instance()->StopThread(true);
    ok = true;
  }
  ~PcBenchSession()
  {
    window.reset();
    CDevice::Instance()->Connected = false;
    CDevice::Instance()->Halted = false;
    CDevice::Instance()->StartThread();
    ClearDisassemblyCache();
    ElfApi::Close();
    Core::Deinit();
  }

  // The editor and the side bar painted now, as the screen would show them.
  void Paint()
  {
    window->GetTextEditor()->GetCanvas()->repaint();
    window->GetSideBar()->repaint();
  }
};

void BM_SourceHaltToPaintedPcLine(benchmark::State& state)
{
  PcBenchSession s;
  if (!s.ok) {
    state.SkipWithError("no firmware or plug-in");
    return;
  }
  QString mainPath;
  for (const QString& path : ElfApi::GetSrcFilePaths())
    if (path.endsWith("/main.c"))
      mainPath = path;
  s.window->Open(mainPath);
  const U32 fileNo = s.window->GetTextEditor()->GetFileNo();
  // The first address of every line of main.c with code: the halts move
  // the PC between them, scrolling as far as the file goes.
  QList<U32> pcs;
  for (U32 line = 1; line <= ElfApi::GetSrcFileLineCount(fileNo); ++line) {
    const I64 addr = ElfApi::GetAddrOfSrcLoc(CSrcLoc(fileNo, line, 0));
    if (addr >= 0)
      pcs << static_cast<U32>(addr);
  }
  CDevice::Instance()->Connected = true;
  CDevice::Instance()->Halted = true;
  constexpr int kHalts = 1000;
  int n = 0;
  for (auto _ : state) {
    for (int i = 0; i < kHalts; ++i) {
      const U32 pc = pcs.at(n++ % pcs.size());
      CDevice::Instance()->ExecState.PC = pc;
      s.window->OnDeviceHaltDone(pc, HALT_REASON_HALTED);
      s.Paint();
    }
  }
  state.counters["halts"] = n;
}
BENCHMARK(BM_SourceHaltToPaintedPcLine)->Unit(benchmark::kMillisecond)->Iterations(1);

// Paged forward from start to end, then back; per page: the time with the
// marks computed and painted, and the rows asked about.
void BM_SourceMarksPaging(benchmark::State& state)
{
  PcBenchSession s;
  if (!s.ok) {
    state.SkipWithError("no firmware or plug-in");
    return;
  }
  QTemporaryDir dir;
  const QString path = dir.filePath("large.c");
  if (!tarsus::test::WriteGeneratedSource(path, kPcBenchLines)) {
    state.SkipWithError("cannot write the generated source");
    return;
  }
  s.window->Open(path);
  const U32 fileNo = s.window->GetTextEditor()->GetFileNo();
  for (int line = kPcBenchBreakEvery; line <= kPcBenchLines; line += kPcBenchBreakEvery)
    s.breakpoints.SetBreakpointsOnSrcLoc(CSrcLoc(fileNo, static_cast<U32>(line), 0), BP_STATE_ON, BP_TYPE_ANY);
  // Modified, every row gets its marks: the breakpoints show on lines the
  // program has no code for.
  s.window->SetDocumentModified(path, true);
  QScrollBar* bar = s.window->findChild<QScrollBar*>("verticalScrollBar");
  const bool back = state.range(0) != 0;
  if (back) {
    while (bar->value() < bar->maximum()) {
      bar->setValue(bar->value() + bar->pageStep());
      s.Paint();
    }
  } else {
    bar->setValue(0);
  }
  const U64 lookupsBefore = s.window->GetRowLookupCount();
  int pages = 0;
  for (auto _ : state) {
    const int next = bar->value() + (back ? -bar->pageStep() : bar->pageStep());
    if ((back && bar->value() <= 0) || (!back && bar->value() >= bar->maximum())) {
      state.SkipWithError("paged past the file");
      break;
    }
    bar->setValue(next);
    s.Paint();
    ++pages;
  }
  state.counters["lookups_per_page"] =
      pages ? double(s.window->GetRowLookupCount() - lookupsBefore) / pages : 0.0;
  state.counters["rows_per_page"] = bar->pageStep();
}
// Forward from the start, and back from the end; one page for each
// iteration, at most the file's length of pages.
BENCHMARK(BM_SourceMarksPaging)->Arg(0)->Arg(1)->Iterations(1000)->Unit(benchmark::kMillisecond);

}  // namespace
