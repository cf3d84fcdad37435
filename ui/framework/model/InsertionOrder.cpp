/*
 * Merges sorted new rows into the shown order, one run at a time, copying the shown rows between
 * runs as it goes.
 */
#include "ui/framework/model/InsertionOrder.h"

#include <algorithm>

std::vector<int> MergeAsInserted(const std::vector<int>& shown, std::vector<int> added,
                                 const std::function<bool(int, int)>& less)
{
  std::stable_sort(added.begin(), added.end(), less);
  const int count = static_cast<int>(shown.size());
  std::vector<int> order;
  order.reserve(shown.size() + added.size());
  size_t next = 0;
  int low = 0;
  int copied = 0;
  while (next < added.size()) {
    const size_t first = next++;
    // The search goes on from where the last interval went in.
    int high = count - 1;
    while (low <= high) {
      const int middle = (low + high) / 2;
      if (less(added[first], shown[static_cast<size_t>(middle)]))
        high = middle - 1;
      else
        low = middle + 1;
    }
    // The run belongs after the last shown row, so all remaining rows follow it.
    if (low >= count) {
      next = added.size();
    } else {
      const int anchor = shown[static_cast<size_t>(low)];
      // With 10 and 20 shown and 5, 7, 25 added, 5 lands before 10, 7 joins its run, and 25 starts
      // a new search that ends past 20.
      while (next < added.size() && !less(anchor, added[next]))
        ++next;
    }
    order.insert(order.end(), shown.begin() + copied, shown.begin() + low);
    copied = low;
    order.insert(order.end(), added.begin() + static_cast<long>(first), added.begin() + static_cast<long>(next));
  }
  order.insert(order.end(), shown.begin() + copied, shown.end());
  return order;
}
