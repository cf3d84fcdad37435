/*
 * Filters and sorts the rows of a table model for a tree view. A filter change runs a pass over
 * the top-level rows that records which were turned away, so that a later pass with the same or
 * narrower filters can answer rows without reading their cells. Sorting tries cheap answers first:
 * pinned positions, then ranks, then stored keys, and the full comparison where these do not
 * decide. Qt's descending sort swaps the arguments of lessThan, so a rule that must hold in both
 * directions has to test the sort order. A source change drops passes, ranks and keys.
 */
#include "ui/framework/SortFilter.h"

#include "core/NumberParse.h"
#include "core/PrefValues.h"
#include "core/Units.h"
#include "core/ui/Colors.h"
#include "ui/framework/ItemDelegate.h"
#include "ui/framework/TableModel.h"

#include <QTreeView>

#include <cmath>

namespace {

// Doubles closer than this sort as equal; the single-precision constant.
const double kEqualLimit = static_cast<double>(1e-15f);
// The functions model's Address column, whose value is the start address.
const int kFunctionAddressColumn = 1;

bool IsDouble(const QVariant& v)
{
  return v.userType() == QMetaType::Double || v.userType() == QMetaType::Float;
}

QString DisplayText(const QModelIndex& index)
{
  return index.data(Qt::DisplayRole).toString();
}

// Sorting reads a cell's text once per comparison: plain numbers, by far
// the most, are read directly, and only texts with block separators, units
// or suffixes take the full readers.
I64 ReadInteger(const QString& text, int base, bool* ok)
{
  // Base 16 is read unsigned so that a full 64-bit pattern fits: "FFFFFFFFFFFFFFFF" becomes -1.
  // Other bases are first read with base 0, which takes "0x10" as 16; ParseNumber still gets the
  // base asked for.
  const I64 value = base == 16 ? static_cast<I64>(text.toULongLong(ok, 16)) : text.toLongLong(ok, 0);
  return *ok ? value : ParseNumber(text, base, ok);
}

double ReadDouble(const QString& text, bool* ok)
{
  if (!text.isEmpty() && (text.at(0).isDigit() || text.at(0) == QLatin1Char('-'))) {
    const double value = text.toDouble(ok);
    if (*ok)
      return value;
  }
  return ParseDouble(text, UNIT_KIND_METRIC, ok);
}

// The models that sort by orders of their own; the others sort by the
// column alone, which the sort keys can decide.
bool HasOwnOrder(const QString& name)
{
  static const char* const kNames[] = {"SymbolsDataModel", "FunctionsDataModel", "SrcFilesDataModel",
                                       "CodeProfileDataModel", "CallGraphDataModel", "CallStackDataModel"};
  for (const char* own : kNames) {
    if (name == QLatin1String(own))
      return true;
  }
  return false;
}

}  // namespace

// Marks the span of one sort or filter pass in which sort keys may be used. Scopes nest by a
// counter: only the outermost clears the keys, at its start and end, so a sort inside
// RefreshFilter goes on with the keys and ranks of the pass. KeyLessThan gives no answer while no
// scope is open.
class CSortFilter::SortKeyScope {
public:
  // An explicit sort reads every key again; a filter pass keeps the ranks
  // of earlier passes while the column reads the same way.
  SortKeyScope(CSortFilter* proxy, bool keepRanks) : m_Proxy(proxy)
  {
    if (m_Proxy->m_SortKeyScopes++ != 0)
      return;
    m_Proxy->m_SortKeys.End();
    m_Proxy->m_RankTried = false;
    if (!keepRanks || m_Proxy->m_RankColumn < 0 || m_Proxy->SortsAsText(m_Proxy->m_RankColumn) != m_Proxy->m_RankAsText ||
        !m_Proxy->m_Source || HasOwnOrder(m_Proxy->m_Source->objectName()))
      m_Proxy->DropRanks();
  }
  ~SortKeyScope()
  {
    if (--m_Proxy->m_SortKeyScopes == 0)
      m_Proxy->m_SortKeys.End();
  }

private:
  CSortFilter* m_Proxy;
};

CSortFilter::CSortFilter(QTreeView* view, CTableModel* source)
    : QSortFilterProxyModel(source), m_View(view), m_Source(source)
{
  // A change inside a scope (a model that answers a read by announcing it)
  // makes the keys read so far stale.
  connect(this, &QAbstractProxyModel::sourceModelChanged, this, [this] {
    OnSourceChanged();
    if (QAbstractItemModel* model = sourceModel()) {
      connect(model, &QAbstractItemModel::dataChanged, this, [this] { OnSourceChanged(); });
      connect(model, &QAbstractItemModel::rowsInserted, this, [this] { OnSourceChanged(); });
      connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { OnSourceChanged(); });
      connect(model, &QAbstractItemModel::rowsMoved, this, [this] { OnSourceChanged(); });
      connect(model, &QAbstractItemModel::layoutChanged, this, [this] { OnSourceChanged(); });
      connect(model, &QAbstractItemModel::modelReset, this, [this] { OnSourceChanged(); });
    }
  });
  // A sort or a filtering of its own (invalidate() after rows changed
  // unannounced) leaves the passes recorded behind.
  connect(this, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] {
    // RefreshFilter's own invalidate() announces a layout change too; m_Recording is set by then,
    // which keeps this from clearing the passes it is working with.
    if (!m_Recording) {
      m_Passes.Clear();
      m_TurnedValid = false;
    }
  });
}

CSortFilter::~CSortFilter() = default;

QVariant CSortFilter::data(const QModelIndex& index, int role) const
{
  // Views ask for the background while painting a cell, so the model gets to bring the source item
  // up to date before its data is read.
  if (role == Qt::BackgroundRole && index.isValid() && m_Source)
    m_Source->UpdateItemIfNeeded(mapToSource(index));
  return QSortFilterProxyModel::data(index, role);
}

void CSortFilter::sort(int column, Qt::SortOrder order)
{
  // A proxy that sorts dynamically ignores a request for the order it has.
  const bool unchanged = dynamicSortFilter() && column == sortColumn() && order == sortOrder();
  SortKeyScope scope(this, unchanged);
  QSortFilterProxyModel::sort(column, order);
}

// Forgets the passes, ranks and keys derived from the source's rows. Clearing m_Recording in the
// middle of a pass tells RefreshFilter that its record is incomplete, so it is not kept.
void CSortFilter::OnSourceChanged()
{
  m_SortKeys.End();
  DropRanks();
  m_Passes.Clear();
  m_TurnedValid = false;
  m_Recording = false;
}

void CSortFilter::StoreSortKey(const QModelIndex& cell) const
{
  StoreSortKey(cell, GetColumnFlags(cell.column()));
}

// Reads one cell into the sort keys. The flags are passed in so that BuildRanks asks the header
// for them once rather than for each row. Text wins when a column has both flags, and a column
// with neither counts as text.
void CSortFilter::StoreSortKey(const QModelIndex& cell, U32 flags) const
{
  const int row = cell.row();
  const bool last = cell.data(ITEM_ROLE_SORT_LAST).toBool();
  if ((flags & COLUMN_FLAG_TEXT) || !(flags & COLUMN_FLAG_NUMERIC)) {
    m_SortKeys.StoreText(row, last, DisplayText(cell));
    return;
  }
  const QVariant value = cell.data(ITEM_ROLE_VALUE);
  if (!value.isValid())
    m_SortKeys.StoreNone(row, last);
  else if (IsDouble(value))
    m_SortKeys.StoreDouble(row, last, value.toDouble());
  else
    m_SortKeys.StoreInt(row, last, value.toLongLong());
}

void CSortFilter::DropRanks() const
{
  m_Ranks.Clear();
  m_RankColumn = -1;
}

bool CSortFilter::SortsAsText(int column) const
{
  const U32 flags = GetColumnFlags(column);
  return (flags & COLUMN_FLAG_TEXT) || !(flags & COLUMN_FLAG_NUMERIC);
}

// Gives each source row of the column a rank, so that later comparisons are two look-ups.
// m_SortKeys must have been begun for this column. On success the keys are ended, as the ranks
// replace them; on failure they stay active and KeyLessThan compares by them.
bool CSortFilter::BuildRanks(int column, bool ascending) const
{
  const int rows = m_Source->rowCount(QModelIndex());
  const U32 flags = GetColumnFlags(column);
  for (int row = 0; row < rows; ++row) {
    if (!m_SortKeys.IsStored(row))
      StoreSortKey(m_Source->index(row, column, QModelIndex()), flags);
  }
  // Calls FullLessThan rather than lessThan, which would come back into KeyLessThan while the
  // ranks are being built.
  const auto undecidedLess = [this, column](int a, int b) {
    return FullLessThan(m_Source->index(a, column, QModelIndex()), m_Source->index(b, column, QModelIndex()));
  };
  if (!m_Ranks.Build(m_SortKeys, rows, ascending, undecidedLess))
    return false;
  m_RankColumn = column;
  m_RankAscending = ascending;
  m_RankAsText = SortsAsText(column);
  m_SortKeys.End();
  return true;
}

// Tries to compare two cells without the full comparison. False means not answered, and lessThan
// falls back to FullLessThan; only on true does *result say whether left is less. Both cells have
// to be in the same column, and child rows are left to the full comparison.
bool CSortFilter::KeyLessThan(const QModelIndex& left, const QModelIndex& right, bool* result) const
{
  if (m_SortKeyScopes == 0 || !m_Source || left.column() != right.column())
    return false;
  const bool ascending = sortOrder() == Qt::AscendingOrder;
  // Pinned positions are indexed by source row and come before ranks and keys. With row 4 at
  // position 1 and row 7 at 2, ascending asks (4, 7) and descending asks (7, 4); both give true,
  // so row 4 stays ahead.
  if (!m_Pinned.empty() && !left.parent().isValid() && !right.parent().isValid()) {
    const size_t a = static_cast<size_t>(left.row());
    const size_t b = static_cast<size_t>(right.row());
    if (a < m_Pinned.size() && b < m_Pinned.size()) {
      // Qt's sort in descending order swaps the arguments.
      *result = ascending ? m_Pinned[a] < m_Pinned[b] : m_Pinned[b] < m_Pinned[a];
      return true;
    }
  }
  // Ranks hold for one direction only, because rows marked ITEM_ROLE_SORT_LAST stay last in both;
  // turning the order is not the same as reading the ranks backwards.
  if (m_RankColumn >= 0 && (m_RankColumn != left.column() || m_RankAscending != ascending))
    DropRanks();
  if (m_RankColumn < 0 && !m_RankTried && !m_SortKeys.IsActive()) {
    if (HasOwnOrder(m_Source->objectName()))
      return false;
    // Set before the attempt so that a failed build is not repeated at every comparison; the next
    // outermost scope resets it.
    m_RankTried = true;
    m_SortKeys.Begin(left.column(), m_Source->rowCount(QModelIndex()));
    BuildRanks(left.column(), ascending);
  }
  if (m_RankColumn >= 0) {
    const int rows = m_Ranks.GetRowCount();
    if (left.row() >= rows || right.row() >= rows || left.parent().isValid() || right.parent().isValid())
      return false;
    *result = m_Ranks.Get(left.row()) < m_Ranks.Get(right.row());
    return true;
  }
  if (!m_SortKeys.IsActive()) {
    if (HasOwnOrder(m_Source->objectName()))
      return false;
    m_SortKeys.Begin(left.column(), m_Source->rowCount(QModelIndex()));
  }
  if (left.column() != m_SortKeys.GetColumn() || left.parent().isValid() || right.parent().isValid())
    return false;
  if (!m_SortKeys.IsStored(left.row()))
    StoreSortKey(left);
  if (!m_SortKeys.IsStored(right.row()))
    StoreSortKey(right);
  const SortKeyOrder order = m_SortKeys.Compare(left.row(), right.row(), sortOrder() == Qt::AscendingOrder);
  if (order == SortKeyOrder::Undecided)
    return false;
  *result = order == SortKeyOrder::Less;
  return true;
}

// ---- Filters ----

U32 CSortFilter::GetColumnFlags(int column) const
{
  if (!m_Source)
    return COLUMN_FLAG_TEXT;
  return m_Source->headerData(column, Qt::Horizontal, ITEM_ROLE_COLUMN_FLAGS).toUInt();
}

int CSortFilter::GetColumnDisplayFormat(int column) const
{
  if (!m_Source)
    return 0;
  return m_Source->headerData(column, Qt::Horizontal, ITEM_ROLE_DISPLAY_FORMAT).toInt();
}

// Empty text and "*" both mean no filter and remove the column's entry, for which GetFilterText
// gives "*". Setting the text a column already has returns before RefreshFilter, which would run a
// whole pass.
void CSortFilter::SetFilterText(int column, QString text)
{
  if (text.isEmpty())
    text = QStringLiteral("*");
  if (GetFilterText(column) == text)
    return;
  if (text == QLatin1String("*"))
    m_Filters.remove(column);
  else
    m_Filters.insert(column, ColumnFilter(text, GetColumnFlags(column), GetColumnDisplayFormat(column)));
  RefreshFilter();
}

QString CSortFilter::GetFilterText(int column) const
{
  const auto it = m_Filters.constFind(column);
  if (it == m_Filters.constEnd() || it->Text.isEmpty())
    return QStringLiteral("*");
  return it->Text;
}

ColumnFilter CSortFilter::GetFilter(int column) const
{
  const auto it = m_Filters.constFind(column);
  if (it != m_Filters.constEnd())
    return *it;
  ColumnFilter f;
  f.ColumnFlags = GetColumnFlags(column);
  f.Type = (f.ColumnFlags & COLUMN_FLAG_NUMERIC) ? COLUMN_FILTER_RANGE : COLUMN_FILTER_TEXT;
  f.DisplayFormat = GetColumnDisplayFormat(column);
  f.Text = QStringLiteral("*");
  return f;
}

// Leaves *min and *max untouched on false, which comes for a column with no filter, an inactive
// one or one that is not a range.
bool CSortFilter::GetFilterRange(int column, double* min, double* max) const
{
  const auto it = m_Filters.constFind(column);
  if (it == m_Filters.constEnd() || !it->Active || it->Type != COLUMN_FILTER_RANGE)
    return false;
  *min = it->Min;
  *max = it->Max;
  return true;
}

// Runs one filter pass and then sorts. m_TurnedAway holds, by source row, what is already known to
// be turned away; m_Turning collects what this pass turns away and takes its place at the end. The
// scope spans both steps, so keys and ranks gathered while filtering serve the closing sort.
void CSortFilter::RefreshFilter()
{
  if (CItemDelegate* delegate = GetDelegate())
    delegate->ClearHighlights();
  SortKeyScope scope(this, true);
  // A pass with the filters of a recent one answers as it did; one that
  // narrows the last pass reads only the rows that passed it.
  const size_t rows = static_cast<size_t>(m_Source ? m_Source->rowCount(QModelIndex()) : 0);
  const QString key = GetFiltersKey();
  m_Known = false;
  bool pinned = false;
  if (const std::vector<bool>* known = m_Passes.Find(key, rows)) {
    // Has to run before m_TurnedAway is overwritten, since it is given the last pass and the known
    // one together. Without a valid last pass nothing is pinned.
    pinned = m_TurnedValid && PinOrderOfAddedRows(m_TurnedAway, *known);
    m_TurnedAway = *known;
    m_Known = true;
  } else if (FiltersNarrowLastPass() && m_TurnedAway.size() == rows) {
    // Narrower filters cannot let a row back in. If 900 of 1000 rows were turned away last time,
    // only the other 100 have their cells read; m_Known stays false because these still need an
    // answer.
    m_TurnedAway.resize(rows, false);
  } else {
    m_TurnedAway.clear();
  }
  m_Turning.assign(rows, false);
  m_TurnedValid = false;
  m_Recording = true;
  if (pinned) {
    // Rows only come in: the mapping is made again in one step, in the
    // order inserting them would give, rather than each row inserted into
    // it; no row, selected or current, goes away.
    invalidate();
    // Asking for the row count makes Qt build the mapping at once, while m_Pinned and the recorded
    // answers still apply; the pins are released right after.
    rowCount(QModelIndex());
    decltype(m_Pinned)().swap(m_Pinned);
  } else {
    // A proxy without its mapping yet asks no row when it filters again:
    // making the mapping asks every one.
    rowCount(QModelIndex());
    invalidateFilter();
  }
  // A source change during the pass has cleared m_Recording; the half-finished record is then not
  // stored for later passes.
  if (m_Recording) {
    m_TurnedAway.swap(m_Turning);
    m_TurnedFilters = m_Filters;
    m_TurnedValid = true;
    m_Passes.Add(key, m_TurnedAway);
  }
  m_Recording = false;
  m_Known = false;
  m_Turning.clear();
  SetHighlightMaker();
  sort(sortColumn(), sortOrder());
}



CItemDelegate* CSortFilter::GetDelegate() const
{
  return m_View ? qobject_cast<CItemDelegate*>(m_View->itemDelegate()) : nullptr;
}

bool CSortFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
  if (!m_Source || !m_View)
    return false;
  if (sourceParent.isValid())
    return true;
  const bool accepted = AcceptsTopLevelRow(sourceRow);
  if (m_Recording && !accepted && static_cast<size_t>(sourceRow) < m_Turning.size())
    m_Turning[static_cast<size_t>(sourceRow)] = true;
  return accepted;
}

bool CSortFilter::AcceptsTopLevelRow(int sourceRow) const
{
  // A row marked in m_TurnedAway is refused without being read. With m_Known set the record is a
  // complete answer, so the unmarked rows pass at once too.
  if (m_Recording && static_cast<size_t>(sourceRow) < m_TurnedAway.size()) {
    if (m_TurnedAway[static_cast<size_t>(sourceRow)])
      return false;
    if (m_Known)
      return true;
  }
  const QModelIndex sourceParent;
  // A row passes only if each filtered column accepts it. Filters on columns the model does not
  // have are ignored, a cell marked ITEM_ROLE_SORT_LAST passes its column's filter, and a column
  // that is neither text nor numeric turns no row away.
  const int columns = m_Source->columnCount(QModelIndex());
  // Only the filtered columns are read.
  for (auto it = m_Filters.constBegin(); it != m_Filters.constEnd(); ++it) {
    const int c = it.key();
    if (c < 0 || c >= columns)
      continue;
    const QString pattern = GetFilterText(c);
    if (pattern == QLatin1String("*"))
      continue;
    const QModelIndex cell = m_Source->index(sourceRow, c, sourceParent);
    const QVariant last = cell.data(ITEM_ROLE_SORT_LAST);
    if (last.isValid() && last.toBool())
      continue;
    const U32 flags = GetColumnFlags(c);
    if (flags & COLUMN_FLAG_TEXT) {
      int position = 0;
      int length = 0;
      // The delegate asks for the match's place when it draws the cell.
      if (!ColumnFilter::MatchText(DisplayText(cell), pattern, &position, &length))
        return false;
    } else if (flags & COLUMN_FLAG_NUMERIC) {
      const bool accepted = (flags & COLUMN_FLAG_FLOAT)
                                ? FloatRangeAccepts(cell, c)
                                : IntRangeAccepts(cell, c, (flags & COLUMN_FLAG_HEX) ? 16 : 10);
      if (!accepted)
        return false;
    }
  }
  return true;
}

// Prefers the cell's value over its text, and turns the row away if the text cannot be read or the
// column has no active range. Both bounds are inclusive: 10 to 20 keeps 10 and 20.
bool CSortFilter::IntRangeAccepts(const QModelIndex& cell, int column, int base) const
{
  const QVariant v = cell.data(ITEM_ROLE_VALUE);
  I64 value = 0;
  if (v.isValid()) {
    value = v.toLongLong();
  } else {
    bool ok = false;
    value = ReadInteger(DisplayText(cell), base, &ok);
    if (!ok)
      return false;
  }
  double min = 0.0;
  double max = 0.0;
  if (!GetFilterRange(column, &min, &max))
    return false;
  const double d = static_cast<double>(value);
  return min <= d && d <= max;
}

bool CSortFilter::FloatRangeAccepts(const QModelIndex& cell, int column) const
{
  const QVariant v = cell.data(ITEM_ROLE_VALUE);
  double value = 0.0;
  if (v.isValid()) {
    value = v.toDouble();
  } else {
    bool ok = false;
    value = ReadDouble(DisplayText(cell), &ok);
    if (!ok)
      return false;
  }
  double min = 0.0;
  double max = 0.0;
  return GetFilterRange(column, &min, &max) && min <= value && value <= max;
}

// ---- Sorting ----

bool CSortFilter::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
  if (!m_View)
    return QSortFilterProxyModel::lessThan(left, right);
  const bool ascending = sortOrder() == Qt::AscendingOrder;
  // Source order whatever the indicator says, so a descending sort, which
  // swaps the arguments, must not reverse it.
  if (!m_View->isSortingEnabled())
    return ascending ? left.row() < right.row() : left.row() > right.row();
  bool keyed = false;
  if (KeyLessThan(left, right, &keyed))
    return keyed;
  return FullLessThan(left, right);
}

bool CSortFilter::FullLessThan(const QModelIndex& left, const QModelIndex& right) const
{
  const bool ascending = sortOrder() == Qt::AscendingOrder;
  // Descending sorts compare with the arguments swapped, so "first in
  // either order" turns on the order.
  const bool lastLeft = left.data(ITEM_ROLE_SORT_LAST).toBool();
  const bool lastRight = right.data(ITEM_ROLE_SORT_LAST).toBool();
  // Ascending, a normal left against a last right returns lastRight, true, so the normal row
  // leads. Descending, Qt asks with the last row as left, lastLeft is true, and the normal row
  // leads again.
  if (lastLeft != lastRight)
    return ascending ? lastRight : lastLeft;

  const QString name = m_Source ? m_Source->objectName() : QString();
  const U32 flags = GetColumnFlags(left.column());
  const bool textColumn = flags & COLUMN_FLAG_TEXT;
  const bool numericColumn = flags & COLUMN_FLAG_NUMERIC;
  const bool firstLeft = left.data(ITEM_ROLE_SORT_FIRST).toBool();
  const bool firstRight = right.data(ITEM_ROLE_SORT_FIRST).toBool();

  if (name == QLatin1String("SymbolsDataModel"))
    return SymbolsLessThan(left, right);
  if (name == QLatin1String("FunctionsDataModel")) {
    if (!textColumn && numericColumn)
      return NumericLessThan(left, right, false);
    // Inline instances all read "inlined in" their holder: they follow
    // their start addresses (the value of the model's Address column).
    if (left.parent().isValid() && right.parent().isValid())
      return FunctionStartLessThan(left, right);
    return TextLessThan(left, right);
  }
  if (name == QLatin1String("SrcFilesDataModel")) {
    if (textColumn) {
      if (firstLeft != firstRight)
        return ascending ? firstLeft : firstRight;
      return TextLessThan(left, right);
    }
    return numericColumn ? NumericLessThan(left, right, false) : TextLessThan(left, right);
  }
  if (name == QLatin1String("CodeProfileDataModel")) {
    // Rows marked ITEM_ROLE_SORT_FIRST form a block ahead of the rest in both directions. Inside
    // the block the values decide if both cells have one; the other rows go by text.
    if (firstLeft != firstRight)
      return ascending ? firstLeft : firstRight;
    if (!firstLeft)
      return TextLessThan(left, right);
    if (left.data(ITEM_ROLE_VALUE).isValid() && right.data(ITEM_ROLE_VALUE).isValid())
      return NumericLessThan(left, right, false);
    return ColumnLessThan(left, right);
  }
  if (name == QLatin1String("CallGraphDataModel")) {
    if (left.parent().isValid() && right.parent().isValid())
      return ascending ? left.row() < right.row() : left.row() > right.row();
    if (numericColumn && !textColumn)
      return NumericLessThan(left, right, false);
    return TextLessThan(left, right);
  }
  if (name == QLatin1String("CallStackDataModel")) {
    // Layout 1 shows the current frame at the bottom.
    if (GetPrefValue(PREF_CALLSTACK_LAYOUT) == 1)
      return left.row() > right.row();
    return left.row() < right.row();
  }
  return ColumnLessThan(left, right);
}

bool CSortFilter::FunctionStartLessThan(const QModelIndex& left, const QModelIndex& right) const
{
  const U32 a = static_cast<U32>(left.sibling(left.row(), kFunctionAddressColumn).data(ITEM_ROLE_VALUE).toLongLong());
  const U32 b = static_cast<U32>(right.sibling(right.row(), kFunctionAddressColumn).data(ITEM_ROLE_VALUE).toLongLong());
  return a < b;
}

bool CSortFilter::ColumnLessThan(const QModelIndex& left, const QModelIndex& right) const
{
  const U32 flags = GetColumnFlags(left.column());
  if (flags & COLUMN_FLAG_TEXT)
    return TextLessThan(left, right);
  if (flags & COLUMN_FLAG_NUMERIC)
    return NumericLessThan(left, right, false);
  return TextLessThan(left, right);
}

bool CSortFilter::SymbolsLessThan(const QModelIndex& left, const QModelIndex& right) const
{
  const bool ascending = sortOrder() == Qt::AscendingOrder;
  const bool firstLeft = left.data(ITEM_ROLE_SORT_FIRST).toBool();
  const bool firstRight = right.data(ITEM_ROLE_SORT_FIRST).toBool();
  if (firstLeft != firstRight)
    return ascending ? firstLeft : firstRight;
  if (!firstLeft)
    return TextLessThan(left, right);
  const U32 flags = GetColumnFlags(left.column());
  if (flags & COLUMN_FLAG_TEXT) {
    // Members keep their place in their structure, whichever way the view
    // sorts; a descending sort swaps the arguments.
    if (left.parent().isValid() && right.parent().isValid())
      return ascending ? left.row() < right.row() : left.row() > right.row();
    return TextLessThan(left, right);
  }
  // Members of equal value keep their places through the tie-break on column 0.
  if (flags & COLUMN_FLAG_NUMERIC)
    return NumericLessThan(left, right, true);
  return TextLessThan(left, right);
}

bool CSortFilter::TextLessThan(const QModelIndex& left, const QModelIndex& right) const
{
  return QString::compare(DisplayText(left), DisplayText(right), Qt::CaseInsensitive) < 0;
}

bool CSortFilter::TieBreakLessThan(const QModelIndex& left, const QModelIndex& right,
                                   bool symbolTieBreak) const
{
  const QModelIndex left0 = left.sibling(left.row(), 0);
  const QModelIndex right0 = right.sibling(right.row(), 0);
  // SymbolsLessThan on column 0 can come back here through NumericLessThan if that column is
  // numeric. The column is 0 by then, so the text comparison ends the recursion.
  if (symbolTieBreak && left.column() != 0)
    return SymbolsLessThan(left0, right0);
  return TextLessThan(left0, right0);
}

bool CSortFilter::NumericLessThan(const QModelIndex& left, const QModelIndex& right,
                                  bool symbolTieBreak) const
{
  const QVariant l = left.data(ITEM_ROLE_VALUE);
  const QVariant r = right.data(ITEM_ROLE_VALUE);
  if (l.isValid() && r.isValid()) {
    if (IsDouble(l)) {
      const double a = l.toDouble();
      const double b = r.toDouble();
      // Written as a negation so that a NaN difference leaves here with a < b, which is false, and
      // does not count as a tie. Values 0.25 and 0.25 differ by 0 and go on to
      // ITEM_ROLE_SORT_VALUE, then to the tie-break on column 0.
      if (!(std::fabs(a - b) < kEqualLimit))
        return a < b;
      const QVariant l2 = left.data(ITEM_ROLE_SORT_VALUE);
      const QVariant r2 = right.data(ITEM_ROLE_SORT_VALUE);
      if (l2.isValid() && r2.isValid()) {
        const double a2 = l2.toDouble();
        const double b2 = r2.toDouble();
        if (std::fabs(a2 - b2) > kEqualLimit)
          return a2 < b2;
      }
      return TieBreakLessThan(left, right, symbolTieBreak);
    }
    const I64 a = l.toLongLong();
    const I64 b = r.toLongLong();
    if (a != b)
      return a < b;
    return TieBreakLessThan(left, right, symbolTieBreak);
  }
  const QString lt = DisplayText(left);
  const QString rt = DisplayText(right);
  // Two empty cells are equal, and an equal pair must give false both ways round.
  if (lt.isEmpty() && rt.isEmpty())
    return false;
  bool okL = false;
  bool okR = false;
  // Without values the texts are tried as integers, then as floating-point numbers; after that
  // come the check states and last the plain text. A reading counts only when both cells allow it,
  // so the two sides are compared in the same kind.
  const I64 li = ReadInteger(lt, 0, &okL);
  const I64 ri = okL ? ReadInteger(rt, 0, &okR) : 0;
  if (okL && okR)
    return li < ri;
  const double ld = ReadDouble(lt, &okL);
  const double rd = okL ? ReadDouble(rt, &okR) : 0.0;
  if (okL && okR)
    return ld < rd;
  const int lc = left.data(Qt::CheckStateRole).toInt(&okL);
  const int rc = right.data(Qt::CheckStateRole).toInt(&okR);
  if (okL && okR)
    return lc < rc;
  return TextLessThan(left, right);
}
