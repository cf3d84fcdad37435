// The code profile's filters on the demo firmware, over a window's lazy tree
// grouped by file: what each pattern takes out of a statistic, the check
// states, exclusions across rebuilds, the excluded-items list, loads and
// instruction counts with filters, the commands of the check boxes and the
// toggle action, and rebuilds while a filter walk lets events run.
// Instruction addresses and fetches come from nm and objdump, the line's
// place from addr2line.
#include "tests/ui/trace/CodeProfileFixture.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "tests/support/CrossTools.h"
#include "tests/support/QStringPrinters.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/TreeView.h"
#include "ui/trace/CodeProfileFilters.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarsus::test::codeprofile_filters {

const char* const kVariant = "demo_mps2_soft_O0_d5";
const U32 kOutsideAllCode = 0x20000000;  // RAM: its fetches are "[Unaccounted]"

std::string DemoElf()
{
  return FindFirmware(kVariant)->Elf();
}

// objdump's instructions (not data) inside nm's range of the function.
std::vector<U32> InstAddrs(const std::string& function)
{
  static const std::vector<NmSymbol> symbols = Nm(DemoElf());
  static const std::vector<RefInstruction> insts = ObjdumpDisassembly(DemoElf());
  std::vector<U32> addrs;
  for (const NmSymbol& symbol : symbols) {
    if (symbol.name != function || !symbol.hasSize)
      continue;
    const uint64_t start = symbol.addr & ~uint64_t(1);
    for (const RefInstruction& inst : insts)
      if (!inst.data && inst.addr >= start && inst.addr < start + symbol.size)
        addrs.push_back(U32(inst.addr));
    break;
  }
  return addrs;
}

QString InstText(U32 address)
{
  return QString::asprintf("0x%08X", address);
}

// "@function+n" stands for the match text of the function's instruction n
// (from 0), known only from objdump; any other text is itself.
QString Resolve(const QString& text)
{
  if (!text.startsWith(QLatin1Char('@')))
    return text;
  const QStringList parts = text.mid(1).split(QLatin1Char('+'));
  const std::vector<U32> addrs = InstAddrs(parts.value(0).toStdString());
  const size_t n = parts.value(1).toUInt();
  if (n >= addrs.size()) {
    ADD_FAILURE() << "objdump has no instruction " << text.toStdString();
    return text;
  }
  return InstText(addrs[n]);
}

QStringList ResolveAll(const char* texts)
{
  QStringList resolved;
  for (const QString& text : QString::fromLatin1(texts).split(QLatin1Char('|'), Qt::SkipEmptyParts))
    resolved << Resolve(text);
  return resolved;
}

// Fetches of a few functions' instructions, so that no statistic is all
// zeros, and one that no item accounts for.
void FeedFetches()
{
  const std::vector<std::pair<std::string, int>> runs = {{"main", 3}, {"is_even", 2}, {"factorial", 2},
                                                         {"add", 1},  {"is_odd", 1},  {"apply_ops", 1}};
  std::vector<U32> addrs;
  for (const auto& run : runs) {
    const std::vector<U32> code = InstAddrs(run.first);
    EXPECT_FALSE(code.empty()) << run.first;
    for (int i = 0; i < run.second; ++i)
      addrs.insert(addrs.end(), code.begin(), code.end());
  }
  addrs.push_back(kOutsideAllCode);
  CodeProfile_AddFetches(U32(addrs.size()), addrs.data());
}

// ---- The tree ----

// Every item below the root, parents before children.
void ForEachItem(const CodeProfileItem& item, const std::function<void(const CodeProfileItem&)>& visit)
{
  for (const auto& child : item.children) {
    visit(*child);
    ForEachItem(*child, visit);
  }
}

std::vector<const CodeProfileItem*> ItemsWithText(const CodeProfileItem& root, const QString& text)
{
  std::vector<const CodeProfileItem*> found;
  ForEachItem(root, [&](const CodeProfileItem& item) {
    if (item.kind != CPI_EMPTY && item.GetMatchText() == text)
      found.push_back(&item);
  });
  return found;
}

// The item or one of its ancestors below the root has one of the texts.
bool IsUnderAny(const CodeProfileItem& item, const QStringList& texts)
{
  for (const CodeProfileItem* p = &item; p && p->kind != CPI_ROOT; p = p->parent)
    if (p->kind != CPI_EMPTY && texts.contains(p->GetMatchText()))
      return true;
  return false;
}

std::string Describe(const CodeProfileItem& item)
{
  const QString parent = item.parent ? item.parent->GetMatchText() : QString();
  return QStringLiteral("'%1' (kind %2, in '%3')").arg(item.GetMatchText()).arg(item.kind).arg(parent).toStdString();
}

std::vector<U32> Sorted(const QSet<U32>& keys)
{
  std::vector<U32> sorted(keys.begin(), keys.end());
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

std::string Join(const std::vector<std::string>& lines)
{
  std::string text;
  for (size_t i = 0; i < lines.size() && i < 12; ++i)
    text += "\n  " + lines[i];
  return text;
}

const CodeProfileFilterSet& FilterSet(const CCodeProfileDataModel& model, int statistic)
{
  return statistic == CP_STAT_LOAD ? model.GetLoadFilters() : model.GetCoverageFilters();
}

// Every item of the tree is excluded from the statistic exactly when it or
// an ancestor has one of the texts, and the set holds no other key.
void ExpectExcluded(const CCodeProfileDataModel& model, int statistic, const QStringList& texts)
{
  for (const QString& text : texts) {
    const std::vector<const CodeProfileItem*> items = ItemsWithText(model.GetRoot(), text);
    EXPECT_FALSE(items.empty()) << "no item " << text.toStdString();
    // Built before it was matched: its lines and instructions went with it.
    for (const CodeProfileItem* item : items) {
      EXPECT_TRUE(item->kind != CPI_FUNCTION || item->HasShownFirstChild()) << text.toStdString() << " not built";
    }
  }
  QSet<U32> keys;
  std::vector<std::string> wrong;
  ForEachItem(model.GetRoot(), [&](const CodeProfileItem& item) {
    const bool expected = IsUnderAny(item, texts);
    if (expected)
      keys.insert(item.GetKey());
    if (model.IsExcluded(item, statistic) != expected)
      wrong.push_back(Describe(item) + (expected ? " included" : " excluded"));
  });
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " items wrong, statistic " << statistic << Join(wrong);
  EXPECT_EQ(Sorted(FilterSet(model, statistic).excluded), Sorted(keys)) << "statistic " << statistic;
}

int CheckColumn(int statistic)
{
  return statistic == CP_STAT_LOAD ? CP_COL_LOAD : CP_COL_INST_COVERAGE;
}

std::string StatsText(const CodeProfileStats& s)
{
  return QString::asprintf("insts %u lines %u fetches %llu execs %llu covered %llu/%llu runs %llu load %.9g "
                           "coverage %.9g/%.9g",
                           s.instCount, s.lineCount, static_cast<unsigned long long>(s.fetchCount),
                           static_cast<unsigned long long>(s.execCount),
                           static_cast<unsigned long long>(s.coveredInsts),
                           static_cast<unsigned long long>(s.coveredLines),
                           static_cast<unsigned long long>(s.runCount), double(s.load), double(s.srcCoverage),
                           double(s.instCoverage))
      .toStdString();
}

// The filter commands as the code profile window runs them: each records
// its name and argument and hands the argument to the model.
class FilterCommands {
public:
  explicit FilterCommands(CCodeProfileDataModel& model)
  {
    for (int n : {kProfileExclude, kProfileInclude, kCoverageExclude, kCoverageInclude}) {
      auto* action = new QAction(&m_window);
      QObject::connect(action, &QAction::triggered, [this, &model, n] {
        const QString arg = GetCommandArg(n);
        calls << GetCommandName(n) + QLatin1Char(' ') + arg;
        const bool include = n == kProfileInclude || n == kCoverageInclude;
        const int statistic = n == kProfileExclude || n == kProfileInclude ? CP_STAT_LOAD : CP_STAT_COVERAGE;
        model.AddFilters({arg}, include, statistic);
      });
      LinkCommandAction(n, action);
    }
  }

  QStringList calls;

private:
  QWidget m_window;  // owns the actions; their end unlinks them
};

// A model-view window with a tree view: the owner whose current item the
// toggle action takes.
class ProfileViewWindow : public CModelViewWindow {
public:
  ProfileViewWindow() : CModelViewWindow(nullptr, QStringLiteral("CodeProfileFiltersView"))
  {
    view = new CTreeView(this, true);
    setCentralWidget(view);
    SetView(view, false);
  }

  CTreeView* view;
};

class CodeProfileFilters : public codeprofile::ProfileProgram {
protected:
  // The code profile store lives and ends with each test's engine; resetting
  // it after the suite, with no engine left, would end the program.
  static void TearDownTestSuite() { ElfApi::Close(); }

  void SetUp() override
  {
    TARSUS_REQUIRE_FIRMWARE();
    ASSERT_TRUE(codeprofile::LoadProfileProgram(kVariant));
    model.SetOption(CP_OPTION_GROUP_BY_FILE, true);
    model.Rebuild(true, true);
  }

  // The first item with the (resolved) match text; the empty item after a
  // failure when there is none.
  const CodeProfileItem& Item(const QString& text) const
  {
    const std::vector<const CodeProfileItem*> found = ItemsWithText(model.GetRoot(), Resolve(text));
    if (found.empty()) {
      ADD_FAILURE() << "no item " << text.toStdString();
      return CodeProfileItem::Empty();
    }
    return *found.front();
  }

  QString CellText(const QString& text, int column) const
  {
    return model.data(model.IndexOfItem(&Item(text), column), Qt::DisplayRole).toString();
  }

  QWidget owner;
  CCodeProfileDataModel model{&owner};
};

// ---- What a pattern excludes ----

struct PatternCase {
  const char* name;
  const char* pattern;
  int statistic;
  const char* excluded;   // match texts of the top-most excluded items, "|" between
  const char* builtOnly;  // "*": every function built; a name: only that one; null: not checked
};

void PrintTo(const PatternCase& c, std::ostream* os)
{
  *os << c.pattern;
}

class CodeProfileFiltersPatterns : public CodeProfileFilters, public testing::WithParamInterface<PatternCase> {};

TEST_P(CodeProfileFiltersPatterns, ExcludeTheMatchingItemsWithEverythingBelow)
{
  const PatternCase& c = GetParam();
  model.AddFilters({Resolve(c.pattern)}, false, c.statistic);
  ExpectExcluded(model, c.statistic, ResolveAll(c.excluded));
  ExpectExcluded(model, CP_STAT_LOAD + CP_STAT_COVERAGE - c.statistic, {});
  if (!c.builtOnly)
    return;
  const QString only = QString::fromLatin1(c.builtOnly);
  std::vector<std::string> wrong;
  ForEachItem(model.GetRoot(), [&](const CodeProfileItem& item) {
    if (item.kind == CPI_FUNCTION && item.HasShownFirstChild() != (only == "*" || item.name == only))
      wrong.push_back(Describe(item) + (item.HasShownFirstChild() ? " built" : " not built"));
  });
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " functions" << Join(wrong);
}

INSTANTIATE_TEST_SUITE_P(
    Demo, CodeProfileFiltersPatterns,
    testing::Values(
        // The function with its lines and instructions; main.c keeps its key.
        PatternCase{"Main", "main", CP_STAT_LOAD, "main", nullptr},
        PatternCase{"Ending", "*_Handler", CP_STAT_COVERAGE, "Default_Handler|Reset_Handler", "*"},
        PatternCase{"Beginning", "Reset*", CP_STAT_LOAD, "Reset_Handler", "*"},
        PatternCase{"Prefix", "ct_*", CP_STAT_COVERAGE, "ct_a|ct_b|ct_c|ct_d|ct_leaf|ct_root", "*"},
        PatternCase{"Containing", "*odd*", CP_STAT_LOAD, "is_odd", "*"},
        // Only the function holding the line's address is built.
        PatternCase{"Line", "calltree.c:51", CP_STAT_COVERAGE, "calltree.c:51", "factorial"},
        PatternCase{"Instruction", "@is_even+1", CP_STAT_LOAD, "@is_even+1", "is_even"},
        PatternCase{"CaseSensitive", "Main", CP_STAT_COVERAGE, "", nullptr},
        // A name that reads as a hexadecimal number is still the name; the
        // one function of that name is the only one built.
        PatternCase{"HexLikeName", "add", CP_STAT_LOAD, "add", "add"},
        // Two functions share the name (Rect::area and Square::area): both go.
        PatternCase{"SharedName", "area", CP_STAT_COVERAGE, "area", "*"}),
    [](const testing::TestParamInfo<PatternCase>& info) { return std::string(info.param.name); });

TEST_F(CodeProfileFilters, FilterWalksAnnounceTheRowsTheyBuild)
{
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  // One function built, then all of them, then a rebuild that walks again.
  model.AddFilters({"calltree.c:51"}, false, CP_STAT_COVERAGE);
  model.AddFilters({"ct_*"}, false, CP_STAT_LOAD);
  model.Rebuild(true, true);
  ExpectExcluded(model, CP_STAT_LOAD, {"ct_a", "ct_b", "ct_c", "ct_d", "ct_leaf", "ct_root"});
  ExpectExcluded(model, CP_STAT_COVERAGE, {"calltree.c:51"});
}

TEST_F(CodeProfileFilters, PatternsResolveToAddressesOnlyAsInstructionsLinesOrSymbols)
{
  const U64 none = CodeProfileFilter::kNoAddress;
  // Read as an address, "add" would skip the function add (0xADD lies outside it).
  const U64 add = ResolveCodeProfileFilterAddress("add");
  EXPECT_NE(add, 0xADDu);
  const std::vector<U32> addCode = InstAddrs("add");
  ASSERT_FALSE(addCode.empty());
  if (add != none) {
    EXPECT_GE(add, addCode.front());
    EXPECT_LE(add, addCode.back());
  }
  for (const char* pattern : {"*", "*odd*", "ct_*", "Reset*", "Main"}) {
    EXPECT_EQ(ResolveCodeProfileFilterAddress(pattern), none) << pattern;
  }
  const U32 inst = InstAddrs("is_even").at(1);
  EXPECT_EQ(ResolveCodeProfileFilterAddress(InstText(inst)), inst);

  // A line resolves to its lowest address: where addr2line puts it, where its item starts.
  const U64 line = ResolveCodeProfileFilterAddress("calltree.c:51");
  ASSERT_NE(line, none);
  const auto places = Addr2line(DemoElf(), {line});
  ASSERT_EQ(places.size(), 1u);
  ASSERT_FALSE(places[0].empty());
  EXPECT_EQ(QFileInfo(QString::fromStdString(places[0][0].file)).fileName(), "calltree.c");
  EXPECT_EQ(places[0][0].line, 51u);
  EXPECT_EQ(places[0][0].function, "factorial");
  model.AddFilters({"calltree.c:51"}, false, CP_STAT_COVERAGE);
  const CodeProfileItem& item = Item("calltree.c:51");
  EXPECT_EQ(item.kind, CPI_LINE);
  ASSERT_GT(item.ChildCount(), 0);
  EXPECT_EQ(item.Child(0)->address, line);
  EXPECT_EQ(item.parent->name, "factorial");
}

// ---- Check states ----

struct CheckStateCase {
  const char* pattern;
  int statistic;
  const char* states;  // "text=state", "|" between
};

TEST_F(CodeProfileFilters, CheckStatesShowExcludedPartlyExcludedAndUntouchedItems)
{
  const std::vector<CheckStateCase> cases = {
      // Both functions of startup.c out, the file itself not.
      {"*_Handler", CP_STAT_LOAD,
       "startup.c=1|Reset_Handler=0|Default_Handler=0|@Reset_Handler+0=0|main.c=2|main=2|calltree.c:51=2"},
      {"main", CP_STAT_COVERAGE, "main.c=1|main=0|@main+0=0|calltree.c=2|idle_step=2|@idle_step+0=2"},
      {"@is_even+1", CP_STAT_COVERAGE, "@is_even+1=0|@is_even+0=2|is_even=1|calltree.c=1|is_odd=2|main.c=2"},
  };
  for (const CheckStateCase& c : cases) {
    SCOPED_TRACE(c.pattern);
    model.RemoveAllFilters();
    model.AddFilters({Resolve(c.pattern)}, false, c.statistic);
    const int column = CheckColumn(c.statistic);
    const int otherColumn = column == CP_COL_LOAD ? CP_COL_INST_COVERAGE : CP_COL_LOAD;
    for (const QString& pair : QString::fromLatin1(c.states).split(QLatin1Char('|'))) {
      const QString text = pair.section(QLatin1Char('='), 0, 0);
      const int state = pair.section(QLatin1Char('='), 1).toInt();
      const CodeProfileItem& item = Item(text);
      EXPECT_EQ(model.GetFilterCheckState(item, FilterSet(model, c.statistic)), state) << text.toStdString();
      EXPECT_EQ(model.data(model.IndexOfItem(&item, column), Qt::CheckStateRole).toInt(), state)
          << text.toStdString();
      EXPECT_EQ(model.data(model.IndexOfItem(&item, otherColumn), Qt::CheckStateRole).toInt(), Qt::Checked)
          << text.toStdString();
    }
  }
}

// ---- Rebuilds and removal ----

TEST_F(CodeProfileFilters, ExclusionsSurviveLazyAndCompleteRebuilds)
{
  model.AddFilters({"main"}, false, CP_STAT_LOAD);
  model.AddFilters({"calltree.c:51", Resolve("@is_even+1")}, false, CP_STAT_COVERAGE);
  const QSet<U32> load = model.GetLoadFilters().excluded;
  const QSet<U32> coverage = model.GetCoverageFilters().excluded;
  const U32 mainKey = Item("main").GetKey();
  for (bool lazy : {true, false}) {
    SCOPED_TRACE(lazy ? "lazy" : "complete");
    model.Rebuild(lazy, true);
    EXPECT_EQ(Item("main").GetKey(), mainKey);
    EXPECT_EQ(Sorted(model.GetLoadFilters().excluded), Sorted(load));
    EXPECT_EQ(Sorted(model.GetCoverageFilters().excluded), Sorted(coverage));
    ExpectExcluded(model, CP_STAT_LOAD, {"main"});
    ExpectExcluded(model, CP_STAT_COVERAGE, ResolveAll("calltree.c:51|@is_even+1"));
  }
}

TEST_F(CodeProfileFilters, RemoveAllFiltersBringsBackTheUnfilteredStatistics)
{
  FeedFetches();
  model.AddFilters({"main", "ct_*", "[Unaccounted]"}, false, CP_STAT_LOAD);
  model.AddFilters({"calltree.c:51", "*odd*", Resolve("@is_even+1")}, false, CP_STAT_COVERAGE);
  const CodeProfileItem& root = model.GetRoot();
  EXPECT_GT(root.stats[CP_UNFILTERED].fetchCount, root.stats[CP_FILTERED].fetchCount);
  EXPECT_GT(root.stats[CP_UNFILTERED].instCount, root.stats[CP_FILTERED].instCount);
  EXPECT_GT(Item("[Unaccounted]").stats[CP_UNFILTERED].fetchCount, 0u);

  model.RemoveAllFilters();
  EXPECT_TRUE(model.GetLoadFilters().excluded.isEmpty());
  EXPECT_TRUE(model.GetCoverageFilters().excluded.isEmpty());
  EXPECT_EQ(StatsText(root.stats[CP_FILTERED]), StatsText(root.stats[CP_UNFILTERED]));
  std::vector<std::string> wrong;
  ForEachItem(root, [&](const CodeProfileItem& item) {
    if (StatsText(item.stats[CP_FILTERED]) != StatsText(item.stats[CP_UNFILTERED]))
      wrong.push_back(Describe(item) + " filtered " + StatsText(item.stats[CP_FILTERED]) + ", unfiltered " +
                      StatsText(item.stats[CP_UNFILTERED]));
    if (!item.IsShown())
      return;
    for (int column : {CP_COL_LOAD, CP_COL_INST_COVERAGE})
      if (model.data(model.IndexOfItem(&item, column), Qt::CheckStateRole).toInt() != Qt::Checked)
        wrong.push_back(Describe(item) + " not checked in column " + std::to_string(column));
  });
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " differences" << Join(wrong);
}

// ---- The excluded items ----

TEST_F(CodeProfileFilters, ExcludedItemsListFilesFunctionsLinesThenInstructions)
{
  // In tree order: calltree.c (apply_ops before factorial) before main.c
  // and types.c. Both functions mix32 (calltree.c, types.c) end so.
  model.AddFilters({Resolve("@idle_step+1"), "calltree.c:51", "main", "startup.c", "Ring", "[Unaccounted]",
                    "codedata.S", "is_odd", "*mix32", "calltree.c:72", "[NoSource]", "ieee754-sf.S",
                    Resolve("@apply_ops+1")},
                   false, CP_STAT_LOAD);
  EXPECT_TRUE(model.IsExcluded(Item("[Unaccounted]"), CP_STAT_LOAD));
  const CodeProfileItem list = model.GetExcludedItems(CP_STAT_LOAD);
  QStringList texts;
  for (const auto& child : list.children)
    texts << child->GetMatchText();
  // Names by lower case ("Ring" last); lines and instructions as the tree has them.
  EXPECT_EQ(texts.join(QLatin1Char('|')),
            ResolveAll("[NoSource]|codedata.S|ieee754-sf.S|startup.c|is_odd|main|mix32|mix32|Ring|"
                       "calltree.c:72|calltree.c:51|@apply_ops+1|@idle_step+1")
                .join(QLatin1Char('|')));
  // Of equal names the later comes first; each copy has its subtree.
  const std::vector<const CodeProfileItem*> mix32 = ItemsWithText(model.GetRoot(), "mix32");
  ASSERT_EQ(mix32.size(), 2u);
  ASSERT_EQ(list.ChildCount(), 13);
  EXPECT_EQ(list.Child(6)->GetKey(), mix32[1]->GetKey());
  EXPECT_EQ(list.Child(7)->GetKey(), mix32[0]->GetKey());
  EXPECT_EQ(list.Child(5)->ChildCount(), Item("main").ChildCount());
  EXPECT_GT(list.Child(5)->ChildCount(), 0);
  EXPECT_EQ(model.GetExcludedItems(CP_STAT_COVERAGE).ChildCount(), 0);
}

// ---- What the filtered statistics show ----

TEST_F(CodeProfileFilters, ExcludeAllThenIncludeMainGivesMainTheWholeLoad)
{
  FeedFetches();
  model.AddFilters({"*"}, false, CP_STAT_LOAD);
  model.AddFilters({"main"}, true, CP_STAT_LOAD);
  EXPECT_EQ(CellText("main", CP_COL_LOAD), "100.00%");
  // Its file and the root come back with it.
  EXPECT_EQ(CellText("main.c", CP_COL_LOAD), "100.00%");
  EXPECT_GT(model.GetRoot().stats[CP_FILTERED].fetchCount, 0u);
  std::vector<std::string> shown;
  ForEachItem(model.GetRoot(), [&](const CodeProfileItem& item) {
    const bool function = item.kind == CPI_FUNCTION || item.kind == CPI_INLINED_FUNCTION;
    if ((function || item.parent == &model.GetRoot()) && item.name != "main" && item.name != "main.c" &&
        !model.data(model.IndexOfItem(&item, CP_COL_LOAD), Qt::DisplayRole).toString().isEmpty())
      shown.push_back(Describe(item));
  });
  EXPECT_TRUE(shown.empty()) << shown.size() << " loads shown" << Join(shown);
}

TEST_F(CodeProfileFilters, CoverageExclusionLeavesTheItemOutOfItsParentsCounts)
{
  FeedFetches();
  for (const char* pattern : {"@apply_ops+1", "calltree.c:51", "is_odd"}) {
    SCOPED_TRACE(pattern);
    model.RemoveAllFilters();
    model.AddFilters({Resolve(pattern)}, false, CP_STAT_COVERAGE);
    const CodeProfileItem& item = Item(pattern);
    const CodeProfileStats& u = item.stats[CP_UNFILTERED];
    const CodeProfileStats& f = item.stats[CP_FILTERED];
    EXPECT_GT(u.instCount, 0u);
    EXPECT_EQ(f.instCount, 0u);
    EXPECT_EQ(f.lineCount, 0u);
    EXPECT_EQ(f.coveredInsts, 0u);
    for (const CodeProfileItem* p = item.parent; p; p = p->parent) {
      const std::string where = p->parent ? p->GetMatchText().toStdString() : "root";
      EXPECT_EQ(p->stats[CP_FILTERED].instCount + u.instCount, p->stats[CP_UNFILTERED].instCount) << where;
      EXPECT_EQ(p->stats[CP_FILTERED].lineCount + u.lineCount, p->stats[CP_UNFILTERED].lineCount) << where;
      EXPECT_EQ(p->stats[CP_FILTERED].coveredInsts + u.coveredInsts, p->stats[CP_UNFILTERED].coveredInsts) << where;
    }
  }
}

// ---- Commands ----

TEST_F(CodeProfileFilters, CheckBoxesToggleThroughTheFilterCommands)
{
  struct ToggleCase {
    const char* text;
    int column;
    const char* exclude;  // the command the first click runs; the second includes again
    const char* include;
  };
  const std::vector<ToggleCase> cases = {
      {"main", CP_COL_LOAD, "Profile.Exclude main", "Profile.Include main"},
      {"main", CP_COL_INST_COVERAGE, "Coverage.Exclude main", "Coverage.Include main"},
      {"calltree.c:51", CP_COL_LOAD, "Profile.Exclude calltree.c:51", "Profile.Include calltree.c:51"},
      {"@is_even+1", CP_COL_INST_COVERAGE, "Coverage.Exclude @is_even+1", "Coverage.Include @is_even+1"},
  };
  EXPECT_EQ(GetCommandName(kProfileExclude), "Profile.Exclude");
  EXPECT_EQ(GetCommandName(kProfileInclude), "Profile.Include");
  EXPECT_EQ(GetCommandName(kCoverageExclude), "Coverage.Exclude");
  EXPECT_EQ(GetCommandName(kCoverageInclude), "Coverage.Include");
  // Every line and instruction there to click on.
  model.Rebuild(false, true);
  FilterCommands commands(model);
  for (const ToggleCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " column " + std::to_string(c.column));
    const int statistic = c.column == CP_COL_LOAD ? CP_STAT_LOAD : CP_STAT_COVERAGE;
    const QString text = Resolve(c.text);
    for (const char* command : {c.exclude, c.include}) {
      commands.calls.clear();
      // A filter walk may rebuild the item: look it up afresh each time.
      const bool wasExcluded = model.IsExcluded(Item(text), statistic);
      EXPECT_TRUE(model.setData(model.IndexOfItem(&Item(text), c.column), Qt::Unchecked, Qt::CheckStateRole));
      EXPECT_EQ(commands.calls, QStringList(QString::fromLatin1(command).replace(c.text, text)));
      EXPECT_NE(model.IsExcluded(Item(text), statistic), wasExcluded);
      EXPECT_EQ(model.data(model.IndexOfItem(&Item(text), c.column), Qt::CheckStateRole).toInt(),
                wasExcluded ? Qt::Checked : Qt::Unchecked);
    }
  }
}

TEST_F(CodeProfileFilters, ToggleFiltersRunsTheCommandsForTheWindowsCurrentItem)
{
  auto window = std::make_unique<ProfileViewWindow>();
  auto* viewModel = new CCodeProfileDataModel(window.get());  // the window's child
  viewModel->SetOption(CP_OPTION_GROUP_BY_FILE, true);
  window->SetModel(viewModel);
  viewModel->Rebuild(true, true);
  FilterCommands commands(*viewModel);
  auto makeMainCurrent = [&] {
    const std::vector<const CodeProfileItem*> mains = ItemsWithText(viewModel->GetRoot(), "main");
    ASSERT_FALSE(mains.empty());
    window->SetCurrentIndex(window->MapFromSource(viewModel->IndexOfItem(mains.front())));
    ASSERT_EQ(viewModel->GetItem(viewModel->GetCurrentIndex()).name, "main");
  };
  struct ToggleAllCase {
    bool load;  // excluded before
    bool coverage;
    const char* commands;
  };
  const std::vector<ToggleAllCase> cases = {
      {false, false, "Profile.Exclude main|Coverage.Exclude main"},
      {true, false, "Coverage.Exclude main"},
      {false, true, "Profile.Exclude main"},
      {true, true, "Profile.Include main|Coverage.Include main"},
  };
  for (const ToggleAllCase& c : cases) {
    SCOPED_TRACE(c.commands);
    viewModel->RemoveAllFilters();
    if (c.load)
      viewModel->AddFilters({"main"}, false, CP_STAT_LOAD);
    if (c.coverage)
      viewModel->AddFilters({"main"}, false, CP_STAT_COVERAGE);
    makeMainCurrent();
    commands.calls.clear();
    viewModel->ToggleFilters();
    EXPECT_EQ(commands.calls.join(QLatin1Char('|')), c.commands);
    const CodeProfileItem& main = *ItemsWithText(viewModel->GetRoot(), "main").front();
    const bool excluded = !(c.load && c.coverage);
    EXPECT_EQ(viewModel->IsExcluded(main, CP_STAT_LOAD), excluded);
    EXPECT_EQ(viewModel->IsExcluded(main, CP_STAT_COVERAGE), excluded);
  }
  // No current item: no command.
  window->ClearCurrentIndex();
  commands.calls.clear();
  viewModel->ToggleFilters();
  EXPECT_TRUE(commands.calls.isEmpty());
}

// ---- Events during a filter walk ----

TEST_F(CodeProfileFilters, TreeReplacedBetweenFilterRecordsEndsTheWalk)
{
  enum Event { kLazyRebuild, kCompleteRebuild, kClear };
  struct WalkCase {
    const char* name;
    bool fromRebuild;  // the walk of a rebuild, else of AddFilters
    Event event;
  };
  const std::vector<WalkCase> cases = {
      {"add, lazy rebuild", false, kLazyRebuild},
      {"add, complete rebuild", false, kCompleteRebuild},
      {"add, clear", false, kClear},
      {"rebuild, lazy rebuild", true, kLazyRebuild},
      {"rebuild, complete rebuild", true, kCompleteRebuild},
      {"rebuild, clear", true, kClear},
  };
  const QStringList patterns = {"main", "ct_*"};
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.name);
    model.RemoveAllFilters();
    model.Rebuild(true, true);
    if (c.fromRebuild)
      model.AddFilters(patterns, false, CP_STAT_LOAD);
    bool fired = false;
    // Runs at the walk's first processing of events, after the first record.
    QTimer::singleShot(0, &owner, [&] {
      fired = true;
      if (c.event == kClear)
        model.Clear();
      else
        model.Rebuild(c.event == kLazyRebuild, true);
    });
    if (c.fromRebuild)
      model.Rebuild(true, true);
    else
      model.AddFilters(patterns, false, CP_STAT_LOAD);
    EXPECT_TRUE(fired);
    if (c.event == kClear) {
      EXPECT_EQ(model.rowCount(), 0);
      EXPECT_FALSE(model.GetLoadFilters().excluded.isEmpty());
    } else {
      // The rebuild applied both records to its own tree.
      ExpectExcluded(model, CP_STAT_LOAD, {"main", "ct_a", "ct_b", "ct_c", "ct_d", "ct_leaf", "ct_root"});
    }
  }
}

}  // namespace tarsus::test::codeprofile_filters
