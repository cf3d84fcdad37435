// The memory map's lists: levels, the gap-free layout and bounds over small
// tables of regions, the floor search, alias merging, the combined numbering,
// refused and failed additions, emptying the map, and the memory usage
// window taking the map over.
#include "ui/graphs/MemoryUsageWindow.h"
#include "ui/graphs/model/MemoryMap.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cstdlib>
#include <string>
#include <vector>

namespace tarsus::test::memmaplists {

struct Region {
  int type;
  U64 addr;
  U64 size;
};

// Each test case has an engine, and so an empty map, of its own.
void AddAll(const std::vector<Region>& regions)
{
  for (const Region& r : regions) {
    MEMMAP_REGION record;
    record.Addr = r.addr;
    record.FileOffset = r.addr;
    record.Size = r.size;
    record.Type = static_cast<U8>(r.type);
    ASSERT_EQ(MemMap_AddRegion(&record, nullptr), 0);
  }
  for (int type : {REGION_TYPE_SEGMENT, REGION_TYPE_SECTION, REGION_TYPE_SYMBOL})
    MemMap_SortRegions(MemMap_GetList(type), MEMMAP_ORDER_START);
  MemMap_UpdateLayout();
}

// "addr+size level/sublevels offset" per region, "gap" after a marked one;
// lists separated by " | " in type order.
std::string Layout()
{
  QStringList lists;
  for (int type : {REGION_TYPE_SEGMENT, REGION_TYPE_SECTION, REGION_TYPE_SYMBOL}) {
    QStringList rows;
    for (int i = 0; i < MemMap_GetRegionCount(type); ++i) {
      MEMMAP_REGION r;
      EXPECT_EQ(MemMap_GetRegion(type, i, &r), 0);
      EXPECT_EQ(r.Index, U32(i));
      rows << QString("%1+%2 %3/%4 %5%6")
                .arg(r.Addr, 0, 16)
                .arg(r.Size, 0, 16)
                .arg(r.Level)
                .arg(r.SubLevels)
                .arg(r.FileOffset, 0, 16)
                .arg(r.GapBefore ? " gap" : "");
    }
    lists << rows.join(", ");
  }
  return lists.join(" | ").toStdString();
}

std::vector<QString>& Messages()
{
  static std::vector<QString> messages;
  return messages;
}

int Capture(const char* text, MSG_FLAGS flags)
{
  EXPECT_EQ(flags, MSG_WARNING | MSG_TO_STDOUT | MSG_TO_LOGFILE);
  Messages().push_back(QString::fromUtf8(text));
  return 0;
}

void CaptureMessages()
{
  Messages().clear();
  MemMap_SetLogCallback(Capture);
}

// An allocator whose blocks above a limit cannot be had.
size_t g_largestBlock = 0;
void* LimitedRealloc(void* block, size_t size)
{
  return size > g_largestBlock ? nullptr : std::realloc(block, size);
}

constexpr int SEG = REGION_TYPE_SEGMENT;
constexpr int SEC = REGION_TYPE_SECTION;
constexpr int SYM = REGION_TYPE_SYMBOL;

struct LayoutCase {
  const char* name;
  std::vector<Region> regions;
  const char* layout;
  U64 layoutEnd;
  U32 deepest[3];
};

TEST(MemoryMapLists, LevelsLayoutAndBounds)
{
  const LayoutCase cases[] = {
    {"two segments far apart: the space below and between is cut, the second follows a gap",
     {{SEG, 0x8000, 0x100}, {SEG, 0x1000, 0x100}},
     "1000+100 0/0 0, 8000+100 0/0 100 gap |  | ",
     0x200,
     {0, 0, 0}},
    {"a smaller symbol at a function's start lies inside it",
     {{SYM, 0x100, 0x10}, {SYM, 0x100, 0x40}, {SYM, 0x140, 0x8}},
     " |  | 100+40 0/1 0, 100+10 1/0 0, 140+8 0/0 40",
     0x48,
     {0, 0, 1}},
    {"a symbol inside another list's top-level section makes no gap",
     {{SEC, 0x1000, 0x1000}, {SYM, 0x1800, 0x10}},
     " | 1000+1000 0/0 0 | 1800+10 0/0 800",
     0x1000,
     {0, 0, 0}},
    // Only top-level regions cover space: the cut runs from the end of the
    // first, under the overlapping one.
    {"an overlapping region is one level deeper; a region past both starts afresh",
     {{SEC, 0x0, 0x10}, {SEC, 0x8, 0x10}, {SEC, 0x20, 0x10}},
     " | 0+10 0/1 0, 8+10 1/0 8, 20+10 0/0 10 gap | ",
     0x20,
     {0, 1, 0}},
    {"adjacent regions: no level, no gap",
     {{SEG, 0x10, 0x10}, {SEG, 0x20, 0x10}},
     "10+10 0/0 0, 20+10 0/0 10 |  | ",
     0x20,
     {0, 0, 0}},
    {"three nested at one start",
     {{SYM, 0x0, 0x40}, {SYM, 0x0, 0x100}, {SYM, 0x0, 0x80}},
     " |  | 0+100 0/2 0, 0+80 1/1 0, 0+40 2/0 0",
     0x100,
     {0, 0, 2}},
    {"a gap marks the first region at or above it in every list",
     {{SEG, 0x1000, 0x100}, {SEG, 0x9000, 0x100}, {SEC, 0x9000, 0x80}, {SEC, 0x9080, 0x80}, {SYM, 0x9100, 0x4}},
     "1000+100 0/0 0, 9000+100 0/0 100 gap | 9000+80 0/0 100 gap, 9080+80 0/0 180 | 9100+4 0/0 200 gap",
     0x204,
     {0, 0, 0}},
    {"a nested region beyond the covered end makes no gap; a later top-level one does",
     {{SEG, 0x0, 0x100}, {SEG, 0x10, 0x200}, {SEG, 0x400, 0x10}},
     "0+100 0/1 0, 10+200 1/0 10, 400+10 0/0 100 gap |  | ",
     0x210,
     {1, 0, 0}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    MemMap_Free();
    MemMap_Init();
    AddAll(c.regions);
    EXPECT_EQ(Layout(), c.layout);
    MEMMAP_BOUNDS bounds;
    MemMap_GetBounds(&bounds);
    EXPECT_EQ(bounds.LayoutEnd, c.layoutEnd);
    EXPECT_EQ(bounds.Count, c.regions.size());
    for (int type : {SEG, SEC, SYM})
      EXPECT_EQ(MemMap_GetDeepestLevel(type), c.deepest[type]) << type;
  }
}

TEST(MemoryMapLists, BoundsAndEmptyingTheMap)
{
  AddAll({{SEG, 0x20000000, 0x10000}, {SEC, 0x08000000, 0x100}, {SYM, 0x08000010, 0x20}, {SYM, 0x08000010, 0x8}});
  MEMMAP_BOUNDS bounds;
  MemMap_GetBounds(&bounds);
  EXPECT_EQ(bounds.LowestAddr, 0x08000000u);
  EXPECT_EQ(bounds.HighestAddr, 0x20000000u);
  EXPECT_EQ(bounds.HighestEnd, 0x20010000u);
  EXPECT_EQ(bounds.LayoutEnd, 0x10100u);
  EXPECT_EQ(bounds.Count, 4u);
  EXPECT_EQ(MemMap_GetDeepestLevel(SYM), 1u);

  // Emptying: the bounds and deepest levels are those of an empty map at once.
  MemMap_Free();
  EXPECT_EQ(MemMap_GetRegionCount(REGION_TYPE_ALL), 0);
  MemMap_Init();
  MemMap_GetBounds(&bounds);
  EXPECT_EQ(bounds.LowestAddr, ~0ull);
  EXPECT_EQ(bounds.HighestAddr, 0u);
  EXPECT_EQ(bounds.HighestEnd, 0u);
  EXPECT_EQ(bounds.LayoutEnd, 0u);
  EXPECT_EQ(bounds.Count, 0u);
  EXPECT_EQ(MemMap_GetDeepestLevel(SYM), 0u);
  // The layout pass of an empty map gives the same.
  MemMap_UpdateLayout();
  MEMMAP_BOUNDS again;
  MemMap_GetBounds(&again);
  EXPECT_EQ(again.LowestAddr, ~0ull);
  EXPECT_EQ(again.Count, 0u);
  // The lists work again after emptying.
  ASSERT_EQ(MemMap_AddSegment(0x100, 0x10, "A"), 0);
  EXPECT_EQ(MemMap_GetRegionCount(SEG), 1);
}

TEST(MemoryMapLists, FindRegion)
{
  EXPECT_EQ(MemMap_FindRegion(SEG, MEMMAP_ORDER_START, 0x1000), -1);
  EXPECT_EQ(MemMap_FindRegion(REGION_TYPE_ALL, MEMMAP_ORDER_START, 0x1000), -1);
  AddAll({{SEG, 0x1000, 0x100}, {SEG, 0x2000, 0x100}, {SEG, 0x2000, 0x10}});
  const struct {
    int type;
    int order;
    U64 value;
    int index;
  } cases[] = {
    {SEG, MEMMAP_ORDER_START, 0x0, 0},  // below all: the first
    {SEG, MEMMAP_ORDER_START, 0x1000, 0},
    {SEG, MEMMAP_ORDER_START, 0x1FFF, 0},  // between two: the lower
    {SEG, MEMMAP_ORDER_START, 0x2000, 2},  // the last that starts there
    {SEG, MEMMAP_ORDER_START, ~0ull, 2},
    {SEG, MEMMAP_ORDER_FILE_OFFSET, 0xFF, 0},
    {SEG, MEMMAP_ORDER_FILE_OFFSET, 0x100, 2},
    {REGION_TYPE_ALL, MEMMAP_ORDER_START, 0x2000, 2},  // without a program: the segments
    {SEG, MEMMAP_ORDER_END, 0x2000, -1},
    {SEC, MEMMAP_ORDER_START, 0x2000, -1},
    {3, MEMMAP_ORDER_START, 0x2000, -1},
    {7, MEMMAP_ORDER_START, 0x2000, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MemMap_FindRegion(c.type, c.order, c.value), c.index)
      << "type " << c.type << " order " << c.order << " value " << std::hex << c.value;
  }
  // With symbols, type 4 searches them.
  AddAll({{SYM, 0x1800, 0x4}, {SYM, 0x1900, 0x4}});
  EXPECT_EQ(MemMap_FindRegion(REGION_TYPE_ALL, MEMMAP_ORDER_START, 0x1904), 1);
}

TEST(MemoryMapLists, CombinedNumberingAndRelatedRegions)
{
  AddAll({{SEG, 0x0, 0x1000}, {SEC, 0x0, 0x400}, {SYM, 0x0, 0x100}, {SYM, 0x0, 0x80}, {SYM, 0x10, 0x10},
          {SYM, 0x80, 0x40}, {SYM, 0x200, 0x10}});
  EXPECT_EQ(MemMap_GetRegionCount(REGION_TYPE_ALL), 7);
  EXPECT_EQ(MemMap_GetRegionCount(3), 0);
  QStringList types;
  MEMMAP_REGION r;
  for (int k = 0; MemMap_GetRegion(REGION_TYPE_ALL, k, &r) == 0; ++k)
    types << QString("%1:%2").arg(r.Type).arg(r.Addr, 0, 16);
  EXPECT_EQ(types.join(' ').toStdString(), "2:0 2:0 2:10 2:80 2:200 1:0 0:0");
  r.Addr = 0x1234;
  EXPECT_EQ(MemMap_GetRegion(REGION_TYPE_ALL, 7, &r), -1);
  EXPECT_EQ(MemMap_GetRegion(SYM, -1, &r), -1);
  EXPECT_EQ(MemMap_GetRegion(3, 0, &r), -1);
  EXPECT_EQ(r.Addr, 0x1234u);  // left unchanged

  // Symbols: 0 [0,100) L0, 1 [0,80) L1, 2 [10,20) L2, 3 [80,c0) L1, 4 [200,210) L0.
  const struct {
    int type;
    int index;
    int level;
    int maxCount;
    int count;
    std::vector<int> stored;
  } cases[] = {
    {SYM, 0, 1, 10, 2, {1, 3}},   // children
    {SYM, 0, 2, 10, 1, {2}},      // grandchildren
    {SYM, 0, 1, 1, 2, {1}},       // counted beyond the room
    {SYM, 2, 0, 1, 1, {0}},       // the top-level ancestor
    {SYM, 3, 0, 1, 1, {0}},
    {SYM, 4, 0, 1, 1, {4}},       // at its own level: itself
    {SYM, 4, 1, 10, 0, {}},       // nothing inside it
    {SYM, 9, 0, 1, 0, {}},        // no such region
    {REGION_TYPE_ALL, 2, 1, 10, 1, {1}},
    {REGION_TYPE_ALL, 6, 0, 1, 1, {6}},
  };
  for (const auto& c : cases) {
    std::vector<int> stored(size_t(c.maxCount), -1);
    const int count = MemMap_FindRegionsAtLevel(c.type, c.index, c.level, c.maxCount, stored.data());
    EXPECT_EQ(count, c.count) << c.type << " " << c.index << " " << c.level;
    stored.resize(size_t(std::min(count, c.maxCount)));
    EXPECT_EQ(stored, c.stored) << c.type << " " << c.index << " " << c.level;
  }
}

TEST(MemoryMapLists, SortOrders)
{
  AddAll({{SEC, 0x100, 0x10}, {SEC, 0x100, 0x40}, {SEC, 0x120, 0x8}, {SEC, 0x80, 0x100}});
  MEMMAP_LIST* list = MemMap_GetList(SEC);
  ASSERT_NE(list, nullptr);
  const auto order = [list] {
    QStringList rows;
    for (I32 i = 0; i < list->count; ++i)
      rows << QString("%1+%2").arg(list->items[i]->Addr, 0, 16).arg(list->items[i]->Size, 0, 16);
    return rows.join(' ').toStdString();
  };
  EXPECT_EQ(order(), "80+100 100+40 100+10 120+8");
  ASSERT_EQ(MemMap_SortRegions(list, MEMMAP_ORDER_END), 0);
  EXPECT_EQ(order(), "100+10 120+8 100+40 80+100");
  ASSERT_EQ(MemMap_SortRegions(list, MEMMAP_ORDER_FILE_OFFSET), 0);
  EXPECT_EQ(order(), "80+100 100+40 100+10 120+8");
  EXPECT_EQ(MemMap_SortRegions(list, 3), -1);
  EXPECT_EQ(MemMap_SortRegions(MemMap_GetList(SEG), MEMMAP_ORDER_START), -1);  // empty
  EXPECT_EQ(MemMap_SortRegions(nullptr, MEMMAP_ORDER_START), -1);
  EXPECT_EQ(MemMap_GetList(REGION_TYPE_ALL), nullptr);
}

TEST(MemoryMapLists, AliasesMergeIdenticalRegions)
{
  CaptureMessages();
  // Ids as the program file gives them: three names of one function, one other.
  const U32 ids[] = {7, 8, 9, 10};
  const U64 sizes[] = {0x20, 0x20, 0x20, 0x10};
  for (int i = 0; i < 4; ++i) {
    MEMMAP_REGION r;
    r.Addr = 0x100;
    r.Size = sizes[i];
    r.Id = ids[i];
    r.Type = SYM;
    ASSERT_EQ(MemMap_AddRegion(&r, nullptr), 0);
  }
  MEMMAP_LIST* list = MemMap_GetList(SYM);
  MemMap_SortRegions(list, MEMMAP_ORDER_START);
  EXPECT_EQ(MemMap_RemoveAliases(list), 0);
  MemMap_UpdateLayout();
  ASSERT_EQ(list->count, 2);
  // The last of the run stays, naming the one before it.
  EXPECT_EQ(list->items[0]->Id, 9u);
  EXPECT_EQ(list->items[0]->AliasId, 8u);
  EXPECT_EQ(list->items[1]->AliasId, 0u);
  EXPECT_TRUE(Messages().empty());

  // Merging into a region that has an alias already keeps that alias.
  MEMMAP_REGION again;
  again.Addr = 0x100;
  again.Size = 0x20;
  again.Id = 11;
  again.Type = SYM;
  ASSERT_EQ(MemMap_AddRegion(&again, nullptr), 0);
  std::swap(list->items[0], list->items[2]);  // the new one before the merged one
  std::swap(list->items[1], list->items[2]);
  MemMap_RemoveAliases(list);
  ASSERT_EQ(list->count, 2);
  EXPECT_EQ(list->items[0]->Id, 9u);
  EXPECT_EQ(list->items[0]->AliasId, 8u);
  EXPECT_EQ(Messages(), std::vector<QString>{"discarding further region aliases"});
  EXPECT_EQ(MemMap_RemoveAliases(nullptr), 0);
}

TEST(MemoryMapLists, RefusedAndFailedAdditions)
{
  CaptureMessages();
  MEMMAP_REGION r;
  r.Addr = 0x100;
  EXPECT_EQ(MemMap_AddRegion(&r, "zero"), -1);  // size 0, no message
  EXPECT_EQ(MemMap_AddRegion(nullptr, "none"), -1);
  r.Size = 4;
  r.Type = 3;
  EXPECT_EQ(MemMap_AddRegion(&r, nullptr), -1);
  r.Type = 200;
  const std::string longName(80, 'n');
  EXPECT_EQ(MemMap_AddRegion(&r, longName.c_str()), -1);
  const QString cut =
    QString("cannot add region %1 to the memory map: unknown region type").arg(longName.c_str()).left(63);
  EXPECT_EQ(Messages(), (std::vector<QString>{"cannot add region <?> to the memory map: unknown region type", cut}));
  EXPECT_EQ(MemMap_GetRegionCount(REGION_TYPE_ALL), 0);

  // Four segments fit the initial capacity; the fifth needs a larger array.
  static_assert(sizeof(MEMMAP_REGION) >= 4 * sizeof(void*) && sizeof(MEMMAP_REGION) < 8 * sizeof(void*),
                "a record fits where a grown array does not");
  g_largestBlock = sizeof(MEMMAP_REGION);
  MemMap_SetReallocFunc(LimitedRealloc);
  for (int i = 0; i < 4; ++i)
    ASSERT_EQ(MemMap_AddSegment(0x1000u * U64(i + 1), 0x100, "S"), 0) << i;
  EXPECT_EQ(MemMap_AddSegment(0x9000, 0x100, "T"), -1);
  EXPECT_EQ(MemMap_GetRegionCount(SEG), 4);
  // So does the name list: a section still fits.
  r.Type = SEC;
  EXPECT_EQ(MemMap_AddRegion(&r, nullptr), 0);
  // A record that cannot be allocated.
  g_largestBlock = sizeof(MEMMAP_REGION) - 1;
  EXPECT_EQ(MemMap_AddRegion(&r, nullptr), -1);
  EXPECT_EQ(MemMap_GetRegionCount(SEC), 1);
  MemMap_SetReallocFunc(nullptr);
  // With room again, names stay with their segments.
  ASSERT_EQ(MemMap_AddSegment(0x9000, 0x100, "T"), 0);
  MEMMAP_REGION last;
  ASSERT_EQ(MemMap_GetRegion(SEG, 4, &last), 0);
  QString name;
  EXPECT_EQ(MemMap_GetRegionName(&last, &name), 0);
  EXPECT_EQ(name, "T");
  EXPECT_EQ(Messages().size(), 2u);
}

TEST(MemoryMapLists, RegionNames)
{
  ASSERT_EQ(MemMap_AddSegment(0x100, 0x10, "RAM"), 0);
  ASSERT_EQ(MemMap_AddSegment(0x200, 0x10, ""), 0);
  ASSERT_EQ(MemMap_AddSegment(0x300, 0x10, nullptr), 0);
  QStringList names;
  for (int i = 0; i < 3; ++i) {
    MEMMAP_REGION r;
    ASSERT_EQ(MemMap_GetRegion(SEG, i, &r), 0);
    QString name = "x";
    EXPECT_EQ(MemMap_GetRegionName(&r, &name), 0);
    names << name;
  }
  EXPECT_EQ(names.join(',').toStdString(), "RAM,,");
  MEMMAP_REGION stray;
  stray.Id = 99;
  QString name = "x";
  EXPECT_EQ(MemMap_GetRegionName(&stray, &name), 0);
  EXPECT_EQ(name, "");
  // Without a program file, sections and symbols have no names.
  for (int type : {SEC, SYM}) {
    stray.Type = static_cast<U8>(type);
    stray.Id = 1;
    EXPECT_EQ(MemMap_GetRegionName(&stray, &name), -1) << type;
  }
  EXPECT_EQ(MemMap_GetRegionName(nullptr, &name), -1);
}

TEST(MemoryMapLists, LogCallbackGoesWithFree)
{
  CaptureMessages();
  MemMap_Free();
  MEMMAP_REGION r;
  r.Size = 4;
  r.Type = 3;
  EXPECT_EQ(MemMap_AddRegion(&r, nullptr), -1);
  EXPECT_TRUE(Messages().empty());
  MemMap_Init();
  MemMap_SetLogCallback(Capture);
  EXPECT_EQ(MemMap_AddRegion(&r, nullptr), -1);
  EXPECT_EQ(Messages().size(), 1u);
}

TEST(MemoryMapLists, UsageWindowTakesTheMapOverAndSelects)
{
  ASSERT_EQ(MemMap_AddSegment(0x1000, 0x100, "A"), 0);
  ASSERT_EQ(MemMap_AddSegment(0x8000, 0x100, "B"), 0);
  CMemoryUsageWindow* window = CMemoryUsageWindow::Instance();
  window->Update();
  EXPECT_EQ(window->GetLowestStart(), 0x1000u);
  EXPECT_EQ(window->GetHighestStart(), 0x8000u);
  std::vector<I64> selected;
  QObject scope;  // ends the connection before the locals it captures
  QObject::connect(window, &CWindow::InstSelected, &scope, [&selected](I64 address) { selected.push_back(address); });
  window->SelectRegion(REGION_TYPE_SEGMENT, 0x8010);
  window->SelectRegion(REGION_TYPE_SEGMENT, 0x10);  // below every region: nothing
  window->SelectRegion(REGION_TYPE_SYMBOL, 0x8010);  // an empty list: nothing
  EXPECT_EQ(selected, std::vector<I64>{0x8000});
  EXPECT_EQ(window->GetSelectedRegion().Addr, 0x8000u);
  delete window;
}

}  // namespace tarsus::test::memmaplists
