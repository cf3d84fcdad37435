// A project-script function that never ends, run from the console of the
// real program on a real X display (xvfb-run): after a while a box offers to
// stop it (grabbed to a PNG; TARSUS_KEEP_SCREENSHOT keeps a copy), whose
// Stop button ends the function with the console saying where; and a stop
// signal while it runs ends the program through its stop sequence, which
// writes the settings and the project's user file.
#include "tests/support/Missing.h"
#include "tests/support/SpinScript.h"
#include "tests/support/ToolRunner.h"
#include "tests/support/XvfbProgramRun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>
#include <string>
#include <sys/types.h>

namespace tarsus::test {
namespace {

// The one wait of these tests that may run out: a program that hangs.
constexpr int kStopHangMs = 120000;
constexpr char kStopBoxLine[] = "= BOX Script Running: The script function \"Spin\" is still running";

QString WriteSpinProject(const QTemporaryDir& dir)
{
  const QString path = dir.filePath("spin.tdebug");
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(kSpinScript) < 0)
    return QString();
  return path;
}

bool HasLine(const QStringList& lines, const QString& line)
{
  return lines.contains(line);
}

bool HasLineStarting(const QStringList& lines, const QString& start)
{
  for (const QString& line : lines)
    if (line.startsWith(start))
      return true;
  return false;
}

// The process below `root` (itself, a child, a grandchild ...) running
// `binary`; 0 when there is none.
pid_t FindProgramBelow(pid_t root, const QString& binary)
{
  const QString wanted = QFileInfo(binary).canonicalFilePath();
  QList<pid_t> below{root};
  for (int i = 0; i < below.size(); ++i) {
    const pid_t parent = below[i];
    if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(parent)).canonicalFilePath() == wanted)
      return parent;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      bool number = false;
      const pid_t pid = entry.toInt(&number);
      if (!number)
        continue;
      QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
      if (!stat.open(QIODevice::ReadOnly))
        continue;
      // "pid (name) state ppid ...": the name may hold blanks and brackets.
      const QByteArray text = stat.readAll();
      const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
      if (fields.size() > 1 && fields[1].toInt() == parent && !below.contains(pid))
        below << pid;
    }
  }
  return 0;
}

TEST(ScriptStop, TheBoxsStopButtonEndsTheFunctionAndTheConsoleSaysWhere)
{
  TARSUS_REQUIRE_XVFB();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString project = WriteSpinProject(dir);
  ASSERT_FALSE(project.isEmpty());
  const QString png = dir.filePath("stop-box.png");
  const ToolResult r = RunUnderXvfb(dir, TARSUS_BINARY, project,
                                    {"#grabnext " + png.toStdString(), "#answer Stop", "Script.Exec Spin",
                                     "Script.Exec Seven"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const QStringList out = QString::fromStdString(r.out).split('\n');
  EXPECT_TRUE(HasLineStarting(out, kStopBoxLine)) << r.out;
  EXPECT_TRUE(HasLine(out, "Script function \"Spin\": script stopped by the user at line 6 in " + project)) << r.out;
  EXPECT_FALSE(HasLine(out, "Script function \"Spin\" executed")) << r.out;
  EXPECT_TRUE(HasLine(out, "Script function \"Seven\" executed")) << "scripts run again: " << r.out;

  const QImage image(png);
  ASSERT_FALSE(image.isNull()) << r.out;
  KeepScreenshot(png);
}

TEST(ScriptStop, AStopSignalWhileAFunctionRunsEndsTheProgramThroughItsStopSequence)
{
  TARSUS_REQUIRE_XVFB();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString project = WriteSpinProject(dir);
  ASSERT_FALSE(project.isEmpty());
  std::string err;
  // The box stays open: the signal comes while the function runs.
  ASSERT_TRUE(BeginXvfbEnvironment(dir, {"#leave", "Script.Exec Spin", "Script.Exec Seven"}, &err)) << err;
  QProcess run;
  run.setProcessChannelMode(QProcess::MergedChannels);
  run.start("xvfb-run", {"-a", TARSUS_BINARY, project});
  EndXvfbEnvironment();
  ASSERT_TRUE(run.waitForStarted(kStopHangMs));
  const pid_t runner = static_cast<pid_t>(run.processId());
  // A program that hangs is killed, not left spinning after the test.
  const auto killProgram = [&run, runner] {
    if (const pid_t program = FindProgramBelow(runner, TARSUS_BINARY))
      kill(program, SIGKILL);
    run.waitForFinished(kStopHangMs);
  };
  QByteArray out;
  while (!out.contains(kStopBoxLine) && run.waitForReadyRead(kStopHangMs))
    out += run.readAll();
  if (!out.contains(kStopBoxLine))
    killProgram();
  ASSERT_TRUE(out.contains(kStopBoxLine)) << "no box offers to stop the function: " << out.constData();
  const pid_t program = FindProgramBelow(runner, TARSUS_BINARY);
  ASSERT_NE(program, 0);
  ASSERT_EQ(kill(program, SIGTERM), 0);
  const bool ended = run.waitForFinished(kStopHangMs);
  if (!ended)
    killProgram();
  ASSERT_TRUE(ended) << "it does not end by itself: " << out.constData();
  out += run.readAll();
  EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(run.exitCode(), 0) << out.constData();
  const QStringList lines = QString::fromUtf8(out).split('\n');
  EXPECT_TRUE(HasLine(lines, "Ending on signal SIGTERM")) << out.constData();
  EXPECT_TRUE(HasLine(lines, "Script function \"Spin\": script stopped: the program is ending at line 6 in " + project))
    << out.constData();
  EXPECT_TRUE(HasLine(lines, "= CLOSED")) << out.constData();
  EXPECT_FALSE(HasLine(lines, "Script function \"Seven\" executed")) << out.constData();

  // The stop sequence ran: the settings name the project, its user file is there.
  QSettings store(dir.filePath("config/Varnell/Tarsus.conf"), QSettings::IniFormat);
  EXPECT_EQ(store.value("AppData/MainWindow/RecentProjects").toStringList().value(0), project);
  EXPECT_TRUE(QFileInfo(project + ".user").isFile());
}

}  // namespace
}  // namespace tarsus::test
