// The tarsus program itself, started as a user would start it.
#include "tests/support/QtLeakSuppressions.h"
#include "tests/support/Missing.h"
#include "tests/support/ToolRunner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <csignal>
#include <cstdlib>
#include <string>

namespace {

class Startup : public testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(dir.isValid());
    configHome = dir.filePath("config");
    setenv("XDG_CONFIG_HOME", QFile::encodeName(configHome).constData(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("TARSUS_TEST_CLOSE_MS", "100", 1);
    ASSERT_TRUE(SuppressQtLeaks(dir.path()));
  }
  // The cases of the other suites of this program start without the close.
  void TearDown() override { unsetenv("TARSUS_TEST_CLOSE_MS"); }

  tarsus::test::ToolResult Run(std::vector<std::string> args)
  {
    args.insert(args.begin(), TARSUS_BINARY);
    return tarsus::test::RunTool(args);
  }
  std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }
  QByteArray Contents(const char* name) const
  {
    QFile f(dir.filePath(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  void Write(const char* name, const QByteArray& bytes) const
  {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  QString StoreFile() const { return configHome + "/Varnell/Tarsus.conf"; }

  QTemporaryDir dir;
  QString configHome;
};

TEST_F(Startup, DebugRunLogsPrefixedLinesAndExitsZero)
{
  Write("run.log", QByteArray(5000, '#'));
  Write("ts.bin", "old records");
  const auto r = Run({"-debug", "-logfile", Path("run.log"), "-loginterval", "100", "-logtimestamps", Path("ts.bin")});
  EXPECT_EQ(r.exitCode, 0) << r.err;

  const QByteArray log = Contents("run.log");
  EXPECT_FALSE(log.contains('#')) << "the log is truncated at start";
  EXPECT_TRUE(log.contains(" i  Test hook: debug message\n")) << log.constData();
  EXPECT_TRUE(log.contains("[W] Test hook: warning message\n"));
  EXPECT_TRUE(log.contains("[E] Test hook: critical message\n")) << log.constData();
  // The close writes its own lines after the test messages.
  QList<QByteArray> printed = QByteArray::fromStdString(r.out).split('\n');
  printed.removeAll(QByteArray());
  ASSERT_FALSE(printed.isEmpty());
  EXPECT_TRUE(log.endsWith(printed.last() + "\n")) << "the last lines are written at exit";
  for (const QByteArray& line : log.split('\n')) {
    if (!line.isEmpty()) {
      EXPECT_TRUE(line.startsWith(" i  ") || line.startsWith("[W] ") || line.startsWith("[E] ")) << line.constData();
    }
  }
  EXPECT_EQ(Contents("ts.bin"), "") << "the time-stamp file is truncated at start";

  EXPECT_NE(r.out.find(" i  Test hook: debug message\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("[E] Test hook: critical message\n"), std::string::npos) << r.out;
}

TEST_F(Startup, WithoutOptionsNothingIsPrintedOrLogged)
{
  const auto r = Run({});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(QDir(dir.path()).entryList({"*.log"}, QDir::Files).size(), 0);
}

TEST_F(Startup, ALogFileThatCannotBeOpenedDoesNotStopTheProgram)
{
  const auto r = Run({"-logfile", "/nonexistent/dir/x.log", "-loginterval", "10"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST_F(Startup, SettingsSurviveARestart)
{
  {
    QSettings store(StoreFile(), QSettings::IniFormat);
    store.setValue("AppData/Kept", "kept");
    store.setValue("AppData/MessageTimeouts/12345", "4294967295");
    store.setValue("AppData/Preferences/Colors/COLOR_PC_INACTIVE", "#123456");
    store.setValue("AppData/Preferences/Colors/COLOR_PC_ACTIVE", "#77ff6d");  // the default
    store.setValue("AppData/Preferences/Fonts/FONT_SRC_CODE", "DejaVu Sans Mono,  12pt,  Bold");
    store.setValue("AppData/Preferences/Fonts/FONT_CONSOLE", "DejaVu Sans Mono,  12pt,  Bold");
  }
  for (int run = 0; run < 2; ++run) {
    const auto r = Run({});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    QSettings store(StoreFile(), QSettings::IniFormat);
    // Every preference of the system-variable table is written at each close.
    QStringList keys = store.allKeys();
    const QStringList preferences = keys.filter(QRegularExpression("^AppData/Preferences/Preferences/PREF_"));
    EXPECT_EQ(preferences.size(), 51) << "run " << run;
    for (const QString& key : preferences)
      keys.removeOne(key);
    // The main window's application data, with the version that wrote it.
    const QStringList appData = keys.filter(QRegularExpression("^AppData/MainWindow/"));
    EXPECT_TRUE(appData.contains("AppData/MainWindow/Version")) << "run " << run;
    EXPECT_TRUE(appData.contains("AppData/MainWindow/RecentProjects")) << "run " << run;
    for (const QString& key : appData)
      keys.removeOne(key);
    // The Debug perspective's layout; no other perspective is ever written.
    const QStringList perspective = keys.filter(QRegularExpression("^AppData/Perspectives/Debug/"));
    EXPECT_TRUE(perspective.contains("AppData/Perspectives/Debug/WindowState")) << "run " << run;
    for (const QString& key : perspective)
      keys.removeOne(key);
    // The breakpoint window keeps its dialogs' last location, here none.
    EXPECT_EQ(store.value("AppData/BreakpointWindow/LastDialogInput").toString(), "") << "run " << run;
    keys.removeOne("AppData/BreakpointWindow/LastDialogInput");
    // The disassembly window keeps its Go To text, here never entered.
    EXPECT_EQ(store.value("AppData/DisassemblyWindow/Last Input Text").toString(), "0") << "run " << run;
    keys.removeOne("AppData/DisassemblyWindow/Last Input Text");
    // Each memory window keeps its display choices under its own name.
    const QStringList memory = keys.filter(QRegularExpression("^AppData/Memory 1/"));
    EXPECT_EQ(memory.size(), 5) << memory.join(", ").toStdString() << " run " << run;
    for (const QString& key : memory)
      keys.removeOne(key);
    // The graph windows keep the folder of their exports, the home folder
    // until one is chosen.
    for (const QString& window : {QStringLiteral("DataGraphWindow"), QStringLiteral("PowerGraph")}) {
      const QString key = "AppData/" + window + "/DefaultDir";
      EXPECT_EQ(store.value(key).toString(), QDir::homePath()) << key.toStdString() << " run " << run;
      keys.removeOne(key);
    }
    // The memory usage window keeps its Go To text, here never entered.
    EXPECT_EQ(store.value("AppData/MemoryUsageWindow/LastDialogInput").toString(), "0") << "run " << run;
    keys.removeOne("AppData/MemoryUsageWindow/LastDialogInput");
    // The first show without a recent project ran the new-project wizard,
    // which keeps its own choices.
    for (const QString& key : keys.filter(QRegularExpression("^AppData/ProjectWizard/")))
      keys.removeOne(key);
    // The answers of "do not show again" are forgotten at every close.
    EXPECT_EQ(keys, (QStringList{"AppData/Kept", "AppData/Preferences/Colors/COLOR_PC_INACTIVE",
                                 "AppData/Preferences/Fonts/FONT_SRC_CODE"}))
      << "run " << run;
    EXPECT_EQ(store.value("AppData/Kept").toString(), "kept");
    EXPECT_EQ(store.value("AppData/Preferences/Colors/COLOR_PC_INACTIVE").toString(), "#123456");
    EXPECT_EQ(store.value("AppData/Preferences/Fonts/FONT_SRC_CODE").toString(), "DejaVu Sans Mono,  12pt,  Bold");
  }
}

// With TARSUS_TEST_MESSAGES the first show reports when it began and ended,
// in milliseconds since the program began; the console test driver ends the
// run once the first show is over.
TEST_F(Startup, TheFirstShowReportsItsTimes)
{
  Write("console.txt", "# nothing to type\n");
  unsetenv("TARSUS_TEST_CLOSE_MS");
  setenv("TARSUS_TEST_MESSAGES", "1", 1);
  setenv("TARSUS_TEST_CONSOLE", QFile::encodeName(dir.filePath("console.txt")).constData(), 1);
  const auto r = Run({"-debug"});
  unsetenv("TARSUS_TEST_CONSOLE");
  unsetenv("TARSUS_TEST_MESSAGES");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const QString out = QString::fromStdString(r.out);
  const QRegularExpressionMatch began = QRegularExpression(" i  First show began (\\d+) ms after start\n").match(out);
  const QRegularExpressionMatch ended = QRegularExpression(" i  First show ended (\\d+) ms after start\n").match(out);
  ASSERT_TRUE(began.hasMatch()) << r.out;
  ASSERT_TRUE(ended.hasMatch()) << r.out;
  EXPECT_LT(began.capturedStart(), ended.capturedStart());
  EXPECT_LE(began.captured(1).toInt(), ended.captured(1).toInt());
}

// On the offscreen platform and on a real X display (xvfb-run) the main
// window comes up, runs its first show and the program ends with 0 once the
// test hook closed it.
struct ShownOnCase {
  const char* name;
  bool xvfb;
};

class ShownOn : public Startup, public testing::WithParamInterface<ShownOnCase> {};

TEST_P(ShownOn, TheMainWindowComesUpAndTheProgramEndsWithZeroWhenClosed)
{
  std::vector<std::string> args = {TARSUS_BINARY, "-debug"};
  if (GetParam().xvfb) {
    TARSUS_REQUIRE_XVFB();
    unsetenv("QT_QPA_PLATFORM");
    args.insert(args.begin(), {"xvfb-run", "-a"});
  }
  setenv("TARSUS_TEST_MESSAGES", "1", 1);
  setenv("TARSUS_TEST_CLOSE_MS", "300", 1);
  const auto r = tarsus::test::RunTool(args);
  unsetenv("TARSUS_TEST_MESSAGES");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("First show began"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("First show ended"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Platforms, ShownOn, testing::Values(ShownOnCase{"offscreen", false}, ShownOnCase{"xvfb", true}),
                         [](const testing::TestParamInfo<ShownOnCase>& info) { return std::string(info.param.name); });

// The one wait of these tests that may run out: a program that hangs.
const int kHangMs = 120000;

QList<QByteArray> Lines(const QByteArray& text)
{
  QList<QByteArray> lines = text.split('\n');
  lines.removeAll(QByteArray());
  return lines;
}

// A stop signal after the program's first line: it ends through its stop
// sequence by itself, its log holds every line it printed, and the settings
// map as this run changed it is written.
class EndingOnASignal : public Startup, public testing::WithParamInterface<int> {};

TEST_P(EndingOnASignal, LosesNothing)
{
  {
    QSettings store(StoreFile(), QSettings::IniFormat);
    // A stored default: the run takes it out of the settings map.
    store.setValue("AppData/Preferences/Colors/COLOR_PC_ACTIVE", "#77ff6d");
    store.setValue("AppData/Preferences/Colors/COLOR_PC_INACTIVE", "#123456");
  }
  unsetenv("TARSUS_TEST_CLOSE_MS");
  setenv("TARSUS_TEST_MESSAGES", "1", 1);
  QProcess tarsus;
  tarsus.start(TARSUS_BINARY, {"-debug", "-logfile", QString::fromStdString(Path("run.log")), "-loginterval",
                               "1000000"});
  ASSERT_TRUE(tarsus.waitForStarted(kHangMs));
  QByteArray out;
  while (!out.contains('\n') && tarsus.waitForReadyRead(kHangMs))
    out += tarsus.readAllStandardOutput();
  ASSERT_TRUE(out.contains('\n')) << "nothing printed";
  ASSERT_EQ(kill(static_cast<pid_t>(tarsus.processId()), GetParam()), 0);
  const bool ended = tarsus.waitForFinished(kHangMs);
  if (!ended)
    tarsus.kill();
  ASSERT_TRUE(ended) << "it does not end by itself";
  out += tarsus.readAllStandardOutput();
  EXPECT_EQ(tarsus.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(tarsus.exitCode(), 0) << tarsus.readAllStandardError().constData();

  const QByteArray log = Contents("run.log");
  const QByteArray said = " i  Ending on signal " + QByteArray(GetParam() == SIGTERM  ? "SIGTERM"
                                                               : GetParam() == SIGINT ? "SIGINT"
                                                                                      : "SIGHUP");
  EXPECT_TRUE(Lines(log).contains(said)) << log.constData();
  // Every printed line, in its order.
  const QList<QByteArray> logLines = Lines(log);
  int at = 0;
  for (const QByteArray& line : Lines(out)) {
    while (at < logLines.size() && logLines[at] != line)
      ++at;
    EXPECT_LT(at, logLines.size()) << "not in the log: " << line.constData() << "\nlog:\n" << log.constData();
  }

  QSettings store(StoreFile(), QSettings::IniFormat);
  EXPECT_FALSE(store.contains("AppData/Preferences/Colors/COLOR_PC_ACTIVE"));
  EXPECT_EQ(store.value("AppData/Preferences/Colors/COLOR_PC_INACTIVE").toString(), "#123456");
}

INSTANTIATE_TEST_SUITE_P(StopSignals, EndingOnASignal, testing::Values(SIGTERM, SIGINT, SIGHUP));

}  // namespace
