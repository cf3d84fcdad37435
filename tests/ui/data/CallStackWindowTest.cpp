// The call stack window in its dock of the main window on the simulated
// "MPS2-AN386": its rows next to gdb-multiarch's `bt` on qemu-system-arm,
// addr2line and the compiler's stack-usage files; how it drives the unwinder
// open and closed; the model under the tester through halts, steps, resets
// and a disconnect; both layouts; the Stack Info and PC texts; frame
// selection by click, by the closing row, by the instruction back-trace and
// by other windows; the navigation commands a double click runs.
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"
#include "tests/support/Missing.h"

#include "commands/ConsoleCommandLine.h"
#include "core/NumberText.h"
#include "core/PrefValues.h"
#include "core/ui/BacktracePosition.h"
#include "device/CoreModule.h"
#include "device/CoreRegSets.h"
#include "plugins/include/CorePluginApi.h"
#include "tests/support/MovedFirmwareTree.h"
#include "tests/support/QemuRunner.h"
#include "tests/support/TestRegex.h"
#include "tests/support/ToolRunner.h"
#include "tests/support/QStringPrinters.h"
#include "tests/values/ValuesTestSupport.h"
#include "ui/data/CallStackDataModel.h"
#include "ui/data/CallStackWindow.h"
#include "ui/data/LocalsWindow.h"
#include "ui/data/SymbolsDataModel.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/SortFilter.h"
#include "ui/framework/TreeView.h"
#include "values/CallFrame.h"
#include "values/CallStack.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <map>
#include <set>

namespace {

constexpr char kCallStackDock[] = "Call Stack";

// A function's own name: the scopes in front of it dropped, the template
// arguments inside them left alone ("geo::Ring<unsigned short, 8>::push"
// gives "push").
std::string OwnName(const std::string& qualified)
{
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < qualified.size(); ++i) {
    const char c = qualified[i];
    if (c == '<' || c == '(')
      ++depth;
    else if (c == '>' || c == ')')
      --depth;
    else if (depth == 0 && c == ':' && i + 1 < qualified.size() && qualified[i + 1] == ':')
      start = i + 2;
  }
  return qualified.substr(start);
}

// The functions of gdb's `bt`, innermost first.
std::vector<std::string> BtFunctions(const std::string& bt)
{
  static const tarsus::test::Regex frame(R"(^#\d+\s+(?:0x[0-9a-f]+ in )?(.+?) \()");
  std::vector<std::string> functions;
  for (const std::string& line : tarsus::test::TextLines(bt)) {
    tarsus::test::RegexMatch m;
    if (frame.Search(line, &m))
      functions.push_back(OwnName(m[1]));
  }
  return functions;
}

// The static frame sizes of the compiler's stack-usage files of the build,
// by the function's own name; a name used twice is left out.
std::map<std::string, unsigned> StackUsage(const std::string& firmware)
{
  std::map<std::string, unsigned> sizes;
  std::set<std::string> twice;
  QDirIterator files(QString::fromStdString(tarsus::test::FirmwareDir() + "/" + firmware), {"*.su"}, QDir::Files);
  while (files.hasNext()) {
    QFile file(files.next());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
      continue;
    // "demo/shapes.cpp:41:8:void geo::Ring<T, N>::push(T) [with ...]\t16\tstatic"
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
      const QStringList fields = line.split('\t');
      if (fields.size() < 3)
        continue;
      QString name = fields[0].section(':', 3);
      name = name.left(name.indexOf('(') < 0 ? name.size() : name.indexOf('('));
      // "void geo::Ring<T, N>::push": the scopes first, then the return type.
      const std::string own =
        QString::fromStdString(OwnName(name.toStdString())).section(' ', -1).toStdString();
      if (sizes.count(own))
        twice.insert(own);
      sizes[own] = fields[1].toUInt();
    }
  }
  for (const std::string& name : twice)
    sizes.erase(name);
  return sizes;
}

// The display texts of a row of the view's model, column by column.
QStringList RowTexts(const QAbstractItemModel* model, int row)
{
  QStringList texts;
  for (int col = 0; col < model->columnCount(); ++col)
    texts << model->index(row, col).data().toString();
  return texts;
}

class CallStackSession : public TypedConsoleSession {
protected:
  void TearDown() override
  {
    PerformEditPreference(PREF_CALLSTACK_LAYOUT, 0, false, false);
    PerformEditPreference(PREF_CALLSTACK_DEPTH_LIMIT, 50, false, false);
    SetBacktraceIndex(-1);
    TypedConsoleSession::TearDown();
  }

  static CCallStackWindow* Window() { return CCallStackWindow::Instance(); }
  static CCallStackDataModel* Model() { return Window()->GetDataModel(); }

  static void HideDock(const char* name)
  {
    CDockWindow* dock = Dock(name);
    ASSERT_NE(dock, nullptr) << name;
    dock->hide();
    Settle();
  }

  // The main window shown with the call stack in its dock, then the program
  // started and halted at main.
  void StartWithWindow()
  {
    ShowMainWindow();
    ShowDock(kCallStackDock);
    ASSERT_TRUE(Window()->IsOpen());
    StartHalted();
    WaitUnwound();
  }

  static void WaitUnwound()
  {
    WaitUntil([] { return !Window()->IsUnwinding(); });
  }

  QString ContinueToHalt()
  {
    Type("Debug.Continue");
    WaitUntil([] {
      CDevice* d = CDevice::Instance();
      return d->Halted && !d->IsJobScheduled(JT_ANY);
    });
    WaitUnwound();
    EXPECT_TRUE(CDevice::Instance()->Halted);
    return ElfApi::GetSymName(ElfApi::GetFuncAtAddr(Pc(), true), 0);
  }

  // Every row as the view shows it, top to bottom.
  static QList<QStringList> ViewRows()
  {
    const QAbstractItemModel* model = Window()->GetView()->model();
    QList<QStringList> rows;
    for (int row = 0; row < model->rowCount(); ++row)
      rows << RowTexts(model, row);
    return rows;
  }

  static QModelIndex ViewIndexOfRow(int modelRow, int col = 0)
  {
    return Window()->MapFromSource(Model()->index(modelRow, col));
  }

  // A press and release of the left button on the row, as a user clicks.
  static void ClickRow(int modelRow)
  {
    CTreeView* view = Window()->GetView();
    const QRect rect = view->visualRect(ViewIndexOfRow(modelRow, 2));
    ASSERT_TRUE(rect.isValid()) << "row " << modelRow;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    Settle();
  }

  static int CurrentModelRow()
  {
    const QModelIndex current = Window()->MapToSource(Window()->GetCurrentIndex(-1));
    return current.isValid() ? current.row() : -1;
  }

  // The commands run, as "View.Source 0x..." in order.
  struct CommandLog {
    QStringList runs;
    QMap<int, QStringList> stored;
    QList<QMetaObject::Connection> connections;
    CommandLog()
    {
      const struct {
        int command;
        const char* name;
      } watched[] = {{kViewSource, "View.Source"}, {kViewDisassembly, "View.Disassembly"}, {kViewData, "View.Data"}};
      for (const auto& w : watched) {
        QAction* action = GetCommandAction(w.command);
        const int command = w.command;
        const QString name = QString::fromLatin1(w.name);
        if (!action)
          continue;
        // The handler clears its arguments: they are taken when stored.
        connections << QObject::connect(action, &QAction::changed, [this, command] {
          const QStringList args = GetCommandArgs(command);
          if (!args.isEmpty())
            stored[command] = args;
        });
        connections << QObject::connect(action, &QAction::triggered, [this, command, name] {
          runs << (name + " " + stored.value(command).join(' ')).trimmed();
        });
      }
    }
    ~CommandLog()
    {
      for (const auto& c : connections)
        QObject::disconnect(c);
    }
  };
};

// ---- Against gdb, addr2line and the stack-usage files ----

// At the fourth halt at calltree.c:53 (factorial(7)) and in
// geo::Ring::push: the functions in gdb's order, each Source addr2line's
// place of the row's PC, each frame size its function's static size, the
// stop text last. Open, the window asks for the next step at each step's
// end; closed, it commits after one step and unwinds when opened.
TEST_F(CallStackSession, RowsAgreeWithGdbAddr2lineAndStackUsage)
{
  TARSUS_REQUIRE_QEMU_AND_GDB();
  std::vector<std::string> setup = {"set backtrace past-main on", "break calltree.c:53"};
  for (int i = 0; i < 4; ++i)
    setup.push_back("continue");
  const std::vector<std::string> answers = tarsus::test::GdbAnswersOnQemu(
    Elf(), setup, {"bt", "delete", "break shapes.cpp:43", "continue", "bt"});
  ASSERT_EQ(answers.size(), 5u);
  const std::vector<std::string> factorialBt = BtFunctions(answers[0]);
  const std::vector<std::string> pushBt = BtFunctions(answers[4]);
  ASSERT_EQ(factorialBt.size(), 7u) << answers[0];
  ASSERT_FALSE(pushBt.empty()) << answers[4];
  ASSERT_EQ(pushBt[0], "push") << answers[4];
  const std::map<std::string, unsigned> sizes = StackUsage(kFirmware);
  ASSERT_TRUE(sizes.count("factorial") && sizes.count("push") && sizes.count("main")) << "no stack-usage files";

  StartWithWindow();
  CCallStack* stack = CCallStack::Instance();
  int dones = 0;
  int completes = 0;
  QObject scope;  // ends the connection before the locals it captures
  QObject::connect(stack, &CCallStack::UnwindNextFrameDone, &scope, [&dones] { ++dones; });
  QObject::connect(stack, &CCallStack::UnwindComplete, &scope, [&completes] { ++completes; });

  const auto expectRows = [&](const std::vector<std::string>& bt, const char* where) {
    SCOPED_TRACE(where);
    const QList<QStringList> rows = ViewRows();
    ASSERT_EQ(rows.size(), static_cast<int>(bt.size()) + 1);
    std::vector<uint64_t> pcs;
    for (int r = 0; r + 1 < rows.size(); ++r) {
      bool ok = false;
      pcs.push_back(QString(rows[r][CS_COL_PC]).remove(QRegularExpression("[^0-9A-Fa-f]")).toULongLong(&ok, 16));
      EXPECT_TRUE(ok) << rows[r][CS_COL_PC].toStdString();
    }
    const auto places = tarsus::test::Addr2line(Elf(), pcs);
    ASSERT_EQ(places.size(), pcs.size());
    for (int r = 0; r + 1 < rows.size(); ++r) {
      SCOPED_TRACE("row " + std::to_string(r));
      EXPECT_EQ(rows[r][CS_COL_FUNCTION].toStdString(), bt[r]);
      ASSERT_FALSE(places[r].empty());
      const std::string file = QFileInfo(QString::fromStdString(places[r][0].file)).fileName().toStdString();
      EXPECT_EQ(rows[r][CS_COL_SOURCE].toStdString(), file + ":" + std::to_string(places[r][0].line));
      const QRegularExpressionMatch info = QRegularExpression("^ *(\\d+) @ ").match(rows[r][CS_COL_STACK_INFO]);
      ASSERT_TRUE(info.hasMatch()) << rows[r][CS_COL_STACK_INFO].toStdString();
      ASSERT_TRUE(sizes.count(bt[r])) << bt[r] << " not in the stack-usage files";
      EXPECT_EQ(info.captured(1).toUInt(), sizes.at(bt[r])) << bt[r];
    }
    EXPECT_EQ(rows.last()[CS_COL_FUNCTION], stack->GetStopReasonText());
    for (int col = 1; col < CS_COL_COUNT; ++col)
      EXPECT_TRUE(rows.last()[col].isEmpty());
  };

  Type("Break.Set calltree.c:53");
  for (int i = 0; i < 4; ++i) {
    dones = completes = 0;
    ASSERT_EQ(ContinueToHalt(), "factorial") << "halt " << i + 1;
    // One step per frame after frame 0, the last one ending the unwind.
    EXPECT_EQ(dones, stack->GetFrameCount() - 1);
    EXPECT_EQ(completes, 1);
  }
  expectRows(factorialBt, "factorial(7)");

  // Closed: one step, then the commit; opened: the whole stack again.
  HideDock(kCallStackDock);
  ASSERT_FALSE(Window()->IsOpen());
  dones = completes = 0;
  ASSERT_EQ(ContinueToHalt(), "factorial");
  EXPECT_EQ(dones, 1);
  EXPECT_EQ(completes, 1);
  EXPECT_EQ(stack->GetFrameCount(), 2);
  completes = 0;
  ShowDock(kCallStackDock);
  WaitUnwound();
  EXPECT_EQ(completes, 1);
  EXPECT_EQ(stack->GetFrameCount(), static_cast<int>(factorialBt.size()) + 1);
  Type("Break.ClearAll");

  Type("Break.Set shapes.cpp:43");
  ASSERT_TRUE(ContinueToHalt().contains("push"));
  expectRows(pushBt, "geo::Ring::push");
  Type("Break.ClearAll");
}

// ---- The model and the layouts ----

// The model under the tester from construction through halts, steps, a
// reset and a disconnect. A halt with the frame count of the last refresh
// keeps the rows (current row and scroll position stay), another count
// resets them.
TEST_F(CallStackSession, ModelHoldsThroughHaltsStepsResetsAndADisconnect)
{
  ShowMainWindow();
  ShowDock(kCallStackDock);
  QAbstractItemModelTester tester(Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  QAbstractItemModelTester proxyTester(Window()->GetView()->model(),
                                       QAbstractItemModelTester::FailureReportingMode::Fatal);
  // No frames: the closing row alone, row 0, with the current frame's icon.
  ASSERT_EQ(Model()->rowCount(), 1);
  StartHalted();
  WaitUnwound();
  ASSERT_GE(Model()->rowCount(), 2);
  int resets = 0;
  QObject scope;  // ends the connection before the locals it captures
  QObject::connect(Model(), &QAbstractItemModel::modelReset, &scope, [&resets] { ++resets; });

  // factorial(10) at line 53, then down the recursion: each halt one frame more.
  Type("Break.Set calltree.c:53");
  ASSERT_EQ(ContinueToHalt(), "factorial");
  resets = 0;
  ASSERT_EQ(ContinueToHalt(), "factorial");
  EXPECT_EQ(resets, 1) << "a new frame count resets the rows";
  Type("Break.ClearAll");

  // A step over the call stays in the frame: the same count.
  CTreeView* view = Window()->GetView();
  Window()->GetDock()->setMinimumHeight(0);
  view->setFixedHeight(3 * Window()->GetRowHeight() + view->header()->height());
  Settle();
  ClickRow(0);
  ASSERT_EQ(CurrentModelRow(), 0) << view->visualRect(ViewIndexOfRow(0, 2)).y() << " " << view->height() << " "
                                  << view->viewport()->height() << " " << view->isVisible();
  QScrollBar* scroll = view->verticalScrollBar();
  ASSERT_GT(scroll->maximum(), 0);
  scroll->setValue(1);
  const int frames = Model()->rowCount();
  resets = 0;
  QSignalSpy changed(Model(), &QAbstractItemModel::dataChanged);
  Type("Debug.StepOver");
  WaitUntil([] { return CDevice::Instance()->Halted && !CDevice::Instance()->IsJobScheduled(JT_ANY); });
  WaitUnwound();
  EXPECT_EQ(Model()->rowCount(), frames);
  EXPECT_EQ(resets, 0);
  EXPECT_EQ(CurrentModelRow(), 0);
  EXPECT_EQ(scroll->value(), 1);
  // Only frame 0 moved: only its row is announced.
  ASSERT_FALSE(changed.isEmpty());
  EXPECT_EQ(changed.last().at(0).toModelIndex().row(), 0);
  EXPECT_EQ(changed.last().at(1).toModelIndex().row(), 0);
  // The same frames found again: nothing to announce.
  changed.clear();
  ASSERT_TRUE(Window()->StartUnwind());
  WaitUnwound();
  EXPECT_TRUE(changed.isEmpty());
  EXPECT_EQ(resets, 0);
  view->setMinimumHeight(0);
  view->setMaximumHeight(QWIDGETSIZE_MAX);

  // A step into the recursive call: one frame more.
  Type("Debug.StepInto");
  WaitUntil([] { return CDevice::Instance()->Halted && !CDevice::Instance()->IsJobScheduled(JT_ANY); });
  WaitUnwound();
  Type("Debug.Reset");
  WaitUntil([] { return CDevice::Instance()->Halted && !CDevice::Instance()->IsJobScheduled(JT_ANY); });
  WaitUnwound();
  EXPECT_GE(Model()->rowCount(), 2);
  Type("Debug.Stop");
  WaitUntil([] { return !CDevice::Instance()->Connected; });
  EXPECT_EQ(Model()->rowCount(), 1);
  EXPECT_EQ(CCallStack::Instance()->GetFrameCount(), 0);
}

// "Current Frame on Top" runs Edit.Preference; at the bottom the closing row
// comes first and frame 0 last, and the view stays scrolled to the bottom
// as the frames come.
TEST_F(CallStackSession, CurrentFrameAtBottomShowsTheClosingRowFirst)
{
  StartWithWindow();
  Type("Break.Set calltree.c:53");
  for (int i = 0; i < 4; ++i)
    ASSERT_EQ(ContinueToHalt(), "factorial");
  const QList<QStringList> top = ViewRows();
  ASSERT_EQ(top.size(), 8);
  EXPECT_EQ(top.first()[0], "factorial");
  EXPECT_TRUE(top.last()[0].startsWith("Top of stack"));

  QAction* action = Window()->GetCurrFrameOnTopAction();
  ASSERT_NE(action, nullptr);
  EXPECT_TRUE(action->isChecked());
  Mark();
  action->trigger();
  Settle();
  EXPECT_EQ(GetPrefValue(PREF_CALLSTACK_LAYOUT), 1);
  EXPECT_FALSE(action->isChecked());
  EXPECT_TRUE(NewLines().join('\n').contains("Edit.Preference")) << NewLines().join('\n').toStdString();
  QList<QStringList> bottom = ViewRows();
  std::reverse(bottom.begin(), bottom.end());
  EXPECT_EQ(bottom, top);

  // A short view: scrolled to the bottom after the next unwind.
  CTreeView* view = Window()->GetView();
  view->setFixedHeight(3 * Window()->GetRowHeight() + view->header()->height());
  Settle();
  ASSERT_EQ(ContinueToHalt(), "factorial");
  QScrollBar* scroll = view->verticalScrollBar();
  EXPECT_GT(scroll->maximum(), 0);
  EXPECT_EQ(scroll->value(), scroll->maximum());
  const QList<QStringList> deeper = ViewRows();
  ASSERT_EQ(deeper.size(), 9);
  EXPECT_TRUE(deeper.first()[0].startsWith("Top of stack"));
  EXPECT_EQ(deeper.last()[0], "factorial");
  EXPECT_TRUE(CCallStack::Instance()->GetFrame(0, 0).Func != 0);
  view->setMinimumHeight(0);
  view->setMaximumHeight(QWIDGETSIZE_MAX);

  action->trigger();
  Settle();
  EXPECT_EQ(GetPrefValue(PREF_CALLSTACK_LAYOUT), 0);
  EXPECT_TRUE(ViewRows().last()[0].startsWith("Top of stack"));
  Type("Break.ClearAll");
}

// After an unwind every frame's texts fit their columns, in the columns'
// own fonts; the closing row, whose text runs across all columns, widens
// none. A plain list has no branch area left of the names.
TEST_F(CallStackSession, ColumnsFitTheFramesButNotTheClosingRow)
{
  StartWithWindow();
  CTreeView* view = Window()->GetView();
  EXPECT_EQ(view->indentation(), 0);
  for (int col = 0; col < CS_COL_COUNT; ++col)
    view->header()->resizeSection(col, 30);
  Type("Break.Set calltree.c:53");
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(ContinueToHalt(), "factorial");
  const int frames = Model()->rowCount() - 1;
  ASSERT_GE(frames, 5);
  for (int col = 0; col < CS_COL_COUNT; ++col) {
    const QFontMetrics metrics(Window()->GetColumnFont(col));
    for (int row = 0; row < frames; ++row) {
      const QString text = Model()->GetItemText(Model()->index(row, col));
      EXPECT_GE(view->header()->sectionSize(col), metrics.horizontalAdvance(text))
          << "column " << col << " row " << row << " " << text.toStdString();
    }
  }
  const QString closing = Model()->GetItemText(Model()->index(frames, 0));
  ASSERT_TRUE(closing.startsWith("Top of stack"));
  EXPECT_LT(view->header()->sectionSize(0), QFontMetrics(Window()->GetColumnFont(0)).horizontalAdvance(closing));
  Type("Break.ClearAll");
}

// The Stack Info and PC texts: the size padded to the width of the largest,
// "N/A" without a valid SP or PC; the commands an invalid PC hides.
TEST_F(CallStackSession, StackInfoAndPcTexts)
{
  StartWithWindow();
  const CCallFrame top = CCallStack::Instance()->GetFrame(0, 0);
  ASSERT_TRUE(IsFrameSPValid(top));
  const QString sp = FormatHex(GetFrameSP(top), 8, false, true);
  struct Case {
    U32 size;
    U32 largest;
    QString text;
  };
  const Case cases[] = {
    {7, 512, "  7 @ " + sp}, {42, 512, " 42 @ " + sp}, {512, 512, "512 @ " + sp}, {7, 9, "7 @ " + sp},
    {7, 10, " 7 @ " + sp},   {0, 0, "0 @ " + sp},      {7, 1000, "   7 @ " + sp}, {12345, 99999, "12345 @ " + sp},
  };
  for (const Case& c : cases) {
    CCallFrame frame = top;
    frame.FrameSize = c.size;
    EXPECT_EQ(CCallStackDataModel::StackInfoText(frame, c.largest), c.text) << c.size << " of " << c.largest;
  }
  EXPECT_EQ(CCallStackDataModel::StackInfoText(CCallFrame::Empty(), 512), "N/A");
  EXPECT_EQ(CCallStackDataModel::PcText(CCallFrame::Empty()), "N/A");
  EXPECT_EQ(CCallStackDataModel::PcText(top), FormatHex(GetFramePC(top), 8, false, true));

  // The selected frame without a valid PC: no disassembly to show.
  QAction* disassembly = GetCommandAction(kViewDisassembly);
  ASSERT_NE(disassembly, nullptr);
  Window()->UpdateActions();
  EXPECT_TRUE(disassembly->isVisible());
  CCallStack::Instance()->SetSelectedFrame(CCallStack::Instance()->GetFrameCount() + 5);
  Window()->UpdateActions();
  EXPECT_FALSE(disassembly->isVisible());
  EXPECT_FALSE(IsActionAvailable(disassembly));
  EXPECT_FALSE(IsActionAvailable(GetCommandAction(kViewData)));
  CCallStack::Instance()->SetSelectedFrame(0);
  Window()->UpdateActions();
  EXPECT_TRUE(disassembly->isVisible());
}

// The depth limit rebuilds the register-set table: the frames are found
// again (the same rows for a limit above their count); 0 still holds one
// frame. A reset that the main window finishes itself changes nothing.
TEST_F(CallStackSession, DepthLimitAndResetModeThree)
{
  StartWithWindow();
  Type("Break.Set calltree.c:53");
  for (int i = 0; i < 4; ++i)
    ASSERT_EQ(ContinueToHalt(), "factorial");
  Type("Break.ClearAll");
  const QList<QStringList> before = ViewRows();
  ASSERT_EQ(before.size(), 8);
  ASSERT_TRUE(PerformEditPreference(PREF_CALLSTACK_DEPTH_LIMIT, 10, false, false));
  WaitUnwound();
  EXPECT_EQ(Core::GetRegSetFrameCount(), 10u);
  EXPECT_EQ(ViewRows(), before);
  EXPECT_EQ(CCallStack::Instance()->GetFrame(0, 0).Index, 0);
  EXPECT_TRUE(IsFramePCValid(CCallStack::Instance()->GetFrame(6, 0)));

  ASSERT_TRUE(PerformEditPreference(PREF_CALLSTACK_DEPTH_LIMIT, 0, false, false));
  WaitUnwound();
  EXPECT_EQ(Core::GetRegSetFrameCount(), 1u);
  EXPECT_EQ(CCallStack::Instance()->GetFrameCount(), 1);
  EXPECT_EQ(Model()->rowCount(), 2);
  EXPECT_NE(Model()->index(1, 0).data().toString().indexOf("depth limit"), -1);
  ASSERT_TRUE(PerformEditPreference(PREF_CALLSTACK_DEPTH_LIMIT, 50, false, false));
  WaitUnwound();
  EXPECT_EQ(ViewRows(), before);

  // Reset mode 3: nothing.
  CCallStack::Instance()->SetSelectedFrame(2);
  int resets = 0;
  QObject scope;  // ends the connection before the locals it captures
  QObject::connect(Model(), &QAbstractItemModel::modelReset, &scope, [&resets] { ++resets; });
  Window()->OnDeviceResetDone(Pc(), RM_FINISHED_BY_GUI);
  Settle();
  EXPECT_EQ(CCallStack::Instance()->GetSelectedFrame(), 2);
  EXPECT_FALSE(Window()->IsUnwinding());
  EXPECT_EQ(resets, 0);
  EXPECT_EQ(ViewRows(), before);
  CCallStack::Instance()->SetSelectedFrame(0);
}

// Opened while nothing is connected or while the target runs, the window
// starts no unwind: there is no halted CPU to seed frame 0.
TEST_F(CallStackSession, OpeningWithoutAHaltedTargetStartsNoUnwind)
{
  ShowMainWindow();
  int completes = 0;
  QObject scope;  // ends the connection before the locals it captures
  QObject::connect(CCallStack::Instance(), &CCallStack::UnwindComplete, &scope, [&completes] { ++completes; });
  ShowDock(kCallStackDock);
  Window()->OnOpened();
  Settle();
  EXPECT_FALSE(Window()->IsUnwinding());
  EXPECT_EQ(completes, 0);
  EXPECT_EQ(Model()->rowCount(), 1);

  StartHalted();
  WaitUnwound();
  completes = 0;
  Type("Debug.Continue");
  WaitUntil([] { return CDevice::Instance()->Running.load(); });
  Window()->OnOpened();
  Settle();
  EXPECT_FALSE(Window()->IsUnwinding());
  EXPECT_EQ(completes, 0);
  Type("Debug.Halt");
  WaitUntil([] { return CDevice::Instance()->Halted && !CDevice::Instance()->IsJobScheduled(JT_ANY); });
  WaitUnwound();
  EXPECT_EQ(completes, 1);
  Window()->OnOpened();
  WaitUnwound();
  EXPECT_EQ(completes, 2);
}

// ---- Selection and navigation ----

// A click on frame 1 selects it for every window (Local Data shows gdb's
// `frame 1`); a click on the closing row makes the selected frame's row
// current again and announces it; the commands' arguments follow the
// selected frame; the back-trace selects the frame of its function.
TEST_F(CallStackSession, ClicksSelectFramesForEveryWindow)
{
  TARSUS_REQUIRE_QEMU_AND_GDB();
  std::vector<std::string> setup = {"set backtrace past-main on", "break calltree.c:53"};
  for (int i = 0; i < 4; ++i)
    setup.push_back("continue");
  setup.push_back("frame 1");
  const std::vector<std::string> answers = tarsus::test::GdbAnswersOnQemu(Elf(), setup, {"info args"});
  ASSERT_EQ(answers.size(), 1u);
  ASSERT_EQ(answers[0], "n = 8");

  StartWithWindow();
  ShowDock("Local Data");
  ShowDock(kCallStackDock);
  CLocalsWindow* locals = CLocalsWindow::Instance();
  Type("Break.Set calltree.c:53");
  for (int i = 0; i < 4; ++i)
    ASSERT_EQ(ContinueToHalt(), "factorial");
  Type("Break.ClearAll");
  CCallStack* stack = CCallStack::Instance();
  ASSERT_EQ(stack->GetFrameCount(), 7);
  QSignalSpy picked(Window(), &CWindow::CallSiteSelected);

  ClickRow(1);
  ASSERT_EQ(picked.count(), 1);
  EXPECT_EQ(picked.takeFirst().at(0).toInt(), 1);
  EXPECT_EQ(stack->GetSelectedFrame(), 1);
  EXPECT_EQ(CurrentModelRow(), 1);
  // Local Data shows frame 1: its title names the frame, its n is gdb's.
  ShowDock("Local Data");
  EXPECT_EQ(locals->windowTitle(), "Local Data @ factorial");
  CSymbolsDataModel* values = locals->GetSymbolsModel();
  locals->GetView()->setMinimumHeight(2000);
  QApplication::processEvents();
  locals->UpdateData();
  WaitUntil([values] {
    for (int row = 0; row < values->GetRootCount(); ++row)
      if (values->GetReadState(values->index(row, 0)) == SYM_PENDING)
        return false;
    return true;
  });
  ASSERT_GE(values->GetRootCount(), 1);
  EXPECT_EQ((values->index(0, SYM_COL_NAME).data().toString() + " = " + values->index(0, SYM_COL_VALUE).data().toString())
              .toStdString(),
            answers[0]);
  locals->GetView()->setMinimumHeight(0);
  ShowDock(kCallStackDock);
  // Stored for the commands, not run.
  const CCallFrame& frame1 = stack->GetFrame(1, 0);
  const QString pc = "0x" + QString::number(GetFramePC(frame1), 16);
  const QString sp = "0x" + QString::number(GetFrameSP(frame1), 16);
  EXPECT_EQ(GetCommandArgs(kViewSource).join(' ').toLower(), pc);
  EXPECT_EQ(GetCommandArgs(kViewDisassembly).join(' ').toLower(), pc);
  EXPECT_EQ(GetCommandArgs(kViewData).join(' ').toLower(), sp);

  // The closing row: frame 1's row again, frame 1 announced again.
  ClickRow(stack->GetFrameCount());
  ASSERT_EQ(picked.count(), 1);
  EXPECT_EQ(picked.takeFirst().at(0).toInt(), 1);
  EXPECT_EQ(CurrentModelRow(), 1);
  EXPECT_EQ(stack->GetSelectedFrame(), 1);

  // The back-trace: inside factorial with frame 4 selected gives frame 0;
  // with frame 0 selected, nothing.
  ClickRow(4);
  picked.clear();
  ASSERT_EQ(stack->GetSelectedFrame(), 4);
  const U32 inside = Symbol("factorial") + 4;
  SetBacktraceIndex(0, inside);
  ASSERT_TRUE(IsBacktraceAddressValid());
  Window()->OnBacktraceSelectionChanged(0);
  ASSERT_EQ(picked.count(), 1);
  EXPECT_EQ(picked.takeFirst().at(0).toInt(), 0);
  Settle();
  EXPECT_EQ(stack->GetSelectedFrame(), 0);
  EXPECT_EQ(CurrentModelRow(), 0);
  Window()->OnBacktraceSelectionChanged(0);
  Window()->OnBacktraceSelectionChanged(-1);
  EXPECT_EQ(picked.count(), 0);
  SetBacktraceIndex(-1);
}

// A frame whose SP is not valid, selected from another window: the
// selection is announced (EvalFrameFailed), the window makes its row
// current and Local Data shows it.
TEST_F(CallStackSession, AFrameWithoutAValidSpIsStillAnnounced)
{
  StartWithWindow();
  ShowDock("Local Data");
  ShowDock(kCallStackDock);
  Type("Break.Set calltree.c:53");
  for (int i = 0; i < 2; ++i)
    ASSERT_EQ(ContinueToHalt(), "factorial");
  Type("Break.ClearAll");
  CCallStack* stack = CCallStack::Instance();
  ASSERT_GE(stack->GetFrameCount(), 3);
  ClickRow(0);
  ASSERT_EQ(CurrentModelRow(), 0);
  ASSERT_EQ(CLocalsWindow::Instance()->windowTitle(), "Local Data");
  Core::SetRegValue(0, 2, Core::GetStaticInfo().spIndex, ~U64(0), FRAME_VALUE_NOT_AVAILABLE);
  ASSERT_FALSE(IsFrameSPValid(stack->GetFrame(2, 0)));
  EXPECT_EQ(Model()->index(2, CS_COL_STACK_INFO).data().toString(), "N/A");
  QSignalSpy failed(stack, &CCallStack::EvalFrameFailed);
  emit CLocalsWindow::Instance()->CallSiteSelected(2);
  Settle();
  ASSERT_EQ(failed.count(), 1);
  EXPECT_EQ(failed.first().at(0).toInt(), 2);
  EXPECT_EQ(stack->GetSelectedFrame(), 2);
  EXPECT_EQ(CurrentModelRow(), 2);
  EXPECT_EQ(CLocalsWindow::Instance()->windowTitle(), "Local Data @ " + GetFrameFuncText(stack->GetFrame(2, 0)));
}

// Double clicks: the closing row runs nothing; a frame whose source file is
// missing shows its disassembly only; with the file there, the disassembly
// first while that window is visible or tabbed behind, then the source;
// with the disassembly window closed, the source only.
TEST_F(CallStackSession, DoubleClicksRunTheNavigationCommands)
{
  // The firmware as another machine built it: no source file is found
  // until one is redirected to the copy.
  tarsus::test::MovedFirmwareTree tree(kFirmware, QStringLiteral(TARSUS_SOURCE_DIR));
  ASSERT_TRUE(tree.Ok());
  ShowMainWindow();
  ShowDock(kCallStackDock);
  ConfirmPath(QFileInfo(TARSUS_CORE_PLUGIN_PATH).canonicalFilePath());
  Type(QString("Project.SetCorePlugin \"%1\"").arg(TARSUS_CORE_PLUGIN_PATH));
  Type("Project.SetDevice MPS2-AN386");
  Type("Project.SetTargetIF SWD");
  Type(QString("File.Open %1").arg(tree.Elf()));
  ElfApi::RedirectSrcFile(tree.Gone() + "/demo/calltree.c", tree.Tree() + "/demo/calltree.c");
  Type("Debug.Start");
  WaitUntil([] { return CDevice::Instance()->Halted && !CDevice::Instance()->IsJobScheduled(JT_ANY); });
  WaitUnwound();
  Type("Break.Set calltree.c:53");
  ASSERT_EQ(ContinueToHalt(), "factorial");
  Type("Break.ClearAll");
  CCallStack* stack = CCallStack::Instance();
  const int compute = stack->FindFrameOfFunc(ElfApi::GetFuncAtAddr(Symbol("compute_results"), false));
  ASSERT_GT(compute, 0);
  const auto pcOf = [stack](int frame) { return FormatHex(GetFramePC(stack->GetFrame(frame, 0)), 8, false, false); };

  CDockWindow* disassemblyDock = Dock("Disassembly");
  ASSERT_NE(disassemblyDock, nullptr);
  struct Case {
    const char* what;
    int row;
    std::function<void()> arrange;
    QStringList expected;
  };
  const std::vector<Case> cases = {
    {"source missing", compute, [disassemblyDock] { disassemblyDock->hide(); }, {"View.Disassembly " + pcOf(compute)}},
    {"source there, disassembly closed", 0, [disassemblyDock] { disassemblyDock->hide(); }, {"View.Source " + pcOf(0)}},
    {"source there, disassembly visible", 0,
     [disassemblyDock] {
       disassemblyDock->setFloating(false);
       disassemblyDock->show();
       disassemblyDock->raise();
     },
     {"View.Disassembly " + pcOf(0), "View.Source " + pcOf(0)}},
    {"source there, disassembly tabbed behind", 0,
     [disassemblyDock] {
       CMainWindow::Instance()->tabifyDockWidget(disassemblyDock, Dock("Local Data"));
       disassemblyDock->show();
       Dock("Local Data")->show();
       Dock("Local Data")->raise();
     },
     {"View.Disassembly " + pcOf(0), "View.Source " + pcOf(0)}},
    {"closing row", stack->GetFrameCount(), [] {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    Settle();
    if (QString(c.what).contains("tabbed")) {
      CWindow* disassembly = CWindow::GetChildWindow(disassemblyDock);
      ASSERT_NE(disassembly, nullptr);
      ASSERT_TRUE(disassembly->IsObscured());
    }
    CommandLog log;
    Window()->OnItemDoubleClicked(Model()->index(c.row, 0));
    Settle();
    QStringList runs = log.runs;
    for (QString& run : runs)
      run.replace(QRegularExpression("\\s+0x"), " ");
    QStringList expected = c.expected;
    for (QString& e : expected)
      e.replace(QRegularExpression("\\s+0x"), " ");
    EXPECT_EQ(runs.join(" | ").toLower(), expected.join(" | ").toLower());
  }
}

}  // namespace
