// The program's start to its first show, ten starts under xvfb-run each,
// read from the first show's debug lines; the median is the figure. Once
// to the end of the first show with a project whose OnProjectLoad opens the
// large generated firmware, once to its beginning (the window built and
// shown) without a project.
#include "tests/support/ToolRunner.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kStarts = 10;

// The milliseconds of "First show <when> N ms after start"; -1 when missing.
double FirstShowMs(const std::string& out, const char* when)
{
  const QRegularExpressionMatch m = QRegularExpression(QString("First show %1 (\\d+) ms after start").arg(when))
                                      .match(QString::fromStdString(out));
  return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

bool WriteFile(const QString& path, const QByteArray& text)
{
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// Ten starts of the program under xvfb-run with the arguments; the line's
// milliseconds, sorted; empty after a failed start (the state says why).
std::vector<double> TimeStarts(benchmark::State& state, const QTemporaryDir& dir, std::vector<std::string> args,
                               const char* when)
{
  const QString console = dir.filePath("console.txt");
  if (!WriteFile(console, "# the driver ends the run once the first show is over\n")) {
    state.SkipWithError("cannot write the console file");
    return {};
  }
  setenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")).constData(), 1);
  setenv("TARSUS_TEST_MESSAGES", "1", 1);
  setenv("TARSUS_TEST_CONSOLE", QFile::encodeName(console).constData(), 1);
  // The real display of xvfb-run, not the offscreen platform of the tests.
  unsetenv("QT_QPA_PLATFORM");
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  args.insert(args.begin(), {"xvfb-run", "-a", TARSUS_BINARY});
  std::vector<double> ms;
  for (int i = 0; i < kStarts; ++i) {
    const tarsus::test::ToolResult r = tarsus::test::RunTool(args);
    const double at = FirstShowMs(r.out, when);
    if (r.exitCode != 0 || at < 0) {
      state.SkipWithError(("a start failed: " + r.out + r.err).c_str());
      return {};
    }
    ms.push_back(at);
  }
  std::sort(ms.begin(), ms.end());
  return ms;
}

void SetCounters(benchmark::State& state, const std::vector<double>& ms)
{
  if (ms.empty())
    return;
  state.counters["median_ms"] = (ms[kStarts / 2 - 1] + ms[kStarts / 2]) / 2;
  state.counters["min_ms"] = ms.front();
  state.counters["max_ms"] = ms.back();
}

void FirstShowWithLargeProject(benchmark::State& state)
{
  if (!QFileInfo(TARSUS_LARGE_FIRMWARE).isFile()) {
    state.SkipWithError("the large firmware is missing: build large_firmware");
    return;
  }
  if (!tarsus::test::HaveProgram("xvfb-run")) {
    state.SkipWithError("xvfb-run is missing");
    return;
  }
  QTemporaryDir dir;
  const QString project = dir.filePath("large.tdebug");
  if (!WriteFile(project, "void OnProjectLoad (void) {\n  File.Open(\"" + QByteArray(TARSUS_LARGE_FIRMWARE) +
                            "\");\n}\n")) {
    state.SkipWithError("cannot write the project");
    return;
  }
  std::vector<double> ms;
  for (auto _ : state)
    ms = TimeStarts(state, dir, {project.toStdString(), "-debug"}, "ended");
  SetCounters(state, ms);
}
BENCHMARK(FirstShowWithLargeProject)
  ->Name("Startup/first show with the large firmware's project, 10 starts")
  ->Unit(benchmark::kMillisecond)
  ->Iterations(1);

// The user interface built and the window shown: the first show's opening line.
void FirstShowBegins(benchmark::State& state)
{
  if (!tarsus::test::HaveProgram("xvfb-run")) {
    state.SkipWithError("xvfb-run is missing");
    return;
  }
  QTemporaryDir dir;
  std::vector<double> ms;
  for (auto _ : state)
    ms = TimeStarts(state, dir, {"-debug"}, "began");
  SetCounters(state, ms);
}
BENCHMARK(FirstShowBegins)
  ->Name("Startup/first show begins, 10 starts")
  ->Unit(benchmark::kMillisecond)
  ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
