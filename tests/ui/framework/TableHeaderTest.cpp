// The table header: its "TableHeader" line of the user file written from a
// 12-column window (a golden line), read back and applied (hidden, moved and
// resized columns, widths below 27 and missing ones, another window's line,
// the sort order in any case, comments, columns that can no longer be shown
// with their widths), the sort indicator under disabled sorting, and the
// conversions between logical columns and shown positions.
#include "HeaderTestWindow.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>

namespace {

// A title's position is its logical column number, which the expected values below use: Name is 0,
// Type is 2 and Description is 11. Twelve columns are two more than a line can hold.
const char* const kTitles[] = {"Name",  "Value", "Type",  "Address", "Size",  "Location",
                               "Access", "Reset", "Mask",  "Offset",  "Bits",  "Description"};

QVector<HeaderTestModel::Column> TwelveColumns()
{
  QVector<HeaderTestModel::Column> columns;
  for (const char* title : kTitles)
    columns.append({title, 1, 0});
  return columns;
}

// The default name is the one in the tests' state lines. ReadStateLine refuses a line that names
// another window.
std::unique_ptr<HeaderTestWindow> MakeWindow(const QString& name = QStringLiteral("Test Window"),
                                             bool sorting = true)
{
  auto window = std::make_unique<HeaderTestWindow>(name, TwelveColumns(), false, sorting);
  // Wide enough that the stretched last section is the only one that grows.
  window->resize(1600, 300);
  return window;
}

// The logical columns shown, in shown order, as "1,0,2".
QString ShownColumns(const QHeaderView* header)
{
  QStringList list;
  for (int i = 0; i < header->count() - header->hiddenSectionCount(); ++i)
    list << QString::number(CTableHeader::ShownToLogicalIndex(header, i));
  return list.join(',');
}

// Entries from VisibleCount on are not part of the saved state, so the loop stops there.
QString SavedColumns(const CTableHeader::HeaderState& state)
{
  QStringList list;
  for (int i = 0; i < state.VisibleCount; ++i)
    list << QString::number(state.VisibleCols[i]);
  return list.join(',');
}

// A width belongs to the column at the same position in VisibleCols, not to the logical column of
// that number.
QString SavedWidths(const CTableHeader::HeaderState& state)
{
  QStringList list;
  for (int i = 0; i < state.VisibleCount; ++i)
    list << QString::number(state.ColWidths[i]);
  return list.join(',');
}

TEST(TableHeader, TwelveColumnWindowWritesTheGoldenLine)
{
  auto window = MakeWindow();
  CTableHeader* header = window->Header();
  ASSERT_NE(header, nullptr);
  ASSERT_EQ(header->count(), 12);
  // Column c gets 30 + 5 * c, so each width identifies its column: Name 30, Value 35, Address 45,
  // Bits 80. The last column is left to stretch.
  for (int c = 0; c < 11; ++c)
    header->resizeSection(c, 30 + 5 * c);
  // Visual order Value, Type, Name, Address...; Type then hidden.
  header->moveSection(header->visualIndex(1), 0);
  header->moveSection(header->visualIndex(0), 2);
  // Eleven columns remain shown, one more than the line takes, so Description is left out of it.
  // Type's width of 40 is missing as well.
  window->ShowColumn(2, false);
  header->setSortIndicator(3, Qt::DescendingOrder);
  // Columns and widths both follow the shown order, so Value's 35 comes before Name's 30. The sort
  // column is written by title, not by number.
  EXPECT_EQ(header->GetStateLine(),
            "TableHeader=\"Test Window\", SortCol=\"Address\", SortOrder=\"DESCENDING\", "
            "VisibleCols=[\"Value\";\"Name\";\"Address\";\"Size\";\"Location\";\"Access\";\"Reset\";\"Mask\";"
            "\"Offset\";\"Bits\"], ColWidths=[35;30;45;50;55;60;65;70;75;80]");
}

TEST(TableHeader, LineReadBackRestoresTheFirstTenColumns)
{
  auto saved = MakeWindow();
  CTableHeader* from = saved->Header();
  for (int c = 0; c < 11; ++c)
    from->resizeSection(c, 40 + c);
  // Location moves to the front, so the ten columns written are 5, 0 to 4 and 6 to 9. Columns 10
  // and 11 do not fit into the line and are hidden after the restore.
  from->moveSection(from->visualIndex(5), 0);
  from->setSortIndicator(5, Qt::AscendingOrder);
  const QString line = from->GetStateLine();

  auto restored = MakeWindow();
  CTableHeader* to = restored->Header();
  // Starts from another sort column and order, so the checks below cannot pass on values that were
  // there before.
  to->setSortIndicator(0, Qt::DescendingOrder);
  ASSERT_TRUE(to->ReadStateLine(line));
  // ReadStateLine fills the saved state and ApplyState carries it over to the sections, so the
  // read has to come first.
  to->ApplyState();
  EXPECT_EQ(ShownColumns(to), "5,0,1,2,3,4,6,7,8,9");
  EXPECT_TRUE(to->isSectionHidden(10));
  EXPECT_TRUE(to->isSectionHidden(11));
  for (int c = 0; c < 10; ++c)
    EXPECT_EQ(to->sectionSize(c), 40 + c) << c;
  EXPECT_EQ(to->sortIndicatorSection(), 5);
  EXPECT_EQ(to->sortIndicatorOrder(), Qt::AscendingOrder);
}

// One state line with the saved state expected after reading it into a fresh header. ApplyState
// plays no part in these cases.
struct LineCase {
  const char* what;
  const char* line;
  // Expected both as the result of ReadStateLine and from HasValidState.
  bool accepted;
  const char* columns;  // the saved logical columns
  const char* widths;   // their saved widths, 0 for none
  // The logical column, 0 when the line names none or an unknown one.
  int sortCol;
  // The value of Qt::SortOrder: 0 ascending, 1 descending.
  int sortOrder;
};

// googletest finds this by the argument's type and prints the case's description on failure
// instead of the bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* os)
{
  *os << c.what;
}

// Widths pair with columns by their place in the line, before unknown or repeated columns are
// dropped. Name, Gone, Type with 50, 60, 70 thus gives columns 0 and 2 with 50 and 70; pairing
// afterwards would give Type 60. An unreadable width becomes 0 but still takes up its place. A
// line without a usable column is refused as a whole: the one with only SortCol="Type" leaves the
// sort column at 0.
const LineCase kLineCases[] = {
    {"all items", "TableHeader=\"Test Window\", SortCol=\"Type\", SortOrder=\"DESCENDING\", "
                  "VisibleCols=[\"Type\";\"Name\"], ColWidths=[50;60]",
     true, "2,0", "50,60", 2, 1},
    {"widths below 27 give 27", "TableHeader=\"Test Window\", VisibleCols=[\"Name\";\"Value\"], ColWidths=[5;300]",
     true, "0,1", "27,300", 0, 0},
    {"a missing width stays 0", "TableHeader=\"Test Window\", VisibleCols=[\"Name\";\"Value\";\"Type\"], ColWidths=[50;60]",
     true, "0,1,2", "50,60,0", 0, 0},
    {"ascending in lower case", "TableHeader=\"Test Window\", SortOrder=\"ascending\", VisibleCols=[\"Name\"]", true,
     "0", "0", 0, 0},
    {"any text without the word is descending", "TableHeader=\"Test Window\", SortOrder=\"up\", VisibleCols=[\"Name\"]",
     true, "0", "0", 0, 1},
    {"text after // is ignored", "TableHeader=\"Test Window\", VisibleCols=[\"Name\"] // , SortOrder=\"DESCENDING\"",
     true, "0", "0", 0, 0},
    {"text after $$ is ignored", "TableHeader=\"Test Window\", VisibleCols=[\"Name\"] $$ SortCol=\"Type\"", true, "0",
     "0", 0, 0},
    {"an unknown sort column leaves 0", "TableHeader=\"Test Window\", SortCol=\"None\", VisibleCols=[\"Value\"]", true,
     "1", "0", 0, 0},
    {"an unknown column is dropped with its width",
     "TableHeader=\"Test Window\", VisibleCols=[\"Name\";\"Gone\";\"Type\"], ColWidths=[50;60;70]", true, "0,2", "50,70",
     0, 0},
    {"widths read after the columns wherever they stand",
     "TableHeader=\"Test Window\", ColWidths=[50;60;70], VisibleCols=[\"Name\";\"Gone\";\"Type\"]", true, "0,2", "50,70",
     0, 0},
    {"an unreadable width keeps its place",
     "TableHeader=\"Test Window\", VisibleCols=[\"Name\";\"Value\";\"Type\"], ColWidths=[50;wide;70]", true, "0,1,2",
     "50,0,70", 0, 0},
    {"a huge width is bounded", "TableHeader=\"Test Window\", VisibleCols=[\"Name\"], ColWidths=[999999999]", true, "0",
     "32767", 0, 0},
    {"a column named twice is shown once",
     "TableHeader=\"Test Window\", VisibleCols=[\"Name\";\"Name\";\"Type\"], ColWidths=[50;60;70]", true, "0,2", "50,70",
     0, 0},
    {"only ten columns are read",
     "TableHeader=\"Test Window\", VisibleCols=[\"Name\";\"Value\";\"Type\";\"Address\";\"Size\";\"Location\";\"Access\";"
     "\"Reset\";\"Mask\";\"Offset\";\"Bits\"]",
     true, "0,1,2,3,4,5,6,7,8,9", "0,0,0,0,0,0,0,0,0,0", 0, 0},
    {"no usable column", "TableHeader=\"Test Window\", VisibleCols=[\"Gone\"], ColWidths=[50]", false, "", "", 0, 0},
    {"no columns at all", "TableHeader=\"Test Window\", SortCol=\"Type\"", false, "", "", 0, 0},
    {"another window's line", "TableHeader=\"Other Window\", VisibleCols=[\"Name\"]", false, "", "", 0, 0},
    {"a line that does not start with the name", "VisibleCols=[\"Name\"], TableHeader=\"Test Window\"", false, "", "", 0,
     0},
    {"a window line", "OpenWindow=\"Test Window\", DockArea=\"LEFT\"", false, "", "", 0, 0},
    {"an empty line", "", false, "", "", 0, 0},
};

class TableHeaderRead : public testing::TestWithParam<LineCase> {};

TEST_P(TableHeaderRead, SavedStateAsRead)
{
  const LineCase& c = GetParam();
  auto window = MakeWindow();
  CTableHeader* header = window->Header();
  EXPECT_EQ(header->ReadStateLine(c.line), c.accepted);
  EXPECT_EQ(header->HasValidState(), c.accepted);
  // Checked for refused lines too: on a fresh header they must leave no columns and the sort
  // values at 0.
  const CTableHeader::HeaderState& state = header->GetSavedState();
  EXPECT_EQ(SavedColumns(state), c.columns);
  EXPECT_EQ(SavedWidths(state), c.widths);
  EXPECT_EQ(state.SortCol, c.sortCol);
  EXPECT_EQ(state.SortOrder, c.sortOrder);
}

INSTANTIATE_TEST_SUITE_P(Cases, TableHeaderRead, testing::ValuesIn(kLineCases));

TEST(TableHeader, AnotherWindowsLineLeavesTheStateAsItWas)
{
  auto window = MakeWindow();
  CTableHeader* header = window->Header();
  ASSERT_TRUE(header->ReadStateLine("TableHeader=\"Test Window\", VisibleCols=[\"Type\";\"Name\"], ColWidths=[50;60]"));
  // The refusal must come before the saved state is touched, or a line meant for another window
  // would wipe what was read for this one.
  EXPECT_FALSE(header->ReadStateLine("TableHeader=\"Other Window\", VisibleCols=[\"Value\"], ColWidths=[90]"));
  EXPECT_EQ(SavedColumns(header->GetSavedState()), "2,0");
  EXPECT_EQ(SavedWidths(header->GetSavedState()), "50,60");
}

TEST(TableHeader, ApplyGivesNarrowWidths27AndMissingOnes100)
{
  auto window = MakeWindow();
  CTableHeader* header = window->Header();
  // Four columns but two widths. Name's 5 is raised to 27 and Value keeps 300. Type has no width,
  // which is saved as 0, and ApplyState turns that into 100.
  ASSERT_TRUE(header->ReadStateLine(
      "TableHeader=\"Test Window\", VisibleCols=[\"Name\";\"Value\";\"Type\";\"Size\"], ColWidths=[5;300]"));
  header->ApplyState();
  EXPECT_EQ(ShownColumns(header), "0,1,2,4");
  EXPECT_EQ(header->sectionSize(0), 27);
  EXPECT_EQ(header->sectionSize(1), 300);
  EXPECT_EQ(header->sectionSize(2), 100);
}

TEST(TableHeader, ColumnTheWindowNoLongerShowsTakesItsWidthAlong)
{
  auto window = MakeWindow();
  // The line still names Value, but the window no longer allows that column, so it has to drop out
  // along with its width.
  window->SetColumnVisibleFlag(1, false);
  CTableHeader* header = window->Header();
  ASSERT_TRUE(header->ReadStateLine(
      "TableHeader=\"Test Window\", VisibleCols=[\"Name\";\"Value\";\"Type\"], ColWidths=[50;60;70]"));
  header->ApplyState();
  EXPECT_EQ(ShownColumns(header), "0,2");
  EXPECT_EQ(header->sectionSize(0), 50);
  // 70 and not 60: Type keeps the width from its own place in the line, although the column before
  // it is gone.
  EXPECT_EQ(header->sectionSize(2), 70);
}

TEST(TableHeader, ReversedOrderIsRestoredWhole)
{
  auto window = MakeWindow();
  CTableHeader* header = window->Header();
  // Moving one section shifts the positions of others, so a full reversal shows a restore that
  // works with outdated positions. The two columns the line does not name end up hidden.
  ASSERT_TRUE(header->ReadStateLine("TableHeader=\"Test Window\", VisibleCols=[\"Offset\";\"Mask\";\"Reset\";"
                                    "\"Access\";\"Location\";\"Size\";\"Address\";\"Type\";\"Value\";\"Name\"]"));
  header->ApplyState();
  EXPECT_EQ(ShownColumns(header), "9,8,7,6,5,4,3,2,1,0");
}

TEST(TableHeader, SortIndicatorFollowsTheWindowsSorting)
{
  // The sort column Type is not among the visible columns. The indicator must still be set to
  // section 2, as sorting does not depend on the column being shown.
  const char* line = "TableHeader=\"Test Window\", SortCol=\"Type\", SortOrder=\"DESCENDING\", VisibleCols=[\"Name\"]";
  auto sorted = MakeWindow(QStringLiteral("Test Window"), true);
  ASSERT_TRUE(sorted->Header()->ReadStateLine(line));
  sorted->Header()->ApplyState();
  EXPECT_TRUE(sorted->Header()->isSortIndicatorShown());
  EXPECT_EQ(sorted->Header()->sortIndicatorSection(), 2);
  EXPECT_EQ(sorted->Header()->sortIndicatorOrder(), Qt::DescendingOrder);

  auto unsorted = MakeWindow(QStringLiteral("Test Window"), false);
  ASSERT_FALSE(unsorted->IsSortingEnabled());
  // The line is accepted here too. Disabled sorting affects just whether the indicator is shown.
  ASSERT_TRUE(unsorted->Header()->ReadStateLine(line));
  unsorted->Header()->ApplyState();
  EXPECT_FALSE(unsorted->Header()->isSortIndicatorShown());
}

TEST(TableHeader, ApplyAnnouncesEveryVisibilityChange)
{
  auto window = MakeWindow();
  CTableHeader* header = window->Header();
  QSignalSpy spy(header, &CTableHeader::SectionVisibilityChanged);
  ASSERT_TRUE(header->ReadStateLine("TableHeader=\"Test Window\", VisibleCols=[\"Type\";\"Name\"]"));
  header->ApplyState();
  // Twelve signals for hiding each column, then two for showing the saved ones. Name is therefore
  // announced twice, at 0 as hidden and at 13 as shown.
  ASSERT_EQ(spy.count(), 14);
  EXPECT_EQ(spy.at(0), QVariantList({0, false}));
  // The saved columns are shown in the line's order, so Type (2) comes before Name (0).
  EXPECT_EQ(spy.at(12), QVariantList({2, true}));
  EXPECT_EQ(spy.at(13), QVariantList({0, true}));
}

TEST(TableHeader, StateNameIsTheWindowsElseTheHeadersObjectName)
{
  auto window = MakeWindow(QStringLiteral("Registers 1"));
  EXPECT_EQ(window->Header()->GetStateName(), QStringLiteral("Registers 1"));
  // A header without a window falls back to its object name, treats the column asked about as
  // showable and gives a height hint of 0.
  CTableHeader loose(nullptr);
  loose.setObjectName(QStringLiteral("LooseHeader"));
  EXPECT_EQ(loose.GetStateName(), QStringLiteral("LooseHeader"));
  EXPECT_TRUE(loose.IsColumnShowable(3));
  EXPECT_EQ(loose.sizeHint().height(), 0);
}

struct IndexCase {
  const char* what;
  // Visual positions, each move applied to the result of the one before. For "moved and hidden", 5
  // to 0 gives 5,0,1,2,3,4, then 3 to 1 gives 5,2,0,1,3,4. Hiding columns 0 and 3 leaves 5,2,1,4.
  QVector<int> moves;   // pairs: from visual, to visual
  QVector<int> hidden;  // logical columns
  const char* shown;    // logical columns in shown order
};

void PrintTo(const IndexCase& c, std::ostream* os)
{
  *os << c.what;
}

const IndexCase kIndexCases[] = {
    {"plain", {}, {}, "0,1,2,3,4,5"},
    {"hidden", {}, {1, 4}, "0,2,3,5"},
    {"moved", {0, 5}, {}, "1,2,3,4,5,0"},
    {"moved and hidden", {5, 0, 3, 1}, {0, 3}, "5,2,1,4"},
    {"all but one hidden", {}, {0, 1, 2, 4, 5}, "3"},
};

class TableHeaderIndex : public testing::TestWithParam<IndexCase> {};

TEST_P(TableHeaderIndex, ShownAndLogicalIndicesConvertBothWays)
{
  const IndexCase& c = GetParam();
  QVector<HeaderTestModel::Column> columns;
  for (int i = 0; i < 6; ++i)
    columns.append({QStringLiteral("C%1").arg(i), 1, 0});
  HeaderTestWindow window(QStringLiteral("Index Window"), columns, false);
  CTableHeader* header = window.Header();
  // Steps by pairs. The i + 1 in the condition keeps an unpaired last entry from being read past
  // the end.
  for (int i = 0; i + 1 < c.moves.size(); i += 2)
    header->moveSection(c.moves[i], c.moves[i + 1]);
  // Hiding goes by logical column, which the moves above do not change.
  for (int logical : c.hidden)
    header->SetColumnHidden(logical, true);
  EXPECT_EQ(ShownColumns(header), c.shown);
  const QStringList shown = QString(c.shown).split(',');
  // The reverse conversion: the column at shown position i must lead back to i, with hidden
  // sections in between not counted.
  for (int i = 0; i < shown.size(); ++i)
    EXPECT_EQ(CTableHeader::LogicalToShownIndex(header, shown[i].toInt()), i) << i;
  // One past the last shown column gives -1 even where hidden sections remain. In the "hidden"
  // case that is position 4 of a header with six sections.
  EXPECT_EQ(CTableHeader::ShownToLogicalIndex(header, shown.size()), -1);
  EXPECT_EQ(CTableHeader::ShownToLogicalIndex(header, -1), -1);
  // The logical columns run from 0 to 5, so 6 is the first one out of range. The next line
  // requires a null header to be answered with -1 as well.
  EXPECT_EQ(CTableHeader::LogicalToShownIndex(header, 6), -1);
  EXPECT_EQ(CTableHeader::LogicalToShownIndex(nullptr, 0), -1);
}

INSTANTIATE_TEST_SUITE_P(Cases, TableHeaderIndex, testing::ValuesIn(kIndexCases));

}  // namespace
