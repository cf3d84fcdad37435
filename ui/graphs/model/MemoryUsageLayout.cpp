// The memory usage layout's inputs, coordinates, columns and draw items.
#include "ui/graphs/model/MemoryUsageLayout.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace MemUsage {

// ---- Inputs ----

bool CLayout::UpdateBounds()
{
  MEMMAP_BOUNDS bounds;
  MemMap_GetBounds(&bounds);
  // The flag makes the first call, and the first one after Clear, compute everything even if the
  // bounds happen to be equal.
  if (m_boundsValid && bounds.LayoutEnd == m_bounds.LayoutEnd && bounds.Count == m_bounds.Count &&
      bounds.LowestAddr == m_bounds.LowestAddr && bounds.HighestAddr == m_bounds.HighestAddr &&
      bounds.HighestEnd == m_bounds.HighestEnd)
    return false;
  m_bounds = bounds;
  m_boundsValid = true;
  // The selection names regions by index: a changed map leaves none.
  Unselect();
  ComputeColumns();
  m_gaps.Build();
  return true;
}

void CLayout::Clear()
{
  // Nothing drawn or hit-tested may refer to freed regions.
  m_boundsValid = false;
  MemMap_GetBounds(&m_bounds);
  m_columns.clear();
  m_gaps.Clear();
  for (QVector<DrawItem>& items : m_drawItems)
    items.clear();
  Unselect();
}

// ---- Coordinates ----

QRectF CLayout::Viewport() const
{
  // A canvas lower than the two margins gets height 0 instead of a negative one; FitAllScale and
  // BuildDrawItems check for that.
  return QRectF(0, kMargin, m_view.width, std::max(0, m_view.height - 2 * kMargin));
}

QRectF CLayout::VisibleRect() const
{
  const QRectF viewport = Viewport();
  // Horizontally a scene unit is a pixel, vertically it is a byte, so only the height is
  // multiplied by the scale.
  return QRectF(m_view.hValue, m_view.vValue, viewport.width(), viewport.height() * m_sy);
}

QPointF CLayout::SceneToPixel(const QPointF& scene) const
{
  const QRectF visible = VisibleRect();
  // With a viewport 100 pixels high, 2 bytes per pixel and vValue 0, 200 units are visible: scene
  // y 0 lands on pixel 114, the lower edge, and 200 on pixel 14. PixelToScene must stay the exact
  // inverse.
  return QPointF(scene.x() - visible.x(), kMargin + (visible.y() + visible.height() - scene.y()) / m_sy);
}

QPointF CLayout::PixelToScene(const QPointF& pixel) const
{
  const QRectF visible = VisibleRect();
  return QPointF(pixel.x() + visible.x(), visible.y() + visible.height() - (pixel.y() - kMargin) * m_sy);
}

QRectF CLayout::PixelRect(const QRectF& scene) const
{
  // Scene rectangles grow upwards from top(); on screen that is the bottom.
  const QPointF low = SceneToPixel(scene.topLeft());
  const QPointF high = SceneToPixel(scene.bottomRight());
  return QRectF(QPointF(low.x(), high.y()), QPointF(high.x(), low.y()));
}

double CLayout::DisplayPos(U64 fileOffset) const
{
  // The gap height depends on the scale, so a display position is valid only for the scale it was
  // computed with.
  return m_gaps.DisplayPos(static_cast<double>(fileOffset), GapHeight(m_sy));
}

U64 CLayout::FileOffsetAt(double displayPos) const
{
  return m_gaps.FileOffsetAt(displayPos, GapHeight(m_sy));
}

double CLayout::FitAllScale() const
{
  const double height = Viewport().height();
  if (height <= 0)
    return 1;
  // The gaps are 25 pixels at any scale: solve sy = (end + gaps * max(2, 25 * sy)) / height.
  const double end = static_cast<double>(m_bounds.LayoutEnd);
  const double gaps = static_cast<double>(m_gaps.Offsets().size());
  // First assumes gaps of 25 pixels, which leave the rest of the height to the regions: an end of
  // 1000 with 2 gaps in 100 pixels gives 1000 / 50 = 20. That holds only if 25 pixels are at least
  // 2 bytes there.
  if (height > kGapPixels * gaps) {
    const double scale = end / (height - kGapPixels * gaps);
    if (kGapPixels * scale >= 2)
      return scale;
  }
  // Otherwise each gap has its minimum of 2 bytes: an end of 2 with 2 gaps in 100 pixels gives (2
  // + 4) / 100 = 0.06, where 25 pixels are 1.5 bytes, so the assumption holds.
  const double small = (end + 2 * gaps) / height;
  // Gaps alone fill the viewport: nothing smaller shows everything.
  return kGapPixels * small < 2 ? small : ZoomToScale(kZoomLimit);
}

bool CLayout::FileOffsetOfAddr(U64 addr, U64* fileOffset) const
{
  if (m_columns.isEmpty())
    return false;
  const int type = m_columns.first().type;
  MEMMAP_REGION r;
  if (!GetRegion(type, std::max(0, MemMap_FindRegion(type, MEMMAP_ORDER_START, addr)), &r))
    return false;
  *fileOffset = r.FileOffset;
  // For a region at 0x1000 of size 0x100 with FileOffset 0x40, address 0x1010 gives 0x50 and
  // 0x1200 gives the end, 0x140. An address below the region keeps its start, 0x40.
  if (addr >= r.Addr + r.Size)
    *fileOffset = r.FileOffset + r.Size;
  else if (addr >= r.Addr)
    *fileOffset = r.FileOffset + (addr - r.Addr);
  return true;
}

QRectF CLayout::ClipVertically(const QRectF& scene, double extraPixels) const
{
  const QRectF visible = VisibleRect();
  const double low = std::max(scene.top(), visible.top() - extraPixels * m_sy);
  const double high = std::min(scene.bottom(), visible.bottom() + extraPixels * m_sy);
  // A box wholly outside the widened range would get a negative height; it becomes empty instead.
  return QRectF(scene.left(), low, scene.width(), std::max(0.0, high - low));
}

ScrollRanges CLayout::ComputeScrollRanges() const
{
  const QRectF visible = VisibleRect();
  ScrollRanges r;
  // Limited while still a double, since converting a value beyond the int range is undefined.
  const double hMax = std::min(m_sceneWidth - visible.width(), double(INT_MAX));
  r.hMax = std::max(0, static_cast<int>(hMax));
  r.hPage = std::max(1, static_cast<int>(visible.width()));
  r.hStep = std::max(1, r.hPage / 50);
  r.hShown = r.hMax > 0;
  const double vMax = std::min(m_sceneHeight - visible.height() + 1, double(INT_MAX));
  r.vMax = std::max(0, static_cast<int>(vMax));
  r.vPage = static_cast<int>(std::min(std::round(visible.height()), double(INT_MAX)));
  r.vStep = std::max(1, r.vPage / 50);
  // vMax counts bytes, so the bar shows only if there is at least one pixel to scroll: at 100
  // bytes per pixel a vMax of 50 shows none.
  r.vShown = r.vMax >= m_sy;
  return r;
}

// ---- Columns ----

void CLayout::ComputeColumns()
{
  m_columns.clear();
  const auto width = [this](const QString& text) {
    double w = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
      w = std::max(w, m_metrics.lineWidth ? m_metrics.lineWidth(line) : 0.0);
    return w;
  };
  // Any column may have to show a group's title in place of a name, so no label is taken as
  // narrower than this.
  const double groupWidth = width(QStringLiteral("999 Regions"));
  for (int type : {REGION_TYPE_SEGMENT, REGION_TYPE_SECTION, REGION_TYPE_SYMBOL}) {
    const int count = MemMap_GetRegionCount(type);
    if (count <= 0)
      continue;
    Column column;
    column.type = type;
    column.deepest = static_cast<int>(MemMap_GetDeepestLevel(type));
    // The first column carries the address labels: room for eight digits.
    const double least = m_columns.isEmpty() ? width(QStringLiteral("ABCD ABCD")) + 1 : 0;
    // A sample of at most about 1,000 labels keeps a large symbol list cheap.
    const int step = std::max(1, count / 1000);
    for (int i = 0; i < count; i += step) {
      const MEMMAP_REGION* r = RegionPtr(type, i);
      const double w = std::max(std::max(width(RegionLabel(*r)), least), groupWidth);
      // Nested boxes are narrower, so deeper labels need a wider column: 80 pixels at level 2 ask
      // for 240.
      column.labelWidth = std::max(column.labelWidth, w * (r->Level + 1));
    }
    m_columns.push_back(column);
  }
  ComputeColumnWidths();
}

void CLayout::ComputeColumnWidths()
{
  const double digit = m_metrics.digitWidth;
  double x = std::trunc(digit / 2);
  for (Column& column : m_columns) {
    column.x = x;
    // With digits 7 wide, one nested level and labels of 80, the first column starts at 3 and is 4
    // * 7 + 80 = 108 wide; the next one starts at 118.
    column.width = std::trunc((column.deepest * 2 + 2) * digit + column.labelWidth);
    x = column.x + column.width + digit;
  }
  if (!m_columns.isEmpty()) {
    Column& last = m_columns.last();
    const double end = Viewport().width() - digit / 2;
    // The last column only ever grows to fill the viewport. The loop above sets its width afresh
    // each time, so an earlier stretch does not add up.
    if (last.x + last.width < end)
      last.width = end - last.x;
  }
}

void CLayout::UpdateGeometry()
{
  const QRectF viewport = Viewport();
  if (static_cast<int>(viewport.width()) != m_lastViewportWidth) {
    m_lastViewportWidth = static_cast<int>(viewport.width());
    ComputeColumnWidths();
  }
  m_sceneWidth = m_columns.isEmpty() ? 0 : m_columns.last().x + m_columns.last().width + m_metrics.digitWidth / 2;
  // Depends on the scale through DisplayPos, so this has to run again after SetScale.
  m_sceneHeight = m_bounds.Count ? DisplayPos(m_bounds.LayoutEnd) : 0;
}

int CLayout::ColumnAt(double sceneX) const
{
  for (int i = 0; i < m_columns.size(); ++i) {
    if (sceneX >= m_columns[i].x && sceneX <= m_columns[i].x + m_columns[i].width)
      return i;
  }
  return -1;
}

int CLayout::ColumnOfType(int type) const
{
  for (int i = 0; i < m_columns.size(); ++i) {
    if (m_columns[i].type == type)
      return i;
  }
  return -1;
}

int CLayout::ClassOf(const MEMMAP_REGION& region) const
{
  // An alias adds a second label line and so raises the limits: 20 pixels with a font height of 12
  // are tall for one line, but only small for two.
  return ClassifyHeight(static_cast<double>(region.Size) / m_sy, region.AliasId ? 2 : 1, m_metrics.fontHeight);
}

// ---- Draw items ----

void CLayout::BuildDrawItems()
{
  for (QVector<DrawItem>& items : m_drawItems)
    items.clear();
  for (const Column& column : m_columns)
    BuildDrawItems(column);
}

// Walks the top-level regions upwards from the canvas's lower edge. The current item stays open
// while tiny neighbours join it and is stored when a region that cannot join turns up.
void CLayout::BuildDrawItems(const Column& column)
{
  QVector<DrawItem>& items = m_drawItems[column.type];
  const QRectF viewport = Viewport();
  if (viewport.height() <= 0)
    return;
  const QPointF start = PixelToScene(QPointF(column.x - m_view.hValue, viewport.bottom() + kMargin));
  const int found = MemMap_FindRegion(column.type, MEMMAP_ORDER_FILE_OFFSET, FileOffsetAt(std::max(0.0, start.y())));
  // The search may find a nested region, but items consist of top-level ones, so the walk starts
  // at its outermost parent.
  int index = TopLevelOf(column.type, found);
  const MEMMAP_REGION* r = RegionPtr(column.type, index);
  if (!r)
    return;
  DrawItem item{index, index, ClassOf(*r)};
  for (;;) {
    // Wholly 14 pixels or more above the canvas: the walk is done.
    if (SceneToPixel(QPointF(0, DisplayPos(r->FileOffset))).y() <= -kMargin)
      break;
    int next = NextTopLevel(column.type, index);
    if (item.sizeClass == SIZE_TINY && next >= 0) {
      // Skips the regions that start within half a pixel above this one: all are tiny.
      const double probe = DisplayPos(r->FileOffset) + static_cast<double>(r->Size) + m_sy / 2;
      // One search replaces a step through each region that shares the pixel, which matters for
      // long symbol lists.
      int ahead = TopLevelOf(column.type, MemMap_FindRegion(column.type, MEMMAP_ORDER_FILE_OFFSET, FileOffsetAt(probe)));
      const MEMMAP_REGION* a = RegionPtr(column.type, ahead);
      if (a && (ClassOf(*a) != SIZE_TINY || a->GapBefore)) {
        // The region found is too large or follows a gap, so the group can reach at most to the
        // one before it.
        ahead = PrevTopLevel(column.type, ahead);
        a = RegionPtr(column.type, ahead);
      }
      // Only a tiny one joins the group; what lies between is smaller still.
      if (a && ahead > next && ClassOf(*a) == SIZE_TINY && !a->GapBefore)
        next = ahead;
    }
    const MEMMAP_REGION* n = RegionPtr(column.type, next);
    if (!n)
      break;
    const int size = ClassOf(*n);
    // A gap ends the group even between tiny regions, as one box must not cover the space left for
    // the gap.
    if (item.sizeClass == SIZE_TINY && size == SIZE_TINY && !n->GapBefore) {
      item.last = next;
    } else {
      items.push_back(item);
      item = DrawItem{next, next, size};
    }
    index = next;
    r = n;
  }
  // The loop stores an item only when the next one begins, so the last one is still open here.
  items.push_back(item);
}

const DrawItem* CLayout::DrawItemAt(int type, U64 fileOffset) const
{
  if (type < 0 || type > 2)
    return nullptr;
  for (const DrawItem& item : m_drawItems[type]) {
    const MEMMAP_REGION* first = RegionPtr(type, item.first);
    const MEMMAP_REGION* last = RegionPtr(type, item.last);
    // The end is exclusive and the space between a group's members counts as hit: from 0x10 to a
    // last region at 0x20 of size 4, 0x23 is inside and 0x24 is not.
    if (first && last && fileOffset >= first->FileOffset && fileOffset < last->FileOffset + last->Size)
      return &item;
  }
  return nullptr;
}

}  // namespace MemUsage
