// Saved view states of a model-view window: what a backup records and what a
// restore after a rebuild of the content puts back, part by part, and the
// edge cases: a window not open or not visible, an id never saved, an empty
// window, a hidden scroll bar, items sharing a key, Collapse All, the child
// and depth limits, and a current item whose parent is scrolled out.
#include "ExpansionTestWindow.h"

#include "core/PrefValues.h"

#include <QHeaderView>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

// Rows "r00" ... "r29" with the values "v.." in column 2 in another order
// and three children each, the first with a grandchild; sorted by name.
struct StateTree {
  explicit StateTree(int rows = 30)
  {
    for (int row = 0; row < rows; ++row)
      AddTop(row);
    host.Install();
    Window()->SortItems(0, 1);
  }
  void AddTop(int row)
  {
    const QString name = QStringLiteral("r%1").arg(row, 2, 10, QLatin1Char('0'));
    const QString value = QStringLiteral("v%1").arg(row * 7 % 30, 2, 10, QLatin1Char('0'));
    ViewTestModel::Node* top = host.model->AddRow({name, "x", value});
    ViewTestModel::Node* first = host.model->AddRow({name + ".c0", "y", "w"}, top);
    host.model->AddRow({name + ".c1", "y", "w"}, top);
    host.model->AddRow({name + ".c2", "y", "w"}, top);
    host.model->AddRow({name + ".c0.g", "z", "w"}, first);
    tops << top;
  }
  ExpansionTestWindow* Window() const { return host.window; }
  QHeaderView* Header() const { return host.window->GetHeader(); }
  QScrollBar* VerticalBar() const { return host.window->view->verticalScrollBar(); }

  // The item named by its path of texts, as the view shows it now.
  QModelIndex Find(const QString& name) const
  {
    const QModelIndexList found = host.window->GetProxy()->match(
        host.window->GetProxy()->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly | Qt::MatchRecursive);
    return found.value(0);
  }
  void Expand(const QString& name) { host.window->ExpandItem(Find(name)); }
  // The names of the items the view shows expanded, in model order.
  QStringList Expanded() const
  {
    QStringList names;
    Collect(QModelIndex(), &names);
    names.sort();
    return names;
  }
  void Collect(const QModelIndex& parent, QStringList* names) const
  {
    const QAbstractItemModel* model = host.window->GetProxy();
    for (int row = 0; row < model->rowCount(parent); ++row) {
      const QModelIndex index = model->index(row, 0, parent);
      if (host.window->view->isExpanded(index)) {
        *names << index.data().toString();
        Collect(index, names);
      }
    }
  }
  QList<int> Widths() const { return {Header()->sectionSize(0), Header()->sectionSize(1)}; }
  void SetWidths(int first, int second)
  {
    Header()->resizeSection(0, first);
    Header()->resizeSection(1, second);
  }
  QString Current() const
  {
    const QModelIndex current = host.window->GetCurrentIndex(-1);
    return current.sibling(current.row(), 0).data().toString();
  }
  // The content thrown away and built again: nothing expanded, no current
  // item, scrolled to the top.
  void Rebuild()
  {
    host.model->Reset();
    host.model->ClearAttribute(ITEM_ROLE_EXPANDED);
    // The layout, then the scroll bars it shows or hides.
    QApplication::processEvents();
    QApplication::processEvents();
    VerticalBar()->setValue(0);
  }

  ExpansionTestHost host;
  QList<ViewTestModel::Node*> tops;
};

// ---- DoNotRestoreFlags ----

// Backed up: sorted by value, three items expanded, widths 170 and 70,
// scrolled 4 rows, "r05.c1" current, "r02" shown in hexadecimal. Rebuilt:
// sorted by name descending, widths 60 and 90, the format dropped.
class RestoreFlags : public testing::TestWithParam<U32> {};

TEST_P(RestoreFlags, EachPartOnlyWhenAsked)
{
  const U32 flags = GetParam();
  StateTree tree;
  ExpansionTestWindow* window = tree.Window();
  window->SortItems(2, 1);
  tree.Expand("r01");
  tree.Expand("r01.c0");
  tree.Expand("r05");
  tree.SetWidths(170, 70);
  tree.VerticalBar()->setValue(4);
  window->SetCurrentIndex(tree.Find("r05.c1"));
  const QModelIndex r02 = tree.host.model->IndexOf(tree.tops[2]);
  window->SetItemData(r02, ITEM_ROLE_DISPLAY_FORMAT, DISPLAY_FORMAT_HEX, false, true);
  ASSERT_TRUE(tree.VerticalBar()->isVisible());
  window->BackupState(0);

  tree.Rebuild();
  window->SetDisplayFormat(DISPLAY_FORMAT_AUTO);
  window->SortItems(0, 0);
  tree.SetWidths(60, 90);
  ASSERT_EQ(tree.VerticalBar()->value(), 0);
  ASSERT_EQ(tree.Current(), "");
  window->RestoreState(0, flags);

  EXPECT_EQ(r02.data(ITEM_ROLE_DISPLAY_FORMAT).toInt(), DISPLAY_FORMAT_HEX);
  const QList<int> before{170, 70};
  const QList<int> after{60, 90};
  EXPECT_EQ(tree.Widths(), (flags & 1) ? after : before);
  const QStringList expanded{"r01", "r01.c0", "r05"};
  EXPECT_EQ(tree.Expanded(), (flags & 2) ? QStringList() : expanded);
  EXPECT_EQ(tree.VerticalBar()->value(), (flags & 4) ? 0 : 4);
  EXPECT_EQ(window->GetSortColumn(), (flags & 8) ? 0 : 2);
  EXPECT_EQ(window->GetSortOrder(), (flags & 8) ? Qt::DescendingOrder : Qt::AscendingOrder);
  // The path of rows leads to another item in another order.
  EXPECT_EQ(tree.Current(), QString((flags & 16) ? "" : (flags & 8) ? "r24.c1" : "r05.c1"));
}

INSTANTIATE_TEST_SUITE_P(Flags, RestoreFlags, testing::Values(0u, 1u, 2u, 4u, 8u, 16u, 31u));

// ---- Edge cases ----

TEST(ModelViewStateTest, WindowNotOpenChangesNothing)
{
  StateTree tree;
  ExpansionTestWindow* window = tree.Window();
  tree.Expand("r01");
  tree.SetWidths(170, 70);
  window->BackupState(0);

  tree.host.front->hide();
  QApplication::processEvents();
  ASSERT_FALSE(window->IsOpen());
  tree.host.window->view->collapse(tree.Find("r01"));
  tree.SetWidths(60, 90);
  window->BackupState(0);  // not open: the record stays as it was
  tree.Rebuild();
  window->RestoreState(0);  // not open: nothing
  EXPECT_EQ(tree.Widths(), (QList<int>{60, 90}));

  tree.host.front->show();
  tree.host.BringToFront();
  ASSERT_TRUE(window->IsVisible());
  window->RestoreState(0);
  EXPECT_EQ(tree.Expanded(), QStringList{"r01"});
  EXPECT_EQ(tree.Widths(), (QList<int>{170, 70}));
}

TEST(ModelViewStateTest, IdNeverSavedChangesNothing)
{
  StateTree tree;
  ExpansionTestWindow* window = tree.Window();
  tree.Expand("r01");
  tree.SetWidths(170, 70);
  window->BackupState(1);
  tree.Rebuild();
  tree.Expand("r03");
  tree.SetWidths(60, 90);
  tree.VerticalBar()->setValue(2);
  window->SetCurrentIndex(tree.Find("r04"));
  window->RestoreState(0);
  window->RestoreState(2, 0);
  EXPECT_EQ(tree.Expanded(), QStringList{"r03"});
  EXPECT_EQ(tree.Widths(), (QList<int>{60, 90}));
  EXPECT_EQ(tree.VerticalBar()->value(), 2);
  EXPECT_EQ(tree.Current(), "r04");

  // Forgotten records restore nothing either.
  window->ClearStateBackup();
  window->RestoreState(1);
  EXPECT_EQ(tree.Expanded(), QStringList{"r03"});
}

TEST(ModelViewStateTest, EmptyWindowRecordsNoWidths)
{
  StateTree tree(0);
  ExpansionTestWindow* window = tree.Window();
  tree.SetWidths(170, 70);
  ASSERT_TRUE(window->IsEmpty());
  window->BackupState(0);
  for (int row = 0; row < 3; ++row)
    tree.AddTop(row);
  tree.Rebuild();
  tree.SetWidths(60, 90);
  window->RestoreState(0);
  EXPECT_EQ(tree.Widths(), (QList<int>{60, 90}));
}

TEST(ModelViewStateTest, HiddenScrollBarIsNotMoved)
{
  StateTree tree(3);
  ExpansionTestWindow* window = tree.Window();
  ASSERT_FALSE(tree.VerticalBar()->isVisible());
  window->BackupState(0);
  for (int row = 3; row < 40; ++row)
    tree.AddTop(row);
  tree.Rebuild();
  ASSERT_TRUE(tree.VerticalBar()->isVisible());
  tree.VerticalBar()->setValue(6);
  window->RestoreState(0);
  EXPECT_EQ(tree.VerticalBar()->value(), 6);
}

// Behind another dock the window restores all but the expansion, which
// might read the target for items nobody sees.
TEST(ModelViewStateTest, OpenButNotVisibleExpandsNothing)
{
  StateTree tree;
  ExpansionTestWindow* window = tree.Window();
  window->SortItems(2, 1);
  tree.Expand("r01");
  tree.SetWidths(170, 70);
  tree.VerticalBar()->setValue(3);
  window->SetCurrentIndex(tree.Find("r05"));
  window->BackupState(0);

  tree.Rebuild();
  window->SortItems(0, 0);
  tree.SetWidths(60, 90);
  tree.host.PutBehind();
  ASSERT_TRUE(window->IsOpen());
  ASSERT_FALSE(window->IsVisible());
  window->RestoreState(0);
  EXPECT_EQ(tree.Expanded(), QStringList());
  EXPECT_EQ(tree.Widths(), (QList<int>{170, 70}));
  EXPECT_EQ(window->GetSortColumn(), 2);
  EXPECT_EQ(window->GetSortOrder(), Qt::AscendingOrder);
  EXPECT_EQ(tree.VerticalBar()->value(), 3);
  EXPECT_EQ(tree.Current(), "r05");
}

// Without an id two items with one text share a key: one expanded brings
// the other.
class NoIdModel : public ViewTestModel {
public:
  using ViewTestModel::ViewTestModel;
  QVariant data(const QModelIndex& index, int role) const override
  {
    if (role == ITEM_ROLE_ID)
      return 0u;
    return ViewTestModel::data(index, role);
  }
};

TEST(ModelViewStateTest, EqualTextsShareAKey)
{
  ExpansionTestHost host;
  host.window->expandedFromView = true;
  auto* model = new NoIdModel(3, host.window);
  for (const char* top : {"a", "c"}) {
    ViewTestModel::Node* node = model->AddRow({top, "", ""});
    ViewTestModel::Node* same = model->AddRow({"same", "", ""}, node);
    model->AddRow({QString(top) + ".leaf", "", ""}, same);
  }
  host.model = model;
  host.Install();
  CTreeView* view = host.window->view;
  const QModelIndex a = host.window->GetProxy()->index(0, 0);
  const QModelIndex c = host.window->GetProxy()->index(1, 0);
  host.window->ExpandItem(a);
  host.window->ExpandItem(c);
  // The collapsed one first: the backup walk meets the expanded one last.
  host.window->ExpandItem(c.model()->index(0, 0, c));
  ASSERT_FALSE(view->isExpanded(a.model()->index(0, 0, a)));
  host.window->BackupState(0);

  model->Reset();
  ASSERT_FALSE(view->isExpanded(host.window->GetProxy()->index(0, 0)));
  host.window->RestoreState(0);
  const QModelIndex a2 = host.window->GetProxy()->index(0, 0);
  const QModelIndex c2 = host.window->GetProxy()->index(1, 0);
  EXPECT_TRUE(view->isExpanded(a2));
  EXPECT_TRUE(view->isExpanded(c2));
  EXPECT_TRUE(view->isExpanded(a2.model()->index(0, 0, a2)));
  EXPECT_TRUE(view->isExpanded(c2.model()->index(0, 0, c2)));
}

TEST(ModelViewStateTest, NothingExpandedAfterCollapseAll)
{
  StateTree tree;
  ExpansionTestWindow* window = tree.Window();
  tree.Expand("r01");
  tree.Expand("r02");
  tree.SetWidths(170, 70);
  window->BackupState(0);
  window->BackupState(1);
  window->CollapseAll();
  tree.Rebuild();
  tree.SetWidths(60, 90);
  window->RestoreState(0);
  window->RestoreState(1);
  EXPECT_EQ(tree.Expanded(), QStringList());
  // The rest of the record is kept.
  EXPECT_EQ(tree.Widths(), (QList<int>{170, 70}));
}

// The children of one item are re-expanded up to PREF_MAX_SYMBOL_MEMBERS.
TEST(ModelViewStateTest, RestoreStopsAtTheMemberLimit)
{
  ASSERT_EQ(GetPrefValue(PREF_MAX_SYMBOL_MEMBERS), 512);
  ExpansionTestHost host;
  ViewTestModel::Node* array = host.model->AddRow({"array", "", ""});
  for (int child = 0; child < 600; ++child) {
    ViewTestModel::Node* element = host.model->AddRow({QStringLiteral("[%1]").arg(child), "", ""}, array);
    host.model->AddRow({"member", "", ""}, element);
  }
  host.Install();
  ExpansionTestWindow* window = host.window;
  const QModelIndex top = host.View(array);
  window->ExpandItem(top);
  for (int child = 0; child < 600; ++child)
    window->ExpandItem(top.model()->index(child, 0, top));
  window->BackupState(0);

  host.model->Reset();
  host.model->ClearAttribute(ITEM_ROLE_EXPANDED);
  window->RestoreState(0);
  const QModelIndex restored = host.View(array);
  ASSERT_TRUE(window->view->isExpanded(restored));
  int expanded = 0;
  for (int child = 0; child < 600; ++child) {
    const bool open = window->view->isExpanded(restored.model()->index(child, 0, restored));
    EXPECT_EQ(open, child < 512) << child;
    expanded += open ? 1 : 0;
  }
  EXPECT_EQ(expanded, 512);
}

// Levels below the 100th, the top level the first, are neither recorded
// nor re-expanded; a path keeps the 100 deepest rows.
TEST(ModelViewStateTest, HundredLevels)
{
  constexpr int kLevels = 103;
  ExpansionTestHost host;
  ViewTestModel::Node* node = nullptr;
  QList<ViewTestModel::Node*> chain;
  for (int level = 1; level <= kLevels; ++level) {
    node = host.model->AddRow({QStringLiteral("L%1").arg(level), "", ""}, node);
    chain << node;
  }
  host.Install();
  ExpansionTestWindow* window = host.window;
  for (int level = 1; level < kLevels; ++level)
    window->ExpandItem(host.View(chain[level - 1]));
  EXPECT_EQ(window->GetIndexPath(host.View(chain.last())).size(), 100);
  EXPECT_EQ(window->GetIndexPath(host.View(chain[2])), (QList<int>{0, 0, 0}));
  EXPECT_EQ(window->GetIndexPath(QModelIndex()), QList<int>());
  window->BackupState(0);

  host.model->Reset();
  host.model->ClearAttribute(ITEM_ROLE_EXPANDED);
  window->RestoreState(0);
  for (int level = 1; level < kLevels; ++level)
    EXPECT_EQ(window->view->isExpanded(host.View(chain[level - 1])), level <= 100) << level;
}

// The restored scroll position leaves the current item's parent outside the
// viewport: the parent becomes current.
TEST(ModelViewStateTest, ParentMadeCurrentWhenScrolledOut)
{
  StateTree tree;
  ExpansionTestWindow* window = tree.Window();
  tree.Expand("r20");
  window->SetCurrentIndex(tree.Find("r20.c1"));
  tree.VerticalBar()->setValue(0);
  ASSERT_FALSE(window->IsItemVisible(tree.Find("r20")));
  window->BackupState(0);
  tree.Rebuild();
  window->RestoreState(0);
  EXPECT_EQ(tree.Expanded(), QStringList{"r20"});
  EXPECT_EQ(tree.Current(), "r20");
  EXPECT_FALSE(window->GetCurrentIndex(-1).parent().isValid());
}

// A record made while sorting was disabled has no sort to restore; a later
// backup with sorting enabled records one.
TEST(ModelViewStateTest, SortsOnlyByASortRecordedWhileEnabled)
{
  StateTree tree;
  ExpansionTestWindow* window = tree.Window();
  window->SortItems(2, 1);
  window->SetSortingEnabled(false);
  window->BackupState(0);
  window->SetSortingEnabled(true);
  window->SortItems(0, 0);
  window->RestoreState(0);
  EXPECT_EQ(window->GetSortColumn(), 0);
  EXPECT_EQ(window->GetSortOrder(), Qt::DescendingOrder);

  window->SortItems(2, 1);
  window->BackupState(0);
  window->SortItems(0, 0);
  window->RestoreState(0);
  EXPECT_EQ(window->GetSortColumn(), 2);
  EXPECT_EQ(window->GetSortOrder(), Qt::AscendingOrder);

  // A restore while sorting is disabled sorts nothing.
  window->SortItems(0, 0);
  window->SetSortingEnabled(false);
  window->RestoreState(0);
  EXPECT_EQ(window->GetSortColumn(), 0);
}

// Restoring does not use the record up; backups reuse it.
TEST(ModelViewStateTest, RecordRestoresAgain)
{
  StateTree tree;
  ExpansionTestWindow* window = tree.Window();
  tree.Expand("r07");
  window->BackupState(0);
  for (int round = 0; round < 2; ++round) {
    tree.Rebuild();
    window->RestoreState(0);
    EXPECT_EQ(tree.Expanded(), QStringList{"r07"}) << round;
  }
  // A collapsed item leaves the record with the next backup.
  window->view->collapse(tree.Find("r07"));
  tree.Expand("r08");
  window->BackupState(0);
  tree.Rebuild();
  window->RestoreState(0);
  EXPECT_EQ(tree.Expanded(), QStringList{"r08"});
}

}  // namespace
