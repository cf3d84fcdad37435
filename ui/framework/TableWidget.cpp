/*
 * Keeps one selection as two numbers, the vertical bar's value (the top model row) and m_Cursor
 * (the offset from it), and paints the page they describe. Mouse, wheel and keys change one or
 * both and then announce the row. Model signals end in a repaint request, and the paint itself
 * brings the scroll range up to date before it reads the cells. Code that moves the bar without
 * announcing a row switches the bar's updates off meanwhile; OnScrollbarValueChanged reads that
 * flag as its mute. Export bypasses the page and walks the model cell by cell, letting events
 * through between cells.
 */
#include "ui/framework/TableWidget.h"

#include "core/MessageOutput.h"
#include "core/NumberParse.h"
#include "core/PathUtils.h"
#include "core/TextUtils.h"
#include "core/ui/Colors.h"
#include "core/ui/Fonts.h"
#include "core/ui/Icons.h"
#include "core/ui/WidgetUtils.h"
#include "ui/framework/InputDialog.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/TableHeader.h"
#include "ui/framework/TableModel.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <limits>

namespace {

constexpr int kRowHeightExtra = 3;
constexpr int kHeaderHeightExtra = 7;
constexpr int kTextIndent = 4;
// A long export lets the window repaint this often; more often, event
// processing costs more than the export itself.
constexpr qint64 kExportEventIntervalMs = 50;
// The model's time look-up takes an int.
constexpr double kMaxLookupTimeUs = double(std::numeric_limits<I32>::max());

// Progress hooks count in int while cells are counted in qint64: 3,000,000 rows of 1,000 columns
// are 3,000,000,000 cells, reported as 2,147,483,647.
int ClampToInt(qint64 value)
{
  return int(qBound<qint64>(0, value, std::numeric_limits<int>::max()));
}

// The export text when there is one, else the display text.
QString ExportText(const QVariant& exportText, const QVariant& displayText)
{
  // An invalid variant converts to an empty string, so a model that does not know the export role
  // falls through to its display text.
  const QString text = exportText.toString();
  return text.isEmpty() ? displayText.toString() : text;
}

}  // namespace

CTableWidget::CTableWidget(QWidget* parent) : QWidget(parent)
{
  // RowSelected by queued connections and signal spies.
  qRegisterMetaType<U64>("U64");
  // Must run first: the table, the actions and the vertical bar used below are created there.
  SetupUi();
  m_Header = new CTableHeader(m_Table);
  m_Table->setHorizontalHeader(m_Header);
  m_Header->setSectionsMovable(true);
  m_Header->setStretchLastSection(true);
  m_Table->setSortingEnabled(true);
  m_Table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_Table->setFrameShape(QFrame::NoFrame);
  m_Table->setFrameShadow(QFrame::Sunken);
  m_Table->setLineWidth(1);
  m_Table->setAutoScroll(false);
  m_Table->setAutoFillBackground(false);
  m_Table->setFocusPolicy(Qt::StrongFocus);
  m_Table->setSelectionMode(QAbstractItemView::SingleSelection);
  m_Table->setAttribute(Qt::WA_MacShowFocusRect, false);
  // The table holds no rows: its own row header and vertical bar stay away.
  m_Table->verticalHeader()->hide();
  m_Table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusProxy(m_Table->viewport());
  // The Ctrl+G shortcut works only while its action belongs to a widget; adding it here ties it to
  // this table and its children.
  addAction(m_ActionGotoTime);
  addAction(m_ActionExport);
  m_HorizontalScrollBar = m_Table->horizontalScrollBar();
  m_RowHeight = QFontMetrics(GetFont(FONT_ITEM_VALUE)).height() + kRowHeightExtra;

  connect(m_ActionGotoTime, &QAction::triggered, this, &CTableWidget::OnActionGotoTimeTriggered);
  connect(m_ActionExport, &QAction::triggered, this, &CTableWidget::OnActionExportTriggered);
  // Both bars share one slot, so a horizontal move also announces the selected row unless the
  // vertical bar is muted.
  connect(m_VerticalScrollBar, &QScrollBar::valueChanged, this, &CTableWidget::OnScrollbarValueChanged);
  connect(m_HorizontalScrollBar, &QScrollBar::valueChanged, this, &CTableWidget::OnScrollbarValueChanged);
  // The viewport's paint, press and wheel events are taken before the table sees them. The second
  // filter makes the widget watch itself, so both sets of events arrive in eventFilter.
  m_Table->viewport()->installEventFilter(this);
  installEventFilter(this);
}

CTableWidget::~CTableWidget() = default;

void CTableWidget::SetupUi()
{
  m_ActionGotoTime = new QAction(GetIcon("clock-frame.png"), "&Go To Time...", this);
  m_ActionGotoTime->setObjectName("actionGotoTime");
  m_ActionGotoTime->setToolTip("Go To Time");
  m_ActionGotoTime->setShortcut(QKeySequence("Ctrl+G"));
  // Several sample tables may share a window.
  m_ActionGotoTime->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  m_ActionExport = new QAction(GetIcon("drive-download.png"), "&Export...", this);
  m_ActionExport->setObjectName("actionExport");
  m_ActionExport->setToolTip("Export");

  m_HorizontalLayout = new QHBoxLayout(this);
  m_HorizontalLayout->setObjectName("horizontalLayout");
  m_HorizontalLayout->setSpacing(0);
  m_HorizontalLayout->setContentsMargins(0, 0, 0, 0);
  m_Table = new QTableWidget(this);
  m_Table->setObjectName("table");
  m_HorizontalLayout->addWidget(m_Table);
  m_FrameScrollbar = CreateFrame("frameScrollbar", this, QFrame::NoFrame, QFrame::Raised);
  m_HorizontalLayout->addWidget(m_FrameScrollbar);
  m_VerticalLayout = new QVBoxLayout(m_FrameScrollbar);
  m_VerticalLayout->setObjectName("verticalLayout");
  m_VerticalLayout->setSpacing(0);
  m_VerticalLayout->setContentsMargins(0, 0, 0, 0);
  m_VerticalScrollBar = new QScrollBar(Qt::Vertical, m_FrameScrollbar);
  m_VerticalScrollBar->setObjectName("verticalScrollBar");
  m_VerticalScrollBar->setFocusPolicy(Qt::WheelFocus);
  m_VerticalLayout->addWidget(m_VerticalScrollBar);
}

// ---- Model, fonts and columns ----

void CTableWidget::SetModel(QAbstractItemModel* model)
{
  // An old model that lives on must be cut off: its later destruction would otherwise run the
  // lambda below and drop the new model. When the model is being destroyed, the QPointer is
  // already null and this step is skipped.
  if (m_Model)
    disconnect(m_Model, nullptr, this, nullptr);
  m_Model = model;
  RebuildColumns();
  if (m_Model) {
    // The slot takes no arguments, so the changed range is dropped and the whole page is
    // repainted; that costs no more than the visible rows.
    connect(m_Model, &QAbstractItemModel::dataChanged, this, &CTableWidget::OnDataChanged);
    connect(m_Model, &QAbstractItemModel::modelReset, this, &CTableWidget::OnDataChanged);
    // A sample list that grows by inserting rows shows them too, and
    // columns added or removed are rebuilt.
    connect(m_Model, &QAbstractItemModel::rowsInserted, this, &CTableWidget::OnDataChanged);
    connect(m_Model, &QAbstractItemModel::rowsRemoved, this, &CTableWidget::OnDataChanged);
    connect(m_Model, &QAbstractItemModel::columnsInserted, this, &CTableWidget::OnDataChanged);
    connect(m_Model, &QAbstractItemModel::columnsRemoved, this, &CTableWidget::OnDataChanged);
    // The widget outliving its model shows an empty table.
    connect(m_Model, &QObject::destroyed, this, [this] { SetModel(nullptr); });
  }
  m_Table->viewport()->update();
}

void CTableWidget::RebuildColumns()
{
  // Going through zero columns discards the old sections, so no width of a previous model is
  // carried over.
  m_Table->setColumnCount(0);
  m_Table->setRowCount(0);
  m_Table->clear();
  if (!m_Model)
    return;
  const int columns = m_Model->columnCount();
  m_Table->setColumnCount(columns);
  QStringList labels;
  for (int column = 0; column < columns; ++column)
    labels.append(GetHeaderText(column));
  // Labels go only to columns that exist, so the column count has to be set before.
  m_Table->setHorizontalHeaderLabels(labels);
  m_Header->setStretchLastSection(true);
  ApplyColumnWidths();
}

void CTableWidget::ApplyColumnWidths()
{
  if (!m_Model)
    return;
  // The model's column count may already differ from the table's when this runs ahead of a
  // rebuild; only sections known to both are sized.
  const int columns = qMin(m_Model->columnCount(), m_Table->columnCount());
  for (int column = 0; column < columns; ++column) {
    const QSize hint = m_Model->headerData(column, Qt::Horizontal, Qt::SizeHintRole).toSize();
    // A model without a hint for this column yields an invalid size, and the column keeps its
    // width.
    if (hint.isValid())
      m_Table->setColumnWidth(column, hint.width());
  }
}

void CTableWidget::SetFont(const QFont& font)
{
  // Page size, click rows and cell rectangles are all derived from this height; the scroll range
  // follows at the next paint.
  m_RowHeight = QFontMetrics(font).height() + kRowHeightExtra;
  m_Table->viewport()->setFont(font);
  ApplyColumnWidths();
  m_Table->viewport()->update();
}

void CTableWidget::UpdateHeaderHeight()
{
  m_Header->setFont(GetFont(FONT_TABLE_HEADER));
  m_Header->setFixedHeight(GetLineHeight(FONT_TABLE_HEADER) + kHeaderHeightExtra);
  ApplyColumnWidths();
  m_Table->viewport()->update();
}

QString CTableWidget::GetHeaderText(int Column) const
{
  if (!m_Model)
    return QString();
  return m_Model->headerData(Column, Qt::Horizontal, Qt::DisplayRole).toString();
}

int CTableWidget::GetRowCount() const
{
  return m_Model ? m_Model->rowCount() : 0;
}

void CTableWidget::OnDataChanged()
{
  // Rebuilding only on a changed count keeps the column widths a user has dragged through ordinary
  // data changes.
  if (m_Model && m_Model->columnCount() != m_Table->columnCount())
    RebuildColumns();
  m_Table->viewport()->update();
}

// ---- Page, scroll bar and cursor ----

int CTableWidget::GetVisibleRowCount() const
{
  if (m_RowHeight < 1)
    return 0;
  // Whole rows only: a viewport of 205 pixels with rows of 20 holds 10, and a model of 4 rows
  // gives 4.
  return qMin(m_Table->viewport()->height() / m_RowHeight, GetRowCount());
}

I64 CTableWidget::GetTopRow() const
{
  return m_VerticalScrollBar->value();
}

void CTableWidget::UpdateScrollBar()
{
  // The maximum is the top row that puts the last row at the bottom: 100 rows with 10 visible give
  // 0 to 90. The page step is at least 1, even when no row fits.
  QScrollBar* bar = m_VerticalScrollBar;
  const int visible = GetVisibleRowCount();
  const int maximum = qMax(0, GetRowCount() - visible);
  // Read before the range changes, because the new range would alter the answer. An empty table
  // has value and maximum 0 and so counts as at its end: when 100 rows arrive with 10 visible, the
  // page goes to row 90.
  const bool atEnd = bar->value() >= bar->maximum();
  const bool updates = bar->updatesEnabled();
  // setRange and setValue emit valueChanged at once; with updates off the slot announces no row.
  // The former state is put back afterwards, so a caller's own mute survives.
  bar->setUpdatesEnabled(false);
  bar->setRange(0, maximum);
  bar->setPageStep(qMax(1, visible));
  // A growing table scrolled to its end follows the end.
  if (atEnd)
    bar->setValue(maximum);
  bar->setUpdatesEnabled(updates);

  const bool shown = maximum > 0;
  // Hidden equal to shown means the frame is in the wrong state. Acting only then avoids a layout
  // change with every paint.
  if (m_FrameScrollbar->isHidden() == shown)
    m_FrameScrollbar->setVisible(shown);
  // Ends the vertical bar above the horizontal one when that is visible.
  const int bottom =
      m_HorizontalScrollBar->isVisible() ? m_HorizontalScrollBar->sizeHint().height() + 1 : 1;
  if (m_VerticalLayout->contentsMargins().bottom() != bottom)
    m_VerticalLayout->setContentsMargins(0, 0, 0, bottom);
}

void CTableWidget::SetTopRowQuietly(I64 top)
{
  QScrollBar* bar = m_VerticalScrollBar;
  const bool updates = bar->updatesEnabled();
  bar->setUpdatesEnabled(false);
  // Clamped in 64 bits before narrowing to int. The limits are those of the last UpdateScrollBar,
  // so callers that need current ones run it first. The cursor is left alone, which means the
  // selected model row shifts with the page unless the caller corrects m_Cursor.
  bar->setValue(int(qBound<I64>(bar->minimum(), top, bar->maximum())));
  bar->setUpdatesEnabled(updates);
}

void CTableWidget::NotifySelectedRow()
{
  // The range check drops the initial cursor of -1 on an unscrolled table, and a selection left
  // beyond the end after rows were removed.
  const I64 row = GetSelectedRow();
  if (m_Model && row >= 0 && row < GetRowCount())
    OnRowSelected(U64(row));
}

void CTableWidget::MoveCursor(I64 delta)
{
  QScrollBar* bar = m_VerticalScrollBar;
  const I64 visible = GetVisibleRowCount();
  const I64 half = visible / 2;
  // With 10 visible rows the middle is 5. Moving down by 1, a cursor at 3 goes to 4 and the page
  // stays; a cursor at 5 stays and the page scrolls. Moving up, the cursor runs back to 5 before
  // the page scrolls.
  const bool inPage = delta < 0 ? m_Cursor + delta >= half : m_Cursor + delta <= half;
  if (inPage) {
    m_Cursor += delta;
    NotifySelectedRow();
  } else {
    const I64 top = GetTopRow() + delta;
    if (top < bar->minimum() || top > bar->maximum()) {
      // The page stops at the table's end; the cursor takes the rest of the
      // step, so the selection still moves by delta as far as rows go.
      const I64 rest = top < bar->minimum() ? top - bar->minimum() : top - bar->maximum();
      // With 100 rows, 10 visible, top 88 and cursor 5, a step of 3 asks for top 91. The page
      // stops at 90, the rest of 1 makes the cursor 6, and row 93 becomes row 96. A step of 10
      // leaves a rest of 8, and the cursor is held at 9, the last row.
      SetTopRowQuietly(top);
      m_Cursor = qMax<I64>(0, qMin(m_Cursor + rest, visible - 1));
      NotifySelectedRow();
    } else {
      bar->setValue(int(top));  // selects through OnScrollbarValueChanged
    }
  }
  m_Table->viewport()->update();
}

void CTableWidget::SetScrollPosition(I64 Row)
{
  // Comes before the old top is read, since a page following its end may move here.
  UpdateScrollBar();
  const I64 rows = GetRowCount();
  const I64 visible = GetVisibleRowCount();
  Row = rows > 0 ? qBound<I64>(0, Row, rows - 1) : 0;
  const I64 oldTop = GetTopRow();
  // With 100 rows and 10 visible, row 50 gives top 45; row 98 stops at 90 and row 2 at 0.
  const I64 newTop = qMax<I64>(0, qMin(Row - visible / 2, rows - visible));
  // Offsets the page move: top 20 with cursor 3 is row 23, and at top 45 the cursor becomes -22,
  // still row 23. A cursor outside the page is allowed and simply is not painted.
  m_Cursor += oldTop - newTop;
  SetTopRowQuietly(newTop);
  m_Table->viewport()->update();
}

void CTableWidget::SelectRow(U64 Row, bool Notify)
{
  // The page does not scroll: with top 25, row 30 becomes cursor 5, while row 10 becomes -15 and
  // stays out of sight.
  m_Cursor = I64(Row) - GetTopRow();
  if (Notify)
    NotifySelectedRow();
  m_Table->viewport()->update();
}

void CTableWidget::OnRowSelected(U64 Row)
{
  emit RowSelected(Row);
}

void CTableWidget::OnScrollbarValueChanged()
{
  if (!m_Painting)
    m_Table->viewport()->update();
  // Updates are off while UpdateScrollBar, SetTopRowQuietly or GoToTime move a bar, and the row is
  // then not announced from here.
  if (m_VerticalScrollBar->updatesEnabled())
    NotifySelectedRow();
}

// ---- Events ----

bool CTableWidget::eventFilter(QObject* watched, QEvent* event)
{
  if (watched == m_Table->viewport()) {
    switch (event->type()) {
    case QEvent::Paint:
      // Returning true keeps the table from painting over the page drawn here.
      OnPaint();
      return true;
    case QEvent::MouseButtonPress:
      OnMouseButtonPressed(static_cast<QMouseEvent*>(event));
      return true;
    case QEvent::Wheel:
      OnMouseWheelScrolled(static_cast<QWheelEvent*>(event));
      return true;
    default:
      return false;
    }
  }
  if (watched == this) {
    switch (event->type()) {
    case QEvent::KeyPress:
      // Keys of the viewport and the table reach here unless they took them.
      OnKeyPressed(static_cast<QKeyEvent*>(event));
      // Not consumed, so the key still travels on to the widget and its parents.
      return false;
    case QEvent::ContextMenu:
      OnContextMenuRequested(static_cast<QContextMenuEvent*>(event));
      return true;
    case QEvent::Wheel: {
      // The scroll bar passes on what it cannot scroll; that stays there.
      auto* wheel = static_cast<QWheelEvent*>(event);
      if (childAt(wheel->position().toPoint()) == m_VerticalScrollBar)
        return false;
      OnMouseWheelScrolled(wheel);
      return true;
    }
    default:
      return false;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void CTableWidget::OnMouseButtonPressed(QMouseEvent* event)
{
  if (m_RowHeight < 1)
    return;
  // Any mouse button selects, as the button is not looked at. A press at y 45 with rows of 20 hits
  // view row 2.
  OnViewportRowClicked(event->pos().y() / m_RowHeight);
}

void CTableWidget::OnViewportRowClicked(int Row)
{
  // Below the last row there is nothing to select.
  if (Row < 0 || GetTopRow() + Row >= GetRowCount())
    return;
  // The partly shown row at the bottom can be chosen too; the cursor then equals the visible row
  // count and the page stays put.
  m_Cursor = Row;
  NotifySelectedRow();
  m_Table->viewport()->update();
}

void CTableWidget::OnMouseWheelScrolled(QWheelEvent* event)
{
  const QPoint angle = event->angleDelta();
  // Sent as it came: the bars scroll by whole notches of either sign.
  if (qAbs(angle.x()) > qAbs(angle.y())) {
    QCoreApplication::sendEvent(m_HorizontalScrollBar, event);
    return;
  }
  const int delta = angle.y();
  QScrollBar* bar = m_VerticalScrollBar;
  // At either end the bar cannot move, so the selection does. The angle is used as a row count: a
  // notch down of -120 asks for 120 rows, which with 30 visible rows takes the cursor to 29, the
  // last row. Elsewhere the bar scrolls and its slot announces the new row under the unchanged
  // cursor.
  if ((delta < 0 && bar->value() >= bar->maximum()) || (delta > 0 && bar->value() <= bar->minimum()))
    MoveCursor(-delta);
  else
    QCoreApplication::sendEvent(bar, event);
}

void CTableWidget::OnKeyPressed(QKeyEvent* event)
{
  const I64 rows = GetRowCount();
  if (rows <= 0)
    return;
  const I64 page = GetVisibleRowCount();
  switch (event->key()) {
  case Qt::Key_Up:
    MoveCursor(-1);
    break;
  case Qt::Key_Down:
    MoveCursor(1);
    break;
  case Qt::Key_PageUp:
    MoveCursor(-page);
    break;
  case Qt::Key_PageDown:
    MoveCursor(page);
    break;
  case Qt::Key_Home:
    MoveCursor(-rows);
    // The full row count always overshoots the table, so MoveCursor clamps: Home ends on the first
    // row and End on the last, wherever the page stood.
    break;
  case Qt::Key_End:
    MoveCursor(rows);
    break;
  default:
    break;
  }
}

void CTableWidget::OnContextMenuRequested(QContextMenuEvent* event)
{
  CPopupMenu* menu = new CPopupMenu(this);
  menu->AddActions({m_ActionGotoTime, m_ActionExport});
  menu->Exec(event->globalPos());
  delete menu;
}

// ---- Painting ----

bool CTableWidget::HasFocusedParts() const
{
  const QWidget* focus = QApplication::focusWidget();
  // The scroll bar counts as well, so dragging it does not turn the selection to its inactive
  // colour.
  return focus && (focus == m_Table->viewport() || focus == m_Table || focus == m_VerticalScrollBar);
}

QRect CTableWidget::GetCellRect(int Row, int Column) const
{
  const int top = Row * m_RowHeight;
  const int width = m_Table->viewport()->width();
  // A negative column asks for the whole line. Both corners belong to a QRect, hence the -1: row 2
  // at height 20 covers y 40 to 59.
  if (Column < 0)
    return QRect(QPoint(0, top), QPoint(width - 1, top + m_RowHeight - 1));
  const int offset = m_HorizontalScrollBar->isVisible() ? m_HorizontalScrollBar->value() : 0;
  const int left = m_Header->sectionPosition(Column) - offset;
  // Sections can be dragged, so the last one is found by its visual place; it is drawn to the
  // viewport's edge whatever its size. Others follow the header: position 100, size 80 and offset
  // 30 give x 70 to 149.
  const bool last = m_Header->visualIndex(Column) == m_Header->count() - 1;
  const int right = last ? width - 1 : left + m_Header->sectionSize(Column) - 1;
  return QRect(QPoint(left, top), QPoint(right, top + m_RowHeight - 1));
}

void CTableWidget::OnPaint()
{
  QWidget* viewport = m_Table->viewport();
  m_Painting = true;
  // Has to precede reading the top row below, as it may move the page. m_Painting stops the
  // resulting value change from requesting another paint.
  UpdateScrollBar();
  m_Painting = false;
  QPainter painter(viewport);
  // Filled before the model check, so a widget without a model still clears its old picture.
  painter.fillRect(viewport->rect(), viewport->palette().color(QPalette::Base));
  if (!m_Model || m_RowHeight < 1)
    return;
  painter.setFont(GetFont(FONT_ITEM_VALUE));
  painter.setBrush(Qt::NoBrush);

  const I64 top = GetTopRow();
  const I64 rows = GetRowCount();
  const int visible = GetVisibleRowCount();
  const bool focused = HasFocusedParts();
  const int columns = m_Table->columnCount();
  // Asked once per column for each paint, not once per cell.
  QVector<int> alignments(columns);
  for (int column = 0; column < columns; ++column) {
    const QVariant alignment = m_Model->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole);
    alignments[column] = alignment.isValid() ? alignment.toInt() : int(Qt::AlignLeft | Qt::AlignVCenter);
  }
  const QColor grid = GetPrefColor(COLOR_TABLE_GRID_LINES);
  const QColor window = viewport->palette().color(QPalette::Window);
  // The rows of the page and the one partly shown below them.
  for (int viewRow = 0; viewRow <= visible && top + viewRow < rows; ++viewRow) {
    const bool selected = viewRow == m_Cursor;
    const QRect line = GetCellRect(viewRow, -1);
    if (selected) {
      const QColor fill = focused ? GetPrefColor(COLOR_SELECTION_HIGHLIGHT)
                                  : viewport->palette().color(QPalette::Inactive, QPalette::Highlight);
      painter.fillRect(line.adjusted(0, 0, 0, -1), fill);
    }
    painter.setPen(grid);
    painter.drawLine(line.bottomLeft(), line.bottomRight());
    const QColor text = selected && focused ? GetPrefColor(COLOR_SELECTION_HIGHLIGHT_TEXT) : GetTextColor(true);
    for (int column = 0; column < columns; ++column) {
      if (m_Header->isSectionHidden(column))
        continue;
      const QRect cell = GetCellRect(viewRow, column);
      // Columns scrolled out of view are skipped before the model is asked for their text.
      if (cell.right() < 0 || cell.left() > line.right())
        continue;
      const QString value = m_Model->index(int(top + viewRow), column).data(Qt::DisplayRole).toString();
      painter.setPen(text);
      // Indented on both sides: right-aligned numbers keep off the line.
      painter.drawText(cell.adjusted(kTextIndent, 0, -kTextIndent, 0), alignments[column] | Qt::TextSingleLine,
                       value);
      painter.setPen(selected ? window : grid);
      painter.drawLine(cell.topRight(), cell.bottomRight());
    }
  }
}

// ---- Go To Time ----

I32 CTableWidget::ParseTimeUs(const QString& text)
{
  bool seconds = false;
  const double value = text.toDouble(&seconds);
  // A bare "1.5" is seconds and gives 1,500,000; text that is not a plain number is parsed to
  // nanoseconds and divided down.
  const double us = seconds ? value * 1e6 : double(ParseTimeNs(text) / 1000);
  if (!(us > 0))  // also NaN
    return 0;
  // Checked before the cast, since converting a double outside the int range is undefined: "3000"
  // means 3,000,000,000 microseconds and returns the limit, 2,147,483,647.
  return us >= kMaxLookupTimeUs ? std::numeric_limits<I32>::max() : I32(us);
}

void CTableWidget::GoToTime(I32 us)
{
  if (!m_Model)
    return;
  // The time travels in the row argument, so this index names a moment and not a row of the table.
  const QModelIndex lookup = m_Model->index(us, ITEM_ROLE_TIME_LOOKUP);
  const QVariant answer = m_Model->data(lookup, ITEM_ROLE_TIME_LOOKUP);
  const I64 rows = GetRowCount();
  // A model without a time look-up answers with an invalid variant; page and selection then stay
  // as they are.
  if (!answer.isValid() || rows <= 0)
    return;
  const I64 row = qMin<I64>(I64(answer.toULongLong()), rows - 1);
  UpdateScrollBar();
  // Both bars move quietly: the one selection is announced below.
  SetTopRowQuietly(row);
  const bool updates = m_VerticalScrollBar->updatesEnabled();
  // The horizontal bar's slot tests the vertical bar's flag, so that is the one to switch off
  // here.
  m_VerticalScrollBar->setUpdatesEnabled(false);
  m_HorizontalScrollBar->setValue(0);
  m_VerticalScrollBar->setUpdatesEnabled(updates);
  // The top may have been clamped: with 100 rows and 10 visible, sample 95 gives top 90 and cursor
  // 5.
  m_Cursor = row - GetTopRow();
  NotifySelectedRow();
  m_Table->viewport()->update();
}

void CTableWidget::OnActionGotoTimeTriggered()
{
  auto* dialog = new CInputDialog(this);
  dialog->SetTitle(" " + m_ActionGotoTime->text());
  dialog->SetLabel("Time:");
  dialog->SetHelpText("e.g:    100s,      200.2ms,     106us,...");
  dialog->setWindowIcon(m_ActionGotoTime->icon());
  const QString text = dialog->GetText();
  delete dialog;
  // Only empty text leaves the page alone; text that parses to 0 looks up time 0.
  if (text.isEmpty())
    return;
  GoToTime(ParseTimeUs(text));
}

// ---- Export ----

void CTableWidget::SetProgressHooks(StartHook start, DoneHook done, StepHook step)
{
  m_StartHook = std::move(start);
  m_DoneHook = std::move(done);
  m_StepHook = std::move(step);
}

void CTableWidget::OnActionExportTriggered()
{
  QWidget* main = FindMainWindow();
  const QString path = GetSaveFileName(main, main, "CSV Export", m_LastExportPath, "CSV file (*.csv)");
  if (path.isEmpty())
    return;
  if (!CanCreateFile(path)) {
    ReportExportError(path, "the file cannot be created");
    return;
  }
  ExportCsv(path);
  // Remembered even when writing failed, so the next dialog starts at the same file; a file that
  // could not be created is not.
  m_LastExportPath = path;
}

void CTableWidget::ReportExportError(const QString& path, const QString& reason) const
{
  LogError(QString("CSV export to \"%1\" failed: %2").arg(path, reason));
}

bool CTableWidget::ExportCsv(const QString& path)
{
  if (!m_Model)
    return false;
  QFile file(path);
  // Text mode turns each line feed into the platform's line ending.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
    ReportExportError(path, file.errorString());
    return false;
  }
  // Override cursors stack, so each set needs its restore; WriteCsv reports failure by its result
  // and control returns here either way.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool written = WriteCsv(file, path);
  QApplication::restoreOverrideCursor();
  return written;
}

bool CTableWidget::WriteCsv(QFile& file, const QString& path)
{
  // Needs a model, which ExportCsv has checked. The local pointer keeps the export on this model
  // even if another is set while events run, and turns null if it is deleted. Row and column
  // counts are taken once, so rows added later are not written.
  QPointer<QAbstractItemModel> model = m_Model;
  const int columns = model->columnCount();
  const int rows = model->rowCount();
  if (m_StartHook)
    m_StartHook(0, ClampToInt(qint64(rows) * columns), m_ProgressLabel);

  QByteArray line;
  // Columns go out in the model's order, so dragged or hidden sections make no difference to the
  // file.
  for (int column = 0; column < columns; ++column) {
    if (column > 0)
      line += ',';
    const QString text = model->headerData(column, Qt::Horizontal, ITEM_ROLE_EXPORT_TEXT).toString().trimmed();
    line += CsvField(text.isEmpty() ? GetHeaderText(column).trimmed() : text, false).toLatin1();
  }
  line += '\n';
  QString failure;
  if (file.write(line) != line.size())
    failure = file.errorString();

  QElapsedTimer sinceEvents;
  sinceEvents.start();
  // A failed header write already ends the export here.
  for (int row = 0; row < rows && failure.isEmpty(); ++row) {
    line.clear();
    for (int column = 0; column < columns; ++column) {
      if (column > 0)
        line += ',';
      const QModelIndex cell = model->index(row, column);
      line += CsvField(ExportText(cell.data(ITEM_ROLE_EXPORT_TEXT), cell.data(Qt::DisplayRole)), false).toLatin1();
      // Cells are numbered from 0 across the rows: with 4 columns, row 2 and column 3 give 11.
      if (m_StepHook)
        m_StepHook(ClampToInt(qint64(row) * columns + column));
      if (sinceEvents.elapsed() >= kExportEventIntervalMs) {
        // Repaints, timers and queued signals run here, while clicks and keys wait, so no second
        // export can be started by hand. The model may be deleted meanwhile, hence the check
        // before its next use.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        sinceEvents.restart();
        if (!model) {
          failure = "the table went away while it was written";
          break;
        }
      }
    }
    line += '\n';
    // After a failure the unfinished line is not written.
    if (failure.isEmpty() && file.write(line) != line.size())
      failure = file.errorString();
  }
  // QFile buffers its writes, so a full disk may show only when the buffer is flushed.
  if (failure.isEmpty() && !file.flush())
    failure = file.errorString();
  file.close();
  // Closing can fail too, so the error is read after it; an earlier failure keeps its own message.
  if (failure.isEmpty() && file.error() != QFileDevice::NoError)
    failure = file.errorString();
  // Reached on success and failure alike, so a progress display that was started is also ended.
  if (m_DoneHook)
    m_DoneHook();
  if (!failure.isEmpty())
    ReportExportError(path, failure);
  return failure.isEmpty();
}
