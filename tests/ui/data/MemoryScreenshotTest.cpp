// The memory window of the real program on a real X display (xvfb-run):
// demo_mps2_soft_O0_d5 on the simulated "MPS2-AN386" halted twice at
// idle_step, the window from g_text down past g_tick with a selection, its
// tool bar shown; its lines (the driver's "#memory") and its picture with
// the bytes the second run changed in the first change colour.
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/ToolRunner.h"
#include "tests/support/XvfbProgramRun.h"
#include "tests/values/ValuesTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace tarsus::test {
namespace {

constexpr char kShotFirmware[] = "demo_mps2_soft_O0_d5";

TEST(MemoryScreenshot, ChangedBytesSelectionAndToolBarUnderXvfb)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_XVFB();
  const std::string elf = FirmwareDir() + "/" + kShotFirmware + ".elf";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString project = dir.filePath("demo.tdebug");
  ASSERT_TRUE(WriteProjectScript(project, DemoProjectLines(QString::fromStdString(elf))));
  // The window's tool bar, as a user left it shown.
  ASSERT_TRUE(QDir().mkpath(dir.filePath("config/Varnell")));
  QFile conf(dir.filePath("config/Varnell/Tarsus.conf"));
  ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
  conf.write("[AppData]\nMemory%201\\Show%20Toolbar=true\n");
  conf.close();

  const std::string png = dir.filePath("memory.png").toStdString();
  const std::vector<std::string> lines = {"Window.Show \"Memory 1\"", "Debug.Start", "#wait halted",
                                          "Break.Set idle_step", "Debug.Continue", "#wait halted",
                                          "View.Memory 0x20000100 16", "#memory", "Debug.Continue",
                                          "#wait halted", "#memory", "#grab " + png, "Debug.Stop"};
  const ToolResult r = RunUnderXvfb(dir, TARSUS_BINARY, project, lines);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  KeepScreenshot(QString::fromStdString(png));

  // Two blocks of lines, the title first, g_text's line in each.
  std::vector<std::string> titles;
  int textLines = 0;
  for (const std::string& line : TextLines(r.out)) {
    if (line.rfind("= MEMORY ", 0) == 0)
      titles.push_back(line.substr(9));
    if (line.rfind("20000100  54 61 72 73 75 73 20 64", 0) == 0 && line.find("Tarsus.") != std::string::npos)
      ++textLines;
  }
  ASSERT_EQ(titles.size(), 2u) << r.out;
  for (const std::string& title : titles)
    EXPECT_EQ(title.rfind("Memory 1 @ 2000", 0), 0u) << title;
  EXPECT_EQ(textLines, 2) << r.out;

  const QImage image(QString::fromStdString(png));
  ASSERT_FALSE(image.isNull()) << r.out;
  EXPECT_GT(CountChangePixels(image), 0);
}

}  // namespace
}  // namespace tarsus::test
