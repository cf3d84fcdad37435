// The export dialog's own code profile model: the program grouped by source
// file, without owner window, with a check box per item in the first column.
// Check states (0 unchecked, 1 partially checked, 2 checked) are stored by
// item key, so a selection survives every rebuild of the tree. The window
// hands it its filters before each export. GUI thread only.
#pragma once

#include "core/Types.h"
#include "ui/trace/CodeProfileDataModel.h"

#include <QHash>

class CCodeProfileExportDataModel : public CCodeProfileDataModel {
  Q_OBJECT

public:
  // Built lazily, unsorted, grouped by file.
  CCodeProfileExportDataModel();

  QVariant data(const QModelIndex& index, int role) const override;
  // The check-state role flips the item between checked and unchecked with
  // its whole subtree, whatever value is passed.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // The stored state; for an item without one that has children, derived
  // from its direct children's stored states: 2 all checked, 1 some set.
  int GetCheckState(const CodeProfileItem& item) const;
  // Stores the state for the index's item and every item below it; an
  // invalid index stands for the root, whose own state is not stored.
  void SetCheckStateRecursive(const QModelIndex& index, int state);
  // Stored states that are checked or partially checked.
  int CountCheckedItems() const;
  // Forgets every state, without a change notification.
  void ClearCheckStates() { m_checkStates.clear(); }

private:
  QHash<U32, int> m_checkStates;
};
