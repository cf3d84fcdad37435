// Expansion of a model-view window: the expanded mark (role 53) that the
// window keeps beside the view's own state, Expand All and Collapse All, the
// plus and minus keys, and the entries a content menu offers for them.
#include "ui/framework/ModelViewWindow.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "ui/framework/TableModel.h"
#include "ui/framework/TreeView.h"

#include <QAction>
#include <QMenu>

namespace {

// Expand All opens one level and only in windows with fewer top-level rows:
// every expansion of a symbol may start target reads.
constexpr int kExpandAllRowLimit = 20;

}  // namespace

void CModelViewWindow::ExpandAll()
{
  if (GetRowCount(true) < kExpandAllRowLimit)
    ExpandTopLevelItems();
}

void CModelViewWindow::CollapseAll()
{
  if (!m_View)
    return;
  m_View->collapseAll();
  if (m_Model)
    m_Model->ClearAttribute(ITEM_ROLE_EXPANDED);
  ClearExpansionBackups();
}

void CModelViewWindow::ExpandItem(const QModelIndex& index)
{
  // The view announces the expansion first, so the item is marked and a
  // lazily filled model makes its children before it opens.
  if (index.isValid() && m_View)
    m_View->expand(index);
}

void CModelViewWindow::ExpandTopLevelItems()
{
  if (!m_View || !m_Model)
    return;
  const int rows = m_Model->rowCount(QModelIndex());
  for (int row = 0; row < rows; ++row) {
    const QModelIndex index = MapFromSource(m_Model->index(row, 0));
    if (index.isValid() && !index.parent().isValid() && !index.data(ITEM_ROLE_SORT_LAST).toBool())
      m_View->expand(index);
  }
  // Ends any suspension of the view's updates a caller began.
  m_View->setUpdatesEnabled(true);
}

// Both look at the top-level items that have children; a list without any
// counts as all expanded and all collapsed.
bool CModelViewWindow::IsAllExpanded() const
{
  if (!m_Model)
    return false;
  const int rows = m_Model->rowCount(QModelIndex());
  for (int row = 0; row < rows; ++row) {
    const QModelIndex modelIndex = m_Model->index(row, 0);
    if (m_Model->rowCount(modelIndex) > 0 && !IsExpanded(MapFromSource(modelIndex)))
      return false;
  }
  return true;
}

bool CModelViewWindow::IsAllCollapsed() const
{
  if (!m_Model)
    return true;
  const int rows = m_Model->rowCount(QModelIndex());
  for (int row = 0; row < rows; ++row) {
    const QModelIndex modelIndex = m_Model->index(row, 0);
    if (m_Model->rowCount(modelIndex) > 0 && IsExpanded(MapFromSource(modelIndex)))
      return false;
  }
  return true;
}

bool CModelViewWindow::IsExpanded(const QModelIndex& index) const
{
  return index.data(ITEM_ROLE_EXPANDED).toBool();
}

bool CModelViewWindow::IsResizeOnExpand(const QModelIndex& index) const
{
  const QVariant resize = index.data(ITEM_ROLE_RESIZE_ON_EXPAND);
  return resize.isValid() ? resize.toBool() : TestFlag(WF_RESIZE_COL_ON_EXPAND);
}

bool CModelViewWindow::IsResizeOnCollapse(const QModelIndex& index) const
{
  const QVariant resize = index.data(ITEM_ROLE_RESIZE_ON_COLLAPSE);
  return resize.isValid() ? resize.toBool() : TestFlag(WF_RESIZE_COL_ON_COLLAPSE);
}

void CModelViewWindow::AddExpandCollapseActions(QMenu* menu)
{
  if (!menu || IsFlat())
    return;
  if (actionExpandAll && !IsAllExpanded() && GetRowCount(true) < kExpandAllRowLimit)
    menu->addAction(actionExpandAll);
  if (actionCollapseAll && !IsAllCollapsed())
    menu->addAction(actionCollapseAll);
}

// The actions go through the command layer, as the console and scripts do.
void CModelViewWindow::OnActionExpandAllTriggered()
{
  PerformCommand(kWindowExpandAll, GetName());
}

void CModelViewWindow::OnActionCollapseAllTriggered()
{
  PerformCommand(kWindowCollapseAll, GetName());
}

// Children hang off column 0, whichever cell of the row is current.
void CModelViewWindow::OnKeyPlusPressed()
{
  const QModelIndex current = GetCurrentIndex(-1);
  const QModelIndex item = current.sibling(current.row(), 0);
  if (!m_View || !item.isValid() || !m_View->model()->index(0, 0, item).isValid())
    return;
  m_View->expand(item);
  SetCurrentIndex(current);
  OnItemClicked(MapToSource(current));
}

void CModelViewWindow::OnKeyMinusPressed()
{
  const QModelIndex current = GetCurrentIndex(-1);
  const QModelIndex item = current.sibling(current.row(), 0);
  const bool open = item.isValid() && m_View && m_View->model()->index(0, 0, item).isValid() && IsExpanded(item);
  const QModelIndex target = open ? item : current.parent();
  if (!target.isValid() || !m_View)
    return;
  m_View->collapse(target);
  SetCurrentIndex(target);
  OnItemClicked(MapToSource(target));
}

void CModelViewWindow::OnItemAboutToExpand(const QModelIndex& index)
{
  SetItemData(MapToSource(index), ITEM_ROLE_EXPANDED, 1, false, true);
}

void CModelViewWindow::OnItemExpanded(const QModelIndex& index)
{
  if (IsResizeOnExpand(index))
    ResizeColumn(index.column(), false, 2);
  // The rows now shown may be wider than the columns that follow their texts.
  FitColumnsLater();
  // The children now shown are read by the next update.
  SetItemData(MapToSource(index), ITEM_ROLE_READ_STATE, 0, true, false);
}

void CModelViewWindow::OnItemCollapsed(const QModelIndex& index)
{
  SetItemData(MapToSource(index), ITEM_ROLE_EXPANDED, 0, false, true);
  if (IsResizeOnCollapse(index))
    ResizeColumn(index.column(), true, 2);
}
