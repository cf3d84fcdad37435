// The memory usage layout's walks for the keys: the next region up or down,
// the neighbouring column, a page and either end.
#include "ui/graphs/model/MemoryUsageLayout.h"

namespace MemUsage {

int CLayout::KeyType() const
{
  if (m_columns.isEmpty())
    return -1;
  return HasSelection() ? m_selType : m_columns.first().type;
}

int CLayout::StepIndex(bool up) const
{
  if (!HasSelection())
    return -1;
  return up ? NextTopLevel(m_selType, m_selLast) : PrevTopLevel(m_selType, TopLevelOf(m_selType, m_selFirst));
}

bool CLayout::RegionBeside(bool left, MEMMAP_REGION* region)
{
  if (!HasSelection())
    return false;
  const int c = ColumnOfType(m_selType) + (left ? -1 : 1);
  if (c < 0 || c >= m_columns.size())
    return false;
  UpdateAnchor();
  const double y = m_hasAnchor ? m_anchorScene.y() : SelectionSceneRect().center().y();
  const Hit hit = RegionAt(QPointF(m_columns[c].x + 1, y));
  return GetRegion(m_columns[c].type, hit.index >= 0 ? hit.index : hit.lastTried, region);
}

int CLayout::TopLevelAtAnchor(int type) const
{
  const int c = ColumnOfType(type);
  if (!m_hasAnchor || c < 0)
    return -1;
  const Hit hit = RegionAt(QPointF(m_columns[c].x + 1, PixelToScene(m_anchorPixel).y()));
  return TopLevelOf(type, hit.index >= 0 ? hit.index : hit.lastTried);
}

int CLayout::EndIndex(int type, bool highest)
{
  return highest ? PrevTopLevel(type, MemMap_GetRegionCount(type)) : 0;
}

QPointF CLayout::ScrollDelta(const QPointF& scene) const
{
  const QRectF visible = VisibleRect();
  // Scene y grows upwards: bottom() of the rectangle is its top edge.
  double dy = 0;
  if (scene.y() > visible.bottom())
    dy = scene.y() - visible.bottom() + 2;
  else if (scene.y() < visible.top())
    dy = -(visible.top() - scene.y() - 1);
  double dx = 0;
  if (scene.x() < visible.left())
    dx = scene.x() - visible.left();
  else if (scene.x() > visible.right())
    dx = scene.x() - visible.right();
  return QPointF(dx, dy);
}

}  // namespace MemUsage
