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

#include <functional>
#include <regex>
#include <set>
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

// The addresses at which a line-table row begins a statement, as objdump
// decodes the line table.
std::set<uint64_t> StatementStarts()
{
  std::set<uint64_t> starts;
  const std::regex row("^\\S+\\s+[0-9]+\\s+0x([0-9a-f]+)(\\s+[0-9]+)?\\s+x\\s*$");
  for (const std::string& line : TextLines(RunCrossTool("objdump", {"--dwarf=decodedline", Elf()}))) {
    std::smatch m;
    if (std::regex_match(line, m, row))
      starts.insert(std::stoull(m[1], nullptr, 16));
  }
  return starts;
}

// `step` (into) stops where gdb stops, but for the stops of this table,
// which the engine makes on purpose and gdb does not.
TEST(StepIntoAgainstQemu, AgreesButForTheDeliberateDifferences)
{
  TARSUS_REQUIRE_FIRMWARE();
  if (!HaveProgram("qemu-system-arm") || !HaveProgram(CrossTool("gdb")))
    GTEST_SKIP() << "qemu-system-arm or gdb-multiarch missing";
  std::set<uint64_t> functions;
  for (const NmSymbol& sym : Nm(Elf())) {
    if (sym.kind == 'T' || sym.kind == 't')
      functions.insert(sym.addr & ~1ull);
  }
  const std::set<uint64_t> statements = StatementStarts();
  ASSERT_FALSE(functions.empty());
  ASSERT_FALSE(statements.empty());
  struct Difference {
    const char* what;
    const char* reason;
    std::function<bool(uint64_t pc)> applies;
    int seen;
  };
  Difference differences[] = {
    {"function entry",
     "the engine stops at a called function's first instruction; gdb runs on past its prologue to the first line "
     "of its body",
     [&](uint64_t pc) { return functions.count(pc) > 0; }, 0},
    {"return into the middle of a line",
     "stepping off a function's end, the engine stops on the caller's line where it goes on after the call; gdb "
     "steps on to the start of the next statement",
     [&](uint64_t pc) { return statements.count(pc) == 0; }, 0},
  };
  // From compute_results: into factorial's recursion and back, is_even and is_odd, apply_ops.
  const StepCase c{"step from compute_results", "main.c:27", 1, "step", 60};
  const std::vector<std::string> ours = FromTargetQuery(c);
  const std::vector<std::string> reference = FromGdb(c);
  ASSERT_EQ(ours.size(), size_t(c.count));
  ASSERT_EQ(reference.size(), size_t(c.count));
  std::vector<std::string> kept;
  for (const std::string& stop : ours) {
    const uint64_t pc = std::stoull(stop.substr(stop.find(' ') + 1), nullptr, 16);
    bool deliberate = false;
    for (Difference& d : differences) {
      if (!deliberate && d.applies(pc)) {
        ++d.seen;
        deliberate = true;
      }
    }
    if (!deliberate)
      kept.push_back(stop);
  }
  for (const Difference& d : differences)
    EXPECT_GT(d.seen, 0) << d.what << ": " << d.reason;
  ASSERT_GE(kept.size(), size_t(c.count / 2));
  EXPECT_EQ(kept, std::vector<std::string>(reference.begin(), reference.begin() + kept.size()));
}

}  // namespace
}  // namespace tarsus::test
