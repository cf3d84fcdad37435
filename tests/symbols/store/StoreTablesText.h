// Every table the store's load builds, and the answers it keeps of its
// queries, as lines of text: two loads built the same store when their
// lines are equal. Tables in their own order (the order of a hash is that
// of its insertions); the answer caches by key, as steps run in another
// order may ask them in another order. Call with SymbolStoreLock held.
#pragma once

#include <string>
#include <vector>

namespace tarsus::test {

std::vector<std::string> StoreTablesText();

}  // namespace tarsus::test
