/*
 * Fills the two statistics blocks of a profile tree in passes that go from children to parents.
 * CountCodeProfileInstsAndLines sets the instruction and line counts, ComputeCodeProfileBlock the
 * fetches and coverage, and ComputeCodeProfileRunsAndLoads the runs and the loads, which divide by
 * fetches stored in the pass before. The filtered block reads results of the unfiltered one, so
 * the unfiltered block goes first. RecomputeCodeProfileStatistics runs all but the counting pass,
 * whose results must already be in place. The remaining functions gather the address ranges to
 * profile and add up fetches from data.
 */
#include "ui/trace/CodeProfileStatistics.h"

#include "core/RangeSets.h"
#include "device/CodeProfile.h"
#include "device/FunctionAnalysis.h"
#include "symbols/store/ElfApi.h"
#include "ui/trace/CodeProfileDataModel.h"

#include <QtGlobal>

#include <algorithm>
#include <vector>

namespace {

const U32 kMaxProfiledRangeSize = 1000000;
const U32 kProfiledRangeGap = 512;
const char* const kDataFetchWarning = "Detected fetches from incorrectly determined data address: ";

// The store's range answers take a 32-bit end: a range reaching 4 GB stops
// one byte short.
U32 EndOf(const CodeProfileItem& item)
{
  // Start 0xFFFFF000 with size 0x1000 ends at 2^32, which a bare cast would turn into 0; the clamp
  // gives 0xFFFFFFFF.
  return U32(std::min<U64>(item.End(), 0xFFFFFFFF));
}

U32 EndOf(const CAddrRange& range)
{
  return U32(std::min<U64>(range.GetEnd(), 0xFFFFFFFF));
}

// Tells whether an item's numbers are the sums of its children's. A function that holds just its
// placeholder is no container: it is measured by its address range, so it has numbers before its
// lines are built.
bool IsContainer(const CodeProfileItem& item)
{
  switch (item.kind) {
  case CPI_FILE:
  case CPI_NO_SOURCE:
  case CPI_ROOT:
    return true;
  case CPI_FUNCTION:
  case CPI_NO_FUNCTION:
    return item.HasShownFirstChild();
  default:
    return false;
  }
}

// Walks the children with the guard counting depth and position.
template <typename Visit>
void ForChildren(CodeProfileItem& item, U64 guard, Visit visit)
{
  // The guard grows by the child's position plus one at each level: starting from 0, the third
  // child of the fifth child is reached with 5 + 3 = 8. Long sibling lists therefore use up the
  // limit just as depth does.
  for (size_t i = 0; i < item.children.size(); ++i)
    visit(*item.children[i], guard + i + 1);
}

void AppendProfiledRange(QAddrRanges& ranges, const CAddrRange& range)
{
  // Both size bounds are inclusive: 1000000 passes, 1000001 does not.
  if (range.size >= 1 && range.size <= kMaxProfiledRangeSize && range.start != 0 && range.start != 0xFFFFFFFF)
    ranges.append(range);
}

void WarnDataFetches(const CodeProfileItem& function)
{
  qWarning("%s%s", kDataFetchWarning, qPrintable(function.name));
}

// Counters found inside a function's data can only come from a wrong code
// and data split: warn, and keep the coverage within its counts.
void CheckDataFetches(CodeProfileItem& function, int block)
{
  if (function.dataRanges.isEmpty() || CodeProfile_TotalFetched() == 0)
    return;
  CodeProfileStats& s = function.stats[block];
  if (GetRangesFetchedInstCount(function.dataRanges) > 0)
    WarnDataFetches(function);
  if (s.coveredInsts > s.instCount) {
    WarnDataFetches(function);
    // Must happen before the caller derives its percentages: 12 covered of 10 counted would show
    // as 120 percent.
    s.coveredInsts = s.instCount;
  }
  if (GetRangesFetchedLineCount(function.dataRanges) > 0)
    WarnDataFetches(function);
  if (s.coveredLines > s.lineCount) {
    WarnDataFetches(function);
    s.coveredLines = s.lineCount;
  }
}

// Adds to what the block already holds, so the caller has to zero it first. Run counts are left to
// ComputeRunCount.
void SumChildren(CodeProfileItem& item, int block)
{
  CodeProfileStats& s = item.stats[block];
  for (const auto& child : item.children) {
    const CodeProfileStats& c = child->stats[block];
    s.fetchCount += c.fetchCount;
    s.execCount += c.execCount;
    s.coveredInsts += c.coveredInsts;
    s.coveredLines += c.coveredLines;
  }
}

// Takes the fetches from the instructions when they are shown, else from the line's own ranges.
// Exclusions zero the sums afterwards, so an excluded line adds nothing to its function.
void ComputeLine(CodeProfileItem& item, int block, const CodeProfileExclusions& exclusions, bool excludedLoad,
                 bool excludedCoverage)
{
  CodeProfileStats& s = item.stats[block];
  if (item.HasShownFirstChild()) {
    SumChildren(item, block);
  } else {
    for (const CAddrRange& r : item.ranges) {
      s.fetchCount += ProfileAnalyzeRange(r.start, EndOf(r));
      s.execCount += GetRangeExecCount(r.start, EndOf(r));
    }
  }
  if (excludedLoad)
    s.fetchCount = s.execCount = 0;
  if (excludedCoverage) {
    s.coveredInsts = s.coveredLines = 0;
    return;
  }
  // True for code without a source line, which can have no covered line either.
  if (s.lineCount == 0)
    return;
  // Covered when every instruction that counts is.
  int counting = 0;
  // Excluded instructions have no say in the filtered block: with one of three excluded and the
  // other two covered, the line is covered. With all of them excluded, counting stays 0 and the
  // line is not covered. The children's unfiltered coverage is read for either block, so it must
  // be there first.
  bool allCovered = true;
  for (const auto& child : item.children) {
    if (block == CP_FILTERED && exclusions.IsExcludedFromCoverage(*child))
      continue;
    ++counting;
    allCovered = allCovered && child->stats[CP_UNFILTERED].coveredInsts > 0;
  }
  s.coveredLines = counting > 0 && allCovered ? 1 : 0;
}

U64 FetchAt(U32 address)
{
  return address == 0xFFFFFFFF ? 0 : GetFetchCount(int(address));
}

void ComputeRunCount(CodeProfileItem& item, int block)
{
  CodeProfileStats& s = item.stats[block];
  switch (item.kind) {
  case CPI_FUNCTION:
  case CPI_INLINED_FUNCTION:
  case CPI_INST:
    // The fetches of the first instruction serve as the number of times the code was entered.
    s.runCount = FetchAt(item.address);
    break;
  case CPI_FILE:
  case CPI_NO_SOURCE:
  case CPI_ROOT:
    // Both blocks add up the children's unfiltered runs, so exclusions do not lower a file's run
    // count.
    s.runCount = 0;
    for (const auto& child : item.children)
      s.runCount += child->stats[CP_UNFILTERED].runCount;
    break;
  case CPI_LINE:
  case CPI_NO_FUNCTION:
    // Entered where its first range starts, as a line is.
    s.runCount = item.ranges.isEmpty() ? 0 : FetchAt(item.ranges.first().start);
    break;
  default:
    s.runCount = 0;
    break;
  }
}

void MaximaOf(const CodeProfileItem& item, const CodeProfileExclusions& exclusions, CodeProfileMaxima& maxima)
{
  // Exclusion leaves out just this item; its children are still visited and may set the maximum.
  if (!exclusions.IsExcludedFromCoverage(item)) {
    maxima.instCoverage = std::max(maxima.instCoverage, item.stats[CP_FILTERED].instCoverage);
    maxima.srcCoverage = std::max(maxima.srcCoverage, item.stats[CP_FILTERED].srcCoverage);
  }
  for (const auto& child : item.children)
    MaximaOf(*child, exclusions, maxima);
}

}  // namespace

void CountCodeProfileInstsAndLines(CodeProfileItem& item, int block, const CodeProfileExclusions& exclusions,
                                   U64 guard)
{
  if (guard > kCodeProfileRecursionLimit)
    return;
  CodeProfileStats& s = item.stats[block];
  s.instCount = 0;
  s.lineCount = 0;
  ForChildren(item, guard, [&](CodeProfileItem& child, U64 g) {
    CountCodeProfileInstsAndLines(child, block, exclusions, g);
  });
  // The children are counted by now, while the excluded item keeps its zeros, so a parent that
  // sums its children leaves it out.
  if (block == CP_FILTERED && exclusions.IsExcludedFromCoverage(item))
    return;
  if (item.HasShownFirstChild()) {
    for (const auto& child : item.children) {
      s.instCount += child->stats[block].instCount;
      s.lineCount += child->stats[block].lineCount;
    }
    // Instructions carry a line count of 0, so the sum would miss the line they belong to.
    if (item.kind == CPI_LINE)
      s.lineCount = 1;
    return;
  }
  // Without a shown child the counts come from the item's own range, or its list of ranges for
  // lines.
  switch (item.kind) {
  case CPI_FUNCTION:
  case CPI_INLINED_FUNCTION:
  case CPI_FILE:
  case CPI_NO_SOURCE:
  case CPI_NO_FUNCTION:
  case CPI_ROOT:
    s.instCount = U32(GetInstCount(item.address, EndOf(item)));
    s.lineCount = item.size ? U32(ElfApi::GetLineCount(CAddrRange(item.address, item.size))) : 0;
    break;
  case CPI_LINE:
  case CPI_LINE_NO_SOURCE: {
    s.instCount = U32(CCodeProfileDataModel::AnalyzeItemRanges(item.ranges));
    s.lineCount = item.kind == CPI_LINE ? 1 : 0;
    break;
  }
  case CPI_INST:
    s.instCount = 1;
    break;
  default:
    break;
  }
}

void CountCodeProfileInstsAndLines(CodeProfileItem& item, const CodeProfileExclusions& exclusions)
{
  CountCodeProfileInstsAndLines(item, CP_UNFILTERED, exclusions);
  CountCodeProfileInstsAndLines(item, CP_FILTERED, exclusions);
}

// Needs the counts of the same block, as they are the divisors of the coverage, the cap in
// CheckDataFetches and the test for a source line in ComputeLine.
void ComputeCodeProfileBlock(CodeProfileItem& item, int block, const CodeProfileExclusions& exclusions, U64 guard)
{
  if (guard > kCodeProfileRecursionLimit)
    return;
  ForChildren(item, guard, [&](CodeProfileItem& child, U64 g) { ComputeCodeProfileBlock(child, block, exclusions, g); });
  CodeProfileStats& s = item.stats[block];
  s.fetchCount = s.execCount = s.coveredInsts = s.coveredLines = s.runCount = 0;
  s.load = s.srcCoverage = s.instCoverage = 0;
  const bool filtered = block == CP_FILTERED;
  const bool excludedLoad = filtered && exclusions.IsExcludedFromLoad(item);
  const bool excludedCoverage = filtered && exclusions.IsExcludedFromCoverage(item);

  if (IsContainer(item)) {
    SumChildren(item, block);
    if (excludedLoad)
      s.fetchCount = s.execCount = 0;
    if (excludedCoverage)
      s.coveredInsts = s.coveredLines = 0;
    // Has to follow the sums and precede the percentages at the end, since it may lower the
    // covered counts.
    if (item.kind == CPI_FUNCTION || item.kind == CPI_NO_FUNCTION)
      CheckDataFetches(item, block);
  } else if (item.kind == CPI_FUNCTION) {
    const U32 end = EndOf(item);
    if (!excludedLoad) {
      s.fetchCount = ProfileAnalyzeRange(item.address, end);
      s.execCount = GetRangeExecCount(item.address, end);
    }
    if (!excludedCoverage) {
      s.coveredInsts = GetRangeCoveredInstCount(item.address, end);
      s.coveredLines = GetRangeCoveredLineCount(item.address, end);
    }
    CheckDataFetches(item, block);
  } else if (item.kind == CPI_LINE || item.kind == CPI_LINE_NO_SOURCE) {
    ComputeLine(item, block, exclusions, excludedLoad, excludedCoverage);
  } else if (item.kind == CPI_INST) {
    if (!excludedLoad) {
      s.fetchCount = FetchAt(item.address);
      s.execCount = item.address == 0xFFFFFFFF ? 0 : GetExecCount(item.address);
    }
    if (!excludedCoverage)
      s.coveredInsts = IsInstCovered(item.address) ? 1 : 0;
  } else if (item.kind == CPI_UNACCOUNTED) {
    if (!filtered) {
      // The siblings' fetches are read here, so this item must come after them in the list. With
      // 1000 fetches in total and 900 in the siblings, 100 remain; a sibling sum above the total
      // gives 0, not a wrapped number.
      U64 accounted = 0;
      if (item.parent)
        for (const auto& top : item.parent->children)
          if (top->kind != CPI_UNACCOUNTED)
            accounted += top->stats[CP_UNFILTERED].fetchCount;
      const U64 total = CodeProfile_TotalFetched();
      s.fetchCount = total > accounted ? total - accounted : 0;
    } else if (!excludedLoad) {
      // The filtered root keeps the unaccounted fetches as the unfiltered one does.
      s.fetchCount = item.stats[CP_UNFILTERED].fetchCount;
    }
  }
  // The percentages were zeroed above and stay 0 when nothing counts; 3 covered of 4 give 75.
  if (s.instCount)
    s.instCoverage = float(s.coveredInsts) * 100 / float(s.instCount);
  if (s.lineCount)
    s.srcCoverage = float(s.coveredLines) * 100 / float(s.lineCount);
}

void ComputeCodeProfileRunsAndLoads(CodeProfileItem& item, int block, const CodeProfileItem& root,
                                    bool parentRelative, U64 guard)
{
  if (guard > kCodeProfileRecursionLimit)
    return;
  ForChildren(item, guard, [&](CodeProfileItem& child, U64 g) {
    ComputeCodeProfileRunsAndLoads(child, block, root, parentRelative, g);
  });
  // Comes after the children, whose runs a file or the root adds up.
  ComputeRunCount(item, block);
  // An item with 50 fetches, under a parent with 200 and a root with 1000, has a load of 25
  // percent relative to its parent, else 5. The root has no parent and is measured against itself
  // in both modes.
  const CodeProfileItem& reference = parentRelative && item.parent ? *item.parent : root;
  const U64 referenceFetches = reference.stats[block].fetchCount;
  CodeProfileStats& s = item.stats[block];
  s.load = referenceFetches ? float(s.fetchCount) / float(referenceFetches) * 100 : 0;
}

CodeProfileMaxima ComputeCodeProfileMaxima(const CodeProfileItem& top, const CodeProfileExclusions& exclusions)
{
  CodeProfileMaxima maxima;
  MaximaOf(top, exclusions, maxima);
  // The load maximum is the top item's own load, not a search through the tree; when the top is
  // excluded, the default stays.
  if (!exclusions.IsExcludedFromLoad(top))
    maxima.load = top.stats[CP_FILTERED].load;
  return maxima;
}

CodeProfileMaxima RecomputeCodeProfileStatistics(CodeProfileItem& root, const CodeProfileExclusions& exclusions,
                                                 U32 options)
{
  // The order matters: the filtered block takes line coverage, unaccounted fetches and run counts
  // from the unfiltered one, and loads need the fetches of both the item and its reference item.
  ComputeCodeProfileBlock(root, CP_UNFILTERED, exclusions);
  ComputeCodeProfileBlock(root, CP_FILTERED, exclusions);
  const bool parentRelative = options & CP_OPTION_PARENT_RELATIVE_LOAD;
  ComputeCodeProfileRunsAndLoads(root, CP_UNFILTERED, root, parentRelative);
  ComputeCodeProfileRunsAndLoads(root, CP_FILTERED, root, parentRelative);
  return ComputeCodeProfileMaxima(root, exclusions);
}

QAddrRanges ComputeCodeProfileRanges(const QHash<U32, QAddrRanges>& windowRanges)
{
  QAddrRanges ranges;
  for (U32 file : ElfApi::GetSrcFileIds())
    for (const CAddrRange& range : ElfApi::GetSrcFileAddrRanges(file))
      AppendProfiledRange(ranges, range);
  for (ELF_SYM_HANDLE function : ElfApi::GetFunctions())
    AppendProfiledRange(ranges, ElfApi::GetSymAddrRange(function));
  for (const QAddrRanges& ranges2 : windowRanges)
    for (const CAddrRange& range : ranges2)
      AppendProfiledRange(ranges, range);
  // The sources overlap, as a function's code also belongs to its source file, so the raw list is
  // merged before it is returned.
  MergeAddrRanges(ranges, kProfiledRangeGap);
  return ranges;
}

U64 GetCodeProfileDataFetchCount(const CodeProfileItem& item)
{
  U64 sum = 0;
  // Each item adds its own data ranges to those of its subtree; a tree whose items hold none gives
  // 0.
  for (const CAddrRange& r : item.dataRanges)
    sum += ProfileAnalyzeRange(r.start, EndOf(r));
  for (const auto& child : item.children)
    sum += GetCodeProfileDataFetchCount(*child);
  return sum;
}
