// The breakpoint window's model in the main window on the simulated
// "MPS2-AN386", under the model tester: where new rows go, a source line's
// addresses as its children, what a check box runs, the texts and icons of
// each kind of row, the window's lookups, and its rows through the console
// test driver. Lines and addresses come from gdb, nm and objdump.
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"
#include "tests/support/Missing.h"

#include "core/ui/Colors.h"
#include "tests/support/CrossTools.h"
#include "tests/support/QStringPrinters.h"
#include "tests/support/TestRegex.h"
#include "ui/breakpoints/BreakpointWindow.h"
#include "ui/breakpoints/BreakpointsDataModel.h"
#include "ui/testdriver/ConsoleTestDriver.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QColor>
#include <QFile>
#include <QIcon>
#include <QTextStream>

#include <algorithm>
#include <memory>

namespace tarsus::test {
namespace bpmodel {

std::string ElfPath()
{
  return FirmwareDir() + "/demo_mps2_soft_O0_d5.elf";
}

// gdb's first address of a line ("info line"); 0 when it names none.
U32 GdbLineStart(const std::string& place)
{
  const std::string out = GdbBatch(ElfPath(), {"info line " + place});
  RegexMatch m;
  if (Regex(R"(starts at address (0x[0-9a-f]+))").Search(out, &m))
    return static_cast<U32>(std::stoul(m[1], nullptr, 16));
  ADD_FAILURE() << out;
  return 0;
}

// The addresses of gdb's locations for a breakpoint on the place, ascending.
std::vector<U32> GdbBreakAddresses(const std::string& place)
{
  return GdbBreakLocations(ElfPath(), place);
}

// The line of the demo's source file, blanks simplified, as it is on disk.
QString SourceLineText(const QString& file, int line)
{
  QFile source(QStringLiteral(TARSUS_SOURCE_DIR "/firmware/demo/") + file);
  if (!source.open(QIODevice::ReadOnly | QIODevice::Text))
    return QString();
  const QStringList lines = QTextStream(&source).readAll().split('\n');
  return lines.value(line - 1).simplified();
}

// The text without its blanks: addresses are shown in digit groups.
QString Unblanked(const QString& text)
{
  QString kept;
  for (const QChar c : text) {
    if (!c.isSpace())
      kept += c;
  }
  return kept;
}

QString Hex8(U32 address)
{
  return QString("%1").arg(address, 8, 16, QLatin1Char('0')).toUpper();
}

// One line per row, depth first: two blanks per level, the check state
// (0, 1, 2), the type and the location without its digit-group blanks.
QStringList RowsText(const QAbstractItemModel* model, const QModelIndex& parent = QModelIndex(), int depth = 0)
{
  QStringList rows;
  for (int r = 0; r < model->rowCount(parent); ++r) {
    const QModelIndex row = model->index(r, BPC_CHECK, parent);
    rows << QString(depth * 2, QLatin1Char(' ')) +
                QStringList{QString::number(row.data(Qt::CheckStateRole).toInt()),
                            row.sibling(r, BPC_TYPE).data().toString(),
                            Unblanked(row.sibling(r, BPC_LOCATION).data().toString())}
                    .join(QLatin1Char(' '));
    rows << RowsText(model, row, depth + 1);
  }
  return rows;
}

// The first row, depth first, whose location column (blanks left out) reads so.
QModelIndex RowAt(const QAbstractItemModel* model, const QString& location, const QModelIndex& parent = QModelIndex())
{
  for (int r = 0; r < model->rowCount(parent); ++r) {
    const QModelIndex row = model->index(r, BPC_CHECK, parent);
    if (Unblanked(row.sibling(r, BPC_LOCATION).data().toString()) == location)
      return row;
    const QModelIndex child = RowAt(model, location, row);
    if (child.isValid())
      return child;
  }
  return QModelIndex();
}

// Takes over the enable and disable commands of the rows' boxes while it
// lives: which ran, with which arguments; the main window's handlers run
// none of them.
class BoxCommandRecorder {
public:
  BoxCommandRecorder()
  {
    for (int n : {kBreakEnableOnSrc, kBreakDisableOnSrc, kBreakEnable, kBreakDisable, kBreakEnableOnSymbol,
                  kBreakDisableOnSymbol, kBreakEnableOnData, kBreakDisableOnData, kTraceEnablePoint,
                  kTraceDisablePoint}) {
      auto* action = new QAction(&m_owner);
      action->setObjectName(GetCommandInfo(n)->ActionName);
      LinkCommandAction(n, action);
      QObject::connect(action, &QAction::triggered, [this, n] {
        m_calls << QStringList{GetCommandName(n)} + GetCommandArgs(n);
      });
    }
  }
  // Each call as its command's name followed by its arguments.
  QList<QStringList> TakeCalls()
  {
    QList<QStringList> calls;
    calls.swap(m_calls);
    return calls;
  }

private:
  QObject m_owner;
  QList<QStringList> m_calls;
};

// Halted at main with the breakpoint window's dock open and its model under
// the model tester.
class BreakpointModelSession : public TypedConsoleSession {
protected:
  void SetUp() override
  {
    TypedConsoleSession::SetUp();
    TARSUS_REQUIRE_FIRMWARE();
    ShowMainWindow();
    ShowDock("Break & Tracepoints");
    StartHalted();
    m_window = CMainWindow::Instance()->GetBreakpointWindow();
    ASSERT_NE(m_window, nullptr);
    m_model = m_window->GetDataModel();
    m_tester = std::make_unique<QAbstractItemModelTester>(m_model,
                                                          QAbstractItemModelTester::FailureReportingMode::Fatal);
    TakeJobs();
    Mark();
  }
  void TearDown() override
  {
    m_tester.reset();
    TypedConsoleSession::TearDown();
  }

  QStringList Rows() const { return RowsText(m_model); }
  static CSrcLoc Line(const QString& text) { return CSrcLoc::FromText(text, false); }

  CBreakpointWindow* m_window = nullptr;
  CBreakpointsDataModel* m_model = nullptr;
  std::unique_ptr<QAbstractItemModelTester> m_tester;
};

// ---- Rows ----

// Rows keep the places they were first shown in; a new source line's row
// comes after the code rows already there and before the data rows.
TEST_F(BreakpointModelSession, NewSourceRowFollowsTheCodeRowsAndPrecedesTheDataRows)
{
  const U32 factorial = Symbol("factorial");
  Type("Break.SetOnSrc main.c:42");
  Type("Break.SetOnSrc main.c:26");
  Type("Break.Set factorial");
  Type("Break.SetOnSymbol g_tick");
  const QStringList before{"2 Code main.c:42", "  2 Code " + Hex8(GdbLineStart("main.c:42")),
                           "2 Code main.c:26", "  2 Code " + Hex8(GdbLineStart("main.c:26")),
                           "2 Code " + Hex8(factorial), "2 Data g_tick"};
  EXPECT_EQ(Rows(), before) << NewLines().join('\n').toStdString();

  Type("Break.SetOnSrc main.c:29");
  QStringList after = before;
  after.insert(5, "2 Code main.c:29");
  after.insert(6, "  2 Code " + Hex8(GdbLineStart("main.c:29")));
  EXPECT_EQ(Rows(), after);
  EXPECT_FALSE(m_window->IsFlat());
}

// An address breakpoint set before its line's breakpoint becomes that
// line's child and leaves the top level.
TEST_F(BreakpointModelSession, AddressOfASourceLineIsOnlyItsChild)
{
  const U32 address = GdbLineStart("main.c:42");
  Type(QString("Break.Set 0x%1").arg(address, 0, 16));
  EXPECT_EQ(Rows(), QStringList{"2 Code " + Hex8(address)});
  EXPECT_TRUE(m_window->IsFlat());

  Type("Break.SetOnSrc main.c:42");
  EXPECT_EQ(Rows(), (QStringList{"2 Code main.c:42", "  2 Code " + Hex8(address)}));
  EXPECT_EQ(m_model->rowCount(), 1);
  EXPECT_TRUE(m_window->GetBreakpoint(U64(address)).derived);
  const QList<BreakpointRecord> own = m_window->GetBreakpoints(true);
  ASSERT_EQ(own.size(), 1);
  EXPECT_EQ(own.first().location, Line("main.c:42"));
}

// A header line with a copy in two units, one of them disabled: the line is
// partly checked, its row reads the line's text and each address row its
// instruction, its location in the shaded text colour.
TEST_F(BreakpointModelSession, LineWithOneOfTwoAddressesDisabledIsPartlyChecked)
{
  const std::vector<U32> addresses = GdbBreakAddresses("inline.h:21");
  ASSERT_EQ(addresses.size(), 2u);
  Type("Break.SetOnSrc inline.h:21");
  Type(QString("Break.Disable 0x%1").arg(addresses[1], 0, 16));
  EXPECT_EQ(Rows(), (QStringList{"1 Code inline.h:21", "  2 Code " + Hex8(addresses[0]),
                                 "  0 Code " + Hex8(addresses[1])}));

  const QModelIndex line = m_model->index(0, BPC_CHECK);
  EXPECT_EQ(line.data(Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));
  EXPECT_EQ(m_window->GetBreakpoint(Line("inline.h:21")).state, BP_STATE_MIXED);
  EXPECT_EQ(line.sibling(0, BPC_EXTRAS).data().toString(), SourceLineText("inline.h", 21));
  const QColor shaded = ShadeColor(GetTextColor(true), 115);
  EXPECT_NE(line.sibling(0, BPC_LOCATION).data(Qt::ForegroundRole).value<QColor>(), shaded);
  const std::vector<RefInstruction> code = ObjdumpDisassembly(ElfPath());
  ASSERT_EQ(m_model->rowCount(line), 2);
  for (int i = 0; i < 2; ++i) {
    const QModelIndex child = m_model->index(i, BPC_EXTRAS, line);
    std::string instruction;
    for (const RefInstruction& inst : code) {
      if (inst.addr == addresses[i])
        instruction = inst.mnemonic + " " + inst.operands;
    }
    EXPECT_EQ(child.data().toString(), QString::fromStdString(instruction).toUpper()) << addresses[i];
    EXPECT_EQ(child.sibling(i, BPC_LOCATION).data(Qt::ForegroundRole).value<QColor>(), shaded);
  }
}

// A click on a box runs the row's Enable or Disable command with the row's
// location and leaves the records alone; the commands then do what the
// click asked.
TEST_F(BreakpointModelSession, BoxRunsTheCommandOfItsRow)
{
  const U32 factorial = Symbol("factorial");
  const U32 traced = Symbol("is_even");
  Type("Break.SetOnSrc main.c:42");
  Type("Break.Set factorial");
  Type("Break.SetOnSymbol g_tick");
  Type(QString("Trace.SetPoint TP_OP_STOP 0x%1").arg(traced, 0, 16));
  const QStringList shown = Rows();
  ASSERT_EQ(shown.size(), 5) << shown.join('\n').toStdString();
  TakeJobs();

  const struct {
    QString location;
    QStringList disable;  // the command's name, then its arguments
    QStringList enable;
  } cases[] = {
    {"main.c:42", {"Break.DisableOnSrc", "main.c:42"}, {"Break.EnableOnSrc", "main.c:42"}},
    {Hex8(factorial), {"Break.Disable", Hex8(factorial)}, {"Break.Enable", Hex8(factorial)}},
    {"g_tick",
     {"Break.DisableOnSymbol", "g_tick", "AT_WRITE_ONLY", "AW_ANY", "0x0", "0xFFFFFFFFFFFFFFFF"},
     {"Break.EnableOnSymbol", "g_tick", "AT_WRITE_ONLY", "AW_ANY", "0x0", "0xFFFFFFFFFFFFFFFF"}},
    {Hex8(traced), {"Trace.DisablePoint", "0x" + Hex8(traced)}, {"Trace.EnablePoint", "0x" + Hex8(traced)}},
  };
  {
    BoxCommandRecorder recorder;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.location.toStdString());
      const QModelIndex row = RowAt(m_model, c.location);
      ASSERT_TRUE(row.isValid());
      EXPECT_TRUE(m_model->setData(row, Qt::Unchecked, Qt::CheckStateRole));
      EXPECT_TRUE(m_model->setData(row, Qt::Checked, Qt::CheckStateRole));
      EXPECT_EQ(recorder.TakeCalls(), (QList<QStringList>{c.disable, c.enable}));
    }
    Settle();
    EXPECT_EQ(Rows(), shown);
    EXPECT_TRUE(TakeJobs().empty());
  }
  // The main window's handlers again.
  for (const Qt::CheckState state : {Qt::Unchecked, Qt::Checked}) {
    for (const auto& c : cases) {
      EXPECT_TRUE(m_model->setData(RowAt(m_model, c.location), state, Qt::CheckStateRole));
      Settle();
    }
    for (const QString& row : Rows()) {
      EXPECT_EQ(row.trimmed().left(1), QString::number(state)) << row.toStdString();
    }
  }
}

// Each kind of row has its type text and icon; the box is in column 0 only.
TEST_F(BreakpointModelSession, KindsOfRowsShowTheirTypesAndIcons)
{
  const U32 start = Symbol("is_even");
  const U32 stop = Symbol("factorial");
  Type("Break.SetOnSrc main.c:42");
  Type("Break.SetOnSymbol g_tick");
  Type(QString("Trace.SetPoint TP_OP_START 0x%1").arg(start, 0, 16));
  Type(QString("Trace.SetPoint TP_OP_STOP 0x%1").arg(stop, 0, 16));
  EXPECT_EQ(Rows(), (QStringList{"2 Code main.c:42", "  2 Code " + Hex8(GdbLineStart("main.c:42")),
                                 "2 Data g_tick", "2 Trace Start " + Hex8(start), "2 Trace Stop " + Hex8(stop)}));
  QStringList headers;
  for (int column = 0; column < m_model->columnCount(); ++column)
    headers << m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
  EXPECT_EQ(headers, (QStringList{"", "Type", "Location", "Extras"}));
  for (int r = 0; r < m_model->rowCount(); ++r) {
    const QModelIndex row = m_model->index(r, BPC_CHECK);
    SCOPED_TRACE(row.sibling(r, BPC_TYPE).data().toString().toStdString());
    EXPECT_FALSE(row.sibling(r, BPC_TYPE).data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_TRUE(row.flags() & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(row.sibling(r, BPC_TYPE).flags() & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(row.sibling(r, BPC_TYPE).data(Qt::CheckStateRole).isValid());
  }
  EXPECT_EQ(m_model->index(1, BPC_EXTRAS).data().toString(), QString("Write, Any Size"));
}

// ---- The window's lookups ----

// What Clear All names follows the selection, a line without a breakpoint
// included; a line without a record reads as off and hard.
TEST_F(BreakpointModelSession, SelectionAndStateOfALineWithoutBreakpoint)
{
  EXPECT_EQ(m_window->GetClearAllPostfix(), QString());
  const CSrcLoc line = Line("main.c:43");
  m_window->OnSrcLocSelected(line);
  EXPECT_EQ(m_window->GetClearAllPostfix(), QString("Breakpoints"));
  EXPECT_TRUE(m_window->IsBreakpointSetOnSrc(line, BP_STATE_OFF, BP_TYPE_HARD));
  EXPECT_FALSE(m_window->IsBreakpointSetOnSrc(line, BP_STATE_OFF, BP_TYPE_ANY));
  EXPECT_FALSE(m_window->IsBreakpointSetOnSrc(line, BP_STATE_ON, BP_TYPE_HARD));
}

// Where a line's breakpoint goes: the line itself when it has code or its
// document has unsaved edits, else the line of the next code (gdb's "info
// line" of a line without code names that code's address).
TEST_F(BreakpointModelSession, NextCodeLineUnlessTheDocumentIsUnsaved)
{
  const std::string out = GdbBatch(ElfPath(), {"info line main.c:39"});
  RegexMatch m;
  ASSERT_TRUE(Regex(R"(is at address (0x[0-9a-f]+) .*but contains no code)").Search(out, &m))
      << out;
  const std::string whereOut = GdbBatch(ElfPath(), {"info line *" + m[1].str()});
  RegexMatch where;
  ASSERT_TRUE(Regex(R"(Line (\d+) of "demo/main.c" starts at)").Search(whereOut, &where)) << whereOut;
  const U32 next = static_cast<U32>(std::stoul(where[1]));

  bool unsaved = false;
  CBreakpointWindow::Hooks hooks;
  hooks.isDocumentModified = [&unsaved](const QString&) { return unsaved; };
  m_window->SetHooks(hooks);
  const struct {
    const char* line;
    bool unsaved;
    U32 expected;  // 0: none
  } cases[] = {
    {"main.c:39", false, next},
    {"main.c:39", true, 39},
    {"main.c:42", false, 42},
    {"main.c:42", true, 42},
    {"main.c:64", false, 0},  // after the file's last code
  };
  for (const auto& c : cases) {
    unsaved = c.unsaved;
    const CSrcLoc line = Line(c.line);
    ASSERT_TRUE(line.IsUsable()) << c.line;
    const CSrcLoc found = m_window->GetNextCodeLoc(line);
    EXPECT_EQ(found.line, c.expected) << c.line << (c.unsaved ? " unsaved" : "");
    if (c.expected != 0) {
      EXPECT_EQ(found.file, line.file) << c.line;
    }
  }
}

// A line counts as holding a breakpoint of the file when an address
// breakpoint of its own lies there; a source line's addresses do not count.
TEST_F(BreakpointModelSession, BreakpointsInFileCountAddressBreakpointsOfTheLine)
{
  Type("Break.SetOnSrc main.c:42");
  Type(QString("Break.Set 0x%1").arg(GdbLineStart("main.c:44"), 0, 16));
  const struct {
    const char* line;
    bool has;
  } cases[] = {
    {"main.c:42", false}, {"main.c:43", false}, {"main.c:44", true}, {"calltree.c:44", false},
  };
  for (const auto& c : cases) {
    const CSrcLoc line = Line(c.line);
    ASSERT_TRUE(line.IsUsable()) << c.line;
    EXPECT_EQ(m_window->HasBreakpointsInFile(line), c.has) << c.line;
  }
}

// What only the window knows of an address (its condition) goes with the
// engine's entry; set again, the address has a new record.
TEST_F(BreakpointModelSession, RecordGoneFromTheEngineTakesItsConditionAlong)
{
  const U32 factorial = Symbol("factorial");
  Type("Break.Set factorial");
  BreakpointRecord record = m_window->GetBreakpoint(U64(factorial));
  ASSERT_EQ(record.address, factorial);
  record.condition = "g_tick > 1";
  m_window->EditBreakpoint(record);
  EXPECT_EQ(m_window->GetBreakpoint(U64(factorial)).condition, QString("g_tick > 1"));

  CDevice* device = CDevice::Instance();
  ASSERT_EQ(device->BpListRemove(device->BpListFind(factorial)), 0);
  m_window->Refresh();
  const BreakpointRecord gone = m_window->GetBreakpoint(U64(factorial));
  EXPECT_EQ(gone.address, ~0ull);
  EXPECT_TRUE(gone.condition.isEmpty());
  EXPECT_TRUE(Rows().isEmpty());

  Type("Break.Set factorial");
  const BreakpointRecord again = m_window->GetBreakpoint(U64(factorial));
  EXPECT_EQ(again.address, factorial);
  EXPECT_TRUE(again.condition.isEmpty());
}

// ---- Through the console test driver ----

// A shown row: its depth, box, texts and the coloured parts of its extras
// (the condition's keyword and value, then the line's text).
TEST_F(BreakpointModelSession, RowsOfTheDriverShowBoxAndColours)
{
  Type("Break.SetOnSrc main.c:42");
  BreakpointRecord record = m_window->GetBreakpoint(Line("main.c:42"));
  record.condition = "g_tick > 1";
  m_window->EditBreakpoint(record);
  Type("Break.DisableOnSrc main.c:42");
  QStringList out;
  EXPECT_EQ(RunConsoleTestLines({"#rows \"Break & Tracepoints\""}, [&out](const QString& line) { out << line; }), 0);
  const QString text = SourceLineText("main.c", 42);
  const QString extras = "When g_tick > 1, " + text;
  // The row's depth, box, the empty column 0, type, location, extras, then the extras' colour ranges.
  const QString row = QString("0\t0\t\tCode\tmain.c:42\t%1\t3:0+4\t3:4+11\t3:17+%2").arg(extras).arg(text.size());
  EXPECT_EQ(out, (QStringList{"= ROWS Break & Tracepoints", row}));
}

}  // namespace bpmodel
}  // namespace tarsus::test
