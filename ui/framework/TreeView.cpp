/*
 * Makes a QTreeView announce expansion and collapse before they happen. Qt's expand and collapse
 * are not virtual, so its own mouse and key handling bypasses the versions here; mousePressEvent
 * and keyPressEvent therefore send signals themselves. edit, closeEditor and editorDestroyed
 * together maintain the record of the edited item. drawBranches replaces Qt's branch drawing and
 * does not call it.
 */
#include "ui/framework/TreeView.h"

#include "core/ui/Colors.h"
#include "core/ui/Drawing.h"
#include "ui/framework/ItemDelegate.h"
#include "ui/framework/TableHeader.h"
#include "ui/framework/ToolTip.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace {

constexpr int kIndentation = 14;
// The marker keeps this share of the row height free above and below.
constexpr double kMarkerMargin = 0.3;

}  // namespace

CTreeView::CTreeView(QWidget* parent, bool sortingEnabled) : QTreeView(parent)
{
  auto* tableHeader = new CTableHeader(this);
  setHeader(tableHeader);
  tableHeader->setSectionsMovable(true);
  setEditTriggers(DoubleClicked | EditKeyPressed);
  setSortingEnabled(sortingEnabled);
  // Qt measures one row and uses its height for the rest, so items must not differ in height.
  setUniformRowHeights(true);
  setHorizontalScrollMode(ScrollPerPixel);
  setFrameShape(QFrame::NoFrame);
  setFrameShadow(QFrame::Sunken);
  setLineWidth(1);
  setAutoScroll(false);
  setAutoFillBackground(false);
  setIndentation(kIndentation);
  // A double click is an edit trigger here, so it must not expand the item as well.
  setExpandsOnDoubleClick(false);
  setFocusPolicy(Qt::StrongFocus);
  setItemDelegate(new CItemDelegate(this));
  setSelectionMode(SingleSelection);
  setAttribute(Qt::WA_MacShowFocusRect, false);
}

// Qt's header asks its selection model on every paint whether the columns
// beside each section are wholly selected, which walks every row of the
// column (a frame's worth at a million rows); items here are never
// selectable, so the header's own selection stays empty and says no at once.
void CTreeView::setSelectionModel(QItemSelectionModel* selectionModel)
{
  QTreeView::setSelectionModel(selectionModel);
  if (selectionModel && header()) {
    // Fetched before the replacement, since setting a new selection model does not delete the old
    // one. Only a model owned by the header is deleted, never the one the view itself uses.
    QItemSelectionModel* previous = header()->selectionModel();
    header()->setSelectionModel(new QItemSelectionModel(selectionModel->model(), header()));
    if (previous && previous != selectionModel && previous->parent() == header())
      delete previous;
  }
}

void CTreeView::expand(const QModelIndex& index)
{
  // Sent even when the item is already expanded, so receivers must cope with repeats.
  emit AboutToExpand(index);
  QTreeView::expand(index);
}

void CTreeView::collapse(const QModelIndex& index)
{
  emit AboutToCollapse(index);
  QTreeView::collapse(index);
}

// Children hang off column 0 whichever cell of the row is current.
void CTreeView::keyPressEvent(QKeyEvent* event)
{
  const QModelIndex current = currentIndex();
  const QModelIndex item = current.sibling(current.row(), 0);
  // Left does the first thing that applies: scroll back one step, collapse the current item, or
  // collapse its parent and move there. In a view scrolled sideways the first presses therefore
  // only scroll. The key is accepted even when nothing applies.
  if (event->key() == Qt::Key_Left) {
    QScrollBar* bar = horizontalScrollBar();
    if (bar && bar->value() > 0) {
      bar->setValue(bar->value() - bar->singleStep());
    } else if (item.isValid() && isExpanded(item) && model()->index(0, 0, item).isValid()) {
      collapse(item);
      scrollTo(current, EnsureVisible);
    } else if (current.parent().isValid()) {
      const QModelIndex parent = current.parent();
      collapse(parent);
      setCurrentIndex(parent);
      scrollTo(parent, EnsureVisible);
    }
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Right && item.isValid()) {
    // Sent on every Right press with a current item, even an expanded or childless one. Qt still
    // gets the key afterwards and finds the item already expanded.
    emit AboutToExpand(item);
    QTreeView::expand(item);
  }
  QTreeView::keyPressEvent(event);
}

void CTreeView::mousePressEvent(QMouseEvent* event)
{
  if (event->button() == Qt::LeftButton) {
    const QModelIndex index = indexAt(event->pos());
    // True for a press in the branch area left of the item: with the item's left edge at 28 and
    // the root's at 0, x 20 counts and x 30 does not. The signal must go out before the base class
    // handles the press.
    if (index.isValid() && event->pos().x() < visualRect(index).left() - visualRect(rootIndex()).left()) {
      if (isExpanded(index))
        emit AboutToCollapse(index);
      else
        emit AboutToExpand(index);
    }
  }
  QTreeView::mousePressEvent(event);
}

bool CTreeView::viewportEvent(QEvent* event)
{
  if (!event)
    return false;
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    // Asking for the text fills the shared tool tip's rows.
    const QString title = index.isValid() ? index.data(Qt::ToolTipRole).toString() : QString();
    if (index.isValid() && !title.isEmpty()) {
      CToolTip::Instance()->m_Title = title;
      // Needs no delay, as Qt sends this event only after the mouse has rested. Returning true
      // then ends the event's handling here.
      CToolTip::Instance()->ShowAt(help->globalPos());
      return true;
    }
    // Also drops any rows filled in by a request that gave no title.
    CToolTip::Instance()->Cancel();
  } else if (event->type() == QEvent::Leave) {
    CToolTip::Instance()->Cancel();
  }
  return QTreeView::viewportEvent(event);
}

bool CTreeView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
  const bool opened = QTreeView::edit(index, trigger, event);
  // An attempt that opens no editor is recorded as no edited item.
  m_Editing = opened;
  m_EditedIndex = opened ? index : QModelIndex();
  return opened;
}

void CTreeView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
  // Reset before the base call: a hint to edit the next item makes Qt call edit from there, and
  // resetting afterwards would wipe out the new index.
  m_EditedIndex = QModelIndex();
  m_Editing = false;
  QTreeView::closeEditor(editor, hint);
}

void CTreeView::editorDestroyed(QObject* editor)
{
  m_EditedIndex = QModelIndex();
  m_Editing = false;
  QTreeView::editorDestroyed(editor);
}

QRect CTreeView::ExpandMarkerSquare(const QRect& branchRect)
{
  const int h = branchRect.height();
  // A branch 28 wide and 18 high at 0,0 gives m 5 and d 8: a square of 8 at 14,5. At height 21, m
  // is 6 and d is 9, so the side becomes 10 and the square lies at 12,5.
  const int m = int(kMarkerMargin * h);
  const int d = h - 2 * m;
  // An odd size gets one pixel more so that the marker stays centred on a
  // whole pixel.
  const int side = d % 2 == 0 ? d : d + 1;
  const int top = d % 2 == 0 ? branchRect.top() + m : branchRect.top() + m - 1;
  const int right = d % 2 == 0 ? branchRect.right() - m - 1 : branchRect.right() - m;
  // In a narrow branch the square is held at x 0 instead of starting left of the view.
  const int left = qMax(0, right - side + 1);
  return QRect(left, top, side, side);
}

void CTreeView::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const
{
  if (indentation() == 0)
    return;
  const QVariant background = index.data(Qt::BackgroundRole);
  if (background.isValid())
    painter->fillRect(rect, qvariant_cast<QBrush>(background));
  const auto* delegate = qobject_cast<const CItemDelegate*>(itemDelegate());
  if (!delegate || delegate->m_HorizontalGridLines) {
    painter->setPen(GetPrefColor(COLOR_TABLE_GRID_LINES));
    painter->drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
  }
  // The marker depends on rowCount, so a model that fills in children late must already report a
  // row for it to appear.
  if (model() && model()->rowCount(index) > 0)
    DrawExpandIndicator(ExpandMarkerSquare(rect), painter, isExpanded(index));
}

QRect CTreeView::GetExpandMarkerRect(const QModelIndex& index) const
{
  if (!model() || model()->rowCount(index) <= 0)
    return QRect();
  const QRect item = visualRect(index);
  // An item at x 28 with height 18 gives x 10 to 27, a larger area than the marker painted inside
  // the branch.
  const int h = item.height();
  return QRect(QPoint(item.left() - h, item.top()), QPoint(item.left() - 1, item.bottom()));
}

QRect CTreeView::GetCheckBoxRect(const QModelIndex& index) const
{
  if (!model() || !index.data(Qt::CheckStateRole).isValid())
    return QRect();
  const QRect item = visualRect(index);
  // The corner points are inclusive, hence the - 1: left 28 and height 18 give x 28 to 45.
  const int h = item.height();
  return QRect(QPoint(item.left(), item.top()), QPoint(item.left() + h - 1, item.bottom()));
}
