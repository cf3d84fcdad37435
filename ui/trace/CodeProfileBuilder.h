// Builds the code profile tree from the symbol store: source files (or the
// plain function list), functions, source lines and instructions. Every
// builder returns the empty item when it has nothing; only shown items enter
// a child list. A lazy build stops at the functions, each with a placeholder
// child when a window will expand it; PopulateCodeProfileItem builds the
// rest later. The counts and statistics are CodeProfileStatistics.h's.
#pragma once

#include "ui/trace/CodeProfileItem.h"

struct CodeProfileBuild {
  bool lazy = false;
  bool placeholders = false;  // a window shows the tree: unbuilt functions get a placeholder
  bool groupByFile = false;
};

// Files and "[NoSource]", or the function list; "[Unaccounted]" last when
// anything was built; sorted on request; renumbered. No statistics yet.
CodeProfileItem BuildCodeProfileRoot(const CodeProfileBuild& build, bool sort);

CodeProfileItem BuildCodeProfileFile(U32 fileId, const CodeProfileBuild& build);
CodeProfileItem BuildCodeProfileFunction(ELF_SYM_HANDLE function, const CodeProfileBuild& build);
CodeProfileItem BuildCodeProfileNoFunction(U32 fileId, const CodeProfileBuild& build);
// One item per line number met in the ranges (the code of all its blocks,
// ranges joined), "[NoLine]" for line 0 first, then a "[NoSource]" for the
// code no line block covers.
std::vector<CodeProfileItem> BuildCodeProfileLines(const QAddrRanges& ranges);
// One item per instruction start in the ranges, by address; none without
// a core support plug-in.
std::vector<CodeProfileItem> BuildCodeProfileInsts(const QAddrRanges& ranges, const CSrcLoc& loc);

// A function, file or "[NoSource]" that a lazy build left unbuilt (a
// function with its placeholder, a file whose first function has one).
bool NeedsCodeProfilePopulation(const CodeProfileItem& item);
// A copy of the item with every function and "[NoFunction]" below it (or
// itself) built completely; a rebuilt item replaces the old one only when
// it is shown.
CodeProfileItem PopulateCodeProfileItem(const CodeProfileItem& item);

// By lower-case match text (equal texts reverse their order), then
// "[NoSource]" and "[Unaccounted]" moved last; below functions, files,
// buckets and the root only.
void SortCodeProfileTree(CodeProfileItem& item);
