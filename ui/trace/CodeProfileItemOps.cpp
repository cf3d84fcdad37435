/*
 * Holds the data model's helpers that work on a single item or symbol: emptying a subtree, testing
 * whether anything below an item is shown, marking texts as incomplete, and counting instructions
 * in ranges.
 */
#include "ui/trace/CodeProfileDataModel.h"

#include "device/FunctionAnalysis.h"
#include "symbols/store/ElfApi.h"

#include <algorithm>
#include <vector>

namespace {

// Lines and the two buckets of code without a function or a line: shown
// only through what lies below them.
bool IsPassThroughKind(U32 kind)
{
  return kind == CPI_LINE || kind == CPI_NO_FUNCTION || kind == CPI_LINE_NO_SOURCE;
}

}  // namespace

void CCodeProfileDataModel::DeleteItem(CodeProfileItem* item)
{
  if (!item)
    return;
  // Descendants are emptied before the list frees them; the item itself stays allocated, but
  // pointers to its descendants dangle afterwards.
  for (auto& child : item->children)
    DeleteItem(child.get());
  item->children.clear();
  item->name.clear();
  item->ranges.clear();
  item->dataRanges.clear();
}

bool CCodeProfileDataModel::IsItemShown(const CodeProfileItem* item)
{
  // Follows first children only: below a function, a line leads on to its first instruction, whose
  // name decides. Null or childless items give false.
  while (item && !item->children.empty()) {
    const CodeProfileItem* first = item->children.front().get();
    if (first->name.isEmpty() || first->kind == CPI_EMPTY)
      return false;
    if (!IsPassThroughKind(first->kind))
      return true;
    item = first;
  }
  return false;
}

void CCodeProfileDataModel::InvalidateItemNames(CodeProfileItem* item)
{
  // Iterative: files hold thousands of siblings.
  std::vector<CodeProfileItem*> pending{item};
  while (!pending.empty()) {
    CodeProfileItem* next = pending.back();
    pending.pop_back();
    if (!next)
      continue;
    next->textComplete = false;
    // Items with nothing shown below, such as a function holding just its placeholder, are not
    // descended into.
    if (IsItemShown(next))
      for (auto& child : next->children)
        pending.push_back(child.get());
  }
}

U64 CCodeProfileDataModel::AnalyzeItemRanges(const QAddrRanges& ranges)
{
  if (ranges.isEmpty())
    return 0;
  std::vector<U32> pairs;
  pairs.reserve(size_t(ranges.size()) * 2);
  for (const CAddrRange& range : ranges) {
    pairs.push_back(range.start);
    // Each range becomes two entries, start and end: 0x100 with size 0x20 gives 0x100, 0x120. The
    // call below takes the number of ranges, not of entries.
    pairs.push_back(U32(std::min<U64>(U64(range.start) + range.size, U64(1) << 32)));
  }
  return GetInstCountOfRanges(U32(ranges.size()), pairs.data());
}

QString CCodeProfileDataModel::GetItemName(ELF_SYM_HANDLE handle)
{
  return handle ? ElfApi::GetSymName(handle, 0) : QString();
}

QList<ELF_SYM_HANDLE> CCodeProfileDataModel::GetSymbolStoreList()
{
  return ElfApi::GetFunctions();
}
