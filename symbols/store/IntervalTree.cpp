/*
 * Splits a list of closed address intervals around a centre address at each node, so that a query
 * can skip halves that cannot overlap it. Build sorts the list once at the top and partitions it
 * recursively; FindOverlaps depends on that order to end its scans early. Copies are deep, each
 * node owning its children.
 */
#include "symbols/store/IntervalTree.h"

#include <algorithm>

namespace {

// Stable, so intervals with equal starts keep their input order, and queries report them in it.
void SortByStart(AddrIntervals& list)
{
  std::stable_sort(list.begin(), list.end(),
                   [](const AddrInterval& a, const AddrInterval& b) { return a.start < b.start; });
}

// Recurses through the copy constructor, which calls this again for both children.
std::unique_ptr<AddrIntervalTree> CopyOf(const std::unique_ptr<AddrIntervalTree>& node)
{
  return node ? std::make_unique<AddrIntervalTree>(*node) : nullptr;
}

}  // namespace

AddrIntervalTree::AddrIntervalTree(const AddrIntervalTree& other)
  : intervals_(other.intervals_), left_(CopyOf(other.left_)), right_(CopyOf(other.right_)),
    centre_(other.centre_)
{
}

AddrIntervalTree& AddrIntervalTree::operator=(const AddrIntervalTree& other)
{
  if (this != &other) {
    intervals_ = other.intervals_;
    left_ = CopyOf(other.left_);
    right_ = CopyOf(other.right_);
    centre_ = other.centre_;
  }
  return *this;
}

AddrIntervalTree AddrIntervalTree::Build(AddrIntervals list, int depth, size_t minBucket, U64 leftExtent,
                                         U64 rightExtent, size_t maxBucket)
{
  AddrIntervalTree node;
  --depth;
  // A depth of 0 or 1 makes a leaf whatever the list's size. The smaller of the two bucket limits
  // decides: with 1000 and 512, a list of 600 still splits.
  if (depth <= 0 || list.empty() || (list.size() < minBucket && list.size() < maxBucket)) {
    SortByStart(list);
    list.shrink_to_fit();
    node.intervals_ = std::move(list);
    return node;
  }
  // Only the top of a build sorts; partitioning keeps the order below.
  if (leftExtent == 0 && rightExtent == 0) {
    SortByStart(list);
    leftExtent = list.front().start;
    for (const AddrInterval& i : list)
      rightExtent = std::max(rightExtent, i.last);
  }
  // The median start: for [10,12], [15,40], [30,35] it is 15, which sends the first left and the
  // third right and keeps the second here.
  node.centre_ = list[list.size() / 2].start;
  AddrIntervals leftList, rightList;
  for (const AddrInterval& i : list) {
    if (i.last < node.centre_)
      leftList.push_back(i);
    else if (i.start > node.centre_)
      rightList.push_back(i);
    else
      node.intervals_.push_back(i);
  }
  // The halves and the node hold every interval now: a large program's list
  // freed before the halves are built keeps the load's peak lower.
  AddrIntervals().swap(list);
  node.intervals_.shrink_to_fit();
  if (!leftList.empty())
    node.left_ = std::make_unique<AddrIntervalTree>(
        Build(std::move(leftList), depth, minBucket, leftExtent, node.centre_, maxBucket));
  if (!rightList.empty())
    node.right_ = std::make_unique<AddrIntervalTree>(
        Build(std::move(rightList), depth, minBucket, node.centre_, rightExtent, maxBucket));
  return node;
}

void AddrIntervalTree::FindOverlaps(U64 start, U64 last, AddrIntervals& out) const
{
  for (const AddrIntervalTree* node = this; node;) {
    // The node's intervals are sorted by start: the scan ends at the first
    // one that begins after the query.
    for (const AddrInterval& i : node->intervals_) {
      if (i.start > last)
        break;
      if (i.last >= start)
        out.push_back(i);
    }
    // Left intervals end before the centre and right ones start after it, so a query of [20,32] at
    // centre 15 goes right only.
    const bool goLeft = node->left_ && start <= node->centre_;
    const bool goRight = node->right_ && last >= node->centre_;
    if (goLeft && goRight) {
      // Recursing left before looping on to the right keeps the reporting order.
      node->left_->FindOverlaps(start, last, out);
      node = node->right_.get();
    } else {
      node = goLeft ? node->left_.get() : goRight ? node->right_.get() : nullptr;
    }
  }
}
