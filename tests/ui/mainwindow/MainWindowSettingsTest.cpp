// The project's setting commands as scripts and the console run them: what
// reaches the device configuration, the file finder, the system variables
// and the terminal window, and the status texts of refused arguments. Also
// the instruction cache rebuilt from a program image.
#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/KapiCommandPath.h"
#include "commands/KapiCommands.h"
#include "commands/Project.h"
#include "commands/SysVars.h"
#include "core/ConfirmedPaths.h"
#include "core/EnumTable.h"
#include "core/PrefValues.h"
#include "core/SettingsStore.h"
#include "device/CoreImage.h"
#include "device/CorePluginHost.h"
#include "device/CoreInstCache.h"
#include "device/Device.h"
#include "device/DeviceConfig.h"
#include "device/DeviceJob.h"
#include "symbols/files/FileFinder.h"
#include "tests/support/ConsoleDrain.h"
#include "tests/support/GuiRunEnvironment.h"
#include "tests/support/ModalAnswer.h"
#include "ui/console/ConsoleWindow.h"
#include "ui/dialogs/DeviceDataModel.h"
#include "ui/dialogs/DeviceSelectionDialog.h"
#include "ui/dialogs/TerminalWindow.h"
#include "ui/mainwindow/MainWindow.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include <functional>
#include <utility>
#include <vector>

namespace {

// Core passed to LoadCorePlugin. The declining plug-in's case loads for this core first and then
// for a different one, so that the second load is a reconfiguration.
constexpr U32 kSettingsCortexM4 = 0x0E000004;
// Job type RunSetting waits for when a command changes the device configuration. Without the wait,
// Param could read a word before its job has run.
const KAPI::JobWaits kSettingsConfigWait{JT_SET_CONFIG_PARAM};

// The environment lives for the whole suite, the main window for one case. The finder, the
// project, the device and the system variables are singletons that outlast a case, so what a case
// changes there has to be put back or set anew before it is read.
class MainWindowSettings : public testing::Test {
protected:
  static void SetUpTestSuite() { s_Environment = new GuiRunEnvironment; }
  static void TearDownTestSuite()
  {
    delete s_Environment;
  }
  void SetUp() override
  {
    // PathAndSymbolCommands counts search paths from zero (1, then 2), so paths left by an earlier
    // case would break it.
    CFileFinder::Instance()->Clear();
    // Called for its effect alone: TearDown deletes the window, so this makes a new one, and with
    // it the terminal window that some cases require to exist.
    CMainWindow::Instance();
    // Lets the output of the window's start reach the console before a case begins to measure the
    // text.
    DrainedConsoleText();
  }
  void TearDown() override
  {
    // Put back by hand because the variables outlive the window. A case that changes a further
    // variable needs it added to this list.
    for (int id : {VAR_TRACE_PORT_DELAY_0, VAR_TRACE_PORT_DELAY_1, VAR_TRACE_PORT_DELAY_2, VAR_TRACE_PORT_DELAY_3,
                   VAR_TRACE_SOURCE, VAR_SWO_SPEED, VAR_SWO_CPU_SPEED, VAR_BREAKPOINT_TYPE, VAR_QMX_ENABLED,
                   VAR_TRACE_FILE_MAX_SIZE, VAR_TRACE_FILE_KEEP_START, VAR_TIF_SCAN_CHAIN_POS,
                   VAR_TIF_SCAN_CHAIN_LEN, PREF_SESSION_SAVE_FLAGS})
      SysVarSetValue(GetSysVar(id), SysVarGetDefault(GetSysVar(id)), false);
    delete CMainWindow::Instance();
  }

  // The command as a script runs it, waiting for its configuration jobs;
  // its status text afterwards.
  static QString RunSetting(int n, const QStringList& args, bool configJobs)
  {
    // The tables run the same command id many times in a row, so the data of the run before is
    // cleared before the new arguments are set. The order matters: cleared afterwards, the new
    // arguments could go too.
    ClearCommandData(n);
    SetCommandArgList(n, args);
    QCoreApplication::processEvents();
    // The console text accumulates, so its length before the call marks where this call's output
    // begins. Events are processed first so that older output still queued is not taken for the
    // command's own.
    const int shown = DrainedConsoleText().size();
    KAPI::RunCommand(n, {}, configJobs ? kSettingsConfigWait : KAPI::JobWaits{});
    // The console reports the status after the call text and clears it.
    QCoreApplication::processEvents();
    // Two kinds of line can start with the command's name: the echo, ending in ");", and the
    // report, which has "): " before the status. Only the second matches. From
    // Project.RelocateSymbols ("idle_step", 12abc): invalid parameter "12abc" the part from at + 3
    // on is kept: invalid parameter "12abc". An argument that itself holds "): " would cut the
    // status at the wrong place.
    const QStringList lines = DrainedConsoleText().mid(shown).split('\n');
    for (const QString& line : lines) {
      const int at = line.indexOf(QLatin1String("): "));
      if (line.startsWith(GetCommandName(n)) && at >= 0)
        return line.mid(at + 3);
    }
    // No report line means that the command had nothing to complain about; the tables expect this
    // as an empty status.
    return QString();
  }

  static U32 Param(DEV_CONFIG_PARAMS id) { return CDevice::Instance()->GetConfigParam(id); }

  static GuiRunEnvironment* s_Environment;
};
GuiRunEnvironment* MainWindowSettings::s_Environment = nullptr;

// Each line's status text and the configuration words it leaves.
TEST_F(MainWindowSettings, ConnectionSettingsSetTheDeviceConfiguration)
{
  // The rows run in order on one configuration, and some expect what an earlier row left: "fast"
  // is refused and the speed stays at the 0 of "auto", "Serial" leaves the 2 of "IP". Not every
  // refusal leaves all words alone: "USB, abc" sets the serial number to 0, and "9, 5" keeps
  // DR_PRE but stores 5 in IR_PRE.
  const struct {
    int command;
    QStringList args;
    const char* status;
    // Speeds are held in Hz, a bare number being kHz: 4000 gives 4000000. They are whole kHz, at
    // least one: 100Hz gives 1000, 1500Hz goes down to 1000 and 1501Hz up to 2000.
    std::vector<std::pair<DEV_CONFIG_PARAMS, U32>> words;
    const char* hostName = nullptr;  // checked when given
  } cases[] = {
    {kSetTIFSpeed, {"4000"}, "", {{DEV_CONFIG_TIF_SPEED, 4000000}}},
    {kSetTIFSpeed, {"4 MHz"}, "", {{DEV_CONFIG_TIF_SPEED, 4000000}}},
    {kSetTIFSpeed, {"100Hz"}, "", {{DEV_CONFIG_TIF_SPEED, 1000}}},
    {kSetTIFSpeed, {"1500Hz"}, "", {{DEV_CONFIG_TIF_SPEED, 1000}}},
    {kSetTIFSpeed, {"1501Hz"}, "", {{DEV_CONFIG_TIF_SPEED, 2000}}},
    {kSetTIFSpeed, {"adaptive"}, "", {{DEV_CONFIG_TIF_SPEED, 65535}}},
    {kSetTIFSpeed, {"auto"}, "", {{DEV_CONFIG_TIF_SPEED, 0}}},
    {kSetTIFSpeed, {"fast"}, "invalid number", {{DEV_CONFIG_TIF_SPEED, 0}}},
    {kSetHostInterface, {"USB", "123456"}, "",
     {{DEV_CONFIG_HOST_IF, 1}, {DEV_CONFIG_SERIAL_NO, 123456}, {DEV_CONFIG_USE_SERIAL_NO, 1}}},
    {kSetHostInterface, {"USB", "abc"}, "invalid parameter: abc",
     {{DEV_CONFIG_HOST_IF, 1}, {DEV_CONFIG_SERIAL_NO, 0}, {DEV_CONFIG_USE_SERIAL_NO, 0}}},
    {kSetHostInterface, {"IP", "probe.local"}, "", {{DEV_CONFIG_HOST_IF, 2}}, "probe.local"},
    {kSetHostInterface, {"IP"}, "", {{DEV_CONFIG_HOST_IF, 2}}, ""},
    {kSetHostInterface, {"Serial"}, "unknown host interface", {{DEV_CONFIG_HOST_IF, 2}}},
    {kSetJTAGConfig, {"1", "4"}, "",
     {{DEV_CONFIG_DR_PRE, 1}, {DEV_CONFIG_IR_PRE, 4}, {DEV_CONFIG_MULTIPLE_TARGETS, 1}}},
    {kSetJTAGConfig, {"0", "0"}, "",
     {{DEV_CONFIG_DR_PRE, 0}, {DEV_CONFIG_IR_PRE, 0}, {DEV_CONFIG_MULTIPLE_TARGETS, 0}}},
    {kSetJTAGConfig, {"9", "5"}, "invalid parameter: 9",
     {{DEV_CONFIG_DR_PRE, 0}, {DEV_CONFIG_IR_PRE, 5}, {DEV_CONFIG_MULTIPLE_TARGETS, 1}}},
  };
  for (const auto& c : cases) {
    const QString line = GetCommandName(c.command) + " " + c.args.join(", ");
    // The wait for configuration jobs is on for every row, and the status is fetched before the
    // words, so Param below reads the settled configuration.
    EXPECT_EQ(RunSetting(c.command, c.args, true).toStdString(), c.status) << line.toStdString();
    for (const auto& word : c.words)
      EXPECT_EQ(Param(word.first), word.second) << line.toStdString() << " word " << word.first;
    // A null name skips the check, while an empty one demands that the host name is empty, as
    // after "IP" without an address.
    if (c.hostName) {
      EXPECT_STREQ(CDevice::Instance()->GetConfig().HostName, c.hostName) << line.toStdString();
    }
  }
}

TEST_F(MainWindowSettings, ProbeScriptIsFoundAndLogFileNeedsAWritablePlace)
{
  QTemporaryDir dir;
  QDir(dir.path()).mkdir("scripts");
  const QString script = QDir(dir.path()).filePath("scripts/setup.kscript");
  // Opening for writing creates the file, and the temporary closes it at the end of the statement.
  // It stays empty: the lookup needs it only to exist.
  QFile(script).open(QIODevice::WriteOnly);
  CFileFinder::Instance()->AddSearchPath(QDir(dir.path()).filePath("scripts"));
  EXPECT_EQ(RunSetting(kSetKestrelScript, {"setup.kscript"}, true).toStdString(), "");
  // The command was given the bare name, so the full path here shows that the search path was
  // used.
  EXPECT_EQ(QString::fromUtf8(CDevice::Instance()->GetConfig().ScriptFile), script);
  const QString missing = RunSetting(kSetKestrelScript, {"missing.kscript"}, true);
  EXPECT_TRUE(missing.startsWith("file not found ")) << missing.toStdString();
  // A failed lookup must leave the script set before in place.
  EXPECT_EQ(QString::fromUtf8(CDevice::Instance()->GetConfig().ScriptFile), script);

  const QString log = QDir(dir.path()).filePath("probe.log");
  EXPECT_EQ(RunSetting(kSetKestrelLogFile, {log}, true).toStdString(), "");
  EXPECT_EQ(QString::fromUtf8(CDevice::Instance()->GetConfig().LogFile), log);
  // The parent folders do not exist, so no log file can be created there, and the earlier log file
  // has to stay configured.
  const QString nowhere = QDir(dir.path()).filePath("no/such/dir/probe.log");
  EXPECT_EQ(RunSetting(kSetKestrelLogFile, {nowhere}, true), "invalid filename " + nowhere);
  EXPECT_EQ(QString::fromUtf8(CDevice::Instance()->GetConfig().LogFile), log);
}

// Without a name the device selection dialog asks; cancelled, nothing
// changes; a device picked from the probe's list is set.
TEST_F(MainWindowSettings, SetDeviceWithoutANameAsksForTheDevice)
{
  // A known starting device, so that the check after the cancelled dialog can tell "unchanged"
  // from "never set".
  KAPI::ProjectSetDevice("MPS2-AN386");
  {
    // The answer has to be in place before the command runs, because the modal dialog opens inside
    // RunSetting. The block ends this answer's life before the next one for the same dialog type
    // is made.
    ModalAnswer<CDeviceSelectionDialog> cancel([](CDeviceSelectionDialog* dialog) { dialog->reject(); });
    RunSetting(kSetDevice, {}, true);
    EXPECT_EQ(cancel.Shown(), 1);
  }
  EXPECT_STREQ(CDevice::Instance()->GetConfig().DeviceName, "MPS2-AN386");
  QString picked;
  ModalAnswer<CDeviceSelectionDialog> pick([&picked](CDeviceSelectionDialog* dialog) {
    const QVector<int>& devices = dialog->GetModel()->GetVisibleDevices();
    ASSERT_GT(devices.size(), 1);
    // The visible list holds the model's device numbers, so its last element, not its position, is
    // what both SetSelectedDevice and GetDeviceName take.
    dialog->SetSelectedDevice(devices.last());
    picked = dialog->GetModel()->GetDeviceName(devices.last());
    EXPECT_EQ(dialog->findChild<QLabel*>("labelSelectedDevice")->text(), picked);
    dialog->accept();
  });
  RunSetting(kSetDevice, {}, true);
  // Had no dialog opened, picked would still be empty and the comparison below would say nothing
  // about the choice.
  ASSERT_EQ(pick.Shown(), 1);
  EXPECT_EQ(QString::fromUtf8(CDevice::Instance()->GetConfig().DeviceName), picked);
}

TEST_F(MainWindowSettings, PathAndSymbolCommands)
{
  QTemporaryDir dir;
  // The file must exist: with a wrong extension it is refused as "invalid parameter", whereas the
  // missing .svd in the table gives "file not found".
  const QString txt = QDir(dir.path()).filePath("regs.txt");
  QFile(txt).open(QIODevice::WriteOnly);
  CTerminalWindow* terminal = CTerminalWindow::Exists() ? CTerminalWindow::Instance() : nullptr;
  ASSERT_NE(terminal, nullptr);
  // Order matters here too. The same folder added twice counts twice, and the refused breakpoint
  // type is checked against the 1 that the row before it set.
  const struct {
    int command;
    QStringList args;
    const char* status;
    // Evaluated after the command has run, on the state this row and those before it leave. A row
    // that returns true checks the status text alone.
    std::function<bool()> holds;
  } cases[] = {
    {kProjAddSearchPath, {dir.path()}, "", [] { return CFileFinder::Instance()->GetSearchPaths().size() == 1; }},
    {kProjAddSearchPath, {dir.path()}, "", [] { return CFileFinder::Instance()->GetSearchPaths().size() == 2; }},
    {kProjAddSvdFile, {txt}, "invalid parameter", [] { return CProject::Instance()->GetSvdFiles().isEmpty(); }},
    {kProjAddSvdFile, {"/no/such/regs.svd"}, "file not found", [] { return CProject::Instance()->GetSvdFiles().isEmpty(); }},
    {kProjSetBPType, {"BP_TYPE_HARD"}, "", [] { return GetPrefValue(VAR_BREAKPOINT_TYPE) == 1; }},
    {kProjSetBPType, {"BP_TYPE_NONSENSE"}, "invalid parameter", [] { return GetPrefValue(VAR_BREAKPOINT_TYPE) == 1; }},
    {kProjSetBPType, {"2"}, "", [] { return GetPrefValue(VAR_BREAKPOINT_TYPE) == 2; }},
    {kProjRelocateSymbols, {"idle_step", "12abc"}, "invalid parameter \"12abc\"", [] { return true; }},
    {kProjSetTerminalLogFile, {""}, "", [terminal] { return terminal->GetText().endsWith(">> Logging disabled\n"); }},
    {kProjSetMemZoneRunning, {"NoSuchZone"}, "",
     [] { return GetCommandStatusText(kEditSysVar).isEmpty() || GetCommandStatusText(kEditSysVar).contains("NoSuchZone"); }},
  };
  for (const auto& c : cases) {
    const QString line = GetCommandName(c.command) + " " + c.args.join(", ");
    EXPECT_EQ(RunSetting(c.command, c.args, false).toStdString(), c.status) << line.toStdString();
    EXPECT_TRUE(c.holds()) << line.toStdString();
  }
}

// The flags are read in hexadecimal, "0x" or not, and a script's call is
// echoed as a project line spells it. The session's value changes; the
// stored preference, which every project starts from, stays.
TEST_F(MainWindowSettings, DisableSessionSaveSetsTheSessionsFlags)
{
  // "10" is read as 0x10, that is 16. "1FFFFFFFF" needs 33 bits and is refused, as is "-1"; the
  // refused rows expect the 4 that "0x4" left.
  const struct {
    const char* arg;
    const char* status;
    // 64 bits wide, so that 0xFFFFFFFF compares as 4294967295 and not as -1.
    I64 flags;
  } cases[] = {
    {"0xFFFFFFFF", "", 0xFFFFFFFF}, {"10", "", 0x10},
    {"0x4", "", 4},                 {"zz", "invalid parameter", 4},
    {"1FFFFFFFF", "invalid parameter", 4}, {"-1", "invalid parameter", 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RunSetting(kProjDisableSessionSave, {c.arg}, false).toStdString(), c.status) << c.arg;
    EXPECT_EQ(GetPrefValue(PREF_SESSION_SAVE_FLAGS), c.flags) << c.arg;
  }
  EXPECT_EQ(RunSetting(kProjDisableSessionSave, {}, false).toStdString(), "wrong parameter count");

  const int shown = DrainedConsoleText().size();
  // Called directly and not through RunSetting, which returns only the status, because the echoed
  // text is what is checked here.
  EXPECT_EQ(KAPI::ProjectDisableSessionSave(DISABLE_SAVE_ANY), 0);
  QCoreApplication::processEvents();
  const QString echoed = DrainedConsoleText().mid(shown);
  EXPECT_EQ(echoed.count("Project.DisableSessionSave (0xFFFFFFFF);"), 1) << echoed.toStdString();
  EXPECT_FALSE(echoed.contains("Edit.Preference")) << echoed.toStdString();
  EXPECT_EQ(GetPrefValue(PREF_SESSION_SAVE_FLAGS), 0xFFFFFFFF);
  // Saving now, while the session holds 0xFFFFFFFF, shows that the session's value is not written
  // out as the user's preference.
  SysVarsSavePreferences();
  EXPECT_EQ(GetSetting({"AppData", "Preferences", "Preferences"}, "PREF_SESSION_SAVE_FLAGS").toInt(), 0);

  // The next project starts from the user's own flags.
  CProject::Instance()->Clear();
  EXPECT_EQ(GetPrefValue(PREF_SESSION_SAVE_FLAGS), 0);
}

// The 100th range is dropped; the count stays at 99.
TEST_F(MainWindowSettings, QMXSearchRangesStopAt99)
{
  // The call returns 0 for the 100th range as well, so a caller learns nothing of the drop; only
  // the count shows it.
  for (U32 n = 0; n < 100; ++n)
    EXPECT_EQ(KAPI::ProjectAddQMXSearchRange(0x20000000 + n * 0x100, 0x100), 0);
  const DEV_CONFIG config = CDevice::Instance()->GetConfig();
  ASSERT_EQ(config.Params[DEV_CONFIG_QMX_RANGE_COUNT], kMaxQMXSearchRanges);
  // Index 98 is the last one kept, 0x20006200. It would read 0x20006300 if the 100th range had
  // overwritten it.
  EXPECT_EQ(config.QMXSearchRanges[98].Addr, 0x20000000u + 98 * 0x100);
  EXPECT_EQ(RunSetting(kProjAddQMXSearchRange, {"0x1000", "0x10"}, false).toStdString(), "");
  // The list is full by now, yet a size that cannot be read is still reported.
  EXPECT_EQ(RunSetting(kProjAddQMXSearchRange, {"0x1000", "big"}, false).toStdString(), "invalid parameter: big");
}

TEST_F(MainWindowSettings, TraceAndChannelCommands)
{
  CTerminalWindow* terminal = CTerminalWindow::Exists() ? CTerminalWindow::Instance() : nullptr;
  ASSERT_NE(terminal, nullptr);
  // Refused for its length; the check after the loop makes sure that no such file was created on
  // the way.
  const QString longName = QDir::temp().filePath(QString(150, 'x'));
  const struct {
    int command;
    QStringList args;
    const char* status;
    std::function<bool()> holds;
  } cases[] = {
    {kProjSetTraceTiming, {"130", "0", "-75", "49"}, "",
     [] {
       // Delays end on multiples of 50, cut toward zero: 130 gives 100, -75 gives -50 and 49 gives
       // 0. The next row shows that nothing is stored unless all four can be read: its 500 does
       // not replace the 100.
       return GetPrefValue(VAR_TRACE_PORT_DELAY_0) == 100 && GetPrefValue(VAR_TRACE_PORT_DELAY_1) == 0 &&
              GetPrefValue(VAR_TRACE_PORT_DELAY_2) == -50 && GetPrefValue(VAR_TRACE_PORT_DELAY_3) == 0;
     }},
    {kProjSetTraceTiming, {"500", "500", "500", "x"}, "invalid parameter",
     [] { return GetPrefValue(VAR_TRACE_PORT_DELAY_0) == 100; }},
    {kProjSetSWO, {"on", "6MHz", "72MHz"}, "",
     [] {
       // "on" selects source 3 and stores both speeds in Hz. "off" clears the source only if it is
       // 3: in the later row the source 2 stays, although the speed given with "off" is still
       // stored.
       return GetPrefValue(VAR_TRACE_SOURCE) == 3 && GetPrefValue(VAR_SWO_SPEED) == 6000000 &&
              GetPrefValue(VAR_SWO_CPU_SPEED) == 72000000;
     }},
    {kProjSetSWO, {"off", "x", "y"}, "", [] { return GetPrefValue(VAR_TRACE_SOURCE) == 0; }},
    {kProjSetTraceSource, {"Trace Buffer"}, "", [] { return GetPrefValue(VAR_TRACE_SOURCE) == 2; }},
    {kProjSetSWO, {"off", "1MHz", "2MHz"}, "",
     [] { return GetPrefValue(VAR_TRACE_SOURCE) == 2 && GetPrefValue(VAR_SWO_SPEED) == 1000000; }},
    {kSetSemihosting, {"maybe"}, "invalid parameter", [terminal] { return !terminal->IsCapturingSemihosting(); }},
    {kSetQMX, {"maybe"}, "invalid parameter", [terminal] { return !terminal->IsCapturingQMX(); }},
    {kSetQMX, {"on"}, "", [terminal] { return terminal->IsCapturingQMX() && GetPrefValue(VAR_QMX_ENABLED) == 1; }},
    {kProjSetTraceFile, {"", "0", "no"}, "",
     [] { return SysVarGetText(GetSysVar(VAR_TRACE_FILE_PATH)).isEmpty(); }},
    {kProjSetTraceFile, {longName, "0", "no"}, "invalid filename",
     [] { return SysVarGetText(GetSysVar(VAR_TRACE_FILE_PATH)).isEmpty(); }},
    {kProjSetTraceFile, {"", "lots", "no"}, "invalid parameter: lots", [] { return true; }},
  };
  for (const auto& c : cases) {
    const QString line = GetCommandName(c.command) + " " + c.args.join(", ");
    const QString status = RunSetting(c.command, c.args, false);
    const std::string shown = status.toStdString();
    // The status need only begin with the expected text, since some messages go on with the
    // offending value. Every text begins with an empty one, so the second half demands that an
    // expected empty status really is empty.
    EXPECT_TRUE(shown.rfind(c.status, 0) == 0 && shown.empty() == (*c.status == '\0'))
        << line.toStdString() << ": " << status.toStdString();
    EXPECT_TRUE(c.holds()) << line.toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists(longName));
}

// The image's regions are analysed from their first aligned address; the
// cache is emptied first.
TEST_F(MainWindowSettings, ReanalyzeProgramCodeFromTheImage)
{
  ConfirmPath(QFileInfo(TARSUS_CORE_PLUGIN_PATH).canonicalFilePath());
  CProject::Instance()->SetCorePluginPath(TARSUS_CORE_PLUGIN_PATH);
  ASSERT_GE(CMainWindow::Instance()->LoadCorePlugin(kSettingsCortexM4, false), 0);
  // Thumb NOPs (0xBF00), the region starting one byte into them.
  std::vector<U8> code(0x41);
  for (size_t i = 1; i + 1 < code.size(); i += 2) {
    code[i] = 0x00;
    code[i + 1] = 0xBF;
  }
  CORE_IMAGE_REGION region{};
  // An odd start address: the first aligned address inside the region is 0x10002, which is where
  // the analysis has to begin.
  region.address = 0x10001;
  region.imageAddress = 0x10001;
  // One less than the buffer, to match the data pointer that starts at its second byte; the region
  // then ends exactly where the buffer does.
  region.size = static_cast<U32>(code.size() - 1);
  region.data = code.data() + 1;
  ASSERT_EQ(Core::SetImage(1, &region), 0);
  EXPECT_GT(CMainWindow::Instance()->ReanalyzeProgramCode(), 0);
  EXPECT_EQ(Core::GetInstCachePageCount(), 1u);
  CORE_INST_INFO info{};
  // Zero means that the address is in the cache; anything else means it is not, as for 0x10000
  // below, which lies before the region.
  EXPECT_EQ(Core::GetCachedInstInfo(&info, 0x10002), 0);
  EXPECT_EQ(info.length, 2u);
  EXPECT_NE(Core::GetCachedInstInfo(&info, 0x10000), 0);
  Core::ClearImage();
  // With no image there is nothing to analyse, but the rebuild still empties the cache, so the
  // page counted above is gone.
  EXPECT_EQ(CMainWindow::Instance()->ReanalyzeProgramCode(), 0);
  EXPECT_EQ(Core::GetInstCachePageCount(), 0u);
  // The project outlives the case and the fixture does not reset this path.
  CProject::Instance()->SetCorePluginPath(QString());
}

}  // namespace

namespace {

// The window's plug-in notices while the object lives.
struct SettingsPluginNotices {
  QStringList seen;
  // Receiver of the connections, which end when it is destroyed. Declared after seen, it is
  // destroyed before it, so no notice can reach a list that is already gone.
  QObject context;
  explicit SettingsPluginNotices(CMainWindow* w)
  {
    QObject::connect(w, &CMainWindow::PluginLoaded, &context, [this](QString, PLUGIN_TYPES) { seen << "loaded"; });
    QObject::connect(w, &CMainWindow::PluginReconfigured, &context,
                     [this](QString, PLUGIN_TYPES) { seen << "reconfigured"; });
    // Recorded although no case expects it: an unload on the way would show up as an extra entry
    // in the comparisons.
    QObject::connect(w, &CMainWindow::PluginUnloaded, &context, [this](QString, PLUGIN_TYPES) { seen << "unloaded"; });
  }
};

// A plug-in that declines to reconfigure is announced once, when it loads.
TEST_F(MainWindowSettings, ADeclinedReconfigurationAnnouncesNothing)
{
  constexpr U32 kCortexM7 = 0x0E000007;
  const QString declining = TARSUS_DECLINING_PLUGIN_PATH;
  ConfirmPath(QFileInfo(declining).canonicalFilePath());
  CProject::Instance()->SetCorePluginPath(declining);
  CMainWindow* w = CMainWindow::Instance();
  // Made before the first load, or the one notice the case expects would be missed.
  SettingsPluginNotices notices(w);
  EXPECT_EQ(w->LoadCorePlugin(kSettingsCortexM4, false), 0);
  // The library is already loaded, so another core asks it to reconfigure. The result 1 stands for
  // its refusal, where the first load gave 0.
  EXPECT_EQ(w->LoadCorePlugin(kCortexM7, false), 1);
  EXPECT_EQ(w->ReconfigureCorePlugin(), 1);
  EXPECT_EQ(notices.seen, QStringList{"loaded"});
  CProject::Instance()->SetCorePluginPath(QString());
}

// The plug-in named without its extension is found; named again while it
// is loaded, nothing happens.
TEST_F(MainWindowSettings, SetCorePluginFindsTheLibraryByItsName)
{
  const QString plugin = QFileInfo(TARSUS_CORE_PLUGIN_PATH).canonicalFilePath();
  ConfirmPath(plugin);
  KAPI::ProjectSetDevice("MPS2-AN386");
  CMainWindow* w = CMainWindow::Instance();
  SettingsPluginNotices notices(w);
  // completeBaseName drops only the last suffix, so the command has to supply the extension
  // itself.
  const QString withoutSuffix = QFileInfo(plugin).path() + "/" + QFileInfo(plugin).completeBaseName();
  EXPECT_EQ(RunSetting(kProjSetCorePlugin, {withoutSuffix}, false).toStdString(), "");
  // Compared in canonical form, because the project may hold another spelling of the same path.
  EXPECT_EQ(QFileInfo(CProject::Instance()->GetCorePluginPath()).canonicalFilePath(), plugin);
  EXPECT_TRUE(IsCorePluginLoaded());
  EXPECT_EQ(RunSetting(kProjSetCorePlugin, {CProject::Instance()->GetCorePluginPath()}, false).toStdString(), "");
  EXPECT_EQ(RunSetting(kProjSetCorePlugin, {"/no/such/Plugin"}, false).toStdString(), "file not found");
  // Covers all three commands: the repeated name and the missing file must add no notice, neither
  // a second load nor an unload.
  EXPECT_EQ(notices.seen, QStringList{"loaded"});
  EXPECT_EQ(w->ReconfigureCorePlugin(), 0);
  // The parentheses keep the macro from splitting its argument at the comma inside the braces.
  EXPECT_EQ(notices.seen, (QStringList{"loaded", "reconfigured"}));
  CProject::Instance()->SetCorePluginPath(QString());
}

}  // namespace
