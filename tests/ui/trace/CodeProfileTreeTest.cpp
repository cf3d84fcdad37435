// The code profile tree's structure on the demo firmware: the model's
// contract with Qt's views through rebuilds, populations, filters and
// replaced roots; placeholders; lines and instructions against objdump;
// grouping by file; sorting; and a program assembled at test time whose
// code outside any function meets one line number in two ranges.
#include "tests/ui/trace/CodeProfileFixture.h"
#include "tests/support/Missing.h"

#include "tests/support/CrossTools.h"
#include "tests/support/QStringPrinters.h"
#include "tests/support/ToolRunner.h"
#include "ui/trace/CodeProfileFilters.h"
#include "ui/trace/CodeProfileStatistics.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace tarsus::test::codeprofile_tree {

const char* const kVariant = "demo_mps2_soft_O0_d5";

using AddrSet = std::set<U64>;

void ForEachItem(const CodeProfileItem& item, const std::function<void(const CodeProfileItem&)>& visit)
{
  visit(item);
  for (const auto& child : item.children)
    ForEachItem(*child, visit);
}

// Addresses of the instruction items below the item, in tree order.
std::vector<U64> InstAddresses(const CodeProfileItem& item)
{
  std::vector<U64> addresses;
  ForEachItem(item, [&](const CodeProfileItem& i) {
    if (i.kind == CPI_INST)
      addresses.push_back(i.address);
  });
  return addresses;
}

AddrSet AsSet(const std::vector<U64>& addresses)
{
  return AddrSet(addresses.begin(), addresses.end());
}

// objdump's instructions (not .word, .short or .byte) that start in the ranges.
AddrSet ObjdumpInsts(const std::vector<RefInstruction>& disassembly, const QAddrRanges& ranges)
{
  AddrSet result;
  for (const RefInstruction& inst : disassembly)
    for (const CAddrRange& range : ranges)
      if (!inst.data && inst.addr >= range.start && inst.addr < range.GetEnd())
        result.insert(inst.addr);
  return result;
}

const std::string& DemoElf()
{
  static const std::string elf = FindFirmware(kVariant) ? FindFirmware(kVariant)->Elf() : std::string();
  return elf;
}

const std::vector<RefInstruction>& DemoDisassembly()
{
  static const std::vector<RefInstruction> disassembly = ObjdumpDisassembly(DemoElf());
  return disassembly;
}

// "kind:name" of each child, joined by "|".
QString ChildKinds(const CodeProfileItem& item)
{
  QStringList texts;
  for (const auto& child : item.children)
    texts << QString::number(child->kind) + QLatin1Char(':') + child->name;
  return texts.join(QLatin1Char('|'));
}

// How many items of each kind the tree holds, as "kind=count" text.
QString KindCounts(const CodeProfileItem& root)
{
  std::map<U32, int> counts;
  ForEachItem(root, [&](const CodeProfileItem& i) { ++counts[i.kind]; });
  QStringList texts;
  for (const auto& entry : counts)
    texts << QStringLiteral("%1=%2").arg(entry.first).arg(entry.second);
  return texts.join(QLatin1Char(' '));
}

// The lines of a function or "[NoFunction]": "[NoLine]" first, the
// line-level "[NoSource]" last, numbers ascending between them; every line's
// instructions are objdump's in the line's ranges, in address order.
void ExpectLines(const CodeProfileItem& parent, const std::vector<RefInstruction>& disassembly)
{
  SCOPED_TRACE(parent.name.toStdString());
  ASSERT_TRUE(parent.HasShownFirstChild()) << ChildKinds(parent).toStdString();
  U32 previous = 0;
  for (int i = 0; i < parent.ChildCount(); ++i) {
    const CodeProfileItem& line = *parent.Child(i);
    SCOPED_TRACE(line.name.toStdString());
    if (line.kind == CPI_LINE_NO_SOURCE) {
      EXPECT_EQ(i, parent.ChildCount() - 1) << "[NoSource] is not last";
    } else {
      ASSERT_EQ(line.kind, U32(CPI_LINE));
      EXPECT_EQ(line.name == QLatin1String("[NoLine]"), line.srcLoc.line == 0);
      if (i > 0) {
        EXPECT_LT(previous, line.srcLoc.line) << ChildKinds(parent).toStdString();
      }
      previous = line.srcLoc.line;
    }
    const std::vector<U64> insts = InstAddresses(line);
    EXPECT_TRUE(std::is_sorted(insts.begin(), insts.end()));
    EXPECT_FALSE(insts.empty());
    EXPECT_EQ(AsSet(insts), ObjdumpInsts(disassembly, line.ranges));
  }
}

// The children of every sorted kind by lower-case match text, then
// "[NoSource]" (kind 7), then "[Unaccounted]".
void ExpectSorted(const CodeProfileItem& item)
{
  const std::set<U32> sortedKinds{CPI_FUNCTION, CPI_FILE, CPI_UNACCOUNTED, CPI_NO_SOURCE, CPI_NO_FUNCTION, CPI_ROOT};
  if (sortedKinds.count(item.kind)) {
    int end = item.ChildCount();
    for (U32 lastKind : {U32(CPI_UNACCOUNTED), U32(CPI_NO_SOURCE)}) {
      for (int i = 0; i + 1 < end; ++i) {
        EXPECT_NE(item.Child(i)->kind, lastKind) << item.name.toStdString() << ": " << ChildKinds(item).toStdString();
      }
      if (end > 0 && item.Child(end - 1)->kind == lastKind)
        --end;
    }
    for (int i = 1; i < end; ++i) {
      const QString before = item.Child(i - 1)->GetMatchText().toLower();
      const QString after = item.Child(i)->GetMatchText().toLower();
      EXPECT_LE(before, after) << item.name.toStdString();
    }
  }
  for (const auto& child : item.children)
    ExpectSorted(*child);
}

// Closes the program after each test while the test's engine still exists
// (each test gets an engine of its own, gone before a suite's teardown). The
// instruction cache only grows: the next program must not see this one's
// instruction starts, as the main window empties it before an analysis.
class TreeProgram : public ::testing::Test {
protected:
  void TearDown() override
  {
    ElfApi::Close();
    CodeProfile_Reset();
    Core::ClearInstCache();
  }
};

class CodeProfileTree : public TreeProgram {
protected:
  void SetUp() override
  {
    TARSUS_REQUIRE_FIRMWARE();
    ASSERT_TRUE(codeprofile::LoadProfileProgram(kVariant));
  }

  QWidget owner_;
};

// Every change of the tree keeps the model's contract with the views.
TEST_F(CodeProfileTree, ModelContractThroughEveryChange)
{
  CCodeProfileDataModel model(&owner_);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  model.Rebuild(true, false);
  for (const char* name : {"main", "fib", "asm_checksum"}) {
    const CodeProfileItem* function = codeprofile::FindFunction(model.GetRoot(), name);
    ASSERT_NE(function, nullptr) << name;
    EXPECT_TRUE(model.PopulateChildren(model.IndexOfItem(function), true)) << name;
    EXPECT_FALSE(model.PopulateChildren(model.IndexOfItem(function), true)) << name << " built twice";
  }
  model.AddFilters({"main"}, false, CP_STAT_LOAD);
  model.AddFilters({"ct_*"}, false, CP_STAT_COVERAGE);
  const CodeProfileItem excluded = model.GetExcludedItems(CP_STAT_LOAD);
  ASSERT_NE(codeprofile::FindChild(excluded, "main"), nullptr) << ChildKinds(excluded).toStdString();
  model.SetRoot(excluded);
  EXPECT_EQ(model.rowCount(), excluded.ChildCount());
  model.Clear();
  EXPECT_EQ(model.rowCount(), 0);
  model.Rebuild(false, true);
  ASSERT_GT(model.rowCount(), 1);
  EXPECT_EQ(model.GetItem(model.index(model.rowCount() - 1, 0)).kind, U32(CPI_UNACCOUNTED));
}

// With an owner every unbuilt function holds one placeholder row that shows
// nothing; without one a lazy build leaves functions childless.
TEST_F(CodeProfileTree, PlaceholdersOnlyWithAnOwner)
{
  for (bool withOwner : {true, false}) {
    for (bool byFile : {false, true}) {
      SCOPED_TRACE(testing::Message() << "owner " << withOwner << ", by file " << byFile);
      CCodeProfileDataModel model(withOwner ? &owner_ : nullptr);
      model.SetOption(CP_OPTION_GROUP_BY_FILE, byFile);
      model.Rebuild(true, false);
      const CodeProfileItem& root = model.GetRoot();
      ASSERT_GT(root.ChildCount(), 1);
      EXPECT_EQ(root.children.back()->kind, U32(CPI_UNACCOUNTED));
      int functions = 0;
      ForEachItem(root, [&](const CodeProfileItem& item) {
        if (item.kind != CPI_FUNCTION)
          return;
        ++functions;
        SCOPED_TRACE(item.name.toStdString());
        const QModelIndex index = model.IndexOfItem(&item);
        EXPECT_EQ(model.rowCount(index), withOwner ? 1 : 0);
        EXPECT_EQ(model.hasChildren(index), withOwner);
        if (!withOwner)
          return;
        ASSERT_EQ(item.ChildCount(), 1);
        EXPECT_EQ(item.Child(0)->kind, U32(CPI_EMPTY));
        for (int column = 0; column < CP_COL_COUNT; ++column) {
          const QModelIndex placeholder = model.index(0, column, index);
          ASSERT_TRUE(placeholder.isValid());
          EXPECT_EQ(model.parent(placeholder), index.siblingAtColumn(0));
          EXPECT_EQ(model.rowCount(placeholder), 0);
          for (int role : {Qt::DisplayRole, Qt::DecorationRole, Qt::CheckStateRole}) {
            EXPECT_FALSE(model.data(placeholder, role).isValid()) << "column " << column << ", role " << role;
          }
          EXPECT_FALSE(model.flags(placeholder) & Qt::ItemIsUserCheckable) << "column " << column;
        }
      });
      EXPECT_GT(functions, 40);
    }
  }
}

// nm's sized symbol at the function's address, or null.
const NmSymbol* SymbolAt(const std::vector<NmSymbol>& symbols, const CodeProfileItem& function)
{
  for (const NmSymbol& symbol : symbols)
    if (symbol.hasSize && symbol.addr == function.address)
      return &symbol;
  return nullptr;
}

// The function's range is nm's; its lines hold each instruction once, and
// together objdump's instructions in that range.
void ExpectFunctionMatchesObjdump(const CodeProfileItem& function, const std::vector<NmSymbol>& symbols,
                                  const std::vector<RefInstruction>& disassembly)
{
  SCOPED_TRACE(function.name.toStdString());
  const NmSymbol* symbol = SymbolAt(symbols, function);
  ASSERT_NE(symbol, nullptr) << "nm has no sized symbol at " << std::hex << function.address;
  EXPECT_EQ(function.size, symbol->size);
  ExpectLines(function, disassembly);
  const std::vector<U64> insts = InstAddresses(function);
  EXPECT_EQ(insts.size(), AsSet(insts).size()) << "an instruction under two lines";
  EXPECT_EQ(AsSet(insts), ObjdumpInsts(disassembly, {CAddrRange(U32(symbol->addr), U32(symbol->size))}));
}

// Expanded functions, and every function of a complete build, match
// objdump: literal pools and padding (asm_checksum) never become instructions.
TEST_F(CodeProfileTree, FunctionsMatchObjdump)
{
  const std::vector<NmSymbol> symbols = Nm(DemoElf());
  const std::vector<RefInstruction>& disassembly = DemoDisassembly();
  ASSERT_FALSE(disassembly.empty());
  CCodeProfileDataModel model(&owner_);
  model.Rebuild(true, false);
  for (const char* name : {"main", "fib", "asm_checksum", "Reset_Handler"}) {
    SCOPED_TRACE(name);
    const CodeProfileItem* function = codeprofile::FindFunction(model.GetRoot(), name);
    ASSERT_NE(function, nullptr);
    ASSERT_TRUE(model.PopulateChildren(model.IndexOfItem(function), true));
    function = codeprofile::FindFunction(model.GetRoot(), name);
    ASSERT_NE(SymbolAt(symbols, *function), nullptr);
    EXPECT_EQ(SymbolAt(symbols, *function)->name, name);
    ExpectFunctionMatchesObjdump(*function, symbols, disassembly);
  }
  const CodeProfileItem* checksum = codeprofile::FindFunction(model.GetRoot(), "asm_checksum");
  ASSERT_NE(checksum, nullptr);
  const auto inPool = [&](const RefInstruction& inst) {
    return inst.data && inst.addr >= checksum->address && inst.addr < checksum->End();
  };
  EXPECT_GE(std::count_if(disassembly.begin(), disassembly.end(), inPool), 2) << "no literal pool to leave out";

  CCodeProfileDataModel complete;
  complete.Rebuild(false, false);
  int functions = 0;
  for (const auto& top : complete.GetRoot().children) {
    if (top->kind == CPI_FUNCTION) {
      ++functions;
      ExpectFunctionMatchesObjdump(*top, symbols, disassembly);
    }
  }
  EXPECT_GT(functions, 40);
}

// Grouping by file switches the top level and the first header; expanding a
// file or "[NoSource]" builds all of its functions.
TEST_F(CodeProfileTree, GroupingByFile)
{
  CCodeProfileDataModel model(&owner_);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  model.Rebuild(true, false);
  for (bool byFile : {true, false, true}) {
    SCOPED_TRACE(byFile);
    model.SetOption(CP_OPTION_GROUP_BY_FILE, byFile);
    EXPECT_EQ(model.headerData(CP_COL_NAME, Qt::Horizontal, Qt::DisplayRole).toString(),
              byFile ? "File / Function" : "Function");
    const CodeProfileItem& root = model.GetRoot();
    const int count = root.ChildCount();
    ASSERT_GT(count, 2);
    EXPECT_EQ(root.Child(count - 1)->kind, U32(CPI_UNACCOUNTED));
    int files = 0;
    int noSource = 0;
    ForEachItem(root, [&](const CodeProfileItem& item) {
      files += item.kind == CPI_FILE;
      noSource += item.kind == CPI_NO_SOURCE;
    });
    if (!byFile) {
      EXPECT_EQ(files + noSource, 0) << ChildKinds(root).toStdString();
      continue;
    }
    EXPECT_EQ(noSource, 1);
    EXPECT_EQ(root.Child(count - 2)->kind, U32(CPI_NO_SOURCE)) << ChildKinds(root).toStdString();
    EXPECT_EQ(files, count - 2) << ChildKinds(root).toStdString();
  }
  // Expanding each file (and "[NoSource]") builds every function in it.
  const CodeProfileItem& root = model.GetRoot();
  for (int row = 0; row + 1 < root.ChildCount(); ++row) {
    const CodeProfileItem& before = *root.Child(row);
    SCOPED_TRACE(before.name.toStdString());
    const QString names = codeprofile::ChildNames(before);
    // A file of nothing but "[NoFunction]" (built whole already) has nothing to build.
    // An empty "[NoSource]" is built again, to no change.
    const bool unbuilt = before.children.empty() ||
                         std::any_of(before.children.begin(), before.children.end(),
                                     [](const auto& child) { return child->kind == CPI_FUNCTION; });
    ASSERT_EQ(model.PopulateChildren(model.index(row, 0), true), unbuilt) << ChildKinds(before).toStdString();
    const CodeProfileItem& file = *root.Child(row);
    EXPECT_EQ(codeprofile::ChildNames(file), names);
    for (const auto& child : file.children) {
      if (child->kind == CPI_FUNCTION) {
        EXPECT_TRUE(child->HasShownFirstChild()) << child->name.toStdString();
        EXPECT_NE(child->Child(0)->kind, U32(CPI_EMPTY)) << child->name.toStdString();
      }
    }
    if (!file.children.empty()) {
      EXPECT_FALSE(model.PopulateChildren(model.index(row, 0), true)) << "built twice";
    }
  }
}

// A sorted complete build orders every sorted level by lower-case match
// text, "[NoSource]" and "[Unaccounted]" last, and holds what the unsorted
// one holds.
TEST_F(CodeProfileTree, SortedCompleteRebuild)
{
  CCodeProfileDataModel model;
  for (bool byFile : {false, true}) {
    SCOPED_TRACE(byFile);
    model.SetOption(CP_OPTION_GROUP_BY_FILE, byFile);
    model.Rebuild(false, false);
    const QString unsortedCounts = KindCounts(model.GetRoot());
    model.Rebuild(false, true);
    const CodeProfileItem& root = model.GetRoot();
    EXPECT_EQ(KindCounts(root), unsortedCounts);
    EXPECT_EQ(root.children.back()->kind, U32(CPI_UNACCOUNTED));
    ExpectSorted(root);
  }
}

// A program without functions gets no "[Unaccounted]" (the function list;
// grouped by file the tree always holds "[NoSource]").
TEST_F(CodeProfileTree, EmptyProgramHasAnEmptyTree)
{
  ElfApi::Close();
  CCodeProfileDataModel model(&owner_);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  for (bool lazy : {true, false}) {
    model.Rebuild(lazy, !lazy);
    EXPECT_EQ(model.rowCount(), 0) << ChildKinds(model.GetRoot()).toStdString();
  }
}

// ---- A line met in two ranges outside any function ----

// Code outside both functions at line 20 between and after them; lines 21
// and 22 once each. The store maps no line below the lowest function, so a
// function comes first; its first two instructions lie before any line row
// (its "[NoSource]", listed after its line 10).
const char* const kTwoRangesSource = R"(
  .syntax unified
  .thumb
  .text
  .file 1 "tworanges.S"

  .global entry
  .type entry, %function
  .thumb_func
entry:
  nop
  nop
  .loc 1 10 0
  b helper
  .size entry, . - entry

  .loc 1 20 0
  movs r0, #1
  movs r1, #2
  .loc 1 21 0
  adds r0, r0, r1

  .global helper
  .type helper, %function
  .thumb_func
helper:
  .loc 1 30 0
  bx lr
  .size helper, . - helper

  .loc 1 20 0
  movs r2, #3
  nop
  .loc 1 22 0
  b .
)";

// Builds the program into the folder; empty on success, else why not.
std::string BuildTwoRanges(const QString& dir, const std::string& elf)
{
  const QString source = dir + "/tworanges.S";
  QFile file(source);
  if (!file.open(QIODevice::WriteOnly) || file.write(kTwoRangesSource) < 0)
    return "cannot write " + source.toStdString();
  file.close();
  const ToolResult result = RunTool({"arm-none-eabi-gcc", "-mcpu=cortex-m4", "-mthumb", "-g", "-nostdlib",
                                     "-Wl,-Ttext=0x1000", "-Wl,-e,entry", source.toStdString(), "-o", elf});
  if (result.exitCode != 0)
    return "arm-none-eabi-gcc failed: " + result.err;
  return {};
}

std::string RangesText(const QAddrRanges& ranges)
{
  QStringList texts;
  for (const CAddrRange& range : ranges)
    texts << QStringLiteral("%1+%2").arg(range.start, 0, 16).arg(range.size);
  return texts.join(QLatin1Char(' ')).toStdString();
}

// Line number -> its code ranges, from objdump's decoded line table.
std::map<unsigned, QAddrRanges> LineTableRanges(const std::string& elf)
{
  const std::vector<DecodedLine> rows = ObjdumpDecodedLines(elf);
  std::map<unsigned, QAddrRanges> ranges;
  for (size_t i = 0; i + 1 < rows.size(); ++i)
    if (!rows[i].end && rows[i + 1].address > rows[i].address)
      ranges[rows[i].line] << CAddrRange(U32(rows[i].address), U32(rows[i + 1].address - rows[i].address));
  return ranges;
}

// The instruction count of the item and of its children added up.
void ExpectCountsAddUp(const CodeProfileItem& item)
{
  for (int block : {CP_UNFILTERED, CP_FILTERED}) {
    U32 sum = 0;
    for (const auto& child : item.children)
      sum += child->stats[block].instCount;
    EXPECT_EQ(item.stats[block].instCount, sum) << item.name.toStdString() << ", block " << block;
  }
}

class CodeProfileTreeTwoRanges : public TreeProgram {};

TEST_F(CodeProfileTreeTwoRanges, OneLineItemHoldsBothRanges)
{
  if (!HaveProgram("arm-none-eabi-gcc"))
    TARSUS_MISSING() << "arm-none-eabi-gcc is not in PATH";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string elf = dir.filePath("tworanges.elf").toStdString();
  const std::string built = BuildTwoRanges(dir.path(), elf);
  ASSERT_TRUE(built.empty()) << built;
  SetCorePluginDialogAllowed(false);
  ASSERT_TRUE(IsCorePluginLoaded() || LoadCorePluginForCore(codeprofile::kProfileCortexM4) >= 0);
  ASSERT_EQ(ElfApi::Load(QString::fromStdString(elf)), 0);
  Core::ClearInstCache();
  Core::AnalyzeProgram();
  ClearDisassemblyCache();
  CodeProfile_Reset();

  const std::vector<RefInstruction> disassembly = ObjdumpDisassembly(elf);
  const std::map<unsigned, QAddrRanges> lineRanges = LineTableRanges(elf);
  ASSERT_EQ(lineRanges.count(20), 1u);
  ASSERT_EQ(lineRanges.at(20).size(), 2) << "the fixture no longer meets line 20 twice";

  QWidget owner;
  CCodeProfileDataModel model(&owner);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  model.SetOption(CP_OPTION_GROUP_BY_FILE, true);
  // "[NoFunction]" is built whole even lazily; the file's population leaves it so.
  for (bool lazy : {true, false}) {
    SCOPED_TRACE(lazy ? "lazy" : "complete");
    model.Rebuild(lazy, false);
    for (bool populated : {false, true}) {
      SCOPED_TRACE(populated ? "file populated" : "as built");
      const CodeProfileItem* file = codeprofile::FindChild(model.GetRoot(), "tworanges.S");
      ASSERT_NE(file, nullptr) << ChildKinds(model.GetRoot()).toStdString();
      EXPECT_EQ(codeprofile::ChildNames(*file), "entry|helper|[NoFunction]");
      const CodeProfileItem* noFunction = codeprofile::FindChild(*file, "[NoFunction]");
      ASSERT_NE(noFunction, nullptr);
      EXPECT_EQ(codeprofile::ChildNames(*noFunction), "20|21|22");
      ExpectLines(*noFunction, disassembly);
      const CodeProfileItem* line20 = codeprofile::FindChild(*noFunction, "20");
      ASSERT_NE(line20, nullptr);
      EXPECT_EQ(RangesText(line20->ranges), RangesText(lineRanges.at(20)));
      EXPECT_EQ(InstAddresses(*line20).size(), 4u);
      const AddrSet insts = ObjdumpInsts(disassembly, noFunction->ranges);
      EXPECT_EQ(AsSet(InstAddresses(*noFunction)), insts);
      EXPECT_EQ(noFunction->stats[CP_UNFILTERED].instCount, insts.size());
      ExpectCountsAddUp(*noFunction);
      if (populated) {
        // The function's code before its first line row is its "[NoSource]", listed last.
        const CodeProfileItem* entry = codeprofile::FindChild(*file, "entry");
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(codeprofile::ChildNames(*entry), "10|[NoSource]");
        ExpectLines(*entry, disassembly);
      } else {
        EXPECT_EQ(model.PopulateChildren(model.IndexOfItem(file), true), lazy);
      }
    }
  }
}

}  // namespace tarsus::test::codeprofile_tree
