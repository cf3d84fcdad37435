// The trace settings dialog of the real program on a real X display
// (xvfb-run), on the Trace Pins page with four different data line delays,
// and the timing dialog it opens with its "..." button: four rows, each its
// own delay. Cancel there and Close then leave the settings as they were.
#include "tests/support/Firmware.h"
#include "tests/support/ToolRunner.h"
#include "tests/support/XvfbProgramRun.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <string>

namespace tarsus::test::tracedialogs_shot {

TEST(TraceDialogsScreenshot, SettingsAndTheTimingDialogItOpens)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_XVFB();
  const std::string elf = FirmwareDir() + "/demo_mps2_soft_O0_d5.elf";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString project = dir.filePath(QStringLiteral("demo.tdebug"));
  ASSERT_TRUE(WriteProjectScript(project, DemoProjectLines(QString::fromStdString(elf))));
  const std::string settings = dir.filePath(QStringLiteral("trace_settings.png")).toStdString();
  const std::string timing = dir.filePath(QStringLiteral("trace_timing.png")).toStdString();
  // Each box takes the next answer and picture: the settings, the timing
  // dialog its "..." opens, then the settings again.
  const ToolResult r = RunUnderXvfb(dir, TARSUS_BINARY, project,
                                    {"Edit.SysVar (VAR_TRACE_SOURCE, 1)", "Edit.SysVar (VAR_TRACE_PORT_WIDTH, 4)",
                                     "Project.SetTraceTiming (500, 1000, 1500, 2500)",
                                     "Edit.SysVar (VAR_TRACE_OVERRIDE_TIMINGS, 1)", "#grabnext " + settings,
                                     "#answer ...", "#grabnext " + timing, "#answer Cancel", "#answer Close",
                                     "Tools.TraceSettings"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("= ERROR"), std::string::npos) << r.out;
  const size_t first = r.out.find("= BOX Trace Settings");
  const size_t nested = r.out.find("= BOX Trace Timing", first);
  const size_t again = r.out.find("= BOX Trace Settings", nested);
  ASSERT_NE(again, std::string::npos) << r.out;
  const size_t done = r.out.find("Tools.TraceSettings();", again);
  ASSERT_NE(done, std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Project.SetTrace", again), std::string::npos) << "nothing changed: " << r.out;
  for (const std::string& png : {settings, timing}) {
    const QImage image(QString::fromStdString(png));
    ASSERT_FALSE(image.isNull()) << png;
    EXPECT_GE(image.width(), 800);
    KeepScreenshot(QString::fromStdString(png));
  }
}

}  // namespace tarsus::test::tracedialogs_shot
