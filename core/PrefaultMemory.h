// Large buffers about to be written whole: their pages are made present in
// one call instead of one page fault each as they are first written, which
// costs several times less where page faults are slow (virtual machines).
// Only for room that will be used: the pages become resident at once.
#pragma once

#include <cstddef>
#include <memory>

// Makes the whole pages inside [p, p + bytes) present; does nothing where
// the system cannot (the pages then fault in as they are written).
void PrefaultMemory(void* p, size_t bytes);

// An allocator for containers whose allocations are filled up: those of
// 64 KB or more are prefaulted.
template <typename T>
struct PrefaultAllocator {
  typedef T value_type;
  static constexpr size_t kMinBytes = 64 * 1024;

  PrefaultAllocator() = default;
  template <typename U>
  PrefaultAllocator(const PrefaultAllocator<U>&) noexcept
  {
  }

  T* allocate(size_t n)
  {
    T* p = std::allocator<T>().allocate(n);
    if (n * sizeof(T) >= kMinBytes)
      PrefaultMemory(p, n * sizeof(T));
    return p;
  }
  void deallocate(T* p, size_t n) noexcept { std::allocator<T>().deallocate(p, n); }

  template <typename U>
  bool operator==(const PrefaultAllocator<U>&) const noexcept
  {
    return true;
  }
  template <typename U>
  bool operator!=(const PrefaultAllocator<U>&) const noexcept
  {
    return false;
  }
};
