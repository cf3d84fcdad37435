// Painting the plot widget into images: steps and one minimum-to-maximum
// line per pixel column, automatic colours, the legend's size, the label
// layout, the time boxes and the texts of both axes, and the pens of the
// points mode. Expected pixels come from the widget's own transforms.
#include "core/Units.h"
#include "tests/ui/graphs/PlotFixture.h"
#include "ui/graphs/GraphLabels.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCursor>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QSlider>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace tarsus::test::plotpaint {

using tarsus::test::plot::PlotHost;

const QRgb kGraphRgb = qRgb(255, 0, 255);
const QRgb kCursorRgb = qRgb(0, 128, 128);

// Where no window is: no hover labels, mouse marker or mouse box.
void MouseAway()
{
  QCursor::setPos(-5000, -5000);
}

void MouseOverCanvas(CGraphWidget* widget, QPoint at)
{
  QCursor::setPos(widget->GetCanvas()->mapToGlobal(at));
}

// Painted twice: the first paint may widen the value labels' margin, which
// moves the plot at the next one.
QImage Render(CGraphWidget* widget)
{
  widget->RenderPlot();
  return widget->RenderPlot();
}

int RowOf(const CGraphWidget& widget, double value)
{
  return int(std::floor(widget.GetToPixel().map(QPointF(0, value)).y() + 0.5));
}

double ColumnTime(const CGraphWidget& widget, int x)
{
  return widget.GetToWorld().map(QPointF(x, 0)).x();
}

// The first column whose time is at or after t.
int ColumnOf(const CGraphWidget& widget, double t)
{
  int x = widget.GetPlotRect().left() - 1;
  while (ColumnTime(widget, x) < t)
    ++x;
  return x;
}

std::vector<int> RowsOf(const QImage& image, int x, QRgb colour)
{
  std::vector<int> rows;
  for (int y = 0; y < image.height(); ++y) {
    if (image.pixel(x, y) == colour)
      rows.push_back(y);
  }
  return rows;
}

std::vector<int> Span(int from, int to)
{
  std::vector<int> rows;
  for (int y = std::min(from, to); y <= std::max(from, to); ++y)
    rows.push_back(y);
  return rows;
}

// Bounding box of a colour's pixels outside a band of columns.
QRect ColourBox(const QImage& image, QRgb colour, int skipFrom, int skipTo)
{
  QRect box;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if ((x < skipFrom || x > skipTo) && image.pixel(x, y) == colour)
        box |= QRect(x, y, 1, 1);
    }
  }
  return box;
}

void SetTimePerPixel(CGraphWidget* widget, double tp)
{
  int slider = 0;
  ASSERT_TRUE(GraphScale::SliderValueFor(tp, &slider));
  widget->SetTimeScaleIndex(GraphScale::kContinuous);
  widget->GetTimeScaleSlider()->setValue(slider);
  widget->ScrollToTime(0);
  widget->RecalcView();
  ASSERT_NEAR(widget->GetTimePerPixel(), tp, tp * 1e-6);
}

CGraph& AddGraph(CGraphWidget* widget, const std::vector<std::pair<U64, double>>& samples, QColor colour)
{
  widget->AddGraph(QStringLiteral("g%1").arg(widget->GetGraphCount()), 6, QString());
  CGraph& graph = widget->GetGraph(widget->GetGraphCount() - 1);
  graph.color = colour;
  for (const auto& [t, v] : samples)
    graph.AddSample(t, v);
  return graph;
}

// ---- Label layout ----

struct ArrangeCase {
  const char* name;
  std::vector<int> tops;  // boxes 20 rows high, graphs 0, 1, ...
  int top, bottom, spacing;
  std::vector<std::pair<int, int>> expected;  // (graph, top), bottom-most first
};

TEST(PlotPaintLabels, ArrangeLabelRectsSpreadsBoxesApart)
{
  const ArrangeCase cases[] = {
    {"none", {}, 0, 300, 10, {}},
    {"one inside stays", {50}, 0, 300, 10, {{0, 50}}},
    {"one above comes down", {-7}, 0, 300, 10, {{0, 0}}},
    {"one below goes up", {290}, 0, 300, 10, {{0, 281}}},
    // needed 10, available 105 - 119 = -14: both move by 12.
    {"two overlapping", {100, 105}, 0, 300, 10, {{1, 117}, {0, 88}}},
    {"two listed bottom first", {105, 100}, 0, 300, 10, {{0, 117}, {1, 88}}},
    {"two far apart stay", {10, 200}, 0, 300, 10, {{1, 200}, {0, 10}}},
    // needed 10 + 30, available -9: e = 24; the middle box fits 105 ... 124.
    {"three", {100, 105, 110}, 0, 300, 10, {{2, 134}, {1, 105}, {0, 76}}},
    // No room above: the bottom box takes all of the move, the middle one
    // comes down to its range.
    {"three at the top", {0, 2, 4}, 0, 300, 10, {{2, 58}, {1, 29}, {0, 0}}},
  };
  for (const ArrangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    QList<GraphLabelBox> boxes;
    for (size_t i = 0; i < c.tops.size(); ++i)
      boxes << GraphLabelBox{int(i), QRect(0, c.tops[i], 30, 20)};
    const QList<GraphLabelBox> result = ArrangeLabelRects(boxes, c.top, c.bottom, c.spacing);
    ASSERT_EQ(size_t(result.size()), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(result[int(i)].graph, c.expected[i].first) << i;
      EXPECT_EQ(result[int(i)].rect, QRect(0, c.expected[i].second, 30, 20)) << i;
    }
  }
}

TEST(PlotPaintLabels, TwoBoxesOfTheExampleEndAt88And117)
{
  const QList<GraphLabelBox> result =
    ArrangeLabelRects({{0, QRect(0, 100, 40, 20)}, {1, QRect(0, 105, 40, 20)}}, 0, 300, 10);
  ASSERT_EQ(result.size(), 2);
  EXPECT_EQ(result[1].rect.top(), 88);
  EXPECT_EQ(result[1].rect.bottom(), 107);
  EXPECT_EQ(result[0].rect.top(), 117);
  EXPECT_EQ(result[0].rect.bottom(), 136);
}

TEST(PlotPaintLabels, SignedTimeTexts)
{
  struct Case {
    I64 k;
    double step;
    bool hasData;
    const char* text;
  };
  const Case cases[] = {
    {0, 1000, true, ""},  // the cursor's own box shows its time
    {0, 1000, false, "0"},  {1, 1000, true, "+1 ms"},    {-2, 1000, true, "-2 ms"},
    {3, 0.5, true, "+1.5 us"}, {2, 1000000, false, "+2 s"}, {-1, 500, true, "-500 us"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetSignedTimeText(c.k, c.step, c.hasData), QString::fromUtf8(c.text)) << c.k << " " << c.step;
}

// ---- Time boxes ----

class PlotPaintTimeBoxes : public testing::Test {
protected:
  PlotPaintTimeBoxes() : image(600, 200, QImage::Format_ARGB32_Premultiplied) { image.fill(Qt::white); }

  QRect Draw(int mode, int x, const QRect& avoid = QRect())
  {
    QPainter painter(&image);
    return DrawTimeLabel(&painter, mode, 1500, 250, x, 0xFF008080, 0xFFF0F0F0, avoid, &drawn);
  }

  QImage image;
  QList<QRect> drawn;
};

TEST_F(PlotPaintTimeBoxes, BoxStandsRightOfTheMarkerAndFlipsAtTheEdge)
{
  const QRect box = Draw(0, 100);
  EXPECT_EQ(box.topLeft(), QPoint(112, 6));
  EXPECT_EQ(image.pixel(box.center().x(), box.top()), kCursorRgb);
  const QRect flipped = Draw(0, 590);
  EXPECT_EQ(flipped.right(), 590 - 13);
  EXPECT_EQ(flipped.top(), 6);
  EXPECT_EQ(drawn, (QList<QRect>{box, flipped}));
}

TEST_F(PlotPaintTimeBoxes, MouseBoxHasTwoLinesAndTheCursorBoxYields)
{
  const QRect mouseBox = Draw(1, 100);
  ASSERT_FALSE(mouseBox.isNull());
  const QImage before = image;
  EXPECT_TRUE(Draw(0, 110).isNull());
  EXPECT_EQ(image, before);  // nothing drawn
  EXPECT_EQ(drawn.size(), 1);
  // Away from the mouse box the cursor box shows again, one line high.
  const QRect cursorBox = Draw(0, 400, QRect());
  ASSERT_FALSE(cursorBox.isNull());
  EXPECT_GT(mouseBox.height(), cursorBox.height());
}

TEST_F(PlotPaintTimeBoxes, BoxCoveringTheAvoidedRectangleMovesBelowIt)
{
  const QRect legend(90, 0, 120, 60);
  const QRect box = Draw(0, 100, legend);
  EXPECT_EQ(box.top(), legend.bottom());
  EXPECT_EQ(box.left(), 112);
  const QRect clear = Draw(0, 400, legend);
  EXPECT_EQ(clear.top(), 6);
}

TEST_F(PlotPaintTimeBoxes, UnknownModeDrawsNothing)
{
  const QImage before = image;
  EXPECT_TRUE(Draw(2, 100).isNull());
  EXPECT_EQ(image, before);
  EXPECT_TRUE(drawn.isEmpty());
}

// ---- The canvas ----

class PlotPaintCanvas : public testing::Test {
protected:
  PlotPaintCanvas() { MouseAway(); }

  PlotHost host;
  CGraphWidget* widget = host.widget;
};

// (0, 5), (1000, 7): a flat line at 5 up to 1000 and one step to 7 at 10 µs
// per pixel; at 2,000 µs per pixel both fall into one column.
TEST_F(PlotPaintCanvas, TwoSamplesGiveAStepOrOneVerticalLine)
{
  AddGraph(widget, {{0, 5}, {1000, 7}}, QColor::fromRgb(kGraphRgb));
  for (double tp : {10.0, 2000.0}) {
    SCOPED_TRACE(tp);
    SetTimePerPixel(widget, tp);
    const QImage image = Render(widget);
    const int row5 = RowOf(*widget, 5);
    const int row7 = RowOf(*widget, 7);
    ASSERT_LT(row7, row5);
    const int first = ColumnOf(*widget, 0);
    const int step = ColumnOf(*widget, 1000);
    // The cursor (at 0) covers its own column.
    const int cursorX = widget->GetCursorX();
    ASSERT_NE(cursorX, step);
    for (int x = 0; x < image.width(); ++x) {
      if (x == cursorX)
        continue;
      std::vector<int> expected;
      if (x >= first && x < step)
        expected = {row5};
      else if (x == step)
        expected = Span(row7, row5);
      EXPECT_EQ(RowsOf(image, x, kGraphRgb), expected) << "column " << x;
    }
    if (tp == 2000.0) {
      EXPECT_LE(step - first, 1);
    } else {
      // The step stands where 1000 µs maps to, 100 columns right of 0.
      const double x1000 = widget->GetToPixel().map(QPointF(1000, 0)).x();
      EXPECT_NEAR(step, x1000, 0.5);
      EXPECT_NEAR(x1000 - widget->GetToPixel().map(QPointF(0, 0)).x(), 100, 1e-3);
      EXPECT_GE(step - first, 99);
    }
  }
}

// A random walk of 10^6 samples, with runs, at "Fit Width": every column
// shows exactly the rows from the smallest to the largest of the value held
// at the previous column's time and the samples after it up to its own.
TEST_F(PlotPaintCanvas, EveryColumnSpansItsMinimumAndMaximum)
{
  std::mt19937 random(7);
  std::vector<U64> times;
  std::vector<double> values;
  U64 t = 0;
  double v = 0;
  for (int i = 0; i < 1000000; ++i) {
    t += 1 + random() % 3;
    const U32 r = random() % 16;
    v += r < 6 ? 1 : r < 12 ? -1 : 0;  // a quarter of the steps repeat
    times.push_back(t);
    values.push_back(v);
  }
  widget->AddGraph(QStringLiteral("walk"), 6, QString());
  CGraph& graph = widget->GetGraph(0);
  graph.color = QColor::fromRgb(kGraphRgb);
  for (size_t i = 0; i < times.size(); ++i)
    graph.AddSample(times[i], values[i]);
  ASSERT_LT(graph.GetCount(), I64(times.size()));  // runs were folded
  widget->SetTimeScaleIndex(GraphScale::kFitWidth);
  const QImage image = Render(widget);

  const QRect plot = widget->GetPlotRect();
  const int stripTop = widget->GetTimeAxisRect().top();
  // The cursor's line, triangles and box lie over the graph.
  const int cursorX = widget->GetCursorX();
  const QRect cursorBox = ColourBox(image, kCursorRgb, cursorX - 7, cursorX + 7).adjusted(-1, -1, 1, 1);
  int painted = 0;
  int checked = 0;
  for (int x = plot.left(); x <= plot.left() + plot.width(); ++x) {
    const double a = ColumnTime(*widget, x - 1);
    const double b = ColumnTime(*widget, x);
    std::vector<int> expected;
    if (a < double(times.back()) && b >= double(times.front())) {
      const size_t held = size_t(std::upper_bound(times.begin(), times.end(), a) - times.begin());
      const size_t end = size_t(std::upper_bound(times.begin(), times.end(), b) - times.begin());
      const size_t from = held > 0 ? held - 1 : 0;
      const auto [lo, hi] = std::minmax_element(values.begin() + long(from), values.begin() + long(end));
      for (int y : Span(RowOf(*widget, *hi), RowOf(*widget, *lo))) {
        if (y >= 0 && y < stripTop)
          expected.push_back(y);
      }
      ++painted;
    }
    const std::vector<int> rows = RowsOf(image, x, kGraphRgb);
    if (std::abs(x - cursorX) <= 7 || (x >= cursorBox.left() && x <= cursorBox.right())) {
      for (int y : rows) {
        if (!cursorBox.contains(x, y) && std::abs(x - cursorX) > 7) {
          EXPECT_TRUE(std::binary_search(expected.begin(), expected.end(), y)) << "column " << x << " row " << y;
        }
      }
      continue;
    }
    ++checked;
    EXPECT_EQ(rows, expected) << "column " << x;
  }
  EXPECT_GT(painted, plot.width() - 2);
  EXPECT_GT(checked, plot.width() / 2);
}

TEST_F(PlotPaintCanvas, GraphsWithoutColourGetHuesSpreadEvenly)
{
  for (int i = 0; i < 3; ++i)
    AddGraph(widget, {{0, double(i)}, {1000, double(i) + 0.5}, {2000, double(i)}}, Qt::transparent);
  widget->SetTimeScaleIndex(GraphScale::kFitWidth);
  const QImage image = Render(widget);
  const int hues[] = {0, 85, 170};
  for (int i = 0; i < 3; ++i) {
    const QColor colour = widget->GetGraphColor(i);
    EXPECT_EQ(colour.hsvHue(), hues[i]);
    EXPECT_EQ(colour, QColor::fromHsv(hues[i], 240, 160));
    EXPECT_FALSE(ColourBox(image, colour.rgb(), -1, -1).isNull()) << "graph " << i << " painted";
  }
}

// A name is measured in the widget's own font, which a host may set larger
// than the application's: the whole name fits its box.
TEST_F(PlotPaintCanvas, LegendIsWideEnoughForNamesInTheWidgetsFont)
{
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(20);
  widget->SetFont(font);
  const QString name = QStringLiteral("Supply current of the whole board");
  widget->AddGraph(name, 6, QString());
  const int needed = widget->GetLegendTextRect(0).left() + QFontMetrics(font).horizontalAdvance(name);
  EXPECT_GE(widget->GetLegendWidth(), needed);
  EXPECT_GE(widget->GetLegend()->width(), needed);
}

TEST_F(PlotPaintCanvas, LegendOfTwoGraphsAtLineHeight13Is51High)
{
  QFont font(QStringLiteral("DejaVu Sans"));
  for (int size = 6; size < 20 && QFontMetrics(font).height() != 13; ++size)
    font.setPixelSize(size);
  ASSERT_EQ(QFontMetrics(font).height(), 13);
  widget->SetFont(font);
  ASSERT_EQ(widget->GetLineHeight(), 13);
  EXPECT_EQ(widget->GetLegendHeight(), 0);
  AddGraph(widget, {}, Qt::transparent);
  AddGraph(widget, {}, Qt::red);
  EXPECT_EQ(widget->GetLegendHeight(), 51);
  EXPECT_EQ(widget->GetLegend()->height(), 51);
  EXPECT_GE(widget->GetLegendWidth(), 100);
  // Rows 15 apart below the 15-row title bar; the swatch beside the box.
  EXPECT_EQ(widget->GetLegendCheckRect(0), QRect(QPoint(4, 20), QPoint(14, 30)));
  EXPECT_EQ(widget->GetLegendCheckRect(1), QRect(QPoint(4, 35), QPoint(14, 45)));
  EXPECT_EQ(widget->GetLegendSwatchRect(1), QRect(QPoint(23, 35), QPoint(33, 45)));
  EXPECT_EQ(widget->GetLegendTextRect(1).topLeft(), QPoint(38, 33));
  EXPECT_EQ(widget->GetLegendTextRect(1).bottom(), 46);

  const QImage legend = widget->GetLegend()->grab().toImage();
  ASSERT_EQ(legend.height(), 51);
  EXPECT_EQ(legend.pixel(0, 30), qRgb(170, 170, 170));  // border
  EXPECT_EQ(legend.pixel(legend.width() / 2, 14), qRgb(170, 170, 170));  // under the title
  EXPECT_EQ(legend.pixel(28, 40), QColor(Qt::red).rgb());  // second swatch
  EXPECT_EQ(legend.pixel(28, 25), widget->GetAutoColor(0).rgb());
  EXPECT_EQ(legend.pixel(legend.width() - 3, 2), widget->GetLegendTitleColor().rgb());
}

// While the legend is dragged by its title bar, the bar takes the palette's
// highlight colour.
TEST_F(PlotPaintCanvas, DraggedLegendTitleTakesTheHighlightColour)
{
  AddGraph(widget, {{0, 1}, {10, 2}}, Qt::transparent);
  QWidget* legend = widget->GetLegend();
  const QPoint title(legend->width() / 2, 3);
  EXPECT_EQ(widget->GetLegendTitleColor(), widget->palette().color(QPalette::Button));
  QTest::mousePress(legend, Qt::LeftButton, Qt::NoModifier, title);
  EXPECT_EQ(widget->GetLegendTitleColor(), widget->palette().color(QPalette::Highlight));
  EXPECT_EQ(legend->grab().toImage().pixel(legend->width() - 3, 2), widget->palette().color(QPalette::Highlight).rgb());
  QTest::mouseRelease(widget->GetCanvas(), Qt::LeftButton, Qt::NoModifier, legend->geometry().center());
  EXPECT_EQ(widget->GetLegendTitleColor(), widget->palette().color(QPalette::Button));
}

TEST_F(PlotPaintCanvas, ValueTextsFollowTheValuePerDivision)
{
  struct Case {
    double top;  // values 0 ... top auto-fit on the plot
    double perDiv;
    double value;
    QString text;
  };
  const Case cases[] = {
    {2, 0.5, 0.125, QStringLiteral("0.125")},
    {2, 0.5, 1e-17, QStringLiteral("0")},
    {8, 2, 1500, FormatWithUnit(1500, 2, true, false, UNIT_KIND_METRIC)},
    {8, 2, -2.7, FormatWithUnit(-2, 2, true, false, UNIT_KIND_METRIC)},
  };
  EXPECT_EQ(cases[2].text, QStringLiteral("1.50k"));
  const int rows = widget->GetPlotRect().height() / 75;
  ASSERT_GE(rows, 4);
  ASSERT_LT(rows, 10);
  for (const Case& c : cases) {
    widget->RemoveAllGraphs();
    AddGraph(widget, {{0, 0}, {100, c.top}, {200, 0}}, Qt::transparent);
    widget->RecalcView();
    ASSERT_EQ(widget->GetView().valuePerDiv, c.perDiv);
    EXPECT_EQ(widget->GetValueText(c.value), c.text);
  }
  widget->RemoveAllGraphs();
  widget->AddGraph(QStringLiteral("a"), 6, QStringLiteral("mA"));
  widget->GetGraph(0).AddSample(0, 0);
  widget->GetGraph(0).AddSample(10, 2);
  widget->RecalcView();
  EXPECT_EQ(widget->GetValueText(0.125), QStringLiteral("0.125 mA"));
}

// The cursor's box (teal) stands right of its line; the mouse's box, drawn
// first, takes the place when both would overlap.
TEST_F(PlotPaintCanvas, CursorBoxYieldsToTheMouseBoxAndAvoidsTheLegend)
{
  AddGraph(widget, {{0, 5}, {1000, 7}, {3000, 6}}, QColor::fromRgb(kGraphRgb));
  SetTimePerPixel(widget, 10);
  widget->SetCursorPos(500);
  Render(widget);
  const int cursorX = widget->GetCursorX();
  const int stripTop = widget->GetTimeAxisRect().top();

  // The legend out of the way (bottom right); the box at the top.
  widget->MoveLegend(QPoint(100000, 100000));
  QImage image = Render(widget);
  QRect box = ColourBox(image, kCursorRgb, cursorX - 7, cursorX + 7);
  ASSERT_FALSE(box.isNull());
  EXPECT_EQ(box.top(), 6);
  EXPECT_EQ(box.left(), cursorX + 12);

  // The legend over the box's place: the box goes below it.
  widget->MoveLegend(QPoint(cursorX + 30, 2));
  const QRect legend = widget->GetLegend()->geometry();
  ASSERT_TRUE(legend.contains(cursorX + 40, 10));
  image = Render(widget);
  box = ColourBox(image, kCursorRgb, cursorX - 7, cursorX + 7);
  ASSERT_FALSE(box.isNull());
  EXPECT_EQ(box.top(), legend.bottom() + 6);

  // The mouse a few columns right of the cursor: its box is drawn, the
  // cursor's is not.
  widget->MoveLegend(QPoint(100000, 100000));
  MouseOverCanvas(widget, QPoint(cursorX + 4, stripTop / 2));
  image = Render(widget);
  ASSERT_TRUE(widget->IsHoverActive());
  EXPECT_TRUE(ColourBox(image, kCursorRgb, cursorX - 7, cursorX + 7).isNull());
  const QRgb mouseRgb = QApplication::palette().color(QPalette::Dark).rgb();
  EXPECT_FALSE(ColourBox(image, mouseRgb, cursorX - 3, cursorX + 11).isNull());
  MouseAway();
}

// Three graphs at one value under the mouse: their labels alternate sides,
// and the two on the right are spread 10 rows apart.
TEST_F(PlotPaintCanvas, HoverLabelsAlternateSidesAndSpreadApart)
{
  for (int i = 0; i < 3; ++i)
    AddGraph(widget, {{0, 5}, {1000, 7}, {3000, 6}}, Qt::transparent);
  widget->GetGraph(2).unit = QStringLiteral("mA");
  widget->labelDecimals = 3;
  SetTimePerPixel(widget, 10);
  const int x = ColumnOf(*widget, 2000);
  MouseOverCanvas(widget, QPoint(x, widget->GetTimeAxisRect().top() / 2));
  Render(widget);
  ASSERT_TRUE(widget->IsHoverActive());
  EXPECT_EQ(widget->GetGraph(0).labelTexts, QStringList{QStringLiteral("7.000")});
  EXPECT_EQ(widget->GetGraph(2).labelTexts, QStringList{QStringLiteral("7.000 mA")});
  const QRect r0 = widget->GetGraph(0).labelRect;
  const QRect r1 = widget->GetGraph(1).labelRect;
  const QRect r2 = widget->GetGraph(2).labelRect;
  EXPECT_GT(r0.left(), x);
  EXPECT_LT(r1.right(), x);
  EXPECT_GT(r2.left(), x);
  EXPECT_GE(std::max(r0.top(), r2.top()) - std::min(r0.bottom(), r2.bottom()), 10);
  const int row7 = RowOf(*widget, 7);
  EXPECT_EQ(r1.top(), row7 + 6);
  EXPECT_EQ(r1.width(), widget->GetDigitWidth() * 5 + 10);

  // Without the mouse there are no labels.
  MouseAway();
  Render(widget);
  EXPECT_TRUE(widget->GetGraph(0).labelTexts.isEmpty());
  EXPECT_TRUE(widget->GetGraph(0).labelRect.isNull());
}

TEST_F(PlotPaintCanvas, AxisLabelAtTheCursorIsEmptyWithDataAndZeroWithout)
{
  // Without data the strip holds "0" under the cursor; with data the
  // cursor's own box says the time and the axis leaves that column empty.
  // Below the tick and the cursor's triangle.
  const auto stripText = [this](const QImage& image) {
    const QRect strip = widget->GetTimeAxisRect();
    const int x = widget->GetCursorX();
    const QRgb fill = widget->palette().color(QPalette::Window).rgb();
    int ink = 0;
    for (int y = strip.top() + 12; y < strip.bottom(); ++y) {
      for (int dx = -3; dx <= 4; ++dx) {
        if (image.pixel(x + dx, y) != fill)
          ++ink;
      }
    }
    return ink;
  };
  const int withoutData = stripText(Render(widget));
  EXPECT_GT(withoutData, 0);
  AddGraph(widget, {{0, 5}, {1000, 7}}, QColor::fromRgb(kGraphRgb));
  SetTimePerPixel(widget, 10);
  EXPECT_EQ(stripText(Render(widget)), 0);
}

// Points: pen 2 below 5 pixels between samples, 3 below 200, else 5.
TEST_F(PlotPaintCanvas, PointPensFollowTheSampleSpacing)
{
  CGraph& graph = AddGraph(widget, {{1000, 5}, {3000, 7}, {5000, 6}}, QColor::fromRgb(kGraphRgb));
  widget->snapTime = [&graph](U64 t) {
    const I64 i = graph.FindIndex(t);
    return i < 0 ? U64(0) : graph.GetTime(i);
  };
  SetTimePerPixel(widget, 10);
  widget->actionDrawPoints->trigger();
  ASSERT_TRUE(widget->GetView().drawPoints);
  struct Case {
    int freq;  // Hz; spacing 10^6 / freq µs, at 10 µs per pixel
    int pen;
  };
  for (const Case& c : {Case{50000, 2}, Case{2000, 3}, Case{200, 5}}) {
    SCOPED_TRACE(c.freq);
    widget->SetSampleFreqList({c.freq});
    CGraphWidget::SetComboBoxItems(widget->GetSampleFreqBox(), {QStringLiteral("f")});
    widget->SetSampleFreq(c.freq);
    ASSERT_EQ(widget->GetSampleFreq(), c.freq);
    const QImage image = Render(widget);
    const QPointF at = widget->GetToPixel().map(QPointF(3000, 7));
    const QPoint centre(int(std::floor(at.x() + 0.5)), int(std::floor(at.y() + 0.5)));
    QRect dot;
    for (int y = centre.y() - 8; y <= centre.y() + 8; ++y) {
      for (int x = centre.x() - 8; x <= centre.x() + 8; ++x) {
        if (image.pixel(x, y) == kGraphRgb)
          dot |= QRect(x, y, 1, 1);
      }
    }
    EXPECT_EQ(dot.size(), QSize(c.pen, c.pen));
    EXPECT_TRUE(dot.contains(centre));
    // No lines between the points.
    EXPECT_EQ(image.pixel(ColumnOf(*widget, 2000), RowOf(*widget, 5)) == kGraphRgb, false);
  }
}

}  // namespace tarsus::test::plotpaint
