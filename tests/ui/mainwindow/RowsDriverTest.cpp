// The console test driver's "#rows" line over a model-view window of the
// main window: the shown rows of a tree in view order with their depths,
// the current row and the shown columns; the wait for rows whose values are
// still being read; and the errors for other windows and bad lines.
#include "commands/Project.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/GuiRunEnvironment.h"
#include "tests/ui/framework/TestTableModels.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/TreeView.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/testdriver/ConsoleTestDriver.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTimer>

namespace {

const char kName[] = "Row Test";

class RowsTestWindow : public CModelViewWindow {
public:
  explicit RowsTestWindow(QWidget* dock) : CModelViewWindow(dock)
  {
    view = new CTreeView(this, true);
    setCentralWidget(view);
    SetView(view, false);
    model = new CTreeTestModel(3, this);
    SetModel(model);
  }
  // The column-0 view index of a model index.
  QModelIndex ViewIndex(const QModelIndex& modelIndex) const { return MapFromSource(modelIndex); }

  CTreeView* view;
  CTreeTestModel* model;
};

class RowsDriver : public testing::Test {
protected:
  static void SetUpTestSuite() { s_environment = new GuiRunEnvironment; }
  static void TearDownTestSuite() { delete s_environment; }
  void SetUp() override
  {
    m_window = CMainWindow::Instance();
    auto* dock = new CDockWindow(m_window);
    dock->setObjectName(kName);
    m_window->addDockWidget(Qt::LeftDockWidgetArea, dock);
    m_rows = new RowsTestWindow(dock);
    dock->setWidget(m_rows);
    m_window->AddWindow(m_rows);
  }
  void TearDown() override
  {
    m_window->CloseWithoutQuestions();
    delete m_window;
    ElfApi::Close();
    CProject::Instance()->ClearWarnings();
  }

  QStringList Run(const QStringList& lines)
  {
    QStringList out;
    m_result = RunConsoleTestLines(lines, [&out](const QString& text) { out << text; });
    return out;
  }

  // alpha (expanded: a1, a2 with a child of its own, collapsed), beta
  // (collapsed: b1), a row whose name holds a tab.
  void FillTree()
  {
    CTreeTestModel* model = m_rows->model;
    m_alpha = model->AddItem(QModelIndex(), {"alpha", "1", "first"});
    model->AddItem(m_alpha, {"a1", "2", "x"});
    m_a2 = model->AddItem(m_alpha, {"a2", "3", "y"});
    model->AddItem(m_a2, {"a2x", "4", "z"});
    m_beta = model->AddItem(QModelIndex(), {"beta", "5", "second"});
    m_b1 = model->AddItem(m_beta, {"b1", "6", "w"});
    model->AddItem(QModelIndex(), {"ga\tmma", "7", "third"});
    m_rows->view->expand(m_rows->ViewIndex(m_alpha));
  }

  static inline GuiRunEnvironment* s_environment = nullptr;
  CMainWindow* m_window = nullptr;
  RowsTestWindow* m_rows = nullptr;
  QModelIndex m_alpha, m_a2, m_beta, m_b1;
  int m_result = 0;
};

TEST_F(RowsDriver, ShownRowsInViewOrderWithDepthAndCurrentRow)
{
  FillTree();
  m_rows->SetCurrentIndex(m_rows->ViewIndex(m_a2));
  EXPECT_EQ(Run({"#rows Row Test"}), (QStringList{"= ROWS Row Test", "0\talpha\t1\tfirst", "1\ta1\t2\tx",
                                                  "1*\ta2\t3\ty", "0\tbeta\t5\tsecond", "0\tga\\tmma\t7\tthird"}));
  EXPECT_EQ(m_result, 0);

  // A hidden column is left out; moved columns come in header order; the
  // quoted name and the current row on the top level.
  m_rows->view->header()->hideSection(1);
  m_rows->view->header()->moveSection(2, 0);
  m_rows->view->expand(m_rows->ViewIndex(m_a2));
  m_rows->SetCurrentIndex(m_rows->ViewIndex(m_beta));
  EXPECT_EQ(Run({"#rows \"Row Test\" 5000"}), (QStringList{"= ROWS Row Test", "0\tfirst\talpha", "1\tx\ta1",
                                                           "1\ty\ta2", "2\tz\ta2x", "0*\tsecond\tbeta",
                                                           "0\tthird\tga\\tmma"}));
  EXPECT_EQ(m_result, 0);
}

// "#open" expands the rows along a path of names, as a user opens them.
TEST_F(RowsDriver, OpenExpandsAlongAPath)
{
  FillTree();
  EXPECT_EQ(Run({"#open \"Row Test\" alpha/a2", "#open \"Row Test\" beta", "#rows Row Test"}),
            (QStringList{"= ROWS Row Test", "0\talpha\t1\tfirst", "1\ta1\t2\tx", "1\ta2\t3\ty", "2\ta2x\t4\tz",
                         "0\tbeta\t5\tsecond", "1\tb1\t6\tw", "0\tga\\tmma\t7\tthird"}));
  EXPECT_EQ(m_result, 0);
  EXPECT_EQ(Run({"#open \"Row Test\" alpha/zz"}), QStringList{"= ERROR no row \"zz\" in \"Row Test\""});
  EXPECT_EQ(m_result, 1);
  EXPECT_EQ(Run({"#open Row Test"}), QStringList{"= ERROR usage: #open \"WINDOW\" ROW[/ROW...]"});
}

TEST_F(RowsDriver, WaitsForShownRowsBeingRead)
{
  FillTree();
  CTreeTestModel* model = m_rows->model;
  // Under a collapsed parent a row being read is not shown: no wait.
  model->setData(m_b1, 2, ITEM_ROLE_READ_STATE);
  EXPECT_EQ(Run({"#rows \"Row Test\" 0"}).value(0), "= ROWS Row Test");
  EXPECT_EQ(m_result, 0);

  // A shown child being read: the rows come once its value is in, well
  // after the driver's own settling.
  const QModelIndex a1 = model->index(0, 0, m_alpha);
  model->setData(a1, 2, ITEM_ROLE_READ_STATE);
  // The read brings a member of its own.
  QTimer::singleShot(1000, m_rows, [&] {
    model->AddItem(m_alpha, {"a3", "8", "v"});
    model->setData(a1, 1, ITEM_ROLE_READ_STATE);
  });
  const QStringList out = Run({"#rows Row Test"});
  EXPECT_EQ(out.value(0), "= ROWS Row Test");
  EXPECT_EQ(out.value(4), "1\ta3\t8\tv");
  EXPECT_EQ(out.size(), 7);
  EXPECT_EQ(m_result, 0);

  // Never read: an error after the limit, and no rows.
  model->setData(m_alpha, 2, ITEM_ROLE_READ_STATE);
  EXPECT_EQ(Run({"#rows \"Row Test\" 100"}),
            QStringList{"= ERROR the window \"Row Test\" still reads its rows after 100 ms"});
  EXPECT_EQ(m_result, 1);
}

TEST_F(RowsDriver, OtherWindowsAndBadLinesAreErrors)
{
  const struct {
    const char* line;
    const char* error;
  } cases[] = {
    {"#rows Nowhere", "= ERROR no window \"Nowhere\""},
    {"#rows Console", "= ERROR the window \"Console\" shows no rows of a model"},
    {"#rows", "= ERROR usage: #rows WINDOW or #rows \"WINDOW\" MS"},
    {"#rows \"Row Test", "= ERROR usage: #rows WINDOW or #rows \"WINDOW\" MS"},
    {"#rows \"Row Test\" soon", "= ERROR usage: #rows WINDOW or #rows \"WINDOW\" MS"},
    {"#rows \"Row Test\" -5", "= ERROR usage: #rows WINDOW or #rows \"WINDOW\" MS"},
    {"#rows \"\"", "= ERROR usage: #rows WINDOW or #rows \"WINDOW\" MS"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run({c.line}), QStringList{c.error}) << c.line;
    EXPECT_EQ(m_result, 1) << c.line;
  }
  // An empty window: the heading alone.
  EXPECT_EQ(Run({"#rows Row Test"}), QStringList{"= ROWS Row Test"});
  EXPECT_EQ(m_result, 0);
}

// On the shown main window, a window whose dock is closed or behind another
// tab reads nothing: the driver says it is hidden instead of printing rows an
// earlier halt left.
TEST_F(RowsDriver, HiddenWindowIsSaidToBeHidden)
{
  FillTree();
  auto* dock = qobject_cast<CDockWindow*>(m_rows->parentWidget());
  ASSERT_NE(dock, nullptr);
  auto* front = new CDockWindow(m_window);
  front->setObjectName("Row Test Front");
  front->setWidget(new QWidget(front));
  m_window->addDockWidget(Qt::LeftDockWidgetArea, front);
  m_window->resize(800, 600);
  m_window->show();
  Run({});  // the first show's wizard, closed
  EXPECT_EQ(Run({"#rows Row Test"}).value(0), "= ROWS Row Test");
  EXPECT_EQ(m_result, 0);

  const QStringList hidden{"= ERROR the window \"Row Test\" is hidden: its rows are not read"};
  m_window->tabifyDockWidget(dock, front);
  front->raise();
  EXPECT_EQ(Run({"#rows Row Test"}), hidden);
  EXPECT_EQ(m_result, 1);
  dock->raise();
  EXPECT_EQ(Run({"#rows Row Test"}).value(0), "= ROWS Row Test");

  dock->hide();
  EXPECT_EQ(Run({"#rows Row Test"}), hidden);
  EXPECT_EQ(m_result, 1);
}

}  // namespace
