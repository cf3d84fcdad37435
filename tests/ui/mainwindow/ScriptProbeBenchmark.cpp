// Rate of Target.ReadU32 from a project script through the probe: the main
// window connects to the simulated "MPS2-AN386" from the project script,
// then each of 10,000 reads runs with the data cache emptied, so that every
// one goes to the probe.
#include "commands/ScriptGuards.h"
#include "commands/ScriptHost.h"
#include "commands/ScriptTemplates.h"
#include "core/StringHash.h"
#include "device/DataCache.h"
#include "device/DeviceDataManager.h"
#include "tests/support/Firmware.h"
#include "ui/mainwindow/MainWindow.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>


namespace {

// Measures how many reads a second a script function can make when each goes through the script
// host. ProbeReads writes a throwaway project, loads it, runs its load callback and connects, all
// before the timed loop, so set-up cost stays out of the rate. The loop then calls the script's
// ReadOne through Call. A failure at any stage marks the benchmark as skipped with a reason and
// leaves the function.
constexpr int kReads = 10000;

bool Call(const char* name, U64* result)
{
  // Zero from CallFunction means that the function ran; the value it returned is in result, which
  // callers check separately.
  return KScript::CallFunction(name, StringHash(name), 0, nullptr, result) == 0;
}

void ProbeReads(benchmark::State& state)
{
  if (!tarsus::test::HaveFirmware()) {
    state.SkipWithError(tarsus::test::NoFirmwareReason().c_str());
    return;
  }
  const QString elf = QString::fromStdString(tarsus::test::FirmwareDir()) + "/demo_mps2_soft_O0_d5.elf";
  const QString plugin = TARSUS_CORE_PLUGIN_PATH;
  // The plug-in lives beside the program, not beside this benchmark.
  ScriptGuards::SetConfirmationQuestion([plugin](const QString& path, const QString&) {
    return QFileInfo(path).canonicalFilePath() == QFileInfo(plugin).canonicalFilePath();
  });
  QTemporaryDir dir;
  const QString project = QDir(dir.path()).filePath("bench.tdebug");
  QFile file(project);
  if (!file.open(QIODevice::WriteOnly)) {
    state.SkipWithError("cannot write the project");
    return;
  }
  file.write(QString("void OnProjectLoad (void) {\n"
                     "  Project.SetCorePlugin (\"%1\");\n"
                     "  Project.SetDevice (\"MPS2-AN386\");\n"
                     "  Project.SetTargetIF (\"SWD\");\n"
                     "  File.Open (\"%2\");\n"
                     "}\n"
                     "int Connect (void) { return Debug.Connect (); }\n"
                     "int ReadOne (void) { return Target.ReadU32 (0x00000000); }\n")
               .arg(plugin, elf)
               .toUtf8());
  // Closed before Load opens the project by its path, so that the buffered text is on disk.
  file.close();
  U64 result = 0;
  // The order matters: the load callback sets the device and opens the ELF file before Connect
  // runs, and || stops at the first step that fails.
  if (KScript::Load(project) != 0 || CMainWindow::Instance()->ExecuteScriptCallback(SCRIPT_EVENT_ON_PROJECT_LOAD) != 0 ||
      !Call("Connect", &result) || result != 0) {
    state.SkipWithError(("cannot connect: " + KScript::GetLastError()).toUtf8().constData());
    return;
  }
  for (auto _ : state) {
    for (int i = 0; i < kReads; ++i) {
      DataCache_Clear();
      // The cast keeps the low 32 bits, so a script result of -1 matches 0xFFFFFFFF even if it was
      // sign-extended to 64 bits.
      if (!Call("ReadOne", &result) || static_cast<U32>(result) == 0xFFFFFFFF) {
        state.SkipWithError("a read failed");
        return;
      }
    }
  }
  state.counters["reads_per_s"] = benchmark::Counter(double(kReads) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(ProbeReads)->Name("Script/Target.ReadU32 probe x10000")->Unit(benchmark::kMillisecond);

}  // namespace
