// The register window's filter: a sort/filter proxy that hides the register
// groups, peripheral folders and peripherals whose filter names (the
// model's role 52) are in its hidden list, each with everything below it.
// Names compare exactly. The list is kept in the user file as
// "[GPIOA;UART0]". GUI thread only.
#pragma once

#include "ui/framework/SortFilter.h"

#include <QString>
#include <QStringList>

class CRegistersDataModel;

class CRegisterProxyModel : public CSortFilter {
  Q_OBJECT

public:
  // The model becomes parent and source model.
  CRegisterProxyModel(QTreeView* view, CRegistersDataModel* source);
  ~CRegisterProxyModel() override;

  QStringList GetFilteredItems() const { return m_FilteredItems; }
  // Each resets the proxy: a hidden name may hide rows at any depth.
  void SetFilteredItems(const QStringList& items);
  void ClearFilteredItems();

  // The user-file value: "[" + names joined with ";" + "]".
  QString GetFilteredItemsText() const;
  // Every bracket is dropped, so a value without them still reads; empty
  // names between ";" are skipped.
  void SetFilteredItemsText(const QString& value);

protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
  QStringList m_FilteredItems;
};
