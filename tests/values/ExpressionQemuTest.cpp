// Expressions against gdb: targetquery evaluates them on the simulated
// "MPS2-AN386" and gdb-multiarch on qemu-system-arm ("mps2-an386"), both
// halted at one address. NUMBER equals `print/d` (`/x` for pointers, floats
// as numbers); for objects TYPE (blanks and the bit-field suffix removed)
// equals `whatis`, SIZE `print sizeof`, LOCATION `print &`, and ACCESSED
// holds the object's range.
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/QemuRunner.h"
#include "tests/support/TestRegex.h"
#include "tests/support/ToolRunner.h"
#include "tests/values/GdbTypeSpelling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>

namespace tarsus::test {
namespace {

// Runs each Stop twice, through targetquery and through gdb connected to qemu, and compares the
// answers one expression at a time. Both outputs are parsed into maps keyed by the expression
// text, so a text should appear once in a stop's list. gdb's answers are then read by position,
// which ties the comparison to the order in which the gdb commands were queued. Where the two type
// names differ on purpose, the Eval cites a TypeRule by name, and that rule must hold instead of
// equality.
struct Eval {
  const char* expression;
  const char* gdbExpression;  // null: the same
  char format;                // 'd', 'x' pointers, 'f' floats
  bool object;                // TYPE, SIZE, LOCATION and ACCESSED compared
  const char* typeRule;       // null: TYPE is gdb's `whatis`; else the rule that explains it
};

// One halt of the program and what is evaluated there. The frame number goes to both tools: 0 is
// the function at the breakpoint, 1 its caller.
struct Stop {
  const char* variant;
  const char* function;  // the breakpoint at its first instruction
  int frame;
  std::vector<Eval> evals;
  // Unoptimised code stores "this" in its stack slot during the prologue, so at the first
  // instruction a member read through it would use a slot not yet filled.
  bool afterPrologue = false;  // where gdb breaks on the function instead
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of Stop.
void PrintTo(const Stop& s, std::ostream* os)
{
  *os << s.variant << " " << s.function << " frame " << s.frame;
}

// Applied to both sides of a comparison, so that "char *" and "char*" are equal.
std::string WithoutBlanks(std::string s)
{
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  return s;
}

// Pads to eight digits, so 0x100 becomes "0x00000100". The search in ACCESSED relies on this fixed
// width.
std::string Hex(uint32_t v)
{
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", v);
  return text;
}

// The address of gdb's breakpoint on the function: after its prologue.
uint32_t AfterPrologue(const std::string& elf, const std::string& function)
{
  // Setting a breakpoint needs no running program. It is the first one of this gdb session, hence
  // the number 1 in the pattern.
  const std::string out = GdbBatch(elf, {"break " + function});
  RegexMatch m;
  const Regex at(R"(Breakpoint 1 at (0x[0-9a-f]+))");
  // No match gives 0, which the test's check of the address turns into a failure.
  return at.Search(out, &m) ? static_cast<uint32_t>(std::stoul(m[1], nullptr, 16)) : 0;
}

// Expects a name that went through SystemSpelling: the pattern lists "uint", not "unsigned int".
bool IsIntegerType(const std::string& spelled)
{
  static const Regex integer(R"((u?(char|short|int|long)|long u?long|long long int|_Bool))");
  return integer.Match(spelled);
}

// Where our TYPE differs from gdb's `whatis` on purpose. Each rule compares
// what it can of ours with gdb's `whatis` and `ptype` (first line).
struct TypeRule {
  // The key that Eval::typeRule cites.
  const char* name;
  const char* reason;
  // whatis keeps a typedef's name while ptype resolves it: for an int16_t they give "int16_t" and
  // "short". A rule ignores the arguments it does not need.
  std::function<bool(const std::string& ours, const std::string& whatis, const std::string& ptype)> holds;
};

// The list is built on the first call and never changed, so pointers into it from FindTypeRule
// stay valid.
const std::vector<TypeRule>& TypeRules()
{
  static const std::vector<TypeRule> rules = {
    {"store spelling", "a typedef is named by what it stands for, with short integer names (\"uint\")",
     [](const std::string& ours, const std::string&, const std::string& ptype) {
       return ours == SystemSpelling(ptype);
     }},
    {"sizeof", "sizeof gives a size_t, unsigned int on this target; gdb types it int",
     [](const std::string& ours, const std::string& whatis, const std::string&) {
       return ours == "unsigned int" && whatis == "int";
     }},
    {"integer arithmetic", "integer operations and comparisons are computed in long long int; gdb keeps C's "
                           "promoted type",
     [](const std::string& ours, const std::string& whatis, const std::string&) {
       // gdb's type is respelled first, so an "unsigned int" result counts as an integer too.
       return ours == "long long int" && IsIntegerType(SystemSpelling(whatis));
     }},
    {"floating arithmetic", "floating operations are computed in double; gdb keeps float",
     [](const std::string& ours, const std::string& whatis, const std::string&) {
       return ours == "double" && whatis == "float";
     }},
  };
  return rules;
}

// Compares by content, not by pointer. A null or unlisted name gives null, so a misspelled rule in
// a table fails the test and is not skipped.
const TypeRule* FindTypeRule(const char* name)
{
  for (const TypeRule& r : TypeRules())
    if (name && r.name == std::string(name))
      return &r;
  return nullptr;
}

// One expression's answer as targetquery printed it. The fields stay text until the comparison,
// which converts only those it needs as numbers.
struct Ours {
  std::string status, accessed, type, size, number, location;
};

const std::vector<Eval> kGlobals = {
  {"g_record.origin.x", nullptr, 'd', true, "store spelling"},  // int16_t
  {"g_precord->name", nullptr, 'x', true, nullptr},
  {"g_matrix[1]", nullptr, 'x', true, "store spelling"},  // int16_t[4]
  {"&g_matrix[1][2]", nullptr, 'x', false, "store spelling"},
  {"g_pint + 2", nullptr, 'x', false, nullptr},
  {"g_pint[1]", nullptr, 'd', true, nullptr},
  {"*g_pint", nullptr, 'd', true, nullptr},
  {"sizeof(g_record)", nullptr, 'd', false, "sizeof"},
  {"g_color", nullptr, 'd', true, nullptr},
  {"(char*)g_void", nullptr, 'x', false, nullptr},
  {"(struct point *)g_void", nullptr, 'x', false, nullptr},
  {"types.c::s_file_counter", "'types.c'::s_file_counter", 'd', true, nullptr},
  {"g_flags.level", nullptr, 'd', false, nullptr},
  {"g_flags.mode", nullptr, 'd', false, "store spelling"},  // unsigned int
  {"g_int + 3", nullptr, 'd', false, "integer arithmetic"},
  {"g_char - 1", nullptr, 'd', false, "integer arithmetic"},
  {"g_float * 2", nullptr, 'f', false, "floating arithmetic"},
  {"g_int > 0", nullptr, 'd', false, "integer arithmetic"},
  {"g_short == g_short", nullptr, 'd', false, "integer arithmetic"},
  {"g_int * g_short", nullptr, 'd', false, "integer arithmetic"},
};

// Optimised, types.c's static is a constant without an address (gdb: "not an lvalue").
const std::vector<Eval> kGlobalsOptimised = [] {
  // Works on a copy made during static initialisation, so kGlobals must be defined above it in the
  // same file.
  std::vector<Eval> evals = kGlobals;
  // Clearing object drops the size, location and access checks and also the gdb address command;
  // type and number are still compared.
  for (Eval& e : evals)
    if (std::string(e.expression) == "types.c::s_file_counter")
      e.object = false;
  return evals;
}();

// calltree.c's static, types.c's and count_shadowed's local of one name:
// in count_file its file's static, in its caller the local.
const std::vector<Eval> kFileStatics = {
  {"s_file_counter", nullptr, 'd', true, nullptr},
  {"types.c::s_file_counter", "'types.c'::s_file_counter", 'd', true, nullptr},
  {"calltree.c::s_file_counter", "'calltree.c'::s_file_counter", 'd', true, nullptr},
};
const std::vector<Eval> kShadowingLocal = {
  {"s_file_counter", nullptr, 'd', true, nullptr},
  {"n", nullptr, 'd', true, nullptr},
};

// A member function's members, through "this" and without it.
const std::vector<Eval> kMembers = {
  {"w_", nullptr, 'd', true, nullptr},
  {"h_", nullptr, 'd', true, nullptr},
  {"this->w_", nullptr, 'd', true, nullptr},
  {"w_ * h_", nullptr, 'd', false, "integer arithmetic"},
};

class ExpressionsAgainstQemu : public testing::TestWithParam<Stop> {};

TEST_P(ExpressionsAgainstQemu, ValuesAgreeWithGdb)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_QEMU_AND_GDB();
  const Stop& stop = GetParam();
  const std::string elf = FirmwareDir() + "/" + stop.variant + ".elf";
  uint32_t address = 0;
  // Bit 0 of a Thumb function's symbol value marks the instruction set and is not part of the
  // address, so 0x101 becomes 0x100. If several symbols share the name, the last one counts.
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
  // Value lines do not name their expression; they belong to the eval line before them, which this
  // remembers.
  std::string current;
  for (const std::string& line : TextLines(r.out)) {
    const std::vector<std::string> f = TabFields(line);
    if (f.size() >= 4 && f[0] == "eval") {
      current = f[1];
      ours[current].status = f[2];
      // The access field may be missing and then counts as empty.
      ours[current].accessed = f.size() > 4 ? f[4] : "";
    } else if (f.size() == 8 && f[0] == "value" && f[1] == "0" && !current.empty()) {
      // Value lines with another second field are passed over, so they cannot overwrite the
      // expression's own type and number.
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
  // The timeout must be set before connecting to take effect there, and the frame can be chosen
  // only after the halt. "break *" stops at exactly this address, without skipping a prologue.
  std::vector<std::string> commands = {"set remotetimeout 30",
                                       "target remote 127.0.0.1:" + std::to_string(port),
                                       "break *" + Hex(address), "continue", "frame " + std::to_string(stop.frame)};
  for (const Eval& e : stop.evals) {
    const std::string g = e.gdbExpression ? e.gdbExpression : e.expression;
    // The marker starts this expression's section in gdb's output. The doubled backslash leaves
    // the newline escape for gdb's echo to expand.
    commands.push_back(std::string("echo @@") + e.expression + "\\n");
    commands.push_back("whatis " + g);
    commands.push_back("print sizeof(" + g + ")");
    commands.push_back(e.format == 'f' ? "print " + g : std::string("print/") + e.format + " " + g);
    // "output" prints neither a "$N = " prefix nor a newline, so the line starts with the pointer
    // type in parentheses. The echo after it ends the line; without it the next answer would be
    // joined on.
    if (e.object)
      commands.push_back("output &" + g);
    commands.push_back("echo \\n");
    // Queued last, so that the positions of the other answers do not depend on whether there is a
    // rule.
    if (e.typeRule)
      commands.push_back("ptype " + g);
  }
  commands.push_back("kill");
  const std::string out = GdbBatch(elf, commands);
  std::map<std::string, std::vector<std::string>> gdb;
  for (const std::string& line : TextLines(out)) {
    // rfind from position 0 tests for a prefix. Cutting the two marker characters leaves the same
    // key that the first map uses.
    if (line.rfind("@@", 0) == 0)
      current = line.substr(2);
    else if (!current.empty() && (line.rfind("type = ", 0) == 0 || line.rfind("$", 0) == 0 || line.rfind("(", 0) == 0))
      gdb[current].push_back(line);  // gdb's frame lines may arrive late
  }

  const Regex typeLine(R"(^type = (.*)$)");
  const Regex valueLine(R"(^\$\d+ = (.*)$)");
  const Regex pointer(R"((0x[0-9a-f]+))");
  // Needs a colon between the numbers, so "int[3:1]" becomes "int" while an array such as
  // "short[4]" keeps its bounds.
  const Regex bitField(R"(\[\d+:\d+\]$)");
  for (const Eval& e : stop.evals) {
    SCOPED_TRACE(e.expression);
    // Checked before the lookup, because operator[] would insert an empty entry for a missing
    // expression.
    ASSERT_EQ(ours.count(e.expression), 1u);
    const Ours& o = ours[e.expression];
    ASSERT_GE(std::stoi(o.status), 0) << o.status;
    const std::vector<std::string>& lines = gdb[e.expression];
    const size_t ptypeLine = e.object ? 4 : 3;
    ASSERT_GE(lines.size(), ptypeLine + (e.typeRule ? 1 : 0));
    RegexMatch m;
    ASSERT_TRUE(typeLine.Match(lines[0], &m)) << lines[0];
    const std::string type = bitField.Replace(o.type, "");
    if (!e.typeRule) {
      EXPECT_EQ(WithoutBlanks(type), WithoutBlanks(m[1]));
    } else {
      const TypeRule* rule = FindTypeRule(e.typeRule);
      ASSERT_TRUE(rule) << e.typeRule;
      const std::string whatis = m[1];
      RegexMatch p;
      ASSERT_TRUE(typeLine.Match(lines[ptypeLine], &p)) << lines[ptypeLine];
      EXPECT_TRUE(rule->holds(type, whatis, p[1])) << "ours " << type << ", gdb " << whatis << " / " << p[1].str()
                                                    << ": " << rule->name << " (" << rule->reason << ")";
      // A rule is accepted only while the types really differ; once they agree, the table entry
      // has to go.
      EXPECT_NE(WithoutBlanks(type), WithoutBlanks(whatis)) << "type rule no longer needed: " << rule->name;
    }
    ASSERT_TRUE(valueLine.Match(lines[1], &m)) << lines[1];
    if (e.object) {
      EXPECT_EQ(o.size, m[1].str());
    }
    ASSERT_TRUE(valueLine.Match(lines[2], &m)) << lines[2];
    const std::string value = m[1];
    // Floats are compared as numbers, since the two tools may write different digits. Integers and
    // pointers must match as text, including the "0x" prefix.
    if (e.format == 'f')
      EXPECT_DOUBLE_EQ(std::stod(o.number), std::stod(value));
    else if (value.rfind("{", 0) == 0 || value == "<optimized out>")  // an array has no number of its own
      EXPECT_EQ(o.number, "-") << value;
    else
      EXPECT_EQ(o.number, value);
    if (e.object) {
      ASSERT_TRUE(pointer.Search(lines[3], &m)) << lines[3];
      const uint32_t at = static_cast<uint32_t>(std::stoul(m[1], nullptr, 16));
      EXPECT_EQ(std::stoul(o.location, nullptr, 16), at);
      // Looks for address and size together, such as "0x20000010+2". Other ranges may stand beside
      // it, for example that of a pointer read on the way.
      EXPECT_NE(o.accessed.find(Hex(at) + "+" + o.size), std::string::npos) << o.accessed;
    }
  }
}

// The two count_file stops halt at the same address, so only the frame decides whether
// s_file_counter is the file's static or the caller's local. Optimised builds take the table
// without the static's address.
INSTANTIATE_TEST_SUITE_P(
    Stops, ExpressionsAgainstQemu,
    testing::Values(Stop{"demo_mps2_soft_O0_d5", "idle_step", 0, kGlobals},
                    Stop{"demo_mps2_soft_O0_d5", "ct_leaf", 1, {{"v", nullptr, 'd', true, "store spelling"}}},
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
