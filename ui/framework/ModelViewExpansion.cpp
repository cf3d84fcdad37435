// Expansion, display formats and context menus of a model-view window. Only
// what the columns and the views already rely on is built here; the rest
// keeps the window base's behaviour for now.
#include "ui/framework/ModelViewWindow.h"

#include "core/EnumTable.h"
#include "ui/framework/TableModel.h"

void CModelViewWindow::ShowContextMenu(QPoint pos)
{
  CWindow::ShowContextMenu(pos);
}

void CModelViewWindow::ExpandAll() {}

void CModelViewWindow::CollapseAll() {}

void CModelViewWindow::SetDisplayFormat(int format)
{
  CWindow::SetDisplayFormat(format);
}

QPoint CModelViewWindow::GetContextMenuPos(int reason) const
{
  return CWindow::GetContextMenuPos(reason);
}

void CModelViewWindow::AddDisplayAllAsMenu(const QPoint& pos, QMenu* menu)
{
  CWindow::AddDisplayAllAsMenu(pos, menu);
}

void CModelViewWindow::AddDisplayAsMenu(const QPoint&, QMenu*) {}

void CModelViewWindow::AddExpandCollapseActions(QMenu*) {}

void CModelViewWindow::UpdateActions()
{
  CWindow::UpdateActions();
}

bool CModelViewWindow::IsAllExpanded() const
{
  return false;
}

bool CModelViewWindow::IsAllCollapsed() const
{
  return false;
}

bool CModelViewWindow::IsExpanded(const QModelIndex& index) const
{
  return index.data(ITEM_ROLE_EXPANDED).toBool();
}

bool CModelViewWindow::IsResizeOnExpand(const QModelIndex&) const
{
  return TestFlag(WF_RESIZE_COL_ON_EXPAND);
}

bool CModelViewWindow::IsResizeOnCollapse(const QModelIndex&) const
{
  return TestFlag(WF_RESIZE_COL_ON_COLLAPSE);
}

U8 CModelViewWindow::GetItemDisplayFormat(const QModelIndex& modelIndex) const
{
  const QVariant format = modelIndex.data(ITEM_ROLE_DISPLAY_FORMAT);
  return format.isValid() ? U8(format.toUInt()) : GetDisplayFormat();
}

U8 CModelViewWindow::GetColumnDisplayFormat(int col) const
{
  const U8 flags = GetColumnFlags(col);
  if (flags & COLUMN_FLAG_HEX)
    return DISPLAY_FORMAT_HEX;
  if (flags & COLUMN_FLAG_DEC)
    return DISPLAY_FORMAT_DEC;
  if (flags & COLUMN_FLAG_BIN)
    return DISPLAY_FORMAT_BINARY;
  return GetDisplayFormat();
}

void CModelViewWindow::ExpandItem(const QModelIndex&) {}

void CModelViewWindow::ExpandTopLevelItems() {}

void CModelViewWindow::OnActionExpandAllTriggered()
{
  ExpandAll();
}

void CModelViewWindow::OnActionCollapseAllTriggered()
{
  CollapseAll();
}

void CModelViewWindow::OnKeyPlusPressed() {}

void CModelViewWindow::OnKeyMinusPressed() {}

void CModelViewWindow::OnItemDisplayFormatActionTriggered() {}

void CModelViewWindow::OnItemAboutToExpand(const QModelIndex& index)
{
  SetItemData(MapToSource(index), ITEM_ROLE_EXPANDED, 1, false, true);
}

void CModelViewWindow::OnItemExpanded(const QModelIndex&) {}

void CModelViewWindow::OnItemCollapsed(const QModelIndex&) {}

QRect CModelViewWindow::GetContentRect() const
{
  return QRect();
}

QRect CModelViewWindow::GetHeaderRect() const
{
  return QRect();
}
