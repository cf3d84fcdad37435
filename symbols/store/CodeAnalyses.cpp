// Code and data parts of a symbol's range, cached line counts and blocks,
// and the instruction count and code size of a source file.
#include "symbols/store/CodeAnalyses.h"

#include "core/GuiThread.h"
#include "core/MessageOutput.h"
#include "core/NumberText.h"
#include "symbols/store/StoreInternal.h"
#include "symbols/store/StoreLock.h"
#include "symbols/store/StoreServices.h"


#include <vector>

namespace ElfApi {

namespace {

// In bytes; GetSymCodeRanges returns a larger range uncut instead of walking its symbols.
const U32 kMaxAnalysisSize = 10000000;

bool IsData(U32 address)
{
  return ClassifyAddr(address) == 1;
}

// Gives 0 instead of wrapping when the order is reversed, which can happen when aligning a symbol
// address down puts it below the running start.
U32 SizeBetween(U64 from, U64 to)
{
  return to > from ? static_cast<U32>(to - from) : 0;
}

AnalysisKey RangeKey(const CAddrRange& range)
{
  // The flag keeps a single range apart from a list holding just that range, and -1 fills the line
  // field for questions that name no line.
  return AnalysisKey{QAddrRanges() << range, false, -1};
}

AnalysisKey ListKey(const QAddrRanges& ranges)
{
  return AnalysisKey{ranges, true, -1};
}

// The blocks of a question from the cache, else computed and stored, with
// their count when the question has one.
template <typename Compute>
QAddrRanges CachedBlocks(const AnalysisKey& key, bool withCount, Compute compute)
{
  auto cached = Store.LineBlocksCache.constFind(key);
  if (cached != Store.LineBlocksCache.constEnd())
    return cached.value();
  const QAddrRanges blocks = compute();
  Store.LineBlocksCache.insert(key, blocks);
  // Stored under the same key as the blocks, so the line count queries can answer without copying
  // a block list.
  if (withCount)
    Store.LineCountCache.insert(key, static_cast<U32>(blocks.size()));
  return blocks;
}

}  // namespace

QAddrRanges GetSymCodeRanges(const CAddrRange& range)
{
  SymbolStoreLocker lock;
  const QAddrRanges whole = QAddrRanges() << range;
  const U64 end = range.GetEnd();
  if (Store.ElfSymList.isEmpty())
    return whole;
  if (range.size > kMaxAnalysisSize) {
    LogError("Size of symbol @ " + FormatHex(range.start, 0, true, false) + " exceeds limit for line count analysis");
    return whole;
  }
  // Finds the symbol row to start from, whose kind decides whether the range begins as code or
  // data. Without one there is nothing to cut by, and the range counts as code.
  const I64 i = FindElfSymAddrIndex(range.start);
  if (i < 0)
    return whole;
  // Cut where a data object starts; resume at the next symbol that is no data.
  QAddrRanges code;
  bool inData = IsData(Store.ElfSymAddrs[static_cast<int>(i)]);
  U64 start = range.start;
  for (int k = static_cast<int>(i) + 1; k < Store.ElfSymAddrs.size(); ++k) {
    // The walk can stop at the first symbol at or past the end because the addresses ascend.
    const U32 a = AlignDown(Store.ElfSymAddrs[k]);
    if (a >= end)
      break;
    const bool data = IsData(a);
    // Only a change of kind matters; neighbours of the same kind extend the current part. For
    // 0x100 to 0x140 with data at 0x110 and code at 0x120, this appends 0x100 to 0x110, moves
    // start to 0x120, and the tail adds 0x120 to 0x140.
    if (!inData && data)
      code.append(CAddrRange(static_cast<U32>(start), SizeBetween(start, a)));
    else if (inData && !data)
      start = a;
    inData = data;
  }
  // A range that ends in data has no code tail. One that is data throughout returns an empty list,
  // which GetSymDataRanges reads as all data.
  if (!inData)
    code.append(CAddrRange(static_cast<U32>(start), SizeBetween(start, end)));
  return code;
}

QAddrRanges GetSymDataRanges(const CAddrRange& range)
{
  SymbolStoreLocker lock;
  const QAddrRanges code = GetSymCodeRanges(range);
  if (code.isEmpty())
    return QAddrRanges() << range;
  // Also true when the range came back whole because it could not be analysed, so such a range
  // reports no data.
  if (code.first() == range)
    return QAddrRanges();
  QAddrRanges data;
  // Data is whatever the code parts leave uncovered; empty gaps are dropped. In the example above
  // only 0x110 to 0x120 remains, since the gaps before the first part and after the last have no
  // length.
  auto gap = [&](U64 from, U64 to) {
    if (to > from)
      data.append(CAddrRange(static_cast<U32>(from), static_cast<U32>(to - from)));
  };
  gap(range.start, code.first().start);
  for (int k = 0; k + 1 < code.size(); ++k)
    gap(code[k].GetEnd(), code[k + 1].start);
  gap(code.last().GetEnd(), range.GetEnd());
  return data;
}

QAddrRanges GetCachedLineBlocks(const CAddrRange& range)
{
  SymbolStoreLocker lock;
  return CachedBlocks(RangeKey(range), true, [&] { return GetLineBlocks(range); });
}

QAddrRanges GetCachedLineBlocksOfRanges(const QAddrRanges& ranges)
{
  SymbolStoreLocker lock;
  return CachedBlocks(ListKey(ranges), true, [&] { return GetLineBlocksOfRanges(ranges); });
}

QAddrRanges GetCachedInstBlocks(U32 line, const CAddrRange& range)
{
  SymbolStoreLocker lock;
  // The line is part of the key, so different lines over one range stay apart. No count is stored,
  // because these blocks are runs of one line and their number is not a line count.
  return CachedBlocks(AnalysisKey{QAddrRanges() << range, false, line}, false,
                      [&] { return GetInstBlocks(line, range); });
}

int GetLineCount(const CAddrRange& range)
{
  SymbolStoreLocker lock;
  auto cached = Store.LineCountCache.constFind(RangeKey(range));
  if (cached != Store.LineCountCache.constEnd())
    return static_cast<int>(cached.value());
  // There is one block per source line, so the list's size is the count; computing the blocks also
  // fills the count cache for the next call.
  return GetCachedLineBlocks(range).size();
}

int GetLineCountOfRanges(const QAddrRanges& ranges)
{
  SymbolStoreLocker lock;
  auto cached = Store.LineCountCache.constFind(ListKey(ranges));
  if (cached != Store.LineCountCache.constEnd())
    return static_cast<int>(cached.value());
  return GetCachedLineBlocksOfRanges(ranges).size();
}

U32 GetSrcFileInstCount(U32 id)
{
  SymbolStoreLocker lock;
  auto cached = Store.SrcFileInstCountCache.constFind(id);
  if (cached != Store.SrcFileInstCountCache.constEnd())
    return cached.value();
  // The core module's instruction analysis runs on the GUI thread only.
  if (!IsGuiThread())
    return 0;
  // Flattened to start and exclusive end, two entries per range: start 0x100 with size 0x20
  // becomes 0x100, 0x120. The size is therefore halved for the call.
  std::vector<U32> pairs;
  for (const CAddrRange& r : GetSrcFileAddrRanges(id)) {
    pairs.push_back(r.start);
    pairs.push_back(r.start + r.size);
  }
  const U32 count = GetCoreServices().GetInstCountOfRanges(static_cast<U32>(pairs.size() / 2), pairs.data());
  // Only the GUI thread gets this far, so the 0 returned to other threads is not cached and cannot
  // hide the real count later.
  Store.SrcFileInstCountCache.insert(id, count);
  return count;
}

U32 GetSrcFileCodeSize(U32 id)
{
  SymbolStoreLocker lock;
  auto cached = Store.SrcFileCodeSizeCache.constFind(id);
  if (cached != Store.SrcFileCodeSizeCache.constEnd())
    return cached.value();
  // Needs only range sizes and no instruction analysis, so it is computed and cached on whichever
  // thread asks.
  U32 size = 0;
  for (const CAddrRange& r : GetSrcFileFuncRanges(id))  // inline expansions left out
    size += r.size;
  Store.SrcFileCodeSizeCache.insert(id, size);
  return size;
}

bool IsCodeLine(const CSrcLoc& loc)
{
  // Takes no lock itself, unlike the queries above; an unlocked call could meet the table while a
  // load or close changes it.
  return Store.SrcLocToAddrs.contains(CSrcLineKey(loc));
}

}  // namespace ElfApi
