// The column side of a model-view window: per-column flags, titles and
// switches, fonts and size hints for the model, fitting column widths to
// their contents, the column menu of the header, and sorting.
#include "ui/framework/ModelViewWindow.h"

#include "core/ui/Fonts.h"
#include "ui/framework/model/ColumnFitSample.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/TableHeader.h"
#include "ui/framework/TableModel.h"
#include "ui/framework/TreeView.h"

#include <QAction>
#include <QHeaderView>
#include <QIcon>
#include <QPixmap>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTimer>

#include <array>
#include <limits>

namespace {

// Fitting counts item widths in buckets of 5 pixels; 400 of them reach
// 2,000 pixels, wider items only count for the widest.
constexpr int kBucketWidth = 5;
constexpr int kBucketCount = 400;
constexpr float kQuantile = 0.9f;
// Room around an item's text, and beside a tree indentation.
constexpr int kItemPadding = 14;
constexpr int kIconRequest = 16;

}  // namespace

// ---- Per-column settings ----

void CModelViewWindow::SetColumnFlags(int col, U8 flags)
{
  // A fixed-pitch column also counts as text and each number format as numeric, so a reader of the
  // flags can test for the general kind alone.
  if (flags & COLUMN_FLAG_FIXED_PITCH)
    flags |= COLUMN_FLAG_TEXT;
  if (flags & (COLUMN_FLAG_HEX | COLUMN_FLAG_DEC | COLUMN_FLAG_BIN | COLUMN_FLAG_FLOAT))
    flags |= COLUMN_FLAG_NUMERIC;
  m_ColumnFlags[col] = flags;
}

U8 CModelViewWindow::GetColumnFlags(int col) const
{
  // A column without flags counts as text. Calling value() with a default leaves the map
  // unchanged, which the operator[] used in the setters would not.
  return m_ColumnFlags.value(col, COLUMN_FLAG_TEXT);
}

void CModelViewWindow::SetValueColumn(int col, bool value)
{
  m_ValueColumns[col] = value;
}

bool CModelViewWindow::IsValueColumn(int col) const
{
  return m_ValueColumns.value(col, false);
}

void CModelViewWindow::SetColumnQuantileFit(int col, bool quantile)
{
  m_QuantileFitColumns[col] = quantile;
}

void CModelViewWindow::SetColumnFollowsTexts(int col, bool follows)
{
  // The switch alone does not cause later fits: IsFollowing also requires that m_StartFit still
  // has the column waiting.
  m_FollowingColumns[col] = follows;
}

void CModelViewWindow::SetColumnTitle(int col, QString title)
{
  m_ColumnTitles[col] = title;
}

QString CModelViewWindow::GetColumnTitle(int col) const
{
  return m_ColumnTitles.value(col);
}

QString CModelViewWindow::GetColumnName(int col) const
{
  const QString title = GetColumnTitle(col);
  if (!title.isEmpty())
    return title;
  return m_Model ? m_Model->headerData(col, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
}

void CModelViewWindow::SetColumnVisibleFlag(int col, bool visible)
{
  // Stored negated, so a column that was never set counts as listed. The flag decides whether
  // BuildColumnMenu offers the column, not whether the column is shown.
  m_ColumnNotListed[col] = !visible;
}

bool CModelViewWindow::GetColumnVisibleFlag(int col) const
{
  return !m_ColumnNotListed.value(col, false);
}

void CModelViewWindow::SetColumnProperty(int col, bool editable)
{
  m_ColumnEditable[col] = editable;
}

bool CModelViewWindow::GetColumnProperty(int col) const
{
  return m_ColumnEditable.value(col, false);
}

QFont CModelViewWindow::GetColumnFont(int col) const
{
  const U8 flags = GetColumnFlags(col);
  // Tested before the text flag because SetColumnFlags gives every fixed-pitch column that flag
  // too; the other way round such a column would get the name font.
  if (flags & COLUMN_FLAG_FIXED_PITCH)
    return GetFont(FONT_ITEM_VALUE);
  if (flags & COLUMN_FLAG_TEXT)
    return GetFont(FONT_ITEM_NAME);
  return GetFont(FONT_ITEM_VALUE);
}

// The height is what the header's style gives a section for its own text:
// the header asks the model for this very hint, so its sizeHint() would
// come back here.
QSize CModelViewWindow::GetHeaderSizeHint(int col) const
{
  int height = 0;
  if (m_Header) {
    QStyleOptionHeader option;
    option.initFrom(m_Header);
    option.section = col;
    option.orientation = Qt::Horizontal;
    option.fontMetrics = m_Header->fontMetrics();
    if (m_Model)
      option.text = m_Model->headerData(col, Qt::Horizontal, Qt::DisplayRole).toString();
    height = m_Header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), m_Header).height();
  }
  // The width is the one ResizeColumn stored last, or the minimum before a first fit, so a request
  // for a hint measures no cells. GetItemSizeHint works the same way.
  return QSize(m_FittedWidths.value(col, kMinColumnWidth), height);
}

QSize CModelViewWindow::GetItemSizeHint(const QModelIndex& modelIndex) const
{
  return QSize(m_FittedWidths.value(modelIndex.column(), kMinColumnWidth), m_RowHeight);
}

int CModelViewWindow::GetColumnWidth(int col) const
{
  return m_Header ? m_Header->sectionSize(col) : 0;
}

int CModelViewWindow::GetVisibleColumnCount() const
{
  if (m_Header)
    return m_Header->count() - m_Header->hiddenSectionCount();
  return m_Model ? m_Model->columnCount(QModelIndex()) : 0;
}

int CModelViewWindow::GetLastVisibleColumn() const
{
  if (!m_Header)
    return 0;
  const int shown = GetVisibleColumnCount();
  // Returns -1 when every section is hidden, which ResizeColumns checks before using the result as
  // a section. Without a header the result is 0.
  return shown > 0 ? CTableHeader::ShownToLogicalIndex(m_Header, shown - 1) : -1;
}

// ---- Fitting ----

int CModelViewWindow::MeasureHeaderTextWidth(int col) const
{
  if (!m_Header || !m_Model)
    return kMinColumnWidth;
  const QString text = m_Model->headerData(col, Qt::Horizontal, Qt::DisplayRole).toString();
  const QStyle* style = m_Header->style();
  int width = m_Header->fontMetrics().horizontalAdvance(text) +
              2 * style->pixelMetric(QStyle::PM_LayoutHorizontalSpacing);
  // Room for the sort arrow is added to every column while sorting is on, since any of them can
  // become the sort column.
  if (IsSortingEnabled())
    width += style->pixelMetric(QStyle::PM_IndicatorWidth);
  return width;
}

int CModelViewWindow::MeasureDecorationWidth(const QModelIndex& index) const
{
  if (!m_View || !m_View->style())
    return 0;
  const QStyle* style = m_View->style();
  // A cell with a check box counts that alone; the decoration is looked at only in cells without
  // one.
  if (index.data(Qt::CheckStateRole).isValid())
    return style->pixelMetric(QStyle::PM_IndicatorWidth);
  const QVariant decoration = index.data(Qt::DecorationRole);
  if (!decoration.isValid())
    return 0;
  const int spacing = style->pixelMetric(QStyle::PM_LayoutHorizontalSpacing);
  // The decoration may hold an icon or a pixmap. A cast that does not fit yields a null object, so
  // the pixmap is tried when no icon came out.
  const QIcon icon = qvariant_cast<QIcon>(decoration);
  if (!icon.isNull())
    return icon.actualSize(QSize(kIconRequest, kIconRequest)).width() + spacing;
  const QPixmap pixmap = qvariant_cast<QPixmap>(decoration);
  return pixmap.isNull() ? 0 : pixmap.width() + spacing;
}

// Estimates the width of a sample of the column's cells, picks a width from them and the header
// text, and applies it. Mode 0 takes the widest cell, mode 1 the width that serves nine tenths of
// the cells, and mode 2 lets the column's own quantile switch choose between these. Without force
// a column other than the last shown one can only grow. Nothing happens until the row height is
// known, because rows are found by their position.
void CModelViewWindow::ResizeColumn(int col, bool force, int mode)
{
  if (!m_Header || !m_View || m_RowHeight <= 0)
    return;
  std::array<int, kBucketCount> buckets{};
  const int x = m_Header->sectionViewportPosition(col);
  // A pending layout sets the bar's range; indexAt runs it first.
  m_View->indexAt(QPoint(x, 0));
  const QScrollBar* bar = m_View->verticalScrollBar();
  // The y position of row 0 relative to the viewport. With the bar at 100 and rows 20 pixels high
  // it is -2,000, so row 103 lies at -2,000 + 103 * 20 = 60. Rows outside the viewport are looked
  // up in the same way, which relies on all rows having one height.
  const int top = -(bar->value() * m_RowHeight);
  // The bar counts rows: its range and page span the content.
  const int shown = GetVisibleRowCapacity() + 1;
  const CColumnFitSample sample(bar->maximum() + bar->pageStep(), bar->value(), shown);
  const int start = m_FittingShownRows ? bar->value() : 0;
  // One row more than fits is included for a row that is partly in view. Otherwise the end stays
  // open, and the loop stops at the first position without an item.
  const int end = m_FittingShownRows ? bar->value() + shown : std::numeric_limits<int>::max();
  const int headerWidth = MeasureHeaderTextWidth(col);
  const int last = GetLastVisibleColumn();
  const U8 flags = GetColumnFlags(col);
  const int digitWidth = GetTextWidth(FONT_ITEM_VALUE, QStringLiteral("0"));
  // Widths are estimated as length times one character width, which spares laying out each text.
  // Columns that GetColumnFont draws in the value font count with the width of its digit 0, the
  // others with the average character.
  const int charWidth =
      (flags & COLUMN_FLAG_FIXED_PITCH) || !(flags & COLUMN_FLAG_TEXT) ? digitWidth : GetAverageCharWidth();

  int count = 0;
  int widest = 0;
  bool measuredText = false;
  for (int k = start; k < end; k = sample.Next(k)) {
    const QModelIndex index = m_View->indexAt(QPoint(x, top + k * m_RowHeight));
    if (!index.isValid())
      break;
    // Nonzero where the view draws the item further in than the column's edge, as a tree does for
    // nested rows.
    const int indent = m_View->visualRect(index).left() - x;
    const int length = index.data(Qt::DisplayRole).toString().length();
    measuredText = measuredText || length > 0;
    // Twelve characters of 7 pixels without an icon give 84 + 14 = 98. An indentation of 20 then
    // adds 20 + 14, which makes 132.
    int width = length * charWidth + MeasureDecorationWidth(index) + kItemPadding;
    if (indent != 0)
      width += indent + kItemPadding;
    // Rounds up, so 98 pixels go to bucket 20, which holds the widths 96 to 100. Items above 1,995
    // pixels fall outside the buckets but still count in count and widest.
    const int bucket = (width + kBucketWidth - 1) / kBucketWidth;
    if (bucket >= 0 && bucket < kBucketCount)
      ++buckets[bucket];
    ++count;
    widest = qMax(widest, width);
  }

  // A start fit shows every text whole, up to its limit.
  const bool quantile = !m_StartFitting && (mode == 1 || (mode == 2 && m_QuantileFitColumns.value(col, false)));
  // The order of the cases matters: the last shown column never uses the quantile, and the case
  // for count 0 keeps the division further down from running without rows.
  int width;
  if (col == last)
    width = qMax(widest, headerWidth);
  else if (count == 0 || widest < headerWidth)
    width = headerWidth;
  else if (!quantile)
    width = widest;
  else if (widest <= kMinColumnWidth)
    width = qMax(kMinColumnWidth, headerWidth);
  else {
    // With nine cells in bucket 20 and one in bucket 60, the sum reaches 9 of 10 at k = 20 and the
    // width is 5 * 20 - 5 = 95, or the header's if that is larger. If more than a tenth of the
    // cells lie beyond the buckets, k runs to 400 and the width is 1,995.
    int k = 0;
    int sum = 0;
    for (; k < kBucketCount; ++k) {
      sum += buckets[k];
      if (float(sum) / float(count) >= kQuantile)
        break;
    }
    width = qMax(kBucketWidth * k - kBucketWidth, headerWidth);
  }

  if (m_StartFitting) {
    // Reports whether any sampled cell had text. FitWaitingColumns and IsFollowing later ask
    // m_StartFit which columns are still waiting.
    m_StartFit.Fitted(col, measuredText, m_FollowingColumns.value(col, false));
    if (col != last)
      width = CColumnStartFit::StartWidth(width, headerWidth);
  }

  // Fitting only widens, except on request and for the last shown column.
  if (!force && col != last && width <= m_Header->sectionSize(col))
    return;
  m_FittedWidths[col] = width;
  // Tells NoteColumnSized that this change is the window's own; otherwise a fit would end the
  // waiting of a following column as if the user had dragged it. ShowColumn sets the flag for the
  // same reason.
  m_SizingColumn = true;
  m_Header->resizeSection(col, width);
  m_SizingColumn = false;
}

void CModelViewWindow::ResizeColumns(bool force)
{
  if (!m_View)
    return;
  if (m_Header) {
    const int last = GetLastVisibleColumn();
    // A section in stretch mode cannot be resized by code, so the last shown one is made
    // interactive before the loop fits it.
    if (last >= 0)
      m_Header->setSectionResizeMode(last, QHeaderView::Interactive);
  }
  const int cols = GetColumnCount();
  for (int col = 0; col < cols; ++col)
    ResizeColumn(col, force, 2);
}

void CModelViewWindow::ResizeColumnsIfShown()
{
  QWidget* content = centralWidget();
  if (!content || !content->isVisible() || !m_View || !m_Header || m_Header->count() < 1)
    return;
  bool narrow = false;
  for (int col = 0; col < m_Header->count() && !narrow; ++col) {
    const int size = m_Header->sectionSize(col);
    // A shown section below the minimum width is the sign that the columns still need their start
    // fit. Hidden sections measure 0 and do not count.
    narrow = size > 0 && size < kMinColumnWidth;
  }
  if (!narrow) {
    FitWaitingColumns();
    return;
  }
  // While this is set, ResizeColumn ignores the quantile, reports to m_StartFit and passes widths
  // through StartWidth. It has to be reset afterwards, or a later double click on a divider would
  // be treated as a start fit.
  m_StartFitting = true;
  ResizeColumns(true);
  m_StartFitting = false;
}

void CModelViewWindow::FitWaitingColumns()
{
  QWidget* content = centralWidget();
  if (!content || !content->isVisible() || !m_View || !m_Header || GetRowCount(false) == 0)
    return;
  // Columns first fitted before they had text widen to it now.
  m_StartFitting = true;
  for (int col = 0; col < m_Header->count(); ++col) {
    // Called without force, so a column that is already wider than its text needs keeps its width.
    if (m_StartFit.IsWaiting(col) && !m_Header->isSectionHidden(col))
      ResizeColumn(col, false, 2);
  }
  m_StartFitting = false;
}

void CModelViewWindow::FitFollowingColumns()
{
  QWidget* content = centralWidget();
  if (!content || !content->isVisible() || !m_View || !m_Header || GetRowCount(false) == 0)
    return;
  // What a read or an opened row brought is in view: the rows there are
  // measured, not the whole content at every halt.
  m_StartFitting = true;
  m_FittingShownRows = true;
  for (int col = 0; col < m_Header->count(); ++col) {
    if (IsFollowing(col) && !m_Header->isSectionHidden(col))
      ResizeColumn(col, false, 2);
  }
  m_FittingShownRows = false;
  m_StartFitting = false;
}

bool CModelViewWindow::IsFollowing(int col) const
{
  return m_FollowingColumns.value(col, false) && m_StartFit.IsWaiting(col);
}

void CModelViewWindow::FitColumnsLater()
{
  // Calls made while the timer runs are dropped, so a burst of changes leads to one timeout. The
  // timer is not started at all unless a shown column is still following.
  if (!m_Header || m_ColumnFitTimer->isActive())
    return;
  for (int col = 0; col < m_Header->count(); ++col) {
    if (IsFollowing(col) && !m_Header->isSectionHidden(col)) {
      m_ColumnFitTimer->start();
      return;
    }
  }
}

void CModelViewWindow::KeepColumnWidths()
{
  if (m_Header)
    m_StartFit.EndWaiting(m_Header->count());
}

void CModelViewWindow::NoteColumnSized(int col, int oldSize, int newSize)
{
  // Hiding, showing and the last column's stretch give no width; the
  // window's own fits neither.
  if (m_SizingColumn || !m_FollowingColumns.value(col, false) || oldSize == 0 || newSize == 0 ||
      col == GetLastVisibleColumn())
    return;
  m_StartFit.EndWaitingOf(col);
}

void CModelViewWindow::OnColumnResized(int)
{
  // Switches the stretch of the last section back on after a resize if it was off, so that the
  // columns fill the width of the view again.
  if (m_Header && !m_Header->stretchLastSection())
    m_Header->setStretchLastSection(true);
}

void CModelViewWindow::OnTableHeaderColDividerDoubleClicked(int logicalCol)
{
  // Force with mode 0 fits the column to its widest sampled cell even if that makes it narrower,
  // whatever its quantile switch says.
  ResizeColumn(logicalCol, true, 0);
}

// ---- Showing and hiding columns ----

void CModelViewWindow::ShowColumn(int col, bool show)
{
  if (!m_View || !m_Header || GetColumnCount() == 0)
    return;
  // The last shown column cannot be hidden: without a section there would be no place left to open
  // the menu that brings columns back.
  if (!show && GetVisibleColumnCount() <= 1)
    return;
  for (int section = 0; section < m_Header->count(); ++section)
    m_Header->setSectionResizeMode(section, QHeaderView::Interactive);
  m_SizingColumn = true;
  // Through the table header, which tells the filter bar.
  if (auto* tableHeader = qobject_cast<CTableHeader*>(m_Header))
    tableHeader->SetColumnHidden(col, !show);
  else
    m_Header->setSectionHidden(col, !show);
  // A hidden section measures 0; only a shown one gets room again.
  if (show && m_Header->sectionSize(col) < kMinColumnWidth)
    m_Header->resizeSection(col, kShownColumnWidth);
  m_SizingColumn = false;
}

CPopupMenu* CModelViewWindow::BuildColumnMenu()
{
  auto* menu = new CPopupMenu(this);
  const int cols = GetColumnCount();
  for (int col = 0; col < cols; ++col) {
    if (!GetColumnVisibleFlag(col))
      continue;
    const QString text = m_Model ? m_Model->headerData(col, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
    QAction* action = menu->addAction(text);
    action->setCheckable(true);
    action->setChecked(m_Header && !m_Header->isSectionHidden(col));
    connect(action, SIGNAL(triggered()), this, SLOT(OnHeaderContextMenuActionTriggered()));
  }
  // A null result tells the caller that no column is listed. Otherwise the caller deletes the menu
  // after use, as OnHeaderContextMenuRequested does.
  if (menu->actions().isEmpty()) {
    delete menu;
    return nullptr;
  }
  return menu;
}

void CModelViewWindow::OnHeaderContextMenuRequested(QPoint pos)
{
  CPopupMenu* menu = BuildColumnMenu();
  if (!menu)
    return;
  CPopupMenu::InitIcons();
  // Blocks until the menu closes. The chosen action has run its slot by then, so the menu can be
  // deleted right after.
  menu->exec(m_Header ? m_Header->mapToGlobal(pos) : mapToGlobal(pos));
  delete menu;
}

void CModelViewWindow::OnHeaderContextMenuActionTriggered()
{
  auto* action = qobject_cast<QAction*>(sender());
  if (!action || !m_Model)
    return;
  const int cols = GetColumnCount();
  for (int col = 0; col < cols; ++col) {
    // The action carries only its text, so the column is found by its header text and the first
    // match wins. Listed columns therefore need different titles.
    if (m_Model->headerData(col, Qt::Horizontal, Qt::DisplayRole).toString() == action->text()) {
      ShowColumn(col, action->isChecked());
      return;
    }
  }
}

// ---- Sorting ----

bool CModelViewWindow::IsSortingEnabled() const
{
  return m_View && m_View->isSortingEnabled();
}

bool CModelViewWindow::CanSort() const
{
  return IsSortingEnabled() && !IsEmpty();
}

void CModelViewWindow::SetSortingEnabled(bool enabled)
{
  if (m_View)
    m_View->setSortingEnabled(enabled);
  if (m_Header)
    m_Header->setSortIndicatorShown(enabled);
}

int CModelViewWindow::GetSortColumn() const
{
  return m_Header ? m_Header->sortIndicatorSection() : 0;
}

Qt::SortOrder CModelViewWindow::GetSortOrder() const
{
  return m_Header ? m_Header->sortIndicatorOrder() : Qt::AscendingOrder;
}

void CModelViewWindow::SortItems(int col, int ascending)
{
  if (!IsOpen() || !m_Header || !CanSort())
    return;
  // An argument out of range keeps what the header shows: SortItems(-1, -1) repeats the present
  // sort, and SortItems(2, 0) sorts column 2 in descending order.
  Qt::SortOrder order = m_Header->sortIndicatorOrder();
  if (ascending == 1)
    order = Qt::AscendingOrder;
  else if (ascending == 0)
    order = Qt::DescendingOrder;
  const int column = col >= 0 && col < GetColumnCount() ? col : m_Header->sortIndicatorSection();
  if (column == m_Header->sortIndicatorSection() && order == m_Header->sortIndicatorOrder()) {
    // The header announces only a changed indicator. A proxy that sorts
    // dynamically is in this order already and ignores the request.
    if (QAbstractItemModel* viewModel = m_View->model())
      viewModel->sort(column, order);
    return;
  }
  // With sorting enabled, which CanSort has checked, the view sorts in response to the changed
  // indicator, so no call to sort is needed here.
  m_Header->setSortIndicator(column, order);
}

void CModelViewWindow::OnSortIndicatorChanged(int, Qt::SortOrder) {}
