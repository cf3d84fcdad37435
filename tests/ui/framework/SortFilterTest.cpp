// The sort and filter proxy over the test models: the program's sort rules
// (kept-last and kept-first rows, numeric and text columns, the call stack's
// order, sorting switched off), the per-column filters and the reads that
// painting asks for. Rows are compared as the column-0 texts in view order.
#include "core/PrefValues.h"
#include "core/ui/Colors.h"
#include "tests/support/TestPrefs.h"
#include "tests/ui/framework/TestTableModels.h"
#include "ui/framework/ItemDelegate.h"
#include "ui/framework/SortFilter.h"

#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QTreeView>

namespace {

const int kText = COLUMN_FLAG_TEXT;
const int kDec = COLUMN_FLAG_NUMERIC | COLUMN_FLAG_DEC;
const int kHex = COLUMN_FLAG_NUMERIC | COLUMN_FLAG_HEX;
const int kFloat = COLUMN_FLAG_NUMERIC | COLUMN_FLAG_FLOAT;

TestRow Row(const QStringList& cells, QVariant value = QVariant(), bool last = false,
            bool first = false, QVariant sortValue = QVariant())
{
  TestRow r;
  r.cells = cells;
  r.value = value;
  r.sortLast = last;
  r.sortFirst = first;
  r.sortValue = sortValue;
  return r;
}

// A view over a proxy over a flat model of four columns: name (text),
// count (decimal), address (hexadecimal), ratio (floating point).
class SortFilterTest : public testing::Test {
protected:
  SortFilterTest()
  {
    m_Model.SetColumnFlags({kText, kDec, kHex, kFloat});
    m_Model.SetColumnDisplayFormats({0, 10, 16, 0});
    m_Proxy.setSourceModel(&m_Model);
    m_View.setModel(&m_Proxy);
    m_View.setSortingEnabled(true);
  }
  void Add(const TestRow& row) { m_Model.AddRow(row); }
  void AddRows(const QList<QStringList>& rows) { m_Model.AddRows(rows); }
  void Sort(int column, Qt::SortOrder order) { m_Proxy.sort(column, order); }
  // The column-0 texts of the shown rows, joined by blanks.
  QString Shown() const
  {
    QStringList names;
    for (int r = 0; r < m_Proxy.rowCount(QModelIndex()); ++r)
      names << m_Proxy.index(r, 0, QModelIndex()).data().toString();
    return names.join(QLatin1Char(' '));
  }

  TestPrefs m_Prefs;
  CFlatTestModel m_Model{4};
  QTreeView m_View;
  CSortFilter m_Proxy{&m_View, &m_Model};
};

TEST_F(SortFilterTest, ColumnsSortByTheirKind)
{
  AddRows({{"b", "10", "0x20", "2.5"}, {"a", "9", "0x3", "-1"}, {"C", "100", "0x100", "1e3"}});
  const struct {
    int column;
    Qt::SortOrder order;
    const char* shown;
  } cases[] = {{0, Qt::AscendingOrder, "a b C"}, {0, Qt::DescendingOrder, "C b a"},
               {1, Qt::AscendingOrder, "a b C"}, {1, Qt::DescendingOrder, "C b a"},
               {2, Qt::AscendingOrder, "a b C"}, {3, Qt::AscendingOrder, "a b C"},
               {3, Qt::DescendingOrder, "C b a"}};
  for (const auto& c : cases) {
    Sort(c.column, c.order);
    EXPECT_EQ(Shown(), QString::fromUtf8(c.shown)) << c.column << " " << c.order;
  }
}

TEST_F(SortFilterTest, KeptLastInBothOrdersAndNeverFiltered)
{
  Add(Row({"b", "2", "0x2", "2"}));
  Add(Row({"<entry>", "", "", ""}, QVariant(), true));
  Add(Row({"a", "1", "0x1", "1"}));
  Add(Row({"c", "3", "0x3", "3"}));
  for (int column : {0, 1, 2, 3}) {
    Sort(column, Qt::AscendingOrder);
    EXPECT_EQ(Shown(), QStringLiteral("a b c <entry>")) << column;
    Sort(column, Qt::DescendingOrder);
    EXPECT_EQ(Shown(), QStringLiteral("c b a <entry>")) << column;
  }
  Sort(0, Qt::AscendingOrder);
  // A filter on every column at once: the entry row stays.
  m_Proxy.SetFilterText(0, QStringLiteral("zzz"));
  m_Proxy.SetFilterText(1, QStringLiteral("99"));
  m_Proxy.SetFilterText(2, QStringLiteral("abc"));  // no range: a text filter
  m_Proxy.SetFilterText(3, QStringLiteral(">100"));
  EXPECT_EQ(Shown(), QStringLiteral("<entry>"));
}

TEST_F(SortFilterTest, KeptFirstInBothOrders)
{
  m_Model.setObjectName(QStringLiteral("SrcFilesDataModel"));
  AddRows({{"b"}, {"a"}});
  Add(Row({"z"}, QVariant(), false, true));
  Add(Row({"y"}, QVariant(), false, true));
  Sort(0, Qt::AscendingOrder);
  EXPECT_EQ(Shown(), QStringLiteral("y z a b"));
  Sort(0, Qt::DescendingOrder);
  EXPECT_EQ(Shown(), QStringLiteral("z y b a"));
}

TEST_F(SortFilterTest, KeptFirstInTheProfileAndSymbolOrders)
{
  for (const char* name : {"CodeProfileDataModel", "SymbolsDataModel"}) {
    m_Model.Clear();
    m_Model.setObjectName(QString::fromUtf8(name));
    Add(Row({"b", "1"}, 1));
    Add(Row({"z", "5"}, 5, false, true));
    Add(Row({"a", "9"}, 9));
    Add(Row({"y", "7"}, 7, false, true));
    Sort(1, Qt::AscendingOrder);
    // Kept-first rows among themselves by value, the others by their texts.
    EXPECT_EQ(Shown(), QStringLiteral("z y b a")) << name;
    Sort(1, Qt::DescendingOrder);
    EXPECT_EQ(Shown(), QStringLiteral("y z a b")) << name;
  }
}

// The symbols model's answers on a tree: every row kept first (role 37) and
// the value column's numbers as values.
class SymbolsTreeTestModel : public CTreeTestModel {
public:
  SymbolsTreeTestModel() : CTreeTestModel(3)
  {
    setObjectName(QStringLiteral("SymbolsDataModel"));
    SetColumnFlags({kText, kDec, kText});
  }
  QVariant data(const QModelIndex& index, int role) const override
  {
    if (index.isValid() && role == ITEM_ROLE_SORT_FIRST)
      return true;
    if (index.isValid() && role == ITEM_ROLE_VALUE && index.column() == 1)
      return index.data(Qt::DisplayRole).toLongLong();
    return CTreeTestModel::data(index, role);
  }
};

TEST_F(SortFilterTest, SymbolMembersKeepTheirPlaceInTextColumns)
{
  // Roots and the members of "b", written "name value type".
  SymbolsTreeTestModel tree;
  const QList<QStringList> roots = {{"b", "10", "int"}, {"a", "30", "char"}, {"C", "20", "long"}};
  for (const QStringList& root : roots)
    tree.AddItem(QModelIndex(), root);
  const QModelIndex b = tree.index(0, 0, QModelIndex());
  const QList<QStringList> members = {{"z", "3", "u8"}, {"x", "1", "u32"}, {"y", "1", "s8"}, {"w", "0", "u8"}};
  for (const QStringList& member : members)
    tree.AddItem(b, member);
  QTreeView view;
  CSortFilter proxy(&view, &tree);
  proxy.setSourceModel(&tree);
  view.setModel(&proxy);
  view.setSortingEnabled(true);
  const auto texts = [&proxy](const QModelIndex& parent) {
    QStringList names;
    for (int r = 0; r < proxy.rowCount(parent); ++r)
      names << proxy.index(r, 0, parent).data().toString();
    return names.join(QLatin1Char(' '));
  };
  const struct {
    int column;
    Qt::SortOrder order;
    const char* roots;
    const char* members;
  } cases[] = {
    {0, Qt::AscendingOrder, "a b C", "z x y w"},
    {0, Qt::DescendingOrder, "C b a", "z x y w"},
    {2, Qt::AscendingOrder, "a b C", "z x y w"},
    {2, Qt::DescendingOrder, "C b a", "z x y w"},
    // By value; members of equal value in their structure's order.
    {1, Qt::AscendingOrder, "b C a", "w x y z"},
    {1, Qt::DescendingOrder, "a C b", "z x y w"},
  };
  for (const auto& c : cases) {
    proxy.sort(c.column, c.order);
    EXPECT_EQ(texts(QModelIndex()), QString::fromUtf8(c.roots)) << c.column << " " << c.order;
    const QModelIndex shownB = proxy.mapFromSource(b);
    EXPECT_EQ(texts(shownB), QString::fromUtf8(c.members)) << c.column << " " << c.order;
  }
}

TEST_F(SortFilterTest, CallStackKeepsModelOrderByLayout)
{
  m_Model.setObjectName(QStringLiteral("CallStackDataModel"));
  AddRows({{"main", "3"}, {"f", "1"}, {"g", "2"}});
  const struct {
    int layout;
    Qt::SortOrder order;
    const char* shown;
  } cases[] = {{0, Qt::AscendingOrder, "main f g"}, {0, Qt::DescendingOrder, "g f main"},
               {1, Qt::AscendingOrder, "g f main"}, {1, Qt::DescendingOrder, "main f g"}};
  for (const auto& c : cases) {
    m_Prefs.Set(PREF_CALLSTACK_LAYOUT, c.layout);
    for (int column : {0, 1}) {
      Sort(column, c.order);
      EXPECT_EQ(Shown(), QString::fromUtf8(c.shown)) << c.layout << " " << c.order << " " << column;
    }
  }
}

TEST_F(SortFilterTest, SortingOffKeepsSourceOrder)
{
  AddRows({{"b", "2"}, {"c", "3"}, {"a", "1"}});
  m_View.setSortingEnabled(false);
  for (int column : {0, 1}) {
    for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
      Sort(column, order);
      EXPECT_EQ(Shown(), QStringLiteral("b c a")) << column << " " << order;
    }
  }
}

TEST_F(SortFilterTest, DoublesCloserThanTheLimitGoToTheSecondKey)
{
  // The values differ by less than 1e-15: the second key decides, and
  // without one the column-0 texts.
  Add(Row({"b", "x"}, 1.0, false, false, 2.0));
  Add(Row({"a", "x"}, 1.0 + 4e-16, false, false, 3.0));
  Add(Row({"d", "x"}, 1.0 + 2e-16));
  Add(Row({"c", "x"}, 1.0 + 1e-16));
  Add(Row({"e", "x"}, 0.5));
  Add(Row({"f", "x"}, 1.0 + 1e-14));
  Sort(1, Qt::AscendingOrder);
  const QStringList shown = Shown().split(QLatin1Char(' '));
  EXPECT_EQ(shown.front(), QStringLiteral("e"));
  EXPECT_EQ(shown.back(), QStringLiteral("f"));
  EXPECT_LT(shown.indexOf("b"), shown.indexOf("a"));  // role 34: 2 before 3
  EXPECT_LT(shown.indexOf("c"), shown.indexOf("d"));  // by text
}

TEST_F(SortFilterTest, NumericTextsWithoutValues)
{
  AddRows({{"ten", "10"}, {"two", "2"}, {"hex", "0x20"}, {"half", "0.5"}, {"none", ""}});
  Sort(1, Qt::AscendingOrder);
  EXPECT_EQ(Shown(), QStringLiteral("none half two ten hex"));
}

TEST_F(SortFilterTest, ChildRowsAreNeverFiltered)
{
  CTreeTestModel tree(2);
  tree.SetColumnFlags({kText, kDec});
  const QModelIndex keep = tree.AddItem(QModelIndex(), {"keep", "1"});
  tree.AddItem(keep, {"child", "99"});
  tree.AddItem(keep, {"other", "98"});
  tree.AddItem(QModelIndex(), {"drop", "2"});
  QTreeView view;
  CSortFilter proxy(&view, &tree);
  proxy.setSourceModel(&tree);
  view.setModel(&proxy);
  proxy.SetFilterText(0, QStringLiteral("kee"));
  proxy.SetFilterText(1, QStringLiteral("1"));
  ASSERT_EQ(proxy.rowCount(QModelIndex()), 1);
  const QModelIndex shown = proxy.index(0, 0, QModelIndex());
  EXPECT_EQ(shown.data().toString(), QStringLiteral("keep"));
  EXPECT_EQ(proxy.rowCount(shown), 2);
}

struct FilterRowsCase {
  int column;
  const char* text;
  const char* shown;
};

class SortFilterRowsTest : public SortFilterTest, public testing::WithParamInterface<FilterRowsCase> {};

TEST_P(SortFilterRowsTest, KeepsTheRows)
{
  // Rows named by their count; the address is 16 times it, the ratio a tenth.
  for (int v : {1, 4, 5, 6, 10, 15, 20, 21}) {
    Add(Row({QStringLiteral("r%1").arg(v), QString::number(v),
             QStringLiteral("0x") + QString::number(v * 16, 16), QString::number(v / 10.0)}));
  }
  Add(Row({"entry", "", "", ""}, QVariant(), true));
  Sort(1, Qt::AscendingOrder);
  const FilterRowsCase& c = GetParam();
  m_Proxy.SetFilterText(c.column, QString::fromUtf8(c.text));
  EXPECT_EQ(Shown(), QString::fromUtf8(c.shown));
}

const FilterRowsCase kFilterRows[] = {
    {1, "10-20", "r10 r15 r20 entry"},
    {1, ">5", "r6 r10 r15 r20 r21 entry"},
    {1, "<5", "r1 r4 entry"},
    {1, "5", "r5 entry"},
    {1, "<=5", "r1 r4 r5 entry"},
    {1, ">=20", "r20 r21 entry"},
    {1, "-5", "entry"},  // a text against a numeric column keeps no row
    {1, "abc", "entry"},
    {1, "", "r1 r4 r5 r6 r10 r15 r20 r21 entry"},
    {1, "*", "r1 r4 r5 r6 r10 r15 r20 r21 entry"},
    {2, "a0-140", "r10 r15 r20 entry"},  // hexadecimal bounds
    {2, ">a0", "r15 r20 r21 entry"},
    {3, ">1.5", "r20 r21 entry"},
    {3, "0.5", "r5 entry"},
    {3, "<0.5", "r1 r4 entry"},
    {0, "r1*", "r1 r10 r15 entry"},
    {0, "*5", "r5 r15 entry"},
    {0, "*2*", "r20 r21 entry"},
    {0, "R2", "r20 r21 entry"},
};
INSTANTIATE_TEST_SUITE_P(Texts, SortFilterRowsTest, testing::ValuesIn(kFilterRows));

TEST_F(SortFilterTest, FilterTextsAndRecords)
{
  AddRows({{"a", "1", "0x1", "1"}});
  EXPECT_EQ(m_Proxy.GetFilterText(1), QStringLiteral("*"));
  const ColumnFilter none = m_Proxy.GetFilter(1);
  EXPECT_FALSE(none.Active);
  EXPECT_EQ(none.Type, COLUMN_FILTER_RANGE);
  EXPECT_EQ(none.Text, QStringLiteral("*"));
  EXPECT_EQ(none.ColumnFlags, U32(kDec));
  EXPECT_EQ(m_Proxy.GetFilter(0).Type, COLUMN_FILTER_TEXT);
  double min = 0;
  double max = 0;
  EXPECT_FALSE(m_Proxy.GetFilterRange(1, &min, &max));

  m_Proxy.SetFilterText(1, QStringLiteral("3-4"));
  EXPECT_EQ(m_Proxy.GetFilterText(1), QStringLiteral("3-4"));
  ASSERT_TRUE(m_Proxy.GetFilterRange(1, &min, &max));
  EXPECT_EQ(min, 3.0);
  EXPECT_EQ(max, 4.0);
  m_Proxy.SetFilterText(0, QStringLiteral("a"));
  EXPECT_FALSE(m_Proxy.GetFilterRange(0, &min, &max));
  // An empty text removes the filter.
  m_Proxy.SetFilterText(1, QString());
  EXPECT_EQ(m_Proxy.GetFilters().size(), 1);
  EXPECT_EQ(m_Proxy.GetFilterText(1), QStringLiteral("*"));
}

TEST_F(SortFilterTest, WithoutViewEveryRowIsRejected)
{
  CSortFilter proxy(nullptr, &m_Model);
  proxy.setSourceModel(&m_Model);
  AddRows({{"a"}, {"b"}});
  EXPECT_EQ(proxy.rowCount(QModelIndex()), 0);
}

TEST_F(SortFilterTest, PaintingAsksForReads)
{
  AddRows({{"a"}, {"b"}, {"c"}});
  Sort(0, Qt::DescendingOrder);
  m_Model.m_UpdatedRows.clear();
  m_Proxy.index(0, 0, QModelIndex()).data(Qt::DisplayRole);
  EXPECT_TRUE(m_Model.m_UpdatedRows.isEmpty());
  m_Proxy.index(0, 1, QModelIndex()).data(Qt::BackgroundRole);
  // Without an owner nothing needs a read; the owner's tests show the read.
  EXPECT_TRUE(m_Model.m_UpdatedRows.isEmpty());
}

// The names and groups of the shown rows, which tell rows that sort equal
// apart.
QString ShownRows(const CSortFilter& proxy)
{
  QStringList rows;
  for (int r = 0; r < proxy.rowCount(QModelIndex()); ++r)
    rows << proxy.index(r, 0, QModelIndex()).data().toString() + QLatin1Char('/') +
                proxy.index(r, 1, QModelIndex()).data().toString();
  return rows.join(QLatin1Char(' '));
}

// Filter texts typed and taken back, with the passes recalled, narrowed and
// refilled in one step, show what a proxy that recalls no pass shows after
// the same steps: the rows, their order among rows that sort equal (names
// equal but for case; groups, a text column, that the name filter splits),
// and the highlights of the matches.
TEST_F(SortFilterTest, RecalledPassesShowWhatFreshPassesShow)
{
  const QList<QStringList> rows = {
      {"ab1", "g", "0x1", "0"}, {"AB2", "G", "0x2", "0"},  {"xab", "h", "0x3", "0"},  {"b", "g", "0x4", "0"},
      {"Ab3", "H", "0x5", "0"}, {"abc", "g", "0x6", "0"},  {"zz", "h", "0x7", "0"},   {"cab", "G", "0x8", "0"},
      {"aB4", "g", "0x9", "0"}, {"bab", "h", "0xa", "0"},  {"ABC", "G", "0xb", "0"},  {"ba", "g", "0xc", "0"}};
  m_Model.SetColumnFlags({kText, kText, kHex, kFloat});
  AddRows(rows);
  m_View.setItemDelegate(new CItemDelegate(&m_View));
  CItemDelegate* delegate = qobject_cast<CItemDelegate*>(m_View.itemDelegate());
  CFlatTestModel plainModel{4};
  plainModel.SetColumnFlags({kText, kText, kHex, kFloat});
  plainModel.SetColumnDisplayFormats({0, 0, 16, 0});
  plainModel.AddRows(rows);
  QTreeView plainView;
  CSortFilter plain{&plainView, &plainModel};
  plain.setSourceModel(&plainModel);
  plainView.setModel(&plain);
  plainView.setSortingEnabled(true);
  const struct {
    int column;
    Qt::SortOrder order;
  } sorts[] = {{0, Qt::AscendingOrder}, {0, Qt::DescendingOrder}, {1, Qt::AscendingOrder}, {1, Qt::DescendingOrder}};
  const char* const texts[] = {"a", "ab", "abc", "ab", "a", "ab", "b", "", "b*", "*b", "b*", "ab*", "*", "ab", "b", "ab"};
  for (const auto& sort : sorts) {
    Sort(sort.column, sort.order);
    plain.sort(sort.column, sort.order);
    for (const char* text : texts) {
      m_Proxy.SetFilterText(0, QString::fromLatin1(text));
      // A change the plain proxy's order does not see makes it forget its
      // passes.
      plainModel.SetCellText(0, 3, QStringLiteral("0"));
      plain.SetFilterText(0, QString::fromLatin1(text));
      const QString where = QStringLiteral("column %1 order %2 text %3").arg(sort.column).arg(sort.order).arg(text);
      ASSERT_EQ(ShownRows(m_Proxy), ShownRows(plain)) << where.toStdString();
      const QString pattern = m_Proxy.GetFilterText(0);
      for (int r = 0; r < m_Proxy.rowCount(QModelIndex()); ++r) {
        const QModelIndex cell = m_Proxy.mapToSource(m_Proxy.index(r, 0, QModelIndex()));
        QList<MatchHighlight> expected;
        int position = 0;
        int length = 0;
        if (pattern != QLatin1String("*") &&
            ColumnFilter::MatchText(cell.data().toString(), pattern, &position, &length))
          expected << MatchHighlight{position, length, GetPrefColor(COLOR_TABLE_FILTER_MATCH).rgb()};
        const QList<MatchHighlight> found = delegate->GetMatchHighlights()->Find(cell);
        ASSERT_EQ(found.size(), expected.size()) << where.toStdString() << " row " << r;
        for (int i = 0; i < found.size(); ++i) {
          EXPECT_EQ(found[i].Position, expected[i].Position) << where.toStdString();
          EXPECT_EQ(found[i].Length, expected[i].Length) << where.toStdString();
          EXPECT_EQ(found[i].Color, expected[i].Color) << where.toStdString();
        }
        EXPECT_TRUE(delegate->GetMatchHighlights()->Find(cell.sibling(cell.row(), 1)).isEmpty());
      }
    }
  }
}

// Taking a character back lets rows in around the current and selected
// rows, which stay current and selected.
TEST_F(SortFilterTest, RowsComingBackKeepTheCurrentAndSelectedRows)
{
  AddRows({{"ab1", "1"}, {"b", "2"}, {"ab2", "3"}, {"a", "4"}, {"ab3", "5"}, {"ba", "6"}});
  Sort(0, Qt::AscendingOrder);
  m_Proxy.SetFilterText(0, QStringLiteral("a"));
  m_Proxy.SetFilterText(0, QStringLiteral("ab"));
  const QModelIndex current = m_Proxy.mapFromSource(m_Model.index(2, 0, QModelIndex()));
  m_View.selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  for (const char* text : {"a", "ab", "a", "", "ab", ""}) {
    m_Proxy.SetFilterText(0, QString::fromLatin1(text));
    EXPECT_EQ(m_Proxy.mapToSource(m_View.selectionModel()->currentIndex()).row(), 2) << text;
    // The test model's rows are not selectable: the recorded range counts.
    const QItemSelection selection = m_View.selectionModel()->selection();
    ASSERT_EQ(selection.size(), 1) << text;
    EXPECT_EQ(selection.front().top(), selection.front().bottom()) << text;
    EXPECT_EQ(m_Proxy.mapToSource(selection.front().topLeft()).row(), 2) << text;
  }
}

}  // namespace
