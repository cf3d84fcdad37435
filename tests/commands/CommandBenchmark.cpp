// Rates of the command path: PerformCommand of a command whose handler does
// nothing, echoed in the console as every listed command is (and, for
// comparison, without the echo); and ParseCommandText over a line for each of
// the 180 named commands.
#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/ConsoleCommandLine.h"
#include "ui/console/ConsoleWindow.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QPlainTextEdit>

namespace {

const int kDrainEvery = 100;  // the console shows at most 100 lines per pass
bool g_echo = true;

// Every command as an action of one window; a triggered action is echoed
// before and after its (empty) handler, as a debugger window does it.
QWidget* CommandWindow()
{
  static QWidget* window = [] {
    auto* w = new QWidget;
    for (int n = 0; n < COMMAND_COUNT; ++n) {
      auto* action = new QAction(w);
      action->setObjectName(GetCommandRecord(n).ActionName);
      QObject::connect(action, &QAction::triggered, [action] {
        if (g_echo) {
          CConsoleText::OnActionTriggered(action);
          CConsoleText::OnActionPerformed(action);
        } else {
          ClearCommandData(GetCommandIndex(action));
        }
      });
    }
    LinkWindowActions(w);
    return w;
  }();
  return window;
}

void DrainConsole()
{
  CConsoleWindow* console = CConsoleWindow::Instance();
  QMetaObject::invokeMethod(console, "OnUpdateTimerTimeout");
  console->findChild<QPlainTextEdit*>("textEditor")->clear();
}

void PerformEchoed(benchmark::State& state)
{
  CommandWindow();
  g_echo = state.range(0) != 0;
  int calls = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(PerformCommand(kFileLoad, "C:/prj/out/app.elf", "0x20000000"));
    if (++calls % kDrainEvery == 0) {
      state.PauseTiming();
      DrainConsole();
      state.ResumeTiming();
    }
  }
  state.counters["commands_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(PerformEchoed)->Name("PerformCommand/echoed")->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(PerformEchoed)->Name("PerformCommand/quiet")->Arg(0)->Unit(benchmark::kMicrosecond);

void ParseAllNames(benchmark::State& state)
{
  CommandWindow();
  QStringList lines;
  for (int n = 0; n < COMMAND_COUNT; ++n) {
    if (GetCommandName(n).isEmpty())
      continue;
    QStringList args;
    for (int i = 0; i < GetCommandParamCount(n); ++i)
      args.append(IsCommandParamText(n, i) ? "\"some text\"" : "0x100");
    lines.append(GetCommandName(n) + " (" + args.join(", ") + ");");
  }
  int found = 0;
  for (auto _ : state) {
    found = 0;
    for (const QString& line : lines) {
      bool ok = false;
      ParseCommandText(line, &ok);
      found += ok;
    }
  }
  state.counters["found"] = found;
  state.counters["lines_per_s"] = benchmark::Counter(double(lines.size()) * state.iterations(),
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(ParseAllNames)->Name("ParseCommandText/180 names")->Unit(benchmark::kMillisecond);

}  // namespace
