// The memory usage layout's texts: tool tips, the visible range for the
// title, address labels and where a box's label goes.
#include "ui/graphs/model/MemoryUsageLayout.h"

#include "core/NumberText.h"
#include "core/Units.h"

#include <algorithm>
#include <cmath>

namespace MemUsage {

namespace {

// Rows of a group's tool tip; a group of thousands would fill the screen.
constexpr int kGroupTipRows = 40;

QString SizeText(U64 size)
{
  return FormatWithUnit(static_cast<I64>(size), 1, false, false, 1) + QStringLiteral(" Byte");
}

QString OneLine(const MEMMAP_REGION& region)
{
  // Turns the line break that RegionLabel puts before an alias into a separator, for single-line
  // use.
  return CLayout::RegionLabel(region).replace(QLatin1Char('\n'), QStringLiteral(" / "));
}

}  // namespace

// A group fills the title and both lists, one value for each name; a single region fills only the
// title and leaves the lists empty. The lists are cleared only once a column is found, so a miss
// beside the columns keeps their old content.
bool CLayout::ToolTipAt(const QPointF& pixel, QString* title, QStringList* names, QStringList* values) const
{
  const QPointF scene = PixelToScene(pixel);
  const int c = ColumnAt(scene.x());
  if (c < 0)
    return false;
  const int type = m_columns[c].type;
  names->clear();
  values->clear();
  const DrawItem* item = DrawItemAt(type, FileOffsetAt(std::max(0.0, scene.y())));
  MEMMAP_REGION first;
  MEMMAP_REGION last;
  if (item && item->first != item->last && GetRegion(type, item->first, &first) &&
      GetRegion(type, item->last, &last)) {
    const int n = item->last - item->first + 1;
    *title = QString::number(n) + QStringLiteral(" Regions: ") + FormatHex(first.Addr, 8, false, true) +
             QStringLiteral(", ") + SizeText(last.FileOffset - first.FileOffset + last.Size);
    // Counting down puts the highest region in the top row, matching a display whose positions
    // grow upwards.
    for (int i = item->last; i >= item->first && names->size() < kGroupTipRows; --i) {
      MEMMAP_REGION r;
      if (!GetRegion(type, i, &r))
        continue;
      names->push_back(OneLine(r).trimmed());
      values->push_back(FormatHex(r.Addr, 8, false, true) + QStringLiteral(", ") + SizeText(r.Size));
    }
    // A group of 100 shows 40 rows and then "60 more".
    if (n > kGroupTipRows) {
      names->push_back(QStringLiteral("..."));
      values->push_back(QString::number(n - kGroupTipRows) + QStringLiteral(" more"));
    }
    return true;
  }
  const Hit hit = RegionAt(scene);
  MEMMAP_REGION r;
  if (hit.index < 0 || !GetRegion(hit.type, hit.index, &r))
    return false;
  *title = OneLine(r) + QStringLiteral(": ") + FormatHex(r.Addr, 8, false, true) + QStringLiteral(", ") +
           SizeText(r.Size);
  return true;
}

QString CLayout::VisibleRange() const
{
  if (m_columns.isEmpty())
    return QString();
  const Column& column = m_columns.first();
  const QRectF viewport = Viewport();
  // The probes take pixel positions, so the scroll offset is removed before PixelToScene adds the
  // view's mapping back.
  const double cx = column.x + column.width / 2 - m_view.hValue;
  const Hit bottom = RegionAt(PixelToScene(QPointF(cx, viewport.bottom() + kMargin)));
  const Hit top = RegionAt(PixelToScene(QPointF(cx, viewport.top() - kMargin)), true);
  MEMMAP_REGION low;
  MEMMAP_REGION high;
  // When a probe hits no box, the last region tried stands in, so a view edge between boxes still
  // gives an address.
  const int lowIndex = bottom.index >= 0 ? bottom.index : bottom.lastTried;
  const int highIndex = top.index >= 0 ? top.index : top.lastTried;
  if (!GetRegion(column.type, lowIndex, &low) || !GetRegion(column.type, highIndex, &high))
    return QString();
  const QRectF visible = VisibleRect();
  // The visible parts of both regions.
  const U64 visLow = FileOffsetAt(std::max(0.0, visible.top()));
  const U64 visHigh = FileOffsetAt(std::max(0.0, visible.bottom()));
  // The distance from the region's start to the view's edge is added to its address: address
  // 0x1000 at file offset 0x40 with the edge at 0x60 gives 0x1020. The distance stops at the
  // region's last byte, and an edge before the region adds nothing.
  const U64 first = low.Addr + (visLow > low.FileOffset ? std::min(visLow - low.FileOffset, low.Size - 1) : 0);
  const U64 last = high.Addr + (visHigh > high.FileOffset ? std::min(visHigh - high.FileOffset, high.Size - 1) : 0);
  // A range that shrinks to a single address gives an empty text.
  return first != last ? FormatAddrSpan(first, last) : QString();
}

AddrLabels CLayout::AddrLabelsOf(const MEMMAP_REGION& first, U64 lastAddr, const QRectF& box) const
{
  const QRectF visible = VisibleRect();
  AddrLabels labels;
  // Half a pixel is not a cut.
  labels.topDash = box.bottom() > visible.bottom() + m_sy / 2;
  labels.bottomDash = box.top() < visible.top() - m_sy / 2;
  // The address at a display position inside the box.
  const auto addrAt = [&](double y) {
    const U64 fileOffset = FileOffsetAt(std::max(0.0, y));
    // Positions before the region count as its start; the unsigned subtraction would wrap
    // otherwise.
    const U64 offset = fileOffset > first.FileOffset ? fileOffset - first.FileOffset : 0;
    return std::min(first.Addr + offset, lastAddr);
  };
  labels.low = first.Addr;
  labels.high = lastAddr;
  if (labels.bottomDash && labels.topDash) {
    labels.low = addrAt(visible.top());
    // With both ends cut, the upper label follows from the lower one, as one scene unit is one
    // byte: 0x2000 and a visible height of 256 give 0x2100.
    labels.high = labels.low + static_cast<U64>(visible.height());
  } else if (labels.topDash) {
    labels.high = addrAt(visible.bottom());
  } else if (labels.bottomDash) {
    labels.low = addrAt(visible.top());
  }
  return labels;
}

QRectF CLayout::TextRect(const MEMMAP_REGION& region, const QRectF& box, double leftInset) const
{
  const double digit = m_metrics.digitWidth;
  const double fontHeight = m_metrics.fontHeight;
  // Clipping first keeps the text within the part of the box near the view.
  QRectF text = PixelRect(ClipVertically(box, kMargin));
  text.setLeft(text.left() + digit);
  // The width comes from the whole box and is set after the left edge, which setLeft moves without
  // moving the right one. A box 100 wide with digits of 7 leaves 87.
  text.setWidth(std::max(0.0, box.width() + 1 - 2 * digit));
  // Only boxes taller than four lines lose height at both ends, so with a 12 pixel font this
  // starts above 48; symbols keep their full height.
  if (region.Type != REGION_TYPE_SYMBOL && text.height() > 4 * fontHeight) {
    const QRectF full = PixelRect(box);
    const QRectF viewport = Viewport();
    const double half = fontHeight / 2;
    const double fraction = VisibleRect().height() / m_sy - std::floor(VisibleRect().height() / m_sy);
    const double top = full.top() < 0 ? kMargin - half + fraction : half;
    const double bottom = full.bottom() > viewport.bottom() + 0.5 ? kMargin - half : half;
    text.adjust(0, top, 0, -bottom);
  }
  // Moving only the left edge takes the inset out of the width and leaves the right edge in place.
  text.setLeft(text.left() + leftInset);
  return text;
}

}  // namespace MemUsage
