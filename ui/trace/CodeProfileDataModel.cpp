/*
 * Keeps the code profile tree and swaps it, or parts of it, under Qt's reset and row protocol. A
 * rebuild makes the tree, counts its lines and instructions, refreshes ranges and statistics, and
 * replays the stored filters once the reset is over. What a lazy build left out is filled in later
 * by PopulateChildren. Indexes carry raw item pointers, so replacing the root raises
 * m_treeGeneration, which tells a running filter walk that its items are gone.
 */
#include "ui/trace/CodeProfileDataModel.h"

#include "device/CodeProfile.h"
#include "device/Device.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/trace/CodeProfileBuilder.h"

#include <QDateTime>
#include <QtGlobal>

namespace {

// A call exactly 200 ms after the last announcement is still dropped; one at 201 ms passes.
const qint64 kNotifyIntervalMs = 200;

// One time stamp for every model: the views repaint everything at most
// five times a second, however many models announce.
qint64& LastAllChangedNotification()
{
  static qint64 last = 0;
  return last;
}

}  // namespace

// A widget that is no model-view window gives the base class a null owner, yet m_ownerWindow keeps
// it, so Rebuild still asks for placeholders.
CCodeProfileDataModel::CCodeProfileDataModel(QWidget* ownerWindow)
  : CTableModel(qobject_cast<CModelViewWindow*>(ownerWindow)), m_ownerWindow(ownerWindow)
{
  m_root.kind = CPI_ROOT;
  setObjectName(QStringLiteral("CodeProfileDataModel"));
}

CCodeProfileDataModel::~CCodeProfileDataModel() = default;

U32 CCodeProfileDataModel::GetWindowKey(const void* window)
{
  // The pointer is hashed, not followed.
  return qHash(static_cast<quint64>(reinterpret_cast<quintptr>(window)));
}

// ---- The tree ----

void CCodeProfileDataModel::Rebuild(bool lazy, bool sort)
{
  m_lazyBuild = lazy;
  BeginReset();
  ++m_treeGeneration;
  m_root = CodeProfileItem();
  m_maxima = CodeProfileMaxima();
  CodeProfileBuild build;
  build.lazy = lazy;
  build.placeholders = m_ownerWindow != nullptr;
  build.groupByFile = m_options & CP_OPTION_GROUP_BY_FILE;
  m_root = BuildCodeProfileRoot(build, sort);
  CountCodeProfileInstsAndLines(m_root, Exclusions());
  m_lazyBuild = false;
  UpdateProfiledRanges();
  RecomputeStatistics();
  EndReset();
  // Keys are stable: exclusions made before hold for the new tree. The
  // statistics catch up at the next recomputation.
  const U64 generation = m_treeGeneration;
  // Runs after EndReset because a filter may populate items, which announces rows of its own. It
  // also processes events, so another rebuild can happen inside it; that one has replayed the
  // coverage filters itself, hence the check before the second call.
  ApplyFilters(m_root, QModelIndex(), m_loadFilters);
  if (generation == m_treeGeneration)
    ApplyFilters(m_root, QModelIndex(), m_coverageFilters);
}

void CCodeProfileDataModel::SetRoot(const CodeProfileItem& root)
{
  BeginReset();
  ++m_treeGeneration;
  m_root = root;
  // The copied item may have sat deeper in another tree; a root must not lead back there.
  m_root.parent = nullptr;
  m_root.Renumber();
  m_maxima = CodeProfileMaxima();
  RecomputeStatistics();
  EndReset();
}

void CCodeProfileDataModel::Clear()
{
  BeginReset();
  // Stops a filter walk that is processing events. The filter sets stay and serve the next
  // rebuild.
  ++m_treeGeneration;
  m_root = CodeProfileItem();
  m_root.kind = CPI_ROOT;
  m_maxima = CodeProfileMaxima();
  EndReset();
}

bool CCodeProfileDataModel::PopulateChildren(const QModelIndex& index, bool renumber)
{
  CodeProfileItem* item = ItemOf(index);
  if (!item || !NeedsCodeProfilePopulation(*item))
    return false;
  // The figures are computed on a detached copy, so views meet the new rows already filled in.
  CodeProfileItem copy = PopulateCodeProfileItem(*item);
  const CodeProfileExclusions exclusions = Exclusions();
  CountCodeProfileInstsAndLines(copy, exclusions);
  ComputeCodeProfileBlock(copy, CP_UNFILTERED, exclusions);
  ComputeCodeProfileBlock(copy, CP_FILTERED, exclusions);
  const bool parentRelative = m_options & CP_OPTION_PARENT_RELATIVE_LOAD;
  // The copy's parent pointer is the item's: its own load takes the right reference.
  ComputeCodeProfileRunsAndLoads(copy, CP_UNFILTERED, m_root, parentRelative);
  ComputeCodeProfileRunsAndLoads(copy, CP_FILTERED, m_root, parentRelative);
  m_maxima = ComputeCodeProfileMaxima(copy, exclusions);

  // Only rows that exist are announced: an unbuilt file has none.
  const QModelIndex parentIndex = IndexOfItem(item);
  const int oldCount = item->ChildCount();
  const int newCount = copy.ChildCount();
  // Old rows leave in a removal of their own before the insertion begins: one placeholder replaced
  // by 12 lines is announced as removing 0 to 0, then inserting 0 to 11.
  if (oldCount > 0) {
    beginRemoveRows(parentIndex, 0, oldCount - 1);
    item->children.clear();
    endRemoveRows();
  }
  if (newCount > 0)
    beginInsertRows(parentIndex, 0, newCount - 1);
  // The item is overwritten in place, so its address, held by indexes and by a filter walk, stays
  // valid. Row and parent are carried over because IndexOfItem reads them.
  copy.row = item->row;
  copy.parent = item->parent;
  *item = std::move(copy);
  // MatchFilter passes false, and ApplyFilters renumbers once at its end.
  if (renumber)
    m_root.Renumber();
  if (newCount > 0)
    endInsertRows();
  return true;
}

const CodeProfileItem& CCodeProfileDataModel::GetItem(const QModelIndex& index) const
{
  const CodeProfileItem* item = ItemOf(index);
  return item ? *item : CodeProfileItem::Empty();
}

CodeProfileItem* CCodeProfileDataModel::ItemOf(const QModelIndex& index) const
{
  // An index of another model, such as a proxy, holds a foreign pointer that must not be cast.
  if (!index.isValid() || index.model() != this)
    return nullptr;
  return static_cast<CodeProfileItem*>(index.internalPointer());
}

QModelIndex CCodeProfileDataModel::IndexOfItem(const CodeProfileItem* item, int column) const
{
  // Qt stands for the root with the invalid index. Other items rely on their stored row, so it has
  // to be current.
  if (!item || item == &m_root || !item->parent)
    return QModelIndex();
  return createIndex(int(item->row), column, const_cast<CodeProfileItem*>(item));
}

bool CCodeProfileDataModel::IsFlat() const
{
  for (const auto& top : m_root.children)
    if (!top->children.empty())
      return false;
  return true;
}

// ---- Statistics ----

void CCodeProfileDataModel::RecomputeStatistics()
{
  RecomputeStatistics(m_root);
}

void CCodeProfileDataModel::RecomputeStatistics(CodeProfileItem& root)
{
  m_maxima = RecomputeCodeProfileStatistics(root, Exclusions(), m_options);
}

void CCodeProfileDataModel::ClearProfileData()
{
  // Trace the probe still holds would count into the emptied store.
  if (CDevice::Exists() && CDevice::Instance()->TraceEnabled.load())
    CDevice::Instance()->FlushSimpleInstTraceBufferAsync();
  CodeProfile_Reset();
  RecomputeStatistics();
  NotifyAllChanged();
}

void CCodeProfileDataModel::NotifyAllChanged()
{
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  qint64& last = LastAllChangedNotification();
  if (now - last <= kNotifyIntervalMs)
    return;
  last = now;
  const int rows = rowCount(QModelIndex());
  if (rows > 0)
    emit dataChanged(index(0, 0), index(rows - 1, CP_COL_COUNT - 1));
}

// ---- Options ----

void CCodeProfileDataModel::SetOption(U32 option, bool on)
{
  // The bits change first, since the rebuild and the statistics below read them.
  if (on)
    m_options |= option;
  else
    m_options &= ~option;
  if (option == CP_OPTION_GROUP_BY_FILE)
    Rebuild(true, false);
  else if (option == CP_OPTION_PARENT_RELATIVE_LOAD)
    RecomputeStatistics();
  else
    NotifyDataChanged(QModelIndex(), QModelIndex());
}

// ---- Profiled ranges ----

void CCodeProfileDataModel::UpdateProfiledRanges()
{
  m_profiledRanges = ComputeCodeProfileRanges(m_srcWindowRanges);
}

CodeProfileExclusions CCodeProfileDataModel::Exclusions() const
{
  CodeProfileExclusions exclusions;
  exclusions.load = m_loadFilters.excluded;
  exclusions.coverage = m_coverageFilters.excluded;
  return exclusions;
}
