// The view's arithmetic without a widget, one table: time scales and the
// slider with its inverse (clamps, and no answer for a width of 0), value
// fits and grid rows, the scroll mapping over whole ranges, scroll steps,
// transforms, Page Up's rounding and the change test behind every repaint.
#include "tests/support/QStringPrinters.h"
#include "ui/graphs/model/Graph.h"
#include "ui/graphs/GraphView.h"

#include <gtest/gtest.h>

#include <QPointF>
#include <QStringList>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace tarsus::test::plotview {

// The expected strings in the table depend on this format: six significant digits unless a case
// asks for more. 1e6 / 144 therefore reads "6944.44", and 1000000 reads "1e+06".
QString Num(double v, int digits = 6)
{
  return QString::number(v, 'g', digits);
}

// An empty list gives an empty string, so the case without rows shows nothing but its separator.
// Grid rows stand 75 apart, counted from the row of value 0. With -100 at row 301 and 0.1 per row,
// zero lies 1000 rows higher, at -699, and -699 + 10 * 75 = 51 is the first row inside the plot.
QString Rows(const QList<I64>& rows)
{
  QStringList texts;
  for (I64 row : rows)
    texts << QString::number(row);
  return texts.join(' ');
}

// Ten digits keep a mapped coordinate that is slightly off from rounding to the expected whole
// number, as six digits might.
QString Point(const QTransform& t, double x, double y)
{
  const QPointF p = t.map(QPointF(x, y));
  return Num(p.x(), 10) + "," + Num(p.y(), 10);
}

// Width and height are printed instead of the right and bottom edges, because QRect's right() is
// left + width - 1 and would need converting when read against a canvas size.
QString Rect(const QRect& r)
{
  return QStringLiteral("%1,%2 %3x%4").arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height());
}

// A view with a data range and a visible width, its scroll scale set as a
// recalculation sets it.
GRAPH_VIEW ScrollView(double dataEnd, double width, int cursorPos)
{
  GRAPH_VIEW view;
  view.dataEnd = dataEnd;
  view.visibleEnd = width;
  view.cursorPos = cursorPos;
  // Set last, because the scale is worked out from the three fields above. For data to 1000 and a
  // width of 250 it is 4294967295 / 1250 with a movable cursor, and 4294967295 / 1000 with a fixed
  // one.
  view.scrollScale = GraphView::ScrollScaleFor(view);
  return view;
}

// Times over the whole scroll range, each back from its position within one
// scroll unit; the count of those that are not, and of positions that do not
// grow with the time.
QString RoundTripFailures(double dataEnd, double width, int cursorPos)
{
  const GRAPH_VIEW view = ScrollView(dataEnd, width, cursorPos);
  // The top end is clamped from 2^31 to 2^31 - 1: one unit exactly, give or take rounding.
  const double unit = (1 + 1e-6) / view.scrollScale;
  // A negative cursorPos means a movable cursor, whose scroll range begins one visible width
  // before time 0. A fixed cursor's range begins at 0. Starting at the wrong one would test
  // clamped times, which do not come back.
  const double first = cursorPos < 0 ? -width : 0;
  const double last = dataEnd;
  const int steps = 20000;
  int failures = 0;
  // The lowest int lets the first position pass the order check whatever it is.
  int previous = std::numeric_limits<int>::min();
  for (int i = 0; i <= steps; ++i) {
    // Both ends are included, so 20001 times are tried. For data to 1e6 and a width of 5000 they
    // lie 1005000 / 20000 = 50.25 µs apart.
    const double t = first + (last - first) * i / steps;
    const int pos = GraphView::TimeToScrollPos(view, t);
    // A time that fails both checks counts once. Equal neighbouring positions are accepted, since
    // a long range may put several times on one scroll unit; a step backwards is not.
    if (std::fabs(GraphView::ScrollPosToTime(view, pos) - t) > unit || pos < previous)
      ++failures;
    previous = pos;
  }
  // Both ends of the range are the bar's ends.
  if (GraphView::TimeToScrollPos(view, first) > GraphScale::kScrollMin + 1)
    ++failures;
  // One unit of slack at either end absorbs the rounding of time times scale.
  if (GraphView::TimeToScrollPos(view, last) < GraphScale::kScrollMax - 1)
    ++failures;
  return QString::number(failures);
}

QString SliderRoundTripFailures()
{
  int failures = 0;
  // The subtraction is done in double because the slider runs from -2147483647 to 2147483647, and
  // that difference, 4294967294, does not fit an int.
  const double span = double(GraphScale::kSliderMax) - GraphScale::kSliderMin;
  for (int i = 0; i <= 10000; ++i) {
    // The last step computes kSliderMax exactly, so the cast to int stays in range.
    const int s = int(GraphScale::kSliderMin + span * i / 10000);
    int back = 0;
    // The returned flag is tested first, so back is judged only when an answer was given. The
    // difference is taken in double, where values from opposite ends of the slider cannot
    // overflow. One step of slack allows for rounding.
    if (!GraphScale::SliderValueFor(GraphScale::SliderTimePerPixel(s), &back) || std::abs(double(back) - s) > 1)
      ++failures;
  }
  return QString::number(failures);
}

QString SliderFor(double q)
{
  // A marker value: when the inverse refuses an input it must leave this number alone, and the
  // text then reads "kept 12345".
  int slider = 12345;
  const bool ok = GraphScale::SliderValueFor(q, &slider);
  return (ok ? QStringLiteral("set ") : QStringLiteral("kept ")) + QString::number(slider);
}

// Value axis of a fit mode for a data value range on a plot of a height:
// "axis min, axis max, value per division".
QString Fit(int mode, double lo, double hi, int height)
{
  GRAPH_VIEW view;
  view.verticalFitMode = mode;
  view.dataValueMin = lo;
  view.dataValueMax = hi;
  // These three numbers are markers. Mode 1 must leave them as they are, giving "-7 7 3.5", while
  // the other modes tested here overwrite them.
  view.axisMin = -7;
  view.axisMax = 7;
  view.valuePerDiv = 3.5;
  // A division is 75 rows high. For -3 to 47 on 300 rows four divisions fit, and a step of 20
  // covers the range from -20 to 60. For -1 to 99 on 150 rows only two fit; a step of 50 would
  // need three, from -50 to 100, so the step becomes 100. Mode 2 keeps the data's own range
  // instead: 50 / 300 * 75 = 12.5 per division.
  GraphView::FitValueAxis(view, height);
  return Num(view.axisMin) + " " + Num(view.axisMax) + " " + Num(view.valuePerDiv);
}

// A whole recalculation on a canvas whose plot is 300 rows high at digit
// width 8 (341 - 1 - 5 * 8) and 800 columns wide, over graphs fed with samples.
struct Feed {
  // Time in µs and value, handed to the graph in this order.
  std::vector<std::pair<U64, double>> samples;
  bool visible = true;
};

// The view goes in with its fit mode and scroll offset and comes back with everything derived from
// them. The default scale index 15 is 1 s / Div; cases about the visible window pass 0, which is
// 10 us / Div, so that a few samples are enough to lie before, inside and after it.
GRAPH_VIEW Recalculated(const std::vector<Feed>& feeds, int mode, double scrollOffset, int scaleIndex = 15)
{
  std::vector<CGraph> graphs;
  for (const Feed& feed : feeds) {
    CGraph graph;
    for (const auto& s : feed.samples)
      graph.AddSample(s.first, s.second);
    graph.visible = feed.visible;
    graphs.push_back(std::move(graph));
  }
  GRAPH_VIEW view;
  view.verticalFitMode = mode;
  view.scrollOffset = scrollOffset;
  GraphViewInput in;
  // The left margin is still at its default here, so the 800 columns are 803 less the 3 that the
  // plot leaves free.
  in.canvas = QRect(0, 0, 803, 341);
  in.digitWidth = 8;
  in.lineHeight = 15;
  in.scaleIndex = scaleIndex;
  GraphView::Recalc(view, graphs, in);
  return view;
}

// The same three values in the same format as Fit, so a whole recalculation can be held against
// the bare fit: both give "-20 60 20" for -3 to 47.
QString Axis(const GRAPH_VIEW& v)
{
  return Num(v.axisMin) + " " + Num(v.axisMax) + " " + Num(v.valuePerDiv);
}

// The change test on a painted copy synchronised with a view.
struct ChangeRun {
  GraphPaintedView painted;
  GRAPH_VIEW view;

  ChangeRun()
  {
    view.dataEnd = 1050;
    // Starting at exactly 0 matters to the 1e-16 case: added to 0 it is a real difference, while
    // added to 1000 it would be lost in rounding.
    view.visibleStart = 0;
    view.visibleEnd = 1000;
    // Together with the visible end this sets the limit for new data at 1000 + 100 = 1100. The
    // data end of 1050 above lies within it.
    view.timePerDiv = 100;
    view.timePerPixel = 2.5;
    view.valuePerPixel = 0.1;
    view.valuePerDiv = 7.5;
    // Both sides start equal, so a first step without a change must answer "-".
    painted.view = view;
  }
  // "b" for a change found before the recalculation, "a" after it, "-" none.
  char Step(bool atMax = false, bool inside = false, QPoint mouse = QPoint())
  {
    // The order follows a paint: the second test is asked only when the first finds nothing. Both
    // also bring the painted copy up to date with what they found, which is why a repeated step
    // answers "-".
    if (painted.ChangedBeforeRecalc(view, atMax, inside, mouse))
      return 'b';
    return painted.ChangedAfterRecalc(view) ? 'a' : '-';
  }
  // Each change, then the same view again.
  QString Twice(const std::function<void(GRAPH_VIEW&)>& change)
  {
    change(view);
    QString steps;
    steps += Step();
    steps += Step();
    return steps;
  }
};

struct ViewCase {
  const char* what;
  // A function and not a finished string, so each case is worked out inside the loop of the test,
  // under its own trace.
  std::function<QString()> actual;
  QString expected;
};

const std::vector<ViewCase>& ViewCases()
{
  // Built once, at the first call. Each expected value is written out as text, so a failure shows
  // all parts of a case at once.
  static const std::vector<ViewCase> cases = {
    // ---- Time scales ----
    {"scale texts",
     [] {
       // Fixed scales end at index 18, followed by the two special entries 19 and 20. The two
       // empty texts for 21 and -1 show up as the two bars at the end of the expected string.
       return QStringList{GraphScale::Text(0), GraphScale::Text(15), GraphScale::Text(18), GraphScale::Text(19),
                          GraphScale::Text(20), GraphScale::Text(21), GraphScale::Text(-1)}
         .join('|');
     },
     "10 us / Div|1 s / Div|10 s / Div|Fit Width|Continuous||"},
    {"index 15 at digit width 8", [] { return Num(GraphView::TimePerPixel(GRAPH_VIEW(), 15, 500, 8)); }, "6944.44"},
    {"index 0 at digit width 8", [] { return Num(GraphView::TimePerPixel(GRAPH_VIEW(), 0, 500, 8)); }, "0.0694444"},
    {"a fixed scale without digit width fits the width",
     [] {
       GRAPH_VIEW view;
       // At digit width 8 a division spans 144 pixels, so index 15 gives 1000000 / 144 = 6944.44
       // µs per pixel. A digit width of 0 leaves no division to divide by, and the data's 5000 µs
       // over 500 columns give 10 instead.
       view.dataEnd = 5000;
       return Num(GraphView::TimePerPixel(view, 15, 500, 0));
     },
     "10"},
    {"fit width; no data or no plot: 1",
     [] {
       GRAPH_VIEW view;
       view.dataEnd = 1000;
       // 1000 µs over 400 columns make 2.5. Without columns or without data the quotient would be
       // infinite or 0, and neither could serve as a scale, so both give 1.
       const QString fitted = Num(GraphView::TimePerPixel(view, 19, 400, 8));
       const QString noPlot = Num(GraphView::TimePerPixel(view, 19, 0, 8));
       return fitted + " " + noPlot + " " + Num(GraphView::TimePerPixel(GRAPH_VIEW(), 19, 400, 8));
     },
     "2.5 1 1"},
    {"slider 0", [] { return Num(GraphScale::SliderTimePerPixel(0), 16); }, "735.0951892419727"},
    {"slider ends",
     [] {
       // The slider's effect is a factor, not a sum. From either end to the middle value 735.095
       // the time per pixel changes by about the same factor, roughly 60,000. The upper end is
       // rounded to whole µs before it is compared.
       return Num(GraphScale::SliderTimePerPixel(GraphScale::kSliderMin), 3) + " "
              + Num(std::round(GraphScale::SliderTimePerPixel(GraphScale::kSliderMax)), 10);
     },
     "0.0123 44013194"},
    {"continuous uses the view's slider value, not a box",
     [] {
       GRAPH_VIEW view;
       // No slider widget exists here, so the number can come only from the view. Index 20 and the
       // invalid index -1 must both read it.
       view.sliderValue = GraphScale::kSliderMin;
       return Num(GraphView::TimePerPixel(view, 20, 500, 8), 3) + " "
              + Num(GraphView::TimePerPixel(view, -1, 500, 8), 3);
     },
     "0.0123 0.0123"},
    {"time per division: continuous rounded down, fit width 0, fixed from the table",
     [] {
       GRAPH_VIEW view;
       view.timePerPixel = GraphScale::SliderTimePerPixel(0);  // 36 * 8 pixels: 211,707 µs
       // The continuous scale's 211,707 is rounded down to 200,000, so that a division has a plain
       // length. Fit width answers 0, meaning it has no time per division.
       return Num(GraphView::TimePerDiv(view, 20, 8)) + " " + Num(GraphView::TimePerDiv(view, 19, 8)) + " "
              + Num(GraphView::TimePerDiv(view, 15, 8)) + " " + Num(GraphView::TimePerDiv(view, 0, 8));
     },
     "200000 0 1e+06 10"},
    {"inverse slider at slider 0's time per pixel", [] { return SliderFor(735.0951892419727); }, "set 0"},
    {"inverse slider round trip over the range", SliderRoundTripFailures, "0"},
    {"inverse slider clamps below and above the range",
     [] { return SliderFor(1e-6) + " " + SliderFor(1e12); },
     "set -2147483647 set 2147483647"},
    {"inverse slider keeps the slider for q <= 0 and q not finite",
     [] {
       // Infinity is refused like the others, although the large finite 1e12 in the case above is
       // clamped to the slider's end.
       return SliderFor(0) + " " + SliderFor(-1) + " " + SliderFor(std::nan("")) + " "
              + SliderFor(std::numeric_limits<double>::infinity());
     },
     "kept 12345 kept 12345 kept 12345 kept 12345"},

    // ---- Value axis ----
    {"auto-fit -3 ... 47 on 300 pixels", [] { return Fit(3, -3, 47, 300); }, "-20 60 20"},
    {"auto-fit takes a coarser step when the first does not fit", [] { return Fit(3, -1, 99, 150); }, "-100 100 100"},
    {"auto-fit below one division fits the range", [] { return Fit(3, 2, 8, 60); }, "2 8 7.5"},
    {"fit once fills the plot", [] { return Fit(2, -3, 47, 300); }, "-3 47 12.5"},
    {"fit once without plot height", [] { return Fit(2, -3, 47, 0); }, "0 0 0"},
    {"fixed keeps the axis", [] { return Fit(1, -3, 47, 300); }, "-7 7 3.5"},
    {"recalculation: auto-fit of graphs from -3 to 47, and its rows",
     [] {
       const GRAPH_VIEW v = Recalculated({{{{0, -3}, {10, 47}}}}, 3, 0);
       // The rows run from 1 to 301, where 301 is the row just below the plot and belongs to the
       // axis minimum -20. Four divisions of 75 rows lie between them.
       return Axis(v) + " | " + Rows(v.valueGridLines) + " | " + Num(v.visibleValueMin) + " "
              + Num(v.visibleValueMax);
     },
     "-20 60 20 | 1 76 151 226 301 | -20 60"},
    {"the zero line lies 75 pixels above the row below the plot",
     [] {
       const GRAPH_VIEW v = Recalculated({{{{0, -3}, {10, 47}}}}, 3, 0);
       // The canvas must be the one Recalculated used, or the transforms would not belong to the
       // computed scales.
       const QRect plot = GraphView::PlotRect(v, QRect(0, 0, 803, 341), 8);
       QTransform toPixel, toWorld;
       GraphView::MakeTransforms(v, plot, &toPixel, &toWorld);
       // bottom() + 1 is row 301, where -20 lies. At 20 / 75 per row, value 0 is 20 / (20 / 75) =
       // 75 rows higher.
       return Num(plot.bottom() + 1 - toPixel.map(QPointF(0, 0)).y());
     },
     "75"},
    {"no graph: values 0 ... 1",
     [] {
       const GRAPH_VIEW v = Recalculated({}, 3, 0);
       return Num(v.dataValueMin) + " " + Num(v.dataValueMax) + " | " + Axis(v);
     },
     "0 1 | 0 1 0.5"},
    {"statistics count hidden graphs out, and a flat range widens by 1",
     [] {
       // The hidden graph's -100 to 100 must not widen the range. What remains is 5 to 5, a height
       // of 0 that would give no value per pixel, so the upper end moves to 6.
       const GRAPH_VIEW v = Recalculated({{{{0, 5}, {10, 5}}}, {{{0, -100}, {10, 100}}, false}}, 3, 0);
       return Num(v.dataValueMin) + " " + Num(v.dataValueMax);
     },
     "5 6"},
    {"fit height over one sample held across the view",
     [] {
       // The window runs from 10 to 65.6 µs, with no sample inside. The value 5 from time 0 holds
       // until 100, so it alone counts, and the flat range again widens by 1.
       const GRAPH_VIEW v = Recalculated({{{{0, 5}, {100, 9}}}}, 2, 10, 0);
       return Num(v.dataValueMin) + " " + Num(v.dataValueMax) + " " + Num(v.axisMin) + " " + Num(v.axisMax);
     },
     "5 6 5 6"},
    {"fit height from the sample before the view through the one before its end",
     [] {
       // 10 us / Div at digit width 8 shows 800 * 10 / 144 = 55.6 µs.
       const GRAPH_VIEW v = Recalculated({{{{0, -50}, {20, 3}, {40, 4}, {90, 1000}}}}, 2, 25, 0);
       return Num(v.dataValueMin) + " " + Num(v.dataValueMax);
     },
     "3 4"},
    {"fit height of a view before every sample",
     [] {
       // The window ends near -844, before the first sample at 1000, so no value is held in it and
       // the range falls back to 0 to 1.
       const GRAPH_VIEW v = Recalculated({{{{1000, 3}, {2000, 4}}}}, 2, -900, 0);
       return Num(v.dataValueMin) + " " + Num(v.dataValueMax);
     },
     "0 1"},
    {"recalculation: data end of visible graphs, visible window, scales",
     [] {
       const GRAPH_VIEW v = Recalculated({{{{0, 1}, {3000, 2}}}, {{{0, 1}, {9000, 2}}, false}}, 3, 100, 0);
       // The hidden graph's end at 9000 is ignored. The window is 800 * 10 / 144 = 55.556 µs wide,
       // and multiplying the scale by the whole scroll range, data plus window, must give back the
       // bar's full span.
       return Num(v.dataStart) + " " + Num(v.dataEnd) + " " + Num(v.visibleStart) + " " + Num(v.visibleEnd) + " "
              + Num(v.timePerDiv) + " " + Num(v.scrollScale * (3000 + 800 * 10.0 / 144), 10);
     },
     "0 3000 100 155.556 10 4294967295"},

    // ---- Grid rows ----
    {"rows from the zero row", [] { return Rows(GraphView::GridLines(-20, 20.0 / 75, 1, 300)); }, "1 76 151 226 301"},
    {"rows from below the plot",
     [] { return Rows(GraphView::GridLines(5, 0.1, 1, 300)) + " | " + Rows(GraphView::GridLines(-5, 0, 1, 300)); },
     "1 76 151 226 301 | 1 76 151 226 301"},
    {"rows from a zero row far below", [] { return Rows(GraphView::GridLines(-100, 0.1, 1, 300)); }, "51 126 201 276"},
    {"rows from a zero row far above", [] { return Rows(GraphView::GridLines(-100, 1, 200, 300)); }, "201 276"},
    {"no rows for a zero row out of reach",
     [] { return Rows(GraphView::GridLines(-1e300, 1e-300, 1, 300)) + "|" + Rows(GraphView::GridLines(-1, 1, 5, 4)); },
     "|"},

    // ---- Scrolling ----
    {"scroll round trip, movable cursor", [] { return RoundTripFailures(1e6, 5000, -1); }, "0"},
    {"scroll round trip, movable cursor, 12 hours", [] { return RoundTripFailures(4.32e10, 1e9, -1); }, "0"},
    {"scroll round trip, movable cursor, 1 µs", [] { return RoundTripFailures(1, 0.7, -1); }, "0"},
    {"scroll round trip, cursor fixed at 50 %", [] { return RoundTripFailures(1e6, 5000, 50); }, "0"},
    {"scroll round trip, cursor fixed at 50 %, 12 hours", [] { return RoundTripFailures(4.32e10, 1e9, 50); }, "0"},
    {"scroll positions: a movable cursor scrolls the data to either edge",
     [] {
       const GRAPH_VIEW view = ScrollView(1000, 1000, -1);
       // The range runs from -1000 to 1000, so one µs is 4294967295 / 2000 units, and -500 lies a
       // quarter of the way up. Times far outside stop at the ends, and a time that is not a
       // number goes to the lower end.
       return QStringList{QString::number(GraphView::TimeToScrollPos(view, -1000)),
                          QString::number(GraphView::TimeToScrollPos(view, -500)),
                          QString::number(GraphView::TimeToScrollPos(view, 1000)),
                          QString::number(GraphView::TimeToScrollPos(view, -1e300)),
                          QString::number(GraphView::TimeToScrollPos(view, 1e300)),
                          QString::number(GraphView::TimeToScrollPos(view, std::nan("")))}
         .join(' ');
     },
     "-2147483647 -1073741823 2147483647 -2147483647 2147483647 -2147483647"},
    {"scroll range and scale: fixed cursors scroll only the data; no range: 1",
     [] {
       // A movable cursor adds the visible width to the range, 1000 + 250; a cursor fixed at 30 %
       // leaves it at 1000. An empty range gives a scale of 1, which avoids dividing by 0.
       return Num(GraphView::ScrollRange(ScrollView(1000, 250, -1))) + " "
              + Num(GraphView::ScrollRange(ScrollView(1000, 250, 30))) + " "
              + Num(GraphView::ScrollScaleFor(ScrollView(0, 0, 30))) + " "
              + Num(GraphView::ScrollScaleFor(ScrollView(1000, 250, 30)), 10);
     },
     "1250 1000 1 4294967.295"},
    {"time of a position: 0 while the scale is 0",
     [] {
       GRAPH_VIEW view = ScrollView(1000, 250, -1);
       // Overwrites the valid scale that ScrollView computed, since turning a position into a time
       // would otherwise divide by 0.
       view.scrollScale = 0;
       return Num(GraphView::ScrollPosToTime(view, 12345));
     },
     "0"},
    {"single step: five pixels, at least 1, at most the bar's maximum",
     [] {
       GRAPH_VIEW view;
       view.scrollScale = 2;
       QStringList steps;
       // 5 pixels * 10 µs * 2 units make 100. The tiny scale would round to no step at all and is
       // raised to 1; the huge one would not fit an int and is capped.
       for (double tp : {10.0, 1e-12, 1e300}) {
         view.timePerPixel = tp;
         steps << QString::number(GraphView::ScrollSingleStep(view));
       }
       return steps.join(' ');
     },
     "100 1 2147483647"},
    {"page step: the visible width, 0 ... the bar's maximum",
     [] {
       QStringList steps;
       // Unlike the single step, a page may be 0, when nothing is visible. The huge width is
       // capped before it becomes an int.
       for (double w : {1000.0, 0.0, 1e300}) {
         GRAPH_VIEW view;
         view.scrollScale = 2;
         view.visibleEnd = w;
         steps << QString::number(GraphView::ScrollPageStep(view));
       }
       // A width of 1000 in a range of 2000 is half the bar's span, 2147483647.5 units, which must
       // still come out as an int.
       steps << QString::number(GraphView::ScrollPageStep(ScrollView(1000, 1000, -1)));
       return steps.join(' ');
     },
     "2000 0 2147483647 2147483647"},
    {"page up at width 1000.4 from 99.6, and page down",
     [] {
       GRAPH_VIEW view;
       view.visibleStart = 500;
       view.visibleEnd = 1500.4;
       view.cursorTime = 99.6;
       // The results fit a page of 1000 whole µs: 99.6 + 1000 rounds to 1100, and 99.6 - 1000
       // rounds to -900. The direction 1 pages towards later times, -1 towards earlier ones.
       return Num(GraphView::PagedCursorTime(view, 1)) + " " + Num(GraphView::PagedCursorTime(view, -1));
     },
     "1100 -900"},

    // ---- Rectangles and transforms ----
    {"plot rectangle and time-axis strip",
     [] {
       GRAPH_VIEW view;
       view.leftMargin = 30;
       // The plot loses the left margin and 3 columns of the width, 800 - 30 - 3 = 767, and 1 + 5
       // * 8 rows of the height. The strip reaches one column past the canvas on both sides and
       // ends on its last row.
       return Rect(GraphView::PlotRect(view, QRect(0, 0, 800, 400), 8)) + " | "
              + Rect(GraphView::TimeAxisRect(QRect(0, 0, 800, 400), 15));
     },
     "30,1 767x359 | -1,373 802x27"},
    {"transforms, movable cursor",
     [] {
       GRAPH_VIEW view;
       view.timePerPixel = 10;
       view.valuePerPixel = 0.5;
       view.visibleStart = 1000;
       view.visibleValueMin = -5;
       view.cursorTime = 1500;
       // Built from two corners, a QRect includes both of them, so this plot is 400 columns by 300
       // rows.
       const QRect plot(QPoint(40, 1), QPoint(439, 300));
       QTransform toPixel, toWorld;
       GraphView::MakeTransforms(view, plot, &toPixel, &toWorld);
       // Time 2000 lies (2000 - 1000) / 10 = 100 columns right of column 40. Value 0 lies 5 / 0.5
       // = 10 rows above row 301, where the axis minimum stands. Mapping pixel 140,291 back must
       // return the same time and value, and the cursor at 1500 lands on 40 + 50 = 90.
       return Point(toPixel, 1000, -5) + " " + Point(toPixel, 2000, 0) + " " + Point(toWorld, 140, 291) + " "
              + QString::number(GraphView::CursorX(view, plot, toPixel));
     },
     "40,301 140,291 2000,0 90"},
    {"transforms, cursor fixed at 50 %: the reference time at the middle column",
     [] {
       GRAPH_VIEW view;
       view.timePerPixel = 10;
       view.valuePerPixel = 0.5;
       view.visibleStart = 1000;
       view.cursorPos = 50;
       const QRect plot(QPoint(40, 1), QPoint(440, 300));  // 401 columns: the middle is 240
       QTransform toPixel, toWorld;
       GraphView::MakeTransforms(view, plot, &toPixel, &toWorld);
       // With a fixed cursor visibleStart is the time under the cursor and not at the left edge,
       // so 1000 maps to column 240. The cursor's column comes from cursorPos; cursorTime is not
       // set here.
       return Point(toPixel, 1000, 0) + " " + Point(toWorld, 240, 301) + " "
              + QString::number(GraphView::CursorX(view, plot, toPixel));
     },
     "240,301 1000,0 240"},
    {"transforms without a scale are identities",
     [] {
       GRAPH_VIEW view;
       view.timePerPixel = 10;
       // Both transforms start as something other than the identity, so the case shows that they
       // are reset and not merely left alone. Only the time scale is set, and the value scale
       // keeps its default.
       QTransform toPixel(2, 0, 0, 2, 1, 1), toWorld(2, 0, 0, 2, 1, 1);
       GraphView::MakeTransforms(view, QRect(0, 0, 100, 100), &toPixel, &toWorld);
       return QString::number(toPixel.isIdentity()) + QString::number(toWorld.isIdentity());
     },
     "11"},

    // ---- Change test ----
    {"new data: shown while the old end lay in reach, then no paint for a batch beyond the visible end + 1 "
     "division",
     [] {
       ChangeRun run;
       QString steps;
       // The limit is 1100. The first batch is noticed because the painted end, 1050, was within
       // reach. After that the painted end is 3000, and both later batches start and end beyond
       // the limit.
       for (double end : {3000.0, 5000.0, 9000.0}) {
         run.view.dataEnd = end;
         steps += run.Step();
       }
       return steps;
     },
     "a--"},
    {"new data ending within the visible end + 1 division",
     [] {
       ChangeRun run;
       // The new end of 1100 equals the limit exactly, 1000 plus one division of 100, so this pins
       // the boundary as included.
       run.painted.view.dataEnd = 1099;
       return run.Twice([](GRAPH_VIEW& v) { v.dataEnd = 1100; });
     },
     "a-"},
    {"nothing changed", [] { return ChangeRun().Twice([](GRAPH_VIEW&) {}); }, "--"},
    {"a cursor move", [] { return ChangeRun().Twice([](GRAPH_VIEW& v) { v.cursorTime = 17; }); }, "b-"},
    {"a new mouse time", [] { return ChangeRun().Twice([](GRAPH_VIEW& v) { v.mouseTime = 5; }); }, "a-"},
    {"the scroll bar at its end",
     [] {
       ChangeRun run;
       QString steps;
       // At the end of the bar a change is reported at each step, even with an unchanged view, and
       // this stops once the bar has left its end. A loop that waits for "no change" must
       // therefore not run with the bar there.
       steps += run.Step(true);
       steps += run.Step(true);
       steps += run.Step();
       return steps;
     },
     "bb-"},
    {"the mouse moving inside the widget, not outside",
     [] {
       ChangeRun run;
       QString steps;
       // Inside the widget a position counts once and is then remembered. Outside, even a new
       // position is ignored.
       steps += run.Step(false, true, QPoint(5, 5));
       steps += run.Step(false, true, QPoint(5, 5));
       steps += run.Step(false, false, QPoint(9, 9));
       return steps;
     },
     "b--"},
    {"each visible quantity",
     [] {
       // Each value differs from what ChangeRun sets or from the view's default, so each entry is
       // a real change. The data start of 1e-9 shows that even a very small difference counts.
       const std::vector<std::function<void(GRAPH_VIEW&)>> changes = {
         [](GRAPH_VIEW& v) { v.valuePerDiv = 8; },       [](GRAPH_VIEW& v) { v.timePerDiv = 50; },
         [](GRAPH_VIEW& v) { v.leftMargin = 40; },       [](GRAPH_VIEW& v) { v.verticalFitMode = 1; },
         [](GRAPH_VIEW& v) { v.drawPoints = true; },     [](GRAPH_VIEW& v) { v.cursorPos = 50; },
         [](GRAPH_VIEW& v) { v.dataStart = 1e-9; },      [](GRAPH_VIEW& v) { v.timePerPixel = 2.4; },
         [](GRAPH_VIEW& v) { v.valuePerPixel = 0.2; },   [](GRAPH_VIEW& v) { v.scrollOffset = 3; },
         [](GRAPH_VIEW& v) { v.verticalOffset = 1; },    [](GRAPH_VIEW& v) { v.visibleStart = 3; },
         [](GRAPH_VIEW& v) { v.visibleEnd = 1003; },     [](GRAPH_VIEW& v) { v.visibleValueMin = -1; },
         [](GRAPH_VIEW& v) { v.visibleValueMax = 99; },
       };
       QStringList steps;
       ChangeRun run;
       // One run takes all changes in turn. The "-" after each "a" shows that the painted copy has
       // caught up, so the next "a" belongs to the next change alone.
       for (const auto& change : changes)
         steps << run.Twice(change);
       return steps.join(' ');
     },
     "a- a- a- a- a- a- a- a- a- a- a- a- a- a- a-"},
    {"differences below 1e-15 are no change",
     [] { return ChangeRun().Twice([](GRAPH_VIEW& v) { v.visibleStart += 1e-16; }); },
     "--"},
  };
  return cases;
}

TEST(PlotView, Table)
{
  for (const ViewCase& c : ViewCases()) {
    SCOPED_TRACE(c.what);
    // A failed expectation does not end the loop, so one run reports all failing cases, each under
    // the name given to the trace.
    EXPECT_EQ(c.actual(), c.expected);
  }
}

}  // namespace tarsus::test::plotview
