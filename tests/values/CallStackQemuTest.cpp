// The call stack against gdb: targetquery unwinds the demo on the simulated
// "MPS2-AN386", gdb-multiarch drives qemu-system-arm ("mps2-an386") to the
// same address, and the frames must agree: functions in number and order,
// the CFA with "frame at", the return address with "saved pc", frame 0's PC
// with gdb's pc. Deviations: an ordinary caller's PC is the call before
// gdb's pc; an inline frame's CFA is its SP and its return address the
// expansion's end (not compared); the outermost return address is "-";
// gdb's frames of tail calls, which the target's stack does not hold, are
// left out, and a return address is the PC of the next frame gdb shows.
// Each frame's parameters and locals in scope must be `info args` and
// `info locals`, with their numbers.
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

struct Frame {
  std::string function;
  uint32_t pc = 0;
  std::string cfa;  // hex text, "-" when not valid
  std::string ra;
  bool inlined = false;
  bool tailCall = false;
  // Parameters and locals: name and value (ours NUMBER, gdb's first token).
  std::vector<std::pair<std::string, std::string>> vars;
};

struct Scenario {
  const char* variant;
  const char* function;  // the breakpoint at its first instruction
  int stops;             // the stop compared: the last
};

void PrintTo(const Scenario& s, std::ostream* os)
{
  *os << s.variant << " " << s.function << " stop " << s.stops;
}

std::vector<std::string> Split(const std::string& line)
{
  std::vector<std::string> f;
  std::istringstream fields(line);
  for (std::string t; std::getline(fields, t, '\t');)
    f.push_back(t);
  return f;
}

uint32_t FunctionAddr(const std::string& elf, const std::string& name)
{
  for (const NmSymbol& s : Nm(elf))
    if (s.name == name)
      return static_cast<uint32_t>(s.addr) & ~1u;
  ADD_FAILURE() << "nm has no " << name;
  return 0;
}

std::string Hex(uint32_t v)
{
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", v);
  return text;
}

std::vector<Frame> FromTargetQuery(const std::string& elf, uint32_t address, int stops)
{
  const ToolResult r = RunTool({TestTool("targetquery"), elf, "--device", "MPS2-AN386", "--break", Hex(address),
                                "--stops", std::to_string(stops), "--backtrace", "--locals", "--depth", "1"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<Frame> frames;
  Frame* local = nullptr;  // the frame of the last "local" line
  for (const std::string& line : TextLines(r.out)) {
    const std::vector<std::string> f = Split(line);
    if (f.size() == 2 && f[0] == "halt")
      frames.clear();
    if (f.size() == 3 && f[0] == "local") {
      const size_t n = std::stoul(f[1]);
      local = n < frames.size() ? &frames[n] : nullptr;
      if (local)
        local->vars.emplace_back(f[2], "");
    }
    if (f.size() == 8 && f[0] == "value" && f[1] == "0" && local && local->vars.back().second.empty())
      local->vars.back().second = f[5];
    if (f.size() == 8 && f[0] == "frame") {
      Frame frame;
      frame.pc = static_cast<uint32_t>(std::stoul(f[2], nullptr, 16));
      frame.cfa = f[3];
      frame.ra = f[4];
      frame.function = f[5];
      frame.inlined = f[7].rfind("<inline>", 0) == 0;
      frames.push_back(frame);
    }
  }
  return frames;
}

std::vector<Frame> FromGdb(const std::string& elf, uint32_t address, int stops)
{
  const int port = FreeLoopbackPort();
  Qemu qemu(elf, port);
  if (port <= 0 || !qemu.Started()) {
    ADD_FAILURE() << "qemu-system-arm did not start";
    return {};
  }
  std::vector<std::string> commands = {"set tcp auto-retry on", "set tcp connect-timeout 30",
                                       "set backtrace past-main on", "target remote 127.0.0.1:" + std::to_string(port),
                                       "break *" + Hex(address), "continue"};
  if (stops > 1)
    commands.push_back("continue " + std::to_string(stops - 1));
  commands.push_back("echo @@frames\\n");
  for (int i = 0; i < 40; ++i) {
    commands.push_back("frame " + std::to_string(i));
    commands.push_back("info frame");
    commands.push_back("echo @@vars\\n");
    commands.push_back("info args");
    commands.push_back("info locals");
    commands.push_back("echo @@end\\n");
  }
  commands.push_back("kill");
  const std::string out = GdbBatch(elf, commands);
  std::vector<Frame> frames;
  bool started = false;
  const std::regex level(R"(^Stack level (\d+), frame at (0x[0-9a-f]+):)");
  const std::regex pc(R"(^ pc = (0x[0-9a-f]+) in (\S+) .*saved pc = (0x[0-9a-f]+))");
  const std::regex var(R"(^([A-Za-z_]\w*) = (\S+))");
  bool current = false;  // the last "frame N" selected a new frame
  bool inVars = false;
  for (const std::string& line : TextLines(out)) {
    std::smatch m;
    if (line == "@@frames") {
      started = true;
    } else if (line == "@@vars" || line == "@@end") {
      inVars = line == "@@vars";
    } else if (started && inVars) {
      if (current && std::regex_search(line, m, var))
        frames.back().vars.emplace_back(m[1], m[2]);
    } else if (started && std::regex_search(line, m, level)) {
      current = std::stoi(m[1]) == static_cast<int>(frames.size());
      if (current)
        frames.push_back({"", 0, Hex(static_cast<uint32_t>(std::stoul(m[2], nullptr, 16))), "", false, false, {}});
    } else if (started && !frames.empty() && frames.back().function.empty() && std::regex_search(line, m, pc)) {
      frames.back().pc = static_cast<uint32_t>(std::stoul(m[1], nullptr, 16));
      frames.back().function = m[2];
      frames.back().ra = Hex(static_cast<uint32_t>(std::stoul(m[3], nullptr, 16)));
    } else if (started && !frames.empty() && line.find("inlined into frame") != std::string::npos) {
      frames.back().inlined = true;
    } else if (started && !frames.empty() && line.find("tail call frame") != std::string::npos) {
      frames.back().tailCall = true;
    }
  }
  // gdb makes frames of the functions that tail-called the next one from
  // the call-site information; the target's stack holds none of them.
  std::vector<Frame> kept;
  for (const Frame& f : frames)
    if (!f.tailCall)
      kept.push_back(f);
  return kept;
}

// gdb's plain format of a scalar is print/d's, of a pointer print/x's;
// "<optimized out>" is our "-". Aggregates and named values are not numbers.
// gdb takes a parameter's value at entry from the caller's call-site
// parameters, which we do not read: in a caller's frame of an optimised
// build ours may be "-" where gdb has a value (`entryValues`).
void ExpectSameNumber(const std::string& ours, const std::string& gdb, bool entryValues)
{
  static const std::regex integer(R"(-?\d+)");
  static const std::regex real(R"(-?[0-9.]+(e[-+]?\d+)?|-?inf|nan\(0x[0-9a-f]+\))");
  if (gdb.rfind("<optimized", 0) == 0)
    EXPECT_EQ(ours, "-");
  else if (entryValues && ours == "-")
    return;
  else if (gdb.rfind("0x", 0) == 0 || std::regex_match(gdb, integer))
    EXPECT_EQ(ours, gdb);
  else if (std::regex_match(gdb, real))
    EXPECT_EQ(std::stod(ours), std::stod(gdb)) << ours << " " << gdb;
}

void ExpectSameVars(std::vector<std::pair<std::string, std::string>> ours,
                    std::vector<std::pair<std::string, std::string>> gdb, bool entryValues)
{
  std::sort(ours.begin(), ours.end());
  std::sort(gdb.begin(), gdb.end());
  std::vector<std::string> ourNames;
  std::vector<std::string> gdbNames;
  for (const auto& v : ours)
    ourNames.push_back(v.first);
  for (const auto& v : gdb)
    gdbNames.push_back(v.first);
  ASSERT_EQ(ourNames, gdbNames);
  for (size_t i = 0; i < ours.size(); ++i) {
    SCOPED_TRACE(ours[i].first);
    ExpectSameNumber(ours[i].second, gdb[i].second, entryValues);
  }
}

class CallStackAgainstQemu : public ::testing::TestWithParam<Scenario> {};

TEST_P(CallStackAgainstQemu, FramesAndLocalsAgree)
{
  TARSUS_REQUIRE_FIRMWARE();
  if (!HaveProgram("qemu-system-arm") || !HaveProgram(CrossTool("gdb")))
    GTEST_SKIP() << "qemu-system-arm or gdb-multiarch missing";
  const Scenario& s = GetParam();
  const std::string elf = FirmwareDir() + "/" + s.variant + ".elf";
  const uint32_t address = FunctionAddr(elf, s.function);
  const std::vector<Frame> ours = FromTargetQuery(elf, address, s.stops);
  const std::vector<Frame> reference = FromGdb(elf, address, s.stops);
  ASSERT_FALSE(reference.empty());
  ASSERT_EQ(ours.size(), reference.size());
  EXPECT_EQ(ours.back().function, "Reset_Handler");
  EXPECT_EQ(ours[0].pc, reference[0].pc);
  for (size_t i = 0; i < ours.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    const Frame& o = ours[i];
    const Frame& g = reference[i];
    EXPECT_EQ(o.function, g.function);
    EXPECT_EQ(o.inlined, g.inlined);
    ExpectSameVars(o.vars, g.vars, i > 0 && std::string(s.variant).find("_O2_") != std::string::npos);
    if (i > 0 && !ours[i - 1].inlined) {
      // The call: a 16- or 32-bit instruction before the return address.
      EXPECT_TRUE(g.pc - o.pc == 2 || g.pc - o.pc == 4) << Hex(o.pc) << " " << Hex(g.pc);
    } else if (i > 0) {
      // The caller of an inline frame runs at that frame's PC.
      EXPECT_EQ(o.pc, ours[i - 1].pc);
      EXPECT_EQ(g.pc, reference[i - 1].pc);
    }
    if (o.inlined)
      continue;
    EXPECT_EQ(o.cfa, g.cfa);
    if (i + 1 == ours.size())
      EXPECT_EQ(o.ra, "-");
    else
      EXPECT_EQ(o.ra, Hex(reference[i + 1].pc)) << "gdb's saved pc " << g.ra;
  }
}

INSTANTIATE_TEST_SUITE_P(
  Demo, CallStackAgainstQemu,
  ::testing::Values(Scenario{"demo_mps2_soft_O0_d5", "ct_leaf", 1}, Scenario{"demo_mps2_soft_O0_d5", "add_op", 1},
                    Scenario{"demo_mps2_soft_O0_d5", "factorial", 10}, Scenario{"demo_mps2_soft_O0_d4", "ct_leaf", 1},
                    Scenario{"demo_mps2_soft_O0_d4", "factorial", 10}, Scenario{"demo_mps2_soft_O2_d5", "ct_leaf", 1},
                    Scenario{"demo_mps2_soft_O2_d5", "add_op", 1}, Scenario{"demo_mps2_soft_O2_d4", "ct_leaf", 1},
                    Scenario{"demo_mps2_soft_O2_d4", "add_op", 1}));


// Globals against gdb at one stop: SIZE is `print sizeof`, NUMBER `print/d`
// (`/u` unsigned, `/x` pointers, floats as gdb prints them), a memory
// LOCATION `print &` (not for bit-fields), a character array's or pointer's
// text gdb's string. TYPE is ours ("uint", typedefs resolved), not gdb's.
struct Global {
  const char* expression;
  char format;  // 'd', 'u' unsigned, 'x' pointers, 'f' floats, 's' text
  bool bitField;
};

struct ValueLine {
  std::string type, size, number, text, location;
};

TEST(GlobalsAgainstQemu, ValuesAgreeWithGdb)
{
  TARSUS_REQUIRE_FIRMWARE();
  if (!HaveProgram("qemu-system-arm") || !HaveProgram(CrossTool("gdb")))
    GTEST_SKIP() << "qemu-system-arm or gdb-multiarch missing";
  const std::vector<Global> globals = {
    {"g_char", 'd', false},       {"g_schar", 'd', false},       {"g_uchar", 'u', false},
    {"g_short", 'd', false},      {"g_ushort", 'u', false},      {"g_int", 'd', false},
    {"g_uint", 'u', false},       {"g_long", 'd', false},        {"g_ulong", 'u', false},
    {"g_llong", 'd', false},      {"g_ullong", 'u', false},      {"g_float", 'f', false},
    {"g_double", 'f', false},     {"g_word", 'u', false},        {"g_color", 'd', false},
    {"g_state", 'd', false},      {"g_mode", 'd', false},        {"g_flags.mode", 'u', true},
    {"g_flags.level", 'd', true}, {"g_flags.enabled", 'u', true}, {"g_flags.wide", 'u', true},
    {"g_flags.nibble", 'u', true}, {"g_flags.ready", 'd', true}, {"g_pint", 'x', false},
    {"g_ppint", 'x', false},      {"g_void", 'x', false},        {"g_const_int", 'd', false},
    {"g_status_reg", 'u', false}, {"g_text", 's', false},        {"g_greeting", 's', false},
  };
  const std::string elf = FirmwareDir() + "/demo_mps2_soft_O0_d5.elf";
  const uint32_t address = FunctionAddr(elf, "idle_step");

  std::vector<std::string> args = {TestTool("targetquery"), elf, "--device", "MPS2-AN386", "--break", Hex(address),
                                   "--depth", "1"};
  for (const Global& g : globals) {
    const std::string e = g.expression;
    if (e.find('.') == std::string::npos) {
      args.push_back("--eval");
      args.push_back(e);
    } else if (std::find(args.begin(), args.end(), e.substr(0, e.find('.'))) == args.end()) {
      args.push_back("--eval");
      args.push_back(e.substr(0, e.find('.')));
    }
  }
  const ToolResult r = RunTool(args);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::map<std::string, ValueLine> ours;
  for (const std::string& line : TextLines(r.out)) {
    const std::vector<std::string> f = Split(line);
    if (f.size() == 8 && f[0] == "value")
      ours[f[2]] = {f[3], f[4], f[5], f[6], f[7]};
  }

  const int port = FreeLoopbackPort();
  Qemu qemu(elf, port);
  ASSERT_TRUE(port > 0 && qemu.Started()) << "qemu-system-arm did not start";
  std::vector<std::string> commands = {"set tcp auto-retry on", "set tcp connect-timeout 30",
                                       "target remote 127.0.0.1:" + std::to_string(port),
                                       "break *" + Hex(address), "continue"};
  for (const Global& g : globals) {
    const std::string e = g.expression;
    commands.push_back(std::string("echo @@") + e + "\\n");
    commands.push_back("whatis " + e);
    commands.push_back("print sizeof(" + e + ")");
    commands.push_back(g.format == 'd' || g.format == 'u' || g.format == 'x' ? std::string("print/") + g.format + " " + e : "print " + e);
    if (!g.bitField)
      commands.push_back("output &" + e);
    commands.push_back("echo \\n");
  }
  commands.push_back("kill");
  const std::string out = GdbBatch(elf, commands);
  std::map<std::string, std::vector<std::string>> gdb;
  std::string current;
  for (const std::string& line : TextLines(out)) {
    if (line.rfind("@@", 0) == 0)
      current = line.substr(2);
    else if (!current.empty() && !line.empty())
      gdb[current].push_back(line);
  }

  const std::regex typeLine(R"(^type = (.*)$)");
  const std::regex valueLine(R"(^\$\d+ = (.*)$)");
  const std::regex text(R"re("([^"]*)")re");
  const std::regex pointer(R"((0x[0-9a-f]+))");
  for (const Global& g : globals) {
    SCOPED_TRACE(g.expression);
    ASSERT_EQ(ours.count(g.expression), 1u);
    const ValueLine& o = ours[g.expression];
    const std::vector<std::string>& lines = gdb[g.expression];
    ASSERT_GE(lines.size(), g.bitField ? 3u : 4u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, typeLine)) << lines[0];
    ASSERT_TRUE(std::regex_match(lines[1], m, valueLine)) << lines[1];
    EXPECT_EQ(o.size, m[1].str());
    ASSERT_TRUE(std::regex_match(lines[2], m, valueLine)) << lines[2];
    const std::string value = m[1];
    if (g.format == 's') {
      ASSERT_TRUE(std::regex_search(value, m, text)) << value;
      EXPECT_EQ(o.text, m[1].str());
    } else if (g.format == 'f') {
      EXPECT_EQ(std::stod(o.number), std::stod(value));
    } else {
      EXPECT_EQ(o.number, value);
    }
    if (!g.bitField) {
      ASSERT_TRUE(std::regex_search(lines[3], m, pointer)) << lines[3];
      EXPECT_EQ(o.location, Hex(static_cast<uint32_t>(std::stoul(m[1], nullptr, 16))));
    }
  }
}

}  // namespace
}  // namespace tarsus::test
