// A frame the user drags about inside its parent (the power graph's floating
// panel). Near an edge it snaps to it, keeping 3 pixels from the left and top
// and 2 from the right and bottom, and it stays on that edge when the parent
// is resized.
#pragma once

#include <QFrame>
#include <QPoint>

class CDockableFrame : public QFrame {
  Q_OBJECT

public:
  // The edge the frame last snapped to.
  enum SNAPPED_EDGES { EDGE_LEFT = 1, EDGE_RIGHT = 2, EDGE_NONE = 16, EDGE_TOP = 32, EDGE_BOTTOM = 64 };

  explicit CDockableFrame(QWidget* parent);

  // Moves the frame's top left corner to p in the parent, snapped to the
  // edges within 13 pixels.
  void MoveWithinParent(QPoint p);
  // 0 before the first move, else one of SNAPPED_EDGES.
  int GetSnappedEdge() const { return m_snappedEdge; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void FollowSnappedEdge();

  QPoint m_pressPos;  // in the parent's coordinates
  QPoint m_posAtPress;
  int m_snappedEdge = 0;
};
