// The interval trees of the load, the functions of each source file and the
// address table of the call-frame records.
#include "symbols/elf/Elf.h"
#include "symbols/elf/ElfDebugInfo.h"
#include "symbols/elf/ElfReloc.h"
#include "symbols/store/LoadSteps.h"
#include "symbols/store/StoreInternal.h"

#include <QSet>

#include <algorithm>

namespace ElfApi {

void BuildFuncTree()
{
  Store.FuncIntervals.clear();
  // Mostly one interval per function and expansion: room taken once, not by
  // doubling, saves a third of the list's memory at its peak.
  Store.FuncIntervals.reserve(static_cast<size_t>(Store.FuncList.size()) +
                              static_cast<size_t>(Store.InlineExpansions.size()));
  for (ELF_SYM_HANDLE f : Store.FuncList) {
    if (!IsFunction(f))
      continue;
    const CAddrRange r = GetSymAddrRange(f);
    if (r.start != 0 && r.size != 0)
      Store.FuncIntervals.push_back(IntervalOfRange(r, f));
  }
  // Every expansion, also of a function that lost its start to another, and
  // one interval per range: the gaps between an expansion's ranges are the
  // caller's code.
  // Their ranges as the load read them, found by handle; sorted by start
  // within an expansion, as GetSymAddrRanges gives them.
  std::vector<std::pair<ELF_SYM_HANDLE, CAddrRange>>& read = Store.ExpansionRanges;
  auto byHandle = [](const std::pair<ELF_SYM_HANDLE, CAddrRange>& a,
                     const std::pair<ELF_SYM_HANDLE, CAddrRange>& b) { return a.first < b.first; };
  if (!std::is_sorted(read.begin(), read.end(), byHandle))
    std::stable_sort(read.begin(), read.end(), byHandle);
  for (auto e = Store.InlineExpansions.constBegin(); e != Store.InlineExpansions.constEnd(); ++e) {
    const std::pair<ELF_SYM_HANDLE, CAddrRange> key(e.value(), CAddrRange());
    auto found = std::equal_range(read.begin(), read.end(), key, byHandle);
    if (found.first == found.second) {
      // None read by the load: asked the usual way.
      for (const CAddrRange& r : GetSymAddrRanges(e.value()))
        if (r.start != 0 && r.size != 0)
          Store.FuncIntervals.push_back(IntervalOfRange(r, e.value()));
      continue;
    }
    for (auto r = found.first; r != found.second; ++r)
      if (r->second.start != 0 && r->second.size != 0)
        Store.FuncIntervals.push_back(IntervalOfRange(r->second, e.value()));
  }
  std::vector<std::pair<ELF_SYM_HANDLE, CAddrRange>>().swap(read);
  // The tree keeps the intervals; a second copy would only add to the load's peak.
  Store.FuncTree = BuildStoreTree(std::move(Store.FuncIntervals));
  Store.FuncIntervals.clear();
}

void BuildFileTree()
{
  Store.FileIntervals.clear();
  for (U32 id : GetSrcFileIds()) {
    const CAddrRange span = GetSrcFileAddrRange(id);
    if (span.size != 0)
      Store.FileIntervals.push_back(IntervalOfRange(span, id));
  }
  // A header's span, from the inline functions that units expand, reaches
  // over the units' own files. Of spans that start together a unit's own
  // file comes later, then the narrower one, so that a query names the file
  // whose unit the code belongs to, whatever the files' identifiers are.
  QSet<U32> unitFiles;
  for (ELF_SYM_HANDLE unit : Store.UnitList)
    unitFiles.insert(GetSrcFileId(GetSymName(unit, 0)));
  std::stable_sort(Store.FileIntervals.begin(), Store.FileIntervals.end(),
                   [&](const AddrInterval& a, const AddrInterval& b) {
                     if (a.start != b.start)
                       return a.start < b.start;
                     const bool unitA = unitFiles.contains(static_cast<U32>(a.value));
                     const bool unitB = unitFiles.contains(static_cast<U32>(b.value));
                     return unitA != unitB ? unitB : a.last > b.last;
                   });
  Store.FileTree = BuildStoreTree(Store.FileIntervals);
}

void HashSrcFileFuncs()
{
  auto add = [](ELF_SYM_HANDLE f) {
    const U32 start = GetSymAddrRange(f).start;
    const I64 file = start ? GetSrcFileIdAtAddr(start) : -1;
    if (file != -1)
      Store.SrcFileFuncs.insert(static_cast<U32>(file), f);
  };
  for (ELF_SYM_HANDLE f : Store.FuncList)
    add(f);
  for (auto e = Store.InlineExpansions.constBegin(); e != Store.InlineExpansions.constEnd(); ++e)
    add(e.value());
}

void BuildCfiRanges()
{
  Store.CfiRangeStarts.clear();
  Store.CfiRangeEnds.clear();
  QHash<U32, U32> ends;
  const U32 n = ELF_GetSlot(Store.ProgramFile) >= 0 ? ELF_GetFdeCount(Store.ProgramFile) : 0;
  for (U32 i = 0; i < n; ++i) {
    const U32 start = ELF_GetFdeStart(i);
    const U32 end = ELF_GetFdeEnd(i);
    if (start > end)
      continue;
    auto it = ends.find(start);
    if (it == ends.end())
      ends.insert(start, end);
    else if (end > it.value())
      it.value() = end;
  }
  Store.CfiRangeStarts = ends.keys();
  std::sort(Store.CfiRangeStarts.begin(), Store.CfiRangeStarts.end());
  for (U32 start : Store.CfiRangeStarts)
    Store.CfiRangeEnds.append(ends.value(start));
}

}  // namespace ElfApi
