/*
 * Defines the one Store object, hashes analysis keys and builds the store's interval trees.
 */
#include "symbols/store/StoreTables.h"

namespace ElfApi {

StoreTables Store;

uint qHash(const AnalysisKey& key, uint seed)
{
  U32 h = HashAddrRanges(key.ranges);
  h = (h + static_cast<U32>(key.line) + 713u) * 31u + (key.isList ? 23u : 0u);
  return h ^ seed;
}

AddrInterval IntervalOfRange(const CAddrRange& range, U64 value)
{
  // A range from 0x100 up to 0x108 becomes the interval [0x100, 0x106].
  return AddrInterval{range.start, range.GetEnd() - 2, value};
}

AddrIntervalTree BuildStoreTree(AddrIntervals list)
{
  return AddrIntervalTree::Build(std::move(list), kIntervalTreeDepth, kIntervalTreeMinBucket, 0, 0);
}

}  // namespace ElfApi
