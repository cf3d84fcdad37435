// The plot widget's mouse, wheel and keys in a host window, with events as
// the window system delivers them: right drags and clicks, Shift bands and
// "Fit Selection", panning, clicks that set the cursor, the cursor's drag,
// the legend's drag, snap, keys and clicks, and the wheel's scales.
#include "tests/ui/graphs/PlotFixture.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>

#include <cmath>
#include <cstdlib>
#include <string>

namespace tarsus::test::plotinput {

using plot::AddSquareWave;
using plot::MenuProbe;
using plot::MouseDrag;
using plot::MouseMove;
using plot::MousePress;
using plot::MouseRelease;
using plot::PlotHost;

constexpr U64 kDataEnd = 20000000;  // 20 s

// A host with 20 s of a square wave at "1 s / Div", active and focused,
// showing the data's start.
struct DataHost : PlotHost {
  DataHost()
  {
    AddSquareWave(widget, "a", 100000, kDataEnd);
    Activate();
    // The view followed the new data to its end; a key stops that.
    QTest::keyClick(widget->GetCanvas(), Qt::Key_Home);
    widget->ScrollToTime(0);
    QApplication::processEvents();
  }
  QWidget* canvas() const { return widget->GetCanvas(); }
  // The time under a canvas column, movable cursor.
  double TimeAt(int x) const
  {
    return widget->GetView().visibleStart + (x - widget->GetPlotRect().left()) * widget->GetTimePerPixel();
  }
};

void SendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
  QMouseEvent event(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &event);
}

void SendWheel(QWidget* w, QPoint angle)
{
  const QPoint pos(300, 100);
  QWheelEvent event(pos, w->mapToGlobal(pos), QPoint(), angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                    false);
  QApplication::sendEvent(w, &event);
}

struct RightDragCase {
  int dx;
  // Where the platform asks for the menu: at the press (the pointer still
  // held), or after the release.
  bool menuAtPress;
  bool band;
};

class RightDrag : public testing::TestWithParam<RightDragCase> {};

TEST_P(RightDrag, SelectsABandOrOpensTheMenu)
{
  const RightDragCase& c = GetParam();
  DataHost host;
  QWidget* canvas = host.canvas();
  const QPoint from(300, 120);
  const QPoint to = from + QPoint(c.dx, 0);
  MenuProbe probe;
  probe.Arm();
  if (c.menuAtPress) {
    MousePress(canvas, Qt::RightButton, from);
    for (int i = 1; i <= 3; ++i)
      MouseMove(canvas, from + QPoint(c.dx * i / 3, 0));
    MouseRelease(canvas, Qt::RightButton, to);
  } else {
    SendMouse(canvas, QEvent::MouseButtonPress, from, Qt::RightButton, Qt::RightButton);
    for (int i = 1; i <= 3; ++i)
      SendMouse(canvas, QEvent::MouseMove, from + QPoint(c.dx * i / 3, 0), Qt::NoButton, Qt::RightButton);
    SendMouse(canvas, QEvent::MouseButtonRelease, to, Qt::RightButton, Qt::NoButton);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, to, canvas->mapToGlobal(to));
    QApplication::sendEvent(canvas, &menu);
  }
  EXPECT_EQ(probe.Opened(), !c.band);
  if (c.band) {
    EXPECT_EQ(host.widget->GetSelection(),
              QRect(QPoint(qMin(from.x(), to.x()), 0), QPoint(qMax(from.x(), to.x()) - 1, canvas->height() - 1)));
  } else {
    EXPECT_TRUE(host.widget->GetSelection().isNull());
  }
}

INSTANTIATE_TEST_SUITE_P(PlotInput, RightDrag,
                         testing::Values(RightDragCase{30, true, true}, RightDragCase{-30, true, true},
                                         RightDragCase{3, true, true}, RightDragCase{2, true, false},
                                         RightDragCase{0, true, false}, RightDragCase{30, false, true},
                                         RightDragCase{0, false, false}, RightDragCase{-2, false, false}),
                         [](const testing::TestParamInfo<RightDragCase>& info) {
                           const RightDragCase& c = info.param;
                           return (c.menuAtPress ? std::string("MenuAtPress") : std::string("MenuAtRelease")) +
                                  (c.dx < 0 ? "Left" : "Right") + std::to_string(std::abs(c.dx));
                         });

TEST(PlotInput, ShiftDragThenFitSelection)
{
  DataHost host;
  CGraphWidget* w = host.widget;
  const double tp = w->GetTimePerPixel();
  const double t0 = host.TimeAt(200);
  const double t1 = host.TimeAt(400);
  MouseDrag(host.canvas(), Qt::LeftButton, QPoint(200, 100), QPoint(400, 100), Qt::ShiftModifier);
  EXPECT_EQ(w->GetSelection(), QRect(QPoint(200, 0), QPoint(399, host.canvas()->height() - 1)));
  EXPECT_DOUBLE_EQ(w->GetCursorTime(), 0) << "a drag sets no cursor";

  w->actionFitSelection->trigger();
  QApplication::processEvents();
  EXPECT_EQ(w->GetTimeScaleIndex(), 20);
  EXPECT_TRUE(w->GetSelection().isNull());
  EXPECT_NEAR(w->GetView().visibleStart, t0, 2 * tp);
  EXPECT_NEAR(w->GetView().visibleEnd, t1, 2 * tp);
  EXPECT_LT(w->GetTimePerPixel(), tp / 2);
}

TEST(PlotInput, LeftPressClearsTheBand)
{
  DataHost host;
  CGraphWidget* w = host.widget;
  MouseDrag(host.canvas(), Qt::RightButton, QPoint(200, 100), QPoint(260, 100));
  ASSERT_FALSE(w->GetSelection().isNull());
  MousePress(host.canvas(), Qt::LeftButton, QPoint(300, 100));
  MouseRelease(host.canvas(), Qt::LeftButton, QPoint(300, 100));
  EXPECT_TRUE(w->GetSelection().isNull());

  // So does the focus going elsewhere.
  MouseDrag(host.canvas(), Qt::RightButton, QPoint(200, 100), QPoint(260, 100));
  ASSERT_FALSE(w->GetSelection().isNull());
  w->GetLegend()->setFocus();
  QApplication::processEvents();
  EXPECT_TRUE(w->GetSelection().isNull());
}

class Pan : public testing::TestWithParam<int> {};

TEST_P(Pan, MovesTheVisibleStartByTheMousesTravel)
{
  const int dx = GetParam();
  DataHost host;
  CGraphWidget* w = host.widget;
  QSignalSpy cursor(w, &CGraphWidget::CursorMoved);
  const double tp = w->GetTimePerPixel();
  const double start = w->GetView().visibleStart;
  const QPoint from(400, 100);
  MousePress(host.canvas(), Qt::LeftButton, from);
  for (int i = 1; i <= 5; ++i)
    MouseMove(host.canvas(), from + QPoint(dx * i / 5, 0));
  EXPECT_EQ(host.canvas()->cursor().shape(), Qt::ClosedHandCursor);
  MouseRelease(host.canvas(), Qt::LeftButton, from + QPoint(dx, 0));
  EXPECT_NEAR(w->GetView().visibleStart - start, -dx * tp, 1.0);
  EXPECT_DOUBLE_EQ(w->GetTimePerPixel(), tp);
  EXPECT_EQ(cursor.count(), 0);
  EXPECT_NE(host.canvas()->cursor().shape(), Qt::ClosedHandCursor);
}

INSTANTIATE_TEST_SUITE_P(PlotInput, Pan, testing::Values(-50, 50), [](const testing::TestParamInfo<int>& info) {
  return (info.param < 0 ? "Left" : "Right") + std::to_string(std::abs(info.param));
});

struct ClickCase {
  int dx;
  bool movesCursor;
};

class ReleaseNearPress : public testing::TestWithParam<ClickCase> {};

TEST_P(ReleaseNearPress, MovesTheCursor)
{
  const ClickCase& c = GetParam();
  DataHost host;
  CGraphWidget* w = host.widget;
  QSignalSpy cursor(w, &CGraphWidget::CursorMoved);
  const QPoint from(300, host.canvas()->height() - 5);  // in the time-axis strip
  const QPoint to = from + QPoint(c.dx, 0);
  MousePress(host.canvas(), Qt::LeftButton, from);
  if (c.dx != 0)
    MouseMove(host.canvas(), to);
  MouseRelease(host.canvas(), Qt::LeftButton, to);
  if (!c.movesCursor) {
    EXPECT_EQ(cursor.count(), 0);
    EXPECT_DOUBLE_EQ(w->GetCursorTime(), 0);
    return;
  }
  const double expected = std::floor(host.TimeAt(to.x()));
  EXPECT_NEAR(w->GetCursorTime(), expected, 1.0);
  ASSERT_EQ(cursor.count(), 1);
  EXPECT_DOUBLE_EQ(cursor[0][0].toDouble(), w->GetCursorTime());
}

INSTANTIATE_TEST_SUITE_P(PlotInput, ReleaseNearPress,
                         testing::Values(ClickCase{0, true}, ClickCase{1, true}, ClickCase{-1, true},
                                         ClickCase{2, false}, ClickCase{-2, false}),
                         [](const testing::TestParamInfo<ClickCase>& info) {
                           return (info.param.dx < 0 ? "Left" : "Right") + std::to_string(std::abs(info.param.dx));
                         });

TEST(PlotInput, ClickBeyondTheDataClampsTheCursor)
{
  PlotHost host;
  AddSquareWave(host.widget, "a", 100000, 1000000);  // 1 s in a plot of several
  host.Activate();
  QWidget* canvas = host.widget->GetCanvas();
  const QPoint at(canvas->width() - 20, 100);
  MousePress(canvas, Qt::LeftButton, at);
  MouseRelease(canvas, Qt::LeftButton, at);
  EXPECT_DOUBLE_EQ(host.widget->GetCursorTime(), 1000000);
}

TEST(PlotInput, DoubleClickMovesTheCursor)
{
  DataHost host;
  QSignalSpy cursor(host.widget, &CGraphWidget::CursorMoved);
  plot::MouseDoubleClick(host.canvas(), Qt::LeftButton, QPoint(320, 100));
  EXPECT_NEAR(host.widget->GetCursorTime(), std::floor(host.TimeAt(320)), 1.0);
  EXPECT_GE(cursor.count(), 1);
}

TEST(PlotInput, CursorFollowsItsDrag)
{
  DataHost host;
  CGraphWidget* w = host.widget;
  w->SetCursorPos(2000000);
  QApplication::processEvents();
  const int x = w->GetCursorX();
  const double start = w->GetView().visibleStart;
  QSignalSpy cursor(w, &CGraphWidget::CursorMoved);
  MousePress(host.canvas(), Qt::LeftButton, QPoint(x + 2, 100));
  MouseMove(host.canvas(), QPoint(x + 100, 100));
  EXPECT_EQ(host.canvas()->cursor().shape(), Qt::SplitHCursor);
  EXPECT_NEAR(w->GetCursorTime(), std::floor(host.TimeAt(x + 100)), 1.0);
  ASSERT_GE(cursor.count(), 1);
  EXPECT_DOUBLE_EQ(cursor.last()[0].toDouble(), w->GetCursorTime());
  // Past the plot's right edge the cursor stays on its last column.
  MouseMove(host.canvas(), QPoint(host.canvas()->width() - 1, 100));
  EXPECT_NEAR(w->GetCursorTime(), std::floor(host.TimeAt(w->GetPlotRect().right())), 1.0);
  MouseRelease(host.canvas(), Qt::LeftButton, QPoint(host.canvas()->width() - 1, 100));
  EXPECT_DOUBLE_EQ(w->GetView().visibleStart, start) << "a cursor drag does not pan";

  // The drag has ended: moving on pans.
  cursor.clear();
  MouseDrag(host.canvas(), Qt::LeftButton, QPoint(400, 100), QPoint(380, 100));
  EXPECT_EQ(cursor.count(), 0);
  EXPECT_NE(w->GetView().visibleStart, start);
}

TEST(PlotInput, MouseMovesReportTheirPositionAndShape)
{
  DataHost host;
  CGraphWidget* w = host.widget;
  w->SetCursorPos(2000000);
  QApplication::processEvents();
  QSignalSpy moved(w, &CGraphWidget::MouseMoved);
  const int x = w->GetCursorX();
  const struct {
    int dx;
    Qt::CursorShape shape;
  } cases[] = {{0, Qt::SplitHCursor}, {3, Qt::SplitHCursor}, {-3, Qt::SplitHCursor}, {4, Qt::ArrowCursor},
               {60, Qt::ArrowCursor}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dx);
    const QPoint at(x + c.dx, 77);
    MouseMove(host.canvas(), at);
    EXPECT_EQ(host.canvas()->cursor().shape(), c.shape);
    ASSERT_GE(moved.count(), 1);
    EXPECT_EQ(moved.last()[0].toPoint(), at);
  }
  // A fixed cursor cannot be taken.
  w->SetCursorPosition(50);
  QApplication::processEvents();
  MouseMove(host.canvas(), QPoint(w->GetCursorX(), 77));
  EXPECT_EQ(host.canvas()->cursor().shape(), Qt::ArrowCursor);
}

TEST(PlotInput, LegendDroppedNearTheLeftEdgeSnapsAndStays)
{
  DataHost host;
  CGraphWidget* w = host.widget;
  AddSquareWave(w, "b", 100000, kDataEnd);
  QFrame* legend = w->GetLegend();
  ASSERT_GT(legend->height(), 0);
  QSignalSpy cursor(w, &CGraphWidget::CursorMoved);
  const QPoint start = legend->pos();
  const QPoint grab = start + QPoint(legend->width() / 2, 3);  // in the title bar, canvas coordinates
  const QPoint travel = QPoint(10, 60) - start;

  MousePress(legend, Qt::LeftButton, grab - start);
  EXPECT_EQ(w->GetLegendTitleColor(), w->palette().color(QPalette::Highlight));
  for (int i = 1; i <= 10; ++i)
    MouseMove(host.canvas(), grab + travel * i / 10);
  EXPECT_EQ(host.canvas()->cursor().shape(), Qt::ClosedHandCursor);
  MouseRelease(host.canvas(), Qt::LeftButton, grab + travel);
  EXPECT_EQ(legend->pos(), QPoint(2, 60));
  EXPECT_EQ(w->GetLegendTitleColor(), w->palette().color(QPalette::Button));
  EXPECT_EQ(cursor.count(), 0) << "the legend's press moves no cursor";

  for (QSize size : {QSize(1000, 600), QSize(600, 400)}) {
    host.window->resize(size);
    QApplication::processEvents();
    EXPECT_EQ(legend->pos(), QPoint(2, 60));
  }
}

struct LegendKeysCase {
  const char* keys;  // D down, U up
  int selected;
};

class LegendKeys : public testing::TestWithParam<LegendKeysCase> {};

TEST_P(LegendKeys, MoveTheSelection)
{
  const LegendKeysCase& c = GetParam();
  DataHost host;
  CGraphWidget* w = host.widget;
  AddSquareWave(w, "b", 100000, kDataEnd);
  w->GetLegend()->setFocus();
  for (const char* k = c.keys; *k; ++k)
    QTest::keyClick(w->GetLegend(), *k == 'D' ? Qt::Key_Down : Qt::Key_Up);
  EXPECT_EQ(w->GetSelectedGraph(), c.selected);
  EXPECT_DOUBLE_EQ(w->GetCursorTime(), 0) << "the legend keeps its keys";
}

INSTANTIATE_TEST_SUITE_P(PlotInput, LegendKeys,
                         testing::Values(LegendKeysCase{"", -1}, LegendKeysCase{"U", -1}, LegendKeysCase{"D", 0},
                                         LegendKeysCase{"DD", 1}, LegendKeysCase{"DDD", 0},
                                         LegendKeysCase{"DU", 0}, LegendKeysCase{"DDU", 0},
                                         LegendKeysCase{"DDDD", 1}),
                         [](const testing::TestParamInfo<LegendKeysCase>& info) {
                           return *info.param.keys ? std::string(info.param.keys) : std::string("None");
                         });

TEST(PlotInput, LegendClicksSelectRowsAndToggleCheckBoxes)
{
  DataHost host;
  CGraphWidget* w = host.widget;
  AddSquareWave(w, "b", 100000, kDataEnd);
  QFrame* legend = w->GetLegend();
  QSignalSpy cursor(w, &CGraphWidget::CursorMoved);
  auto click = [legend](QPoint at) {
    MousePress(legend, Qt::LeftButton, at);
    MouseRelease(legend, Qt::LeftButton, at);
  };
  click(w->GetLegendTextRect(1).center());
  EXPECT_EQ(w->GetSelectedGraph(), 1);
  click(w->GetLegendTextRect(0).center());
  EXPECT_EQ(w->GetSelectedGraph(), 0);

  const QRect box = w->GetLegendCheckRect(1);
  ASSERT_FALSE(box.isNull());
  click(box.center());
  EXPECT_FALSE(w->GetGraph(1).visible);
  EXPECT_TRUE(w->GetGraph(0).visible);
  EXPECT_EQ(w->GetSelectedGraph(), 0) << "a check box selects no row";
  // The box takes clicks 4 pixels around its square (one pixel outside the
  // box as drawn).
  click(QPoint(box.right() + 5, box.center().y()));
  EXPECT_TRUE(w->GetGraph(1).visible);
  EXPECT_EQ(cursor.count(), 0);
}

struct WheelCase {
  int index;
  int delta;  // vertical angle
  int expected;
};

class WheelScale : public testing::TestWithParam<WheelCase> {};

TEST_P(WheelScale, StepsThroughTheFixedScales)
{
  const WheelCase& c = GetParam();
  DataHost host;
  CGraphWidget* w = host.widget;
  w->GetTimeScaleBox()->setCurrentIndex(c.index);
  SendWheel(host.canvas(), QPoint(0, c.delta));
  EXPECT_EQ(w->GetTimeScaleIndex(), c.expected);
}

// Up to finer scales, down to coarser ones; neither beyond "10 us / Div" and
// "10 s / Div", and "Fit Width" only up.
INSTANTIATE_TEST_SUITE_P(PlotInput, WheelScale,
                         testing::Values(WheelCase{15, 120, 14}, WheelCase{15, -120, 16}, WheelCase{1, 120, 0},
                                         WheelCase{0, 120, 0}, WheelCase{17, -120, 18}, WheelCase{18, -120, 18},
                                         WheelCase{18, 120, 17}, WheelCase{19, -120, 19},
                                         WheelCase{19, 120, 18}),
                         [](const testing::TestParamInfo<WheelCase>& info) {
                           return "Index" + std::to_string(info.param.index) + (info.param.delta > 0 ? "Up" : "Down");
                         });

TEST(PlotInput, WheelInContinuousMovesTheSliderAndSidewaysScrolls)
{
  DataHost host;
  CGraphWidget* w = host.widget;
  w->GetTimeScaleBox()->setCurrentIndex(20);
  QApplication::processEvents();
  QSlider* slider = w->GetTimeScaleSlider();
  const int start = slider->value();
  SendWheel(host.canvas(), QPoint(0, 120));
  const int finer = slider->value();
  EXPECT_LT(finer, start) << "up zooms in, as on the fixed scales";
  SendWheel(host.canvas(), QPoint(0, -120));
  EXPECT_GT(slider->value(), finer);
  EXPECT_EQ(w->GetTimeScaleIndex(), 20);

  QScrollBar* bar = w->GetHorizontalScrollBar();
  const int before = bar->value();
  const int sliderBefore = slider->value();
  SendWheel(host.canvas(), QPoint(-120, 0));
  const int after = bar->value();
  EXPECT_NE(after, before);
  SendWheel(host.canvas(), QPoint(120, 0));
  EXPECT_EQ((bar->value() > after), (before > after)) << "the other way back";
  EXPECT_EQ(slider->value(), sliderBefore);
  EXPECT_EQ(w->GetTimeScaleIndex(), 20);
}

TEST(PlotInput, NavigationKeysReachTheView)
{
  DataHost host;
  CGraphWidget* w = host.widget;
  // Keys the widget does not take go on to its host.
  struct KeyCounter : QObject {
    int keys = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
      keys += event->type() == QEvent::KeyPress;
      return false;
    }
  } counter;
  host.window->installEventFilter(&counter);
  QTest::keyClick(host.canvas(), Qt::Key_End);
  EXPECT_DOUBLE_EQ(w->GetCursorTime(), double(kDataEnd));
  QTest::keyClick(host.canvas(), Qt::Key_Home);
  EXPECT_DOUBLE_EQ(w->GetCursorTime(), 0);
  EXPECT_EQ(counter.keys, 0);
  QTest::keyClick(host.canvas(), Qt::Key_Q);
  EXPECT_EQ(counter.keys, 1);
}

TEST(PlotInput, ExpandIndicatorClickTogglesTheLabel)
{
  DataHost host;
  CGraphWidget* w = host.widget;
  const QPoint at(300, 100);
  QCursor::setPos(host.canvas()->mapToGlobal(at));
  MouseMove(host.canvas(), at);
  w->GetCanvas()->repaint();
  const QRect box = w->GetIndicatorRect(0);
  ASSERT_FALSE(box.isNull()) << "hover shows an indicator";
  ASSERT_TRUE(w->GetGraph(0).labelShown);
  MousePress(host.canvas(), Qt::LeftButton, box.center());
  EXPECT_FALSE(w->GetGraph(0).labelShown);
  MouseRelease(host.canvas(), Qt::LeftButton, box.center());
  MousePress(host.canvas(), Qt::RightButton, box.center());
  MouseRelease(host.canvas(), Qt::RightButton, box.center() + QPoint(0, 30));
  EXPECT_FALSE(w->GetGraph(0).labelShown) << "only the left button";
}

}  // namespace tarsus::test::plotinput
