// Loading the large generated firmware (about 22 MB of DWARF) into the symbol
// store, as the program opens a program file: wall time, peak memory and
// the time of each step, next to gdb reading the same file with -readnow.
#include "device/CoreModule.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/ToolRunner.h"

#include <benchmark/benchmark.h>

#include <QRegularExpression>
#include <QStringList>

#include <sys/resource.h>

#include <cstdio>
#include <mutex>

#ifndef TARSUS_LARGE_FIRMWARE
#error "TARSUS_LARGE_FIRMWARE must be defined by the build"
#endif

namespace {

QStringList g_lines;

void Capture(QtMsgType, const QMessageLogContext&, const QString& text)
{
  g_lines.append(text);
}

double PeakMegabytes()
{
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

void Load(benchmark::State& state)
{
  CORE_STATIC_INFO core{};
  core.instAlignment = 2;
  core.spIndex = 13;
  Core::SetStaticInfo(core);
  const QtMessageHandler previous = qInstallMessageHandler(Capture);
  int functions = 0;
  for (auto _ : state) {
    g_lines.clear();
    if (ElfApi::Load(TARSUS_LARGE_FIRMWARE) != 0) {
      state.SkipWithError("the large firmware does not load");
      break;
    }
    functions = ElfApi::GetFunctions().size();
    state.PauseTiming();
    ElfApi::Close();
    state.ResumeTiming();
  }
  qInstallMessageHandler(previous);
  state.counters["functions"] = functions;
  state.counters["peak_MB"] = PeakMegabytes();
  // The time of each step: the difference of its cumulative line to the one before.
  static const QRegularExpression line("^(.*?): +(\\d+):\\d{3} ms$");
  double before = 0;
  int step = 0;
  for (const QString& text : g_lines) {
    const QRegularExpressionMatch m = line.match(text);
    if (!m.hasMatch() || text.startsWith("ELF-API"))
      continue;
    const double at = m.captured(2).toDouble();
    std::fprintf(stderr, "step %2d %-60s %6.0f ms\n", ++step, m.captured(1).toUtf8().constData(), at - before);
    before = at;
  }
}

// gdb reading every symbol of the same file: wall time and peak memory.
void GdbReadnow(benchmark::State& state)
{
  double seconds = 0, megabytes = 0;
  for (auto _ : state) {
    const tarsus::test::ToolResult r = tarsus::test::RunTool(
      {"/usr/bin/time", "-f", "%e %M", "gdb-multiarch", "-batch", "-readnow", TARSUS_LARGE_FIRMWARE});
    const QStringList fields = QString::fromStdString(r.err).trimmed().split('\n').last().split(' ');
    if (r.exitCode != 0 || fields.size() != 2) {
      state.SkipWithError("gdb-multiarch did not run");
      return;
    }
    seconds = fields[0].toDouble();
    megabytes = fields[1].toDouble() / 1024.0;
  }
  state.counters["gdb_s"] = seconds;
  state.counters["gdb_peak_MB"] = megabytes;
}

BENCHMARK(Load)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(GdbReadnow)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
