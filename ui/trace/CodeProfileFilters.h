// What the user takes out of the code profile's load statistic and out of
// its coverage statistic: per statistic the filter records in the order the
// commands gave them and the set of excluded item keys. Patterns: "*" all,
// "*x*" containing, "*x" ending, "x*" beginning, else equal texts (or equal
// hexadecimal numbers), case-sensitive. The walks over the tree are the
// model's; this file holds the parts that need no model.
#pragma once

#include "ui/trace/CodeProfileItem.h"

#include <QList>
#include <QSet>
#include <QString>

struct CodeProfileFilter {
  QString pattern;
  U64 address = kNoAddress;  // resolved from the pattern at each application
  bool include = false;

  static constexpr U64 kNoAddress = 0xFFFFFFFFFFFFFFFFull;
};

// A value: assignment copies both, shared until written.
struct CodeProfileFilterSet {
  QList<CodeProfileFilter> filters;
  QSet<U32> excluded;
};

enum CODE_PROFILE_STATISTICS : int { CP_STAT_LOAD = 1, CP_STAT_COVERAGE = 2 };

bool CodeProfilePatternMatches(const QString& pattern, const QString& text);
// The address a record skips the functions not holding: a "0x" number
// (an instruction's match text), else the code of the file and line, else
// the start of the one function of that name; kNoAddress when none.
U64 ResolveCodeProfileFilterAddress(const QString& pattern);

// The keys of the item and everything below it enter the set.
void ExcludeCodeProfileSubtree(const CodeProfileItem& item, QSet<U32>& excluded, U64 guard = 0);
// The keys of the item, its ancestors and everything below it leave the set.
void IncludeCodeProfileSubtree(const CodeProfileItem& item, QSet<U32>& excluded, U64 guard = 0);

// Qt's check states: 0 excluded itself, 1 some or all of the leaves below
// excluded, 2 none.
int GetCodeProfileCheckState(const CodeProfileItem& item, const QSet<U32>& excluded);

// A root holding copies of the top-most excluded items below the root:
// files first, then functions, by lower-case name (equal names the later
// first), then lines and instructions in their order; "[Unaccounted]" left out.
CodeProfileItem CollectExcludedCodeProfileItems(const CodeProfileItem& root, const QSet<U32>& excluded);
