// The widget's view in a host window, offscreen: zoom limits, the fits
// (a width of 0 keeps the slider), "Go To Time" answered in its dialog, the
// navigation keys as typed, a fixed cursor, following new data, the slider's
// anchor, the scroll bar's visibility and the cursor's clamp.
#include "tests/support/MessageCapture.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/QStringPrinters.h"
#include "tests/ui/graphs/PlotFixture.h"
#include "ui/framework/InputDialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QGroupBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTextEdit>

#include <cmath>
#include <utility>
#include <vector>

namespace tarsus::test::plotwidgetview {

using tarsus::test::plot::PlotHost;

using Samples = std::vector<std::pair<U64, double>>;

// Each test gets a fresh widget in its own host window. Tests add samples, choose a scale and then
// call UpdateAll for a paint, or RecalcView when only the view's numbers must catch up with a
// scroll. Reading View() without either may show the state before the last change.
class PlotWidgetView : public testing::Test {
protected:
  PlotWidgetView()
  {
    // The mouse far from the host: no mouse time, no anchor under it.
    QCursor::setPos(QPoint(-5000, -5000));
    // The host member already exists when this body runs, so events from its creation and from the
    // mouse move are handled before a test begins.
    QApplication::processEvents();
  }

  CGraphWidget* Widget() { return host.widget; }
  QComboBox* ScaleBox() { return Widget()->GetTimeScaleBox(); }
  QSlider* Slider() { return Widget()->GetTimeScaleSlider(); }
  const GRAPH_VIEW& View() { return Widget()->GetView(); }

  // A new graph with these samples; the view brought up to date.
  void AddGraph(const Samples& samples)
  {
    // The name uses the count before the graph is added, so the first graph is g0; the new graph's
    // index is the count afterwards less 1.
    Widget()->AddGraph(QStringLiteral("g%1").arg(Widget()->GetGraphCount()), 6, QString());
    AddSamples(Widget()->GetGraphCount() - 1, samples);
  }
  void AddSamples(int graph, const Samples& samples)
  {
    for (const auto& s : samples)
      EXPECT_TRUE(Widget()->GetGraph(graph).AddSample(s.first, s.second));
    // A repaint is requested only when the view reports a change, and update() merely queues it.
    // Tests that need the paint done call UpdateAll themselves.
    if (Widget()->UpdateView())
      Widget()->GetCanvas()->update();
  }
  // Data added in one batch beyond the plot's edge are followed at the next
  // paint; tests that place the view themselves paint once and reset.
  void StopFollowing()
  {
    // The order matters: the paint takes up the pending batch and may start following, and the
    // reset then ends it. Resetting first would leave the batch to the next paint.
    Widget()->UpdateAll();
    Widget()->ResetView();
    ASSERT_FALSE(Widget()->IsFollowing());
  }
  void SelectScale(const char* text)
  {
    // findText gives -1 for an unknown text, and selecting index -1 would clear the box without an
    // error. The assertion leaves only this helper, not the calling test.
    const int index = ScaleBox()->findText(QString::fromLatin1(text));
    ASSERT_GE(index, 0) << text;
    ScaleBox()->setCurrentIndex(index);
  }
  double Centre()
  {
    // A scroll moves the bar; the visible times are brought in line with it here, before they are
    // read.
    Widget()->RecalcView();
    return (View().visibleStart + View().visibleEnd) / 2;
  }
  // One scroll-bar unit in µs: how close scrolling can place a time.
  double ScrollUnit() { return 1 / View().scrollScale; }
  int SliderFor(double timePerPixel)
  {
    int slider = 0;
    // A refused input would leave the slider at 0, a valid position, so the flag is checked here
    // and not in the callers.
    EXPECT_TRUE(GraphScale::SliderValueFor(timePerPixel, &slider));
    return slider;
  }
  // Paints until the value labels' margin, and with it the plot width, holds.
  void Settle()
  {
    // Wider value labels narrow the plot, which can change the scale and with it the labels again.
    // The loop ends as soon as a paint leaves the width alone, and after three rounds at the
    // latest.
    for (int i = 0; i < 3; ++i) {
      const int width = Widget()->GetPlotRect().width();
      Widget()->GetCanvas()->repaint();
      QApplication::processEvents();
      if (Widget()->GetPlotRect().width() == width)
        break;
    }
    Widget()->UpdateAll();
  }

  PlotHost host;
};

// ---- Zoom ----

struct ZoomCase {
  const char* from;
  bool in;
  const char* to;
};

TEST_F(PlotWidgetView, ZoomStopsAtTheFixedScalesEnds)
{
  // Zooming out at 10 s / Div must not run on into "Fit Width", the next entry of the box. From
  // "Fit Width" both directions lead to the largest fixed scale.
  const ZoomCase cases[] = {
    {"10 us / Div", true, "10 us / Div"}, {"10 s / Div", false, "10 s / Div"}, {"Fit Width", true, "10 s / Div"},
    {"Fit Width", false, "10 s / Div"},   {"1 s / Div", true, "500 ms / Div"}, {"1 s / Div", false, "2 s / Div"},
  };
  for (const ZoomCase& c : cases) {
    SCOPED_TRACE(std::string(c.from) + (c.in ? " in" : " out"));
    SelectScale(c.from);
    (c.in ? Widget()->actionZoomIn : Widget()->actionZoomOut)->trigger();
    EXPECT_EQ(ScaleBox()->currentText(), QString::fromLatin1(c.to));
  }
}

TEST_F(PlotWidgetView, ZoomInContinuousMovesTheSliderByAPage)
{
  SelectScale("Continuous");
  Slider()->setValue(0);
  // Zooming in lowers the slider, and a lower slider means less time per pixel. The widget's
  // slider, the view's copy and the resulting scale must agree after one action.
  Widget()->actionZoomIn->trigger();
  EXPECT_EQ(Slider()->value(), -GraphScale::kSliderPageStep);
  EXPECT_EQ(View().sliderValue, -GraphScale::kSliderPageStep);
  EXPECT_DOUBLE_EQ(Widget()->GetTimePerPixel(), GraphScale::SliderTimePerPixel(-GraphScale::kSliderPageStep));
  Widget()->actionZoomOut->trigger();
  // Two steps out from minus one page pass 0 and end at plus one page.
  Widget()->actionZoomOut->trigger();
  EXPECT_EQ(Slider()->value(), GraphScale::kSliderPageStep);
  // Less than a page is left here, so the step must stop at the end of the slider.
  Slider()->setValue(GraphScale::kSliderMin + 10);
  Widget()->actionZoomIn->trigger();
  EXPECT_EQ(Slider()->value(), GraphScale::kSliderMin);
}

// ---- Fits ----

TEST_F(PlotWidgetView, FitWidthShowsAllData)
{
  AddGraph({{0, 0}, {100000, 1}});
  SelectScale("1 s / Div");
  Widget()->actionFitWidth->trigger();
  EXPECT_EQ(ScaleBox()->currentText(), QStringLiteral("Continuous"));
  // The action turns the fit into a slider position on the continuous scale, so the fit is a
  // one-time setting that later data do not change.
  EXPECT_EQ(Slider()->value(), SliderFor(100000.0 / Widget()->GetPlotRect().width()));
  Widget()->UpdateAll();
  // The slider and the scroll bar both hold whole numbers, so the edges are met closely and not
  // exactly.
  EXPECT_NEAR(View().visibleStart, 0, 1);
  EXPECT_NEAR(View().visibleEnd, 100000, 1);

  // The box's own "Fit Width" fits at every recalculation.
  SelectScale("1 s / Div");
  SelectScale("Fit Width");
  Widget()->UpdateAll();
  // This entry divides the data's length by the plot's width directly, without the slider's
  // rounding, so the scale can be compared as a double.
  EXPECT_DOUBLE_EQ(View().timePerPixel, 100000.0 / Widget()->GetPlotRect().width());
  EXPECT_NEAR(View().visibleStart, 0, ScrollUnit());

  // A cursor fixed at 50 % scrolls to the middle of the data and stays there.
  SelectScale("1 s / Div");
  Widget()->SetCursorPosition(50);
  Widget()->actionFitWidth->trigger();
  Widget()->UpdateAll();
  // With the cursor fixed at 50 %, visibleStart is the time in the cursor's column. A view over
  // all data from 0 to 100000 therefore reports 50000 and not 0.
  EXPECT_NEAR(View().visibleStart, 50000, 1);
  EXPECT_NEAR(View().cursorTime, 50000, 1);
  const QRect plot = Widget()->GetPlotRect();
  EXPECT_EQ(Widget()->GetCursorX(), plot.left() + plot.width() / 2);
}

TEST_F(PlotWidgetView, FitWidthOfNoWidthKeepsTheSlider)
{
  // No graph at all, and one sample at time 0: in both cases the data end at 0 and there is no
  // width to fit.
  for (const Samples& samples : {Samples{}, Samples{{0, 5}}}) {
    SCOPED_TRACE(samples.size());
    Widget()->RemoveAllGraphs();
    if (!samples.empty())
      AddGraph(samples);
    SelectScale("Continuous");
    // A position off the middle, so that a slider put back to 0 would be noticed as well as one
    // moved by a fit.
    Slider()->setValue(12345);
    Widget()->actionFitWidth->trigger();
    EXPECT_EQ(Slider()->value(), 12345);
    EXPECT_EQ(ScaleBox()->currentText(), QStringLiteral("Continuous"));
  }
}

TEST_F(PlotWidgetView, FitSelectionZoomsToTheBand)
{
  using namespace tarsus::test::plot;
  AddGraph({{0, 0}, {100000, 1}});
  Widget()->actionFitWidth->trigger();
  host.Activate();
  // The plot's rectangle must have stopped changing before pixel positions are taken from it, or
  // the band would be drawn at other times than those computed below.
  Settle();
  const QRect plot = Widget()->GetPlotRect();
  const int x0 = plot.left() + 100;
  const int x1 = plot.left() + 300;
  const int y = plot.center().y();
  QWidget* canvas = Widget()->GetCanvas();
  // With Shift held, dragging draws the selection band.
  MouseDrag(canvas, Qt::LeftButton, QPoint(x0, y), QPoint(x1, y), Qt::ShiftModifier);
  ASSERT_EQ(Widget()->GetSelection().left(), x0);
  ASSERT_EQ(Widget()->GetSelection().width(), x1 - x0);
  // The band's times by the scale it was drawn with.
  const double t0 = Widget()->GetToWorld().map(QPointF(x0, 0)).x();
  const double t1 = Widget()->GetToWorld().map(QPointF(x1, 0)).x();

  Widget()->actionFitSelection->trigger();
  EXPECT_TRUE(Widget()->GetSelection().isNull());
  // The band's time is spread over the full plot width, so a band of 200 columns becomes as wide
  // as the plot.
  EXPECT_EQ(Slider()->value(), SliderFor((t1 - t0) / Widget()->GetPlotRect().width()));
  Widget()->UpdateAll();
  // A hundredth of a pixel at the new scale, so the check gets stricter the further the fit zooms
  // in.
  const double tolerance = 0.01 * View().timePerPixel;
  EXPECT_NEAR(View().visibleStart, t0, tolerance);
  EXPECT_NEAR(View().visibleEnd, t1, tolerance);

  // A band of no width: the slider stays; the band goes all the same.
  Settle();
  const int slider = Slider()->value();
  const QPoint at(plot.left() + 200, y);
  MousePress(canvas, Qt::LeftButton, at, Qt::ShiftModifier);
  // Moving out and back draws a band and then closes it to a width of 0.
  MouseMove(canvas, at + QPoint(20, 0), Qt::ShiftModifier);
  MouseMove(canvas, at, Qt::ShiftModifier);
  MouseRelease(canvas, Qt::LeftButton, at, Qt::ShiftModifier);
  // QRect counts as null only when both width and height are 0. This band has lost its width but
  // still exists, which is the state the action has to cope with.
  ASSERT_FALSE(Widget()->GetSelection().isNull());
  ASSERT_EQ(Widget()->GetSelection().width(), 0);
  Widget()->actionFitSelection->trigger();
  EXPECT_EQ(Slider()->value(), slider);
  EXPECT_TRUE(Widget()->GetSelection().isNull());
}

TEST_F(PlotWidgetView, FitHeightOnceThenFixed)
{
  AddGraph({{0, -3}, {10, 47}});
  Widget()->actionFitHeight->trigger();
  EXPECT_FALSE(Widget()->actionAutoFitHeight->isChecked());
  // Mode 2 is a request. It stays until the next recalculation, which fits the axis to -3 to 47
  // and then drops to mode 1, so later data leave the axis alone.
  EXPECT_EQ(View().verticalFitMode, 2);
  Widget()->UpdateAll();
  EXPECT_EQ(View().verticalFitMode, 1);
  EXPECT_DOUBLE_EQ(View().axisMin, -3);
  EXPECT_DOUBLE_EQ(View().axisMax, 47);
  // The action toggles: on gives mode 3, which fits at each recalculation, and off gives mode 1,
  // which keeps the axis as it stands.
  Widget()->actionAutoFitHeight->trigger();
  EXPECT_EQ(View().verticalFitMode, 3);
  Widget()->actionAutoFitHeight->trigger();
  EXPECT_EQ(View().verticalFitMode, 1);
  // A reset automates the fit again, and its check mark says so.
  Widget()->ClearData();
  EXPECT_EQ(View().verticalFitMode, 3);
  EXPECT_TRUE(Widget()->actionAutoFitHeight->isChecked());
}

// ---- Go To Time ----

struct GotoCase {
  const char* text;
  double cursor;
};

TEST_F(PlotWidgetView, GoToTimeReadsSecondsOrAUnit)
{
  // The data reach 5 s, beyond all times entered below, so the cursor's clamp to the data does not
  // interfere.
  AddGraph({{0, 0}, {5000000, 1}});
  SelectScale("10 ms / Div");
  QSignalSpy moved(Widget(), &CGraphWidget::CursorMoved);
  // A bare number is read as seconds, so 2.5 becomes 2500000 µs; 200.5ms becomes 200500. Blanks
  // around the text and before the unit are accepted.
  const GotoCase cases[] = {{"2.5", 2500000}, {"200.5ms", 200500}, {"105us", 105}, {" 1.5 s ", 1500000}};
  for (const GotoCase& c : cases) {
    SCOPED_TRACE(c.text);
    QStringList shown;
    // Set up before the action is triggered, because the dialog is modal and has to be answered
    // while the trigger call is still running.
    ModalAnswer<CInputDialog> answer([&c, &shown](CInputDialog* dialog) {
      shown << dialog->windowTitle() << dialog->findChild<QGroupBox*>()->title()
            << dialog->findChild<QTextEdit*>()->toPlainText();
      dialog->GetLineEdit()->setText(QString::fromLatin1(c.text));
      dialog->accept();
    });
    Widget()->actionGotoTime->trigger();
    EXPECT_EQ(answer.Shown(), 1);
    EXPECT_EQ(shown, QStringList({" Go To Time", "Time:", "e.g:    100s,      200.5ms,     105us,..."}));
    EXPECT_EQ(Widget()->GetCursorTime(), c.cursor);
    ASSERT_FALSE(moved.isEmpty());
    // takeLast also removes the signal, so an earlier case's signal cannot satisfy a later one.
    EXPECT_EQ(moved.takeLast().at(0).toDouble(), c.cursor);
    // Even 105 µs can be brought to the centre, since a movable cursor allows the view to begin
    // before time 0.
    EXPECT_NEAR(Centre(), c.cursor, ScrollUnit());
  }

  // Text that is no time says so and moves nothing; a cancel moves nothing.
  moved.clear();
  MessageCapture messages;
  // The empty text is refused like the others but without a message, which is why three refusals
  // leave two messages at the end.
  for (const char* text : {"soon", "5 parsecs", ""}) {
    ModalAnswer<CInputDialog> answer([text](CInputDialog* dialog) {
      dialog->GetLineEdit()->setText(QString::fromLatin1(text));
      dialog->accept();
    });
    Widget()->actionGotoTime->trigger();
    EXPECT_EQ(answer.Shown(), 1);
  }
  ModalAnswer<CInputDialog> cancel([](CInputDialog* dialog) { dialog->reject(); });
  Widget()->actionGotoTime->trigger();
  EXPECT_EQ(cancel.Shown(), 1);
  EXPECT_TRUE(moved.isEmpty());
  // The cursor still stands where the last accepted entry, 1.5 s, put it.
  EXPECT_EQ(Widget()->GetCursorTime(), 1500000);
  EXPECT_EQ(messages.Texts().filter("Go To Time: \"soon\" is no time").size(), 1);
  EXPECT_EQ(messages.Texts().filter("Go To Time: \"5 parsecs\" is no time").size(), 1);
  EXPECT_EQ(messages.Texts().filter("Go To Time").size(), 2);
}

// ---- Keys ----

TEST_F(PlotWidgetView, PageUpMovesByTheVisibleWidthInWholeMicroseconds)
{
  AddGraph({{0, 0}, {5000, 1}});
  host.Activate();
  SelectScale("Continuous");
  // The plot's width settles once the value labels are painted.
  for (int i = 0; i < 3; ++i) {
    // The slider is set from the plot's width, but the new scale can change the labels' margin and
    // so the width. Repeating both steps brings them into agreement.
    Slider()->setValue(SliderFor(1000.4 / Widget()->GetPlotRect().width()));
    Settle();
  }
  ASSERT_NEAR(View().visibleEnd - View().visibleStart, 1000.4, 1e-3);
  // Whole µs: the cursor stands at 99, not 99.6 (the view's arithmetic has 99.6 -> 1100).
  Widget()->SetCursorPos(99.6);
  ASSERT_EQ(Widget()->GetCursorTime(), 99);
  Widget()->RecalcView();
  const double start = View().visibleStart;
  // Created after the cursor was placed, so it counts the two key presses alone.
  QSignalSpy moved(Widget(), &CGraphWidget::CursorMoved);

  QTest::keyClick(Widget()->GetCanvas(), Qt::Key_PageUp);
  EXPECT_EQ(Widget()->GetCursorTime(), 1099);
  Widget()->RecalcView();
  // The view moves by 1000 and not by the visible 1000.4. A page of whole µs is what lets Page
  // Down return the cursor to exactly 99.
  EXPECT_NEAR(View().visibleStart, start + 1000, ScrollUnit());
  QTest::keyClick(Widget()->GetCanvas(), Qt::Key_PageDown);
  EXPECT_EQ(Widget()->GetCursorTime(), 99);
  Widget()->RecalcView();
  // Two scrolls lie behind this value, and each may be off by one unit of the bar.
  EXPECT_NEAR(View().visibleStart, start, 2 * ScrollUnit());
  // An assertion, because the next line reads the first entry.
  ASSERT_EQ(moved.size(), 2);
  EXPECT_EQ(moved.at(0).at(0).toDouble(), 1099);
}

// The rows run in order on one widget, and each starts from the cursor the row before left behind.
// Inserting or moving a row changes the expected cursor of those after it.
struct KeyCase {
  Qt::Key key;
  Qt::KeyboardModifiers mods;
  double cursor;
  bool centred;  // the cursor in the middle of the plot
};

TEST_F(PlotWidgetView, HomeEndLeftRightAtOneKilohertz)
{
  Widget()->SetSampleFreqList({1000});
  CGraphWidget::SetComboBoxItems(Widget()->GetSampleFreqBox(), {QStringLiteral("1 kHz")});
  // The list has to be in place first, since a frequency outside it is ignored. At 1 kHz one
  // sample lasts 1000 µs, the step of a plain arrow key.
  Widget()->SetSampleFreq(1000);
  ASSERT_EQ(Widget()->GetSampleFreq(), 1000);
  AddGraph({{0, 0}, {100000, 1}});
  // Sets the step of an arrow key with Shift: one division, 2000 µs. From 99000 it leads left to
  // 97000.
  SelectScale("2 ms / Div");
  host.Activate();
  const KeyCase cases[] = {
    {Qt::Key_End, Qt::NoModifier, 100000, true},
    {Qt::Key_Left, Qt::NoModifier, 99000, false},
    {Qt::Key_Left, Qt::ShiftModifier, 97000, false},  // one division
    {Qt::Key_Right, Qt::NoModifier, 98000, false},
    {Qt::Key_Right, Qt::ShiftModifier, 100000, false},
    {Qt::Key_Right, Qt::NoModifier, 100000, false},  // the data's end holds it
    {Qt::Key_Home, Qt::NoModifier, 0, true},
    {Qt::Key_Left, Qt::NoModifier, 0, false},
    {Qt::Key_Up, Qt::NoModifier, 0, false},
    {Qt::Key_Down, Qt::NoModifier, 0, false},
  };
  QSignalSpy moved(Widget(), &CGraphWidget::CursorMoved);
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(QKeySequence(c.key | c.mods).toString().toStdString());
    moved.clear();
    QTest::keyClick(Widget()->GetCanvas(), c.key, c.mods);
    EXPECT_EQ(Widget()->GetCursorTime(), c.cursor);
    const bool arrowOrEdge = c.key != Qt::Key_Up && c.key != Qt::Key_Down;
    // Left at 0 and Right at the data's end leave the cursor where it is and still send one
    // signal. Up and Down send none.
    EXPECT_EQ(moved.size(), arrowOrEdge ? 1 : 0);
    if (c.centred) {
      EXPECT_NEAR(Centre(), c.cursor, ScrollUnit());
    }
  }

  // Steps beyond the visible end bring the cursor back into the middle.
  Widget()->RecalcView();
  const double halfWidth = (View().visibleEnd - View().visibleStart) / 2;
  bool scrolled = false;
  // The loop starts with the cursor at 0 and the view centred on it, and goes on for more than a
  // full visible width. The bound must stay below the data's end at 100000: there the cursor
  // stops, and the loop would not end.
  while (Widget()->GetCursorTime() < 2 * halfWidth + 4000) {
    const double before = View().visibleStart;
    QTest::keyClick(Widget()->GetCanvas(), Qt::Key_Right, Qt::ShiftModifier);
    Widget()->RecalcView();
    // Checked after each step, so the cursor may not leave the view even for one key press.
    ASSERT_GE(Widget()->GetCursorTime(), View().visibleStart);
    ASSERT_LE(Widget()->GetCursorTime(), View().visibleEnd);
    if (View().visibleStart != before) {
      scrolled = true;
      EXPECT_NEAR(Centre(), Widget()->GetCursorTime(), ScrollUnit());
    }
  }
  // Without this the test would pass even if the view had never scrolled.
  EXPECT_TRUE(scrolled);
}

// ---- Cursor ----

TEST_F(PlotWidgetView, FixedCursorStaysInTheMiddleColumn)
{
  AddGraph({{0, 0}, {100000, 1}});
  SelectScale("10 ms / Div");
  // Following would scroll towards the data's end by itself and compete with the cursor positions
  // set below.
  StopFollowing();
  Widget()->SetCursorPosition(50);
  QSignalSpy moved(Widget(), &CGraphWidget::CursorMoved);
  // The times include both ends of the data, where half of the plot shows no data and the cursor
  // must still keep its column.
  for (double t : {30000.0, 70000.0, 100000.0, 0.0, 42000.0}) {
    SCOPED_TRACE(t);
    Widget()->SetCursorPos(t);
    Widget()->UpdateAll();
    const QRect plot = Widget()->GetPlotRect();
    EXPECT_EQ(Widget()->GetCursorX(), plot.left() + plot.width() / 2);
    EXPECT_EQ(Widget()->GetCursorTime(), t);
    // Two independent ways to the same column: the transform applied to the time, and the widget's
    // own answer. They may differ by a pixel through rounding.
    EXPECT_NEAR(Widget()->GetToPixel().map(QPointF(t, 0)).x(), Widget()->GetCursorX(), 1);
    // Once settled, painting again moves nothing.
    Widget()->UpdateAll();
    Widget()->UpdateAll();
    // The spy is not cleared between the times, so this also shows that SetCursorPos itself sends
    // no signal.
    EXPECT_TRUE(moved.isEmpty());
  }

  // Back to a movable cursor, the view stays where it was.
  Widget()->SetCursorPosition(-1);
  Widget()->UpdateAll();
  EXPECT_EQ(Widget()->GetCursorTime(), 42000);
  // The time of the middle column must survive the change of mode, although visibleStart goes back
  // to meaning the left edge.
  EXPECT_NEAR(Centre(), 42000, ScrollUnit());
  EXPECT_NEAR(Widget()->GetCursorX(), Widget()->GetPlotRect().left() + Widget()->GetPlotRect().width() / 2.0, 1);
}

struct ClampCase {
  Samples samples;
  double to;
  double cursor;
};

TEST_F(PlotWidgetView, CursorStaysWithinTheData)
{
  // Without data the cursor stays at 0. Otherwise 5000 stops at the data's end, -5 stops at 0, and
  // 1234.7 loses its fraction.
  const ClampCase cases[] = {
    {{}, 5000, 0}, {{{0, 1}, {3000, 2}}, 5000, 3000}, {{{0, 1}, {3000, 2}}, -5, 0}, {{{0, 1}, {3000, 2}}, 1234.7, 1234},
  };
  for (const ClampCase& c : cases) {
    SCOPED_TRACE(c.to);
    Widget()->RemoveAllGraphs();
    if (!c.samples.empty())
      AddGraph(c.samples);
    Widget()->SetCursorPos(c.to);
    EXPECT_EQ(Widget()->GetCursorTime(), c.cursor);
  }
}

// ---- Following, slider anchor, scroll bar ----

TEST_F(PlotWidgetView, FollowsNewDataUntilTheUserScrolls)
{
  AddGraph({{0, 0}, {1000, 1}});
  SelectScale("1 ms / Div");
  Widget()->UpdateAll();
  // The first data end at 1000 µs, one division, inside the plot, so there is nothing to follow
  // yet.
  EXPECT_FALSE(Widget()->IsFollowing());
  for (U64 end : {20000, 40000}) {
    SCOPED_TRACE(end);
    // Both samples of a batch lie beyond the right edge, so the data's end can only be seen if the
    // view scrolls after it.
    AddSamples(0, {{end - 500, 0}, {end, 1}});
    Widget()->UpdateAll();
    EXPECT_TRUE(Widget()->IsFollowing());
    // The paint moved the scroll bar; the visible end is read after the view has taken up the new
    // position.
    Widget()->RecalcView();
    EXPECT_NEAR(View().visibleEnd, double(end), ScrollUnit());
  }

  // The user's page back ends following; new data then stays out of view
  // and costs no paint.
  Widget()->GetHorizontalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
  Widget()->UpdateAll();
  EXPECT_FALSE(Widget()->IsFollowing());
  // Uses up changes still pending from the page back, so that the answer after the next sample
  // depends on that sample alone. It ends because the bar has left its maximum, where changes are
  // reported again and again.
  while (Widget()->UpdateView()) {
  }
  AddSamples(0, {{60000, 0}});
  EXPECT_FALSE(Widget()->UpdateView());
  Widget()->UpdateAll();
  EXPECT_FALSE(Widget()->IsFollowing());
  EXPECT_LT(View().visibleEnd, 40000);

  // Following again from the end; a reset ends it.
  QTest::keyClick(Widget()->GetCanvas(), Qt::Key_End);
  Widget()->UpdateAll();
  AddSamples(0, {{80000, 1}});
  Widget()->UpdateAll();
  EXPECT_TRUE(Widget()->IsFollowing());
  Widget()->ResetView();
  EXPECT_FALSE(Widget()->IsFollowing());
}

TEST_F(PlotWidgetView, SliderKeepsTheCursorOnItsColumn)
{
  AddGraph({{0, 0}, {1000000, 1}});
  SelectScale("Continuous");
  Slider()->setValue(SliderFor(1000));
  StopFollowing();
  Widget()->SetCursorPos(400000);
  // The cursor stands at 400000 and the view is scrolled to another time, so the check does not
  // rely on the cursor being where the view was placed.
  Widget()->ScrollTo(430000);
  Widget()->UpdateAll();
  const int x = Widget()->GetCursorX();
  // The cursor's column has to be on the canvas for it to serve as the point the zoom holds on to.
  ASSERT_TRUE(Widget()->GetCanvas()->rect().contains(QPoint(x, 0)));
  for (QAction* zoom : {Widget()->actionZoomIn, Widget()->actionZoomIn, Widget()->actionZoomOut}) {
    const double before = Widget()->GetTimePerPixel();
    zoom->trigger();
    Widget()->UpdateAll();
    // Guards the next check: without a change of scale the cursor would keep its column in any
    // case.
    EXPECT_NE(Widget()->GetTimePerPixel(), before);
    // Compared with the column before the first zoom, so small shifts may not add up over the
    // three steps.
    EXPECT_NEAR(Widget()->GetCursorX(), x, 1);
  }
}

struct SettleCase {
  int cursorPos;
  const char* scale;
  double cursor;  // set first unless negative
};

// A paint may scroll (following, a fixed cursor); the next must find nothing
// left to do, or every paint would ask for another.
TEST_F(PlotWidgetView, PaintsSettleWhileFollowing)
{
  AddGraph({{0, 0}, {20000000, 1}});
  const SettleCase cases[] = {
    {-1, "1 s / Div", -1},          {50, "1 s / Div", -1},         {50, "1 s / Div", 20000000},
    {90, "Fit Width", -1},          {90, "10 us / Div", 12345678.9}, {30, "Continuous", -1},
    {-1, "Continuous", 12345678.9},
  };
  // The finest continuous scale, where the view is narrowest against 20 s of data. It stays in
  // place for the two "Continuous" rows.
  Slider()->setValue(GraphScale::kSliderMin);
  for (const SettleCase& c : cases) {
    SCOPED_TRACE(std::string(c.scale) + " at " + std::to_string(c.cursorPos));
    SelectScale(c.scale);
    Widget()->SetCursorPosition(c.cursorPos);
    if (c.cursor >= 0)
      Widget()->SetCursorPos(c.cursor);
    Widget()->UpdateAll();
    // Two paints are allowed for settling: one may scroll, and the second takes up the new
    // position. From here on nothing may move.
    Widget()->UpdateAll();
    const int bar = Widget()->GetHorizontalScrollBar()->value();
    const double cursor = Widget()->GetCursorTime();
    QSignalSpy moved(Widget(), &CGraphWidget::CursorMoved);
    for (int i = 0; i < 3; ++i) {
      Widget()->UpdateAll();
      // Compared exactly, since drift by a single unit per paint would already mean another paint
      // each time.
      EXPECT_EQ(Widget()->GetHorizontalScrollBar()->value(), bar);
      EXPECT_EQ(Widget()->GetCursorTime(), cursor);
    }
    EXPECT_TRUE(moved.isEmpty());
    // Following must stay on in all rows, those with a fixed cursor included, so the calm comes
    // from a settled view and not from following having stopped.
    EXPECT_TRUE(Widget()->IsFollowing());
  }
}

TEST_F(PlotWidgetView, ScrollBarShowsWithDataOnly)
{
  QScrollBar* bar = Widget()->GetHorizontalScrollBar();
  AddGraph({{0, 0}, {100000, 1}});
  Widget()->UpdateAll();
  // The bar may be shown or hidden later by the event loop, so the check is repeated for a while
  // instead of made once.
  QTRY_VERIFY(bar->isVisible());
  Widget()->ClearData();
  Widget()->UpdateAll();
  QTRY_VERIFY(!bar->isVisible());
}

}  // namespace tarsus::test::plotwidgetview
