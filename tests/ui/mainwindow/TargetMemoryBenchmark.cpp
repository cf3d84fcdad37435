// Target.SaveMemory and Target.LoadMemory of 1 MB from a project script on
// the simulated "MPS2-AN386", in MB/s with the longest time the GUI thread
// went without running its event loop meanwhile; and the rate of
// Target.ReadU32 through its handler with the data cache emptied before each.
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/ScriptGuards.h"
#include "commands/ScriptHost.h"
#include "commands/ScriptTemplates.h"
#include "core/StringHash.h"
#include "device/DataCache.h"
#include "tests/support/Firmware.h"
#include "ui/mainwindow/MainWindow.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

// Times block transfers and single reads against one kind of session. ConnectTargetBench builds a
// project in a temporary folder, connects and halts, and hands back a session that owns the
// folder; a null session means the benchmark is already marked as skipped. SaveAndLoadBlock runs
// the script's save and load functions inside LongestStallMs, which watches the event loop from
// within the same thread. HandlerReads uses the same session but goes straight to the command
// handler, without a script function for each read.
constexpr U32 kBlockBytes = 1000000;
constexpr int kHandlerReads = 2000;

bool TargetCall(const char* name, U64* result)
{
  return KScript::CallFunction(name, StringHash(name), 0, nullptr, result) == 0;
}

// The project, connected and halted; null after a skip.
struct TargetBenchSession {
  // Deletes the folder when the session goes, so the session must outlive every save and load of
  // block.
  std::unique_ptr<QTemporaryDir> dir;
  QString block;  // the file saved and loaded
};

std::unique_ptr<TargetBenchSession> ConnectTargetBench(benchmark::State& state)
{
  if (!tarsus::test::HaveFirmware()) {
    state.SkipWithError(tarsus::test::NoFirmwareReason().c_str());
    return nullptr;
  }
  auto session = std::make_unique<TargetBenchSession>();
  session->dir = std::make_unique<QTemporaryDir>();
  session->block = session->dir->filePath("block.bin");
  const QString elf = QString::fromStdString(tarsus::test::FirmwareDir()) + "/demo_mps2_soft_O0_d5.elf";
  const QString plugin = TARSUS_CORE_PLUGIN_PATH;
  // Canonical paths resolve links and relative parts, so two spellings of the plug-in's path
  // compare equal. The path is captured by value, which keeps the answer independent of this
  // function's locals.
  ScriptGuards::SetConfirmationQuestion([plugin](const QString& path, const QString&) {
    return QFileInfo(path).canonicalFilePath() == QFileInfo(plugin).canonicalFilePath();
  });
  const QString project = session->dir->filePath("bench.tdebug");
  QFile file(project);
  if (!file.open(QIODevice::WriteOnly)) {
    state.SkipWithError("cannot write the project");
    return nullptr;
  }
  // The first arg call fills %1 to %3 in one pass, both uses of %3 included, and leaves %4 for the
  // byte count. LoadBlock passes no length, only the file and the start address.
  file.write(QString("void OnProjectLoad (void) {\n"
                     "  Project.SetCorePlugin (\"%1\");\n"
                     "  Project.SetDevice (\"MPS2-AN386\");\n"
                     "  Project.SetTargetIF (\"SWD\");\n"
                     "  File.Open (\"%2\");\n"
                     "}\n"
                     "int Connect (void) { return Debug.Connect (); }\n"
                     "int Halt (void) { return Debug.Halt (); }\n"
                     "int SaveBlock (void) { return Target.SaveMemory (\"%3\", 0x20000000, %4); }\n"
                     "int LoadBlock (void) { return Target.LoadMemory (\"%3\", 0x20000000); }\n")
               .arg(plugin, elf, session->block)
               .arg(kBlockBytes)
               .toUtf8());
  file.close();
  U64 result = 0;
  // Connect must also return 0, while for Halt only the call itself is checked.
  if (KScript::Load(project) != 0 || CMainWindow::Instance()->ExecuteScriptCallback(SCRIPT_EVENT_ON_PROJECT_LOAD) != 0 ||
      !TargetCall("Connect", &result) || result != 0 || !TargetCall("Halt", &result)) {
    state.SkipWithError(("cannot connect and halt: " + KScript::GetLastError()).toUtf8().constData());
    return nullptr;
  }
  return session;
}

// The longest gap between two turns of the GUI thread's event loop while
// the call runs, in ms.
double LongestStallMs(const std::function<void()>& call)
{
  QElapsedTimer clock;
  clock.start();
  qint64 last = 0;
  qint64 longest = 0;
  QTimer ticker;
  // With an interval of 0 the timer fires on each turn of the event loop, so the time between two
  // ticks is the time the loop was kept waiting.
  ticker.setInterval(0);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    longest = std::max(longest, now - last);
    last = now;
  });
  ticker.start();
  // Restarted here so that setting up the timer does not count as a stall.
  last = clock.nsecsElapsed();
  call();
  // Counts the stretch after the last tick. With ticks at 3, 5 and 40 ms and the end at 42 ms, the
  // gaps are 3, 2, 35 and 2, giving 35. If the call never runs the event loop, there is no tick
  // and the result is the whole duration.
  longest = std::max(longest, clock.nsecsElapsed() - last);
  return double(longest) / 1e6;
}

void SaveAndLoadBlock(benchmark::State& state)
{
  const std::unique_ptr<TargetBenchSession> session = ConnectTargetBench(state);
  if (!session)
    return;
  double saveStall = 0;
  double loadStall = 0;
  QElapsedTimer clock;
  qint64 saveNs = 0;
  qint64 loadNs = 0;
  for (auto _ : state) {
    U64 result = 0;
    bool ok = true;
    // The benchmark's own time covers save and load together, so each gets its own clock reading,
    // taken before the checks that follow.
    clock.start();
    saveStall = std::max(saveStall, LongestStallMs([&] { ok = TargetCall("SaveBlock", &result) && result == 0; }));
    saveNs += clock.nsecsElapsed();
    // A zero status is not enough: the file must also hold exactly the bytes asked for, as the
    // load below reads it back.
    if (!ok || QFileInfo(session->block).size() != kBlockBytes) {
      state.SkipWithError(QString("the save failed: %1, %2 bytes, %3").arg(I64(result)).arg(QFileInfo(session->block).size()).arg(KScript::GetLastError()).toUtf8().constData());
      return;
    }
    clock.start();
    loadStall = std::max(loadStall, LongestStallMs([&] { ok = TargetCall("LoadBlock", &result) && result == 0; }));
    loadNs += clock.nsecsElapsed();
    if (!ok) {
      state.SkipWithError("the load failed");
      return;
    }
  }
  // Decimal megabytes over all iterations: 3 runs of 1,000,000 bytes make 3 MB, and 1.5 s of
  // saving in total would give 2 MB/s. The stall counters are the worst of the runs, not a mean.
  const double megabytes = double(kBlockBytes) / 1e6 * double(state.iterations());
  state.counters["save_MB_per_s"] = megabytes / (double(saveNs) / 1e9);
  state.counters["load_MB_per_s"] = megabytes / (double(loadNs) / 1e9);
  state.counters["save_longest_stall_ms"] = saveStall;
  state.counters["load_longest_stall_ms"] = loadStall;
  PerformCommand(kDebugDisconnect);
}
BENCHMARK(SaveAndLoadBlock)->Name("Target.SaveMemory and LoadMemory 1 MB")->Unit(benchmark::kMillisecond)->Iterations(3);

void HandlerReads(benchmark::State& state)
{
  const std::unique_ptr<TargetBenchSession> session = ConnectTargetBench(state);
  if (!session)
    return;
  for (auto _ : state) {
    for (int i = 0; i < kHandlerReads; ++i) {
      DataCache_Clear();
      // A negative return from the handler counts as a failed read and ends the benchmark.
      if (PerformCommand(kTargetReadU32, QStringLiteral("20000000")) < 0) {
        state.SkipWithError("a read failed");
        return;
      }
    }
  }
  // kIsRate divides the total by the measured time: 5 iterations make 10,000 reads, which over 2 s
  // would be 5,000 a second.
  state.counters["reads_per_s"] =
      benchmark::Counter(double(kHandlerReads) * double(state.iterations()), benchmark::Counter::kIsRate);
  PerformCommand(kDebugDisconnect);
}
BENCHMARK(HandlerReads)->Name("Target.ReadU32 handler x2000")->Unit(benchmark::kMillisecond);

}  // namespace
