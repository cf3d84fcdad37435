// The watch window in its dock of the main window on the simulated
// "MPS2-AN386": the watched values after halts and writes next to
// gdb-multiarch's "print" on qemu-system-arm at the same points, rows merged
// in place or replaced with the view kept, the halts coalesced into one
// evaluation and logged, and a local followed into the selected frame.
#include "tests/ui/data/SymbolsSessionSupport.h"
#include "tests/support/Missing.h"

#include "core/CmdLineOptions.h"
#include "core/MessageOutput.h"
#include "core/OutputFiles.h"
#include "tests/support/ToolRunner.h"
#include "tests/values/ValuesTestSupport.h"
#include "ui/data/WatchWindow.h"
#include "ui/testdriver/ConsoleTestDriver.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using symbols_test::FromGdb;
using symbols_test::FromWindow;
using symbols_test::PrintValue;

// The idle_step halts: the watched expressions, the rows opened under them
// and the members written between the halts.
const char* const kWatched[] = {"g_tick", "g_record", "g_nodes[g_tick & 3]", "nosuch"};
// The rows compared with gdb at each halt, by their full expression.
const char* const kCompared[] = {"g_tick",          "g_record.name",         "g_record.origin.x",
                                 "g_record.origin.y", "g_record.color",      "g_record.state",
                                 "g_record.label",  "g_record.weight",       "g_nodes[g_tick & 3].value",
                                 "g_nodes[g_tick & 3].next"};
constexpr int kHalts = 3;
// What is written before the second and third halts: origin.x, weight.
const char* const kWrites[][2] = {{"1001", "0.375"}, {"-1002", "2.5"}};

// gdb's answers at the same points, from one run: factorial's n in frames
// 0 and 1 at the fourth halt at calltree.c:53, then per idle_step halt the
// compared rows and the address of g_nodes[g_tick & 3].
struct GdbReference {
  std::string n0, n1;
  std::vector<std::map<std::string, std::string>> halts;  // expression -> value
  std::vector<U64> nodeAddress;
  std::string out;  // everything, for messages
};

const GdbReference& Reference(const std::string& elf)
{
  static const GdbReference reference = [&elf] {
    std::vector<std::string> commands = {"print n", "frame 1", "print n", "delete", "break idle_step"};
    std::vector<std::pair<size_t, std::string>> asked;  // command index, expression
    std::vector<size_t> addressAt;
    for (int halt = 0; halt < kHalts; ++halt) {
      if (halt > 0) {
        commands.push_back(std::string("set var g_record.origin.x = ") + kWrites[halt - 1][0]);
        commands.push_back(std::string("set var g_record.weight = ") + kWrites[halt - 1][1]);
      }
      commands.push_back("continue");
      for (const char* expression : kCompared) {
        asked.push_back({commands.size(), expression});
        commands.push_back(std::string("print ") + expression);
      }
      addressAt.push_back(commands.size());
      commands.push_back("print/x (unsigned long)&g_nodes[g_tick & 3]");
    }
    const std::vector<std::string> answers = tarsus::test::GdbAnswersOnQemu(
        elf, {"break calltree.c:53", "continue", "continue", "continue", "continue"}, commands);
    GdbReference r;
    for (const std::string& a : answers)
      r.out += a + "\n";
    r.n0 = PrintValue(answers[0]);
    r.n1 = PrintValue(answers[2]);
    r.halts.resize(kHalts);
    const size_t perHalt = asked.size() / kHalts;
    for (size_t i = 0; i < asked.size(); ++i)
      r.halts[i / perHalt][asked[i].second] = PrintValue(answers[asked[i].first]);
    for (size_t at : addressAt) {
      const std::string value = PrintValue(answers[at]);
      r.nodeAddress.push_back(value.empty() ? 0 : std::stoull(value, nullptr, 16));
    }
    return r;
  }();
  return reference;
}

class WatchSession : public symbols_test::SymbolsSessionBase {
protected:
  void SetUp() override
  {
    SymbolsSessionBase::SetUp();
    TARSUS_REQUIRE_QEMU_AND_GDB();
  }

  // Shown before the program loads, then halted at main with the watch
  // window's dock on top.
  CWatchWindow* Ready()
  {
    ShowMainWindow();
    StartHalted();
    ShowDock("Watched Data");
    CWatchWindow* watch = CWatchWindow::Instance();
    EXPECT_TRUE(watch->IsOpen());
    watch->GetView()->setMinimumHeight(4000);
    return watch;
  }

  // The row of that full expression at any depth of the model.
  static QModelIndex Find(CWatchWindow* watch, const QString& expression, const QModelIndex& parent = QModelIndex())
  {
    CWatchDataModel* model = watch->GetWatchModel();
    for (int row = 0; row < model->rowCount(parent); ++row) {
      const QModelIndex index = model->index(row, 0, parent);
      CSymbol* symbol = model->GetSymbol(index);
      if (!symbol)
        continue;
      if (symbol->GetExpression() == expression || (!parent.isValid() && symbol->GetName() == expression))
        return index;
      const QModelIndex below = Find(watch, expression, index);
      if (below.isValid())
        return below;
    }
    return QModelIndex();
  }

  static QString Value(const QModelIndex& index)
  {
    return index.sibling(index.row(), SYM_COL_VALUE).data(Qt::DisplayRole).toString();
  }

  static void Expand(CWatchWindow* watch, const QString& expression)
  {
    const QModelIndex index = Find(watch, expression);
    ASSERT_TRUE(index.isValid()) << expression.toStdString();
    watch->GetView()->expand(watch->MapFromSource(index));
    QApplication::processEvents();
    watch->UpdateData();
  }

  // The driver's "#rows" lines of the window: per shown row its depth with
  // "*" on the current row, then the shown columns.
  static QStringList ShownRows()
  {
    QStringList out;
    RunConsoleTestLines({"#rows \"Watched Data\""}, [&out](const QString& line) { out << line; });
    const int head = out.indexOf("= ROWS Watched Data");
    EXPECT_GE(head, 0) << out.join('\n').toStdString();
    return head < 0 ? QStringList() : out.mid(head + 1);
  }

  // The depth, current mark and expression of each shown row: what a
  // restored view brings back.
  static QStringList ViewShape(const QStringList& rows)
  {
    QStringList shape;
    for (const QString& row : rows)
      shape << row.section('\t', 0, 1);
    return shape;
  }

  // The compared rows against gdb's answers at that halt.
  static void ExpectGdbValues(CWatchWindow* watch, int halt)
  {
    SCOPED_TRACE("halt " + std::to_string(halt + 1));
    const GdbReference& gdb = Reference(Elf());
    ASSERT_LT(size_t(halt), gdb.halts.size());
    for (const char* expression : kCompared) {
      const QModelIndex index = Find(watch, expression);
      ASSERT_TRUE(index.isValid()) << expression << " is not shown";
      // Read again at this halt, not left from an earlier one.
      EXPECT_EQ(watch->GetWatchModel()->GetReadState(index), U32(SYM_VALID)) << expression;
      const std::string ours = Value(index).toStdString();
      const std::string theirs = gdb.halts[size_t(halt)].at(expression);
      ASSERT_FALSE(theirs.empty()) << expression << "\n" << gdb.out;
      EXPECT_EQ(FromWindow(Value(index), watch->GetItemDisplayFormat(index)), FromGdb(theirs))
        << expression << ": ours " << ours << ", gdb " << theirs;
    }
    // The moving row lies where gdb finds it.
    const QModelIndex node = Find(watch, "g_nodes[g_tick & 3]");
    ASSERT_TRUE(node.isValid());
    bool inMemory = false;
    const U64 address = watch->GetWatchModel()->GetSymbol(node)->GetAddress(&inMemory);
    EXPECT_TRUE(inMemory);
    EXPECT_EQ(address, gdb.nodeAddress[size_t(halt)]);
  }

  // A member's Value cell edited as a user types it.
  static void Write(CWatchWindow* watch, const QString& expression, const QString& text)
  {
    const QModelIndex index = Find(watch, expression);
    ASSERT_TRUE(index.isValid()) << expression.toStdString();
    ASSERT_TRUE(watch->GetWatchModel()->setData(index.sibling(index.row(), SYM_COL_VALUE), text, Qt::EditRole))
      << expression.toStdString() << " = " << text.toStdString();
    Settle();
  }
};

// Three halts in idle_step with g_tick, g_record (and its origin) opened,
// g_nodes[g_tick & 3] (opened) and a name the program lacks watched, and
// two writes into g_record between them: the values are gdb's at the same
// points; a write moves nothing and merges in place, a halt replaces the
// moved row and brings the view back; g_record keeps its member objects.
TEST_F(WatchSession, HaltsAndWritesShowGdbsValuesMergedInPlaceOrReplacedWithTheViewKept)
{
  const GdbReference& gdb = Reference(Elf());
  ASSERT_EQ(gdb.halts.size(), size_t(kHalts)) << gdb.out;
  CWatchWindow* watch = Ready();
  CWatchDataModel* model = watch->GetWatchModel();
  // Qt's checks over every insertion, merge and reset below.
  QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  int resets = 0;
  QObject scope;  // ends the connection before the locals it captures
  QObject::connect(model, &QAbstractItemModel::modelReset, &scope, [&resets] { ++resets; });
  for (const char* expression : kWatched)
    Type(QString("Watch.Add \"%1\"").arg(expression));
  ASSERT_EQ(model->GetRootCount(), 4) << ShownRows().join('\n').toStdString() << "\n"
                                      << NewLines().join('\n').toStdString();
  ASSERT_EQ(model->Expressions().size(), 4);
  Type("Break.Set idle_step");

  const CSymbol* origin = nullptr;
  QStringList shapeBefore;
  for (int halt = 0; halt < kHalts; ++halt) {
    SCOPED_TRACE("halt " + std::to_string(halt + 1));
    if (halt > 0) {
      // ---- A write: nothing moves, every row merged in place ----
      const int evaluated = watch->GetEvaluationCount();
      resets = 0;
      Write(watch, "g_record.origin.x", kWrites[halt - 1][0]);
      Write(watch, "g_record.weight", kWrites[halt - 1][1]);
      WaitForReads(watch);
      EXPECT_GE(watch->GetEvaluationCount(), evaluated + 4) << "the write was not followed by an evaluation";
      EXPECT_EQ(resets, 0) << "a write that moves nothing reset the model";
      EXPECT_EQ(FromWindow(Value(Find(watch, "g_record.origin.x")), 10), FromGdb(kWrites[halt - 1][0]));
      EXPECT_EQ(model->GetSymbol(Find(watch, "g_record.origin")), origin) << "g_record's members were made again";
      EXPECT_EQ(ViewShape(ShownRows()), shapeBefore);
      resets = 0;
    }
    ASSERT_EQ(ContinueToHalt(), "idle_step");
    WaitForReads(watch);
    if (halt == 0) {
      // The user opens g_record, its origin and the node, and selects origin.x.
      Expand(watch, "g_record");
      Expand(watch, "g_record.origin");
      Expand(watch, "g_nodes[g_tick & 3]");
      WaitForReads(watch);
      const QModelIndex x = Find(watch, "g_record.origin.x");
      ASSERT_TRUE(x.isValid());
      watch->SetCurrentIndex(watch->MapFromSource(x));
      origin = model->GetSymbol(Find(watch, "g_record.origin"));
      ASSERT_NE(origin, nullptr);
      shapeBefore = ViewShape(ShownRows());
      ASSERT_TRUE(shapeBefore.contains("2*\tx")) << shapeBefore.join('\n').toStdString();
    } else {
      // g_nodes[g_tick & 3] moved: replaced once, the view brought back.
      EXPECT_EQ(resets, 1);
      EXPECT_EQ(ViewShape(ShownRows()), shapeBefore);
      EXPECT_EQ(model->GetSymbol(Find(watch, "g_record.origin")), origin) << "g_record was replaced";
    }
    ExpectGdbValues(watch, halt);
    // A name the program lacks keeps its row, without value.
    const QModelIndex missing = model->index(3, 0);
    EXPECT_EQ(missing.data().toString(), "nosuch");
    EXPECT_EQ(Value(missing), QString());
    EXPECT_EQ(model->GetRootCount(), 4);
  }
  Type("Break.ClearAll");
}

// Ten updates asked for before the event loop runs again evaluate every
// expression once. A halt with nothing watched writes nothing to the
// program log; with expressions, both lines.
TEST_F(WatchSession, UpdatesAreCoalescedAndLoggedOnlyWithExpressions)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString logPath = dir.filePath("program.log");
  g_CmdLineOptions.logFile = logPath;
  ASSERT_TRUE(OpenOutputFile(OUTPUT_FILE_PROGRAM_LOG, GetLogFilePath()));
  // The watch window's lines written since the last call.
  int seen = 0;
  const auto watchLines = [&] {
    FlushLogBuffer();
    QFile file(logPath);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList all = QString::fromUtf8(file.readAll()).split('\n');
    QStringList lines;
    for (int i = seen; i < all.size(); ++i)
      if (all[i].contains("Watched Data Window:"))
        lines << all[i].section(" in ", 0, 0).trimmed();
    seen = all.size() - 1;
    return lines;
  };
  const auto closeLog = [] {
    FlushLogBuffer();
    CloseOutputFile(OUTPUT_FILE_PROGRAM_LOG);
    g_CmdLineOptions.logFile.clear();
  };

  CWatchWindow* watch = Ready();
  Type("Break.Set idle_step");
  watchLines();
  ASSERT_EQ(ContinueToHalt(), "idle_step");
  WaitForReads(watch);
  EXPECT_EQ(watchLines().join('|').toStdString(), "") << "a halt with nothing watched was logged";

  Type("Watch.Add g_tick");
  Type("Watch.Add g_record.origin");
  WaitForReads(watch);
  watchLines();
  ASSERT_EQ(ContinueToHalt(), "idle_step");
  WaitForReads(watch);
  const QStringList lines = watchLines();
  const QStringList both = {"i  Watched Data Window: evaluated expressions", "i  Watched Data Window: updated"};
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_EQ(lines.mid(0, 2).join('|').toStdString(), both.join('|').toStdString());
  EXPECT_EQ(lines.size() % 2, 0) << lines.join('\n').toStdString();

  // Ten halts' updates at once: one evaluation of the two expressions.
  // What the halt started is done first.
  for (int round = 0; round < 3; ++round) {
    WaitForReads(watch);
    Settle();
  }
  ASSERT_FALSE(watch->IsUpdatePending());
  watchLines();
  const int before = watch->GetEvaluationCount();
  for (int i = 0; i < 10; ++i)
    watch->Update(Pc());
  EXPECT_EQ(watch->GetEvaluationCount(), before) << "evaluated before the delay";
  WaitUntil([watch] { return !watch->IsUpdatePending(); });
  EXPECT_EQ(watch->GetEvaluationCount(), before + 2);
  EXPECT_EQ(watchLines().join('|').toStdString(), both.join('|').toStdString());
  closeLog();
  Type("Break.ClearAll");
}

// factorial's n watched from main on: at the fourth halt at calltree.c:53
// it is 7; with frame 1 selected, gdb's n of "frame 1"; back at frame 0, 7.
TEST_F(WatchSession, ALocalFollowsTheSelectedFrame)
{
  const GdbReference& gdb = Reference(Elf());
  ASSERT_EQ(gdb.n0, "7") << gdb.out;
  ASSERT_FALSE(gdb.n1.empty()) << gdb.out;
  CWatchWindow* watch = Ready();
  Type("Watch.Add n");
  Type("Break.Set calltree.c:53");
  for (int i = 0; i < 4; ++i)
    ASSERT_EQ(ContinueToHalt(), "factorial") << "halt " << i + 1;
  // The halt's own update is over before the call stack is unwound.
  WaitForReads(watch);
  UnwindStack();
  WaitForReads(watch);
  CWatchDataModel* model = watch->GetWatchModel();
  ASSERT_EQ(model->GetRootCount(), 1);
  const auto shown = [model] { return Value(model->index(0, 0)).toStdString(); };
  EXPECT_EQ(shown(), "7");

  struct FrameCase {
    int frame;
    std::string n;
  };
  for (const FrameCase& c : {FrameCase{1, gdb.n1}, FrameCase{0, gdb.n0}}) {
    SCOPED_TRACE("frame " + std::to_string(c.frame));
    const int evaluated = watch->GetEvaluationCount();
    CCallStack::Instance()->SetSelectedFrame(c.frame);
    CCallStack::Instance()->EvalFrameRegs(c.frame);
    WaitUntil([watch, evaluated] { return watch->GetEvaluationCount() > evaluated && !watch->IsUpdatePending(); });
    WaitForReads(watch);
    EXPECT_GT(watch->GetEvaluationCount(), evaluated) << "the frame's selection did not reach the window";
    EXPECT_EQ(FromWindow(QString::fromStdString(shown()), 10), FromGdb(c.n)) << "ours " << shown() << ", gdb " << c.n;
  }
  CCallStack::Instance()->SetSelectedFrame(0);
  Type("Break.ClearAll");
}

}  // namespace
