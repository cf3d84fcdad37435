// The table model's side of its owning window: the owner-supplied roles,
// editability, re-sorting, lazy reads and change announcements in view terms.
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/TableModel.h"

namespace {

// The text alignment of decimal columns.
const int kAlignRightVCenter = Qt::AlignRight | Qt::AlignVCenter;

}  // namespace

void CTableModel::ConnectOwner()
{
  if (!m_Owner)
    return;
  setParent(m_Owner);
  connect(m_Owner, &CWindow::VisibilityChanged, this, &CTableModel::OnVisibilityChanged);
}

QVariant CTableModel::GetOwnerData(const QModelIndex& index, int role) const
{
  if (!m_Owner)
    return QVariant();
  switch (role) {
  case Qt::FontRole:
    return m_Owner->GetColumnFont(index.column());
  case Qt::BackgroundRole:
    return m_Owner->GetItemBackgroundColor(index);
  case Qt::ForegroundRole:
    return m_Owner->GetItemTextColor(index);
  case Qt::SizeHintRole:
    return m_Owner->GetItemSizeHint(index);
  default:
    return QVariant();
  }
}

QVariant CTableModel::GetOwnerHeaderData(int section, Qt::Orientation orientation, int role) const
{
  if (!m_Owner)
    return QVariant();
  switch (role) {
  case Qt::SizeHintRole:
    return orientation == Qt::Horizontal ? QVariant(m_Owner->GetHeaderSizeHint(section)) : QVariant();
  case Qt::TextAlignmentRole:
    return (m_Owner->GetColumnFlags(section) & COLUMN_FLAG_DEC) ? QVariant(kAlignRightVCenter) : QVariant();
  case ITEM_ROLE_COLUMN_FLAGS:
    return static_cast<int>(m_Owner->GetColumnFlags(section));
  case ITEM_ROLE_DISPLAY_FORMAT:
    return static_cast<int>(m_Owner->GetColumnDisplayFormat(section) & 0xFF);
  default:
    return QVariant();
  }
}

Qt::ItemFlags CTableModel::flags(const QModelIndex& index) const
{
  // The root has no flags: Qt's views and model checks take anything else
  // for an item.
  if (!index.isValid())
    return Qt::NoItemFlags;
  const bool lastRow = index.row() == rowCount(QModelIndex()) - 1;
  bool modifiable = false;
  bool columnEditable = false;
  if (m_Owner) {
    // A live-updated item with a refresh rate may be changed while the
    // window is inactive.
    const bool inherited = (m_Owner->GetFlags() & WF_LIVE_UPDATE) &&
                           data(index, ITEM_ROLE_REFRESH_RATE).toUInt() != 0;
    modifiable = m_Owner->IsActive() || inherited;
    columnEditable = m_Owner->GetColumnProperty(index.column());
  }
  const bool editable = (columnEditable && modifiable) || (HasEntryRow() && lastRow);
  Qt::ItemFlags result = Qt::ItemIsEnabled;
  if (editable)
    result |= Qt::ItemIsEditable;
  if (!modifiable)
    result |= Qt::ItemFlags(ITEM_FLAGS_READ_ONLY);
  return result;
}

void CTableModel::Refresh()
{
  DropItemIds();
  beginResetModel();
  endResetModel();
  if (m_Owner)
    m_Owner->SortItems(-1, -1);
}

int CTableModel::UpdateItemIfNeeded(const QModelIndex& index)
{
  if (m_Owner && m_Owner->NeedsUpdate(index))
    return UpdateItem(index);
  return 0;
}

void CTableModel::NotifyDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
  QModelIndex first = topLeft;
  QModelIndex last = bottomRight;
  if (!first.isValid() && !last.isValid()) {
    first = index(0, 0, QModelIndex());
    last = index(rowCount(QModelIndex()) - 1, columnCount(QModelIndex()) - 1, QModelIndex());
  }
  // An empty table has nothing to announce.
  if (!first.isValid() || !last.isValid())
    return;
  if (m_Owner && first == last) {
    // One cell repaints its whole row as the view shows it.
    const QList<QModelIndex> row = m_Owner->GetRowIndexes(m_Owner->MapFromSource(first));
    if (row.isEmpty())
      return;
    first = m_Owner->MapToSource(row.front());
    last = m_Owner->MapToSource(row.back());
    if (!first.isValid() || !last.isValid())
      return;
  }
  emit dataChanged(first, last);
}

bool CTableModel::HasEntryRow() const
{
  return m_Owner && m_Owner->HasEntryRow();
}

QModelIndex CTableModel::GetCurrentIndex() const
{
  if (!m_Owner)
    return QModelIndex();
  const QModelIndex current = m_Owner->GetCurrentIndex();
  return current.isValid() ? m_Owner->MapToSource(current) : QModelIndex();
}

void CTableModel::OnVisibilityChanged(bool visible)
{
  if (!visible || !m_RefreshPending)
    return;
  m_RefreshPending = false;
  DropItemIds();
  beginResetModel();
  endResetModel();
  if (m_Owner)
    m_Owner->SortItems(-1, -1);
}
