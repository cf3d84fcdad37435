// The filter passes of the sort and filter proxy: which earlier pass a new
// one can start from, the one-step refill when rows only come in, and the
// match highlights the delegate asks for as it draws.
#include "ui/framework/SortFilter.h"

#include "core/PrefValues.h"
#include "core/ui/Colors.h"
#include "ui/framework/ItemDelegate.h"
#include "ui/framework/TableModel.h"
#include "ui/framework/model/InsertionOrder.h"
#include "ui/framework/model/TextFilterNarrowing.h"

#include <QPointer>
#include <QTreeView>

namespace {

// Equal only when each of these fields is; the bounds are compared exactly, so the slightest
// change of a range counts as a new filter.
bool SameFilter(const ColumnFilter& a, const ColumnFilter& b)
{
  return a.Active == b.Active && a.Type == b.Type && a.DisplayFormat == b.DisplayFormat &&
         a.ColumnFlags == b.ColumnFlags && a.Min == b.Min && a.Max == b.Max && a.Text == b.Text;
}

}  // namespace

// When this holds, a row the last pass turned away would be turned away again and need not be
// read. The same columns must be filtered: even an added filter, which could only turn more rows
// away, answers false.
bool CSortFilter::FiltersNarrowLastPass() const
{
  if (!m_TurnedValid || m_TurnedFilters.keys() != m_Filters.keys())
    return false;
  for (auto it = m_Filters.constBegin(); it != m_Filters.constEnd(); ++it) {
    const ColumnFilter before = m_TurnedFilters.value(it.key());
    if (SameFilter(before, *it))
      continue;
    // Only the text match reads the pattern alone.
    if (!(GetColumnFlags(it.key()) & COLUMN_FLAG_TEXT) || !TextFilterNarrows(before.Text, it->Text))
      return false;
  }
  return true;
}

// In both vectors true means turned away, indexed by source row. The rows shown now keep their
// order and the added ones are merged in by rank.
bool CSortFilter::PinOrderOfAddedRows(const std::vector<bool>& before, const std::vector<bool>& after)
{
  const bool ascending = sortOrder() == Qt::AscendingOrder;
  // The ranks must belong to the current sort column and direction and cover each source row,
  // because the merge below compares by rank alone.
  if (!m_Source || !m_View || !m_View->isSortingEnabled() || !dynamicSortFilter() || sortColumn() < 0 ||
      m_RankColumn != sortColumn() || m_RankAscending != ascending || before.size() != after.size() ||
      static_cast<int>(after.size()) != m_Ranks.GetRowCount())
    return false;
  // Only rows coming in, and only top-level ones: the mapping of a child
  // would be made again too.
  const QAbstractItemModel* source = m_Source;
  std::vector<int> added;
  int shownCount = 0;
  for (size_t row = 0; row < after.size(); ++row) {
    // A row that was shown would leave, so this is not a pass that only adds.
    if (after[row] && !before[row])
      return false;
    if (after[row])
      continue;
    if (source->hasChildren(source->index(static_cast<int>(row), 0, QModelIndex())))
      return false;
    if (before[row])
      added.push_back(static_cast<int>(row));
    else
      ++shownCount;
  }
  // The proxy must show just as many rows as the old answers let through; otherwise those answers
  // do not describe the present mapping.
  if (added.empty() || shownCount != rowCount(QModelIndex()))
    return false;
  std::vector<int> shown(static_cast<size_t>(shownCount));
  for (int r = 0; r < shownCount; ++r)
    shown[static_cast<size_t>(r)] = mapToSource(index(r, 0, QModelIndex())).row();
  // Descending swaps the operands instead of negating the result, so rows of equal rank are not
  // less than each other in either direction.
  const auto less = [this, ascending](int a, int b) {
    return ascending ? m_Ranks.Get(a) < m_Ranks.Get(b) : m_Ranks.Get(b) < m_Ranks.Get(a);
  };
  const std::vector<int> order = MergeAsInserted(shown, std::move(added), less);
  // Indexed by source row: an order of 4, 1, 3 gives row 4 place 0, row 1 place 1 and row 3 place
  // 2. Rows turned away also hold 0, so their entries mean nothing.
  m_Pinned.assign(after.size(), 0);
  for (size_t at = 0; at < order.size(); ++at)
    m_Pinned[static_cast<size_t>(order[at])] = static_cast<U32>(at);
  return true;
}

QString CSortFilter::GetFiltersKey() const
{
  // The column's flags as the pass reads them, which may differ from the
  // filter's own record.
  QString key = QString::number(m_Source ? m_Source->columnCount(QModelIndex()) : 0);
  for (auto it = m_Filters.constBegin(); it != m_Filters.constEnd(); ++it) {
    const ColumnFilter& f = *it;
    // Seventeen digits tell any two different doubles apart. The text's length stands before the
    // text, so a text such as "a|b", written as "3:a|b", cannot pass for the start of another
    // filter.
    key += QStringLiteral("|%1:%2:%3:%4:%5:%6:%7:%8:%9:")
               .arg(it.key())
               .arg(GetColumnFlags(it.key()))
               .arg(f.Active ? 1 : 0)
               .arg(int(f.Type))
               .arg(f.DisplayFormat)
               .arg(f.ColumnFlags)
               .arg(QString::number(f.Min, 'g', 17), QString::number(f.Max, 'g', 17))
               .arg(f.Text.size());
    key += f.Text;
  }
  return key;
}

// The delegate gets a maker only while at least one text column has a pattern other than "*". With
// none, the old maker is taken away.
void CSortFilter::SetHighlightMaker()
{
  CItemDelegate* delegate = GetDelegate();
  if (!delegate)
    return;
  bool matchesText = false;
  for (auto it = m_Filters.constBegin(); it != m_Filters.constEnd() && !matchesText; ++it)
    matchesText = GetFilterText(it.key()) != QLatin1String("*") && (GetColumnFlags(it.key()) & COLUMN_FLAG_TEXT);
  if (!matchesText) {
    delegate->GetMatchHighlights()->SetMaker(nullptr);
    return;
  }
  // The delegate may hold the maker longer than this proxy lives; the guarded pointer then turns
  // the call into one that adds nothing.
  const QPointer<const CSortFilter> self(this);
  delegate->GetMatchHighlights()->SetMaker([self](const QModelIndex& cell, QList<MatchHighlight>* records) {
    if (self)
      self->MakeHighlights(cell, records);
  });
}

// Takes an index of the source model, not of this proxy. It adds at most one record, and none for
// a child row or a column without a text pattern.
void CSortFilter::MakeHighlights(const QModelIndex& cell, QList<MatchHighlight>* records) const
{
  if (!m_Source || !m_View || m_View->model() != this || cell.model() != m_Source || cell.parent().isValid())
    return;
  const int c = cell.column();
  if (!m_Filters.contains(c) || c < 0 || c >= m_Source->columnCount(QModelIndex()))
    return;
  const QString pattern = GetFilterText(c);
  if (pattern == QLatin1String("*") || !(GetColumnFlags(c) & COLUMN_FLAG_TEXT))
    return;
  // Such a row is shown whatever its text, so a match in it would not be the reason it is there.
  const QVariant last = cell.data(ITEM_ROLE_SORT_LAST);
  if (last.isValid() && last.toBool())
    return;
  // A pass matches only the rows it lets through.
  if (!mapFromSource(cell).isValid())
    return;
  int position = 0;
  int length = 0;
  if (ColumnFilter::MatchText(cell.data(Qt::DisplayRole).toString(), pattern, &position, &length))
    records->append(MatchHighlight{position, length, GetPrefColor(COLOR_TABLE_FILTER_MATCH).rgb()});
}
