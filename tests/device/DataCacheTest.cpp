// The target data cache and the register cache: their edge cases as tables,
// and 100,000 random operations on the data cache across page borders and
// the top of the address space against a plain model of address -> byte and
// state.
#include "device/DataCache.h"
#include "device/DataCacheInternal.h"
#include "device/RegCache.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Takes ints so the tables can use plain literals; the iterator constructor narrows each one to
// U8.
std::vector<U8> Bytes(std::initializer_list<int> values)
{
  return std::vector<U8>(values.begin(), values.end());
}

// ---- Edge cases ----

TEST(DataCache, ReadsCombineTheStatesOfEveryPageShare)
{
  DATA_CACHE_ZONE* z = DataCache_GetOrAddZone("shares");
  ASSERT_NE(z, nullptr);
  const std::vector<U8> two = Bytes({0x11, 0x22});
  // Null states store the bytes as state 0. The end address 0x10000 lies on page 1, so this write
  // allocates page 1 as well, without storing anything there.
  ASSERT_EQ(DataCache_Write(z, 0xFFFE, 2, two.data(), nullptr), 2);
  std::vector<U8> data(4), states(4);
  // Two bytes of page 0 valid, two of page 1 never read.
  EXPECT_EQ(DataCache_Read(z, 0xFFFE, 4, data.data(), states.data()), 3u);
  EXPECT_EQ(data, Bytes({0x11, 0x22, 0, 0}));
  EXPECT_EQ(states, Bytes({0, 0, 3, 3}));
  const std::vector<U8> requested = Bytes({2, 1});
  ASSERT_EQ(DataCache_Write(z, 0x10000, 2, two.data(), requested.data()), 2);
  // The combined state is the highest of the single ones: states 0, 0, 2 and 1 give 2. A null data
  // pointer asks for the states alone.
  EXPECT_EQ(DataCache_Read(z, 0xFFFE, 4, nullptr, states.data()), 2u);
  EXPECT_EQ(states, Bytes({0, 0, 2, 1}));
  EXPECT_EQ(DataCache_Read(z, 0x10001, 1, nullptr, nullptr), 1u);
  EXPECT_EQ(DataCache_FindState(z, 0xFFFE, 4, 1), 0x10001);
  // Both pages exist and no byte in the range is left in state 3, so the answer is -1 (not found)
  // and not -2 (page missing).
  EXPECT_EQ(DataCache_FindState(z, 0xFFFE, 4, 3), -1);
}

// The walk over pages runs from start >> 16 to (start + n) >> 16 inclusive. A range that ends
// exactly on a border therefore also touches the page after it: 0x0FFF0 + 0x10 = 0x10000 reaches
// page 1 with no bytes in it.
TEST(DataCache, TheEndsPageIsVisitedEvenWithAnEmptyShare)
{
  DATA_CACHE_ZONE* z = DataCache_GetOrAddZone("end page");
  const std::vector<U8> bytes(16, 0xAB);
  ASSERT_EQ(DataCache_Write(z, 0x2FFF0, 16, bytes.data(), nullptr), 16);  // pages 2 and 3
  EXPECT_EQ(DataCache_FindState(z, 0x0FFF0, 0x10, 3), -2) << "page 1 is visited and missing";
  EXPECT_EQ(DataCache_InvalidateRange(z, 0x0FFF0, 0x10, 2), 0u) << "page 0 is missing";
  EXPECT_EQ(DataCache_Read(z, 0x0FFF0, 0x10, nullptr, nullptr), 3u);
  EXPECT_EQ(DataCache_FindState(z, 0x0FFF0, 0x10, 0), -1) << "the read allocated pages 0 and 1";
  // Page 3 is present but has an empty share here, so the count is just the 16 bytes of page 2.
  // The last argument is the state the bytes are given.
  EXPECT_EQ(DataCache_InvalidateRange(z, 0x2FFF0, 0x10, 1), 0x10u);
  EXPECT_EQ(DataCache_FindState(z, 0x2FFF0, 0x10, 1), 0x2FFF0);
}

// The end address start + n must itself fit in 32 bits, so the byte at 0xFFFFFFFF cannot be
// cached. 0xFFFFFFF0 + 0x10 is 0x100000000 and refused, while 0xFFFFFFF0 + 0x0F is 0xFFFFFFFF and
// accepted. Each function reports a refusal with its own value.
TEST(DataCache, RangesReachingTheTopOfTheAddressSpaceAreRefused)
{
  DATA_CACHE_ZONE* z = DataCache_GetOrAddZone("");
  const std::vector<U8> bytes(0x20, 1);
  struct Case {
    U32 start;
    U32 n;
    bool refused;
  };
  const Case cases[] = {
    {0xFFFFFFF0, 0x20, true}, {0xFFFFFFF0, 0x10, true}, {0xFFFFFFFF, 1, true},
    {0xFFFFFFF0, 0x0F, false}, {0xFFFFFFFE, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start + c.n);
    if (c.refused) {
      EXPECT_EQ(DataCache_Read(z, c.start, c.n, nullptr, nullptr), 1u);
      EXPECT_EQ(DataCache_Write(z, c.start, c.n, bytes.data(), nullptr), -1);
      EXPECT_EQ(DataCache_FindState(z, c.start, c.n, 0), -1);
      EXPECT_EQ(DataCache_InvalidateRange(z, c.start, c.n, 0), 0u);
      // A value has at most 8 bytes, so the size is capped, and the shorter range may fit where
      // the full one did not: 0xFFFFFFF0 + 8 is accepted, 0xFFFFFFFF + 1 is not.
      EXPECT_EQ(DataCache_StoreValue(z, c.start, c.n > 8 ? 8 : c.n, bytes.data()), U64(c.start) + 8 > 0xFFFFFFFFull ? -1 : 0);
    } else {
      EXPECT_EQ(DataCache_Write(z, c.start, c.n, bytes.data(), nullptr), static_cast<I32>(c.n));
      EXPECT_EQ(DataCache_Read(z, c.start, c.n, nullptr, nullptr), 0u);
    }
  }
  U8 value[8] = {};
  EXPECT_EQ(DataCache_LoadValue(z, 0xFFFFFFFC, 4, value), 1u);
}

TEST(DataCache, ValuesAndArguments)
{
  DATA_CACHE_ZONE* z = DataCache_GetOrAddZone("values");
  const U8 in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  U8 out[8] = {};
  // Values are 1 to 8 bytes long. A bad size or a null zone gives -1 when storing but state 3 when
  // loading, the same answer as for bytes not yet read.
  EXPECT_EQ(DataCache_StoreValue(z, 0x1000, 9, in), -1);
  EXPECT_EQ(DataCache_StoreValue(z, 0x1000, 0, in), -1);
  EXPECT_EQ(DataCache_StoreValue(nullptr, 0x1000, 4, in), -1);
  EXPECT_EQ(DataCache_LoadValue(z, 0x1000, 9, out), 3u);
  EXPECT_EQ(DataCache_LoadValue(nullptr, 0x1000, 4, out), 3u);
  EXPECT_EQ(DataCache_LoadValue(z, 0x1000, 4, out), 3u);
  EXPECT_EQ(out[0], 0) << "copied only when valid";
  EXPECT_EQ(DataCache_StoreValue(z, 0x1000, 4, in), 0);
  EXPECT_EQ(DataCache_LoadValue(z, 0x1000, 4, out), 0u);
  EXPECT_EQ(std::vector<U8>(out, out + 4), Bytes({1, 2, 3, 4}));
  // Half of this value is known: 0x1002 and 0x1003 are in state 0, but 0x1004 and 0x1005 are still
  // in state 3, and the highest state decides.
  EXPECT_EQ(DataCache_LoadValue(z, 0x1002, 4, out), 3u);

  EXPECT_EQ(DataCache_Write(z, 0x1000, 0, in, nullptr), -1);
  EXPECT_EQ(DataCache_Write(z, 0x1000, 4, nullptr, nullptr), -1);
  EXPECT_EQ(DataCache_Write(nullptr, 0x1000, 4, in, nullptr), -1);
  EXPECT_EQ(DataCache_Read(z, 0x1000, 0, out, nullptr), 1u);
  EXPECT_EQ(DataCache_Read(nullptr, 0x1000, 4, out, nullptr), 3u);
  EXPECT_EQ(DataCache_FindState(nullptr, 0x1000, 4, 0), -1);

  EXPECT_EQ(DataCache_StoreByName("by name", 0x20, 8, in, nullptr), 8);
  EXPECT_EQ(DataCache_LoadByName("by name", 0x20, 8, out, nullptr), 0u);
  EXPECT_EQ(DataCache_LoadByName("no such zone", 0x20, 8, out, nullptr), 3u);

  // The per-page operations.
  EXPECT_EQ(DataCache_GetPageState(z, 0x4444, 0, 4), 1u) << "missing page";
  // These functions take a page number and an offset, not an address. Asking for the state of a
  // missing page leaves it missing, but loading from it allocates it, so the next query answers 3
  // instead of 1.
  EXPECT_EQ(DataCache_LoadPage(z, 0x4444, 0, 4, out, nullptr), 3);
  EXPECT_EQ(DataCache_GetPageState(z, 0x4444, 0, 4), 3u);
  EXPECT_EQ(DataCache_GetPageState(z, 0x4444, 0xFFFF, 2), 0u) << "a share past the page";
  EXPECT_EQ(DataCache_LoadPage(z, 0x4444, 0, 0, out, nullptr), -1);
  // Offset 0xFFFF plus 2 bytes runs past the 0x10000 bytes of a page. Load and store answer -1 to
  // this, whereas the state query above answers 0.
  EXPECT_EQ(DataCache_LoadPage(z, 0x4444, 0xFFFF, 2, out, nullptr), -1);
  EXPECT_EQ(DataCache_StorePage(z, 0x4444, 2, 2, in, nullptr), 0);
  EXPECT_EQ(DataCache_LoadPage(z, 0x4444, 2, 2, out, nullptr), 0);
  EXPECT_EQ(DataCache_StorePage(z, 0x4444, 0xFFFF, 2, in, nullptr), -1);
}

// Clearing forgets contents but not structure: zone pointers held by callers stay usable, and the
// pages remain allocated with their bytes back at 0 in state 3.
TEST(DataCache, ClearKeepsZonesAndPages)
{
  DATA_CACHE_ZONE* a = DataCache_GetOrAddZone("a");
  DATA_CACHE_ZONE* b = DataCache_GetOrAddZone("b");
  const std::vector<U8> bytes(8, 0x5A);
  DataCache_Write(a, 0x100, 8, bytes.data(), nullptr);
  DataCache_Write(b, 0x70000, 8, bytes.data(), nullptr);
  DataCache_Clear();
  EXPECT_EQ(DataCache_FindZone("a"), a);
  EXPECT_EQ(DataCache_FindZone("b"), b);
  std::vector<U8> data(8, 1), states(8);
  // A freed page would answer -2 here; finding state 3 at the first address shows that the page is
  // still there.
  EXPECT_EQ(DataCache_FindState(a, 0x100, 8, 3), 0x100) << "the page stays";
  EXPECT_EQ(DataCache_Read(b, 0x70000, 8, data.data(), states.data()), 3u);
  EXPECT_EQ(data, std::vector<U8>(8, 0));
  EXPECT_EQ(states, std::vector<U8>(8, 3));
  // Resetting one zone leaves the other.
  DataCache_Write(a, 0x100, 8, bytes.data(), nullptr);
  DataCache_Write(b, 0x100, 8, bytes.data(), nullptr);
  DataCache_ResetZone(a);
  EXPECT_EQ(DataCache_Read(a, 0x100, 8, nullptr, nullptr), 3u);
  EXPECT_EQ(DataCache_Read(b, 0x100, 8, nullptr, nullptr), 0u);
}

TEST(DataCache, ZonesByName)
{
  DATA_CACHE_ZONE* empty = DataCache_GetOrAddZone(nullptr);
  EXPECT_EQ(DataCache_FindZone(""), empty) << "a null name is the empty name";
  EXPECT_EQ(DataCache_FindZone(nullptr), empty);
  // A name of 127 characters is kept as 126 and found again by its full form.
  const std::string longName(127, 'z');
  DATA_CACHE_ZONE* zone = DataCache_GetOrAddZone(longName.c_str());
  EXPECT_EQ(DataCache_GetOrAddZone(longName.c_str()), zone);
  EXPECT_EQ(DataCache_FindZone(longName.substr(0, 126).c_str()), zone);
  // The stored name is compared as a whole, so a shorter prefix of it does not match.
  EXPECT_EQ(DataCache_FindZone(longName.substr(0, 125).c_str()), nullptr);
  // Fourteen more zones join the empty name and the long one, which makes 16 and fills the table.
  // The sum holds only if the table starts empty, since clearing the cache does not remove zones.
  for (int i = 2; i < 16; ++i)
    EXPECT_NE(DataCache_GetOrAddZone(("zone " + std::to_string(i)).c_str()), nullptr) << i;
  DATA_CACHE_ZONE* none = DataCache_GetOrAddZone("seventeenth");
  EXPECT_EQ(none, nullptr);
  const U8 byte = 1;
  EXPECT_EQ(DataCache_StoreByName("seventeenth", 0, 1, &byte, nullptr), -1);
  EXPECT_EQ(DataCache_LoadByName("seventeenth", 0, 1, nullptr, nullptr), 3u);
  // A full table still hands out the zones it has, because the name is looked up before a new zone
  // is tried.
  EXPECT_EQ(DataCache_GetOrAddZone("zone 9"), DataCache_FindZone("zone 9"));
}

TEST(DataCache, APageThatCannotBeAllocatedReadsAsFailed)
{
  DATA_CACHE_ZONE* z = DataCache_GetOrAddZone("short of memory");
  const std::vector<U8> bytes(6, 7);
  // The range ends at 0xFFF4, inside page 0, so page 1 is still missing when allocations begin to
  // fail.
  ASSERT_EQ(DataCache_Write(z, 0xFFF0, 4, bytes.data(), nullptr), 4);  // page 0 only
  DataCache_FailPageAllocations(true);
  // Page 0's share is stored; page 1, visited with an empty share, cannot be had.
  EXPECT_EQ(DataCache_Write(z, 0xFFFC, 4, bytes.data(), nullptr), 4);
  // Prefilled with 9 to show that the read overwrites the part it could not get, with data 0 and
  // state 1.
  std::vector<U8> data(6, 9), states(6, 9);
  EXPECT_EQ(DataCache_Read(z, 0xFFFC, 6, data.data(), states.data()), 1u);
  EXPECT_EQ(data, Bytes({7, 7, 7, 7, 0, 0}));
  EXPECT_EQ(states, Bytes({0, 0, 0, 0, 1, 1}));
  EXPECT_EQ(DataCache_Write(z, 0xFFFC, 6, bytes.data(), nullptr), 4) << "stops at the page it cannot have";
  // Four of the six bytes can be stored, but a value counts as stored only when complete, so the
  // answer is -1 and not a partial count.
  EXPECT_EQ(DataCache_StoreValue(z, 0xFFFC, 6, bytes.data()), -1);
  EXPECT_EQ(DataCache_LoadPage(z, 0x9000, 0, 4, data.data(), nullptr), -1);
  EXPECT_EQ(DataCache_AllocPage(z, 0x9000), -1);
  // The switch stays on until it is turned off, so it is reset before the test ends.
  DataCache_FailPageAllocations(false);
  EXPECT_EQ(DataCache_AllocPage(z, 0x9000), 0);
}

// ---- Random operations against a model ----

class Model {
public:
  // Both vectors must hold n elements. A refused read leaves them untouched, as the random test
  // expects of the cache too. Even a read allocates its pages, which a later FindState can tell by
  // getting -1 instead of -2.
  U32 Read(int zone, U32 start, U32 n, std::vector<U8>* data, std::vector<U8>* states)
  {
    if (n == 0 || Refused(start, n))
      return 1;
    AllocPages(zone, start, n);
    U8 combined = 0;
    for (U32 i = 0; i < n; ++i) {
      const auto [d, s] = Byte(zone, start + i);
      (*data)[i] = d;
      (*states)[i] = s;
      combined = std::max(combined, s);
    }
    return combined;
  }
  I32 Write(int zone, U32 start, U32 n, const std::vector<U8>& data, const std::vector<U8>* states)
  {
    if (n == 0 || Refused(start, n))
      return -1;
    AllocPages(zone, start, n);
    for (U32 i = 0; i < n; ++i)
      Set(zone, start + i, data[i], states ? (*states)[i] : U8(0));
    return static_cast<I32>(n);
  }
  // Allocates nothing. Pages are searched in ascending order, so a match in an earlier page wins
  // over a missing later one; -2 comes back only when the missing page is reached first. An empty
  // range still checks the page of its start.
  I64 FindState(int zone, U32 start, U32 n, U8 state)
  {
    if (Refused(start, n))
      return -1;
    for (U32 p = start >> 16; p <= (start + n) >> 16; ++p) {
      if (!pages_[zone].count(p))
        return -2;
      // Computed in 64 bits because the end of page 0xFFFF is 0x100000000, which would wrap to 0
      // in a U32.
      const U64 from = std::max<U64>(start, U64(p) << 16);
      const U64 to = std::min<U64>(U64(start) + n, (U64(p) + 1) << 16);
      for (U64 a = from; a < to; ++a)
        if (Byte(zone, static_cast<U32>(a)).second == state)
          return static_cast<I64>(a);
    }
    return -1;
  }
  // Changes states and keeps the data. It stops at the first page that is missing or has an empty
  // share and returns the bytes changed so far: for 0xFFF0 and 0x20 bytes with page 1 missing,
  // that is 0x10.
  U32 Invalidate(int zone, U32 start, U32 n, U8 state)
  {
    if (Refused(start, n))
      return 0;
    U32 count = 0;
    for (U32 p = start >> 16; p <= (start + n) >> 16; ++p) {
      const U64 from = std::max<U64>(start, U64(p) << 16);
      const U64 to = std::min<U64>(U64(start) + n, (U64(p) + 1) << 16);
      if (!pages_[zone].count(p) || from >= to)
        break;
      for (U64 a = from; a < to; ++a)
        Set(zone, static_cast<U32>(a), Byte(zone, static_cast<U32>(a)).first, state);
      count += static_cast<U32>(to - from);
    }
    return count;
  }
  // pages_ is left alone on purpose: after a reset the pages still exist, and Byte answers 0 in
  // state 3 for them.
  void Reset(int zone) { bytes_[zone].clear(); }
  void Clear()
  {
    for (auto& z : bytes_)
      z.clear();
  }

private:
  static bool Refused(U32 start, U32 n) { return U64(start) + n > 0xFFFFFFFFull; }
  // Callers check Refused first, so start + n cannot wrap. The end's page is included even with an
  // empty share: 0xFFFE and 2 bytes insert pages 0 and 1.
  void AllocPages(int zone, U32 start, U32 n)
  {
    for (U32 p = start >> 16; p <= (start + n) >> 16; ++p)
      pages_[zone].insert(p);
  }
  // A byte never written reads 0 in state 3.
  std::pair<U8, U8> Byte(int zone, U32 a)
  {
    auto it = bytes_[zone].find(a >> 16);
    if (it == bytes_[zone].end())
      return {0, 3};
    return {it->second.data[a & 0xFFFF], it->second.states[a & 0xFFFF]};
  }
  // Creates the page's storage on first use, filled with 0 in state 3, so that the neighbours of
  // the byte being set still read as unknown.
  void Set(int zone, U32 a, U8 data, U8 state)
  {
    Page& page = bytes_[zone][a >> 16];
    if (page.data.empty()) {
      page.data.assign(0x10000, 0);
      page.states.assign(0x10000, 3);
    }
    page.data[a & 0xFFFF] = data;
    page.states[a & 0xFFFF] = state;
  }

  // The bytes of a 64 KB page: a per-byte map made the long ranges the
  // slowest part of the test.
  struct Page {
    std::vector<U8> data;
    std::vector<U8> states;
  };
  // Which pages exist is kept apart from what they hold: pages_ only grows, while bytes_ is
  // emptied by Reset and Clear and has an entry just for pages that were set.
  std::set<U32> pages_[2];
  std::map<U32, Page> bytes_[2];
};

TEST(DataCache, RandomOperationsAgreeWithAPlainModel)
{
  DATA_CACHE_ZONE* zones[2] = {DataCache_GetOrAddZone("model a"), DataCache_GetOrAddZone("model b")};
  Model model;
  // The fixed seed makes a failure repeatable, and the trace of op below names the step at which
  // cache and model part.
  std::mt19937 random(18);
  auto pick = [&](U32 n) { return static_cast<U32>(random() % n); };
  // Around a few page borders and the top of the address space.
  const U32 borders[] = {0x00010000, 0x00020000, 0x20000000, 0x20010000, 0x80000000, 0xFFFF0000, 0xFFFFFFFF};
  auto address = [&] {
    const U32 border = borders[pick(7)];
    return border - 24 + pick(48);  // may wrap below 0 to the top: also a case
  };
  // About one range in a hundred is longer than a page and so can span several borders; the rest
  // have 0 to 39 bytes, which includes the refused length 0 of reads and writes.
  auto length = [&] { return pick(100) == 0 ? 0x10000 + pick(0x100) : pick(40); };
  auto states = [&](U32 n) {
    std::vector<U8> s(n);
    for (U8& b : s)
      b = static_cast<U8>(pick(4));
    return s;
  };

  for (int op = 0; op < 100000; ++op) {
    SCOPED_TRACE(op);
    const int zone = static_cast<int>(pick(2));
    DATA_CACHE_ZONE* z = zones[zone];
    const U32 start = address();
    const U32 n = length();
    // Resetting and clearing come up about once in a hundred operations each, which leaves time
    // for contents and mixed states to build up in between.
    switch (pick(100)) {
    case 0:
      DataCache_ResetZone(z);
      model.Reset(zone);
      break;
    case 1:
      DataCache_Clear();
      model.Clear();
      break;
    default: {
      // All start as zeros, so after a refused read, which fills neither side, the comparisons
      // still hold.
      std::vector<U8> data(n), st(n), expectedData(n), expectedStates(n);
      switch (pick(6)) {
      case 0: {
        const U32 state = DataCache_Read(z, start, n, data.data(), st.data());
        ASSERT_EQ(state, model.Read(zone, start, n, &expectedData, &expectedStates));
        ASSERT_EQ(data, expectedData);
        ASSERT_EQ(st, expectedStates);
        break;
      }
      case 1: {
        for (U8& b : data)
          b = static_cast<U8>(random());
        const bool withStates = pick(2) == 0;
        const std::vector<U8> s = states(n);
        ASSERT_EQ(DataCache_Write(z, start, n, data.data(), withStates ? s.data() : nullptr),
                  model.Write(zone, start, n, data, withStates ? &s : nullptr));
        break;
      }
      case 2: {
        const U32 size = 1 + pick(8);
        U64 value = (U64(random()) << 32) | random();
        std::vector<U8> bytes(reinterpret_cast<U8*>(&value), reinterpret_cast<U8*>(&value) + size);
        // Translates the model's byte count into the 0 or -1 of StoreValue. The size is at least
        // 1, so -1 can only come from a range at the top of the address space.
        const I32 expected = model.Write(zone, start, size, bytes, nullptr) == static_cast<I32>(size) ? 0 : -1;
        ASSERT_EQ(DataCache_StoreValue(z, start, size, bytes.data()), expected);
        break;
      }
      case 3: {
        const U32 size = 1 + pick(8);
        U8 value[8] = {};
        std::vector<U8> d(size), s(size);
        const U32 state = DataCache_LoadValue(z, start, size, value);
        ASSERT_EQ(state, model.Read(zone, start, size, &d, &s));
        // The value is copied only in state 0; otherwise value keeps its zeros while the model
        // fills d, and comparing them would fail.
        if (state == 0) {
          ASSERT_EQ(std::vector<U8>(value, value + size), d);
        }
        break;
      }
      case 4: {
        const U8 state = static_cast<U8>(pick(4));
        ASSERT_EQ(DataCache_FindState(z, start, n, state), model.FindState(zone, start, n, state));
        break;
      }
      case 5: {
        // State 0 is drawn too: it turns bytes that were never written into valid zeros, in the
        // cache as in the model.
        const U8 state = static_cast<U8>(pick(4));
        ASSERT_EQ(DataCache_InvalidateRange(z, start, n, state), model.Invalidate(zone, start, n, state));
        break;
      }
      }
    }
    }
  }
}

// ---- Register cache ----

TEST(RegCache, ReadsAndTheirCombinedState)
{
  // The address 1 is a marker that is compared but not dereferenced: a failed read must leave the
  // caller's pointers as they were.
  U64* values = reinterpret_cast<U64*>(1);
  U8* states = reinterpret_cast<U8*>(1);
  const U32 indices[] = {0, 1, 4};
  EXPECT_EQ(RegCache_Read(2, indices, &values, &states), 1u) << "not set up";
  EXPECT_EQ(values, reinterpret_cast<U64*>(1)) << "left alone";
  ASSERT_EQ(RegCache_Init(4), 0);
  EXPECT_EQ(RegCache_Read(0, indices, &values, &states), 1u);
  EXPECT_EQ(RegCache_Read(2, nullptr, &values, &states), 1u);
  EXPECT_EQ(values, reinterpret_cast<U64*>(1));
  EXPECT_EQ(RegCache_Read(2, indices, &values, &states), 3u) << "invalidated by the set-up";

  ASSERT_EQ(RegCache_Store(0, 0x1234, 0), 0);
  ASSERT_EQ(RegCache_Store(1, 0x5678, 2), 0);
  EXPECT_EQ(RegCache_Store(4, 1, 0), -1);
  struct Case {
    std::vector<U32> indices;
    U32 state;
    std::vector<U64> values;
    std::vector<U8> states;
  };
  // Results follow the order of the indices asked for, not the register numbers. An index outside
  // the capacity of 4 yields 0 in state 1 without spoiling the others: {4, 1} gives values 0 and
  // 0x5678, and the higher of states 1 and 2.
  const Case cases[] = {
    {{0}, 0, {0x1234}, {0}},
    {{4}, 1, {0}, {1}},  // the capacity itself
    {{4, 1}, 2, {0, 0x5678}, {1, 2}},
    {{0, 2}, 3, {0x1234, 0}, {0, 3}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RegCache_Read(static_cast<U32>(c.indices.size()), c.indices.data(), &values, &states), c.state);
    EXPECT_EQ(std::vector<U64>(values, values + c.indices.size()), c.values);
    EXPECT_EQ(std::vector<U8>(states, states + c.indices.size()), c.states);
  }
  EXPECT_EQ(RegCache_Read(5, std::vector<U32>(5, 0).data(), nullptr, nullptr), 1u) << "more than the capacity";
  RegCache_Invalidate();
  EXPECT_EQ(RegCache_Read(1, indices, &values, &states), 3u);
  EXPECT_EQ(values[0], 0u);
  EXPECT_EQ(RegCache_Free(), 0);
  EXPECT_FALSE(RegCache_IsSetUp());
  EXPECT_EQ(RegCache_AddCPReg("x", 1), -1);
}

// The hash starts at 5381 and goes on as hash * 33 + character. "Ab" and "BA" collide because 65 *
// 33 + 98 and 66 * 33 + 65 are both 2243, so a lookup must compare the names as well.
TEST(RegCache, CoprocessorRegistersByName)
{
  EXPECT_EQ(RegCache_HashName(nullptr), 0u);
  EXPECT_EQ(RegCache_HashName(""), 5381u);
  EXPECT_EQ(RegCache_HashName("\xFF"), 5381u * 33 - 1) << "characters are signed";
  // Two names of one hash keep their own values.
  ASSERT_EQ(RegCache_HashName("Ab"), RegCache_HashName("BA"));
  ASSERT_EQ(RegCache_Init(16), 0);
  U64 value = 0;
  EXPECT_EQ(RegCache_FindCPReg("Ab", &value), 3u);
  ASSERT_EQ(RegCache_AddCPReg("Ab", 0xAB), 0);
  ASSERT_EQ(RegCache_AddCPReg("BA", 0xBA), 0);
  EXPECT_EQ(RegCache_FindCPReg("BA", &value), 0u);
  EXPECT_EQ(value, 0xBAu);
  EXPECT_EQ(RegCache_FindCPReg("Ab", &value), 0u);
  EXPECT_EQ(value, 0xABu);

  // The 101st entry takes slot 0 again: "Ab" is gone, "BA" stays.
  for (int i = 0; i < 99; ++i)
    ASSERT_EQ(RegCache_AddCPReg(("CP" + std::to_string(i)).c_str(), static_cast<U64>(i)), 0);
  // There are 100 slots, filled in turn. "Ab" took slot 0 and "BA" slot 1, CP0 to CP97 fill slots
  // 2 to 99, and CP98 wraps round to slot 0.
  EXPECT_EQ(RegCache_FindCPReg("Ab", &value), 3u);
  EXPECT_EQ(RegCache_FindCPReg("BA", &value), 0u);
  EXPECT_EQ(RegCache_FindCPReg("CP98", &value), 0u);
  EXPECT_EQ(value, 98u);
  // A second entry of one name: the first in slot order answers.
  ASSERT_EQ(RegCache_AddCPReg("CP50", 0xFFFF), 0);  // slot 1, before the first "CP50"
  // Adding a name again does not update its earlier entry. The first "CP50" is still in slot 52,
  // but the search meets slot 1 before it.
  EXPECT_EQ(RegCache_FindCPReg("CP50", &value), 0u);
  EXPECT_EQ(value, 0xFFFFu);
  RegCache_Invalidate();
  EXPECT_EQ(RegCache_FindCPReg("BA", &value), 3u);
}

}  // namespace
