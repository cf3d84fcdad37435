// The plain pieces that let a large table sort and refilter in one step:
// ranks against the comparison they stand for, the order a sorting proxy
// reaches by inserting rows (checked against the proxy itself), and the
// record of recent filter passes.
#include "ui/framework/model/FilterPassHistory.h"
#include "ui/framework/model/InsertionOrder.h"
#include "ui/framework/model/SortKeys.h"
#include "ui/framework/model/SortRanks.h"

#include <gtest/gtest.h>

#include <QSortFilterProxyModel>
#include <QStringList>
#include <QStringListModel>

#include <set>

namespace {

// Texts short and long, equal but for case, with a common prefix of more
// than sixteen bytes, not ASCII, and kept last.
struct RankCase {
  const char* name;
  bool ascending;
};

class SortRanksTest : public testing::TestWithParam<RankCase> {};

TEST_P(SortRanksTest, RanksOrderAsTheKeysCompare)
{
  const QStringList texts = {QStringLiteral("symbol_12"), QStringLiteral("Symbol_12"), QStringLiteral("symbol_1"),
                             QStringLiteral("a_long_common_prefix_x"), QStringLiteral("A_LONG_COMMON_PREFIX_"),
                             QStringLiteral("a_long_common_prefix_y"), QStringLiteral(""), QStringLiteral("zeta"),
                             QString::fromUtf8("\xc3\xa9t\xc3\xa9"), QString::fromUtf8("\xc3\x89T\xc3\x89"),
                             QStringLiteral("b"), QStringLiteral("ab\tc"), QStringLiteral("last")};
  const bool ascending = GetParam().ascending;
  CSortKeys keys;
  keys.Begin(0, texts.size());
  for (int row = 0; row < texts.size(); ++row)
    keys.StoreText(row, texts[row] == QLatin1String("last") || row == 10, texts[row]);
  CSortRanks ranks;
  ASSERT_TRUE(ranks.Build(keys, texts.size(), ascending, [](int, int) { return false; }));
  for (int a = 0; a < texts.size(); ++a) {
    for (int b = 0; b < texts.size(); ++b) {
      EXPECT_EQ(ranks.Get(a) < ranks.Get(b), keys.Compare(a, b, ascending) == SortKeyOrder::Less)
          << texts[a].toStdString() << " < " << texts[b].toStdString();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, SortRanksTest, testing::Values(RankCase{"Ascending", true}, RankCase{"Descending", false}),
                         [](const testing::TestParamInfo<RankCase>& info) { return std::string(info.param.name); });

// Equal numbers go to the full comparison; what it cannot tell apart
// shares a rank.
TEST(SortRanksTest, EqualNumbersRankByTheFullComparison)
{
  const std::vector<int> values = {5, 3, 5, 1, 5, 3};
  const std::vector<int> names = {2, 9, 1, 4, 2, 9};
  CSortKeys keys;
  keys.Begin(1, static_cast<int>(values.size()));
  for (size_t row = 0; row < values.size(); ++row)
    keys.StoreInt(static_cast<int>(row), false, values[row]);
  CSortRanks ranks;
  ASSERT_TRUE(ranks.Build(keys, static_cast<int>(values.size()), true,
                          [&names](int a, int b) { return names[static_cast<size_t>(a)] < names[static_cast<size_t>(b)]; }));
  const std::vector<U32> expected = {3, 1, 2, 0, 3, 1};
  for (size_t row = 0; row < values.size(); ++row)
    EXPECT_EQ(ranks.Get(static_cast<int>(row)), expected[row]) << row;
}

TEST(SortRanksTest, MixedKindsAndRowsWithoutKeyAreNotRanked)
{
  CSortKeys keys;
  keys.Begin(0, 3);
  keys.StoreInt(0, false, 1);
  keys.StoreDouble(1, false, 2.0);
  keys.StoreInt(2, false, 3);
  CSortRanks ranks;
  EXPECT_FALSE(ranks.Build(keys, 3, true, [](int, int) { return false; }));
  EXPECT_TRUE(ranks.IsEmpty());
  keys.Begin(0, 2);
  keys.StoreText(0, false, QStringLiteral("a"));
  EXPECT_FALSE(ranks.Build(keys, 2, true, [](int, int) { return false; }));
}

// A proxy that sorts by a text's first letter, so that many rows tie, and
// shows the rows of a set.
class LetterProxy : public QSortFilterProxyModel {
public:
  std::set<int> shown;
  void Refilter() { invalidateFilter(); }

protected:
  bool filterAcceptsRow(int row, const QModelIndex&) const override { return shown.count(row) != 0; }
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override
  {
    return left.data().toString().at(0) < right.data().toString().at(0);
  }
};

struct InsertionCase {
  const char* name;
  const char* texts;  // blank-separated
  std::set<int> before;
  std::set<int> after;
};

class MergeAsInsertedTest : public testing::TestWithParam<InsertionCase> {};

// The order matches the proxy's own after its filter lets the rows in, in
// both sort orders.
TEST_P(MergeAsInsertedTest, MatchesTheProxy)
{
  const InsertionCase& c = GetParam();
  QStringListModel model(QString::fromLatin1(c.texts).split(QLatin1Char(' ')));
  for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
    LetterProxy proxy;
    proxy.shown = c.before;
    proxy.setSourceModel(&model);
    proxy.sort(0, order);
    std::vector<int> shown;
    for (int r = 0; r < proxy.rowCount(); ++r)
      shown.push_back(proxy.mapToSource(proxy.index(r, 0)).row());
    std::vector<int> added;
    for (int row : c.after) {
      if (!c.before.count(row))
        added.push_back(row);
    }
    // Qt's own insertion: a filter change that lets rows in.
    proxy.shown = c.after;
    proxy.Refilter();
    std::vector<int> inserted;
    for (int r = 0; r < proxy.rowCount(); ++r)
      inserted.push_back(proxy.mapToSource(proxy.index(r, 0)).row());
    const auto less = [&model, order](int a, int b) {
      const QChar x = model.index(a, 0).data().toString().at(0);
      const QChar y = model.index(b, 0).data().toString().at(0);
      return order == Qt::AscendingOrder ? x < y : y < x;
    };
    EXPECT_EQ(MergeAsInserted(shown, added, less), inserted) << c.name << " order " << order;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MergeAsInsertedTest,
    testing::Values(InsertionCase{"IntoEmpty", "b1 a1 c1", {}, {0, 1, 2}},
                    InsertionCase{"TiesAfterAndBefore", "a1 b1 a2 b2 c1 b3 a3 c2", {1, 4}, {0, 1, 2, 3, 4, 5, 6, 7}},
                    InsertionCase{"EveryRowTies", "a1 a2 a3 a4 a5", {3}, {0, 1, 2, 3, 4}},
                    InsertionCase{"AtTheEnds", "m1 a1 z1 m2 a2 z2", {0, 3}, {0, 1, 2, 3, 4, 5}},
                    InsertionCase{"SomeOfThem", "d1 b1 d2 a1 c1 b2 d3", {0, 5}, {0, 2, 3, 5}}),
    [](const testing::TestParamInfo<InsertionCase>& info) { return std::string(info.param.name); });

TEST(FilterPassHistoryTest, KeepsTheLatestPassesByKey)
{
  CFilterPassHistory history;
  const std::vector<bool> a = {true, false};
  const std::vector<bool> b = {false, false};
  history.Add(QStringLiteral("a"), a);
  history.Add(QStringLiteral("b"), b);
  ASSERT_NE(history.Find(QStringLiteral("a"), 2), nullptr);
  EXPECT_EQ(*history.Find(QStringLiteral("a"), 2), a);
  // Another row count is another table.
  EXPECT_EQ(history.Find(QStringLiteral("a"), 3), nullptr);
  // The same key replaces its pass.
  history.Add(QStringLiteral("a"), b);
  EXPECT_EQ(*history.Find(QStringLiteral("a"), 2), b);
  EXPECT_EQ(history.GetCount(), 2u);
  for (size_t i = 0; i < CFilterPassHistory::kPasses; ++i)
    history.Add(QString::number(i), a);
  EXPECT_EQ(history.GetCount(), CFilterPassHistory::kPasses);
  EXPECT_EQ(history.Find(QStringLiteral("a"), 2), nullptr);
  EXPECT_NE(history.Find(QStringLiteral("0"), 2), nullptr);
  history.Clear();
  EXPECT_EQ(history.Find(QStringLiteral("0"), 2), nullptr);
}

}  // namespace
