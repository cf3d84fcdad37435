#include "symbols/store/StoreTables.h"

namespace ElfApi {

StoreTables Store;

AddrInterval IntervalOfRange(const CAddrRange& range, U64 value)
{
  return AddrInterval{range.start, range.GetEnd() - 2, value};
}

AddrIntervalTree BuildStoreTree(const AddrIntervals& list)
{
  return AddrIntervalTree::Build(list, kIntervalTreeDepth, kIntervalTreeMinBucket, 0, 0);
}

}  // namespace ElfApi
