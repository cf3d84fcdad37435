// Saved view states of a model-view window: around a rebuild of its content
// the window keeps, under a state id its caller chooses, which items were
// expanded, the column widths, the sort, the scroll position and the current
// item, and puts back what the caller asks for.
#include "ui/framework/ModelViewWindow.h"

#include "core/PrefValues.h"
#include "core/StringHash.h"
#include "ui/framework/TableModel.h"
#include "ui/framework/TreeView.h"

#include <QHeaderView>
#include <QScrollBar>

#include <climits>

struct ViewStateRecord {
  QHash<uint, bool> ExpandedKeys;
  int HorizontalScroll = -1;  // -1: not recorded
  int VerticalScroll = -1;    // a row number; -1: not recorded
  QList<int> ColumnWidths;    // column order; empty: not recorded
  QList<int> CurrentPath;     // GetIndexPath of the current item
  int CurrentColumn = -1;     // -1: there was no current item
  // -1 until a backup finds sorting enabled: a restore then sorts by nothing.
  int SortColumn = -1;
  int SortAscending = 1;
};

namespace {

// The walks and the path go this many levels deep, the top level the first.
constexpr int kMaxStateDepth = 100;

// An item's identity across a rebuild: its id, else the hash of its text,
// so items without an id and with equal texts share a key.
uint ItemStateKey(const QModelIndex& index)
{
  const uint id = index.data(ITEM_ROLE_ID).toUInt();
  return id != 0 ? id : StringHash(index.data(Qt::DisplayRole).toString());
}

}  // namespace

void CModelViewWindow::ClearStateBackup()
{
  qDeleteAll(m_ViewStates);
  m_ViewStates.clear();
}

void CModelViewWindow::ClearExpansionBackups()
{
  for (ViewStateRecord* record : qAsConst(m_ViewStates))
    record->ExpandedKeys.clear();
}

QList<int> CModelViewWindow::GetIndexPath(const QModelIndex& index) const
{
  QList<int> path;
  for (QModelIndex item = index; item.isValid() && path.size() < kMaxStateDepth; item = item.parent())
    path.prepend(item.row());
  return path;
}

// ---- Backup ----

void CModelViewWindow::BackupState(int stateId)
{
  if (!m_View || !IsOpen())
    return;
  ViewStateRecord* record = m_ViewStates.value(stateId);
  if (!record)
    record = new ViewStateRecord;
  record->ColumnWidths.clear();
  record->HorizontalScroll = -1;
  record->VerticalScroll = -1;
  if (m_View->model())
    BackupExpansion(QModelIndex(), record->ExpandedKeys, 0);
  BackupCurrentItem(record);
  BackupColumns(record);
  BackupScrollPosition(record);
  m_ViewStates.insert(stateId, record);
  if (m_Model)
    m_Model->BackupAttributes();
}

// Keys inside collapsed items are not reached and stay from earlier backups.
void CModelViewWindow::BackupExpansion(const QModelIndex& index, QHash<uint, bool>& keys, int depth) const
{
  if (depth > kMaxStateDepth)
    return;
  const QAbstractItemModel* model = m_View->model();
  if (index.isValid()) {
    const uint key = ItemStateKey(index);
    if (!IsExpanded(index)) {
      keys.remove(key);
      return;
    }
    keys.insert(key, true);
  }
  const int rows = model->rowCount(index);
  for (int row = 0; row < rows; ++row)
    BackupExpansion(model->index(row, 0, index), keys, depth + 1);
}

void CModelViewWindow::BackupCurrentItem(ViewStateRecord* record) const
{
  record->CurrentColumn = -1;
  record->CurrentPath.clear();
  const QModelIndex current = GetCurrentIndex(-1);
  if (!current.isValid())
    return;
  record->CurrentColumn = current.column();
  record->CurrentPath = GetIndexPath(current);
}

void CModelViewWindow::BackupColumns(ViewStateRecord* record) const
{
  if (!m_Header)
    return;
  if (!IsEmpty()) {
    const int cols = GetColumnCount();
    for (int col = 0; col < cols; ++col)
      record->ColumnWidths.append(m_Header->sectionSize(col));
  }
  if (IsSortingEnabled()) {
    record->SortColumn = m_Header->sortIndicatorSection();
    record->SortAscending = m_Header->sortIndicatorOrder() == Qt::AscendingOrder ? 1 : 0;
  }
}

// A hidden scroll bar records nothing, so the restore leaves it alone.
void CModelViewWindow::BackupScrollPosition(ViewStateRecord* record) const
{
  const QScrollBar* horizontal = m_View->horizontalScrollBar();
  if (horizontal && horizontal->isVisible())
    record->HorizontalScroll = horizontal->value();
  const QScrollBar* vertical = m_View->verticalScrollBar();
  if (vertical && vertical->isVisible())
    record->VerticalScroll = vertical->value();
}

// ---- Restore ----

// The steps run in this order: the current item is looked up through the
// restored viewport, so one whose ancestors now lie outside it is restored
// as the first of them outside.
void CModelViewWindow::RestoreState(int stateId, U32 doNotRestoreFlags)
{
  const ViewStateRecord* record = m_ViewStates.value(stateId);
  if (!m_View || !record || !IsOpen())
    return;
  if (m_Model)
    m_Model->RestoreAttributes();
  RestoreExpansion(doNotRestoreFlags, record);
  RestoreColumns(doNotRestoreFlags, record);
  RestoreScrollPosition(doNotRestoreFlags, record);
  RestoreCurrentItem(doNotRestoreFlags, record);
}

// Many expansions cost one layout and one repaint; the layout is done
// before the scroll position and the current item are restored.
void CModelViewWindow::RestoreExpansion(U32 doNotRestoreFlags, const ViewStateRecord* record)
{
  if (doNotRestoreFlags & DNR_EXPANSION)
    return;
  const int maxChildren = int(qBound<I64>(0, GetPrefValue(PREF_MAX_SYMBOL_MEMBERS), INT_MAX));
  m_View->setUpdatesEnabled(false);
  m_View->BeginExpansionBatch();
  ReexpandItems(QModelIndex(), record->ExpandedKeys, 0, maxChildren);
  m_View->EndExpansionBatch();
  m_View->setUpdatesEnabled(true);
}

// A window that is not shown expands nothing: expanding may read the target.
void CModelViewWindow::ReexpandItems(const QModelIndex& index, const QHash<uint, bool>& keys, int depth,
                                     int maxChildren)
{
  const QAbstractItemModel* model = m_View ? m_View->model() : nullptr;
  if (keys.isEmpty() || !model || depth > kMaxStateDepth)
    return;
  if (!index.isValid()) {
    if (!IsVisible())
      return;
    const int rows = model->rowCount(index);
    for (int row = 0; row < rows; ++row)
      ReexpandItems(model->index(row, 0), keys, depth + 1, maxChildren);
    return;
  }
  if (!keys.contains(ItemStateKey(index)))
    return;
  ExpandItem(index);
  for (int row = 0; row < maxChildren; ++row) {
    const QModelIndex child = model->index(row, 0, index);
    if (!child.isValid())
      break;
    ReexpandItems(child, keys, depth + 1, maxChildren);
  }
}

void CModelViewWindow::RestoreColumns(U32 doNotRestoreFlags, const ViewStateRecord* record)
{
  if (!(doNotRestoreFlags & DNR_COLUMN_WIDTHS) && m_Header) {
    const int cols = qMin(GetColumnCount(), record->ColumnWidths.size());
    for (int col = 0; col < cols; ++col)
      m_Header->resizeSection(col, record->ColumnWidths[col]);
    m_StartFit.EndWaiting(cols);
  }
  // Only by a sort recorded while sorting was enabled.
  if (!(doNotRestoreFlags & DNR_SORTING) && IsSortingEnabled() && record->SortColumn >= 0)
    SortItems(record->SortColumn, record->SortAscending);
}

void CModelViewWindow::RestoreScrollPosition(U32 doNotRestoreFlags, const ViewStateRecord* record)
{
  if (doNotRestoreFlags & DNR_SCROLL_POSITION)
    return;
  if (QScrollBar* horizontal = m_View->horizontalScrollBar()) {
    if (record->HorizontalScroll != -1)
      horizontal->setValue(record->HorizontalScroll);
  }
  if (QScrollBar* vertical = m_View->verticalScrollBar()) {
    if (record->VerticalScroll != -1)
      vertical->setValue(record->VerticalScroll);
  }
}

void CModelViewWindow::RestoreCurrentItem(U32 doNotRestoreFlags, const ViewStateRecord* record)
{
  if (doNotRestoreFlags & DNR_CURRENT_ITEM)
    return;
  const QModelIndex index = FindIndexByPath(record->CurrentPath, record->CurrentColumn);
  if (index.isValid())
    SetCurrentIndex(index);
}
