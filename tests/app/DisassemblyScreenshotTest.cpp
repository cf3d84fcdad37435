// The disassembly window of the real program on a real X display
// (xvfb-run): a project the test writes opens demo_mps2_soft_O0_d5 on the
// simulated "MPS2-AN386"; halted at a breakpoint inside idle_step, the
// window comes up with labels, source lines, encodings, the coloured
// program-counter row, the arrow and the breakpoint marks, grabbed to a PNG.
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/ToolRunner.h"
#include "tests/support/XvfbProgramRun.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace tarsus::test {
namespace {

constexpr char kShotFirmware[] = "demo_mps2_soft_O0_d5";

std::string ShotHex(unsigned long long value)
{
  char text[16];
  std::snprintf(text, sizeof text, "0x%08llX", value);
  return text;
}

TEST(DisassemblyScreenshot, HaltedInIdleStepUnderXvfb)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_XVFB();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string elf = FirmwareDir() + "/" + kShotFirmware + ".elf";
  const unsigned long long idle = std::stoull(NmAddressText(elf, "idle_step"), nullptr, 16);

  const QString project = dir.filePath("demo.tdebug");
  ASSERT_TRUE(WriteProjectScript(project, DemoProjectLines(QString::fromStdString(elf))));
  // The halt is on the second instruction, which starts no source line: the
  // main window then shows the program counter in the disassembly window.
  // The second breakpoint is not reached and shows its mark alone.
  const std::string png = dir.filePath("disassembly.png").toStdString();
  const std::vector<std::string> lines = {"Edit.Preference PREF_SHOW_ENCODINGS_ASM 1",
                                          "Debug.Start",
                                          "#wait halted",
                                          "Break.Set " + ShotHex(idle + 2),
                                          "Break.Set " + ShotHex(idle + 8),
                                          "Debug.Continue",
                                          "#wait halted",
                                          "#grab " + png,
                                          "Debug.Stop"};
  const ToolResult r = RunUnderXvfb(dir, TARSUS_BINARY, project, lines);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<std::string> out = TextLines(r.out);
  char halted[64];
  std::snprintf(halted, sizeof halted, "= STATUS pc=0x%08llx halted", idle + 2);
  EXPECT_NE(std::find(out.begin(), out.end(), halted), out.end()) << r.out;

  const QImage image(QString::fromStdString(png));
  ASSERT_FALSE(image.isNull()) << r.out;
  // The program-counter row in one of its two colours.
  const int pcPixels = CountPcPixels(image);
  EXPECT_GT(pcPixels, 200) << "no program-counter row in " << png;
  KeepScreenshot(QString::fromStdString(png));
}

}  // namespace
}  // namespace tarsus::test
