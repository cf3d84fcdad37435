// The source window of the real main window on the simulated "MPS2-AN386",
// read through the console test driver's "#marks": halted at a breakpoint on
// idle_step's first line, the PC line carries the cursor, the active PC
// colour and its arrow, and main's call line, which is frame #1 of
// gdb-multiarch's backtrace on qemu-system-arm, the call-site arrow; running,
// with the breakpoint disabled, neither arrow shows; stopped, the PC is gone.
#include "core/ConfirmedPaths.h"
#include "tests/support/Missing.h"
#include "tests/support/CrossTools.h"
#include "tests/support/QemuRunner.h"
#include "tests/support/TestRegex.h"
#include "tests/support/ToolRunner.h"
#include "tests/ui/mainwindow/DriverSessionFixture.h"
#include "ui/source/SourceWindow.h"

#include <QRegularExpression>

namespace {

constexpr int kSwsPcLine = 42;  // the first line of idle_step in main.c

// The line of frame #1 (main) when gdb halts at the breakpoint; 0 when none.
int SwsGdbCallerLine(const std::string& elf)
{
  const std::string out =
      tarsus::test::GdbOnQemu(elf, {"break main.c:" + std::to_string(kSwsPcLine), "continue", "bt"});
  const tarsus::test::Regex frame1(R"(^#1\s.*\bmain \(\) at \S*main\.c:(\d+))");
  for (const std::string& line : tarsus::test::TextLines(out)) {
    tarsus::test::RegexMatch m;
    if (frame1.Search(line, &m))
      return std::stoi(m[1]);
  }
  ADD_FAILURE() << out;
  return 0;
}

// "= MARKS row N line L addr A icons X Y" of a source line: "X Y"; empty
// when the line is not among the visible rows.
QString SwsIcons(const QStringList& out, int line)
{
  const QRegularExpression row(QString("^= MARKS row \\d+ line %1 addr \\S+ icons (\\d+ \\d+)$").arg(line));
  for (const QString& text : out) {
    const QRegularExpressionMatch m = row.match(text);
    if (m.hasMatch())
      return m.captured(1);
  }
  return QString();
}

// Any row's position icon is one of these.
bool SwsHasPositionIcon(const QStringList& out, const QStringList& icons)
{
  const QRegularExpression row("^= MARKS row .* icons \\d+ (\\d+)$");
  for (const QString& text : out) {
    const QRegularExpressionMatch m = row.match(text);
    if (m.hasMatch() && icons.contains(m.captured(1)))
      return true;
  }
  return false;
}

TEST_F(DriverSession, SourceMarksHaltedInIdleStepAsGdbBacktrace)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_QEMU_AND_GDB();
  const int callerLine = SwsGdbCallerLine(Firmware("demo_mps2_soft_O0_d5"));
  ASSERT_GT(callerLine, kSwsPcLine);

  // A halt updates the source window while it shows.
  m_window->resize(1000, 900);
  m_window->show();
  // The build's plug-in lies outside the plug-ins directory beside the test.
  ConfirmPath(QFileInfo(TARSUS_CORE_PLUGIN_PATH).canonicalFilePath());
  const QStringList started = Run({QString("Project.SetCorePlugin \"%1\"").arg(TARSUS_CORE_PLUGIN_PATH),
                                   "Project.SetDevice MPS2-AN386", "Project.SetHostIF USB", "Project.SetTargetIF SWD",
                                   "File.Open " + Elf(), "Debug.Start", "#wait halted", QString("Break.SetOnSrc main.c:%1").arg(kSwsPcLine),
                                   "Debug.Continue", "#wait halted", "#unwind"});
  ASSERT_EQ(m_driverResult, 0) << started.join('\n').toStdString();
  const QStringList halted = Run({QString("#marks %1").arg(callerLine + 1)});
  EXPECT_EQ(m_driverResult, 0) << halted.join('\n').toStdString();
  const QString text = halted.join('\n');
  EXPECT_TRUE(halted.value(0).startsWith("= MARKS file ") && halted.value(0).endsWith("/main.c tab 0")) << text.toStdString();
  EXPECT_TRUE(halted.contains(QString("= MARKS pc main.c:%1 %2")
                                  .arg(kSwsPcLine)
                                  .arg(QString::asprintf("0x%08x", unsigned(CDevice::Instance()->ExecState.PC.load())))))
      << text.toStdString();
  EXPECT_TRUE(halted.contains(QString("= MARKS highlight line %1 COLOR_PC_ACTIVE").arg(kSwsPcLine))) << text.toStdString();
  EXPECT_TRUE(halted.contains(QString("= MARKS highlight line %1 COLOR_CALL_SITE_ACTIVE").arg(callerLine)))
      << text.toStdString();
  EXPECT_TRUE(halted.contains(QString("= MARKS cursor %1 0").arg(kSwsPcLine - 1))) << text.toStdString();
  EXPECT_EQ(SwsIcons(halted, kSwsPcLine), "1 11") << text.toStdString();
  EXPECT_EQ(SwsIcons(halted, callerLine), "9 10") << text.toStdString();

  // Disabled, the breakpoint lets the loop run on.
  const QStringList running = Run({QString("Break.DisableOnSrc main.c:%1").arg(kSwsPcLine), "Debug.Continue",
                                   "#wait running", QString("#marks %1").arg(callerLine + 1)});
  EXPECT_FALSE(SwsHasPositionIcon(running, {"10", "11"})) << running.join('\n').toStdString();
  EXPECT_TRUE(running.contains("= MARKS pc -")) << running.join('\n').toStdString();
  EXPECT_EQ(SwsIcons(running, kSwsPcLine), "2 0") << running.join('\n').toStdString();

  const QStringList stopped = Run({"Debug.Stop", "#marks"});
  EXPECT_TRUE(stopped.contains("= MARKS pc -")) << stopped.join('\n').toStdString();
  EXPECT_FALSE(SwsHasPositionIcon(stopped, {"10", "11"})) << stopped.join('\n').toStdString();
}

}  // namespace
