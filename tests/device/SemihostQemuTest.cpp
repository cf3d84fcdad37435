// Semihosting against QEMU: the C library's console, file and input calls
// of demo_mps2_semihost_O0_d5, run from reset by targetquery on the
// simulated target and by qemu-system-arm with semihosting, each in an empty
// directory with the same input. targetquery shows every console stream in
// one (its output with CR LF as LF, the exit line removed, is QEMU's
// standard output then its standard error); the files are byte-equal and
// both exit with 0.
#include "tests/support/Firmware.h"
#include "tests/support/TestRegex.h"
#include "tests/support/ToolRunner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace tarsus::test {
namespace {

constexpr char kSemihostFirmware[] = "demo_mps2_semihost_O0_d5";
constexpr char kInput[] = "typed line";

std::string SemihostElf()
{
  return FirmwareDir() + "/" + kSemihostFirmware + ".elf";
}

std::map<QString, QByteArray> Files(const QString& dir)
{
  std::map<QString, QByteArray> files;
  for (const QString& name : QDir(dir).entryList(QDir::Files)) {
    QFile file(QDir(dir).filePath(name));
    if (file.open(QIODevice::ReadOnly))
      files[name] = file.readAll();
  }
  return files;
}

TEST(SemihostQemu, ConsoleFilesAndInputAgree)
{
  if (!HaveFirmware() || !QFile::exists(QString::fromStdString(SemihostElf())))
    TARSUS_MISSING() << NoFirmwareReason();
  if (!HaveProgram("qemu-system-arm"))
    TARSUS_MISSING() << "qemu-system-arm is not installed";
  QTemporaryDir ours, theirs;
  ASSERT_TRUE(ours.isValid() && theirs.isValid());

  const ToolResult q = RunTool({"env", "-C", theirs.path().toStdString(), "qemu-system-arm", "-M", "mps2-an386",
                                "-cpu", "cortex-m4", "-nographic", "-monitor", "none", "-serial", "none",
                                "-semihosting-config", "enable=on,target=native", "-kernel", SemihostElf()},
                               std::string(kInput) + "\n");
  ASSERT_EQ(q.exitCode, 0) << q.err;

  const ToolResult t = RunTool({TestTool("targetquery"), SemihostElf(), "--device", "MPS2-AN386", "--run", "--semihosting",
                                ours.path().toStdString(), "--input", kInput, "--timeout", "60000"});
  EXPECT_EQ(t.exitCode, 0) << t.err;
  std::string out = Regex("\r\n").Replace(t.out, "\n");
  const std::string exitLine = "Target application exited normally.\n";
  const size_t exit = out.rfind(exitLine);
  ASSERT_NE(exit, std::string::npos) << out;
  out.erase(exit, exitLine.size());
  EXPECT_EQ(out, q.out + q.err);
  EXPECT_EQ(t.err.find("Command SYS_"), std::string::npos) << t.err;

  const auto ourFiles = Files(ours.path());
  EXPECT_EQ(ourFiles, Files(theirs.path()));
  EXPECT_EQ(ourFiles.size(), 1u);
}

}  // namespace
}  // namespace tarsus::test

namespace tarsus::test {
namespace {

// The terminal's QMX part on the SysTick firmware: its greeting arrives and
// the written line comes back upper-cased.
TEST(TargetQueryTerminal, QmxGreetsAndEchoes)
{
  if (!HaveFirmware() || !FindFirmware("demo_systick_O0_d5"))
    TARSUS_MISSING() << NoFirmwareReason();
  const ToolResult t = RunTool({TestTool("targetquery"), FirmwareDir() + "/demo_systick_O0_d5.elf", "--device",
                                "MK66 Demo Board", "--qmx", "hello there\n", "--timeout", "60000"});
  EXPECT_EQ(t.exitCode, 0) << t.err;
  EXPECT_EQ(t.out.rfind("Hello from QMX\n", 0), 0u) << t.out;
  EXPECT_NE(t.out.find("HELLO THERE\n"), std::string::npos) << t.out;
}

}  // namespace
}  // namespace tarsus::test
