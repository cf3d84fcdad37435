// Steps through optimised code of other cores against QEMU: the demo, the
// meter loop and the step shapes built for the Cortex-M0+ (-O1), M4 (-O0,
// -O1, -O2, -Os), M7 (-O2) and M33 (-O2), run on the simulated "MPS2-AN386"
// by targetquery and on qemu-system-arm ("mps2-an386") by gdb-multiarch.
// Per build: 40 `next` from main's first instruction, 20 `step`, and a
// breakpoint and one step from lines of a small function. After each step
// the line, the PC and the core registers (r0-r12, SP, LR) are gdb's, but
// for the tabled differences: a step that reaches the right line one loop
// round or one call late differs in its registers. No step runs away.
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/QemuRunner.h"
#include "tests/support/StepStops.h"
#include "tests/support/TargetQueryBatch.h"
#include "tests/support/ToolRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <map>
#include <set>
#include <sstream>

namespace tarsus::test::optimised_steps {
namespace {

struct Build {
  const char* firmware;
  const char* file;                // the small function's file
  std::vector<unsigned> lines;     // its lines (those without a statement are left out)
  // From every statement row of the lines, `next` and `step`; else `next`
  // from each line's first.
  bool everyRow = false;
};

// The demo: compute_results (inlined into main) and idle_step; the meter:
// main's loop and filter_twice (a tail call at -O2 and -Os). Lines whose code
// never runs (park's call) are not among them.
const std::vector<unsigned> kDemoLines = {26, 27, 28, 29, 30, 32, 35, 42, 43, 44};
const std::vector<unsigned> kMeterLines = {67, 68, 101, 102, 103, 105, 106, 107, 108, 109, 110, 112};

// The step shapes: mix (a leaf whose last statement runs on to its return,
// called in a loop), apply (ending in a call through a pointer, a tail call
// when optimised, called in a loop), fib (recursive calls on its only line)
// and main's lines that call them. The runs from main step through the rest.
const std::vector<unsigned> kStepsLines = {16, 17, 18, 40, 41, 42, 43, 46, 52, 59, 61};

const Build kBuilds[] = {
  {"demo_step_m0p_O1_d5", "main.c", kDemoLines},   {"demo_step_m4_O2_d5", "main.c", kDemoLines},
  {"demo_step_m4_Os_d4", "main.c", kDemoLines},    {"demo_step_m7_O2_d4", "main.c", kDemoLines},
  {"demo_step_m33_O2_d5", "main.c", kDemoLines},   {"meter_m0p_O1_d5", "meter.c", kMeterLines},
  {"meter_m4_O2_d5", "meter.c", kMeterLines},      {"meter_m4_Os_d4", "meter.c", kMeterLines},
  {"meter_m7_O2_d4", "meter.c", kMeterLines},      {"meter_m33_O2_d5", "meter.c", kMeterLines},
  {"steps_m4_O0_d5", "steps.c", kStepsLines, true}, {"steps_m4_O1_d5", "steps.c", kStepsLines, true},
  {"steps_m4_O2_d5", "steps.c", kStepsLines, true}, {"steps_m4_Os_d4", "steps.c", kStepsLines, true},
  {"steps_m7_O2_d4", "steps.c", kStepsLines, true},
};

void PrintTo(const Build& b, std::ostream* os)
{
  *os << b.firmware;
}

// A difference the engine makes on purpose or cannot help, at the stop it
// begins with: the case's later stops are not compared (they follow from it).
struct Difference {
  const char* firmware;
  const char* run;  // the case's name
  int stop;         // 1-based
  const char* reason;
};

// Reasons, shared by the builds that show them.
const char kBreakpointInExpansion[] = "at a breakpoint on an inline expansion's first address gdb stands in the expansion and steps its lines; the engine stands in the caller there after any stop (as gdb does after a step) and steps over the inlined body";
const char kStepIntoMidLine[] = "stepping into a loop whose lines take turns at each address, gdb's step goes on from a line it arrives at mid-way; the engine's step into stops at the first statement row of another line";
const char kStepIntoInlineCall[] = "gdb's step stops at an inline call's first address even without a statement row there; the engine's step into stops only where a statement row begins";
const char kExpansionEntry[] = "gdb enters an inline expansion at the start of the first range its entry lists and stops there for the call's line; the engine takes another address of the expansion for its entry and steps over the inlined code";
const char kReturnMidLine[] = "a step that leaves the function through its return ends at the return address, mid-line in the caller, as a step out does; gdb steps on to the caller's next statement";
const char kScheduledOwnLine[] = "gdb stops at a statement of the stepping function's own line that the compiler put inside an inline expansion; the engine does not find that line to be the frame's own and steps over it";
const char kInlinedRecursion[] = "inside the inlined recursion's loop gdb's next stops where the loop leaves for the next round at the call's first range; the engine stops at the loop's own statement row";

const Difference kDifferences[] = {
  {"demo_step_m0p_O1_d5", "next from line 26", 1, kBreakpointInExpansion},
  {"demo_step_m4_O2_d5", "next from line 26", 1, kBreakpointInExpansion},
  {"demo_step_m4_Os_d4", "next from line 26", 1, kBreakpointInExpansion},
  {"demo_step_m7_O2_d4", "next from line 26", 1, kBreakpointInExpansion},
  {"demo_step_m33_O2_d5", "next from line 26", 1, kBreakpointInExpansion},
  {"demo_step_m0p_O1_d5", "step from main", 2, kStepIntoMidLine},
  {"demo_step_m7_O2_d4", "step from main", 2, kStepIntoMidLine},
  {"demo_step_m33_O2_d5", "step from main", 2, kStepIntoMidLine},
  {"meter_m0p_O1_d5", "step from main", 7, kStepIntoMidLine},
  {"meter_m4_Os_d4", "step from main", 13, kStepIntoMidLine},
  {"meter_m4_O2_d5", "step from main", 1, kStepIntoInlineCall},
  {"meter_m7_O2_d4", "step from main", 1, kStepIntoInlineCall},
  {"meter_m33_O2_d5", "step from main", 1, kStepIntoInlineCall},
  {"meter_m7_O2_d4", "next from main", 5, kExpansionEntry},
  {"meter_m7_O2_d4", "next from line 106", 1, kExpansionEntry},
  {"meter_m4_O2_d5", "next from line 106", 1, kExpansionEntry},
  {"meter_m33_O2_d5", "next from main", 5, kExpansionEntry},
  {"meter_m33_O2_d5", "next from line 106", 1, kExpansionEntry},
  {"meter_m0p_O1_d5", "next from line 68", 1, kReturnMidLine},
  {"meter_m4_Os_d4", "next from main", 5, kScheduledOwnLine},
  {"meter_m4_Os_d4", "next from line 107", 1, kScheduledOwnLine},
  {"meter_m4_O2_d5", "next from main", 3, kInlinedRecursion},
};

// Differences the step shapes show wherever they occur, told by what the
// stop is: the engine's rules that differ from gdb's on purpose.
struct Rule {
  const char* reason;
  int seen = 0;
};

Rule kEnteredAtFirstInstruction{
  "the engine's step into stops at a called function's first instruction, a recursive call's too; gdb's step runs "
  "on past the prologue to the first line of the function's body, also from the first instruction itself"};
Rule kLeftMidLine{
  "a step that leaves its function through the return ends at the return address, mid-line in the caller, as a "
  "step out does; gdb steps on to the caller's next statement"};

struct StepRun {
  std::string name;
  std::string breakAt;  // targetquery's location; gdb's is "*" and it
  const char* kind;
  int count;
};

std::string ElfOf(const std::string& firmware)
{
  return FirmwareDir() + "/" + firmware + ".elf";
}

std::string Hex(uint64_t v)
{
  std::ostringstream s;
  s << "0x" << std::hex << v;
  return s.str();
}

// The statement rows of the file's lines: each line's first, or every one.
std::vector<std::pair<unsigned, uint64_t>> StartRows(const std::string& elf, const Build& build)
{
  std::map<unsigned, std::set<uint64_t>> rows;
  for (const DecodedLine& row : ObjdumpDecodedLines(elf)) {
    if (!row.statement || row.end)
      continue;
    const size_t slash = row.file.rfind('/');
    if ((slash == std::string::npos ? row.file : row.file.substr(slash + 1)) == build.file)
      rows[row.line].insert(row.address);
  }
  std::vector<std::pair<unsigned, uint64_t>> starts;
  for (unsigned line : build.lines) {
    auto it = rows.find(line);
    if (it == rows.end())
      continue;
    for (uint64_t address : it->second) {
      starts.emplace_back(line, address);
      if (!build.everyRow)
        break;
    }
  }
  return starts;
}

uint64_t MainAddress(const std::string& elf)
{
  for (const NmSymbol& s : Nm(elf))
    if (s.name == "main")
      return s.addr & ~1ull;
  return 0;
}

std::vector<std::string> TargetQueryRun(const StepRun& run)
{
  return {"--break", run.breakAt, "--step", std::string(run.kind) + ":" + std::to_string(run.count), "--regs",
          "--timeout", "30000"};
}

// gdb's start and stops of every run, one session: each run from a reset.
std::vector<StepStops> FromGdb(const std::string& elf, const std::vector<StepRun>& runs)
{
  std::vector<std::string> commands;
  for (const StepRun& run : runs) {
    commands.insert(commands.end(), {"echo @@case\\n", "monitor system_reset", "maintenance flush register-cache",
                                     "delete", "break *" + run.breakAt, "continue", "delete"});
    const std::vector<std::string> start = GdbStopCommands();
    commands.insert(commands.end(), start.begin(), start.end());
    for (int i = 0; i < run.count; ++i) {
      const std::vector<std::string> step = GdbStepCommands(run.kind);
      commands.insert(commands.end(), step.begin(), step.end());
    }
  }
  return GdbStepStops(GdbOnQemu(elf, commands));
}

const Difference* Listed(const std::string& firmware, const std::string& run, int stop)
{
  for (const Difference& d : kDifferences)
    if (firmware == d.firmware && run == d.run && stop == d.stop)
      return &d;
  return nullptr;
}

// What the program's files tell about an address.
struct ProgramFacts {
  std::set<uint64_t> functionStarts;
  std::set<uint64_t> statements;
  std::map<uint64_t, uint64_t> functionEnds;  // start -> end

  explicit ProgramFacts(const std::string& elf)
  {
    for (const NmSymbol& s : Nm(elf)) {
      if ((s.kind == 'T' || s.kind == 't') && s.hasSize) {
        functionStarts.insert(s.addr & ~1ull);
        functionEnds[s.addr & ~1ull] = (s.addr & ~1ull) + s.size;
      }
    }
    for (const DecodedLine& row : ObjdumpDecodedLines(elf))
      if (row.statement && !row.end)
        statements.insert(row.address);
  }
  // The first address of the function holding the address; 0 for none.
  uint64_t FunctionOf(uint64_t address) const
  {
    auto it = functionEnds.upper_bound(address);
    if (it == functionEnds.begin())
      return 0;
    --it;
    return address < it->second ? it->first : 0;
  }
};

// The rule of the step shapes that gives the difference; null for none.
// `from` is gdb's stop the step began at (ours agreed with it).
Rule* RuleFor(const ProgramFacts& facts, const StepRun& run, const StepStop& from, const StepStop& ours,
              const StepStop& gdb)
{
  const uint64_t ourPc = ours.Pc();
  const uint64_t gdbPc = gdb.Pc();
  // Entered: our PC is a function's first instruction, gdb's further in it.
  if (std::string(run.kind) == "step" && facts.functionStarts.count(ourPc) && facts.FunctionOf(gdbPc) == ourPc &&
      gdbPc > ourPc)
    return &kEnteredAtFirstInstruction;
  // Left: at the return address of the frame the step began in, with its
  // caller's SP, mid-line.
  const auto sp = ours.regs.find("sp");
  if (from.callerPc && ourPc == from.callerPc && sp != ours.regs.end() && sp->second == from.callerSp &&
      !facts.statements.count(ourPc) && gdbPc != ourPc)
    return &kLeftMidLine;
  return nullptr;
}

class OptimisedStepsAgainstQemu : public ::testing::TestWithParam<Build> {
protected:
  static void TearDownTestSuite()
  {
    for (const Difference& d : kDifferences)
      if (d.stop > 0 && !seen_.count(std::string(d.firmware) + "/" + d.run))
        ADD_FAILURE() << "listed difference no longer met (" << d.firmware << ", " << d.run << ", stop " << d.stop
                      << "): " << d.reason;
    if (stepShapesRun_) {
      for (const Rule* rule : {&kEnteredAtFirstInstruction, &kLeftMidLine})
        EXPECT_GT(rule->seen, 0) << "never needed: " << rule->reason;
    }
  }
  static std::set<std::string> seen_;
  static bool stepShapesRun_;
};
std::set<std::string> OptimisedStepsAgainstQemu::seen_;
bool OptimisedStepsAgainstQemu::stepShapesRun_ = false;

TEST_P(OptimisedStepsAgainstQemu, EveryStepAgreesButForTheTable)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_QEMU_AND_GDB();
  const Build& build = GetParam();
  const std::string elf = ElfOf(build.firmware);
  const uint64_t main = MainAddress(elf);
  ASSERT_NE(main, 0u);
  std::vector<StepRun> runs = {{"next from main", Hex(main), "next", 40}, {"step from main", Hex(main), "step", 20}};
  for (const auto& [line, address] : StartRows(elf, build)) {
    const std::string from = "from line " + std::to_string(line) + (build.everyRow ? " at " + Hex(address) : "");
    runs.push_back({"next " + from, Hex(address), "next", 1});
    if (build.everyRow)
      runs.push_back({"step " + from, Hex(address), "step", 1});
  }
  ASSERT_GE(runs.size(), 6u) << "too few lines of the small function have a statement";
  const ProgramFacts facts(elf);
  // targetquery's runs in one process beside the one gdb session.
  std::vector<std::vector<std::string>> queries;
  for (const StepRun& run : runs)
    queries.push_back(TargetQueryRun(run));
  std::future<std::vector<ToolResult>> pending =
    std::async(std::launch::async, RunTargetQueryBatch, elf, "MPS2-AN386", queries);
  const std::vector<StepStops> reference = FromGdb(elf, runs);
  const std::vector<ToolResult> results = pending.get();
  ASSERT_EQ(reference.size(), runs.size());
  for (size_t n = 0; n < runs.size(); ++n) {
    const StepRun& run = runs[n];
    SCOPED_TRACE(run.name + " at " + run.breakAt);
    const StepStops ours = TargetQueryStops(results[n]);
    EXPECT_EQ(results[n].exitCode, 0) << "a step ran away: step " << ours.stops.size() + 1 << " from "
                                      << (ours.stops.empty() ? run.breakAt : ours.stops.back().place) << ": "
                                      << results[n].err;
    const StepStops& gdb = reference[n];
    ASSERT_EQ(gdb.stops.size(), size_t(run.count)) << "gdb's steps";
    const std::string startDifference = RegisterDifferences(ours.start, gdb.start);
    if (!startDifference.empty()) {
      ADD_FAILURE() << "the runs start from other states: " << startDifference;
      continue;
    }
    for (size_t i = 0; i < ours.stops.size(); ++i) {
      const std::string registers = RegisterDifferences(ours.stops[i], gdb.stops[i]);
      if (ours.stops[i].place == gdb.stops[i].place && registers.empty())
        continue;
      if (Listed(build.firmware, run.name, static_cast<int>(i + 1))) {
        seen_.insert(std::string(build.firmware) + "/" + run.name);
        break;
      }
      const StepStop& from = i == 0 ? gdb.start : gdb.stops[i - 1];
      if (Rule* rule = build.everyRow ? RuleFor(facts, run, from, ours.stops[i], gdb.stops[i]) : nullptr) {
        ++rule->seen;
        break;
      }
      ADD_FAILURE() << "{\"" << build.firmware << "\", \"" << run.name << "\", " << i + 1 << "}: ours "
                    << ours.stops[i].place << ", gdb " << gdb.stops[i].place
                    << (registers.empty() ? "" : "; registers (ours/gdb): " + registers);
      break;
    }
  }
  stepShapesRun_ |= build.everyRow;
}

INSTANTIATE_TEST_SUITE_P(Builds, OptimisedStepsAgainstQemu, ::testing::ValuesIn(kBuilds),
                         [](const ::testing::TestParamInfo<Build>& info) { return std::string(info.param.firmware); });

// A `next` over a line that loops on itself (`for (;;) {}`) runs until the
// target is halted, and the halt shows that line; the `next` before it
// stops at the line, as gdb's does.
TEST(OptimisedStepsEndlessLine, RunsUntilHalted)
{
  TARSUS_REQUIRE_FIRMWARE();
  for (const char* firmware : {"meter_m0p_O1_d5", "meter_m4_O2_d5", "meter_m7_O2_d4"}) {
    SCOPED_TRACE(firmware);
    const std::string elf = ElfOf(firmware);
    uint64_t park = 0;
    for (const NmSymbol& s : Nm(elf))
      if (s.name == "park")
        park = s.addr & ~1ull;
    ASSERT_NE(park, 0u);
    // From main's first halt the PC goes to park's first instruction.
    const ToolResult r = RunTool({TestTool("targetquery"), elf, "--device", "MPS2-AN386", "--break", "main",
                                  "--setreg", "pc:" + Hex(park), "--step", "next:3", "--halt-after", "500",
                                  "--timeout", "30000"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> stops;
    for (const std::string& line : TextLines(r.out)) {
      const std::vector<std::string> f = TabFields(line);
      if (f.size() == 3 && (f[0] == "step" || f[0] == "halt") && f[1] != "-")
        stops.push_back(f[0] + " " + f[1]);
    }
    const std::vector<std::string> expected = {"step meter.c:96", "halt meter.c:96", "halt meter.c:96"};
    ASSERT_GE(stops.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(stops.end() - 3, stops.end()), expected);
  }
}

}  // namespace
}  // namespace tarsus::test::optimised_steps
