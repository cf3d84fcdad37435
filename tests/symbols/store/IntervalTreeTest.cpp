// The address interval tree: the build rule, the order of a point query, and
// random lists against a plain overlap scan.
#include "symbols/store/IntervalTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

const int kDepth = 16;
const size_t kMinBucket = 64;

AddrIntervalTree StoreTree(const AddrIntervals& list)
{
  return AddrIntervalTree::Build(list, kDepth, kMinBucket, 0, 0);
}

// Disjoint intervals of 16 bytes every 32 bytes, values counting from 0.
AddrIntervals Spaced(size_t n)
{
  AddrIntervals list;
  for (size_t i = 0; i < n; ++i)
    list.push_back({0x1000 + 32 * i, 0x1000 + 32 * i + 15, i});
  return list;
}

AddrIntervals Query(const AddrIntervalTree& tree, U64 at)
{
  AddrIntervals out;
  tree.FindOverlaps(at, at, out);
  return out;
}

std::vector<U64> Values(const AddrIntervals& list)
{
  std::vector<U64> v;
  for (const AddrInterval& i : list)
    v.push_back(i.value);
  return v;
}

// Checks the build rule at every node: intervals sorted by start, each
// holding the centre when the node has subtrees, the left subtree wholly
// below the centre and the right one wholly above it. Returns the depth.
int CheckNode(const AddrIntervalTree& node, U64 low, U64 high)
{
  const AddrIntervals& own = node.NodeIntervals();
  EXPECT_TRUE(std::is_sorted(own.begin(), own.end(),
                             [](const AddrInterval& a, const AddrInterval& b) { return a.start < b.start; }));
  for (const AddrInterval& i : own) {
    EXPECT_GE(i.start, low);
    EXPECT_LE(i.last, high);
    if (node.Left() || node.Right()) {
      EXPECT_LE(i.start, node.Centre());
      EXPECT_GE(i.last, node.Centre());
    }
  }
  int depth = 1;
  if (node.Left())
    depth = std::max(depth, 1 + CheckNode(*node.Left(), low, node.Centre() - 1));
  if (node.Right())
    depth = std::max(depth, 1 + CheckNode(*node.Right(), node.Centre() + 1, high));
  return depth;
}

// The order a point query must report in: a node's matches, then its left
// subtree's (when the address is at most the centre), then its right
// subtree's (when it is at least the centre).
void ExpectedOrder(const AddrIntervalTree& node, U64 at, AddrIntervals& out)
{
  for (const AddrInterval& i : node.NodeIntervals())
    if (i.start <= at && at <= i.last)
      out.push_back(i);
  if (node.Left() && at <= node.Centre())
    ExpectedOrder(*node.Left(), at, out);
  if (node.Right() && at >= node.Centre())
    ExpectedOrder(*node.Right(), at, out);
}

TEST(IntervalTree, EmptyListHoldsNothing)
{
  const AddrIntervalTree tree = StoreTree({});
  EXPECT_TRUE(tree.IsEmpty());
  EXPECT_TRUE(Query(tree, 0).empty());
  EXPECT_TRUE(Query(tree, ~U64(0)).empty());
}

TEST(IntervalTree, SixtyThreeIntervalsMakeOneLeaf)
{
  const AddrIntervalTree tree = StoreTree(Spaced(63));
  EXPECT_EQ(tree.NodeIntervals().size(), 63u);
  EXPECT_EQ(tree.Left(), nullptr);
  EXPECT_EQ(tree.Right(), nullptr);
}

TEST(IntervalTree, SixtyFourIntervalsSplitAtTheThirtyThirdStart)
{
  AddrIntervals list = Spaced(64);
  std::reverse(list.begin(), list.end());  // the build sorts by start itself
  const AddrIntervalTree tree = StoreTree(list);
  EXPECT_EQ(tree.Centre(), 0x1000 + 32 * 32);
  ASSERT_NE(tree.Left(), nullptr);
  ASSERT_NE(tree.Right(), nullptr);
  EXPECT_EQ(tree.NodeIntervals().size(), 1u);
  EXPECT_EQ(tree.Left()->NodeIntervals().size(), 32u);
  EXPECT_EQ(tree.Right()->NodeIntervals().size(), 31u);
}

TEST(IntervalTree, PointQueryCoversTheLastAddressOnly)
{
  for (size_t n : {10u, 200u}) {
    const AddrIntervalTree tree = StoreTree(Spaced(n));
    const U64 last = 0x1000 + 32 * 5 + 15;
    EXPECT_EQ(Values(Query(tree, last)), std::vector<U64>{5}) << n;
    EXPECT_TRUE(Query(tree, last + 1).empty()) << n;
    EXPECT_EQ(Values(Query(tree, last - 15)), std::vector<U64>{5}) << n;
    EXPECT_TRUE(Query(tree, last - 16).empty()) << n;
  }
}

TEST(IntervalTree, LongIntervalHoldingTheCentreStaysAtTheRoot)
{
  AddrIntervals list = Spaced(100);
  list.push_back({0x1000, 0x1000 + 32 * 100, 999});
  const AddrIntervalTree tree = StoreTree(list);
  const AddrIntervals& root = tree.NodeIntervals();
  EXPECT_TRUE(std::any_of(root.begin(), root.end(), [](const AddrInterval& i) { return i.value == 999; }));
  for (U64 at = 0x1000; at <= 0x1000 + 32 * 100; at += 7) {
    const AddrIntervals found = Query(tree, at);
    ASSERT_FALSE(found.empty()) << at;
    EXPECT_EQ(found.front().value, 999u) << at;  // held nearer the root: reported first
  }
}

TEST(IntervalTree, NestedIntervalsComeOutDepthFirst)
{
  // A function over the whole span holds the centre and stays at the root;
  // an inline expansion inside it goes down to a subtree.
  AddrIntervals list = Spaced(100);
  list.push_back({0x1000, 0x1000 + 32 * 100, 1000});
  const AddrIntervalTree tree = StoreTree(list);
  EXPECT_EQ(Values(Query(tree, 0x1000 + 32 * 3 + 4)), (std::vector<U64>{1000, 3}));
  EXPECT_EQ(Values(Query(tree, 0x1000 + 32 * 90 + 4)), (std::vector<U64>{1000, 90}));
}

TEST(IntervalTree, DepthLimitEndsTheBuild)
{
  const AddrIntervalTree deep = StoreTree(Spaced(100000));
  EXPECT_LE(CheckNode(deep, 0, ~U64(0)), kDepth);
  const AddrIntervalTree shallow = AddrIntervalTree::Build(Spaced(1000), 1, kMinBucket, 0, 0);
  EXPECT_EQ(shallow.NodeIntervals().size(), 1000u);
  EXPECT_EQ(Values(Query(shallow, 0x1000 + 32 * 999)), std::vector<U64>{999});
}

TEST(IntervalTree, CopiesAreDeep)
{
  AddrIntervalTree copy;
  {
    const AddrIntervalTree original = StoreTree(Spaced(500));
    copy = original;
  }
  EXPECT_EQ(Values(Query(copy, 0x1000 + 32 * 400)), std::vector<U64>{400});
  const AddrIntervalTree second(copy);
  copy = AddrIntervalTree();
  EXPECT_TRUE(copy.IsEmpty());
  EXPECT_EQ(Values(Query(second, 0x1000 + 32 * 7)), std::vector<U64>{7});
}

// Random lists of overlapping intervals (short ones like functions, a few
// long ones like units) against a plain scan: same set, and the order the
// query rule gives for the built tree.
TEST(IntervalTree, RandomListsMatchAPlainScan)
{
  std::mt19937_64 random(20240611);
  for (int round = 0; round < 40; ++round) {
    const size_t n = std::uniform_int_distribution<size_t>(0, 3000)(random);
    const U64 span = std::uniform_int_distribution<U64>(0x100, 0x100000)(random);
    AddrIntervals list;
    for (size_t i = 0; i < n; ++i) {
      const U64 start = std::uniform_int_distribution<U64>(0, span)(random);
      const U64 length = random() % 8 == 0 ? std::uniform_int_distribution<U64>(0, span)(random)
                                            : std::uniform_int_distribution<U64>(0, 0x80)(random);
      list.push_back({start, start + length, i});
    }
    const AddrIntervalTree tree = StoreTree(list);
    CheckNode(tree, 0, ~U64(0));
    for (int q = 0; q < 200; ++q) {
      const U64 at = std::uniform_int_distribution<U64>(0, span + 0x100)(random);
      const AddrIntervals found = Query(tree, at);
      std::vector<U64> got = Values(found);
      std::vector<U64> want;
      for (const AddrInterval& i : list)
        if (i.start <= at && at <= i.last)
          want.push_back(i.value);
      AddrIntervals ordered;
      ExpectedOrder(tree, at, ordered);
      EXPECT_EQ(got, Values(ordered)) << "round " << round << " at " << at;
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, want) << "round " << round << " at " << at;
    }
    // A range query finds every interval that overlaps it.
    const U64 from = std::uniform_int_distribution<U64>(0, span)(random);
    const U64 to = from + std::uniform_int_distribution<U64>(0, 0x400)(random);
    AddrIntervals found;
    tree.FindOverlaps(from, to, found);
    std::vector<U64> got = Values(found), want;
    for (const AddrInterval& i : list)
      if (i.last >= from && i.start <= to)
        want.push_back(i.value);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want) << "round " << round;
  }
}

}  // namespace
