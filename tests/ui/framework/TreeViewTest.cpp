// The tree view: Left and Right, the announcement before an expansion, the
// branch column it draws, and the shared tool tip.
#include "ViewTestModel.h"

#include "core/ui/Colors.h"
#include "ui/framework/ItemDelegate.h"
#include "ui/framework/ToolTip.h"
#include "ui/framework/TreeView.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSortFilterProxyModel>

#include <gtest/gtest.h>

namespace {

// Opens drawBranches to the tests.
class BranchView : public CTreeView {
public:
  using CTreeView::CTreeView;
  using CTreeView::drawBranches;
  using CTreeView::viewportEvent;
};

// A (A1, A2), B, C (C1): two parents and a leaf at the top level.
struct TreeFixture {
  // Builds the model first, then attaches it and records the signals last, so the events list
  // starts without traces of the setup.
  TreeFixture()
  {
    model = new ViewTestModel(2, nullptr);
    a = model->AddRow({"A", "1"});
    model->AddRow({"A1", "2"}, a);
    model->AddRow({"A2", "3"}, a);
    b = model->AddRow({"B", "4"});
    c = model->AddRow({"C", "5"});
    model->AddRow({"C1", "6"}, c);
    // setModel does not take ownership; as a child of the view the model is deleted along with it.
    model->setParent(&view);
    view.setModel(model);
    // The table header starts its sections 10 pixels wide; windows fit them.
    view.header()->resizeSection(0, 150);
    view.resize(300, 200);
    // The view is never shown. Grabbing it forces the layout, without which visualRect and the
    // scroll bars would have no useful values.
    view.grab();
    // All four signals write into the same list, so the tests can check their order across an
    // announcement and the change it precedes.
    QObject::connect(&view, &CTreeView::AboutToExpand,
                     [this](const QModelIndex& i) { events << "about to expand " + i.data().toString(); });
    QObject::connect(&view, &CTreeView::AboutToCollapse,
                     [this](const QModelIndex& i) { events << "about to collapse " + i.data().toString(); });
    QObject::connect(&view, &QTreeView::expanded,
                     [this](const QModelIndex& i) { events << "expanded " + i.data().toString(); });
    QObject::connect(&view, &QTreeView::collapsed,
                     [this](const QModelIndex& i) { events << "collapsed " + i.data().toString(); });
  }
  QModelIndex Index(ViewTestModel::Node* node) const { return model->IndexOf(node); }
  // Delivers the key directly and synchronously, so the view needs neither focus nor a visible
  // window, and the events are complete on return.
  void Key(int key)
  {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&view, &event);
  }

  BranchView view;
  ViewTestModel* model;
  ViewTestModel::Node* a;
  ViewTestModel::Node* b;
  ViewTestModel::Node* c;
  QStringList events;
};

struct LeftCase {
  const char* name;
  const char* current;  // "A", "A1", "B"
  bool expandA;
  int scroll;  // horizontal scroll-bar value before the key
  const char* events;
  const char* currentAfter;
  // Compared after the key in each case, so a case in which A must stay expanded is covered too.
  bool expandedAAfter;
};

class TreeViewLeftTest : public ::testing::TestWithParam<LeftCase> {};

TEST_P(TreeViewLeftTest, LeftKey)
{
  const LeftCase& t = GetParam();
  TreeFixture f;
  // A column far wider than the 300 pixel view gives the horizontal scroll bar a range; the grab
  // below makes the layout take it over. Without a range the value of 40 would be cut to 0.
  f.view.setColumnWidth(0, 2000);
  f.view.grab();
  // The qualified call bypasses CTreeView's own expand, which would announce the expansion first.
  if (t.expandA)
    f.view.QTreeView::expand(f.Index(f.a));
  const QModelIndex aIndex = f.Index(f.a);
  const QString current = QString::fromLatin1(t.current);
  QModelIndex index = current == "A" ? aIndex : current == "B" ? f.Index(f.b) : f.model->index(0, 0, aIndex);
  f.view.setCurrentIndex(index);
  // Set after the current index, because making an item current may itself scroll the view.
  f.view.horizontalScrollBar()->setValue(t.scroll);
  ASSERT_EQ(f.view.horizontalScrollBar()->value(), t.scroll);
  f.events.clear();

  f.Key(Qt::Key_Left);

  EXPECT_EQ(f.events.join(", "), QString::fromLatin1(t.events));
  EXPECT_EQ(f.view.currentIndex().data().toString(), QString::fromLatin1(t.currentAfter));
  EXPECT_EQ(f.view.isExpanded(aIndex), t.expandedAAfter);
  const int step = f.view.horizontalScrollBar()->singleStep();
  // The key scrolls left by one step in each case, limited at 0. From 0 the value stays 0, and
  // from 40 it becomes 40 less the step.
  EXPECT_EQ(f.view.horizontalScrollBar()->value(), qMax(0, t.scroll - step));
}

// Left acts on the tree only when the view is scrolled fully to the left. In the last case the
// scroll bar stands at 40, so A1 stays current and A stays expanded. From a child the selection
// moves to the parent, which collapses with the same key press.
INSTANTIATE_TEST_SUITE_P(
    Cases, TreeViewLeftTest,
    ::testing::Values(
        LeftCase{"ExpandedParentCollapses", "A", true, 0, "about to collapse A, collapsed A", "A", false},
        LeftCase{"ChildSelectsAndCollapsesParent", "A1", true, 0, "about to collapse A, collapsed A", "A", false},
        LeftCase{"CollapsedTopLevelDoesNothing", "A", false, 0, "", "A", false},
        LeftCase{"LeafTopLevelDoesNothing", "B", false, 0, "", "B", false},
        LeftCase{"ScrolledOnlyScrolls", "A1", true, 40, "", "A1", true}),
    [](const ::testing::TestParamInfo<LeftCase>& info) { return std::string(info.param.name); });

TEST(TreeViewTest, RightAnnouncesBeforeExpanding)
{
  TreeFixture f;
  f.view.setCurrentIndex(f.Index(f.c));
  f.events.clear();
  f.Key(Qt::Key_Right);
  // Fatal on purpose: the checks below index into the list, which must hold both entries.
  ASSERT_GE(f.events.size(), 2);
  EXPECT_EQ(f.events[0], "about to expand C");
  EXPECT_EQ(f.events[1], "expanded C");
  EXPECT_TRUE(f.view.isExpanded(f.Index(f.c)));
}

TEST(TreeViewTest, SlotsAnnounceFirst)
{
  TreeFixture f;
  // Through CTreeView's own expand and collapse, unlike the qualified calls elsewhere, so the
  // announcement is expected here.
  f.view.expand(f.Index(f.a));
  f.view.collapse(f.Index(f.a));
  EXPECT_EQ(f.events.join(", "), "about to expand A, expanded A, about to collapse A, collapsed A");
}

// A press left of an item, in its indentation, announces what Qt may then
// do with it, marker hit or not.
TEST(TreeViewTest, PressInIndentationAnnounces)
{
  TreeFixture f;
  f.view.QTreeView::expand(f.Index(f.a));
  f.events.clear();
  // Presses at dx pixels from the item's left edge, so a negative dx lands in the indentation. The
  // release follows at the same place to end the press before the next one starts.
  auto press = [&](const QModelIndex& index, int dx) {
    const QRect rect = f.view.visualRect(index);
    QMouseEvent event(QEvent::MouseButtonPress, QPoint(rect.left() + dx, rect.center().y()), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.view.viewport(), &event);
    QMouseEvent release(QEvent::MouseButtonRelease, event.pos(), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(f.view.viewport(), &release);
  };
  const QModelIndex child = f.model->index(0, 0, f.Index(f.a));
  press(child, -2);  // a child's indentation, below its parent's marker
  // A1 has no children and yet is announced: the view reports the possible expansion without
  // checking whether one can follow. value(0) gives an empty string if nothing was recorded, so a
  // missing event fails the comparison and does not index out of range.
  EXPECT_EQ(f.events.value(0), "about to expand A1");
  f.events.clear();
  press(f.Index(f.b), 5);  // on the item itself
  EXPECT_TRUE(f.events.isEmpty()) << f.events.join(", ").toStdString();
}

TEST(TreeViewTest, EditedIndexFollowsTheEditor)
{
  TreeFixture f;
  // The model's items have to be editable, or Qt opens no editor and the index would stay invalid.
  f.model->SetEditable(true);
  const QModelIndex index = f.Index(f.b);
  EXPECT_FALSE(f.view.GetEditedIndex().isValid());
  f.view.QAbstractItemView::edit(index);
  EXPECT_EQ(f.view.GetEditedIndex(), index);
  // indexWidget also returns an open editor, which the signal below needs as its argument.
  QWidget* editor = f.view.indexWidget(index);
  ASSERT_NE(editor, nullptr);
  // Ends the edit the way a delegate does, through the signal that the view listens to, so the
  // view's regular cleanup runs.
  emit f.view.itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
  EXPECT_FALSE(f.view.GetEditedIndex().isValid());
}

// A header paint asks nothing of the rows: Qt's header would ask whether
// the columns beside each section are wholly selected, walking every row.
TEST(TreeViewTest, HeaderPaintWalksNoRows)
{
  constexpr int kRows = 20000;
  CTreeView view(nullptr, true);
  auto* model = new ViewTestModel(3, nullptr);
  model->setParent(&view);
  for (int row = 0; row < kRows; ++row)
    model->AddRow({QString::number(row), "x", "y"});
  view.setModel(model);
  view.resize(300, 200);
  view.grab();
  view.setCurrentIndex(model->index(5, 1));
  // Counting starts after the view has been painted and the current index set, so that only the
  // header's own paint is measured.
  model->flagQueries = 0;
  view.header()->grab();
  // The limit leaves room for a few queries about visible cells, but lies far below the 20000 that
  // a single walk over the rows would cost.
  EXPECT_LT(model->flagQueries, 100);
}

// The edges are inclusive, as QRect reports them: left 85 and right 92 make a square 8 pixels
// wide.
struct MarkerCase {
  int width;
  int height;
  int left, top, right, bottom;
};

class ExpandMarkerTest : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(ExpandMarkerTest, SquareInBranchRect)
{
  const MarkerCase& t = GetParam();
  const QRect square = CTreeView::ExpandMarkerSquare(QRect(0, 0, t.width, t.height));
  EXPECT_EQ(square.left(), t.left);
  EXPECT_EQ(square.top(), t.top);
  EXPECT_EQ(square.right(), t.right);
  EXPECT_EQ(square.bottom(), t.bottom);
}

// At height 20 the square has 8 pixels, with 6 free above and below and 7 to its right. At height
// 21 it grows to 10, with 5 free above, 6 below and 6 to the right. At width 10 the first square
// would start at -5; it is moved to 0 and keeps its 8 pixels, so it ends at 7.
INSTANTIATE_TEST_SUITE_P(Heights, ExpandMarkerTest,
                         ::testing::Values(MarkerCase{100, 20, 85, 6, 92, 13}, MarkerCase{100, 21, 84, 5, 93, 14},
                                           // A square that would start left of 0 starts at 0.
                                           MarkerCase{10, 20, 0, 6, 7, 13}));

// The bounds of what drawBranches paints on white.
QRect PaintedBounds(BranchView& view, const QModelIndex& index, const QRect& rect)
{
  // Larger than the rectangles the tests pass in, so paint that runs over their right or bottom
  // edge is found as well.
  QImage image(120, 40, QImage::Format_ARGB32);
  image.fill(Qt::white);
  {
    // The painter lives in a block of its own, so it has finished with the image before the pixels
    // are read.
    QPainter painter(&image);
    view.drawBranches(&painter, rect, index);
  }
  // Starts as a null rectangle, which the union ignores. It is still null at the end if no pixel
  // changed, and the tests rely on that for "nothing painted".
  QRect bounds;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) != QColor(Qt::white).rgba())
        bounds |= QRect(x, y, 1, 1);
    }
  }
  return bounds;
}

TEST(TreeViewTest, BranchesPaintMarkerOnlyForParents)
{
  TreeFixture f;
  // The grid line would widen the bounds to the whole row, so it is switched off to leave the
  // marker alone.
  qobject_cast<CItemDelegate*>(f.view.itemDelegate())->m_HorizontalGridLines = false;
  const QRect rect(0, 0, 100, 20);
  const QRect marker = PaintedBounds(f.view, f.Index(f.a), rect);
  // The outline is drawn along the square's edges, so it ends one pixel
  // right of and below the square, as Qt draws a rectangle's outline.
  const QRect square = CTreeView::ExpandMarkerSquare(rect);
  // For the 100 by 20 rectangle the square covers 85 to 92 and 6 to 13, so the painted bounds run
  // to 93 and 14.
  EXPECT_EQ(marker, QRect(square.topLeft(), square.size() + QSize(1, 1)));
  EXPECT_TRUE(PaintedBounds(f.view, f.Index(f.b), rect).isNull());
}

TEST(TreeViewTest, GridLineAlongBranchBottom)
{
  TreeFixture f;
  // B has no children and therefore no marker, which leaves the grid line: one pixel high, on the
  // last of the 20 pixel rows, across the full branch width.
  const QRect line = PaintedBounds(f.view, f.Index(f.b), QRect(0, 0, 100, 20));
  EXPECT_EQ(line, QRect(0, 19, 100, 1));
}

TEST(TreeViewTest, NoBranchesAtIndentationZero)
{
  TreeFixture f;
  f.view.setIndentation(0);
  // A would otherwise show both a marker and a grid line, so a null result proves that neither is
  // drawn without indentation.
  EXPECT_TRUE(PaintedBounds(f.view, f.Index(f.a), QRect(0, 0, 100, 20)).isNull());
}

TEST(TreeViewTest, MarkerAndCheckBoxRects)
{
  TreeFixture f;
  // Only A's first column gets a check state; B stays without one for the null check at the end.
  f.a->checks[0] = Qt::Checked;
  const QRect item = f.view.visualRect(f.Index(f.a));
  const int h = item.height();
  // The marker's area is as wide as the item is high and ends directly left of it. An item at left
  // 20 with height 18 gives x from 2 to 19. A leaf has no such area.
  EXPECT_EQ(f.view.GetExpandMarkerRect(f.Index(f.a)),
            QRect(QPoint(item.left() - h, item.top()), QPoint(item.left() - 1, item.bottom())));
  EXPECT_TRUE(f.view.GetExpandMarkerRect(f.Index(f.b)).isNull());
  // The check box area has the same size but starts at the item's left edge, so the two areas
  // touch and do not overlap.
  EXPECT_EQ(f.view.GetCheckBoxRect(f.Index(f.a)),
            QRect(QPoint(item.left(), item.top()), QPoint(item.left() + h - 1, item.bottom())));
  EXPECT_TRUE(f.view.GetCheckBoxRect(f.Index(f.b)).isNull());
}

TEST(TreeViewTest, ToolTipShowsTheRowsNamesAndValues)
{
  TreeFixture f;
  f.model->SetHeaders({"Name", "Value"});
  // The title column supplies the tip's title and is left out of the rows, so only "Value" with
  // "4" remains for B.
  f.model->SetToolTipTitleColumn(0);
  CToolTip* tip = CToolTip::Instance();
  const QRect rect = f.view.visualRect(f.Index(f.b));
  QHelpEvent event(QEvent::ToolTip, rect.center(), f.view.viewport()->mapToGlobal(rect.center()));
  EXPECT_TRUE(f.view.viewportEvent(&event));
  EXPECT_EQ(tip->GetText(), QStringLiteral("B"));
  EXPECT_EQ(tip->GetNames(), QStringList{"Value"});
  EXPECT_EQ(tip->GetValues(), QStringList{"4"});
  EXPECT_TRUE(tip->IsShowPending());
  // The tip outlives this test, so its text and the pending request must not reach the next one.
  tip->Clear();
}

// The fixture names no title column, so the same event as above finds no title and must leave no
// show pending.
TEST(TreeViewTest, ToolTipWithoutTitleCancels)
{
  TreeFixture f;
  CToolTip* tip = CToolTip::Instance();
  const QRect rect = f.view.visualRect(f.Index(f.b));
  QHelpEvent event(QEvent::ToolTip, rect.center(), f.view.viewport()->mapToGlobal(rect.center()));
  f.view.viewportEvent(&event);
  EXPECT_FALSE(tip->IsShowPending());
  // A null event is tolerated and reported as not handled.
  EXPECT_FALSE(f.view.viewportEvent(nullptr));
}

}  // namespace
