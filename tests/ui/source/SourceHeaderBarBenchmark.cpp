// The source window as the cursor moves: line by line through 10,000 lines
// of a generated 50,000-line file with the target halted, each move running
// the window's cursor handling (the side bar's rows and marks, the actions'
// states with their symbol-store lookup) and a paint; and the header bar
// built for the unit of the large generated firmware with the most functions.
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

#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QFile>
#include <QLayout>
#include <QTemporaryDir>

#include <cstring>
#include <memory>

namespace {

constexpr int kHdrBenchLines = 50000;
constexpr int kHdrBenchMoves = 10000;

// The plug-in, a program and a shown source window of 40 rows, the device
// thread stopped so that the halted state stays as set.
struct HdrBenchSession {
  TestPrefs prefs;
  std::unique_ptr<CSourceWindow> window;
  bool ok = false;

  explicit HdrBenchSession(const std::string& elf)
  {
    if (elf.empty() || !tarsus::test::LoadProgramForCore(elf))
      return;
    prefs.Set(PREF_SHOW_SIDEBAR_SRC, 1);
    prefs.Set(PREF_LINE_NUMBER_FREQ, 2);
    prefs.Set(PREF_LOCK_HEADER_BAR, 1);
    prefs.Set(PREF_SHOW_EXPANSION_BAR, 1);
    window.reset(new CSourceWindow);
    window->SetUpdateMode(WUM_ALWAYS);
    window->resize(1000, 40 * window->GetTextEditor()->GetRowHeight() + 120);
    window->show();
    window->centralWidget()->layout()->activate();
    CDevice::Instance()->StopThread(true);
    CDevice::Instance()->Connected = true;
    CDevice::Instance()->Halted = true;
    ok = true;
  }
  ~HdrBenchSession()
  {
    window.reset();
    CDevice::Instance()->Connected = false;
    CDevice::Instance()->Halted = false;
    CDevice::Instance()->StartThread();
    ClearDisassemblyCache();
    ElfApi::Close();
    Core::Deinit();
  }
};

std::string HdrBenchDemoElf()
{
  const tarsus::test::FirmwareVariant* fw = tarsus::test::FindFirmware("demo_O0_d5");
  return fw ? fw->Elf() : std::string();
}

// One move per iteration: the cursor one line down (the window's cursor
// handling runs on the editor's signal), and with argument 1 the editor and
// side bar painted.
void BM_SourceCursorMoveByLine(benchmark::State& state)
{
  HdrBenchSession s(HdrBenchDemoElf());
  if (!s.ok) {
    state.SkipWithError("no firmware or plug-in");
    return;
  }
  QTemporaryDir dir;
  const QString path = dir.filePath("large.c");
  if (!tarsus::test::WriteGeneratedSource(path, kHdrBenchLines)) {
    state.SkipWithError("cannot write the generated source");
    return;
  }
  s.window->Open(path);
  s.window->Update(static_cast<U32>(ElfApi::GetMainFuncAddr()));
  s.window->Open(path);
  CSourceEditor* editor = s.window->GetTextEditor();
  // From the middle of the file, where nothing is cached yet.
  int line = kHdrBenchLines / 2;
  editor->SetCursorTextPos(QPoint(0, line));
  const bool paint = state.range(0) != 0;
  for (auto _ : state) {
    // Runs the window's cursor handling through the editor's signal.
    editor->SetCursorTextPos(QPoint(0, ++line));
    editor->EnsureCursorVisible();
    if (paint) {
      editor->GetCanvas()->repaint();
      s.window->GetSideBar()->repaint();
    }
  }
  state.counters["moves"] = line - kHdrBenchLines / 2;
}
// With the paints, and the window's handling alone.
BENCHMARK(BM_SourceCursorMoveByLine)->Arg(1)->Arg(0)->Iterations(kHdrBenchMoves)->Unit(benchmark::kMicrosecond);

// The unit with the most functions of the large firmware, its document
// open: the bar built again, both lists filled.
void BM_SourceInitHeaderBarLargeUnit(benchmark::State& state)
{
  HdrBenchSession s(TARSUS_LARGE_FIRMWARE);
  if (!s.ok) {
    state.SkipWithError("no large firmware or plug-in");
    return;
  }
  U32 largest = 0xFFFFFFFF;
  int most = -1;
  for (U32 id : ElfApi::GetSrcFileIds()) {
    const int count = ElfApi::GetSrcFileFuncs(id).size();
    if (count > most && ElfApi::IsSrcFilePresent(id)) {
      most = count;
      largest = id;
    }
  }
  if (largest == 0xFFFFFFFF) {
    state.SkipWithError("no source file");
    return;
  }
  s.window->Open(ElfApi::GetSrcFilePath(largest));
  for (auto _ : state)
    s.window->InitHeaderBar(largest);
  state.counters["functions"] = most;
  state.counters["listed"] = s.window->GetSymbolCombo()->count();
}
BENCHMARK(BM_SourceInitHeaderBarLargeUnit)->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace
