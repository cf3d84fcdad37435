// The model-view window: its state after construction, replacing the model,
// the entry row, fonts, and reading values only for the rows a paint shows.
#include "ViewTestModel.h"

#include "core/PrefValues.h"
#include "core/ui/Colors.h"
#include "core/ui/Fonts.h"
#include "tests/support/TestPrefs.h"
#include "ui/framework/ItemDelegate.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/SortFilter.h"
#include "ui/framework/TreeView.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

// Counts what the tests watch of the window's operations.
class TestWindow : public CModelViewWindow {
public:
  // The base constructor runs before m_Flat is set, and a virtual call made from it would not
  // reach the IsFlat() below. SetView() in the body comes late enough to see the right answer.
  explicit TestWindow(bool flat = false) : CModelViewWindow(nullptr, QStringLiteral("Test Window")), m_Flat(flat)
  {
    m_TreeView = new CTreeView(this, true);
    setCentralWidget(m_TreeView);
    SetView(m_TreeView, false);
  }
  bool IsFlat() const override { return m_Flat; }
  // Counts calls and then forwards them, so the base class still does its work. The number is of
  // requests to repaint, not of paints that reach the screen.
  void Repaint() override
  {
    ++repaints;
    CModelViewWindow::Repaint();
  }
  void OnSelectionChanged(const QModelIndex& current, const QModelIndex& previous) override
  {
    ++selectionChanges;
    CModelViewWindow::OnSelectionChanged(current, previous);
  }

  CTreeView* m_TreeView;
  bool m_Flat;
  // Both counters run from construction on, so setup steps such as SetModel() may raise them. A
  // test sets the counter to 0 right before the step it measures.
  int repaints = 0;
  int selectionChanges = 0;
};

// Cell texts carry row and column, as "r2c1" for row 2, column 1. The numbers are not padded, so
// as text "r10c0" sorts before "r2c0": do not take a proxy row for the model row of the same
// number, but convert with MapToSource().
ViewTestModel* MakeFlatModel(CModelViewWindow* owner, int rows, int columns = 2)
{
  auto* model = new ViewTestModel(columns, owner);
  for (int row = 0; row < rows; ++row) {
    QStringList texts;
    for (int col = 0; col < columns; ++col)
      texts << QStringLiteral("r%1c%2").arg(row).arg(col);
    model->AddRow(texts);
  }
  return model;
}

TEST(ModelViewWindowTest, ConstructedActiveWithDropsAndNoClearing)
{
  TestWindow window;
  EXPECT_TRUE(window.IsActive());
  EXPECT_TRUE(window.TestFlag(WF_ACCEPT_DROPS));
  EXPECT_TRUE(window.acceptDrops());
  EXPECT_FALSE(window.TestFlag(WF_CLEAR_ON_HIDE));
  EXPECT_FALSE(window.TestFlag(WF_CLEAR_ON_DISCONNECT));
  EXPECT_EQ(window.GetUpdateScope(), U32(UPDATE_SCOPE_VIEWPORT));
  // Holds while the value font is no taller than the name font, since the height follows the
  // taller of the two. A font left enlarged by another test would break it.
  EXPECT_EQ(window.GetRowHeight(), GetLineHeight(FONT_ITEM_NAME) + 3);
  EXPECT_EQ(window.GetIndentation(), 14);
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Test Window"));
}

TEST(ModelViewWindowTest, PartsMissingAnswerNoneValues)
{
  // The base class itself, given neither a view nor a model, so each getter has to answer without
  // them.
  CModelViewWindow window(nullptr, QStringLiteral("Bare"));
  EXPECT_EQ(window.GetRowCount(true), 0);
  EXPECT_EQ(window.GetColumnCount(), 0);
  EXPECT_EQ(window.GetVisibleRowCapacity(), 0);
  EXPECT_FALSE(window.GetCurrentIndex(-1).isValid());
  EXPECT_FALSE(window.MapToSource(QModelIndex()).isValid());
  EXPECT_FALSE(window.HasEntryRow());
  EXPECT_TRUE(window.IsEmpty());
  EXPECT_EQ(window.GetLastVisibleColumn(), 0);
  EXPECT_EQ(window.GetColumnWidth(0), 0);
  // These calls have no result to compare. Getting through them without a view, model or proxy is
  // what is tested.
  window.SetModel(nullptr);
  window.ResizeColumns(true);
  window.SortItems(0, 1);
  window.ShowColumn(0, false);
  window.SetEntryRow(true);
  EXPECT_FALSE(window.HasEntryRow());
}

TEST(ModelViewWindowTest, SecondModelBringsNewProxyAndSelectionModel)
{
  TestWindow window;
  ViewTestModel* first = MakeFlatModel(&window, 3);
  window.SetModel(first);
  CSortFilter* firstProxy = window.GetProxy();
  // A QPointer turns null when its object is destroyed, so the check after the second SetModel()
  // proves that the old selection model is gone. Qt's views do not delete it themselves when they
  // get a new model.
  QPointer<QItemSelectionModel> firstSelection = window.m_TreeView->selectionModel();
  ASSERT_NE(firstProxy, nullptr);
  EXPECT_EQ(window.m_TreeView->model(), firstProxy);
  EXPECT_EQ(firstProxy->sourceModel(), first);
  // Being a child of its model, the proxy is deleted together with it.
  EXPECT_EQ(firstProxy->parent(), first);

  ViewTestModel* second = MakeFlatModel(&window, 5);
  window.SetModel(second);
  EXPECT_NE(window.GetProxy(), firstProxy);
  EXPECT_EQ(window.GetProxy()->sourceModel(), second);
  EXPECT_EQ(window.GetModel(), second);
  EXPECT_TRUE(firstSelection.isNull());
  ASSERT_NE(window.m_TreeView->selectionModel(), nullptr);

  window.selectionChanges = 0;
  window.m_TreeView->setCurrentIndex(window.GetProxy()->index(2, 0));
  // Exactly one call shows that the new selection model is connected, and connected once.
  EXPECT_EQ(window.selectionChanges, 1);
  EXPECT_EQ(window.GetCurrentIndex(-1).row(), 2);
  // The current index was set in column 0. The argument picks another column of the same row, and
  // IsCurrentIndex() likewise accepts column 1 of row 2.
  EXPECT_EQ(window.GetCurrentIndex(1).column(), 1);
  EXPECT_TRUE(window.IsCurrentIndex(window.GetProxy()->index(2, 1)));
  EXPECT_FALSE(window.IsCurrentIndex(window.GetProxy()->index(1, 0)));
}

TEST(ModelViewWindowTest, ModelWithoutViewIsOnlyStored)
{
  CModelViewWindow window(nullptr, QStringLiteral("No View"));
  ViewTestModel* model = MakeFlatModel(&window, 2);
  window.SetModel(model);
  EXPECT_EQ(window.GetModel(), model);
  EXPECT_EQ(window.GetProxy(), nullptr);
  // With no proxy the rows are counted in the model itself.
  EXPECT_EQ(window.GetRowCount(true), 2);
}

TEST(ModelViewWindowTest, EntryRowIsNoContent)
{
  TestWindow window;
  ViewTestModel* model = MakeFlatModel(&window, 1);
  window.SetModel(model);
  EXPECT_EQ(window.GetRowCount(false), 1);
  window.SetEntryRow(true);
  EXPECT_TRUE(window.HasEntryRow());
  // Turning the entry row on adds no row to the model: the one row it has now counts as the entry
  // row. With true it is included, giving 1, and with false left out, giving 0.
  EXPECT_EQ(window.GetRowCount(true), 1);
  EXPECT_EQ(window.GetRowCount(false), 0);
  EXPECT_FALSE(window.IsEmpty());
}

class FontSlotTest : public ::testing::Test {
protected:
  // The font slots are global and outlive the window. TearDown() also runs after a failed
  // assertion, so later tests find the default fonts again.
  void TearDown() override
  {
    ResetFont(FONT_ITEM_VALUE);
    ResetFont(FONT_APP_MONO);
  }
};

TEST_F(FontSlotTest, ValueFontRaisesRowHeightOtherSlotsChangeNothing)
{
  TestWindow window;
  window.SetModel(MakeFlatModel(&window, 2));
  const int before = window.GetRowHeight();

  QFont large = GetFont(FONT_ITEM_NAME);
  large.setPointSizeF(large.pointSizeF() * 3);
  // The global slot is changed before the window is told, because the expected height is computed
  // from the global fonts. The same large font goes through both slots, so only the slot can
  // explain the different outcomes.
  SetGlobalFont(FONT_APP_MONO, large, false);
  window.repaints = 0;
  window.SetFont(FONT_APP_MONO, large);
  EXPECT_EQ(window.GetRowHeight(), before);
  EXPECT_EQ(window.repaints, 0);

  SetGlobalFont(FONT_ITEM_VALUE, large, false);
  window.SetFont(FONT_ITEM_VALUE, large);
  EXPECT_EQ(window.GetRowHeight(), qMax(GetLineHeight(FONT_ITEM_NAME), GetLineHeight(FONT_ITEM_VALUE)) + 3);
  EXPECT_GT(window.GetRowHeight(), before);
  EXPECT_EQ(window.repaints, 1);
}

TEST(ModelViewWindowTest, PreferencesSetFlags)
{
  // Declared before the window, so it is destroyed after it.
  TestPrefs prefs;
  TestWindow window;
  window.SetPreference(PREF_RESIZE_COL_ON_EXPAND, 1);
  EXPECT_TRUE(window.TestFlag(WF_RESIZE_COL_ON_EXPAND));
  window.SetPreference(PREF_RESIZE_COL_ON_COLLAPSE, 1);
  EXPECT_TRUE(window.TestFlag(WF_RESIZE_COL_ON_COLLAPSE));
  window.SetPreference(PREF_RESIZE_COL_ON_EXPAND, 0);
  EXPECT_FALSE(window.TestFlag(WF_RESIZE_COL_ON_EXPAND));
}

TEST(ModelViewWindowTest, UpdateScopeAllCountsAsVisible)
{
  TestWindow window;
  // The window was never shown, so a true answer further down can come only from the update scope.
  EXPECT_FALSE(window.IsVisible());
  window.SetUpdateScope(UPDATE_SCOPE_ALL);
  EXPECT_TRUE(window.IsVisible());
  window.SetUpdateScope(UPDATE_SCOPE_UNREAD);
  EXPECT_TRUE(window.IsVisible());
}

TEST(ModelViewWindowTest, RowIndexesAndIndexBelow)
{
  TestWindow window;
  window.SetModel(MakeFlatModel(&window, 4, 3));
  window.resize(300, 200);
  // grab() renders the window without showing it, which gives the view its layout at this size.
  window.grab();
  const QModelIndex first = window.GetProxy()->index(0, 1);
  // The index passed is in column 1, yet the list has to start at column 0.
  const QList<QModelIndex> row = window.GetRowIndexes(first);
  ASSERT_EQ(row.size(), 3);
  for (int col = 0; col < 3; ++col) {
    EXPECT_EQ(row[col].row(), 0);
    EXPECT_EQ(row[col].column(), col);
  }
  EXPECT_EQ(window.GetIndexBelow(first).row(), 1);
  EXPECT_FALSE(window.GetIndexBelow(window.GetProxy()->index(3, 0)).isValid());
  EXPECT_FALSE(window.GetIndexBelow(QModelIndex()).isValid());
}

TEST(ModelViewWindowTest, SpanAcrossViewportIsVisible)
{
  TestWindow window(true);
  window.SetModel(MakeFlatModel(&window, 1000));
  window.resize(300, 200);
  window.grab();
  // Moves down by 100 rows. Row 10 is then above the viewport and row 900 below it, as 200 pixels
  // cannot hold 800 rows. Neither end is visible alone, but the span between them crosses the
  // viewport.
  window.ScrollBy(0, 100);
  const QModelIndex above = window.GetProxy()->index(10, 0);
  const QModelIndex below = window.GetProxy()->index(900, 0);
  EXPECT_FALSE(window.IsItemVisible(above));
  EXPECT_FALSE(window.IsItemVisible(below));
  EXPECT_TRUE(window.IsItemVisible(above, below));
  EXPECT_TRUE(window.IsItemVisible(window.GetProxy()->index(101, 0)));
  EXPECT_FALSE(window.IsItemVisible(QModelIndex()));
}

// The view asks for the background of each cell it paints, which lets the
// model read that row; rows outside the viewport are never read.
TEST(ModelViewWindowTest, PaintReadsExactlyTheVisibleRows)
{
  constexpr int kRows = 100000;
  TestWindow window(true);
  ViewTestModel* model = MakeFlatModel(&window, kRows, 3);
  window.SetModel(model);
  window.resize(400, 300);
  window.grab();

  // The model's rows that the view shows, in whatever order it sorts them.
  QSet<int> shown;
  const QRect viewport = window.m_TreeView->viewport()->rect();
  for (int row = 0; row < kRows; ++row) {
    const QModelIndex index = window.GetProxy()->index(row, 0);
    // Rows lie from top to bottom without children, so the first one outside the viewport ends the
    // search. Both rectangles are in viewport coordinates.
    if (!window.m_TreeView->visualRect(index).intersects(viewport))
      break;
    // Reads() is keyed by model row, so the proxy row has to be mapped first.
    shown.insert(window.MapToSource(index).row());
  }
  // Keeps the comparison from passing with nothing shown and nothing read.
  ASSERT_GT(shown.size(), 5);
  // Equal sizes, together with each read row being among the shown ones, make the two sets equal.
  EXPECT_EQ(model->Reads().size(), shown.size());
  for (auto it = model->Reads().begin(); it != model->Reads().end(); ++it) {
    EXPECT_TRUE(shown.contains(it.key())) << "row " << it.key() << " was read but is not shown";
    EXPECT_EQ(it.value(), 1) << "row " << it.key();
  }

  // Painted again, nothing is read twice.
  window.grab();
  // The total still matches one read for each shown row, so the second paint added none.
  EXPECT_EQ(model->TotalUpdates(), shown.size());
}

// Which rows the window wants read, by update scope and read state.
TEST(ModelViewWindowTest, NeedsUpdateByScope)
{
  TestWindow window(true);
  ViewTestModel* model = MakeFlatModel(&window, 1000);
  window.SetModel(model);
  window.resize(300, 200);
  window.grab();
  const QModelIndex shown = window.MapToSource(window.GetProxy()->index(1, 0));
  const QModelIndex hidden = window.MapToSource(window.GetProxy()->index(900, 0));
  // The paint above may have changed the state of the rows it showed, so it is set by hand for all
  // three.
  model->setData(shown, 0, ITEM_ROLE_READ_STATE);
  model->setData(hidden, 0, ITEM_ROLE_READ_STATE);
  // Row 2 is near the top like row 1, so its read state, not its position, keeps it from being
  // wanted under the viewport scope.
  const QModelIndex read = window.MapToSource(window.GetProxy()->index(2, 0));
  model->setData(read, 1, ITEM_ROLE_READ_STATE);

  const struct {
    U32 scope;
    bool shown, hidden, read;
  } cases[] = {{UPDATE_SCOPE_VIEWPORT, true, false, false},
               {UPDATE_SCOPE_UNREAD, true, true, false},
               {UPDATE_SCOPE_ALL, true, true, true}};
  for (const auto& c : cases) {
    window.SetUpdateScope(c.scope);
    EXPECT_EQ(window.NeedsUpdate(shown), c.shown) << c.scope;
    EXPECT_EQ(window.NeedsUpdate(hidden), c.hidden) << c.scope;
    EXPECT_EQ(window.NeedsUpdate(read), c.read) << c.scope;
    EXPECT_FALSE(window.NeedsUpdate(QModelIndex())) << c.scope;
  }
}

// Without a target every item has the palette's colours, except the
// current item of a window with the input focus.
TEST(ModelViewWindowTest, ItemColoursWithoutTarget)
{
  TestWindow window;
  ViewTestModel* model = MakeFlatModel(&window, 3);
  window.SetModel(model);
  window.SetValueColumn(1, true);
  const QModelIndex item = window.MapToSource(window.GetProxy()->index(1, 1));
  // Gives the row a change age. The plain colours are expected nonetheless, as there is no target.
  model->setData(item.sibling(item.row(), 0), 1, ITEM_ROLE_CHANGE_AGE);
  EXPECT_EQ(window.GetItemTextColor(item), GetTextColor(true));
  EXPECT_EQ(window.GetItemBackgroundColor(item), GetBaseColor());
  EXPECT_EQ(window.GetItemTextColor(QModelIndex()), GetTextColor(true));
  EXPECT_EQ(window.GetItemBackgroundColor(QModelIndex()), GetBaseColor());

  window.m_TreeView->setCurrentIndex(window.MapFromSource(item));
  // Being current is not enough: without focus the background stays plain.
  EXPECT_EQ(window.GetItemBackgroundColor(item), GetBaseColor());
  // Stands in for real input focus, which a window that is never shown does not get.
  window.SetForceFocus(true);
  // IsHighlighted() takes an index of the view's proxy, while the colour getters take one of the
  // source model.
  EXPECT_TRUE(window.IsHighlighted(window.MapFromSource(item)));
  EXPECT_EQ(window.GetItemTextColor(item), GetPrefColor(COLOR_SELECTION_HIGHLIGHT_TEXT));
  EXPECT_EQ(window.GetItemBackgroundColor(item), GetPrefColor(COLOR_SELECTION_HIGHLIGHT));
  // The whole row counts as current.
  EXPECT_EQ(window.GetItemBackgroundColor(item.sibling(item.row(), 0)), GetPrefColor(COLOR_SELECTION_HIGHLIGHT));
}

}  // namespace
