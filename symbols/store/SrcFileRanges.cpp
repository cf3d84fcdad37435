// Code ranges of the source files: the ranges of the units that use a file,
// kept where they touch the file's line-table addresses, merged.
#include "symbols/store/StoreInternal.h"

#include "core/RangeSets.h"
#include "symbols/elf/ElfDebugInfo.h"

#include <algorithm>
#include <utility>

namespace ElfApi {

std::vector<SrcFileUnitRanges> ReadSrcFileUnitRanges()
{
  std::vector<SrcFileUnitRanges> read;
  const U32 files = ELF_GetSrcFileCount();
  read.reserve(files);
  for (U32 i = 0; i < files; ++i) {
    SrcFileUnitRanges file;
    // For a redirected path this is the old identifier, so the ranges land under the id that
    // GetSrcFileIds lists.
    file.id = GetSrcFileId(QString::fromUtf8(ELF_GetSrcFileName(i)));
    const I32 units = ELF_GetSrcFileUnitCount(Store.ProgramFile, i);
    for (I32 j = 0; j < units; ++j) {
      const ELF_SYM_HANDLE unit =
          ELF_MakeDieHandle(Store.ProgramFile, ELF_GetSrcFileUnit(Store.ProgramFile, i, static_cast<U32>(j)));
      file.units.append(GetSymAddrRanges(unit));
    }
    read.push_back(std::move(file));
  }
  return read;
}

void BuildSrcFileRanges(const std::vector<SrcFileUnitRanges>& read)
{
  Store.SrcFileAddrRange.clear();
  Store.SrcFileAddrRanges.clear();
  for (const SrcFileUnitRanges& file : read) {
    QAddrRanges ranges;
    // A unit's range is kept whole once it touches the file's lines; it is not cut down to them.
    for (const QAddrRanges& unit : file.units)
      for (const CAddrRange& r : unit)
        if (RangeTouchesFileLines(file.id, r))
          ranges.append(r);
    MergeAddrRanges(ranges, 0);
    if (ranges.isEmpty())
      continue;
    // The span below reads its start from the first range and its end from the last, so the order
    // matters.
    std::sort(ranges.begin(), ranges.end());
    const U32 first = ranges.first().start;
    const U32 lastEnd = static_cast<U32>(ranges.last().GetEnd());  // 0 at 4 GB
    // Unsigned wrap-around keeps the size right at the top of memory: first 0xFFFFF000 and lastEnd
    // 0 give 0x1000.
    Store.SrcFileAddrRange.insert(file.id, CAddrRange(first, lastEnd - first));
    Store.SrcFileAddrRanges.insert(file.id, ranges);
  }
}

void BuildSrcFileRanges()
{
  BuildSrcFileRanges(ReadSrcFileUnitRanges());
}

bool RangeTouchesFileLines(U32 fileId, const CAddrRange& range)
{
  const U32 low = Store.SrcFileLowAddr.value(fileId, 0);
  const U32 high = Store.SrcFileHighAddr.value(fileId, 0);
  // Both bounds 0 means no line addresses are recorded for the file, so no range can touch it.
  if ((low == 0 && high == 0) || (low != 0 && low > high))
    return false;
  // The range's end is exclusive, the file's high address inclusive: with lines from 0x100 to
  // 0x1F0, [0x80, 0x100) misses and a range starting at 0x1F0 touches.
  return range.GetEnd() > low && range.start <= high;
}

}  // namespace ElfApi
