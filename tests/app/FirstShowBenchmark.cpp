// The program's start to the end of its first show, opening a project whose
// OnProjectLoad opens the large generated firmware: ten starts under
// xvfb-run, each time read from the first show's closing debug line; the
// median is the figure.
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

// The milliseconds of "First show ended N ms after start"; -1 when missing.
double FirstShowEndMs(const std::string& out)
{
  const QRegularExpressionMatch m =
    QRegularExpression("First show ended (\\d+) ms after start").match(QString::fromStdString(out));
  return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

bool WriteFile(const QString& path, const QByteArray& text)
{
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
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
  const QString console = dir.filePath("console.txt");
  if (!WriteFile(project, "void OnProjectLoad (void) {\n  File.Open(\"" + QByteArray(TARSUS_LARGE_FIRMWARE) +
                            "\");\n}\n") ||
      !WriteFile(console, "# the driver ends the run once the first show is over\n")) {
    state.SkipWithError("cannot write the project");
    return;
  }
  setenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")).constData(), 1);
  setenv("TARSUS_TEST_MESSAGES", "1", 1);
  setenv("TARSUS_TEST_CONSOLE", QFile::encodeName(console).constData(), 1);
  // The real display of xvfb-run, not the offscreen platform of the tests.
  unsetenv("QT_QPA_PLATFORM");
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  std::vector<double> ms;
  for (auto _ : state) {
    ms.clear();
    for (int i = 0; i < kStarts; ++i) {
      const tarsus::test::ToolResult r =
        tarsus::test::RunTool({"xvfb-run", "-a", TARSUS_BINARY, project.toStdString(), "-debug"});
      const double end = FirstShowEndMs(r.out);
      if (r.exitCode != 0 || end < 0) {
        state.SkipWithError(("a start failed: " + r.out + r.err).c_str());
        return;
      }
      ms.push_back(end);
    }
  }
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = (ms[kStarts / 2 - 1] + ms[kStarts / 2]) / 2;
  state.counters["min_ms"] = ms.front();
  state.counters["max_ms"] = ms.back();
}
BENCHMARK(FirstShowWithLargeProject)
  ->Name("Startup/first show with the large firmware's project, 10 starts")
  ->Unit(benchmark::kMillisecond)
  ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
