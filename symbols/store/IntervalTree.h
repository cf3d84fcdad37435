// A centred interval tree over closed address intervals. The store builds
// one over its functions and one over its source files' code spans and asks
// them which intervals hold an address; callers rely on the order in which a
// query reports: a node's own matches (by start), then its left subtree,
// then its right subtree.
#pragma once

#include "core/Types.h"

#include <memory>
#include <vector>

struct AddrInterval {
  U64 start;
  U64 last;   // inclusive
  U64 value;
};

typedef std::vector<AddrInterval> AddrIntervals;

class AddrIntervalTree {
public:
  static constexpr size_t kMaxBucket = 512;

  AddrIntervalTree() = default;
  AddrIntervalTree(const AddrIntervalTree& other);
  AddrIntervalTree& operator=(const AddrIntervalTree& other);
  AddrIntervalTree(AddrIntervalTree&&) noexcept = default;
  AddrIntervalTree& operator=(AddrIntervalTree&&) noexcept = default;

  // A list of fewer than minBucket intervals, or a depth run out, makes a
  // leaf. Extents of 0 on both sides mean the top of the build.
  static AddrIntervalTree Build(AddrIntervals list, int depth, size_t minBucket, U64 leftExtent,
                                U64 rightExtent, size_t maxBucket = kMaxBucket);

  // Appends every interval that overlaps [start, last].
  void FindOverlaps(U64 start, U64 last, AddrIntervals& out) const;

  bool IsEmpty() const { return intervals_.empty() && !left_ && !right_; }
  // For tests of the build rule.
  const AddrIntervals& NodeIntervals() const { return intervals_; }
  U64 Centre() const { return centre_; }
  const AddrIntervalTree* Left() const { return left_.get(); }
  const AddrIntervalTree* Right() const { return right_.get(); }

private:
  AddrIntervals intervals_;  // sorted by start
  std::unique_ptr<AddrIntervalTree> left_;
  std::unique_ptr<AddrIntervalTree> right_;
  U64 centre_ = 0;
};
