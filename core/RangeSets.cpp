#include "core/RangeSets.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

// A range of 2^32 bytes does not fit the 32-bit size: the whole address space
// is stored as two touching ranges so that no byte is lost.
static void AppendRange(QAddrRanges& out, U64 start, U64 end)
{
  const U64 size = end - start;
  if (size > 0xFFFFFFFFu) {
    out.append(CAddrRange(static_cast<U32>(start), 0xFFFFFFFFu));
    out.append(CAddrRange(static_cast<U32>(start + 0xFFFFFFFFu), static_cast<U32>(size - 0xFFFFFFFFu)));
    return;
  }
  out.append(CAddrRange(static_cast<U32>(start), static_cast<U32>(size)));
}

void MergeAddrRanges(QAddrRanges& ranges, U32 gap)
{
  if (ranges.size() > 1)
    std::sort(ranges.begin(), ranges.end());
  QAddrRanges groups;
  for (int i = 0; i < ranges.size();) {
    const U64 start = ranges[i].start;
    U64 end = ranges[i].GetEnd();
    for (++i; i < ranges.size() && ranges[i].start <= end + gap; ++i)
      end = std::max(end, ranges[i].GetEnd());
    AppendRange(groups, start, end);
  }
  ranges = groups;
}

QAddrRanges SubtractAddrRanges(const QAddrRanges& a, const QAddrRanges& b)
{
  // Four sorted event lists, walked together; on equal values a start of a
  // comes first, then an end of a, a start of b, an end of b.
  std::vector<U64> lists[4];
  for (const CAddrRange& r : a) {
    lists[0].push_back(r.start);
    lists[1].push_back(r.GetEnd());
  }
  for (const CAddrRange& r : b) {
    lists[2].push_back(r.start);
    lists[3].push_back(r.GetEnd());
  }
  for (std::vector<U64>& list : lists)
    std::sort(list.begin(), list.end());

  const U64 kUsedUp = std::numeric_limits<U64>::max();
  size_t pos[4] = {0, 0, 0, 0};
  int depthA = 0;
  int depthB = 0;
  bool open = false;
  U64 openStart = 0;
  QAddrRanges out;
  for (;;) {
    int next = -1;
    U64 x = kUsedUp;
    for (int k = 0; k < 4; ++k) {
      if (pos[k] < lists[k].size() && (next < 0 || lists[k][pos[k]] < x)) {
        next = k;
        x = lists[k][pos[k]];
      }
    }
    if (next < 0)
      break;
    ++pos[next];
    switch (next) {
      case 0: ++depthA; break;
      case 1: --depthA; break;
      case 2: ++depthB; break;
      default: --depthB; break;
    }
    if (depthA >= 1 && depthB == 0) {
      if (!open) {
        open = true;
        openStart = x;
      }
    } else if (open) {
      open = false;
      // A range of b starting where the output opened would leave an empty
      // range, which later reads as code outside every function.
      if (x > openStart)
        AppendRange(out, openStart, x);
    }
  }
  return out;
}

bool BlockAddressLess(const CMemBlock& x, const CMemBlock& y)
{
  return x.address < y.address;
}

void MergeMemBlocks(QMemBlocks& blocks)
{
  // Stable: of two blocks at one address the later one's bytes win.
  std::stable_sort(blocks.begin(), blocks.end(), BlockAddressLess);
  QMemBlocks merged;
  for (int i = 0; i < blocks.size();) {
    const int first = i;
    const U64 start = blocks[i].address;
    const U32 offset = blocks[i].address - blocks[i].virtualAddress;
    U64 end = start + U64(blocks[i].data.size());
    for (++i; i < blocks.size() && blocks[i].address <= end; ++i)
      end = std::max(end, U64(blocks[i].address) + U64(blocks[i].data.size()));

    QByteArray bytes(static_cast<int>(end - start), '\0');
    for (int k = first; k < i; ++k) {
      const QByteArray& d = blocks[k].data;
      if (!d.isEmpty())
        std::memcpy(bytes.data() + (blocks[k].address - start), d.constData(), size_t(d.size()));
    }
    CMemBlock block(static_cast<U32>(start), static_cast<U32>(end - start), bytes, QByteArray());
    block.virtualAddress = static_cast<U32>(start) - offset;
    merged.append(block);
  }
  blocks = merged;
}
