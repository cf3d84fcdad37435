// The source window's header bar in the real program on a real X display
// (xvfb-run): demo_mps2_soft_O0_d5 on the simulated "MPS2-AN386", halted at
// a breakpoint in the member function geo::Rect::area of the C++ unit; the
// bar shows its two lists with the PC's function, the PC line its marks,
// grabbed to a PNG (TARSUS_KEEP_SCREENSHOT names a copy to keep).
#include "tests/support/Firmware.h"
#include "tests/support/ToolRunner.h"
#include "tests/support/XvfbProgramRun.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>

namespace tarsus::test {
namespace {

constexpr char kHdrShotFirmware[] = "demo_mps2_soft_O0_d5";
constexpr int kHdrShotPcLine = 25;  // geo::Rect::area, on one line

TEST(SourceHeaderScreenshot, HaltedInAMemberFunction)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_XVFB();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string elf = FirmwareDir() + "/" + kHdrShotFirmware + ".elf";

  const QString project = dir.filePath("demo.tdebug");
  ASSERT_TRUE(WriteProjectScript(project, DemoProjectLines(QString::fromStdString(elf))));
  const std::string png = dir.filePath("header.png").toStdString();
  const std::vector<std::string> lines = {"Debug.Start",
                                          "#wait halted",
                                          "Break.SetOnSrc shapes.cpp:" + std::to_string(kHdrShotPcLine),
                                          "Debug.Continue",
                                          "#wait halted",
                                          "#unwind",
                                          "#marks " + std::to_string(kHdrShotPcLine + 2),
                                          "#grab " + png,
                                          "Debug.Stop"};
  const ToolResult r = RunUnderXvfb(dir, TARSUS_BINARY, project, lines);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;

  // The PC line with the PC's arrow and the breakpoint.
  const QRegularExpression pcRow(
      QString("^= MARKS row \\d+ line %1 addr \\S+ icons 1 11$").arg(kHdrShotPcLine));
  EXPECT_GE(QString::fromStdString(r.out).split('\n').indexOf(pcRow), 0) << r.out;

  const QImage image(QString::fromStdString(png));
  ASSERT_FALSE(image.isNull()) << r.out;
  const int pcPixels = CountPcPixels(image);
  EXPECT_GT(pcPixels, 200) << "no PC line in " << png;
  KeepScreenshot(QString::fromStdString(png));
}

}  // namespace
}  // namespace tarsus::test
