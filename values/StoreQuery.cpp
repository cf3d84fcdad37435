#include "values/StoreQuery.h"

namespace {
// GUI thread only, as every symbol value.
U64 g_queries = 0;
}  // namespace

void CountStoreQuery()
{
  ++g_queries;
}

U64 GetStoreQueryCount()
{
  return g_queries;
}
