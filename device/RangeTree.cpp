/*
 * Stores intervals in an AVL tree ordered by start, so that those overlapping a given span are
 * found without visiting every node. Intervals with the same start share a node: the one with the
 * largest end sits in the node, the others in its list by falling end. Each node's maxEnd covers
 * its whole subtree and lets a query skip left branches, so every change of a node or its children
 * must be followed by IntervalTree_UpdateMax, children first.
 */
#include "device/RangeTree.h"

#include <algorithm>
#include <cstdlib>

namespace {

I64 MaxEndOf(const INTERVAL_NODE* node)
{
  return node ? node->maxEnd : kIntervalNoEnd;
}

// Both ends are inclusive: an interval ending at 20 overlaps a span starting at 20.
bool Overlaps(const INTERVAL& iv, I64 lo, I64 hi)
{
  return iv.end >= lo && I64(iv.start) <= hi;
}

// After a double rotation the new root's old balance decides its children's.
void BalanceAfterDoubleRotation(INTERVAL_NODE* root)
{
  // A right-heavy old root gave its shorter left subtree to the new left child, which is therefore
  // left-heavy; the next line is the mirror case.
  root->left->balance = root->balance > 0 ? -1 : 0;
  root->right->balance = root->balance < 0 ? 1 : 0;
  root->balance = 0;
}

// AVL insertion; grew: the subtree's height rose; made: a node was added.
int Insert(INTERVAL_NODE** place, const INTERVAL* iv, bool* grew, bool* made)
{
  INTERVAL_NODE* node = *place;
  if (!node) {
    *place = IntervalTree_NewNode(iv);
    if (!*place)
      return -1;
    *grew = *made = true;
    return 0;
  }
  int result = 0;
  if (iv->start < node->interval.start) {
    result = Insert(&node->left, iv, grew, made);
    // The decrement happens inside the test. 0 means the shorter side caught up and the height is
    // unchanged; -1 leaves grew set for the parent; -2 needs a rotation.
    if (*grew && --node->balance == 0) {
      *grew = false;
    } else if (*grew && node->balance == -2) {
      INTERVAL_NODE* left = node->left;
      // Starts 30, 20, 10 lean the same way and need one rotation; 30, 10, 20 bend, so the left
      // child is turned first. Either way 20 ends on top.
      if (left->balance == -1) {
        node = IntervalTree_RotateRight(node);
        node->balance = node->right->balance = 0;
      } else {
        node->left = IntervalTree_RotateLeft(left);
        node = IntervalTree_RotateRight(node);
        BalanceAfterDoubleRotation(node);
      }
      *grew = false;
    }
  } else if (iv->start > node->interval.start) {
    result = Insert(&node->right, iv, grew, made);
    if (*grew && ++node->balance == 0) {
      *grew = false;
    } else if (*grew && node->balance == 2) {
      INTERVAL_NODE* right = node->right;
      if (right->balance == 1) {
        node = IntervalTree_RotateLeft(node);
        node->balance = node->left->balance = 0;
      } else {
        node->right = IntervalTree_RotateRight(right);
        node = IntervalTree_RotateLeft(node);
        BalanceAfterDoubleRotation(node);
      }
      *grew = false;
    }
  } else {
    *grew = *made = false;
    result = IntervalTree_AddToNode(node, iv);
  }
  // Needed on every level of the way back, even without a rotation, as the new end may raise the
  // maximum.
  IntervalTree_UpdateMax(node);
  *place = node;
  return result;
}

}  // namespace

int IntervalList_InsertAt(INTERVAL_LIST* list, const INTERVAL* interval, U32 pos)
{
  if (!list || !interval || pos > list->count)
    return -1;
  // Grows one early, so a slot stays free: a capacity of 4 becomes 8 at the fourth insertion.
  if (list->count + 1 >= list->capacity) {
    const U32 capacity = list->capacity ? list->capacity * 2 : 4;
    // Kept in a local first, so that a failed realloc leaves the old list whole. The interval
    // passed in must not lie in this list, since its storage may move here.
    auto* items = static_cast<INTERVAL*>(std::realloc(list->items, capacity * sizeof(INTERVAL)));
    if (!items)
      return -1;
    list->items = items;
    list->capacity = capacity;
  }
  std::copy_backward(list->items + pos, list->items + list->count, list->items + list->count + 1);
  list->items[pos] = *interval;
  ++list->count;
  return 0;
}

void IntervalList_Free(INTERVAL_LIST* list)
{
  if (!list)
    return;
  std::free(list->items);
  list->items = nullptr;
  list->count = list->capacity = 0;
}

INTERVAL_NODE* IntervalTree_NewNode(const INTERVAL* interval)
{
  auto* node = static_cast<INTERVAL_NODE*>(std::calloc(1, sizeof(INTERVAL_NODE)));
  if (!node)
    return nullptr;
  node->interval = *interval;
  node->maxEnd = interval->end;
  return node;
}

void IntervalTree_UpdateMax(INTERVAL_NODE* node)
{
  node->maxEnd = std::max({node->interval.end, MaxEndOf(node->left), MaxEndOf(node->right)});
}

INTERVAL_NODE* IntervalTree_RotateRight(INTERVAL_NODE* node)
{
  INTERVAL_NODE* top = node->left;
  node->left = top->right;
  top->right = node;
  // The old top is now the child, so its maximum must be right before the new top's is taken.
  // Balances are left to the caller, who must also store the returned node in the parent.
  IntervalTree_UpdateMax(node);
  IntervalTree_UpdateMax(top);
  return top;
}

INTERVAL_NODE* IntervalTree_RotateLeft(INTERVAL_NODE* node)
{
  INTERVAL_NODE* top = node->right;
  node->right = top->left;
  top->left = node;
  IntervalTree_UpdateMax(node);
  IntervalTree_UpdateMax(top);
  return top;
}

// With 20 in the node and 15, 10 in the list, adding end 12 gives the list 15, 12, 10; adding 30
// instead puts 30 in the node and 20 at the front of the list. Equal intervals are kept as
// separate entries.
int IntervalTree_AddToNode(INTERVAL_NODE* node, const INTERVAL* iv)
{
  if (!node->list) {
    node->list = static_cast<INTERVAL_LIST*>(std::calloc(1, sizeof(INTERVAL_LIST)));
    if (!node->list)
      return -1;
  }
  INTERVAL_LIST* list = node->list;
  int result;
  if (iv->end <= node->interval.end) {
    U32 pos = 0;
    while (pos < list->count && list->items[pos].end > iv->end)
      ++pos;
    result = IntervalList_InsertAt(list, iv, pos);
  } else {
    result = IntervalList_InsertAt(list, &node->interval, 0);
    // Replaced only once the old interval is in the list, so a failed allocation loses nothing.
    if (result == 0)
      node->interval = *iv;
  }
  IntervalTree_UpdateMax(node);
  return result;
}

int IntervalTree_Insert(INTERVAL_TREE* tree, U64 start, I64 end)
{
  if (!tree)
    return -1;
  const INTERVAL iv = {start, end, 1};
  bool grew = false;
  bool made = false;
  const int result = Insert(&tree->root, &iv, &grew, &made);
  // Counts nodes, that is distinct starts, not intervals.
  if (made)
    ++tree->count;
  return result;
}

// Appends to out without clearing it, in rising order of start.
int IntervalTree_Query(const INTERVAL_NODE* node, I64 lo, I64 hi, INTERVAL_LIST* out)
{
  if (!node || !out)
    return 0;
  // A left subtree whose largest end is lo still holds an interval ending at lo.
  if (node->left && lo <= node->left->maxEnd)
    IntervalTree_Query(node->left, lo, hi, out);
  if (Overlaps(node->interval, lo, hi)) {
    IntervalList_InsertAt(out, &node->interval, out->count);
    const INTERVAL_LIST* list = node->list;
    // Can stop at the first miss, as the entries share one start and their ends only fall. For the
    // same reason the list is skipped when the node's own interval misses.
    for (U32 k = 0; list && k < list->count && Overlaps(list->items[k], lo, hi); ++k)
      IntervalList_InsertAt(out, &list->items[k], out->count);
  }
  if (node->right && hi > I64(node->interval.start))
    IntervalTree_Query(node->right, lo, hi, out);
  return 0;
}

// Children go before their parent, whose links are needed to reach them. The caller's root pointer
// is left dangling and must be reset before the tree is used again.
int IntervalTree_Free(INTERVAL_NODE* node)
{
  if (!node)
    return -1;
  IntervalTree_Free(node->left);
  IntervalTree_Free(node->right);
  if (node->list) {
    IntervalList_Free(node->list);
    std::free(node->list);
  }
  std::free(node);
  return 0;
}
