// Presses, double clicks, keys and drags on a model-view window shown on the
// offscreen platform, driven with QTest as a user would; and the row walks
// that find items by text, name, item and path. The viewport holds ten whole
// rows and a part of an eleventh; rows are counted from the model, never
// measured in pixels of a font.
#include "ViewTestModel.h"

#include "core/ui/Colors.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/SortFilter.h"
#include "ui/framework/TreeView.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDrag>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Show sizes the window to this number of rows, and the scroll positions expected in the tests are
// worked out from it.
constexpr int kViewportRows = 10;

// Records the reactions the window's own handling calls.
class InteractionWindow : public CModelViewWindow {
public:
  // The view becomes the central widget, which the window owns and deletes, and SetView then makes
  // it the view the window works with. The model follows later, in Show.
  InteractionWindow() : CModelViewWindow(nullptr, QStringLiteral("Interaction"))
  {
    view = new CTreeView(this, false);
    setCentralWidget(view);
    SetView(view, false);
  }
  void OnItemClicked(const QModelIndex& modelIndex) override
  {
    // Each of these overrides records first and then calls the base, so the window still reacts as
    // it would without the recording.
    clicked.append(modelIndex);
    CModelViewWindow::OnItemClicked(modelIndex);
  }
  void OnItemDoubleClicked(const QModelIndex& modelIndex) override
  {
    doubleClicked.append(modelIndex);
    CModelViewWindow::OnItemDoubleClicked(modelIndex);
  }
  void OnItemAboutToExpand(const QModelIndex& index) override
  {
    ++aboutToExpand;
    CModelViewWindow::OnItemAboutToExpand(index);
  }
  void OnItemAboutToCollapse(const QModelIndex& index) override
  {
    ++aboutToCollapse;
    CModelViewWindow::OnItemAboutToCollapse(index);
  }
  void OnSelectionChanged(const QModelIndex& current, const QModelIndex& previous) override
  {
    // Read before the base class handles the change: when the key has been dealt with the hint is
    // back at -1.
    consumedHints.append(GetKeyScrollHint());
    CModelViewWindow::OnSelectionChanged(current, previous);
  }
  // Records the item and runs no drag, unless the base is asked for.
  QDrag* CreateDrag(const QModelIndex& index) override
  {
    dragged.append(index);
    return nullptr;
  }
  // Reaches the window's own drag creation, which the override above hides from callers.
  QDrag* BaseCreateDrag(const QModelIndex& index) { return CModelViewWindow::CreateDrag(index); }

  CTreeView* view;
  QList<QModelIndex> clicked;
  QList<QModelIndex> doubleClicked;
  // Holds view indexes, whereas clicked and doubleClicked hold model indexes; compare them
  // accordingly.
  QList<QModelIndex> dragged;
  QList<int> consumedHints;
  // Counts announcements, not actual expansions, so a test can tell that the window was told
  // exactly once.
  int aboutToExpand = 0;
  int aboutToCollapse = 0;
};

class ModelViewInteractionTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    window = std::make_unique<InteractionWindow>();
    // The model is made here but given to the window in Show, so a test adds its rows in between.
    model = new ViewTestModel(3, window.get());
  }

  // Shows the window with room for ten whole rows and part of an eleventh.
  void Show()
  {
    window->SetModel(model);
    window->resize(400, 300);
    window->show();
    // An assertion that fails here ends this helper and not the test that called it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Room beside marker and check box for a press on the text.
    window->view->header()->resizeSection(0, 150);
    // The row height depends on the font, so it is asked for once the window is shown and never
    // written down as a number.
    const int rowHeight = window->GetRowHeight();
    const int wanted = kViewportRows * rowHeight + rowHeight / 2;
    // Corrects the window by the amount the viewport is off, since headers and frames take an
    // unknown share. With rows of 20 the viewport should be 210 high; if it is 270 in a window of
    // 300, the window becomes 240.
    window->resize(400, window->height() + wanted - Viewport()->height());
    // Lets the layout take on the new size before it is measured.
    QApplication::processEvents();
    ASSERT_EQ(Viewport()->height(), wanted);
    // The capacity counts whole rows, so the half row at the bottom is left out.
    ASSERT_EQ(window->GetVisibleRowCapacity(), kViewportRows);
  }
  // rows flat rows; row r reads "r<r>" unless named.
  void FillFlat(int rows, const QHash<int, QString>& names = {})
  {
    // Row 5 reads "r05", "v5" and "w5". A name given for a row replaces the text in the first
    // column alone, so the other columns can still be looked up by number.
    for (int row = 0; row < rows; ++row)
      model->AddRow({names.value(row, QStringLiteral("r%1").arg(row, 2, 10, QLatin1Char('0'))),
                     QStringLiteral("v%1").arg(row), QStringLiteral("w%1").arg(row)});
  }
  QWidget* Viewport() const { return window->view->viewport(); }
  QScrollBar* VBar() const { return window->view->verticalScrollBar(); }
  QModelIndex ViewIndex(int row, int col = 0, const QModelIndex& parent = QModelIndex()) const
  {
    // An index of the proxy, which is what the view works with; model indexes must be mapped
    // before they are compared with it.
    return window->GetProxy()->index(row, col, parent);
  }
  QModelIndex ViewIndexOf(const ViewTestModel::Node* node, int col = 0) const
  {
    // Finds the row by its node, which spares the caller the parent's index for nested items.
    return window->MapFromSource(model->IndexOf(node, col));
  }
  // A point on the item's text, clear of marker and check box.
  QPoint TextPoint(const QModelIndex& index) const
  {
    const QRect rect = window->view->visualRect(index);
    // One and a half row heights in from the cell's left edge: with rows of 20 that is 30 pixels,
    // past a check box about as wide as the row is high.
    return QPoint(rect.left() + 3 * rect.height() / 2, rect.center().y());
  }
  QPoint MarkerPoint(const QModelIndex& index) const
  {
    return window->view->GetExpandMarkerRect(index).center();
  }
  void Expand(const QModelIndex& index)
  {
    // Opens the item in the view and then writes the mark, so the view and the window's IsExpanded
    // agree.
    window->view->QTreeView::expand(index);
    window->SetItemData(window->MapToSource(index), ITEM_ROLE_EXPANDED, 1, false, true);
  }
  // The row within its parent, and -1 when no item is current. It is not the position on the
  // screen.
  int CurrentRow() const { return window->GetCurrentIndex(-1).row(); }

  std::unique_ptr<InteractionWindow> window;
  // Not owned here: the model was created with the window as its second argument and is used for
  // as long as the window exists.
  ViewTestModel* model = nullptr;
};

// ---- Presses ----

TEST_F(ModelViewInteractionTest, PressesReportTheItemOnceAndNeverScroll)
{
  // A tree: row 0 has children, then flat rows.
  ViewTestModel::Node* parent = model->AddRow({QStringLiteral("parent"), QString(), QString()});
  for (int child = 0; child < 3; ++child)
    model->AddRow({QStringLiteral("child%1").arg(child), QString(), QString()}, parent);
  FillFlat(4);
  Show();
  enum Where { kText, kMarker, kBelowLast };
  // A press on a text is reported even if the row is current already. On the marker it is reported
  // only when it moves the current item. Below the last row it is reported with an invalid index
  // and leaves no current item.
  const struct {
    const char* name;
    int currentRow;  // before the press; -1 none
    int pressedRow;
    Where where;
    int calls;
    int reportedRow;  // -1: an invalid index
    int currentAfter;
  } cases[] = {
      {"text of the current row", 2, 2, kText, 1, 2, 2},
      {"text of another row", 1, 3, kText, 1, 3, 3},
      {"marker of the current row", 0, 0, kMarker, 0, -1, 0},
      {"marker of another row", 3, 0, kMarker, 1, 0, 0},
      {"below the last row", 2, -1, kBelowLast, 1, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A marker case can leave row 0 open, which would move the rows below it. Closing it gives
    // each case the same layout.
    if (window->view->isExpanded(ViewIndex(0)))
      window->view->QTreeView::collapse(ViewIndex(0));
    window->SetCurrentIndex(c.currentRow >= 0 ? ViewIndex(c.currentRow) : QModelIndex());
    VBar()->setValue(0);
    // Cleared after the current item and the scroll position are set, so the preparation is not
    // counted.
    window->clicked.clear();
    QPoint pos;
    if (c.where == kText)
      pos = TextPoint(ViewIndex(c.pressedRow));
    else if (c.where == kMarker)
      pos = MarkerPoint(ViewIndex(c.pressedRow));
    else
      pos = QPoint(TextPoint(ViewIndex(0)).x(), window->view->visualRect(ViewIndex(model->rowCount() - 1)).bottom() + 5);
    // Guards against a marker without a rectangle, whose centre would not be a place to press.
    ASSERT_FALSE(pos.isNull());
    QTest::mousePress(Viewport(), Qt::LeftButton, Qt::NoModifier, pos);
    QTest::mouseRelease(Viewport(), Qt::LeftButton, Qt::NoModifier, pos);
    // The exact number, so a press reported twice fails; it also protects the access to element 0
    // below.
    ASSERT_EQ(window->clicked.size(), c.calls);
    if (c.calls > 0) {
      EXPECT_EQ(window->clicked[0].isValid(), c.reportedRow >= 0);
      if (c.reportedRow >= 0) {
        // The report carries a model index of the first column, although the press was made in
        // view coordinates.
        EXPECT_EQ(window->clicked[0], model->index(c.reportedRow, 0));
      }
    }
    EXPECT_EQ(CurrentRow(), c.currentAfter);
    EXPECT_EQ(VBar()->value(), 0);
    // The position is kept in viewport coordinates, the same ones the event was sent with.
    EXPECT_EQ(window->GetLastPressPos(), pos);
    EXPECT_EQ(window->GetKeyScrollHint(), -1);
  }
}

TEST_F(ModelViewInteractionTest, PressCancelsAPendingKeyHint)
{
  FillFlat(40);
  Show();
  window->SetCurrentIndex(ViewIndex(0));
  // The Control key sets a hint but moves nothing, so no change of the current item uses it up and
  // it stays pending.
  QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
  window->OnKeyPressed(&ctrl);
  EXPECT_EQ(window->GetKeyScrollHint(), int(QAbstractItemView::PositionAtTop));
  // The click has to drop the pending hint. If it were still used, row 5 would be moved to the top
  // and the scroll bar would stand at 5 instead of 0.
  QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, TextPoint(ViewIndex(5)));
  EXPECT_EQ(CurrentRow(), 5);
  EXPECT_EQ(VBar()->value(), 0);
}

// ---- Double clicks ----

TEST_F(ModelViewInteractionTest, DoubleClickTogglesOnTheMarkerOnlyAndIgnoresCheckBoxes)
{
  ViewTestModel::Node* parent = model->AddRow({QStringLiteral("parent"), QString(), QString()});
  for (int child = 0; child < 3; ++child)
    model->AddRow({QStringLiteral("child%1").arg(child), QString(), QString()}, parent);
  ViewTestModel::Node* checked = model->AddRow({QStringLiteral("checked"), QString(), QString()});
  // Having a check state at all is what gives this cell a check box; the other rows have none.
  checked->checks[0] = int(Qt::Unchecked);
  FillFlat(2);
  Show();
  const QModelIndex parentIndex = ViewIndexOf(parent);
  const QModelIndex checkedIndex = ViewIndexOf(checked);

  // On the marker of a collapsed item: announced and expanded, no double click.
  QTest::mouseDClick(Viewport(), Qt::LeftButton, Qt::NoModifier, MarkerPoint(parentIndex));
  EXPECT_TRUE(window->view->isExpanded(parentIndex));
  EXPECT_EQ(window->aboutToExpand, 1);
  EXPECT_TRUE(window->doubleClicked.isEmpty());

  // On the marker of an expanded item: announced and collapsed.
  window->SetItemData(window->MapToSource(parentIndex), ITEM_ROLE_EXPANDED, 1, false, true);
  QTest::mouseDClick(Viewport(), Qt::LeftButton, Qt::NoModifier, MarkerPoint(parentIndex));
  EXPECT_FALSE(window->view->isExpanded(parentIndex));
  EXPECT_EQ(window->aboutToCollapse, 1);
  EXPECT_TRUE(window->doubleClicked.isEmpty());

  // On a check box: nothing at all.
  const QRect box = window->view->GetCheckBoxRect(checkedIndex);
  // Without a real box the click below would land somewhere else and prove nothing.
  ASSERT_FALSE(box.isNull());
  QTest::mouseDClick(Viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
  EXPECT_TRUE(window->doubleClicked.isEmpty());
  EXPECT_EQ(checked->checks[0].toInt(), int(Qt::Unchecked));
  // One expansion and one collapse from the steps above; the check box added neither.
  EXPECT_EQ(window->aboutToExpand + window->aboutToCollapse, 2);

  // On a text: the item's model index; below the last row an invalid one.
  const QModelIndex last = ViewIndex(model->rowCount() - 1);
  // The last row is a plain one. The second double click goes five pixels below it, where no item
  // lies, and must still be reported.
  QTest::mouseDClick(Viewport(), Qt::LeftButton, Qt::NoModifier, TextPoint(last));
  QTest::mouseDClick(Viewport(), Qt::LeftButton, Qt::NoModifier,
                     QPoint(TextPoint(last).x(), window->view->visualRect(last).bottom() + 5));
  // QTest sends the double-click events alone: the button, held for
  // QApplication since, is let go below the rows, where it selects nothing.
  QTest::mouseRelease(Viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(TextPoint(last).x(), window->view->visualRect(last).bottom() + 5));
  ASSERT_EQ(window->doubleClicked.size(), 2);
  EXPECT_EQ(window->doubleClicked[0], window->MapToSource(last));
  EXPECT_FALSE(window->doubleClicked[1].isValid());
  // Double clicks on other places have left the first item closed.
  EXPECT_FALSE(window->view->isExpanded(parentIndex));
}

// A double click as the platform delivers it (press, release, double click,
// release): the view toggles the item on a press in its own branch cell,
// the window on a double click anywhere in the marker square; either way
// the item toggles once.
TEST_F(ModelViewInteractionTest, ARealDoubleClickOnTheMarkerTogglesOnce)
{
  // The item is nested so that its marker lies in the second level's branch cell and not at the
  // viewport's edge.
  ViewTestModel::Node* top = model->AddRow({QStringLiteral("top"), QString(), QString()});
  ViewTestModel::Node* parent = model->AddRow({QStringLiteral("parent"), QString(), QString()}, top);
  for (int child = 0; child < 3; ++child)
    model->AddRow({QStringLiteral("child%1").arg(child), QString(), QString()}, parent);
  Show();
  window->view->expand(ViewIndexOf(top));
  const QModelIndex parentIndex = ViewIndexOf(parent);
  const QRect marker = window->view->GetExpandMarkerRect(parentIndex);
  // The item's own rectangle begins right of its branch cell, so the cell covers the indentation
  // just before this value. With left at 40 and an indentation of 20 its middle is at 30.
  const int left = window->view->visualRect(parentIndex).left();
  const int cell = window->view->indentation();
  QList<QPoint> points = {QPoint(left - cell / 2, marker.center().y())};
  // The part of the square left of the view's cell, when rows are higher
  // than the indentation.
  if (marker.width() > cell + 1)
    points.append(QPoint((marker.left() + left - cell) / 2, marker.center().y()));
  for (const QPoint& point : points) {
    SCOPED_TRACE(point.x());
    // Each point must lie in the square the window reacts to, whether or not the view's own cell
    // covers it too.
    ASSERT_TRUE(marker.contains(point));
    // The first double click opens the item, the second closes it. Toggling twice in one double
    // click would end in the state it began with and fail at once.
    for (bool expanded : {true, false}) {
      // Sent to the native window and not to the viewport, so that QApplication passes on presses
      // and releases as well as the double click. The position therefore counts from the window.
      QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                         Viewport()->mapTo(window.get(), point));
      EXPECT_EQ(window->view->isExpanded(parentIndex), expanded);
      // The view and the window's mark must have changed together.
      EXPECT_EQ(window->IsExpanded(parentIndex), expanded);
    }
  }
  EXPECT_TRUE(window->doubleClicked.isEmpty());
}

// ---- Keys ----

TEST_F(ModelViewInteractionTest, KeysScrollAsTheirHintsSay)
{
  // Row 40 is the only one starting with "q".
  FillFlat(100, {{40, QStringLiteral("q40")}});
  Show();
  // The scroll bar counts rows, so with 100 rows and ten whole ones shown its maximum is 90. Down
  // from row 9 reaches the partly shown row 10 and scrolls to 1. Page Up from 50 goes back ten
  // rows and one more, to 39. End asks for the last row at the top, but the bar stops at 90.
  const struct {
    const char* name;
    Qt::Key key;
    int currentRow;
    int scroll;
    int currentAfter;  // -1: whatever the view's own move gives
    int scrollAfter;
    // The hint the change of the current item found; -1: no hint, also
    // when the view's own move changes nothing.
    int consumedHint;
  } cases[] = {
      {"Down at the last whole row scrolls one row", Qt::Key_Down, 9, 0, 10, 1, QAbstractItemView::EnsureVisible},
      {"Down inside the viewport scrolls nothing", Qt::Key_Down, 3, 0, 4, 0, QAbstractItemView::EnsureVisible},
      {"Up at the top row scrolls one row", Qt::Key_Up, 20, 20, 19, 19, QAbstractItemView::EnsureVisible},
      {"Home puts the first row at the top", Qt::Key_Home, 50, 45, 0, 0, QAbstractItemView::PositionAtTop},
      {"End shows the last row", Qt::Key_End, 5, 0, 99, 90, QAbstractItemView::PositionAtTop},
      {"a letter puts its row at the top", Qt::Key_Q, 5, 0, 40, 40, QAbstractItemView::PositionAtTop},
      {"Left leaves the scrolling to the view", Qt::Key_Left, 5, 0, 5, 0, -1},
      {"Right leaves the scrolling to the view", Qt::Key_Right, 5, 0, -1, 0, -1},
      {"Page Down scrolls a viewport of rows", Qt::Key_PageDown, 0, 0, -1, 10, -1},
      {"Page Up scrolls a viewport and one row", Qt::Key_PageUp, 55, 50, -1, 39, -1},
      {"Page Down stops at the end", Qt::Key_PageDown, 95, 85, -1, 90, -1},
      {"Page Up stops at the top", Qt::Key_PageUp, 5, 4, -1, 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The current item is set first, because setting it can scroll; the position the case asks for
    // is applied afterwards.
    window->SetCurrentIndex(ViewIndex(c.currentRow));
    VBar()->setValue(c.scroll);
    // Makes sure the bar accepted the value and did not cut it to its range.
    ASSERT_EQ(VBar()->value(), c.scroll);
    // Setting the current item was recorded as well, so the list is emptied just before the key.
    window->consumedHints.clear();
    QTest::keyClick(window->view, c.key);
    if (c.currentAfter >= 0) {
      EXPECT_EQ(CurrentRow(), c.currentAfter);
    }
    EXPECT_EQ(VBar()->value(), c.scrollAfter);
    if (c.consumedHint == -1) {
      // The list may be empty here, when the key did not change the current item; if it did, no
      // hint may have been pending.
      for (int hint : window->consumedHints)
        EXPECT_EQ(hint, -1);
    } else {
      // One key gives one change, and that change must have found the hint already set.
      ASSERT_EQ(window->consumedHints.size(), 1);
      EXPECT_EQ(window->consumedHints[0], c.consumedHint);
    }
    // Whatever the key did, its hint must not remain for the next change.
    EXPECT_EQ(window->GetKeyScrollHint(), -1);
  }
}

TEST_F(ModelViewInteractionTest, SpaceTogglesOnlyTheFirstCheckableCell)
{
  ViewTestModel::Node* plain = model->AddRow({QStringLiteral("plain"), QString(), QString()});
  ViewTestModel::Node* twice = model->AddRow({QStringLiteral("twice"), QString(), QString()});
  // Columns 1 and 2 have check boxes and column 0 has none, so the first checkable cell differs
  // from the current one.
  twice->checks[1] = int(Qt::Unchecked);
  twice->checks[2] = int(Qt::Unchecked);
  Show();
  // The current cell is in column 0, yet Space has to find the box in column 1 of the same row.
  window->SetCurrentIndex(ViewIndexOf(twice));
  QTest::keyClick(window->view, Qt::Key_Space);
  EXPECT_EQ(twice->checks[1].toInt(), int(Qt::Checked));
  EXPECT_EQ(twice->checks[2].toInt(), int(Qt::Unchecked));
  QTest::keyClick(window->view, Qt::Key_Space);
  EXPECT_EQ(twice->checks[1].toInt(), int(Qt::Unchecked));
  EXPECT_EQ(twice->checks[2].toInt(), int(Qt::Unchecked));

  window->SetCurrentIndex(ViewIndexOf(plain));
  QTest::keyClick(window->view, Qt::Key_Space);
  // Space on a row without check boxes must not give it a check state.
  EXPECT_TRUE(plain->checks.isEmpty());
  EXPECT_EQ(twice->checks[1].toInt(), int(Qt::Unchecked));

  // Nothing without a current item.
  window->ClearCurrentIndex();
  // Called directly, with an invalid index, to show that it changes nothing when there is no item.
  window->ToggleCheckState(QModelIndex());
  EXPECT_EQ(twice->checks[1].toInt(), int(Qt::Unchecked));
}

// ---- Drags ----

TEST_F(ModelViewInteractionTest, DragStartsAtTheDistanceWithThePressedItem)
{
  FillFlat(20);
  Show();
  // The events go through the native window so that QApplication keeps track of the held button,
  // which the drag depends on.
  QWindow* handle = window->windowHandle();
  ASSERT_NE(handle, nullptr);
  const int distance = QApplication::startDragDistance();
  const QPoint pressed = TextPoint(ViewIndex(2));
  // Points are worked out in the viewport, while events for the native window need window
  // coordinates.
  auto inWindow = [this](const QPoint& viewportPos) { return Viewport()->mapTo(window.get(), viewportPos); };

  QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, inWindow(pressed));
  EXPECT_EQ(window->GetLastPressPos(), pressed);
  // One pixel short of the distance, still with the button held, so no drag may start.
  QTest::mouseMove(handle, inWindow(pressed + QPoint(distance - 1, 0)));
  EXPECT_TRUE(window->dragged.isEmpty());
  // Onto the next row and beyond the distance: the pressed item is dragged.
  const QPoint moved = pressed + QPoint(0, qMax(distance, window->GetRowHeight()));
  // The pointer must have left the pressed row; otherwise the next check could not tell the
  // pressed item from the one under the pointer.
  ASSERT_EQ(window->view->indexAt(moved), ViewIndex(3));
  QTest::mouseMove(handle, inWindow(moved));
  ASSERT_EQ(window->dragged.size(), 1);
  // Row 2 was pressed and row 3 is under the pointer: the drag takes the item from the press.
  EXPECT_EQ(window->dragged[0], ViewIndex(2));
  QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, inWindow(moved));

  // Without a button held nothing starts.
  QTest::mouseMove(handle, inWindow(pressed + QPoint(0, 3 * distance)));
  EXPECT_EQ(window->dragged.size(), 1);
  // A press below the last row has no item to drag.
  VBar()->setValue(VBar()->maximum());
  // Scrolled to the end, rows 10 to 19 fill ten whole rows and leave half a row empty below them;
  // the point lies four pixels into it.
  const QPoint empty(pressed.x(), window->view->visualRect(ViewIndex(19)).bottom() + 4);
  // Confirms that the point really misses all rows before it is pressed.
  ASSERT_FALSE(window->view->indexAt(empty).isValid());
  QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, inWindow(empty));
  QTest::mouseMove(handle, inWindow(empty + QPoint(2 * distance, 0)));
  QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, inWindow(empty + QPoint(2 * distance, 0)));
  EXPECT_EQ(window->dragged.size(), 1);
}

TEST_F(ModelViewInteractionTest, DragPixmapFitsTextAndIcon)
{
  // Both rows have the same text, so any difference between the two pixmaps comes from the icon.
  ViewTestModel::Node* bare = model->AddRow({QStringLiteral("counter_value"), QString(), QString()});
  ViewTestModel::Node* iconic = model->AddRow({QStringLiteral("counter_value"), QString(), QString()});
  QPixmap icon(16, 16);
  // A plain red that can be told from the base and outline colours when single pixels are
  // compared.
  icon.fill(QColor(255, 0, 0));
  iconic->decorations[0] = icon;
  Show();
  const QColor base = GetBaseColor();
  // The icon adds 22 pixels to the width, 34 against 12, while the text starts 16 pixels later, at
  // 22 instead of 6.
  const struct {
    const char* name;
    ViewTestModel::Node* node;
    int extra;  // beyond the text width
    int textLeft;
  } cases[] = {
      {"without image", bare, 12, 6},
      {"with a 16-pixel icon", iconic, 34, 22},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QModelIndex index = ViewIndexOf(c.node);
    const QRect rect = window->view->visualRect(index);
    // A known offset within the item. The drag's hot spot must be this same offset, although the
    // press itself is given in viewport coordinates.
    const QPoint press = rect.topLeft() + QPoint(30, 2);
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, press);
    // The drag is not started, so Qt does not dispose of it and it is deleted here.
    std::unique_ptr<QDrag> drag(window->BaseCreateDrag(index));
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(drag->mimeData()->text(), QStringLiteral("counter_value"));
    EXPECT_EQ(drag->hotSpot(), QPoint(30, 2));
    const QVariant fontValue = index.data(Qt::FontRole);
    // An item without a font of its own is measured in the application's default font.
    const QFont font = fontValue.isValid() ? qvariant_cast<QFont>(fontValue) : QFont();
    const int textWidth = QFontMetrics(font).horizontalAdvance(QStringLiteral("counter_value"));
    const QImage image = drag->pixmap().toImage();
    EXPECT_EQ(image.width(), textWidth + c.extra);
    EXPECT_EQ(image.height(), rect.height());
    // The outline (the icon covers its corner), then nothing but the base
    // colour left of the text.
    const QRgb outline = GetTextColor(true).rgb();
    // The two right-hand corners are checked in both cases, since the icon covers the left side.
    EXPECT_EQ(image.pixel(image.width() - 1, image.height() - 1), outline);
    EXPECT_EQ(image.pixel(image.width() - 1, 0), outline);
    if (c.node == iconic)
      EXPECT_EQ(image.pixel(1, 1), qRgb(255, 0, 0));
    else
      EXPECT_EQ(image.pixel(0, 0), outline);
    // The check starts right of the outline, or right of the icon: columns 1 to 5 without an
    // image, 16 to 21 with one.
    const int clearFrom = c.node == iconic ? 16 : 1;
    for (int x = clearFrom; x < c.textLeft; ++x) {
      // The first and last pixel rows belong to the outline and are left out.
      for (int y = 1; y < image.height() - 1; ++y)
        ASSERT_EQ(image.pixel(x, y), base.rgb()) << x << "," << y;
    }
    // One pixel that differs from the base colour is enough to show that text was drawn; its exact
    // shape depends on the font.
    bool inked = false;
    for (int x = c.textLeft; x < image.width() - 1 && !inked; ++x) {
      for (int y = 1; y < image.height() - 1 && !inked; ++y)
        inked = image.pixel(x, y) != base.rgb();
    }
    EXPECT_TRUE(inked);
  }
}

TEST_F(ModelViewInteractionTest, NoDragWithoutAView)
{
  CModelViewWindow bare(nullptr, QStringLiteral("Bare"));
  // With no view there is no item to take a text or a rectangle from, so no drag is made.
  EXPECT_EQ(bare.CreateDrag(QModelIndex()), nullptr);
  // Has to return quietly without a view, however far the point is from a press.
  bare.StartDragIfMoved(QPoint(100, 100));
}

TEST_F(ModelViewInteractionTest, DragEnterTakesPlainTextWhileTheViewTakesDrops)
{
  FillFlat(3);
  Show();
  // Both conditions are needed: the view must take drops and the data must hold plain text.
  const struct {
    const char* name;
    QAbstractItemView::DragDropMode mode;
    const char* format;
    bool accepted;
  } cases[] = {
      {"text onto a drop target", QAbstractItemView::DropOnly, "text/plain", true},
      {"text onto a drag and drop target", QAbstractItemView::DragDrop, "text/plain", true},
      {"another format", QAbstractItemView::DragDrop, "application/octet-stream", false},
      {"a view that takes no drops", QAbstractItemView::NoDragDrop, "text/plain", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window->view->setDragDropMode(c.mode);
    QMimeData mime;
    mime.setData(QString::fromLatin1(c.format), QByteArrayLiteral("main"));
    QDragEnterEvent event(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Starts as refused, so an accepted event can only be the work of the handler.
    event.setAccepted(false);
    QApplication::sendEvent(window->view, &event);
    EXPECT_EQ(event.isAccepted(), c.accepted);
  }
}

TEST_F(ModelViewInteractionTest, EditingAnswersForTheEditedRowOrAnyEditor)
{
  FillFlat(3);
  model->SetEditable(true);
  Show();
  EXPECT_FALSE(window->IsEditing(QModelIndex()));
  const QModelIndex edited = ViewIndex(1, 0);
  window->view->QAbstractItemView::edit(edited);
  // For an item being edited, indexWidget returns its editor, which the delegate's signal below
  // needs.
  QWidget* editor = window->view->indexWidget(edited);
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(window->IsEditing(QModelIndex()));
  EXPECT_TRUE(window->IsEditing(edited));
  // Another column of the edited row counts as being edited too, but another row does not.
  EXPECT_TRUE(window->IsEditing(ViewIndex(1, 2)));
  EXPECT_FALSE(window->IsEditing(ViewIndex(2, 0)));
  // The delegate emits this signal itself when a user finishes; emitting it here makes the view
  // close the editor.
  emit window->view->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
  EXPECT_FALSE(window->IsEditing(QModelIndex()));
  EXPECT_FALSE(window->IsEditing(edited));
}

// ---- Look-ups ----

TEST(ModelViewItemBaseText, TakesTheTextBeforeTheParenthesis)
{
  // The text is cut at the first parenthesis and trimmed, so "a (b (c))" gives "a". Without a
  // parenthesis it comes back untouched, including its outer spaces.
  const struct {
    const char* text;
    const char* base;
  } cases[] = {
      {"  word (int x)", "word"},
      {"word(", "word"},
      {"  plain  ", "  plain  "},
      {"", ""},
      {"(x)", ""},
      {"a (b (c))", "a"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CModelViewWindow::GetItemBaseText(QString::fromLatin1(c.text)), QString::fromLatin1(c.base)) << c.text;
}

TEST_F(ModelViewInteractionTest, FindIndexByTextPrefersTheExactCase)
{
  // Row 0 contains "main" within a longer word, row 1 matches by its base text and in another
  // case, and row 2 matches exactly.
  FillFlat(3, {{0, QStringLiteral("domain")}, {1, QStringLiteral("Main (int argc)")}, {2, QStringLiteral("main")}});
  Show();
  // "main" passes over "domain" and takes the exact row 2. "MAIN" has no match in its own case, so
  // the first row whose base text is equal apart from case is taken, row 1. "ai" occurs as a part
  // in all three rows, and the first one is taken.
  const struct {
    const char* text;
    int row;  // -1: invalid
  } cases[] = {{"main", 2}, {"MAIN", 1}, {"ai", 0}, {"Main", 1}, {"xyz", -1}};
  for (const auto& c : cases) {
    const QModelIndex found = window->FindIndexByText(QString::fromLatin1(c.text), 0);
    EXPECT_EQ(found.isValid() ? found.row() : -1, c.row) << c.text;
    if (found.isValid()) {
      // The result belongs to the proxy and can be given to the view as it is.
      EXPECT_EQ(found.model(), window->GetProxy());
    }
  }
  // Compares the base text, so the parameter list of row 1 does not matter, but the case does.
  EXPECT_EQ(window->FindIndexByName(QStringLiteral("Main")).row(), 1);
  EXPECT_FALSE(window->FindIndexByName(QStringLiteral("MAIN")).isValid());
  EXPECT_EQ(window->FindIndexByName(QStringLiteral("v2"), 1), ViewIndex(2, 1));
  // Compares the whole text and not the base text. Row 1 reads "Main (int argc)" and is passed
  // over even when case is ignored, so the answer is row 2.
  EXPECT_EQ(window->GetModelIndex(QStringLiteral("MAIN"), Qt::CaseInsensitive), model->index(2, 0));
  EXPECT_FALSE(window->GetModelIndex(QStringLiteral("MAIN")).isValid());
  // For the same reason "Main" alone finds nothing here, while FindIndexByName finds row 1.
  EXPECT_FALSE(window->GetModelIndex(QStringLiteral("Main")).isValid());
  // The item is the pointer the model keeps in its indexes, and the answer is a model index, not
  // one of the proxy.
  EXPECT_EQ(window->FindIndexByItem(model->index(1, 0).internalPointer()), model->index(1, 0));
  EXPECT_FALSE(window->FindIndexByItem(nullptr).isValid());
}

// A tree of 5 top-level rows; row 1 has 30 children, each with 2 children.
class ModelViewWalkTest : public ModelViewInteractionTest {
protected:
  // Adds the rows, shows the window and then opens row 1 before its children 3 and 12. This makes
  // 39 display rows: 5 at the top level, 30 children and 4 grandchildren.
  void SetUp() override
  {
    ModelViewInteractionTest::SetUp();
    for (int top = 0; top < 5; ++top) {
      ViewTestModel::Node* node = model->AddRow({QStringLiteral("top%1").arg(top), QStringLiteral("t%1").arg(top), QString()});
      if (top != 1)
        continue;
      for (int child = 0; child < 30; ++child) {
        ViewTestModel::Node* kid = model->AddRow({QStringLiteral("child%1").arg(child), QStringLiteral("c%1").arg(child), QString()}, node);
        for (int grand = 0; grand < 2; ++grand)
          model->AddRow({QStringLiteral("grand%1.%2").arg(child).arg(grand), QString(), QString()}, kid);
      }
    }
    Show();
    Expand(ViewIndex(1));
    Expand(ViewIndex(3, 0, ViewIndex(1)));
    Expand(ViewIndex(12, 0, ViewIndex(1)));
  }
  // The nth child of row 1 as a view index, whether or not it is scrolled into view.
  QModelIndex Child(int child, int col = 0) const { return ViewIndex(child, col, ViewIndex(1)); }
};

TEST_F(ModelViewWalkTest, FindIndexByPathStopsAtALevelScrolledOut)
{
  // Display rows: top0, top1, child0..child3, grand3.0, grand3.1, child4 ...;
  // child12 is display row 16, outside the ten rows shown.
  const struct {
    const char* name;
    QList<int> path;
    int col;
    QModelIndex expected;
  } cases[] = {
      {"to a visible grandchild", {1, 3, 1}, 0, ViewIndex(1, 0, Child(3))},
      {"stops at the child scrolled out", {1, 12, 0}, 0, Child(12)},
      {"a top-level row alone", {4}, 0, ViewIndex(4)},
      {"in another column", {1, 3}, 1, Child(3, 1)},
      {"a row that does not exist", {1, 3, 7}, 0, QModelIndex()},
      {"an empty path", {}, 0, QModelIndex()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(window->FindIndexByPath(c.path, c.col), c.expected);
  }
  // The current cell is in column 1, and a column of -1 in the next call takes over that column.
  window->SetCurrentIndex(ViewIndex(0, 1));
  EXPECT_EQ(window->FindIndexByPath({1, 3}, -1), Child(3, 1));
  // Scrolled down to child12, the walk stops at its parent, now above.
  window->ScrollTo(Child(12), QAbstractItemView::PositionAtTop);
  EXPECT_EQ(window->FindIndexByPath({1, 12, 1}, 0), ViewIndex(1));
}

TEST_F(ModelViewWalkTest, RowWalksFollowTheExpandedTree)
{
  // Scrolled on purpose: the walk over all rows must not depend on it, while the walk over the
  // visible rows must start at row 7.
  VBar()->setValue(7);
  QStringList walked;
  // With false the indexes belong to the proxy, with true, further down, to the model.
  const QList<QModelIndex> rows = window->GetAllRowIndexes(0, false);
  for (const QModelIndex& row : rows)
    walked << row.data().toString();
  // 5 top-level rows, 30 children, 2 grandchildren under each of 2 expanded.
  ASSERT_EQ(rows.size(), 5 + 30 + 4);
  EXPECT_EQ(walked.mid(0, 8).join(' '), QStringLiteral("top0 top1 child0 child1 child2 child3 grand3.0 grand3.1"));
  // 36 of the 39 rows come before these, so the walk leaves the closed items after the subtree of
  // row 1 in order.
  EXPECT_EQ(walked.mid(36).join(' '), QStringLiteral("top2 top3 top4"));
  EXPECT_EQ(rows[0].model(), window->GetProxy());
  const QList<QModelIndex> modelRows = window->GetAllRowIndexes(1, true);
  ASSERT_EQ(modelRows.size(), rows.size());
  EXPECT_EQ(modelRows[1], model->index(1, 1));
  EXPECT_EQ(modelRows[1].model(), model);

  // The viewport's rows: ten whole and the part of an eleventh.
  const QList<QModelIndex> visible = window->GetVisibleRowIndexes(0);
  // Rows 7 to 17: the partly shown row at the bottom is included here, although the row capacity
  // leaves it out.
  ASSERT_EQ(visible.size(), kViewportRows + 1);
  EXPECT_EQ(visible[0], window->MapToSource(rows[7]));
  EXPECT_EQ(visible.last(), window->MapToSource(rows[17]));
  window->SetUpdateScope(UPDATE_SCOPE_VIEWPORT);
  // The viewport scope gives the same list in the same order, as model indexes.
  EXPECT_EQ(window->GetUpdateIndexes(0), visible);
  // Read or not, every expanded row: leaving out the read ones is UpdateData's.
  window->SetItemData(model->index(0, 0), ITEM_ROLE_READ_STATE, 1, false, true);
  window->SetUpdateScope(UPDATE_SCOPE_UNREAD);
  EXPECT_EQ(window->GetUpdateIndexes(0).size(), rows.size());
  EXPECT_EQ(window->GetUpdateIndexes(0).value(0), model->index(0, 0));
  window->SetUpdateScope(UPDATE_SCOPE_ALL);
  EXPECT_EQ(window->GetUpdateIndexes(1).size(), rows.size());
  // A scope that is none of the known ones yields no rows instead of all of them.
  window->SetUpdateScope(7);
  EXPECT_TRUE(window->GetUpdateIndexes(0).isEmpty());

  EXPECT_EQ(window->GetTopLevelIndex(3), ViewIndex(3));
  EXPECT_EQ(window->GetTopLevelIndex(0, 1), ViewIndex(0, 1));
  // A grandchild leads all the way up, and a top-level item is its own ancestor.
  EXPECT_EQ(window->GetTopLevelAncestor(ViewIndex(1, 0, Child(3))), ViewIndex(1));
  EXPECT_EQ(window->GetTopLevelAncestor(ViewIndex(2)), ViewIndex(2));
  // top3 follows top2, yet a top-level item gets no next sibling; the method answers for children
  // alone.
  EXPECT_FALSE(window->GetNextSibling(ViewIndex(2)).isValid());
  EXPECT_FALSE(window->GetNextSibling(Child(29)).isValid());
  EXPECT_EQ(window->GetNextSibling(Child(4)), Child(5));
  // Next and previous follow the rows as displayed: after the open child3 comes its first child,
  // and before child4 comes the last child of child3.
  EXPECT_EQ(window->GetNextIndex(Child(3)), ViewIndex(0, 0, Child(3)));
  EXPECT_EQ(window->GetPreviousIndex(Child(4)), ViewIndex(1, 0, Child(3)));
  // Display rows from top0 are top1, child0 and child1, so three steps down cross into the
  // children.
  EXPECT_EQ(window->MoveIndex(ViewIndex(0), 3), Child(1));
  EXPECT_EQ(window->MoveIndex(ViewIndex(0), 0), ViewIndex(0));
  // A step above the first row gives an invalid index and does not stay at the first.
  EXPECT_FALSE(window->MoveIndex(ViewIndex(0), -1).isValid());
  EXPECT_EQ(window->GetIndexAbove(Child(4)), ViewIndex(1, 0, Child(3)));
  EXPECT_FALSE(window->GetIndexAbove(QModelIndex()).isValid());
  EXPECT_EQ(window->GetIndexBelow(ViewIndex(1, 0, Child(3))), Child(4));

  // The plain call returns direct children: 2 and 30. With the second argument true it adds the 4
  // grandchildren in open items, making 34. With the third true it adds all 60 grandchildren,
  // making 90. An invalid parent stands for the top level.
  EXPECT_EQ(window->GetChildIndexes(Child(3)).size(), 2);
  EXPECT_EQ(window->GetChildIndexes(ViewIndex(1)).size(), 30);
  EXPECT_EQ(window->GetChildIndexes(ViewIndex(1), true, false).size(), 34);
  EXPECT_EQ(window->GetChildIndexes(ViewIndex(1), false, true).size(), 90);
  EXPECT_EQ(window->GetChildIndexes(QModelIndex()).size(), 5);
  const QList<QModelIndex> expanded = window->GetChildIndexes(ViewIndex(1), true, false);
  // Children 0 to 3 take places 0 to 3, so the open child3 is followed by its own two children
  // before child4.
  EXPECT_EQ(expanded[4], ViewIndex(0, 0, Child(3)));
  EXPECT_EQ(expanded[5], ViewIndex(1, 0, Child(3)));
  EXPECT_EQ(expanded[6], Child(4));

  // SetCurrentRow counts whole rows from the top of the viewport.
  window->SetCurrentRow(2);
  // The viewport begins at row 7, so its row 2 is row 9 of the whole list.
  EXPECT_EQ(window->GetCurrentIndex(-1), rows[9]);
  // Takes a point of the viewport and answers with a model index, hence the mapping of the
  // expected row.
  EXPECT_EQ(window->IndexAt(window->view->visualRect(rows[9]).center()), window->MapToSource(rows[9]));
}

TEST_F(ModelViewWalkTest, ASpanAcrossTheViewportIsVisible)
{
  // Rows 10 to 20 are now in the viewport, row 20 only in part. The cases below are placed around
  // these limits.
  VBar()->setValue(10);
  const QList<QModelIndex> rows = window->GetAllRowIndexes(0, false);
  // A span counts as visible if it touches the viewport, even when both of its ends lie outside,
  // and the order of the ends does not matter. Rows 0 to 9 end just above the viewport and rows 21
  // to 38 begin just below it.
  const struct {
    const char* name;
    int first;
    int last;  // -1: no last
    bool visible;
  } cases[] = {
      {"above, to below", 2, 30, true},
      {"below, to above", 30, 2, true},
      {"above alone", 2, -1, false},
      {"below alone", 30, -1, false},
      {"inside alone", 12, -1, true},
      {"above, to above", 0, 9, false},
      {"below, to below", 21, 38, false},
      {"above, into the viewport", 5, 15, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(window->IsItemVisible(rows[c.first], c.last >= 0 ? rows[c.last] : QModelIndex()), c.visible);
  }
  // Without a valid first item the answer is false, even though row 12 is in view.
  EXPECT_FALSE(window->IsItemVisible(QModelIndex(), rows[12]));
}

TEST(ModelViewWalkWithoutView, AnswersNoneValues)
{
  // No view and no model are set, so each method has to give its empty answer instead of reaching
  // for them.
  CModelViewWindow bare(nullptr, QStringLiteral("Bare"));
  EXPECT_TRUE(bare.GetAllRowIndexes(0).isEmpty());
  EXPECT_TRUE(bare.GetVisibleRowIndexes(0).isEmpty());
  EXPECT_FALSE(bare.GetTopLevelIndex(0).isValid());
  EXPECT_FALSE(bare.FindIndexByText(QStringLiteral("a"), 0).isValid());
  EXPECT_FALSE(bare.FindIndexByPath({0}, 0).isValid());
  EXPECT_FALSE(bare.GetModelIndex(QStringLiteral("a")).isValid());
  EXPECT_FALSE(bare.IndexAt(QPoint(1, 1)).isValid());
  EXPECT_TRUE(bare.GetChildIndexes(QModelIndex()).isEmpty());
  bare.SetCurrentRow(1);
  // Null is passed for the events: the handlers must return before they look at the event.
  bare.OnContentAreaClicked(nullptr);
  bare.OnTableAreaDoubleClicked(nullptr);
  bare.OnKeyPressed(nullptr);
}

}  // namespace
