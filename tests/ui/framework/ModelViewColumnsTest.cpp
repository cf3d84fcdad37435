// The columns of a model-view window: flags, fonts, fitting widths to the
// contents, the divider's double-click, showing and hiding, the column menu
// and sorting. Item widths are set through decoration pixmaps with empty
// texts, so they do not depend on the fonts.
#include "ViewTestModel.h"

#include "core/ui/Fonts.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/SortFilter.h"
#include "ui/framework/TableHeader.h"
#include "ui/framework/TreeView.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMainWindow>
#include <QStyle>

#include <gtest/gtest.h>

namespace {

class ColumnWindow : public CModelViewWindow {
public:
  explicit ColumnWindow(QWidget* parent = nullptr) : CModelViewWindow(parent, QStringLiteral("Columns"))
  {
    view = new CTreeView(this, true);
    setCentralWidget(view);
    SetView(view, false);
  }
  bool IsFlat() const override { return true; }
  CTreeView* view;
};

struct FlagCase {
  int flags;
  int stored;
};

class ColumnFlagsTest : public ::testing::TestWithParam<FlagCase> {};

TEST_P(ColumnFlagsTest, Normalised)
{
  ColumnWindow window;
  window.SetColumnFlags(3, U8(GetParam().flags));
  EXPECT_EQ(window.GetColumnFlags(3), GetParam().stored);
  EXPECT_EQ(window.GetColumnFlags(4), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ColumnFlagsTest,
                         ::testing::Values(FlagCase{1, 1}, FlagCase{2, 3}, FlagCase{4, 4}, FlagCase{8, 12},
                                           FlagCase{16, 20}, FlagCase{32, 36}, FlagCase{64, 68},
                                           FlagCase{0, 0}));

TEST(ModelViewColumnsTest, FontsBySlot)
{
  ColumnWindow window;
  window.SetColumnFlags(0, 1);
  window.SetColumnFlags(1, 2);
  window.SetColumnFlags(2, 16);
  EXPECT_EQ(window.GetColumnFont(0), GetFont(FONT_ITEM_NAME));
  EXPECT_EQ(window.GetColumnFont(1), GetFont(FONT_ITEM_VALUE));
  EXPECT_EQ(window.GetColumnFont(2), GetFont(FONT_ITEM_VALUE));
}

TEST(ModelViewColumnsTest, SettingsAndDefaults)
{
  ColumnWindow window;
  EXPECT_TRUE(window.GetColumnVisibleFlag(2));
  window.SetColumnVisibleFlag(2, false);
  EXPECT_FALSE(window.GetColumnVisibleFlag(2));
  EXPECT_FALSE(window.GetColumnProperty(1));
  window.SetColumnProperty(1, true);
  EXPECT_TRUE(window.GetColumnProperty(1));
  EXPECT_FALSE(window.IsValueColumn(1));
  window.SetValueColumn(1, true);
  EXPECT_TRUE(window.IsValueColumn(1));

  auto* model = new ViewTestModel(2, &window);
  model->SetHeaders({"Name", "Value"});
  window.SetModel(model);
  EXPECT_EQ(window.GetColumnName(1), "Value");
  window.SetColumnTitle(1, "Contents");
  EXPECT_EQ(window.GetColumnName(1), "Contents");
  EXPECT_EQ(window.GetColumnTitle(0), QString());
  EXPECT_EQ(window.GetItemSizeHint(model->index(0, 0)), QSize(27, window.GetRowHeight()));
  EXPECT_EQ(window.GetHeaderSizeHint(0).width(), 27);
  EXPECT_GT(window.GetHeaderSizeHint(0).height(), 0);
}

// Columns 0..2; column 1 holds the measured items, each of the given
// width: an empty text, a pixmap and the style's spacing after it.
struct FitFixture {
  explicit FitFixture(const QList<QPair<int, int>>& widths)
  {
    model = new ViewTestModel(3, &window);
    const int spacing = window.view->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing);
    for (const auto& group : widths) {
      for (int i = 0; i < group.first; ++i) {
        ViewTestModel::Node* node = model->AddRow({"", "", ""});
        QPixmap pixmap(group.second - 14 - spacing, 1);
        pixmap.fill(Qt::black);
        node->decorations[1] = pixmap;
      }
    }
    window.SetModel(model);
    window.SetSortingEnabled(false);
    window.view->setIndentation(0);
    window.resize(600, 300);
    window.grab();
  }
  ColumnWindow window;
  ViewTestModel* model;
};

TEST(ModelViewColumnsTest, QuantileAndWidest)
{
  FitFixture f({{95, 60}, {5, 400}});
  f.window.ResizeColumn(1, true, 1);
  EXPECT_EQ(f.window.GetColumnWidth(1), 55);
  f.window.ResizeColumn(1, true, 0);
  EXPECT_EQ(f.window.GetColumnWidth(1), 400);
  // Mode 2 follows the column's quantile flag.
  f.window.SetColumnQuantileFit(1, true);
  f.window.ResizeColumn(1, true, 2);
  EXPECT_EQ(f.window.GetColumnWidth(1), 55);
  f.window.SetColumnQuantileFit(1, false);
  f.window.ResizeColumn(1, true, 2);
  EXPECT_EQ(f.window.GetColumnWidth(1), 400);
  EXPECT_EQ(f.window.GetItemSizeHint(f.model->index(0, 1)).width(), 400);
}

TEST(ModelViewColumnsTest, FittingOnlyWidensUnlessForced)
{
  FitFixture f({{10, 80}});
  f.window.GetHeader()->resizeSection(1, 300);
  f.window.ResizeColumns(false);
  EXPECT_EQ(f.window.GetColumnWidth(1), 300);
  f.window.GetHeader()->resizeSection(1, 30);
  f.window.ResizeColumns(false);
  EXPECT_EQ(f.window.GetColumnWidth(1), 80);
}

// A window shown before its values came: once they come, a column widens
// to them as a double-click on its divider would, up to a limit; widths
// restored from the user file stay.
struct StartCase {
  const char* name;
  QString value;      // the text column 1 gets after the window was shown
  bool savedWidths;   // the header's state was restored before
  int width;          // column 1's width afterwards; 0: what a double-click gives
};

void PrintTo(const StartCase& c, std::ostream* os)
{
  *os << c.name;
}

class ColumnStartFitTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(ColumnStartFitTest, ColumnsWidenToValuesThatComeAfterTheyWereShown)
{
  const StartCase& c = GetParam();
  ColumnWindow window;
  auto* model = new ViewTestModel(3, &window);
  model->SetHeaders({"Name", "Value", "Location"});
  for (int i = 0; i < 4; ++i)
    model->AddRow({"name", "", ""});
  window.SetModel(model);
  window.SetSortingEnabled(false);
  window.resize(1000, 300);
  window.show();
  QApplication::processEvents();
  emit window.ContentChanged();
  const int headerWidth = window.GetColumnWidth(1);
  ASSERT_LT(headerWidth, 100);
  QByteArray state;
  if (c.savedWidths) {
    window.GetHeader()->resizeSection(1, 40);
    state = window.GetHeaderState();
    window.SetHeaderState(state);
  }

  for (int i = 0; i < 4; ++i)
    model->TopLevel(i)->texts[1] = c.value;
  model->Reset();
  emit window.ContentChanged();
  const int started = window.GetColumnWidth(1);
  QMetaObject::invokeMethod(window.GetHeader(), "sectionHandleDoubleClicked", Q_ARG(int, 1));
  const int doubleClicked = window.GetColumnWidth(1);
  EXPECT_EQ(started, c.width != 0 ? c.width : doubleClicked) << c.name;
  EXPECT_GT(doubleClicked, headerWidth) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
  Cases, ColumnStartFitTest,
  ::testing::Values(StartCase{"values", "0x20001234 (536875572)", false, 0},
                    StartCase{"a long value", QString(200, 'x'), false, CColumnStartFit::kMaxStartWidth},
                    StartCase{"saved widths", "0x20001234 (536875572)", true, 40}),
  [](const ::testing::TestParamInfo<StartCase>& info) {
    return QString(info.param.name).replace(' ', '_').toStdString();
  });

// A column that follows its texts (values read from the target, a few rows
// at a time and again at every halt) widens to each read that brings a
// wider text, beside a stretched last column, until the user or the user
// file gives it a width.
struct FollowCase {
  const char* name;
  QStringList reads;  // column 1's text of every row, read by read
  const char* given;  // "" none, "user" a divider dragged, "file" the user file's header line
  int width;          // column 1's width afterwards; 0: what a double-click on the widest read gives
  int widest;         // that read
};

void PrintTo(const FollowCase& c, std::ostream* os)
{
  *os << c.name;
}

class ColumnFollowTest : public ::testing::TestWithParam<FollowCase> {};

TEST_P(ColumnFollowTest, ValueColumnWidensToTheValuesRead)
{
  const FollowCase& c = GetParam();
  QMainWindow main;
  // The window's name, which the user file's line gives.
  main.setObjectName("Columns");
  auto* window = new ColumnWindow(&main);
  main.setCentralWidget(window);
  auto* model = new ViewTestModel(3, window);
  model->SetHeaders({"Name", "Value", "Location"});
  for (int i = 0; i < 4; ++i)
    model->AddRow({"name", "", ""});
  window->SetModel(model);
  window->SetSortingEnabled(false);
  window->SetColumnFollowsTexts(1, true);
  main.resize(1000, 300);
  main.show();
  QApplication::processEvents();
  emit window->ContentChanged();
  const int headerWidth = window->GetColumnWidth(1);
  if (QString(c.given) == "user")
    window->GetHeader()->resizeSection(1, 40);
  if (QString(c.given) == "file") {
    auto* header = qobject_cast<CTableHeader*>(window->GetHeader());
    ASSERT_TRUE(header->ReadStateLine(
        "TableHeader=\"Columns\", SortCol=\"Name\", SortOrder=\"ASCENDING\", VisibleCols=[\"Name\";\"Value\";\"Location\"], "
        "ColWidths=[100;40;100]"));
    header->ApplyState();
  }

  // Each answer of a read brings one row's value, as the target's answers come.
  const auto read = [&](const QString& texts) {
    for (int i = 0; i < 4; ++i) {
      model->TopLevel(i)->texts[1] = texts.section(',', i, i);
      model->NotifyDataChanged(model->index(i, 1), model->index(i, 1));
      QApplication::processEvents();
    }
  };
  for (const QString& texts : c.reads)
    read(texts);
  const int followed = window->GetColumnWidth(1);
  // The last column stretches over the rest.
  EXPECT_EQ(window->GetColumnWidth(0) + followed + window->GetColumnWidth(2), window->GetView()->viewport()->width());
  read(c.reads.at(c.widest));
  QMetaObject::invokeMethod(window->GetHeader(), "sectionHandleDoubleClicked", Q_ARG(int, 1));
  EXPECT_GT(window->GetColumnWidth(1), headerWidth);
  EXPECT_EQ(followed, c.width != 0 ? c.width : window->GetColumnWidth(1));
}

INSTANTIATE_TEST_SUITE_P(
  Cases, ColumnFollowTest,
  ::testing::Values(FollowCase{"the widest of one read", {"1,-2.7182818284590450908,3 000 000 000,x"}, "", 0, 0},
                    FollowCase{"a wider value at the next halt", {"1,2,3,4", "1,2,-1 234 567 890 123,4"}, "", 0, 1},
                    FollowCase{"a narrower value at the next halt", {"1,2,-1 234 567 890 123,4", "1,2,3,4"}, "", 0, 0},
                    FollowCase{"a long value", {QString(200, 'x') + ",1,2,3"}, "", CColumnStartFit::kMaxStartWidth, 0},
                    FollowCase{"the users width", {"1,2,3 000 000 000,4"}, "user", 40, 0},
                    FollowCase{"the user files width", {"1,2,3 000 000 000,4"}, "file", 40, 0}),
  [](const ::testing::TestParamInfo<FollowCase>& info) {
    return QString(info.param.name).replace(' ', '_').toStdString();
  });

TEST(ModelViewColumnsTest, DividerDoubleClickNarrows)
{
  FitFixture f({{10, 80}});
  f.window.GetHeader()->resizeSection(1, 300);
  QMetaObject::invokeMethod(f.window.GetHeader(), "sectionHandleDoubleClicked", Q_ARG(int, 1));
  EXPECT_EQ(f.window.GetColumnWidth(1), 80);
}

TEST(ModelViewColumnsTest, FirstResizeMakesLastSectionStretch)
{
  FitFixture f({{1, 80}});
  f.window.GetHeader()->setStretchLastSection(false);
  f.window.GetHeader()->resizeSection(0, 50);
  EXPECT_TRUE(f.window.GetHeader()->stretchLastSection());
}

TEST(ModelViewColumnsTest, OnlyShownColumnCannotBeHidden)
{
  ColumnWindow window;
  window.SetModel(new ViewTestModel(2, &window));
  window.ShowColumn(0, false);
  EXPECT_TRUE(window.GetHeader()->isSectionHidden(0));
  EXPECT_EQ(window.GetVisibleColumnCount(), 1);
  EXPECT_EQ(window.GetLastVisibleColumn(), 1);
  window.ShowColumn(1, false);
  EXPECT_FALSE(window.GetHeader()->isSectionHidden(1));

  window.GetHeader()->setStretchLastSection(false);
  window.GetHeader()->resizeSection(0, 0);
  window.ShowColumn(0, true);
  EXPECT_FALSE(window.GetHeader()->isSectionHidden(0));
  EXPECT_EQ(window.GetColumnWidth(0), 100);
}

TEST(ModelViewColumnsTest, LastVisibleColumnFollowsMovedSections)
{
  ColumnWindow window;
  window.SetModel(new ViewTestModel(3, &window));
  EXPECT_EQ(window.GetLastVisibleColumn(), 2);
  window.GetHeader()->moveSection(0, 2);
  EXPECT_EQ(window.GetLastVisibleColumn(), 0);
  window.ShowColumn(0, false);
  EXPECT_EQ(window.GetLastVisibleColumn(), 2);
}

TEST(ModelViewColumnsTest, ColumnMenuListsOfferedColumns)
{
  ColumnWindow window;
  auto* model = new ViewTestModel(3, &window);
  model->SetHeaders({"Name", "Value", "Type"});
  window.SetModel(model);
  window.SetColumnVisibleFlag(1, false);
  window.ShowColumn(2, false);
  CPopupMenu* menu = window.BuildColumnMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions()[0]->text(), "Name");
  EXPECT_TRUE(menu->actions()[0]->isChecked());
  EXPECT_EQ(menu->actions()[1]->text(), "Type");
  EXPECT_FALSE(menu->actions()[1]->isChecked());

  // Choosing an entry shows or hides its column.
  menu->actions()[1]->trigger();
  EXPECT_FALSE(window.GetHeader()->isSectionHidden(2));
  delete menu;

  for (int col = 0; col < 3; ++col)
    window.SetColumnVisibleFlag(col, false);
  EXPECT_EQ(window.BuildColumnMenu(), nullptr);
}

TEST(ModelViewColumnsTest, HidingTheOnlyShownColumnThroughTheMenuIsRefused)
{
  ColumnWindow window;
  auto* model = new ViewTestModel(2, &window);
  model->SetHeaders({"Name", "Value"});
  window.SetModel(model);
  window.ShowColumn(1, false);
  CPopupMenu* menu = window.BuildColumnMenu();
  ASSERT_NE(menu, nullptr);
  menu->actions()[0]->trigger();  // unchecks "Name"
  EXPECT_FALSE(window.GetHeader()->isSectionHidden(0));
  delete menu;
}

// Rows "b", "c", "a" in column 0 and "2", "1", "3" in column 2, in a
// window inside a main window, which shows it when asked to.
struct SortFixture {
  explicit SortFixture(int rows = 3)
  {
    host.resize(400, 300);
    window = new ColumnWindow(&host);
    host.setCentralWidget(window);
    model = new ViewTestModel(3, window);
    const QStringList texts[] = {{"b", "x", "2"}, {"c", "x", "1"}, {"a", "x", "3"}};
    for (int row = 0; row < rows; ++row)
      model->AddRow(texts[row]);
    window->SetModel(model);
  }
  void Show()
  {
    host.show();
    QApplication::processEvents();
  }
  QString Column(int col) const
  {
    QString out;
    for (int row = 0; row < window->GetProxy()->rowCount(); ++row)
      out += window->GetProxy()->index(row, col).data().toString();
    return out;
  }
  QMainWindow host;
  ColumnWindow* window;
  ViewTestModel* model;
};

TEST(ModelViewColumnsTest, SortItems)
{
  SortFixture f;
  f.Show();
  ASSERT_TRUE(f.window->IsOpen());
  f.window->SortItems(2, 1);
  EXPECT_EQ(f.window->GetSortColumn(), 2);
  EXPECT_EQ(f.window->GetSortOrder(), Qt::AscendingOrder);
  EXPECT_EQ(f.Column(0), "cba");
  f.window->SortItems(-1, 0);
  EXPECT_EQ(f.window->GetSortColumn(), 2);
  EXPECT_EQ(f.Column(0), "abc");
  f.window->SortItems(7, -1);
  EXPECT_EQ(f.window->GetSortColumn(), 2);
  EXPECT_EQ(f.window->GetSortOrder(), Qt::DescendingOrder);
  f.window->SortItems(0, 1);
  EXPECT_EQ(f.Column(0), "abc");

  // New content shows in the current order.
  f.model->TopLevel(0)->texts[0] = "z";
  f.model->Reset();
  f.window->SortItems(-1, -1);
  EXPECT_EQ(f.window->GetSortColumn(), 0);
  EXPECT_EQ(f.Column(0), "acz");
}

TEST(ModelViewColumnsTest, NoSortingWhenClosedDisabledOrEmpty)
{
  SortFixture closed;
  closed.window->SortItems(2, 1);
  EXPECT_NE(closed.window->GetSortColumn(), 2);

  SortFixture disabled;
  disabled.Show();
  disabled.window->SetSortingEnabled(false);
  EXPECT_FALSE(disabled.window->CanSort());
  disabled.window->SortItems(2, 1);
  EXPECT_NE(disabled.window->GetSortColumn(), 2);
  EXPECT_FALSE(disabled.window->GetHeader()->isSortIndicatorShown());

  SortFixture empty(0);
  empty.Show();
  EXPECT_FALSE(empty.window->CanSort());
  empty.window->SortItems(2, 1);
  EXPECT_NE(empty.window->GetSortColumn(), 2);
}

}  // namespace
