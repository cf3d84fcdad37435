// The new project's text (the golden file, CR LF on disk) run by scriptrun:
// it parses, and its OnProjectLoad, through the main window's handlers, sets
// the device configuration its lines name and opens its programs in order.
#include "tests/support/Firmware.h"
#include "tests/support/ScriptRunTool.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

namespace tarsus::test {
namespace {

constexpr char kFirmware[] = "demo_mps2_soft_O0_d5";

TEST(ProjectTextRun, TheNewProjectsOnProjectLoadSetsWhatItsLinesName)
{
  TARSUS_REQUIRE_FIRMWARE();
  QFile golden(QStringLiteral(COMMANDS_TEST_DATA "/new_project.tdebug"));
  ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
  const QByteArray text = golden.readAll().replace("\n", "\r\n");
  QTemporaryDir dir;
  const QDir at(dir.path());
  {
    QFile project(at.filePath("new_project.tdebug"));
    ASSERT_TRUE(project.open(QIODevice::WriteOnly));
    ASSERT_EQ(project.write(text), text.size());
  }
  // The programs the lines open, beside the project.
  const QString elf = QString::fromStdString(FirmwareDir() + "/" + kFirmware + ".elf");
  ASSERT_TRUE(QFile::copy(elf, at.filePath("demo.elf")));
  ASSERT_TRUE(QFile::copy(elf, at.filePath("second.elf")));

  const ScriptRunOutput run = RunScriptRun({"--config", at.filePath("new_project.tdebug").toStdString()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.Value("config.DeviceName"), "MPS2-AN386");
  EXPECT_EQ(run.Value("config.TargetIF"), "1") << "SWD";
  // Dialog-generated settings first, then the user's, each echoed in turn.
  const std::vector<std::string> echoes = {"Project.SetDevice (\"MPS2-AN386\");", "Project.SetTargetIF (\"SWD\");",
                                           "File.Open (\"second.elf\");", "File.Open (\"demo.elf\");"};
  auto line = run.lines.begin();
  for (const std::string& echo : echoes) {
    line = std::find(line, run.lines.end(), echo);
    EXPECT_NE(line, run.lines.end()) << "missing or out of order: " << echo;
  }
}

}  // namespace
}  // namespace tarsus::test
