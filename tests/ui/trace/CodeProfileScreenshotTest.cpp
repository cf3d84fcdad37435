// The code profile window of the real program on a real X display
// (xvfb-run): demo_mps2_soft_O0_d5 on the simulated "MPS2-AN386" with the
// trace buffer, halted at idle_step after one pass of its loop, the window
// docked large by the project's user file, grouped by files, main.c opened
// down to the instructions of one line. The driver's "#profile" rows and one
// picture; the export dialog's picture as it opens.
#include "tests/support/Firmware.h"
#include "tests/support/ToolRunner.h"
#include "tests/support/XvfbProgramRun.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <cctype>
#include <string>
#include <vector>

namespace tarsus::test::cprofile_shot {

constexpr char kProfileShotFirmware[] = "demo_mps2_soft_O0_d5";

// The lines printed after the last "= PROFILE": the status text, then the rows.
std::vector<std::string> LastProfile(const std::string& out)
{
  const std::vector<std::string> lines = TextLines(out);
  size_t start = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == "= PROFILE")
      start = i;
  }
  std::vector<std::string> profile;
  for (size_t i = start + 1; i < lines.size() && lines[i].rfind("= ", 0) != 0; ++i)
    profile.push_back(lines[i]);
  return profile;
}

bool HasRowStarting(const std::vector<std::string>& rows, const std::string& start)
{
  for (const std::string& row : rows) {
    if (row.rfind(start, 0) == 0)
      return true;
  }
  return false;
}

TEST(CodeProfileScreenshot, HaltedAtIdleStepWithALineOpened)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_XVFB();
  const std::string elf = FirmwareDir() + "/" + kProfileShotFirmware + ".elf";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString project = WriteTraceDemoProject(
    dir.path(), QString::fromStdString(elf),
    "OpenWindow=\"Source\", x=0, y=0, w=0, h=0, FilterBarShown=0, ExecCountersShown=0\n"
    "OpenWindow=\"Code Profile\", DockArea=LEFT, x=0, y=0, w=860, h=640, FilterBarShown=0\n"
    "OpenWindow=\"Console\", DockArea=BOTTOM, x=0, y=0, w=1024, h=150, FilterBarShown=0\n");
  ASSERT_FALSE(project.isEmpty());
  const QString png = dir.filePath(QStringLiteral("profile.png"));
  const QString dialogPng = dir.filePath(QStringLiteral("profile-export.png"));
  const ToolResult r =
    RunUnderXvfb(dir, TARSUS_BINARY, project,
                 {"Debug.Start", "#wait halted", "Break.Set idle_step", "Debug.Continue", "#wait halted",
                  "Debug.Continue", "#wait halted", "#context \"Code Profile\" Group By Files",
                  "#open \"Code Profile\" main.c/idle_step/42: g_tick++;", "#profile on",
                  "#grab " + png.toStdString(), "#grabnext " + dialogPng.toStdString(),
                  "#context \"Code Profile\" Export..."});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("= ERROR"), std::string::npos) << r.out;
  const std::vector<std::string> profile = LastProfile(r.out);
  ASSERT_GT(profile.size(), 5u) << r.out;
  EXPECT_EQ(profile[0].rfind("Code Profile Instruction Count: ", 0), 0u) << profile[0];
  // The file, its function, the opened line and that line's instructions.
  EXPECT_TRUE(HasRowStarting(profile, "main.c\t")) << r.out;
  EXPECT_TRUE(HasRowStarting(profile, "  idle_step\t")) << r.out;
  EXPECT_TRUE(HasRowStarting(profile, "    42: g_tick++;\t")) << r.out;
  // Under the opened line its instructions: address in two blocks and text.
  size_t line = 0;
  while (line < profile.size() && profile[line].rfind("    42: g_tick++;\t", 0) != 0)
    ++line;
  ASSERT_LT(line + 1, profile.size()) << r.out;
  const std::string& inst = profile[line + 1];
  ASSERT_GT(inst.size(), 7u);
  EXPECT_EQ(inst.rfind("      ", 0), 0u) << inst;
  EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(inst[6]))) << inst;
  for (const QString& picture : {png, dialogPng}) {
    const QImage image(picture);
    ASSERT_FALSE(image.isNull()) << picture.toStdString();
    KeepScreenshot(picture);
  }
}

}  // namespace tarsus::test::cprofile_shot
