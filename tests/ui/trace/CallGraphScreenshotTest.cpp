// The call graph window of the real program on a real X display (xvfb-run):
// demo_mps2_soft_O0_d5 opened on the simulated "MPS2-AN386", the window
// docked right beside the source window, after View.CallGraph of ct_leaf,
// factorial and apply_ops (ct_root's source shown): their paths expanded, factorial's recursion row
// and apply_ops' call through a function pointer shown, apply_ops selected.
// The driver's "#rows" and one picture.
#include "tests/support/Firmware.h"
#include "tests/support/ToolRunner.h"
#include "tests/support/XvfbProgramRun.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace tarsus::test::callgraph_shot {

bool HasRow(const std::vector<std::string>& rows, const std::string& start)
{
  for (const std::string& row : rows) {
    if (row.rfind(start, 0) == 0)
      return true;
  }
  return false;
}

TEST(CallGraphScreenshot, PathsOfThreeFunctionsBesideTheSource)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_XVFB();
  const std::string elf = FirmwareDir() + "/demo_mps2_soft_O0_d5.elf";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString project = dir.filePath(QStringLiteral("demo.tdebug"));
  ASSERT_TRUE(WriteProjectScript(project, DemoProjectLines(QString::fromStdString(elf))));
  const QByteArray userLines =
    "OpenWindow=\"Source\", x=0, y=0, w=0, h=0, FilterBarShown=0, ExecCountersShown=0\n"
    "OpenWindow=\"Call Graph\", DockArea=RIGHT, x=0, y=0, w=760, h=640, FilterBarShown=0\n"
    "OpenWindow=\"Console\", DockArea=BOTTOM, x=0, y=0, w=1024, h=150, FilterBarShown=0\n";
  QFile user(project + QStringLiteral(".user"));
  ASSERT_TRUE(user.open(QIODevice::WriteOnly) && user.write(userLines) == userLines.size());
  user.close();
  const QString png = dir.filePath(QStringLiteral("callgraph.png"));
  const ToolResult r =
    RunUnderXvfb(dir, TARSUS_BINARY, project,
                 {"View.Source ct_root", "View.CallGraph ct_leaf", "View.CallGraph factorial",
                  "View.CallGraph apply_ops", "#rows \"Call Graph\"", "#grab " + png.toStdString()});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("= ERROR"), std::string::npos) << r.out;
  const std::vector<std::string> rows = LinesAfterLast(r.out, "= ROWS Call Graph");
  ASSERT_GT(rows.size(), 10u) << r.out;
  // The root on top; ct_leaf at the end of its chain with mix32 below it;
  // the recursion leaf; apply_ops current, its calls through a pointer below.
  EXPECT_TRUE(HasRow(rows, "0\tReset_Handler\t")) << r.out;
  EXPECT_TRUE(HasRow(rows, "7\tct_leaf\t")) << r.out;
  EXPECT_TRUE(HasRow(rows, "8\tmix32\t")) << r.out;
  EXPECT_TRUE(HasRow(rows, "4\tfactorial <recursion>\t")) << r.out;
  EXPECT_TRUE(HasRow(rows, "3*\tapply_ops\t")) << r.out;
  EXPECT_TRUE(HasRow(rows, "4\t<fp-call>\t")) << r.out;
  const QImage image(png);
  ASSERT_FALSE(image.isNull());
  EXPECT_GE(image.width(), 800);
  KeepScreenshot(png);
}

// The generated limits program: the layered graph's root, whose walk stops at
// the computation limit, shows the limit icon in its Depth cell (seen in the
// picture); the chain's first function reads "17 + ?".
TEST(CallGraphScreenshot, ComputationLimitIcon)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_XVFB();
  const std::string elf = FirmwareDir() + "/cglimits_mps2_O0_d5.elf";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString project = dir.filePath(QStringLiteral("limits.tdebug"));
  ASSERT_TRUE(WriteProjectScript(project, DemoProjectLines(QString::fromStdString(elf))));
  const QByteArray userLines =
    "OpenWindow=\"Call Graph\", DockArea=RIGHT, x=0, y=0, w=760, h=640, FilterBarShown=0\n"
    "OpenWindow=\"Console\", DockArea=BOTTOM, x=0, y=0, w=1024, h=150, FilterBarShown=0\n";
  QFile user(project + QStringLiteral(".user"));
  ASSERT_TRUE(user.open(QIODevice::WriteOnly) && user.write(userLines) == userLines.size());
  user.close();
  const QString png = dir.filePath(QStringLiteral("limits.png"));
  const ToolResult r = RunUnderXvfb(dir, TARSUS_BINARY, project,
                                    {"View.CallGraph layer_root", "#rows \"Call Graph\"", "#grab " + png.toStdString()});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("= ERROR"), std::string::npos) << r.out;
  const std::vector<std::string> rows = LinesAfterLast(r.out, "= ROWS Call Graph");
  EXPECT_TRUE(HasRow(rows, "0*\tlayer_root\t")) << r.out;
  EXPECT_TRUE(HasRow(rows, "0\tchain_0\t272+\t16\t17 + ?\t")) << r.out;
  const QImage image(png);
  ASSERT_FALSE(image.isNull());
  KeepScreenshot(png);
}

}  // namespace tarsus::test::callgraph_shot
