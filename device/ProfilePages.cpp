/*
 * Keeps profile counters in a two-level table, where the upper address bits pick a page and the
 * lower ones a counter in it. Writes allocate the page; reads never do. The tables belong to the
 * current engine, so their pointers die with it.
 */
#include "device/ProfilePages.h"

#include "device/Engine.h"

#include <cstdlib>

namespace {

// The engine's pool; its counter pages go with it.
struct TablePool {
  ~TablePool()
  {
    for (PROFILE_PAGES& table : tables)
      ProfilePages_FreePages(&table);
  }

  PROFILE_PAGES tables[kProfileTablePool] = {};
  U32 taken = 1;  // the global table is always in use
};

TablePool& Pool()
{
  return EngineState<TablePool>();
}

U32 PageOf(U32 address)
{
  return address >> 20;
}

// Address 0x100006 lies in page 1, counter 3; 0x100007 shares that counter. The mask needs a power
// of two.
U32 CounterOf(U32 address)
{
  return (address >> 1) & (kProfilePageCounters - 1);
}

U64* Page(PROFILE_PAGES* table, U32 address)
{
  U64*& page = table->pages[PageOf(address)];
  // A failed allocation leaves the slot null, so the next write tries again.
  if (!page)
    page = static_cast<U64*>(std::calloc(kProfilePageCounters, sizeof(U64)));
  return page;
}

}  // namespace

PROFILE_PAGES* ProfilePages_Global()
{
  return &Pool().tables[0];
}

PROFILE_PAGES* ProfilePages_TakeTable()
{
  if (Pool().taken >= kProfileTablePool)
    return nullptr;
  // Hands out tables 1 to 7; ProfilePages_FreePages empties a table but doesn't return it to the
  // pool.
  return &Pool().tables[Pool().taken++];
}

int ProfilePages_Set(PROFILE_PAGES* table, U32 address, U64 value)
{
  U64* page = table ? Page(table, address) : nullptr;
  if (!page)
    return -1;
  page[CounterOf(address)] = value;
  return 0;
}

int ProfilePages_Increment(U32 address)
{
  U64* page = Page(ProfilePages_Global(), address);
  if (!page)
    return -1;
  ++page[CounterOf(address)];
  return 0;
}

U64 ProfilePages_Get(const PROFILE_PAGES* table, U32 address)
{
  const U64* page = table ? table->pages[PageOf(address)] : nullptr;
  return page ? page[CounterOf(address)] : 0;
}

void ProfilePages_FreePages(PROFILE_PAGES* table)
{
  if (!table)
    return;
  for (U64*& page : table->pages) {
    std::free(page);
    page = nullptr;
  }
}

U32 ProfilePages_PageCount(const PROFILE_PAGES* table)
{
  U32 n = 0;
  for (const U64* page : table->pages)
    n += page ? 1 : 0;
  return n;
}
