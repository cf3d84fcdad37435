/*
 * Caches target memory per zone as a sparse table of 64 KB pages, each holding data bytes and a
 * state byte for every one of them. Range calls check the range, take the cache's lock and let
 * WalkPages cut the range into page shares; the helpers ending in Locked expect the lock to be
 * held already. Writes and reads create missing pages, while searching and invalidating stop at
 * them. Zones are added but never removed, and a reset refills pages in place, so a zone pointer
 * stays usable as long as the cache exists.
 */
#include "device/DataCache.h"

#include "device/DataCacheInternal.h"
#include "device/Engine.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

constexpr U32 kPageCount = 0x10000;
constexpr U32 kStoredNameLength = kDataCacheZoneNameSize - 2;  // 126
constexpr U8 kNotRead = 3;
constexpr U8 kFailed = 1;

// A page takes 128 KB, half of it states. It has no initialisers, so AllocPageLocked must fill
// both arrays before anyone reads them.
struct Page {
  U8 data[kDataCachePageSize];
  U8 states[kDataCachePageSize];
};

}  // namespace

struct DATA_CACHE_ZONE {
  char name[kDataCacheZoneNameSize] = {};
  std::unique_ptr<std::unique_ptr<Page>[]> pages;  // kPageCount, from the zone's creation
  // The slots holding a page: a reset at each halt visits these, not all
  // 65,536 slots of each zone.
  std::vector<U32> allocated;
};

namespace {

// The engine's cache.
struct CacheState {
  std::mutex lock;
  DATA_CACHE_ZONE zones[kDataCacheMaxZones];
  U32 zoneCount = 0;
  // Atomic because DataCache_FailPageAllocations sets it without taking the lock.
  std::atomic<bool> failAllocations{false};
};

CacheState& Cache()
{
  return EngineState<CacheState>();
}

// One page's share of a range: [begin, end) inside page p.
struct Share {
  U32 page;
  U32 begin;
  U32 end;
  U32 Size() const { return end - begin; }
};

bool Refused(U32 start, U32 n)
{
  // The sum is formed in 64 bits, since in 32 bits it would wrap and pass. Start 0xFFFFFFFE with n
  // = 1 ends at 0xFFFFFFFF and is accepted; n = 2 is refused.
  return U64(start) + n > 0xFFFFFFFFull;
}

// Calls visit(share, position in the caller's arrays) for each page of the
// range while it returns true.
template <class Visit>
void WalkPages(U32 start, U32 n, Visit visit)
{
  const U32 end = start + n;  // not refused: no wrap
  const U32 first = start >> 16;
  const U32 last = end >> 16;
  U32 position = 0;
  for (U32 p = first; p <= last; ++p) {
    // Start 0x1FFF0 with n = 0x20 ends at 0x20010: page 1 gets [0xFFF0, 0x10000) at position 0,
    // page 2 gets [0, 0x10) at position 16. Start 0 with n = 0x10000 gives all of page 0 and then
    // the empty share [0, 0) of page 1, which visitors must cope with.
    const Share share{p, p == first ? start & 0xFFFF : 0, p == last ? end & 0xFFFF : kDataCachePageSize};
    if (!visit(share, position))
      return;
    position += share.Size();
  }
}

bool SameName(const char* stored, const char* name)
{
  // Only the kept length is compared, so a longer name still finds the zone stored under its cut
  // form, and two names that differ only after 126 characters share a zone.
  return std::strncmp(stored, name, kStoredNameLength) == 0;
}

DATA_CACHE_ZONE* FindZoneLocked(const char* name)
{
  if (!name)
    name = "";
  for (U32 i = 0; i < Cache().zoneCount; ++i) {
    if (SameName(Cache().zones[i].name, name))
      return &Cache().zones[i];
  }
  return nullptr;
}

Page* GetPage(DATA_CACHE_ZONE* zone, U32 page)
{
  // Looks up without allocating; null means that nothing has touched the page yet. The modulo
  // keeps any page number inside the table, so page 65,536 is page 0.
  return zone->pages[page % kPageCount].get();
}

Page* AllocPageLocked(DATA_CACHE_ZONE* zone, U32 page)
{
  std::unique_ptr<Page>& slot = zone->pages[page % kPageCount];
  // The failure switch affects only empty slots; a page that exists is still returned.
  if (!slot && !Cache().failAllocations.load()) {
    slot.reset(new (std::nothrow) Page);
    if (slot) {
      // Recorded so that ResetZoneLocked finds the page; a page left out would keep stale data
      // across a reset.
      zone->allocated.push_back(page % kPageCount);
      std::memset(slot->data, 0, sizeof slot->data);
      std::memset(slot->states, kNotRead, sizeof slot->states);
    }
  }
  return slot.get();
}

U8 Combine(U8 a, U8 b)
{
  return std::max(a, b);  // 3 over 2 over 1 over 0
}

U8 ShareState(const Page* page, U32 begin, U32 end)
{
  U8 state = 0;
  // Stops at the first 3, since no later byte can raise the result further.
  for (U32 i = begin; i < end && state != kNotRead; ++i)
    state = Combine(state, page->states[i]);
  return state;
}

U32 ReadLocked(DATA_CACHE_ZONE* zone, U32 start, U32 n, U8* data, U8* states)
{
  if (!zone)
    return kNotRead;
  if (n == 0 || Refused(start, n))
    return kFailed;
  U8 result = 0;
  WalkPages(start, n, [&](const Share& s, U32 at) {
    // Reading creates the page even for an empty share. Fresh bytes carry state 3, so a range
    // never filled reads as zeros with the result 3.
    const Page* page = AllocPageLocked(zone, s.page);
    if (s.Size() == 0)
      return true;
    if (!page) {
      // No memory for the page: its bytes read as failed.
      if (data)
        std::memset(data + at, 0, s.Size());
      if (states)
        std::memset(states + at, kFailed, s.Size());
      result = Combine(result, kFailed);
      return true;
    }
    if (data)
      std::memcpy(data + at, page->data + s.begin, s.Size());
    if (states)
      std::memcpy(states + at, page->states + s.begin, s.Size());
    result = Combine(result, ShareState(page, s.begin, s.end));
    return true;
  });
  return result;
}

bool StoreShareLocked(DATA_CACHE_ZONE* zone, U32 page, U32 offset, U32 n, const U8* data, const U8* states)
{
  if (U64(offset) + n > kDataCachePageSize)
    return false;
  Page* p = AllocPageLocked(zone, page);
  if (!p)
    return false;
  std::memcpy(p->data + offset, data, n);
  // Without states the bytes count as valid, which is how DataCache_StoreValue marks its value.
  if (states)
    std::memcpy(p->states + offset, states, n);
  else
    std::memset(p->states + offset, 0, n);
  return true;
}

I32 WriteLocked(DATA_CACHE_ZONE* zone, U32 start, U32 n, const U8* data, const U8* states)
{
  if (!zone || !data || n == 0 || Refused(start, n))
    return -1;
  U32 stored = 0;
  WalkPages(start, n, [&](const Share& s, U32 at) {
    // A page that cannot be allocated ends the walk, but earlier shares stay stored. Thirty-two
    // bytes split evenly over two pages return 16 when the second page fails, so callers compare
    // the result with n.
    if (!StoreShareLocked(zone, s.page, s.begin, s.Size(), data + at, states ? states + at : nullptr))
      return false;
    stored += s.Size();
    return true;
  });
  return static_cast<I32>(stored);
}

void ResetZoneLocked(DATA_CACHE_ZONE* zone)
{
  for (U32 p : zone->allocated) {
    Page* page = zone->pages[p].get();
    std::memset(page->data, 0, sizeof page->data);
    std::memset(page->states, kNotRead, sizeof page->states);
  }
}

}  // namespace

DATA_CACHE_ZONE* DataCache_FindZone(const char* name)
{
  std::lock_guard<std::mutex> lock(Cache().lock);
  return FindZoneLocked(name);
}

DATA_CACHE_ZONE* DataCache_GetOrAddZone(const char* name)
{
  // Search and insertion share one lock, so two threads asking for the same new name get the same
  // zone.
  std::lock_guard<std::mutex> lock(Cache().lock);
  if (DATA_CACHE_ZONE* zone = FindZoneLocked(name))
    return zone;
  if (Cache().zoneCount == kDataCacheMaxZones)
    return nullptr;
  DATA_CACHE_ZONE& zone = Cache().zones[Cache().zoneCount];
  std::memset(zone.name, 0, sizeof zone.name);
  // At most 126 characters go into the 128 zeroed bytes, so the name is always terminated.
  std::strncpy(zone.name, name ? name : "", kStoredNameLength);
  zone.pages.reset(new std::unique_ptr<Page>[kPageCount]);
  zone.allocated.clear();
  // Counted last: if allocating the page table throws, the half-made entry stays invisible and the
  // next call reuses it.
  ++Cache().zoneCount;
  return &zone;
}

I64 DataCache_FindState(DATA_CACHE_ZONE* zone, U32 start, U32 n, U8 state)
{
  if (!zone || Refused(start, n))
    return -1;
  std::lock_guard<std::mutex> lock(Cache().lock);
  I64 found = -1;
  WalkPages(start, n, [&](const Share& s, U32) {
    const Page* page = GetPage(zone, s.page);
    // A hit on an earlier page wins over a missing later one. The page of an empty last share
    // counts too: start 0 with n = 0x10000 and no hit gives -2 if page 1 is missing.
    if (!page) {
      found = -2;
      return false;
    }
    const U8* hit = static_cast<const U8*>(std::memchr(page->states + s.begin, state, s.Size()));
    if (hit) {
      // The hit's offset is taken from the page's start, not the share's: offset 0x10 in page 2
      // gives 0x20010.
      found = I64(s.page) * kDataCachePageSize + (hit - page->states);
      return false;
    }
    return true;
  });
  return found;
}

U32 DataCache_InvalidateRange(DATA_CACHE_ZONE* zone, U32 start, U32 n, U8 state)
{
  if (!zone || Refused(start, n))
    return 0;
  std::lock_guard<std::mutex> lock(Cache().lock);
  U32 count = 0;
  WalkPages(start, n, [&](const Share& s, U32) {
    Page* page = GetPage(zone, s.page);
    if (!page || s.Size() == 0)
      return false;
    // Only the states change; the old data bytes stay in the page.
    std::memset(page->states + s.begin, state, s.Size());
    count += s.Size();
    return true;
  });
  return count;
}

I32 DataCache_Write(DATA_CACHE_ZONE* zone, U32 start, U32 n, const U8* data, const U8* states)
{
  std::lock_guard<std::mutex> lock(Cache().lock);
  return WriteLocked(zone, start, n, data, states);
}

U32 DataCache_Read(DATA_CACHE_ZONE* zone, U32 start, U32 n, U8* data, U8* states)
{
  std::lock_guard<std::mutex> lock(Cache().lock);
  return ReadLocked(zone, start, n, data, states);
}

I32 DataCache_StoreValue(DATA_CACHE_ZONE* zone, U32 address, U32 size, const U8* value)
{
  if (!zone || size == 0 || size > 8 || Refused(address, size))
    return -1;
  U8 scratch[8] = {};
  if (value)
    std::memcpy(scratch, value, size);
  // DataCache_Write takes the lock itself and the mutex is not recursive, so it must not be held
  // here. A null value stores zeros. After -1, the first bytes of a value crossing a page boundary
  // may already be stored.
  return DataCache_Write(zone, address, size, scratch, nullptr) == static_cast<I32>(size) ? 0 : -1;
}

U32 DataCache_LoadValue(DATA_CACHE_ZONE* zone, U32 address, U32 size, U8* value)
{
  if (!zone || size == 0 || size > 8)
    return kNotRead;
  if (Refused(address, size))
    return kFailed;
  U8 scratch[8] = {};
  const U32 state = DataCache_Read(zone, address, size, scratch, nullptr);
  // Going through scratch keeps the caller's value untouched unless all its bytes are valid.
  if (state == 0 && value)
    std::memcpy(value, scratch, size);
  return state;
}

I32 DataCache_StoreByName(const char* name, U32 start, U32 n, const U8* data, const U8* states)
{
  // The lock is taken twice, once for the zone and once for the bytes, which works because zones
  // are never removed. With a full table the zone is null and the write returns -1.
  return DataCache_Write(DataCache_GetOrAddZone(name), start, n, data, states);
}

U32 DataCache_LoadByName(const char* name, U32 start, U32 n, U8* data, U8* states)
{
  // Does not create the zone: an unknown name gives 3 and leaves both arrays untouched.
  return DataCache_Read(DataCache_FindZone(name), start, n, data, states);
}

void DataCache_ResetZone(DATA_CACHE_ZONE* zone)
{
  if (!zone)
    return;
  std::lock_guard<std::mutex> lock(Cache().lock);
  ResetZoneLocked(zone);
}

void DataCache_Clear()
{
  std::lock_guard<std::mutex> lock(Cache().lock);
  for (U32 i = 0; i < Cache().zoneCount; ++i)
    ResetZoneLocked(&Cache().zones[i]);
}

I32 DataCache_AllocPage(DATA_CACHE_ZONE* zone, U32 page)
{
  if (!zone)
    return -1;
  std::lock_guard<std::mutex> lock(Cache().lock);
  return AllocPageLocked(zone, page) ? 0 : -1;
}

U32 DataCache_GetPageState(DATA_CACHE_ZONE* zone, U32 page, U32 offset, U32 n)
{
  if (!zone)
    return kFailed;
  std::lock_guard<std::mutex> lock(Cache().lock);
  // Unlike DataCache_LoadPage, this only looks and never creates the page.
  const Page* p = GetPage(zone, page);
  if (!p)
    return kFailed;
  if (U64(offset) + n > kDataCachePageSize)
    return 0;
  return ShareState(p, offset, offset + n);
}

I32 DataCache_StorePage(DATA_CACHE_ZONE* zone, U32 page, U32 offset, U32 n, const U8* data, const U8* states)
{
  if (!zone || (!data && n > 0))
    return -1;
  std::lock_guard<std::mutex> lock(Cache().lock);
  return StoreShareLocked(zone, page, offset, n, data, states) ? 0 : -1;
}

I32 DataCache_LoadPage(DATA_CACHE_ZONE* zone, U32 page, U32 offset, U32 n, U8* data, U8* states)
{
  if (!zone || n == 0 || U64(offset) + n > kDataCachePageSize)
    return -1;
  std::lock_guard<std::mutex> lock(Cache().lock);
  const Page* p = AllocPageLocked(zone, page);
  if (!p)
    return -1;
  if (data)
    std::memcpy(data, p->data + offset, n);
  if (states)
    std::memcpy(states, p->states + offset, n);
  return ShareState(p, offset, offset + n);
}

void DataCache_FailPageAllocations(bool fail)
{
  Cache().failAllocations.store(fail);
}
