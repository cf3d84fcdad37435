// Address ranges of symbols: the list of a symbol's ranges and its one
// overall range, relocated and lowered to the instruction alignment, and the
// lowest function address that bounds the line tables.
#include "symbols/store/StoreInternal.h"

#include "core/MessageOutput.h"
#include "core/NumberText.h"
#include "symbols/elf/ElfRanges.h"
#include "symbols/elf/ElfReloc.h"
#include "symbols/store/StoreLock.h"
#include "symbols/store/StoreServices.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace ElfApi {

namespace {

const U64 kMaxSymbolSpan = 1000000000;

// One of the engine's ranges; -1 where an address is not available.
struct EngineRange {
  I64 low;
  I64 high;  // exclusive
};

std::vector<EngineRange> EngineRanges(ELF_SYM_HANDLE handle)
{
  std::vector<EngineRange> out;
  if (ELF_ENTRY* entry = ELF_GetSymDie(handle)) {
    // One read of the entry's ranges, not one per range.
    U32 count = 0;
    ELF_ADDR_RANGE* list = nullptr;
    if (ELF_GetDieRanges(entry, &count, &list) != 0)
      return out;
    for (U32 i = 0; i < count; ++i)
      out.push_back({list[i].start == 0xFFFFFFFF ? -1 : I64(list[i].start), I64(list[i].end)});
    std::free(list);
  } else if (ELF_GetSymRangeCount(handle) == 1) {
    out.push_back({I64(ELF_GetSymRangeStart(handle, 0)), I64(ELF_GetSymRangeEnd(handle, 0))});
  }
  return out;
}

bool IsElfFunction(ELF_SYM_HANDLE handle)
{
  if (!IsElfSymbol(handle))
    return false;
  const U32 type = GetSymTag(handle);
  return type == ELF_STT_FUNC || type == ELF_STT_ARM_TFUNC;
}

// The low address relocated as a start; 0xFFFFFFFF when not available.
U32 RelocatedLow(const EngineRange& r)
{
  return r.low < 0 ? 0xFFFFFFFF : ELF_RelocateAddr(static_cast<U32>(r.low));
}

// The high address relocated as an end; a function symbol's end is first
// lowered to the alignment, as the relocation regions are kept aligned.
I64 RelocatedHigh(const EngineRange& r, bool elfFunction)
{
  I64 high = r.high;
  if (ELF_GetRelocRegionCount() > 0 && elfFunction && high != 0xFFFFFFFF && high >= 0)
    high = AlignDown(static_cast<U32>(high));
  if (high >= 0)
    high = ELF_RelocateEndAddr(static_cast<U32>(high));
  return high;
}

void SortByStart(QAddrRanges& ranges)
{
  if (ranges.size() >= 2)
    std::sort(ranges.begin(), ranges.end());
}

}  // namespace

namespace {

QAddrRanges RangesOf(const std::vector<EngineRange>& raw, bool elfFunction)
{
  QAddrRanges ranges;
  for (const EngineRange& r : raw) {
    const U32 low = AlignDown(RelocatedLow(r));
    const I64 high = RelocatedHigh(r, elfFunction);
    const U32 end = high > 0 ? AlignDown(static_cast<U32>(high)) : 0;
    if (low != 0xFFFFFFFF && end != 0 && low < end && end - low <= kMaxSymbolSpan)
      ranges.append(CAddrRange(low, end - low));
  }
  SortByStart(ranges);
  return ranges;
}

CAddrRange SpanOf(ELF_SYM_HANDLE handle, const std::vector<EngineRange>& raw, bool elfFunction)
{
  U32 lowest = 0xFFFFFFFF, highest = 0;
  for (const EngineRange& r : raw) {
    lowest = std::min(lowest, RelocatedLow(r));
    const I64 high = RelocatedHigh(r, elfFunction);
    if (high >= 0)
      highest = std::max(highest, static_cast<U32>(high));
  }
  if (lowest > 0xFFFFFFFE || highest == 0)
    return GetUnitFileSpan(handle);
  highest = AlignDown(highest);
  lowest = AlignDown(lowest);
  // An end below the start makes a huge span and fails the limit.
  const U64 span = U64(highest) - U64(lowest);
  if (span < kMaxSymbolSpan)
    return CAddrRange(lowest, highest > lowest ? static_cast<U32>(span) : 0);
  LogWarning(QStringLiteral("symbol address range could not be determined @ ") +
             FormatHex(static_cast<U32>(raw.back().high), 0, true, false));
  return CAddrRange(0, 0);
}

}  // namespace

QAddrRanges ComputeSymAddrRanges(ELF_SYM_HANDLE handle)
{
  if (!handle)
    return QAddrRanges();
  return RangesOf(EngineRanges(handle), IsElfFunction(handle));
}

CAddrRange CacheSymAddrRange(ELF_SYM_HANDLE handle, QAddrRanges* ranges)
{
  const std::vector<EngineRange> raw = EngineRanges(handle);
  const bool elfFunction = IsElfFunction(handle);
  const CAddrRange span = SpanOf(handle, raw, elfFunction);
  Store.SymAddrRangeCache.insert(handle, span);
  if (ranges)
    *ranges = RangesOf(raw, elfFunction);
  return span;
}

QAddrRanges GetSymAddrRanges(ELF_SYM_HANDLE handle)
{
  return CachedAnswer(Store.SymAddrRangesCache, handle, [handle] { return ComputeSymAddrRanges(handle); });
}

I64 GetEntryAddr(ELF_SYM_HANDLE handle)
{
  SymbolStoreLocker lock;
  return CachedAnswer(Store.EntryAddrCache, handle, [handle] {
    // The first range as the entry lists them, not the lowest: the code of
    // an expansion is entered at the start of its first range.
    for (const EngineRange& r : EngineRanges(handle))
      if (r.low >= 0 && r.high > r.low)
        return I64(AlignDown(RelocatedLow(r)));
    return GetSymAddr(handle);
  });
}

QAddrRanges GetUnitFileRanges(ELF_SYM_HANDLE handle)
{
  if (GetSymTag(handle) != kTagCompileUnit)
    return QAddrRanges();
  return GetSrcFileAddrRanges(GetSrcFileId(GetSymName(handle, 0)));
}

CAddrRange GetUnitFileSpan(ELF_SYM_HANDLE handle)
{
  const QAddrRanges ranges = GetUnitFileRanges(handle);
  if (ranges.isEmpty())
    return CAddrRange(0xFFFFFFFF, 0);
  U32 lowest = 0xFFFFFFFF, highestEnd = 0;
  for (const CAddrRange& r : ranges) {
    lowest = std::min(lowest, r.start);
    highestEnd = std::max(highestEnd, static_cast<U32>(r.GetEnd()));
  }
  return CAddrRange(lowest, highestEnd > lowest ? highestEnd - lowest : 0);
}

U32 GetLowestFuncAddr()
{
  U32 lowest = 0xFFFFFFFF;
  const U32 n = ELF_GetSymCount(Store.ProgramFile);
  for (U32 i = 0; i < n; ++i) {
    const ELF_SYMBOL* s = ELF_GetSymEntry(Store.ProgramFile, i);
    const U32 type = s ? s->st_info & 15u : 0;
    if (type != ELF_STT_FUNC && type != ELF_STT_ARM_TFUNC)
      continue;
    const U32 address = AlignDown(ELF_RelocateAddr(s->st_value));
    if (address != 0 && address < lowest)
      lowest = address;
  }
  return lowest;
}

}  // namespace ElfApi
