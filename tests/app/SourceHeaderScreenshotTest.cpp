// The source window's header bar in the real program on a real X display
// (xvfb-run): demo_mps2_soft_O0_d5 on the simulated "MPS2-AN386", halted at
// a breakpoint in the member function geo::Rect::area of the C++ unit; the
// bar shows its two lists with the PC's function, the PC line its marks,
// grabbed to a PNG (TARSUS_KEEP_SCREENSHOT names a copy to keep).
#include "tests/support/Firmware.h"
#include "tests/support/QtLeakSuppressions.h"
#include "tests/support/ToolRunner.h"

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
  if (!HaveProgram("xvfb-run"))
    GTEST_SKIP() << "xvfb-run is missing";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  setenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")).constData(), 1);
  unsetenv("QT_QPA_PLATFORM");
  ASSERT_TRUE(SuppressQtLeaks(dir.path()));
  const std::string elf = FirmwareDir() + "/" + kHdrShotFirmware + ".elf";

  const QString project = dir.filePath("demo.tdebug");
  QFile p(project);
  ASSERT_TRUE(p.open(QIODevice::WriteOnly));
  p.write(QString("void OnProjectLoad (void) {\n"
                  "  Project.SetDevice (\"MPS2-AN386\");\n"
                  "  Project.SetHostIF (\"USB\", \"\");\n"
                  "  Project.SetTargetIF (\"SWD\");\n"
                  "  File.Open (\"%1\");\n"
                  "}\n")
              .arg(QString::fromStdString(elf))
              .toUtf8());
  p.close();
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
  const QString console = dir.filePath("console.txt");
  QFile c(console);
  ASSERT_TRUE(c.open(QIODevice::WriteOnly));
  for (const std::string& line : lines)
    c.write((line + "\n").c_str());
  c.close();
  setenv("TARSUS_TEST_CONSOLE", QFile::encodeName(console).constData(), 1);
  const ToolResult r = RunTool({"xvfb-run", "-a", TARSUS_BINARY, project.toStdString()});
  unsetenv("TARSUS_TEST_CONSOLE");
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;

  // The PC line with the PC's arrow and the breakpoint.
  const QRegularExpression pcRow(
      QString("^= MARKS row \\d+ line %1 addr \\S+ icons 1 11$").arg(kHdrShotPcLine));
  EXPECT_GE(QString::fromStdString(r.out).split('\n').indexOf(pcRow), 0) << r.out;

  const QImage image(QString::fromStdString(png));
  ASSERT_FALSE(image.isNull()) << r.out;
  int pcPixels = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb px = image.pixel(x, y) & 0xFFFFFF;
      pcPixels += px == 0x77FF6D || px == 0xE3FFC1;
    }
  EXPECT_GT(pcPixels, 200) << "no PC line in " << png;
  if (const char* keep = std::getenv("TARSUS_KEEP_SCREENSHOT"))
    QFile::copy(QString::fromStdString(png), QString::fromLocal8Bit(keep));
}

}  // namespace
}  // namespace tarsus::test
