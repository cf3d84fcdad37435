// The memory map's lists: adding, lookups, the orders, alias merging and the
// layout pass (levels, the gap-free layout, indices, bounds).
#include "ui/graphs/model/MemoryMap.h"
#include "ui/graphs/model/MemoryMapState.h"

#include "core/MessageOutput.h"
#include "core/Util.h"
#include "device/Engine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace memmap {

// As after MemMap_Init. Built inside Map(), so it must not call it.
State::State()
{
  // Allocates with malloc directly because ResetList would reach Map() through Alloc. A failed
  // allocation leaves capacity 0, from which MakeRoom can still grow the list.
  for (MEMMAP_LIST& list : lists) {
    list.items = static_cast<MEMMAP_REGION**>(std::malloc(kInitialCapacity * sizeof(MEMMAP_REGION*)));
    list.capacity = list.items ? kInitialCapacity : 0;
    list.count = 0;
  }
  names = NameList{nullptr, 0, 0};
  log = LogMsg;
}

// Both helpers end in std::free and do not go through Map(), so they work while the state is being
// destroyed.
State::~State()
{
  for (MEMMAP_LIST& list : lists)
    FreeList(&list);
  FreeNames(&names);
}

State& Map()
{
  return EngineState<State>();
}

// A null block asks for a new one. On failure the old block must stay valid, as with realloc,
// because MakeRoom goes on using it.
void* Grow(void* block, size_t size)
{
  MEMMAP_REALLOC_FUNC func = Map().reallocFunc;
  return func ? func(block, size) : std::realloc(block, size);
}

void* Alloc(size_t size)
{
  return Grow(nullptr, size);
}

void Release(void* block)
{
  std::free(block);
}

// Overwrites the array pointer without freeing it, so the list must have been emptied with
// FreeList first.
void ResetList(MEMMAP_LIST* list)
{
  list->items = static_cast<MEMMAP_REGION**>(Alloc(kInitialCapacity * sizeof(MEMMAP_REGION*)));
  list->capacity = list->items ? kInitialCapacity : 0;
  list->count = 0;
}

void FreeList(MEMMAP_LIST* list)
{
  for (I32 i = 0; i < list->count; ++i)
    Release(list->items[i]);
  Release(list->items);
  *list = MEMMAP_LIST{nullptr, 0, 0};
}

void FreeNames(NameList* names)
{
  // An entry may be null, for a segment without a name; free ignores it.
  for (I32 i = 0; i < names->count; ++i)
    Release(names->items[i]);
  Release(names->items);
  *names = NameList{nullptr, 0, 0};
}

void Log(const char* text)
{
  if (MEMMAP_LOG_FUNC log = Map().log)
    log(text, kLogFlags);
}

}  // namespace memmap

using namespace memmap;

namespace {

// Room for one more pointer: the capacity doubles (4 from none); false when
// the array cannot be grown, leaving it as it was.
template <class T>
bool MakeRoom(T*** items, U32* capacity, I32 count)
{
  if (static_cast<U32>(count) < *capacity)
    return true;
  const U32 grown = *capacity ? *capacity * 2 : kInitialCapacity;
  // Doubling can wrap: a capacity of 0x80000000 becomes 0, which is refused here instead of
  // shrinking the array.
  if (grown <= *capacity)
    return false;
  auto* bigger = static_cast<T**>(Grow(*items, size_t(grown) * sizeof(T*)));
  if (!bigger)
    return false;
  *items = bigger;
  *capacity = grown;
  return true;
}

bool Before(const MEMMAP_REGION* a, const MEMMAP_REGION* b, U64 keyA, U64 keyB)
{
  // With equal keys the larger size comes first: at start 0x1000, size 0x400 precedes size 0x100.
  // Equal key and size put neither first, so a stable sort keeps their order.
  if (keyA != keyB)
    return keyA < keyB;
  return a->Size > b->Size;
}

bool StartOrder(const MEMMAP_REGION* a, const MEMMAP_REGION* b)
{
  return Before(a, b, a->Addr, b->Addr);
}

bool EndOrder(const MEMMAP_REGION* a, const MEMMAP_REGION* b)
{
  return Before(a, b, EndOf(*a), EndOf(*b));
}

bool FileOffsetOrder(const MEMMAP_REGION* a, const MEMMAP_REGION* b)
{
  return Before(a, b, a->FileOffset, b->FileOffset);
}

// The region at a position of the type's numbering, or null.
const MEMMAP_REGION* RegionAt(int type, I64 index)
{
  if (index < 0)
    return nullptr;
  State& map = Map();
  if (IsListType(type)) {
    const MEMMAP_LIST& list = map.lists[type];
    return index < list.count ? list.items[index] : nullptr;
  }
  if (type != REGION_TYPE_ALL)
    return nullptr;
  for (int t : {REGION_TYPE_SYMBOL, REGION_TYPE_SECTION, REGION_TYPE_SEGMENT}) {
    const MEMMAP_LIST& list = map.lists[t];
    if (index < list.count)
      return list.items[index];
    // Makes the index relative to the next list. With 5 symbols and 2 sections, index 6 becomes 1
    // here and finds the second section.
    index -= list.count;
  }
  return nullptr;
}

// The levels of one list by a sweep over starts and ends.
void ComputeListLevels(MEMMAP_LIST* list)
{
  const size_t n = static_cast<size_t>(list->count);
  // The sweep sorts copies of the pointers, so the list's own order stays as it is. Take A 0 to
  // 100, B 0 to 40 and C 40 to 60: A gets level 0 and B level 1; B leaves at 40, so C gets level 1
  // too.
  std::vector<MEMMAP_REGION*> starts(list->items, list->items + n);
  std::vector<MEMMAP_REGION*> ends(starts);
  std::stable_sort(starts.begin(), starts.end(), StartOrder);
  std::stable_sort(ends.begin(), ends.end(), EndOrder);
  std::vector<MEMMAP_REGION*> active;
  size_t e = 0;
  for (size_t s = 0; s < n;) {
    MEMMAP_REGION* next = starts[s];
    // Every region that ends at or before this start has left the active list.
    if (e < n && next->Addr >= EndOf(*ends[e])) {
      auto it = std::find(active.begin(), active.end(), ends[e]);
      if (it != active.end())
        active.erase(it);
      ++e;
      // Goes round again with the same start, since several regions may end at or before it.
      continue;
    }
    active.push_back(next);
    // The level is the number of regions still open at this start. A region that only partly
    // overlaps an earlier one therefore counts as nested in it.
    const size_t level = active.size() - 1;
    // Beyond 255 levels the deepest ones share the last; no region wraps to the top.
    next->Level = static_cast<U8>(std::min<size_t>(level, 255));
    // The region at place k of the active list now has level - k levels beneath it; the maximum
    // keeps the deepest nesting seen so far.
    for (size_t k = 0; k < level; ++k) {
      const U8 below = static_cast<U8>(std::min<size_t>(level - k, 255));
      active[k]->SubLevels = std::max(active[k]->SubLevels, below);
    }
    ++s;
  }
}

}  // namespace

int MemMap_Init()
{
  MemMap_Free();
  State& map = Map();
  // A failure is remembered rather than returned at once, so the remaining lists and fields are
  // still set up.
  int result = 0;
  for (MEMMAP_LIST& list : map.lists) {
    ResetList(&list);
    if (!list.items)
      result = -1;
  }
  map.names.items = static_cast<char**>(Alloc(kInitialCapacity * sizeof(char*)));
  map.names.capacity = map.names.items ? kInitialCapacity : 0;
  if (!map.names.items)
    result = -1;
  // Must follow MemMap_Free, which clears the callback.
  map.log = LogMsg;
  // A user comparing bounds to notice a change sees the emptied map.
  map.bounds = MEMMAP_BOUNDS();
  std::fill(std::begin(map.deepestLevel), std::end(map.deepestLevel), 0u);
  return result;
}

void MemMap_Free()
{
  State& map = Map();
  for (MEMMAP_LIST& list : map.lists)
    FreeList(&list);
  FreeNames(&map.names);
  // The file is only forgotten, not closed. Bounds and deepest levels keep their last values until
  // MemMap_Init or the next layout pass.
  map.programFile = nullptr;
  map.log = nullptr;
}

int MemMap_AddRegion(const MEMMAP_REGION* region, const char* name)
{
  if (!region || region->Size == 0)
    return -1;
  // Checked before the type is used as an index into the lists.
  if (!IsListType(region->Type)) {
    char text[64];
    UTIL_snprintf(text, sizeof text, "cannot add region %s to the memory map: unknown region type",
                  name ? name : "<?>");
    Log(text);
    return -1;
  }
  State& map = Map();
  MEMMAP_LIST& list = map.lists[region->Type];
  const bool segment = region->Type == REGION_TYPE_SEGMENT;
  // Every allocation first, so that a failure leaves the map as it was.
  if (!MakeRoom(&list.items, &list.capacity, list.count))
    return -1;
  // If a later allocation fails, the arrays may keep their larger capacity, but their contents and
  // counts are unchanged.
  if (segment && !MakeRoom(&map.names.items, &map.names.capacity, map.names.count))
    return -1;
  auto* copy = static_cast<MEMMAP_REGION*>(Alloc(sizeof(MEMMAP_REGION)));
  if (!copy)
    return -1;
  *copy = *region;
  if (segment) {
    char* text = nullptr;
    if (name && *name) {
      const size_t length = std::strlen(name);
      text = static_cast<char*>(Alloc(length + 1));
      if (!text) {
        Release(copy);
        return -1;
      }
      std::memcpy(text, name, length + 1);
    }
    // A segment without a name takes a slot as well, holding null, so the Id is a valid index for
    // each segment. Sorting moves the record but not its name, which is why the Id and not the
    // list position links them.
    copy->Id = static_cast<U32>(map.names.count);
    map.names.items[map.names.count++] = text;
  }
  list.items[list.count++] = copy;
  return 0;
}

int MemMap_AddSegment(U64 addr, U64 size, const char* name)
{
  MEMMAP_REGION segment;
  segment.Addr = addr;
  segment.Size = size;
  segment.Type = REGION_TYPE_SEGMENT;
  if (MemMap_AddRegion(&segment, name) < 0)
    return -1;
  // The layout pass expects start order, and the new segment was appended at the end.
  MemMap_SortRegions(MemMap_GetList(REGION_TYPE_SEGMENT), MEMMAP_ORDER_START);
  MemMap_UpdateLayout();
  return 0;
}

int MemMap_GetRegionCount(int type)
{
  const State& map = Map();
  if (IsListType(type))
    return map.lists[type].count;
  if (type == REGION_TYPE_ALL)
    return map.lists[0].count + map.lists[1].count + map.lists[2].count;
  return 0;
}

int MemMap_GetRegion(int type, int index, MEMMAP_REGION* region)
{
  const MEMMAP_REGION* found = RegionAt(type, index);
  if (!found || !region)
    return -1;
  *region = *found;
  return 0;
}

MEMMAP_LIST* MemMap_GetList(int type)
{
  return IsListType(type) ? &Map().lists[type] : nullptr;
}

int MemMap_SortRegions(MEMMAP_LIST* list, int order)
{
  if (!list || list->count <= 0)
    return -1;
  bool (*less)(const MEMMAP_REGION*, const MEMMAP_REGION*) = nullptr;
  switch (order) {
  case MEMMAP_ORDER_START:
    less = StartOrder;
    break;
  case MEMMAP_ORDER_END:
    less = EndOrder;
    break;
  case MEMMAP_ORDER_FILE_OFFSET:
    less = FileOffsetOrder;
    break;
  default:
    return -1;
  }
  // Moves pointers only. Index keeps its old numbers until the regions are renumbered.
  std::stable_sort(list->items, list->items + list->count, less);
  return 0;
}

int MemMap_FindRegion(int type, int order, U64 value)
{
  // The end order is refused because the binary search below needs a list sorted by its key, and
  // the lists are kept by start.
  if (order != MEMMAP_ORDER_START && order != MEMMAP_ORDER_FILE_OFFSET)
    return -1;
  State& map = Map();
  const MEMMAP_LIST* list = nullptr;
  if (IsListType(type)) {
    list = &map.lists[type];
  } else if (type == REGION_TYPE_ALL) {
    list = &map.lists[REGION_TYPE_SEGMENT];
    for (int t : {REGION_TYPE_SYMBOL, REGION_TYPE_SECTION}) {
      if (map.lists[t].count > 0) {
        list = &map.lists[t];
        break;
      }
    }
  } else {
    return -1;
  }
  if (list->count <= 0)
    return -1;
  // The first region whose key lies above the value; the one before it is the floor.
  const bool byStart = order == MEMMAP_ORDER_START;
  // With starts 0x100, 0x200 and 0x300 and the value 0x250, this points to item 2, so the floor is
  // 1.
  MEMMAP_REGION* const* above = std::upper_bound(
    list->items, list->items + list->count, value,
    [byStart](U64 v, const MEMMAP_REGION* r) { return v < (byStart ? r->Addr : r->FileOffset); });
  const I64 floor = (above - list->items) - 1;
  // The result need not contain the value: it may lie below the first region or in a gap after the
  // one found, so the caller has to compare the bounds.
  return floor < 0 ? 0 : static_cast<int>(floor);
}

int MemMap_FindRegionsAtLevel(int type, int index, int level, int maxCount, int* indices)
{
  const MEMMAP_REGION* r = RegionAt(type, index);
  if (!r)
    return 0;
  if (r->Level == level) {
    if (maxCount > 0 && indices)
      indices[0] = index;
    return 1;
  }
  constexpr int kMaxSteps = 9999;
  constexpr int kMaxAncestorMatches = 10;
  // In start order the regions nested in this one come after it and those enclosing it come before
  // it.
  const bool forward = level > r->Level;
  int count = 0;
  for (int step = 1; step <= kMaxSteps; ++step) {
    // Computed in 64 bits, so that an index near the int limit cannot overflow.
    const I64 position = forward ? I64(index) + step : I64(index) - step;
    const MEMMAP_REGION* other = RegionAt(type, position);
    if (!other)
      break;  // beyond either end of the list
    // The first start outside the region ends the walk, as later ones in a sorted list lie further
    // on.
    if (forward && (other->Addr < r->Addr || other->Addr >= EndOf(*r)))
      break;
    if (other->Level == level) {
      if (count < maxCount && indices)
        indices[count] = static_cast<int>(position);
      // Counts on after the array is full, so the result can exceed maxCount; only the first
      // maxCount entries are then filled.
      ++count;
    }
    if (!forward && count > kMaxAncestorMatches)
      break;
  }
  return count;
}

int MemMap_RemoveAliases(MEMMAP_LIST* list)
{
  if (!list)
    return 0;
  // One pass: a region identical to its successor hands its Id on and goes.
  I32 kept = 0;
  for (I32 i = 0; i < list->count; ++i) {
    MEMMAP_REGION* region = list->items[i];
    MEMMAP_REGION* next = i + 1 < list->count ? list->items[i + 1] : nullptr;
    // Only neighbours are compared, so the list must be in start order, where equal starts are
    // sorted by size and identical regions end up adjacent. For three of them with Ids 5, 6 and 7,
    // the one with Id 7 stays and has AliasId 6.
    if (next && next->Addr == region->Addr && next->Size == region->Size) {
      if (next->AliasId != 0)
        Log("discarding further region aliases");
      else
        next->AliasId = region->Id;
      Release(region);
      continue;
    }
    // The write position never passes the read position, so no unread entry is overwritten.
    list->items[kept++] = region;
  }
  list->count = kept;
  return 0;
}

void MemMap_ComputeLevels()
{
  State& map = Map();
  for (int t = 0; t < kListCount; ++t) {
    MEMMAP_LIST& list = map.lists[t];
    for (I32 i = 0; i < list.count; ++i) {
      // Cleared first because the sweep only ever raises SubLevels. Each list is swept by itself,
      // so a symbol inside a section can still be at level 0.
      list.items[i]->Level = 0;
      list.items[i]->SubLevels = 0;
    }
    ComputeListLevels(&list);
    U32 deepest = 0;
    for (I32 i = 0; i < list.count; ++i)
      deepest = std::max<U32>(deepest, list.items[i]->Level);
    map.deepestLevel[t] = deepest;
  }
}

int MemMap_CompactLayout()
{
  State& map = Map();
  std::vector<MEMMAP_REGION*> all;
  all.reserve(size_t(MemMap_GetRegionCount(REGION_TYPE_ALL)));
  for (MEMMAP_LIST& list : map.lists) {
    for (I32 i = 0; i < list.count; ++i) {
      // Starting values for a region with no cut at or below it. GapBefore must be cleared too,
      // since the marking below only sets it.
      list.items[i]->FileOffset = list.items[i]->Addr;
      list.items[i]->GapBefore = 0;
      all.push_back(list.items[i]);
    }
  }
  std::stable_sort(all.begin(), all.end(), StartOrder);

  // The cuts: where a top-level region starts above every top-level region
  // before it ends. Each moves everything from its start on down by its length.
  std::vector<U64> cutAt;
  std::vector<U64> cutTotal;  // lengths of the cuts up to and including this one
  std::vector<U64> marked;    // cuts shown as gaps: all but one below the first region
  U64 covered = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    const MEMMAP_REGION& r = *all[i];
    if (r.Level != 0)
      continue;
    // Regions at 0x100 to 0x200 and 0x500 to 0x600 give cuts of 0x100 and 0x300, with totals 0x100
    // and 0x400. Their offsets become 0 and 0x100, and only the cut at 0x500 is marked as a gap.
    if (r.Addr > covered) {
      cutAt.push_back(r.Addr);
      cutTotal.push_back((cutTotal.empty() ? 0 : cutTotal.back()) + (r.Addr - covered));
      if (i != 0)
        marked.push_back(r.Addr);
    }
    // The maximum is needed because a later region can end earlier, such as a symbol within a
    // section.
    covered = std::max(covered, EndOf(r));
  }
  for (MEMMAP_REGION* r : all) {
    // Counts the cuts at or below the start, so a region that starts exactly at a cut is moved by
    // that cut as well.
    const size_t cuts = size_t(std::upper_bound(cutAt.begin(), cutAt.end(), r->Addr) - cutAt.begin());
    if (cuts)
      r->FileOffset = r->Addr - cutTotal[cuts - 1];
  }
  // In each list the first region at or above a marked cut follows a gap.
  for (MEMMAP_LIST& list : map.lists) {
    I32 i = 0;
    for (U64 at : marked) {
      // The position carries over from one cut to the next, which works because the cuts ascend
      // and the list is in start order. Two cuts can mark the same region when the list has none
      // between them.
      while (i < list.count && list.items[i]->Addr < at)
        ++i;
      if (i < list.count)
        list.items[i]->GapBefore = 1;
    }
  }
  return 0;
}

void MemMap_RenumberRegions()
{
  for (MEMMAP_LIST& list : Map().lists) {
    for (I32 i = 0; i < list.count; ++i)
      list.items[i]->Index = static_cast<U32>(i);
  }
}

int MemMap_ComputeBounds()
{
  // Collected from fresh defaults, so an empty map reports a lowest address of all ones and a
  // count of 0.
  MEMMAP_BOUNDS bounds;
  for (const MEMMAP_LIST& list : Map().lists) {
    for (I32 i = 0; i < list.count; ++i) {
      const MEMMAP_REGION& r = *list.items[i];
      bounds.LowestAddr = std::min(bounds.LowestAddr, r.Addr);
      bounds.HighestAddr = std::max(bounds.HighestAddr, r.Addr);
      bounds.HighestEnd = std::max(bounds.HighestEnd, EndOf(r));
      // Reads FileOffset, so the compact layout must have been computed before.
      bounds.LayoutEnd = std::max(bounds.LayoutEnd, r.FileOffset + r.Size);
      ++bounds.Count;
    }
  }
  Map().bounds = bounds;
  return 0;
}

void MemMap_UpdateLayout()
{
  // Levels come first because the cuts are taken from level 0 regions only. The lists must already
  // be sorted, with aliases merged if that is wanted, as nothing here does either.
  MemMap_ComputeLevels();
  MemMap_CompactLayout();
  MemMap_RenumberRegions();
  MemMap_ComputeBounds();
}

void MemMap_GetBounds(MEMMAP_BOUNDS* bounds)
{
  // Copies the result of the last layout pass; regions added since then are not in it.
  if (bounds)
    *bounds = Map().bounds;
}

U32 MemMap_GetDeepestLevel(int type)
{
  return IsListType(type) ? Map().deepestLevel[type] : 0;
}

void MemMap_SetLogCallback(MEMMAP_LOG_FUNC log)
{
  // MemMap_Init puts LogMsg back and MemMap_Free sets null, so a custom callback has to be set
  // after them.
  Map().log = log;
}

void MemMap_SetReallocFunc(MEMMAP_REALLOC_FUNC func)
{
  // Existing blocks are passed to the new function when they grow, and Release always uses
  // std::free, so it must work on the C library's heap.
  Map().reallocFunc = func;
}
