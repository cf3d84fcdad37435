// How the code profile tree meets Qt's views: structure, the six columns,
// texts, icons, bars, check boxes and the keys the sort proxy reads.
#include "core/NumberText.h"
#include "core/Units.h"
#include "core/ui/Colors.h"
#include "core/ui/Drawing.h"
#include "core/ui/Fonts.h"
#include "core/ui/Icons.h"
#include "device/FunctionAnalysis.h"
#include "symbols/store/ElfApi.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/ToolTip.h"
#include "ui/trace/CodeProfileDataModel.h"

#include <QApplication>
#include <QRegularExpression>
#include <QStyle>

#include <cmath>

namespace {

const int kAlignLeft = Qt::AlignLeft | Qt::AlignVCenter;
const int kAlignRight = Qt::AlignRight | Qt::AlignVCenter;
// The line rows' colour that tells the delegate to dim the number before the source text.
const QRgb kLineMarkerColor = qRgb(0, 0, 1);
// Descending line keys are subtracted from this, which keeps them non-negative for line numbers up
// to the largest signed 32-bit value.
const U32 kNoSourceLineSortKey = 0x7FFFFFFF;

// Indexed by column number, so the order must follow CODE_PROFILE_COLUMNS.
const char* const kProfileHeaders[CP_COL_COUNT] = {"Function",  "Source Coverage", "Inst. Coverage",
                                            "Run Count", "Fetch Count",     "Load"};

// Nothing to cover is shown as N/A, not as 0 percent. Otherwise the counts follow the percentage,
// as in "(3/4)".
QString CoverageText(float percent, U64 covered, U32 count)
{
  if (count == 0)
    return QStringLiteral("  N/A");
  return FormatPercent(percent, 1) + QStringLiteral(" (") + FormatDecimalU64(covered, true) + QLatin1Char('/') +
         FormatDecimalUInt(count, true) + QLatin1Char(')');
}

// Disassembly pads mnemonics and operands into columns; a name wants one blank.
QString CollapseBlanks(QString text)
{
  // Longer runs go first: seven blanks become three in the pass for five, and one in the pass for
  // three.
  for (int run = 5; run >= 2; --run)
    text.replace(QString(run, QLatin1Char(' ')), QStringLiteral(" "));
  return text;
}

bool IsLineOrInst(const CodeProfileItem& item)
{
  return item.kind == CPI_LINE || item.kind == CPI_LINE_NO_SOURCE || item.kind == CPI_INST;
}

}  // namespace

// ---- Structure ----

QModelIndex CCodeProfileDataModel::index(int row, int column, const QModelIndex& parent) const
{
  // The index carries the child's address, which the other methods get back through ItemOf. An
  // invalid parent means the root; a parent in another column, or one that is not shown, has no
  // child indexes.
  if (row < 0 || column < 0)
    return QModelIndex();
  if (!parent.isValid()) {
    if (row >= m_root.ChildCount())
      return QModelIndex();
    return createIndex(row, column, m_root.Child(row));
  }
  const CodeProfileItem* item = ItemOf(parent);
  if (!item || parent.column() != 0 || !item->IsShown() || row >= item->ChildCount())
    return QModelIndex();
  return createIndex(row, column, item->Child(row));
}

QModelIndex CCodeProfileDataModel::parent(const QModelIndex& index) const
{
  // A placeholder is not shown, yet it has a parent: views and the model's
  // contract need the way back up from every row.
  const CodeProfileItem* item = ItemOf(index);
  // Items of the top level answer with the invalid index, Qt's sign for the root. Other parents
  // are given in column 0, the one children hang under.
  if (!item || !item->parent || item->parent == &m_root)
    return QModelIndex();
  return IndexOfItem(item->parent);
}

int CCodeProfileDataModel::rowCount(const QModelIndex& parent) const
{
  if (!parent.isValid())
    return m_root.ChildCount();
  // Children hang under the first column only, as tree views expect.
  const CodeProfileItem* item = ItemOf(parent);
  return item && parent.column() == 0 ? item->ChildCount() : 0;
}

int CCodeProfileDataModel::columnCount(const QModelIndex&) const
{
  return CP_COL_COUNT;
}

bool CCodeProfileDataModel::hasChildren(const QModelIndex& parent) const
{
  // A placeholder counts as a row, so an unbuilt function can be expanded before its lines exist.
  return rowCount(parent) > 0;
}

QVariant CCodeProfileDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
  if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 && section < CP_COL_COUNT) {
    if (section == CP_COL_NAME && (m_options & CP_OPTION_GROUP_BY_FILE))
      return QStringLiteral("File / Function");
    return QString::fromLatin1(kProfileHeaders[section]);
  }
  return CTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags CCodeProfileDataModel::flags(const QModelIndex& index) const
{
  Qt::ItemFlags flags = CTableModel::flags(index);
  const CodeProfileItem* item = ItemOf(index);
  // Source coverage follows the same filter set as instruction coverage, but only the latter
  // carries the box.
  if (item && item->IsShown() && (index.column() == CP_COL_INST_COVERAGE || index.column() == CP_COL_LOAD))
    flags |= Qt::ItemIsUserCheckable;
  return flags;
}

bool CCodeProfileDataModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
  const CodeProfileItem* item = ItemOf(index);
  // The value passed in is not used: ToggleFilter turns round the exclusion state it finds, and
  // the box is drawn from that state in data().
  if (item && item->IsShown() && (flags(index) & Qt::ItemIsUserCheckable)) {
    // The check box runs a filter command; the command changes the state.
    ToggleFilter(index);
    return true;
  }
  return CTableModel::setData(index, value, role);
}

// ---- Roles ----

QVariant CCodeProfileDataModel::data(const QModelIndex& index, int role) const
{
  const CodeProfileItem* item = ItemOf(index);
  const int column = index.column();
  // The roles answered here need no shown item, so they also hold for placeholders and invalid
  // indexes. The second switch handles shown items only.
  switch (role) {
  case Qt::FontRole: {
    // Instructions take the load column's font in each column. An invalid index has column -1,
    // which qMax lifts to the first column.
    const int fontColumn = item && item->kind == CPI_INST ? int(CP_COL_LOAD) : qMax(column, 0);
    if (const CModelViewWindow* owner = GetOwner())
      return owner->GetColumnFont(fontColumn);
    return GetFont(2);
  }
  case Qt::TextAlignmentRole:
    return column == CP_COL_RUN_COUNT || column == CP_COL_FETCH_COUNT ? kAlignRight : kAlignLeft;
  case ITEM_ROLE_RESIZE_ON_EXPAND:
  case ITEM_ROLE_RESIZE_ON_COLLAPSE:
    return false;
  default:
    break;
  }
  // A placeholder gets a neutral number and stays out of the sorting, so the proxy need not know
  // about it.
  if (index.isValid() && (role == ITEM_ROLE_VALUE || role == ITEM_ROLE_SORT_FIRST) && !(item && item->IsShown()))
    return role == ITEM_ROLE_VALUE ? QVariant(0.0) : QVariant(false);
  if (!item || !item->IsShown())
    return CTableModel::data(index, role);

  QVariant answer;
  switch (role) {
  case Qt::DisplayRole:
    answer = CellText(*item, column);
    break;
  case Qt::DecorationRole:
    if (column == CP_COL_NAME)
      answer = ItemIcon(*item, index);
    break;
  // Reading this role has a side effect: the title goes to the shared tool tip object, while the
  // base class supplies the text. The answer is returned even when it is unset.
  case Qt::ToolTipRole: {
    answer = CTableModel::data(index, role);
    CToolTip::Instance()->m_Title = item->GetMatchText();
    return answer;
  }
  case Qt::BackgroundRole:
    if (column == CP_COL_SRC_COVERAGE || column == CP_COL_INST_COVERAGE || column == CP_COL_LOAD)
      answer = BarBrush(*item, index);
    break;
  // The line colour is a marker for the delegate rather than a colour to paint with, so changing
  // it here alone would lose the dimmed line number.
  case Qt::ForegroundRole:
    if (column == CP_COL_NAME && item->kind == CPI_INST)
      answer = ShadeColor(GetTextColor(true), 80);
    else if (column == CP_COL_NAME && item->kind == CPI_LINE)
      answer = QColor(kLineMarkerColor);
    break;
  case Qt::CheckStateRole:
    if (column == CP_COL_LOAD)
      answer = GetFilterCheckState(*item, m_loadFilters);
    else if (column == CP_COL_INST_COVERAGE)
      answer = GetFilterCheckState(*item, m_coverageFilters);
    break;
  case ITEM_ROLE_VALUE:
    answer = SortKey(*item, column);
    break;
  case ITEM_ROLE_SORT_VALUE:
    answer = SecondarySortKey(*item, column);
    break;
  case ITEM_ROLE_SORT_FIRST:
    return TakesPartInSorting(*item, column);
  case ITEM_ROLE_TOOLTIP_TITLE:
    return 0;
  default:
    break;
  }
  // An unset answer means the base class decides. An empty string counts as set, so the blank cell
  // of an excluded item stays blank.
  return answer.isValid() ? answer : CTableModel::data(index, role);
}

QVariant CCodeProfileDataModel::CellText(const CodeProfileItem& item, int column) const
{
  // Coverage and load come from the filtered block and go blank once the item is excluded. Run and
  // fetch counts show what was collected, whatever the filters say.
  const CodeProfileStats& f = item.stats[CP_FILTERED];
  const CodeProfileStats& u = item.stats[CP_UNFILTERED];
  switch (column) {
  case CP_COL_NAME:
    return NameText(item);
  case CP_COL_SRC_COVERAGE:
    if (IsExcluded(item, CP_STAT_COVERAGE))
      return QString();
    return CoverageText(f.srcCoverage, f.coveredLines, f.lineCount);
  case CP_COL_INST_COVERAGE:
    if (IsExcluded(item, CP_STAT_COVERAGE))
      return QString();
    return CoverageText(f.instCoverage, f.coveredInsts, f.instCount);
  case CP_COL_RUN_COUNT: {
    // Address 0 alone does not mean "no range", since code can start there: an item at 0 with size
    // 8 keeps its count, one at 0 with size 0 has no range. Ranges of its own, or being
    // "[NoSource]", still earn the item a number.
    const bool noRange = item.address == 0xFFFFFFFF || (item.address == 0 && item.size == 0);
    if (noRange && item.ranges.isEmpty() && item.kind != CPI_NO_SOURCE)
      return QStringLiteral("N/A");
    return FormatDecimalU64(u.runCount, true);
  }
  case CP_COL_FETCH_COUNT:
    return FormatDecimalU64(u.fetchCount, true);
  case CP_COL_LOAD:
    if (IsExcluded(item, CP_STAT_LOAD))
      return QString();
    return FormatPercent(f.load, 2);
  default:
    return QVariant();
  }
}

QString CCodeProfileDataModel::NameText(const CodeProfileItem& item) const
{
  // A failed attempt leaves the flag down and returns the name from the build, so the next read
  // tries again. InvalidateItemNames clears the flag to force a new text.
  if (item.textComplete)
    return item.name;
  // Completing the name once is the only change a read makes.
  CodeProfileItem& completed = const_cast<CodeProfileItem&>(item);
  if (item.kind == CPI_INST) {
    QString text = GetInstText(item.address);
    // Empty text that is already cached is not disassembled again. Otherwise the function around
    // the address is analysed first, and only if that succeeds is the instruction disassembled and
    // its text read once more.
    if (text.isEmpty() && !IsInstTextCached(item.address)) {
      if (AnalyzeFunction(item.address) >= 0)
        DisassembleInstCached(item.address);
      text = GetInstText(item.address);
    }
    if (text.isEmpty())
      return item.name;
    completed.name = FormatHex(item.address, 8, false, true) + QStringLiteral("  ") + CollapseBlanks(text);
    completed.textComplete = true;
  } else if (item.kind == CPI_LINE) {
    CSrcLoc::GetFileText(item.srcLoc, true);
    QString text = CSrcLoc::GetTextLine(item.srcLoc);
    text.remove(QLatin1Char('\n'));
    text.remove(QLatin1Char('\r'));
    text = text.trimmed();
    // A line that is blank after trimming keeps its old name and stays incomplete.
    if (text.isEmpty())
      return item.name;
    completed.name = FormatDecimalUInt(item.srcLoc.line, true) + QStringLiteral(": ") + text;
    completed.textComplete = true;
  }
  return item.name;
}

QVariant CCodeProfileDataModel::ItemIcon(const CodeProfileItem& item, const QModelIndex& index) const
{
  // Kinds without a case yield an unset value, which hands the decision to the base class.
  switch (item.kind) {
  case CPI_FUNCTION:
  case CPI_INLINED_FUNCTION:
    return LetterIcon('f', GetItemIconStyle(index), false);
  case CPI_FILE:
    return GetIcon(ElfApi::GetSrcFileAddrRange(item.fileId).size ? QStringLiteral("document-binary.png")
                                                                   : QStringLiteral("document-empty.png"));
  case CPI_LINE:
    return GetIcon(item.srcLoc.line ? QStringLiteral("document-attribute-c.png")
                                    : QStringLiteral("document-empty.png"));
  case CPI_INST:
    // Below a shown parent the icon would only repeat; an instruction without one gets its own.
    if (item.parent && item.parent->IsShown())
      return QVariant();
    return GetIcon(QStringLiteral("document-block.png"));
  case CPI_NO_SOURCE:
  case CPI_LINE_NO_SOURCE:
    return GetIcon(QStringLiteral("document-empty.png"));
  default:
    return QVariant();
  }
}

QVariant CCodeProfileDataModel::BarBrush(const CodeProfileItem& item, const QModelIndex& index) const
{
  // Without a model-view window there is no column width to draw the bar to.
  const CModelViewWindow* owner = GetOwner();
  if (!owner)
    return QVariant();
  // The selection highlight of the focused current row stays visible.
  const QModelIndex current = GetCurrentIndex();
  // Compares items, not indexes, so the bars disappear in each column of the current row.
  if (owner->HasInputFocus() && current.isValid() && current.internalPointer() == index.internalPointer())
    return QVariant();
  const int column = index.column();
  const CodeProfileStats& f = item.stats[CP_FILTERED];
  float value;
  float maximum;
  bool excluded;
  if (column == CP_COL_LOAD) {
    value = f.load;
    maximum = m_maxima.load;
    excluded = IsExcluded(item, CP_STAT_LOAD);
  } else {
    value = column == CP_COL_SRC_COVERAGE ? f.srcCoverage : f.instCoverage;
    maximum = column == CP_COL_SRC_COVERAGE ? m_maxima.srcCoverage : m_maxima.instCoverage;
    excluded = IsExcluded(item, CP_STAT_COVERAGE);
  }
  // A maximum of zero would divide by zero, so the scale falls back to 100 percent. Otherwise the
  // bar is relative to the column's maximum: a load of 12.5 with a maximum of 50 fills a quarter.
  if (maximum <= 0)
    maximum = 100;
  float fraction = excluded ? 0 : value / maximum;
  // Keeps the bar inside the cell when a value lies above the maximum, as it can while the maxima
  // come from another part of the tree.
  fraction = qBound(0.0f, fraction, 1.0f);
  QColor colour = GetPrefColor(COLOR_PROGRESS_BAR_PROGRESS);
  // Saturation grows by 2.5 up to the limit of 255: 80 becomes 200, while 120 would give 300 and
  // is capped. Load bars keep the plain colour.
  if (column != CP_COL_LOAD && std::fabs(double(fraction) - 1.0) > 1e-15) {
    // Incomplete coverage stands out.
    colour = QColor::fromHsv(colour.hsvHue(), qMin(255, int(colour.hsvSaturation() * 2.5)), colour.value(), 255);
  }
  // The bar starts to the right of the check box where the column has one.
  const bool checkable = flags(index) & Qt::ItemIsUserCheckable;
  const int start = checkable ? QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth) : 0;
  const QRgb base = GetBaseColor().rgb();
  return MakeProgressBrush(start, owner->GetColumnWidth(column), fraction, colour.rgb(), base, base);
}

QVariant CCodeProfileDataModel::SortKey(const CodeProfileItem& item, int column) const
{
  // The option picks the block for the whole key, so the order may follow unfiltered figures while
  // the coverage and load cells show filtered ones.
  const CodeProfileStats& s = item.stats[(m_options & CP_OPTION_SORT_WITH_FILTER) ? CP_FILTERED : CP_UNFILTERED];
  switch (column) {
  case CP_COL_NAME: {
    // Lines and instructions keep their ascending order in either direction.
    const bool descending = GetOwner() && GetOwner()->GetSortOrder() == Qt::DescendingOrder;
    if (item.kind == CPI_LINE)
      return descending ? qint64(kNoSourceLineSortKey - item.srcLoc.line) : qint64(item.srcLoc.line);
    // The same mirroring by complement: 0x1000 becomes 0xFFFFEFFF and 0x1002 becomes 0xFFFFEFFD.
    // The U32 cast comes before widening, so the key stays positive.
    if (item.kind == CPI_INST)
      return descending ? qint64(U32(~item.address)) : qint64(item.address);
    // Other kinds have no number to sort by here; data() asks the base class instead.
    return QVariant();
  }
  case CP_COL_SRC_COVERAGE:
    return double(s.srcCoverage);
  case CP_COL_INST_COVERAGE:
    return double(s.instCoverage);
  case CP_COL_RUN_COUNT:
    return double(s.runCount);
  case CP_COL_FETCH_COUNT:
    return double(s.fetchCount);
  case CP_COL_LOAD:
    return double(s.load);
  default:
    return QVariant();
  }
}

QVariant CCodeProfileDataModel::SecondarySortKey(const CodeProfileItem& item, int column) const
{
  const CodeProfileStats& s = item.stats[(m_options & CP_OPTION_SORT_WITH_FILTER) ? CP_FILTERED : CP_UNFILTERED];
  // Tested before the buckets, so in this column they too are ranked by their instruction count.
  if (column == CP_COL_INST_COVERAGE)
    return double(s.instCount);
  // The fixed keys lie below any real count, which is at least 0, and rank the buckets among
  // themselves: "[Unaccounted]" at -4, "[NoSource]" at -3, then the lines' own "[NoSource]" at -2.
  if (item.kind == CPI_UNACCOUNTED)
    return -4.0;
  if (item.kind == CPI_NO_SOURCE)
    return -3.0;
  if (item.kind == CPI_LINE_NO_SOURCE)
    return -2.0;
  if (column == CP_COL_SRC_COVERAGE)
    return double(s.lineCount);
  return QVariant();
}

bool CCodeProfileDataModel::TakesPartInSorting(const CodeProfileItem& item, int column) const
{
  if (!item.IsShown())
    return false;
  // Exclusion matters only when sorting by filtered figures, and only in the columns of the
  // statistic concerned: an item excluded from load still sorts by coverage. Lines and
  // instructions keep taking part even when excluded.
  if ((m_options & CP_OPTION_SORT_WITH_FILTER) && !IsLineOrInst(item)) {
    if (column == CP_COL_LOAD && IsExcluded(item, CP_STAT_LOAD))
      return false;
    if ((column == CP_COL_SRC_COVERAGE || column == CP_COL_INST_COVERAGE) && IsExcluded(item, CP_STAT_COVERAGE))
      return false;
  }
  // By name these two buckets stay out, in line with SortCodeProfileTree, which moves them behind
  // the named items.
  if (column == CP_COL_NAME && (item.kind == CPI_UNACCOUNTED || item.kind == CPI_NO_SOURCE))
    return false;
  return true;
}
