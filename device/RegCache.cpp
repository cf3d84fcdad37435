/*
 * Keeps register values between probe reads as parallel arrays, a value and a state per register
 * index, beside a ring of named coprocessor values. A successful RegCache_Init must come first, or
 * reads and stores are refused. Stores write the value and state arrays; a read copies the chosen
 * entries into separate answer arrays and hands out pointers to those. One lock guards the cache
 * inside each call but not those pointers afterwards: the next read overwrites what they show, and
 * RegCache_Init or RegCache_Free ends their life.
 */
#include "device/RegCache.h"

#include "device/Engine.h"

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

// The engine's register cache.
struct RegCacheState {
  std::mutex lock;
  RegCache cache;
};

RegCacheState& Regs()
{
  return EngineState<RegCacheState>();
}

// The caller holds the lock. std::mutex is not recursive, so this function must not take it again.
void InvalidateLocked()
{
  if (!Regs().cache.setUp)
    return;
  std::fill(Regs().cache.values.begin(), Regs().cache.values.end(), 0);
  std::fill(Regs().cache.answerValues.begin(), Regs().cache.answerValues.end(), 0);
  std::fill(Regs().cache.states.begin(), Regs().cache.states.end(), kNotRead);
  std::fill(Regs().cache.answerStates.begin(), Regs().cache.answerStates.end(), kNotRead);
  for (CPEntry& e : Regs().cache.cp)
    e = CPEntry();
  Regs().cache.cpUsed = 0;
  Regs().cache.cpNext = 0;
}

}  // namespace

I32 RegCache_Init(U32 capacity)
{
  std::lock_guard<std::mutex> lock(Regs().lock);
  // Starting from an empty cache drops the old contents and keeps setUp false until all four
  // arrays exist.
  Regs().cache = RegCache();
  try {
    Regs().cache.values.resize(capacity);
    Regs().cache.states.resize(capacity);
    Regs().cache.answerValues.resize(capacity);
    Regs().cache.answerStates.resize(capacity);
  } catch (const std::bad_alloc&) {
    Regs().cache = RegCache();
    return -1;
  }
  Regs().cache.capacity = capacity;
  Regs().cache.setUp = true;
  // resize fills the states with 0, which would read as valid; this pass turns them into "not
  // read". It does nothing without setUp, so the flag is set first.
  InvalidateLocked();
  return 0;
}

I32 RegCache_Free()
{
  std::lock_guard<std::mutex> lock(Regs().lock);
  Regs().cache = RegCache();
  return 0;
}

bool RegCache_IsSetUp()
{
  std::lock_guard<std::mutex> lock(Regs().lock);
  return Regs().cache.setUp;
}

U32 RegCache_GetCapacity()
{
  std::lock_guard<std::mutex> lock(Regs().lock);
  return Regs().cache.capacity;
}

void RegCache_Invalidate()
{
  std::lock_guard<std::mutex> lock(Regs().lock);
  InvalidateLocked();
}

U32 RegCache_Read(U32 count, const U32* indices, U64** values, U8** states)
{
  std::lock_guard<std::mutex> lock(Regs().lock);
  if (!Regs().cache.setUp || count == 0 || count > Regs().cache.capacity || !indices)
    return kFailed;
  // The highest state wins: 0, 0 and 3 combine to 3, so a result of 0 means that every listed
  // register is valid.
  U8 combined = 0;
  for (U32 i = 0; i < count; ++i) {
    const U32 r = indices[i];
    const bool known = r < Regs().cache.capacity;
    Regs().cache.answerValues[i] = known ? Regs().cache.values[r] : 0;
    Regs().cache.answerStates[i] = known ? Regs().cache.states[r] : kFailed;
    combined = std::max(combined, Regs().cache.answerStates[i]);
  }
  if (values)
    *values = Regs().cache.answerValues.data();
  if (states)
    *states = Regs().cache.answerStates.data();
  return combined;
}

I32 RegCache_Store(U32 index, U64 value, U8 state)
{
  std::lock_guard<std::mutex> lock(Regs().lock);
  if (!Regs().cache.setUp || index >= Regs().cache.capacity)
    return -1;
  Regs().cache.values[index] = value;
  Regs().cache.states[index] = state;
  return 0;
}

U32 RegCache_HashName(const char* name)
{
  if (!name)
    return 0;
  // For example, "a" gives 5381 * 33 + 97 = 177670. U32 arithmetic wraps on long names, which is
  // harmless for a hash.
  U32 h = 5381;
  for (const char* p = name; *p; ++p)
    h = h * 33 + static_cast<U32>(static_cast<I32>(static_cast<signed char>(*p)));
  return h;
}

I32 RegCache_AddCPReg(const char* name, U64 value)
{
  std::lock_guard<std::mutex> lock(Regs().lock);
  if (!Regs().cache.setUp)
    return -1;
  CPEntry& e = Regs().cache.cp[Regs().cache.cpNext];
  e.hash = RegCache_HashName(name);
  e.name = name ? name : "";
  e.value = value;
  e.state = 0;
  // After slot 99 comes slot 0, so the 101st entry replaces the first, while cpUsed stays at 100.
  Regs().cache.cpNext = (Regs().cache.cpNext + 1) % kRegCacheCPEntries;
  Regs().cache.cpUsed = std::min(Regs().cache.cpUsed + 1, kRegCacheCPEntries);
  return 0;
}

U32 RegCache_FindCPReg(const char* name, U64* value)
{
  std::lock_guard<std::mutex> lock(Regs().lock);
  const U32 hash = RegCache_HashName(name);
  for (U32 i = 0; i < Regs().cache.cpUsed; ++i) {
    const CPEntry& e = Regs().cache.cp[i];
    if (e.hash == hash && e.name == (name ? name : "")) {
      if (value)
        *value = e.value;
      return e.state;
    }
  }
  return kNotRead;
}
