// Painting of the memory usage window: region, smooth and group boxes,
// address labels, the selection frame, edge bands, guide line and rubber band.
#include "ui/graphs/MemoryUsageWindow.h"

#include "core/NumberText.h"
#include "core/ui/Colors.h"
#include "core/ui/Drawing.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace MemUsage;

namespace {

// Smaller boxes would get labels of under 3 pixels.
constexpr double kLegiblePixels = 4.5;

// Symbols get the same color as the canvas background, so only their frames set them apart.
const QColor& FillColor(int type)
{
  if (type == REGION_TYPE_SEGMENT)
    return GetShadedBaseColor(1);
  if (type == REGION_TYPE_SECTION)
    return GetShadedBaseColor(0);
  return GetBaseColor();
}

// Box frames are shaded from this color in turn, so a change here shifts labels and frames alike.
QColor LabelColor()
{
  return ShadeColor(GetTextColor(true), 30);
}

int Alignment(int type)
{
  return type == REGION_TYPE_SYMBOL ? (Qt::AlignLeft | Qt::AlignVCenter) : Qt::AlignCenter;
}

}  // namespace

bool CMemoryUsageWindow::OnPaint(QWidget* widget)
{
  // Other widgets of the window go to the base class; only the canvas is painted here.
  if (widget != m_form.canvas)
    return CWindow::OnPaint(widget);
  QPainter p(m_form.canvas);
  p.fillRect(m_form.canvas->rect(), GetBaseColor());
  // These lists record what one pass has drawn. Without the clearing they would grow with each
  // repaint.
  m_drawnGroups.clear();
  m_drawnLabels.clear();
  p.setFont(m_font);
  const CLayout& layout = Layout();
  for (const Column& column : layout.Columns()) {
    for (const DrawItem& item : layout.DrawItems(column.type))
      PaintItem(&p, column, item);
  }
  // Later steps paint over earlier ones: the frame must follow the boxes to stay visible, and the
  // bands then fade the frame as well where a column is cut off.
  if (m_hasFocus)
    PaintSelectionFrame(&p);
  PaintEdgeBands(&p);
  PaintGuideLine(&p);
  if (IsEscKeyOpActive()) {
    // One pixel less on the right keeps the right line of the rubber band inside the viewport.
    const QRectF viewport = GetViewport().adjusted(0, 0, -1, 0);
    DrawSelectionRect(&p, PixelRect(GetRubberBand()).intersected(viewport));
  }
  return true;
}

void CMemoryUsageWindow::PaintItem(QPainter* p, const Column& column, const DrawItem& item)
{
  // Only a group of several tiny regions becomes a box with a count. A tiny region on its own goes
  // through the smooth path below.
  if (item.sizeClass == SIZE_TINY && item.first != item.last) {
    PaintGroupBox(p, column, item);
    return;
  }
  for (int index : CLayout::ItemRegions(column, item)) {
    MEMMAP_REGION r;
    if (!CLayout::GetRegion(column.type, index, &r))
      continue;
    // Boxes wholly off the canvas cost nothing.
    const QRectF px = PixelRect(RegionBox(r));
    if (px.bottom() < 0 || px.top() > m_form.canvas->height())
      continue;
    if (item.sizeClass == SIZE_TALL)
      PaintPlainBox(p, column, r);
    else
      PaintSmoothBox(p, column, r);
  }
}

// At a font height of 14, a box 10 pixels high gets an 8 pixel font. The lower bound of 1 is
// needed because QFont accepts only pixel sizes above zero.
QFont CMemoryUsageWindow::BoxFont(double boxHeight) const
{
  // The canvas font where a line fits, so that labels keep the widths the columns were measured with.
  if (boxHeight >= GetFontHeight())
    return m_font;
  QFont font = m_font;
  font.setPixelSize(std::max(1, static_cast<int>(0.8 * boxHeight)));
  return font;
}

void CMemoryUsageWindow::PaintPlainBox(QPainter* p, const Column& column, const MEMMAP_REGION& region)
{
  const QRectF box = RegionBox(region);
  // Only the drawn rectangle is clipped, so that a deep zoom does not hand the painter huge
  // coordinates. The text rectangle and the address labels start from the full box.
  const QRectF px = PixelRect(Layout().ClipVertically(box, kMargin + 2));
  const QColor text = LabelColor();
  p->setRenderHint(QPainter::Antialiasing, false);
  p->fillRect(px, FillColor(region.Type));
  p->setPen(QPen(ShadeColor(text, 150), 1));
  p->setBrush(Qt::NoBrush);
  p->drawRect(px);
  const double boxHeight = static_cast<double>(region.Size) / GetScale();
  p->setFont(BoxFont(boxHeight));
  // The left part is covered by the nested boxes. In a column 240 wide with a deepest level of 2 a
  // level takes 80, so a region with two sublevels keeps its text out of the left 160.
  const double unit = column.width / (column.deepest + 1);
  const QRectF textRect = Layout().TextRect(region, box, region.SubLevels * unit);
  // The full box and the part left for text must both be tall enough: at a font height of 14,
  // above 70 and 56 pixels. Four lines hold the two addresses and a label with an alias. The last
  // address is inclusive: 0x1000 with 0x200 bytes ends at 0x11FF.
  if (region.Type != REGION_TYPE_SYMBOL && boxHeight > 5 * GetFontHeight() && textRect.height() > 4 * GetFontHeight())
    PaintAddrLabels(p, region, region.Addr + region.Size - 1, box, textRect);
  const QString label = CLayout::RegionLabel(region);
  if (!label.isEmpty()) {
    p->setPen(GetTextColor(true));
    p->drawText(textRect, Alignment(region.Type), label);
  }
  // Puts back the canvas font that OnPaint has set, as the box may have used a smaller one.
  p->setFont(m_font);
}

void CMemoryUsageWindow::PaintAddrLabels(QPainter* p, const MEMMAP_REGION& first, U64 lastAddr, const QRectF& box,
                                         const QRectF& text)
{
  // Addresses grow upwards on the canvas, so the low one goes to the bottom and the high one to
  // the top. The text uses the font the caller has set, and the pen is changed here, so callers
  // set their own again before they draw a label.
  const AddrLabels labels = Layout().AddrLabelsOf(first, lastAddr, box);
  const QString lowText = FormatHex(labels.low, 8, false, true);
  const QString highText = FormatHex(labels.high, 8, false, true);
  p->setPen(LabelColor());
  p->drawText(text, Qt::AlignHCenter | Qt::AlignBottom, lowText);
  p->drawText(text, Qt::AlignHCenter | Qt::AlignTop, highText);
  p->setPen(QPen(Qt::darkGray, 1));
  // Each dash runs from the right edge of the text area outwards, level with the middle of its
  // address line.
  const double dash = GetDigitWidth() - 1;
  if (labels.topDash) {
    const double y = text.top() + GetFontHeight() / 2;
    p->drawLine(QPointF(text.right(), y), QPointF(text.right() + dash, y));
  }
  if (labels.bottomDash) {
    const double y = text.bottom() - GetFontHeight() / 2;
    p->drawLine(QPointF(text.right(), y), QPointF(text.right() + dash, y));
  }
  m_drawnLabels.push_back(
    {first.Type, static_cast<int>(first.Index), lowText, highText, labels.topDash, labels.bottomDash});
}

void CMemoryUsageWindow::PaintSmoothBox(QPainter* p, const Column& column, const MEMMAP_REGION& region)
{
  const QRectF box = RegionBox(region);
  const QRectF px = PixelRect(Layout().ClipVertically(box, kMargin + 2));
  const int width = static_cast<int>(std::ceil(px.width() * 3));
  // Rounding drops boxes under a sixth of a pixel: 0.16 * 3 gives 0 and nothing is drawn, while
  // 0.17 * 3 gives 1.
  const int height = static_cast<int>(std::round(px.height() * 3));
  if (height <= 0 || width <= 0)
    return;
  if (px.height() < kLegiblePixels) {
    // No legible label fits: the box alone, without the picture.
    p->setRenderHint(QPainter::Antialiasing, true);
    p->fillRect(px, FillColor(region.Type));
    // The pen widths are those of the enlarged picture, 2 and 5, divided by its factor of three.
    p->setPen(QPen(ShadeColor(LabelColor(), 150), region.Type == REGION_TYPE_SYMBOL ? 2 / 3.0 : 5 / 3.0));
    p->setBrush(Qt::NoBrush);
    p->drawRect(px);
    p->setRenderHint(QPainter::Antialiasing, false);
    return;
  }
  // Drawn at three times the size and scaled down: text and frames of a few pixels stay legible.
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(FillColor(region.Type));
  {
    // The inner block ends this painter before the image is read for scaling.
    QPainter big(&image);
    big.setRenderHint(QPainter::Antialiasing, true);
    big.setRenderHint(QPainter::TextAntialiasing, true);
    big.setPen(QPen(ShadeColor(LabelColor(), 150), region.Type == REGION_TYPE_SYMBOL ? 2 : 5));
    big.setBrush(Qt::NoBrush);
    // The pen is centered on the image border, so its outer half falls outside and about 2.5 of
    // the 5 pixels remain, under one pixel after scaling.
    big.drawRect(QRectF(0, 0, width, height));
    const QString label = CLayout::RegionLabel(region);
    // A box 12 pixels high gives 3 * 12 * 0.698, cut to 25, which is about 8 pixels on the canvas.
    // With an alias the size is halved to 12, or 4 on the canvas, so that two lines fit.
    const int pixelSize = static_cast<int>(3 * px.height() * 0.698) / (region.AliasId ? 2 : 1);
    if (!label.isEmpty() && pixelSize > 0) {
      QFont font = m_font;
      font.setPixelSize(pixelSize);
      big.setFont(font);
      big.setPen(LabelColor());
      QRectF text(0, 0, width, height);
      // Symbol labels are left-aligned, so they must start to the right of the nested boxes. Image
      // coordinates are tripled: a digit width of 8 and one sublevel of 66 give 24 + 198 = 222.
      if (region.Type == REGION_TYPE_SYMBOL) {
        const double unit = column.width / (column.deepest + 1);
        text.setLeft(3 * GetDigitWidth() + 3 * region.SubLevels * unit);
      }
      big.drawText(text, Alignment(region.Type), label);
    }
  }
  // The width is cut and then raised by one, so 100.6 becomes 101 and no part of the right edge is
  // lost. The height is at least 1, as scaling to 0 would give an empty image.
  const QImage small = image.scaled(static_cast<int>(px.width()) + 1, std::max(1, static_cast<int>(std::round(px.height()))),
                                    Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  p->setRenderHint(QPainter::Antialiasing, true);
  p->drawImage(px.topLeft(), small);
  p->setRenderHint(QPainter::Antialiasing, false);
}

void CMemoryUsageWindow::PaintGroupBox(QPainter* p, const Column& column, const DrawItem& item)
{
  MEMMAP_REGION first;
  MEMMAP_REGION last;
  if (!CLayout::GetRegion(column.type, item.first, &first) || !CLayout::GetRegion(column.type, item.last, &last))
    return;
  const double low = DisplayPos(first.FileOffset);
  const double high = DisplayPos(last.FileOffset) + static_cast<double>(last.Size);
  // A group fills the whole column and runs from the start of its first region to the end of its
  // last one, whatever nesting lies inside.
  const QRectF scene(column.x, low, column.width, high - low);
  const QRectF px = PixelRect(Layout().ClipVertically(scene, kMargin));
  const QColor text = LabelColor();
  p->setRenderHint(QPainter::Antialiasing, false);
  p->fillRect(px, FillColor(column.type));
  p->setPen(QPen(ShadeColor(text, 180), 1));
  p->setBrush(Qt::NoBrush);
  p->drawRect(px);
  // The font follows the full height of the group, not the clipped part, so it does not change
  // while the group scrolls out of view.
  p->setFont(BoxFont((high - low) / GetScale()));
  // The count includes nested regions: the indices span them.
  const QString count = QString::number(item.last - item.first + 1) + QStringLiteral(" regions");
  if (column.type != REGION_TYPE_SYMBOL && px.height() > 3 * GetFontHeight()) {
    // The group's own extent, as the box shows it.
    PaintAddrLabels(p, first, last.Addr + last.Size - 1, scene, Layout().TextRect(first, scene, 0));
  }
  // Set again because PaintAddrLabels may have left another pen.
  p->setPen(text);
  // The shift by one digit keeps the left-aligned counts of symbol groups clear of the frame.
  p->drawText(px.adjusted(GetDigitWidth(), 0, 0, 0), Alignment(column.type), count);
  p->setFont(m_font);
  m_drawnGroups.push_back({px, count});
}

void CMemoryUsageWindow::PaintSelectionFrame(QPainter* p)
{
  const QRectF scene = GetSelectionSceneRect();
  if (scene.isNull())
    return;
  // Where the selection runs on beyond the view, its frame is cut 10 pixels outside the viewport.
  // The 2 pixels taken off on the right leave room for the pen.
  const QRectF clip = GetViewport().adjusted(0, -10, -2, 10);
  const QRectF frame = PixelRect(Layout().ClipVertically(scene, kMargin + 10)).intersected(clip);
  if (frame.isEmpty())
    return;
  p->setRenderHint(QPainter::Antialiasing, false);
  p->setPen(QPen(GetPrefColor(COLOR_SELECTION_HIGHLIGHT), 2));
  p->setBrush(Qt::NoBrush);
  p->drawRect(frame);
}

void CMemoryUsageWindow::PaintEdgeBands(QPainter* p)
{
  const QRectF viewport = GetViewport();
  // A band fades from white at the canvas edge towards the viewport.
  const auto band = [p](const QRectF& rect, bool atTop) {
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(atTop ? 0 : 1, Qt::white);
    gradient.setColorAt(atTop ? 1 : 0, QColor(255, 255, 255, 0));
    p->fillRect(rect, gradient);
  };
  for (const Column& column : GetColumns()) {
    // Column positions are scene coordinates; taking off the horizontal scroll value gives canvas
    // pixels.
    const double x = column.x - m_form.horizontal->value();
    // Each column is asked separately, so a band appears only above or below those whose content
    // is cut. It covers the strip from 4 to 15 pixels outside the viewport.
    const EdgeCuts cuts = Layout().EdgeCutsOf(column);
    if (cuts.top)
      band(QRectF(x, viewport.top() - 15, column.width + 1, 11), true);
    if (cuts.bottom)
      band(QRectF(x, viewport.bottom() + 4, column.width + 1, 11), false);
  }
}

void CMemoryUsageWindow::PaintGuideLine(QPainter* p)
{
  // The line shows only while the control key is held and the cursor is on the canvas, and it
  // gives way to an open menu or a drag.
  if (!m_controlHeld || m_menuOpen || m_drag != DRAG_NONE || !m_form.canvas->rect().contains(m_cursorPixel))
    return;
  const QRectF viewport = GetViewport();
  const double y = m_cursorPixel.y();
  const QColor color = GetPrefColor(COLOR_SELECTION_HIGHLIGHT);
  p->setRenderHint(QPainter::Antialiasing, true);
  p->setPen(QPen(color, 1));
  p->drawLine(QPointF(viewport.left(), y), QPointF(viewport.right(), y));
  p->setBrush(color);
  // Two triangles, 12 pixels high and 11 deep, point inwards from the ends of the line. Their
  // sloped sides are why antialiasing is on here.
  p->drawPolygon(QPolygonF({QPointF(viewport.left(), y - 6), QPointF(viewport.left() + 11, y),
                            QPointF(viewport.left(), y + 6)}));
  p->drawPolygon(QPolygonF({QPointF(viewport.right(), y - 6), QPointF(viewport.right() - 11, y),
                            QPointF(viewport.right(), y + 6)}));
  p->setRenderHint(QPainter::Antialiasing, false);
}
