// The sample table over sample lists of up to 1,000,000 rows: its scroll
// range and the end it follows while the list grows, the cursor under keys,
// mouse and wheel, centring a row, Go To Time through its dialog, the
// painted cursor row, the context menu, and the CSV export (a golden file;
// files that cannot be created or written are named in an error message).
// The sample model runs under Qt's model tester.
#include "tests/support/MessageCapture.h"
#include "tests/support/ModalAnswer.h"
#include "tests/ui/framework/SampleTableModel.h"
#include "core/ui/Colors.h"
#include "core/ui/Fonts.h"
#include "ui/framework/InputDialog.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/TableWidget.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QWheelEvent>

#include <iterator>
#include <memory>
#include <numeric>

namespace {

constexpr int kMillionRows = 1000000;
constexpr int kPageRows = 20;

// A shown sample table whose viewport holds kPageRows rows and half a row
// more, whatever the font's height.
struct SampleTable {
  explicit SampleTable(int rows) : model(rows)
  {
    widget.SetModel(&model);
    widget.resize(400, 300);
    widget.show();
    QApplication::processEvents();
    QWidget* viewport = widget.GetTable()->viewport();
    const int wanted = kPageRows * widget.GetRowHeight() + widget.GetRowHeight() / 2;
    widget.resize(400, widget.height() + wanted - viewport->height());
    QApplication::processEvents();
    Paint();
  }
  // The viewport painted now, which brings the scroll bar up to date.
  void Paint() { widget.GetTable()->viewport()->repaint(); }
  // Top row and cursor as they were before a step of a test.
  void Place(int top, I64 cursor)
  {
    widget.GetVerticalScrollBar()->setValue(top);
    widget.SelectRow(U64(top + cursor), false);
  }
  // At the viewport or at the table, which has the focus in use; either
  // way the key counts once.
  void PressKey(Qt::Key key, bool atTable = false)
  {
    QTest::keyClick(atTable ? static_cast<QWidget*>(widget.GetTable()) : widget.GetTable()->viewport(), key);
  }
  void Wheel(int delta)
  {
    QWidget* viewport = widget.GetTable()->viewport();
    const QPointF at(10, 10);
    QWheelEvent event(at, viewport->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
  }

  SampleTableModel model;
  CTableWidget widget;
};

TEST(SampleTableWidget, SampleModelUnderModelTester)
{
  SampleTableModel model(1000);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  model.Append(500);
  EXPECT_EQ(model.rowCount(), 1500);
  // The look-up index carries the time; its data is the row at that time.
  EXPECT_EQ(model.data(model.index(2500, ITEM_ROLE_TIME_LOOKUP), ITEM_ROLE_TIME_LOOKUP).toULongLong(), 250u);
}

TEST(SampleTableWidget, PageAndScrollRange)
{
  const struct {
    int rows;
    int visible;
    int maximum;
    bool barShown;
  } cases[] = {{1000, 20, 980, true}, {kMillionRows, 20, kMillionRows - 20, true}, {20, 20, 0, false},
               {5, 5, 0, false}, {0, 0, 0, false}};
  for (const auto& c : cases) {
    SampleTable table(c.rows);
    EXPECT_EQ(table.widget.GetVisibleRowCount(), c.visible) << c.rows;
    EXPECT_EQ(table.widget.GetVerticalScrollBar()->minimum(), 0) << c.rows;
    EXPECT_EQ(table.widget.GetVerticalScrollBar()->maximum(), c.maximum) << c.rows;
    EXPECT_EQ(!table.widget.findChild<QFrame*>("frameScrollbar")->isHidden(), c.barShown) << c.rows;
  }
}

// Scrolled to its end, the table follows the rows added; scrolled elsewhere
// it stays where it is.
TEST(SampleTableWidget, GrowingTableFollowsItsEnd)
{
  const struct {
    int top;  // -1: the end
    int expectedTop;
  } cases[] = {{-1, 1080}, {500, 500}, {0, 0}};
  for (const auto& c : cases) {
    SampleTable table(1000);
    QScrollBar* bar = table.widget.GetVerticalScrollBar();
    bar->setValue(c.top < 0 ? bar->maximum() : c.top);
    table.model.Append(100);
    table.Paint();
    EXPECT_EQ(bar->maximum(), 1080) << c.top;
    EXPECT_EQ(bar->value(), c.expectedTop) << c.top;
  }
}

// Each key from a placed cursor: where the page and the cursor go and which
// row is announced. The cursor keeps to the middle (row 10 of 20) while the
// page scrolls, and takes what is left of a step at either end.
TEST(SampleTableWidget, CursorKeys)
{
  const struct {
    const char* name;
    int top;
    I64 cursor;
    Qt::Key key;
    int expectedTop;
    I64 expectedCursor;
    bool announced;
  } cases[] = {
      {"Down in the upper half moves the cursor", 100, 5, Qt::Key_Down, 100, 6, true},
      {"Down at the middle scrolls", 100, 10, Qt::Key_Down, 101, 10, true},
      {"Up in the lower half moves the cursor", 100, 15, Qt::Key_Up, 100, 14, true},
      {"Up at the middle scrolls", 100, 10, Qt::Key_Up, 99, 10, true},
      {"Up on the first page moves the cursor", 0, 3, Qt::Key_Up, 0, 2, true},
      {"Page Down scrolls a page", 100, 10, Qt::Key_PageDown, 120, 10, true},
      {"Page Up scrolls a page", 100, 10, Qt::Key_PageUp, 80, 10, true},
      {"Page Up near the start keeps the step", 10, 15, Qt::Key_PageUp, 0, 5, true},
      {"Page Down near the end keeps the step", kMillionRows - 25, 3, Qt::Key_PageDown, kMillionRows - 20, 18,
       true},
      {"Home", 500000, 10, Qt::Key_Home, 0, 0, true},
      {"End", 500000, 10, Qt::Key_End, kMillionRows - 20, 19, true},
      {"Down at the last row selects it again", kMillionRows - 20, 19, Qt::Key_Down, kMillionRows - 20, 19, true},
      {"Other keys do nothing", 100, 10, Qt::Key_A, 100, 10, false},
  };
  SampleTable table(kMillionRows);
  for (const bool atTable : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(atTable ? "at the table" : "at the viewport");
      table.Place(c.top, c.cursor);
      QSignalSpy selected(&table.widget, &CTableWidget::RowSelected);
      table.PressKey(c.key, atTable);
      EXPECT_EQ(table.widget.GetTopRow(), c.expectedTop) << c.name;
      EXPECT_EQ(table.widget.GetCursor(), c.expectedCursor) << c.name;
      ASSERT_EQ(selected.count(), c.announced ? 1 : 0) << c.name;
      if (c.announced) {
        EXPECT_EQ(selected.at(0).at(0).value<U64>(), U64(c.expectedTop + c.expectedCursor)) << c.name;
      }
    }
  }
}

// The wheel scrolls the page; turned on past an end it moves the cursor,
// a notch standing for 120 rows.
TEST(SampleTableWidget, WheelAtTheEndsMovesTheCursor)
{
  const struct {
    const char* name;
    int top;
    I64 cursor;
    int delta;
    int expectedTop;  // -1: somewhere below the start
    I64 expectedCursor;
  } cases[] = {
      {"up at the start", 0, 12, 120, 0, 0},
      {"down at the end", kMillionRows - 20, 3, -120, kMillionRows - 20, 19},
      {"down in the middle scrolls", 100, 7, -120, -1, 7},
  };
  SampleTable table(kMillionRows);
  for (const auto& c : cases) {
    table.Place(c.top, c.cursor);
    table.Wheel(c.delta);
    if (c.expectedTop < 0) {
      EXPECT_GT(table.widget.GetTopRow(), c.top) << c.name;
    } else {
      EXPECT_EQ(table.widget.GetTopRow(), c.expectedTop) << c.name;
    }
    EXPECT_EQ(table.widget.GetCursor(), c.expectedCursor) << c.name;
  }
}

TEST(SampleTableWidget, MousePressSelectsTheRowUnderIt)
{
  SampleTable table(kMillionRows);
  table.Place(300, 10);
  QSignalSpy selected(&table.widget, &CTableWidget::RowSelected);
  const int height = table.widget.GetRowHeight();
  QTest::mousePress(table.widget.GetTable()->viewport(), Qt::RightButton, Qt::NoModifier,
                    QPoint(20, 3 * height + height / 2));
  EXPECT_EQ(table.widget.GetCursor(), 3);
  ASSERT_EQ(selected.count(), 1);
  EXPECT_EQ(selected.at(0).at(0).value<U64>(), 303u);

  // Below the last row of a short table nothing is selected.
  SampleTable shortTable(5);
  QSignalSpy none(&shortTable.widget, &CTableWidget::RowSelected);
  QTest::mousePress(shortTable.widget.GetTable()->viewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(20, 8 * height));
  EXPECT_EQ(none.count(), 0);
  EXPECT_EQ(shortTable.widget.GetCursor(), -1);
}

// The row is centred; the cursor stays on its model row and nothing is
// announced.
TEST(SampleTableWidget, SetScrollPositionCentresTheRow)
{
  const struct {
    I64 row;
    int expectedTop;
  } cases[] = {{500, 490}, {5, 0}, {kMillionRows - 3, kMillionRows - 20}, {-7, 0}, {kMillionRows + 10, kMillionRows - 20}};
  SampleTable table(kMillionRows);
  for (const auto& c : cases) {
    table.Place(1000, 4);
    QSignalSpy selected(&table.widget, &CTableWidget::RowSelected);
    table.widget.SetScrollPosition(c.row);
    EXPECT_EQ(table.widget.GetTopRow(), c.expectedTop) << c.row;
    EXPECT_EQ(table.widget.GetSelectedRow(), 1004) << c.row;
    EXPECT_EQ(selected.count(), 0) << c.row;
  }
}

TEST(SampleTableWidget, GoToTimeTexts)
{
  const struct {
    const char* text;
    I32 us;
  } cases[] = {{"2.5", 2500000},   {"200.2ms", 200200},   {"106us", 106},       {"100s", 100000000},
               {"1.5min", 90000000}, {"250ns", 0},        {"2500ns", 2},        {"abc", 0},
               {"-3", 0},          {"3000", 2147483647},  {"2h", 2147483647},   {"1e300", 2147483647},
               {"nan", 0}};
  for (const auto& c : cases)
    EXPECT_EQ(CTableWidget::ParseTimeUs(c.text), c.us) << c.text;
}

// Through the action and its dialog: the sample at the time comes to the
// top of the page (or as near as the end allows) and is selected.
TEST(SampleTableWidget, GoToTimeSelectsTheSample)
{
  const struct {
    const char* text;
    qint64 lookedUp;
    I64 row;
  } cases[] = {{"2.5", 2500000, 250000},
               {"200.2ms", 200200, 20020},
               {"106us", 106, 10},
               {"3000", 2147483647, kMillionRows - 1}};
  SampleTable table(kMillionRows);
  for (const auto& c : cases) {
    table.Place(0, 0);
    table.widget.GetTable()->horizontalScrollBar()->setValue(0);
    table.model.lookups.clear();
    QSignalSpy selected(&table.widget, &CTableWidget::RowSelected);
    QString title, label, hint;
    ModalAnswer<CInputDialog> answer([&](CInputDialog* dialog) {
      title = dialog->windowTitle();
      label = dialog->findChild<QGroupBox*>()->title();
      hint = dialog->findChild<QTextEdit*>()->toPlainText();
      dialog->GetLineEdit()->setText(c.text);
      dialog->GetButtonBox()->button(QDialogButtonBox::Ok)->click();
    });
    table.widget.GetGotoTimeAction()->trigger();
    EXPECT_EQ(answer.Shown(), 1) << c.text;
    EXPECT_EQ(title, " Go To Time") << c.text;
    EXPECT_EQ(label, "Time:") << c.text;
    EXPECT_EQ(hint, "e.g:    100s,      200.2ms,     106us,...") << c.text;
    EXPECT_EQ(table.model.lookups, QVector<qint64>{c.lookedUp}) << c.text;
    EXPECT_EQ(table.widget.GetSelectedRow(), c.row) << c.text;
    EXPECT_EQ(table.widget.GetTopRow(), qMin<I64>(c.row, kMillionRows - kPageRows)) << c.text;
    ASSERT_EQ(selected.count(), 1) << c.text;
    EXPECT_EQ(selected.at(0).at(0).value<U64>(), U64(c.row)) << c.text;
  }

  // Cancelled, nothing moves.
  table.Place(40, 2);
  QSignalSpy selected(&table.widget, &CTableWidget::RowSelected);
  ModalAnswer<CInputDialog> cancel([](CInputDialog* dialog) { dialog->reject(); });
  table.widget.GetGotoTimeAction()->trigger();
  EXPECT_EQ(cancel.Shown(), 1);
  EXPECT_EQ(table.widget.GetSelectedRow(), 42);
  EXPECT_EQ(selected.count(), 0);
}

// The cursor row is filled with the selection colour while the table has
// the focus, else with the inactive highlight; a grid line closes every row.
TEST(SampleTableWidget, PaintedCursorRow)
{
  SampleTable table(kMillionRows);
  QWidget* viewport = table.widget.GetTable()->viewport();
  const int height = table.widget.GetRowHeight();
  const struct {
    bool focused;
    QColor fill;
  } cases[] = {{true, GetPrefColor(COLOR_SELECTION_HIGHLIGHT)},
               {false, viewport->palette().color(QPalette::Inactive, QPalette::Highlight)}};
  for (const auto& c : cases) {
    table.Place(0, 2);
    QApplication::setActiveWindow(&table.widget);
    if (c.focused)
      table.widget.setFocus();
    else if (QWidget* focus = QApplication::focusWidget())
      focus->clearFocus();
    // The viewport hands its focus on to the table, as every scroll area's does.
    ASSERT_EQ(QApplication::focusWidget() == table.widget.GetTable(), c.focused);
    const QImage image = viewport->grab().toImage();
    EXPECT_EQ(QColor(image.pixel(1, 2 * height + 1)), c.fill) << c.focused;
    EXPECT_EQ(QColor(image.pixel(1, 3 * height - 1)), GetPrefColor(COLOR_TABLE_GRID_LINES)) << c.focused;
    EXPECT_EQ(QColor(image.pixel(1, 1)), viewport->palette().color(QPalette::Base)) << c.focused;
  }
}

// Columns, labels and widths come from the model's header; the last column
// stretches; a model with other columns rebuilds them; the row height
// follows the font given.
TEST(SampleTableWidget, ColumnsAndFonts)
{
  SampleTable table(100);
  QTableWidget* grid = table.widget.GetTable();
  ASSERT_EQ(grid->columnCount(), 3);
  EXPECT_EQ(grid->rowCount(), 0);
  EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), " Value ");
  EXPECT_EQ(table.widget.GetHeaderText(2), "Note");
  EXPECT_EQ(grid->columnWidth(0), 90);
  EXPECT_EQ(grid->columnWidth(1), 90);
  EXPECT_TRUE(grid->horizontalHeader()->stretchLastSection());
  EXPECT_TRUE(grid->horizontalHeader()->sectionsMovable());
  EXPECT_EQ(table.widget.findChild<QAction*>("actionGotoTime")->shortcut(), QKeySequence("Ctrl+G"));
  EXPECT_EQ(table.widget.actions().size(), 2);

  QFont font("DejaVu Sans Mono");
  font.setPixelSize(20);
  table.widget.SetFont(font);
  EXPECT_EQ(table.widget.GetRowHeight(), QFontMetrics(font).height() + 3);
  table.widget.UpdateHeaderHeight();
  EXPECT_EQ(grid->horizontalHeader()->height(), GetLineHeight(FONT_TABLE_HEADER) + 7);

  QStandardItemModel other(4, 5);
  table.widget.SetModel(&other);
  EXPECT_EQ(grid->columnCount(), 5);
  other.setColumnCount(2);
  EXPECT_EQ(grid->columnCount(), 2);
  EXPECT_EQ(table.widget.GetRowCount(), 4);

  CTableWidget bare;
  EXPECT_TRUE(bare.GetHeaderText(0).isNull());
  EXPECT_EQ(bare.GetRowCount(), 0);
}

// A model that goes before the widget leaves an empty table; a model
// without a time look-up leaves Go To Time where it was.
TEST(SampleTableWidget, ModelsThatGoOrCannotLookUp)
{
  CTableWidget widget;
  {
    SampleTableModel model(50);
    widget.SetModel(&model);
  }
  EXPECT_EQ(widget.GetModel(), nullptr);
  EXPECT_EQ(widget.GetRowCount(), 0);
  widget.GetTable()->viewport()->repaint();

  QStandardItemModel plain(30, 2);
  widget.SetModel(&plain);
  QSignalSpy selected(&widget, &CTableWidget::RowSelected);
  widget.GoToTime(1000);
  EXPECT_EQ(selected.count(), 0);
  EXPECT_EQ(widget.GetCursor(), -1);
}

TEST(SampleTableWidget, ContextMenuOffersGoToTimeAndExport)
{
  SampleTable table(10);
  QStringList texts;
  ModalAnswer<CPopupMenu> answer([&](CPopupMenu* menu) {
    for (QAction* action : menu->actions())
      texts << action->text();
    menu->close();
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20), table.widget.mapToGlobal(QPoint(20, 20)));
  QApplication::sendEvent(&table.widget, &event);
  EXPECT_EQ(answer.Shown(), 1);
  EXPECT_EQ(texts, QStringList({"&Go To Time...", "&Export..."}));
  EXPECT_TRUE(event.isAccepted());
}

QByteArray ReadSampleTableFile(const QString& path)
{
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Export texts before display texts, headers trimmed, cells not, only
// fields with a comma quoted; the progress hooks see every cell.
TEST(SampleTableWidget, ExportEqualsGoldenFile)
{
  SampleTable table(6);
  QTemporaryDir dir;
  const QString path = dir.filePath("samples.csv");
  QVector<int> started, steps;
  int done = 0;
  QString label;
  table.widget.SetProgressLabel("Exporting samples...");
  table.widget.SetProgressHooks([&](int minimum, int maximum, const QString& text) { started = {minimum, maximum}; label = text; },
                                [&] { ++done; }, [&](int value) { steps.append(value); });
  ASSERT_TRUE(table.widget.ExportCsv(path));
  EXPECT_EQ(ReadSampleTableFile(path), ReadSampleTableFile(QStringLiteral(SAMPLE_TABLE_DATA "/samples.csv")));
  EXPECT_EQ(started, QVector<int>({0, 18}));
  EXPECT_EQ(label, "Exporting samples...");
  QVector<int> every(18);
  std::iota(every.begin(), every.end(), 0);
  EXPECT_EQ(steps, every);
  EXPECT_EQ(done, 1);

  CTableWidget empty;
  EXPECT_FALSE(empty.ExportCsv(dir.filePath("none.csv")));
}

// Headers and cells holding a comma, a quote or a line feed are quoted with
// their quotes doubled, so that each line keeps its columns; others stay bare.
TEST(SampleTableWidget, ExportQuotesFieldsAsRfc4180)
{
  const struct {
    const char* text;
    const char* field;
  } cases[] = {
    {"g_tick", "g_tick"},
    {"f(1,2)", "\"f(1,2)\""},
    {"say \"hi\"", "\"say \"\"hi\"\"\""},
    {"two\nlines", "\"two\nlines\""},
    {"a = b; 'c'", "a = b; 'c'"},
  };
  QStandardItemModel model(1, int(std::size(cases)));
  QStringList header, row;
  for (int column = 0; column < int(std::size(cases)); ++column) {
    model.setHeaderData(column, Qt::Horizontal, QString::fromLatin1(cases[column].text));
    model.setItem(0, column, new QStandardItem(QString::fromLatin1(cases[column].text)));
    header << QString::fromLatin1(cases[column].field);
  }
  CTableWidget widget;
  widget.SetModel(&model);
  QTemporaryDir dir;
  const QString path = dir.filePath("quoted.csv");
  ASSERT_TRUE(widget.ExportCsv(path));
  const QByteArray line = header.join(',').toLatin1() + '\n';
  EXPECT_EQ(ReadSampleTableFile(path), line + line);
}

// A file that cannot be created (its directory is a regular file, which
// stops root too) or not written (/dev/full) fails with its name in the
// message, by the action as by the call.
TEST(SampleTableWidget, ExportFailuresNameTheFile)
{
  QTemporaryDir dir;
  QFile plain(dir.filePath("plain"));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  const QString underFile = dir.filePath("plain/samples.csv");
  const QString paths[] = {underFile, QStringLiteral("/dev/full")};
  SampleTable table(2000);
  for (const QString& path : paths) {
    MessageCapture messages;
    EXPECT_FALSE(table.widget.ExportCsv(path)) << path.toStdString();
    ASSERT_EQ(messages.Texts().size(), 1) << path.toStdString();
    EXPECT_TRUE(messages.Texts().at(0).contains(path)) << messages.Texts().at(0).toStdString();
  }

  MessageCapture messages;
  ModalAnswer<QFileDialog> answer([&](QFileDialog* dialog) {
    dialog->selectFile(underFile);
    QMetaObject::invokeMethod(dialog, "accept");
  });
  table.widget.GetExportAction()->trigger();
  EXPECT_EQ(answer.Shown(), 1);
  ASSERT_EQ(messages.Texts().size(), 1);
  EXPECT_TRUE(messages.Texts().at(0).contains(underFile)) << messages.Texts().at(0).toStdString();
}

// Chosen through the dialog, the file is written and the next dialog starts
// there.
TEST(SampleTableWidget, ExportActionWritesTheChosenFile)
{
  SampleTable table(6);
  QTemporaryDir dir;
  const QString path = dir.filePath("chosen.csv");
  ModalAnswer<QFileDialog> answer([&](QFileDialog* dialog) {
    dialog->selectFile(path);
    QMetaObject::invokeMethod(dialog, "accept");
  });
  table.widget.GetExportAction()->trigger();
  EXPECT_EQ(answer.Shown(), 1);
  EXPECT_EQ(ReadSampleTableFile(path), ReadSampleTableFile(QStringLiteral(SAMPLE_TABLE_DATA "/samples.csv")));
  EXPECT_EQ(table.widget.GetLastExportPath(), path);
}

}  // namespace
