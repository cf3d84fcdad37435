// The column filter bar of a shown model-view window over eight rows of a
// text, a decimal, a hexadecimal and a floating-point column: texts typed
// into the cells (character by character, then committed with Return) keep
// the rows the filter syntax says, the Set Filter dialog keeps the same rows
// as the same range typed, moved and hidden columns are filtered by the cell
// above them, the menu guard, and the bar's visibility with the model's rows
// and the preference that disables filter bars.
#include "HeaderTestWindow.h"

#include "core/PrefValues.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/TestPrefs.h"
#include "ui/framework/SetFilterDialog.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>

#include <algorithm>
#include <memory>

namespace {

// Shows a window over a fixed table, works its filter bar as a user would and judges the result by
// the names still in view. The fixture owns the window, and its helpers either type into a cell or
// go through the menu and the Set Filter dialog. Both ways end in the proxy's filters, which the
// tests read back beside the cell texts. Parts of the bar change only as events are processed, so
// the tests wait for a condition before they look. Two parameterised suites run one sequence over
// tables of cases, and the other tests follow a sequence of their own.
enum { NAME = 0, COUNT = 1, ADDRESS = 2, RATIO = 3 };

QVector<HeaderTestModel::Column> Columns()
{
  // Kept in the order of the enum above, whose values index these columns.
  return {{"Name", 1, 0}, {"Count", 4 | 16, 10}, {"Address", 4 | 8, 16}, {"Ratio", 4 | 64, 10}};
}

QVector<QStringList> Rows()
{
  // The values sit on the edges of the filters: counts 4, 5 and 6 around 5, and 20 beside 21.
  // Beta's ratio lies 0.00000006 above 1.5 and gamma's 0.0000002, on either side of 2^-23, which
  // is about 0.00000012.
  return {
      {"alpha", "0", "10", "1.5"},      {"beta", "4", "20", "1.50000006"}, {"gamma", "5", "ff", "1.5000002"},
      {"delta", "6", "100", "2.5"},     {"epsilon", "10", "1000", "-3"},   {"zeta", "15", "1fff", "0.25"},
      {"eta", "20", "2000", "10"},      {"theta", "21", "ffff", "100"},
  };
}

class FilterBarTest : public testing::Test {
protected:
  void SetUp() override
  {
    window = std::make_unique<HeaderTestWindow>(QStringLiteral("Filter Window"), Columns(), true);
    // The rows go in before the bar is asked for, because a bar over an empty model does not stay
    // shown.
    window->m_TestModel->SetRows(Rows());
    window->resize(700, 400);
    window->show();
    window->SetFilterBarShown(true);
    bar = window->Bar();
    ASSERT_NE(bar, nullptr);
    row = bar->GetFilterRow();
    ASSERT_TRUE(bar->IsFilterRowShown());
    // The cells may be filled only once events run. Waiting for the last of the four lets the
    // tests use row->item() without a null check.
    ASSERT_TRUE(ProcessEventsUntil([this] { return row->columnCount() == 4 && row->item(0, 3); }))
        << row->columnCount() << " " << window->Header()->count() << " " << bar->isVisible();
  }

  // The names of the rows the view shows, sorted.
  QStringList ShownNames() const
  {
    // Sorted so that the expected lists do not depend on the view's order. NAME is a model column,
    // so this works even where a test hides it.
    QStringList names = window->ShownTexts(NAME);
    names.sort();
    return names;
  }

  // Takes a position in the bar, not a model column. The two agree only until a column is moved or
  // hidden.
  QModelIndex Cell(int col) const { return row->model()->index(0, col); }
  QPoint CellGlobalPos(int col) const { return row->viewport()->mapToGlobal(row->visualRect(Cell(col)).center()); }

  // Opens the cell's editor as a click does and types the text into it one
  // character at a time, over what it held.
  QLineEdit* Type(int col, const QString& text)
  {
    // Calls the click handler directly and then looks for the editor it put on the cell. The
    // result is null when none was opened, so callers check it.
    bar->OnFilterBarClicked(Cell(col), Qt::LeftButton);
    auto* editor = qobject_cast<QLineEdit*>(row->indexWidget(Cell(col)));
    if (!editor)
      return nullptr;
    // With everything selected, the first insert replaces the old text. An empty text inserts
    // nothing, so the selection has to be deleted instead. Each insert is a change of its own:
    // "10-20" passes through "1", "10" and "10-" on the way.
    editor->selectAll();
    if (text.isEmpty())
      editor->del();
    for (QChar c : text)
      editor->insert(QString(c));
    return editor;
  }

  // Return in the editor: the cell takes the text.
  void Commit(QLineEdit* editor)
  {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(editor, &press);
    // The editor may go only after further events. The column is taken once, so the wait keeps
    // watching the same cell even if the current one changes.
    ProcessEventsUntil([this, col = row->currentColumn()] { return !row->indexWidget(Cell(col)); });
  }

  // Returns void because ASSERT_NE needs it. A failure here leaves only this helper, and the
  // calling test goes on.
  void TypeAndCommit(int col, const QString& text)
  {
    QLineEdit* editor = Type(col, text);
    ASSERT_NE(editor, nullptr);
    Commit(editor);
  }

  // Opens the bar's menu over the cell, chooses Set Filter and answers the
  // dialog with the two bounds; the texts the dialog showed come back.
  QStringList SetFilterThroughDialog(int col, const QString& min, const QString& max)
  {
    QStringList shown;
    bool answered = false;
    // Both answers are set up before the menu is requested, since the menu and the dialog have to
    // be answered while they are open.
    ModalAnswer<QMenu> menu([](QMenu* m) {
      for (QAction* action : m->actions()) {
        if (action->text() == QLatin1String("&Set Filter..."))
          action->trigger();
      }
      m->close();
    });
    ModalAnswer<CFilterHeaderDialog> dialog([&](CFilterHeaderDialog* d) {
      auto* minEdit = d->findChild<QLineEdit*>(QStringLiteral("lineEditMin"));
      auto* maxEdit = d->findChild<QLineEdit*>(QStringLiteral("lineEditMax"));
      // Read before the new bounds are set, so the caller gets what the dialog opened with.
      shown << minEdit->text() << maxEdit->text();
      minEdit->setText(min);
      maxEdit->setText(max);
      d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
      answered = true;
    });
    // The bar ignores a menu request that comes within 100 ms of the last menu. Clearing the time
    // lets one test open the menu twice in a row.
    bar->SetLastMenuTime(0);
    bar->OnFilterBarContextMenuRequested(CellGlobalPos(col));
    EXPECT_EQ(menu.Shown(), 1);
    // The dialog's answer writes to locals of this method, so the method must not return before
    // the answer has run.
    EXPECT_TRUE(ProcessEventsUntil([&] { return answered; }));
    return shown;
  }

  std::unique_ptr<HeaderTestWindow> window;
  // Both point into the window, so they are of use only while it lives.
  CFilterHeaderView* bar = nullptr;
  QTableWidget* row = nullptr;
};

struct TypedCase {
  const char* what;
  int col;
  const char* text;
  const char* names;  // sorted, joined by ","
  const char* shown;  // the cell after the commit
};

// GoogleTest finds this by its name and prints the case's description instead of its raw bytes.
void PrintTo(const TypedCase& c, std::ostream* os)
{
  *os << c.what;
}

// Bounds of a range are included: ff-1000 keeps ff, 100 and 1000. "-5" is looked for as text and
// no count contains it, so no row is left. "PS" finds epsilon, so case does not matter. ">1.5"
// drops beta, whose ratio is less than 2^-23 above the bound, and keeps gamma.
const TypedCase kTypedCases[] = {
    {"range", COUNT, "10-20", "epsilon,eta,zeta", "10-20"},
    {"above", COUNT, ">5", "delta,epsilon,eta,theta,zeta", ">5"},
    {"below", COUNT, "<5", "alpha,beta", "<5"},
    {"exact", COUNT, "5", "gamma", "5"},
    {"up to", COUNT, "<=5", "alpha,beta,gamma", "\u22645"},
    {"from", COUNT, ">=20", "eta,theta", "\u226520"},
    {"up to as its own character", COUNT, "\u22645", "alpha,beta,gamma", "\u22645"},
    {"a negative number is a text filter", COUNT, "-5", "", "-5"},
    {"float above keeps what lies 2^-23 beyond", RATIO, ">1.5", "delta,eta,gamma,theta", ">1.5"},
    {"float exact", RATIO, "2.5", "delta", "2.5"},
    {"float below", RATIO, "<0.25", "epsilon", "<0.25"},
    {"hexadecimal range", ADDRESS, "ff-1000", "delta,epsilon,gamma", "ff-1000"},
    {"text anchored at the end", NAME, "*ta", "beta,delta,eta,theta,zeta", "*ta"},
    {"text anywhere", NAME, "PS", "epsilon", "PS"},
    {"empty text is no filter", NAME, "", "alpha,beta,delta,epsilon,eta,gamma,theta,zeta", "*"},
};

class FilterBarTyped : public FilterBarTest, public testing::WithParamInterface<TypedCase> {};

TEST_P(FilterBarTyped, KeepsTheRowsTheTextSays)
{
  const TypedCase& c = GetParam();
  // The rows are compared before and after the commit, so Return may change the cell's text, as
  // from "<=5" to its one-character form, but not the rows.
  QLineEdit* editor = Type(c.col, c.text);
  ASSERT_NE(editor, nullptr);
  // Filtered while typed, before the commit.
  EXPECT_EQ(ShownNames().join(','), c.names);
  Commit(editor);
  EXPECT_EQ(ShownNames().join(','), c.names);
  EXPECT_EQ(row->item(0, c.col)->text(), QString(c.shown));
}

INSTANTIATE_TEST_SUITE_P(Cases, FilterBarTyped, testing::ValuesIn(kTypedCases));

TEST_F(FilterBarTest, ClearedCellRemovesTheFilterAndShowsAStar)
{
  TypeAndCommit(COUNT, QStringLiteral("10-20"));
  ASSERT_EQ(ShownNames().size(), 3);
  TypeAndCommit(COUNT, QString());
  EXPECT_EQ(ShownNames().size(), 8);
  EXPECT_EQ(row->item(0, COUNT)->text(), QStringLiteral("*"));
  // Eight rows in view could also come from a filter that matches everything, so the stored
  // filters are checked too.
  EXPECT_TRUE(window->Proxy()->GetFilters().isEmpty());
}

TEST_F(FilterBarTest, SetFilterKeepsTheRowsOfTheSameRangeTyped)
{
  TypeAndCommit(COUNT, QStringLiteral("10-20"));
  const QStringList typed = ShownNames();
  ASSERT_EQ(typed.join(','), "epsilon,eta,zeta");
  // The dialog opens with the typed bounds; given again, it keeps the same rows.
  EXPECT_EQ(SetFilterThroughDialog(COUNT, QStringLiteral("10"), QStringLiteral("20")), QStringList({"10", "20"}));
  EXPECT_EQ(ShownNames(), typed);
  EXPECT_EQ(row->item(0, COUNT)->text(), QStringLiteral("10-20"));

  // Now the same range goes in from the dialog alone. The empty bounds it opens with show that
  // nothing of the typed filter stayed behind.
  bar->OnActionClearAllFiltersTriggered();
  ASSERT_EQ(ShownNames().size(), 8);
  EXPECT_EQ(SetFilterThroughDialog(COUNT, QStringLiteral("10"), QStringLiteral("20")), QStringList({"", ""}));
  EXPECT_EQ(ShownNames(), typed);
  const ColumnFilter stored = window->Proxy()->GetFilter(COUNT);
  EXPECT_EQ(stored.Min, 10);
  EXPECT_EQ(stored.Max, 20);
  // The text the dialog wrote, typed again, changes nothing.
  TypeAndCommit(COUNT, QStringLiteral("10-20"));
  EXPECT_EQ(ShownNames(), typed);
}

struct DialogCase {
  const char* what;
  int col;
  const char* min;
  const char* max;
  const char* names;
  const char* shown;
};

void PrintTo(const DialogCase& c, std::ostream* os)
{
  *os << c.what;
}

// "010" is read as octal, so counts from 8 up stay, while the cell keeps the digits as they were
// given. Both ends of 1.5-2.5 are included, which keeps alpha and delta.
const DialogCase kDialogCases[] = {
    {"only Max", COUNT, "", "5", "alpha,beta,gamma", "\u22645"},
    {"only Min", COUNT, "20", "", "eta,theta", "\u226520"},
    {"010 reads 8", COUNT, "010", "", "epsilon,eta,theta,zeta", "\u2265010"},
    {"hexadecimal", ADDRESS, "ff", "1000", "delta,epsilon,gamma", "ff-1000"},
    {"floating point", RATIO, "1.5", "2.5", "alpha,beta,delta,gamma", "1.5-2.5"},
    {"empty bounds remove the filter", COUNT, "", "", "alpha,beta,delta,epsilon,eta,gamma,theta,zeta", "*"},
};

class FilterBarDialog : public FilterBarTest, public testing::WithParamInterface<DialogCase> {};

TEST_P(FilterBarDialog, SetFilterKeepsTheRowsOfItsBounds)
{
  const DialogCase& c = GetParam();
  SetFilterThroughDialog(c.col, c.min, c.max);
  EXPECT_EQ(ShownNames().join(','), c.names);
  EXPECT_EQ(row->item(0, c.col)->text(), QString(c.shown));
  // The bar's own reading of the text it shows keeps the same rows.
  const QStringList fromDialog = ShownNames();
  // Cleared first, so that the rows compared below come from the typed text and not from the
  // dialog's filter.
  bar->OnActionClearAllFiltersTriggered();
  const QString shown = QString::fromUtf8(c.shown);
  // A star is what a cell without a filter shows, so it is turned back into the empty text that
  // stands for no filter.
  TypeAndCommit(c.col, shown == QLatin1String("*") ? QString() : shown);
  EXPECT_EQ(ShownNames(), fromDialog);
}

INSTANTIATE_TEST_SUITE_P(Cases, FilterBarDialog, testing::ValuesIn(kDialogCases));

TEST_F(FilterBarTest, SetFilterRemovesAFilterGivenEmptyBounds)
{
  TypeAndCommit(COUNT, QStringLiteral(">5"));
  ASSERT_EQ(ShownNames().size(), 5);
  // In this whole-number column ">5" is held as a lower bound of 6, and the side without a bound
  // opens empty.
  EXPECT_EQ(SetFilterThroughDialog(COUNT, QString(), QString()), QStringList({"6", ""}));
  EXPECT_EQ(ShownNames().size(), 8);
  EXPECT_FALSE(window->Proxy()->GetFilters().contains(COUNT));
}

TEST_F(FilterBarTest, HexadecimalColumnOpensTheDialogInHexadecimal)
{
  TypeAndCommit(ADDRESS, QStringLiteral("100-1fff"));
  // The bounds come back as 100 and 1fff, not as 256 and 8191, and they are read in the same base
  // when the dialog is accepted.
  EXPECT_EQ(SetFilterThroughDialog(ADDRESS, QStringLiteral("100"), QStringLiteral("1fff")),
            QStringList({"100", "1fff"}));
  EXPECT_EQ(ShownNames().join(','), "delta,epsilon,zeta");
}

TEST_F(FilterBarTest, EachCellFiltersItsOwnColumnWhenColumnsMoveAndHide)
{
  CTableHeader* header = window->Header();
  // moveSection takes visual positions, so the model column is translated first. The order becomes
  // Ratio, Name, Count, Address, and hiding Name leaves Count at cell 1 and Address at cell 2.
  header->moveSection(header->visualIndex(RATIO), 0);
  window->ShowColumn(NAME, false);
  // Shown now: Ratio, Count, Address.
  ASSERT_TRUE(ProcessEventsUntil([this] { return row->columnCount() == 3 && row->item(0, 2); }));
  // From here the first argument is a cell's position. Count 5-20 leaves gamma, delta, epsilon,
  // zeta and eta; the ratio filter then drops epsilon with -3 and zeta with 0.25.
  TypeAndCommit(1, QStringLiteral("5-20"));
  EXPECT_EQ(window->Proxy()->GetFilterText(COUNT), QStringLiteral("5-20"));
  TypeAndCommit(0, QStringLiteral(">1.5"));
  EXPECT_EQ(window->Proxy()->GetFilterText(RATIO), QStringLiteral(">1.5"));
  EXPECT_EQ(ShownNames().join(','), "delta,eta,gamma");
  // The dialog opens with the filter of the column clicked and stores it there.
  EXPECT_EQ(SetFilterThroughDialog(2, QStringLiteral("ff"), QStringLiteral("100")), QStringList({"", ""}));
  EXPECT_EQ(window->Proxy()->GetFilterText(ADDRESS), QStringLiteral("ff-100"));
  EXPECT_EQ(row->item(0, 2)->text(), QStringLiteral("ff-100"));
  EXPECT_EQ(ShownNames().join(','), "delta,gamma");
}

// A clock that stands still makes the age of the last menu exact, so 99 and 100 ms can be told
// apart.
qint64 FixedNow()
{
  return 5000000;
}

TEST_F(FilterBarTest, MenuRequestWithin100MsOfTheLastMenuIsIgnored)
{
  // The clock is set on the class, not on this bar, so it has to be taken out again at the end or
  // later tests would run on it.
  CFilterHeaderView::SetClock(FixedNow);
  ModalAnswer<QMenu> menu([](QMenu* m) { m->close(); });
  bar->SetLastMenuTime(FixedNow() - 99);
  bar->OnFilterBarContextMenuRequested(CellGlobalPos(ADDRESS));
  EXPECT_EQ(menu.Shown(), 0);
  // An ignored request must leave the menu's column untouched as well.
  EXPECT_EQ(bar->GetMenuColumn(), -1);

  bar->SetLastMenuTime(FixedNow() - 100);
  bar->OnFilterBarContextMenuRequested(CellGlobalPos(ADDRESS));
  EXPECT_EQ(menu.Shown(), 1);
  EXPECT_EQ(bar->GetMenuColumn(), int(ADDRESS));
  EXPECT_EQ(bar->GetLastMenuTime(), FixedNow());
  CFilterHeaderView::SetClock(nullptr);
}

TEST_F(FilterBarTest, ClearAllFiltersFromTheMenu)
{
  TypeAndCommit(COUNT, QStringLiteral(">5"));
  TypeAndCommit(NAME, QStringLiteral("*ta"));
  ASSERT_EQ(ShownNames().join(','), "delta,eta,theta,zeta");
  ModalAnswer<QMenu> menu([](QMenu* m) {
    // Clearing is the menu's first action and is found here by its place, so a new entry above it
    // would break this test.
    m->actions().value(0)->trigger();
    m->close();
  });
  bar->OnFilterBarContextMenuRequested(CellGlobalPos(NAME));
  EXPECT_EQ(menu.Shown(), 1);
  EXPECT_EQ(ShownNames().size(), 8);
  for (int c = 0; c < 4; ++c)
    EXPECT_EQ(row->item(0, c)->text(), QStringLiteral("*")) << c;
}

TEST_F(FilterBarTest, BarHidesWithItsFiltersWhenTheModelEmptiesAndReturnsWithRows)
{
  TypeAndCommit(COUNT, QStringLiteral("10-20"));
  ASSERT_EQ(ShownNames().size(), 3);
  window->m_TestModel->SetRows({});
  // Emptying the model also drops the filters. Otherwise the old 10-20 would still hide rows when
  // the eight come back.
  EXPECT_TRUE(ProcessEventsUntil([this] { return !bar->IsFilterRowShown(); }));
  EXPECT_TRUE(window->Proxy()->GetFilters().isEmpty());

  window->m_TestModel->SetRows(Rows());
  EXPECT_TRUE(ProcessEventsUntil([this] { return bar->IsFilterRowShown(); }));
  EXPECT_EQ(ShownNames().size(), 8);
  EXPECT_EQ(row->item(0, COUNT)->text(), QStringLiteral("*"));
}

TEST_F(FilterBarTest, RowsHiddenByTheFiltersKeepTheBar)
{
  TypeAndCommit(NAME, QStringLiteral("nothing matches"));
  ASSERT_EQ(ShownNames().size(), 0);
  // Runs the bar's timed check at once instead of waiting for it. The view has no rows here but
  // the model still has eight, and it is the model that decides.
  bar->OnTimerTimeout();
  EXPECT_TRUE(bar->IsFilterRowShown());
  EXPECT_EQ(window->Proxy()->GetFilterText(NAME), QStringLiteral("nothing matches"));
}

// Does without the fixture, whose SetUp shows the window before it asks for the bar.
TEST(FilterBar, WantedBeforeTheWindowShowsAppearsWithIt)
{
  // As when the user file is read before the windows open.
  HeaderTestWindow window(QStringLiteral("Filter Window"), Columns(), true);
  window.m_TestModel->SetRows(Rows());
  window.SetFilterBarShown(true);
  EXPECT_FALSE(window.Bar()->IsFilterRowShown());
  window.show();
  EXPECT_TRUE(ProcessEventsUntil([&] { return window.Bar()->IsFilterRowShown(); }));
}

TEST_F(FilterBarTest, PreferenceHidesAShownBarWhileTheWindowStillShowsIt)
{
  TestPrefs prefs;
  prefs.Set(PREF_FILTER_BARS_DISABLED, 1);
  // The stored value and the window's notice of it are separate steps. IsFilterBarShown keeps the
  // window's own setting while IsFilterRowShown tells what is on screen, so the bar comes back
  // below without being asked for again.
  window->SetPreference(PREF_FILTER_BARS_DISABLED, 1);
  EXPECT_FALSE(bar->IsFilterRowShown());
  EXPECT_TRUE(window->IsFilterBarShown());

  prefs.Set(PREF_FILTER_BARS_DISABLED, 0);
  window->SetPreference(PREF_FILTER_BARS_DISABLED, 0);
  EXPECT_TRUE(bar->IsFilterRowShown());
  window->SetFilterBarShown(false);
  EXPECT_FALSE(bar->IsFilterRowShown());
  EXPECT_FALSE(window->IsFilterBarShown());
}

TEST_F(FilterBarTest, RowsStartRightBelowTheFilterCells)
{
  // Header, filter cells and rows follow each other without a gap.
  QWidget* viewport = window->m_TreeView->viewport();
  // QRect::bottom() is the last row of pixels inside the rectangle, hence the 1: a frame at y 30
  // with height 20 has its bottom at 49, and the rows must start at 50.
  EXPECT_EQ(viewport->mapTo(bar, QPoint(0, 0)).y(), bar->GetFilterBarFrame()->geometry().bottom() + 1);
  EXPECT_EQ(bar->GetFilterBarFrame()->y(), bar->GetTableHeaderFrame()->geometry().bottom() + 1);
  EXPECT_EQ(window->Header()->mapTo(bar, QPoint(0, 0)).y(), 0);
}

TEST_F(FilterBarTest, UpFromTheFirstRowEntersTheCellAboveAndDownComesBack)
{
  CTreeView* view = window->m_TreeView;
  view->setCurrentIndex(view->model()->index(3, COUNT));
  QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
  QApplication::sendEvent(view, &up);
  EXPECT_EQ(row->indexWidget(Cell(COUNT)), nullptr) << "not from the fourth row";

  view->setCurrentIndex(view->model()->index(0, COUNT));
  QApplication::sendEvent(view, &up);
  EXPECT_EQ(row->currentColumn(), int(COUNT));
  EXPECT_NE(row->indexWidget(Cell(COUNT)), nullptr);
  EXPECT_EQ(view->currentIndex(), view->model()->index(0, COUNT));

  // Moves the view's current cell away first, so that landing on the first row of Count can come
  // only from the filter cell and not from where the view stood.
  view->setCurrentIndex(view->model()->index(2, ADDRESS));
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(row, &down);
  EXPECT_EQ(view->currentIndex(), view->model()->index(0, COUNT));
}

TEST_F(FilterBarTest, CellsAreAsWideAsTheirColumns)
{
  CTableHeader* header = window->Header();
  // Two different widths, so cells matched to the wrong columns would show. Address is not resized
  // and is compared with its own section.
  header->resizeSection(COUNT, 90);
  header->resizeSection(NAME, 70);
  ASSERT_TRUE(ProcessEventsUntil([this] { return row->columnWidth(0) == 70 && row->columnWidth(1) == 90; }));
  EXPECT_EQ(row->columnWidth(2), header->sectionSize(ADDRESS));
}

}  // namespace
