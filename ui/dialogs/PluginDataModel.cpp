/*
 * Holds a plug-in window's table as a list of column titles and a list of rows, each row a list of
 * cells, and serves both to the view. Rows are kept as wide as the title list: adding or deleting
 * a column touches every row, and a new row starts with one blank cell per title. Structural
 * changes sit between the matching begin and end calls, while the cell setters check the position,
 * write one field and announce that cell.
 */
#include "ui/dialogs/PluginDataModel.h"

CPluginDataModel::CPluginDataModel(CModelViewWindow* owner) : CTableModel(owner)
{
  setObjectName(QStringLiteral("PLUGIN_DATA_MODEL"));
}

// Cells have no children; giving the full count for a valid parent would make a tree view nest the
// table inside its own rows.
int CPluginDataModel::rowCount(const QModelIndex& parent) const
{
  return parent.isValid() ? 0 : m_rows.size();
}

int CPluginDataModel::columnCount(const QModelIndex& parent) const
{
  return parent.isValid() ? 0 : m_titles.size();
}

// Tests against the row's own length, so the answer holds for the indexing that follows in GetCell
// and the setters.
bool CPluginDataModel::IsCell(int row, int column) const
{
  return row >= 0 && row < m_rows.size() && column >= 0 && column < m_rows.at(row).size();
}

// Returns a reference into the rows, or to one shared blank cell; copy what is needed before the
// table changes again.
const PluginCell& CPluginDataModel::GetCell(int row, int column) const
{
  static const PluginCell kNone;
  return IsCell(row, column) ? m_rows.at(row).at(column) : kNone;
}

QVariant CPluginDataModel::data(const QModelIndex& index, int role) const
{
  if (!index.isValid())
    return QVariant();
  const PluginCell& cell = GetCell(index.row(), index.column());
  switch (role) {
  case Qt::DisplayRole:
  case Qt::EditRole:
  case Qt::ToolTipRole:
    return cell.text;
  case Qt::DecorationRole:
    return cell.icon.isNull() ? QVariant() : QVariant(cell.icon);
  case Qt::BackgroundRole:
    // An unset colour falls through to the base's background.
    return cell.color.isValid() ? QVariant(cell.color) : CTableModel::data(index, role);
  case Qt::UserRole:
  case Qt::UserRole + 1:
    return QVariant();
  default:
    return CTableModel::data(index, role);
  }
}

bool CPluginDataModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
  if (role == Qt::EditRole)
    return false;
  return CTableModel::setData(index, value, role);
}

QVariant CPluginDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
    return section >= 0 && section < m_titles.size() ? QVariant(m_titles.at(section)) : QVariant();
  return CTableModel::headerData(section, orientation, role);
}

void CPluginDataModel::Clear()
{
  BeginReset();
  m_rows.clear();
  EndReset();
}

// With the titles Name and Prio, looking for prio gives 1; of two equal titles the left one wins.
int CPluginDataModel::FindColumn(const QString& title) const
{
  for (int column = 0; column < m_titles.size(); ++column) {
    if (m_titles.at(column).compare(title, Qt::CaseInsensitive) == 0)
      return column;
  }
  return -1;
}

void CPluginDataModel::AddColumn(const QString& title)
{
  const int column = m_titles.size();
  // With three titles the new column is announced as 3 to 3 before the list grows; views rely on
  // that order.
  beginInsertColumns(QModelIndex(), column, column);
  m_titles.append(title);
  for (QList<PluginCell>& row : m_rows)
    row.append(PluginCell());
  endInsertColumns();
}

int CPluginDataModel::DeleteColumn(int column)
{
  if (column < 0 || column >= m_titles.size())
    return -1;
  beginRemoveColumns(QModelIndex(), column, column);
  m_titles.removeAt(column);
  for (QList<PluginCell>& row : m_rows) {
    if (column < row.size())
      row.removeAt(column);
  }
  endRemoveColumns();
  return 0;
}

void CPluginDataModel::AddRow()
{
  const int row = m_rows.size();
  beginInsertRows(QModelIndex(), row, row);
  QList<PluginCell> cells;
  // Without columns the row starts with no cells, and AddColumn widens it later.
  for (int column = 0; column < m_titles.size(); ++column)
    cells.append(PluginCell());
  m_rows.append(cells);
  endInsertRows();
}

int CPluginDataModel::DeleteRow(int row)
{
  if (row < 0 || row >= m_rows.size())
    return -1;
  beginRemoveRows(QModelIndex(), row, row);
  m_rows.removeAt(row);
  endRemoveRows();
  return 0;
}

void CPluginDataModel::NotifyCell(int row, int column)
{
  const QModelIndex cell = index(row, column);
  // No roles are named, so views read everything about the cell again.
  emit dataChanged(cell, cell);
}

int CPluginDataModel::SetCellText(int row, int column, const QString& text)
{
  if (!IsCell(row, column))
    return -1;
  m_rows[row][column].text = text;
  NotifyCell(row, column);
  return 0;
}

int CPluginDataModel::SetCellIcon(int row, int column, const QIcon& icon)
{
  if (!IsCell(row, column))
    return -1;
  m_rows[row][column].icon = icon;
  NotifyCell(row, column);
  return 0;
}

int CPluginDataModel::SetCellColor(int row, int column, const QColor& color)
{
  if (!IsCell(row, column))
    return -1;
  m_rows[row][column].color = color;
  NotifyCell(row, column);
  return 0;
}
