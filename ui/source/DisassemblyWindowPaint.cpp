// Painting of the disassembly window: row backgrounds by state, header and
// item rows, the block selection, the scroll bars and the side-bar marks.

#include "ui/source/DisassemblyWindow.h"

#include "core/NumberText.h"
#include "core/PrefValues.h"
#include "core/SourceTokenizer.h"
#include "core/ui/BacktracePosition.h"
#include "core/ui/Colors.h"
#include "core/ui/Drawing.h"
#include "core/EnumTable.h"
#include "device/BreakpointRecords.h"
#include "device/CoreModule.h"
#include "device/Device.h"
#include "device/FunctionAnalysis.h"
#include "ui/source/SideBar.h"
#include "values/BreakpointList.h"
#include "values/CallStack.h"

#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>

#include <vector>

namespace {
constexpr int kRowPixelWidth = 1500;
constexpr int kAddrColumnCells = 11;
constexpr int kEncodingColumnCells = 11;
// Limit for indexes into m_callSiteFlags, which must hold at least this many entries; rows further
// down the view are not marked.
constexpr int kCallSiteFlagCount = 10000;

// The breakpoint at an address as the side bar marks it: its state
// (BP_STATES) and whether a source-line breakpoint made it.
struct BreakpointMark {
  int state = 0;
  bool fromSourceLine = false;
};

// Without a breakpoint window, the engine's own: states without the
// source-line flag.
BreakpointMark GetBreakpointMark(const BreakpointList* list, U32 addr)
{
  BreakpointMark mark;
  if (list) {
    const BreakpointRecord record = list->GetBreakpoint(U64(addr));
    mark.state = record.state;
    mark.fromSourceLine = record.derived;
    return mark;
  }
  DEVICE_BP bp{};
  if (CDevice::Instance()->GetBreakpoint(&bp, addr) && bp.InUse && bp.Addr == addr)
    mark.state = bp.State;
  return mark;
}

bool DisasmTargetHalted()
{
  CDevice* device = CDevice::Instance();
  return device->Connected.load() && device->Halted.load();
}

bool DisasmHeaderActionsOn()
{
  return GetPrefValue(PREF_SHOW_ASM_LABELS) != 0 || GetPrefValue(PREF_SHOW_ASM_SOURCE) != 0;
}
}  // namespace

void CDisassemblyWindow::SetBreakpointList(const BreakpointList* list)
{
  // The old list is disconnected first, or its changes would go on refreshing the marks. A null
  // list is allowed: the marks then come from the device.
  if (m_breakpoints)
    disconnect(m_breakpoints, nullptr, this, nullptr);
  m_breakpoints = list;
  // The marks follow the list's refresh, whichever hears an event first.
  if (list)
    connect(list, &BreakpointList::Changed, this, &CDisassemblyWindow::UpdateSidebar);
  UpdateSidebar();
}

// ---- Repaint bookkeeping ----

void CDisassemblyWindow::Repaint()
{
  ScheduleRepaintAll();
  RequestUpdate();
}

// Fills the set with the visible indexes, so its size reaches the visible row count. OnPaint takes
// that size as the sign of a full redraw and clears the background.
int CDisassemblyWindow::ScheduleRepaintAll()
{
  const int count = GetVisibleRowCount();
  m_repaintRows.clear();
  for (int i = 0; i < count; ++i)
    m_repaintRows.insert(i);
  return count;
}

void CDisassemblyWindow::ScheduleRepaintRow(int visibleRow)
{
  // Callers pass plain differences such as SelectedRow - TopRow, which can be negative or off the
  // screen; those are dropped here.
  if (visibleRow >= 0 && visibleRow < GetVisibleRowCount() - 1)
    m_repaintRows.insert(visibleRow);
}

void CDisassemblyWindow::RequestUpdate()
{
  if (!m_workTimer->isActive())
    m_workTimer->start();
  textEditor->viewport()->update();
}

void CDisassemblyWindow::OnDoWorkTimerTimeout()
{
  m_rows.SetVisibleRowCount(GetVisibleRowCount());
  const int rowsBefore = m_rows.RowCount();
  const int topBefore = m_rows.TopRow;
  const bool again = m_rows.ExtendForView();
  if (m_rows.RowCount() != rowsBefore || m_rows.TopRow != topBefore) {
    UpdateSidebar();
    UpdateVertScrollBar();
    ScheduleRepaintAll();
    textEditor->viewport()->update();
  }
  // Fetch again only while the view still passes an end that grew.
  if (again && m_rows.RowCount() != rowsBefore)
    m_workTimer->start();
}

void CDisassemblyWindow::AfterViewMoved()
{
  UpdateSidebar();
  UpdateVertScrollBar();
  Repaint();
}

// ---- Painting ----

QRect CDisassemblyWindow::RowRect(int visibleRow) const
{
  const int h = scrollBarH->value();
  // A QRect built from two points includes both, hence the -1. With 16 pixel lines visible row 2
  // covers y 32 to 47 and row 3 starts at 48. Subtracting h moves the row left by the horizontal
  // scroll.
  return QRect(QPoint(1 - h, visibleRow * m_lineHeight),
               QPoint(kRowPixelWidth - h, (visibleRow + 1) * m_lineHeight - 1));
}

bool CDisassemblyWindow::OnPaint(QWidget* widget)
{
  if (widget != textEditor->viewport())
    return false;
  // An empty set means that the paint was not asked for through the schedule, for example after
  // the window was uncovered, so all rows are drawn.
  if (m_repaintRows.isEmpty())
    ScheduleRepaintAll();
  QPainter painter(widget);
  painter.setFont(textEditor->font());
  if (m_repaintRows.size() >= GetVisibleRowCount())
    painter.fillRect(widget->rect(), QColor::fromRgb(GetAsmBackgroundColor()));
  if (!IsEmpty()) {
    PaintRowBackgrounds(&painter);
    PaintRows(&painter);
    if (HasFocus() && HasBlockSelection() && m_selAnchor.x() != m_selCursor.x()) {
      const int left = std::min(m_selAnchor.x(), m_selCursor.x());
      const int right = std::max(m_selAnchor.x(), m_selCursor.x());
      const int top = std::min(m_selAnchor.y(), m_selCursor.y());
      const int bottom = std::max(m_selAnchor.y(), m_selCursor.y());
      // Rows become view positions by subtracting TopRow, and bottom + 1 takes in the last row:
      // rows 12 to 13 with top row 10 and 16 pixel lines span y 32 to 64.
      DrawSelectionRect(&painter, QRectF(QPointF(m_charWidth * left, m_lineHeight * (top - m_rows.TopRow)),
                                         QPointF(m_charWidth * right, m_lineHeight * (bottom + 1 - m_rows.TopRow))));
    }
  }
  // Comes after the rows, since painting them is what raises m_maxTextWidth.
  UpdateHorizScrollBar();
  m_repaintRows.clear();
  return true;
}

void CDisassemblyWindow::MarkCallSiteRows()
{
  // The flags may be out of date while the target runs; the colour functions check for a halt
  // before reading them.
  if (!DisasmTargetHalted())
    return;
  const int count = std::min(GetVisibleRowCount(), kCallSiteFlagCount);
  if (m_callSitesMarked)
    std::fill(m_callSiteFlags.begin(), m_callSiteFlags.begin() + count, false);
  m_callSitesMarked = false;
  for (const U64 addr : CCallStack::Instance()->GetCallSiteAddrs()) {
    if (addr > 0xFFFFFFFFull)
      continue;
    const int row = m_rows.FindRowOfAddr(static_cast<U32>(addr));
    const int visible = row - m_rows.TopRow;
    if (row >= 0 && visible >= 0 && visible < count) {
      m_callSiteFlags[static_cast<size_t>(visible)] = true;
      m_callSitesMarked = true;
    }
  }
}

void CDisassemblyWindow::PaintRowBackgrounds(QPainter* painter)
{
  // Must run before the fills, because GetRowBackgroundColor reads the flags set here.
  MarkCallSiteRows();
  const int count = GetVisibleRowCount();
  for (const int index : m_repaintRows)
    if (index < count)
      painter->fillRect(RowRect(index), GetRowBackgroundColor(m_rows.TopRow + index));
}

// The first match wins: backtrace selection, program counter, call site, focused selection, then
// the row's own colour, and the plain background where no row exists. A selected row holding the
// program counter therefore shows the counter's colour. GetRowTextColor tests its states in the
// same order, so a change to the order here needs the same change there to keep text and
// background paired.
QColor CDisassemblyWindow::GetRowBackgroundColor(int row) const
{
  const bool halted = DisasmTargetHalted();
  const int visible = row - m_rows.TopRow;
  if (row == m_rows.SelectedRow && IsBacktraceSelected())
    return GetPrefColor(COLOR_PC_BACKTRACE);
  // Row(row) has to be tested too: above the table row is negative, and a failed lookup is
  // negative as well, so the two could match by accident.
  if (halted && m_rows.PcRowAddr != ~U64(0) && m_rows.Row(row) &&
      row == m_rows.FindRowOfAddr(static_cast<U32>(m_rows.PcRowAddr)))
    return GetPrefColor(IsActive() ? COLOR_PC_ACTIVE : COLOR_PC_INACTIVE);
  if (halted && visible >= 0 && visible < kCallSiteFlagCount && m_callSiteFlags[static_cast<size_t>(visible)])
    return GetPrefColor(IsActive() ? COLOR_CALL_SITE_ACTIVE : COLOR_CALL_SITE_INACTIVE);
  if (row == m_rows.SelectedRow && HasFocus() && !HasBlockSelection())
    return GetPrefColor(COLOR_SELECTION_HIGHLIGHT);
  if (const DisasmRow* r = m_rows.Row(row))
    return ColorFromRef(r->BackColor);
  return QColor::fromRgb(GetAsmBackgroundColor());
}

QColor CDisassemblyWindow::GetRowTextColor(int row) const
{
  const bool halted = DisasmTargetHalted();
  const int visible = row - m_rows.TopRow;
  if (row == m_rows.SelectedRow && IsBacktraceSelected())
    return Qt::black;
  if (halted && m_rows.PcRowAddr != ~U64(0) && m_rows.Row(row) &&
      row == m_rows.FindRowOfAddr(static_cast<U32>(m_rows.PcRowAddr)))
    return GetTextColor(true);
  if (halted && visible >= 0 && visible < kCallSiteFlagCount && m_callSiteFlags[static_cast<size_t>(visible)])
    return GetTextColor(true);
  if (row == m_rows.SelectedRow && HasFocus() && !HasBlockSelection())
    return GetPrefColor(COLOR_SELECTION_HIGHLIGHT_TEXT);
  if (m_rows.IsHeaderRow(row))
    return ColorFromRef(m_rows.Row(row)->TextColor);
  return GetTextColor(true);
}

void CDisassemblyWindow::PaintRows(QPainter* painter)
{
  const bool indent = DisasmHeaderActionsOn();
  const bool encodings = GetPrefValue(PREF_SHOW_ENCODINGS_ASM) != 0;
  const QColor selection = GetPrefColor(COLOR_SELECTION_HIGHLIGHT);
  for (const int index : m_repaintRows) {
    const int row = m_rows.TopRow + index;
    const DisasmRow* r = m_rows.Row(row);
    if (!r)
      continue;
    QRect rect = RowRect(index);
    painter->setPen(GetRowTextColor(row));
    if (m_rows.IsHeaderRow(row)) {
      painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, r->Text);
      m_maxTextWidth = std::max(m_maxTextWidth, m_charWidth * r->Text.size());
      continue;
    }
    if (indent)
      rect.setLeft(rect.left() + m_charWidth);
    // On the selection background syntax colours are left out, and the instruction text keeps the
    // pen set above.
    const bool singleColor = GetRowBackgroundColor(row) == selection;
    PaintTextRow(painter, rect, r->Addr, singleColor, encodings, true, 255);
  }
}

// Draws address, encoding and instruction from left to right, moving rect's left edge on the way,
// so the caller's rect is changed. Returns the row's length in cells, counted before the comment
// is aligned: 30 characters with encodings give 30 + 11 + 11 = 52.
int CDisassemblyWindow::PaintTextRow(QPainter* painter, QRect& rect, U32 addr, bool singleColor,
                                     bool showEncodings, bool alignComment, int alpha)
{
  QString text = GetInstText(addr);
  painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, FormatHex(addr, 8, false, true));
  rect.setLeft(rect.left() + kAddrColumnCells * m_charWidth);
  int length = text.size() + kAddrColumnCells;
  if (showEncodings) {
    painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, GetEncodingText(addr, true));
    rect.setLeft(rect.left() + kEncodingColumnCells * m_charWidth);
    length += kEncodingColumnCells;
  }
  if (alignComment)
    text = AlignComment(text);
  if (singleColor) {
    painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, text);
    // The scroll value was subtracted in RowRect, so it is added back; the width then does not
    // depend on how far the view is scrolled.
    m_maxTextWidth = std::max(m_maxTextWidth, rect.left() + m_charWidth * text.size() + scrollBarH->value());
  } else {
    PaintSyntaxSpans(painter, rect, text, alpha);
  }
  return length;
}

void CDisassemblyWindow::PaintSyntaxSpans(QPainter* painter, const QRect& rect, const QString& text, int alpha)
{
  QList<HighlightSpan> spans;
  QList<int> kinds;
  int state = 0;
  SetDisassemblyMnemonicColumn(0, static_cast<int>(Core::GetStaticInfo().maxMnemonicLength));
  TokenizeDisassemblyLine(text, spans, kinds, &state);
  // The loop below draws spans and nothing else, so the gaps between tokens must become spans too
  // or their text would be missing.
  FillHighlightGaps(spans, kinds, text.size());
  const QColor textColor = GetTextColor(true);
  const QColor pen = painter->pen().color();
  QColor current = pen;
  for (int i = 0; i < spans.size(); ++i) {
    QColor color = GetSyntaxColor(kinds.at(i));
    if (color == textColor && alpha != 255)
      color.setAlpha(alpha);
    if (color != current) {
      painter->setPen(color);
      current = color;
    }
    // A span is placed by its cell, not by the measured width of the text before it: with a left
    // edge of 89 and 8 pixel cells, a span starting at 10 is drawn at x = 169.
    const QRect spanRect(rect.left() + spans.at(i).start * m_charWidth, rect.top(), m_charWidth * spans.at(i).length,
                         rect.height());
    painter->drawText(spanRect, Qt::AlignLeft | Qt::AlignVCenter, text.mid(spans.at(i).start, spans.at(i).length));
    m_maxTextWidth = std::max(m_maxTextWidth, spanRect.right() + scrollBarH->value());
  }
  if (current != pen)
    painter->setPen(pen);
}

QString CDisassemblyWindow::GetEncodingText(U32 addr, bool blockSeparator)
{
  // The leading :: is needed: without it the member, which takes the same parameters, would call
  // itself without end.
  return ::GetEncodingText(addr, blockSeparator);
}

QString CDisassemblyWindow::GetItemRowText(U32 addr) const
{
  return ::GetItemRowText(addr, DisasmHeaderActionsOn());
}

// ---- Scroll bars ----

void CDisassemblyWindow::UpdateVertScrollBar()
{
  const int visible = GetVisibleRowCount();
  // The highest top row that still fills the view: 300 rows with 40 visible give a range of 0 to
  // 260. Tables that fit the view get 0 to 1.
  const int n = m_rows.RowCount() - visible;
  if (m_rows.RowCount() != visible && n > 1)
    scrollBar->setRange(0, n);
  else
    scrollBar->setRange(0, 1);
  scrollBar->setPageStep(std::max(visible - 1, 1));
  scrollBar->setSingleStep(1);
  // The view may stand past the table's ends while rows are fetched.
  const QSignalBlocker block(scrollBar);
  // The bar limits the value to its range, while TopRow keeps the real position. Signals are
  // blocked so that this write is not taken for a scroll by the user.
  scrollBar->setValue(m_rows.TopRow);
}

void CDisassemblyWindow::UpdateHorizScrollBar()
{
  // Pixels of text that do not fit: a widest row of 900 with 8 pixel cells in an editor 700 wide
  // gives 900 + 8 - 700 + 2 = 210.
  const int m = std::max(m_maxTextWidth + m_charWidth - textEditor->width() + 2, 0);
  // This runs inside the paint, so range and visibility are touched just when they differ; setting
  // them regardless could cause another layout and paint.
  if (scrollBarH->maximum() != m)
    scrollBarH->setRange(0, m);
  const bool show = m >= 1;
  if (frameHorizScrollBar->isVisibleTo(this) != show)
    frameHorizScrollBar->setVisible(show);
  scrollBarH->setSingleStep(m_lineHeight);
}

// ---- Side bar ----

void CDisassemblyWindow::UpdateSidebar()
{
  const int visibleCount = GetVisibleRowCount();
  // While the table does not cover the whole view the old marks stay. The work timer's handler
  // calls this again when the rows have changed.
  if (m_rows.TopRow < 0 || m_rows.TopRow + visibleCount > m_rows.RowCount())
    return;
  const bool halted = DisasmTargetHalted();
  CDevice* device = CDevice::Instance();
  const U64 pc = AlignDisasmAddr(static_cast<U64>(device->ExecState.PC.load()) & 0xFFFFFFFFull);
  std::vector<TP> tracepoints(kMaxTracepoints);
  const U32 tpCount = device->GetTracepoints(tracepoints.data());
  CCallStack* callStack = CCallStack::Instance();

  // The first three lists run in parallel, with one entry per row that has a mark; the last two
  // hold one entry per item row. Row indexes count from the top of the view.
  QList<int> iconRows;
  QList<U32> firstMarks, secondMarks;
  QList<int> addrRows;
  QList<U32> starts;
  for (int index = 0; index < visibleCount; ++index) {
    const int row = m_rows.TopRow + index;
    const DisasmRow* r = m_rows.Row(row);
    if (!r || m_rows.IsHeaderRow(row))
      continue;
    const TP* tp = nullptr;
    for (U32 i = 0; i < tpCount && !tp; ++i)
      if (tracepoints[i].Addr == r->Addr)
        tp = &tracepoints[i];
    U32 first = SIDE_BAR_MARKER_NONE;
    const BreakpointMark bp = GetBreakpointMark(m_breakpoints, r->Addr);
    if (bp.state == BP_STATE_ON)
      first = bp.fromSourceLine ? SIDE_BAR_MARKER_BREAKPOINT : SIDE_BAR_MARKER_BREAKPOINT_SMALL;
    else if (bp.state == BP_STATE_DISABLED)
      first = bp.fromSourceLine ? SIDE_BAR_MARKER_BREAKPOINT_DISABLED : SIDE_BAR_MARKER_BREAKPOINT_CLEAR;
    // A breakpoint takes the first mark, so a tracepoint shows there just when no breakpoint does;
    // states other than 1 and 3 leave it empty.
    if (first == SIDE_BAR_MARKER_NONE && tp) {
      if (tp->State == 1)
        first = SIDE_BAR_MARKER_TRACEPOINT_SMALL;
      else if (tp->State == 3)
        first = SIDE_BAR_MARKER_TRACEPOINT_SMALL_DISABLED;
    }
    // One mark per row, by rank: program counter, call site, then trace start or stop. A call site
    // that holds the program counter shows the counter's mark.
    U32 second = SIDE_BAR_MARKER_NONE;
    if (halted && r->Addr == pc)
      second = SIDE_BAR_MARKER_PC;
    else if (halted && callStack->IsCallSite(U64(r->Addr)))
      second = SIDE_BAR_MARKER_CALL_SITE;
    else if (tp)
      second = tp->Operation == TP_OP_START ? SIDE_BAR_MARKER_TRACE_START : SIDE_BAR_MARKER_TRACE_STOP;
    if (first != SIDE_BAR_MARKER_NONE || second != SIDE_BAR_MARKER_NONE) {
      iconRows.append(index);
      firstMarks.append(first);
      secondMarks.append(second);
    }
    addrRows.append(index);
    starts.append(r->Addr);
  }
  sideBar->SetRowIcons(iconRows, firstMarks, secondMarks);
  sideBar->SetRowAddrs(addrRows, starts, starts);
}
