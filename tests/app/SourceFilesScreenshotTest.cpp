// The Source Files window of the real program on a real X display
// (xvfb-run): the program's sources are read from a copied tree with
// main.c moved away, so its row shows as missing; the window is shown with
// Window.Show and grabbed to a PNG.
#include "tests/support/Firmware.h"
#include "tests/support/QtLeakSuppressions.h"
#include "tests/support/ToolRunner.h"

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

bool SrcShotCopyTree(const QString& from, const QString& to)
{
  QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    const QString target = to + "/" + QDir(from).relativeFilePath(file);
    if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(file, target))
      return false;
  }
  return true;
}

TEST(SourceFilesScreenshot, MissingFileUnderXvfb)
{
  TARSUS_REQUIRE_FIRMWARE();
  if (!HaveProgram("xvfb-run"))
    GTEST_SKIP() << "xvfb-run is missing";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  setenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")).constData(), 1);
  unsetenv("QT_QPA_PLATFORM");
  ASSERT_TRUE(SuppressQtLeaks(dir.path()));
  const QString tree = QDir::cleanPath(QFileInfo(SrcShotSourceTree()).canonicalFilePath());
  const QString copy = dir.filePath("tree");
  ASSERT_TRUE(SrcShotCopyTree(tree, copy));
  ASSERT_TRUE(QDir().mkpath(dir.filePath("elsewhere")));
  ASSERT_TRUE(QFile::rename(copy + "/demo/main.c", dir.filePath("elsewhere/main.c")));

  const QString elf = QString::fromStdString(FirmwareDir() + "/demo_mps2_soft_O0_d5.elf");
  const QString project = dir.filePath("demo.tdebug");
  QFile p(project);
  ASSERT_TRUE(p.open(QIODevice::WriteOnly));
  p.write(QString("void OnProjectLoad (void) {\n"
                  "  Project.SetDevice (\"MPS2-AN386\");\n"
                  "  Project.AddPathSubstitute (\"%1\", \"%2\");\n"
                  "  File.Open (\"%3\");\n"
                  "}\n")
            .arg(tree, copy, elf)
            .toUtf8());
  p.close();
  const QString png = dir.filePath("sourcefiles.png");
  const QString console = dir.filePath("console.txt");
  QFile c(console);
  ASSERT_TRUE(c.open(QIODevice::WriteOnly));
  c.write(QString("Window.Show \"Source Files\"\n#grab %1\n").arg(png).toUtf8());
  c.close();
  setenv("TARSUS_TEST_CONSOLE", QFile::encodeName(console).constData(), 1);
  const ToolResult r = RunTool({"xvfb-run", "-a", TARSUS_BINARY, project.toStdString()});
  unsetenv("TARSUS_TEST_CONSOLE");
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;

  const QImage image(png);
  ASSERT_FALSE(image.isNull()) << r.out << r.err;
  EXPECT_GT(image.width(), 200);
  if (const char* keep = std::getenv("TARSUS_KEEP_SCREENSHOT"))
    QFile::copy(png, QString::fromLocal8Bit(keep));
}

}  // namespace
}  // namespace tarsus::test
