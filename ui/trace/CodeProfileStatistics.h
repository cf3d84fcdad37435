// The arithmetic of the code profile tree: instruction and line counts, the
// counters of both statistics blocks read from the code profile store, run
// counts, loads, the maxima the bars scale by, the ranges the window asks
// the probe to count, and the warning about fetches inside a function's
// data. Statistics walk each block once, children before parents. GUI thread
// only, as the store.
#pragma once

#include "ui/trace/CodeProfileItem.h"

#include <QHash>
#include <QSet>

// Option bits of the model.
enum CODE_PROFILE_OPTIONS : U32 {
  CP_OPTION_GROUP_BY_FILE = 1,
  CP_OPTION_SORT_WITH_FILTER = 2,
  CP_OPTION_PARENT_RELATIVE_LOAD = 4
};

// What leaves the filtered block.
struct CodeProfileExclusions {
  QSet<U32> load;
  QSet<U32> coverage;

  bool IsExcludedFromLoad(const CodeProfileItem& item) const { return load.contains(item.GetKey()); }
  bool IsExcludedFromCoverage(const CodeProfileItem& item) const { return coverage.contains(item.GetKey()); }
};

struct CodeProfileMaxima {
  float load = 0;
  float instCoverage = 0;
  float srcCoverage = 0;
};

// Walks deeper than this give up: a guard against damaged trees, counted
// over depth and position as the filter walks count it.
const U64 kCodeProfileRecursionLimit = 100000000;

// Instruction and line counts of one block (the filtered one leaves items
// excluded from coverage at 0).
void CountCodeProfileInstsAndLines(CodeProfileItem& item, int block, const CodeProfileExclusions& exclusions,
                                   U64 guard = 0);
// Both blocks.
void CountCodeProfileInstsAndLines(CodeProfileItem& item, const CodeProfileExclusions& exclusions);

// The counters of one block over the subtree, children first.
void ComputeCodeProfileBlock(CodeProfileItem& item, int block, const CodeProfileExclusions& exclusions,
                             U64 guard = 0);
// Run counts and loads of one block over the subtree; the reference of a
// load is the root, or with parent-relative loads the parent.
void ComputeCodeProfileRunsAndLoads(CodeProfileItem& item, int block, const CodeProfileItem& root,
                                    bool parentRelative, U64 guard = 0);
// The largest filtered coverages of the items not excluded from coverage,
// and the top item's filtered load unless it is excluded from load.
CodeProfileMaxima ComputeCodeProfileMaxima(const CodeProfileItem& top, const CodeProfileExclusions& exclusions);
// Both blocks, run counts and loads, and the maxima.
CodeProfileMaxima RecomputeCodeProfileStatistics(CodeProfileItem& root, const CodeProfileExclusions& exclusions,
                                                 U32 options);

// Every file's and function's code range and every registered window's
// ranges, each of 1 to 1,000,000 bytes not starting at 0 or 0xFFFFFFFF,
// sorted and joined across gaps of up to 512 bytes.
QAddrRanges ComputeCodeProfileRanges(const QHash<U32, QAddrRanges>& windowRanges);

// The fetch counts of the data ranges of the item and all below it.
U64 GetCodeProfileDataFetchCount(const CodeProfileItem& item);
