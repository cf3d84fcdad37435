#include "ui/trace/CodeProfileDataModel.h"

#include "core/RangeSets.h"
#include "symbols/store/ElfApi.h"

#include <QtGlobal>

namespace {

const U32 kMaxProfiledRangeSize = 1000000;
const U32 kProfiledRangeGap = 512;

void AppendProfiledRange(QAddrRanges& ranges, const CAddrRange& range)
{
  if (range.size >= 1 && range.size <= kMaxProfiledRangeSize && range.start != 0 && range.start != 0xFFFFFFFF)
    ranges.append(range);
}

}  // namespace

U32 CCodeProfileDataModel::GetWindowKey(const void* window)
{
  return qHash(static_cast<quint64>(reinterpret_cast<quintptr>(window)));
}

void CCodeProfileDataModel::UpdateProfiledRanges()
{
  QAddrRanges ranges;
  for (U32 file : ElfApi::GetSrcFileIds())
    for (const CAddrRange& range : ElfApi::GetSrcFileAddrRanges(file))
      AppendProfiledRange(ranges, range);
  for (ELF_SYM_HANDLE function : ElfApi::GetFunctions())
    AppendProfiledRange(ranges, ElfApi::GetSymAddrRange(function));
  for (const QAddrRanges& windowRanges : m_srcWindowRanges)
    for (const CAddrRange& range : windowRanges)
      AppendProfiledRange(ranges, range);
  MergeAddrRanges(ranges, kProfiledRangeGap);
  m_profiledRanges = ranges;
}
