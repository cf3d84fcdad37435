// An allocator for the arrays of one entry per row of a large table (a
// million rows make tens of megabytes): on Linux such a block asks for
// transparent huge pages, so that its first use takes one page fault per
// two megabytes rather than one per four kilobytes, which on a virtual
// machine costs more than filling the array. Smaller blocks, and other
// systems, use the ordinary heap.
#pragma once

#include <cstddef>
#include <new>

void* AllocateLarge(size_t bytes);
void FreeLarge(void* block, size_t bytes);

template <class T>
class CLargeAllocator {
public:
  using value_type = T;

  CLargeAllocator() = default;
  template <class U>
  CLargeAllocator(const CLargeAllocator<U>&)
  {
  }

  T* allocate(size_t n) { return static_cast<T*>(AllocateLarge(n * sizeof(T))); }
  void deallocate(T* block, size_t n) { FreeLarge(block, n * sizeof(T)); }

  template <class U>
  bool operator==(const CLargeAllocator<U>&) const
  {
    return true;
  }
  template <class U>
  bool operator!=(const CLargeAllocator<U>&) const
  {
    return false;
  }
};
