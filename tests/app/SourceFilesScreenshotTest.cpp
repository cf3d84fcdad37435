// The Source Files window of the real program on a real X display
// (xvfb-run): the program's sources are read from a copied tree with
// main.c moved away, so its row shows as missing; the window is shown with
// Window.Show and grabbed to a PNG.
#include "tests/support/Firmware.h"
#include "tests/support/MovedFirmwareTree.h"
#include "tests/support/ToolRunner.h"
#include "tests/support/XvfbProgramRun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>

namespace tarsus::test {
namespace {

// The folder the firmware's debug information names its sources by.
QString SrcShotSourceTree()
{
  return QStringLiteral(TARSUS_SOURCE_DIR "/firmware");
}

TEST(SourceFilesScreenshot, MissingFileUnderXvfb)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_XVFB();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString tree = QDir::cleanPath(QFileInfo(SrcShotSourceTree()).canonicalFilePath());
  const QString copy = dir.filePath("tree");
  ASSERT_TRUE(MovedFirmwareTree::CopyTree(tree, copy));
  ASSERT_TRUE(QDir().mkpath(dir.filePath("elsewhere")));
  ASSERT_TRUE(QFile::rename(copy + "/demo/main.c", dir.filePath("elsewhere/main.c")));

  const QString elf = QString::fromStdString(FirmwareDir() + "/demo_mps2_soft_O0_d5.elf");
  const QString project = dir.filePath("demo.tdebug");
  ASSERT_TRUE(WriteProjectScript(project, {"Project.SetDevice (\"MPS2-AN386\");",
                                           QString("Project.AddPathSubstitute (\"%1\", \"%2\");").arg(tree, copy),
                                           QString("File.Open (\"%1\");").arg(elf)}));
  const QString png = dir.filePath("sourcefiles.png");
  const ToolResult r =
      RunUnderXvfb(dir, TARSUS_BINARY, project, {"Window.Show \"Source Files\"", "#grab " + png.toStdString()});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;

  const QImage image(png);
  ASSERT_FALSE(image.isNull()) << r.out << r.err;
  EXPECT_GT(image.width(), 200);
  KeepScreenshot(png);
}

}  // namespace
}  // namespace tarsus::test
