// The tarsus program driven through its console test driver
// (TARSUS_TEST_CONSOLE) on the simulated "MPS2-AN386", offscreen: the
// driver's own lines, and a debug session whose stops are compared with
// gdb-multiarch on qemu-system-arm doing the same: the halt at main after
// the start, a source breakpoint's first address, and a step over.
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/QemuRunner.h"
#include "tests/support/QtLeakSuppressions.h"
#include "tests/support/ToolRunner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace tarsus::test {
namespace {

constexpr char kFirmware[] = "demo_mps2_soft_O0_d5";
constexpr char kLine[] = "main.c:29";

class ConsoleSession : public testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(m_dir.isValid());
    setenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath("config")).constData(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_TRUE(SuppressQtLeaks(m_dir.path()));
  }

  // The program with the lines as its console file, and its arguments;
  // `prefix` runs it (prlimit with a limit).
  ToolResult Run(const std::vector<std::string>& lines, const std::vector<std::string>& args = {},
                 const std::vector<std::string>& prefix = {})
  {
    const QString file = m_dir.filePath("console.txt");
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    for (const std::string& line : lines)
      f.write((line + "\n").c_str());
    f.close();
    setenv("TARSUS_TEST_CONSOLE", QFile::encodeName(file).constData(), 1);
    std::vector<std::string> command = prefix;
    command.push_back(TARSUS_BINARY);
    command.insert(command.end(), args.begin(), args.end());
    ToolResult r = RunTool(command);
    unsetenv("TARSUS_TEST_CONSOLE");
    return r;
  }

  // A project of its own folder whose OnProjectLoad does nothing, and a
  // source file of `count` lines beside it.
  std::string WriteProject(const QString& name) const
  {
    const QString path = m_dir.filePath(name + "/" + name + ".tdebug");
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("void OnProjectLoad (void) {\n}\n");
    return path.toStdString();
  }
  std::string WriteSource(const QString& name, int count) const
  {
    QFile f(m_dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    for (int i = 1; i <= count; ++i)
      f.write(QStringLiteral("int line%1;\n").arg(i).toUtf8());
    return f.fileName().toStdString();
  }
  static QByteArray Read(const std::string& path)
  {
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  static QStringList UserFileLines(const std::string& project)
  {
    const QString text = QString::fromUtf8(Read(project + ".user"));
    return text.split('\n', Qt::SkipEmptyParts);
  }

  QTemporaryDir m_dir;
};

// The first address of "info line F:N".
std::string InfoLineStart(const std::string& elf, const std::string& line)
{
  const std::string out = GdbBatch(elf, {"info line " + line});
  const size_t at = out.find("starts at address ");
  if (at == std::string::npos) {
    ADD_FAILURE() << out;
    return {};
  }
  char text[16];
  std::snprintf(text, sizeof text, "0x%08llx", std::stoull(out.substr(at + 18), nullptr, 0));
  return text;
}

// $pc after gdb's break on the line, continue and next on QEMU.
std::string PcAfterNext(const std::string& elf)
{
  const std::string out = GdbOnQemu(elf, {std::string("break ") + kLine, "continue", "next", "echo @@\\n", "p/x $pc"});
  if (out.empty())
    return {};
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

// The line after the one that starts with the text, or "" when none.
std::string After(const std::vector<std::string>& lines, const std::string& start)
{
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].rfind(start, 0) == 0)
      return lines[i + 1];
  }
  return {};
}

TEST_F(ConsoleSession, DriverLinesAndTheirErrors)
{
  const std::string png = m_dir.filePath("window.png").toStdString();
  const ToolResult r = Run({"# a comment", "#grab " + png, "Debug.Halt", "#bogus", "#wait sleeping"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  const std::vector<std::string> lines = TextLines(r.out);
  const std::vector<std::string> expected = {
    // The first show without a recent project: the wizard, closed with Escape.
    "= BOX New Project Wizard: ",
    "Debug.Halt: Command disabled",
    "= STATUS pc=0x00000000 disconnected",
    "= ERROR unknown driver line: #bogus",
    "= ERROR usage: #wait halted|running|disconnected [ms]",
    "= STATUS pc=0x00000000 disconnected",
  };
  EXPECT_EQ(lines, expected) << r.out;
  const QImage image(QString::fromStdString(png));
  ASSERT_FALSE(image.isNull());
  EXPECT_GT(image.width(), 100);
  EXPECT_GT(image.height(), 100);
  // Not one colour: the window painted itself.
  bool varied = false;
  for (int y = 0; y < image.height() && !varied; y += 7)
    for (int x = 0; x < image.width() && !varied; x += 7)
      varied = image.pixel(x, y) != image.pixel(0, 0);
  EXPECT_TRUE(varied);
}

// The leading "#answer" and "#grab" lines act on the dialog of the first
// show: with a recent project that is the welcome screen, grabbed while open
// and answered with its button.
TEST_F(ConsoleSession, TheFirstLinesAnswerTheWelcomeScreen)
{
  const QString project = m_dir.filePath("recent.tdebug");
  QFile p(project);
  ASSERT_TRUE(p.open(QIODevice::WriteOnly));
  p.write("void OnProjectLoad (void) {\n}\n");
  p.close();
  {
    QSettings store(m_dir.filePath("config") + "/Varnell/Tarsus.conf", QSettings::IniFormat);
    store.setValue("AppData/MainWindow/RecentProjects", QStringList{project});
  }
  const std::string png = m_dir.filePath("welcome.png").toStdString();
  const ToolResult r = Run({"#answer Start with Empty Project", "#grab " + png, "# the file's own lines"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<std::string> lines = TextLines(r.out);
  // No "= ERROR": the button was found and clicked.
  EXPECT_EQ(lines, std::vector<std::string>{"= BOX Tarsus - The Kestrel Debugger: "}) << r.out;
  EXPECT_FALSE(QImage(QString::fromStdString(png)).isNull());
}

// A project named on the command line opens at the first show: its
// OnProjectLoad, run once, sets the device and interfaces and opens the
// program, so the session can start at once.
TEST_F(ConsoleSession, AProjectOnTheCommandLineOpensAtTheFirstShow)
{
  TARSUS_REQUIRE_FIRMWARE();
  const QString project = m_dir.filePath("demo.tdebug");
  QFile p(project);
  ASSERT_TRUE(p.open(QIODevice::WriteOnly));
  p.write(QString("void OnProjectLoad (void) {\n"
                  "  Project.SetDevice (\"MPS2-AN386\");\n"
                  "  Project.SetHostIF (\"USB\", \"\");\n"
                  "  Project.SetTargetIF (\"SWD\");\n"
                  "  File.Open (\"%1\");\n"
                  "}\n")
            .arg(QString::fromStdString(FirmwareDir() + "/" + kFirmware + ".elf"))
            .toUtf8());
  p.close();
  // The project opens before the driver's first line: its texts are read
  // from the log.
  const QString log = m_dir.filePath("run.log");
  const ToolResult r =
    Run({"Debug.Start", "#wait halted", "Debug.Stop"}, {project.toStdString(), "-logfile", log.toStdString()});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  QFile logFile(log);
  ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
  const std::string logged = logFile.readAll().toStdString();
  size_t runs = 0;
  const std::string ran = "Executing script function: OnProjectLoad";
  for (size_t at = logged.find(ran); at != std::string::npos; at = logged.find(ran, at + 1))
    ++runs;
  EXPECT_EQ(runs, 1u) << logged;
  EXPECT_NE(logged.find("File.Open: completed in "), std::string::npos) << logged;
  const std::vector<std::string> lines = TextLines(r.out);
  const std::string main = NmAddressText(FirmwareDir() + "/" + kFirmware + ".elf", "main");
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
    return l == "= STATUS pc=" + main + " halted";
  })) << r.out;
}

// File.Exit with an edited document asks once; Cancel leaves the program
// running, No ends it through its ordinary close: the user file written,
// the document's file as it was, exit code 0, and no line after it runs.
TEST_F(ConsoleSession, ExitAsksOnceAboutAnEditedDocument)
{
  const std::string project = WriteProject("exit");
  const std::string source = WriteSource("open.c", 3);
  const QByteArray original = Read(source);
  const ToolResult r = Run({"File.Open " + source, "#type 2 int typed = 1;", "#answer Cancel", "File.Exit",
                            "Util.Log \"still running\"", "#answer No", "File.Exit", "Util.Log \"never\""},
                           {project});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<std::string> lines = TextLines(r.out);
  const std::string box = "= BOX Save Document Changes?: The following documents are modified:";
  const auto first = std::find(lines.begin(), lines.end(), box);
  ASSERT_NE(first, lines.end()) << r.out;
  const auto running = std::find(first, lines.end(), "still running");
  ASSERT_NE(running, lines.end()) << r.out;
  EXPECT_EQ(std::count(first + 1, running, box), 0) << r.out;
  EXPECT_EQ(std::count(running, lines.end(), box), 1) << r.out;
  EXPECT_EQ(lines.back(), "= CLOSED") << r.out;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "never"), 0) << r.out;
  EXPECT_EQ(Read(source), original);
  EXPECT_FALSE(UserFileLines(project).filter("OpenWindow=\"Source\"").isEmpty()) << r.out;
}

// Project.DisableSessionSave 0xFFFFFFFF leaves the layout (docks, tool bars,
// table headers, open documents) out of the user file that the end of the
// session writes; the flags are the session's: the next start, without the
// command, writes the layout again.
TEST_F(ConsoleSession, DisableSessionSaveLeavesTheLayoutOutOfTheUserFile)
{
  const std::string project = WriteProject("layout");
  const std::string source = WriteSource("layout/shown.c", 2);
  for (const bool disabled : {true, false}) {
    SCOPED_TRACE(disabled ? "disabled" : "the next start");
    std::vector<std::string> lines = {"File.Open " + source, "File.Exit"};
    if (disabled)
      lines.insert(lines.begin(), "Project.DisableSessionSave 0xFFFFFFFF");
    const ToolResult r = Run(lines, {project});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    const QStringList user = UserFileLines(project);
    EXPECT_FALSE(user.filter("OpenWindow=").isEmpty()) << user.join('\n').toStdString();
    // The next start has the docks that the file it read names: none.
    for (const char* layout : {"OpenToolbar=", "OpenDocument=", "DockArea=", "TableHeader="})
      if (disabled || QString(layout).startsWith("Open")) {
        EXPECT_EQ(user.filter(layout).isEmpty(), disabled) << layout << "\n" << user.join('\n').toStdString();
      }
  }
}

// Under a file-size limit the save fails with its reason and the program
// goes on (it would end on the limit's signal otherwise): the document is
// still modified, its file as it was.
TEST_F(ConsoleSession, ASaveBeyondTheFileSizeLimitKeepsTheEdit)
{
  if (!HaveProgram("prlimit"))
    TARSUS_MISSING() << "prlimit missing";
  const std::string project = WriteProject("limit");
  // 10,000 lines of about 12 bytes: beyond a limit of 64 KiB.
  const std::string source = WriteSource("big.c", 10000);
  const QByteArray original = Read(source);
  ASSERT_GT(original.size(), 65536);
  const ToolResult r = Run({"File.Open " + source, "#type 2 int typed = 1;", "File.Save", "#answer Cancel",
                            "File.Close", "#answer No", "File.Exit"},
                           {project}, {"prlimit", "--fsize=65536"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<std::string> lines = TextLines(r.out);
  const std::string refused = "File.Save (\"" + source + "\"): file could not be saved: ";
  const auto failed = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.rfind(refused, 0) == 0 && l.size() > refused.size();
  });
  EXPECT_NE(failed, lines.end()) << r.out;
  EXPECT_NE(std::find(failed, lines.end(), "= BOX Save Document Changes?: big.c is modified. Save changes?"),
            lines.end())
    << r.out;
  EXPECT_EQ(lines.back(), "= CLOSED") << r.out;
  EXPECT_TRUE(Read(source) == original);
}

TEST_F(ConsoleSession, AMissingFileEndsWithCodeTwo)
{
  setenv("TARSUS_TEST_CONSOLE", m_dir.filePath("missing.txt").toUtf8().constData(), 1);
  const ToolResult r = RunTool({TARSUS_BINARY});
  unsetenv("TARSUS_TEST_CONSOLE");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("cannot read the console test file"), std::string::npos) << r.err;
}

TEST_F(ConsoleSession, ADebugSessionStopsWhereGdbStopsOnQemu)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_QEMU_AND_GDB();
  const std::string elf = FirmwareDir() + "/" + kFirmware + ".elf";
  const ToolResult r = Run({"Project.SetDevice MPS2-AN386", "Project.SetHostIF USB", "Project.SetTargetIF SWD",
                            "Project.SetTIFSpeed \"4 MHz\"", "File.Open " + elf, "Debug.Start",
                            std::string("Break.SetOnSrc ") + kLine, "Debug.Continue", "#wait halted",
                            "Debug.StepOver", "Debug.Stop"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<std::string> lines = TextLines(r.out);
  auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };

  // The echoes, in order.
  const std::vector<std::string> echoes = {
    "Project.SetDevice (\"MPS2-AN386\");", "Project.SetHostIF (\"USB\");", "Project.SetTargetIF (\"SWD\");",
    "Project.SetTIFSpeed (\"4 MHz\");",   "File.Open (\"" + elf + "\");", "Debug.Start();",
    std::string("Break.SetOnSrc (\"") + kLine + "\");", "Debug.Continue();", "Debug.StepOver();", "Debug.Stop();"};
  auto at = lines.begin();
  for (const std::string& echo : echoes) {
    at = std::find(at, lines.end(), echo);
    EXPECT_NE(at, lines.end()) << "missing or out of order: " << echo << "\n" << r.out;
  }
  const QRegularExpression opened("^File.Open: completed in \\d+ ms$");
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [&](const std::string& l) { return opened.match(QString::fromStdString(l)).hasMatch(); }))
    << r.out;
  EXPECT_TRUE(has("Kestrel: connected to target device")) << r.out;
  EXPECT_TRUE(has("Kestrel: disconnected from target device")) << r.out;

  // Debug.Start halts at main in the default modes.
  const std::vector<std::string> afterStart(std::find(lines.begin(), lines.end(), "Debug.Start();"), lines.end());
  const auto startStatus = std::find_if(afterStart.begin(), afterStart.end(),
                                        [](const std::string& l) { return l.rfind("= STATUS", 0) == 0; });
  ASSERT_NE(startStatus, afterStart.end());
  EXPECT_EQ(*startStatus, "= STATUS pc=" + NmAddressText(elf, "main") + " halted");
  // The breakpoint, then the step over, as gdb on QEMU.
  EXPECT_EQ(After(lines, "Debug.Continue();").rfind("= STATUS", 0), 0u) << r.out;
  const std::string halted = "= STATUS pc=" + InfoLineStart(elf, kLine) + " halted";
  EXPECT_TRUE(has(halted)) << halted << "\n" << r.out;
  EXPECT_EQ(After(lines, "Debug.StepOver();"), "= STATUS pc=" + PcAfterNext(elf) + " halted") << r.out;
  EXPECT_EQ(lines.back(), "= STATUS pc=0x00000000 disconnected");
}

}  // namespace
}  // namespace tarsus::test
