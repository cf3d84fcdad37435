// A target address range and lists of ranges and addresses. Ranges travel in
// queued signals between the device thread and the windows.
#pragma once

#include "core/Types.h"

#include <QList>
#include <QMetaType>

struct CAddrRange {
  U32 start = 0;
  U32 size = 0;

  CAddrRange() = default;
  CAddrRange(U32 start, U32 size) : start(start), size(size) {}

  // Exclusive end, at most 2^32: a range never wraps around the address space.
  U64 GetEnd() const
  {
    const U64 end = U64(start) + size;
    return end < kAddrSpaceEnd ? end : kAddrSpaceEnd;
  }

  static constexpr U64 kAddrSpaceEnd = U64(1) << 32;

  bool operator<(const CAddrRange& other) const { return start < other.start; }
  bool operator==(const CAddrRange& other) const
  {
    return start == other.start && size == other.size;
  }
  bool operator!=(const CAddrRange& other) const { return !(*this == other); }
};

typedef QList<CAddrRange> QAddrRanges;
typedef QList<U32> QAddrList;

// Key of the per-range-list result caches.
U32 HashAddrRanges(const QAddrRanges& ranges);

Q_DECLARE_METATYPE(CAddrRange)
Q_DECLARE_METATYPE(QAddrRanges)
