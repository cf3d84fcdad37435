// The call stack against gdb: targetquery unwinds the demo on the simulated
// "MPS2-AN386", gdb-multiarch drives qemu-system-arm ("mps2-an386") to the
// same address, and the frames must agree: functions in number and order,
// the CFA with "frame at", the return address with "saved pc", frame 0's PC
// with gdb's pc. Deviations: an ordinary caller's PC is the call before
// gdb's pc; an inline frame's CFA is its SP and its return address the
// expansion's end (not compared); the outermost return address is "-";
// gdb's frames of tail calls, which the target's stack does not hold, are
// left out, and a return address is the PC of the next frame gdb shows; a
// function is named by its own name, gdb's by its qualified one.
// Each frame's parameters and locals in scope must be `info args` and
// `info locals`, with their numbers and their types as `whatis` gives them
// (see the type rules below).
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
#include <set>
#include <sstream>

namespace tarsus::test {
namespace {

// gdb's type of an expression in the system's spelling: `whatis` and
// `ptype` without a structure's or enumeration's body.
struct GdbType {
  std::string whatis, ptype;
};

std::string WithoutBitRange(const std::string& type)
{
  static const Regex range(R"(\[\d+:\d+\]$)");
  return range.Replace(type, "");
}

std::string WithoutQualifiers(std::string type)
{
  for (const char* word : {"const", "volatile"}) {
    const Regex qualifier(std::string(R"(\s*\b)") + word + R"(\b\s*)");
    type = qualifier.Replace(type, " ");
  }
  const size_t first = type.find_first_not_of(' ');
  const size_t last = type.find_last_not_of(' ');
  return first == std::string::npos ? std::string() : type.substr(first, last - first + 1);
}

// Where our type name differs from gdb's on purpose.
struct TypeRule {
  const char* name;
  const char* reason;
  std::function<bool(const std::string& ours, const GdbType& gdb)> applies;
};

const std::vector<TypeRule>& TypeRules()
{
  static const std::vector<TypeRule> rules = {
    {"typedef", "a typedef's type is named by what it stands for, not by the typedef's name",
     [](const std::string& ours, const GdbType& gdb) { return ours == gdb.ptype; }},
    {"unnamed type", "an unnamed enumeration, structure or union takes its typedef's name after its keyword",
     [](const std::string& ours, const GdbType& gdb) {
       return (gdb.ptype == "enum" || gdb.ptype == "struct" || gdb.ptype == "union") &&
              ours == gdb.ptype + " " + gdb.whatis;
     }},
    {"bit-field", "a bit-field's type ends in its bits, \"[HI:LO]\"",
     [](const std::string& ours, const GdbType& gdb) {
       const std::string type = WithoutBitRange(ours);
       return type != ours && (type == gdb.whatis || type == gdb.ptype);
     }},
    {"qualifier", "a type keeps one qualifier, the last of \"const volatile\", and it leads the name",
     [](const std::string& ours, const GdbType& gdb) {
       // Only where gdb has both: a single qualifier must stand where gdb's does.
       static const Regex both(R"(\bconst volatile\b|\bvolatile const\b)");
       return (ours.rfind("const ", 0) == 0 || ours.rfind("volatile ", 0) == 0) &&
              both.Search(gdb.ptype) && WithoutQualifiers(ours) == WithoutQualifiers(gdb.ptype);
     }},
    {"static local", "a function's static variable is named with \"static\" before its type",
     [](const std::string& ours, const GdbType& gdb) {
       const std::string type = ours.rfind("static ", 0) == 0 ? ours.substr(7) : ours;
       return type != ours && (type == gdb.whatis || type == gdb.ptype);
     }},
    {"class name", "a class is named by its own name after its keyword: no enclosing scope, its template "
                   "arguments as the compiler wrote them",
     [](const std::string& ours, const GdbType& gdb) {
       static const Regex keyword(R"(^((?:const |volatile )?)(?:class|struct|union|enum) )");
       // gdb writes the keyword in a C frame, not in a C++ one.
       static const Regex scopes(R"(^((?:const |volatile )?)(?:(?:class|struct|union|enum) )?(?:\w+::)*)");
       const std::string bare = keyword.Replace(ours, "$1");
       return bare != ours && SystemSpelling(bare) == scopes.Replace(gdb.whatis, "$1");
     }},
  };
  return rules;
}

// Our TYPE against gdb's, a difference explained by the first rule that
// applies (its use counted).
void ExpectSameType(const std::string& ours, const GdbType& gdb, std::map<std::string, int>& uses)
{
  if (ours == gdb.whatis)
    return;
  for (const TypeRule& rule : TypeRules()) {
    if (rule.applies(ours, gdb)) {
      ++uses[rule.name];
      return;
    }
  }
  ADD_FAILURE() << "type " << ours << ", gdb's whatis " << gdb.whatis << ", ptype " << gdb.ptype;
}

// `ptype`'s answer lines without the body: "struct flags", "enum", "char *".
std::string PtypeHeader(const std::vector<std::string>& lines)
{
  if (lines.empty() || lines[0].rfind("type = ", 0) != 0)
    return std::string();
  const std::string first = lines[0].substr(7);
  const size_t open = first.find(" {");
  if (open == std::string::npos)
    return first;
  std::string tail;  // after the closing brace: " *", " [4]"
  for (const std::string& line : lines)
    if (line.rfind('}', 0) == 0)
      tail = line.substr(1);
  return first.substr(0, open) + tail;
}

struct Frame {
  std::string function;
  // The frame's line, "file name:line": ours the source column, gdb's from
  // `info frame` (a caller's is the line of the call in its own function).
  std::string place;
  uint32_t pc = 0;
  std::string cfa;  // hex text, "-" when not valid
  std::string ra;
  std::string info;  // ours: the stack info text
  bool inlined = false;
  bool tailCall = false;
  // Parameters and locals: name and value (ours NUMBER, gdb's first token).
  std::vector<std::pair<std::string, std::string>> vars;
  std::map<std::string, GdbType> types;  // by name: ours TYPE as `whatis`, gdb's
};

// How gdb and we name the frame of an exception's stacked context.
constexpr char kGdbHandlerFrame[] = "<signal handler called>";
constexpr char kOurHandlerFrame[] = "Exception frame";
constexpr uint32_t kExcReturnThreadMsp = 0xfffffff9;

struct Scenario {
  const char* variant;
  const char* function;  // the breakpoint at its first instruction
  int stops;             // the stop compared: the last
  // The deviations this stop needs, each of them somewhere.
  std::set<std::string> typeRules;
  bool scopedFunctions;  // a frame of a member or a namespace's function
};

void PrintTo(const Scenario& s, std::ostream* os)
{
  *os << s.variant << " " << s.function << " stop " << s.stops;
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

// gdb's `info frame` line of a function's frame, " pc = 0x142a in
// geo::Ring<unsigned short, 8>::push (shapes.cpp:43); saved pc = 0x1450":
// the name runs to the source location or the ";", so that templates,
// operators and "(anonymous namespace)" come whole.
struct GdbPcLine {
  uint32_t pc = 0;
  std::string function;
  std::string place;  // "file name:line", empty without one
  std::string ra;     // hex text, "-" when not saved
};

// "shapes.cpp:43" of "../firmware/demo/shapes.cpp:43".
std::string FileNamePlace(const std::string& place)
{
  const size_t slash = place.find_last_of('/');
  return slash == std::string::npos ? place : place.substr(slash + 1);
}

bool ParseGdbPcLine(const std::string& line, GdbPcLine* out)
{
  static const Regex pc(
    R"(^ pc = (0x[0-9a-f]+) in (.+?)(?: \(([^()]*)\))?; saved pc = (0x[0-9a-f]+|<not saved>))");
  RegexMatch m;
  if (!pc.Search(line, &m))
    return false;
  out->pc = static_cast<uint32_t>(std::stoul(m[1], nullptr, 16));
  out->function = m[2];
  out->place = FileNamePlace(m[3]);
  out->ra = m[4].str() == "<not saved>" ? "-" : Hex(static_cast<uint32_t>(std::stoul(m[4], nullptr, 16)));
  return true;
}

// gdb's qualified function name without its scopes: "push" of
// "geo::Ring<unsigned short, 8>::push", "f" of "(anonymous namespace)::f",
// "operator<<" of "geo::Stream::operator<<". Template arguments stay.
std::string WithoutScopes(const std::string& name)
{
  size_t start = 0;
  int depth = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    // An operator's own brackets are no nesting.
    if (depth == 0 && i == start && name.compare(i, 8, "operator") == 0)
      break;
    const char c = name[i];
    if (c == '<' || c == '(')
      ++depth;
    else if ((c == '>' || c == ')') && depth > 0)
      --depth;
    else if (depth == 0 && name.compare(i, 2, "::") == 0)
      start = i + 2;
  }
  return name.substr(start);
}

// targetquery's frames with their locals; `args` after the program's name.
std::vector<Frame> ParseFrames(const std::string& out)
{
  std::vector<Frame> frames;
  Frame* local = nullptr;  // the frame of the last "local" line
  for (const std::string& line : TextLines(out)) {
    const std::vector<std::string> f = TabFields(line);
    if (f.size() == 2 && f[0] == "halt")
      frames.clear();
    if (f.size() == 3 && f[0] == "local") {
      const size_t n = std::stoul(f[1]);
      local = n < frames.size() ? &frames[n] : nullptr;
      if (local)
        local->vars.emplace_back(f[2], "");
    }
    if (f.size() == 8 && f[0] == "value" && f[1] == "0" && local && local->vars.back().second.empty()) {
      local->vars.back().second = f[5];
      // By the local's name: a local that hides a file static has the
      // value expression "calltree.c::count_shadowed::s_file_counter".
      local->types[local->vars.back().first].whatis = f[3];
    }
    if (f.size() == 8 && f[0] == "frame") {
      Frame frame;
      frame.pc = static_cast<uint32_t>(std::stoul(f[2], nullptr, 16));
      frame.cfa = f[3];
      frame.ra = f[4];
      frame.function = f[5];
      frame.place = f[6];
      frame.info = f[7];
      frame.inlined = f[7].rfind("<inline>", 0) == 0;
      frames.push_back(frame);
    }
  }
  return frames;
}

std::string TargetQuery(const std::string& elf, uint32_t address, int stops, const std::vector<std::string>& more = {})
{
  std::vector<std::string> args = {TestTool("targetquery"), elf, "--device", "MPS2-AN386", "--break", Hex(address),
                                   "--stops", std::to_string(stops), "--backtrace", "--locals", "--depth", "1"};
  args.insert(args.end(), more.begin(), more.end());
  const ToolResult r = RunTool(args);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return r.out;
}

// gdb's commands that give QEMU targetquery's registers and memory at its
// halt (its "reg" and "mem" lines; unread words are left alone).
std::vector<std::string> StateCommands(const std::string& out)
{
  std::vector<std::string> commands;
  for (const std::string& line : TextLines(out)) {
    const std::vector<std::string> f = TabFields(line);
    if (f.size() == 3 && f[0] == "reg" && f[2] != "-")
      commands.push_back("set $" + f[1] + " = " + f[2]);
    if (f.size() > 2 && f[0] == "mem") {
      const uint32_t base = static_cast<uint32_t>(std::stoul(f[1], nullptr, 16));
      for (size_t w = 2; w < f.size(); ++w)
        if (f[w] != "-")
          commands.push_back("set {unsigned int}" + Hex(base + 4 * static_cast<uint32_t>(w - 2)) + " = " + f[w]);
    }
  }
  return commands;
}

// The commands that stop QEMU at the address's stop.
std::vector<std::string> StopCommands(uint32_t address, int stops)
{
  std::vector<std::string> commands = {"break *" + Hex(address), "continue"};
  if (stops > 1)
    commands.push_back("continue " + std::to_string(stops - 1));
  return commands;
}

// gdb's frames, with "Backtrace stopped: ..." in `stopped`, after the
// commands that bring QEMU to the state; in each frame the types of the
// names `ours` has anywhere.
std::vector<Frame> FromGdb(const std::string& elf, const std::vector<std::string>& reach,
                           const std::vector<Frame>& ours, std::string* stopped = nullptr)
{
  std::vector<std::string> names;
  for (const Frame& f : ours)
    for (const auto& v : f.vars)
      if (std::find(names.begin(), names.end(), v.first) == names.end())
        names.push_back(v.first);
  const int port = FreeLoopbackPort();
  Qemu qemu(elf, port);
  if (port <= 0 || !qemu.Started()) {
    ADD_FAILURE() << "qemu-system-arm did not start";
    return {};
  }
  std::vector<std::string> commands = {"set remotetimeout 30",
                                       "set backtrace past-main on", "target remote 127.0.0.1:" + std::to_string(port)};
  commands.insert(commands.end(), reach.begin(), reach.end());
  commands.push_back("bt");
  commands.push_back("echo @@frames\\n");
  for (int i = 0; i < 40; ++i) {
    commands.push_back("frame " + std::to_string(i));
    commands.push_back("info frame");
    commands.push_back("echo @@vars\\n");
    commands.push_back("info args");
    commands.push_back("info locals");
    commands.push_back("echo @@end\\n");
    // gdb's frames of tail calls come on top of ours.
    for (size_t n = 0; i < static_cast<int>(ours.size()) + 4 && n < names.size(); ++n) {
      commands.push_back("echo @@whatis\t" + names[n] + "\\n");
      commands.push_back("whatis " + names[n]);
      commands.push_back("echo @@ptype\\n");
      commands.push_back("ptype " + names[n]);
      commands.push_back("echo @@typed\\n");
    }
  }
  commands.push_back("kill");
  const std::string out = GdbBatch(elf, commands);
  std::vector<Frame> frames;
  bool started = false;
  const Regex level(R"(^Stack level (\d+), frame at (0x[0-9a-f]+):)");
  const Regex var(R"(^([A-Za-z_]\w*) = (\S+))");
  // An exception frame: no function.
  const Regex handlerPc(R"(^ pc = (0x[0-9a-f]+); saved pc = (0x[0-9a-f]+))");
  bool current = false;  // the last "frame N" selected a new frame
  GdbPcLine pcLine;
  // The frame line "#N ... (ARGS) at ..." of "frame N", before its "info frame".
  const Regex frameLine(R"(^#(\d+) .*\((.*)\)( at | from |$))");
  bool inVars = false;
  // Between "@@whatis\tNAME" and "@@typed": NAME's whatis, then its ptype.
  bool inTypes = false;
  bool inPtype = false;
  std::string typeOf;
  std::vector<std::string> ptype;
  for (const std::string& line : TextLines(out)) {
    RegexMatch m;
    if (stopped && line.rfind("Backtrace stopped: ", 0) == 0)
      *stopped = line;
    if (line.rfind("@@whatis\t", 0) == 0) {
      inTypes = true;
      inPtype = false;
      typeOf = current ? line.substr(9) : std::string();
    } else if (line == "@@ptype") {
      inPtype = true;
    } else if (line == "@@typed") {
      if (!typeOf.empty() && !ptype.empty())
        frames.back().types[typeOf].ptype = SystemSpelling(PtypeHeader(ptype));
      ptype.clear();
      inTypes = false;
    } else if (inTypes) {
      if (typeOf.empty() || (ptype.empty() && line.rfind("type = ", 0) != 0))
        continue;  // an unknown name's error, gdb's late frame lines
      if (inPtype)
        ptype.push_back(line);
      else
        frames.back().types[typeOf].whatis = SystemSpelling(line.substr(7));
    } else if (line == "@@frames") {
      started = true;
    } else if (line == "@@vars" || line == "@@end") {
      inVars = line == "@@vars";
    } else if (started && inVars) {
      if (current && var.Search(line, &m))
        frames.back().vars.emplace_back(m[1], m[2]);
    } else if (started && frameLine.Search(line, &m)) {
      // Its arguments come again among the frame's variables.
    } else if (started && level.Search(line, &m)) {
      current = std::stoi(m[1]) == static_cast<int>(frames.size());
      if (current) {
        frames.emplace_back();
        frames.back().cfa = Hex(static_cast<uint32_t>(std::stoul(m[2], nullptr, 16)));
      }
    } else if (started && !frames.empty() && frames.back().function.empty() && ParseGdbPcLine(line, &pcLine)) {
      frames.back().pc = pcLine.pc;
      frames.back().function = pcLine.function;
      frames.back().place = pcLine.place;
      frames.back().ra = pcLine.ra;
    } else if (started && !frames.empty() && frames.back().function.empty() &&
               handlerPc.Search(line, &m)) {
      frames.back().pc = static_cast<uint32_t>(std::stoul(m[1], nullptr, 16));
      frames.back().function = kGdbHandlerFrame;
      frames.back().ra = Hex(static_cast<uint32_t>(std::stoul(m[2], nullptr, 16)));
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

// The deviations of a test: how often each type rule was needed.
struct RuleUses {
  std::map<std::string, int> types;
  int scopedFunctions = 0;
  int aliases = 0;
  int entryRegisters = 0;
};

// Library code without debug information may give one address two names
// (__aeabi_d2f and __truncdfsf2); each debugger names the frame by one.
constexpr char kAliasReason[] = "a function without debug information is named by another symbol at its address";

bool AreAliases(const std::string& elf, const std::string& a, const std::string& b)
{
  std::map<std::string, uint64_t> at;
  for (const NmSymbol& s : Nm(elf))
    at.emplace(s.name, s.addr);
  const auto x = at.find(a);
  const auto y = at.find(b);
  return x != at.end() && y != at.end() && x->second == y->second;
}

// A frame's function text is the function's own name (DW_AT_name); gdb
// qualifies it with its namespaces and classes.
constexpr char kScopedFunctionReason[] =
  "a frame's function is named by its own name, gdb's by its name with namespaces and classes";

// At a function's first instruction we read a parameter from the register
// the call passed it in; gdb reads the stack slot the prologue has yet to
// fill. Ours is then the value gdb shows once the prologue has run.
constexpr char kEntryRegisterReason[] =
  "at a function's first instruction a parameter is read from its register, gdb reads its unfilled stack slot";

// gdb's "info args" where "break FUNCTION" stops (after the prologue), at
// the same hit as the stop at the first instruction.
std::map<std::string, std::string> GdbArgsAfterPrologue(const std::string& elf, const std::string& function, int stops)
{
  std::vector<std::string> commands = {"break " + function, "continue"};
  if (stops > 1)
    commands.push_back("continue " + std::to_string(stops - 1));
  commands.push_back("echo @@args\\n");
  commands.push_back("info args");
  commands.push_back("echo @@end\\n");
  const std::string out = tarsus::test::GdbOnQemu(elf, commands);
  std::map<std::string, std::string> args;
  const size_t from = out.find("@@args"), to = out.find("@@end", from == std::string::npos ? 0 : from);
  if (from == std::string::npos || to == std::string::npos)
    return args;
  static const Regex line(R"(^(\w+) = (\S+))");
  for (const std::string& l : tarsus::test::TextLines(out.substr(from, to - from))) {
    RegexMatch m;
    if (line.Search(l, &m))
      args[m[1]] = m[2];
  }
  return args;
}

// gdb's plain format of a scalar is print/d's, of a pointer print/x's;
// "<optimized out>" is our "-". Aggregates and named values are not numbers.
void ExpectSameNumber(const std::string& ours, const std::string& gdb)
{
  static const Regex integer(R"(-?\d+)");
  static const Regex real(R"(-?[0-9.]+(e[-+]?\d+)?|-?inf|nan\(0x[0-9a-f]+\))");
  if (gdb.rfind("<optimized", 0) == 0) {
    EXPECT_EQ(ours, "-");
  } else if (gdb.rfind("0x", 0) == 0 || integer.Match(gdb)) {
    EXPECT_EQ(ours, gdb);
  } else if (real.Match(gdb)) {
    EXPECT_EQ(std::stod(ours), std::stod(gdb)) << ours << " " << gdb;
  }
}

void ExpectSameVars(std::vector<std::pair<std::string, std::string>> ours,
                    std::vector<std::pair<std::string, std::string>> gdb, RuleUses& uses, const std::map<std::string, std::string>& passed = {})
{
  for (auto& [name, value] : gdb) {
    const auto it = passed.find(name);
    const auto mine = std::find_if(ours.begin(), ours.end(), [&name = name](const auto& v) { return v.first == name; });
    if (it != passed.end() && mine != ours.end() && mine->second != value && mine->second == it->second) {
      value = it->second;
      ++uses.entryRegisters;
    }
  }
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
    ExpectSameNumber(ours[i].second, gdb[i].second);
  }
}

// Ours against gdb's, frame by frame, with the deviations above; an
// exception frame's PC is the EXC_RETURN value and the frame after it runs
// at the stacked PC, in both. The rules needed are counted in `uses`.
// Without `toTheEnd` our last frame had no call-frame information (gdb goes
// on by prologue analysis): its CFA and return address are not compared.
void ExpectSameFrames(const std::string& elf, const std::vector<Frame>& ours, const std::vector<Frame>& reference,
                      RuleUses& uses, bool toTheEnd = true, const std::map<std::string, std::string>& passed = {})
{
  ASSERT_FALSE(reference.empty());
  ASSERT_EQ(ours.size(), reference.size());
  if (toTheEnd) {
    EXPECT_EQ(ours.back().function, "Reset_Handler");
  }
  EXPECT_EQ(ours[0].pc, reference[0].pc);
  for (size_t i = 0; i < ours.size(); ++i) {
    const Frame& o = ours[i];
    const Frame& g = reference[i];
    // Where the tick strikes varies: say where this frame stood.
    SCOPED_TRACE("frame " + std::to_string(i) + " " + o.function + " at " + Hex(o.pc));
    if (g.function == kGdbHandlerFrame)
      EXPECT_EQ(o.function.rfind(kOurHandlerFrame, 0), 0u) << o.function;
    else if (o.function != g.function && o.function == WithoutScopes(g.function))
      ++uses.scopedFunctions;
    else if (o.function != g.function && AreAliases(elf, o.function, g.function))
      ++uses.aliases;
    else
      EXPECT_EQ(o.function, g.function);
    EXPECT_EQ(o.inlined, g.inlined);
    if (!g.place.empty())
      EXPECT_EQ(o.place, g.place) << "gdb's line of the frame";
    ExpectSameVars(o.vars, g.vars, uses, i == 0 ? passed : std::map<std::string, std::string>{});
    for (const auto& [name, type] : o.types) {
      SCOPED_TRACE(name);
      const auto at = g.types.find(name);
      ASSERT_NE(at, g.types.end()) << "gdb gave no type for it: " << g.types.size() << " other types";
      ExpectSameType(type.whatis, at->second, uses.types);
    }
    if (i > 0 && (g.function == kGdbHandlerFrame || reference[i - 1].function == kGdbHandlerFrame)) {
      // The EXC_RETURN value itself, then the interrupted instruction.
      EXPECT_EQ(o.pc, g.pc);
    } else if (i > 0 && !ours[i - 1].inlined) {
      // The call: a 16- or 32-bit instruction before the return address.
      EXPECT_TRUE(g.pc - o.pc == 2 || g.pc - o.pc == 4) << Hex(o.pc) << " " << Hex(g.pc);
    } else if (i > 0) {
      // The caller of an inline frame runs at that frame's PC.
      EXPECT_EQ(o.pc, ours[i - 1].pc);
      EXPECT_EQ(g.pc, reference[i - 1].pc);
    }
    if (o.inlined || (!toTheEnd && i + 1 == ours.size()))
      continue;
    EXPECT_EQ(o.cfa, g.cfa);
    if (i + 1 == ours.size())
      EXPECT_EQ(o.ra, "-");
    else
      EXPECT_EQ(o.ra, Hex(reference[i + 1].pc)) << "gdb's saved pc " << g.ra;
  }
}

// Every rule a test allows is needed there, and no other.
void ExpectRulesNeeded(const RuleUses& uses, const std::set<std::string>& typeRules, bool scopedFunctions = false)
{
  if (scopedFunctions)
    EXPECT_GT(uses.scopedFunctions, 0) << "scoped-name rule never needed: " << kScopedFunctionReason;
  else
    EXPECT_EQ(uses.scopedFunctions, 0) << "no scoped names expected here: " << kScopedFunctionReason;
  std::set<std::string> used;
  for (const auto& [name, count] : uses.types)
    if (count > 0)
      used.insert(name);
  EXPECT_EQ(used, typeRules) << "the type rules needed";
  EXPECT_EQ(uses.aliases, 0) << "no aliases expected here: " << kAliasReason;
}


class CallStackAgainstQemu : public ::testing::TestWithParam<Scenario> {};

TEST_P(CallStackAgainstQemu, FramesAndLocalsAgree)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_QEMU_AND_GDB();
  const Scenario& s = GetParam();
  const std::string elf = FirmwareDir() + "/" + s.variant + ".elf";
  const uint32_t address = FunctionAddr(elf, s.function);
  const std::vector<Frame> ours = ParseFrames(TargetQuery(elf, address, s.stops));
  const std::vector<Frame> reference = FromGdb(elf, StopCommands(address, s.stops), ours);
  RuleUses uses;
  ExpectSameFrames(elf, ours, reference, uses, true, GdbArgsAfterPrologue(elf, s.function, s.stops));
  ExpectRulesNeeded(uses, s.typeRules, s.scopedFunctions);
  // Only builds that keep parameters in stack slots describe an unfilled one.
  if (std::string(s.variant).find("_O0_") == std::string::npos)
    EXPECT_EQ(uses.entryRegisters, 0) << kEntryRegisterReason;

}

// At -Os the frames and their lines against gdb's in ct_leaf, locals left
// out: Reset_Handler's lexical block of `f` ends inside its call of main,
// where gdb looks the caller's blocks up at the return address - 1 and the
// engine at the call.
TEST(OptimisedFramesAgainstQemu, FramesAndLinesAgreeAtOs)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_QEMU_AND_GDB();
  const std::string elf = FirmwareDir() + "/demo_mps2_soft_Os_d5.elf";
  const uint32_t address = FunctionAddr(elf, "ct_leaf");
  std::vector<Frame> ours = ParseFrames(TargetQuery(elf, address, 1));
  for (Frame& f : ours)
    f.vars.clear(), f.types.clear();
  std::vector<Frame> reference = FromGdb(elf, StopCommands(address, 1), ours);
  for (Frame& f : reference)
    f.vars.clear(), f.types.clear();
  RuleUses uses;
  ExpectSameFrames(elf, ours, reference, uses);
  ASSERT_GE(ours.size(), 2u);
  EXPECT_TRUE(ours[0].inlined) << "ct_leaf's first instruction is mix32's";
}

// In the SysTick handler the frames go on past the exception frame: gdb's
// "<signal handler called>" at the EXC_RETURN value, then the interrupted
// function at the stacked PC. Where the interrupt strikes differs between
// the simulator and QEMU, so QEMU is given the simulator's registers, stack
// and data at the halt before gdb unwinds. The simulator runs unpaced, so the
// tick strikes at the same instruction on every run.
TEST(ExceptionFrameAgainstQemu, FramesGoOnPastTheExceptionFrame)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_QEMU_AND_GDB();
  const std::string elf = FirmwareDir() + "/demo_mps2_systick_O0_d5.elf";
  const uint32_t stackTop = FunctionAddr(elf, "_estack");
  const std::string out = TargetQuery(elf, FunctionAddr(elf, "SysTick_Handler"), 1,
                                      {"--regs", "--unpaced", "--mem", Hex(stackTop - 4096) + ":1024", "--mem", "0x20000000:1024"});
  const std::vector<Frame> ours = ParseFrames(out);
  const std::vector<Frame> reference = FromGdb(elf, StateCommands(out), ours);
  ASSERT_GE(ours.size(), 3u);
  EXPECT_EQ(ours[0].ra, Hex(kExcReturnThreadMsp));
  EXPECT_EQ(ours[1].pc, kExcReturnThreadMsp);
  ASSERT_GE(reference.size(), 3u);
  EXPECT_EQ(reference[1].function, kGdbHandlerFrame);
  // The tick may strike in a library function without call-frame
  // information (memcpy): our unwind ends there with reason 1.
  std::vector<Frame> compared = reference;
  const bool toTheEnd = out.find("Top of stack - no unwinding symbols") == std::string::npos;
  if (!toTheEnd && compared.size() > ours.size())
    compared.resize(ours.size());
  RuleUses uses;
  ExpectSameFrames(elf, ours, compared, uses, toTheEnd);
  // The interrupted function, whether a local's type is a typedef, a class
  // or a static local, whether a function lies in a namespace and whether a
  // library function has two names vary with where the tick strikes: no other
  // rule may be needed.
  uses.types.erase("typedef");
  uses.types.erase("class name");
  uses.types.erase("static local");
  uses.scopedFunctions = 0;
  uses.aliases = 0;
  ExpectRulesNeeded(uses, {});

}


// PendSV taken with SP 4 bytes off an 8-byte boundary: the core stacks the
// frame 4 bytes lower and sets bit 9 of the stacked xPSR. The interrupted
// function's CFA lies 32 bytes of frame, 4 of padding and its own 12 above
// the handler's SP, and every frame agrees with gdb's only when the unwind
// reads that bit.
TEST(ExceptionFrameAgainstQemu, APaddedFrameIsUnwoundPastItsPadding)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_QEMU_AND_GDB();
  const std::string elf = FirmwareDir() + "/demo_mps2_padframe_O0_d5.elf";
  const uint32_t handler = FunctionAddr(elf, "PendSV_Handler");
  const std::string out = TargetQuery(elf, handler, 1, {"--regs"});
  const std::vector<Frame> ours = ParseFrames(out);
  const std::vector<Frame> reference = FromGdb(elf, StopCommands(handler, 1), ours);
  uint32_t sp = 0;
  for (const std::string& line : TextLines(out)) {
    const std::vector<std::string> f = TabFields(line);
    if (f.size() == 3 && f[0] == "reg" && f[1] == "sp")
      sp = static_cast<uint32_t>(std::stoul(f[2], nullptr, 16));
  }
  ASSERT_NE(sp, 0u);
  ASSERT_GE(ours.size(), 3u);
  EXPECT_EQ(sp % 8, 0u);
  EXPECT_EQ(ours[2].function, "pend_misaligned");
  EXPECT_EQ(ours[2].cfa, Hex(sp + 32 + 4 + 12));
  RuleUses uses;
  ExpectSameFrames(elf, ours, reference, uses);
  ExpectRulesNeeded(uses, {"typedef"});

}

// SP pointing at unmapped memory: the unwind stops at frame 0, as gdb's
// does, with reason 4 or 5 and the location read; the frame's CFA is
// computed, its return address not available.
TEST(UnmappedStackAgainstQemu, UnwindStopsAtTheUnreadableLocation)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_QEMU_AND_GDB();
  struct Case {
    const char* variant;
    const char* function;
    uint32_t offset;  // after the push of the return address
  };
  const Case cases[] = {{"demo_mps2_soft_O0_d5", "factorial", 2}, {"demo_mps2_soft_O2_d5", "ct_root", 2}};
  const uint32_t sp = 0x30000000;  // nothing on "mps2-an386"
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.variant) + " " + c.function);
    const std::string elf = FirmwareDir() + "/" + c.variant + ".elf";
    const uint32_t address = FunctionAddr(elf, c.function) + c.offset;
    const std::string out = TargetQuery(elf, address, 1, {"--setreg", "sp:" + Hex(sp)});
    const std::vector<Frame> ours = ParseFrames(out);
    std::string stopped;
    std::vector<std::string> reach = StopCommands(address, 1);
    reach.push_back("set $sp = " + Hex(sp));
    const std::vector<Frame> reference = FromGdb(elf, reach, ours, &stopped);
    ASSERT_EQ(ours.size(), 1u);
    ASSERT_EQ(reference.size(), 1u);
    EXPECT_EQ(ours[0].function, reference[0].function);
    EXPECT_EQ(ours[0].pc, reference[0].pc);
    EXPECT_EQ(ours[0].cfa, reference[0].cfa);
    EXPECT_EQ(ours[0].ra, "-");
    // gdb: "Backtrace stopped: Cannot access memory at address 0x30000004".
    RegexMatch m;
    ASSERT_TRUE(Regex("Cannot access memory at address 0x([0-9a-f]+)").Search(stopped, &m)) << stopped;
    std::string unread = m[1];
    std::transform(unread.begin(), unread.end(), unread.begin(), ::toupper);
    EXPECT_EQ(ours[0].info.find("[" + std::string(8 - unread.size(), '0') + unread + "]"), 0u) << ours[0].info;
    std::string stop;
    for (const std::string& line : TextLines(out))
      if (line.rfind("stop\t", 0) == 0)
        stop = line.substr(5);
    EXPECT_TRUE(stop.rfind("Top of stack - stack pointer location out of range: ", 0) == 0 ||
                stop.rfind("Top of stack - return address location out of range: ", 0) == 0)
      << stop;
  }
}

// An assembler function without call-frame information ends the unwind at
// once on the live target: reason 1 with its PC.
TEST(CallStackOnTarget, AnAssemblerFunctionWithoutCallFrameInformationEndsTheUnwind)
{
  TARSUS_REQUIRE_FIRMWARE();
  const std::string elf = FirmwareDir() + "/demo_mps2_soft_O0_d5.elf";
  const uint32_t address = FunctionAddr(elf, "asm_checksum");
  const std::string out = TargetQuery(elf, address, 1);
  const std::vector<Frame> ours = ParseFrames(out);
  ASSERT_EQ(ours.size(), 1u);
  EXPECT_EQ(ours[0].function, "asm_checksum");
  EXPECT_EQ(ours[0].cfa, "-");
  EXPECT_EQ(ours[0].ra, "-");
  char stop[80];
  std::snprintf(stop, sizeof stop, "stop\tTop of stack - no unwinding symbols at 0x%08X", address);
  const std::vector<std::string> lines = TextLines(out);
  EXPECT_NE(std::find(lines.begin(), lines.end(), std::string(stop)), lines.end()) << out;
}

// At -O2 ct_a's parameter in ct_leaf's stack is known only by its value at
// entry, which ct_root's call site records. In the member function of the class template geo::Ring `this` is
// a const pointer to the class; count_file's caller has a local that hides a
// file static; count_calls has two static locals. SysTick strikes in both now
// and then.
INSTANTIATE_TEST_SUITE_P(
  Demo, CallStackAgainstQemu,
  ::testing::Values(Scenario{"demo_mps2_soft_O0_d5", "ct_leaf", 1, {"typedef"}, false},
                    Scenario{"demo_mps2_soft_O0_d5", "add_op", 1, {"typedef"}, false},
                    Scenario{"demo_mps2_soft_O0_d5", "factorial", 10, {"typedef"}, false},
                    Scenario{"demo_mps2_soft_O0_d5", "_ZN3geo4RingItLi8EE4pushEt", 3, {"typedef", "class name"}, true},
                    // Called from inside a range-for: its hidden reference to the array is in scope.
                    Scenario{"demo_mps2_soft_O0_d5", "_ZNK3geo4Rect4areaEv", 1, {"typedef", "class name"}, true},
                    Scenario{"demo_mps2_soft_O0_d5", "count_file", 1, {"typedef"}, false},
                    Scenario{"demo_mps2_soft_O0_d5", "count_calls", 1, {"typedef", "static local"}, false},
                    Scenario{"demo_mps2_soft_O0_d4", "ct_leaf", 1, {"typedef"}, false},
                    Scenario{"demo_mps2_soft_O0_d4", "factorial", 10, {"typedef"}, false},
                    Scenario{"demo_mps2_soft_O2_d5", "ct_leaf", 1, {"typedef"}, false},
                    Scenario{"demo_mps2_soft_O2_d5", "add_op", 1, {"typedef"}, false},
                    Scenario{"demo_mps2_soft_O2_d4", "ct_leaf", 1, {"typedef"}, false},
                    Scenario{"demo_mps2_soft_O2_d4", "add_op", 1, {"typedef"}, false}));

// The SysTick case may strike in a library function that has two names.
TEST(FrameNameAliases, OnlyTwoNamesOfOneAddress)
{
  TARSUS_REQUIRE_FIRMWARE();
  const std::string elf = FirmwareDir() + "/demo_mps2_systick_O0_d5.elf";
  EXPECT_TRUE(AreAliases(elf, "__truncdfsf2", "__aeabi_d2f"));
  EXPECT_FALSE(AreAliases(elf, "main", "idle_step"));
  EXPECT_FALSE(AreAliases(elf, "main", "no_such_function"));
}

// gdb's `info frame` lines name the function whole.
TEST(GdbFrameLines, FunctionNamesAreReadWhole)
{
  struct Case {
    const char* line;
    uint32_t pc;
    const char* function;
    const char* ownName;
    const char* place;
    const char* ra;
  };
  const Case cases[] = {
    {" pc = 0x142a in geo::Ring<unsigned short, 8>::push (../firmware/demo/shapes.cpp:43); saved pc = 0x1477", 0x142a,
     "geo::Ring<unsigned short, 8>::push", "push", "shapes.cpp:43", "0x00001477"},
    {" pc = 0x1000 in (anonymous namespace)::helper (a.cpp:3); saved pc = 0x2000", 0x1000, "(anonymous namespace)::helper",
     "helper", "a.cpp:3", "0x00002000"},
    {" pc = 0x1000 in geo::Stream::operator<< (s.cpp:9); saved pc = 0x2000", 0x1000, "geo::Stream::operator<<", "operator<<",
     "s.cpp:9", "0x00002000"},
    {" pc = 0x1000 in Functor::operator() (f.cpp:1); saved pc = 0x2000", 0x1000, "Functor::operator()", "operator()",
     "f.cpp:1", "0x00002000"},
    {" pc = 0x1000 in geo::max_of<long long> (shapes.cpp:9); saved pc = 0x2000", 0x1000, "geo::max_of<long long>",
     "max_of<long long>", "shapes.cpp:9", "0x00002000"},
    {" pc = 0x1000 in memcpy; saved pc = <not saved>", 0x1000, "memcpy", "memcpy", "", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    GdbPcLine parsed;
    ASSERT_TRUE(ParseGdbPcLine(c.line, &parsed));
    EXPECT_EQ(parsed.pc, c.pc);
    EXPECT_EQ(parsed.function, c.function);
    EXPECT_EQ(WithoutScopes(parsed.function), c.ownName);
    EXPECT_EQ(parsed.place, c.place);
    EXPECT_EQ(parsed.ra, c.ra);
  }
}


// Globals against gdb at one stop: SIZE is `print sizeof`, NUMBER `print/d`
// (`/u` unsigned, `/x` pointers, floats as gdb prints them), a memory
// LOCATION (8 hexadecimal digits) `print &` (not for bit-fields), the quoted
// text of a character array's or pointer's value text gdb's string. The TYPE
// of every value line, children too, is `whatis` of its expression in the
// system's spelling (`NormalizeTypeName`: "uint", "long ulong", "char" for
// signed char; no blank before "*" and "["), but for the type rules.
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
  TARSUS_REQUIRE_QEMU_AND_GDB();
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
    {"g_psquare", 'x', false},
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
  std::vector<std::string> expressions;  // every value line's, children too
  for (const std::string& line : TextLines(r.out)) {
    const std::vector<std::string> f = TabFields(line);
    if (f.size() == 8 && f[0] == "value" && !ours.count(f[2])) {
      ours[f[2]] = {f[3], f[4], f[5], f[6], f[7]};
      expressions.push_back(f[2]);
    }
  }

  const int port = FreeLoopbackPort();
  Qemu qemu(elf, port);
  ASSERT_TRUE(port > 0 && qemu.Started()) << "qemu-system-arm did not start";
  std::vector<std::string> commands = {"set remotetimeout 30",
                                       "target remote 127.0.0.1:" + std::to_string(port),
                                       "break *" + Hex(address), "continue"};
  for (const Global& g : globals) {
    const std::string e = g.expression;
    commands.push_back(std::string("echo @@") + e + "\\n");
    commands.push_back("print sizeof(" + e + ")");
    commands.push_back(g.format == 'd' || g.format == 'u' || g.format == 'x' ? std::string("print/") + g.format + " " + e : "print " + e);
    if (!g.bitField)
      commands.push_back("output &" + e);
    commands.push_back("echo \\n");
  }
  for (const std::string& e : expressions) {
    commands.push_back("echo @@whatis\t" + e + "\\n");
    commands.push_back("whatis " + e);
    commands.push_back("echo @@ptype\t" + e + "\\n");
    commands.push_back("ptype " + e);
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

  const Regex valueLine(R"(^\$\d+ = (.*)$)");
  const Regex text(R"re("([^"]*)")re");
  const Regex pointer(R"((0x[0-9a-f]+))");
  for (const Global& g : globals) {
    SCOPED_TRACE(g.expression);
    ASSERT_EQ(ours.count(g.expression), 1u);
    const ValueLine& o = ours[g.expression];
    const std::vector<std::string>& lines = gdb[g.expression];
    ASSERT_GE(lines.size(), g.bitField ? 2u : 3u);
    RegexMatch m;
    ASSERT_TRUE(valueLine.Match(lines[0], &m)) << lines[0];
    EXPECT_EQ(o.size, m[1].str());
    ASSERT_TRUE(valueLine.Match(lines[1], &m)) << lines[1];
    const std::string value = m[1];
    if (g.format == 's') {
      ASSERT_TRUE(text.Search(value, &m)) << value;
      RegexMatch q;
      ASSERT_TRUE(text.Search(o.text, &q)) << o.text;
      EXPECT_EQ(q[1].str(), m[1].str());
    } else if (g.format == 'f') {
      EXPECT_EQ(std::stod(o.number), std::stod(value));
    } else {
      EXPECT_EQ(o.number, value);
    }
    if (!g.bitField) {
      ASSERT_TRUE(pointer.Search(lines[2], &m)) << lines[2];
      EXPECT_EQ(std::stoul(o.location, nullptr, 16), std::stoul(m[1], nullptr, 16));
    }
  }

  std::map<std::string, int> uses;
  for (const std::string& e : expressions) {
    SCOPED_TRACE(e);
    const std::vector<std::string>& whatis = gdb["whatis\t" + e];
    ASSERT_FALSE(whatis.empty());
    ASSERT_EQ(whatis[0].rfind("type = ", 0), 0u) << whatis[0];
    ExpectSameType(ours[e].type, {SystemSpelling(whatis[0].substr(7)), SystemSpelling(PtypeHeader(gdb["ptype\t" + e]))},
                   uses);
  }
  // A function's static variable is no global: that rule is the frames' alone.
  for (const TypeRule& rule : TypeRules()) {
    if (std::string(rule.name) != "static local") {
      EXPECT_GT(uses[rule.name], 0) << "type rule never needed: " << rule.name << " (" << rule.reason << ")";
    }
  }
}

}  // namespace
}  // namespace tarsus::test
