// scriptrun [--config] PROJECT.tdebug [FUNCTION ...]
//
// Opens the project in the main window (offscreen), runs its OnProjectLoad,
// then each named function in turn. Prints every console line, then
// "FUNCTION = value" for each function that returned; a call that fails
// ends the run with the script host's last error and exit code 1. With
// --config, the device configuration OnProjectLoad left is printed after it,
// one "config.FIELD=value" line a field.
#include "commands/ScriptGuards.h"
#include "commands/ScriptHost.h"
#include "commands/ScriptTemplates.h"
#include "core/StringHash.h"
#include "device/Device.h"
#include "device/DeviceDataManager.h"
#include "device/Engine.h"
#include "tests/support/ConsoleDrain.h"
#include "tests/support/GuiRunEnvironment.h"
#include "tests/support/SanitizerDefaults.h"
#include "ui/mainwindow/MainWindow.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int g_printed = 0;

// Drains the console's queue into the window and prints the lines not yet printed.
void PrintConsole()
{
  const QStringList lines = DrainedConsoleText().split('\n');
  for (int i = g_printed; i < lines.size(); ++i) {
    if (i == lines.size() - 1 && lines[i].isEmpty())
      break;
    std::printf("%s\n", lines[i].toUtf8().constData());
    g_printed = i + 1;
  }
  std::fflush(stdout);
}

// The integer fields by their index, then the texts.
const char* const kConfigParamNames[kDevConfigIntCount] = {
  "DeviceIndex", "CoreIndex",      "SerialNo",        "UseSerialNo",       "HostIF",  "TargetIF",
  "TIFSpeed",    "UseMaxSpeed",    "UseAdaptive",     "Endian",            "DRPre",   "IRPre",
  "MultipleTargets", "Reserved",   "BreakAtSymbolAddr", "QMXAddr",         "QMXRangeCount"};

void PrintConfig(const DEV_CONFIG& config)
{
  for (U32 i = 0; i < kDevConfigIntCount; ++i)
    std::printf("config.%s=%u\n", kConfigParamNames[i], config.Params[i]);
  std::printf("config.HostName=%s\n", config.HostName);
  std::printf("config.DeviceName=%s\n", config.DeviceName);
  std::printf("config.ScriptFile=%s\n", config.ScriptFile);
  std::printf("config.LogFile=%s\n", config.LogFile);
  std::fflush(stdout);
}

int Fail(const QString& text)
{
  PrintConsole();
  std::fprintf(stderr, "scriptrun: %s\n", text.toUtf8().constData());
  return 1;
}

}  // namespace

int main(int argc, char** argv)
{
  const bool printConfig = argc > 1 && std::strcmp(argv[1], "--config") == 0;
  const int first = printConfig ? 2 : 1;
  if (argc <= first) {
    std::fprintf(stderr, "usage: scriptrun [--config] PROJECT.tdebug [FUNCTION ...]\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  PauseLeakCheck();
  QApplication app(argc, argv);
  ResumeLeakCheck();
  const GuiRunEnvironment environment;
  const CEngine engine;
  CDeviceDataManager::Instance();
  CMainWindow* window = CMainWindow::Instance();
  // Nobody answers a question here: what a script may not use stays refused.
  ScriptGuards::SetConfirmationQuestion(nullptr);

  int result = 0;
  const QString project = QString::fromLocal8Bit(argv[first]);
  if (KScript::Load(project) != 0) {
    result = Fail("cannot load " + project + ": " + KScript::GetLastError());
  } else if (window->ExecuteScriptCallback(SCRIPT_EVENT_ON_PROJECT_LOAD) < 0) {
    result = Fail("OnProjectLoad: " + KScript::GetLastError());
  }
  PrintConsole();
  if (printConfig && result == 0)
    PrintConfig(CDevice::Instance()->GetConfig());
  for (int i = first + 1; i < argc && result == 0; ++i) {
    const QString name = QString::fromLocal8Bit(argv[i]);
    U64 value = 0;
    if (KScript::CallFunction(name, StringHash(name), 0, nullptr, &value) < 0) {
      result = Fail(name + ": " + KScript::GetLastError());
      break;
    }
    PrintConsole();
    std::printf("%s = %lld\n", argv[i], static_cast<long long>(static_cast<I64>(value)));
  }
  PrintConsole();
  window->CloseWithoutQuestions();
  delete window;
  return result;
}
