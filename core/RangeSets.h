// Set operations over address ranges and memory blocks: joining ranges that
// overlap, touch or lie close together, subtracting one range set from
// another, and joining memory blocks into contiguous images.
#pragma once

#include "core/AddrRange.h"
#include "core/MemBlock.h"

// Sorts the list and joins ranges separated by at most gap bytes.
void MergeAddrRanges(QAddrRanges& ranges, U32 gap);

// The parts of the union of a that the union of b does not cover, as disjoint
// ranges in ascending order. Never yields a range of size 0.
QAddrRanges SubtractAddrRanges(const QAddrRanges& a, const QAddrRanges& b);

// Sorts the blocks by address and joins overlapping or touching ones; where
// blocks overlap, the later one in address order wins.
void MergeMemBlocks(QMemBlocks& blocks);

bool BlockAddressLess(const CMemBlock& x, const CMemBlock& y);
