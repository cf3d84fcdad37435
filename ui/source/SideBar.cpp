/*
 * Paints the strip beside a text view and turns mouse activity over it into click signals and tool
 * tips. The owner sets the row height, which also scales the markers, then hands over address
 * ranges and markers keyed by visible row; the setters store them and request a repaint.
 * paintEvent settles the width from the digits of the visible counts, then draws backgrounds with
 * counts, and the markers on top. A repeating timer repaints while the total fetch count changes,
 * and a one-shot timer waits for the mouse to rest before showing the tool tip.
 */
#include "ui/source/SideBar.h"

#include "core/NumberText.h"
#include "core/ui/Colors.h"
#include "core/ui/Drawing.h"
#include "core/ui/Fonts.h"
#include "core/ui/Icons.h"
#include "device/CodeProfile.h"
#include "symbols/store/ElfApi.h"
#include "symbols/store/SrcLoc.h"
#include "ui/framework/ToolTip.h"
#include "ui/framework/Window.h"

#include <QCursor>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

const int kUpdateIntervalMs = 200;
const int kSideBarToolTipDelayMs = 250;
// At 200 ms a tick this is about two seconds for one running side bar; several bars count the
// shared s_repaintCountdown down together and reach 0 sooner.
const int kTrailingRepaints = 10;  // ticks that still repaint once the count stays
const int kMaxCountDigits = 17;
const U32 kNoAddr = 0xFFFFFFFF;

// Indexed by marker identifier, so the order must follow SIDE_BAR_MARKERS; entry 0 may be null
// because LoadIcons starts at 1.
const char* const kMarkerImages[SIDE_BAR_MARKER_COUNT] = {
  nullptr,
  "breakpoint-11.png",
  "breakpoint-clear-11.png",
  "breakpoint-17.png",
  "breakpoint-disabled-17.png",
  "tracepoint-12.png",
  "tracepoint-disabled-12.png",
  "tracepoint-17.png",
  "tracepoint-disabled-16.png",
  "grey-dot-17.png",
  "arrow-pc-yellow-12.png",
  "arrow-pc-12.png",
  "play-12.png",
  "stop-12.png",
};

// Shared by all side bars: they sit side by side and follow one profile store.
U32 s_lastPaintedWidth = 0;
U64 s_lastTotalCount = 0;
int s_repaintCountdown = 0;

// To the nearest integer, halves upward (also below zero).
int RoundHalfUp(double v)
{
  // A plain cast would cut towards zero; with floor, 2.5 becomes 3 and -0.5 becomes 0.
  return static_cast<int>(std::floor(v + 0.5));
}

int DigitsOf(U64 count)
{
  // The logarithm of 0 is minus infinity, which has no integer value, so 0 is answered first.
  if (count == 0)
    return 1;
  // For 1234 the logarithm is about 3.09, cut to 3, and adding 1 gives 4 digits.
  return static_cast<int>(std::floor(std::log10(static_cast<float>(count)))) + 1;
}

QString Percent(U64 part, U64 whole)
{
  // The product is taken in double, where a large count times 100 cannot wrap; 1 of 3 gives 33.3%,
  // and a whole of 0 gives 0.0%.
  const double value = whole == 0 ? 0.0 : double(part) * 100.0 / double(whole);
  return QString::number(value, 'f', 1) + "%";
}

QMainWindow* FindOwner(QWidget* widget)
{
  // The search starts at the parent and stops at the nearest main window; a widget without one
  // gets null.
  for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
    if (QMainWindow* owner = qobject_cast<QMainWindow*>(w))
      return owner;
  }
  return nullptr;
}

}  // namespace

CSideBar::CSideBar(QWidget* parent) : QWidget(parent)
{
  // The owner is looked up once, so the parent must already sit under its main window here; moving
  // the bar elsewhere later changes neither m_owner nor m_ownedByDisassembly.
  m_owner = FindOwner(this);
  const CWindow* window = qobject_cast<CWindow*>(m_owner);
  m_ownedByDisassembly = window && window->GetName() == QLatin1String("Disassembly");
  m_digitWidth = static_cast<U32>(std::max(0, GetTextWidth(FONT_SRC_CODE, "0")));
  // Qt then leaves out erasing the background, so paintEvent has to cover the whole widget itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, moves arrive only while a button is held, and hovering would not start the
  // tool tip delay.
  setMouseTracking(true);
  setFont(GetFont(FONT_APP_MONO));
  LoadIcons();

  m_updateTimer = new QTimer(this);
  m_updateTimer->setInterval(kUpdateIntervalMs);
  connect(m_updateTimer, &QTimer::timeout, this, &CSideBar::OnUpdateTimerTimeout);
  m_toolTipDelayTimer = new QTimer(this);
  m_toolTipDelayTimer->setSingleShot(true);
  m_toolTipDelayTimer->setInterval(kSideBarToolTipDelayMs);
  connect(m_toolTipDelayTimer, &QTimer::timeout, this, &CSideBar::OnToolTipDelayTimerTimeout);
}

void CSideBar::SetRowHeight(U32 height)
{
  m_rowHeight = height;
  m_digitWidth = static_cast<U32>(std::max(0, GetTextWidth(FONT_SRC_CODE, "0")));
  ScaleIcons(int(height) - 5);
  update();
}

void CSideBar::SetShowCounts(bool show)
{
  m_showCounts = show;
  update();
  emit StateChanged();
}

void CSideBar::LoadIcons()
{
  m_icons.clear();
  // Painting takes its images from m_scaledIcons, so a newly loaded set shows only after
  // ScaleIcons has run.
  for (U32 id = 1; id < SIDE_BAR_MARKER_COUNT; ++id)
    m_icons.insert(id, GetPixmap(kMarkerImages[id], m_active));
}

void CSideBar::ScaleIcons(int size)
{
  int b = size;
  int t = size;
  int p = size;
  // Sizes near the limits snap per marker group: 15 becomes 12 for b while t and p stay 15; 10
  // stays 10 for b while t becomes 11 and p 12.
  if (size >= 12 && size <= 16) {
    b = 12;
  } else if (size >= 9 && size <= 11) {
    t = 11;
    p = 12;
  }
  m_scaledIcons.clear();
  for (auto it = m_icons.constBegin(); it != m_icons.constEnd(); ++it) {
    const U32 id = it.key();
    // Identifiers 5 to 8 are the tracepoints, 12 and 13 the trace start and stop; the rest take b.
    const int target = id >= 5 && id <= 8 ? t : id >= 12 ? p : b;
    const QPixmap& image = it.value();
    // A row lower than the markers' margin leaves no room for them.
    if (image.isNull() || target < 1)
      continue;
    if (image.width() == target)
      m_scaledIcons.insert(id, image);
    else
      m_scaledIcons.insert(id, image.scaled(target, target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  }
}

void CSideBar::Clear()
{
  m_rowRanges.clear();
  m_firstMarkers.clear();
  m_overallRange = CAddrRange();
  update();
}

void CSideBar::SetRowAddrs(const QList<int>& rows, const QList<U32>& starts, const QList<U32>& ends)
{
  // Lists of different lengths leave the earlier ranges in place.
  if (rows.size() != starts.size() || rows.size() != ends.size())
    return;
  m_overallRange = CAddrRange();
  m_rowRanges.clear();
  m_rowRanges.reserve(rows.size() * 4 / 3);
  bool first = true;
  for (int i = 0; i < rows.size(); ++i) {
    const U32 start = starts.at(i);
    if (start == kNoAddr)
      continue;
    // The end is exclusive: 0x100 to 0x104 gives size 4. An end at or before the start gives size
    // 0 instead of a wrapped difference, and a row with a start other than 0 still keeps its
    // range.
    const U32 size = ends.at(i) > start ? ends.at(i) - start : 0;
    if (start == 0 && size == 0)
      continue;
    const CAddrRange range(start, size);
    m_rowRanges.insert(rows.at(i), range);
    // The first range seeds the union, so that the start of an empty range does not take part in
    // the minimum.
    if (first) {
      m_overallRange = range;
      first = false;
      continue;
    }
    const U64 lo = std::min(m_overallRange.start, start);
    const U64 hi = std::max(m_overallRange.GetEnd(), range.GetEnd());
    // Gaps between rows are included: 0x100 to 0x110 and 0x200 to 0x208 give start 0x100 and size
    // 0x108. The cap keeps a union of the full 32-bit space from wrapping to size 0.
    m_overallRange = CAddrRange(static_cast<U32>(lo), static_cast<U32>(std::min<U64>(hi - lo, 0xFFFFFFFF)));
  }
  update();
}

void CSideBar::SetRowIcons(const QList<int>& rows, const QList<U32>& first, const QList<U32>& second)
{
  // Unlike SetRowAddrs, a length mismatch leaves no markers behind, because both columns are
  // emptied before the check. A row listed twice keeps its last entry.
  m_firstMarkers.clear();
  m_secondMarkers.clear();
  if (rows.size() != first.size() || rows.size() != second.size())
    return;
  for (int i = 0; i < rows.size(); ++i) {
    m_firstMarkers.insert(rows.at(i), first.at(i));
    m_secondMarkers.insert(rows.at(i), second.at(i));
  }
  update();
}

bool CSideBar::GetRowRange(int row, CAddrRange* range) const
{
  auto found = m_rowRanges.constFind(row);
  if (found == m_rowRanges.constEnd())
    return false;
  if (range)
    *range = *found;
  return true;
}

U32 CSideBar::GetRowMarker(int row, int column) const
{
  return (column == 0 ? m_firstMarkers : m_secondMarkers).value(row, SIDE_BAR_MARKER_NONE);
}

int CSideBar::GetRowCount() const
{
  // The extra row covers one cut off at the bottom: a height of 100 with rows of 18 gives 5 + 1 =
  // 6.
  return m_rowHeight == 0 ? 0 : height() / int(m_rowHeight) + 1;
}

int CSideBar::ComputeCountDigits() const
{
  if (!m_showCounts)
    return 0;
  const int rows = GetRowCount();
  // With counts on, the column keeps room for one digit even when no visible row has a range.
  int digits = 1;
  for (auto it = m_rowRanges.constBegin(); it != m_rowRanges.constEnd(); ++it) {
    if (it.key() < 0 || it.key() >= rows || it.value().start == kNoAddr)
      continue;
    digits = std::max(digits, DigitsOf(GetExecCount(it.value().start)));
  }
  return std::min(digits, kMaxCountDigits);
}

int CSideBar::ComputeWidth() const
{
  return WidthFor(int(m_rowHeight), int(m_digitWidth), ComputeCountDigits());
}

int CSideBar::WidthFor(int rowHeight, int digitWidth, int digits)
{
  const int markers = rowHeight + 1;
  if (digits <= 0)
    return markers;
  // A row height of 18, a digit width of 7 and 5 digits give 19 + 35 + 3 + 8 = 65. The integer
  // division (digits - 1) / 3 counts the gaps: none for 3 digits, one for 4, two for 7.
  return markers + digitWidth * digits + (digitWidth / 2) * ((digits - 1) / 3) +
         2 * int(std::floor(digitWidth / 1.5));
}

int CSideBar::UpdateWidth()
{
  m_width = static_cast<U32>(ComputeWidth());
  setFixedWidth(int(m_width));
  // The shared width is stored before the signal, so a slot that leads back here with the same
  // width does not emit again.
  if (m_width != s_lastPaintedWidth) {
    s_lastPaintedWidth = m_width;
    emit SizeChanged();
  }
  return int(m_width);
}

void CSideBar::SetUpdateTimerRunning(bool run)
{
  if (run)
    m_updateTimer->start();
  else
    m_updateTimer->stop();
}

bool CSideBar::IsUpdateTimerRunning() const
{
  return m_updateTimer->isActive();
}

void CSideBar::StopToolTipDelayTimer()
{
  m_toolTipDelayTimer->stop();
}

QSize CSideBar::sizeHint() const
{
  return QSize(int(m_width), 1000000);
}

void CSideBar::paintEvent(QPaintEvent*)
{
  // The width comes first because the fills and the count column below are laid out from it.
  const int width = UpdateWidth();
  QPainter p(this);
  p.setPen(Qt::NoPen);
  p.fillRect(rect(), GetBaseColor());
  const int markers = int(m_rowHeight) + 1;
  const QColor blend = GetBaseWindowBlendColor();
  p.fillRect(QRect(0, 0, markers, height()), blend);
  p.fillRect(QRect(markers, 0, width - markers, height()), blend.lighter(106));
  PaintRows(&p, width);
  PaintMarkers(&p);
}

void CSideBar::PaintRows(QPainter* p, int width) const
{
  // With no code in view nothing is drawn here, not even the disassembly window's shading.
  if (m_overallRange.size == 0 || m_rowHeight == 0)
    return;
  const int rh = int(m_rowHeight);
  const int dw = int(m_digitWidth);
  const int margin = int(std::floor(dw / 1.5));
  // Both corners belong to the rectangle. With row height 18, digit width 7 and width 65 it runs
  // from 23 to 60, which is 38 pixels: the five digits and one gap that WidthFor reserved.
  const QRect countSpan(QPoint(rh + margin + 1, 0), QPoint(width - 1 - margin, 0));
  p->setFont(GetFont(FONT_EXEC_COUNTERS));
  const QColor plain = GetTextColor(false);
  const QColor bold = plain.lighter(110);
  const int rows = GetRowCount();
  for (int row = 0; row < rows; ++row) {
    const QRect band(0, row * rh, width - 1, rh);
    CAddrRange range;
    if (!GetRowRange(row, &range)) {
      if (m_ownedByDisassembly)
        p->fillRect(band, ShadeColor(GetBaseColor(), 15));
      continue;
    }
    const QRgb colour = GetRangeCoverageColor(range.start, range.start + range.size);
    // Opaque black stands for no coverage colour and leaves the background as painted.
    if (colour != 0xFF000000)
      p->fillRect(band, QColor::fromRgba(colour));
    if (!m_showCounts || range.start == 0)
      continue;
    // A range with a size is taken as a source row, one of size 0 as a single instruction;
    // ShowProfileToolTip splits them the same way.
    const bool sourceRow = !m_ownedByDisassembly && range.size != 0;
    p->setPen(sourceRow ? bold : plain);
    const QRect r(countSpan.left(), row * rh, countSpan.width(), rh);
    DrawGroupedCount(GetExecCount(range.start), p, r, dw, sourceRow);
  }
}

void CSideBar::PaintMarkers(QPainter* p) const
{
  const int rh = int(m_rowHeight);
  auto draw = [&](int row, U32 id, int square) {
    const QPixmap image = m_scaledIcons.value(id);
    if (image.isNull())
      return;
    // In a row 20 high an image of 15 starts at 2.5, rounded to 3.
    const int x = RoundHalfUp((square - image.width()) / 2.0);
    const int y = row * rh + RoundHalfUp((square - image.height()) / 2.0);
    p->drawPixmap(x, y, image);
  };
  for (auto it = m_firstMarkers.constBegin(); it != m_firstMarkers.constEnd(); ++it) {
    if (it.value() >= 1 && it.value() <= 9)
      draw(it.key(), it.value(), rh);
  }
  // Drawn after the first column, so these lie on top of it. Trace start and stop are centred in a
  // larger square, which moves them right and down: at row height 20 it is 32, and an image of 15
  // starts at 9 instead of 3.
  for (auto it = m_secondMarkers.constBegin(); it != m_secondMarkers.constEnd(); ++it) {
    if (it.value() == SIDE_BAR_MARKER_CALL_SITE || it.value() == SIDE_BAR_MARKER_PC)
      draw(it.key(), it.value(), rh);
    else if (it.value() == SIDE_BAR_MARKER_TRACE_START || it.value() == SIDE_BAR_MARKER_TRACE_STOP)
      draw(it.key(), it.value(), rh * 8 / 5);
  }
}

void CSideBar::mousePressEvent(QMouseEvent* event)
{
  if (m_rowHeight == 0)
    return;
  // The row is counted from the top of the view, and it need not have a range; the receiver has to
  // map it to a line.
  emit MouseClicked(event->pos().y() / int(m_rowHeight), int(event->button()));
}

void CSideBar::mouseMoveEvent(QMouseEvent* event)
{
  // Starting a running timer restarts it, so the tool tip waits until the mouse has rested for the
  // full delay.
  m_toolTipDelayTimer->start();
  QWidget::mouseMoveEvent(event);
}

void CSideBar::leaveEvent(QEvent* event)
{
  CToolTip::Instance()->Cancel();
  QWidget::leaveEvent(event);
}

void CSideBar::OnToolTipDelayTimerTimeout()
{
  // The delay may run out after the mouse has left, since leaveEvent does not stop the timer; the
  // position is therefore read again.
  const QPoint pos = mapFromGlobal(QCursor::pos());
  if (!rect().contains(pos)) {
    CToolTip::Instance()->Cancel();
    return;
  }
  if (CodeProfile_TotalFetched() == 0)
    return;
  if (!ShowProfileToolTip(pos))
    CToolTip::Instance()->Cancel();
}

bool CSideBar::ShowProfileToolTip(const QPoint& pos) const
{
  if (m_rowHeight == 0)
    return false;
  CAddrRange range;
  if (!GetRowRange(pos.y() / int(m_rowHeight), &range))
    return false;
  if (range.start == kNoAddr || (range.start == 0 && range.size == 0))
    return false;
  const U64 fetched = GetFetchCount(int(range.start));
  const U64 notExecuted = GetNotExecCount(range.start);
  // More not-executed than fetched counts would wrap the difference round.
  const U64 executed = fetched > notExecuted ? fetched - notExecuted : 0;
  const QString where = range.size != 0 ? CSrcLoc::GetDisplayText(ElfApi::GetSrcLoc(range.start))
                                        : FormatHex(range.start, 8, true, false);
  const QStringList names = {"Fetched", "Executed", "Not-Executed", "Load"};
  // The order must match names. With 200 fetched, 50 of them not executed and 1000 fetched in
  // total, the values are 200, 150 (75.0%), 50 (25.0%) and a load of 15.0%.
  const QStringList values = {
    FormatDecimalU64(fetched, true),
    FormatDecimalU64(executed, true) + " (" + Percent(executed, fetched) + ")",
    FormatDecimalU64(notExecuted, true) + " (" + Percent(notExecuted, fetched) + ")",
    Percent(executed, CodeProfile_TotalFetched()),
  };
  CToolTip* tip = CToolTip::Instance();
  tip->m_Title = "Execution Profile for\n " + where;
  tip->SetText(QString());
  tip->SetNameValueLists(names, values);
  tip->ShowAt(QCursor::pos());
  return true;
}

void CSideBar::OnUpdateTimerTimeout()
{
  const U64 total = CodeProfile_TotalFetched();
  // The first side bar to tick takes the change by storing the new total; the others then see no
  // difference and repaint through the shared countdown.
  if (total != s_lastTotalCount) {
    s_lastTotalCount = total;
    s_repaintCountdown = kTrailingRepaints;
    update();
  } else if (s_repaintCountdown > 0) {
    --s_repaintCountdown;
    update();
  }
}
