// The rows of the data windows right after they open while the target is
// halted, each opened as a user opens it: Global Data by its keys, whose
// reads are answered while the keys are still held; a watch of a char array
// the program has not filled yet; a data graph of a counter before any
// sample. Each row in view shows its value, as the demo's source gives it.
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"
#include "tests/support/QStringPrinters.h"

#include "device/DeviceDataManager.h"
#include "ui/data/GlobalsWindow.h"
#include "ui/data/WatchWindow.h"
#include "ui/framework/TreeView.h"
#include "ui/graphs/DataGraphWindow.h"

#include <QTest>

#include <functional>

namespace {

class FirstValues : public TypedConsoleSession {
public:
  // A command typed into the console.
  void Command(const QString& line) { Type(line); }

  // Nothing left to read: no update due, no job, every answer delivered
  // (the wait ends once the events have settled).
  static void Idle(CModelViewWindow* window)
  {
    WaitUntil([window] { return !window->IsUpdatePending() && !CDevice::Instance()->IsJobScheduled(JT_ANY); });
  }

  // The reads asked for are answered: no job, no request of the window
  // waiting at the data manager, every answer delivered.
  static void Answered(CModelViewWindow* window)
  {
    WaitUntil([window] {
      if (CDevice::Instance()->IsJobScheduled(JT_ANY))
        return false;
      for (const DATA_REQUEST& request : CDeviceDataManager::GetPendingRequests())
        if (request.Listener == window)
          return false;
      return true;
    });
  }

protected:
  // Halted at main, then at the start of idle_step that many times.
  void HaltAtIdleStep(int times)
  {
    ShowMainWindow();
    StartHalted();
    if (times == 0)
      return;
    Type("Break.Set idle_step");
    for (int i = 0; i < times; ++i) {
      Type("Debug.Continue");
      WaitUntil([] { return CDevice::Instance()->Halted && !CDevice::Instance()->IsJobScheduled(JT_ANY); });
    }
    Type("Break.ClearAll");
  }

  // "name<TAB>value" of each row in the window's view, the empty entry row
  // left out; the punctuation space between digit blocks as a blank.
  static QStringList RowsInView(CModelViewWindow* window)
  {
    const QAbstractItemModel* model = window->GetView()->model();
    int value = -1;
    for (int column = 0; column < model->columnCount(); ++column)
      if (model->headerData(column, Qt::Horizontal).toString() == QLatin1String("Value"))
        value = column;
    QStringList rows;
    for (const QModelIndex& row : window->GetVisibleRowIndexes(0)) {
      const QString name = row.data().toString();
      if (!name.isEmpty())
        rows << name + QLatin1Char('\t') +
                  row.sibling(row.row(), value).data().toString().replace(QChar(0x2008), QLatin1Char(' '));
    }
    return rows;
  }
};

// The constants of types.c as the window writes them.
const QStringList kConstants = {
  "c_bool\t1",
  "c_char\t90 ('Z')",
  "c_double\t-2.7182818284590450908",
  "c_float\t3.141590118408203125",
  "c_int\t-123 456 789",
  "c_llong\t-1 234 567 890 123 456 789",
  "c_long\t-2 000 000 000",
  "c_ptr\t2000 1000",
  "c_schar\t-100 ('\\156')",
  "c_short\t-12 345",
};

// A user's way to open a window or a row, the halts before it, and the
// rows the window shows then at the top of its view.
struct OpenCase {
  const char* name;
  int idleStepHalts;
  std::function<CModelViewWindow*(FirstValues&)> open;
  QStringList rows;
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class FirstValuesOpen : public FirstValues, public testing::WithParamInterface<OpenCase> {};

TEST_P(FirstValuesOpen, RowsShowTheirValuesRightAfterTheyOpen)
{
  TARSUS_REQUIRE_FIRMWARE();
  const OpenCase& c = GetParam();
  HaltAtIdleStep(c.idleStepHalts);
  CModelViewWindow* window = c.open(*this);
  ASSERT_TRUE(window->IsVisible());
  Idle(window);
  EXPECT_EQ(RowsInView(window).mid(0, c.rows.size()), c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    , FirstValuesOpen,
    testing::Values(
        // The reads of the rows in view are answered while the keys are
        // still held.
        OpenCase{"GlobalDataByItsKeys", 0,
                 [](FirstValues&) {
                   CGlobalsWindow* globals = CGlobalsWindow::Instance();
                   // Ten rows in view or more, whatever the header and the filter
                   // bar take of the view.
                   globals->GetView()->setFixedHeight(14 * globals->GetRowHeight());
                   CMainWindow* main = CMainWindow::Instance();
                   QApplication::setActiveWindow(main);
                   QTest::keyPress(main, Qt::Key_G, Qt::AltModifier | Qt::ShiftModifier);
                   FirstValues::Answered(globals);
                   QTest::keyRelease(main, Qt::Key_G, Qt::AltModifier | Qt::ShiftModifier);
                   return globals;
                 },
                 kConstants},
        // At main types_init has not filled the records: the name is empty.
        OpenCase{"AWatchOfAnEmptyCharArray", 0,
                 [](FirstValues& session) {
                   session.Command("Watch.Add g_records[1].name");
                   return CWatchWindow::Instance();
                 },
                 {"g_records[1].name\t\"\""}},
        // idle_step has counted once at its second halt.
        OpenCase{"ADataGraphBeforeAnySample", 2,
                 [](FirstValues& session) {
                   session.Command("Window.Show \"Data Graph\"");
                   session.Command("Window.Add \"Data Graph\" g_tick");
                   return CDataGraphWindow::Instance();
                 },
                 {"g_tick\t1"}}),
    [](const testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

// While halted a graph's Value follows the target: a step over idle_step's
// g_tick++ shows the count one higher, whether or not the sampling that the
// steps start has brought samples of the runs between them.
TEST_F(FirstValues, ADataGraphValueFollowsTheHaltedTarget)
{
  TARSUS_REQUIRE_FIRMWARE();
  HaltAtIdleStep(2);
  Command("Window.Show \"Data Graph\"");
  Command("Window.Add \"Data Graph\" g_tick");
  CDataGraphWindow* graph = CDataGraphWindow::Instance();
  Idle(graph);
  EXPECT_EQ(RowsInView(graph).mid(0, 1), QStringList{"g_tick\t1"});
  for (int step = 0; step < 2; ++step) {
    Command("Debug.StepOver");
    WaitUntil([] { return CDevice::Instance()->Halted && !CDevice::Instance()->IsJobScheduled(JT_ANY); });
  }
  Idle(graph);
  EXPECT_EQ(RowsInView(graph).mid(0, 1), QStringList{"g_tick\t2"});
}

}  // namespace
