#include "ui/framework/model/LargeAllocator.h"

#include <cstdlib>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

// Below this a block stays on the ordinary heap.
const size_t kLargeBytes = size_t(4) << 20;
const size_t kHugePage = size_t(2) << 20;

}  // namespace

void* AllocateLarge(size_t bytes)
{
#ifdef __linux__
  if (bytes >= kLargeBytes) {
    void* block = nullptr;
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    if (posix_memalign(&block, kHugePage, rounded) != 0)
      throw std::bad_alloc();
    // A hint: without huge pages the block works as any other.
    madvise(block, rounded, MADV_HUGEPAGE);
    return block;
  }
#endif
  return ::operator new(bytes);
}

void FreeLarge(void* block, size_t bytes)
{
#ifdef __linux__
  if (bytes >= kLargeBytes) {
    free(block);
    return;
  }
#endif
  ::operator delete(block);
}
