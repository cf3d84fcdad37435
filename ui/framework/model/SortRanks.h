// The rank of every top-level row in one column's order, built from its sort
// keys with one sort of a compact array: the proxy's own sort then compares
// two ranks rather than two keys, which keeps a million-row sort from
// jumping around memory twenty million times. Rows the order cannot tell
// apart share a rank, so the proxy's stable sort keeps them in the order it
// had them, as it does when it compares the keys. Plain data, GUI thread only.
#pragma once

#include "core/Types.h"
#include "ui/framework/model/LargeAllocator.h"

#include <functional>
#include <vector>

class CSortKeys;

class CSortRanks {
public:
  // Ranks the rows 0..rows-1, every one stored in keys, in the order of
  // keys.Compare; undecidedLess answers the pairs Compare leaves undecided.
  // Fails (and holds nothing) for keys of mixed kinds or rows without a key,
  // whose full comparison need not be a strict weak order.
  bool Build(const CSortKeys& keys, int rows, bool ascending, const std::function<bool(int, int)>& undecidedLess);
  void Clear();
  bool IsEmpty() const { return m_Ranks.empty(); }
  int GetRowCount() const { return static_cast<int>(m_Ranks.size()); }
  // row within 0..GetRowCount()-1.
  U32 Get(int row) const { return m_Ranks[static_cast<size_t>(row)]; }

private:
  std::vector<U32, CLargeAllocator<U32>> m_Ranks;
};
