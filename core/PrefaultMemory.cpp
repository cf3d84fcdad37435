/*
 * Asks the kernel to populate a buffer's whole pages with a single madvise call, whose result is
 * ignored.
 */
#include "core/PrefaultMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older kernels refuse it
#endif

void PrefaultMemory(void* p, size_t bytes)
{
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  if (!p || page == 0 || bytes < page)
    return;
  // The start rounds up and the end down, so no page shared with a neighbour is touched: with
  // 4096-byte pages, 0x3000 bytes at 0x1001 give 0x2000 to 0x4000.
  const uintptr_t start = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(page - 1);
  if (end > start)
    madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
}
