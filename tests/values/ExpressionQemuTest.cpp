// Expressions against gdb: targetquery evaluates them on the simulated
// "MPS2-AN386" and gdb-multiarch on qemu-system-arm ("mps2-an386"), both
// halted at one address. NUMBER equals `print/d` (`/x` for pointers, floats
// as numbers); for objects TYPE (blanks and the bit-field suffix removed)
// equals `whatis`, SIZE `print sizeof`, LOCATION `print &`, and ACCESSED
// holds the object's range.
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/QemuRunner.h"
#include "tests/support/ToolRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>

namespace tarsus::test {
namespace {

struct Eval {
  const char* expression;
  const char* gdbExpression;  // null: the same
  char format;                // 'd', 'x' pointers, 'f' floats
  bool object;                // TYPE, SIZE, LOCATION and ACCESSED compared
  bool sameTypeName;          // our type name spells as gdb's
};

struct Stop {
  const char* variant;
  const char* function;  // the breakpoint at its first instruction
  int frame;
  std::vector<Eval> evals;
  bool afterPrologue = false;  // where gdb breaks on the function instead
};

void PrintTo(const Stop& s, std::ostream* os)
{
  *os << s.variant << " " << s.function << " frame " << s.frame;
}

std::string WithoutBlanks(std::string s)
{
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  return s;
}

std::string Hex(uint32_t v)
{
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", v);
  return text;
}

// The address of gdb's breakpoint on the function: after its prologue.
uint32_t AfterPrologue(const std::string& elf, const std::string& function)
{
  const std::string out = GdbBatch(elf, {"break " + function});
  std::smatch m;
  const std::regex at(R"(Breakpoint 1 at (0x[0-9a-f]+))");
  return std::regex_search(out, m, at) ? static_cast<uint32_t>(std::stoul(m[1], nullptr, 16)) : 0;
}

struct Ours {
  std::string status, accessed, type, size, number, location;
};

const std::vector<Eval> kGlobals = {
  {"g_record.origin.x", nullptr, 'd', true, false},  // int16_t: our names resolve typedefs
  {"g_precord->name", nullptr, 'x', true, true},
  {"g_matrix[1]", nullptr, 'x', true, false},  // int16_t[4]
  {"&g_matrix[1][2]", nullptr, 'x', false, false},
  {"g_pint + 2", nullptr, 'x', false, true},
  {"g_pint[1]", nullptr, 'd', true, true},
  {"*g_pint", nullptr, 'd', true, true},
  {"sizeof(g_record)", nullptr, 'd', false, false},  // ours unsigned int, gdb int
  {"g_color", nullptr, 'd', true, true},
  {"(char*)g_void", nullptr, 'x', false, true},
  {"(struct point *)g_void", nullptr, 'x', false, true},
  {"types.c::s_file_counter", "'types.c'::s_file_counter", 'd', true, true},
  {"g_flags.level", nullptr, 'd', false, true},
  {"g_flags.mode", nullptr, 'd', false, false},
  {"g_int + 3", nullptr, 'd', false, false},
  {"g_char - 1", nullptr, 'd', false, false},
  {"g_float * 2", nullptr, 'f', false, false},
  {"g_int > 0", nullptr, 'd', false, false},
  {"g_short == g_short", nullptr, 'd', false, false},
  {"g_int * g_short", nullptr, 'd', false, false},
};

// Optimised, types.c's static is a constant without an address (gdb: "not an lvalue").
const std::vector<Eval> kGlobalsOptimised = [] {
  std::vector<Eval> evals = kGlobals;
  for (Eval& e : evals)
    if (std::string(e.expression) == "types.c::s_file_counter")
      e.object = false;
  return evals;
}();

// calltree.c's static, types.c's and count_shadowed's local of one name:
// in count_file its file's static, in its caller the local.
const std::vector<Eval> kFileStatics = {
  {"s_file_counter", nullptr, 'd', true, true},
  {"types.c::s_file_counter", "'types.c'::s_file_counter", 'd', true, true},
  {"calltree.c::s_file_counter", "'calltree.c'::s_file_counter", 'd', true, true},
};
const std::vector<Eval> kShadowingLocal = {
  {"s_file_counter", nullptr, 'd', true, true},
  {"n", nullptr, 'd', true, true},
};

// A member function's members, through "this" and without it.
const std::vector<Eval> kMembers = {
  {"w_", nullptr, 'd', true, true},
  {"h_", nullptr, 'd', true, true},
  {"this->w_", nullptr, 'd', true, true},
  {"w_ * h_", nullptr, 'd', false, false},
};

class ExpressionsAgainstQemu : public testing::TestWithParam<Stop> {};

TEST_P(ExpressionsAgainstQemu, ValuesAgreeWithGdb)
{
  TARSUS_REQUIRE_FIRMWARE();
  if (!HaveProgram("qemu-system-arm") || !HaveProgram(CrossTool("gdb")))
    GTEST_SKIP() << "qemu-system-arm or gdb-multiarch missing";
  const Stop& stop = GetParam();
  const std::string elf = FirmwareDir() + "/" + stop.variant + ".elf";
  uint32_t address = 0;
  if (stop.afterPrologue)
    address = AfterPrologue(elf, stop.function);
  else
    for (const NmSymbol& s : Nm(elf))
      if (s.name == stop.function)
        address = static_cast<uint32_t>(s.addr) & ~1u;
  ASSERT_NE(address, 0u) << stop.function;

  std::vector<std::string> args = {TestTool("targetquery"), elf,     "--device", "MPS2-AN386", "--break",
                                   Hex(address),            "--depth", "1",       "--frame",    std::to_string(stop.frame)};
  for (const Eval& e : stop.evals) {
    args.push_back("--eval");
    args.push_back(e.expression);
  }
  const ToolResult r = RunTool(args);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::map<std::string, Ours> ours;
  std::string current;
  for (const std::string& line : TextLines(r.out)) {
    const std::vector<std::string> f = TabFields(line);
    if (f.size() >= 4 && f[0] == "eval") {
      current = f[1];
      ours[current].status = f[2];
      ours[current].accessed = f.size() > 4 ? f[4] : "";
    } else if (f.size() == 8 && f[0] == "value" && f[1] == "0" && !current.empty()) {
      Ours& o = ours[current];
      o.type = f[3];
      o.size = f[4];
      o.number = f[5];
      o.location = f[7];
    }
  }

  const int port = FreeLoopbackPort();
  Qemu qemu(elf, port);
  ASSERT_TRUE(port > 0 && qemu.Started()) << "qemu-system-arm did not start";
  std::vector<std::string> commands = {"set tcp auto-retry on", "set tcp connect-timeout 30",
                                       "target remote 127.0.0.1:" + std::to_string(port),
                                       "break *" + Hex(address), "continue", "frame " + std::to_string(stop.frame)};
  for (const Eval& e : stop.evals) {
    const std::string g = e.gdbExpression ? e.gdbExpression : e.expression;
    commands.push_back(std::string("echo @@") + e.expression + "\\n");
    commands.push_back("whatis " + g);
    commands.push_back("print sizeof(" + g + ")");
    commands.push_back(e.format == 'f' ? "print " + g : std::string("print/") + e.format + " " + g);
    if (e.object)
      commands.push_back("output &" + g);
    commands.push_back("echo \\n");
  }
  commands.push_back("kill");
  const std::string out = GdbBatch(elf, commands);
  std::map<std::string, std::vector<std::string>> gdb;
  for (const std::string& line : TextLines(out)) {
    if (line.rfind("@@", 0) == 0)
      current = line.substr(2);
    else if (!current.empty() && (line.rfind("type = ", 0) == 0 || line.rfind("$", 0) == 0 || line.rfind("(", 0) == 0))
      gdb[current].push_back(line);  // gdb's frame lines may arrive late
  }

  const std::regex typeLine(R"(^type = (.*)$)");
  const std::regex valueLine(R"(^\$\d+ = (.*)$)");
  const std::regex pointer(R"((0x[0-9a-f]+))");
  const std::regex bitField(R"(\[\d+:\d+\]$)");
  for (const Eval& e : stop.evals) {
    SCOPED_TRACE(e.expression);
    ASSERT_EQ(ours.count(e.expression), 1u);
    const Ours& o = ours[e.expression];
    ASSERT_GE(std::stoi(o.status), 0) << o.status;
    const std::vector<std::string>& lines = gdb[e.expression];
    ASSERT_GE(lines.size(), e.object ? 4u : 3u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, typeLine)) << lines[0];
    if (e.sameTypeName)
      EXPECT_EQ(std::regex_replace(WithoutBlanks(o.type), bitField, ""), WithoutBlanks(m[1]));
    ASSERT_TRUE(std::regex_match(lines[1], m, valueLine)) << lines[1];
    if (e.object)
      EXPECT_EQ(o.size, m[1].str());
    ASSERT_TRUE(std::regex_match(lines[2], m, valueLine)) << lines[2];
    const std::string value = m[1];
    if (e.format == 'f')
      EXPECT_DOUBLE_EQ(std::stod(o.number), std::stod(value));
    else if (o.number != "-")  // arrays have no number: their elements are gdb's value
      EXPECT_EQ(o.number, value);
    if (e.object) {
      ASSERT_TRUE(std::regex_search(lines[3], m, pointer)) << lines[3];
      const uint32_t at = static_cast<uint32_t>(std::stoul(m[1], nullptr, 16));
      EXPECT_EQ(std::stoul(o.location, nullptr, 16), at);
      EXPECT_NE(o.accessed.find(Hex(at) + "+" + o.size), std::string::npos) << o.accessed;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stops, ExpressionsAgainstQemu,
    testing::Values(Stop{"demo_mps2_soft_O0_d5", "idle_step", 0, kGlobals},
                    Stop{"demo_mps2_soft_O0_d5", "ct_leaf", 1, {{"v", nullptr, 'd', true, false}}},
                    Stop{"demo_mps2_soft_O0_d4", "idle_step", 0, kGlobals},
                    Stop{"demo_mps2_soft_O0_d5", "count_file", 0, kFileStatics},
                    Stop{"demo_mps2_soft_O0_d5", "count_file", 1, kShadowingLocal},
                    Stop{"demo_mps2_soft_O2_d5", "idle_step", 0, kGlobalsOptimised},
                    Stop{"demo_mps2_soft_O2_d4", "idle_step", 0, kGlobalsOptimised},
                    Stop{"demo_mps2_soft_O0_d5", "geo::Rect::area", 0, kMembers, true},
                    Stop{"demo_mps2_soft_O2_d5", "geo::Rect::area", 0, kMembers, true},
                    Stop{"demo_mps2_soft_O0_d4", "geo::Rect::area", 0, kMembers, true}));

}  // namespace
}  // namespace tarsus::test
