// Painting of the instruction trace window: only the visible blocks and,
// in them, only the visible rows; time stamps, breakpoint icons, source
// annotations, the pinned header and the scroll bars.

#include "ui/trace/InstrTraceWindow.h"

#include "core/EnumTable.h"
#include "core/NumberText.h"
#include "core/PrefValues.h"
#include "core/TraceStore.h"
#include "core/Units.h"
#include "core/ui/BacktracePosition.h"
#include "core/ui/Colors.h"
#include "core/ui/Drawing.h"
#include "core/ui/Fonts.h"
#include "device/BreakpointRecords.h"
#include "device/Device.h"
#include "device/FunctionAnalysis.h"
#include "symbols/store/ElfApi.h"
#include "ui/trace/CodeViewHooks.h"

#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace InstrTraceGeometry;

namespace {

// Row values from here up are not treated as code addresses: they get no icon, no disassembly and
// no source lookup, and the row shows question marks instead.
constexpr U32 kMarkerAddresses = 0xFFFFFFF0u;
constexpr int kAnnotationBand = 100;
// Bounds both the search past the top visible row for the end of a run and the search for a run's
// text, so a block with very many rows cannot make one paint walk all of it.
constexpr int kAnnotationSearchRows = 1000;
// Side-bar marker identifiers (ui/source/SideBar.h), which this library cannot include.
constexpr U32 kMarkerBreakpoint = 3;
constexpr U32 kMarkerBreakpointDisabled = 4;
constexpr U32 kMarkerTracepoint = 7;
constexpr U32 kMarkerTracepointDisabled = 8;
constexpr U32 kMarkerTraceStart = 12;
constexpr U32 kMarkerTraceStop = 13;

// The icon of a row's address: a breakpoint before a tracepoint; 0 none.
struct RowIcon {
  U32 marker = 0;
  U32 mark = 0;  // start or stop of a tracepoint
};

// Settings sampled once at the start of a paint and then read for each row, so rows of one picture
// agree and the preferences are not queried per row.
struct PaintContext {
  QHash<U32, RowIcon> tracepoints;
  bool showEncodings = false;
  int format = 0;
  bool hexBlocks = false;
  bool hasReferences = false;
};

// File-wide state, not kept per window. TimestampText reads the format from here, so a caller
// outside OnPaint has to set it first, as GetTimestampText does.
PaintContext g_paint;

RowIcon IconAt(U32 pc)
{
  // A breakpoint on the device that is on or disabled wins. Otherwise the result comes from the
  // tracepoint table that OnPaint filled, where an address without an entry yields a default
  // RowIcon with marker 0.
  RowIcon icon;
  if (pc >= kMarkerAddresses)
    return icon;
  DEVICE_BP bp{};
  if (CDevice::Instance()->GetBreakpoint(&bp, pc) && bp.InUse && bp.Addr == pc &&
      (bp.State == BP_STATE_ON || bp.State == BP_STATE_DISABLED)) {
    icon.marker = bp.State == BP_STATE_ON ? kMarkerBreakpoint : kMarkerBreakpointDisabled;
    return icon;
  }
  return g_paint.tracepoints.value(pc);
}

QString UnknownAddressText(bool blocks)
{
  // Formatting zero and swapping the digits keeps any other characters FormatHex puts in, so the
  // text follows the same grouping as a real address.
  QString text = FormatHex(0, 8, false, blocks);
  for (QChar& c : text) {
    if (c == QLatin1Char('0'))
      c = QLatin1Char('?');
  }
  return text;
}

}  // namespace

// ---- Geometry ----

QRect CInstrTraceWindow::ViewArea() const
{
  return canvasWidget->rect().adjusted(3, 2, -3, -4);
}

U64 CInstrTraceWindow::GetViewBottom() const
{
  // Content coordinates grow upward from the newest rows, and the bar value, once scaled, is the
  // content position at the lower edge of the view. Value 0 therefore shows the newest rows. A
  // hidden bar counts as 0, since everything fits.
  return verticalScrollBar->isHidden() ? 0 : m_scrollScale.FromBar(verticalScrollBar->value());
}

U64 CInstrTraceWindow::ViewTop() const
{
  return GetViewBottom() + U64(std::max(ViewArea().height(), 0));
}

int CInstrTraceWindow::ContentYToCanvas(U64 y) const
{
  // Flips the axis, as canvas y grows downward. With a view at y 2, 400 high, and a view bottom of
  // 100, content 100 lands on canvas 402 and content 120 on 382. The clamp lets very distant
  // content fit an int, with room left for the callers' additions.
  const QRect view = ViewArea();
  const I64 canvasY = I64(view.y() + view.height()) - (I64(y) - I64(GetViewBottom()));
  return int(std::clamp<I64>(canvasY, -1000000, 1000000));
}

U64 CInstrTraceWindow::CanvasToContentY(int canvasY) const
{
  // The inverse for a pixel line, hence the extra 1: the last line inside the view, canvas 401 in
  // a view at y 2 and 400 high with a view bottom of 100, gives content 100. Positions below the
  // content give 0.
  const QRect view = ViewArea();
  const I64 y = I64(GetViewBottom()) + I64(view.y() + view.height()) - I64(canvasY) - 1;
  return y < 0 ? 0 : U64(y);
}

QRect CInstrTraceWindow::ItemCanvasRect(const CItem& item) const
{
  if (!item.IsValid() || item.block >= m_blocks.Count())
    return QRect();
  const U64 bottom = ItemBottom(m_blocks, item, m_metrics);
  const int height = ItemHeight(item, m_metrics);
  const QRect view = ViewArea();
  // This is the item's lower edge on the canvas, so the rectangle starts one height above it. The
  // result is not clipped and may lie outside the view.
  const int y = ContentYToCanvas(bottom);
  return QRect(view.x(), y - height, view.width(), height);
}

QRect CInstrTraceWindow::PinnedHeaderRect() const
{
  if (m_pinnedBlock < 0)
    return QRect();
  const QRect view = ViewArea();
  return QRect(view.x(), view.y(), view.width(), m_metrics.headerHeight);
}

QRect CInstrTraceWindow::ExpandIndicatorRect(const QRect& header) const
{
  const int h = header.height();
  // A square whose side is rounded up to an even number. A header 21 high gives inset 6 and side
  // 9, made 10; a header 20 high gives inset 6 and side 8.
  const int inset = int(h / 3.222);
  int side = h - 2 * inset;
  if (side % 2)
    ++side;
  return QRect(header.x() + inset, header.y() + inset, side, side);
}

void CInstrTraceWindow::UpdateContentExtent()
{
  m_contentHeight = ContentHeight(m_blocks, m_metrics);
}

void CInstrTraceWindow::UpdateOffsetsAfterAppend(int newBlocks)
{
  // Only the new blocks, at the end of the list, need offsets: with 10 blocks of which 3 are new,
  // the computation starts at index 7. The scroll bars read m_contentHeight, so the extent is
  // renewed before them.
  ComputeOffsets(m_blocks, m_blocks.Count() - newBlocks, m_metrics);
  UpdateContentExtent();
  UpdateScrollBars();
}

void CInstrTraceWindow::UpdateScrollBars()
{
  const QRect view = ViewArea();
  // Leaves 5 percent of the view blank above the oldest row at full scroll. With content 5000 and
  // a view of 400 the range is 4620, so the view then reaches up to 5020. Content no higher than
  // 95 percent of the view needs no bar.
  const I64 range = I64(m_contentHeight) - I64(0.95 * view.height());
  // Dragged to the oldest rows and held there.
  const bool wasAtMax = verticalScrollBar->isVisible() && verticalScrollBar->maximum() > 0 &&
                        verticalScrollBar->value() == verticalScrollBar->maximum() && verticalScrollBar->isSliderDown();
  if (range <= 0) {
    verticalScrollBar->setRange(0, 0);
    verticalScrollBar->hide();
  } else {
    // The bar holds an int while the content height is 64 bits wide, so pixels are scaled. The
    // scale must be set before the range and the steps, which are expressed in it.
    m_scrollScale = ScrollScale::For(U64(range));
    const U64 divisor = m_scrollScale.divisor;
    verticalScrollBar->setRange(0, m_scrollScale.ToBar(U64(range)));
    // A page is two rows short of the view, which keeps some context after a page jump. The floor
    // of 1 matters when a large divisor would round the step to 0 and leave the bar stuck.
    verticalScrollBar->setPageStep(std::max<int>(1, int((view.height() - 2 * m_metrics.rowHeight) / I64(divisor))));
    verticalScrollBar->setSingleStep(std::max<int>(1, int(m_metrics.rowHeight / I64(divisor))));
    verticalScrollBar->show();
    // Held at the oldest rows while more load: stay there.
    if (wasAtMax)
      verticalScrollBar->setValue(verticalScrollBar->maximum());
  }
  // m_contentWidth grows while rows and annotations are painted, so this range can be out of date
  // until OnPaint calls here again at its end.
  const int hRange = m_contentWidth - view.width();
  if (hRange <= 0) {
    horizontalScrollBar->setRange(0, 0);
    horizontalScrollBar->hide();
  } else {
    horizontalScrollBar->setRange(0, hRange);
    horizontalScrollBar->setPageStep(5 * m_metrics.charWidth);
    horizontalScrollBar->setSingleStep(m_metrics.charWidth);
    horizontalScrollBar->show();
  }
  // The corner filler is needed only where both bars meet.
  spacerFrame->setVisible(verticalScrollBar->isVisible() && horizontalScrollBar->isVisible());
}

// ---- Expansion ----

void CInstrTraceWindow::ToggleExpansion(int block)
{
  if (block < 0 || block >= m_blocks.Count())
    return;
  SetExpanded(m_blocks, block, !m_blocks[block].expanded, m_metrics);
  // The rows of a collapsed block are no longer shown, so a selected row gives way to its block's
  // header, which is row -1.
  if (!m_blocks[block].expanded && m_selection.block == block)
    m_selection.row = -1;
  UpdateContentExtent();
  UpdateScrollBars();
  Repaint();
}

void CInstrTraceWindow::ExpandAll()
{
  for (int b = 0; b < m_blocks.Count(); ++b)
    m_blocks[b].expanded = true;
  // Handed to Append for blocks built later, so they follow the user's last choice for the whole
  // list.
  m_newBlocksCollapsed = false;
  ComputeOffsets(m_blocks, 0, m_metrics);
  UpdateContentExtent();
  UpdateScrollBars();
  // Expanding blocks moves the offsets of others, which would carry the selected item away from
  // where it was seen.
  if (m_selection.IsValid())
    ScrollToItemAsync(m_selection, 0);
  Repaint();
}

void CInstrTraceWindow::CollapseAll()
{
  for (int b = 0; b < m_blocks.Count(); ++b)
    m_blocks[b].expanded = false;
  m_newBlocksCollapsed = true;
  // Moves the selection to the header, as no row remains visible.
  if (m_selection.IsValid())
    m_selection.row = -1;
  ComputeOffsets(m_blocks, 0, m_metrics);
  UpdateContentExtent();
  UpdateScrollBars();
  ScrollToTop();
  Repaint();
}

// ---- Repaints ----

bool CInstrTraceWindow::ViewState::operator==(const ViewState& o) const
{
  return hValue == o.hValue && vValue == o.vValue && selection == o.selection && blocks == o.blocks &&
         rows == o.rows && references == o.references && contentHeight == o.contentHeight &&
         contentWidth == o.contentWidth && canvas == o.canvas && backtrace == o.backtrace;
}

CInstrTraceWindow::ViewState CInstrTraceWindow::CurrentViewState() const
{
  // What RepaintIfRequired compares to see whether the canvas is out of date. A change that is not
  // captured here, such as a breakpoint being set, needs Repaint, which forces the next paint.
  ViewState state;
  state.hValue = horizontalScrollBar->value();
  state.vValue = verticalScrollBar->value();
  state.selection = m_selection;
  state.blocks = m_blocks.Count();
  state.rows = m_blocks.RowCount();
  state.references = g_TraceStore.markers.Count;
  state.contentHeight = m_contentHeight;
  state.contentWidth = m_contentWidth;
  state.canvas = canvasWidget->rect();
  state.backtrace = IsBacktraceSelected();
  return state;
}

void CInstrTraceWindow::Repaint()
{
  // The flag makes the next RepaintIfRequired go through even with an unchanged state; OnPaint
  // clears it.
  m_forceRepaint = true;
  if (canvasWidget->isVisible())
    canvasWidget->update();
  else
    update();
}

void CInstrTraceWindow::RepaintDirect()
{
  m_forceRepaint = true;
  // Unlike update, repaint paints before it returns, so the per-paint caches are current
  // afterwards if the canvas is visible.
  canvasWidget->repaint();
}

void CInstrTraceWindow::RepaintIfRequired()
{
  const ViewState state = CurrentViewState();
  if (!m_forceRepaint && state == m_lastPainted)
    return;
  // Recorded when the update is requested, so further calls before the paint event do not request
  // it again. OnPaint records the state anew, since it may change the scroll bars.
  m_lastPainted = state;
  m_forceRepaint = false;
  canvasWidget->update();
}

void CInstrTraceWindow::OnRepaintTimerTimeout()
{
  RepaintIfRequired();
}

void CInstrTraceWindow::OnScrollBarValueChanged()
{
  RepaintIfRequired();
  // Scrolling toward the oldest loaded rows can bring the view close enough to their end that more
  // should be fetched.
  if (IsReadRequired())
    ReadData();
}

// ---- Time stamps ----

QString CInstrTraceWindow::TimestampText(U64 viewIndex, QColor* color, bool selected) const
{
  *color = selected ? GetPrefColor(COLOR_SELECTION_HIGHLIGHT_TEXT) : GetTextColor(true);
  // View index 0 is the halt PC row, which is not in the trace store. Every later row is shifted
  // by one: view index 5 is stored instruction 4.
  if (viewIndex == 0)
    return QStringLiteral("PC");
  const I64 s = I64(viewIndex) - 1;
  if (TraceStore_IsMarker(s))
    return QStringLiteral("** REF **");
  double value = 0;
  U32 flags = 0;
  if (InstIndexToTimescale(double(s), g_paint.format, true, &value, &flags) < 0)
    return QString();
  // Stamps whose flag bit 0 is clear are drawn lighter, except on a highlighted row and for stored
  // instruction 0.
  if (!selected && !(flags & 1) && s != 0)
    *color = GetTextColor(true).lighter(130);
  switch (g_paint.format) {
  case 1:
  case 2: return FormatDecimalI64(I64(std::llround(value)), true);
  case 3: {
    // The formatter takes an unsigned value, so the magnitude is formatted and the sign put back:
    // -1500.4 becomes a minus followed by the text for 1500.
    const QString text = FormatTime(U64(std::llround(std::fabs(value))), false, true, true);
    return value < 0 ? QStringLiteral("-") + text : text;
  }
  default: return QString();
  }
}

void CInstrTraceWindow::UpdateTimestampColumn(U64 firstIndex, U64 lastIndex)
{
  // View indexes become store indexes here too, with the PC row held at 0: 0 gives 0 and 101 gives
  // 100.
  const double a = firstIndex > 0 ? double(firstIndex - 1) : 0.0;
  const double b = lastIndex > 0 ? double(lastIndex - 1) : 0.0;
  double va = 0;
  double vb = 0;
  // The width is derived from the values at the two ends of the visible range. Format 0, or a
  // failed conversion at either end, is passed on as not ok.
  bool ok = g_paint.format != 0;
  if (ok) {
    ok = InstIndexToTimescale(a, g_paint.format, true, &va, nullptr) == 0 &&
         InstIndexToTimescale(b, g_paint.format, true, &vb, nullptr) == 0;
  }
  m_timestampChars = TimestampColumnChars(g_paint.format, va, vb, ok, g_paint.hexBlocks, g_paint.hasReferences);
}

QString CInstrTraceWindow::GetTimestampText(U64 viewIndex) const
{
  // Callable outside a paint, when the shared format may be older than the preference.
  g_paint.format = int(GetPrefValue(PREF_TIMESTAMP_FORMAT));
  QColor color;
  return TimestampText(viewIndex, &color, false);
}

QString CInstrTraceWindow::MarkerRowText()
{
  return UnknownAddressText(GetPrefValue(PREF_SHOW_HEX_BLOCKS) != 0);
}

// ---- Painting ----

bool CInstrTraceWindow::OnPaint(QWidget* widget)
{
  if (widget != canvasWidget)
    return false;
  QPainter p(canvasWidget);
  UpdateContentExtent();
  // Found before any row is painted, because the annotation connectors have to keep clear of the
  // pinned header.
  m_pinnedBlock = FindPinnedBlock(m_blocks, ViewTop(), m_metrics);
  UpdateScrollBars();
  p.fillRect(canvasWidget->rect(), GetBaseColor());
  // Taken after the scroll bars have settled but before the rows are painted. If painting widens
  // m_contentWidth, the state then differs from this record and the next RepaintIfRequired paints
  // again.
  m_lastPainted = CurrentViewState();
  m_forceRepaint = false;
  // Both caches describe only what this paint shows. Clearing them ahead of the early returns
  // leaves no stale positions when nothing is visible.
  m_paintedAnnotations.clear();
  m_rowTextX.clear();
  if (m_blocks.RowCount() == 0)
    return true;
  const QRect view = ViewArea();
  const U64 bottom = GetViewBottom();
  const U64 top = bottom + U64(std::max(view.height(), 0));
  int first = 0;
  int last = 0;
  if (!FindVisibleBlocks(m_blocks, bottom, top, m_metrics, &first, &last))
    return true;

  g_paint.showEncodings = GetPrefValue(PREF_SHOW_ENCODINGS_ITRACE) != 0;
  g_paint.format = int(GetPrefValue(PREF_TIMESTAMP_FORMAT));
  g_paint.hexBlocks = GetPrefValue(PREF_SHOW_HEX_BLOCKS) != 0;
  g_paint.hasReferences = g_TraceStore.markers.Count > 0;
  g_paint.tracepoints.clear();
  {
    // GetTracepoints receives no length, so the buffer is given its full size first; the loop is
    // bounded by that size as well as by the returned count.
    QVector<TP> list(static_cast<int>(kMaxTracepoints));
    const U32 count = CDevice::Instance()->GetTracepoints(list.data());
    for (U32 i = 0; i < count && i < U32(list.size()); ++i) {
      const TP& tp = list[int(i)];
      if (tp.State != BP_STATE_ON && tp.State != BP_STATE_DISABLED)
        continue;
      RowIcon icon;
      icon.marker = tp.State == BP_STATE_ON ? kMarkerTracepoint : kMarkerTracepointDisabled;
      // Operation 0 gets the start mark, any other value the stop mark.
      icon.mark = tp.Operation == 0 ? kMarkerTraceStart : kMarkerTraceStop;
      g_paint.tracepoints.insert(U32(tp.Addr), icon);
    }
  }
  const CFuncBlock& lastBlock = m_blocks[last];
  // The last index is inclusive: a block starting at 40 with 5 rows ends at 44. Counting an empty
  // block as 1 stops the subtraction from going below its first index.
  UpdateTimestampColumn(m_blocks[first].firstIndex, U64(lastBlock.firstIndex) + std::max<U32>(lastBlock.count, 1) - 1);

  p.setClipRect(canvasWidget->rect().adjusted(3, 2, -3, -2));
  p.setFont(canvasWidget->font());
  for (int b = first; b <= last; ++b)
    PaintBlock(p, b, view, bottom);
  if (first == 0) {
    const int y = ContentYToCanvas(BlockBottom(m_blocks[0])) + 2;
    p.setPen(QColor(0xAA, 0xAA, 0xAA));
    p.drawLine(view.left() + 2, y, view.right() - 2, y);
  }
  // Painted after the blocks so that it covers the rows scrolled beneath it.
  if (m_pinnedBlock >= 0)
    PaintHeader(p, m_pinnedBlock, PinnedHeaderRect(), m_selection == CItem{m_pinnedBlock, -1});
  // Qt allows one active painter per widget, so this one ends before pending scrolls run, as those
  // could lead to another paint.
  p.end();
  if (!m_blocks.IsEmpty()) {
    RunPendingScrolls();
    // Takes in the content width that the rows and annotations just painted may have increased.
    UpdateScrollBars();
  }
  return true;
}

void CInstrTraceWindow::PaintBlock(QPainter& p, int b, const QRect& view, U64 viewBottom)
{
  const CFuncBlock& block = m_blocks[b];
  const U64 blockBottom = BlockBottom(block);
  const QRect blockRect(view.x(), ContentYToCanvas(blockBottom + BlockHeight(block, m_metrics)), view.width(),
                        int(BlockHeight(block, m_metrics)));
  if (block.expanded && block.count > 0) {
    const U64 viewTop = viewBottom + U64(view.height());
    const U64 rowH = U64(m_metrics.rowHeight);
    // The guards keep the unsigned subtractions from wrapping. With a block bottom of 50, a view
    // from 130 to 530 and rows of 20, the first row is 80 / 20 = 4 and the last 480 / 20 = 24. The
    // limit of count - 1 applies because the header lies above the rows.
    const int firstRow = blockBottom >= viewBottom ? 0 : int(std::min<U64>((viewBottom - blockBottom) / rowH, block.count - 1));
    const int lastRow = viewTop <= blockBottom ? 0 : int(std::min<U64>((viewTop - blockBottom) / rowH, block.count - 1));
    QVector<int> widths(lastRow - firstRow + 1, 0);
    for (int r = firstRow; r <= lastRow; ++r) {
      // Row r starts r row heights above the block's bottom, so its upper edge, where the
      // rectangle begins, is at r + 1.
      const QRect rowRect(view.x(), ContentYToCanvas(blockBottom + U64(r + 1) * rowH), view.width(), int(rowH));
      // Widths are stored relative to firstRow, and PaintAnnotations must index them the same way.
      widths[r - firstRow] = PaintRow(p, b, r, rowRect);
    }
    PaintAnnotations(p, b, view, viewBottom, firstRow, lastRow, widths);
  }
  // The frame: a thin line around the rows.
  if (block.expanded && block.count > 0) {
    p.setPen(ShadeColor(GetBaseColor(), 30));
    p.setBrush(Qt::NoBrush);
    // The frame's top edge falls on the header's last pixel line, so the header is painted after
    // it and covers that edge.
    p.drawRect(blockRect.adjusted(0, m_metrics.headerHeight - 1, -1, -1));
  }
  const QRect header(blockRect.x(), blockRect.y(), blockRect.width(), m_metrics.headerHeight);
  PaintHeader(p, b, header, m_selection == CItem{b, -1});
}

void CInstrTraceWindow::PaintHeader(QPainter& p, int b, const QRect& rect, bool selected)
{
  const CFuncBlock& block = m_blocks[b];
  // Selection colors appear only with focus; without it a selected header looks like the others.
  const bool highlight = selected && HasFocus();
  const QColor fill = highlight ? GetPrefColor(COLOR_SELECTION_HIGHLIGHT) : ShadeColor(GetBaseColor(), 15);
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(ShadeColor(fill, 60));
  p.setBrush(fill);
  // The half-pixel inset puts the one-pixel antialiased outline on pixel centers, which keeps it
  // crisp.
  p.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
  p.restore();
  int textLeft = rect.x() + m_metrics.charWidth / 2;
  // An empty block has nothing to expand, so it gets no indicator and its title moves left.
  if (block.count > 0) {
    const QRect indicator = ExpandIndicatorRect(rect);
    DrawExpandIndicator(indicator, &p, block.expanded);
    textLeft = indicator.right() + 1 + m_metrics.charWidth / 2;
  }
  p.save();
  p.setFont(GetFont(FONT_APP));
  p.setPen(highlight ? GetPrefColor(COLOR_SELECTION_HIGHLIGHT_TEXT) : GetTextColor(true));
  const QRect text(textLeft, rect.y(), rect.right() - textLeft, rect.height());
  p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, GetBlockTitle(b));
  p.drawText(text, Qt::AlignRight | Qt::AlignVCenter, FormatDecimalInt(int(block.count), true) + QStringLiteral(" "));
  p.restore();
}

int CInstrTraceWindow::PaintRow(QPainter& p, int b, int r, const QRect& rect)
{
  const CFuncBlock& block = m_blocks[b];
  const U64 viewIndex = U64(block.firstIndex) + U64(r);
  const U32 pc = m_blocks.PcAt(viewIndex);
  const bool selected = m_selection == CItem{b, r};
  const bool backtrace = IsBacktraceSelected();
  const bool focused = HasFocus();
  if (selected) {
    QColor fill = GetBaseColor();
    // The backtrace color takes precedence over the focus color, and the text then keeps its
    // normal color, as highlightText below requires focus without a backtrace.
    if (backtrace)
      fill = GetPrefColor(COLOR_PC_BACKTRACE);
    else if (focused)
      fill = GetPrefColor(COLOR_SELECTION_HIGHLIGHT);
    else
      fill = ShadeColor(GetBaseColor(), 20);
    p.fillRect(rect, fill);
  }
  const bool highlightText = selected && focused && !backtrace;
  p.setPen(highlightText ? GetPrefColor(COLOR_SELECTION_HIGHLIGHT_TEXT) : GetTextColor(true));
  QRect textRect = rect;
  // Horizontal scrolling shifts only the contents; the selection fill above spans the full row at
  // any scroll position.
  textRect.setLeft(rect.left() + 3 - horizontalScrollBar->value());
  int chars = 0;
  const RowIcon icon = IconAt(pc);
  if (icon.marker) {
    const QPixmap pixmap = CodeViewHooks::MarkerIcon(icon.marker);
    if (!pixmap.isNull()) {
      const QPixmap scaled = pixmap.scaled(m_iconSize, m_iconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
      p.drawPixmap(textRect.left(), rect.y() + (rect.height() - scaled.height()) / 2, scaled);
      if (icon.mark) {
        const QPixmap mark = CodeViewHooks::MarkerIcon(icon.mark)
                               .scaled(m_smallIconSize, m_smallIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        p.drawPixmap(textRect.left() + m_iconSize / 3, rect.y() + (rect.height() - scaled.height()) / 2 + m_iconSize / 3,
                     mark);
      }
    }
    // The space is reserved even when no pixmap was available, and counted as two characters in
    // the row width.
    textRect.setLeft(textRect.left() + m_iconSize);
    chars += 2;
  }
  if (m_timestampChars > 0) {
    QColor color;
    const QString stamp = TimestampText(viewIndex, &color, highlightText);
    p.save();
    p.setPen(color);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, stamp);
    p.restore();
    textRect.setLeft(textRect.left() + m_timestampChars * m_metrics.charWidth);
    chars += m_timestampChars;
  }
  // The left edge of the instruction text, past icon and stamp, in canvas pixels with the
  // horizontal scroll already applied.
  m_rowTextX.insert(I64(viewIndex), textRect.left());
  if (pc < kMarkerAddresses) {
    // Analyzing the whole function may cache this instruction's text along with its neighbors'.
    // Only if it is still missing is the single instruction disassembled.
    if (!IsInstTextCached(pc)) {
      AnalyzeFunction(pc);
      if (!IsInstTextCached(pc))
        DisassembleInstCached(I64(pc));
    }
    chars += CodeViewHooks::PaintTextRow(&p, textRect, pc, highlightText, g_paint.showEncodings, false, 255);
  } else {
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, MarkerRowText());
    chars += 8;
  }
  // Only grows here, so the horizontal range does not jump as rows of different length scroll by.
  // 40 characters at 8 pixels give 41 * 8 + 6 = 334.
  m_contentWidth = std::max(m_contentWidth, (chars + 1) * m_metrics.charWidth + 6);
  return chars;
}

// ---- Source annotations ----

QString CInstrTraceWindow::AnnotationText(int b, int row) const
{
  // Tries three sources in turn, walking from the given row toward older ones: the first usable
  // source line, then a symbol at one of the addresses, then the function around the last address
  // seen. Without any of them the result is empty.
  const CFuncBlock& block = m_blocks[b];
  U32 lastPc = 0;
  for (int r = row; r < int(block.count) && r < row + kAnnotationSearchRows; ++r) {
    const U32 pc = m_blocks.PcAt(U64(block.firstIndex) + U64(r));
    if (pc >= kMarkerAddresses)
      continue;
    lastPc = pc;
    const CSrcLoc loc = ElfApi::GetFirstRecordedSrcLoc(pc);
    if (!loc.IsUsable())
      continue;
    // Without a source window holding the file, each line is read from disk.
    const U64 key = (U64(loc.file) << 32) | loc.line;
    const auto cached = m_annotationLines.constFind(key);
    if (cached != m_annotationLines.constEnd())
      return *cached;
    QString line = CSrcLoc::GetTextLine(loc).trimmed();
    // An empty line may only mean that the text is not loaded yet, so the file is requested and
    // the line read once more.
    if (line.isEmpty()) {
      CSrcLoc::GetFileText(loc, true);
      line = CSrcLoc::GetTextLine(loc).trimmed();
    }
    // Empty results are cached as well, so a blank line or unreadable file is not tried again at
    // each paint.
    m_annotationLines.insert(key, line);
    return line;
  }
  for (int r = row; r < int(block.count) && r < row + kAnnotationSearchRows; ++r) {
    const U32 pc = m_blocks.PcAt(U64(block.firstIndex) + U64(r));
    if (pc >= kMarkerAddresses)
      continue;
    const ELF_SYM_HANDLE symbol = ElfApi::GetElfSymAtAddr(pc);
    const QString name = symbol ? ElfApi::GetSymName(symbol, 0).trimmed() : QString();
    if (!name.isEmpty())
      return name;
  }
  const ELF_SYM_HANDLE function = lastPc ? ElfApi::GetFuncAtAddr(lastPc, false) : 0;
  return function ? ElfApi::GetSymName(function, 0).trimmed() : QString();
}

void CInstrTraceWindow::PaintAnnotations(QPainter& p, int b, const QRect& view, U64 viewBottom, int firstRow,
                                         int lastRow, const QVector<int>& rowWidths)
{
  const CFuncBlock& block = m_blocks[b];
  const U64 blockBottom = BlockBottom(block);
  const U64 rowH = U64(m_metrics.rowHeight);
  struct Run {
    int first;
    int last;
    int x;
    QString text;
  };
  QVector<Run> runs;
  // A run is a stretch of neighboring rows with equal source locations; it gets one annotation and
  // one connector.
  auto locsAt = [&](int r) { return ElfApi::GetSrcLocsAtAddr(m_blocks.PcAt(U64(block.firstIndex) + U64(r))); };
  int runStart = firstRow;
  int widest = 0;
  QSrcLocs current = locsAt(firstRow);
  // The run of the top visible row may end above the view: follow it there.
  const int searchEnd = std::min<int>(int(block.count) - 1, lastRow + kAnnotationSearchRows);
  for (int r = firstRow; r <= searchEnd; ++r) {
    // Widths exist only for painted rows, so rows above the view extend a run without affecting
    // its text position.
    if (r <= lastRow)
      widest = std::max(widest, rowWidths[r - firstRow]);
    const bool lastOfBlock = r == int(block.count) - 1;
    QSrcLocs next;
    if (!lastOfBlock)
      next = locsAt(r + 1);
    if (lastOfBlock || next != current) {
      if (r <= lastRow || runStart <= lastRow)
        runs.append({runStart, r, (widest + 1) * m_metrics.charWidth + 6, QString()});
      runStart = r + 1;
      widest = 0;
      current = next;
      // Stops at the first run that reaches the last visible row. With rows 10 to 19 visible and a
      // run from 17 to 25, the walk goes on to 25 and ends there.
      if (r >= lastRow)
        break;
    }
  }
  // Annotations in one 100-pixel band line up at the band's largest x.
  QHash<int, int> bandMax;
  // Runs at x 230 and 270 share band 2 and both move to 270, while one at 310 stays in band 3.
  for (const Run& run : runs)
    bandMax[run.x / kAnnotationBand] = std::max(bandMax.value(run.x / kAnnotationBand), run.x);
  const int hOffset = horizontalScrollBar->value();
  // Without a pinned header the limit lies far above the canvas, so it holds back no visible
  // connector.
  const int pinnedBottom = m_pinnedBlock >= 0 ? PinnedHeaderRect().bottom() : -1000000;
  for (Run& run : runs) {
    run.x = bandMax.value(run.x / kAnnotationBand);
    // Level with the run's oldest row.
    const int y = ContentYToCanvas(blockBottom + U64(run.last + 1) * rowH);
    // run.x stays independent of scrolling, for the content width and the recorded annotations;
    // only the drawing position takes the offset.
    const int x = view.x() + run.x - hOffset;
    // Connector: from the newest row's middle to the oldest's, beside the text.
    const int yNewest = ContentYToCanvas(blockBottom + U64(run.first) * rowH) - int(rowH) / 2;
    const int yOldest = ContentYToCanvas(blockBottom + U64(run.last) * rowH) - int(rowH) / 2;
    p.setPen(GetPrefColor(COLOR_TABLE_GRID_LINES));
    if (std::min(yNewest, yOldest) > pinnedBottom + 5) {
      p.drawLine(x - 4, yOldest, x - 4, yNewest);
      p.drawLine(x - 6, yNewest, x - 4, yNewest);
      p.drawLine(x - 4, yOldest, x - 1, yOldest);
    }
    // The search starts at the run's oldest row, the one the text is drawn level with.
    run.text = AnnotationText(b, run.last);
    if (run.text.isEmpty())
      continue;
    const I64 annotatedIndex = I64(block.firstIndex) + run.last;
    const bool selected = m_selection == CItem{b, run.last} && HasFocus();
    // Updated before the off-view test, so text beyond the right edge still widens the scroll
    // range and can be reached.
    m_contentWidth = std::max(m_contentWidth, run.x + (run.text.size() + 2) * m_metrics.charWidth);
    if (x >= view.right() - 10)
      continue;
    p.setPen(selected ? GetPrefColor(COLOR_SELECTION_HIGHLIGHT_TEXT) : GetTextColor(false));
    const QRect textRect(x, y, view.right() - x, int(rowH));
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, run.text);
    // Holds only annotations that were actually drawn, each under the view index of its run's
    // oldest row.
    m_paintedAnnotations.append({annotatedIndex, run.x, run.text});
  }
}
