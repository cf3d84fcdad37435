// The watch window in a main window over the demo program: the order of the
// watched expressions under inserts, renames and removals, the keys that
// keep each row's format, rate and zone through rebuilds, the model under
// the item-model tester, and the "WatchedExpression" lines of the user file
// as a project closes and opens again.
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"

#include "tests/device/CallLog.h"
#include "tests/support/QStringPrinters.h"

#include "commands/Project.h"
#include "commands/SettingsFile.h"
#include "core/EnumTable.h"
#include "core/PrefValues.h"
#include "ui/breakpoints/BreakpointWindow.h"
#include "ui/data/WatchWindow.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/TreeView.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace {

// Drives the watch window of a main window session through console commands, the window's own
// calls and its model, and checks what its rows, its expression list and the user file hold
// afterwards. The window is one shared instance, so a test states its list anew, and rows are
// looked up by text each time because an index does not outlive a rebuild. Rows and expressions
// are read apart, as a command must keep them in step. The derived fixture for the user file adds
// a temporary project that is opened, closed and opened again, so that watches have to pass
// through the file.
class WatchWindow : public TypedConsoleSession {
protected:
  // The window shown in its dock, as a user opens it.
  static CWatchWindow* OpenWatch()
  {
    ShowMainWindow();
    CWatchWindow* window = CWatchWindow::Instance();
    if (CDockWindow* dock = window->GetDock()) {
      dock->show();
      dock->raise();
    }
    // Showing and raising the dock can post further events while the first are handled, so several
    // passes let it settle before rows or positions are used.
    for (int i = 0; i < 20; ++i)
      QApplication::processEvents();
    return window;
  }

  // The expressions of the rows, in row order, the add row left out.
  static QStringList Rows(CWatchWindow* window)
  {
    QStringList rows;
    CWatchDataModel* model = window->GetWatchModel();
    // The count covers the watched expressions alone. The add row lies at exactly that index, so a
    // loop up to the count stops before it.
    for (int row = 0; row < model->GetRootCount(); ++row)
      rows << model->index(row, 0).data(Qt::DisplayRole).toString();
    return rows;
  }

  // Reads the model's own list instead of its rows. The two are kept separately, so a test
  // compares both to notice one changing without the other.
  static QStringList Expressions(CWatchWindow* window)
  {
    QStringList texts;
    for (const CExpression& expression : window->GetWatchModel()->Expressions())
      texts << expression.GetText();
    return texts;
  }

  // Adds through the same command a user's entry takes, one text after the other, so the rows
  // follow the order of the list. A text given twice gets two rows.
  static void Watch(const QStringList& texts)
  {
    for (const QString& text : texts)
      PerformCommand(kWindowAdd, QStringLiteral("Watched Data"), text);
  }

  // Finds the row by its text, counting from 0 among equal ones. The counter drops only on a
  // match: with g_tick, g_int, g_tick and occurrence 1, row 0 takes it to 0, row 1 is passed over
  // and row 2 is returned. Without a match the index is invalid.
  static QModelIndex RowOf(CWatchWindow* window, const QString& text, int occurrence = 0)
  {
    CWatchDataModel* model = window->GetWatchModel();
    for (int row = 0; row < model->GetRootCount(); ++row) {
      const QModelIndex index = model->index(row, 0);
      if (index.data(Qt::DisplayRole).toString() == text && occurrence-- == 0)
        return index;
    }
    return QModelIndex();
  }

  static QString Text(const QModelIndex& index, int column)
  {
    return index.sibling(index.row(), column).data(Qt::DisplayRole).toString();
  }

  // Format, rate and zone of a row as one text: "16 5 AHB-AP".
  static QString Attributes(const QModelIndex& index)
  {
    // The blank before the zone stays when there is none, which is why expected texts such as "16
    // 0 " end in one.
    return QStringLiteral("%1 %2 %3")
        .arg(index.data(ITEM_ROLE_DISPLAY_FORMAT).toInt())
        .arg(index.data(ITEM_ROLE_REFRESH_RATE).toInt())
        .arg(index.data(ITEM_ROLE_MEMORY_ZONE).toString());
  }
};

// ---- Order ----

struct OrderCase {
  const char* name;
  // The list before the operation, in row order. It may be empty.
  QStringList watched;
  // "insert S B", "rename FROM TO", "remove S"
  QString operation;
  // Holds for the rows and for the model's expressions alike.
  QStringList expected;
};

// The table fixes what an insertion before another expression means. If both are watched they
// change places: g_char before g_tick turns tick, int, char into char, int, tick, with g_int
// unmoved. A new expression takes the other's row and the other goes. If the other is not watched,
// the inserted one ends up last. A rename to a different text also moves the row to the end.
TEST_F(WatchWindow, InsertsRenamesAndRemovesKeepTheExpressionsInStepWithTheRows)
{
  TARSUS_REQUIRE_FIRMWARE();
  CWatchWindow* window = OpenWatch();
  Prepare();
  // a, b, c, z and q stand for globals of the demo; q is never watched.
  const std::vector<OrderCase> cases = {
      {"exchange", {"g_tick", "g_int", "g_char"}, "insert g_char g_tick", {"g_char", "g_int", "g_tick"}},
      {"exchange backwards", {"g_tick", "g_int", "g_char"}, "insert g_tick g_char", {"g_char", "g_int", "g_tick"}},
      {"new one takes the row", {"g_tick", "g_int"}, "insert g_float g_tick", {"g_float", "g_int"}},
      {"before a stranger moves to the end", {"g_tick", "g_int"}, "insert g_tick g_long", {"g_int", "g_tick"}},
      {"both strangers append", {"g_tick", "g_int"}, "insert g_float g_long", {"g_tick", "g_int", "g_float"}},
      {"before itself", {"g_tick", "g_int"}, "insert g_int g_int", {"g_tick", "g_int"}},
      {"into an empty list", {}, "insert g_tick g_int", {"g_tick"}},
      {"rename appends", {"g_tick", "g_int"}, "rename g_tick g_char", {"g_int", "g_char"}},
      {"rename to the same text", {"g_tick", "g_int"}, "rename g_tick g_tick", {"g_tick", "g_int"}},
      {"remove", {"g_tick", "g_int", "g_char"}, "remove g_int", {"g_tick", "g_char"}},
      {"remove a stranger", {"g_tick", "g_int"}, "remove g_long", {"g_tick", "g_int"}},
      {"nothing to insert", {"g_tick"}, "insert", {"g_tick"}},
  };
  for (const OrderCase& c : cases) {
    // Each case starts from an empty list, as rows of the case before would shift the expected
    // order.
    window->Clear();
    Watch(c.watched);
    const QStringList words = c.operation.split(' ');
    // The case "insert" has no operands. value() gives an empty string for a missing word, where
    // the index operator would be out of range.
    if (words[0] == "insert")
      PerformCommand(kWindowInsert, QStringLiteral("Watched Data"), words.value(1), words.value(2));
    else if (words[0] == "remove")
      PerformCommand(kWindowRemove, QStringLiteral("Watched Data"), words[1]);
    else if (words[0] == "rename")
      window->GetWatchModel()->setData(RowOf(window, words[1]), words[2], Qt::EditRole);
    // Both lists are compared, since an operation could move the row and leave its expression
    // behind, or the reverse.
    EXPECT_EQ(Rows(window), c.expected) << c.name;
    EXPECT_EQ(Expressions(window), c.expected) << c.name;
  }
}

// ---- Keys and attributes ----

TEST_F(WatchWindow, AnExpressionWatchedTwiceHasTwoKeys)
{
  TARSUS_REQUIRE_FIRMWARE();
  CWatchWindow* window = OpenWatch();
  Prepare();
  Watch({"g_tick", "g_int", "g_tick"});
  CWatchDataModel* model = window->GetWatchModel();
  // Format, rate and zone are kept by key, not by text. With one key for both rows, a setting made
  // on one would appear on the other.
  EXPECT_NE(RowOf(window, "g_tick", 0).data(ITEM_ROLE_ID), RowOf(window, "g_tick", 1).data(ITEM_ROLE_ID));
  // Every column of a row shares its key.
  const QModelIndex second = RowOf(window, "g_tick", 1);
  EXPECT_EQ(second.sibling(second.row(), SYM_COL_TYPE).data(ITEM_ROLE_ID), second.data(ITEM_ROLE_ID));

  // The rate goes to the second row and the format to the first, so mixed-up keys show at once:
  // the rows must read "0 2 " and "16 0 ", not "16 2 " twice.
  window->SetItemRefreshRate(RowOf(window, "g_tick", 1), 2);
  model->setData(RowOf(window, "g_tick", 0), int(DISPLAY_FORMAT_HEX), ITEM_ROLE_DISPLAY_FORMAT);
  EXPECT_EQ(Attributes(RowOf(window, "g_tick", 0)), "16 0 ");
  EXPECT_EQ(Attributes(RowOf(window, "g_tick", 1)), "0 2 ");
  EXPECT_EQ(Text(RowOf(window, "g_tick", 0), SYM_COL_REFRESH), "Off");
  EXPECT_EQ(Text(RowOf(window, "g_tick", 1), SYM_COL_REFRESH), "2 Hz");
  // A watched row without a rate says "Off", but the row after the last expression has nothing to
  // refresh and stays blank.
  EXPECT_EQ(Text(model->index(model->GetRootCount(), 0), SYM_COL_REFRESH), "") << "the add row";

  // The selected one of the two goes; the first keeps its format.
  window->SetCurrentIndex(window->MapFromSource(RowOf(window, "g_tick", 1)));
  PerformCommand(kWindowRemove, QStringLiteral("Watched Data"), QStringLiteral("g_tick"));
  EXPECT_EQ(Rows(window), QStringList({"g_tick", "g_int"}));
  EXPECT_EQ(Attributes(RowOf(window, "g_tick")), "16 0 ");
  // The one left still merges in place: its data stays where it was.
  QSignalSpy resets(model, &QAbstractItemModel::modelReset);
  // The spy was made after the removal, so it counts only resets from this update. None may come,
  // because the remaining rows still match their expressions.
  window->UpdateAllExpressions();
  EXPECT_EQ(resets.count(), 0);
}

TEST_F(WatchWindow, FormatRateAndZoneFollowTheirExpressionThroughEveryRebuild)
{
  TARSUS_REQUIRE_FIRMWARE();
  CWatchWindow* window = OpenWatch();
  Prepare();
  CWatchDataModel* model = window->GetWatchModel();
  // Other values in each round: a backup of the round before cannot pass for
  // this one's.
  struct Round {
    // Whether the dock is visible during the round. A closed window has to keep the attributes as
    // well.
    bool shown;
    // Each value goes to one row only: the format to g_tick, the rate to g_int, the zone to
    // g_char.
    int format;
    int rate;
    const char* zone;
  };
  for (const Round& r :
       {Round{true, DISPLAY_FORMAT_HEX, 5, "AHB-AP"}, Round{false, DISPLAY_FORMAT_BINARY, 1, "RAM2"}}) {
    window->GetDock()->setVisible(r.shown);
    QApplication::processEvents();
    const char* where = r.shown ? "shown" : "closed";
    // Every row carries one attribute and has the other two unset, so an attribute landing on a
    // wrong row is seen. In the first round the texts are "16 0 ", "0 5 " and "0 0 AHB-AP".
    const QString tick = QStringLiteral("%1 0 ").arg(r.format);
    const QString integer = QStringLiteral("0 %1 ").arg(r.rate);
    const QString character = QStringLiteral("0 0 %1").arg(r.zone);
    // Looks the rows up again at every step, since the rebuild in between makes earlier indexes
    // stale. The type text is checked too, because it names the zone: "char via AHB-AP".
    auto expectKept = [&](const char* step) {
      EXPECT_EQ(Attributes(RowOf(window, "g_tick")), tick) << where << ' ' << step;
      EXPECT_EQ(Attributes(RowOf(window, "g_int")), integer) << where << ' ' << step;
      EXPECT_EQ(Attributes(RowOf(window, "g_char")), character) << where << ' ' << step;
      EXPECT_EQ(Text(RowOf(window, "g_char"), SYM_COL_TYPE), QStringLiteral("char via ") + r.zone)
          << where << ' ' << step;
    };
    // The window's own operations: the commands would show it.
    window->Clear();
    for (const char* text : {"g_tick", "g_int", "g_char"})
      window->AddItem(QString::fromLatin1(text));
    model->setData(RowOf(window, "g_tick"), r.format, ITEM_ROLE_DISPLAY_FORMAT);
    window->SetItemRefreshRate(RowOf(window, "g_int"), r.rate);
    model->setData(RowOf(window, "g_char"), QString::fromLatin1(r.zone), ITEM_ROLE_MEMORY_ZONE);

    // Both are watched, so the first and last rows change places. Their attributes have to travel
    // with them instead of staying at the row number.
    window->InsertItem(QStringLiteral("g_char"), QStringLiteral("g_tick"));
    ASSERT_EQ(Rows(window), QStringList({"g_char", "g_int", "g_tick"})) << where;
    // Makes sure the operations so far did not open a closed window, or the second round would
    // only repeat the first.
    ASSERT_EQ(window->IsOpen(), r.shown);
    expectKept("exchanged");
    // As the main window does around opening a program.
    window->BackupState(7);
    // With the list emptied, the rows and attributes checked next can only come from the backup
    // taken under the same number.
    window->Clear();
    window->RestoreState(7, 0);
    ASSERT_EQ(Rows(window), QStringList({"g_char", "g_int", "g_tick"})) << where;
    expectKept("rebuilt");
    // Taking out the middle row moves g_tick up by one. The neighbours' attributes must not shift
    // with the row numbers.
    window->RemoveItem(QStringLiteral("g_int"));
    EXPECT_EQ(Attributes(RowOf(window, "g_tick")), tick) << where;
    EXPECT_EQ(Attributes(RowOf(window, "g_char")), character) << where;
  }
  // A removal without keeping drops them: watched again, g_int has none.
  Watch({"g_int"});
  // The last round gave g_int a rate of 1. Had its removal left that behind, the new row would
  // read "0 1 ".
  EXPECT_EQ(Attributes(RowOf(window, "g_int")), "0 0 ");
}

TEST_F(WatchWindow, TheModelStaysConsistentWhileExpressionsComeAndGo)
{
  TARSUS_REQUIRE_FIRMWARE();
  CWatchWindow* window = OpenWatch();
  StartHalted();
  CWatchDataModel* model = window->GetWatchModel();
  // Fatal ends the run at the first broken model rule, so the steps below are checks in
  // themselves, even where no expectation follows.
  QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  Watch({"g_tick", "g_record", "g_point", "nosuch"});
  // An open row with members makes the later steps move and rebuild a tree rather than a flat
  // list.
  window->ExpandItem(window->MapFromSource(RowOf(window, "g_record")));
  window->UpdateAllExpressions();
  // From here the list goes to g_tick, g_record, g_int, nosuch as g_int takes g_point's row. The
  // rename then sends "g_tick + 1" to the end, and the removal of nosuch leaves g_record, g_int,
  // "g_tick + 1".
  PerformCommand(kWindowInsert, QStringLiteral("Watched Data"), QStringLiteral("g_int"), QStringLiteral("g_point"));
  model->setData(RowOf(window, "g_tick"), QStringLiteral("g_tick + 1"), Qt::EditRole);
  PerformCommand(kWindowRemove, QStringLiteral("Watched Data"), QStringLiteral("nosuch"));
  // Unlike in the attribute test, nothing is cleared before the restore, so it meets rows that are
  // still there and must not double them.
  window->BackupState(0);
  window->RestoreState(0, 0);
  window->UpdateAllExpressions();
  EXPECT_EQ(Rows(window), QStringList({"g_record", "g_int", "g_tick + 1"}));
  // A new row over a list that lost step with its rows is made again from the
  // results.
  model->Expressions().removeLast();
  // The last expression was taken from the model's own list behind its back, leaving three rows
  // over two expressions. The update follows the expressions, so the third row goes.
  window->UpdateAllExpressions();
  EXPECT_EQ(Rows(window), QStringList({"g_record", "g_int"}));
  EXPECT_EQ(Expressions(window), Rows(window));
  window->Clear();
  EXPECT_EQ(model->GetRootCount(), 0);
  EXPECT_TRUE(model->Expressions().isEmpty());
}

// A name the program has nowhere is unknown; a local of a function that is
// not running is out of scope.
TEST_F(WatchWindow, AnUnknownNameIsToldApartFromOneOutOfScope)
{
  TARSUS_REQUIRE_FIRMWARE();
  CWatchWindow* window = OpenWatch();
  StartHalted();
  Watch({"nosuch", "v", "g_tick", "nosuch + 1"});
  window->UpdateAllExpressions();
  QStringList locations;
  for (const char* name : {"nosuch", "v", "nosuch + 1"})
    locations << Text(RowOf(window, name), SYM_COL_LOCATION);
  // Only a plain name is reported as unknown. "nosuch + 1" contains the same name but, as a
  // compound expression, gets the out-of-scope text.
  EXPECT_EQ(locations, QStringList({"<unknown identifier>", "<outofscope>", "<outofscope>"}));
  const QString known = Text(RowOf(window, "g_tick"), SYM_COL_LOCATION);
  EXPECT_FALSE(known.isEmpty() || known.startsWith('<')) << known.toStdString();
}

// ---- User-file lines ----

struct LineCase {
  const char* line;
  const char* expression;
  // The rate expected from the line: 0 if the item is absent, -1 if its value cannot be read. The
  // format follows the same rule.
  int rate;
  int format;
  const char* zone;
};

TEST(WatchLines, ParseTheWrittenItemsAndKeepQuotedCommasAndEqualsSigns)
{
  // Commas and equals signs inside quotes belong to the expression. A format may be a name or a
  // number, a rate may carry "Hz", items of unknown name are passed over, and the last of two
  // zones wins. The f(1, 2) line needs the longer raw-string delimiter because its text contains a
  // closing parenthesis followed by a quote, which would end the plain form.
  const LineCase cases[] = {
      {R"(WatchedExpression="g_tick", RefreshRate=2, DisplayFormat=DISPLAY_FORMAT_HEX, MemoryZone="AHB-AP")", "g_tick",
       2, 16, "AHB-AP"},
      {R"(WatchedExpression="g_tick == g_loop_count")", "g_tick == g_loop_count", 0, 0, ""},
      {R"x(WatchedExpression="f(1, 2)", DisplayFormat=10)x", "f(1, 2)", 0, 10, ""},
      {R"(WatchedExpression=g_int,RefreshRate=5 Hz,DisplayFormat=DISPLAY_FORMAT_BINARY)", "g_int", 5, 2, ""},
      {R"(WatchedExpression="x", RefreshRate=abc, DisplayFormat=NO_SUCH_NAME, Other=1, Bare)", "x", -1, -1, ""},
      {R"(WatchedExpression="x", MemoryZone="RAM2", MemoryZone="AHB-AP")", "x", 0, 0, "AHB-AP"},
  };
  for (const LineCase& c : cases) {
    const WATCH_ITEM_SETTINGS record = CWatchWindow::ParseWatchLine(QString::fromUtf8(c.line));
    EXPECT_EQ(record.Expression.toStdString(), c.expression) << c.line;
    EXPECT_EQ(record.RefreshRate, c.rate) << c.line;
    EXPECT_EQ(record.DisplayFormat, c.format) << c.line;
    EXPECT_EQ(record.MemoryZone.toStdString(), c.zone) << c.line;
  }
}

TEST(WatchLines, WriteOnlyTheItemsThatHoldSomething)
{
  WATCH_ITEM_SETTINGS full;
  full.Expression = QStringLiteral("g_tick");
  full.RefreshRate = 2;
  full.DisplayFormat = DISPLAY_FORMAT_HEX;
  full.MemoryZone = QStringLiteral("AHB-AP");
  EXPECT_EQ(CWatchWindow::FormatWatchLine(full).toStdString(),
            R"(WatchedExpression="g_tick", RefreshRate=2, DisplayFormat=DISPLAY_FORMAT_HEX, MemoryZone="AHB-AP")");
  WATCH_ITEM_SETTINGS bare;
  // The text already has quotes of its own. They must not be doubled when the writer puts the
  // expression in quotes.
  bare.Expression = QStringLiteral("\"g_int >= 0\"");
  EXPECT_EQ(CWatchWindow::FormatWatchLine(bare).toStdString(), R"(WatchedExpression="g_int >= 0")");
  // A format of 0 leaves the item out, while 3 still writes the item, with nothing after its
  // equals sign.
  bare.DisplayFormat = 3;
  EXPECT_EQ(CWatchWindow::FormatWatchLine(bare).toStdString(), R"(WatchedExpression="g_int >= 0", DisplayFormat=)");
  // Without an expression there is nothing to watch, so no line is produced at all.
  EXPECT_TRUE(CWatchWindow::FormatWatchLine(WATCH_ITEM_SETTINGS{}).isEmpty());
  // What is written reads back whole.
  const WATCH_ITEM_SETTINGS back = CWatchWindow::ParseWatchLine(CWatchWindow::FormatWatchLine(full));
  EXPECT_EQ(back.Expression, full.Expression);
  EXPECT_EQ(back.RefreshRate, 2);
  EXPECT_EQ(back.DisplayFormat, int(DISPLAY_FORMAT_HEX));
  EXPECT_EQ(back.MemoryZone, full.MemoryZone);
}

// Adds to the window's fixture what a project round trip needs: a project script, its user file,
// and ways to open the one and to read or write the other.
class WatchUserFile : public WatchWindow {
protected:
  // A project opened from a file stays unmodified; later cases are not asked to
  // save it.
  void TearDown() override
  {
    // Comes before the base class's teardown, so the flag is already clear while the session is
    // taken down.
    CProject::Instance()->SetModified(false);
    WatchWindow::TearDown();
  }

  QString WriteProject()
  {
    const QString path = m_Dir.filePath("watch.tdebug");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Both paths are passed to one arg() call, which replaces them in a single pass. With chained
    // calls, a percent sign and digit in the first path could be taken for a placeholder.
    file.write(QStringLiteral("void OnProjectLoad (void) {\n"
                              "  Project.SetCorePlugin (\"%1\");\n"
                              "  Project.SetDevice (\"MPS2-AN386\");\n"
                              "  Project.SetTargetIF (\"SWD\");\n"
                              "  File.Open (\"%2\");\n"
                              "}\n")
                   .arg(TARSUS_CORE_PLUGIN_PATH, QString::fromStdString(Elf()))
                   .toUtf8());
    // The local file object is destroyed on return, which flushes and closes it, so the caller
    // gets the path of a complete script.
    return path;
  }

  static void OpenProject(const QString& path)
  {
    CMainWindow::Instance()->OpenProject(path);
    // The opening goes on after the call returns. Until the pending path is empty, the rows may
    // not yet be those of the project.
    WaitUntil([] { return CProject::Instance()->GetPendingOpenPath().isEmpty(); });
  }

  static QStringList WatchLinesOf(const QString& userFile)
  {
    // Builds a new settings object at each call, so the lines come from the file as it is now.
    // They are whole lines, with the name in front.
    return CSettingsFile(userFile).GetLines(QStringLiteral("WatchedExpression"));
  }

  static void WriteUserFile(const QString& path, const QStringList& lines)
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(lines.join('\n').toUtf8());
  }

  // One directory per test, removed with its files when the fixture is destroyed, which is after
  // TearDown.
  QTemporaryDir m_Dir;
};

TEST_F(WatchUserFile, TheWatchesComeBackWithTheirRatesFormatsAndZones)
{
  TARSUS_REQUIRE_FIRMWARE();
  ConfirmPath(QFileInfo(TARSUS_CORE_PLUGIN_PATH).canonicalFilePath());
  CWatchWindow* window = OpenWatch();
  const QString project = WriteProject();
  OpenProject(project);
  // Two of the expressions contain equals signs, the character that also divides name from value
  // in the written lines.
  Watch({"g_tick", "g_tick == g_loop_count", "g_int >= 0"});
  PerformCommand(kEditRefreshRate, QStringLiteral("g_tick"), QStringLiteral("2"));
  PerformCommand(kEditMemZone, QStringLiteral("g_tick"), QStringLiteral("AHB-AP"));
  window->GetWatchModel()->setData(RowOf(window, "g_tick"), int(DISPLAY_FORMAT_HEX), ITEM_ROLE_DISPLAY_FORMAT);

  // Closing the project both writes the user file and empties the window, so the file must have
  // been written from the list as it was before.
  CProject::Instance()->Clear();
  EXPECT_EQ(window->GetWatchModel()->GetRootCount(), 0) << "a closed project leaves no watches";
  const QString userFile = CProject::GetUserFilePath(project);
  EXPECT_EQ(WatchLinesOf(userFile),
            QStringList(
                {R"(WatchedExpression="g_tick", RefreshRate=2, DisplayFormat=DISPLAY_FORMAT_HEX, MemoryZone="AHB-AP")",
                 R"(WatchedExpression="g_tick == g_loop_count")", R"(WatchedExpression="g_int >= 0")"}));

  // The window was empty just now, so every row and attribute seen after this has come through the
  // file.
  OpenProject(project);
  EXPECT_EQ(Rows(window), QStringList({"g_tick", "g_tick == g_loop_count", "g_int >= 0"}));
  EXPECT_EQ(Attributes(RowOf(window, "g_tick")), "16 2 AHB-AP");
  EXPECT_EQ(Text(RowOf(window, "g_tick"), SYM_COL_REFRESH), "2 Hz");
  EXPECT_EQ(Attributes(RowOf(window, "g_int >= 0")), "0 0 ");
}

TEST_F(WatchUserFile, AFileNamingAnExpressionTwiceGivesTwoRowsAndBadItemsAreLeftOut)
{
  TARSUS_REQUIRE_FIRMWARE();
  ConfirmPath(QFileInfo(TARSUS_CORE_PLUGIN_PATH).canonicalFilePath());
  CWatchWindow* window = OpenWatch();
  const QString project = WriteProject();
  // Written before the project is opened for the first time. Of the five lines three give rows:
  // the name with an extra "s" is a different one, and the OpenWindow line holds no expression.
  WriteUserFile(CProject::GetUserFilePath(project),
                {R"(WatchedExpression="g_int", RefreshRate=9)",
                 R"(WatchedExpression="g_int", DisplayFormat=DISPLAY_FORMAT_BINARY)",
                 R"(WatchedExpression="g_char", RefreshRate=abc, DisplayFormat=WRONG, MemoryZone="")",
                 R"(WatchedExpressions="g_long")", R"(OpenWindow="Watched Data", DockArea=RIGHT)"});
  OpenProject(project);
  EXPECT_EQ(Rows(window), QStringList({"g_int", "g_int", "g_char"}));
  EXPECT_EQ(Attributes(RowOf(window, "g_int", 0)), "0 5 ") << "a rate above 5 Hz is 5 Hz";
  EXPECT_EQ(Attributes(RowOf(window, "g_int", 1)), "2 0 ");
  // The parser marks an unreadable rate or format with -1. The row must not take that over but
  // stay at its defaults.
  EXPECT_EQ(Attributes(RowOf(window, "g_char")), "0 0 ");
}

TEST_F(WatchUserFile, ARecordOfAnExpressionWatchedBeforeGoesToItsOwnRow)
{
  TARSUS_REQUIRE_FIRMWARE();
  CWatchWindow* window = OpenWatch();
  Prepare();
  Watch({"g_int", "g_char"});
  const QString path = m_Dir.filePath("lines.user");
  WriteUserFile(path,
                {R"(WatchedExpression="g_int", DisplayFormat=DISPLAY_FORMAT_HEX)", R"(WatchedExpression="g_long")"});
  const CSettingsFile file(path);
  // The record for g_int finds the row watched before and sets its format there instead of adding
  // a second one; g_long is new and goes to the end. Applied by position, the second record would
  // have hit g_char.
  window->ReadUserSettings(&file);
  EXPECT_EQ(Rows(window), QStringList({"g_int", "g_char", "g_long"}));
  EXPECT_EQ(Attributes(RowOf(window, "g_int")), "16 0 ");
  EXPECT_EQ(Attributes(RowOf(window, "g_char")), "0 0 ") << "never another expression's row";
}

TEST_F(WatchUserFile, WithSavingOfExpressionsOffTheLinesReadAreWrittenBack)
{
  TARSUS_REQUIRE_FIRMWARE();
  ConfirmPath(QFileInfo(TARSUS_CORE_PLUGIN_PATH).canonicalFilePath());
  CWatchWindow* window = OpenWatch();
  const QString project = WriteProject();
  const QStringList lines = {R"(WatchedExpression="g_int", RefreshRate=5)",
                             R"(WatchedExpression="g_tick == g_loop_count")"};
  WriteUserFile(CProject::GetUserFilePath(project), lines);
  OpenProject(project);
  // The project's own settings are made at its opening; this one after.
  Type(QStringLiteral("Edit.Preference PREF_SESSION_SAVE_FLAGS %1").arg(int(DISABLE_SAVE_EXPRESSIONS)));
  ASSERT_EQ(Rows(window), QStringList({"g_int", "g_tick == g_loop_count"}));
  // The list in the window now differs from the file in both directions, one expression less and
  // one more, so writing it out by mistake could not go unnoticed.
  PerformCommand(kWindowRemove, QStringLiteral("Watched Data"), QStringLiteral("g_int"));
  Watch({"g_char"});
  CProject::Instance()->Clear();
  EXPECT_EQ(WatchLinesOf(CProject::GetUserFilePath(project)), lines);
  // Sets the flags back to 0, so that expressions are saved again after this test.
  Type("Edit.Preference PREF_SESSION_SAVE_FLAGS 0");
}

} // namespace

namespace {

// A menu's entries as "text" or "text*" for a checked one, "-" for a separator.
QStringList Entries(const QMenu* menu)
{
  QStringList entries;
  // Ampersands only mark shortcut letters and are taken from a copy of the text, leaving the
  // action as it is. Hidden entries are left out, but a separator is listed without asking whether
  // it is visible.
  for (const QAction* action : menu->actions()) {
    if (action->isSeparator())
      entries << "-";
    else if (action->isVisible())
      entries << action->text().remove('&') + (action->isChecked() ? "*" : "");
  }
  return entries;
}

// Returns the first entry of that text that opens a menu, or null if there is none. A plain action
// of the same text does not count.
QMenu* Submenu(const QMenu* menu, const QString& text)
{
  for (QAction* action : menu->actions()) {
    if (action->menu() && action->text().remove('&') == text)
      return action->menu();
  }
  return nullptr;
}

TEST_F(WatchWindow, TheContextMenuOffersRatesAndTheDevicesZones)
{
  TARSUS_REQUIRE_FIRMWARE();
  CWatchWindow* window = OpenWatch();
  StartHalted();
  Watch({"g_tick", "g_record"});
  PerformCommand(kEditRefreshRate, QStringLiteral("g_tick"), QStringLiteral("2"));
  PerformCommand(kEditMemZone, QStringLiteral("g_tick"), QStringLiteral("AHB-AP"));
  window->SetCurrentIndex(window->MapFromSource(RowOf(window, "g_tick")));
  const QString shots = qEnvironmentVariable("TARSUS_SHOT_DIR");

  QStringList top, rates, zones;
  // Queued before the menu is asked for, because the request further down returns only after the
  // menu has closed. The closure runs in the menu's own event loop, collects the entries into the
  // outer lists and closes the menu.
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    top = Entries(menu);
    for (const char* name : {"Refresh Rate", "Memory Zone"}) {
      QMenu* sub = Submenu(menu, name);
      ASSERT_NE(sub, nullptr) << name;
      (QString(name) == "Refresh Rate" ? rates : zones) = Entries(sub);
      // Pictures are taken only if the environment names a directory. The submenu has to be opened
      // and painted first, hence the active action and the event passes. The file names use the
      // first word: "watch-refresh.png" and "watch-memory.png".
      if (!shots.isEmpty()) {
        menu->setActiveAction(sub->menuAction());
        for (int i = 0; i < 20; ++i)
          QApplication::processEvents();
        menu->grab().save(shots + "/watch-menu.png");
        sub->grab().save(shots + QStringLiteral("/watch-%1.png").arg(QString(name).section(' ', 0, 0).toLower()));
      }
    }
    // The 5 Hz entry as a user picks it.
    for (QAction* entry : Submenu(menu, "Refresh Rate")->actions()) {
      // The entries were listed before this, so the list still has its mark at 2 Hz, while the row
      // reads 5 Hz after the menu is gone.
      if (entry->text() == "5 Hz")
        entry->trigger();
    }
    menu->close();
  });
  // The middle of the selected row, in the view's coordinates, so that the menu is the one for
  // g_tick.
  window->OnContextMenuRequested(window->GetView()->visualRect(window->GetCurrentIndex()).center());

  EXPECT_TRUE(top.contains("Remove")) << top.join('|').toStdString();
  // Counts instead of asking for presence, as an entry added twice would also be contained.
  EXPECT_EQ(top.count("Display As"), 1) << top.join('|').toStdString();
  EXPECT_EQ(top.count("Display All As"), 1) << top.join('|').toStdString();
  EXPECT_TRUE(top.contains("Refresh Rate")) << top.join('|').toStdString();
  EXPECT_TRUE(top.contains("&Watch...") || top.contains("Watch...")) << top.join('|').toStdString();
  EXPECT_EQ(rates, QStringList({"Off", "1 Hz", "2 Hz*", "5 Hz"}));
  EXPECT_EQ(zones, QStringList({" Default", " AHB-AP*"}));
  EXPECT_EQ(Text(RowOf(window, "g_tick"), SYM_COL_REFRESH), "5 Hz");
}

// The item's entries lead the menu, each with its text: the data breakpoint
// entries (F9, F8) as the breakpoint window names them for another window's
// row, whatever was selected last before the menu (the row, a source line,
// a row of the breakpoint window, which gives its actions short texts).
TEST_F(WatchWindow, TheContextMenuNamesTheDataBreakpointEntries)
{
  TARSUS_REQUIRE_FIRMWARE();
  CWatchWindow* window = OpenWatch();
  StartHalted();
  Watch({"g_tick"});
  CBreakpointWindow* breakpoints = CMainWindow::Instance()->GetBreakpointWindow();
  ASSERT_NE(breakpoints, nullptr);
  // The queued closure refers to this lambda's parameters. That holds because open() returns only
  // after the menu was closed, so the closure has run while they still exist.
  const auto openAndClose = [](const std::function<void()>& open, QStringList* entries, QStringList* keys) {
    QTimer::singleShot(0, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(menu, nullptr);
      *entries = Entries(menu);
      // Separators add no key, though they do add a "-" to the entries. The two lists therefore
      // match by position only up to the first separator, which is as far as the cases compare
      // them.
      for (const QAction* action : menu->actions())
        if (!action->isSeparator() && action->isVisible())
          *keys << action->shortcut().toString(QKeySequence::PortableText);
      menu->close();
    });
    open();
  };
  const QStringList set{"Remove", "Set Data Breakpoint", "Graph"};
  const QStringList setKeys{"Del", "F9", "Ctrl+G"};
  const struct {
    const char* what;
    // Runs after the row is selected and just before the menu opens, so that it is the last
    // selection the breakpoint window hears of.
    std::function<void()> before;
    QStringList entries;  // the first ones of the menu
    QStringList keys;
  } cases[] = {
    {"the row", [] {}, set, setKeys},
    {"a source line", [&] { breakpoints->OnSrcLocSelected(CSrcLoc::FromText("main.c:42", false), 0); }, set, setKeys},
    // A line the breakpoint window announces itself gives its actions their
    // short texts, as a click on one of its rows does.
    {"the breakpoint window's own row",
     [&] { emit breakpoints->SrcLocSelected(CSrcLoc::FromText("main.c:42", false), 0); }, set, setKeys},
    {"a data breakpoint on the row", [this] { Type("Break.SetOnSymbol g_tick"); },
     {"Remove", "Clear Data Breakpoint", "Edit Data Breakpoint...", "Graph"}, {"Del", "F9", "F8", "Ctrl+G"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    window->SetCurrentIndex(window->MapFromSource(RowOf(window, "g_tick")));
    c.before();
    QStringList entries, keys;
    openAndClose(
      [&] { window->OnContextMenuRequested(window->GetView()->visualRect(window->GetCurrentIndex()).center()); },
      &entries, &keys);
    EXPECT_EQ(entries.mid(0, c.entries.size()), c.entries) << entries.join('|').toStdString();
    EXPECT_EQ(keys.mid(0, c.keys.size()), c.keys) << keys.join('|').toStdString();
  }
  // The last case leaves its data breakpoint on g_tick. It stands at the end of the table because
  // the cases before it expect "Set Data Breakpoint", which such a breakpoint turns into "Clear"
  // and "Edit".
  Type("Break.ClearAllOnData");
}

}  // namespace

namespace {

// A zoned expression made again (a removal above it, a program opened) is
// read in its zone from its first evaluation on, never once in the default.
TEST_F(WatchWindow, ARebuiltExpressionIsReadInItsZoneFromTheStart)
{
  TARSUS_REQUIRE_FIRMWARE();
  CWatchWindow* window = OpenWatch();
  StartHalted();
  Watch({"g_int", "g_tick", "g_tick"});
  // The second g_tick has a zone; the first has none.
  window->GetWatchModel()->setData(RowOf(window, "g_tick", 1), QStringLiteral("AHB-AP"), ITEM_ROLE_MEMORY_ZONE);
  // The address in hexadecimal, as it is looked for in the logged calls. Letter case is ignored
  // there.
  const QString address = QStringLiteral("0x%1").arg(Symbol("g_tick"), 0, 16);
  device_test::ProbeCallLog log;
  // Throws away the calls made so far, so that the next take holds only those of the clearing and
  // the rebuild.
  device_test::TakeCalls();
  window->BackupState(3);
  window->Clear();
  // The evaluations of the rebuild itself, before any later update.
  window->RestoreState(3, 0);
  QStringList reads;
  for (const QString& call : device_test::TakeCalls()) {
    if (call.startsWith("Read") && call.contains(address, Qt::CaseInsensitive))
      reads << call;
  }
  // Both g_tick rows read the same address, so the quoted zone name picks out the reads of the
  // zoned one. Exactly one is expected: none would mean its first evaluation ran without the zone.
  EXPECT_EQ(reads.filter("\"AHB-AP\"").size(), 1) << reads.join('\n').toStdString();
  const QList<CExpression>& expressions = window->GetWatchModel()->Expressions();
  ASSERT_EQ(expressions.size(), 3);
  // The two expressions have the same text, so the zone must have been given back by key. By text,
  // the first g_tick would have received it too.
  EXPECT_EQ(expressions[1].m_AccessContext.name, "");
  EXPECT_EQ(expressions[2].m_AccessContext.name, "AHB-AP");
  EXPECT_EQ(Attributes(RowOf(window, "g_tick", 1)), "0 0 AHB-AP");
}

}  // namespace
