// The graphs of one plot without a widget: adding, removing and clearing,
// look-ups outside the graphs, each statistic by number after a table of
// feeds, the common unit, and the one notice a writer's pass sends.
#include "tests/support/QStringPrinters.h"
#include "ui/graphs/model/GraphSet.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QString>

#include <string>
#include <utility>
#include <vector>

namespace tarsus::test::graphset {

// Each test builds its own CGraphSet, feeds samples through GetGraph and AddSample, and reads the
// outcome back through the set's look-ups. Edits and statistics run as parameterised suites, one
// test per table row, while clearing, missed look-ups, the common unit and the notice are plain
// tests. kMax is what the change statistics hold before any change is measured: the minimum reads
// kMax and the maximum -kMax, so the first real change replaces both.
constexpr double kMax = CGraph::kMaxChange;

using Feed = std::vector<std::pair<U64, double>>;

// Drops AddSample's result, so a refused sample shows up only as a wrong statistic later. Times
// within one feed must rise, since a graph refuses a time equal to or older than its newest.
void FeedGraph(CGraph* graph, const Feed& samples)
{
  for (const auto& s : samples)
    graph->AddSample(s.first, s.second);
}

// Names of the set's graphs in order, joined by commas.
std::string Names(const CGraphSet& set)
{
  QStringList names;
  for (const CGraph& graph : set)
    names << graph.name;
  return names.join(',').toStdString();
}

struct EditCase {
  const char* name;
  std::vector<int> removed;  // after adding a, b, c; out-of-range ones too
  const char* names;
};

class GraphSetEdits : public testing::TestWithParam<EditCase> {};

TEST_P(GraphSetEdits, RemoveShiftsTheGraphsAfter)
{
  const EditCase& c = GetParam();
  CGraphSet set;
  for (const char* name : {"a", "b", "c"})
    set.AddGraph(name, 6, QString());
  // Each graph keeps its own samples as the ones before it go.
  for (int g = 0; g < 3; ++g)
    set.GetGraph(g).AddSample(1, double(g));
  // Each index applies to the set as the earlier removals left it: {0, 0} takes a and then b,
  // leaving c. In {2, 1, 0, 0} the last 0 meets an empty set and must do nothing.
  for (int index : c.removed)
    set.RemoveGraph(index);
  EXPECT_EQ(Names(set), c.names);
  // The name gives the value fed before the removals: c got 2 at index 2, and 'c' - 'a' is 2. A
  // graph that shifted without its samples would fail here.
  for (int g = 0; g < set.GetGraphCount(); ++g)
    EXPECT_EQ(set.GetGraph(g).GetNewestValue(), double(set.GetGraph(g).name.at(0).toLatin1() - 'a')) << g;
}

INSTANTIATE_TEST_SUITE_P(Cases, GraphSetEdits,
                         testing::Values(EditCase{"none", {}, "a,b,c"}, EditCase{"first", {0}, "b,c"},
                                         EditCase{"middle", {1}, "a,c"}, EditCase{"last", {2}, "a,b"},
                                         EditCase{"outside", {-1, 3}, "a,b,c"},
                                         EditCase{"first twice", {0, 0}, "c"},
                                         EditCase{"all", {2, 1, 0, 0}, ""}),
                         [](const testing::TestParamInfo<EditCase>& info) {
                           // GoogleTest takes only letters, digits and underscores in a case name,
                           // so "first twice" becomes first_twice.
                           std::string name = info.param.name;
                           for (char& ch : name)
                             ch = ch == ' ' ? '_' : ch;
                           return name;
                         });

TEST(GraphSet, ClearDataEmptiesStatisticsAndKeepsTheGraphs)
{
  CGraphSet set;
  set.AddGraph("volts", 6, "V");
  set.AddGraph("count", 2, "");
  set.GetGraph(0).color = Qt::blue;
  set.GetGraph(1).visible = false;
  FeedGraph(&set.GetGraph(0), {{5, 1}, {10, -4}, {20, 3}});
  FeedGraph(&set.GetGraph(1), {{5, 7}, {10, 7}});
  // Proves there was data to lose; otherwise the checks after ClearData could pass on graphs that
  // were never filled.
  ASSERT_EQ(set.GetGraphStat(0, CGraphSet::STAT_COUNT), 3.0);
  set.ClearData();
  ASSERT_EQ(set.GetGraphCount(), 2);
  for (int g = 0; g < 2; ++g) {
    // Walks the statistics by number, so it relies on the enumerators from STAT_COUNT to
    // STAT_MAX_CHANGE being consecutive.
    for (int stat = CGraphSet::STAT_COUNT; stat <= CGraphSet::STAT_MAX_CHANGE; ++stat) {
      const double expected = stat == CGraphSet::STAT_MIN_CHANGE   ? kMax
                              : stat == CGraphSet::STAT_MAX_CHANGE ? -kMax
                                                                   : 0.0;
      EXPECT_EQ(set.GetGraphStat(g, stat), expected) << "graph " << g << " stat " << stat;
    }
  }
  EXPECT_EQ(Names(set), "volts,count");
  EXPECT_EQ(set.GetGraph(0).color, QColor(Qt::blue));
  EXPECT_FALSE(set.GetGraph(1).visible);
  EXPECT_EQ(set.GetGraph(0).valueType, 6);
  EXPECT_EQ(set.GetGraph(0).unit, "V");
  // Time 1 is older than the 20 fed before the clear, so it is accepted only if clearing also
  // forgot the newest time.
  EXPECT_TRUE(set.GetGraph(0).AddSample(1, 2));
  EXPECT_EQ(set.GetGraphStat(0, CGraphSet::STAT_NEWEST_VALUE), 2.0);
  set.RemoveAllGraphs();
  EXPECT_EQ(set.GetGraphCount(), 0);
}

TEST(GraphSet, LookupsOutsideTheGraphsReachAnEmptyRecord)
{
  CGraphSet set;
  set.AddGraph("a", 6, "mA");
  set.AddGraph("b", 6, "mA");
  FeedGraph(&set.GetGraph(0), {{1, 2}});
  CGraphSet other;
  struct Miss {
    CGraphSet* set;
    int index;
  };
  // One index below the range, one just past the end, and index 0 of a set without graphs.
  for (const Miss& miss : {Miss{&set, -1}, Miss{&set, 2}, Miss{&other, 0}}) {
    // The reference is writable, so a caller may change the record; the next look-up has to hand
    // it out with its defaults again.
    CGraph& empty = miss.set->GetGraph(miss.index);
    EXPECT_FALSE(empty.inUse) << miss.index;
    empty.color = Qt::green;
    empty.visible = false;
    empty.name = "x";
    EXPECT_FALSE(empty.AddSample(100, 5));
    EXPECT_EQ(empty.GetCount(), 0);
    // Nothing written lasts, and no real graph sees it.
    const CGraph& again = std::as_const(*miss.set).GetGraph(miss.index);
    EXPECT_FALSE(again.inUse);
    EXPECT_EQ(again.color, QColor(Qt::transparent));
    EXPECT_TRUE(again.visible);
    EXPECT_TRUE(again.name.isEmpty());
  }
  for (int g = 0; g < 2; ++g) {
    EXPECT_TRUE(set.GetGraph(g).inUse);
    EXPECT_EQ(set.GetGraph(g).color, QColor(Qt::transparent));
    EXPECT_TRUE(set.GetGraph(g).visible);
  }
  EXPECT_EQ(set.GetGraph(0).GetCount(), 1);
  EXPECT_EQ(set.GetGraph(1).GetCount(), 0);
}

struct StatCase {
  const char* name;
  Feed feed;  // into graph 0; graph 1 stays empty
  // May lie outside the two graphs: -1 and 2 are used for the misses.
  int index;
  // A plain int, not the enum, so that rows can pass numbers such as 9 and -1 that name no
  // statistic.
  int stat;
  double expected;
};

class GraphSetStats : public testing::TestWithParam<StatCase> {};

TEST_P(GraphSetStats, ByNumber)
{
  const StatCase& c = GetParam();
  CGraphSet set;
  set.AddGraph("fed", 6, "");
  set.AddGraph("empty", 6, "");
  FeedGraph(&set.GetGraph(0), c.feed);
  EXPECT_DOUBLE_EQ(set.GetGraphStat(c.index, c.stat), c.expected);
}

// (10,4), (20,1), (30,1), (40,6) stores (10,4), (20,1), (40,6): the run of
// 1 keeps its first sample. The average weighs each value by the time it
// held: at 20, 30 and 40.
const Feed kSteps = {{10, 4}, {20, 1}, {30, 1}, {40, 6}};
// Each step moves the average toward the previous stored value by elapsed time over current time:
// 0 + 4 * 10 / 20 = 2.
constexpr double kAt20 = 0 + (4.0 - 0) * 10 / 20;
// 2 + (1 - 2) * 10 / 30 = 1.667. The sample at 30 counts here although it is not stored in the
// end.
constexpr double kAt30 = kAt20 + (1 - kAt20) * 10 / 30;
// The elapsed time is 20, not 10, because it runs from the stored start of the run at 20: 1.667 +
// (1 - 1.667) * 20 / 40 = 1.333.
constexpr double kAt40 = kAt30 + (1 - kAt30) * 20 / 40;

// The changes in kSteps are 4 to 1 and 1 to 6, hence a count of 2, a minimum of -3 and a maximum
// of 5. Graph indexes outside the set answer as an empty graph does, so the minimum change there
// is kMax and not 0.
INSTANTIATE_TEST_SUITE_P(
  Cases, GraphSetStats,
  testing::Values(StatCase{"count", kSteps, 0, CGraphSet::STAT_COUNT, 3},
                  StatCase{"newest_time", kSteps, 0, CGraphSet::STAT_NEWEST_TIME, 40},
                  StatCase{"newest_value", kSteps, 0, CGraphSet::STAT_NEWEST_VALUE, 6},
                  StatCase{"min_value", kSteps, 0, CGraphSet::STAT_MIN_VALUE, 1},
                  StatCase{"max_value", kSteps, 0, CGraphSet::STAT_MAX_VALUE, 6},
                  StatCase{"average", kSteps, 0, CGraphSet::STAT_AVERAGE, kAt40},
                  StatCase{"change_count", kSteps, 0, CGraphSet::STAT_CHANGE_COUNT, 2},
                  StatCase{"min_change", kSteps, 0, CGraphSet::STAT_MIN_CHANGE, -3},
                  StatCase{"max_change", kSteps, 0, CGraphSet::STAT_MAX_CHANGE, 5},
                  StatCase{"negative_values", {{1, -2}, {2, -8}, {3, -5}}, 0, CGraphSet::STAT_MIN_VALUE, -8},
                  StatCase{"one_sample_changes", {{7, 3}}, 0, CGraphSet::STAT_MIN_CHANGE, kMax},
                  StatCase{"stat_past_the_last", kSteps, 0, 9, 0.0},
                  StatCase{"negative_stat", kSteps, 0, -1, 0.0},
                  StatCase{"empty_newest_time", kSteps, 1, CGraphSet::STAT_NEWEST_TIME, 0.0},
                  StatCase{"empty_newest_value", kSteps, 1, CGraphSet::STAT_NEWEST_VALUE, 0.0},
                  StatCase{"empty_count", kSteps, 1, CGraphSet::STAT_COUNT, 0.0},
                  StatCase{"empty_max_change", kSteps, 1, CGraphSet::STAT_MAX_CHANGE, -kMax},
                  StatCase{"past_the_graphs", kSteps, 2, CGraphSet::STAT_MIN_CHANGE, kMax},
                  StatCase{"before_the_graphs", kSteps, -1, CGraphSet::STAT_COUNT, 0.0}),
  [](const testing::TestParamInfo<StatCase>& info) { return std::string(info.param.name); });

struct UnitCase {
  std::vector<QString> units;
  int removed;  // graph removed afterwards, -1 none
  QString expected;
};

TEST(GraphSet, CommonUnit)
{
  // One differing unit, an empty one included, leaves no common unit. Removing the uA graph brings
  // mA back, so the answer must follow the graphs that remain.
  const std::vector<UnitCase> cases = {
    {{"mA", "mA"}, -1, "mA"}, {{"mA", "uA"}, -1, ""}, {{"mA", "uA"}, 1, "mA"},
    {{"mA", "mA", ""}, -1, ""}, {{"V"}, 0, ""},       {{}, -1, ""},
  };
  for (const UnitCase& c : cases) {
    CGraphSet set;
    for (const QString& unit : c.units)
      set.AddGraph("g", 6, unit);
    // Called for -1 too, which removes nothing, so rows without a removal need no branch.
    set.RemoveGraph(c.removed);
    EXPECT_EQ(set.GetCommonUnit(), c.expected) << c.units.size() << " units, removed " << c.removed;
  }
}

// Samples go straight into the graphs; the plot hears of them once a pass.
TEST(GraphSet, AWritersPassEndsWithOneNotice)
{
  CGraphSet set;
  set.AddGraph("a", 6, "");
  int notices = 0;
  // A lambda connected without a receiver object runs directly inside the emit, so the count can
  // be read right after the call without an event loop.
  QObject::connect(&set, &CGraphSet::SamplesAdded, [&notices] { ++notices; });
  for (U64 t = 1; t <= 100; ++t)
    set.GetGraph(0).AddSample(t, double(t % 7));
  EXPECT_EQ(notices, 0);
  set.NotifySamplesAdded();
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(set.GetGraphStat(0, CGraphSet::STAT_NEWEST_TIME), 100.0);
}

}  // namespace tarsus::test::graphset
