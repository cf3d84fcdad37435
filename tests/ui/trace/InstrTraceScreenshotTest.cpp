// The instruction trace window of the real program on a real X display
// (xvfb-run): demo_mps2_soft_O0_d5 on the simulated "MPS2-AN386" with the
// trace buffer, halted at a breakpoint in ct_leaf, the window docked large
// by the project's user file: all blocks collapsed, one expanded by a
// backtrace selection, a time reference set from the context menu. The
// driver's "#itrace" rows and one picture.
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/ToolRunner.h"
#include "tests/support/XvfbProgramRun.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace tarsus::test::itrace_shot {

constexpr char kShotFirmware[] = "demo_mps2_soft_O0_d5";

// The rows printed after the last "= ITRACE": cells split at tabs.
std::vector<std::vector<std::string>> LastTraceRows(const std::string& out, std::string* status)
{
  std::vector<std::vector<std::string>> rows;
  const std::vector<std::string> lines = TextLines(out);
  size_t start = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == "= ITRACE")
      start = i;
  }
  if (start + 1 >= lines.size())
    return rows;
  *status = lines[start + 1];
  for (size_t i = start + 2; i < lines.size(); ++i) {
    if (lines[i].find('\t') == std::string::npos)
      break;
    std::vector<std::string> cells;
    for (size_t from = 0, tab = 0; tab != std::string::npos; from = tab + 1) {
      tab = lines[i].find('\t', from);
      cells.push_back(lines[i].substr(from, tab == std::string::npos ? std::string::npos : tab - from));
    }
    rows.push_back(cells);
  }
  return rows;
}

TEST(InstrTraceScreenshot, HaltedInALeafFunction)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_XVFB();
  const std::string elf = FirmwareDir() + "/" + kShotFirmware + ".elf";
  const std::string leaf = NmAddressText(elf, "ct_leaf");
  ASSERT_FALSE(leaf.empty());
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The window docked large on the left, beside the source and the console.
  const QString project = WriteTraceDemoProject(
    dir.path(), QString::fromStdString(elf),
    "OpenWindow=\"Source\", x=0, y=0, w=0, h=0, FilterBarShown=0, ExecCountersShown=0\n"
    "OpenWindow=\"Instruction Trace\", DockArea=LEFT, x=0, y=0, w=760, h=640, FilterBarShown=0\n"
    "OpenWindow=\"Console\", DockArea=BOTTOM, x=0, y=0, w=1024, h=150, FilterBarShown=0\n");
  ASSERT_FALSE(project.isEmpty());
  const QString png = dir.filePath(QStringLiteral("itrace.png"));
  const ToolResult r = RunUnderXvfb(dir, TARSUS_BINARY, project,
                                    {"Debug.Start", "#wait halted", "Break.Set ct_leaf", "Debug.Continue",
                                     "#wait halted", "#itrace 3", "#context \"Instruction Trace\" Collapse All",
                                     "View.InstTrace 30", "#context \"Instruction Trace\" Toggle Reference",
                                     "View.InstTrace 12", "#grab " + png.toStdString()});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  std::string status;
  const auto rows = LastTraceRows(r.out, &status);
  ASSERT_EQ(rows.size(), 3u) << r.out;
  EXPECT_EQ(rows[0][1], leaf);
  EXPECT_EQ(rows[0][3], "ct_leaf");
  EXPECT_EQ(rows[1][3], "ct_c");
  EXPECT_EQ(status.rfind("Instruction trace: ", 0), 0u) << status;
  EXPECT_EQ(r.out.find("= ERROR"), std::string::npos) << r.out;
  const QImage image(png);
  ASSERT_FALSE(image.isNull());
  EXPECT_GE(image.width(), 800);
  KeepScreenshot(png);
}

}  // namespace tarsus::test::itrace_shot
