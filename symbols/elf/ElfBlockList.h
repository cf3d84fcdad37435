// Records appended one by one and found by position, kept in large blocks:
// they never move once stored (the engine keeps pointers to them), and a
// program's millions of records take a few hundred allocations instead of
// one per handful of records. A block is filled up, so its pages are made
// present at once.
#pragma once

#include "core/PrefaultMemory.h"

#include <cstddef>
#include <vector>

template <typename T, size_t kBlock = 8192>
class ElfBlockList {
public:
  void push_back(const T& value)
  {
    if (blocks_.empty() || blocks_.back().size() == kBlock) {
      blocks_.emplace_back();
      blocks_.back().reserve(kBlock);
    }
    blocks_.back().push_back(value);
    ++size_;
  }
  T& back() { return blocks_.back().back(); }
  T& operator[](size_t i) { return blocks_[i / kBlock][i % kBlock]; }
  const T& operator[](size_t i) const { return blocks_[i / kBlock][i % kBlock]; }
  size_t size() const { return size_; }
  // Gives the memory back.
  void clear()
  {
    std::vector<Block>().swap(blocks_);
    size_ = 0;
  }

private:
  typedef std::vector<T, PrefaultAllocator<T>> Block;
  std::vector<Block> blocks_;  // each holds at most kBlock, its room taken once
  size_t size_ = 0;
};
