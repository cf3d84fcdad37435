// Rates of writing settings into a large project file, and of posting console
// texts from four threads at once into the ring (drained without a window).
#include "commands/ActionLinking.h"
#include "commands/ConsoleText.h"
#include "commands/Project.h"
#include "commands/ScriptTemplates.h"
#include "core/PathUtils.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// A project whose OnProjectLoad holds 10,000 user lines; each pass replaces
// its device, interface and speed lines.
void WriteSettingsLarge(benchmark::State& state)
{
  QTemporaryDir dir;
  const QString path = dir.filePath("large.tdebug");
  QStringList lines = {"Project.SetDevice (\"Old\");", "Project.SetTIFSpeed (\"1 MHz\");"};
  for (int i = 0; i < 9998; ++i)
    lines.append(QStringLiteral("Util.Log (\"line %1\");").arg(i));
  const QString text = KScript::CreateProjectScript(lines);
  const QStringList fresh = {"Project.SetDevice (\"New\");", "Project.SetTargetIF (\"SWD\");",
                             "Project.SetTIFSpeed (\"4 MHz\");"};
  for (auto _ : state) {
    state.PauseTiming();
    WriteTextFile(path, text, true);
    state.ResumeTiming();
    benchmark::DoNotOptimize(CProject::Instance()->WriteSettings(path, true, fresh, CProject::GetKestrelPatterns()));
  }
  state.counters["writes_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(WriteSettingsLarge)->Name("WriteSettings/10000 lines")->Unit(benchmark::kMillisecond);

// Four threads post 250 texts each (the ring holds all 1,000); the GUI
// thread then takes them.
void PostFromFourThreads(benchmark::State& state)
{
  CConsoleText::SetWindowWake(nullptr);
  CConsoleText::ResetRing();
  constexpr int kThreads = 4;
  constexpr int kPerThread = 250;
  ConsoleText entry;
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([] {
        for (int i = 0; i < kPerThread; ++i)
          CConsoleText::PostText(QStringLiteral("engine text of a posting thread"), Qt::black, 0);
      });
    for (std::thread& thread : threads)
      thread.join();
    state.PauseTiming();
    int taken = 0;
    while (CConsoleText::TakeEntry(entry))
      ++taken;
    if (taken != kThreads * kPerThread)
      state.SkipWithError("texts lost while the ring had room");
    state.ResumeTiming();
  }
  state.counters["texts_per_s"] =
      benchmark::Counter(double(kThreads * kPerThread) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(PostFromFourThreads)->Name("PostText/4 threads")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
