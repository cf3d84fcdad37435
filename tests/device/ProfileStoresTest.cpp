// The code profile's counter tables and its tree of analysed ranges: the
// tree is checked against its invariants after every insertion and its
// queries against a scan of every interval inserted.
#include "device/ProfilePages.h"
#include "device/RangeTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <tuple>
#include <vector>

namespace {

// A page covers 1 MB and has one counter for each two bytes. Address 0x08000001 goes to page 0x80,
// the address divided by 0x100000, and shares counter 0 with 0x08000000, so two increments give 2.
// Address 0x080FFFFE is counter 0xFFFFE / 2 = 0x7FFFF, the last of that page.
TEST(ProfilePages, AnOddAddressCountsForItsHalfWord)
{
  PROFILE_PAGES* global = ProfilePages_Global();
  // The global table outlives a single test, so it is emptied before the page counts are checked
  // and again at the end.
  ProfilePages_FreePages(global);
  ASSERT_EQ(ProfilePages_Increment(0x08000001), 0);
  ASSERT_EQ(ProfilePages_Increment(0x08000000), 0);
  EXPECT_EQ(ProfilePages_Get(global, 0x08000000), 2u);
  ASSERT_NE(global->pages[0x80], nullptr);
  EXPECT_EQ(global->pages[0x80][0], 2u);
  EXPECT_EQ(ProfilePages_PageCount(global), 1u);
  // The last half-word of the page and the first of the next.
  ASSERT_EQ(ProfilePages_Set(global, 0x080FFFFE, 7), 0);
  ASSERT_EQ(ProfilePages_Set(global, 0x08100000, 9), 0);
  EXPECT_EQ(global->pages[0x80][kProfilePageCounters - 1], 7u);
  EXPECT_EQ(ProfilePages_Get(global, 0x08100001), 9u);
  // Asking for an address without a page gives 0 and creates none: the page count below is still
  // 2.
  EXPECT_EQ(ProfilePages_Get(global, 0xFFFFFFFE), 0u);
  EXPECT_EQ(ProfilePages_PageCount(global), 2u);
  ProfilePages_FreePages(global);
  EXPECT_EQ(ProfilePages_PageCount(global), 0u);
  EXPECT_EQ(ProfilePages_Get(global, 0x08000000), 0u);
}

TEST(ProfilePages, ThePoolHoldsEightTables)
{
  std::vector<PROFILE_PAGES*> taken;
  // Takes tables until the pool answers null. With eight tables the loop ends after seven, because
  // the global one is never handed out.
  while (PROFILE_PAGES* t = ProfilePages_TakeTable())
    taken.push_back(t);
  EXPECT_EQ(taken.size(), kProfileTablePool - 1) << "the global table is the first";
  EXPECT_EQ(std::count(taken.begin(), taken.end(), ProfilePages_Global()), 0);
  // Without a table, storing is an error, reading gives 0 and freeing does nothing.
  EXPECT_EQ(ProfilePages_Set(nullptr, 0x100, 1), -1);
  EXPECT_EQ(ProfilePages_Get(nullptr, 0x100), 0u);
  ProfilePages_FreePages(nullptr);
}

// ---- The tree ----

using Triple = std::tuple<U64, I64, U64>;

// Measured from the links and not from the stored balance values, so it can be used to check them.
// An empty subtree has height 0 and a leaf 1.
int Height(const INTERVAL_NODE* n)
{
  return n ? 1 + std::max(Height(n->left), Height(n->right)) : 0;
}

// Checks order, balance and max ends; returns the subtree's height.
int CheckNode(const INTERVAL_NODE* n, U64 lo, U64 hi, U32* nodes)
{
  if (!n)
    return 0;
  ++*nodes;
  EXPECT_GE(n->interval.start, lo);
  EXPECT_LE(n->interval.start, hi);
  // The bounds exclude the node's own start on both sides. Two nodes with the same start would
  // therefore fail, as further intervals with that start belong in the node's list.
  const int l = CheckNode(n->left, lo, n->interval.start - 1, nodes);
  const int r = CheckNode(n->right, n->interval.start + 1, hi, nodes);
  // The balance is the right height minus the left one: a node with just a right leaf has 1.
  EXPECT_EQ(n->balance, r - l) << "node " << n->interval.start;
  EXPECT_LE(std::abs(r - l), 1) << "node " << n->interval.start;
  I64 maxEnd = n->interval.end;
  // The node itself holds the longest interval of its start. The list holds the others in falling
  // order of their ends, and is null as long as there are none.
  if (n->list) {
    for (U32 k = 0; k < n->list->count; ++k) {
      const INTERVAL& iv = n->list->items[k];
      EXPECT_EQ(iv.start, n->interval.start);
      EXPECT_LE(iv.end, n->interval.end);
      if (k > 0) {
        EXPECT_LE(iv.end, n->list->items[k - 1].end) << "longest first";
      }
      maxEnd = std::max(maxEnd, iv.end);
    }
  }
  // The children's stored maximum can be used here because the recursion above has already checked
  // it.
  if (n->left)
    maxEnd = std::max(maxEnd, n->left->maxEnd);
  if (n->right)
    maxEnd = std::max(maxEnd, n->right->maxEnd);
  EXPECT_EQ(n->maxEnd, maxEnd) << "node " << n->interval.start;
  return 1 + std::max(l, r);
}

void CheckTree(const INTERVAL_TREE& tree)
{
  U32 nodes = 0;
  CheckNode(tree.root, 0, ~0ull, &nodes);
  // The tree counts nodes, not intervals: several intervals with one start add 1 in total.
  EXPECT_EQ(nodes, tree.count);
}

// Copies the hits into a vector, so the list can be freed before returning. The order by start is
// checked here because some callers sort the result afterwards.
std::vector<Triple> Query(const INTERVAL_TREE& tree, I64 lo, I64 hi)
{
  INTERVAL_LIST out;
  EXPECT_EQ(IntervalTree_Query(tree.root, lo, hi, &out), 0);
  std::vector<Triple> v;
  for (U32 k = 0; k < out.count; ++k) {
    if (k > 0) {
      EXPECT_LE(out.items[k - 1].start, out.items[k].start) << "start order";
    }
    v.emplace_back(out.items[k].start, out.items[k].end, out.items[k].value);
  }
  IntervalList_Free(&out);
  return v;
}

// Frees the tree in the destructor, so it is also released when an ASSERT leaves the test early.
class Tree {
public:
  ~Tree() { IntervalTree_Free(tree.root); }
  INTERVAL_TREE tree;
};

TEST(RangeTree, ALongerIntervalWithTheSameStartTakesTheNode)
{
  Tree t;
  ASSERT_EQ(IntervalTree_Insert(&t.tree, 0x100, 0x110), 0);
  ASSERT_EQ(IntervalTree_Insert(&t.tree, 0x100, 0x180), 0);
  EXPECT_EQ(t.tree.count, 1u);
  ASSERT_NE(t.tree.root, nullptr);
  EXPECT_EQ(t.tree.root->interval.end, 0x180);
  ASSERT_NE(t.tree.root->list, nullptr);
  ASSERT_EQ(t.tree.root->list->count, 1u);
  EXPECT_EQ(t.tree.root->list->items[0].end, 0x110);
  // 0x10F lies in both intervals, and the node's longer one comes before those of its list. At
  // 0x111 the shorter one, which ends at 0x110, has dropped out.
  EXPECT_EQ(Query(t.tree, 0x10F, 0x10F), (std::vector<Triple>{{0x100, 0x180, 1}, {0x100, 0x110, 1}}));
  EXPECT_EQ(Query(t.tree, 0x111, 0x111), (std::vector<Triple>{{0x100, 0x180, 1}}));
  // A shorter one goes behind the longer ones; an equal end goes before it.
  ASSERT_EQ(IntervalTree_Insert(&t.tree, 0x100, 0x120), 0);
  ASSERT_EQ(IntervalTree_Insert(&t.tree, 0x100, 0x110), 0);
  ASSERT_EQ(t.tree.root->list->count, 3u);
  EXPECT_EQ(t.tree.root->list->items[0].end, 0x120);
  EXPECT_EQ(t.tree.root->list->items[2].end, 0x110);
  CheckTree(t.tree);
}

TEST(RangeTree, NullArguments)
{
  EXPECT_EQ(IntervalTree_Insert(nullptr, 1, 2), -1);
  EXPECT_EQ(IntervalTree_Free(nullptr), -1);
  INTERVAL_LIST out;
  // A null root is simply an empty tree and gives an empty result, whereas a null tree pointer is
  // an error for Insert and Free.
  EXPECT_EQ(IntervalTree_Query(nullptr, 0, 10, &out), 0);
  EXPECT_EQ(out.count, 0u);
  const INTERVAL iv = {1, 2, 1};
  // The list is empty, so 0 is the only valid position. An insert past the count is refused and
  // leaves no gap.
  EXPECT_EQ(IntervalList_InsertAt(&out, &iv, 1), -1);
  EXPECT_EQ(IntervalList_InsertAt(nullptr, &iv, 0), -1);
}

TEST(RangeTree, ListsGrowByDoublingFromFour)
{
  INTERVAL_LIST list;
  std::vector<U32> capacities;
  for (U64 k = 0; k < 20; ++k) {
    const INTERVAL iv = {k, I64(k), 1};
    // Inserting at position 0 moves all earlier entries up by one, so the list ends up reversed:
    // the first entry starts at 19. The capacity goes 4, 8, 16, 32, and 20 entries need the last
    // step.
    ASSERT_EQ(IntervalList_InsertAt(&list, &iv, 0), 0);
    capacities.push_back(list.capacity);
  }
  EXPECT_EQ(capacities.front(), 4u);
  EXPECT_EQ(list.capacity, 32u);
  for (U32 k = 0; k < 20; ++k)
    EXPECT_EQ(list.items[k].start, 19u - k);
  IntervalList_Free(&list);
}

struct OrderCase {
  const char* name;
  int kind;  // 0 increasing, 1 decreasing, 2 zig-zag from both ends
};

class RangeTreeHeight : public testing::TestWithParam<OrderCase> {};

TEST_P(RangeTreeHeight, StaysLogarithmic)
{
  Tree t;
  const U64 n = 1000;
  for (U64 k = 0; k < n; ++k) {
    // All three orders give distinct starts, which the node count of 1,000 relies on. The zig-zag
    // runs 0, 1000, 1, 999 and so on, and its two ends stop at 499 and 501 without meeting.
    U64 start = k;
    if (GetParam().kind == 1)
      start = n - k;
    else if (GetParam().kind == 2)
      start = k % 2 ? n - k / 2 : k / 2;
    ASSERT_EQ(IntervalTree_Insert(&t.tree, 16 * start, I64(16 * start + 8)), 0);
  }
  EXPECT_EQ(t.tree.count, n);
  CheckTree(t.tree);
  // This is the known height bound of an AVL tree. For 1,000 nodes it is about 14.35, so a height
  // of 14 passes; a tree that never rebalanced would reach 1,000 in increasing order.
  EXPECT_LE(double(Height(t.tree.root)), 1.44 * std::log2(double(n) + 2)) << Height(t.tree.root);
}

INSTANTIATE_TEST_SUITE_P(Orders, RangeTreeHeight,
                         testing::Values(OrderCase{"increasing", 0}, OrderCase{"decreasing", 1},
                                         OrderCase{"zigzag", 2}),
                         [](const testing::TestParamInfo<OrderCase>& p) { return p.param.name; });

class RangeTreeRandom : public testing::TestWithParam<unsigned> {};

// Random intervals, many sharing a start, queried against a scan of them all.
TEST_P(RangeTreeRandom, QueriesFindEveryOverlappingInterval)
{
  std::mt19937 rng(GetParam());
  std::uniform_int_distribution<U64> startOf(0, 400);
  std::uniform_int_distribution<I64> lengthOf(0, 60);
  Tree t;
  std::vector<Triple> all;
  for (int k = 0; k < 300; ++k) {
    const U64 start = startOf(rng);
    const I64 end = I64(start) + lengthOf(rng);
    ASSERT_EQ(IntervalTree_Insert(&t.tree, start, end), 0);
    all.emplace_back(start, end, 1);
    // The tree is checked at k = 0, 37, 74 and so on up to 296, and once more after the last
    // insertion.
    if (k % 37 == 0)
      CheckTree(t.tree);
  }
  CheckTree(t.tree);
  for (int q = 0; q < 400; ++q) {
    const I64 lo = I64(startOf(rng)) - 10;
    const I64 hi = lo + lengthOf(rng) - 5;  // also empty queries (hi < lo)
    std::vector<Triple> expected;
    // Both ends are inclusive. A query with hi < lo can still have hits: for lo = 100 and hi = 97
    // the interval [90, 110] satisfies both conditions, and the tree has to return it too.
    for (const Triple& iv : all)
      if (std::get<1>(iv) >= lo && I64(std::get<0>(iv)) <= hi)
        expected.push_back(iv);
    std::vector<Triple> got = Query(t.tree, lo, hi);
    // The scan gives insertion order and the tree gives start order, so both are sorted before
    // comparing. Duplicates stay in, so an interval inserted twice must also be found twice.
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    ASSERT_EQ(got, expected) << "query [" << lo << ", " << hi << "]";
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RangeTreeRandom, testing::Values(1u, 2u, 3u, 20260101u, 77u));

}  // namespace
