#include "ui/trace/InstrTraceGeometry.h"

#include "core/Util.h"

#include <QtGlobal>

#include <algorithm>
#include <climits>
#include <cmath>

namespace InstrTraceGeometry {

U64 BlockHeight(const CFuncBlock& block, const InstrTraceMetrics& m)
{
  if (!block.expanded)
    return U64(m.headerHeight);
  return U64(m.headerHeight) + U64(block.count) * U64(m.rowHeight) + kRowsGap;
}

void ComputeOffsets(CFuncBlockList& blocks, int first, const InstrTraceMetrics& m)
{
  for (int b = std::max(first, 0); b < blocks.Count(); ++b)
    blocks[b].yOffset = b == 0 ? 0 : blocks[b - 1].yOffset + BlockHeight(blocks[b - 1], m);
}

void ShiftOffsets(CFuncBlockList& blocks, int firstOlder, I64 delta)
{
  for (int b = std::max(firstOlder, 0); b < blocks.Count(); ++b)
    blocks[b].yOffset = U64(I64(blocks[b].yOffset) + delta);
}

bool SetExpanded(CFuncBlockList& blocks, int block, bool expanded, const InstrTraceMetrics& m)
{
  if (block < 0 || block >= blocks.Count() || blocks[block].expanded == expanded)
    return false;
  const U64 before = BlockHeight(blocks[block], m);
  blocks[block].expanded = expanded;
  ShiftOffsets(blocks, block + 1, I64(BlockHeight(blocks[block], m)) - I64(before));
  return true;
}

U64 ContentHeight(const CFuncBlockList& blocks, const InstrTraceMetrics& m)
{
  if (blocks.IsEmpty())
    return 0;
  const CFuncBlock& last = blocks[blocks.Count() - 1];
  return BlockBottom(last) + BlockHeight(last, m) + kTopMargin;
}

U64 BlockBottom(const CFuncBlock& block)
{
  return block.yOffset + kBottomMargin;
}

U64 ItemBottom(const CFuncBlockList& blocks, const CItem& item, const InstrTraceMetrics& m)
{
  if (item.block < 0 || item.block >= blocks.Count())
    return 0;
  const CFuncBlock& block = blocks[item.block];
  if (item.row < 0 || !block.expanded)
    return BlockBottom(block) + (block.expanded ? U64(block.count) * U64(m.rowHeight) + kRowsGap : 0);
  return BlockBottom(block) + U64(item.row) * U64(m.rowHeight);
}

int ItemHeight(const CItem& item, const InstrTraceMetrics& m)
{
  return item.row < 0 ? m.headerHeight : m.rowHeight;
}

int FindBlockAt(const CFuncBlockList& blocks, U64 y, const InstrTraceMetrics&)
{
  const std::deque<CFuncBlock>& list = blocks.Blocks();
  auto it = std::upper_bound(list.cbegin(), list.cend(), y,
                             [](U64 value, const CFuncBlock& block) { return value < BlockBottom(block); });
  return int(it - list.cbegin()) - 1;
}

bool FindVisibleBlocks(const CFuncBlockList& blocks, U64 bottom, U64 top, const InstrTraceMetrics& m, int* first,
                       int* last)
{
  if (blocks.IsEmpty() || top <= bottom)
    return false;
  int b = std::max(FindBlockAt(blocks, bottom, m), 0);
  // The block found may end below the area: the next one is the first seen.
  if (BlockBottom(blocks[b]) + BlockHeight(blocks[b], m) <= bottom)
    ++b;
  if (b >= blocks.Count() || BlockBottom(blocks[b]) >= top)
    return false;
  int e = std::max(FindBlockAt(blocks, top - 1, m), b);
  *first = b;
  *last = e;
  return true;
}

CItem HitTest(const CFuncBlockList& blocks, U64 y, const InstrTraceMetrics& m)
{
  const int b = FindBlockAt(blocks, y, m);
  if (b < 0)
    return {};
  const CFuncBlock& block = blocks[b];
  const U64 local = y - BlockBottom(block);
  if (local >= BlockHeight(block, m))
    return {};
  if (block.expanded && local < U64(block.count) * U64(m.rowHeight))
    return {b, int(local / U64(m.rowHeight))};
  return {b, -1};
}

int FindPinnedBlock(const CFuncBlockList& blocks, U64 viewTop, const InstrTraceMetrics& m)
{
  const int found = FindBlockAt(blocks, viewTop, m);
  if (found < 0)
    return -1;
  const int from = std::max(found - 3, 0);
  const int to = std::min(found + 10, blocks.Count() - 1);
  for (int b = from; b <= to; ++b) {
    const CFuncBlock& block = blocks[b];
    const U64 bottom = BlockBottom(block);
    const U64 top = bottom + BlockHeight(block, m);
    if (viewTop < bottom || viewTop >= top)
      continue;
    if (!block.expanded)
      return -1;
    // Two rows at least below the header drawn at the view's top.
    if (viewTop < bottom + U64(m.headerHeight) + 2 * U64(m.rowHeight))
      return -1;
    const U64 ownHeaderBottom = bottom + U64(block.count) * U64(m.rowHeight) + kRowsGap;
    return ownHeaderBottom + U64(m.headerHeight) > viewTop ? b : -1;
  }
  return -1;
}

namespace {

int DecimalDigits(double value)
{
  U64 v = U64(std::llround(std::fabs(value)));
  int digits = 1;
  while (v >= 10) {
    v /= 10;
    ++digits;
  }
  return digits;
}

}  // namespace

int TimestampColumnChars(int format, double a, double b, bool ok, bool hexBlocks, bool hasReferences)
{
  int width = 0;
  if (ok && (format == 1 || format == 2)) {
    const int m = std::max(DecimalDigits(a), DecimalDigits(b));
    width = m + 1 + (hexBlocks ? m / 3 : 0) + 2;
  } else if (ok && format == 3) {
    width = std::max(UTIL_GetTimeTextWidth(U64(std::fabs(a))), UTIL_GetTimeTextWidth(U64(std::fabs(b)))) + 2;
  }
  return hasReferences ? std::max(width, 10) : width;
}

ScrollScale ScrollScale::For(U64 range)
{
  ScrollScale scale;
  if (range > U64(INT_MAX))
    scale.divisor = range / U64(INT_MAX) + 1;
  return scale;
}

}  // namespace InstrTraceGeometry
