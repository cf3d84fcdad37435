// The memory usage layout's regions: boxes, the hit test, the walks between
// top-level regions and the selection.
#include "ui/graphs/model/MemoryUsageLayout.h"

#include <algorithm>

namespace MemUsage {

// Null marks both a missing list and an index outside it. The loops in NextTopLevel and
// PrevTopLevel rely on that to stop at either end.
const MEMMAP_REGION* CLayout::RegionPtr(int type, int index)
{
  const MEMMAP_LIST* list = MemMap_GetList(type);
  if (!list || index < 0 || index >= list->count)
    return nullptr;
  return list->items[index];
}

// The index test lets callers pass on a failed lookup's -1 without checking it first; it then
// simply yields false.
bool CLayout::GetRegion(int type, int index, MEMMAP_REGION* region)
{
  return index >= 0 && MemMap_GetRegion(type, index, region) == 0;
}

QString CLayout::RegionLabel(const MEMMAP_REGION& region)
{
  QString name;
  if (MemMap_GetRegionName(&region, &name) < 0 || name.isEmpty())
    return QString();
  // The second name is found by asking for the name of a copy that carries the alias as its Id. It
  // goes on its own line, and a failed or empty lookup leaves the label with one name.
  if (region.AliasId != 0 && region.Type != REGION_TYPE_SEGMENT) {
    MEMMAP_REGION alias = region;
    alias.Id = region.AliasId;
    QString aliasName;
    if (MemMap_GetRegionName(&alias, &aliasName) == 0 && !aliasName.isEmpty())
      name += QLatin1Char('\n') + aliasName;
  }
  return name;
}

// The search starts after index, so nested regions are skipped and the given one is never
// returned. With levels 0, 1, 1, 0, index 0 leads to 3.
int CLayout::NextTopLevel(int type, int index)
{
  for (const MEMMAP_REGION* r = RegionPtr(type, ++index); r; r = RegionPtr(type, ++index)) {
    if (r->Level == 0)
      return index;
  }
  return -1;
}

// The search starts before index, so passing the region count finds the last top-level region, as
// EndIndex does.
int CLayout::PrevTopLevel(int type, int index)
{
  for (const MEMMAP_REGION* r = RegionPtr(type, --index); r; r = RegionPtr(type, --index)) {
    if (r->Level == 0)
      return index;
  }
  return -1;
}

int CLayout::TopLevelOf(int type, int index)
{
  const MEMMAP_REGION* r = RegionPtr(type, index);
  if (!r)
    return -1;
  if (r->Level == 0)
    return index;
  int top = -1;
  // There is room for one result only, and a count of zero or an error both become -1.
  return MemMap_FindRegionsAtLevel(type, index, 0, 1, &top) > 0 ? top : -1;
}

// ---- Boxes and the hit test ----

QRectF CLayout::RegionBox(const MEMMAP_REGION& region) const
{
  const int c = ColumnOfType(region.Type);
  if (c < 0)
    return QRectF();
  const Column& column = m_columns[c];
  // Nested boxes narrow with the levels left below them. In a column 120 wide with deepest 2, a
  // nested region with one sublevel gets 120 * 2 / 3 = 80, and one with none gets 40.
  const double width =
    region.Level == 0 ? column.width : column.width * (region.SubLevels + 1) / (column.deepest + 1);
  return QRectF(column.x, DisplayPos(region.FileOffset), width, static_cast<double>(region.Size));
}

// On a miss, index stays unset but lastTried names the last region examined, which callers use as
// the nearest answer.
Hit CLayout::RegionAt(const QPointF& scene, bool topEdgeProbe) const
{
  Hit hit;
  const int c = ColumnAt(scene.x());
  const int type = c >= 0 ? m_columns[c].type : REGION_TYPE_ALL;
  U64 fileOffset = FileOffsetAt(std::max(0.0, scene.y()));
  // A point on the border of two regions looks up the lower one: with regions at 0 to 99 and from
  // 100, offset 100 becomes 99. The box test below still uses the unshifted point, so the lower
  // region may come back only as lastTried. The check for zero keeps the unsigned offset from
  // wrapping.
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
    const QRectF box = RegionBox(r);
    // Left and top edges count as inside, right and bottom ones do not, so a point on a shared
    // edge belongs to one box.
    if (scene.x() >= box.left() && scene.x() < box.right() && scene.y() >= box.top() && scene.y() < box.bottom()) {
      hit.index = static_cast<int>(r.Index);
      return hit;
    }
    // Nothing encloses a top-level region, so going further back could not find a parent.
    if (r.Level == 0)
      break;
  }
  return hit;
}

std::vector<int> CLayout::ItemRegions(const Column& column, const DrawItem& item)
{
  const MEMMAP_REGION* region = RegionPtr(column.type, item.first);
  if (!region)
    return {};
  std::vector<int> indices{item.first};
  // A tiny group is represented by its first region alone, without nested ones.
  if (item.sizeClass == SIZE_TINY && item.first != item.last)
    return indices;
  std::vector<int> nested(100);
  for (int level = 1; level <= column.deepest && region->SubLevels; ++level) {
    int count = MemMap_FindRegionsAtLevel(column.type, item.first, level, static_cast<int>(nested.size()), nested.data());
    // The count can exceed the room offered. With 250 matches and 100 slots, the buffer grows to
    // 250 and the query runs again; the larger buffer then serves the deeper levels.
    if (count > static_cast<int>(nested.size())) {
      nested.resize(static_cast<size_t>(count));
      count = MemMap_FindRegionsAtLevel(column.type, item.first, level, count, nested.data());
    }
    // A negative count must not reach the iterator arithmetic, where it would give a reversed
    // range.
    indices.insert(indices.end(), nested.begin(), nested.begin() + std::max(0, count));
  }
  return indices;
}

EdgeCuts CLayout::EdgeCutsOf(const Column& column) const
{
  const QRectF viewport = Viewport();
  // Column positions are in scene units, so the horizontal scroll is taken off to get a pixel
  // position in the middle of the column.
  const double cx = column.x - m_view.hValue + column.width / 2;
  EdgeCuts cuts;
  MEMMAP_REGION r;
  const Hit top = RegionAt(PixelToScene(QPointF(cx, viewport.top() - kMargin)), true);
  cuts.top = top.index >= 0 && GetRegion(top.type, top.index, &r) && PixelRect(RegionBox(r)).top() < 0;
  const Hit bottom = RegionAt(PixelToScene(QPointF(cx, viewport.bottom() + kMargin)));
  cuts.bottom = bottom.index >= 0 && GetRegion(bottom.type, bottom.index, &r) &&
                PixelRect(RegionBox(r)).bottom() > viewport.bottom() + 0.5;
  return cuts;
}

// ---- Selection ----

void CLayout::SetSelection(int type, int first, int last)
{
  m_selType = type;
  m_selFirst = first;
  m_selLast = last;
}

// The anchor goes with the selection; otherwise UpdateAnchor could keep a point that belonged to
// the old one.
void CLayout::Unselect()
{
  SetSelection(-1, -1, -1);
  m_anchorScene = m_anchorPixel = QPointF();
  m_hasAnchor = false;
}

void CLayout::Select(const MEMMAP_REGION& region)
{
  const DrawItem* group = nullptr;
  for (const DrawItem& item : m_drawItems[region.Type]) {
    const MEMMAP_REGION* first = RegionPtr(region.Type, item.first);
    const MEMMAP_REGION* last = RegionPtr(region.Type, item.last);
    // Ranges are half-open: a region starting at 100 does not overlap an item ending at 100. The
    // first overlapping item wins, and if it stands for several regions the whole group is
    // selected.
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
  // This must follow SetSelection, since the anchor is worked out from the selection's rectangle.
  UpdateAnchor();
}

bool CLayout::RegionToSelectAt(const QPointF& scene, MEMMAP_REGION* region) const
{
  const Hit hit = RegionAt(scene);
  if (hit.index >= 0 && GetRegion(hit.type, hit.index, region))
    return true;
  const int c = ColumnAt(scene.x());
  if (c < 0)
    return false;
  // Where no box is hit, the draw item at that height still offers its first region. Points below
  // zero count as offset 0.
  const DrawItem* item = DrawItemAt(m_columns[c].type, FileOffsetAt(std::max(0.0, scene.y())));
  return item && GetRegion(m_columns[c].type, item->first, region);
}

bool CLayout::RegionHolding(int type, U64 addr, MEMMAP_REGION* region)
{
  // GetRegion must run first, as it fills the region whose address is compared. The output may
  // therefore be written even when the answer is false.
  return GetRegion(type, MemMap_FindRegion(type, MEMMAP_ORDER_START, addr), region) && addr >= region->Addr;
}

MEMMAP_REGION CLayout::SelectedRegion() const
{
  MEMMAP_REGION r;
  if (HasSelection())
    GetRegion(m_selType, m_selFirst, &r);
  return r;
}

// The rectangle takes the full column width even for a nested region. It is null when either end
// or the column no longer resolves, which UpdateAnchor takes as nothing to do.
QRectF CLayout::SelectionSceneRect() const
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

// Gaps between the regions count towards the size: a first region at 0x100 and a last one at 0x180
// of size 0x20 give 0xA0. Both outputs stay untouched on failure.
bool CLayout::SelectionSpan(U64* fileOffset, U64* size) const
{
  MEMMAP_REGION first;
  MEMMAP_REGION last;
  if (!HasSelection() || !GetRegion(m_selType, m_selFirst, &first) || !GetRegion(m_selType, m_selLast, &last))
    return false;
  *fileOffset = first.FileOffset;
  *size = last.FileOffset - first.FileOffset + last.Size;
  return true;
}

void CLayout::UpdateAnchor()
{
  const QRectF scene = SelectionSceneRect();
  if (scene.isNull())
    return;
  // Ten extra pixels above and below still count as visible. In a view 400 high, a selection from
  // 300 to 900 is clipped to 300 to 410, so a new anchor lands at 355. A selection wholly outside
  // leaves the old anchor alone.
  const QRectF viewport = Viewport().adjusted(0, -10, 0, 10);
  const QRectF pixels = PixelRect(scene).intersected(viewport);
  if (pixels.width() <= 0 || pixels.height() <= 0)
    return;
  // The anchor stays put while it lies within the selection both on screen and in the scene, so
  // repeated calls do not make it drift.
  const bool inside = m_hasAnchor && m_anchorPixel.y() >= pixels.top() && m_anchorPixel.y() <= pixels.bottom() &&
                      m_anchorScene.y() >= scene.top() && m_anchorScene.y() <= scene.bottom();
  if (inside)
    return;
  m_anchorPixel = pixels.center();
  // Both members describe the same point and must be set together.
  m_anchorScene = PixelToScene(m_anchorPixel);
  m_hasAnchor = true;
}

}  // namespace MemUsage
