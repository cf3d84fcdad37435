#include "ui/framework/model/SortRanks.h"

#include "ui/framework/model/SortKeys.h"

#include <algorithm>

namespace {

// A row's place in the array: the first sixteen folded bytes of an ASCII
// text as two big-endian numbers decide most pairs without the buffer.
struct Item {
  U64 High;
  U64 Low;
  U32 Row;
  U8 Length;  // the text's length up to 17, which says "longer than a prefix"
  bool Last;
  bool Prefixed;
};

}  // namespace

bool CSortRanks::Build(const CSortKeys& keys, int rows, bool ascending,
                       const std::function<bool(int, int)>& undecidedLess)
{
  Clear();
  if (rows <= 0 || !keys.HasOneKind(rows))
    return false;
  std::vector<Item, CLargeAllocator<Item>> items;
  items.reserve(static_cast<size_t>(rows));
  for (int row = 0; row < rows; ++row) {
    Item item{};
    U32 length = 0;
    item.Row = static_cast<U32>(row);
    item.Last = keys.IsLast(row);
    item.Prefixed = keys.GetAsciiPrefix(row, &item.High, &item.Low, &length);
    item.Length = static_cast<U8>(length < 17 ? length : 17);
    items.push_back(item);
  }
  auto less = [&](const Item& a, const Item& b) {
    // Differing prefixes order as the whole folded texts do; equal ones of
    // texts no longer than a prefix leave the shorter text first.
    if (a.Prefixed && b.Prefixed && a.Last == b.Last) {
      if (a.High != b.High)
        return a.High < b.High;
      if (a.Low != b.Low)
        return a.Low < b.Low;
      if (a.Length <= 16 && b.Length <= 16)
        return a.Length < b.Length;
    }
    const SortKeyOrder order = keys.Compare(static_cast<int>(a.Row), static_cast<int>(b.Row), ascending);
    if (order != SortKeyOrder::Undecided)
      return order == SortKeyOrder::Less;
    return undecidedLess(static_cast<int>(a.Row), static_cast<int>(b.Row));
  };
  // Texts order strictly; numbers go through a merge sort, which stays
  // within the array even for an order that is not quite strict (doubles
  // equal within a limit, pairs the full comparison decides).
  if (keys.HasTextKeys())
    std::sort(items.begin(), items.end(), less);
  else
    std::stable_sort(items.begin(), items.end(), less);
  m_Ranks.assign(static_cast<size_t>(rows), 0);
  U32 rank = 0;
  for (size_t i = 1; i < items.size(); ++i) {
    if (less(items[i - 1], items[i]))
      ++rank;
    m_Ranks[items[i].Row] = rank;
  }
  return true;
}

void CSortRanks::Clear()
{
  decltype(m_Ranks)().swap(m_Ranks);
}
