// Expansion, display formats and context menus of a model-view window:
// Expand All and its limit, Collapse All, the expanded mark, the plus and
// minus keys, the item, column and window formats with the "Displa&y As"
// entries, and where a context menu goes. The commands the actions run are
// recorded by a stand-in for their handlers, which calls the window as the
// real ones will.
#include "ExpansionTestWindow.h"

#include "../../commands/CommandTestSupport.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/ActionLinking.h"
#include "core/EnumTable.h"

#include <QCursor>
#include <QFrame>
#include <QKeyEvent>
#include <QHeaderView>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

// Top-level rows "r00", "r01", ... with two children "<row>.c0", "<row>.c1",
// the first of which has a grandchild.
struct ExpansionTree {
  // The rows go into the model before Install, so the window starts with the whole tree. Names are
  // padded to two digits, so row 7 becomes "r07" and text order equals row order up to 99.
  ExpansionTree(int rows, bool filterBar = false) : host(filterBar)
  {
    for (int row = 0; row < rows; ++row) {
      const QString name = QStringLiteral("r%1").arg(row, 2, 10, QLatin1Char('0'));
      ViewTestModel::Node* top = host.model->AddRow({name, "x", "1"});
      ViewTestModel::Node* child = host.model->AddRow({name + ".c0", "y", "2"}, top);
      host.model->AddRow({name + ".c1", "y", "3"}, top);
      host.model->AddRow({name + ".c0.g", "z", "4"}, child);
      tops << top;
    }
    host.Install();
  }
  // Goes through the node instead of the row number, so a caller names an item by the order it was
  // added.
  QModelIndex Top(int row) const { return host.View(tops[row]); }
  // Neither number is checked: child must be 0 or 1. Child 0 can be expanded, since it has the
  // grandchild; child 1 is a leaf.
  QModelIndex Child(int row, int child) const { return host.View(tops[row]->children[size_t(child)].get()); }
  // Expansion is recorded twice, in the view and as a mark in the item's data. The tests ask for
  // both, because one could change without the other.
  bool ViewExpanded(const QModelIndex& index) const { return host.window->view->isExpanded(index); }
  // An item that was never marked has no value here, and toInt then gives 0, so it counts as not
  // marked.
  bool Marked(const QModelIndex& index) const { return index.data(ITEM_ROLE_EXPANDED).toInt() == 1; }

  ExpansionTestHost host;
  // Plain pointers to nodes of the host's model, usable as long as host exists.
  QList<ViewTestModel::Node*> tops;
};

// The window's actions by object name.
QAction* FormAction(CModelViewWindow* window, const char* name)
{
  // Gives null for an unknown name. The callers use the result at once, so the name must match the
  // action's object name exactly.
  return window->findChild<QAction*>(QLatin1String(name));
}

// Records each command with its arguments; the expand and collapse handlers
// call the window as the real ones do.
class ExpansionCommands : public testing::Test {
protected:
  // Writes the record before it acts, as the command name, a space and the arguments joined with
  // "|", for example "Window.ExpandAll Expansion". The tests compare these strings literally.
  void Handle(int n)
  {
    calls << GetCommandName(n) + " " + GetCommandArgs(n).join("|");
    if (!target)
      return;
    if (n == kWindowExpandAll)
      target->ExpandAll();
    else if (n == kWindowCollapseAll)
      target->CollapseAll();
  }
  QStringList calls;
  // A test sets this before it triggers Expand All or Collapse All. Left at null, commands are
  // recorded and change nothing.
  CModelViewWindow* target = nullptr;
  // Declared last, because the handler uses calls and target through this: both exist before it
  // can run and are destroyed after it is gone.
  TestCommandWindow commands{[this](int n) { Handle(n); }};
};

struct ExpandAllCase {
  int rows;
  // Whether Expand All may act on this many rows.
  bool expands;
  QStringList entriesBefore;
  QStringList entriesAfter;  // after Expand All and one item expanded by hand
};

// ExpansionCommands is already a testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class ExpandAllLimit : public ExpansionCommands, public testing::WithParamInterface<ExpandAllCase> {};

TEST_P(ExpandAllLimit, OneLevelBelowTwentyRows)
{
  const ExpandAllCase& c = GetParam();
  ExpansionTree tree(c.rows);
  ExpansionTestWindow* window = tree.host.window;
  target = window;
  EXPECT_EQ(window->ExpandCollapseEntries(), c.entriesBefore);

  // The action runs the command, and Handle passes it on to the window. All of it happens inside
  // trigger, so the results can be checked right after.
  FormAction(window, "actionExpandAll")->trigger();
  EXPECT_EQ(calls, QStringList{"Window.ExpandAll Expansion"});
  for (int row = 0; row < c.rows; ++row) {
    EXPECT_EQ(tree.ViewExpanded(tree.Top(row)), c.expands) << row;
    EXPECT_EQ(tree.Marked(tree.Top(row)), c.expands) << row;
    // Child 0 has a child of its own, so it could be expanded. That it stays closed shows that
    // Expand All goes down one level.
    EXPECT_FALSE(tree.ViewExpanded(tree.Child(row, 0))) << row;
  }
  // True with 19 rows although every child 0 is still closed, so this answer looks at the top
  // level alone.
  EXPECT_EQ(window->IsAllExpanded(), c.expands);

  // With 20 rows nothing is open yet, and opening one item makes Collapse All available while the
  // limit still holds Expand All back. With 19 rows the item is already open and nothing changes.
  window->ExpandItem(tree.Top(c.rows - 1));
  EXPECT_EQ(window->ExpandCollapseEntries(), c.entriesAfter);
}

// 19 and 20 lie on either side of the limit: 19 rows are all expanded, 20 are left alone and do
// not offer the entry even at the start. A single row checks the smallest tree.
INSTANTIATE_TEST_SUITE_P(Rows, ExpandAllLimit,
                         testing::Values(ExpandAllCase{19, true, {"E&xpand All"}, {"C&ollapse All"}},
                                         ExpandAllCase{20, false, {}, {"C&ollapse All"}},
                                         ExpandAllCase{1, true, {"E&xpand All"}, {"C&ollapse All"}}));

TEST_F(ExpansionCommands, CollapseAllThroughTheCommand)
{
  ExpansionTree tree(3);
  ExpansionTestWindow* window = tree.host.window;
  target = window;
  // Parent first, then its child, then another top-level item. Row 1 stays closed, so there is
  // something left to expand as well as something to collapse, and both entries are offered.
  window->ExpandItem(tree.Top(0));
  window->ExpandItem(tree.Child(0, 0));
  window->ExpandItem(tree.Top(2));
  EXPECT_EQ(window->ExpandCollapseEntries(), (QStringList{"E&xpand All", "C&ollapse All"}));

  FormAction(window, "actionCollapseAll")->trigger();
  EXPECT_EQ(calls, QStringList{"Window.CollapseAll Expansion"});
  // Child 0 of row 0 lies inside a collapsed parent by now. QTreeView remembers expansion for such
  // hidden items too, so this checks that they were collapsed themselves and not merely hidden.
  for (const QModelIndex& index : {tree.Top(0), tree.Child(0, 0), tree.Top(2)}) {
    EXPECT_FALSE(tree.ViewExpanded(index));
    EXPECT_FALSE(tree.Marked(index));
  }
  EXPECT_TRUE(window->IsAllCollapsed());
  EXPECT_EQ(window->ExpandCollapseEntries(), QStringList{"E&xpand All"});
}

// The view's own expansion and collapse (mouse and keys) keep the mark.
TEST(ModelViewExpansionTest, TheViewKeepsTheMark)
{
  ExpansionTree tree(2);
  CTreeView* view = tree.host.window->view;
  // Expands through the view and not through the window's ExpandItem, so the mark has to follow
  // from what the view does.
  view->expand(tree.Top(1));
  EXPECT_TRUE(tree.Marked(tree.Top(1)));
  EXPECT_TRUE(tree.host.window->IsExpanded(tree.Top(1)));
  view->collapse(tree.Top(1));
  EXPECT_FALSE(tree.Marked(tree.Top(1)));
  EXPECT_FALSE(tree.host.window->IsExpanded(tree.Top(1)));
}

// The entry row for new items is never expanded by Expand All.
class EntryRowModel : public ViewTestModel {
public:
  using ViewTestModel::ViewTestModel;
  QVariant data(const QModelIndex& index, int role) const override
  {
    // Top-level rows alone can be the entry row. The text is taken from column 0, so all cells of
    // a row give the same answer. That inner request uses the display role and falls through to
    // the base class, so it does not come back to this branch.
    if (role == ITEM_ROLE_SORT_LAST && index.isValid() && !index.parent().isValid())
      return index.sibling(index.row(), 0).data(Qt::DisplayRole).toString() == "entry";
    return ViewTestModel::data(index, role);
  }
};

TEST(ModelViewExpansionTest, ExpandAllSkipsTheEntryRowAndGrandchildren)
{
  ExpansionTestHost host;
  // Takes the place of the host's own model and must be assigned before Install.
  auto* model = new EntryRowModel(3, host.window);
  ViewTestModel::Node* a = model->AddRow({"a", "", ""});
  ViewTestModel::Node* a0 = model->AddRow({"a0", "", ""}, a);
  model->AddRow({"a00", "", ""}, a0);
  ViewTestModel::Node* entry = model->AddRow({"entry", "", ""});
  // Gives the entry row a child. Without one it could not be expanded anyway, and the test would
  // show nothing.
  model->AddRow({"e0", "", ""}, entry);
  host.model = model;
  host.Install();
  host.window->ExpandAll();
  EXPECT_TRUE(host.window->view->isExpanded(host.View(a)));
  // a0 has a child, so it is its depth that keeps it closed.
  EXPECT_FALSE(host.window->view->isExpanded(host.View(a0)));
  EXPECT_FALSE(host.window->view->isExpanded(host.View(entry)));
  EXPECT_FALSE(host.window->IsExpanded(host.View(entry)));
  // The skipped entry row still counts as an item with children that is closed, so the window does
  // not report everything as expanded.
  EXPECT_FALSE(host.window->IsAllExpanded());
}

// A list without children counts as all expanded and all collapsed and
// offers neither entry, flat or not.
TEST(ModelViewExpansionTest, ChildlessListCountsAsExpanded)
{
  for (bool flat : {false, true}) {
    ExpansionTestHost host;
    host.window->flat = flat;
    for (const char* name : {"a", "b", "c"})
      host.model->AddRow({name, "", ""});
    host.Install();
    EXPECT_TRUE(host.window->IsAllExpanded()) << flat;
    EXPECT_TRUE(host.window->IsAllCollapsed()) << flat;
    EXPECT_EQ(host.window->ExpandCollapseEntries(), QStringList()) << flat;
  }
  // Without a model nothing is expanded and nothing to collapse.
  ExpansionTestWindow bare(nullptr, false);
  // The two answers differ from those for a childless list, where both are true.
  EXPECT_FALSE(bare.IsAllExpanded());
  EXPECT_TRUE(bare.IsAllCollapsed());
  // With no model both calls have nothing to work on and must simply return.
  bare.ExpandAll();
  bare.CollapseAll();
}

TEST(ModelViewExpansionTest, FlatWindowOffersNeitherEntry)
{
  ExpansionTree tree(3);
  // One open item out of three would offer both entries in a window that is not flat, so the empty
  // list comes from the flag alone.
  tree.host.window->flat = true;
  tree.host.window->ExpandItem(tree.Top(0));
  EXPECT_EQ(tree.host.window->ExpandCollapseEntries(), QStringList());
}

// An expansion forgets the read states of the children it shows; resizing
// follows the item's role 44 and 45 before the window's flags.
TEST(ModelViewExpansionTest, ExpansionClearsTheChildrensReadStates)
{
  ExpansionTree tree(2);
  ExpansionTestWindow* window = tree.host.window;
  const QModelIndex child = tree.host.model->IndexOf(tree.tops[0]->children[0].get());
  // Written straight to the model, before the expansion that is expected to reset it to 0.
  tree.host.model->setData(child, 1, ITEM_ROLE_READ_STATE);
  window->ExpandItem(tree.Top(0));
  EXPECT_EQ(child.data(ITEM_ROLE_READ_STATE).toInt(), 0);

  // The flags get opposite values, so a method that read the other one's flag would give the wrong
  // answer.
  window->SetFlag(WF_RESIZE_COL_ON_EXPAND, true);
  window->SetFlag(WF_RESIZE_COL_ON_COLLAPSE, false);
  EXPECT_TRUE(window->IsResizeOnExpand(tree.Top(1)));
  EXPECT_FALSE(window->IsResizeOnCollapse(tree.Top(1)));
}

// ---- Plus and minus ----

struct KeyCase {
  // Used as the name of the generated test, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  bool plus;
  int row;
  int child;  // -1: the top-level item itself
  // Whether the item is open when the key arrives.
  bool expandFirst;
  // The item that changes and the current item after the key: (row, child).
  int changedRow;
  // -1 again means the top-level item. Where the key changes nothing, the pair names the item
  // whose state is checked to have stayed the same.
  int changedChild;
  bool expandedAfter;
  int currentRow;
  int currentChild;
  // Whether the window must report the new current item as clicked.
  bool clicked;
};

class ExpansionKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(ExpansionKeys, PlusAndMinus)
{
  const KeyCase& c = GetParam();
  ExpansionTree tree(3);
  ExpansionTestWindow* window = tree.host.window;
  auto at = [&tree](int row, int child) { return child < 0 ? tree.Top(row) : tree.Child(row, child); };
  // The top-level item is opened first so that a child can become the current item. If the case is
  // about the top-level item itself and wants it closed, the collapse below undoes this; for a
  // leaf that collapse has no effect.
  window->ExpandItem(tree.Top(c.row));
  if (c.expandFirst && c.child >= 0)
    window->ExpandItem(at(c.row, c.child));
  if (!c.expandFirst)
    window->view->collapse(at(c.row, c.child));
  window->SetCurrentIndex(at(c.row, c.child));
  // Drops what the preparation may have reported, so the list holds just the reports caused by the
  // key.
  window->clicked.clear();

  if (c.plus)
    window->OnKeyPlusPressed();
  else
    window->OnKeyMinusPressed();
  const QModelIndex changed = at(c.changedRow, c.changedChild);
  EXPECT_EQ(tree.ViewExpanded(changed), c.expandedAfter);
  EXPECT_EQ(tree.Marked(changed), c.expandedAfter);
  EXPECT_EQ(window->GetCurrentIndex(-1), at(c.currentRow, c.currentChild));
  if (c.clicked) {
    // An assertion, because last() needs a list that is not empty. More than one report is
    // allowed, but the last one must name the current item, as a model index.
    ASSERT_FALSE(window->clicked.isEmpty());
    EXPECT_EQ(window->clicked.last(), window->MapToSource(at(c.currentRow, c.currentChild)));
  } else {
    EXPECT_TRUE(window->clicked.isEmpty());
  }
}

// Minus on an open item closes it; on a leaf or a closed child it closes the parent and moves
// there. For example, with child 0 of row 1 closed, row 1 closes and becomes current. A closed
// top-level item has no parent to go to, so nothing changes and nothing is reported. Plus acts on
// the current item and does nothing on a leaf.
INSTANTIATE_TEST_SUITE_P(
    Keys, ExpansionKeys,
    testing::Values(KeyCase{"MinusOnExpandedItem", false, 1, -1, true, 1, -1, false, 1, -1, true},
                    KeyCase{"MinusOnLeafCollapsesParent", false, 1, 1, false, 1, -1, false, 1, -1, true},
                    KeyCase{"MinusOnCollapsedNestedItem", false, 1, 0, false, 1, -1, false, 1, -1, true},
                    KeyCase{"MinusOnCollapsedTopLevel", false, 2, -1, false, 2, -1, false, 2, -1, false},
                    KeyCase{"PlusOnCollapsedItem", true, 1, 0, false, 1, 0, true, 1, 0, true},
                    KeyCase{"PlusOnLeaf", true, 1, 1, false, 1, 1, false, 1, 1, false}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// The keys reach the window through the view, as typed.
TEST(ModelViewExpansionTest, PlusAndMinusTyped)
{
  ExpansionTree tree(3);
  ExpansionTestWindow* window = tree.host.window;
  window->SetCurrentIndex(tree.Top(2));
  // sendEvent delivers the key to the view directly and returns when it is handled, so neither
  // keyboard focus nor an event loop is needed.
  auto type = [window](Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Plus ? "+" : "-");
    QApplication::sendEvent(window->view, &press);
  };
  type(Qt::Key_Plus);
  EXPECT_TRUE(tree.ViewExpanded(tree.Top(2)));
  EXPECT_TRUE(tree.Marked(tree.Top(2)));
  // Child 1 is a leaf, so the typed minus has to close its parent and make that the current item.
  window->SetCurrentIndex(tree.Child(2, 1));
  type(Qt::Key_Minus);
  EXPECT_FALSE(tree.ViewExpanded(tree.Top(2)));
  EXPECT_FALSE(tree.Marked(tree.Top(2)));
  EXPECT_EQ(window->GetCurrentIndex(-1), tree.Top(2));
}

// ---- Display formats ----

struct FormatActionCase {
  const char* action;
  // The number stored under ITEM_ROLE_DISPLAY_FORMAT for a nested item; a top-level item's command
  // carries the constant's name instead.
  int format;
  const char* constant;
};

class ItemFormatActions : public ExpansionCommands, public testing::WithParamInterface<FormatActionCase> {};

TEST_P(ItemFormatActions, NestedItemKeepsItTopLevelRunsTheCommand)
{
  const FormatActionCase& c = GetParam();
  ExpansionTestHost host;
  ViewTestModel::Node* main = host.model->AddRow({"main", "0x10", ""});
  ViewTestModel::Node* member = host.model->AddRow({"member", "0x11", ""}, main);
  host.Install();
  ExpansionTestWindow* window = host.window;
  window->ExpandItem(host.View(main));

  window->SetCurrentIndex(host.View(member, 1));
  FormAction(window, c.action)->trigger();
  // The nested item's format is stored in the item itself, without a command.
  EXPECT_TRUE(calls.isEmpty());
  EXPECT_EQ(host.model->IndexOf(member).data(ITEM_ROLE_DISPLAY_FORMAT).toInt(), c.format);
  EXPECT_EQ(window->GetItemDisplayFormat(host.model->IndexOf(member)), c.format);
  // The actions exclude one another: the one just triggered is checked and the other three are
  // not.
  for (const char* name : {"actionDisplayAsHex", "actionDisplayAsDec", "actionDisplayAsBinary", "actionDisplayAsChar"})
    EXPECT_EQ(FormAction(window, name)->isChecked(), name == std::string(c.action)) << name;

  // A top-level item is a symbol: the command changes it, by its name.
  window->SetCurrentIndex(host.View(main, 1));
  FormAction(window, c.action)->trigger();
  EXPECT_EQ(calls, QStringList{QStringLiteral("Edit.DisplayFormat main|") + c.constant});
  // The handler here records the command and sets no format, so the item still has none. The
  // window must not have written one on its own.
  EXPECT_FALSE(host.model->IndexOf(main).data(ITEM_ROLE_DISPLAY_FORMAT).isValid());
}

INSTANTIATE_TEST_SUITE_P(Formats, ItemFormatActions,
                         testing::Values(FormatActionCase{"actionDisplayAsHex", 16, "DISPLAY_FORMAT_HEX"},
                                         FormatActionCase{"actionDisplayAsDec", 10, "DISPLAY_FORMAT_DEC"},
                                         FormatActionCase{"actionDisplayAsBinary", 2, "DISPLAY_FORMAT_BINARY"},
                                         FormatActionCase{"actionDisplayAsChar", 8, "DISPLAY_FORMAT_CHAR"}));

TEST(ModelViewFormatsTest, WindowFormatDropsEveryItemFormat)
{
  ExpansionTree tree(2);
  ExpansionTestWindow* window = tree.host.window;
  ViewTestModel* model = tree.host.model;
  // One top-level item and one nested leaf with different formats, so the reset has to reach both
  // levels.
  const QModelIndex a = model->IndexOf(tree.tops[0]);
  const QModelIndex b = model->IndexOf(tree.tops[1]->children[1].get());
  window->SetItemData(a, ITEM_ROLE_DISPLAY_FORMAT, DISPLAY_FORMAT_HEX, false, true);
  window->SetItemData(b, ITEM_ROLE_DISPLAY_FORMAT, DISPLAY_FORMAT_BINARY, false, true);
  EXPECT_EQ(window->GetItemDisplayFormat(a), DISPLAY_FORMAT_HEX);
  EXPECT_EQ(window->GetItemDisplayFormat(b), DISPLAY_FORMAT_BINARY);

  QList<int> emitted;
  QObject scope;  // ends the connection before the locals it captures
  QObject::connect(window, &CWindow::DisplayFormatChanged, &scope, [&emitted](int format) { emitted << format; });
  window->SetDisplayFormat(DISPLAY_FORMAT_DEC);
  // One signal for the whole change, although two items lost their own format.
  EXPECT_EQ(emitted, QList<int>{DISPLAY_FORMAT_DEC});
  EXPECT_EQ(window->GetDisplayFormat(), DISPLAY_FORMAT_DEC);
  for (const QModelIndex& index : {a, b}) {
    // With no format of its own, an item falls back to that of the window, which the next line
    // shows.
    EXPECT_FALSE(index.data(ITEM_ROLE_DISPLAY_FORMAT).isValid());
    EXPECT_EQ(window->GetItemDisplayFormat(index), DISPLAY_FORMAT_DEC);
  }
  // Without a current item the window's format is checked.
  EXPECT_TRUE(FormAction(window, "actionDisplayAsDec")->isChecked());
}

// Flag 8 stands for format 16, flag 16 for format 10 and flag 32 for format 2.
struct ColumnFormatCase {
  int flags;
  int format;
};

class ColumnDisplayFormat : public testing::TestWithParam<ColumnFormatCase> {};

TEST_P(ColumnDisplayFormat, FlagsBeforeTheWindow)
{
  ExpansionTestWindow window(nullptr, false);
  // None of the three flags gives this format, so a result of 8 can come only from the window.
  window.SetDisplayFormat(DISPLAY_FORMAT_CHAR);
  window.SetColumnFlags(1, U8(GetParam().flags));
  EXPECT_EQ(window.GetColumnDisplayFormat(1), GetParam().format);
}

// When several flags are set the lowest wins: 8 | 16 gives 16 and 16 | 32 gives 10. The flags 1, 4
// and 64 have no bearing on the format and leave the window's 8.
INSTANTIATE_TEST_SUITE_P(Flags, ColumnDisplayFormat,
                         testing::Values(ColumnFormatCase{8, 16}, ColumnFormatCase{16, 10}, ColumnFormatCase{32, 2},
                                         ColumnFormatCase{8 | 16, 16}, ColumnFormatCase{16 | 32, 10},
                                         ColumnFormatCase{8 | 32, 16}, ColumnFormatCase{1, 8},
                                         ColumnFormatCase{4, 8}, ColumnFormatCase{64, 8}));

// The item formats in a submenu before the window's.
TEST(ModelViewFormatsTest, DisplayAsMenus)
{
  ExpansionTree tree(1);
  ExpansionTestWindow* window = tree.host.window;
  QMenu menu;
  window->AddDisplayAllAsMenu(QPoint(), &menu);
  // A null menu adds nothing: the count below is still the two submenus of the first call.
  window->AddDisplayAllAsMenu(QPoint(), nullptr);
  window->AddDisplayAsMenu(QPoint(), nullptr);
  ASSERT_EQ(menu.actions().size(), 2);
  QMenu* item = menu.actions()[0]->menu();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->title(), "Displa&y As");
  QStringList texts;
  for (const QAction* action : item->actions())
    texts << action->text();
  EXPECT_EQ(texts, (QStringList{"&Hexadecimal", "&Decimal", "&Binary", "&Character"}));
  ASSERT_NE(menu.actions()[1]->menu(), nullptr);
  EXPECT_EQ(menu.actions()[1]->menu()->title(), "Display &All As");

  // The open menu, as a screenshot shows it: its entries follow the item.
  window->SetCurrentIndex(tree.Child(0, 0));
  window->SetItemData(window->MapToSource(tree.Child(0, 0)), ITEM_ROLE_DISPLAY_FORMAT, DISPLAY_FORMAT_BINARY,
                      false, true);
  // The check marks are brought up to date here, after the item's format was set and before the
  // menu opens.
  window->UpdateActions();
  // popup returns at once, where exec would wait for a choice; processEvents then lets the menus
  // be shown and painted.
  menu.popup(window->mapToGlobal(QPoint(10, 10)));
  item->popup(menu.mapToGlobal(QPoint(menu.width(), 0)));
  QApplication::processEvents();
  EXPECT_TRUE(item->isVisible());
  // Entry 2 is "&Binary" in the order checked above, the format just given to the current item.
  EXPECT_TRUE(item->actions()[2]->isChecked());
  item->hide();
  menu.hide();
}

// ---- Context menus ----

TEST(ModelViewMenusTest, HeaderAndContentRouting)
{
  // The filter bar changes which widget counts as the header, so the same clicks are tried with
  // and without it.
  for (bool filterBar : {false, true}) {
    ExpansionTree tree(3, filterBar);
    ExpansionTestWindow* window = tree.host.window;
    const QRect header = window->GetHeaderRect();
    const QRect content = window->GetContentRect();
    ASSERT_FALSE(header.isEmpty()) << filterBar;
    ASSERT_FALSE(content.isEmpty()) << filterBar;
    const QWidget* viewport = window->view->viewport();
    EXPECT_EQ(content.topLeft(), viewport->mapTo(window, QPoint(0, 0))) << filterBar;
    EXPECT_EQ(content.size(), viewport->size()) << filterBar;
    const QWidget* headerWidget = window->GetHeader();
    // With a filter bar the header area is the whole frame around the table header, and its
    // position is taken from that frame.
    if (filterBar)
      headerWidget = window->findChild<QFrame*>(QStringLiteral("frameTableHeader"));
    ASSERT_NE(headerWidget, nullptr);
    EXPECT_EQ(header.topLeft(), headerWidget->mapTo(window, QPoint(0, 0))) << filterBar;

    // The points are given in window coordinates and arrive relative to the area they hit, so an
    // offset of (7, 3) from the header's corner is reported as (7, 3).
    window->ShowContextMenu(header.topLeft() + QPoint(7, 3));
    window->ShowContextMenu(content.topLeft() + QPoint(11, 5));
    // One pixel left of the window, and below it the first pixel past its right edge: both lie
    // outside the two areas and open no menu.
    window->ShowContextMenu(QPoint(-1, 5));
    window->ShowContextMenu(QPoint(window->width(), 5));
    EXPECT_EQ(window->headerMenus, QList<QPoint>{QPoint(7, 3)}) << filterBar;
    EXPECT_EQ(window->contentMenus, QList<QPoint>{QPoint(11, 5)}) << filterBar;
  }
}

TEST(ModelViewMenusTest, NoMenuWhileAnEditorIsOpen)
{
  ExpansionTree tree(3);
  ExpansionTestWindow* window = tree.host.window;
  tree.host.model->SetEditable(true);
  // The view's public slot opens an editor at once, without a click or a key.
  window->view->QAbstractItemView::edit(tree.Top(1));
  // An invalid index asks whether any editor is open.
  ASSERT_TRUE(window->IsEditing(QModelIndex()));
  window->ShowContextMenu(window->GetHeaderRect().center());
  window->ShowContextMenu(window->GetContentRect().center());
  EXPECT_TRUE(window->headerMenus.isEmpty());
  EXPECT_TRUE(window->contentMenus.isEmpty());
}

// Without a view the whole window is content and there is no header.
TEST(ModelViewMenusTest, WindowWithoutView)
{
  // The plain base class with no view set, so each question has to be answered from the window
  // alone.
  CModelViewWindow window(nullptr, QStringLiteral("Bare"));
  window.resize(100, 80);
  EXPECT_EQ(window.GetContentRect(), window.rect());
  EXPECT_EQ(window.GetHeaderRect(), QRect());
  EXPECT_EQ(window.GetContextMenuPos(1), window.mapFromGlobal(QCursor::pos()));
  // With no view there is nothing to show a menu for; the call must simply return.
  window.ShowContextMenu(QPoint(10, 10));
}

TEST(ModelViewMenusTest, KeyboardMenuOpensBelowTheCurrentItem)
{
  ExpansionTree tree(3);
  ExpansionTestWindow* window = tree.host.window;
  const QPoint cursor = window->mapFromGlobal(QCursor::pos());
  // No item is current yet, so even the keyboard position falls back to the cursor.
  EXPECT_EQ(window->GetContextMenuPos(1), cursor);
  window->ExpandItem(tree.Top(0));
  window->SetCurrentIndex(tree.Child(0, 1));
  const QRect item = window->view->visualRect(tree.Child(0, 1));
  // visualRect counts from the viewport, while the menu position counts from the window, hence the
  // mapping. The x is a fixed 5, however far the item is indented.
  const int bottom = window->view->viewport()->mapTo(window, item.bottomLeft()).y();
  EXPECT_EQ(window->GetContextMenuPos(1), QPoint(5, bottom));
  EXPECT_EQ(window->GetContextMenuPos(2), QPoint(5, bottom));
  // With 0 the cursor decides even though an item is current.
  EXPECT_EQ(window->GetContextMenuPos(0), cursor);
}

}  // namespace
