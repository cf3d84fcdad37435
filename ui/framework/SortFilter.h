// The proxy between every model-view window's CTableModel and its tree view.
// It sorts by the program's rules: numeric and text columns, items kept
// first (ITEM_ROLE_SORT_FIRST) or last (ITEM_ROLE_SORT_LAST) in either
// order, and orders of their own for the models named "SymbolsDataModel",
// "FunctionsDataModel", "SrcFilesDataModel", "CodeProfileDataModel",
// "CallGraphDataModel" and "CallStackDataModel". It keeps one ColumnFilter
// per column, which the filter bar edits; only top-level rows are filtered,
// and rows kept last never are. It also makes painting the trigger of value
// reads: the view's question for a cell's background lets the source model
// read that item, so only visible items are read. GUI thread only.
#pragma once

#include "core/Types.h"
#include "ui/framework/ColumnFilter.h"
#include "ui/framework/MatchHighlights.h"
#include "ui/framework/model/FilterPassHistory.h"
#include "ui/framework/model/SortKeys.h"
#include "ui/framework/model/SortRanks.h"

#include <QMap>
#include <QSortFilterProxyModel>
#include <QString>

#include <vector>

class CItemDelegate;
class CTableModel;
class QTreeView;

class CSortFilter : public QSortFilterProxyModel {
  Q_OBJECT

public:
  // The source becomes the parent; the caller sets it as source model.
  CSortFilter(QTreeView* view, CTableModel* source);
  ~CSortFilter() override;

  // Role 8 (background) of a valid index first lets the source read the item.
  QVariant data(const QModelIndex& index, int role) const override;
  // Sorts with each top-level row's key read once.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  // ---- Filters, by source column ----
  // Empty counts as "*", which removes the column's filter; an equal text
  // changes nothing.
  void SetFilterText(int column, QString text);
  // "*" without a filter or with an empty text.
  QString GetFilterText(int column) const;
  // Without a filter an inactive record of the column's kind with text "*".
  ColumnFilter GetFilter(int column) const;
  // True only for an active range filter.
  bool GetFilterRange(int column, double* min, double* max) const;
  // Empties the delegate's highlights, filters and sorts again.
  void RefreshFilter();
  // The map itself, for the filter bar's Set Filter and Clear All Filters;
  // RefreshFilter afterwards.
  QMap<int, ColumnFilter>& GetFilters() { return m_Filters; }
  const QMap<int, ColumnFilter>& GetFilters() const { return m_Filters; }

  // The source's header roles 46 and 47: 1 (text) and 0 without a source.
  U32 GetColumnFlags(int column) const;
  int GetColumnDisplayFormat(int column) const;

  QTreeView* GetView() const { return m_View; }
  CTableModel* GetSource() const { return m_Source; }

protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
  // While one lives, the source's rows stand still and lessThan keeps the
  // keys of top-level rows it read; nested scopes share the outer one's.
  class SortKeyScope;
  // The keys decide the pair: result holds lessThan's answer.
  bool KeyLessThan(const QModelIndex& left, const QModelIndex& right, bool* result) const;
  void StoreSortKey(const QModelIndex& cell) const;
  void StoreSortKey(const QModelIndex& cell, U32 flags) const;
  // Reads every top-level row's key and ranks them; false leaves the keys
  // to decide pair by pair.
  bool BuildRanks(int column, bool ascending) const;
  void DropRanks() const;
  // Whether the column sorts by its texts (or else by its numbers).
  bool SortsAsText(int column) const;
  // lessThan without the keys.
  bool FullLessThan(const QModelIndex& left, const QModelIndex& right) const;
  // The source's rows or texts changed: stored keys and the rows the last
  // filter pass turned away no longer hold.
  void OnSourceChanged();
  // Every filter is the one of the last pass or a text filter narrowing it.
  bool FiltersNarrowLastPass() const;
  // The view's item delegate, which draws the match highlights; may be null.
  CItemDelegate* GetDelegate() const;
  bool AcceptsTopLevelRow(int sourceRow) const;
  // The filters as a pass reads them, equal for passes that answer alike.
  QString GetFiltersKey() const;
  // For a pass that turns away after rather than before and only lets rows
  // in: fills m_Pinned with each row's place as inserting the rows would
  // leave it; false (and nothing pinned) where that does not hold.
  bool PinOrderOfAddedRows(const std::vector<bool>& before, const std::vector<bool>& after);
  // The delegate makes a text filter's highlights as it draws a cell.
  void SetHighlightMaker();
  void MakeHighlights(const QModelIndex& cell, QList<MatchHighlight>* records) const;
  bool IntRangeAccepts(const QModelIndex& cell, int column, int base) const;
  bool FloatRangeAccepts(const QModelIndex& cell, int column) const;
  bool TextLessThan(const QModelIndex& left, const QModelIndex& right) const;
  bool NumericLessThan(const QModelIndex& left, const QModelIndex& right,
                       bool symbolTieBreak) const;
  bool TieBreakLessThan(const QModelIndex& left, const QModelIndex& right,
                        bool symbolTieBreak) const;
  bool SymbolsLessThan(const QModelIndex& left, const QModelIndex& right) const;
  bool ColumnLessThan(const QModelIndex& left, const QModelIndex& right) const;
  // By the low 32 bits of the start addresses of two functions model rows.
  bool FunctionStartLessThan(const QModelIndex& left, const QModelIndex& right) const;

  QMap<int, ColumnFilter> m_Filters;
  mutable CSortKeys m_SortKeys;
  // The ranks of the last sort's column, kept from pass to pass until the
  // source changes or a sort is asked for; m_RankColumn -1 without.
  mutable CSortRanks m_Ranks;
  mutable int m_RankColumn = -1;
  mutable bool m_RankAscending = true;
  mutable bool m_RankAsText = true;
  mutable bool m_RankTried = false;
  // The top-level rows the last filter pass turned away, for its filters;
  // while a pass records, m_Turned collects its own.
  QMap<int, ColumnFilter> m_TurnedFilters;
  std::vector<bool> m_TurnedAway;
  mutable std::vector<bool> m_Turning;
  bool m_TurnedValid = false;
  // m_TurnedAway holds a recent pass's answer for every row: the rows it
  // does not hold pass unread.
  bool m_Known = false;
  CFilterPassHistory m_Passes;
  // While a pass makes the mapping again, the place of each shown row.
  std::vector<U32, CLargeAllocator<U32>> m_Pinned;
  bool m_Recording = false;
  int m_SortKeyScopes = 0;
  QTreeView* m_View;
  CTableModel* m_Source;
};
