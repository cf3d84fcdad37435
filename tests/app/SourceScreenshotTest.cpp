// The source window of the real program on a real X display (xvfb-run): a
// project the test writes opens demo_mps2_soft_O0_d5 on the simulated
// "MPS2-AN386"; halted at a breakpoint on idle_step's first line, with the
// callers known and main's call line expanded into its instructions, the
// window shows the PC line in its colour with its arrow, the caller's arrow,
// the breakpoint mark, the instruction rows and the bold current tab,
// grabbed to a PNG (TARSUS_KEEP_SCREENSHOT names a copy to keep).
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/ToolRunner.h"
#include "tests/support/XvfbProgramRun.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace tarsus::test {
namespace {

constexpr char kSrcShotFirmware[] = "demo_mps2_soft_O0_d5";
constexpr int kSrcShotPcLine = 42;    // idle_step's first line
constexpr int kSrcShotCallLine = 55;  // main's call of idle_step

TEST(SourceScreenshot, HaltedInIdleStepWithTheCallLineExpanded)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_XVFB();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString elf = QString::fromStdString(FirmwareDir() + "/" + kSrcShotFirmware + ".elf");
  const QString project = dir.filePath("demo.tdebug");
  ASSERT_TRUE(WriteProjectScript(project, DemoProjectLines(elf)));
  const std::string png = dir.filePath("source.png").toStdString();
  const std::vector<std::string> lines = {"Debug.Start",
                                          "#wait halted",
                                          "Break.SetOnSrc main.c:" + std::to_string(kSrcShotPcLine),
                                          "Debug.Continue",
                                          "#wait halted",
                                          "#unwind",
                                          "#expand " + std::to_string(kSrcShotCallLine),
                                          "#marks " + std::to_string(kSrcShotCallLine + 4),
                                          "#grab " + png,
                                          "Debug.Stop"};
  const ToolResult r = RunUnderXvfb(dir, TARSUS_BINARY, project, lines);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;

  // The rows as the driver lists them: the PC line, the call line and its
  // instructions under it.
  const QStringList out = QString::fromStdString(r.out).split('\n');
  auto icons = [&out](const QString& what) {
    const QRegularExpression row("^= MARKS row \\d+ " + QRegularExpression::escape(what) + " addr \\S+ icons (\\d+ \\d+)$");
    for (const QString& line : out) {
      const QRegularExpressionMatch m = row.match(line);
      if (m.hasMatch())
        return m.captured(1);
    }
    return QString();
  };
  EXPECT_EQ(icons(QString("line %1").arg(kSrcShotPcLine)), "1 11") << r.out;
  EXPECT_EQ(icons(QString("line %1").arg(kSrcShotCallLine)), "9 10") << r.out;
  const int callRow = out.indexOf(QRegularExpression(QString("^= MARKS row \\d+ line %1 .*").arg(kSrcShotCallLine)));
  ASSERT_GE(callRow, 0) << r.out;
  EXPECT_TRUE(out.value(callRow + 1).contains(" inst 0x")) << r.out;

  const QImage image(QString::fromStdString(png));
  ASSERT_FALSE(image.isNull()) << r.out;
  // The PC line in one of its two colours.
  const int pcPixels = CountPcPixels(image);
  EXPECT_GT(pcPixels, 200) << "no PC line in " << png;
  KeepScreenshot(QString::fromStdString(png));
}

}  // namespace
}  // namespace tarsus::test
