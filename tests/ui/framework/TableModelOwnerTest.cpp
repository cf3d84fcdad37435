// The table model and its proxy inside a model-view window: the roles the
// window supplies, a one-cell change announced as its row in view columns,
// the entry row, the deferred refresh, and the match highlights the proxy
// leaves in the view's item delegate.
#include "core/ui/Colors.h"
#include "tests/ui/framework/TestTableModels.h"
#include "ui/framework/ItemDelegate.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/SortFilter.h"
#include "ui/framework/TreeView.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

// Counts the sort requests and still passes them on, so the real sorting happens. Setup may
// already have sorted, which is why the tests compare against a count taken earlier and not
// against zero.
class CSortCountingWindow : public CModelViewWindow {
public:
  CSortCountingWindow() : CModelViewWindow(nullptr, QStringLiteral("Owner"))
  {
    SetView(new CTreeView(this, true), false);
  }
  void SortItems(int col, int ascending) override
  {
    ++sorts;
    CModelViewWindow::SortItems(col, ascending);
  }
  int sorts = 0;
};

class TableModelOwnerTest : public testing::Test {
protected:
  // m_Window is a member and so exists before this body runs. That lets the model take it as
  // parent, and the window then deletes the model.
  TableModelOwnerTest()
  {
    m_Model = new CFlatTestModel(3, &m_Window);
    m_Model->SetColumnTitles({"Name", "Count", "Address"});
    m_Window.SetColumnFlags(0, COLUMN_FLAG_TEXT);
    m_Window.SetColumnFlags(1, COLUMN_FLAG_DEC);
    m_Window.SetColumnFlags(2, COLUMN_FLAG_HEX);
    m_Window.SetModel(m_Model, nullptr);
  }
  // Builds an index of the source model. Proxy positions can differ once the window sorts or
  // filters, so they need a mapping first.
  QModelIndex Cell(int row, int column) const { return m_Model->index(row, column, QModelIndex()); }

  CSortCountingWindow m_Window;
  CFlatTestModel* m_Model;  // the window's child
};

TEST_F(TableModelOwnerTest, TheWindowIsParentAndSuppliesRoles)
{
  EXPECT_EQ(m_Model->parent(), &m_Window);
  EXPECT_EQ(m_Model->GetOwner(), &m_Window);
  m_Model->AddRows({{"a", "1", "0x10"}});
  EXPECT_EQ(m_Model->headerData(1, Qt::Horizontal, ITEM_ROLE_COLUMN_FLAGS).toInt(),
            int(m_Window.GetColumnFlags(1)));
  EXPECT_EQ(m_Model->headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).toInt(),
            int(Qt::AlignRight | Qt::AlignVCenter));
  EXPECT_EQ(m_Model->data(Cell(0, 1), Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
  // Column 0 is a text column. The model answers with an invalid variant here, while the decimal
  // column answers with right alignment.
  EXPECT_FALSE(m_Model->headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).isValid());
  EXPECT_EQ(m_Model->headerData(2, Qt::Horizontal, ITEM_ROLE_DISPLAY_FORMAT).toInt(),
            int(m_Window.GetColumnDisplayFormat(2)));
  EXPECT_EQ(m_Model->data(Cell(0, 0), Qt::FontRole).value<QFont>(), m_Window.GetColumnFont(0));
  EXPECT_EQ(m_Model->data(Cell(0, 0), Qt::BackgroundRole).value<QColor>(),
            m_Window.GetItemBackgroundColor(Cell(0, 0)));
  EXPECT_EQ(m_Model->data(Cell(0, 0), Qt::ForegroundRole).value<QColor>(),
            m_Window.GetItemTextColor(Cell(0, 0)));
  EXPECT_TRUE(m_Model->data(Cell(0, 0), Qt::SizeHintRole).isValid());
  // The proxy reads its column kinds from the window.
  EXPECT_EQ(m_Window.GetProxy()->GetColumnFlags(2), U32(m_Window.GetColumnFlags(2)));
}

TEST_F(TableModelOwnerTest, OneCellAnnouncesItsRowInViewColumns)
{
  m_Model->AddRows({{"a", "1", "0x10"}, {"b", "2", "0x20"}});
  QSignalSpy changed(m_Model, &QAbstractItemModel::dataChanged);
  // The same read state is written twice on purpose. Read state 1 is announced even when it is
  // unchanged, so two signals are expected.
  m_Model->SetItemAttribute(Cell(1, 1), ITEM_ROLE_READ_STATE, 1, false, true);
  m_Model->SetItemAttribute(Cell(1, 1), ITEM_ROLE_READ_STATE, 1, false, true);
  ASSERT_EQ(changed.count(), 2);
  for (const QList<QVariant>& args : changed) {
    // The write went to column 1, but the announced range runs from column 0 to column 2, because
    // an attribute belongs to the whole row.
    EXPECT_EQ(args.at(0).value<QModelIndex>(), Cell(1, 0));
    EXPECT_EQ(args.at(1).value<QModelIndex>(), Cell(1, 2));
  }
  // A row the filter hides is not in the view: nothing to announce.
  m_Window.GetProxy()->SetFilterText(0, QStringLiteral("a"));
  // The filter keeps "a" and hides row 1 with "b". Dropping the two earlier signals makes the zero
  // below speak only for the hidden row.
  changed.clear();
  m_Model->SetItemAttribute(Cell(1, 1), ITEM_ROLE_READ_STATE, 1, false, true);
  EXPECT_EQ(changed.count(), 0);
}

TEST_F(TableModelOwnerTest, EntryRowIsEditableInEveryColumn)
{
  m_Model->AddRows({{"a", "1", "0x10"}, {"", "", ""}});
  // The blank last row, row 1, becomes the entry row. Row 0 must stay read-only in the same three
  // columns.
  m_Window.SetEntryRow(true);
  ASSERT_TRUE(m_Model->HasEntryRow());
  for (int column = 0; column < 3; ++column) {
    EXPECT_TRUE(m_Model->flags(Cell(1, column)) & Qt::ItemIsEditable) << column;
    EXPECT_FALSE(m_Model->flags(Cell(0, column)) & Qt::ItemIsEditable) << column;
  }
  // An editable column of an active window.
  m_Window.SetColumnProperty(1, true);
  EXPECT_TRUE(m_Model->flags(Cell(0, 1)) & Qt::ItemIsEditable);
  EXPECT_EQ(int(m_Model->flags(Cell(0, 1)) & ITEM_FLAGS_READ_ONLY), 0);
  // An editable column is not enough by itself: deactivating the window takes the edit flag away
  // and brings the full read-only set back.
  m_Window.SetActive(false);
  EXPECT_FALSE(m_Model->flags(Cell(0, 1)) & Qt::ItemIsEditable);
  EXPECT_EQ(int(m_Model->flags(Cell(0, 1)) & ITEM_FLAGS_READ_ONLY), ITEM_FLAGS_READ_ONLY);
  // Live-updated items with a refresh rate stay modifiable.
  m_Window.SetFlag(WF_LIVE_UPDATE, true);
  // The window is still inactive here. The rate is written through column 0 and takes effect in
  // column 1, since both cells share one item id.
  m_Model->setData(Cell(0, 0), 100, ITEM_ROLE_REFRESH_RATE);
  EXPECT_TRUE(m_Model->flags(Cell(0, 1)) & Qt::ItemIsEditable);
  // Row 1 has no refresh rate, so the live update flag does not keep it editable once it stops
  // being the entry row.
  m_Window.SetEntryRow(false);
  EXPECT_FALSE(m_Model->flags(Cell(1, 0)) & Qt::ItemIsEditable);
}

TEST_F(TableModelOwnerTest, RefreshSortsThroughTheOwner)
{
  m_Model->AddRows({{"a", "1", "0x10"}});
  m_Model->setData(Cell(0, 0), 16, ITEM_ROLE_DISPLAY_FORMAT);
  // Taken after the setup and the row insertion, so the difference below counts only the sort that
  // Refresh asks for.
  const int sorts = m_Window.sorts;
  QSignalSpy reset(m_Model, &QAbstractItemModel::modelReset);
  m_Model->Refresh();
  EXPECT_EQ(reset.count(), 1);
  EXPECT_EQ(m_Window.sorts, sorts + 1);
  // The reset does not lose the format, because it is stored under the item's id and not under its
  // index.
  EXPECT_EQ(m_Model->data(Cell(0, 0), ITEM_ROLE_DISPLAY_FORMAT), QVariant(16));
}

TEST_F(TableModelOwnerTest, PendingRefreshWaitsForTheWindowToShow)
{
  m_Model->AddRows({{"a", "1", "0x10"}});
  QSignalSpy reset(m_Model, &QAbstractItemModel::modelReset);
  const int sorts = m_Window.sorts;
  // Becoming visible with nothing pending must not reset the model.
  emit m_Window.VisibilityChanged(true);
  EXPECT_EQ(reset.count(), 0);
  m_Model->SetRefreshPending(true);
  // Hiding leaves the request pending. Only the following show carries it out, with one reset and
  // one sort, and clears the pending mark.
  emit m_Window.VisibilityChanged(false);
  EXPECT_EQ(reset.count(), 0);
  emit m_Window.VisibilityChanged(true);
  EXPECT_EQ(reset.count(), 1);
  EXPECT_FALSE(m_Model->IsRefreshPending());
  EXPECT_EQ(m_Window.sorts, sorts + 1);
}

TEST_F(TableModelOwnerTest, CurrentIndexComesFromTheView)
{
  m_Model->AddRows({{"b", "1", "0x10"}, {"a", "2", "0x20"}});
  EXPECT_FALSE(m_Model->GetCurrentIndex().isValid());
  // Ascending order puts "a", source row 1, at proxy row 0. Proxy cell (0, 1) therefore has to
  // come back as source cell (1, 1).
  m_Window.GetProxy()->sort(0, Qt::AscendingOrder);
  m_Window.GetView()->setCurrentIndex(m_Window.GetProxy()->index(0, 1, QModelIndex()));
  EXPECT_EQ(m_Model->GetCurrentIndex(), Cell(1, 1));
  // Only the row is compared: column 0 counts as current although the current cell is in column 1.
  EXPECT_TRUE(m_Model->IsCurrentRow(Cell(1, 0)));
  EXPECT_FALSE(m_Model->IsCurrentRow(Cell(0, 1)));
}

// Position is zero-based in the cell text, and length covers the matched letters without the
// wildcards.
struct HighlightCase {
  const char* text;
  const char* pattern;
  int position;
  int length;
};

TEST_F(TableModelOwnerTest, WildcardMatchesLandInTheHighlightMap)
{
  // Matching ignores case. "*abc*" in "xABCy" starts after the x, giving position 1 and length 3;
  // "bc" without wildcards is still found inside "abcd".
  const HighlightCase cases[] = {{"xABCy", "*abc*", 1, 3},
                                 {"ABCdef", "abc*", 0, 3},
                                 {"abcDEF", "*def", 3, 3},
                                 {"abcd", "bc", 1, 2}};
  CItemDelegate* delegate = m_Window.GetItemDelegate();
  ASSERT_NE(delegate, nullptr);
  for (const HighlightCase& c : cases)
    m_Model->AddRows({{QString::fromUtf8(c.text), "1", "0x1"}});
  // Row 4 fits none of the four patterns and serves as the row without highlights.
  m_Model->AddRows({{"other", "1", "0x1"}});
  for (int i = 0; i < 4; ++i) {
    const HighlightCase& c = cases[i];
    // A pattern can match several rows: "*abc*" also fits row 1. Exactly one highlight in the next
    // pass shows that the old ones were replaced and did not pile up.
    m_Window.GetProxy()->SetFilterText(0, QString::fromUtf8(c.pattern));
    const QList<MatchHighlight> found = delegate->GetMatchHighlights()->Find(Cell(i, 0));
    ASSERT_EQ(found.size(), 1) << c.pattern;
    EXPECT_EQ(found.front().Position, c.position) << c.pattern;
    EXPECT_EQ(found.front().Length, c.length) << c.pattern;
    EXPECT_EQ(found.front().Color, GetPrefColor(COLOR_TABLE_FILTER_MATCH).rgb());
    // Other cells of the row and rows that did not match have none.
    EXPECT_TRUE(delegate->GetMatchHighlights()->Find(Cell(i, 1)).isEmpty());
    EXPECT_TRUE(delegate->GetMatchHighlights()->Find(Cell(4, 0)).isEmpty());
  }
  // Removing the filter empties the map with the next pass.
  m_Window.GetProxy()->SetFilterText(0, QString());
  // An empty pattern matches without highlighting anything, so the map is empty while all five
  // rows are back.
  EXPECT_TRUE(delegate->GetMatchHighlights()->IsEmpty());
  EXPECT_EQ(m_Window.GetProxy()->rowCount(QModelIndex()), 5);
}

}  // namespace
