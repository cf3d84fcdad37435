// The RTOS plug-in's windows in the real program on a real X display
// (xvfb-run): a project loads the test plug-in from outside the plug-ins
// folder (allowed when asked); both plug-in windows are opened from their
// View submenu as a user opens them, and the screen is grabbed with that
// submenu open.
#include "tests/support/Firmware.h"
#include "tests/support/ToolRunner.h"
#include "tests/support/XvfbProgramRun.h"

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
  TARSUS_REQUIRE_XVFB();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());

  const QString plugin = QFileInfo(TARSUS_TEST_RTOS_PLUGIN).canonicalFilePath();
  const QString elf = QString::fromStdString(FirmwareDir() + "/demo_mps2_soft_O0_d5.elf");
  const QString project = dir.filePath("rtos.tdebug");
  ASSERT_TRUE(WriteProjectScript(project, {"Project.SetDevice (\"MPS2-AN386\");",
                                           QString("Project.SetOSPlugin (\"%1\");").arg(plugin),
                                           QString("File.Open (\"%1\");").arg(elf)}));
  const QString png = dir.filePath("pluginwindows.png");
  // The plug-in lies outside the plug-ins folder: the project's load asks.
  const ToolResult r = RunUnderXvfb(dir, TARSUS_BINARY, project,
                                    {"#answer Yes", "#menu View/Test RTOS/Tasks", "#menu View/Test RTOS/#2",
                                     "#menu View/Test RTOS", "#grab " + png.toStdString()});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("= BOX Project Script: Project.SetOSPlugin"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("= ERROR"), std::string::npos) << r.out;

  const QImage image(png);
  ASSERT_FALSE(image.isNull()) << r.out << r.err;
  EXPECT_GT(image.width(), 200);
  KeepScreenshot(png);
}

}  // namespace
}  // namespace tarsus::test
