#include "core/AddrRange.h"

U32 HashAddrRanges(const QAddrRanges& ranges)
{
  U32 h = 23;
  for (const CAddrRange& r : ranges) {
    const U32 end32 = static_cast<U32>(r.GetEnd());  // 0 for a range that reaches 4 GB
    h = (r.start + h + 1426) * 31 + end32;
  }
  return h;
}
