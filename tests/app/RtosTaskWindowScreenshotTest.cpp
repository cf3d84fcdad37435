// The demo RTOS plug-in in the real program on a real X display (xvfb-run):
// halted in the demo scheduler's switch, the task window lists the four
// tasks, a waiting task chosen by a click becomes the call stack's context
// and its row takes the call-site colour; the stack table is filled.
#include "tests/support/Firmware.h"
#include "tests/support/ToolRunner.h"
#include "tests/support/XvfbProgramRun.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace tarsus::test::h81r {

TEST(RtosTaskWindowScreenshot, ChosenTaskInTheSchedulerUnderXvfb)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_XVFB();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString plugin = QFileInfo(TARSUS_RTOS_DEMO_PLUGIN).canonicalFilePath();
  const QString elf = QString::fromStdString(FirmwareDir() + "/demo_mps2_rtos_O0_d5.elf");
  const QString project = dir.filePath("rtos.tdebug");
  ASSERT_TRUE(WriteProjectScript(project, {"Project.SetDevice (\"MPS2-AN386\");",
                                           QString("Project.SetOSPlugin (\"%1\");").arg(plugin),
                                           QString("File.Open (\"%1\");").arg(elf)}));
  const QString png = dir.filePath("rtos.png");
  // Halts: main, then the switches of the start, of Blink and of Sensor.
  std::vector<std::string> console = {"#answer Yes", "Debug.Start", "#wait halted", "#menu View/Demo Scheduler/Tasks",
                                      "#menu View/Call Stack", "Break.Set rtos_switch"};
  for (int halt = 0; halt < 4; ++halt) {
    console.push_back("Debug.Continue");
    console.push_back("#wait halted");
  }
  for (const char* line :
       {"#menu View/Demo Scheduler/#2", "#select \"Tasks\" 0", "#rows Tasks", "#rows \"Call Stack\""})
    console.push_back(line);
  console.push_back("#grab " + png.toStdString());
  const ToolResult r = RunUnderXvfb(dir, TARSUS_BINARY, project, console);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("= ERROR"), std::string::npos) << r.out;

  // Logger runs (the switch has not yet chosen the next task); Blink is chosen.
  const std::vector<std::string> tasks = LinesAfterLast(r.out, "= ROWS Tasks");
  ASSERT_EQ(tasks.size(), 4u) << r.out;
  const char* const starts[] = {"0*\t0x11\tBlink\tWaiting", "0\t0x22\tSensor\tWaiting", "0\t0x33\tLogger\tWaiting",
                                "0\t0x7F\tIdle\tReady"};
  for (size_t row = 0; row < 4; ++row) {
    EXPECT_EQ(tasks[row].rfind(starts[row], 0), 0u) << tasks[row];
  }
  const std::vector<std::string> frames = LinesAfterLast(r.out, "= ROWS Call Stack");
  const char* const functions[] = {"0\trtos_yield\t", "0\trtos_delay\t", "0\twait_ticks\t", "0\tblink_task\t"};
  ASSERT_GE(frames.size(), 4u) << r.out;
  for (size_t f = 0; f < 4; ++f) {
    EXPECT_EQ(frames[f].rfind(functions[f], 0), 0u) << frames[f];
  }

  const QImage image(png);
  ASSERT_FALSE(image.isNull()) << r.out << r.err;
  int callSite = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x)
      callSite += (image.pixel(x, y) & 0xFFFFFF) == 0xFFFCD6;
  }
  EXPECT_GT(callSite, 200) << "the chosen row's colour";
  KeepScreenshot(png);
}

}  // namespace tarsus::test::h81r
