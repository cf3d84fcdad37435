// The line blocks and instruction blocks of an address range, walked from
// the line tables one aligned address after the other.
#include "core/MessageOutput.h"
#include "core/NumberText.h"
#include "symbols/store/CodeAnalyses.h"
#include "symbols/store/StoreInternal.h"
#include "symbols/store/StoreServices.h"

#include <algorithm>

namespace ElfApi {

namespace {

const U32 kMaxWalkSize = 10000000;

// The range can be walked; otherwise the error for an oversized one.
bool Walkable(const CAddrRange& r, const char* limitText)
{
  if (r.start == 0xFFFFFFFF || r.size == 0 || !GetCoreServices().IsPluginActive())
    return false;
  if (r.size > kMaxWalkSize) {
    LogError("Size of function @ " + FormatHex(r.start, 0, true, false) + limitText);
    return false;
  }
  return true;
}

// The line at an address: -1 inside a data row, else that of the address's
// own location, else (no location) the previous one.
I64 LineAt(const CoreServices& core, U32 address, I64 previous)
{
  const I32 row = core.FindFunctionIndex(address);
  CoreFunctionRow data;
  if (row >= 0 && core.GetFunctionRow(row, &data) && data.kind == 1)
    return -1;
  const CSrcLoc loc = GetExactSrcLoc(address);
  if (loc.IsInvalid() || loc.IsEmpty())
    return previous;
  return loc.line;
}

// Calls step(a, current, previous) where the line changes and at the end.
template <typename Step>
void Walk(const CAddrRange& r, Step step)
{
  const CoreServices& core = GetCoreServices();
  const U32 alignment = InstAlignment();
  const U64 end = r.GetEnd();
  I64 previous = -1;
  for (U64 a = r.start - r.start % alignment; a <= end; a += alignment) {
    const I64 current = LineAt(core, static_cast<U32>(a), previous);
    if (current != previous || a == end)
      step(a, end, current, previous);
    previous = current;
  }
}

}  // namespace

QAddrRanges GetLineBlocks(const CAddrRange& range)
{
  if (!Walkable(range, " exceeds limit for line count analysis"))
    return QAddrRanges();
  QHash<I64, CAddrRange> blocks;
  Walk(range, [&](U64 a, U64 end, I64 current, I64 previous) {
    auto closing = blocks.find(previous);
    if (closing != blocks.end())
      closing.value().size = static_cast<U32>(a - closing.value().start);
    // A line met again keeps its first start; its block then reaches over
    // whatever lies between its runs.
    if (current >= 0 && a < end && !blocks.contains(current))
      blocks.insert(current, CAddrRange(static_cast<U32>(a), 0));
  });
  return blocks.values();
}

QAddrRanges GetInstBlocks(U32 line, const CAddrRange& range)
{
  if (!Walkable(range, " exceeds limit for instruction analysis"))
    return QAddrRanges();
  QAddrRanges blocks;
  const I64 wanted = line;
  Walk(range, [&](U64 a, U64 end, I64 current, I64 previous) {
    if (previous == wanted && !blocks.isEmpty())
      blocks.last().size = static_cast<U32>(a - blocks.last().start);
    if (current == wanted && a < end)
      blocks.append(CAddrRange(static_cast<U32>(a), 0));
  });
  return blocks;
}

QAddrRanges GetLineBlocksOfRanges(const QAddrRanges& ranges)
{
  QAddrRanges blocks;
  for (const CAddrRange& r : ranges)
    blocks += GetLineBlocks(r);
  std::sort(blocks.begin(), blocks.end());
  return blocks;
}

void ClearAnalysisCaches()
{
  Store.LineCountCache = QHash<AnalysisKey, U32>();
  Store.LineBlocksCache = QHash<AnalysisKey, QAddrRanges>();
  Store.SrcFileInstCountCache = QHash<U32, U32>();
}

}  // namespace ElfApi
