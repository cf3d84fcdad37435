// Stepping against QEMU: targetquery steps the soft-float demo on the
// simulated "MPS2-AN386" through the device engine, gdb-multiarch steps the
// same program on qemu-system-arm ("mps2-an386"), both without breakpoints
// once the steps begin, and the source line and PC after each step must
// agree, but for the tabled differences the engine makes on purpose.
#include "tests/support/CrossTools.h"
#include "tests/device/DemoTarget.h"
#include "tests/support/Firmware.h"
#include "tests/support/QemuRunner.h"
#include "tests/support/StepStops.h"
#include "tests/support/TargetQueryBatch.h"
#include "tests/support/TestRegex.h"
#include "tests/support/ToolRunner.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <map>
#include <set>
#include <sstream>

namespace tarsus::test {
namespace {


struct StepCase {
  const char* name;
  const char* breakAt;  // a FILE:LINE both take, or a function: its first instruction
  int stops;            // the halt there from which the steps start
  const char* kind;     // targetquery's and gdb's step command
  int count;
  const char* firmware = kFirmware;
  // gdb stops in asm_checksum, which has no call-frame information: it
  // cannot tell the call from a jump. Those stops are left out of gdb's,
  // and ours must be the rest, in order.
  bool gdbStopsInAsm = false;
};

void PrintTo(const StepCase& c, std::ostream* os)
{
  *os << c.name << " on " << c.firmware;
}

std::string ElfOf(const std::string& firmware)
{
  return FirmwareDir() + "/" + firmware + ".elf";
}

// gdb's spelling of a place to break at: a function's first instruction,
// not the end of its prologue.
std::string GdbBreakText(const std::string& place)
{
  return place.find(':') == std::string::npos ? "*" + place : place;
}

// targetquery's options for the case's run.
std::vector<std::string> TargetQueryRun(const StepCase& c)
{
  return {"--break", c.breakAt, "--stops", std::to_string(c.stops), "--step",
          std::string(c.kind) + ":" + std::to_string(c.count), "--timeout", "30000"};
}

// The stops of a run's output as "FILE:LINE PC".
std::vector<std::string> StepsOf(const ToolResult& r)
{
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> stops;
  for (const std::string& line : TextLines(r.out)) {
    const std::vector<std::string> f = TabFields(line);
    if (f.size() == 3 && f[0] == "step")
      stops.push_back(f[1] + " " + f[2]);
  }
  return stops;
}

// The case's stops with the registers at each.
StepStops FromTargetQuery(const StepCase& c)
{
  std::vector<std::string> argv{TestTool("targetquery"), ElfOf(c.firmware), "--device", "MPS2-AN386", "--regs"};
  const std::vector<std::string> run = TargetQueryRun(c);
  argv.insert(argv.end(), run.begin(), run.end());
  const ToolResult r = RunTool(argv);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return TargetQueryStops(r);
}

// The commands of one run of steps in gdb, each stop printed as
// "@@step PC" and the line of the PC.
void AddGdbSteps(std::vector<std::string>* commands, const char* kind, int count)
{
  for (int i = 0; i < count; ++i) {
    commands->push_back(kind);
    commands->push_back("printf \"@@step %#010x\\n\", $pc");
    commands->push_back("info line *$pc");
  }
}

// The stops of gdb's output as "FILE:LINE PC", in order; a line "@@case"
// begins another list.
std::vector<std::vector<std::string>> GdbStops(const std::string& out)
{
  const Regex lineOf("^Line ([0-9]+) of \"([^\"]*)\"");
  std::vector<std::vector<std::string>> cases(1);
  std::string pc;
  bool wantLine = false;
  for (const std::string& line : TextLines(out)) {
    if (line == "@@case") {
      cases.emplace_back();
      continue;
    }
    if (line.rfind("@@step ", 0) == 0) {
      pc = line.substr(7);
      cases.back().push_back("?:0 " + pc);
      wantLine = true;
      continue;
    }
    RegexMatch m;
    if (wantLine && lineOf.Search(line, &m)) {
      std::string file = m[2];
      const size_t slash = file.rfind('/');
      if (slash != std::string::npos)
        file = file.substr(slash + 1);
      cases.back().back() = file + ":" + std::string(m[1]) + " " + pc;
      wantLine = false;
    }
  }
  return cases;
}

StepStops FromGdb(const StepCase& c)
{
  std::vector<std::string> commands = {"break " + GdbBreakText(c.breakAt)};
  for (int i = 0; i < c.stops; ++i)
    commands.push_back("continue");
  commands.insert(commands.end(), {"delete", "echo @@case\\n"});
  const std::vector<std::string> start = GdbStopCommands();
  commands.insert(commands.end(), start.begin(), start.end());
  for (int i = 0; i < c.count; ++i) {
    const std::vector<std::string> step = GdbStepCommands(c.kind);
    commands.insert(commands.end(), step.begin(), step.end());
  }
  const std::vector<StepStops> cases = GdbStepStops(GdbOnQemu(ElfOf(c.firmware), commands));
  return cases.empty() ? StepStops{} : cases.front();
}

std::vector<std::string> Places(const StepStops& run)
{
  std::vector<std::string> places;
  for (const StepStop& stop : run.stops)
    places.push_back(stop.place);
  return places;
}


class StepsAgainstQemu : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepsAgainstQemu, EveryStepAgrees)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_QEMU_AND_GDB();
  const StepCase& c = GetParam();
  const StepStops oursRun = FromTargetQuery(c);
  const StepStops gdbRun = FromGdb(c);
  const std::vector<std::string> ours = Places(oursRun);
  const std::vector<std::string> reference = Places(gdbRun);
  ASSERT_EQ(ours.size(), size_t(c.count));
  ASSERT_EQ(reference.size(), size_t(c.count));
  EXPECT_EQ(RegisterDifferences(oursRun.start, gdbRun.start), "") << "the runs start from other states";
  std::vector<std::string> kept;
  for (const std::string& stop : reference)
    if (!c.gdbStopsInAsm || stop.rfind("codedata.S:", 0) != 0)
      kept.push_back(stop);
  if (c.gdbStopsInAsm) {
    ASSERT_LT(kept.size(), reference.size()) << "gdb no longer stops in asm_checksum";
  }
  EXPECT_EQ(std::vector<std::string>(ours.begin(), ours.begin() + kept.size()), kept);
  // Where both stop alike, the registers agree too: neither got there a
  // loop round or a call later.
  for (size_t i = 0; !c.gdbStopsInAsm && i < ours.size() && ours[i] == reference[i]; ++i)
    EXPECT_EQ(RegisterDifferences(oursRun.stops[i], gdbRun.stops[i]), "") << "step " << i + 1 << " to " << ours[i];
}

INSTANTIATE_TEST_SUITE_P(Demo, StepsAgainstQemu,
                         ::testing::Values(
                           StepCase{"next from main", "main.c:49", 1, "next", 30},
                           StepCase{"stepi from main", "main.c:49", 1, "stepi", 200},
                           StepCase{"finish from a leaf", "calltree.c:11", 1, "finish", 1},
                           // n == 5: next, next end at the closing line of the frame they began in.
                           StepCase{"next in factorial", "calltree.c:51", 6, "next", 2},
                           StepCase{"finish from factorial", "calltree.c:53", 6, "finish", 2}));

// Optimised code: the line tables hold rows that are no statements, which
// neither gdb's steps nor ours stop at. The steps begin in compute_results,
// inlined into main, past the first instruction of its body: gdb shows that
// address at the call's line in main and steps over the whole body from it.
INSTANTIATE_TEST_SUITE_P(Optimised, StepsAgainstQemu,
                         ::testing::Values(StepCase{"next", "main.c:27", 1, "next", 40, "demo_mps2_soft_O1_d5", true},
                                           StepCase{"next", "main.c:27", 1, "next", 40, "demo_mps2_soft_O2_d5", true},
                                           StepCase{"next", "main.c:27", 1, "next", 40, "demo_mps2_soft_Os_d5", true}));

// The addresses at which a line-table row begins a statement.
std::set<uint64_t> StatementStarts(const std::string& elf)
{
  std::set<uint64_t> starts;
  for (const DecodedLine& row : ObjdumpDecodedLines(elf))
    if (row.statement && !row.end)
      starts.insert(row.address);
  return starts;
}

// `step` (into) stops where gdb stops, but for the stops of this table,
// which the engine makes on purpose and gdb does not.
TEST(StepIntoAgainstQemu, AgreesButForTheDeliberateDifferences)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_QEMU_AND_GDB();
  const std::string elf = ElfOf(kFirmware);
  std::set<uint64_t> functions;
  for (const NmSymbol& sym : Nm(elf)) {
    if (sym.kind == 'T' || sym.kind == 't')
      functions.insert(sym.addr & ~1ull);
  }
  const std::set<uint64_t> statements = StatementStarts(elf);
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
  const std::vector<std::string> ours = Places(FromTargetQuery(c));
  const std::vector<std::string> reference = Places(FromGdb(c));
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

// ---- A step out of a one-line function called through a table ----

constexpr char kLeaf[] = "sum2";
constexpr char kCaller[] = "apply_pairs";
constexpr char kCallersCaller[] = "types_init";

struct LeaveCase {
  const char* name;
  bool atReturn;     // from the function's return instruction, else from its first
  const char* kind;  // targetquery's and gdb's step command
  int count;         // our steps; gdb's first is compared, the rest go up the callers
};

const LeaveCase kLeaveCases[] = {
  {"next from the first instruction", false, "next", 2},
  {"step from the first instruction", false, "step", 1},
  {"finish from the first instruction", false, "finish", 1},
  {"next from the return", true, "next", 1},
  {"step from the return", true, "step", 1},
};

// A function's address range from nm.
struct Range {
  uint64_t start = 0;
  uint64_t end = 0;
  bool Holds(uint64_t a) const { return a >= start && a < end; }
};

Range NmRange(const std::string& elf, const std::string& name)
{
  for (const NmSymbol& s : Nm(elf))
    if (s.name == name)
      return {s.addr & ~1ull, (s.addr & ~1ull) + s.size};
  ADD_FAILURE() << name << " not in nm's list";
  return {};
}

// The function's return instruction: the last one objdump shows in it.
uint64_t ReturnInstruction(const std::string& elf, const Range& function)
{
  uint64_t last = 0;
  for (const RefInstruction& i : ObjdumpDisassembly(elf))
    if (function.Holds(i.addr) && !i.data)
      last = i.addr;
  return last;
}

uint64_t StopPc(const std::string& stop)
{
  return std::stoull(stop.substr(stop.find(' ') + 1), nullptr, 16);
}

// Every QEMU demo variant but the one SysTick interrupts.
std::vector<std::string> QemuDemoVariants()
{
  std::vector<std::string> names;
  for (const FirmwareVariant& v : FirmwareVariants())
    if (v.Has("mps2-an386") && v.Has("soft-float") && !v.Has("systick"))
      names.push_back(v.name);
  return names;
}

// From the first instruction of sum2 and from its return, each way of
// stepping, on every QEMU variant of the demo: our first stop is gdb's but
// for the table's differences, and no step runs past the caller.
// The difference of the table is needed on some variants, not on all: it
// is counted over the suite.
class LeavingAFunctionAgainstQemu : public ::testing::TestWithParam<std::string> {
protected:
  static void TearDownTestSuite()
  {
    if (variantsRun > 0) {
      EXPECT_GT(midLineSeen, 0) << "never needed: return into the middle of a line";
    }
  }
  static int variantsRun;
  static int midLineSeen;
};
int LeavingAFunctionAgainstQemu::variantsRun = 0;
int LeavingAFunctionAgainstQemu::midLineSeen = 0;

TEST_P(LeavingAFunctionAgainstQemu, EndsInTheCaller)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_QEMU_AND_GDB();
  struct Difference {
    const char* what;
    const char* reason;
    int seen;
  };
  Difference midLine{"return into the middle of a line",
                     "leaving the function through its return, a step ends at the return address in the caller, "
                     "mid-line, as a step out does; gdb steps on to the start of the caller's next statement",
                     0};
  {
    const std::string& variant = GetParam();
    const std::string elf = ElfOf(variant);
    const Range leaf = NmRange(elf, kLeaf);
    const Range caller = NmRange(elf, kCaller);
    const Range callersCaller = NmRange(elf, kCallersCaller);
    const uint64_t ret = ReturnInstruction(elf, leaf);
    ASSERT_GT(ret, leaf.start);
    const std::set<uint64_t> statements = StatementStarts(elf);
    // One gdb session: each case from a reset, to the first call of sum2.
    std::vector<std::string> commands;
    for (const LeaveCase& c : kLeaveCases) {
      std::ostringstream at;
      at << "*0x" << std::hex << (c.atReturn ? ret : leaf.start);
      commands.insert(commands.end(), {"echo @@case\\n", "monitor system_reset", "maintenance flush register-cache",
                                       "delete", "break " + at.str(), "continue", "delete"});
      AddGdbSteps(&commands, c.kind, 1);
    }
    // Ours in one targetquery process beside the gdb session.
    std::vector<std::string> wheres;
    std::vector<std::vector<std::string>> runs;
    for (const LeaveCase& c : kLeaveCases) {
      std::ostringstream at;
      at << "0x" << std::hex << (c.atReturn ? ret : leaf.start);
      wheres.push_back(at.str());
      runs.push_back(TargetQueryRun(StepCase{c.name, wheres.back().c_str(), 1, c.kind, c.count, variant.c_str()}));
    }
    std::future<std::vector<ToolResult>> pending =
      std::async(std::launch::async, RunTargetQueryBatch, elf, "MPS2-AN386", runs, 1);
    const std::vector<std::vector<std::string>> reference = GdbStops(GdbOnQemu(elf, commands));
    const std::vector<ToolResult> results = pending.get();
    ASSERT_EQ(reference.size(), std::size(kLeaveCases) + 1);
    for (size_t n = 0; n < std::size(kLeaveCases); ++n) {
      const LeaveCase& c = kLeaveCases[n];
      SCOPED_TRACE(c.name);
      const std::vector<std::string> ours = StepsOf(results[n]);
      const std::vector<std::string>& gdb = reference[n + 1];
      ASSERT_EQ(ours.size(), size_t(c.count));
      ASSERT_EQ(gdb.size(), 1u);
      // The first step ends in the caller; a second may go on to the caller's.
      EXPECT_TRUE(caller.Holds(StopPc(ours[0])) || leaf.Holds(StopPc(ours[0]))) << ours[0] << " runs past the caller";
      for (size_t s = 1; s < ours.size(); ++s)
        EXPECT_TRUE(caller.Holds(StopPc(ours[s])) || callersCaller.Holds(StopPc(ours[s]))) << ours[s];
      if (ours[0] == gdb[0])
        continue;
      const bool deliberate = caller.Holds(StopPc(ours[0])) && !statements.count(StopPc(ours[0])) &&
                              caller.Holds(StopPc(gdb[0])) && StopPc(gdb[0]) > StopPc(ours[0]);
      midLine.seen += deliberate;
      EXPECT_TRUE(deliberate) << "ours " << ours[0] << ", gdb " << gdb[0];
    }
  }
  ++variantsRun;
  midLineSeen += midLine.seen;
}

INSTANTIATE_TEST_SUITE_P(Demo, LeavingAFunctionAgainstQemu, ::testing::ValuesIn(QemuDemoVariants()));

TEST(QemuDemoVariants, AllSixAreBuilt)
{
  TARSUS_REQUIRE_FIRMWARE();
  EXPECT_GE(QemuDemoVariants().size(), 6u);
}

}  // namespace
}  // namespace tarsus::test
