// The engine against QEMU: targetquery runs the soft-float demo on the
// simulated "MPS2-AN386" through the device engine, gdb-multiarch drives
// qemu-system-arm ("mps2-an386", a Cortex-M4) through the same steps, and
// both must agree at every stop on the PC, r0-r12, sp, lr, xPSR and the
// globals' words. gdb on QEMU stops after the accessing instruction of a
// data breakpoint, as the simulated target does; gdb stops on a write only
// when it changed the value, so the write watch is on a global whose writes
// change it.
#include "tests/support/CrossTools.h"
#include "tests/device/DemoTarget.h"
#include "tests/support/Firmware.h"
#include "tests/support/QemuRunner.h"
#include "tests/support/ToolRunner.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <sstream>

namespace tarsus::test {
namespace {


struct Global {
  const char* name;
  int words;
};
const Global kGlobals[] = {{"g_tick", 2}, {"g_loop_count", 1}, {"g_uchar", 1}, {"g_root_result", 2}};
const char* const kRegisters[] = {"r0", "r1", "r2",  "r3",  "r4", "r5", "r6", "r7", "r8",
                                  "r9", "r10", "r11", "r12", "sp", "lr", "pc", "xpsr"};

struct Scenario {
  const char* name;
  std::vector<std::string> targetquery;  // options besides the program, the device and --stops
  std::vector<std::string> gdb;          // what sets the stops up
  std::string firstResume;               // gdb's command for the first stop
  int stops;
};

void PrintTo(const Scenario& s, std::ostream* os)
{
  *os << s.name;
}

struct Stop {
  std::map<std::string, uint32_t> values;  // registers and "name[i]" words
  std::string Text() const
  {
    std::ostringstream out;
    for (const auto& [name, value] : values)
      out << name << "=0x" << std::hex << value << " ";
    return out.str();
  }
};

uint32_t Number(const std::string& text)
{
  return static_cast<uint32_t>(std::stoul(text, nullptr, 0));
}

std::vector<Stop> FromTargetQuery(const Scenario& s)
{
  std::vector<std::string> argv{TestTool("targetquery"), FirmwareDir() + "/" + kFirmware + ".elf", "--device",
                                "MPS2-AN386", "--regs", "--stops", std::to_string(s.stops)};
  argv.insert(argv.end(), s.targetquery.begin(), s.targetquery.end());
  for (const Global& g : kGlobals) {
    argv.push_back("--mem");
    argv.push_back(std::string(g.name) + ":" + std::to_string(g.words));
  }
  const ToolResult r = RunTool(argv);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<Stop> stops;
  size_t global = 0;
  for (const std::string& line : TextLines(r.out)) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string t; std::getline(fields, t, '\t');)
      f.push_back(t);
    if (f.size() == 2 && f[0] == "halt") {
      stops.emplace_back();
      global = 0;
    } else if (f.size() == 3 && f[0] == "reg" && !stops.empty()) {
      stops.back().values[f[1]] = Number(f[2]);
    } else if (f.size() >= 3 && f[0] == "mem" && !stops.empty() && global < std::size(kGlobals)) {
      for (size_t w = 2; w < f.size(); ++w)
        stops.back().values[std::string(kGlobals[global].name) + "[" + std::to_string(w - 2) + "]"] = Number(f[w]);
      ++global;
    }
  }
  return stops;
}

std::vector<Stop> FromGdb(const Scenario& s)
{
  const std::string elf = FirmwareDir() + "/" + kFirmware + ".elf";
  std::vector<std::string> commands = s.gdb;
  for (int i = 0; i < s.stops; ++i) {
    commands.push_back(i == 0 ? s.firstResume : "continue");
    commands.push_back("echo @@stop\\n");
    commands.push_back("info registers");
    for (const Global& g : kGlobals) {
      commands.push_back("echo @@" + std::string(g.name) + "\\n");
      commands.push_back("x/" + std::to_string(g.words) + "xw &" + g.name);
    }
  }
  const std::string out = GdbOnQemu(elf, commands);
  std::vector<Stop> stops;
  std::string global;
  for (const std::string& line : TextLines(out)) {
    if (line == "@@stop") {
      stops.emplace_back();
      global.clear();
      continue;
    }
    if (stops.empty())
      continue;
    if (line.rfind("@@", 0) == 0) {
      global = line.substr(2);
      continue;
    }
    std::istringstream fields(line);
    std::string first, second;
    fields >> first >> second;
    if (global.empty()) {
      if (second.rfind("0x", 0) == 0)
        stops.back().values[first] = Number(second);
    } else if (first.rfind("0x", 0) == 0) {
      const size_t colon = line.find(':');
      std::istringstream words(line.substr(colon + 1));
      int i = 0;
      for (std::string w; words >> w; ++i)
        stops.back().values[global + "[" + std::to_string(i) + "]"] = Number(w);
    }
  }
  // gdb shows more registers than targetquery reads.
  for (Stop& stop : stops) {
    for (auto it = stop.values.begin(); it != stop.values.end();) {
      const bool known = it->first.find('[') != std::string::npos ||
                         std::find(std::begin(kRegisters), std::end(kRegisters), it->first) != std::end(kRegisters);
      it = known ? std::next(it) : stop.values.erase(it);
    }
  }
  return stops;
}

class AgainstQemu : public ::testing::TestWithParam<Scenario> {};

TEST_P(AgainstQemu, EveryStopAgrees)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_QEMU_AND_GDB();
  const Scenario& s = GetParam();
  const std::vector<Stop> ours = FromTargetQuery(s);
  const std::vector<Stop> reference = FromGdb(s);
  ASSERT_EQ(ours.size(), size_t(s.stops));
  ASSERT_EQ(reference.size(), size_t(s.stops));
  for (int i = 0; i < s.stops; ++i) {
    EXPECT_EQ(ours[i].values.size(), std::size(kRegisters) + 6) << "stop " << i;
    EXPECT_EQ(ours[i].Text(), reference[i].Text()) << s.name << ", stop " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
  Demo, AgainstQemu,
  ::testing::Values(
    Scenario{"breakpoint in a leaf", {"--break", "ct_leaf"}, {"break *ct_leaf"}, "continue", 2},
    Scenario{"breakpoint after a loop", {"--break", "calltree.c:19"}, {"break calltree.c:19"}, "continue", 1},
    Scenario{"breakpoints in main", {"--break", "main.c:55", "--break", "main"},
             {"break main.c:55", "break *main"}, "continue", 3},
    Scenario{"run to a line", {"--runto", "main.c:42"}, {}, "advance main.c:42", 1},
    Scenario{"write watch", {"--watch", "g_uchar:w"}, {"watch g_uchar"}, "continue", 3},
    Scenario{"read watch", {"--watch", "g_loop_count:r"}, {"rwatch g_loop_count"}, "continue", 2}));

// --trace: the instructions the engine reads from reset to a breakpoint, in
// reads of at most 100,000, are those QEMU runs there (one per translation
// block with -singlestep), condition-failed ones of IT blocks included.
TEST(TraceAgainstQemu, TheTraceIsQemusExecutionLog)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_QEMU_AND_GDB();
  const std::string elf = FirmwareDir() + "/" + kFirmware + ".elf";
  const ToolResult r =
    RunTool({TestTool("targetquery"), elf, "--device", "MPS2-AN386", "--break", "idle_step", "--trace"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<uint32_t> ours;
  for (const std::string& line : TextLines(r.out))
    if (line.rfind("trace\t", 0) == 0)
      ours.push_back(Number(line.substr(6)));

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string log = dir.filePath("exec.log").toStdString();
  const int port = FreeLoopbackPort();
  ASSERT_GT(port, 0) << "no free loopback port";
  {
    Qemu qemu(elf, port, {"-singlestep", "-d", "exec,nochain", "-D", log});
    ASSERT_TRUE(qemu.Started());
    GdbBatch(elf, {"set remotetimeout 30", "target remote 127.0.0.1:" + std::to_string(port),
                   "break *idle_step", "continue", "kill"});
    EXPECT_TRUE(qemu.WaitForExit(30000)) << "QEMU did not end after gdb's kill";
  }
  const std::vector<uint32_t> reference = QemuExecLogPcs(log);
  ASSERT_GT(reference.size(), 1000u);
  EXPECT_EQ(ours.size(), reference.size());
  const auto mismatch = std::mismatch(ours.begin(), ours.end(), reference.begin(), reference.end());
  const size_t at = static_cast<size_t>(mismatch.first - ours.begin());
  if (at < std::min(ours.size(), reference.size()))
    ADD_FAILURE() << "instruction " << at << ": targetquery 0x" << std::hex << ours[at] << ", QEMU 0x"
                  << reference[at];
}

}  // namespace
}  // namespace tarsus::test
