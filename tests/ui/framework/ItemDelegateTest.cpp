// The item delegate: which texts it draws in which colours (recorded by a
// paint device that keeps each drawn text with its pen, so nothing depends
// on how a font rasterises), grid lines, and check boxes at the right end.
#include "ViewTestModel.h"

#include "core/FileTypes.h"
#include "core/SourceTokenizer.h"
#include "core/ui/Colors.h"
#include "ui/framework/ItemDelegate.h"
#include "ui/framework/TreeView.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QProxyStyle>
#include <QSortFilterProxyModel>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

namespace {

// Paints cells of a two-row table through the view's CItemDelegate and checks what reached the
// paint device. DelegateFixture stacks a view on a proxy on a model; its Paint() runs the delegate
// on a RecordingDevice, whose engine stores each text and line with the current pen colour.
// Describe() and At() turn these into strings of text and colour, so that a whole cell is compared
// at once. Tests set the delegate's switches, highlights or ranges first and paint afterwards. The
// check-box tests paint on an image instead and take the box's rectangle from a recording style.
struct DrawnText {
  QString text;
  QColor color;
};

// Keeps every text drawn with the pen it was drawn with; draws nothing.
class RecordingEngine : public QPaintEngine {
public:
  // Claims every feature so that QPainter passes the drawing on instead of emulating parts of it,
  // which could turn text into other primitives.
  RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState& state) override
  {
    // The painter reports only what changed, and the draw calls carry no pen, so the last pen has
    // to be kept here.
    if (state.state() & QPaintEngine::DirtyPen)
      m_Pen = state.pen();
  }
  void drawTextItem(const QPointF&, const QTextItem& item) override { texts.append({item.text(), m_Pen.color()}); }
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  // Qt's two base drawPolygon overloads call each other, so one of them must be overridden even to
  // draw nothing.
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  void drawLines(const QLineF* lines, int count) override
  {
    for (int i = 0; i < count; ++i)
      this->lines.append({lines[i], m_Pen.color()});
  }
  // Integer lines are converted so that both overloads fill one list; `this->` is needed because
  // the parameter hides the member.
  void drawLines(const QLine* lines, int count) override
  {
    for (int i = 0; i < count; ++i)
      this->lines.append({QLineF(lines[i]), m_Pen.color()});
  }
  Type type() const override { return QPaintEngine::User; }

  QList<DrawnText> texts;
  QList<QPair<QLineF, QColor>> lines;

private:
  QPen m_Pen;
};

class RecordingDevice : public QPaintDevice {
public:
  QPaintEngine* paintEngine() const override { return &engine; }
  int metric(PaintDeviceMetric metric) const override
  {
    switch (metric) {
    case PdmWidth:
    case PdmHeight:
      return 1000;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
      return 96;
    case PdmDepth:
      return 32;
    case PdmNumColors:
      return INT_MAX;
    case PdmDevicePixelRatio:
      return 1;
    // The plain ratio of 1 in Qt's fixed-point scale; at 1, recorded coordinates are the logical
    // ones the tests compute.
    case PdmDevicePixelRatioScaled:
      return int(QPaintDevice::devicePixelRatioFScale());
    default:
      return 0;
    }
  }
  // Mutable because paintEngine() is const but hands out a pointer the painter records through. It
  // belongs to the device, so the records can still be read once the painter has ended.
  mutable RecordingEngine engine;
};

// Remembers where the style is asked to draw a view item's check box.
class CheckRecordingStyle : public QProxyStyle {
public:
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
  {
    if (element == PE_IndicatorItemViewItemCheck)
      checkRect = option->rect;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
  }
  // Stays null until a check box is drawn, then holds the last one's rectangle.
  mutable QRect checkRect;
};

// One row "int count; // n" and a second row "x", shown through a proxy.
struct DelegateFixture {
  DelegateFixture() : view(nullptr, false)
  {
    model = new ViewTestModel(2, nullptr);
    code = model->AddRow({"int count; // n", "42"});
    other = model->AddRow({"x", "7"});
    proxy = new QSortFilterProxyModel(&view);
    proxy->setSourceModel(model);
    // The view then deletes the model as well as the proxy, so the fixture needs no destructor.
    model->setParent(&view);
    view.setModel(proxy);
    view.resize(400, 200);
    // Rendering once forces the layout, so visualRect() returns real rectangles although the view
    // is never shown.
    view.grab();
    delegate = qobject_cast<CItemDelegate*>(view.itemDelegate());
  }
  QModelIndex Cell(int row, int col) const { return proxy->index(row, col); }
  QList<DrawnText> Paint(const QModelIndex& index)
  {
    RecordingDevice device;
    {
      // The inner scope ends the painter before the recorded texts are read and the device goes
      // away.
      QPainter painter(&device);
      delegate->paint(&painter, Option(index), index);
    }
    return device.engine.texts;
  }
  QStyleOptionViewItem Option(const QModelIndex& index) const
  {
    QStyleOptionViewItem option;
    // Copies the view's palette at the time of the call, so a test that changes the palette sees
    // it in the next Paint(). No selected state is set here.
    option.initFrom(&view);
    option.widget = &view;
    option.rect = view.visualRect(index);
    option.font = view.font();
    option.fontMetrics = QFontMetrics(option.font);
    option.decorationSize = QSize(16, 16);
    option.showDecorationSelected = true;
    return option;
  }

  CTreeView view;
  ViewTestModel* model;
  QSortFilterProxyModel* proxy;
  CItemDelegate* delegate;
  ViewTestModel::Node* code;
  ViewTestModel::Node* other;
};

QStringList Describe(const QList<DrawnText>& texts)
{
  QStringList out;
  for (const DrawnText& t : texts)
    out << t.text + "@" + t.color.name();
  return out;
}

QString At(const QString& text, const QColor& color)
{
  return text + "@" + color.name();
}

// One recorded text is the baseline: other tests take a size of 1 to mean that the cell was not
// split or drawn over.
TEST(ItemDelegateTest, PlainTextInTheTextColour)
{
  DelegateFixture f;
  const QList<DrawnText> texts = f.Paint(f.Cell(0, 0));
  ASSERT_EQ(texts.size(), 1);
  EXPECT_EQ(texts[0].text, "int count; // n");
}

TEST(ItemDelegateTest, SyntaxColoursFollowTheTokenizer)
{
  DelegateFixture f;
  f.delegate->m_SyntaxColoring = true;
  f.delegate->SetColumnSyntaxMode(0, SRC_LANG_C);
  const QString text = "int count; // n";
  QList<HighlightSpan> spans;
  QList<int> kinds;
  int state = 0;
  // The expected pieces come from the same tokenizer the delegate is meant to follow. Filling the
  // gaps adds spans for the stretches between tokens, since the delegate has to draw those too.
  TokenizeSourceLine(SRC_LANG_C, text, spans, kinds, &state);
  FillHighlightGaps(spans, kinds, text.length());
  QStringList expected;
  for (int i = 0; i < spans.size(); ++i)
    expected << At(text.mid(spans[i].start, spans[i].length), GetSyntaxColor(kinds[i]));
  // Guards the comparison below: with too few spans it would prove little. The next two checks pin
  // the keyword and the comment to known colours independently of the loop.
  ASSERT_GT(expected.size(), 2);
  EXPECT_TRUE(expected.contains(At("int", GetPrefColor(COLOR_SYNTAX_KEYWORD))));
  EXPECT_TRUE(expected.contains(At("// n", GetPrefColor(COLOR_SYNTAX_COMMENT))));

  EXPECT_EQ(Describe(f.Paint(f.Cell(0, 0))), expected);
  // Only the column with a mode is coloured.
  EXPECT_EQ(f.Paint(f.Cell(0, 1)).size(), 1);
}

TEST(ItemDelegateTest, SyntaxColouringNeedsTheSwitchAndADarkText)
{
  DelegateFixture f;
  f.delegate->SetColumnSyntaxMode(0, SRC_LANG_C);
  // The column has a mode but the switch is still off, so the text stays in one piece.
  EXPECT_EQ(f.Paint(f.Cell(0, 0)).size(), 1);
  f.delegate->m_SyntaxColoring = true;
  QPalette light = f.view.palette();
  // With the switch now on, this text colour alone must keep the cell in one piece.
  light.setColor(QPalette::Text, QColor(10, 0, 0));
  f.view.setPalette(light);
  EXPECT_EQ(f.Paint(f.Cell(0, 0)).size(), 1);
}

TEST(ItemDelegateTest, MatchHighlightsAreDrawnAgainInTheirColours)
{
  DelegateFixture f;
  const QModelIndex source = f.model->index(0, 0);
  // Highlights are given with the source model's index, while painting uses the proxy's, so the
  // delegate has to map between them. Start 4 and length 5 pick "count" out of "int count; // n".
  f.delegate->AddHighlight(source, MatchHighlight{4, 5, qRgb(255, 0, 0)});
  f.delegate->AddHighlight(source, MatchHighlight{0, 3, qRgb(0, 0, 255)});
  const QStringList drawn = Describe(f.Paint(f.Cell(0, 0)));
  // The first entry is the ordinary text; the highlights follow on top in the order they were
  // added, not by position, so "count" comes before "int".
  ASSERT_EQ(drawn.size(), 3);
  EXPECT_EQ(drawn[1], At("count", QColor(255, 0, 0)));
  EXPECT_EQ(drawn[2], At("int", QColor(0, 0, 255)));
  // Another item's cell draws none of them.
  EXPECT_EQ(f.Paint(f.Cell(1, 0)).size(), 1);
  f.delegate->ClearHighlights();
  EXPECT_EQ(f.Paint(f.Cell(0, 0)).size(), 1);
}

// Colour ranges split the text: each stretch in its colour, the rest in the
// text colour; they stay with the row and the column they were given for.
TEST(ItemDelegateTest, ColorRangesDrawTheirStretchesInTheirColours)
{
  DelegateFixture f;
  const QColor text = f.view.palette().color(QPalette::Text);
  // Ranges, unlike highlights, are given with the proxy's index. They cover characters 0 to 2 and
  // 4 to 8, which leaves the blank at 3 and the tail from 9 for the text colour: four pieces, none
  // drawn twice.
  f.delegate->SetColorRanges(f.Cell(0, 0), {{0, 3, qRgb(0, 0, 255)}, {4, 5, qRgb(255, 0, 0)}});
  EXPECT_EQ(Describe(f.Paint(f.Cell(0, 0))),
            (QStringList{At("int", QColor(0, 0, 255)), At(" ", text), At("count", QColor(255, 0, 0)),
                         At("; // n", text)}));
  EXPECT_EQ(f.Paint(f.Cell(0, 1)).size(), 1) << "another column";
  EXPECT_EQ(f.Paint(f.Cell(1, 0)).size(), 1) << "another row";
  // A range past the text's end is cut at it.
  f.delegate->SetColorRanges(f.Cell(1, 0), {{0, 40, qRgb(0, 128, 0)}});
  EXPECT_EQ(Describe(f.Paint(f.Cell(1, 0))), QStringList{At("x", QColor(0, 128, 0))});
  // Sorted the other way, the ranges follow their row.
  f.proxy->sort(0, Qt::DescendingOrder);
  // Descending order moves "x" from row 1 to row 0; if it did not, the next check would not show
  // that ranges follow their row.
  ASSERT_EQ(f.Cell(0, 0).data().toString(), "x");
  EXPECT_EQ(Describe(f.Paint(f.Cell(0, 0))), QStringList{At("x", QColor(0, 128, 0))});
  f.delegate->ClearColorRanges();
  // After the sort this is the "int count; // n" row, which its ranges had split into four pieces.
  EXPECT_EQ(f.Paint(f.Cell(1, 0)).size(), 1);
}

TEST(ItemDelegateTest, SelectedRowGetsNoSyntaxColoursOrHighlights)
{
  DelegateFixture f;
  f.delegate->m_SyntaxColoring = true;
  f.delegate->SetColumnSyntaxMode(0, SRC_LANG_C);
  f.delegate->AddHighlight(f.model->index(0, 0), MatchHighlight{0, 3, qRgb(255, 0, 0)});
  // The selection reaches the delegate through the row's background colour, not through the style
  // option's state. The colouring and the highlight set above would each add pieces, so a single
  // text in the selection's text colour shows both were skipped.
  f.code->background = GetPrefColor(COLOR_SELECTION_HIGHLIGHT);
  EXPECT_EQ(Describe(f.Paint(f.Cell(0, 0))),
            QStringList{At("int count; // n", GetPrefColor(COLOR_SELECTION_HIGHLIGHT_TEXT))});
}

TEST(ItemDelegateTest, ViewWithoutModelPaintsNothing)
{
  CTreeView view(nullptr, false);
  // The model is never set on the view, so the index is valid while the view has no model.
  ViewTestModel model(1);
  model.AddRow({"a"});
  auto* delegate = qobject_cast<CItemDelegate*>(view.itemDelegate());
  QImage image(100, 40, QImage::Format_ARGB32);
  image.fill(Qt::white);
  const QImage blank = image;
  {
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 100, 20);
    delegate->paint(&painter, option, model.index(0, 0));
  }
  EXPECT_EQ(image, blank);
}

TEST(ItemDelegateTest, GridLines)
{
  DelegateFixture f;
  const QModelIndex index = f.Cell(0, 1);
  // The grid sits one pixel above the cell's rectangle. For a cell covering y 20 to 39, r covers
  // 19 to 38, so the horizontal lines are expected at 19 and at 38 + 1 = 39, and the vertical one
  // at the right edge from 19 to 38.
  const QRect r = f.view.visualRect(index).translated(0, -1);
  RecordingDevice device;
  {
    QPainter painter(&device);
    f.delegate->paint(&painter, f.Option(index), index);
  }
  const QColor grid = GetPrefColor(COLOR_TABLE_GRID_LINES);
  QStringList lines;
  for (const auto& line : device.engine.lines)
    lines << QString("%1,%2-%3,%4@%5")
                 .arg(line.first.x1())
                 .arg(line.first.y1())
                 .arg(line.first.x2())
                 .arg(line.first.y2())
                 .arg(line.second.name());
  const QString expected[] = {
      QString("%1,%2-%1,%3@%4").arg(r.right()).arg(r.top()).arg(r.bottom()).arg(grid.name()),
      QString("%1,%2-%3,%2@%4").arg(r.left()).arg(r.top()).arg(r.right()).arg(grid.name()),
      QString("%1,%2-%3,%2@%4").arg(r.left()).arg(r.bottom() + 1).arg(r.right()).arg(grid.name())};
  // Looks for each line in the list rather than comparing lists, so drawing order and additional
  // lines do not matter.
  for (const QString& line : expected)
    EXPECT_TRUE(lines.contains(line)) << line.toStdString() << " not in " << lines.join(" ").toStdString();

  f.delegate->m_VerticalGridLines = false;
  f.delegate->m_HorizontalGridLines = false;
  RecordingDevice none;
  {
    QPainter painter(&none);
    f.delegate->paint(&painter, f.Option(index), index);
  }
  EXPECT_TRUE(none.engine.lines.isEmpty());
}

// Where the delegate draws the check box of cell (0, 1) with the column's
// check-box position, and the state after a click at each given point
// (functions of the drawn check box's rectangle and the cell's).
struct CheckClick {
  // The point is a function because the box's rectangle is known only after the cell has been
  // painted.
  const char* name;
  QPoint (*at)(const QRect& check, const QRect& cell);
  Qt::CheckState after;
};

// The two clicks run in order on the same cell, so the second starts from the state the first
// left.
struct CheckCase {
  const char* name;
  int position;
  bool drawnRight;
  CheckClick clicks[2];
};

class CheckBoxTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckBoxTest, DrawnAndHitAtItsEnd)
{
  const CheckCase& t = GetParam();
  CheckRecordingStyle style;  // outlives the view that uses it
  DelegateFixture f;
  f.view.setStyle(&style);
  // Gives the cell its check state; the fixture's cells start without one being set by the test.
  f.code->checks[1] = Qt::Unchecked;
  f.delegate->SetCheckBoxPosition(1, t.position);
  const QModelIndex index = f.Cell(0, 1);
  const QStyleOptionViewItem option = f.Option(index);
  QImage image(f.view.viewport()->size(), QImage::Format_ARGB32);
  {
    QPainter painter(&image);
    f.delegate->paint(&painter, option, index);
  }
  const QRect check = style.checkRect;
  // Null means the style was never asked for a check box, and the click points would be
  // meaningless.
  ASSERT_FALSE(check.isNull());
  EXPECT_EQ(check.left() > option.rect.center().x(), t.drawnRight);
  EXPECT_LE(check.right(), option.rect.right());

  // In the left case the state goes from unchecked to checked and back. In the right case the
  // first click misses the box and must leave it unchecked; the second then checks it.
  for (const CheckClick& click : t.clicks) {
    QMouseEvent release(QEvent::MouseButtonRelease, click.at(check, option.rect), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
    // The delegate is given the proxy, while the state is read from the source node, so the change
    // has to pass through the proxy to the model.
    f.delegate->editorEvent(&release, f.proxy, option, index);
    EXPECT_EQ(f.code->checks[1].toInt(), int(click.after)) << click.name;
  }
  f.view.setStyle(nullptr);
}

QPoint CheckCentre(const QRect& check, const QRect&)
{
  return check.center();
}

// Where a check box at the left end of the cell would be.
QPoint CellLeftEnd(const QRect& check, const QRect& cell)
{
  // Half the box's width plus 2 pixels in: for a box 14 wide, 9 pixels from the cell's left edge.
  // The height is the drawn box's, so only the horizontal position differs from a hit.
  return QPoint(cell.left() + check.width() / 2 + 2, check.center().y());
}

INSTANTIATE_TEST_SUITE_P(
    Positions, CheckBoxTest,
    ::testing::Values(CheckCase{"Right", 1, true,
                                {{"left end", CellLeftEnd, Qt::Unchecked}, {"drawn box", CheckCentre, Qt::Checked}}},
                      CheckCase{"Left", 0, false,
                                {{"drawn box", CheckCentre, Qt::Checked}, {"drawn box again", CheckCentre, Qt::Unchecked}}}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

}  // namespace
