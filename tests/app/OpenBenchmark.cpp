// Opening the large generated program (400 units) in the real program
// through its console test driver, next to gdb-multiarch -readnow on the same
// file in the same run, rounds alternating: the open's time as the program
// reports it (from the command to the end of every window's reaction, the
// program usable), the GUI thread's part after the store's load, and each
// process's peak memory (ours includes the program's start). The medians and
// our figures against gdb's whole run are printed; nothing is asserted.
//
// The figures mean something only in an optimised build without sanitizers.
// TARSUS_OPEN_BENCHMARK_PROGRAM names another program file to open, and
// TARSUS_OPEN_BENCHMARK_BINARY another build of the program to start (an
// older one reports only its "File.Open: completed in N ms").
#include "tests/support/TestRegex.h"
#include "tests/support/ToolRunner.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

const int kRounds = 5;

struct Figures {
  std::vector<double> openMs;
  std::vector<double> afterLoadMs;  // ours only: the GUI thread after the store's load
  std::vector<double> megabytes;
};

Figures g_ours;
Figures g_gdb;

std::string Binary()
{
  const char* other = std::getenv("TARSUS_OPEN_BENCHMARK_BINARY");
  return other && *other ? other : TARSUS_BINARY;
}

std::string ProgramFile()
{
  const char* other = std::getenv("TARSUS_OPEN_BENCHMARK_PROGRAM");
  return other && *other ? other : TARSUS_LARGE_INLINE_400_FIRMWARE;
}

double Median(std::vector<double> v)
{
  if (v.empty())
    return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Wall time and peak memory from /usr/bin/time's last line of standard error.
bool Timed(const std::vector<std::string>& argv, double* seconds, double* megabytes, std::string* output)
{
  std::vector<std::string> timed = {"/usr/bin/time", "-f", "@@ %e %M"};
  timed.insert(timed.end(), argv.begin(), argv.end());
  const tarsus::test::ToolResult r = tarsus::test::RunTool(timed);
  *output = r.out + r.err;
  const size_t at = r.err.rfind("@@ ");
  if (r.exitCode != 0 || at == std::string::npos)
    return false;
  std::istringstream in(r.err.substr(at + 3));
  double kilobytes = 0;
  in >> *seconds >> kilobytes;
  *megabytes = kilobytes / 1024.0;
  return true;
}

double Captured(const std::string& output, const char* pattern)
{
  tarsus::test::RegexMatch m;
  std::istringstream in(output);
  const tarsus::test::Regex regex(pattern);
  for (std::string line; std::getline(in, line);)
    if (regex.Search(line, &m))
      return std::stod(m[1]);
  return -1;
}

// One start of the program that opens the file and ends.
bool OpenOnce(benchmark::State& state, const QTemporaryDir& dir, const std::string& elf)
{
  const QString console = dir.filePath("console.txt");
  QFile c(console);
  if (!c.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    state.SkipWithError("cannot write the console file");
    return false;
  }
  c.write(("File.Open " + elf + "\n").c_str());
  c.close();
  setenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")).constData(), 1);
  setenv("TARSUS_TEST_CONSOLE", QFile::encodeName(console).constData(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  double seconds = 0, megabytes = 0;
  std::string output;
  if (!Timed({Binary(), "-debug"}, &seconds, &megabytes, &output)) {
    state.SkipWithError(("the program failed: " + output).c_str());
    return false;
  }
  double open = Captured(output, R"(File\.Open: the windows took \d+ ms after the load, (\d+) ms in all)");
  if (open < 0)
    open = Captured(output, R"(File\.Open: completed in (\d+) ms)");
  const double after = Captured(output, R"(File\.Open: the windows took (\d+) ms after the load)");
  if (open < 0) {
    state.SkipWithError(("no open time in the output: " + output).c_str());
    return false;
  }
  g_ours.openMs.push_back(open);
  g_ours.afterLoadMs.push_back(after);
  g_ours.megabytes.push_back(megabytes);
  return true;
}

bool GdbOnce(benchmark::State& state, const std::string& elf)
{
  double seconds = 0, megabytes = 0;
  std::string output;
  if (!Timed({"gdb-multiarch", "-batch", "-nx", "-readnow", "-ex", "info line main", elf}, &seconds, &megabytes,
             &output)) {
    state.SkipWithError(("gdb-multiarch failed: " + output).c_str());
    return false;
  }
  g_gdb.openMs.push_back(seconds * 1000);
  g_gdb.megabytes.push_back(megabytes);
  return true;
}

void OpenNextToGdb(benchmark::State& state)
{
  const std::string elf = ProgramFile();
  if (!QFileInfo(QString::fromStdString(elf)).isFile()) {
    state.SkipWithError("the large program is missing: build large_inline_firmware");
    return;
  }
  if (!tarsus::test::HaveProgram("gdb-multiarch")) {
    state.SkipWithError("gdb-multiarch is missing");
    return;
  }
  QTemporaryDir dir;
  for (auto _ : state) {
    // Rounds alternate, so that a busy moment of the machine slows both.
    for (int i = 0; i < kRounds; ++i)
      if (!OpenOnce(state, dir, elf) || !GdbOnce(state, elf))
        return;
    state.SetIterationTime(Median(g_ours.openMs) / 1000);
  }
  state.counters["ours_ms"] = Median(g_ours.openMs);
  state.counters["gdb_ms"] = Median(g_gdb.openMs);
  state.counters["time_vs_gdb"] = Median(g_ours.openMs) / Median(g_gdb.openMs);
}
BENCHMARK(OpenNextToGdb)
  ->Name("Open/the large program through the main window, next to gdb -readnow")
  ->Iterations(1)
  ->UseManualTime()
  ->Unit(benchmark::kMillisecond);

void PrintSummary()
{
  if (g_ours.openMs.empty() || g_gdb.openMs.empty())
    return;
  const double ours = Median(g_ours.openMs), gdb = Median(g_gdb.openMs);
  const double oursMb = Median(g_ours.megabytes), gdbMb = Median(g_gdb.megabytes);
  std::printf("\nMedians of %d alternating rounds on %s\n", int(g_ours.openMs.size()), ProgramFile().c_str());
  std::printf("  File.Open in the main window  %8.0f ms   peak %6.0f MB\n", ours, oursMb);
  std::printf("    GUI thread after the load   %8.0f ms\n", Median(g_ours.afterLoadMs));
  std::printf("  gdb -readnow (whole process)  %8.0f ms   peak %6.0f MB\n", gdb, gdbMb);
  std::printf("  ours / gdb                    %8.2f      memory %.2f\n", ours / gdb, oursMb / gdbMb);
#if !defined(__OPTIMIZE__) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  std::printf("\nThis build is not optimised or has sanitizers: the figures say little.\n");
#endif
}

}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSummary();
  return 0;
}
