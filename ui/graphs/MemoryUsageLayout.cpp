// Columns, draw items, hit testing and selection of the memory usage window.
#include "ui/graphs/MemoryUsageWindow.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/NumberText.h"

#include <QFontMetricsF>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

using namespace MemUsage;

namespace {

// The list's record, null outside it; the walks read records in place.
const MEMMAP_REGION* RegionPtr(int type, int index)
{
  const MEMMAP_LIST* list = MemMap_GetList(type);
  // Failed searches come in as -1 and leave as null, so callers can pass a search result straight
  // in and test just the pointer.
  if (!list || index < 0 || index >= list->count)
    return nullptr;
  return list->items[index];
}

// A label can hold a second line with the alias name. Each line is measured by itself and the
// widest counts; an empty label gives 0.
double LabelTextWidth(const QFontMetricsF& metrics, const QString& label)
{
  double width = 0;
  for (const QString& line : label.split(QLatin1Char('\n')))
    width = std::max(width, metrics.horizontalAdvance(line));
  return width;
}

}  // namespace

// Negative indices are turned away before the call, so a search result of -1 can be passed in
// directly.
bool CMemoryUsageWindow::GetRegion(int type, int index, MEMMAP_REGION* region) const
{
  return index >= 0 && MemMap_GetRegion(type, index, region) == 0;
}

QString CMemoryUsageWindow::GetRegionLabel(const MEMMAP_REGION& region) const
{
  QString name;
  if (MemMap_GetRegionName(&region, &name) < 0 || name.isEmpty())
    return QString();
  // The alias differs from the region in its Id alone, so a copy of the record with the Id swapped
  // is enough to look up its name. Segments keep a single line.
  if (region.AliasId != 0 && region.Type != REGION_TYPE_SEGMENT) {
    MEMMAP_REGION alias = region;
    alias.Id = region.AliasId;
    QString aliasName;
    if (MemMap_GetRegionName(&alias, &aliasName) == 0 && !aliasName.isEmpty())
      name += QLatin1Char('\n') + aliasName;
  }
  return name;
}

// ---- Columns ----

void CMemoryUsageWindow::ComputeColumns()
{
  m_columns.clear();
  const QFontMetricsF metrics(m_font);
  const double groupWidth = metrics.horizontalAdvance(QStringLiteral("999 Regions"));
  // This order is the order of the columns from left to right. A type without regions gets no
  // column, so a column index is not a type; ColumnOfType translates.
  for (int type : {REGION_TYPE_SEGMENT, REGION_TYPE_SECTION, REGION_TYPE_SYMBOL}) {
    const int count = MemMap_GetRegionCount(type);
    if (count <= 0)
      continue;
    Column column;
    column.type = type;
    column.deepest = static_cast<int>(MemMap_GetDeepestLevel(type));
    // The first column carries the address labels: room for eight digits.
    const double least = m_columns.isEmpty() ? metrics.horizontalAdvance(QStringLiteral("ABCD ABCD")) + 1 : 0;
    // A sample of at most about 1,000 labels keeps a large symbol list cheap.
    const int step = std::max(1, count / 1000);
    // With 25,000 symbols the step is 25 and 1,000 labels are measured. A longer label between two
    // samples does not widen the column.
    for (int i = 0; i < count; i += step) {
      const MEMMAP_REGION* r = RegionPtr(type, i);
      const double w = std::max(std::max(LabelTextWidth(metrics, GetRegionLabel(*r)), least), groupWidth);
      // A nested box gets only a share of the column. In a column whose deepest level is 2, a box
      // without sublevels is a third of the width, so a 60 pixel label at level 2 asks for 180.
      column.labelWidth = std::max(column.labelWidth, w * (r->Level + 1));
    }
    m_columns.push_back(column);
  }
  ComputeColumnWidths();
}

// Works from the stored label widths and the viewport width, without measuring text. With a digit
// width of 8, a deepest level of 1 and a label width of 100, the first column starts at 4, is (2 +
// 2) * 8 + 100 = 132 wide, and the next one starts at 144.
void CMemoryUsageWindow::ComputeColumnWidths()
{
  double x = std::trunc(m_digitWidth / 2);
  for (Column& column : m_columns) {
    column.x = x;
    column.width = std::trunc((column.deepest * 2 + 2) * m_digitWidth + column.labelWidth);
    x = column.x + column.width + m_digitWidth;
  }
  // The last column is stretched to half a digit before the viewport's right edge but never
  // shrunk; if it already reaches further, it keeps its width.
  if (!m_columns.isEmpty()) {
    Column& last = m_columns.last();
    const double end = GetViewport().width() - m_digitWidth / 2;
    if (last.x + last.width < end)
      last.width = end - last.x;
  }
}

// Both edges belong to the column; a point in the gap between two columns gives -1.
int CMemoryUsageWindow::ColumnAt(double sceneX) const
{
  for (int i = 0; i < m_columns.size(); ++i) {
    if (sceneX >= m_columns[i].x && sceneX <= m_columns[i].x + m_columns[i].width)
      return i;
  }
  return -1;
}

int CMemoryUsageWindow::ColumnOfType(int type) const
{
  for (int i = 0; i < m_columns.size(); ++i) {
    if (m_columns[i].type == type)
      return i;
  }
  return -1;
}

// Scene heights are in bytes, and the scale to pixels is applied later. Without a column for the
// type the rectangle is null.
QRectF CMemoryUsageWindow::RegionBox(const MEMMAP_REGION& region) const
{
  const int c = ColumnOfType(region.Type);
  if (c < 0)
    return QRectF();
  const Column& column = m_columns[c];
  // All boxes of a column share the left edge, and those with fewer sublevels are narrower. In a
  // column 132 wide with a deepest level of 1, a child without sublevels is 66 wide, which leaves
  // the right half of its parent visible.
  const double width =
    region.Level == 0 ? column.width : column.width * (region.SubLevels + 1) / (column.deepest + 1);
  return QRectF(column.x, DisplayPos(region.FileOffset), width, static_cast<double>(region.Size));
}

// m_sy is bytes per pixel: 4,096 bytes at 256 per pixel are 16 pixels high. An alias counts as a
// second text line.
int CMemoryUsageWindow::ClassOf(const MEMMAP_REGION& region) const
{
  return ClassifyHeight(static_cast<double>(region.Size) / m_sy, region.AliasId ? 2 : 1, m_fontHeight);
}

// The search starts behind index, so -1 finds the first top-level region. Nested regions are
// stepped over, and the end of the list gives -1.
int CMemoryUsageWindow::NextTopLevel(int type, int index) const
{
  for (const MEMMAP_REGION* r = RegionPtr(type, ++index); r; r = RegionPtr(type, ++index)) {
    if (r->Level == 0)
      return index;
  }
  return -1;
}

int CMemoryUsageWindow::PrevTopLevel(int type, int index) const
{
  for (const MEMMAP_REGION* r = RegionPtr(type, --index); r; r = RegionPtr(type, --index)) {
    if (r->Level == 0)
      return index;
  }
  return -1;
}

// Maps a nested region to the level 0 region it belongs to. A negative index gives -1, so a failed
// search passes through.
int CMemoryUsageWindow::TopLevelOf(int type, int index) const
{
  const MEMMAP_REGION* r = RegionPtr(type, index);
  if (!r)
    return -1;
  if (r->Level == 0)
    return index;
  int top = -1;
  return MemMap_FindRegionsAtLevel(type, index, 0, 1, &top) > 0 ? top : -1;
}

// ---- Draw items ----

void CMemoryUsageWindow::BuildDrawItems()
{
  // All lists are emptied, also those of types that have no column now; otherwise their old
  // indices would stay behind.
  for (QVector<DrawItem>& items : m_drawItems)
    items.clear();
  for (const Column& column : m_columns)
    BuildDrawItems(column);
}

void CMemoryUsageWindow::BuildDrawItems(const Column& column)
{
  QVector<DrawItem>& items = m_drawItems[column.type];
  const QRectF viewport = GetViewport();
  if (viewport.height() <= 0)
    return;
  // The walk runs from the bottom of the canvas upwards, towards higher file offsets. It starts a
  // margin below the viewport, and the clamp to 0 covers a view that reaches below the first byte.
  const QPointF start = PixelToScene(QPointF(column.x - m_form.horizontal->value(), viewport.bottom() + kMargin));
  const int found = MemMap_FindRegion(column.type, MEMMAP_ORDER_FILE_OFFSET, FileOffsetAt(std::max(0.0, start.y())));
  int index = TopLevelOf(column.type, found);
  const MEMMAP_REGION* r = RegionPtr(column.type, index);
  if (!r)
    return;
  // The item stays open while the walk looks at the next region, and is stored only once that
  // region cannot join it.
  DrawItem item{index, index, ClassOf(*r)};
  for (;;) {
    // Wholly 14 pixels or more above the canvas: the walk is done.
    if (SceneToPixel(QPointF(0, DisplayPos(r->FileOffset))).y() <= -kMargin)
      break;
    int next = NextTopLevel(column.type, index);
    // At 1,000 bytes per pixel, a region at position 10,000 with 200 bytes puts the probe at
    // 10,700, so a long run of tiny regions is crossed by one search instead of region by region.
    if (item.sizeClass == SIZE_TINY && next >= 0) {
      // Skips the regions that start within half a pixel above this one: all are tiny.
      const double probe = DisplayPos(r->FileOffset) + static_cast<double>(r->Size) + m_sy / 2;
      int ahead = TopLevelOf(column.type, MemMap_FindRegion(column.type, MEMMAP_ORDER_FILE_OFFSET, FileOffsetAt(probe)));
      const MEMMAP_REGION* a = RegionPtr(column.type, ahead);
      // A taller region, or one behind a gap, must open its own item. Stepping back one lets the
      // jump end before it, and a later round then handles it.
      if (a && (ClassOf(*a) != SIZE_TINY || a->GapBefore)) {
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
    // Four neighbours classed tiny, tiny, tall, tiny without gaps become three items: the first
    // two as a group, then the tall one, then the last alone.
    if (item.sizeClass == SIZE_TINY && size == SIZE_TINY && !n->GapBefore) {
      item.last = next;
    } else {
      items.push_back(item);
      item = DrawItem{next, next, size};
    }
    index = next;
    r = n;
  }
  // Both ways out of the loop leave one item open, so it is stored here.
  items.push_back(item);
}

const CMemoryUsageWindow::DrawItem* CMemoryUsageWindow::DrawItemAt(int type, U64 fileOffset) const
{
  // The type indexes m_drawItems, which has a list for each of the types 0 to 2. The returned
  // pointer is good only until the items are next built.
  if (type < 0 || type > 2)
    return nullptr;
  for (const DrawItem& item : m_drawItems[type]) {
    const MEMMAP_REGION* first = RegionPtr(type, item.first);
    const MEMMAP_REGION* last = RegionPtr(type, item.last);
    if (first && last && fileOffset >= first->FileOffset && fileOffset < last->FileOffset + last->Size)
      return &item;
  }
  return nullptr;
}

// ---- Hit test ----

CMemoryUsageWindow::Hit CMemoryUsageWindow::RegionAt(const QPointF& scene, bool topEdgeProbe) const
{
  Hit hit;
  const int c = ColumnAt(scene.x());
  // Beside the columns no box can hold the point, so the search over all types fills just the type
  // and lastTried and leaves the index unset.
  const int type = c >= 0 ? m_columns[c].type : REGION_TYPE_ALL;
  U64 fileOffset = FileOffsetAt(std::max(0.0, scene.y()));
  // A top edge at offset 0x200 becomes 0x1FF, the last byte of the region below the edge. The box
  // test further down still uses the unshifted point, so lastTried is what reports that region.
  if (topEdgeProbe && fileOffset > 0)
    --fileOffset;
  const int found = MemMap_FindRegion(type, MEMMAP_ORDER_FILE_OFFSET, fileOffset);
  if (found < 0)
    return hit;
  // The point's region starts at or below it; a few before may hold it as their child.
  for (int k = 0; k < 10 && found - k >= 0; ++k) {
    MEMMAP_REGION r;
    if (MemMap_GetRegion(type, found - k, &r) < 0)
      break;
    hit.type = r.Type;
    hit.lastTried = static_cast<int>(r.Index);
    // The horizontal test matters for nesting: a point to the right of a narrow child fails its
    // box, and the walk goes back to the wider parent, which comes earlier in the list.
    const QRectF box = RegionBox(r);
    if (scene.x() >= box.left() && scene.x() < box.right() && scene.y() >= box.top() && scene.y() < box.bottom()) {
      hit.index = static_cast<int>(r.Index);
      return hit;
    }
    if (r.Level == 0)
      break;
  }
  return hit;
}

// ---- Selection ----

MEMMAP_REGION CMemoryUsageWindow::GetSelectedRegion() const
{
  MEMMAP_REGION r;
  // For a selected group this is its first region only.
  if (HasSelection())
    GetRegion(m_selType, m_selFirst, &r);
  return r;
}

// The frame spans the whole column, even for a narrow nested region. A null rectangle tells
// callers that there is nothing to frame.
QRectF CMemoryUsageWindow::GetSelectionSceneRect() const
{
  const MEMMAP_REGION* first = RegionPtr(m_selType, m_selFirst);
  const MEMMAP_REGION* last = RegionPtr(m_selType, m_selLast);
  const int c = ColumnOfType(m_selType);
  if (!first || !last || c < 0)
    return QRectF();
  const double low = DisplayPos(first->FileOffset);
  const double high = DisplayPos(last->FileOffset) + static_cast<double>(last->Size);
  return QRectF(m_columns[c].x, low, m_columns[c].width, high - low);
}

void CMemoryUsageWindow::UnselectAll()
{
  m_selType = m_selFirst = m_selLast = -1;
  m_anchorScene = m_anchorPixel = QPointF();
  m_hasAnchor = false;
}

// Only stores the range. Anchors, signal and repaint are up to the caller, as in SelectItem.
void CMemoryUsageWindow::SetSelection(int type, int first, int last)
{
  m_selType = type;
  m_selFirst = first;
  m_selLast = last;
}

void CMemoryUsageWindow::UpdateAnchors()
{
  const QRectF scene = GetSelectionSceneRect();
  if (scene.isNull())
    return;
  const QRectF viewport = GetViewport().adjusted(0, -10, 0, 10);
  const QRectF pixels = PixelRect(scene).intersected(viewport);
  if (pixels.width() <= 0 || pixels.height() <= 0)
    return;
  // The anchor is kept while both its pixel and its scene position still lie in the selection.
  // After a scroll or zoom that breaks either, it moves to the middle of the visible part. A
  // selection out of view leaves it alone.
  const bool inside = m_hasAnchor && m_anchorPixel.y() >= pixels.top() && m_anchorPixel.y() <= pixels.bottom() &&
                      m_anchorScene.y() >= scene.top() && m_anchorScene.y() <= scene.bottom();
  if (inside)
    return;
  m_anchorPixel = pixels.center();
  m_anchorScene = PixelToScene(m_anchorPixel);
  m_hasAnchor = true;
}

// A region drawn as part of a group selects the whole group, since it has no box of its own on the
// canvas. The type must be one of the three with draw items, because it is used as an index.
void CMemoryUsageWindow::SelectItem(const MEMMAP_REGION& region)
{
  const DrawItem* group = nullptr;
  for (const DrawItem& item : m_drawItems[region.Type]) {
    const MEMMAP_REGION* first = RegionPtr(region.Type, item.first);
    const MEMMAP_REGION* last = RegionPtr(region.Type, item.last);
    if (first && last && first->FileOffset < region.FileOffset + region.Size &&
        region.FileOffset < last->FileOffset + last->Size) {
      group = &item;
      break;
    }
  }
  if (group && group->first != group->last)
    SetSelection(region.Type, group->first, group->last);
  else
    SetSelection(region.Type, static_cast<int>(region.Index), static_cast<int>(region.Index));
  // Reads the selection, so it has to follow SetSelection.
  UpdateAnchors();
  const MEMMAP_REGION* first = RegionPtr(m_selType, m_selFirst);
  emit InstSelected(static_cast<I64>(first->Addr));
  SetCommandArgs(kViewData, FormatHex(first->Addr, 0, true, false), FormatHex(region.Size, 0, true, false));
  Repaint();
}

void CMemoryUsageWindow::SelectAt(const QPointF& scene)
{
  const Hit hit = RegionAt(scene);
  MEMMAP_REGION r;
  if (hit.index >= 0 && GetRegion(hit.type, hit.index, &r)) {
    SelectItem(r);
    return;
  }
  const int c = ColumnAt(scene.x());
  if (c < 0)
    return;
  // Reached when no box holds the point, for instance because RegionAt gave up after ten tries.
  // The draw item at that height then stands in with its first region.
  const DrawItem* item = DrawItemAt(m_columns[c].type, FileOffsetAt(std::max(0.0, scene.y())));
  if (item && GetRegion(m_columns[c].type, item->first, &r))
    SelectItem(r);
}

void CMemoryUsageWindow::SelectRegion(REGION_TYPES type, U64 addr)
{
  MEMMAP_REGION region;
  // The order matters: the address may be compared only after GetRegion has filled the record. A
  // region that starts above addr leaves the selection as it was.
  if (!GetRegion(type, MemMap_FindRegion(type, MEMMAP_ORDER_START, addr), &region) || addr < region.Addr)
    return;
  SelectItem(region);
}
