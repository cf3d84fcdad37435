// The code profile's tree of analysed address ranges: an AVL tree of closed
// intervals ordered by start, one node per start. A node keeps the longest
// interval with its start and a list of the others, longest first; every
// node knows the largest end in its subtree, so a query for the intervals
// overlapping a range visits only subtrees that can hold one. Intervals are
// added as ranges are analysed and freed all at once. GUI thread only.
#pragma once

#include "core/Types.h"

struct INTERVAL {
  U64 start;
  I64 end;  // inclusive
  U64 value;
};

// Capacity starts at 4 and doubles.
struct INTERVAL_LIST {
  U32 count = 0;
  U32 capacity = 0;
  INTERVAL* items = nullptr;
};

struct INTERVAL_NODE {
  I32 balance;  // right height minus left height
  I64 maxEnd;   // largest end in the subtree
  INTERVAL interval;
  INTERVAL_LIST* list;  // the other intervals with this start; null until the second
  INTERVAL_NODE* left;
  INTERVAL_NODE* right;
};

struct INTERVAL_TREE {
  U32 count = 0;  // nodes
  INTERVAL_NODE* root = nullptr;
};

// The max end a missing child counts with.
constexpr I64 kIntervalNoEnd = I64(0x8000000000000001ull);

// 0, or -1 when the array cannot grow or pos lies outside 0 ... count.
int IntervalList_InsertAt(INTERVAL_LIST* list, const INTERVAL* interval, U32 pos);
void IntervalList_Free(INTERVAL_LIST* list);

INTERVAL_NODE* IntervalTree_NewNode(const INTERVAL* interval);
void IntervalTree_UpdateMax(INTERVAL_NODE* node);
// Return the subtree's new root.
INTERVAL_NODE* IntervalTree_RotateRight(INTERVAL_NODE* node);
INTERVAL_NODE* IntervalTree_RotateLeft(INTERVAL_NODE* node);
// An interval with the node's start: the longer one stays in the node.
int IntervalTree_AddToNode(INTERVAL_NODE* node, const INTERVAL* interval);

// Inserts {start, end, 1}: 0, or -1 without a tree or when memory runs out.
int IntervalTree_Insert(INTERVAL_TREE* tree, U64 start, I64 end);
// Appends every interval overlapping [lo, hi] to the list, in start order; 0.
int IntervalTree_Query(const INTERVAL_NODE* node, I64 lo, I64 hi, INTERVAL_LIST* out);
// Frees the subtree with its lists; -1 for a null node.
int IntervalTree_Free(INTERVAL_NODE* node);
