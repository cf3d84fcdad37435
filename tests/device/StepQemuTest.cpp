// Stepping against QEMU: targetquery steps the soft-float demo on the
// simulated "MPS2-AN386" through the device engine, gdb-multiarch steps the
// same program on qemu-system-arm ("mps2-an386"), both without breakpoints
// once the steps begin, and the source line and PC after each step must
// agree.
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/QemuRunner.h"
#include "tests/support/ToolRunner.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace tarsus::test {
namespace {

constexpr char kFirmware[] = "demo_mps2_soft_O0_d5";

struct StepCase {
  const char* name;
  const char* breakAt;  // a FILE:LINE both take
  int stops;            // the halt there from which the steps start
  const char* kind;     // targetquery's and gdb's step command
  int count;
};

void PrintTo(const StepCase& c, std::ostream* os)
{
  *os << c.name;
}

std::string Elf()
{
  return FirmwareDir() + "/" + kFirmware + ".elf";
}

std::vector<std::string> FromTargetQuery(const StepCase& c)
{
  const ToolResult r = RunTool({TestTool("targetquery"), Elf(), "--device", "MPS2-AN386", "--break", c.breakAt,
                                "--stops", std::to_string(c.stops), "--step",
                                std::string(c.kind) + ":" + std::to_string(c.count), "--timeout", "30000"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> stops;
  for (const std::string& line : TextLines(r.out)) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string t; std::getline(fields, t, '\t');)
      f.push_back(t);
    if (f.size() == 3 && f[0] == "step")
      stops.push_back(f[1] + " " + f[2]);
  }
  return stops;
}

std::vector<std::string> FromGdb(const StepCase& c)
{
  const int port = FreeLoopbackPort();
  if (port <= 0) {
    ADD_FAILURE() << "no free loopback port";
    return {};
  }
  Qemu qemu(Elf(), port);
  if (!qemu.Started()) {
    ADD_FAILURE() << "qemu-system-arm did not start";
    return {};
  }
  std::vector<std::string> commands = {"set tcp auto-retry on", "set tcp connect-timeout 30",
                                       "target remote 127.0.0.1:" + std::to_string(port),
                                       std::string("break ") + c.breakAt};
  for (int i = 0; i < c.stops; ++i)
    commands.push_back("continue");
  commands.push_back("delete");
  for (int i = 0; i < c.count; ++i) {
    commands.push_back(c.kind);
    commands.push_back("printf \"@@step %#010x\\n\", $pc");
    commands.push_back("info line *$pc");
  }
  commands.push_back("kill");
  const std::string out = GdbBatch(Elf(), commands);
  const std::regex lineOf("^Line ([0-9]+) of \"([^\"]*)\"");
  std::vector<std::string> stops;
  std::string pc;
  bool wantLine = false;
  for (const std::string& line : TextLines(out)) {
    if (line.rfind("@@step ", 0) == 0) {
      pc = line.substr(7);
      stops.push_back("?:0 " + pc);
      wantLine = true;
      continue;
    }
    std::smatch m;
    if (wantLine && std::regex_search(line, m, lineOf)) {
      std::string file = m[2];
      const size_t slash = file.rfind('/');
      if (slash != std::string::npos)
        file = file.substr(slash + 1);
      stops.back() = file + ":" + std::string(m[1]) + " " + pc;
      wantLine = false;
    }
  }
  return stops;
}

class StepsAgainstQemu : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepsAgainstQemu, EveryStepAgrees)
{
  TARSUS_REQUIRE_FIRMWARE();
  if (!HaveProgram("qemu-system-arm") || !HaveProgram(CrossTool("gdb")))
    GTEST_SKIP() << "qemu-system-arm or gdb-multiarch missing";
  const StepCase& c = GetParam();
  const std::vector<std::string> ours = FromTargetQuery(c);
  const std::vector<std::string> reference = FromGdb(c);
  ASSERT_EQ(reference.size(), size_t(c.count));
  EXPECT_EQ(ours, reference);
}

INSTANTIATE_TEST_SUITE_P(Demo, StepsAgainstQemu,
                         ::testing::Values(
                           StepCase{"next from main", "main.c:49", 1, "next", 30},
                           StepCase{"stepi from main", "main.c:49", 1, "stepi", 200},
                           StepCase{"finish from a leaf", "calltree.c:11", 1, "finish", 1},
                           // n == 5: next, next end at the closing line of the frame they began in.
                           StepCase{"next in factorial", "calltree.c:51", 6, "next", 2},
                           StepCase{"finish from factorial", "calltree.c:53", 6, "finish", 2}));

}  // namespace
}  // namespace tarsus::test
