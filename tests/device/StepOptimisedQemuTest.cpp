// Steps through optimised code of other cores against QEMU: the demo and the
// meter loop built for the Cortex-M0+ (-O1), M4 (-O2, -Os), M7 (-O2) and
// M33 (-O2), run on the simulated "MPS2-AN386" by targetquery and on
// qemu-system-arm ("mps2-an386") by gdb-multiarch. Per build: 40 `next`
// from main's first instruction, 20 `step`, and a breakpoint and one `next`
// on each line of a small function. Our lines and addresses are gdb's but
// for the tabled differences; no step runs away.
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/QemuRunner.h"
#include "tests/support/TargetQueryBatch.h"
#include "tests/support/TestRegex.h"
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
};

// The demo: compute_results (inlined into main) and idle_step; the meter:
// main's loop and filter_twice (a tail call at -O2 and -Os). Lines whose code
// never runs (park's call) are not among them.
const std::vector<unsigned> kDemoLines = {26, 27, 28, 29, 30, 32, 35, 42, 43, 44};
const std::vector<unsigned> kMeterLines = {67, 68, 101, 102, 103, 105, 106, 107, 108, 109, 110, 112};

const Build kBuilds[] = {
  {"demo_step_m0p_O1_d5", "main.c", kDemoLines},   {"demo_step_m4_O2_d5", "main.c", kDemoLines},
  {"demo_step_m4_Os_d4", "main.c", kDemoLines},    {"demo_step_m7_O2_d4", "main.c", kDemoLines},
  {"demo_step_m33_O2_d5", "main.c", kDemoLines},   {"meter_m0p_O1_d5", "meter.c", kMeterLines},
  {"meter_m4_O2_d5", "meter.c", kMeterLines},      {"meter_m4_Os_d4", "meter.c", kMeterLines},
  {"meter_m7_O2_d4", "meter.c", kMeterLines},      {"meter_m33_O2_d5", "meter.c", kMeterLines},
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

// The first statement row's address of each line of the file.
std::map<unsigned, uint64_t> FirstStatements(const std::string& elf, const std::string& file)
{
  std::map<unsigned, uint64_t> first;
  for (const DecodedLine& row : ObjdumpDecodedLines(elf)) {
    if (!row.statement || row.end)
      continue;
    const size_t slash = row.file.rfind('/');
    if ((slash == std::string::npos ? row.file : row.file.substr(slash + 1)) != file)
      continue;
    auto it = first.find(row.line);
    if (it == first.end() || row.address < it->second)
      first[row.line] = row.address;
  }
  return first;
}

uint64_t MainAddress(const std::string& elf)
{
  for (const NmSymbol& s : Nm(elf))
    if (s.name == "main")
      return s.addr & ~1ull;
  return 0;
}

struct Ours {
  std::vector<std::string> stops;  // "FILE:LINE PC"
  std::string failure;
};

std::vector<std::string> TargetQueryRun(const StepRun& run)
{
  return {"--break", run.breakAt, "--step", std::string(run.kind) + ":" + std::to_string(run.count), "--timeout",
          "30000"};
}

Ours FromTargetQuery(const StepRun& run, const ToolResult& r)
{
  Ours ours;
  for (const std::string& line : TextLines(r.out)) {
    const std::vector<std::string> f = TabFields(line);
    if (f.size() == 3 && f[0] == "step")
      ours.stops.push_back(f[1] + " " + f[2]);
  }
  if (r.exitCode != 0) {
    const std::string from = ours.stops.empty() ? run.breakAt : ours.stops.back();
    ours.failure = "step " + std::to_string(ours.stops.size() + 1) + " from " + from + ": " + r.err;
  }
  return ours;
}

// gdb's stops of every run, one session: each run from a reset.
std::vector<std::vector<std::string>> FromGdb(const std::string& elf, const std::vector<StepRun>& runs)
{
  std::vector<std::string> commands;
  for (const StepRun& run : runs) {
    commands.insert(commands.end(), {"echo @@case\\n", "monitor system_reset", "maintenance flush register-cache",
                                     "delete", "break *" + run.breakAt, "continue", "delete"});
    for (int i = 0; i < run.count; ++i) {
      commands.push_back(run.kind);
      commands.push_back("printf \"@@step %#010x\\n\", $pc");
      commands.push_back("info line *$pc");
    }
  }
  const Regex lineOf("^Line ([0-9]+) of \"([^\"]*)\"");
  std::vector<std::vector<std::string>> cases;
  std::string pc;
  for (const std::string& line : TextLines(GdbOnQemu(elf, commands))) {
    if (line == "@@case") {
      cases.emplace_back();
    } else if (line.rfind("@@step ", 0) == 0 && !cases.empty()) {
      pc = line.substr(7);
      cases.back().push_back("?:0 " + pc);
    } else {
      RegexMatch m;
      if (!pc.empty() && !cases.empty() && lineOf.Search(line, &m)) {
        std::string file = m[2];
        const size_t slash = file.rfind('/');
        if (slash != std::string::npos)
          file = file.substr(slash + 1);
        cases.back().back() = file + ":" + std::string(m[1]) + " " + pc;
        pc.clear();
      }
    }
  }
  return cases;
}

const Difference* Listed(const std::string& firmware, const std::string& run, int stop)
{
  for (const Difference& d : kDifferences)
    if (firmware == d.firmware && run == d.run && stop == d.stop)
      return &d;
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
  }
  static std::set<std::string> seen_;
};
std::set<std::string> OptimisedStepsAgainstQemu::seen_;

TEST_P(OptimisedStepsAgainstQemu, EveryStepAgreesButForTheTable)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_QEMU_AND_GDB();
  const Build& build = GetParam();
  const std::string elf = ElfOf(build.firmware);
  const uint64_t main = MainAddress(elf);
  ASSERT_NE(main, 0u);
  std::vector<StepRun> runs = {{"next from main", Hex(main), "next", 40}, {"step from main", Hex(main), "step", 20}};
  const std::map<unsigned, uint64_t> first = FirstStatements(elf, build.file);
  for (unsigned line : build.lines) {
    auto it = first.find(line);
    if (it != first.end())
      runs.push_back({"next from line " + std::to_string(line), Hex(it->second), "next", 1});
  }
  ASSERT_GE(runs.size(), 6u) << "too few lines of the small function have a statement";
  // targetquery's runs in one process beside the one gdb session.
  std::vector<std::vector<std::string>> queries;
  for (const StepRun& run : runs)
    queries.push_back(TargetQueryRun(run));
  std::future<std::vector<ToolResult>> pending =
    std::async(std::launch::async, RunTargetQueryBatch, elf, "MPS2-AN386", queries);
  const std::vector<std::vector<std::string>> reference = FromGdb(elf, runs);
  const std::vector<ToolResult> results = pending.get();
  std::vector<Ours> all;
  for (size_t n = 0; n < runs.size(); ++n)
    all.push_back(FromTargetQuery(runs[n], results[n]));
  ASSERT_EQ(reference.size(), runs.size());
  for (size_t n = 0; n < runs.size(); ++n) {
    const StepRun& run = runs[n];
    SCOPED_TRACE(run.name + " at " + run.breakAt);
    const Ours& ours = all[n];
    EXPECT_TRUE(ours.failure.empty()) << "a step ran away: " << ours.failure;
    const std::vector<std::string>& gdb = reference[n];
    ASSERT_EQ(gdb.size(), size_t(run.count)) << "gdb's steps";
    for (size_t i = 0; i < ours.stops.size(); ++i) {
      if (ours.stops[i] == gdb[i])
        continue;
      if (Listed(build.firmware, run.name, static_cast<int>(i + 1))) {
        seen_.insert(std::string(build.firmware) + "/" + run.name);
        break;
      }
      ADD_FAILURE() << "{\"" << build.firmware << "\", \"" << run.name << "\", " << i + 1 << "}: ours "
                    << ours.stops[i] << ", gdb " << gdb[i];
      break;
    }
  }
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
