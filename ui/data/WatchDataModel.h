// The model of the watch window: the symbol tree of CSymbolsDataModel whose
// top-level rows are the values of watched expressions, with the compiled
// expressions beside them, one per row and in row order. Attributes are
// stored by item key, and a repeated expression gets a key of its own, so
// that formats, refresh rates and zones survive rebuilds and reordering.
// GUI thread only.
#pragma once

#include "ui/data/SymbolsDataModel.h"
#include "values/Expression.h"

#include <QHash>
#include <QList>
#include <QVector>

class CWatchDataModel : public CSymbolsDataModel {
  Q_OBJECT

public:
  explicit CWatchDataModel(CModelViewWindow* owner);
  ~CWatchDataModel() override;

  // ---- Hooks of the table and symbol models ----
  void Clear() override;
  // A top-level row's key is its text's hash plus the number of rows above
  // with the same text; other columns take their row's key.
  U32 GetItemId(const QModelIndex& index) const override;
  QString GetItemText(const QModelIndex& index) const override;
  int UpdateItem(const QModelIndex& index) override;

  // ---- The expressions ----
  QList<CExpression>& Expressions() { return m_Expressions; }
  const QList<CExpression>& Expressions() const { return m_Expressions; }
  void RemoveExpression(int row);
  // The rows and expressions go, the attributes stay (a rebuild).
  void ClearRows();
  // Merges new values into the rows (all rows in order for no indexes): a
  // value whose name and data location stay takes the new data in place;
  // true when a row was replaced.
  bool UpdateSymbols(const QList<CSymbol>& results, const QList<QModelIndex>& indexes);
  // The key a top-level row with that text would have at that row.
  U32 GetKeyForRow(const QString& text, int row) const;
  // Where a new row's value lies, so that its first merge updates it in place.
  void NoteDataLoc(const CSymbol& value);

protected:
  bool KeepsRootData() const override { return true; }

private:
  void DropRootIds() const { m_RootIdsValid = false; }

  QList<CExpression> m_Expressions;
  QHash<uint, ELF_SYM_LOC> m_DataLocs;
  // The top-level keys, made once per change of the root list.
  mutable QVector<U32> m_RootIds;
  mutable bool m_RootIdsValid = false;
};
