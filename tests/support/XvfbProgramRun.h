// The real program on a virtual X display (xvfb-run), with settings of its
// own below a temporary folder, a project script the test writes and its
// console test driver fed from a file. For the screenshot tests.
#pragma once

#include "tests/support/CrossTools.h"
#include "tests/support/QtLeakSuppressions.h"
#include "tests/support/ToolRunner.h"

#include <QFile>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>
#include <vector>

namespace tarsus::test {

// A project script whose OnProjectLoad runs `lines`, one statement each.
inline bool WriteProjectScript(const QString& path, const QStringList& lines)
{
  QString text = QStringLiteral("void OnProjectLoad (void) {\n");
  for (const QString& line : lines)
    text += QStringLiteral("  ") + line + QLatin1Char('\n');
  text += QStringLiteral("}\n");
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) > 0 && file.flush();
}

// The project of the demo firmware on the simulated target.
inline QStringList DemoProjectLines(const QString& elf)
{
  return {QStringLiteral("Project.SetDevice (\"MPS2-AN386\");"), QStringLiteral("Project.SetHostIF (\"USB\", \"\");"),
          QStringLiteral("Project.SetTargetIF (\"SWD\");"), QStringLiteral("File.Open (\"%1\");").arg(elf)};
}

// "demo.tdebug" in dir opening the program on the simulated target with the
// trace buffer as trace source, and its user file with the given lines (the
// windows' docks and sizes): the project's path, empty when a file could not
// be written.
inline QString WriteTraceDemoProject(const QString& dir, const QString& elf, const QByteArray& userLines)
{
  const QString project = dir + QStringLiteral("/demo.tdebug");
  QStringList lines = DemoProjectLines(elf);
  lines.insert(3, QStringLiteral("Project.SetTraceSource (\"Trace Buffer\");"));
  if (!WriteProjectScript(project, lines))
    return QString();
  QFile user(project + QStringLiteral(".user"));
  if (!user.open(QIODevice::WriteOnly) || user.write(userLines) != userLines.size())
    return QString();
  return project;
}

// The environment of a run under xvfb-run: the driver's console file with
// `console`, the leak suppressions and the settings, all below dir. False,
// with the reason in *err, when a file cannot be written. What a program
// started now inherits; EndXvfbEnvironment gives the test its own back.
inline bool BeginXvfbEnvironment(const QTemporaryDir& dir, const std::vector<std::string>& console, std::string* err)
{
  const QString consolePath = dir.filePath(QStringLiteral("console.txt"));
  QFile file(consolePath);
  if (!file.open(QIODevice::WriteOnly)) {
    *err = "cannot write " + consolePath.toStdString();
    return false;
  }
  for (const std::string& line : console)
    file.write((line + "\n").c_str());
  file.close();
  if (!SuppressQtLeaks(dir.path())) {
    *err = "cannot write the leak suppressions";
    return false;
  }
  setenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))).constData(), 1);
  unsetenv("QT_QPA_PLATFORM");
  setenv("TARSUS_TEST_CONSOLE", QFile::encodeName(consolePath).constData(), 1);
  return true;
}

// The test's own platform (offscreen) again, and no console file.
inline void EndXvfbEnvironment()
{
  unsetenv("TARSUS_TEST_CONSOLE");
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// Runs `binary` with `project` under xvfb-run, the driver reading
// `console`; the test's own platform (offscreen) is set again afterwards.
// A failed set-up gives exit code -1 and says why in `err`.
inline ToolResult RunUnderXvfb(const QTemporaryDir& dir, const std::string& binary, const QString& project,
                               const std::vector<std::string>& console)
{
  ToolResult failed;
  failed.exitCode = -1;
  if (!BeginXvfbEnvironment(dir, console, &failed.err))
    return failed;
  const ToolResult r = RunTool({"xvfb-run", "-a", binary, project.toStdString()});
  EndXvfbEnvironment();
  return r;
}

// Pixels of the program counter's line or row in either of its two colours
// (active and inactive window).
inline int CountPcPixels(const QImage& image)
{
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb px = image.pixel(x, y) & 0xFFFFFF;
      count += px == 0x77FF6D || px == 0xE3FFC1;
    }
  return count;
}

// Pixels of the first change level's text colour (pure red): values that
// changed since the last halt.
inline int CountChangePixels(const QImage& image)
{
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      count += (image.pixel(x, y) & 0xFFFFFF) == 0xFF0000;
  return count;
}

// Keeps a copy of the picture where TARSUS_KEEP_SCREENSHOT says.
// The driver's lines after the last line equal to header, up to the next
// "= " line.
inline std::vector<std::string> LinesAfterLast(const std::string& out, const std::string& header)
{
  const std::vector<std::string> lines = TextLines(out);
  size_t start = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == header)
      start = i + 1;
  }
  std::vector<std::string> found;
  for (size_t i = start; i < lines.size() && lines[i].rfind("= ", 0) != 0; ++i)
    found.push_back(lines[i]);
  return found;
}

inline void KeepScreenshot(const QString& png)
{
  if (const char* keep = std::getenv("TARSUS_KEEP_SCREENSHOT")) {
    const QString target = QString::fromLocal8Bit(keep);
    QFile::remove(target);
    QFile::copy(png, target);
  }
}

}  // namespace tarsus::test
