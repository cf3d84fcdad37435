// Steps through optimised code of other cores against QEMU: the demo, the
// meter loop and the step shapes built for the Cortex-M0+ (-O1), M4 (-O0,
// -O1, -O2, -Os), M7 (-O2) and M33 (-O2), and the returning shapes for the
// M4 and M7 at every level, run on the simulated "MPS2-AN386" by
// targetquery and on qemu-system-arm ("mps2-an386") by gdb-multiarch.
// Per build: 40 `next` from main's first instruction, 20 `step`, and a
// breakpoint and one step from lines of a small function (with the shapes,
// a `finish` too, and from a recursive function's lines also in a frame it
// called itself). After each step the line, the PC and the core registers
// (r0-r12, SP, LR) are gdb's, but for the tabled differences: a step that
// reaches the right line one loop round or one call late differs in its
// registers. No step runs away.
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/QemuRunner.h"
#include "tests/support/StepStops.h"
#include "tests/support/TargetQueryBatch.h"
#include "tests/support/TestRegex.h"
#include "tests/support/ToolRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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
  // From every statement row of the lines, `next`, `step` and (outside
  // main, where gdb has no frame to finish) `finish`; else `next` from each
  // line's first.
  bool everyRow = false;
  // A recursive function whose rows are also stepped from at their tenth
  // hit, in a frame it called itself.
  const char* recursive = nullptr;
  // A function main calls once a round: rows that QEMU does not run before
  // its eleventh call are left out (a breakpoint there is never hit).
  const char* round = nullptr;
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

// The returning shapes: fib (one of its two calls a loop when optimised),
// sum_va (a variadic loop whose exit path has no statement row), find_key (a
// search loop left through its return) and main's endless loop calling them.
const std::vector<unsigned> kReturnsLines = {15, 18, 19, 20, 21, 22, 25, 26, 27, 28, 29, 30, 33, 34, 35, 36, 37, 38};

const Build kBuilds[] = {
  {"demo_step_m0p_O1_d5", "main.c", kDemoLines},   {"demo_step_m4_O2_d5", "main.c", kDemoLines},
  {"demo_step_m4_Os_d4", "main.c", kDemoLines},    {"demo_step_m7_O2_d4", "main.c", kDemoLines},
  {"demo_step_m33_O2_d5", "main.c", kDemoLines},   {"meter_m0p_O1_d5", "meter.c", kMeterLines},
  {"meter_m4_O2_d5", "meter.c", kMeterLines},      {"meter_m4_Os_d4", "meter.c", kMeterLines},
  {"meter_m7_O2_d4", "meter.c", kMeterLines},      {"meter_m33_O2_d5", "meter.c", kMeterLines},
  {"steps_m4_O0_d5", "steps.c", kStepsLines, true}, {"steps_m4_O1_d5", "steps.c", kStepsLines, true},
  {"steps_m4_O2_d5", "steps.c", kStepsLines, true}, {"steps_m4_Os_d4", "steps.c", kStepsLines, true},
  {"steps_m7_O2_d4", "steps.c", kStepsLines, true},
  {"returns_m4_O0_d5", "returns.c", kReturnsLines, true, "fib", "find_key"},
  {"returns_m4_O1_d5", "returns.c", kReturnsLines, true, "fib", "find_key"},
  {"returns_m4_O2_d5", "returns.c", kReturnsLines, true, "fib", "find_key"},
  {"returns_m4_Os_d5", "returns.c", kReturnsLines, true, "fib", "find_key"},
  {"returns_m7_O2_d5", "returns.c", kReturnsLines, true, "fib", "find_key"},
  {"returns_m7_Os_d5", "returns.c", kReturnsLines, true, "fib", "find_key"},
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
  {"meter_m4_O2_d5", "next from main", 3, kInlinedRecursion},
};

// Differences the step shapes show wherever they occur, told by what the
// stop is: the engine's rules that differ from gdb's on purpose.
struct Rule {
  const char* name;
  const char* reason;
  int seen = 0;
};

Rule kEnteredAtFirstInstruction{
  "entered at the first instruction", "the engine's step into stops at a called function's first instruction, a recursive call's too; gdb's step runs "
  "on past the prologue to the first line of the function's body, also from the first instruction itself"};
Rule kLeftMidLine{
  "left mid-line", "a step that leaves its function through the return ends at the return address, mid-line in the caller, as a "
  "step out does; gdb steps on to the caller's next statement"};
Rule kStepIntoLoopsBack{
  "step into loops back", "the engine's step into stops where the line's loop comes back to an address it has stepped, on the line it "
  "began on (a circular step sequence); gdb's step runs the loop to its end"};
Rule kDroppedStatement{
  "statement gdb drops", "a statement row that goes on with the line of the row before it, with a discriminator, begins a statement of "
  "that line to the engine, which stops and shows that line there; gdb leaves such a row out of its line table, so "
  "it steps past it and shows the other line at that address"};

struct StepRun {
  std::string name;
  std::string breakAt;  // targetquery's location; gdb's is "*" and it
  const char* kind;
  int count;
  int hits = 1;       // the steps begin at the breakpoint's hit of this number
  std::string place;  // "FILE:LINE" of the start row; empty from main's first instruction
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

uint64_t FunctionAddress(const std::string& elf, const std::string& name)
{
  for (const NmSymbol& s : Nm(elf))
    if (s.name == name)
      return s.addr & ~1ull;
  return 0;
}

// The hit of each of the addresses where the recursive function runs in a
// frame it called itself: the first whose SP lies below that of the hits in
// frames main called (the highest), among the first twelve.
std::map<uint64_t, int> DeeperHits(const std::string& elf, const std::vector<uint64_t>& addresses)
{
  std::vector<std::vector<std::string>> queries;
  for (uint64_t address : addresses)
    queries.push_back({"--break", Hex(address), "--stops", "12", "--regs", "--timeout", "10000"});
  const std::vector<ToolResult> results = RunTargetQueryBatch(elf, "MPS2-AN386", queries, 4);
  std::map<uint64_t, int> hits;
  for (size_t n = 0; n < addresses.size(); ++n) {
    std::vector<uint64_t> sps;
    for (const std::string& line : TextLines(results[n].out)) {
      const std::vector<std::string> f = TabFields(line);
      if (f.size() == 3 && f[0] == "reg" && f[1] == "sp")
        sps.push_back(std::stoull(f[2], nullptr, 16));
    }
    EXPECT_EQ(sps.size(), 12u) << "the hits at " << Hex(addresses[n]) << ": " << results[n].err;
    const uint64_t outer = sps.empty() ? 0 : *std::max_element(sps.begin(), sps.end());
    const auto deeper = std::find_if(sps.begin(), sps.end(), [outer](uint64_t sp) { return sp < outer; });
    if (deeper != sps.end())
      hits[addresses[n]] = static_cast<int>(deeper - sps.begin()) + 1;
  }
  return hits;
}

// A step that has not ended after ten seconds runs away: every step here
// ends at once on gdb's side.
std::vector<std::string> TargetQueryRun(const StepRun& run)
{
  return {"--break", run.breakAt, "--stops", std::to_string(run.hits), "--step",
          std::string(run.kind) + ":" + std::to_string(run.count), "--regs", "--timeout", "10000"};
}

// gdb's start and stops of every run, one session: each run from a reset.
std::vector<StepStops> FromGdb(const std::string& elf, const std::vector<StepRun>& runs)
{
  std::vector<std::string> commands;
  for (const StepRun& run : runs) {
    commands.insert(commands.end(), {"echo @@case\\n", "monitor system_reset", "maintenance flush register-cache",
                                     "delete", "break *" + run.breakAt});
    for (int hit = 0; hit < run.hits; ++hit)
      commands.push_back("continue");
    commands.push_back("delete");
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

// The line table as gdb keeps it beside the engine's. gdb leaves out a
// statement row that goes on with the line (and file) of the row before it
// in its sequence while that line's rows have had a non-zero discriminator
// since the line last changed; at an address it shows the last row it kept,
// or the last statement row before that at the address.
struct GdbLineView {
  std::set<uint64_t> dropped;                 // statement rows gdb leaves out
  std::set<uint64_t> statements;              // addresses where gdb keeps a statement row
  std::map<uint64_t, unsigned> gdbLines;      // the line gdb shows at a row's address
  std::map<uint64_t, unsigned> engineLines;   // the last statement row's line there

  explicit GdbLineView(const std::string& elf)
  {
    // "0x00000000000002f8     35      5      1   0             2  is_stmt"
    const Regex row(R"re(^0x([0-9a-f]+)\s+(\d+)\s+\d+\s+(\d+)\s+\d+\s+(\d+)(.*)$)re");
    struct Kept {
      unsigned line;
      bool statement;
    };
    std::map<uint64_t, std::vector<Kept>> kept;
    bool inSequence = false;
    unsigned lastLine = 0;
    std::string lastFile;
    bool discriminated = false;
    for (const std::string& line : TextLines(RunCrossTool("llvm-dwarfdump", {"--debug-line", elf}))) {
      RegexMatch m;
      if (line.rfind("debug_line[", 0) == 0)
        inSequence = false;
      if (!row.Match(line, &m))
        continue;
      const std::string flags = m[5];
      const uint64_t address = std::stoull(m[1], nullptr, 16);
      const unsigned number = static_cast<unsigned>(std::stoul(m[2]));
      const std::string file = m[3];
      const bool statement = flags.find("is_stmt") != std::string::npos;
      const bool end = flags.find("end_sequence") != std::string::npos;
      const bool sameLine = inSequence && number == lastLine && file == lastFile;
      discriminated = (sameLine && discriminated) || std::stoul(m[4]) != 0;
      if (!end && statement)
        engineLines[address] = number;
      if (!end && sameLine && discriminated) {
        if (statement)
          dropped.insert(address);
      } else if (!end) {
        kept[address].push_back({number, statement});
      }
      lastLine = number;
      lastFile = file;
      inSequence = !end;
    }
    for (const auto& [address, rows] : kept) {
      auto shown = rows.rbegin();
      for (auto r = rows.rbegin(); r != rows.rend() && !shown->statement; ++r)
        if (r->statement)
          shown = r;
      gdbLines[address] = shown->line;
      if (std::any_of(rows.begin(), rows.end(), [](const Kept& k) { return k.statement; }))
        statements.insert(address);
    }
  }
  // A stop at a statement row gdb left out, where gdb has no statement.
  bool StopsWhereGdbHasNoStatement(uint64_t pc) const { return dropped.count(pc) && !statements.count(pc); }
  // A start at a row gdb left out, where gdb shows another line.
  bool StartsOnAnotherLine(uint64_t pc) const
  {
    const auto gdb = gdbLines.find(pc);
    const auto engine = engineLines.find(pc);
    return dropped.count(pc) && gdb != gdbLines.end() && engine != engineLines.end() && gdb->second != engine->second;
  }
};

// What the program's files tell about an address.
struct ProgramFacts {
  std::set<uint64_t> functionStarts;
  std::set<uint64_t> statements;
  GdbLineView gdbLines;
  std::map<uint64_t, uint64_t> functionEnds;  // start -> end

  explicit ProgramFacts(const std::string& elf) : gdbLines(elf)
  {
    for (const NmSymbol& s : Nm(elf)) {
      if ((s.kind == 'T' || s.kind == 't') && s.hasSize) {
        functionStarts.insert(s.addr & ~1ull);
        functionEnds[s.addr & ~1ull] = (s.addr & ~1ull) + s.size;
      }
    }
    for (const DecodedLine& row : ObjdumpDecodedLines(elf)) {
      if (row.statement && !row.end) {
        statements.insert(row.address);
        const size_t slash = row.file.rfind('/');
        shownLines[row.address] = row.file.substr(slash == std::string::npos ? 0 : slash + 1) + ":" +
                                  std::to_string(row.line);
      }
    }
  }
  // "FILE:LINE" the engine shows at a statement row's address: the line of
  // the last statement row there.
  std::map<uint64_t, std::string> shownLines;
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
// `from` is gdb's stop the step began at (ours agreed with it), `fromLine`
// its "FILE:LINE" as the engine shows it.
Rule* RuleFor(const ProgramFacts& facts, const StepRun& run, const StepStop& from, const std::string& fromLine,
              const StepStop& ours, const StepStop& gdb)
{
  const uint64_t ourPc = ours.Pc();
  const uint64_t gdbPc = gdb.Pc();
  const uint64_t fromPc = from.regs.count("pc") ? from.regs.at("pc") : 0;
  // At a row gdb leaves out the two see another line: where the step stops
  // or where it began.
  if (gdbPc != ourPc &&
      (facts.gdbLines.StopsWhereGdbHasNoStatement(ourPc) || facts.gdbLines.StartsOnAnotherLine(fromPc)))
    return &kDroppedStatement;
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
  // Looped back: a step into still on its start line in the start's function.
  const auto lineOf = [](const StepStop& s) { return s.place.substr(0, s.place.find(' ')); };
  if (std::string(run.kind) == "step" && !fromLine.empty() && lineOf(ours) == fromLine && lineOf(gdb) != fromLine &&
      facts.FunctionOf(ourPc) == facts.FunctionOf(fromPc))
    return &kStepIntoLoopsBack;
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
      for (const Rule* rule : {&kEnteredAtFirstInstruction, &kLeftMidLine, &kStepIntoLoopsBack, &kDroppedStatement})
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
  const uint64_t main = FunctionAddress(elf, "main");
  ASSERT_NE(main, 0u);
  const ProgramFacts facts(elf);
  const uint64_t recursive = build.recursive ? FunctionAddress(elf, build.recursive) : 0;
  ASSERT_EQ(recursive != 0, build.recursive != nullptr);
  std::set<uint64_t> reached;
  if (build.round) {
    const QemuHaltRun rounds = RunQemuThroughHalts(elf, std::vector<std::string>(11, build.round));
    ASSERT_EQ(rounds.haltPcs.size(), 11u);
    reached.insert(rounds.log.begin(), rounds.log.end());
  }
  std::vector<std::pair<unsigned, uint64_t>> rows;
  for (const auto& row : StartRows(elf, build))
    if (!build.round || reached.count(row.second))
      rows.push_back(row);
  std::vector<uint64_t> recursiveRows;
  for (const auto& row : rows)
    if (recursive && facts.FunctionOf(row.second) == recursive)
      recursiveRows.push_back(row.second);
  const std::map<uint64_t, int> deeperHits = DeeperHits(elf, recursiveRows);
  EXPECT_EQ(deeperHits.size(), recursiveRows.size()) << "rows of " << build.recursive << " never in a deeper frame";
  std::vector<StepRun> runs = {{"next from main", Hex(main), "next", 40}, {"step from main", Hex(main), "step", 20}};
  for (const auto& [line, address] : rows) {
    const std::string from = "from line " + std::to_string(line) + (build.everyRow ? " at " + Hex(address) : "");
    const std::string place = facts.shownLines.at(address);
    runs.push_back({"next " + from, Hex(address), "next", 1, 1, place});
    if (!build.everyRow)
      continue;
    runs.push_back({"step " + from, Hex(address), "step", 1, 1, place});
    // gdb has no frame to finish from in main.
    if (facts.FunctionOf(address) != main)
      runs.push_back({"finish " + from, Hex(address), "finish", 1, 1, place});
    if (const auto deeper = deeperHits.find(address); deeper != deeperHits.end()) {
      for (const char* kind : {"next", "step", "finish"})
        runs.push_back({std::string(kind) + " " + from + " in a deeper frame", Hex(address), kind, 1, deeper->second,
                        place});
    }
  }
  ASSERT_GE(runs.size(), 6u) << "too few lines of the small function have a statement";
  // targetquery's runs in one process beside the one gdb session.
  std::vector<std::vector<std::string>> queries;
  for (const StepRun& run : runs)
    queries.push_back(TargetQueryRun(run));
  std::future<std::vector<ToolResult>> pending =
    std::async(std::launch::async, RunTargetQueryBatch, elf, "MPS2-AN386", queries, 4);
  const std::vector<StepStops> reference = FromGdb(elf, runs);
  const std::vector<ToolResult> results = pending.get();
  ASSERT_EQ(reference.size(), runs.size());
  // What was compared, for the log: runs by kind, stops as gdb's and by a rule.
  std::map<std::string, int> kinds;
  std::map<std::string, int> ruled;
  int stops = 0;
  int agreed = 0;
  for (size_t n = 0; n < runs.size(); ++n) {
    const StepRun& run = runs[n];
    ++kinds[run.kind];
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
    if (run.hits > 1) {
      EXPECT_EQ(facts.FunctionOf(gdb.start.callerPc), recursive) << "the frame was not called by " << build.recursive;
    }
    for (size_t i = 0; i < ours.stops.size(); ++i) {
      ++stops;
      const std::string registers = RegisterDifferences(ours.stops[i], gdb.stops[i]);
      if (ours.stops[i].place == gdb.stops[i].place && registers.empty()) {
        ++agreed;
        continue;
      }
      if (Listed(build.firmware, run.name, static_cast<int>(i + 1))) {
        seen_.insert(std::string(build.firmware) + "/" + run.name);
        break;
      }
      const StepStop& from = i == 0 ? gdb.start : gdb.stops[i - 1];
      const std::string fromLine = i == 0 ? run.place : ours.stops[i - 1].place.substr(0, ours.stops[i - 1].place.find(' '));
      if (Rule* rule = build.everyRow ? RuleFor(facts, run, from, fromLine, ours.stops[i], gdb.stops[i]) : nullptr) {
        ++rule->seen;
        ++ruled[rule->name];
        break;
      }
      ADD_FAILURE() << "{\"" << build.firmware << "\", \"" << run.name << "\", " << i + 1 << "}: ours "
                    << ours.stops[i].place << ", gdb " << gdb.stops[i].place
                    << (registers.empty() ? "" : "; registers (ours/gdb): " + registers);
      break;
    }
  }
  stepShapesRun_ |= build.everyRow;
  std::ostringstream summary;
  summary << build.firmware << ": " << runs.size() << " runs (";
  for (auto it = kinds.begin(); it != kinds.end(); ++it)
    summary << (it == kinds.begin() ? "" : ", ") << it->first << " " << it->second;
  summary << "), " << stops << " stops compared up to the first difference, " << agreed << " as gdb's";
  for (const auto& [name, count] : ruled)
    summary << ", " << count << " " << name;
  std::printf("%s\n", summary.str().c_str());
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
