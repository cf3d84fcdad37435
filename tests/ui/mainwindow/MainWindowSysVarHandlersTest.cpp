// System variables edited through the console while connected reach the
// device configuration, the probe, the job queue and the trace store; a
// handler that sets a variable back announces nothing more. Preferences
// the trace source cannot serve are forced back with a message.
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"
#include "tests/support/Missing.h"

#include "commands/ActionLinking.h"
#include "commands/CommandIds.h"
#include "commands/SysVars.h"
#include "core/PrefValues.h"
#include "core/TraceStore.h"
#include "device/CoreModule.h"
#include "device/DeviceConfig.h"
#include "device/ProbeCalls.h"
#include "symbols/files/FileFinder.h"
#include "symbols/store/ElfApi.h"
#include "tests/device/CallLog.h"
#include "ui/breakpoints/BreakpointWindow.h"
#include "ui/dialogs/TerminalWindow.h"
#include "ui/graphs/DataGraphWindow.h"
#include "ui/source/SourceFilesWindow.h"
#include "ui/source/SourceWindow.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace {

// Types Edit.SysVar and Edit.Preference lines into the console and checks where the new value
// arrives: the device configuration, the logged probe calls, the queued jobs, the trace store or
// the windows. Most cases start a halted session first, others show what happens without a
// connection or a program. The logs are emptied when they are taken, so a case takes them once
// before the line under test and once after it. Variables outlast a case, and the teardown puts
// back those it lists.
class MainWindowSysVarHandlers : public TypedConsoleSession {
protected:
  void TearDown() override
  {
    for (int id : {VAR_TRACE_PORT_DELAY_0, VAR_TRACE_PORT_DELAY_1, VAR_TRACE_PORT_DELAY_2, VAR_TRACE_PORT_DELAY_3,
                   VAR_TRACE_SOURCE, VAR_TRACE_PORT_WIDTH, VAR_TRACE_CORE_CLOCK, VAR_BREAK_AT_THIS_SYMBOL,
                   VAR_TRACE_TIMESTAMPS_ENABLED, PREF_TIMESTAMP_FORMAT, VAR_SEMIHOSTING_ENABLED, VAR_QMX_ENABLED,
                   VAR_BREAKPOINT_TYPE, VAR_HSS_SPEED, VAR_SWO_SPEED}) {
      SYSVAR* entry = GetSysVar(id);
      // Text variables cannot take the numeric default used for the others, so they are set to
      // "main" as text; this replaces the "nosuch" some cases leave behind.
      if (SysVarIsString(entry))
        SysVarSetValueFromText(entry, QStringLiteral("main"), false);
      else
        SysVarSetValue(entry, SysVarGetDefault(entry), false);
    }
    TypedConsoleSession::TearDown();
  }

  // Counts the SysVarEdited announcements while the case runs.
  void CountAnnouncements()
  {
    QObject::connect(CMainWindow::Instance(), &CMainWindow::SysVarEdited, CMainWindow::Instance(),
                     [this](int, I64) { ++m_Announced; });
  }
  // The count runs on until a case sets it to 0, so a loop that checks single lines must reset it
  // before each one.
  int m_Announced = 0;

  // The TraceSampleAdjust commands the probe was sent since the last call.
  static QStringList TakeSampleAdjusts()
  {
    // Taking the calls empties the log, so probe calls other than TraceSampleAdjust are gone for
    // later checks as well.
    QStringList out;
    for (const QString& call : device_test::CallsOf(device_test::TakeCalls(), "ExecCommand("))
      if (call.contains("TraceSampleAdjust"))
        out << call;
    return out;
  }
};

TEST_F(MainWindowSysVarHandlers, DelaysSpeedClockAndSourceWhileConnected)
{
  TARSUS_REQUIRE_FIRMWARE();
  StartHalted();
  CDevice* device = CDevice::Instance();
  CountAnnouncements();
  device_test::ProbeCallLog log;
  device_test::TakeCalls();

  // The text is converted with its unit: "4 MHz" arrives in the configuration as 4000000.
  Type("Edit.SysVar (VAR_TIF_SPEED, \"4 MHz\")");
  EXPECT_EQ(device->Config.Params[DEV_CONFIG_TIF_SPEED], 4000000u);

  // Delays are stored in steps of 50, cut towards zero: 130 becomes 100, where rounding to the
  // nearest step would give 150, -130 becomes -100, and 150 stays.
  const struct {
    int id;
    int given;
    I64 stored;
  } delays[] = {{VAR_TRACE_PORT_DELAY_0, 130, 100}, {VAR_TRACE_PORT_DELAY_1, -130, -100}, {VAR_TRACE_PORT_DELAY_2, 150, 150}};
  for (const auto& d : delays) {
    m_Announced = 0;
    device_test::TakeCalls();
    Type(QString("Edit.SysVar (%1, %2)").arg(GetSysVar(d.id)->name).arg(d.given));
    EXPECT_EQ(GetPrefValue(d.id), d.stored) << d.given;
    // One announcement is expected even where the stored value differs from the typed one, so
    // writing the corrected value back must stay silent.
    EXPECT_EQ(m_Announced, 1) << d.given;
    U32 now[4];
    // Reading the four delays in a loop relies on their ids following one another. A negative
    // delay is passed on as its U32 bit pattern, -100 as 4294967196.
    for (int i = 0; i < 4; ++i)
      now[i] = static_cast<U32>(GetPrefValue(VAR_TRACE_PORT_DELAY_0 + i));
    const QStringList sent = TakeSampleAdjusts();
    // Each edit sends a single command with all four delays, built from the stored values and not
    // from the typed ones.
    ASSERT_EQ(sent.size(), 1) << d.given;
    EXPECT_TRUE(sent[0].contains(QString::fromLatin1(CDevice::BuildTraceSampleAdjustCmd(now)))) << sent[0].toStdString();
  }

  // The terminal starts SWO only while it is open, and with a known clock
  // without measuring it first.
  Type("Window.Show \"Terminal\"");
  Type("Edit.SysVar (VAR_SWO_CPU_SPEED, 72000000)");
  // Between pins and buffer the simple trace stops first; towards SWO not.
  const struct {
    const char* from;
    const char* to;
    int disables;
  } sources[] = {{"2", "1", 1}, {"1", "3", 0}, {"3", "2", 0}, {"1", "2", 1}};
  for (const auto& s : sources) {
    SysVarSetValue(GetSysVar(VAR_TRACE_SOURCE), QString(s.from).toInt(), false);
    Type(QString("Edit.SysVar (VAR_TRACE_SOURCE, %1)").arg(s.from));
    // Throws away the jobs queued while the starting source was set, so that the counts below
    // belong to the switch alone.
    TakeJobs();
    Type(QString("Edit.SysVar (VAR_TRACE_SOURCE, %1)").arg(s.to));
    // Taken once into a vector because taking empties the queue, and three counts need the same
    // jobs.
    const std::vector<U32> jobs = TakeJobs();
    EXPECT_EQ(Count(jobs, JT_DISABLE_SIMPLE_TRACE), s.disables) << s.from << "->" << s.to;
    // SWO capture follows the trace source, starting when it turns on and
    // stopped whenever another source is chosen.
    const bool toSWO = QString(s.to) == "3";
    EXPECT_EQ(CTerminalWindow::Instance()->IsCapturingSWO(), toSWO) << s.from << "->" << s.to;
    EXPECT_EQ(Count(jobs, JT_START_SWO_TRACE), toSWO ? 1 : 0) << s.from << "->" << s.to;
    // The stop is queued for every target other than SWO, even from 2 to 1, where SWO was not the
    // source before.
    EXPECT_EQ(Count(jobs, JT_STOP_SWO_TRACE), toSWO ? 0 : 1) << s.from << "->" << s.to;
  }
  // A changed SWO speed restarts capture only while it is on.
  const struct {
    const char* source;
    int starts;
  } restarts[] = {{"3", 1}, {"1", 0}};
  for (const auto& r : restarts) {
    Type(QString("Edit.SysVar (VAR_TRACE_SOURCE, %1)").arg(r.source));
    // Switching to source 3 queues a start of its own; it is dropped here so that only a start
    // caused by the speed is counted.
    TakeJobs();
    Type("Edit.SysVar (VAR_SWO_SPEED, 2000000)");
    EXPECT_EQ(Count(TakeJobs(), JT_START_SWO_TRACE), r.starts) << r.source;
  }

  // A clock of 0 reaches the store as 1, which keeps the frequency above zero; other values pass
  // unchanged.
  const struct {
    const char* value;
    U64 clock;
  } clocks[] = {{"0", 1}, {"48000000", 48000000}};
  for (const auto& c : clocks) {
    Type(QString("Edit.SysVar (VAR_TRACE_CORE_CLOCK, %1)").arg(c.value));
    EXPECT_EQ(g_TraceStore.cpuFrequency, c.clock) << c.value;
  }
  Type("Edit.SysVar (VAR_TRACE_MAX_INST_CNT, 5000)");
  EXPECT_EQ(g_TraceStore.capacity, 5000u);
}

TEST_F(MainWindowSysVarHandlers, BreakAtSymbolAndPortWidth)
{
  TARSUS_REQUIRE_FIRMWARE();
  StartHalted();
  CDevice* device = CDevice::Instance();
  Mark();
  // With a program loaded the name is looked up, and a miss is reported. The case without a
  // program expects the same line to pass without a message.
  Type("Edit.SysVar (VAR_BREAK_AT_THIS_SYMBOL, nosuch)");
  EXPECT_TRUE(NewLines().contains("Edit.SysVar (VAR_BREAK_AT_THIS_SYMBOL, nosuch): unknown symbol"))
      << NewLines().join('\n').toStdString();
  Type("Edit.SysVar (VAR_BREAK_AT_THIS_SYMBOL, idle_step)");
  EXPECT_EQ(device->Config.Params[DEV_CONFIG_BREAK_AT_SYMBOL_ADDR], Symbol("idle_step"));
  EXPECT_EQ(Symbol("idle_step") % 2, 0u);

  // Below the probe version that configures the width: reset to the default
  // with no second announcement.
  device_test::ProbeCallLog log;
  // The plus sign turns the lambda into the plain function pointer the call table needs. 61401 is
  // one below the first version that accepts a width.
  device_test::ProbeCallLog::Replace(&ProbeCalls::GetDLLVersion, +[] { return 61401; });
  // The device keeps the version it has read, so it must read again after each replacement, or the
  // width would still be judged by the old one.
  device->UpdateKestrelLibVersion();
  CountAnnouncements();
  Type("Edit.SysVar (VAR_TRACE_PORT_WIDTH, 2)");
  // The typed 2 is replaced by the default of 4. With version 61402 further down, the same line
  // keeps the 2.
  EXPECT_EQ(GetPrefValue(VAR_TRACE_PORT_WIDTH), SysVarGetDefault(GetSysVar(VAR_TRACE_PORT_WIDTH)));
  EXPECT_EQ(SysVarGetDefault(GetSysVar(VAR_TRACE_PORT_WIDTH)), 4);
  EXPECT_EQ(m_Announced, 1);
  device_test::ProbeCallLog::Replace(&ProbeCalls::GetDLLVersion, +[] { return 61402; });
  device->UpdateKestrelLibVersion();
  Type("Edit.SysVar (VAR_TRACE_PORT_WIDTH, 2)");
  EXPECT_EQ(GetPrefValue(VAR_TRACE_PORT_WIDTH), 2);
}

// Global because the two recorders below are called through plain function pointers and cannot
// capture a list of the case.
QStringList g_SysVarSemihostingCalls;

int SysVarRecordInitSemihosting(const char* config)
{
  g_SysVarSemihostingCalls << QStringLiteral("init ") + QString::fromUtf8(config);
  return 0;
}

int SysVarRecordDeinitSemihosting()
{
  g_SysVarSemihostingCalls << QStringLiteral("deinit");
  return 0;
}

TEST_F(MainWindowSysVarHandlers, BreakpointTypeHssSemihostingAndQmxReachTheirWindows)
{
  TARSUS_REQUIRE_FIRMWARE();
  StartHalted();
  CBreakpointWindow* breakpoints = CMainWindow::Instance()->GetBreakpointWindow();
  ASSERT_NE(breakpoints, nullptr);
  const CSrcLoc main = ElfApi::GetSrcLoc(Symbol("main"));
  // The breakpoint starts with any type allowed, so that the later change to type 2 can be seen on
  // it.
  breakpoints->SetBreakpointsOnSrcLoc(main, BP_STATE_ON, BP_TYPE_ANY);
  Settle();
  CTerminalWindow* terminal = CTerminalWindow::Instance();
  terminal->SetSemihostingConfig(QStringLiteral("--cfg"));
  // The plug-in's semihosting switch, recorded.
  const CORE_PLUGIN_API* loaded = Core::GetPluginApi();
  ASSERT_NE(loaded, nullptr);
  // A copy of the loaded table in which just the two semihosting entries are replaced; every other
  // plug-in call still reaches the real functions.
  CORE_PLUGIN_API recording = *loaded;
  recording.InitSemihosting = &SysVarRecordInitSemihosting;
  recording.DeinitSemihosting = &SysVarRecordDeinitSemihosting;
  // The table is a local of this case, so the loaded one has to be set again before the case
  // returns. Checks in between should be EXPECT and not ASSERT, which would return early and skip
  // that.
  Core::SetPluginApi(&recording);

  // Finds the breakpoint by file and line. The result -1 for a missing one matches no type, so a
  // lost breakpoint fails the check too.
  const auto permittedType = [breakpoints, main] {
    for (const BreakpointRecord& r : breakpoints->GetBreakpoints(false))
      if (r.location.file == main.file && r.location.line == main.line)
        return static_cast<int>(r.permittedType);
    return -1;
  };
  // The rows depend on their order: semihosting is switched off after it was on, and the last row
  // finds QMX already at 0 after the failed start, which is why it adds no text.
  const struct {
    const char* line;
    const char* terminalAdds;
    QStringList pluginCalls;
    std::function<bool()> reached;
  } cases[] = {
    {"Edit.SysVar (VAR_BREAKPOINT_TYPE, 2)", "", {}, [&] { return permittedType() == 2; }},
    {"Edit.SysVar (VAR_HSS_SPEED, \"2 kHz\")", "", {},
     [] { return CDataGraphWindow::Instance()->GetHSSSpeed() == 2000; }},
    {"Edit.SysVar (VAR_SEMIHOSTING_ENABLED, 1)", ">> Semihosting IO active\n", {"init --cfg"},
     [terminal] { return terminal->IsCapturingSemihosting(); }},
    {"Edit.SysVar (VAR_SEMIHOSTING_ENABLED, 0)", ">> Semihosting IO inactive\n", {"deinit"},
     [terminal] { return !terminal->IsCapturingSemihosting(); }},
    // The program has no QMX control block: the start fails and turns QMX off again.
    {"Edit.SysVar (VAR_QMX_ENABLED, 1)",
     ">> QMX active\n>> Failed to activate QMX. Please verify that the target application uses Varnell's QMX "
     "library. Also verify that the hardware setup supports background memory access or that BMA emulation is "
     "permitted (system variable VAR_ALLOW_BMA_EMULATION).\n>> QMX inactive\n",
     {},
     [terminal] { return !terminal->IsCapturingQMX() && GetPrefValue(VAR_QMX_ENABLED) == 0; }},
    {"Edit.SysVar (VAR_QMX_ENABLED, 0)", "", {}, [terminal] { return !terminal->IsCapturingQMX(); }},
  };
  for (const auto& c : cases) {
    // The terminal keeps its earlier text, so the length before the line marks where the new
    // output begins.
    const QString before = terminal->GetText();
    g_SysVarSemihostingCalls.clear();
    Type(c.line);
    EXPECT_TRUE(c.reached()) << c.line;
    EXPECT_EQ(terminal->GetText().mid(before.size()).toStdString(), c.terminalAdds) << c.line;
    EXPECT_EQ(g_SysVarSemihostingCalls, c.pluginCalls) << c.line;
  }
  Core::SetPluginApi(loaded);
}

// Unconnected, the semihosting switch is printed but the plug-in is not asked.
TEST_F(MainWindowSysVarHandlers, SemihostingUnconnectedTouchesNoPlugin)
{
  CTerminalWindow* terminal = CTerminalWindow::Instance();
  const QString before = terminal->GetText();
  g_SysVarSemihostingCalls.clear();
  Type("Edit.SysVar (VAR_SEMIHOSTING_ENABLED, 1)");
  EXPECT_EQ(terminal->GetText().mid(before.size()).toStdString(), ">> Semihosting IO active\n");
  EXPECT_TRUE(g_SysVarSemihostingCalls.isEmpty());
}

// The new-window actions of the form ask Window.Show for a window of the kind.
TEST_F(MainWindowSysVarHandlers, NewWindowActionsRunWindowShow)
{
  // Both form actions end in this one command action, so watching it is enough to see what each of
  // them asked for.
  QAction* show = GetCommandAction(kWindowShow);
  ASSERT_NE(show, nullptr);
  QStringList asked;
  // Before the handler: the console's echo clears the arguments after it.
  const auto connection = QObject::connect(CMainWindow::Instance(), &CWindow::ActionTriggered,
                                           [show, &asked](QAction* action) {
                                             // The arguments are carried in the action's data as a
                                             // string list and are read while the signal is being
                                             // delivered.
                                             if (action == show)
                                               asked << show->data().toStringList().join(',');
                                           });
  for (const char* name : {"actionNewMemoryWindow", "actionNewRegisterWindow"}) {
    auto* action = CMainWindow::Instance()->findChild<QAction*>(name);
    ASSERT_NE(action, nullptr) << name;
    action->trigger();
  }
  // The lambda holds a reference to the local list, so the connection has to end before the case
  // does.
  QObject::disconnect(connection);
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(asked, (QStringList{"Memory", "Registers"}));
}

// Documents whose files were missing follow the path resolution; the source
// files list is resolved again.
TEST_F(MainWindowSysVarHandlers, PathResolutionReopensMissingDocuments)
{
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkpath("found"));
  const QString found = QDir(dir.path()).filePath("found/moved.c");
  QFile file(found);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  const QString existing = QDir(dir.path()).filePath("found/kept.c");
  QFile other(existing);
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.close();
  CSourceWindow* source = CMainWindow::Instance()->GetSourceWindow();
  ASSERT_NE(source, nullptr);
  // The same file name exists under "found", so this path can be resolved later, while nowhere.c
  // exists in neither directory.
  const QString missing = QDir(dir.path()).filePath("gone/moved.c");
  const QString nowhere = QDir(dir.path()).filePath("gone/nowhere.c");
  source->Open(existing);
  source->Open(missing);
  source->Open(nowhere);
  // The search path has to be in place before the handler is called, since it is the handler that
  // looks for the missing files again.
  CFileFinder::Instance()->AddSearchPath(QDir(dir.path()).filePath("found"));
  CMainWindow::Instance()->OnFilePathResolutionSettingsChanged();
  // The resolved document keeps its place between the other two, and the one that still cannot be
  // found stays open under its old path.
  EXPECT_EQ(source->GetFilePaths(), (QStringList{existing, found, nowhere}));
  EXPECT_EQ(source->GetActiveFile().path, found);
  // The finder is shared, so its search path must not outlive the temporary directory.
  CFileFinder::Instance()->Clear();
}

// Without a program the break symbol is only stored.
TEST_F(MainWindowSysVarHandlers, BreakAtSymbolWithoutAProgram)
{
  Mark();
  Type("Edit.SysVar (VAR_BREAK_AT_THIS_SYMBOL, nosuch)");
  // The whole output is compared: the echo alone, with no message about an unknown symbol.
  EXPECT_EQ(NewLines().join('\n').toStdString(), "Edit.SysVar (VAR_BREAK_AT_THIS_SYMBOL, nosuch);");
  EXPECT_EQ(GetPrefText(VAR_BREAK_AT_THIS_SYMBOL).toStdString(), "nosuch");
}

// The timestamp format the trace source or disabled timestamps cannot serve.
TEST_F(MainWindowSysVarHandlers, TimestampFormatFollowsTheTraceSettings)
{
  // Source 2 is the one the message below calls TRACE_SOURCE_ETB. It does not serve "Cycles", so
  // the preference ends at 1, the instruction count.
  SysVarSetValue(GetSysVar(VAR_TRACE_SOURCE), 2, false);
  Mark();
  Type("Edit.Preference PREF_TIMESTAMP_FORMAT Cycles");
  EXPECT_EQ(GetPrefValue(PREF_TIMESTAMP_FORMAT), 1);
  const QString lines = NewLines().join('\n');
  EXPECT_TRUE(lines.contains("timestamp format \"Cycles\" is not supported in combination with trace source TRACE_SOURCE_ETB"))
      << lines.toStdString();
  // The forced value is echoed as a command of its own, in addition to the message that explains
  // it.
  EXPECT_TRUE(lines.contains("Edit.Preference (PREF_TIMESTAMP_FORMAT, TIMESTAMP_FORMAT_INST_CNT);")) << lines.toStdString();

  // Format 3, "Time", is set under source 1 before timestamps are switched off, so this message
  // comes from the switch and not from the source.
  SysVarSetValue(GetSysVar(VAR_TRACE_SOURCE), 1, false);
  SysVarSetValue(GetSysVar(PREF_TIMESTAMP_FORMAT), 3, false);
  Mark();
  Type("Edit.SysVar (VAR_TRACE_TIMESTAMPS_ENABLED, 0)");
  EXPECT_TRUE(NewLines().join('\n').contains("timestamp format \"Time\" is not supported when trace timestamps are disabled. Selecting format Instruction Count", Qt::CaseInsensitive))
      << NewLines().join('\n').toStdString();
  EXPECT_EQ(GetPrefValue(PREF_TIMESTAMP_FORMAT), 1);
}

// With a project file the forced format is recorded in its settings, once
// however often it is chosen.
TEST_F(MainWindowSysVarHandlers, TimestampFormatRecordedInTheProjectFile)
{
  QTemporaryDir dir;
  const QString path = dir.filePath("formats.tdebug");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // An empty OnProjectLoad is enough; the case needs a project that loads and has a file path, so
  // that there is a place to record the format.
  file.write("void OnProjectLoad (void) {\n}\n");
  file.close();
  ASSERT_EQ(KScript::Load(path), 0) << KScript::GetLastError().toStdString();
  ASSERT_EQ(CProject::Instance()->GetFilePath(), path);
  SysVarSetValue(GetSysVar(VAR_TRACE_SOURCE), 2, false);
  // The second round repeats the same choice and must replace the recorded line or leave it, not
  // add another.
  for (int round = 0; round < 2; ++round) {
    Mark();
    Type("Edit.Preference PREF_TIMESTAMP_FORMAT Cycles");
    EXPECT_EQ(GetPrefValue(PREF_TIMESTAMP_FORMAT), 1);
    EXPECT_TRUE(NewLines().join('\n').contains("Edit.Preference (PREF_TIMESTAMP_FORMAT, TIMESTAMP_FORMAT_INST_CNT);"))
        << NewLines().join('\n').toStdString();
  }
  // The file is read back from the disk, so the check covers what was really written and not what
  // the program holds in memory.
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
  QStringList recorded;
  for (const QString& line : lines)
    if (line.contains("PREF_TIMESTAMP_FORMAT"))
      recorded << line.trimmed();
  // Format 1 must not be the default, otherwise the recorded line could not be told from a default
  // setting.
  ASSERT_NE(SysVarGetDefault(GetSysVar(PREF_TIMESTAMP_FORMAT)), 1);
  EXPECT_EQ(recorded.size(), 1) << lines.join('\n').toStdString();
  for (const QString& line : recorded)
    EXPECT_TRUE(line.contains("Edit.Preference") && line.contains("TIMESTAMP_FORMAT_INST_CNT")) << line.toStdString();
}

}  // namespace
