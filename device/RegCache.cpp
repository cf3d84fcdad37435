#include "device/RegCache.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr U8 kNotRead = 3;
constexpr U8 kFailed = 1;

struct CPEntry {
  U32 hash = 0;
  std::string name;  // kept beside the hash, so that names of one hash stay apart
  U64 value = 0;
  U8 state = kNotRead;
};

struct RegCache {
  bool setUp = false;
  U32 capacity = 0;
  std::vector<U64> values;
  std::vector<U8> states;
  std::vector<U64> answerValues;
  std::vector<U8> answerStates;
  CPEntry cp[kRegCacheCPEntries];
  U32 cpUsed = 0;
  U32 cpNext = 0;
};

std::mutex cacheLock;
RegCache cache;

void InvalidateLocked()
{
  if (!cache.setUp)
    return;
  std::fill(cache.values.begin(), cache.values.end(), 0);
  std::fill(cache.answerValues.begin(), cache.answerValues.end(), 0);
  std::fill(cache.states.begin(), cache.states.end(), kNotRead);
  std::fill(cache.answerStates.begin(), cache.answerStates.end(), kNotRead);
  for (CPEntry& e : cache.cp)
    e = CPEntry();
  cache.cpUsed = 0;
  cache.cpNext = 0;
}

}  // namespace

I32 RegCache_Init(U32 capacity)
{
  std::lock_guard<std::mutex> lock(cacheLock);
  cache = RegCache();
  try {
    cache.values.resize(capacity);
    cache.states.resize(capacity);
    cache.answerValues.resize(capacity);
    cache.answerStates.resize(capacity);
  } catch (const std::bad_alloc&) {
    cache = RegCache();
    return -1;
  }
  cache.capacity = capacity;
  cache.setUp = true;
  InvalidateLocked();
  return 0;
}

I32 RegCache_Free()
{
  std::lock_guard<std::mutex> lock(cacheLock);
  cache = RegCache();
  return 0;
}

bool RegCache_IsSetUp()
{
  std::lock_guard<std::mutex> lock(cacheLock);
  return cache.setUp;
}

U32 RegCache_GetCapacity()
{
  std::lock_guard<std::mutex> lock(cacheLock);
  return cache.capacity;
}

void RegCache_Invalidate()
{
  std::lock_guard<std::mutex> lock(cacheLock);
  InvalidateLocked();
}

U32 RegCache_Read(U32 count, const U32* indices, U64** values, U8** states)
{
  std::lock_guard<std::mutex> lock(cacheLock);
  if (!cache.setUp || count == 0 || count > cache.capacity || !indices)
    return kFailed;
  U8 combined = 0;
  for (U32 i = 0; i < count; ++i) {
    const U32 r = indices[i];
    const bool known = r < cache.capacity;
    cache.answerValues[i] = known ? cache.values[r] : 0;
    cache.answerStates[i] = known ? cache.states[r] : kFailed;
    combined = std::max(combined, cache.answerStates[i]);
  }
  if (values)
    *values = cache.answerValues.data();
  if (states)
    *states = cache.answerStates.data();
  return combined;
}

I32 RegCache_Store(U32 index, U64 value, U8 state)
{
  std::lock_guard<std::mutex> lock(cacheLock);
  if (!cache.setUp || index >= cache.capacity)
    return -1;
  cache.values[index] = value;
  cache.states[index] = state;
  return 0;
}

U32 RegCache_HashName(const char* name)
{
  if (!name)
    return 0;
  U32 h = 5381;
  for (const char* p = name; *p; ++p)
    h = h * 33 + static_cast<U32>(static_cast<I32>(static_cast<signed char>(*p)));
  return h;
}

I32 RegCache_AddCPReg(const char* name, U64 value)
{
  std::lock_guard<std::mutex> lock(cacheLock);
  if (!cache.setUp)
    return -1;
  CPEntry& e = cache.cp[cache.cpNext];
  e.hash = RegCache_HashName(name);
  e.name = name ? name : "";
  e.value = value;
  e.state = 0;
  cache.cpNext = (cache.cpNext + 1) % kRegCacheCPEntries;
  cache.cpUsed = std::min(cache.cpUsed + 1, kRegCacheCPEntries);
  return 0;
}

U32 RegCache_FindCPReg(const char* name, U64* value)
{
  std::lock_guard<std::mutex> lock(cacheLock);
  const U32 hash = RegCache_HashName(name);
  for (U32 i = 0; i < cache.cpUsed; ++i) {
    const CPEntry& e = cache.cp[i];
    if (e.hash == hash && e.name == (name ? name : "")) {
      if (value)
        *value = e.value;
      return e.state;
    }
  }
  return kNotRead;
}
