// The order a sorting proxy reaches when a filter lets more rows in: it
// sorts the rows that come in, then places them among the rows it shows one
// interval at a time (a binary search for each interval's first row, which
// lands after the shown rows it equals, then every following row that does
// not come after the shown row found). Rows equal under the sort can end up
// in an order no single sort gives; knowing it lets the proxy make its
// mapping in one step and still show them as the interval by interval
// insertion does. Plain data, GUI thread only.
#pragma once

#include <functional>
#include <vector>

// shown: the rows in the proxy's order; added: the rows coming in, in
// ascending source order; less: the proxy's comparison in its sort order.
// Returns every row of both in the order the insertion leaves them.
std::vector<int> MergeAsInserted(const std::vector<int>& shown, std::vector<int> added,
                                 const std::function<bool(int, int)>& less);
