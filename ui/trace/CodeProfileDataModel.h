// The code profile's item model: the program as a tree of source files,
// functions, source lines and instructions with their execution counts,
// run counts, loads and coverage, each once as collected and once with the
// user's exclusions (filter commands only). The counters live in the code
// profile store and survive rebuilds; the tree is a snapshot that
// RecomputeStatistics refreshes. With an owner window the tree is built
// lazily, functions first, lines and instructions when expanded or reached
// by a filter. Also the ranges the window asks the probe to count, with
// each source window's own entry. GUI thread only.
#pragma once

#include "core/AddrRange.h"
#include "core/Types.h"
#include "ui/framework/TableModel.h"
#include "ui/trace/CodeProfileFilters.h"
#include "ui/trace/CodeProfileItem.h"
#include "ui/trace/CodeProfileStatistics.h"

#include <QHash>
#include <QStringList>

class QWidget;

enum CODE_PROFILE_COLUMNS : int {
  CP_COL_NAME = 0,
  CP_COL_SRC_COVERAGE = 1,
  CP_COL_INST_COVERAGE = 2,
  CP_COL_RUN_COUNT = 3,
  CP_COL_FETCH_COUNT = 4,
  CP_COL_LOAD = 5,
  CP_COL_COUNT = 6
};

class CCodeProfileDataModel : public CTableModel {
  Q_OBJECT

public:
  // A model with an owner window gives unbuilt functions a placeholder
  // child and takes fonts, column widths, sort order and the current item
  // from it (when it is a model-view window).
  explicit CCodeProfileDataModel(QWidget* ownerWindow = nullptr);
  ~CCodeProfileDataModel() override;

  // The key a source window enters its ranges under.
  static U32 GetWindowKey(const void* window);

  // ---- QAbstractItemModel ----
  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& index) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // ---- The tree ----
  void Rebuild(bool lazy, bool sort);
  // Takes a copy of the item as the root (the filter dialog's lists).
  void SetRoot(const CodeProfileItem& root);
  void Clear() override;
  // Builds what a lazy build left out below the index: true when it did.
  bool PopulateChildren(const QModelIndex& index, bool renumber);
  const CodeProfileItem& GetRoot() const { return m_root; }
  // The index's item; the empty item for an index without one.
  const CodeProfileItem& GetItem(const QModelIndex& index) const;
  QModelIndex IndexOfItem(const CodeProfileItem* item, int column = 0) const;
  bool IsFlat() const;
  bool IsShown(const CodeProfileItem& item) const { return item.IsShown(); }
  U32 GetItemKey(const CodeProfileItem& item) const { return item.GetKey(); }
  using CTableModel::GetItemKey;
  QString GetMatchText(const CodeProfileItem& item) const { return item.GetMatchText(); }

  // ---- Item operations (CodeProfileItemOps.cpp) ----
  // Releases the item's children (each the same way), name and ranges; the
  // caller deletes the item itself.
  static void DeleteItem(CodeProfileItem* item);
  // Named content below the item: its chain of first children runs through
  // lines and buckets to a named item of another kind.
  static bool IsItemShown(const CodeProfileItem* item);
  // Clears "text complete" through the subtree below shown first children,
  // so that source and disassembly names are built again when next shown.
  static void InvalidateItemNames(CodeProfileItem* item);
  // Instructions in the ranges; a range reaching 4 GB ends at 0 and counts
  // nothing (Cortex-M code never runs up there).
  static U64 AnalyzeItemRanges(const QAddrRanges& ranges);
  // The symbol's plain name; empty for handle 0.
  static QString GetItemName(ELF_SYM_HANDLE handle);
  // Every function of the symbol store.
  static QList<ELF_SYM_HANDLE> GetSymbolStoreList();

  // ---- Statistics ----
  void RecomputeStatistics();
  void RecomputeStatistics(CodeProfileItem& root);
  const CodeProfileMaxima& GetMaxima() const { return m_maxima; }
  // Empties the code profile store (after the probe's pending trace) and
  // shows the zeros.
  void ClearProfileData();
  // dataChanged over the top level, at most once per 200 ms over all models.
  void NotifyAllChanged();
  U64 GetDataFetchCount(const CodeProfileItem& item) const { return GetCodeProfileDataFetchCount(item); }

  // ---- Options ----
  void SetOption(U32 option, bool on);
  U32 GetOptions() const { return m_options; }
  bool IsLazyBuild() const { return m_lazyBuild; }

  // ---- Filters ----
  void AddFilters(const QStringList& patterns, bool include, int statistic);
  void ApplyFilters(CodeProfileItem& start, const QModelIndex& startIndex, CodeProfileFilterSet& set);
  void RemoveAllFilters();
  bool IsExcluded(const CodeProfileItem& item, int statistic) const;
  CodeProfileItem GetExcludedItems(int statistic) const;
  // The current item of the owner window in or out of both statistics.
  void ToggleFilters();
  // The check box of column 5 (load) or any other (coverage).
  void ToggleFilter(const QModelIndex& index);
  int GetFilterCheckState(const CodeProfileItem& item, const CodeProfileFilterSet& set) const;
  const CodeProfileFilterSet& GetLoadFilters() const { return m_loadFilters; }
  const CodeProfileFilterSet& GetCoverageFilters() const { return m_coverageFilters; }
  // Takes over another model's filters (the export's private model).
  void SetFilters(const CodeProfileFilterSet& load, const CodeProfileFilterSet& coverage);

  // ---- Profiled ranges ----
  // Replaces the window's entry; an empty list leaves an empty entry.
  void SetSourceWindowRanges(U32 key, const QAddrRanges& ranges) { m_srcWindowRanges.insert(key, ranges); }
  QAddrRanges GetSourceWindowRanges(U32 key) const { return m_srcWindowRanges.value(key); }
  bool HasSourceWindowRanges(U32 key) const { return m_srcWindowRanges.contains(key); }
  void UpdateProfiledRanges();
  const QAddrRanges& GetProfiledRanges() const { return m_profiledRanges; }

private:
  CodeProfileItem* ItemOf(const QModelIndex& index) const;
  CodeProfileExclusions Exclusions() const;
  CodeProfileFilterSet& FilterSet(int statistic);
  const CodeProfileFilterSet& FilterSet(int statistic) const;
  // Matches one record against the item and below; false once the tree
  // was replaced meanwhile.
  void MatchFilter(CodeProfileItem& item, const QModelIndex& index, const CodeProfileFilter& filter,
                   QSet<U32>& excluded, U64 counter);
  QVariant CellText(const CodeProfileItem& item, int column) const;
  QString NameText(const CodeProfileItem& item) const;
  QVariant ItemIcon(const CodeProfileItem& item, const QModelIndex& index) const;
  QVariant BarBrush(const CodeProfileItem& item, const QModelIndex& index) const;
  QVariant SortKey(const CodeProfileItem& item, int column) const;
  QVariant SecondarySortKey(const CodeProfileItem& item, int column) const;
  bool TakesPartInSorting(const CodeProfileItem& item, int column) const;

  QWidget* m_ownerWindow;
  CodeProfileItem m_root;
  CodeProfileMaxima m_maxima;
  CodeProfileFilterSet m_loadFilters;
  CodeProfileFilterSet m_coverageFilters;
  bool m_lazyBuild = true;
  U32 m_options = 0;
  // Counts tree replacements, so a filter walk that processes events sees
  // a rebuild and stops.
  U64 m_treeGeneration = 0;
  QAddrRanges m_profiledRanges;
  QHash<U32, QAddrRanges> m_srcWindowRanges;
};
