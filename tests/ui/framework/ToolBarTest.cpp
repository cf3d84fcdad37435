// Tool bars of a main window: the "OpenToolbar" line each writes (golden
// lines for docked and floating ones) and reads (a table of lines, comments
// included), the row and column indices of the visible ones, and a close
// that runs Toolbar.Close with the tool bar's title.
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/StringHash.h"
#include "tests/commands/CommandTestSupport.h"
#include "ui/framework/ToolBar.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMainWindow>

#include <algorithm>
#include <array>

namespace {

// "Debug" and "View" share the first row, "Edit" has the second, "Trace"
// floats at (640, 480).
class ToolBars : public testing::Test {
protected:
  ToolBars()
  {
    main.setObjectName("MainWindow");
    main.setGeometry(0, 0, 700, 400);
    // The central widget fills the space that the tool bars leave free; the window owns it once it
    // is set.
    main.setCentralWidget(new QWidget);
    debug = AddToolBar("Debug");
    view = AddToolBar("View");
    main.addToolBarBreak();
    edit = AddToolBar("Edit");
    trace = AddToolBar("Trace");
    // removeToolBar takes Trace out of the main window's layout and hides it. The new window flags
    // then make it a window of its own, although main stays its parent and still deletes it. A
    // hidden window does not come up with its parent, hence the separate trace->show() below.
    main.removeToolBar(trace);
    trace->setParent(&main, Qt::Tool | Qt::FramelessWindowHint);
    trace->move(640, 480);
    main.show();
    trace->show();
    // Showing the windows only queues part of the layout work. Once the events have run, x() and
    // y() are the real positions that the tests compare.
    QApplication::processEvents();
  }

  // Adds a bar at the end of the current tool bar row, so the order of the calls and the break
  // between them decide the arrangement. The action gives the bar some content, and main owns the
  // bar.
  CToolBar* AddToolBar(const char* title)
  {
    auto* bar = new CToolBar(title, &main);
    bar->addAction(QString(title) + " Action");
    main.addToolBar(bar);
    return bar;
  }

  QMainWindow main;
  CToolBar* debug = nullptr;
  CToolBar* view = nullptr;
  CToolBar* edit = nullptr;
  CToolBar* trace = nullptr;
};

// Guards the arrangement that the other tests of this fixture build on, so a different layout
// fails here by name and not as a wrong index elsewhere.
TEST_F(ToolBars, LayoutAsArranged)
{
  ASSERT_EQ(debug->y(), view->y());
  ASSERT_LT(debug->x(), view->x());
  ASSERT_GT(edit->y(), debug->y());
  // Trace's y of 480 has to sort behind both docked rows, because the row test expects it as the
  // last entry.
  ASSERT_LT(edit->y(), 480);
  ASSERT_TRUE(trace->isFloating());
  ASSERT_FALSE(debug->isFloating());
  EXPECT_EQ(CToolBar::GetToolBars().size(), 4);
}

TEST_F(ToolBars, WriteTheirLines)
{
  // A docked bar writes its column and row index as x and y, a floating one its position in
  // pixels. View, second in the first row, therefore gives x=1, y=0, while Trace gives 640 and
  // 480.
  const struct {
    CToolBar* bar;
    const char* line;
  } cases[] = {
    {debug, R"(OpenToolbar="Debug", Floating=0, x=0, y=0)"},
    {view, R"(OpenToolbar="View", Floating=0, x=1, y=0)"},
    {edit, R"(OpenToolbar="Edit", Floating=0, x=0, y=1)"},
    {trace, R"(OpenToolbar="Trace", Floating=1, x=640, y=480)"},
  };
  for (const auto& c : cases) {
    QString line;
    c.bar->WriteSettings(line);
    EXPECT_EQ(line, c.line);
    // A bar has to accept the line it has just written. Reading it back also fills the stored
    // values that are checked after the loop.
    EXPECT_TRUE(c.bar->ReadSettings(line)) << c.line;
  }
  // The stored value is not the number in the text: Floating=1 is kept as 22 and Floating=0 as 4.
  // The position items are kept as they were read.
  EXPECT_EQ(trace->GetStoredValue(CToolBar::TOOLBAR_SETTING_FLOATING), 22u);
  EXPECT_EQ(trace->GetStoredValue(CToolBar::TOOLBAR_SETTING_X), 640u);
  EXPECT_EQ(edit->GetStoredValue(CToolBar::TOOLBAR_SETTING_FLOATING), 4u);
  EXPECT_EQ(edit->GetStoredValue(CToolBar::TOOLBAR_SETTING_Y), 1u);
}

TEST_F(ToolBars, RowsAndColumnsCountVisibleOnes)
{
  // Debug and View share a y and count as one row, so four bars give three entries, sorted from
  // top to bottom. The floating bar takes part with its own y.
  EXPECT_EQ(CToolBar::GetRowPositions(), (QList<int>{debug->y(), edit->y(), 480}));
  EXPECT_EQ(CToolBar::GetColumnIndex(debug->x(), debug->y()), 0);
  EXPECT_EQ(CToolBar::GetColumnIndex(view->x(), view->y()), 1);
  EXPECT_EQ(CToolBar::GetColumnIndex(edit->x(), edit->y()), 0) << "a row of its own";
  // The column is looked up among the bars of the given row only. View's x does not occur in
  // Edit's row, so there is no index for it.
  EXPECT_EQ(CToolBar::GetColumnIndex(view->x(), edit->y()), -1);
  EXPECT_EQ(CToolBar::GetRowIndex(edit->y()), 1);
  EXPECT_EQ(CToolBar::GetRowIndex(12345), -1);
  // A y of -1 asks for the columns of every row together. Bars in different rows may start at the
  // same x, so the expected list drops duplicates; std::unique only removes neighbours, which is
  // why the sort comes first.
  QList<int> all{debug->x(), view->x(), edit->x(), 640};
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  EXPECT_EQ(CToolBar::GetColumnPositions(-1), all);

  view->hide();
  QApplication::processEvents();
  // Hiding View leaves Debug as the single column of the first row, so positions and indices shift
  // with visibility while the list of tool bars does not.
  EXPECT_EQ(CToolBar::GetColumnPositions(debug->y()), QList<int>{debug->x()});
  EXPECT_EQ(CToolBar::GetToolBars().size(), 4) << "hidden ones are still tool bars";
}

// Each line is read after the tool bar's own line "OpenToolbar=<title>,
// Floating=1, x=7, y=9", so a line that is not its own leaves those values.
// %H stands for the hash of "View".
struct ReadCase {
  const char* title;
  const char* line;
  // The expected result of ReadSettings: whether the line names this tool bar.
  bool own;
  std::array<U32, 3> values;  // Floating, x, y
};

// An accepted line replaces the stored values as a whole: an item it leaves out becomes 0, not the
// earlier 7 or 9. Of a repeated item the last one counts, and x=-1 wraps to 0xFFFFFFFF in the
// unsigned store. Names are compared with case, and quotes around them are optional. The %H row
// has the right hash, but under x, so the line is still not the bar's own.
const ReadCase kReadCases[] = {
  {"View", R"(OpenToolbar="View", Floating=1, x=640, y=480)", true, {22, 640, 480}},
  {"Debug", R"(OpenToolbar="View", Floating=1, x=640, y=480)", false, {22, 7, 9}},
  {"View", R"(OpenToolbar="View", Floating=0, x=1, y=2)", true, {4, 1, 2}},
  {"View", R"(OpenToolbar="View", Floating=yes, x=1, y=2)", true, {4, 1, 2}},
  {"View", R"(OpenToolbar="View", y=3)", true, {0, 0, 3}},
  {"View", R"(OpenToolbar=View, x=-1)", true, {0, 0xFFFFFFFF, 0}},
  {"View", R"(OpenToolbar="View", x=1, x=2)", true, {0, 2, 0}},
  {"View", R"(OpenToolbar="View", Floating=1 // x=640, y=480)", true, {22, 0, 0}},
  {"View", R"(OpenToolbar="View", x=5 # y=3)", true, {0, 5, 0}},
  // "//" wins over an earlier "#", which then stays in the x item.
  {"View", R"(OpenToolbar="View", x=5 # y=3, // Floating=1)", true, {0, 0, 0}},
  {"View", R"(// OpenToolbar="View", Floating=0)", false, {22, 7, 9}},
  {"View", R"(# OpenToolbar="View", Floating=0)", false, {22, 7, 9}},
  {"View", R"(OpenToolbar="view", Floating=0)", false, {22, 7, 9}},
  {"View", R"(OpenWindow="View", DockArea=LEFT, x=0, y=1)", false, {22, 7, 9}},
  {"View", R"(x=%H, y=3)", false, {22, 7, 9}},
  {"View", "", false, {22, 7, 9}},
};

class ToolBarLines : public testing::TestWithParam<ReadCase> {};

TEST_P(ToolBarLines, ReadAsStored)
{
  const ReadCase& c = GetParam();
  CToolBar bar(c.title);
  // Puts 22, 7 and 9 in the store first, which makes a rejected line distinguishable from one that
  // was read as zeros.
  ASSERT_TRUE(bar.ReadSettings(QString("OpenToolbar=\"%1\", Floating=1, x=7, y=9").arg(c.title)));
  const QString line = QString(c.line).replace("%H", QString::number(StringHash("View")));
  EXPECT_EQ(bar.ReadSettings(line), c.own);
  // The name value is the hash of the bar's title in each case, also after a line that was not its
  // own.
  EXPECT_EQ(bar.GetStoredValue(CToolBar::TOOLBAR_SETTING_NAME), StringHash(c.title));
  EXPECT_EQ(bar.GetStoredValue(CToolBar::TOOLBAR_SETTING_FLOATING), c.values[0]);
  EXPECT_EQ(bar.GetStoredValue(CToolBar::TOOLBAR_SETTING_X), c.values[1]);
  EXPECT_EQ(bar.GetStoredValue(CToolBar::TOOLBAR_SETTING_Y), c.values[2]);
}

INSTANTIATE_TEST_SUITE_P(Cases, ToolBarLines, testing::ValuesIn(kReadCases));

TEST(ToolBarSettings, NamesAndValueTexts)
{
  CToolBar bar("Debug");
  // The last entry is one past the last setting: id 4 has no name and gives an empty string, as -1
  // does below.
  const QStringList names{"OpenToolbar", "Floating", "x", "y", ""};
  for (int id = 0; id < names.size(); ++id)
    EXPECT_EQ(CToolBar::GetSettingName(id), names[id]);
  EXPECT_EQ(CToolBar::GetSettingName(-1), "");
  // For the name the passed value is ignored and the bar's own title is written in quotes.
  EXPECT_EQ(bar.GetValueText(0, 5), "\"Debug\"");
  EXPECT_EQ(bar.GetValueText(1, 22), "1");
  EXPECT_EQ(bar.GetValueText(1, 4), "0");
  // Of the three values tried for Floating, just 22 is written as 1. Even a stored 1 comes out as
  // 0.
  EXPECT_EQ(bar.GetValueText(1, 1), "0");
  EXPECT_EQ(bar.GetValueText(2, -3), "-3");
  EXPECT_EQ(bar.GetValueText(3, 480), "480");
  EXPECT_EQ(bar.GetValueText(4, 1), "");
  EXPECT_EQ(bar.GetStoredValue(7), 0u);
}

TEST_F(ToolBars, CloseRunsToolbarClose)
{
  QStringList closed;
  TestCommandWindow window([&](int n) {
    if (n != kToolbarClose)
      return;
    // Appends the whole argument list, so the comparison with two titles below also proves that
    // each command carried exactly one argument.
    closed.append(GetCommandArgs(n));
    // As the main window's handler does.
    for (CToolBar* bar : CToolBar::GetToolBars()) {
      // View is left out on purpose: it stays visible unless closing itself hides a bar, which the
      // last check rules out.
      if (bar->windowTitle() == GetCommandArg(n) && bar != view)
        bar->hide();
    }
  });
  trace->close();
  view->close();
  EXPECT_EQ(window.Calls(), (QList<int>{kToolbarClose, kToolbarClose}));
  EXPECT_EQ(closed, (QStringList{"Trace", "View"}));
  EXPECT_FALSE(trace->isVisible()) << "hidden by the command";
  EXPECT_TRUE(view->isVisible()) << "the close itself hides nothing";
}

}  // namespace
