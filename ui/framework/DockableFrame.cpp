/*
 * Lets the mouse drag a frame inside its parent and keeps it at the edge it snapped to. One event
 * filter serves both widgets: presses and moves on the frame, resizes on the parent. Drags and
 * resizes both end in MoveWithinParent, which records the edge that the next resize follows.
 */
#include "ui/framework/DockableFrame.h"

#include <QEvent>
#include <QMouseEvent>

namespace {
// A frame this close to an edge snaps to it.
constexpr int kSnapDistance = 13;
// Far beyond any parent: the clamp brings it back to the edge.
constexpr int kFarAway = 1000000;
}  // namespace

CDockableFrame::CDockableFrame(QWidget* parent) : QFrame(parent, Qt::WindowFlags())
{
  installEventFilter(this);
  if (parent)
    parent->installEventFilter(this);
}

void CDockableFrame::MoveWithinParent(QPoint p)
{
  const QRect area = parentWidget() ? parentWidget()->rect() : QRect();
  const int w = width();
  const int h = height();
  // The checks run in order and the last match is recorded, so in a corner the top or bottom edge
  // wins over left or right.
  m_snappedEdge = EDGE_NONE;
  if (p.x() <= kSnapDistance) {
    p.setX(3);
    m_snappedEdge = EDGE_LEFT;
  }
  if (p.y() <= kSnapDistance) {
    p.setY(3);
    m_snappedEdge = EDGE_TOP;
  }
  // In a parent 400 wide, a frame 100 wide dropped at x 290 ends at 390, beyond 387, and moves to
  // x 298.
  if (p.x() + w > area.width() - kSnapDistance) {
    p.setX(area.width() - w - 2);
    m_snappedEdge = EDGE_RIGHT;
  }
  if (p.y() + h > area.height() - kSnapDistance) {
    p.setY(area.height() - h - 2);
    m_snappedEdge = EDGE_BOTTOM;
  }
  move(p);
}

void CDockableFrame::FollowSnappedEdge()
{
  switch (m_snappedEdge) {
  case EDGE_LEFT: MoveWithinParent(QPoint(0, y())); break;
  case EDGE_RIGHT: MoveWithinParent(QPoint(kFarAway, y())); break;
  case EDGE_TOP: MoveWithinParent(QPoint(x(), 0)); break;
  case EDGE_BOTTOM: MoveWithinParent(QPoint(x(), kFarAway)); break;
  default: break;
  }
}

bool CDockableFrame::eventFilter(QObject* watched, QEvent* event)
{
  QWidget* parent = parentWidget();
  if (watched == this) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      m_pressPos = parent ? parent->mapFromGlobal(mouse->globalPos()) : mouse->globalPos();
      m_posAtPress = pos();
      setFocus();
      break;
    }
    case QEvent::MouseButtonRelease: clearFocus(); break;
    case QEvent::MouseMove: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (!(mouse->buttons() & Qt::LeftButton))
        break;
      // Taken in the parent's coordinates, which stay put while the frame itself moves under the
      // mouse.
      const QPoint now = parent ? parent->mapFromGlobal(mouse->globalPos()) : mouse->globalPos();
      MoveWithinParent(now - m_pressPos + m_posAtPress);
      if (parent)
        parent->update();
      break;
    }
    default: break;
    }
  } else if (watched == parent && event->type() == QEvent::Resize) {
    FollowSnappedEdge();
  }
  // Nothing is consumed: both widgets still handle their events themselves.
  return false;
}
