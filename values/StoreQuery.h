// How the value layer asks the symbol store: every question holds the
// store's lock for its own run only, and is counted, so that a benchmark can
// tell how many questions a value tree costs.
#pragma once

#include "core/Types.h"
#include "symbols/store/StoreLock.h"

#include <utility>

void CountStoreQuery();
// Questions asked since the program started.
U64 GetStoreQueryCount();

template <typename Function, typename... Args>
auto AskStore(Function&& function, Args&&... args) -> decltype(function(std::forward<Args>(args)...))
{
  CountStoreQuery();
  SymbolStoreLocker lock;
  return function(std::forward<Args>(args)...);
}
