// The frame that snaps to its parent's edges, driven by the mouse as the user
// drags it, and the text edit that ignores Ctrl with the wheel.
#include "ui/framework/DockableFrame.h"
#include "ui/framework/TextEdit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

#include <memory>

namespace {

// Sends made-up mouse events to a CDockableFrame in a shown 400 x 300 parent and checks where it
// lands and which edge it reports. The DockableFrame fixture turns points in the parent's
// coordinates into events; two derived fixtures add tables of drop points and expected positions.
// The resize cases start with a drag, because the frame must have snapped before the parent grows.
// The remaining tests send wheel events to a CTextEdit that holds more text than it can show and
// compare two groups of its palette.
constexpr int kParentW = 400;
constexpr int kParentH = 300;
constexpr int kFrameW = 100;
constexpr int kFrameH = 50;

class DockableFrame : public testing::Test {
protected:
  void SetUp() override
  {
    parent = std::make_unique<QWidget>();
    parent->resize(kParentW, kParentH);
    frame = new CDockableFrame(parent.get());
    // Starts out of snapping range on all sides: 100 pixels from the left and top, 200 from the
    // right (400 - 100 - 100) and 150 from the bottom (300 - 100 - 50).
    frame->setGeometry(100, 100, kFrameW, kFrameH);
    parent->show();
  }

  // The frame moves under the mouse, so its local position is worked out afresh for each event
  // from the point in the parent.
  void SendMouse(QEvent::Type type, QPoint inParent, Qt::MouseButtons buttons)
  {
    const QPoint global = parent->mapToGlobal(inParent);
    QMouseEvent event(type, frame->mapFromGlobal(global), global, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(frame, &event);
  }
  // Presses 10 pixels inside the frame's corner and moves the mouse so that
  // the corner would land on `to`.
  void Drag(QPoint to)
  {
    // To drop at (13, 100) from the start at (100, 100), the press is at (110, 110) and the move
    // goes to (23, 110).
    const QPoint grip = frame->pos() + QPoint(10, 10);
    SendMouse(QEvent::MouseButtonPress, grip, Qt::LeftButton);
    SendMouse(QEvent::MouseMove, to + QPoint(10, 10), Qt::LeftButton);
    SendMouse(QEvent::MouseButtonRelease, to + QPoint(10, 10), Qt::NoButton);
  }

  std::unique_ptr<QWidget> parent;
  CDockableFrame* frame = nullptr;
};

struct DragCase {
  const char* name;
  QPoint to;
  QPoint expected;
  int edge;
};

// WithParamInterface rather than TestWithParam, which would bring in testing::Test a second time
// beside the fixture's.
class DockableFrameDrag : public DockableFrame, public testing::WithParamInterface<DragCase> {};

TEST_P(DockableFrameDrag, SnapsWithin13PixelsOfAnEdge)
{
  const DragCase& c = GetParam();
  Drag(c.to);
  EXPECT_EQ(frame->pos(), c.expected);
  EXPECT_EQ(frame->GetSnappedEdge(), c.edge);
}

// The right and bottom snaps leave 2 pixels: x 298 = 400 - 100 - 2.
INSTANTIATE_TEST_SUITE_P(
  Cases, DockableFrameDrag,
  testing::Values(DragCase{"Left13", {13, 100}, {3, 100}, CDockableFrame::EDGE_LEFT},
                  DragCase{"Left14", {14, 100}, {14, 100}, CDockableFrame::EDGE_NONE},
                  DragCase{"Top13", {150, 13}, {150, 3}, CDockableFrame::EDGE_TOP},
                  DragCase{"Top14", {150, 14}, {150, 14}, CDockableFrame::EDGE_NONE},
                  // Right and bottom need a gap below 13: 400 - 288 - 100 is 12.
                  DragCase{"Right12", {288, 100}, {298, 100}, CDockableFrame::EDGE_RIGHT},
                  DragCase{"Right13", {287, 100}, {287, 100}, CDockableFrame::EDGE_NONE},
                  DragCase{"Bottom12", {150, 238}, {150, 248}, CDockableFrame::EDGE_BOTTOM},
                  DragCase{"Bottom13", {150, 237}, {150, 237}, CDockableFrame::EDGE_NONE},
                  DragCase{"OutsideLeft", {-50, 100}, {3, 100}, CDockableFrame::EDGE_LEFT},
                  // Both clamps apply; the later test names the edge.
                  DragCase{"TopLeftCorner", {5, 5}, {3, 3}, CDockableFrame::EDGE_TOP},
                  DragCase{"BottomRightCorner", {390, 290}, {298, 248}, CDockableFrame::EDGE_BOTTOM}),
  [](const testing::TestParamInfo<DragCase>& info) { return std::string(info.param.name); });

// Were the move followed, the corner would land at (10, 10), in snapping range, so both position
// and edge would change.
TEST_F(DockableFrame, MovingWithoutTheLeftButtonDoesNothing)
{
  SendMouse(QEvent::MouseButtonPress, {110, 110}, Qt::LeftButton);
  SendMouse(QEvent::MouseMove, {20, 20}, Qt::NoButton);
  EXPECT_EQ(frame->pos(), QPoint(100, 100));
  EXPECT_EQ(frame->GetSnappedEdge(), 0) << "never moved";
}

struct ResizeCase {
  const char* name;
  QPoint to;
  QPoint expectedAfterGrowth;
};

class DockableFrameResize : public DockableFrame, public testing::WithParamInterface<ResizeCase> {};

// The parent grows by 100 x 60 to 500 x 360.
TEST_P(DockableFrameResize, FollowsTheSnappedEdge)
{
  const ResizeCase& c = GetParam();
  Drag(c.to);
  parent->resize(kParentW + 100, kParentH + 60);
  QApplication::processEvents();
  // The bottom case ends at y 308 = 360 - 50 - 2 and the right case at x 398 = 500 - 100 - 2; the
  // other coordinate stays.
  EXPECT_EQ(frame->pos(), c.expectedAfterGrowth);
}

INSTANTIATE_TEST_SUITE_P(Cases, DockableFrameResize,
                         testing::Values(ResizeCase{"Bottom", {150, 240}, {150, 308}},
                                         ResizeCase{"Right", {290, 100}, {398, 100}},
                                         ResizeCase{"Left", {10, 100}, {3, 100}},
                                         ResizeCase{"Top", {150, 10}, {150, 3}},
                                         ResizeCase{"None", {150, 100}, {150, 100}}),
                         [](const testing::TestParamInfo<ResizeCase>& info) { return std::string(info.param.name); });

// ---- CTextEdit ----

class TextEdit : public testing::Test {
protected:
  void SetUp() override
  {
    // 200 lines in a box 100 pixels high give the scroll bar a range; without one, the plain wheel
    // could not move it.
    edit.resize(200, 100);
    QStringList lines;
    for (int i = 0; i < 200; ++i)
      lines << QString("line %1").arg(i);
    edit.setPlainText(lines.join('\n'));
    edit.show();
    QApplication::processEvents();
  }
  void Wheel(Qt::KeyboardModifiers modifiers)
  {
    const QPoint at = edit.viewport()->rect().center();
    // An angle delta of -120 is one notch towards the user, which scrolls down and so raises the
    // scroll bar's value.
    QWheelEvent event(at, edit.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(edit.viewport(), &event);
  }

  CTextEdit edit;
};

TEST_F(TextEdit, CtrlWithTheWheelScrollsAndZoomsNothing)
{
  // Qt's own text edits zoom on Ctrl with the wheel when read-only and scroll when editable, so
  // each mode guards against a different reaction.
  for (bool readOnly : {false, true}) {
    edit.setReadOnly(readOnly);
    edit.verticalScrollBar()->setValue(0);
    const qreal size = edit.font().pointSizeF();
    Wheel(Qt::ControlModifier);
    EXPECT_EQ(edit.verticalScrollBar()->value(), 0) << "read-only " << readOnly;
    EXPECT_EQ(edit.font().pointSizeF(), size) << "read-only " << readOnly;
    // Shows that wheel events arrive and there is room to scroll, so the 0 after the Ctrl wheel
    // means something.
    Wheel(Qt::NoModifier);
    EXPECT_GT(edit.verticalScrollBar()->value(), 0) << "a plain wheel scrolls";
  }
}

TEST_F(TextEdit, DisabledKeepsTheBaseColour)
{
  const QPalette p = edit.palette();
  EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Base), p.color(QPalette::Active, QPalette::Base));
}

}  // namespace
