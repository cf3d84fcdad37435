/*
 * Two in-memory models keep each row or node in its own heap allocation, and that address becomes
 * the internal pointer of its indexes. Structural changes run between Qt's begin and end calls, or
 * BeginReset and EndReset, so attached views stay in step. The flat model sends single and bulk
 * additions through one insertion method; the tree turns an index back into its node, the invalid
 * index standing for the root. Data and header queries answer from stored values first and leave
 * the rest to CTableModel.
 */
#include "tests/ui/framework/TestTableModels.h"

// ---- CFlatTestModel ----

CFlatTestModel::CFlatTestModel(int columns, CModelViewWindow* owner)
    : CTableModel(owner), m_Columns(columns)
{
}

void CFlatTestModel::AddRow(const TestRow& row)
{
  InsertRowAt(static_cast<int>(m_Rows.size()), row);
}

// Rows go in one by one, so three rows give three insert signals, not one for the range.
void CFlatTestModel::AddRows(const QList<QStringList>& rows)
{
  for (const QStringList& cells : rows) {
    TestRow row;
    row.cells = cells;
    AddRow(row);
  }
}

void CFlatTestModel::InsertRowAt(int at, const TestRow& row)
{
  // A position equal to the row count appends; the range is one row, so first and last coincide.
  beginInsertRows(QModelIndex(), at, at);
  m_Rows.insert(m_Rows.begin() + at, std::make_unique<TestRow>(row));
  endInsertRows();
}

bool CFlatTestModel::removeRows(int row, int count, const QModelIndex& parent)
{
  if (parent.isValid() || row < 0 || count <= 0 || row + count > static_cast<int>(m_Rows.size()))
    return false;
  // Qt's last row is inclusive while erase excludes its end: row 3, count 2 announces 3 to 4 and
  // erases up to 5.
  beginRemoveRows(parent, row, row + count - 1);
  m_Rows.erase(m_Rows.begin() + row, m_Rows.begin() + row + count);
  endRemoveRows();
  return true;
}

void CFlatTestModel::ResetRows(const QList<TestRow>& rows)
{
  BeginReset();
  m_Rows.clear();
  for (const TestRow& r : rows)
    m_Rows.push_back(std::make_unique<TestRow>(r));
  EndReset();
}

// The row must already hold a cell at that column, since the list does not grow here.
void CFlatTestModel::SetCellText(int row, int column, const QString& text)
{
  m_Rows[row]->cells[column] = text;
  const QModelIndex cell = index(row, column, QModelIndex());
  emit dataChanged(cell, cell);
}

int CFlatTestModel::rowCount(const QModelIndex& parent) const
{
  return parent.isValid() ? 0 : static_cast<int>(m_Rows.size());
}

int CFlatTestModel::columnCount(const QModelIndex& parent) const
{
  return parent.isValid() ? 0 : m_Columns;
}

QModelIndex CFlatTestModel::index(int row, int column, const QModelIndex& parent) const
{
  // Checks against rowCount and columnCount, so the row access below stays in range and a valid
  // parent gets no index.
  if (!hasIndex(row, column, parent))
    return QModelIndex();
  return createIndex(row, column, m_Rows[row].get());
}

QVariant CFlatTestModel::data(const QModelIndex& index, int role) const
{
  if (!index.isValid() || index.row() >= static_cast<int>(m_Rows.size()))
    return QVariant();
  const TestRow& row = *m_Rows[index.row()];
  switch (role) {
  case Qt::DisplayRole:
    return GetItemText(index);
  case ITEM_ROLE_VALUE:
    // The value belongs to the row, so every column answers the same; an unset one falls through
    // to CTableModel.
    if (row.value.isValid())
      return row.value;
    break;
  case ITEM_ROLE_SORT_VALUE:
    if (row.sortValue.isValid())
      return row.sortValue;
    break;
  case ITEM_ROLE_SORT_FIRST:
    if (row.sortFirst)
      return true;
    break;
  case ITEM_ROLE_SORT_LAST:
    if (row.sortLast)
      return true;
    break;
  default:
    break;
  }
  return CTableModel::data(index, role);
}

QVariant CFlatTestModel::headerData(int section, Qt::Orientation orientation, int role) const
{
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < m_Titles.size())
    return m_Titles.at(section);
  // Only a model without an owner answers its own flags; otherwise the base class decides.
  if (!GetOwner() && role == ITEM_ROLE_COLUMN_FLAGS && section >= 0 && section < m_Flags.size())
    return m_Flags.at(section);
  if (!GetOwner() && role == ITEM_ROLE_DISPLAY_FORMAT && section >= 0 && section < m_Formats.size())
    return m_Formats.at(section);
  return CTableModel::headerData(section, orientation, role);
}

QString CFlatTestModel::GetItemText(const QModelIndex& index) const
{
  const TestRow& row = *m_Rows[index.row()];
  return index.column() < row.cells.size() ? row.cells.at(index.column()) : QString();
}

int CFlatTestModel::UpdateItem(const QModelIndex& index)
{
  // Repeated requests are logged again, so the list keeps both their order and their number.
  m_UpdatedRows << index.row();
  return 0;
}

// ---- CTreeTestModel ----

CTreeTestModel::CTreeTestModel(int columns, CModelViewWindow* owner)
    : CTableModel(owner), m_Columns(columns)
{
}

CTreeTestModel::Node* CTreeTestModel::NodeOf(const QModelIndex& index) const
{
  return index.isValid() ? static_cast<Node*>(index.internalPointer()) : const_cast<Node*>(&m_Root);
}

// Nodes store no row number, so inserts, moves and removals need no renumbering; the price is a
// linear search. The root must not be passed, as it has no parent.
int CTreeTestModel::RowOf(const Node* node) const
{
  const auto& siblings = node->parent->children;
  for (size_t i = 0; i < siblings.size(); ++i) {
    if (siblings[i].get() == node)
      return static_cast<int>(i);
  }
  return -1;
}

QModelIndex CTreeTestModel::AddItem(const QModelIndex& parent, const QStringList& cells)
{
  Node* p = NodeOf(parent);
  const int row = static_cast<int>(p->children.size());
  beginInsertRows(parent, row, row);
  auto node = std::make_unique<Node>();
  node->cells = cells;
  node->parent = p;
  p->children.push_back(std::move(node));
  endInsertRows();
  return index(row, 0, parent);
}

// Each new item becomes the parent of the next; with no texts the given parent comes back.
QModelIndex CTreeTestModel::AddChain(const QModelIndex& parent, const QStringList& texts)
{
  QModelIndex at = parent;
  for (const QString& text : texts)
    at = AddItem(at, QStringList{text});
  return at;
}

QModelIndex CTreeTestModel::MoveItem(const QModelIndex& item, const QModelIndex& newParent)
{
  Node* node = NodeOf(item);
  Node* from = node->parent;
  Node* to = NodeOf(newParent);
  const int row = item.row();
  // Counted before the item leaves, as Qt numbers the destination by the old layout: moving the
  // first of three siblings to the end passes 3, and it lands in row 2.
  const int dest = static_cast<int>(to->children.size());
  beginMoveRows(item.parent(), row, row, newParent, dest);
  // Ownership is taken out first, else the erase would destroy the node with its subtree.
  std::unique_ptr<Node> owned = std::move(from->children[row]);
  from->children.erase(from->children.begin() + row);
  owned->parent = to;
  to->children.push_back(std::move(owned));
  endMoveRows();
  return index(static_cast<int>(to->children.size()) - 1, 0, newParent);
}

bool CTreeTestModel::removeRows(int row, int count, const QModelIndex& parent)
{
  Node* p = NodeOf(parent);
  if (row < 0 || count <= 0 || row + count > static_cast<int>(p->children.size()))
    return false;
  beginRemoveRows(parent, row, row + count - 1);
  p->children.erase(p->children.begin() + row, p->children.begin() + row + count);
  endRemoveRows();
  return true;
}

void CTreeTestModel::ResetTree()
{
  BeginReset();
  m_Root.children.clear();
  EndReset();
}

int CTreeTestModel::rowCount(const QModelIndex& parent) const
{
  // All columns of a row share one node pointer, so without this check the children would appear
  // under each column.
  if (parent.isValid() && parent.column() != 0)
    return 0;
  return static_cast<int>(NodeOf(parent)->children.size());
}

int CTreeTestModel::columnCount(const QModelIndex&) const
{
  return m_Columns;
}

QModelIndex CTreeTestModel::index(int row, int column, const QModelIndex& parent) const
{
  if (!hasIndex(row, column, parent))
    return QModelIndex();
  return createIndex(row, column, NodeOf(parent)->children[row].get());
}

QModelIndex CTreeTestModel::parent(const QModelIndex& child) const
{
  if (!child.isValid())
    return QModelIndex();
  Node* p = NodeOf(child)->parent;
  // The root has no index of its own, so top-level items report an invalid parent.
  if (!p || p == &m_Root)
    return QModelIndex();
  return createIndex(RowOf(p), 0, p);
}

bool CTreeTestModel::hasChildren(const QModelIndex& parent) const
{
  return rowCount(parent) > 0;
}

QVariant CTreeTestModel::data(const QModelIndex& index, int role) const
{
  if (index.isValid() && role == Qt::DisplayRole) {
    const Node* node = NodeOf(index);
    return index.column() < node->cells.size() ? node->cells.at(index.column()) : QString();
  }
  return CTableModel::data(index, role);
}

QVariant CTreeTestModel::headerData(int section, Qt::Orientation orientation, int role) const
{
  if (!GetOwner() && role == ITEM_ROLE_COLUMN_FLAGS && section >= 0 && section < m_Flags.size())
    return m_Flags.at(section);
  return CTableModel::headerData(section, orientation, role);
}
