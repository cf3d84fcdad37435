// The model's filter operations: records applied to the tree, the check
// boxes' and the toggle action's commands, the excluded items.
#include "commands/CommandIds.h"
#include "ui/framework/StatusBar.h"
#include "ui/trace/CodeProfileBuilder.h"
#include "ui/trace/CodeProfileCommands.h"
#include "ui/trace/CodeProfileDataModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

// Shortest time between two rounds of event processing after the first record.
const qint64 kFilterEventsIntervalMs = 50;

}  // namespace

CodeProfileFilterSet& CCodeProfileDataModel::FilterSet(int statistic)
{
  // Anything but CP_STAT_LOAD selects the coverage set.
  return statistic == CP_STAT_LOAD ? m_loadFilters : m_coverageFilters;
}

const CodeProfileFilterSet& CCodeProfileDataModel::FilterSet(int statistic) const
{
  return statistic == CP_STAT_LOAD ? m_loadFilters : m_coverageFilters;
}

void CCodeProfileDataModel::AddFilters(const QStringList& patterns, bool include, int statistic)
{
  CodeProfileFilterSet& target = FilterSet(statistic);
  for (const QString& pattern : patterns) {
    // A bare star makes the earlier records pointless: with two excludes stored, adding "*" as an
    // include leaves one record. The excluded keys are not emptied here; the replay below updates
    // them.
    if (pattern == QLatin1String("*"))
      target.filters.clear();
    CodeProfileFilter filter;
    filter.pattern = pattern;
    filter.include = include;
    target.filters.append(filter);
  }
  // Replays the whole list, not just the new records. Order matters: a later record overrides an
  // earlier one for the items both match.
  ApplyFilters(m_root, QModelIndex(), target);
  // A coverage filter changes the filtered line and instruction counts, so they are taken again
  // before the statistics use them.
  if (statistic == CP_STAT_COVERAGE)
    CountCodeProfileInstsAndLines(m_root, CP_FILTERED, Exclusions());
  RecomputeStatistics();
}

void CCodeProfileDataModel::ApplyFilters(CodeProfileItem& start, const QModelIndex& startIndex,
                                         CodeProfileFilterSet& set)
{
  // A copy: the events processed between records may add filters.
  const QList<CodeProfileFilter> records = set.filters;
  if (records.isEmpty())
    return;
  const U64 generation = m_treeGeneration;
  CStatusBar::ProgressStart(0, U32(records.size()), "Applying code profile filters...");
  CStatusBar::ProgressSetValue(1);
  QElapsedTimer sinceEvents;
  sinceEvents.start();
  for (int k = 1; k <= records.size(); ++k) {
    CStatusBar::ProgressSetValue(U32(k));
    CodeProfileFilter record = records[k - 1];
    // Resolved in the local copy on each walk; the stored record is left as it was.
    record.address = ResolveCodeProfileFilterAddress(record.pattern);
    MatchFilter(start, startIndex, record, set.excluded, 0);
    CStatusBar::ProgressSetValue(U32(k));
    // Responsive, but not a repaint per record: thousands of address
    // records (every NOP) would spend their time painting.
    if (k > 1 && sinceEvents.elapsed() < kFilterEventsIntervalMs)
      continue;
    // Reached after the first record and then once 50 ms have passed: with records done at 10, 30
    // and 65 ms, events run at 10 and 65.
    sinceEvents.restart();
    QCoreApplication::processEvents();
    // A rebuild or clear meanwhile freed the items this walk started from.
    if (generation != m_treeGeneration)
      break;
  }
  CStatusBar::ProgressEnd();
  // Makes up for the renumbering that PopulateChildren was told to skip. A tree that was replaced
  // meanwhile is left alone.
  if (generation == m_treeGeneration)
    m_root.Renumber();
}

void CCodeProfileDataModel::MatchFilter(CodeProfileItem& item, const QModelIndex& index,
                                        const CodeProfileFilter& filter, QSet<U32>& excluded, U64 counter)
{
  // The counter adds up row plus one along the path: from 0, the third child gets 3 and that
  // child's first child 4.
  if (counter > kCodeProfileRecursionLimit)
    return;
  const bool hasAddress = filter.address != CodeProfileFilter::kNoAddress;
  if (hasAddress && item.kind == CPI_FUNCTION) {
    // The end is exclusive: a function at 0x1000 of size 0x20 holds 0x101F but not 0x1020. A
    // function without the address is skipped with all below it.
    const U32 address = U32(filter.address);
    if (address < item.address || address >= item.address + item.size)
      return;
  }
  // Built before matching, so that an exclusion takes the lines and
  // instructions with it. With an address only the functions holding it
  // are built: a file would build all of its functions at once.
  if (!(hasAddress && (item.kind == CPI_FILE || item.kind == CPI_NO_SOURCE)))
    PopulateChildren(index, false);
  if (CodeProfilePatternMatches(filter.pattern, item.GetMatchText())) {
    if (filter.include)
      IncludeCodeProfileSubtree(item, excluded);
    else
      ExcludeCodeProfileSubtree(item, excluded);
  }
  // Visited whether or not the item matched, since a child can match by its own text. Children are
  // fetched after PopulateChildren, which may have replaced them; the item reference itself
  // survives that.
  for (int i = 0; i < item.ChildCount(); ++i)
    MatchFilter(*item.Child(i), this->index(i, 0, index), filter, excluded, counter + U64(i) + 1);
}

void CCodeProfileDataModel::RemoveAllFilters()
{
  // Fresh sets drop the records and the excluded keys together, so both blocks are counted again.
  m_loadFilters = CodeProfileFilterSet();
  m_coverageFilters = CodeProfileFilterSet();
  CountCodeProfileInstsAndLines(m_root, Exclusions());
  RecomputeStatistics();
}

void CCodeProfileDataModel::SetFilters(const CodeProfileFilterSet& load, const CodeProfileFilterSet& coverage)
{
  // Only stores the sets: the figures follow at the next Rebuild, which replays the records.
  m_loadFilters = load;
  m_coverageFilters = coverage;
}

bool CCodeProfileDataModel::IsExcluded(const CodeProfileItem& item, int statistic) const
{
  return FilterSet(statistic).excluded.contains(item.GetKey());
}

CodeProfileItem CCodeProfileDataModel::GetExcludedItems(int statistic) const
{
  return CollectExcludedCodeProfileItems(m_root, FilterSet(statistic).excluded);
}

int CCodeProfileDataModel::GetFilterCheckState(const CodeProfileItem& item, const CodeProfileFilterSet& set) const
{
  return GetCodeProfileCheckState(item, set.excluded);
}

void CCodeProfileDataModel::ToggleFilters()
{
  const CodeProfileItem& item = GetItem(GetCurrentIndex());
  if (!item.IsShown())
    return;
  // Text and both states are read before the first command, because a command changes the
  // exclusions and may replace the tree the item lives in. An item excluded from load only is then
  // excluded from coverage too; only one excluded from both is included again.
  const QString text = item.GetMatchText();
  const bool excludedLoad = IsExcluded(item, CP_STAT_LOAD);
  const bool excludedCoverage = IsExcluded(item, CP_STAT_COVERAGE);
  if (!excludedLoad)
    PerformCommandWithText(kProfileExclude, text);
  if (!excludedCoverage)
    PerformCommandWithText(kCoverageExclude, text);
  if (excludedLoad && excludedCoverage) {
    PerformCommandWithText(kProfileInclude, text);
    PerformCommandWithText(kCoverageInclude, text);
  }
}

void CCodeProfileDataModel::ToggleFilter(const QModelIndex& index)
{
  const CodeProfileItem& item = GetItem(index);
  const int statistic = index.column() == CP_COL_LOAD ? CP_STAT_LOAD : CP_STAT_COVERAGE;
  const bool excluded = IsExcluded(item, statistic);
  int command;
  if (statistic == CP_STAT_LOAD)
    command = excluded ? kProfileInclude : kProfileExclude;
  else
    command = excluded ? kCoverageInclude : kCoverageExclude;
  // The command carries the text, not the item, so others that match this text change with it.
  PerformCommandWithText(command, item.GetMatchText());
}
