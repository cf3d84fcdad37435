// Display formats and context menus of a model-view window: the format of an
// item, a column and the window, the "Displa&y As" entries that change an
// item's format, and the routing of a menu request to the header or to the
// content area.
#include "ui/framework/ModelViewWindow.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/EnumTable.h"
#include "ui/framework/ColumnFilterBar.h"
#include "ui/framework/TableModel.h"
#include "ui/framework/TreeView.h"

#include <QAction>
#include <QCursor>
#include <QFrame>
#include <QHeaderView>
#include <QMenu>

namespace {

// The x at which a menu asked for from the keyboard opens.
constexpr int kKeyboardMenuX = 5;

}  // namespace

// ---- Display formats ----

void CModelViewWindow::SetDisplayFormat(int format)
{
  // Every item falls back on its column's or the window's format.
  if (m_Model)
    m_Model->ClearAttribute(ITEM_ROLE_DISPLAY_FORMAT);
  CWindow::SetDisplayFormat(format);
  Repaint();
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

// A nested item keeps its own format; a top-level one is a symbol of its own,
// whose format changes through Edit.DisplayFormat like a typed or scripted one.
void CModelViewWindow::OnItemDisplayFormatActionTriggered()
{
  auto* action = qobject_cast<QAction*>(sender());
  if (!action)
    return;
  const QModelIndex current = GetCurrentIndex(-1);
  const int format = ParseEnumValue(action->text().remove(QLatin1Char('&')));
  if (current.parent().isValid()) {
    SetItemData(MapToSource(current), ITEM_ROLE_DISPLAY_FORMAT, U32(format), false, true);
  } else {
    // The item's name, whichever cell of its row is current.
    const QString symbol = current.sibling(current.row(), 0).data(Qt::DisplayRole).toString();
    SetCommandArgs(kEditDisplayFormat, symbol, DisplayFormatName(format));
    TriggerCommand(kEditDisplayFormat);
  }
  UpdateActions();
}

void CModelViewWindow::UpdateActions()
{
  const U8 format = GetItemDisplayFormat(MapToSource(GetCurrentIndex(-1)));
  const struct {
    QAction* action;
    U8 format;
  } formats[] = {{actionDisplayAsHex, DISPLAY_FORMAT_HEX},
                 {actionDisplayAsDec, DISPLAY_FORMAT_DEC},
                 {actionDisplayAsBinary, DISPLAY_FORMAT_BINARY},
                 {actionDisplayAsChar, DISPLAY_FORMAT_CHAR}};
  for (const auto& f : formats) {
    if (f.action)
      f.action->setChecked(f.format == format);
  }
  if (actionToggleFilterBar)
    actionToggleFilterBar->setChecked(IsFilterBarShown());
  CWindow::UpdateActions();
}

void CModelViewWindow::AddDisplayAsMenu(const QPoint&, QMenu* menu)
{
  if (!menu)
    return;
  auto* formats = new QMenu(QStringLiteral("Displa&y As"), menu);
  for (QAction* action : {actionDisplayAsHex, actionDisplayAsDec, actionDisplayAsBinary, actionDisplayAsChar}) {
    if (action)
      formats->addAction(action);
  }
  menu->addMenu(formats);
}

void CModelViewWindow::AddDisplayAllAsMenu(const QPoint& pos, QMenu* menu)
{
  if (!menu)
    return;
  AddDisplayAsMenu(pos, menu);
  CWindow::AddDisplayAllAsMenu(pos, menu);
}

// ---- Context menus ----

void CModelViewWindow::ShowContextMenu(QPoint pos)
{
  // A right click in an open cell editor is the editor's.
  if (m_View && IsEditing(QModelIndex()))
    return;
  const QRect header = GetHeaderRect();
  const QRect content = GetContentRect();
  if (!rect().contains(pos))
    return;
  if (header.contains(pos))
    OnHeaderContextMenuRequested(pos - header.topLeft());
  else if (content.contains(pos))
    OnContextMenuRequested(pos - content.topLeft());
}

QPoint CModelViewWindow::GetContextMenuPos(int reason) const
{
  // From the keyboard the menu opens just below the current item.
  const QModelIndex current = GetCurrentIndex(-1);
  if (reason != 0 && m_View && current.isValid()) {
    const QRect item = m_View->visualRect(current);
    const QPoint corner = m_View->viewport()->mapTo(this, item.bottomLeft());
    return QPoint(kKeyboardMenuX, corner.y());
  }
  return mapFromGlobal(QCursor::pos());
}

QRect CModelViewWindow::GetContentRect() const
{
  if (!m_View || !m_View->viewport()->isVisible())
    return rect();
  const QWidget* viewport = m_View->viewport();
  return QRect(viewport->mapTo(this, QPoint(0, 0)), viewport->size());
}

QRect CModelViewWindow::GetHeaderRect() const
{
  if (m_FilterBar && m_FilterBar->isVisible()) {
    if (const auto* frame = m_FilterBar->findChild<QFrame*>(QStringLiteral("frameTableHeader")))
      return QRect(frame->mapTo(this, QPoint(0, 0)), frame->size());
  }
  if (m_Header && m_View && m_View->isVisible() && m_Header->isVisible())
    return QRect(m_Header->mapTo(this, QPoint(0, 0)), m_Header->size());
  return QRect();
}
