#include "core/Util.h"

#include <cstdio>
#include <cstdlib>

void* UTIL_Malloc(U32 size)
{
  void* p = std::malloc(size);
  if (!p) {
    // There is no safe way to ask the user from any thread: say why and stop.
    char text[64];
    UTIL_snprintf(text, sizeof text, "Failed to allocate 0x%.8X bytes of memory!", size);
    std::fprintf(stderr, "Error: %s\n", text);
    std::abort();
  }
  return p;
}

void UTIL_Free(void* p)
{
  std::free(p);
}

thread_local const void* UTIL_LastLowerElement = nullptr;

namespace {

template <typename T>
int Compare(const T* a, const T* b)
{
  if (*a == *b)
    return 0;
  if (*a < *b)
    return -1;
  UTIL_LastLowerElement = b;
  return 1;
}

}  // namespace

int UTIL_CompareI64(const I64* a, const I64* b)
{
  return Compare(a, b);
}

int UTIL_CompareI32(const I32* a, const I32* b)
{
  return Compare(a, b);
}

int UTIL_CompareDouble(const double* a, const double* b)
{
  return Compare(a, b);
}
