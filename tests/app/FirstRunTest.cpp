// A newcomer's first run: the program started as scripts/run.sh starts it
// without arguments (the demo project of the repository, given by its full
// path) on a real X display (xvfb-run), in copies of the repository's layout
// in other folders. The project opens the demo program by its path relative
// to the project, Debug.Start halts at main, a step over stops where gdb's
// next stops on QEMU, and the session leaves the project file as it was,
// keeping its own state in the user file beside it.
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/QemuRunner.h"
#include "tests/support/QtLeakSuppressions.h"
#include "tests/support/ToolRunner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace tarsus::test {
namespace {

constexpr char kFirstRunFirmware[] = "demo_mps2_soft_O0_d5";
// Where scripts/run.sh builds, and the project it opens without arguments.
constexpr char kFirstRunBuild[] = "build/release";
constexpr char kFirstRunProject[] = "firmware/demo/Demo.tdebug";

QByteArray FirstRunReadAll(const QString& path)
{
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The driver's status line after a command's echo, or "" when none.
std::string FirstRunStatusAfter(const std::vector<std::string>& lines, const std::string& echo)
{
  auto at = std::find(lines.begin(), lines.end(), echo);
  if (at == lines.end())
    return {};
  at = std::find_if(at, lines.end(), [](const std::string& l) { return l.rfind("= STATUS", 0) == 0; });
  return at == lines.end() ? std::string() : *at;
}

// $pc after gdb on QEMU stops at main's first instruction, as the debugger's
// reset mode does, and takes one "next".
std::string FirstRunPcAfterNext(const std::string& elf)
{
  const std::string out = GdbOnQemu(elf, {"break *main", "continue", "next", "echo @@\\n", "p/x $pc"});
  const std::vector<std::string> lines = TextLines(out);
  const auto at = std::find(lines.begin(), lines.end(), "@@");
  if (at == lines.end() || at + 1 == lines.end() || at[1].find(" = ") == std::string::npos) {
    ADD_FAILURE() << out;
    return {};
  }
  char text[16];
  std::snprintf(text, sizeof text, "0x%08llx", std::stoull(at[1].substr(at[1].find(" = ") + 3), nullptr, 0));
  return text;
}

class FirstRun : public testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(m_dir.isValid());
    m_startDir = QDir::currentPath();
    ASSERT_TRUE(SuppressQtLeaks(m_dir.path()));
  }

  void TearDown() override
  {
    QDir::setCurrent(m_startDir);
    unsetenv("TARSUS_TEST_CONSOLE");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }

  // A copy of the repository as a first run sees it: the project from the
  // source tree, and the demo program where run.sh's build puts it.
  QString MakeCopy(const QString& name)
  {
    const QString root = m_dir.filePath(name);
    const QString project = root + "/" + kFirstRunProject;
    const QString elf = root + "/" + kFirstRunBuild + "/firmware/" + kFirstRunFirmware + ".elf";
    EXPECT_TRUE(QDir().mkpath(QFileInfo(project).path()));
    EXPECT_TRUE(QDir().mkpath(QFileInfo(elf).path()));
    EXPECT_TRUE(QFile::copy(QStringLiteral(TARSUS_SOURCE_DIR "/") + kFirstRunProject, project));
    EXPECT_TRUE(QFile::copy(QString::fromStdString(FirmwareDir() + "/" + kFirstRunFirmware + ".elf"), elf));
    return root;
  }

  // The program started from the folder `cwd` with the copy's project as its
  // only argument, the lines entered through its console test driver; each
  // run with settings of its own.
  ToolResult Start(const QString& root, const QString& cwd, const std::vector<std::string>& lines,
                   const std::vector<std::string>& options = {})
  {
    const QString console = m_dir.filePath("console.txt");
    QFile c(console);
    EXPECT_TRUE(c.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (const std::string& line : lines)
      c.write((line + "\n").c_str());
    c.close();
    m_config = m_dir.filePath("config-" + QString::number(++m_runs));
    setenv("XDG_CONFIG_HOME", QFile::encodeName(m_config).constData(), 1);
    setenv("TARSUS_TEST_CONSOLE", QFile::encodeName(console).constData(), 1);
    unsetenv("QT_QPA_PLATFORM");
    EXPECT_TRUE(QDir::setCurrent(cwd));
    const std::string project = (root + "/" + kFirstRunProject).toStdString();
    std::vector<std::string> args = {"xvfb-run", "-a", TARSUS_BINARY, project};
    args.insert(args.end(), options.begin(), options.end());
    ToolResult r = RunTool(args);
    QDir::setCurrent(m_startDir);
    unsetenv("TARSUS_TEST_CONSOLE");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return r;
  }

  // The first entry of a list the last run left in its settings store.
  std::string Stored(const char* key) const
  {
    QSettings store(m_config + "/Varnell/Tarsus.conf", QSettings::IniFormat);
    return store.value(QStringLiteral("AppData/MainWindow/") + key).toStringList().value(0).toStdString();
  }

  static bool Ready()
  {
    return HaveFirmware() && HaveProgram("xvfb-run") && HaveProgram("qemu-system-arm") &&
           HaveProgram(CrossTool("gdb"));
  }

  QTemporaryDir m_dir;
  QString m_startDir;
  QString m_config;
  int m_runs = 0;
};

TEST_F(FirstRun, RunShStartsTheDemoProjectOfItsBuildTree)
{
  const QString script = QString::fromUtf8(FirstRunReadAll(TARSUS_SOURCE_DIR "/scripts/run.sh"));
  EXPECT_TRUE(script.contains(QStringLiteral("build=\"$root/") + kFirstRunBuild + "\"")) << script.toStdString();
  EXPECT_TRUE(script.contains(QStringLiteral("\"$root/") + kFirstRunProject + "\"")) << script.toStdString();
  const QString project = QString::fromUtf8(FirstRunReadAll(QStringLiteral(TARSUS_SOURCE_DIR "/") + kFirstRunProject));
  EXPECT_TRUE(project.contains(QStringLiteral("File.Open (\"../../") + kFirstRunBuild + "/firmware/" +
                               kFirstRunFirmware + ".elf\");"))
    << "the program by its path from the project's folder";
}

TEST_F(FirstRun, DebugStartHaltsAtMainAndStepOverStopsWhereGdbDoes)
{
  if (!Ready())
    TARSUS_MISSING() << "firmware, xvfb-run, qemu-system-arm or gdb-multiarch missing";
  const QString root = MakeCopy("tarsus");
  const QString project = root + "/" + kFirstRunProject;
  const QByteArray before = FirstRunReadAll(project);
  const ToolResult r = Start(root, root, {"Debug.Start", "Debug.StepOver", "Debug.Stop"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<std::string> lines = TextLines(r.out);

  const std::string elf = (root + "/" + kFirstRunBuild + "/firmware/" + kFirstRunFirmware + ".elf").toStdString();
  EXPECT_EQ(FirstRunStatusAfter(lines, "Debug.Start();"), "= STATUS pc=" + NmAddressText(elf, "main") + " halted")
    << r.out;
  EXPECT_EQ(FirstRunStatusAfter(lines, "Debug.StepOver();"), "= STATUS pc=" + FirstRunPcAfterNext(elf) + " halted")
    << r.out;
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "= STATUS pc=0x00000000 disconnected");

  EXPECT_EQ(Stored("RecentPrograms"), elf);
  EXPECT_EQ(FirstRunReadAll(project), before) << "the session does not write the project";
  EXPECT_TRUE(QFileInfo(root + "/firmware/demo/Demo.tdebug.user").isFile()) << "its own state goes beside it";
}

// A first start with an empty settings folder reports nothing as an error
// (the messages its -debug option prints carry their level); the core's
// default register description is loaded with a note.
TEST_F(FirstRun, AFirstStartReportsNoError)
{
  if (!Ready())
    TARSUS_MISSING() << "firmware, xvfb-run, qemu-system-arm or gdb-multiarch missing";
  const QString root = MakeCopy("tarsus");
  const ToolResult r = Start(root, root, {"Debug.Start", "Debug.Stop"}, {"-debug"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  std::string reported;
  for (const std::string& line : TextLines(r.out)) {
    if (line.rfind("[E] ", 0) == 0)
      reported += line + "\n";
  }
  EXPECT_EQ(reported, "") << r.out;
  EXPECT_NE(r.out.find(" i  No CPU register description file in the project"), std::string::npos) << r.out;
}

// The same project in a second copy, started from inside the first copy's
// project folder, where the project's relative path names the first copy's
// program: the second copy opens its own.
TEST_F(FirstRun, ACopyElsewhereOpensItsOwnProgram)
{
  if (!Ready())
    TARSUS_MISSING() << "firmware, xvfb-run, qemu-system-arm or gdb-multiarch missing";
  const QString first = MakeCopy("first/tarsus");
  const QString second = MakeCopy("second copy/tarsus");
  const QString project = second + "/" + kFirstRunProject;
  const QByteArray before = FirstRunReadAll(project);
  const ToolResult r = Start(second, first + "/firmware/demo", {"Debug.Start", "Debug.Stop"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string elf = (second + "/" + kFirstRunBuild + "/firmware/" + kFirstRunFirmware + ".elf").toStdString();
  EXPECT_EQ(FirstRunStatusAfter(TextLines(r.out), "Debug.Start();"),
            "= STATUS pc=" + NmAddressText(elf, "main") + " halted")
    << r.out;
  EXPECT_EQ(Stored("RecentProjects"), project.toStdString());
  EXPECT_EQ(Stored("RecentPrograms"), elf);
  EXPECT_EQ(FirstRunReadAll(project), before);
  EXPECT_FALSE(QFileInfo(first + "/firmware/demo/Demo.tdebug.user").exists());
}

}  // namespace
}  // namespace tarsus::test
