// The code profile's numbers on the demo firmware. Fetch and run counts of
// functions and lines are those of QEMU's execution log from reset to
// idle_step, counted over nm's ranges and addr2line's lines; coverage, loads
// and the literal-pool warning come from counters set instruction by
// instruction at addresses objdump names.
#include "tests/ui/trace/CodeProfileFixture.h"
#include "tests/support/Missing.h"

#include "tests/support/CrossTools.h"
#include "tests/support/LineDeviations.h"
#include "tests/support/QemuRunner.h"
#include "tests/support/QtMessages.h"
#include "tests/support/ToolRunner.h"

#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <map>

namespace tarsus::test::codeprofile_counts {

using codeprofile::FindChild;
using codeprofile::FindFunction;
using codeprofile::LoadProfileProgram;

// The run fixture loads this variant and ExecLogToStop runs it in QEMU. Both must use the same
// ELF, otherwise the logged addresses would not match the items they are counted against.
constexpr char kRunVariant[] = "demo_mps2_soft_O0_d5";
constexpr char kTableVariant[] = "demo_mps2_systick_O0_d5";
constexpr char kStopFunction[] = "idle_step";
// The function's name is appended and the result compared with whole captured messages, so the
// text has to match the warning character for character, including the trailing space.
constexpr char kDataWarning[] = "Detected fetches from incorrectly determined data address: ";
// Lines are keyed by number; code without a line sorts after them.
constexpr U32 kNoLineKey = 0x7FFFFFFF;

// An unknown variant gives an empty path instead of a failure.
std::string FirmwareElf(const std::string& variant)
{
  const FirmwareVariant* v = FindFirmware(variant);
  return v ? v->Elf() : std::string();
}

// gdb is needed as much as QEMU: it sets the breakpoint, lets the firmware run and ends the
// emulator.
bool HaveQemu()
{
  return HaveProgram("qemu-system-arm") && HaveProgram(CrossTool("gdb"));
}

// QEMU's execution log from reset up to the first instruction of idle_step,
// made once for the whole program; empty after a failure saying why.
const std::vector<uint32_t>& ExecLogToStop()
{
  static std::vector<uint32_t> log;
  static bool made = false;
  if (made)
    return log;
  // Set before the attempt, so a failed run is not repeated for every test. Later calls return the
  // empty log at once, and the fixture turns that into a failure of its own.
  made = true;
  const std::string elf = FirmwareElf(kRunVariant);
  // The directory goes away when this function returns, so the log has to be parsed into memory
  // before that. Being declared ahead of the emulator object, it is also destroyed after it.
  QTemporaryDir dir;
  const std::string path = dir.filePath("exec.log").toStdString();
  const int port = FreeLoopbackPort();
  if (port <= 0) {
    ADD_FAILURE() << "no free loopback port";
    return log;
  }
  // With one guest instruction per translation block and no chaining between blocks, every
  // executed instruction gets its own log entry. Without these options a block of several
  // instructions, or a chained jump, would leave fewer entries than fetches.
  Qemu qemu(elf, port, {"-singlestep", "-d", "exec,nochain", "-D", path});
  if (!qemu.Started()) {
    ADD_FAILURE() << "qemu-system-arm did not start";
    return log;
  }
  // gdb's kill ends QEMU, which writes out the rest of its log.
  const std::string out = GdbBatch(elf, {"set remotetimeout 30",
                                         "target remote 127.0.0.1:" + std::to_string(port),
                                         std::string("break *") + kStopFunction, "continue", "p/x $pc", "kill"});
  // This wait must come before the log is read, since the tail of the file may still be unwritten
  // while QEMU runs.
  EXPECT_TRUE(qemu.WaitForExit(30000)) << "QEMU did not end after gdb's kill";
  const std::string stop = NmAddressText(elf, kStopFunction);
  // gdb prints its first value as "$1 = 0x...". The offset 5 skips the "$1 = " prefix, and base 0
  // lets stoull accept the 0x and stop at the end of the number.
  const size_t pc = out.find("$1 = ");
  // The two emptiness checks come first because stoull throws on text without a number;
  // short-circuiting keeps a failed gdb session an ordinary test failure that shows gdb's output.
  const bool stopped = !stop.empty() && pc != std::string::npos &&
                       std::stoull(out.substr(pc + 5), nullptr, 0) == std::stoull(stop, nullptr, 0);
  if (!stopped) {
    ADD_FAILURE() << "gdb did not stop at " << kStopFunction << " (" << stop << "):\n" << out;
    return log;
  }
  log = QemuExecLogPcs(path);
  EXPECT_GT(log.size(), 1000u) << "QEMU's log is too short";
  return log;
}

// Turns the log into executions per address: 0x100, 0x102, 0x100 becomes {0x100: 2, 0x102: 1}. The
// map's ordering matters, as CountIn scans ranges of it and a test takes its first and last keys
// as the bounds of the counter table.
std::map<U32, U64> Occurrences(const std::vector<uint32_t>& log)
{
  std::map<U32, U64> counts;
  for (uint32_t pc : log)
    ++counts[pc];
  return counts;
}

// Sums the half-open range [start, end). With {0x100: 2, 0x102: 1, 0x104: 5}, the range 0x100 to
// 0x104 gives 3. An empty range gives 0, and a range of one byte gives the count of exactly that
// address.
U64 CountIn(const std::map<U32, U64>& counts, U64 start, U64 end)
{
  U64 n = 0;
  for (auto it = counts.lower_bound(U32(start)); it != counts.end() && it->first < end; ++it)
    n += it->second;
  return n;
}

// nm's function symbol starting there (Thumb bit cleared), or null. Found
// by address: aliases and C++ constructors share one, and the item carries
// the plain name.
const NmSymbol* NmFunctionAt(const std::vector<NmSymbol>& symbols, U32 start)
{
  // Only text and weak symbols with a size qualify, because the caller compares that size with the
  // item's. Among aliases the first in nm's order is returned.
  for (const NmSymbol& s : symbols)
    if (s.hasSize && std::strchr("TtWw", s.kind) && (s.addr & ~1ull) == start)
      return &s;
  return nullptr;
}

U32 LineKey(const CodeProfileItem& line)
{
  return line.kind == CPI_LINE ? line.srcLoc.line : kNoLineKey;
}

// The counts that must stay the same when a function's children are built; the test compares a
// copy from before population with one from after it.
struct BlockCounts {
  U64 fetch;
  U32 insts;
  U32 lines;
  bool operator==(const BlockCounts& o) const { return fetch == o.fetch && insts == o.insts && lines == o.lines; }
};

// Lets GoogleTest print readable values when two BlockCounts differ.
std::ostream& operator<<(std::ostream& os, const BlockCounts& c)
{
  return os << "{fetch " << c.fetch << ", insts " << c.insts << ", lines " << c.lines << "}";
}

BlockCounts CountsOf(const CodeProfileItem& item, int block)
{
  const CodeProfileStats& s = item.stats[block];
  return {s.fetchCount, s.instCount, s.lineCount};
}

// Reads the text through the model's own index and display role, so the formatting a view would
// show is tested along with the number.
QString Cell(const CCodeProfileDataModel& model, const CodeProfileItem& item, int column)
{
  return model.data(model.IndexOfItem(&item, column), Qt::DisplayRole).toString();
}

// Counters of one instruction slot; the store's totals are replaced by these.
void SetSlot(U32 address, U64 fetched, U64 notExecuted, U64 totalFetched)
{
  // The single values are passed as arrays of length one. Since each call replaces the totals, a
  // loop over several slots must pass the grand total every time, not the slot's own share.
  CodeProfile_SetCounts(address, 1, totalFetched, 0, &fetched, &notExecuted);
}

// objdump's lines of a function, instructions and data.
std::vector<RefInstruction> FunctionLines(const std::string& elf, const std::string& name)
{
  // Disassemblies are kept per ELF path for the life of the process, so repeated lookups in one
  // firmware run objdump once.
  static std::map<std::string, std::vector<RefInstruction>> disassemblies;
  auto found = disassemblies.find(elf);
  if (found == disassemblies.end())
    found = disassemblies.emplace(elf, ObjdumpDisassembly(elf)).first;
  const std::vector<NmSymbol> symbols = Nm(elf);
  std::vector<RefInstruction> lines;
  for (const NmSymbol& s : symbols) {
    // Every sized symbol of that name contributes its range, so the result is not limited to the
    // first match. The Thumb bit is cleared below because objdump's line addresses are even.
    if (s.name != name || !s.hasSize)
      continue;
    const uint64_t start = s.addr & ~1ull;
    for (const RefInstruction& line : found->second)
      if (line.addr >= start && line.addr < start + s.size)
        lines.push_back(line);
  }
  EXPECT_FALSE(lines.empty()) << "objdump has no lines of " << name;
  return lines;
}

// The instruction item at the address below the item, or null.
const CodeProfileItem* FindInst(const CodeProfileItem& item, U32 address)
{
  // An instruction item ends the descent. Only children that already exist are searched, so the
  // function has to be populated before this can find anything in it.
  if (item.kind == CPI_INST)
    return item.address == address ? &item : nullptr;
  for (const auto& child : item.children)
    if (const CodeProfileItem* found = FindInst(*child, address))
      return found;
  return nullptr;
}

// The program loaded into the test's own engine (and with it an empty code
// profile store); the symbol store is shared, so each test closes it.
class CodeProfileCountsProgram : public ::testing::Test {
protected:
  // A skip or a fatal assertion leaves only this method, not its caller. A SetUp that goes on to
  // do more must check IsSkipped and HasFatalFailure first.
  void LoadOrSkip(const char* variant)
  {
    TARSUS_REQUIRE_FIRMWARE();
    ASSERT_TRUE(LoadProfileProgram(variant)) << variant;
    elf_ = FirmwareElf(variant);
  }
  // GoogleTest calls this even when SetUp skipped or failed, so the symbols are closed on those
  // paths too.
  void TearDown() override { ElfApi::Close(); }

  std::string elf_;
};

// ---- Counts of a QEMU run ----

class CodeProfileCountsRun : public CodeProfileCountsProgram {
protected:
  void SetUp() override
  {
    // Missing firmware is left to LoadOrSkip to report; only a machine that has the firmware but
    // lacks the tools is reported here.
    if (HaveFirmware() && !HaveQemu())
      TARSUS_MISSING() << "needs qemu-system-arm and gdb-multiarch";
    LoadOrSkip(kRunVariant);
    if (IsSkipped() || HasFatalFailure())
      return;
    log_ = &ExecLogToStop();
    ASSERT_FALSE(log_->empty()) << "no execution log (see the first failure)";
    // Must follow the load, which starts with an empty store. Each log entry is added as one
    // fetch, so the store and counts_ describe the same run.
    CodeProfile_AddFetches(U32(log_->size()), log_->data());
    counts_ = Occurrences(*log_);
  }

  // Points at the static log inside ExecLogToStop, which outlives every test; the fixture does not
  // own it.
  const std::vector<uint32_t>* log_ = nullptr;
  std::map<U32, U64> counts_;
};

// Each function item is checked against the log by nm's range: fetches are all entries inside it,
// runs are the entries at its first address alone. A function with entries at 0x100, 0x102, 0x100
// has 3 fetches and 2 runs.
TEST_F(CodeProfileCountsRun, FunctionsCountTheLogInTheirNmRanges)
{
  QWidget owner;
  CCodeProfileDataModel model(&owner);
  model.Rebuild(true, false);
  const std::vector<NmSymbol> symbols = Nm(elf_);
  int functions = 0;
  int fetched = 0;
  for (const auto& item : model.GetRoot().children) {
    if (item->kind != CPI_FUNCTION)
      continue;
    const std::string name = item->name.toStdString();
    const NmSymbol* nm = NmFunctionAt(symbols, item->address);
    if (!nm) {
      ADD_FAILURE() << name << ": nm has no function at 0x" << std::hex << item->address;
      continue;
    }
    const U64 start = item->address;
    EXPECT_EQ(item->size, nm->size) << name;
    const CodeProfileStats& s = item->stats[CP_UNFILTERED];
    EXPECT_EQ(s.fetchCount, CountIn(counts_, start, start + nm->size)) << name;
    EXPECT_EQ(s.runCount, CountIn(counts_, start, start + 1)) << name;
    ++functions;
    // Adds 1 for a function with any fetches. The lower bounds after the loop keep the test from
    // passing on an empty tree or on counters that are all zero.
    fetched += s.fetchCount > 0;
  }
  EXPECT_GT(functions, 20);
  EXPECT_GT(fetched, 5);
  const CodeProfileItem* main = FindFunction(model.GetRoot(), "main");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->stats[CP_UNFILTERED].runCount, 1u);
}

// Builds the expected fetches per source line from addr2line's answers and compares them with the
// line items, after checking that building the children leaves the function's own counts alone.
TEST_F(CodeProfileCountsRun, LinesCountAddr2linesLinesAndPopulatingKeepsTheSums)
{
  QWidget owner;
  CCodeProfileDataModel model(&owner);
  model.Rebuild(true, false);
  // The map yields each address once and in ascending order. Index i then refers to the same
  // address in both addrs and places, which the size check below protects.
  std::vector<uint64_t> addrs;
  for (const auto& c : counts_)
    addrs.push_back(c.first);
  const auto places = Addr2line(elf_, addrs, true);
  ASSERT_EQ(places.size(), addrs.size());

  int lines = 0;
  int deviations = 0;
  for (int row = 0; row < model.GetRoot().ChildCount(); ++row) {
    CodeProfileItem& function = *model.GetRoot().Child(row);
    if (function.kind != CPI_FUNCTION)
      continue;
    const std::string name = function.name.toStdString();
    // Copied by value, because population works on this same item and a reference would show only
    // the later state.
    const BlockCounts before[2] = {CountsOf(function, CP_UNFILTERED), CountsOf(function, CP_FILTERED)};
    ASSERT_TRUE(model.PopulateChildren(model.IndexOfItem(&function), true)) << name;
    for (int block : {CP_UNFILTERED, CP_FILTERED}) {
      EXPECT_EQ(CountsOf(function, block), before[block]) << name << " block " << block;
    }

    // Each logged address of the function goes to addr2line's line, or to
    // ours where the store decides otherwise for a known reason.
    std::map<U32, const CodeProfileItem*> lineOfInst;
    for (const auto& line : function.children)
      for (const auto& inst : line->children)
        lineOfInst[inst->address] = line.get();
    std::map<U32, U64> want;
    for (size_t i = 0; i < addrs.size(); ++i) {
      if (addrs[i] < function.address || addrs[i] >= function.End())
        continue;
      const U32 a = U32(addrs[i]);
      const auto found = lineOfInst.find(a);
      if (found == lineOfInst.end()) {
        ADD_FAILURE() << name << ": no instruction item at logged address 0x" << std::hex << a;
        continue;
      }
      // When there is no answer a placeholder stands in, so it is treated like an unknown file.
      // The reference binds to a temporary copy in either case, whose lifetime extends to the end
      // of the loop body.
      const SourcePlace& ref = places[i].empty() ? SourcePlace{"??", "??", 0} : places[i][0];
      U32 key = ref.file == "??" || ref.line == 0 ? kNoLineKey : ref.line;
      const U32 ours = LineKey(*found->second);
      if (ours != key) {
        AddrAnswer answer{a, name, {}, DeviationPlaceText(found->second->srcLoc),
                          ref.file + ":" + std::to_string(ref.line)};
        for (const SourcePlace& p : places[i])
          answer.refFunctions.insert(p.function);
        // For a known deviation the expected count moves to our line, so the sums below still have
        // to agree. For any other difference the key stays addr2line's and the failure is recorded
        // here.
        if (ClassifyDeviation(kLineDeviations, answer)) {
          key = ours;
          ++deviations;
        } else {
          ADD_FAILURE() << name << " 0x" << std::hex << a << ": our line " << std::dec << ours << ", addr2line's "
                        << answer.refPlace;
        }
      }
      want[key] += counts_.at(a);
    }
    for (const auto& line : function.children) {
      // Indexing creates a zero for a line without logged instructions, so lines that were never
      // fetched are required to show 0.
      EXPECT_EQ(line->stats[CP_UNFILTERED].fetchCount, want[LineKey(*line)])
        << name << " line " << line->name.toStdString();
      ++lines;
    }
  }
  EXPECT_GT(lines, 100);
  RecordProperty("deviations", deviations);
}

// Checks the remainder item twice: with the real run, then with the same per-address counts under
// chosen totals, including totals smaller than the items' sum.
TEST_F(CodeProfileCountsRun, UnaccountedIsTheTotalLessTheTopLevelItemsAndNeverWraps)
{
  QWidget owner;
  CCodeProfileDataModel model(&owner);
  model.Rebuild(true, false);
  const CodeProfileItem& root = model.GetRoot();
  const CodeProfileItem* unaccounted = FindChild(root, "[Unaccounted]");
  ASSERT_NE(unaccounted, nullptr);
  // libgcc's float routines have entry points inside each other: their
  // items overlap and count those fetches more than once.
  U64 accounted = 0;
  for (const auto& top : root.children) {
    accounted += CountIn(counts_, top->address, top->End());
    for (const CAddrRange& r : top->ranges)
      accounted += CountIn(counts_, r.start, r.GetEnd());
  }
  const U64 total = log_->size();
  // The subtraction is unsigned, so it is done only when the total is larger. Overlapping items
  // can push the accounted sum above the total, and then the remainder is 0 and the root's count
  // exceeds the log's length.
  const U64 rest = total > accounted ? total - accounted : 0;
  EXPECT_EQ(unaccounted->stats[CP_UNFILTERED].fetchCount, rest);
  EXPECT_EQ(unaccounted->stats[CP_FILTERED].fetchCount, rest);
  EXPECT_EQ(root.stats[CP_UNFILTERED].fetchCount, accounted + rest);

  // The same counters as the probe's statistics give them, under totals
  // around the sum of the top-level items.
  const U32 first = counts_.begin()->first;
  // Slots are two bytes wide and both ends are included: first 0x100 and last 0x108 give 8 / 2 + 1
  // = 5 slots.
  const U32 slotCount = (counts_.rbegin()->first - first) / 2 + 1;
  std::vector<U64> fetched(slotCount);
  const std::vector<U64> notExecuted(slotCount);
  for (const auto& c : counts_)
    fetched[(c.first - first) / 2] = c.second;
  struct Case {
    U64 total;
    U64 unaccounted;
  };
  // With an accounted sum of 1000, totals of 1007, 1000 and 999 must leave 7, 0 and 0; the third
  // would become a huge number if the subtraction wrapped. A total of 1 is the extreme of the same
  // case.
  const Case cases[] = {{accounted + 7, 7}, {accounted, 0}, {accounted - 1, 0}, {total, rest}, {1, 0}};
  for (const Case& c : cases) {
    CodeProfile_Reset();
    CodeProfile_SetCounts(first, slotCount, c.total, 0, fetched.data(), notExecuted.data());
    // The tree is not rebuilt between cases. The test keeps using its pointer to the remainder
    // item, so recomputing has to update the existing items in place.
    model.RecomputeStatistics();
    EXPECT_EQ(unaccounted->stats[CP_UNFILTERED].fetchCount, c.unaccounted) << "total " << c.total;
    EXPECT_EQ(Cell(model, *unaccounted, CP_COL_FETCH_COUNT), QString::number(c.unaccounted)) << "total " << c.total;
  }
}

// ---- Coverage and loads from counters set slot by slot ----

class CodeProfileCountsTable : public CodeProfileCountsProgram {
protected:
  void SetUp() override { LoadOrSkip(kTableVariant); }

  // The function's item in a lazily built model, populated when asked.
  const CodeProfileItem* Function(CCodeProfileDataModel& model, const char* name, bool populate)
  {
    const CodeProfileItem* function = FindFunction(model.GetRoot(), name);
    // A method that returns a value cannot use ASSERT macros, so a missing function is recorded
    // and null returned; callers have to check the result.
    EXPECT_NE(function, nullptr) << name;
    if (function && populate) {
      EXPECT_TRUE(model.PopulateChildren(model.IndexOfItem(function), true)) << name;
    }
    return function;
  }
};

// An unconditional instruction is covered once it has been fetched. A conditional one also needs
// some of its fetches not executed, so that both outcomes were seen: 10 fetched with 0 not
// executed is uncovered, 10 with 4 is covered.
TEST_F(CodeProfileCountsTable, InstructionIsCoveredByItsFetchesNotExecutedAndCondition)
{
  // it_loop's IT block: the instruction after "ite" runs under its condition.
  const std::vector<RefInstruction> lines = FunctionLines(elf_, "it_loop");
  const auto ite =
    std::find_if(lines.begin(), lines.end(), [](const RefInstruction& l) { return l.mnemonic == "ite"; });
  ASSERT_LT(ite + 3, lines.end());
  // After "ite" come the then instruction at index 1, the else instruction at index 2 and the
  // first one outside the block at index 3. The mnemonic checks below stop the test if the
  // firmware's code no longer has this shape.
  const RefInstruction& conditional = ite[1];
  const RefInstruction& unconditional = ite[3];
  ASSERT_EQ(conditional.mnemonic, "addeq");
  ASSERT_EQ(unconditional.mnemonic, "adds");

  QWidget owner;
  CCodeProfileDataModel model(&owner);
  // Two models read the same store: one has the function's children built, the other does not.
  // Comparing them shows that a function's coverage does not depend on having been expanded.
  CCodeProfileDataModel lazy(&owner);
  model.Rebuild(true, false);
  lazy.Rebuild(true, false);
  const CodeProfileItem* function = Function(model, "it_loop", true);
  const CodeProfileItem* unbuilt = Function(lazy, "it_loop", false);
  ASSERT_TRUE(function && unbuilt);
  struct Case {
    bool conditional;
    U64 fetched;
    U64 notExecuted;
    bool covered;
  };
  const Case cases[] = {
      {false, 10, 0, true}, {true, 10, 0, false}, {false, 10, 4, true},
      {true, 10, 4, true},  {false, 0, 0, false}, {true, 0, 0, false},
  };
  for (const Case& c : cases) {
    const RefInstruction& inst = c.conditional ? conditional : unconditional;
    const std::string what = inst.mnemonic + " " + std::to_string(c.fetched) + "/" + std::to_string(c.notExecuted);
    CodeProfile_Reset();
    // Only this slot has counts after the reset, so its own fetches are also the total.
    SetSlot(U32(inst.addr), c.fetched, c.notExecuted, c.fetched);
    model.RecomputeStatistics();
    lazy.RecomputeStatistics();
    const CodeProfileItem* item = FindInst(*function, U32(inst.addr));
    ASSERT_NE(item, nullptr) << what;
    EXPECT_EQ(item->stats[CP_UNFILTERED].coveredInsts, c.covered ? 1u : 0u) << what;
    EXPECT_EQ(Cell(model, *item, CP_COL_INST_COVERAGE), c.covered ? "100.0% (1/1)" : "  0.0% (0/1)") << what;
    // Built or not, the function counts the same.
    EXPECT_EQ(function->stats[CP_UNFILTERED].coveredInsts, c.covered ? 1u : 0u) << what;
    EXPECT_EQ(unbuilt->stats[CP_UNFILTERED].coveredInsts, c.covered ? 1u : 0u) << what;
  }
}

TEST_F(CodeProfileCountsTable, LineIsCoveredOnlyWhenAllItsInstructionsAre)
{
  QWidget owner;
  CCodeProfileDataModel model(&owner);
  model.Rebuild(true, false);
  const CodeProfileItem* function = Function(model, "main", true);
  ASSERT_NE(function, nullptr);
  // The line of main with the most instructions.
  const CodeProfileItem* line = nullptr;
  // The strict comparison keeps the first line when several have equally many instructions.
  for (const auto& child : function->children)
    if (child->kind == CPI_LINE && (!line || child->ChildCount() > line->ChildCount()))
      line = child.get();
  // Three is the smallest size at which the four cases differ: they cover 3, 2, 1 and 0
  // instructions. With two, "all but the last" and "only the first" would be the same case.
  ASSERT_TRUE(line && line->ChildCount() >= 3) << "main has no line of three instructions";
  const int n = line->ChildCount();

  // Fetched 10 times and not executed 4 covers an instruction, conditional or not.
  struct Case {
    const char* name;
    int covered;  // the first instructions covered, the rest never fetched
  };
  for (const Case& c : {Case{"all", n}, Case{"all but the last", n - 1}, Case{"only the first", 1}, Case{"none", 0}}) {
    CodeProfile_Reset();
    for (int i = 0; i < c.covered; ++i) {
      SetSlot(line->Child(i)->address, 10, 4, U64(10) * c.covered);
    }
    model.RecomputeStatistics();
    const bool all = c.covered == n;
    const CodeProfileStats& s = line->stats[CP_UNFILTERED];
    EXPECT_EQ(s.lineCount, 1u) << c.name;
    EXPECT_EQ(s.coveredInsts, U64(c.covered)) << c.name;
    EXPECT_EQ(s.coveredLines, all ? 1u : 0u) << c.name;
    EXPECT_EQ(Cell(model, *line, CP_COL_SRC_COVERAGE), all ? "100.0% (1/1)" : "  0.0% (0/1)") << c.name;
  }

  // With every instruction covered in the store, a line item without
  // instruction children (none, or an unbuilt placeholder) is not.
  for (int i = 0; i < n; ++i) {
    SetSlot(line->Child(i)->address, 10, 4, U64(10) * n);
  }
  for (bool placeholder : {false, true}) {
    // Built by hand from the real line's ranges. Its fetches can therefore be summed from the
    // store in full, while the instruction children that line coverage is decided from are absent.
    CodeProfileItem bare;
    bare.kind = CPI_LINE;
    bare.name = line->name;
    bare.srcLoc = line->srcLoc;
    bare.ranges = line->ranges;
    if (placeholder)
      bare.Append(CodeProfileItem());
    CountCodeProfileInstsAndLines(bare, CodeProfileExclusions());
    ComputeCodeProfileBlock(bare, CP_UNFILTERED, CodeProfileExclusions());
    EXPECT_EQ(bare.stats[CP_UNFILTERED].lineCount, 1u) << placeholder;
    EXPECT_EQ(bare.stats[CP_UNFILTERED].fetchCount, U64(10) * n) << placeholder;
    EXPECT_EQ(bare.stats[CP_UNFILTERED].coveredLines, 0u) << placeholder;
  }
}

// Recomputes every checked load from fetch counts, for both groupings and both reference choices,
// so a load taken against the wrong ancestor shows up.
TEST_F(CodeProfileCountsTable, ParentRelativeLoadIsTheShareOfTheParent)
{
  // main and idle_step of main.c fetched, each instruction 1 to 3 times,
  // and some fetches no item accounts for.
  U64 sum = 0;
  std::vector<std::pair<U32, U64>> fetches;
  for (const char* name : {"main", "idle_step"})
    for (const RefInstruction& l : FunctionLines(elf_, name))
      if (!l.data) {
        // The size is read before the new entry is added, so the counts run 1, 2, 3, 1, 2, 3 and
        // so on. Uneven counts keep the loads from merely mirroring the number of instructions.
        fetches.emplace_back(U32(l.addr), fetches.size() % 3 + 1);
        sum += fetches.back().second;
      }
  struct Case {
    bool byFile;
    bool parentRelative;
  };
  for (const Case& c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
    const std::string what = std::string(c.byFile ? "by file" : "by function") +
                             (c.parentRelative ? ", parent-relative" : ", root-relative");
    CodeProfile_Reset();
    for (const auto& fetch : fetches) {
      // The extra 5 belongs to no instruction, so it must appear in the root's count without being
      // part of any function.
      SetSlot(fetch.first, fetch.second, 0, sum + 5);
    }
    QWidget owner;
    CCodeProfileDataModel model(&owner);
    if (c.byFile)
      model.SetOption(CP_OPTION_GROUP_BY_FILE, true);
    else
      model.Rebuild(true, false);
    model.SetOption(CP_OPTION_PARENT_RELATIVE_LOAD, c.parentRelative);
    const CodeProfileItem* main = FindFunction(model.GetRoot(), "main");
    ASSERT_NE(main, nullptr) << what;
    const CodeProfileItem* top = c.byFile ? main->parent : main;
    ASSERT_TRUE(model.PopulateChildren(model.IndexOfItem(top), true)) << what;
    // Looked up again because populating the parent may have replaced the items below it; the
    // earlier pointer is not used after that.
    main = FindFunction(model.GetRoot(), "main");
    ASSERT_TRUE(main && main->ChildCount() > 1) << what;
    const CodeProfileItem& root = model.GetRoot();
    // Grouped or not, every fetch counts once: a header's "[NoFunction]"
    // (inline.h's spans main.c's unit) holds no other file's functions.
    ASSERT_EQ(root.stats[CP_UNFILTERED].fetchCount, sum + 5) << what;
    if (c.byFile) {
      ASSERT_GE(main->parent->stats[CP_UNFILTERED].fetchCount, main->stats[CP_UNFILTERED].fetchCount) << what;
    }

    // As population computed them, and as a recomputation does.
    for (int pass = 0; pass < 2; ++pass) {
      std::vector<const CodeProfileItem*> items = {main};
      if (c.byFile)
        items.push_back(main->parent);
      float lineLoads = 0;
      for (const auto& line : main->children) {
        items.push_back(line.get());
        lineLoads += line->stats[CP_UNFILTERED].load;
      }
      for (const CodeProfileItem* item : items) {
        // For a top-level function the parent is the root, so the two settings agree there; they
        // differ for its lines and for functions grouped under a file.
        const CodeProfileItem& reference = c.parentRelative ? *item->parent : root;
        for (int block : {CP_UNFILTERED, CP_FILTERED}) {
          // If main has 30 fetches, its file 40 and the root 45, main's load is 75 relative to its
          // parent and about 66.7 relative to the root.
          const float want =
            float(item->stats[block].fetchCount) / float(reference.stats[block].fetchCount) * 100;
          EXPECT_FLOAT_EQ(item->stats[block].load, want)
            << what << ", pass " << pass << ", " << item->name.toStdString() << ", block " << block;
        }
      }
      // The lines divide up the function's fetches, so their shares of it must add up to 100; the
      // tolerance absorbs float rounding over the sum.
      if (c.parentRelative) {
        EXPECT_NEAR(lineLoads, 100, 0.01) << what;
      }
      model.RecomputeStatistics();
    }
  }
}

// ---- Fetches inside a literal pool ----

TEST_F(CodeProfileCountsTable, FetchedLiteralPoolWarnsAndCoverageStaysWithinTheCounts)
{
  const std::vector<RefInstruction> lines = FunctionLines(elf_, "asm_checksum");
  U32 codeInsts = 0;
  for (const RefInstruction& l : lines)
    codeInsts += l.data ? 0 : 1;
  ASSERT_GT(codeInsts, 3u);
  // More lines than instructions means that at least one line is data, which the pool cases depend
  // on.
  ASSERT_GT(lines.size(), codeInsts) << "asm_checksum has no literal pool";
  const std::string warning = kDataWarning + std::string("asm_checksum");

  struct Case {
    bool poolFetched;
    bool populate;
  };
  for (const Case& c : {Case{true, false}, Case{true, true}, Case{false, false}, Case{false, true}}) {
    const std::string what =
      std::string(c.poolFetched ? "pool fetched" : "code only") + (c.populate ? ", populated" : ", unbuilt");
    // Every instruction covered; with the pool, every slot of it too.
    CodeProfile_Reset();
    for (const RefInstruction& l : lines) {
      // A code line sets only the slot at its start, even if the instruction is four bytes long. A
      // data line sets one slot per two bytes, so a four-byte word sets offsets 0 and 2, and none
      // at all when the pool is not meant to be fetched.
      for (int at = 0; at < (l.data ? l.length : 1) && (!l.data || c.poolFetched); at += 2) {
        SetSlot(U32(l.addr) + at, 10, 4, 10 * lines.size());
      }
    }
    // Created before the model, so that messages issued during the rebuild are captured too.
    QtMessages messages;
    QWidget owner;
    CCodeProfileDataModel model(&owner);
    model.Rebuild(true, false);
    const CodeProfileItem* function = FindFunction(model.GetRoot(), "asm_checksum");
    ASSERT_NE(function, nullptr) << what;
    EXPECT_FALSE(function->dataRanges.isEmpty()) << what;
    if (c.populate) {
      // Drops what the rebuild reported, so in the populated cases the warning has to come from
      // populating itself.
      messages.Clear();
      ASSERT_TRUE(model.PopulateChildren(model.IndexOfItem(function), true)) << what;
    }
    // The comparison works both ways: the warning must appear when the pool was fetched and must
    // be absent when only code was.
    EXPECT_EQ(messages.Texts().contains(QString::fromStdString(warning)), c.poolFetched)
      << what << ": " << messages.Texts().join(" | ").toStdString();

    std::vector<const CodeProfileItem*> items = {function};
    for (const auto& line : function->children)
      items.push_back(line.get());
    for (const CodeProfileItem* item : items) {
      for (int block : {CP_UNFILTERED, CP_FILTERED}) {
        const CodeProfileStats& s = item->stats[block];
        EXPECT_LE(s.coveredInsts, s.instCount) << what << ", " << item->name.toStdString() << ", block " << block;
        EXPECT_LE(s.coveredLines, s.lineCount) << what << ", " << item->name.toStdString() << ", block " << block;
      }
    }
    // Both counts equal objdump's number of instructions in all four cases, so fetched pool slots
    // must add neither instructions nor coverage.
    EXPECT_EQ(function->stats[CP_UNFILTERED].instCount, codeInsts) << what;
    EXPECT_EQ(function->stats[CP_UNFILTERED].coveredInsts, codeInsts) << what;
  }
}

}  // namespace tarsus::test::codeprofile_counts
