// The RTOS plug-in's windows in the real program on a real X display
// (xvfb-run): a project loads the test plug-in from outside the plug-ins
// folder (allowed when asked); both plug-in windows are opened from their
// View submenu as a user opens them, and the screen is grabbed with that
// submenu open.
#include "tests/support/Firmware.h"
#include "tests/support/QtLeakSuppressions.h"
#include "tests/support/ToolRunner.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>

namespace tarsus::test {
namespace {

TEST(PluginWindowsScreenshot, DocksAndTheirViewSubmenuUnderXvfb)
{
  TARSUS_REQUIRE_FIRMWARE();
  if (!HaveProgram("xvfb-run"))
    GTEST_SKIP() << "xvfb-run is missing";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  setenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")).constData(), 1);
  unsetenv("QT_QPA_PLATFORM");
  ASSERT_TRUE(SuppressQtLeaks(dir.path()));

  const QString plugin = QFileInfo(TARSUS_TEST_RTOS_PLUGIN).canonicalFilePath();
  const QString elf = QString::fromStdString(FirmwareDir() + "/demo_mps2_soft_O0_d5.elf");
  const QString project = dir.filePath("rtos.tdebug");
  QFile p(project);
  ASSERT_TRUE(p.open(QIODevice::WriteOnly));
  p.write(QString("void OnProjectLoad (void) {\n"
                  "  Project.SetDevice (\"MPS2-AN386\");\n"
                  "  Project.SetOSPlugin (\"%1\");\n"
                  "  File.Open (\"%2\");\n"
                  "}\n")
            .arg(plugin, elf)
            .toUtf8());
  p.close();
  const QString png = dir.filePath("pluginwindows.png");
  const QString console = dir.filePath("console.txt");
  QFile c(console);
  ASSERT_TRUE(c.open(QIODevice::WriteOnly));
  // The plug-in lies outside the plug-ins folder: the project's load asks.
  c.write(QString("#answer Yes\n"
                  "#menu View/Test RTOS/Tasks\n"
                  "#menu View/Test RTOS/#2\n"
                  "#menu View/Test RTOS\n"
                  "#grab %1\n")
            .arg(png)
            .toUtf8());
  c.close();
  setenv("TARSUS_TEST_CONSOLE", QFile::encodeName(console).constData(), 1);
  const ToolResult r = RunTool({"xvfb-run", "-a", TARSUS_BINARY, project.toStdString()});
  unsetenv("TARSUS_TEST_CONSOLE");
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("= BOX Project Script: Project.SetOSPlugin"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("= ERROR"), std::string::npos) << r.out;

  const QImage image(png);
  ASSERT_FALSE(image.isNull()) << r.out << r.err;
  EXPECT_GT(image.width(), 200);
  if (const char* keep = std::getenv("TARSUS_KEEP_SCREENSHOT"))
    QFile::copy(png, QString::fromLocal8Bit(keep));
}

}  // namespace
}  // namespace tarsus::test
