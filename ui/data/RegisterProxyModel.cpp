/*
 * Filters the register tree by a list of hidden names and converts that list to and from its saved
 * text. Changes to the list go through SetFilteredItems, whose model reset has the rows judged
 * again by filterAcceptsRow.
 */
#include "ui/data/RegisterProxyModel.h"

#include "ui/data/RegistersDataModel.h"

namespace {

// The text the register model gives an item for its filter.

}  // namespace

CRegisterProxyModel::CRegisterProxyModel(QTreeView* view, CRegistersDataModel* source) : CSortFilter(view, source)
{
  setSourceModel(source);
}

CRegisterProxyModel::~CRegisterProxyModel() = default;

void CRegisterProxyModel::SetFilteredItems(const QStringList& items)
{
  beginResetModel();
  m_FilteredItems = items;
  endResetModel();
}

void CRegisterProxyModel::ClearFilteredItems()
{
  SetFilteredItems(QStringList());
}

QString CRegisterProxyModel::GetFilteredItemsText() const
{
  return QLatin1Char('[') + m_FilteredItems.join(QLatin1Char(';')) + QLatin1Char(']');
}

void CRegisterProxyModel::SetFilteredItemsText(const QString& value)
{
  // "[GPIOA;UART0]" gives two names; "[]" gives none, which switches the name filter off.
  QString text = value;
  text.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
  SetFilteredItems(text.split(QLatin1Char(';'), Qt::SkipEmptyParts));
}

bool CRegisterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
  // Hidden rows first: the column filters would mark matches in rows never shown.
  if (!m_FilteredItems.isEmpty() && sourceModel()) {
    // The filter text is read from column 0, whichever columns the base class filters on.
    const QModelIndex item = sourceModel()->index(sourceRow, 0, sourceParent);
    if (m_FilteredItems.contains(item.data(kRoleFilterText).toString()))
      return false;
  }
  return CSortFilter::filterAcceptsRow(sourceRow, sourceParent);
}
