// The breakpoint window at size: its refresh with the engine's list full
// (256 entries) and 100 source-line breakpoints on the large generated
// firmware with inline functions; 10,000 hits whose condition lets the
// target run on, from a continue to the halt where it holds, on the demo;
// and a project of the demo whose user file holds 256 source-line
// breakpoints, opened (each line waits for its set job) and its program
// opened again (each breakpoint relocated), beside that open without
// breakpoints.
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/Project.h"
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

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>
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
  BreakpointList* list = (*window)->GetBreakpointList();
  list->Clear();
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
    const QAddrList addresses = BreakpointList::GetCodeAddresses(line);
    if (lines < kSourceLines && line.IsUsable() && !addresses.isEmpty() &&
        used.size() + addresses.size() <= kEngineEntries) {
      for (U32 a : addresses)
        if (used.insert(a).second)
          Device()->BpListInsert(a, BP_STATE_ON, BP_TYPE_ANY);
      list->AddSourceBreakpoint(line, BP_STATE_ON, BP_TYPE_ANY);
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
  window->GetBreakpointList()->Clear();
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

// ---- A project's 256 source-line breakpoints ----

constexpr int kUserFileBreakpoints = 256;

QString DemoElf()
{
  return QString::fromStdString(tarsus::test::FirmwareDir() + "/demo_mps2_soft_O0_d5.elf");
}

// The demo's project in a folder of its own, and its user file's text: the
// breakpoint window open and 256 source-line breakpoints, each on a line
// with one code address of its own, so that together they fill the
// engine's list.
struct BreakpointProject {
  QTemporaryDir dir;
  QString project;
  QString userFile;
  QString userText;
};

// The lines in objdump's line tables whose breakpoint takes one address;
// the program is open.
QStringList OneAddressLines()
{
  QStringList lines;
  std::set<U32> used;
  std::set<QString> seen;
  for (const tarsus::test::DecodedLine& row : tarsus::test::ObjdumpDecodedLines(DemoElf().toStdString())) {
    if (lines.size() >= kUserFileBreakpoints)
      break;
    const QString text = QString("%1:%2").arg(QString::fromStdString(row.file)).arg(row.line);
    if (row.end || !seen.insert(text).second)
      continue;
    const CSrcLoc line = CSrcLoc::FromText(text, false);
    if (!line.IsUsable() || CSrcLoc::GetDisplayText(line) != text)
      continue;
    const QAddrList addresses = BreakpointList::GetCodeAddresses(line);
    if (addresses.size() == 1 && used.insert(addresses.first()).second)
      lines << text;
  }
  return lines;
}

// Null with the reason set when the program or enough lines are missing.
std::unique_ptr<BreakpointProject> MakeBreakpointProject(benchmark::State& state)
{
  if (!QFileInfo(DemoElf()).isFile()) {
    state.SkipWithError("the demo firmware is missing");
    return nullptr;
  }
  ShowMainWindowWithDock("Break & Tracepoints");
  OpenOnSimulatedTarget(DemoElf());
  const QStringList lines = OneAddressLines();
  if (lines.size() < kUserFileBreakpoints) {
    state.SkipWithError("too few lines with one code address in the demo");
    return nullptr;
  }
  auto p = std::make_unique<BreakpointProject>();
  p->project = p->dir.filePath("breakpoints.tdebug");
  p->userFile = CProject::GetUserFilePath(p->project);
  QFile file(p->project);
  if (!p->dir.isValid() || !file.open(QIODevice::WriteOnly)) {
    state.SkipWithError("cannot write the project");
    return nullptr;
  }
  file.write(QString("void OnProjectLoad (void) {\n"
                     "  Project.SetCorePlugin (\"%1\");\n"
                     "  Project.SetDevice (\"MPS2-AN386\");\n"
                     "  Project.SetTargetIF (\"SWD\");\n"
                     "  File.Open (\"%2\");\n"
                     "}\n")
                 .arg(TARSUS_CORE_PLUGIN_PATH, DemoElf())
                 .toUtf8());
  QStringList text{"OpenWindow=\"Break & Tracepoints\", DockArea=RIGHT"};
  for (const QString& line : lines)
    text << "Breakpoint=" + line + ", State=BP_STATE_ON";
  p->userText = text.join('\n') + '\n';
  return p;
}

// The project closed (which writes its user file), the user file written
// as made, the engine's lists empty.
bool ResetProject(const BreakpointProject& p)
{
  CProject::Instance()->Clear();
  Type("Break.ClearAll");
  Settle();
  QFile file(p.userFile);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(p.userText.toUtf8()) > 0;
}

bool OpenBreakpointProject(const BreakpointProject& p)
{
  CMainWindow::Instance()->OpenProject(p.project);
  WaitFor([] { return CProject::Instance()->GetPendingOpenPath().isEmpty(); }, 300000, 0);
  Settle();
  return CProject::Instance()->GetDataFilePath() == DemoElf();
}

int SourceBreakpointsOn()
{
  int count = 0;
  for (const BreakpointRecord& r : CBreakpointWindow::Instance()->GetBreakpoints(true)) {
    if (r.IsSourceBreakpoint() && r.state == BP_STATE_ON)
      ++count;
  }
  return count;
}

// Each round: the project opened from its user file, the breakpoints set
// one by one as the window reads them.
void BM_OpenProjectWith256LineBreakpoints(benchmark::State& state)
{
  const std::unique_ptr<BreakpointProject> p = MakeBreakpointProject(state);
  if (!p)
    return;
  for (auto _ : state) {
    state.PauseTiming();
    if (!ResetProject(*p)) {
      state.SkipWithError("cannot write the user file");
      return;
    }
    state.ResumeTiming();
    if (!OpenBreakpointProject(*p)) {
      state.SkipWithError("the project did not open its program");
      return;
    }
  }
  state.counters["breakpoints"] = SourceBreakpointsOn();
  state.counters["engine"] = static_cast<double>(Device()->GetBreakpoints().size());
  if (SourceBreakpointsOn() != kUserFileBreakpoints)
    state.SkipWithError("the user file's breakpoints were not all set");
  CProject::Instance()->Clear();
  Type("Break.ClearAll");
}
BENCHMARK(BM_OpenProjectWith256LineBreakpoints)->Unit(benchmark::kMillisecond)->Iterations(3);

// Each round: the program opened again with none (the baseline) or the
// project's 256 breakpoints, which follow it to the same lines.
void BM_ReopenProgram(benchmark::State& state, bool withBreakpoints)
{
  const std::unique_ptr<BreakpointProject> p = MakeBreakpointProject(state);
  if (!p)
    return;
  if (!ResetProject(*p) || !OpenBreakpointProject(*p)) {
    state.SkipWithError("the project did not open its program");
    return;
  }
  if (!withBreakpoints)
    Type("Break.ClearAll");
  const int before = SourceBreakpointsOn();
  if (before != (withBreakpoints ? kUserFileBreakpoints : 0)) {
    state.SkipWithError("the user file's breakpoints were not all set");
    return;
  }
  for (auto _ : state)
    Type("File.Open " + DemoElf());
  state.counters["breakpoints"] = SourceBreakpointsOn();
  state.counters["engine"] = static_cast<double>(Device()->GetBreakpoints().size());
  if (SourceBreakpointsOn() != before)
    state.SkipWithError("breakpoints were lost by the relocation");
  CProject::Instance()->Clear();
  Type("Break.ClearAll");
}
BENCHMARK_CAPTURE(BM_ReopenProgram, relocating_256_line_breakpoints, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_ReopenProgram, without_breakpoints, false)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
