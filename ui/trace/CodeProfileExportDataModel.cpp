/*
 * Adds check boxes to the code profile model by keeping one state per item key beside the tree. A
 * click goes through setData, which writes the new state to the item and everything below it,
 * while reading derives a parent's state from its children when it has none of its own.
 */
#include "ui/trace/CodeProfileExportDataModel.h"

CCodeProfileExportDataModel::CCodeProfileExportDataModel() : CCodeProfileDataModel(nullptr)
{
  setObjectName(QStringLiteral("CodeProfileExportDataModel"));
  // Setting the option builds the tree, lazily and unsorted.
  SetOption(CP_OPTION_GROUP_BY_FILE, true);
}

QVariant CCodeProfileExportDataModel::data(const QModelIndex& index, int role) const
{
  if (role == Qt::CheckStateRole)
    return GetCheckState(GetItem(index));
  return CCodeProfileDataModel::data(index, role);
}

bool CCodeProfileExportDataModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
  if (role != Qt::CheckStateRole)
    return CCodeProfileDataModel::setData(index, value, role);
  // Refuses invalid indexes and columns other than the name, since flags gives neither the
  // checkable bit.
  if (!(flags(index) & Qt::ItemIsUserCheckable))
    return false;
  // A partially checked item becomes checked, as a click on it means "all of it".
  SetCheckStateRecursive(index, GetCheckState(GetItem(index)) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  // Sent for no particular range, because a parent's derived state can change along with the
  // clicked subtree.
  NotifyDataChanged(QModelIndex(), QModelIndex());
  return true;
}

Qt::ItemFlags CCodeProfileExportDataModel::flags(const QModelIndex& index) const
{
  Qt::ItemFlags result = CCodeProfileDataModel::flags(index);
  if (index.isValid() && index.column() == CP_COL_NAME)
    result |= Qt::ItemIsUserCheckable;
  return result;
}

int CCodeProfileExportDataModel::GetCheckState(const CodeProfileItem& item) const
{
  // A missing entry and a stored 0 mean the same. A nonzero stored state wins without a look at
  // the children; a childless item leaves here too, as the loop below would call it checked.
  const int stored = m_checkStates.value(GetItemKey(item), Qt::Unchecked);
  if (stored != Qt::Unchecked || item.children.empty())
    return stored;
  // Only the children's stored states count: a grandchild's check does not
  // reach up two levels.
  bool allChecked = true;
  bool anySet = false;
  for (const auto& child : item.children) {
    const int state = m_checkStates.value(GetItemKey(*child), Qt::Unchecked);
    allChecked = allChecked && state == Qt::Checked;
    anySet = anySet || state != Qt::Unchecked;
  }
  // Three functions with one checked give 1, all three checked give 2, none gives 0.
  return allChecked ? Qt::Checked : anySet ? Qt::PartiallyChecked : Qt::Unchecked;
}

void CCodeProfileExportDataModel::SetCheckStateRecursive(const QModelIndex& index, int state)
{
  if (index.isValid())
    m_checkStates.insert(GetItemKey(GetItem(index)), state);
  const int rows = rowCount(index);
  for (int row = 0; row < rows; ++row)
    SetCheckStateRecursive(this->index(row, CP_COL_NAME, index), state);
}

// Counts entries, not visible rows: lines and instructions below a checked function count too, as
// do keys no longer in the tree. It suits a test for zero.
int CCodeProfileExportDataModel::CountCheckedItems() const
{
  int count = 0;
  for (int state : m_checkStates)
    count += state == Qt::Checked || state == Qt::PartiallyChecked;
  return count;
}
