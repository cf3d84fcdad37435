// The main window's cost of an instruction selection: OnInstSelected, action
// states included, over every instruction of the functions of the large
// generated firmware (Thumb: a halfword whose top five bits are 0b11101,
// 0b11110 or 0b11111 starts a 4-byte instruction).
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "symbols/store/ElfApi.h"
#include "ui/mainwindow/MainWindow.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFileInfo>

#include <set>
#include <vector>

namespace {

std::vector<U32> InstructionsOfFunctions()
{
  std::set<std::pair<U32, U32>> ranges;
  for (ELF_SYM_HANDLE f : ElfApi::GetFunctions()) {
    const CAddrRange r = ElfApi::GetSymAddrRange(f);
    if (r.size != 0)
      ranges.insert({r.start & ~1u, r.size});
  }
  std::vector<U32> addrs;
  for (const auto& [start, size] : ranges) {
    const U8* bytes = ElfApi::ReadProgramData(CAddrRange(start, size));
    if (!bytes)
      continue;
    for (U32 off = 0; off + 2 <= size;) {
      addrs.push_back(start + off);
      const U32 top = bytes[off + 1] >> 3;
      off += (top == 0x1D || top == 0x1E || top == 0x1F) ? 4 : 2;
    }
  }
  return addrs;
}

void SelectEveryInstruction(benchmark::State& state)
{
  const QString path = TARSUS_LARGE_FIRMWARE;
  if (!QFileInfo(path).isFile()) {
    state.SkipWithError("the large firmware is missing: build large_firmware");
    return;
  }
  if (PerformCommand(kFileOpen, path) < 0) {
    state.SkipWithError("File.Open failed");
    return;
  }
  const std::vector<U32> addrs = InstructionsOfFunctions();
  if (addrs.empty()) {
    state.SkipWithError("no instruction found");
    return;
  }
  CMainWindow* window = CMainWindow::Instance();
  double ns = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    for (U32 a : addrs)
      window->OnInstSelected(a);
    ns += double(timer.nsecsElapsed());
  }
  state.counters["instructions"] = double(addrs.size());
  state.counters["us_per_selection"] = ns / 1000.0 / double(addrs.size() * state.iterations());
}
BENCHMARK(SelectEveryInstruction)
  ->Name("MainWindow/OnInstSelected over every instruction of the large firmware")
  ->Unit(benchmark::kMillisecond)
  ->Iterations(1);

}  // namespace
