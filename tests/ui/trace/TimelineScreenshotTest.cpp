// The timeline window of the real program on a real X display (xvfb-run):
// demo_mps2_soft_O0_d5 on the simulated "MPS2-AN386" with the trace buffer,
// halted at main.c:27 after ct_root returned, the window docked wide at the
// bottom: two time references toggled from the context menu, the cursor on
// an instruction inside ct_c, a ct_leaf block selected, the pointer over
// the canvas. The driver's "#timeline" dump and one picture.
#include "tests/support/Firmware.h"
#include "tests/support/ToolRunner.h"
#include "tests/support/XvfbProgramRun.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace tarsus::test::timeline_shot {

TEST(TimelineScreenshot, CallLevelsAfterCtRootReturned)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_XVFB();
  const std::string elf = FirmwareDir() + "/demo_mps2_soft_O0_d5.elf";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString project = WriteTraceDemoProject(
    dir.path(), QString::fromStdString(elf),
    "OpenWindow=\"Source\", x=0, y=0, w=0, h=0, FilterBarShown=0, ExecCountersShown=0\n"
    "OpenWindow=\"Timeline\", DockArea=BOTTOM, x=0, y=0, w=1400, h=420, FilterBarShown=0\n"
    "OpenWindow=\"Console\", DockArea=RIGHT, x=0, y=0, w=400, h=300, FilterBarShown=0\n");
  ASSERT_FALSE(project.isEmpty());
  const QString png = dir.filePath(QStringLiteral("timeline.png"));
  const ToolResult r = RunUnderXvfb(
    dir, TARSUS_BINARY, project,
    {"Debug.Start", "#wait halted", "Break.SetOnSrc main.c:27", "Debug.Continue", "#wait halted", "#timeline on",
     "View.InstTrace 30", "#context \"Timeline\" Toggle Reference", "View.InstTrace 200",
     "#context \"Timeline\" Toggle Reference", "View.InstTrace 120", "#timeline scale 0.4",
     "#timeline select ct_leaf", "#timeline hover 70", "#grab " + png.toStdString()});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("= ERROR"), std::string::npos) << r.out;
  const std::vector<std::string> dump = LinesAfterLast(r.out, "= TIMELINE");
  ASSERT_GE(dump.size(), 8u) << r.out;
  EXPECT_EQ(dump[0].rfind("Timeline: ", 0), 0u) << dump[0];
  // The cursor on instruction 120, inside ct_c at main.c:27's halt.
  EXPECT_EQ(dump[1].rfind(" ct_c: ", 0), 0u) << dump[1];
  EXPECT_EQ(dump[2], "120");
  // Level 0 runs from the oldest instruction to the halted PC; ct_root is on some level.
  EXPECT_EQ(dump[3].rfind("0: Reset_Handler [0,", 0), 0u) << dump[3];
  EXPECT_NE(r.out.find(" ct_root ["), std::string::npos);
  const QImage image(png);
  ASSERT_FALSE(image.isNull());
  EXPECT_GE(image.width(), 800);
  KeepScreenshot(png);
}

}  // namespace tarsus::test::timeline_shot
