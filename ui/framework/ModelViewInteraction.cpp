// Item interaction, navigation and drag of a model-view window: the event
// routing from the view, keys, presses and double clicks, the current item
// and the scrolling it asks for, dragging an item as text, and the row walks
// that find items by text, name, item and path.
//
// Rows are walked as the view lays them out: from the top of the whole
// content, each next row the one a row height below the centre of the one
// before, so collapsed subtrees are never visited.
#include "ui/framework/ModelViewWindow.h"

#include "core/ui/Colors.h"
#include "ui/framework/ColumnFilterBar.h"
#include "ui/framework/SortFilter.h"
#include "ui/framework/ToolTip.h"
#include "ui/framework/TreeView.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QTextOption>

namespace {

// The drag image: text this far right of the image (or of the left edge),
// and this much wider than the text.
constexpr int kDragTextIndent = 6;
constexpr int kDragTextMargin = 12;
constexpr int kDragIconExtent = 16;

bool AcceptsDrops(const QAbstractItemView* view)
{
  const QAbstractItemView::DragDropMode mode = view->dragDropMode();
  return mode == QAbstractItemView::DragDrop || mode == QAbstractItemView::DropOnly;
}

}  // namespace

// ---- Event routing ----

// Sees the events first and swallows none: the view still handles every key,
// press and double click itself.
bool CModelViewWindow::eventFilter(QObject* watched, QEvent* event)
{
  // The parts are asked only for the events handled here: the filter also
  // sees the events of a view that is being destroyed.
  const auto isFilterBar = [this](const QObject* object) {
    const QWidget* bar = GetFilterBarWidget();
    return bar && object == bar;
  };
  switch (event->type()) {
  case QEvent::KeyPress:
    if (m_View && (watched == m_View || watched == m_View->viewport()))
      OnKeyPressed(static_cast<QKeyEvent*>(event));
    break;
  case QEvent::MouseMove:
    if (m_View && watched == m_View->viewport())
      OnMouseMoved(static_cast<QMouseEvent*>(event));
    break;
  case QEvent::MouseButtonPress:
    if (m_View && watched == m_View->viewport())
      OnContentAreaClicked(static_cast<QMouseEvent*>(event));
    event->setAccepted(false);
    break;
  case QEvent::MouseButtonDblClick:
    if (m_View && watched == m_View->viewport())
      OnTableAreaDoubleClicked(static_cast<QMouseEvent*>(event));
    event->setAccepted(false);
    break;
  case QEvent::DragEnter:
    if (m_View && AcceptsDrops(m_View) &&
        (watched == m_View || watched == this || watched == parentWidget() || isFilterBar(watched)))
      OnDragEnter(static_cast<QDragEnterEvent*>(event));
    break;
  case QEvent::Drop:
    if (m_View && AcceptsDrops(m_View) && (watched == this || isFilterBar(watched)))
      OnDragDrop(static_cast<QDropEvent*>(event));
    break;
  default:
    break;
  }
  return CWindow::eventFilter(watched, event);
}

void CModelViewWindow::OnDragEnter(QDragEnterEvent* event)
{
  if (!event || !event->mimeData() || !event->mimeData()->hasFormat(QStringLiteral("text/plain")))
    return;
  if (m_View && m_View->dragDropMode() != QAbstractItemView::NoDragDrop)
    event->acceptProposedAction();
}

// ---- Keys and mouse ----

void CModelViewWindow::OnKeyPressed(QKeyEvent* event)
{
  if (!event)
    return;
  switch (event->key()) {
  case Qt::Key_Left:
  case Qt::Key_Right:
    // The view's own Left and Right scroll.
    m_KeyScrollHint = -1;
    break;
  case Qt::Key_Up:
  case Qt::Key_Down:
    m_KeyScrollHint = QAbstractItemView::EnsureVisible;
    break;
  case Qt::Key_PageUp:
    ScrollBy(0, -(GetVisibleRowCapacity() + 1));
    break;
  case Qt::Key_PageDown:
    ScrollBy(0, GetVisibleRowCapacity());
    break;
  case Qt::Key_Space:
    ToggleCheckState(GetCurrentIndex(-1));
    break;
  case Qt::Key_Plus:
    OnKeyPlusPressed();
    break;
  case Qt::Key_Minus:
    OnKeyMinusPressed();
    break;
  default:
    // Home, End, Enter, letters: the new current item goes to the top.
    m_KeyScrollHint = QAbstractItemView::PositionAtTop;
    break;
  }
  UpdateViewport();
}

void CModelViewWindow::OnMouseMoved(QMouseEvent* event)
{
  if (event)
    StartDragIfMoved(event->pos());
}

void CModelViewWindow::OnContentAreaClicked(QMouseEvent* event)
{
  if (!m_View || !event)
    return;
  CToolTip::Instance()->Cancel();
  m_KeyScrollHint = -1;
  m_LastPressPos = event->pos();
  const QModelIndex index = m_View->indexAt(event->pos());
  const QModelIndex modelIndex = MapToSource(index);
  m_PressedIndex = index;
  m_PressedExpanded = m_View->isExpanded(index);
  // A press on the current item reports it again; any other press changes
  // the current item, which reports it through OnSelectionChanged.
  if (!m_View->GetExpandMarkerRect(index).contains(event->pos()) && index == GetCurrentIndex(-1)) {
    OnItemClicked(modelIndex);
    return;
  }
  SetCurrentIndex(index);
}

void CModelViewWindow::OnTableAreaDoubleClicked(QMouseEvent* event)
{
  if (!m_View || !event)
    return;
  const QModelIndex index = m_View->indexAt(event->pos());
  if (m_View->GetExpandMarkerRect(index).contains(event->pos())) {
    // The view toggles an item on a press in its own branch cell, also on
    // the first press of this double click: then the item stays as that
    // press left it, so that a double click toggles it once.
    if (index == m_PressedIndex && m_View->isExpanded(index) != m_PressedExpanded)
      return;
    // The view's state, not role 53: a press left of the view's branch cell
    // announces a toggle that the view then does not make.
    if (m_View->isExpanded(index)) {
      emit m_View->AboutToCollapse(index);
      m_View->QTreeView::collapse(index);
    } else {
      emit m_View->AboutToExpand(index);
      m_View->QTreeView::expand(index);
    }
    return;
  }
  if (!m_View->GetCheckBoxRect(index).contains(event->pos()))
    OnItemDoubleClicked(IndexAt(event->pos()));
}

void CModelViewWindow::OnSelectionChanged(const QModelIndex& current, const QModelIndex&)
{
  if (m_KeyScrollHint != -1) {
    ScrollTo(current, QAbstractItemView::ScrollHint(m_KeyScrollHint));
    m_KeyScrollHint = -1;
  }
  OnItemClicked(MapToSource(current));
}

void CModelViewWindow::ToggleCheckState(const QModelIndex& index)
{
  if (!index.isValid())
    return;
  const QModelIndex modelIndex = MapToSource(index);
  const int cols = GetColumnCount();
  if (cols < 1 || !m_Model || !modelIndex.isValid())
    return;
  for (int col = 0; col < cols; ++col) {
    const QModelIndex cell = modelIndex.sibling(modelIndex.row(), col);
    if (!(m_Model->flags(cell) & Qt::ItemIsUserCheckable))
      continue;
    const bool checked = cell.data(Qt::CheckStateRole).toBool();
    // As a check state, not a bare bool: the delegate paints 1 as partly
    // checked.
    m_Model->setData(cell, int(checked ? Qt::Unchecked : Qt::Checked), Qt::CheckStateRole);
    return;
  }
}

// ---- Drag ----

void CModelViewWindow::StartDragIfMoved(const QPoint& pos)
{
  if (!m_View || !(QApplication::mouseButtons() & Qt::LeftButton))
    return;
  const QModelIndex pressed = m_View->indexAt(m_LastPressPos);
  if (!pressed.isValid() || (pos - m_LastPressPos).manhattanLength() < QApplication::startDragDistance())
    return;
  // The item where the press happened, not the one under the mouse now.
  if (QDrag* drag = CreateDrag(pressed))
    drag->exec(Qt::CopyAction);
}

QDrag* CModelViewWindow::CreateDrag(const QModelIndex& index)
{
  QAbstractItemModel* viewModel = m_View ? m_View->model() : nullptr;
  if (!viewModel)
    return nullptr;
  const QString text = viewModel->data(index, Qt::DisplayRole).toString();
  const QVariant decoration = viewModel->data(index, Qt::DecorationRole);
  QPixmap image = qvariant_cast<QPixmap>(decoration);
  if (image.isNull())
    image = qvariant_cast<QIcon>(decoration).pixmap(kDragIconExtent, QIcon::Normal, QIcon::Off);
  const QVariant fontValue = viewModel->data(index, Qt::FontRole);
  const QFont font = fontValue.isValid() ? qvariant_cast<QFont>(fontValue) : QFont();

  const int imageWidth = image.isNull() ? 0 : image.width();
  const int textWidth = QFontMetrics(font).horizontalAdvance(text);
  const QRect itemRect = m_View->visualRect(index);
  const int width = textWidth + kDragTextMargin + (imageWidth != 0 ? imageWidth + kDragTextIndent : 0);
  const int height = itemRect.height();

  QPixmap pixmap(width, height);
  if (!pixmap.isNull()) {
    QPainter painter(&pixmap);
    painter.setFont(font);
    painter.setPen(GetTextColor(true));
    painter.setBrush(GetBaseColor());
    painter.drawRect(0, 0, width - 1, height - 1);
    if (imageWidth > 0)
      painter.drawPixmap(0, 0, image);
    const int x = imageWidth > 0 ? imageWidth + kDragTextIndent : kDragTextIndent;
    painter.drawText(QRectF(x, 1.0, width - x, height - 1), text, QTextOption());
  }

  auto* drag = new QDrag(m_View);
  auto* mime = new QMimeData;
  mime->setText(text);
  drag->setMimeData(mime);
  drag->setHotSpot(m_LastPressPos - itemRect.topLeft());
  drag->setPixmap(pixmap);
  return drag;
}

// ---- Current item ----

bool CModelViewWindow::IsEditing(const QModelIndex& index) const
{
  if (!m_View || !m_View->GetEditedIndex().isValid())
    return false;
  if (!index.isValid())
    return true;
  const QModelIndex edited = m_View->GetEditedIndex();
  return edited.sibling(edited.row(), index.column()) == index;
}

void CModelViewWindow::SetCurrentRow(int row)
{
  if (m_View)
    SetCurrentIndex(m_View->indexAt(QPoint(0, row * m_RowHeight)));
}

void CModelViewWindow::SetCurrentIndex(const QModelIndex& index)
{
  if (!m_View)
    return;
  m_View->setCurrentIndex(index);
  UpdateViewport();
}

void CModelViewWindow::ClearCurrentIndex()
{
  SetCurrentIndex(QModelIndex());
}

// ---- Navigation ----

QModelIndex CModelViewWindow::GetNextSibling(const QModelIndex& index) const
{
  if (!m_Model || !index.isValid() || !index.parent().isValid())
    return QModelIndex();
  return index.model()->index(index.row() + 1, index.column(), index.parent());
}

QModelIndex CModelViewWindow::GetTopLevelIndex(int row, int col) const
{
  if (!m_View || !m_View->verticalScrollBar() || !m_Header)
    return QModelIndex();
  const int top = -(m_View->verticalScrollBar()->value() * m_RowHeight);
  const QModelIndex first = m_View->indexAt(QPoint(m_Header->sectionViewportPosition(0), top));
  if (!first.isValid() || (row <= 0 && col == first.column()))
    return first;
  return first.sibling(qMax(row, 0), col);
}

QModelIndex CModelViewWindow::GetTopLevelAncestor(const QModelIndex& index) const
{
  QModelIndex ancestor = index;
  while (ancestor.parent().isValid())
    ancestor = ancestor.parent();
  return ancestor;
}

QModelIndex CModelViewWindow::GetPreviousIndex(const QModelIndex& index) const
{
  return MoveIndex(index, -1);
}

QModelIndex CModelViewWindow::GetNextIndex(const QModelIndex& index) const
{
  return MoveIndex(index, 1);
}

QModelIndex CModelViewWindow::MoveIndex(const QModelIndex& index, int rows) const
{
  QModelIndex moved = index;
  const int step = rows < 0 ? -1 : 1;
  for (int done = 0; done != rows; done += step) {
    if (m_View)
      moved = step < 0 ? m_View->indexAbove(moved) : m_View->indexBelow(moved);
    else
      moved = moved.sibling(moved.row() + step, moved.column());
  }
  return moved;
}

QModelIndex CModelViewWindow::GetIndexAbove(const QModelIndex& index) const
{
  if (!m_View)
    return QModelIndex();
  // Without a rectangle the point would fall on the row above the viewport.
  const QRect rect = m_View->visualRect(index);
  if (rect.isNull())
    return QModelIndex();
  return m_View->indexAt(rect.center() - QPoint(0, m_RowHeight));
}

QModelIndex CModelViewWindow::IndexAt(const QPoint& pos) const
{
  if (!m_View)
    return QModelIndex();
  return MapToSource(m_View->indexAt(pos));
}

// ---- Row walks and look-ups ----

QString CModelViewWindow::GetItemBaseText(const QString& text)
{
  const int paren = text.indexOf(QLatin1Char('('));
  return paren < 0 ? text : text.left(paren).trimmed();
}

QModelIndex CModelViewWindow::GetModelIndex(const QString& name, Qt::CaseSensitivity cs) const
{
  for (QModelIndex row = GetTopLevelIndex(0, 0); row.isValid(); row = GetIndexBelow(row)) {
    if (QString::compare(row.data(Qt::DisplayRole).toString(), name, cs) == 0)
      return MapToSource(row);
  }
  return QModelIndex();
}

QModelIndex CModelViewWindow::FindIndexByItem(const void* item) const
{
  for (QModelIndex row = GetTopLevelIndex(0, 0); row.isValid(); row = GetIndexBelow(row)) {
    const QModelIndex modelIndex = MapToSource(row);
    if (modelIndex.internalPointer() == item)
      return modelIndex;
  }
  return QModelIndex();
}

QModelIndex CModelViewWindow::FindIndexByText(const QString& text, int col) const
{
  QModelIndex firstCandidate;
  QModelIndex firstCaseless;
  for (const QModelIndex& row : GetAllRowIndexes(col, false)) {
    const QString base = GetItemBaseText(row.data(Qt::DisplayRole).toString());
    if (!base.contains(text, Qt::CaseInsensitive))
      continue;
    if (base == text)
      return row;
    if (!firstCaseless.isValid() && base.compare(text, Qt::CaseInsensitive) == 0)
      firstCaseless = row;
    if (!firstCandidate.isValid())
      firstCandidate = row;
  }
  return firstCaseless.isValid() ? firstCaseless : firstCandidate;
}

QModelIndex CModelViewWindow::FindIndexByName(const QString& name, int col) const
{
  for (const QModelIndex& row : GetAllRowIndexes(col, false)) {
    if (GetItemBaseText(row.data(Qt::DisplayRole).toString()) == name)
      return row;
  }
  return QModelIndex();
}

QModelIndex CModelViewWindow::FindIndexByPath(const QList<int>& path, int col) const
{
  if (path.isEmpty())
    return QModelIndex();
  if (col == -1)
    col = GetCurrentIndex(-1).column();
  QModelIndex index = GetTopLevelIndex(path[0], 0);
  for (int level = 1; level < path.size() && index.isValid() && IsItemVisible(index); ++level) {
    // Children hang off column 0 whatever column the path is taken in.
    const QModelIndex parent = index.sibling(index.row(), 0);
    index = parent.model()->index(path[level], col, parent);
  }
  return index;
}

QList<QModelIndex> CModelViewWindow::GetAllRowIndexes(int col, bool toSource) const
{
  QList<QModelIndex> rows;
  if (!m_View || !m_View->verticalScrollBar() || !m_Header)
    return rows;
  const int top = -(m_View->verticalScrollBar()->value() * m_RowHeight);
  for (QModelIndex row = m_View->indexAt(QPoint(m_Header->sectionViewportPosition(col), top)); row.isValid();
       row = GetIndexBelow(row))
    rows.append(toSource ? MapToSource(row) : row);
  return rows;
}

QList<QModelIndex> CModelViewWindow::GetVisibleRowIndexes(int col) const
{
  QList<QModelIndex> rows;
  if (!m_View || !m_Header || m_RowHeight < 1)
    return rows;
  for (QModelIndex row = m_View->indexAt(QPoint(m_Header->sectionViewportPosition(col), 0));
       row.isValid() && IsItemVisible(row); row = GetIndexBelow(row))
    rows.append(MapToSource(row));
  return rows;
}

QList<QModelIndex> CModelViewWindow::GetUpdateIndexes(int col) const
{
  switch (m_UpdateScope) {
  case UPDATE_SCOPE_VIEWPORT:
    return GetVisibleRowIndexes(col);
  case UPDATE_SCOPE_UNREAD:
  case UPDATE_SCOPE_ALL:
    return GetAllRowIndexes(col, true);
  default:
    return {};
  }
}

QList<QModelIndex> CModelViewWindow::GetChildIndexes(const QModelIndex& parent, bool expandedOnly, bool all) const
{
  QList<QModelIndex> children;
  // The root's children are the view's top-level rows.
  const QAbstractItemModel* model = parent.isValid() ? parent.model() : (m_View ? m_View->model() : nullptr);
  const int col = parent.isValid() ? parent.column() : 0;
  if (!model)
    return children;
  for (int row = 0;; ++row) {
    const QModelIndex child = model->index(row, col, parent);
    if (!child.isValid())
      break;
    children.append(child);
    if (all || (expandedOnly && IsExpanded(child)))
      children.append(GetChildIndexes(child, expandedOnly, all));
  }
  return children;
}
