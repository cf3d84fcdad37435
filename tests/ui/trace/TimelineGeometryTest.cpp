// The timeline view's arithmetic: zoom slider ends and its inverse with both
// clamps, the transforms in movable and fixed-cursor mode, the scroll ends,
// reversed scroll-bar actions, zero scales, hit rows and the time formats
// over a small trace store. Then the window over the demo's QEMU trace:
// cursor clamping, zoom around the pointer and the cursor, fitting, format
// switches and the block navigation against the store's own listing.
#include "tests/ui/trace/TimelineFixture.h"

#include "core/EnumTable.h"
#include "ui/trace/TimelineGeometry.h"

#include <QAction>
#include <QScrollBar>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <functional>

namespace tarsus::test::timeline_geometry {

constexpr int kMin = TimelineView::kSliderMin;
constexpr int kMax = TimelineView::kSliderMax;

// A 900 x 400 canvas over an extent, zoomed to unitsPerPixel, with its scroll
// bars computed once so that the scroll factor holds.
TimelineView MakeView(int cursorMode, double unitsPerPixel, const QRectF& extent, TimelineScrollBar* h = nullptr,
                      TimelineScrollBar* v = nullptr)
{
  TimelineView view;
  view.canvas = QRect(0, 0, 900, 400);
  view.extent = extent;
  view.cursorMode = cursorMode;
  view.levelHeight = 20;
  U32 position = 0;
  EXPECT_TRUE(TimelineView::SliderPositionFor(unitsPerPixel, 1, 0, &position));
  view.slider = int(I64(position) - I64(kMax));
  view.Update();
  TimelineScrollBar hb;
  TimelineScrollBar vb;
  view.ComputeScrollBars(&hb, &vb);
  view.Update();
  if (h)
    *h = hb;
  if (v)
    *v = vb;
  return view;
}

bool IsFinite(const QRectF& r)
{
  return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

TEST(TimelineGeometry, ZoomUnitRunsFromOneToEToThe28)
{
  struct Case {
    int slider;
    int format;
    double clock;
    double unit;
  };
  const double e28 = std::exp(28.0);
  const Case cases[] = {
    {kMin, 1, 0, 1},          {kMax, 1, 0, e28},         {0, 1, 0, std::exp(14.0)},
    {kMin, 2, 1e8, 1},        {kMin, 3, 1e8, 10},        {kMax, 3, 1e8, 10 * e28},
    {kMin, 3, 0, 1},          {kMin, 3, 4e9, 0.25},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(TimelineView::ZoomUnitAt(c.slider, c.format, c.clock) / c.unit, 1.0, 1e-8)
      << c.slider << " format " << c.format << " clock " << c.clock;
  }
}

TEST(TimelineGeometry, SliderPositionForAScaleRoundTripsAndClamps)
{
  struct Case {
    double unitsPerPixel;
    int format;
    double clock;
  };
  const Case roundTrips[] = {{0.02, 1, 0}, {0.5, 1, 0}, {3, 2, 0}, {1234.5, 1, 0}, {1e8, 1, 0},
                             {7, 3, 5e7},  {0.9, 3, 1e8}, {2e9, 3, 1e8}};
  for (const Case& c : roundTrips) {
    U32 p = 0;
    ASSERT_TRUE(TimelineView::SliderPositionFor(c.unitsPerPixel, c.format, c.clock, &p));
    const double unit = TimelineView::ZoomUnitAt(int(I64(p) - I64(kMax)), c.format, c.clock);
    // The position is truncated: at most one position's step (28 / 2^32) finer.
    EXPECT_NEAR(unit / 50 / c.unitsPerPixel, 1.0, 1e-8) << c.unitsPerPixel << " format " << c.format;
    EXPECT_LE(unit / 50, c.unitsPerPixel * (1 + 1e-12));
  }

  struct Clamp {
    double unitsPerPixel;
    U32 position;
  };
  // Finer than the slider's end gives 0, coarser its last position, and
  // what is no scale at all gives 0 too.
  const Clamp clamps[] = {{0.019, 0}, {1e-9, 0}, {-5, 0}, {1e12, 4294967294u}, {1e300, 4294967294u}};
  for (const Clamp& c : clamps) {
    U32 p = 12345;
    ASSERT_TRUE(TimelineView::SliderPositionFor(c.unitsPerPixel, 1, 0, &p));
    EXPECT_EQ(p, c.position) << c.unitsPerPixel;
  }
  U32 untouched = 777;
  EXPECT_FALSE(TimelineView::SliderPositionFor(0, 1, 0, &untouched));
  EXPECT_EQ(untouched, 777u);
}

TEST(TimelineGeometry, TransformsPutTheVisibleRightEdgeOnTheCursorColumn)
{
  struct Case {
    int cursorMode;
    int rightColumn;  // pixel of the visible right edge
  };
  // 900 pixels wide: the plot runs from 20 to 879; 30 % and 90 % of 900.
  const Case cases[] = {{-1, 880}, {30, 270}, {90, 810}, {50, 450}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cursorMode);
    TimelineView view = MakeView(c.cursorMode, 2, QRectF(0, 0, 100000, 7.5));
    view.hValue = 0;  // somewhere inside
    view.Update();
    EXPECT_NEAR(view.ToPixel(QPointF(view.visible.right(), 0)).x(), c.rightColumn, 1e-6);
    if (c.cursorMode == -1) {
      EXPECT_NEAR(view.ToPixel(QPointF(view.visible.left(), 0)).x(), 20, 1e-6);
      EXPECT_NEAR(view.CursorColumn(view.visible.left() + 100 * view.xScale), 120, 0);
    } else {
      EXPECT_EQ(view.CursorColumn(0), c.rightColumn);
      EXPECT_NEAR(view.ToData(QPointF(c.rightColumn, 0)).x(), view.visible.right(), 1e-9 * view.extent.width());
    }
    // Data y grows upwards: the visible top is pixel row 0, its bottom the
    // plot's last row + 1.
    EXPECT_NEAR(view.ToPixel(QPointF(0, view.visible.bottom())).y(), 0, 1e-9);
    EXPECT_NEAR(view.ToPixel(QPointF(0, view.visible.top())).y(), 396, 1e-9);
    EXPECT_NEAR(view.xScale * 50, view.zoomUnit, 1e-12);
    for (const QPointF& p : {QPointF(0, 0), QPointF(123.5, 77.25), QPointF(899, 399)}) {
      const QPointF back = view.ToPixel(view.ToData(p));
      EXPECT_NEAR(back.x(), p.x(), 1e-6);
      EXPECT_NEAR(back.y(), p.y(), 1e-6);
    }
    EXPECT_NEAR(view.canvasData.width(), 900 * view.xScale, 1e-6);
  }
}

TEST(TimelineGeometry, ScrollEndsShowNewestAndOldest)
{
  const QRectF extent(1000, 0, 50000, 4.5);
  for (int mode : {-1, 30}) {
    SCOPED_TRACE(mode);
    TimelineScrollBar h;
    TimelineView view = MakeView(mode, 3, extent, &h);
    ASSERT_TRUE(h.shown);
    EXPECT_EQ(h.minimum, kMin);
    EXPECT_EQ(h.maximum, kMax);
    const double unit = 1 / view.scrollFactor;  // data units per scroll unit

    // The bar's minimum (ScrollToLeft) shows the newest end, its maximum
    // (ScrollToRight) the oldest.
    view.hValue = h.minimum;
    view.Update();
    EXPECT_NEAR(view.visible.right(), extent.right(), unit);
    view.hValue = h.maximum;
    view.Update();
    if (mode == -1) {
      EXPECT_NEAR(view.visible.left(), extent.left(), 2 * unit);
    } else {
      EXPECT_NEAR(view.visible.right(), extent.left(), 2 * unit);
    }

    // A value for x puts x on the right edge, or in the middle when centred
    // in movable mode.
    for (double x : {extent.left() + 20000.0, extent.right()}) {
      view.hValue = view.ScrollValueFor(x, false);
      view.Update();
      EXPECT_NEAR(view.visible.right(), x, 2 * unit) << x;
    }
    view.hValue = view.ScrollValueFor(extent.left() + 25000, true);
    view.Update();
    const double expected = mode == -1 ? view.visible.center().x() : view.visible.right();
    EXPECT_NEAR(expected, extent.left() + 25000, 2 * unit);
    // ScrollBy moves by data units, limited to the bar.
    const int before = view.hValue;
    EXPECT_EQ(view.ScrollValueBy(0, h), before);
    EXPECT_NEAR(view.ScrollValueBy(100, h) - before, 100 * view.scrollFactor, 1);
    EXPECT_EQ(view.ScrollValueBy(1e12, h), kMax);
    EXPECT_EQ(view.ScrollValueBy(-1e12, h), kMin);
  }
  // A view narrower than the visible window has no bar; it shows the newest end.
  TimelineScrollBar h;
  TimelineView narrow = MakeView(-1, 3, QRectF(0, 0, 100, 4.5), &h);
  EXPECT_FALSE(h.shown);
  EXPECT_EQ(narrow.hValue, kMin);
  EXPECT_EQ(narrow.scrollFactor, 1);
  EXPECT_NEAR(narrow.visible.right(), 100, 1e-9);
}

TEST(TimelineGeometry, ScrollBarActionsRunOppositeToQt)
{
  TimelineScrollBar bar;
  bar.minimum = -100;
  bar.maximum = 100;
  bar.pageStep = 30;
  bar.singleStep = 5;
  struct Case {
    int action;
    int value;
    int result;
  };
  const Case cases[] = {
    {1, 0, -5},    {2, 0, 5},      {3, 0, -30},   {4, 0, 30},  {5, 0, 100}, {6, 0, -100},
    {1, -98, -100}, {2, 97, 100},  {3, -80, -100}, {4, 90, 100}, {7, 12, 12}, {0, 12, 12},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TimelineView::ReversedActionValue(c.action, c.value, bar), c.result) << c.action << " at " << c.value;
  }
}

TEST(TimelineGeometry, ZeroScalesNeverDivide)
{
  // Nothing known yet: no canvas, no extent, no scroll factor, no font.
  TimelineView view;
  view.Reset();
  view.levelHeight = 0;
  view.Update();
  EXPECT_EQ(view.yScale, 1);
  EXPECT_TRUE(IsFinite(view.visible));
  EXPECT_TRUE(IsFinite(view.canvasData));
  EXPECT_TRUE(view.forward.isInvertible());
  EXPECT_EQ(view.visible.right(), 0);  // scroll factor 0: offset 0
  EXPECT_EQ(view.HitRow(0.5, 10, 3), -1);
  TimelineScrollBar h;
  TimelineScrollBar v;
  view.ComputeScrollBars(&h, &v);
  EXPECT_FALSE(h.shown);
  EXPECT_EQ(view.scrollFactor, 1);
  EXPECT_GE(h.pageStep, 1);
  EXPECT_GE(v.singleStep, 1);
  view.Update();
  EXPECT_TRUE(IsFinite(view.visible));
  EXPECT_GE(view.subDivisions, 2);
  EXPECT_GT(view.division, 0);
}

TEST(TimelineGeometry, HitRowsAreTheDrawnRows)
{
  TimelineView view = MakeView(-1, 1, QRectF(0, 0, 10000, 3 + 2.5));
  const double axis = 27.6;  // the rows start above its whole pixels
  const int rows = 3;
  struct Case {
    int row;       // drawn row, or -1 for the time axis
    double above;  // pixels above the row's bottom edge
    int hit;
  };
  const Case cases[] = {
    {0, 0.5, 0},  {0, 4.5, 0},  {0, 10, 0},  {0, 19.5, 0},  // row 0's lowest 5 pixels are its own
    {1, 0.5, 1},  {1, 2.5, 1},  {1, 4.5, 1}, {1, 19.5, 1},
    {2, 0.5, 2},  {2, 19.5, 2}, {2, 20.5, -1},  // above the top row
    {0, -0.5, -1}, {0, -15, -1},  // the time axis
  };
  for (const Case& c : cases) {
    const double bottom = view.ToPixel(QPointF(0, view.RowY(c.row, axis))).y();
    const double y = view.ToData(QPointF(100, bottom - c.above)).y();
    EXPECT_EQ(view.HitRow(y, axis, rows), c.hit) << "row " << c.row << ", " << c.above << " px above its bottom";
  }
  EXPECT_NEAR(view.RowY(1, axis) - view.RowY(0, axis), 1, 1e-12);
  EXPECT_NEAR(view.RowY(0, axis), 27 * view.yScale, 1e-12);

  struct Layout {
    int row;
    int levels;
    int layout;
    int level;
  };
  const Layout layouts[] = {{0, 3, 0, 0}, {2, 3, 0, 2}, {0, 3, 1, 2}, {2, 3, 1, 0}, {1, 3, 1, 1}, {0, 1, 1, 0}};
  for (const Layout& l : layouts) {
    EXPECT_EQ(TimelineView::RowToLevel(l.row, l.levels, l.layout), l.level) << l.row << " layout " << l.layout;
  }
}

// A trace store of ten entries with stamps at indexes 0, 4 and 9.
class TimelineTimeTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    TraceStore_Init(1000, 100000000);  // 100 MHz: 10 ns per cycle
    std::vector<TraceTimestamp> stamps = {{10000, 0, 0}, {9000, 4, 0}, {8000, 9, 0}};
    ASSERT_EQ(TraceStore_AddTimestamps(I64(stamps.size()), stamps.data()), 0);
    std::vector<U32> pcs(10, 0x100);
    ASSERT_EQ(TraceStore_AppendInstructions(pcs.data(), pcs.size()), 10u);
    TimeStamps_UpdateScale();
  }
  void TearDown() override { ClearTraceStore(); }
};

TEST_F(TimelineTimeTest, TimePositionsBecomeCyclesAndNanoseconds)
{
  const double average = 2000.0 / 9;  // cycles per instruction over the stamps
  struct Case {
    double t;
    U64 fed;
    double cycles;
  };
  const Case cases[] = {
    {9, 10, 10000},            // the newest entry
    {5, 10, 9000},             // a stamp
    {7, 10, 9500},             // between stamps
    {0, 10, 8000},             // the oldest
    {10, 10, 10000 + average},  // the halted PC: one instruction beyond, at the average
    {11.5, 10, 10000 + 2.5 * average},
    {-3, 10, 8000},            // before the oldest: not extrapolated
    {4, 5, 10000},             // half fed: the newest fed entry is store index 0
    {0, 5, 9000},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(TimelineTime::TimeToX(c.t, c.fed, 1), c.t);
    EXPECT_NEAR(TimelineTime::TimeToX(c.t, c.fed, 2), c.cycles, 1e-9) << c.t << " of " << c.fed;
    EXPECT_NEAR(TimelineTime::TimeToX(c.t, c.fed, 3), c.cycles * 10, 1e-8) << c.t << " of " << c.fed;
  }
  struct Inverse {
    double x;
    int format;
    double t;
  };
  const Inverse inverses[] = {{9500, 2, 7}, {8000, 2, 0}, {10000, 2, 9}, {95000, 3, 7}, {9250, 2, 6}, {42, 1, 42}};
  for (const Inverse& c : inverses) {
    EXPECT_NEAR(TimelineTime::XToTime(c.x, 10, c.format), c.t, 1e-9) << c.x << " format " << c.format;
  }

  // Positions outside the store give 0.
  ClearTraceStore();
  EXPECT_EQ(TimelineTime::TimeToX(3, 10, 2), 0);
}

// ---- The window over the demo's trace ----

class TimelineViewTest : public timeline::TimelineFixture {
protected:
  const TimelineView& View() { return window->GetView(); }

  // Replaces the store's stamps (absolute store indexes, cycles falling
  // towards older entries) after the window was fed.
  static void SetStamps(const std::vector<std::pair<U32, U64>>& stamps)
  {
    ChunkArray_Free(&g_TraceStore.timestamps);
    for (const auto& s : stamps) {
      const TraceTimestamp stamp = {s.second, s.first, 0};
      ASSERT_EQ(ChunkArray_Append(&g_TraceStore.timestamps, &stamp), 0);
    }
    TimeStamps_UpdateScale();
  }

  // Stamps every 97 entries with 1, 2 or 3 cycles per instruction in turn.
  void SetUnevenStamps()
  {
    const U32 n = U32(g_TraceStore.instructions.Count);
    std::vector<std::pair<U32, U64>> stamps;
    U64 cycles = 10 * U64(n) + 1000;
    for (U32 i = 0, k = 0; i < n; i += 97, ++k) {
      stamps.emplace_back(i, cycles);
      cycles -= 97 * (1 + k % 3);
    }
    SetStamps(stamps);
  }

  void Invoke(const char* slot) { ASSERT_TRUE(QMetaObject::invokeMethod(window, slot)); }

  void SetCursorMode(int mode)
  {
    QAction action;
    action.setData(mode);
    ASSERT_TRUE(QMetaObject::invokeMethod(window, "OnCursorMenuActionTriggered", Q_ARG(QAction*, &action)));
  }

  void SetZoomScale(double unitsPerPixel) { window->SetZoomScale(unitsPerPixel); }

  double PixelOf(double x) { return View().ToPixel(QPointF(x, 0)).x(); }

  // Every block of the store, level by level.
  static std::vector<TimelineBlock> AllBlocks()
  {
    std::vector<TimelineBlock> all;
    for (U32 level = 0; level < TimelineBlocks::LevelsInUse(); ++level) {
      TimelineBlock b;
      for (U32 i = 0; TimelineBlocks::Get(level, i, &b); ++i)
        all.push_back(b);
    }
    return all;
  }
};

TEST_F(TimelineViewTest, CursorStaysHalfAUnitInsideTheExtent)
{
  FeedDemo();
  const QRectF extent = View().extent;
  const U64 n = window->GetFedCount();
  ASSERT_GT(n, 100u);
  EXPECT_DOUBLE_EQ(extent.left(), 0);
  EXPECT_DOUBLE_EQ(extent.right(), double(n + 1));
  struct Case {
    double x;
    double cursor;
    I64 instIdx;
  };
  const Case cases[] = {
    {extent.left() - 100, extent.left() + 0.5, I64(n)},  // the oldest entry
    {extent.left(), extent.left() + 0.5, I64(n)},
    {extent.right() + 100, extent.right() - 0.5, 0},  // the halted PC
    {extent.right() - 0.2, extent.right() - 0.5, 0},
    {extent.right() - 10.5, extent.right() - 10.5, 10},
  };
  for (const Case& c : cases) {
    window->SetCursor(c.x, false);
    EXPECT_DOUBLE_EQ(window->GetCursorX(), c.cursor) << c.x;
    EXPECT_EQ(window->GetCursorInstIdx(), c.instIdx) << c.x;
  }
}

TEST_F(TimelineViewTest, ZoomKeepsTheAnchorOnItsPixel)
{
  FeedDemo();
  SetZoomScale(0.5);
  window->ScrollTo(View().extent.center().x(), 0);
  QWidget* canvas = window->GetCanvas();

  // Without the pointer: the sample cursor is the anchor.
  const double cursor = View().visible.left() + View().visible.width() * 0.3;
  window->SetCursor(cursor, false);
  double pixel = PixelOf(window->GetCursorX());
  for (U32 position : {400000000u, 100000000u, 600000000u}) {
    window->SetZoom(position);
    EXPECT_EQ(window->GetZoomSlider()->value(), int(I64(position) - I64(kMax)));
    EXPECT_NEAR(PixelOf(window->GetCursorX()), pixel, 1.0) << position;
  }

  // The pointer over the focused canvas is the anchor, for SetZoom and for
  // the wheel.
  canvas->setFocus();  // the window, not its canvas, may hold the focus
  ASSERT_TRUE(canvas->hasFocus()) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "none")
                                  .toStdString();
  const QPoint at(300, 60);
  QMouseEvent move(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(canvas, &move);
  const double under = View().ToData(QPointF(at)).x();
  window->SetZoom(300000000u);
  EXPECT_NEAR(PixelOf(under), at.x(), 1.0);
  const double zoomBefore = View().zoomUnit;
  QWheelEvent wheel(QPointF(at), QPointF(canvas->mapToGlobal(at)), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(canvas, &wheel);
  EXPECT_NE(View().zoomUnit, zoomBefore);
  EXPECT_NEAR(PixelOf(under), at.x(), 1.0);
}

TEST_F(TimelineViewTest, FitWidthShowsTheWholeExtent)
{
  FeedDemo();
  for (int mode : {-1, 30}) {
    SCOPED_TRACE(mode);
    SetCursorMode(mode);
    window->SetZoom(0);  // the finest zoom
    Invoke("OnActionFitWidthTriggered");
    const QRectF extent = View().extent;
    const QRectF visible = View().visible;
    const double px = View().xScale;
    if (mode == -1) {
      EXPECT_LE(visible.left(), extent.left() + px);
      EXPECT_GE(visible.right(), extent.right() - px);
      EXPECT_GE(visible.width(), extent.width() - 2 * px);
      EXPECT_LE(visible.width(), extent.width() + 2 * px);
    } else {
      EXPECT_NEAR(visible.right(), extent.right(), px);
    }
  }

  // Cycles spanning 4e16: one pixel would need more than the slider's end.
  SetCursorMode(-1);
  SetStamps({{0, 40000000000000000ull}, {U32(g_TraceStore.instructions.Count - 1), 1}});
  window->SetTimeFormat(2);
  window->SetZoom(0);
  Invoke("OnActionFitWidthTriggered");
  EXPECT_EQ(window->GetZoomSlider()->value(), window->GetZoomSlider()->maximum());
  EXPECT_NEAR(View().zoomUnit, std::exp(28.0), std::exp(28.0) * 1e-8);
}

TEST_F(TimelineViewTest, ScrollEndsAndReversedBarActions)
{
  host->resize(900, 170);  // fewer rows than levels: the vertical bar shows
  QTest::qWait(20);
  FeedDemo();
  SetZoomScale(0.5);
  QScrollBar* h = window->GetHorizScrollBar();
  QScrollBar* v = window->GetVertScrollBar();
  ASSERT_TRUE(h->isVisibleTo(window));

  window->ScrollToLeft();
  EXPECT_EQ(h->value(), h->minimum());
  EXPECT_NEAR(View().visible.right(), View().extent.right(), 1e-6 * View().extent.width());
  window->ScrollToRight();
  EXPECT_EQ(h->value(), h->maximum());
  EXPECT_NEAR(View().visible.left(), View().extent.left(), 1e-6 * View().extent.width());

  struct Case {
    QAbstractSlider::SliderAction action;
    int sign;  // of value change against the step
  };
  const Case cases[] = {{QAbstractSlider::SliderSingleStepAdd, -1},
                        {QAbstractSlider::SliderSingleStepSub, 1},
                        {QAbstractSlider::SliderPageStepAdd, -1},
                        {QAbstractSlider::SliderPageStepSub, 1}};
  std::vector<QScrollBar*> bars = {h};
  if (v->isVisibleTo(window)) {
    bars.push_back(v);
  } else {
    ADD_FAILURE() << "no vertical bar with " << TimelineBlocks::LevelsInUse() << " levels";
  }
  for (QScrollBar* bar : bars) {
    SCOPED_TRACE(bar == h ? "horizontal" : "vertical");
    for (const Case& c : cases) {
      bar->setValue(bar->minimum() / 2 + bar->maximum() / 2);
      const int before = bar->value();
      const bool page =
        c.action == QAbstractSlider::SliderPageStepAdd || c.action == QAbstractSlider::SliderPageStepSub;
      const I64 moved = I64(before) + c.sign * (page ? bar->pageStep() : bar->singleStep());
      bar->triggerAction(c.action);
      EXPECT_EQ(bar->value(), std::clamp<I64>(moved, bar->minimum(), bar->maximum())) << c.action;
      EXPECT_NE(bar->value(), before) << c.action;
    }
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(bar->value(), bar->maximum());
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(bar->value(), bar->minimum());
  }
}

TEST_F(TimelineViewTest, FixedCursorMovesWithTheViewAndSnapsToTheOldestEnd)
{
  FeedDemo();
  SetCursorMode(30);
  SetZoomScale(0.5);
  window->SetCursor(View().extent.center().x(), true);
  EXPECT_NEAR(PixelOf(window->GetCursorX()), View().CursorColumn(0), 1.0);
  // A positive dx moves the view towards the oldest end.
  for (double dx : {-100.0, 37.0, -3.5}) {
    const double before = window->GetCursorX();
    window->ScrollBy(dx, 0);
    EXPECT_NEAR(before - window->GetCursorX(), dx, View().xScale) << dx;
    EXPECT_NEAR(PixelOf(window->GetCursorX()), View().CursorColumn(0), 1.0) << dx;
  }
  window->ScrollToRight();
  EXPECT_DOUBLE_EQ(window->GetCursorX(), View().extent.left() + 0.5);
  window->ScrollToLeft();
  EXPECT_DOUBLE_EQ(window->GetCursorX(), View().extent.right() - 0.5);
}

// Paints of the canvas, counted by an event filter.
class PaintCounter : public QObject {
public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override
  {
    if (e->type() == QEvent::Paint)
      ++paints;
    return false;
  }
};

TEST_F(TimelineViewTest, RepaintOnlyOnAVisibleChange)
{
  FeedDemo();
  window->SetZoom(100000000u);
  window->ScrollTo(View().extent.center().x(), 0);
  window->SetCursor(View().visible.center().x(), false);
  PaintCounter counter;
  window->GetCanvas()->installEventFilter(&counter);
  struct Case {
    const char* what;
    std::function<void()> act;
    bool paints;
  };
  const Case cases[] = {
    {"whole zoom unit", [&] { window->SetZoom(0); }, true},
    {"nothing", [&] { window->Repaint(); }, false},
    {"same scroll value", [&] { window->ScrollBy(0, 0); }, false},
    {"cursor", [&] { window->SetCursor(window->GetCursorX() - 3, false); }, true},
    {"cursor again", [&] { window->SetCursor(window->GetCursorX(), false); }, false},
    {"scroll", [&] { window->ScrollBy(50, 0); }, true},
    {"nothing after the scroll", [&] { window->Repaint(); }, false},
    {"selection", [&] { window->SelectBlock(window->GetCursorBlock()); }, true},
    // A zoom unit with a fraction counts as a change each time.
    {"fractional zoom", [&] { window->SetZoom(100000000u); }, true},
    {"nothing at a fractional zoom", [&] { window->Repaint(); }, true},
  };
  for (const Case& c : cases) {
    QApplication::processEvents();
    counter.paints = 0;
    c.act();
    QApplication::processEvents();
    EXPECT_EQ(counter.paints > 0, c.paints) << c.what;
  }
  window->GetCanvas()->removeEventFilter(&counter);
}

TEST_F(TimelineViewTest, FormatsKeepCentreAndCursorOnTheirInstructions)
{
  FeedDemo();
  SetUnevenStamps();
  for (int mode : {-1, 30}) {
    SCOPED_TRACE(mode);
    window->SetTimeFormat(1);
    SetCursorMode(mode);
    SetZoomScale(0.5);
    const double middle = View().extent.center().x();
    window->ScrollTo(middle, 0);
    window->SetCursor(std::floor(middle) + 20.5, true);
    const I64 cursor = window->GetCursorInstIdx();
    const double centreT = window->XToTime(View().visible.center().x());
    for (int format : {2, 3, 1, 3, 2, 0}) {
      SCOPED_TRACE(format);
      window->SetTimeFormat(format);
      EXPECT_EQ(window->GetTimeFormat(), format ? format : 1);
      EXPECT_EQ(window->GetCursorInstIdx(), cursor);
      if (mode == -1) {
        EXPECT_NEAR(PixelOf(window->TimeToX(centreT)), PixelOf(View().visible.center().x()), 1.5);
      } else {
        EXPECT_NEAR(PixelOf(window->GetCursorX()), View().CursorColumn(0), 1.0);
      }
    }
  }
}

TEST_F(TimelineViewTest, ExecutionsAndBlocksOnALevel)
{
  FeedDemo();
  // The finest zoom, where every jump can centre its block (the trace opens fitted).
  window->SetZoom(0);
  const U32 leaf = FunctionIndex("ct_leaf");
  ASSERT_NE(leaf, kTimelineNoFunction);
  const std::vector<TimelineBlock> all = AllBlocks();
  std::vector<TimelineBlock> leaves;
  for (const TimelineBlock& b : all) {
    if (b.function == leaf)
      leaves.push_back(b);
  }
  std::sort(leaves.begin(), leaves.end(), [](const auto& a, const auto& b) { return a.begin < b.begin; });
  ASSERT_GE(leaves.size(), 2u);
  ASSERT_NE(leaves.front().level, leaves.back().level);  // under ct_c and under ct_d

  // The reference: the smallest begin after the block's end, the greatest
  // before its begin.
  auto nextExecution = [&](const TimelineBlock& s, TimelineBlock* out) {
    bool found = false;
    for (const TimelineBlock& b : leaves) {
      if (b.begin > s.end && (!found || b.begin < out->begin)) {
        *out = b;
        found = true;
      }
    }
    return found;
  };
  auto prevExecution = [&](const TimelineBlock& s, TimelineBlock* out) {
    bool found = false;
    for (const TimelineBlock& b : leaves) {
      if (b.begin < s.begin && (!found || b.begin > out->begin)) {
        *out = b;
        found = true;
      }
    }
    return found;
  };

  // Forward through every execution, then nothing beyond the last.
  window->SelectBlock(leaves.front());
  size_t visited = 1;
  for (TimelineBlock expected; nextExecution(window->GetSelectedBlock(), &expected); ++visited) {
    Invoke("OnActionGotoNextExecTriggered");
    ASSERT_EQ(window->GetSelectedBlock(), expected);
    EXPECT_NEAR(View().visible.center().x(), double(expected.begin) + 0.5, 2 * View().xScale);
  }
  EXPECT_EQ(visited, leaves.size());
  const TimelineBlock last = window->GetSelectedBlock();
  EXPECT_EQ(last, leaves.back());
  const int hValue = window->GetHorizScrollBar()->value();
  Invoke("OnActionGotoNextExecTriggered");
  EXPECT_EQ(window->GetSelectedBlock(), last);
  EXPECT_EQ(window->GetHorizScrollBar()->value(), hValue);
  for (TimelineBlock expected; prevExecution(window->GetSelectedBlock(), &expected);) {
    Invoke("OnActionGotoPrevExecTriggered");
    ASSERT_EQ(window->GetSelectedBlock(), expected);
    EXPECT_NEAR(View().visible.center().x(), double(expected.end) - 0.5, 2 * View().xScale);
  }
  EXPECT_EQ(window->GetSelectedBlock(), leaves.front());
  Invoke("OnActionGotoPrevExecTriggered");
  EXPECT_EQ(window->GetSelectedBlock(), leaves.front());

  // Along the level with the most blocks, from its oldest: the store's
  // listing decides.
  U32 busiest = 0;
  for (U32 level = 1; level < TimelineBlocks::LevelsInUse(); ++level) {
    if (TimelineBlocks::Count(level) > TimelineBlocks::Count(busiest))
      busiest = level;
  }
  ASSERT_GE(TimelineBlocks::Count(busiest), 3u);
  TimelineBlock start;
  ASSERT_TRUE(TimelineBlocks::Get(busiest, TimelineBlocks::Count(busiest) - 1, &start));
  auto nextOnLevel = [&](const TimelineBlock& s, TimelineBlock* out) {
    bool found = false;
    for (const TimelineBlock& b : all) {
      if (b.level == s.level && b.end >= s.end + 1 && (!found || b.begin < out->begin)) {
        *out = b;
        found = true;
      }
    }
    return found;
  };
  auto prevOnLevel = [&](const TimelineBlock& s, TimelineBlock* out) {
    bool found = false;
    for (const TimelineBlock& b : all) {
      if (b.level == s.level && s.begin >= 1 && b.begin <= s.begin - 1 && (!found || b.begin > out->begin)) {
        *out = b;
        found = true;
      }
    }
    return found;
  };
  window->SelectBlock(start);
  int steps = 0;
  for (TimelineBlock expected; nextOnLevel(window->GetSelectedBlock(), &expected) && steps < 4; ++steps) {
    Invoke("OnActionGotoNextFuncTriggered");
    ASSERT_EQ(window->GetSelectedBlock(), expected);
    EXPECT_NEAR(View().visible.center().x(), double(expected.begin) + 0.5, 2 * View().xScale);
  }
  EXPECT_EQ(steps, std::min<int>(4, int(TimelineBlocks::Count(busiest)) - 1));
  for (TimelineBlock expected; prevOnLevel(window->GetSelectedBlock(), &expected) && steps < 10; ++steps) {
    Invoke("OnActionGotoPrevFuncTriggered");
    ASSERT_EQ(window->GetSelectedBlock(), expected);
    EXPECT_NEAR(View().visible.center().x(), double(expected.end) - 0.5, 2 * View().xScale);
  }
}

// Without a selected block the six block actions neither select nor move.
TEST_F(TimelineViewTest, BlockActionsNeedASelectedBlock)
{
  FeedDemo();
  window->ClearSelection();
  const int value = window->GetHorizScrollBar()->value();
  for (const char* slot : {"OnActionGotoFuncStartTriggered", "OnActionGotoFuncEndTriggered",
                           "OnActionGotoNextFuncTriggered", "OnActionGotoPrevFuncTriggered",
                           "OnActionGotoNextExecTriggered", "OnActionGotoPrevExecTriggered"}) {
    QMetaObject::invokeMethod(window, slot);
    EXPECT_FALSE(window->GetSelectedBlock().HasFunction()) << slot;
    EXPECT_EQ(window->GetHorizScrollBar()->value(), value) << slot;
  }
}

TEST_F(TimelineViewTest, PixelsFindTheBlocksDrawnThere)
{
  FeedDemo();
  const U32 leaf = FunctionIndex("ct_leaf");
  TimelineBlock target;
  for (const TimelineBlock& b : AllBlocks()) {
    if (b.function == leaf && b.level > target.level)
      target = b;
  }
  ASSERT_EQ(target.function, leaf);
  SetZoomScale(0.05);
  const double x = (double(target.begin) + double(target.end)) / 2;
  window->ScrollTo(x, 0);
  const int levels = int(TimelineBlocks::LevelsInUse());
  for (int layout : {0, 1}) {
    SCOPED_TRACE(layout);
    prefs.Set(PREF_CALLSTACK_LAYOUT, layout);
    const int row = TimelineView::RowToLevel(int(target.level), levels, layout);
    const double bottom = View().ToPixel(QPointF(x, View().RowY(row, window->AxisHeight()))).y();
    const int column = int(PixelOf(x));
    TimelineBlock found;
    // The block's lowest pixels and its top pixels find it.
    for (double above : {1.5, 4.5, View().levelHeight - 1.5}) {
      found = TimelineBlock();
      EXPECT_TRUE(window->BlockAtPixel(QPoint(column, int(bottom - above)), &found)) << above;
      EXPECT_EQ(found, target) << above;
    }
    // The time axis below row 0 finds nothing.
    const double axisPixel = View().ToPixel(QPointF(x, View().RowY(0, window->AxisHeight()))).y() + 1;
    EXPECT_FALSE(window->BlockAtPixel(QPoint(column, int(axisPixel)), &found));
  }
}

}  // namespace tarsus::test::timeline_geometry
