#include "ui/trace/CodeProfileFilters.h"

#include "symbols/store/ElfApi.h"
#include "ui/trace/CodeProfileStatistics.h"

#include <algorithm>

namespace {

bool IsLeafExcluded(const CodeProfileItem& item, const QSet<U32>& excluded, int& leaves, int& excludedLeaves)
{
  if (item.children.empty()) {
    ++leaves;
    if (excluded.contains(item.GetKey()))
      ++excludedLeaves;
    return true;
  }
  for (const auto& child : item.children)
    IsLeafExcluded(*child, excluded, leaves, excludedLeaves);
  return false;
}

void CollectExcluded(const CodeProfileItem& item, const QSet<U32>& excluded, CodeProfileItem& result)
{
  for (const auto& child : item.children) {
    if (excluded.contains(child->GetKey()))
      result.children.push_back(std::make_unique<CodeProfileItem>(*child));
    else if (child->HasShownFirstChild())
      CollectExcluded(*child, excluded, result);
  }
}

// The reordering groups of the excluded list; -1 is left out.
int ExcludedGroup(U32 kind)
{
  switch (kind) {
  case CPI_FILE:
  case CPI_NO_SOURCE:
    return 0;
  case CPI_FUNCTION:
  case CPI_INLINED_FUNCTION:
  case CPI_NO_FUNCTION:
    return 1;
  case CPI_LINE:
  case CPI_LINE_NO_SOURCE:
    return 2;
  case CPI_INST:
    return 3;
  default:
    return -1;
  }
}

}  // namespace

bool CodeProfilePatternMatches(const QString& pattern, const QString& text)
{
  if (pattern == QLatin1String("*"))
    return true;
  const bool starts = pattern.startsWith(QLatin1Char('*'));
  const bool ends = pattern.endsWith(QLatin1Char('*'));
  if (starts && ends)
    return text.contains(pattern.mid(1, pattern.size() - 2));
  if (starts)
    return text.endsWith(pattern.mid(1));
  if (ends)
    return text.startsWith(pattern.left(pattern.size() - 1));
  bool patternIsNumber = false;
  bool textIsNumber = false;
  const uint patternValue = pattern.toUInt(&patternIsNumber, 16);
  const uint textValue = text.toUInt(&textIsNumber, 16);
  if (patternIsNumber && textIsNumber && patternValue == textValue)
    return true;
  return text == pattern;
}

U64 ResolveCodeProfileFilterAddress(const QString& pattern)
{
  // Only instructions' texts are addresses: a function named "add" or
  // "cafe" is a name, not 0xADD or 0xCAFE.
  if (pattern.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    bool ok = false;
    const U64 address = pattern.toULongLong(&ok, 16);
    return ok ? address : CodeProfileFilter::kNoAddress;
  }
  // A wildcard names no one symbol.
  if (pattern.contains(QLatin1Char('*')))
    return CodeProfileFilter::kNoAddress;
  const CSrcLoc loc = CSrcLoc::FromFileLineText(pattern);
  if (loc.IsUsable()) {
    const I64 address = ElfApi::GetAddrOfSrcLoc(loc);
    return address < 0 ? CodeProfileFilter::kNoAddress : U64(address);
  }
  // A name skips the other functions only when one function has it, and by
  // its own code: two static functions of one name, or a declaration line
  // whose code is another function's, must not hide a match.
  U64 address = CodeProfileFilter::kNoAddress;
  for (ELF_SYM_HANDLE symbol : ElfApi::FindSymsByName(pattern, true, false, false, true, false)) {
    if (!ElfApi::IsFunction(symbol))
      continue;
    const CAddrRange range = ElfApi::GetSymAddrRange(symbol);
    if (range.size == 0 || range.start == 0 || range.start == 0xFFFFFFFF)
      continue;
    if (address != CodeProfileFilter::kNoAddress && address != range.start)
      return CodeProfileFilter::kNoAddress;
    address = range.start;
  }
  return address;
}

void ExcludeCodeProfileSubtree(const CodeProfileItem& item, QSet<U32>& excluded, U64 guard)
{
  if (guard > kCodeProfileRecursionLimit)
    return;
  excluded.insert(item.GetKey());
  for (size_t i = 0; i < item.children.size(); ++i)
    ExcludeCodeProfileSubtree(*item.children[i], excluded, guard + i + 1);
}

void IncludeCodeProfileSubtree(const CodeProfileItem& item, QSet<U32>& excluded, U64 guard)
{
  if (guard > kCodeProfileRecursionLimit)
    return;
  excluded.remove(item.GetKey());
  // Every ancestor comes back, not only the parent: an included item in an
  // excluded file or root would count nowhere.
  if (guard == 0)
    for (const CodeProfileItem* ancestor = item.parent; ancestor; ancestor = ancestor->parent)
      excluded.remove(ancestor->GetKey());
  for (size_t i = 0; i < item.children.size(); ++i)
    IncludeCodeProfileSubtree(*item.children[i], excluded, guard + i + 1);
}

int GetCodeProfileCheckState(const CodeProfileItem& item, const QSet<U32>& excluded)
{
  if (excluded.contains(item.GetKey()))
    return Qt::Unchecked;
  if (item.children.empty())
    return Qt::Checked;
  int leaves = 0;
  int excludedLeaves = 0;
  IsLeafExcluded(item, excluded, leaves, excludedLeaves);
  return excludedLeaves == 0 ? Qt::Checked : Qt::PartiallyChecked;
}

CodeProfileItem CollectExcludedCodeProfileItems(const CodeProfileItem& root, const QSet<U32>& excluded)
{
  CodeProfileItem result;
  CollectExcluded(root, excluded, result);
  struct Entry {
    int group;
    QString name;
    size_t index;
    std::unique_ptr<CodeProfileItem> item;
  };
  std::vector<Entry> entries;
  for (size_t i = 0; i < result.children.size(); ++i) {
    const int group = ExcludedGroup(result.children[i]->kind);
    if (group >= 0)
      entries.push_back({group, result.children[i]->name.toLower(), i, std::move(result.children[i])});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.group != b.group)
      return a.group < b.group;
    if (a.group <= 1 && a.name != b.name)
      return a.name < b.name;
    // Equal names: the later one first; lines and instructions keep their order.
    return a.group <= 1 ? a.index > b.index : a.index < b.index;
  });
  result.children.clear();
  for (Entry& entry : entries)
    result.children.push_back(std::move(entry.item));
  result.Renumber();
  return result;
}
