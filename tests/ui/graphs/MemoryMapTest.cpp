// The memory map: region order, the search by address, the import of
// memory-map files with bad elements skipped, the derived values, and the
// memory usage window taking the map over.
#include "ui/graphs/MemoryMap.h"
#include "ui/graphs/MemoryUsageWindow.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

class MemoryMapTest : public testing::Test {
protected:
  void SetUp() override
  {
    for (int type = 0; type < MR_TYPE_COUNT; ++type)
      MemoryMap_Clear(type);
  }
  void TearDown() override { SetUp(); }

  static void AddMapSegment(const char* name, U64 start, U64 size)
  {
    MEMORY_REGION r;
    r.start = start;
    r.start2 = start;
    r.size = size;
    ASSERT_EQ(MemoryMap_AddRegion(r, QString::fromLatin1(name)), 0);
  }

  static void UpdateMap()
  {
    MemoryMap_Sort(MR_SEGMENT);
    MemoryMap_UpdateLevels();
    MemoryMap_UpdateGaps();
    MemoryMap_UpdateIndices();
    MemoryMap_UpdateBounds();
  }

  // "name start size level gap" per segment.
  static std::string MapSegments()
  {
    QStringList rows;
    for (int i = 0; i < MemoryMap_GetRegionCount(MR_SEGMENT); ++i) {
      MEMORY_REGION r;
      EXPECT_EQ(MemoryMap_GetRegion(MR_SEGMENT, i, &r), 0);
      EXPECT_EQ(r.index, i);
      rows << QString("%1 %2 %3 %4 %5")
                  .arg(MemoryMap_GetSegmentName(i))
                  .arg(r.start, 0, 16)
                  .arg(r.size, 0, 16)
                  .arg(r.level)
                  .arg(r.gapAfter, 0, 16);
    }
    return rows.join(", ").toStdString();
  }

  static QString WriteMapFile(const QTemporaryDir& dir, const QByteArray& text)
  {
    const QString path = dir.filePath("map.xml");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
  }
};

TEST_F(MemoryMapTest, OrderLevelsAndGaps)
{
  AddMapSegment("RAM", 0x20000000, 0x10000);
  AddMapSegment("small", 0x10000000, 0x100);
  AddMapSegment("big", 0x10000000, 0x1000);
  AddMapSegment("inner", 0x10000100, 0x10);
  UpdateMap();
  EXPECT_EQ(MapSegments(), "big 10000000 1000 0 ffff000, small 10000000 100 1 0, inner 10000100 10 1 ffffef0, "
                           "RAM 20000000 10000 0 0");
  const MEMORY_MAP_BOUNDS bounds = MemoryMap_GetBounds();
  EXPECT_EQ(bounds.lowestStart, 0x10000000u);
  EXPECT_EQ(bounds.highestStart, 0x20000000u);
  EXPECT_EQ(bounds.highestEnd, 0x20010000u);
  EXPECT_EQ(bounds.count, 4);
}

TEST_F(MemoryMapTest, FindRegionByAddress)
{
  EXPECT_EQ(MemoryMap_FindRegion(MR_SEGMENT, 0, 0x1000), -1);
  AddMapSegment("A", 0x1000, 0x100);
  AddMapSegment("B", 0x2000, 0x100);
  AddMapSegment("C", 0x2000, 0x10);
  UpdateMap();
  const struct {
    U64 address;
    int index;
  } cases[] = {
    {0x0, 0},     // before every region: the first
    {0x1000, 0},  {0x1FFF, 0},
    {0x2000, 2},  // the last of the regions starting there
    {0xFFFFFFFF, 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MemoryMap_FindRegion(MR_SEGMENT, 0, c.address), c.index) << std::hex << c.address;
  EXPECT_EQ(MemoryMap_FindRegion(7, 0, 0), -1);
}

TEST_F(MemoryMapTest, AddRefusesEmptyRegionsAndUnknownTypes)
{
  MEMORY_REGION r;
  r.start = 0x100;
  r.size = 0;
  EXPECT_EQ(MemoryMap_AddRegion(r, "zero"), -1);
  r.size = 4;
  r.type = MR_TYPE_COUNT;
  EXPECT_EQ(MemoryMap_AddRegion(r, "type"), -1);
  r.type = MR_SECTION;
  EXPECT_EQ(MemoryMap_AddRegion(r, "section"), 0);
  EXPECT_EQ(MemoryMap_GetRegionCount(MR_SEGMENT), 0);
  EXPECT_EQ(MemoryMap_GetRegionCount(MR_SECTION), 1);
  MEMORY_REGION out;
  EXPECT_EQ(MemoryMap_GetRegion(MR_SECTION, 1, &out), -1);
  AddMapSegment("", 0x10, 4);
  EXPECT_EQ(MemoryMap_GetSegmentName(0), "");
}

TEST_F(MemoryMapTest, LoadSkipsBadElementsAndRepeats)
{
  QTemporaryDir dir;
  const QString path = WriteMapFile(dir, "<!DOCTYPE MemoryMap>\n<MemoryMap>\n"
                                         "  <MemorySegment name=\"RAM\" start=\"0x20000000\" size=\"0x20000\" access=\"Read/Write\"/>\n"
                                         "  <MemorySegment start=\"0x30000000\" size=\"0x10\"/>\n"
                                         "  <MemorySegment name=\"X\" start=\"zz\" size=\"0x10\"/>\n"
                                         "  <MemorySegment name=\"E\" start=\"0x40000000\" size=\"0\"/>\n"
                                         "  <MemorySegment name=\"RAM\" start=\"0x20000000\" size=\"0x20000\"/>\n"
                                         "  <MemorySegment name=\"FLASH\" start=\"0x08000000\" size=\"0x100000\" access=\"ReadOnly\"/>\n"
                                         "</MemoryMap>\n");
  // A section stays when segments are loaded.
  MEMORY_REGION section;
  section.size = 8;
  section.type = MR_SECTION;
  ASSERT_EQ(MemoryMap_AddRegion(section, QString()), 0);
  ASSERT_EQ(MemoryMap_Load(path), 0);
  EXPECT_EQ(MapSegments(), "FLASH 8000000 100000 0 17f00000, RAM 20000000 20000 0 0");
  EXPECT_EQ(MemoryMap_GetRegionCount(MR_SECTION), 1);
  EXPECT_EQ(MemoryMap_Load(dir.filePath("missing.xml")), -1);
  EXPECT_EQ(MemoryMap_Load(WriteMapFile(dir, "<MemoryMap><MemorySegment")), -1);
}

TEST_F(MemoryMapTest, UsageWindowTakesTheMapOverAndSelects)
{
  AddMapSegment("A", 0x1000, 0x100);
  AddMapSegment("B", 0x8000, 0x100);
  UpdateMap();
  CMemoryUsageWindow* window = CMemoryUsageWindow::Instance();
  window->Update();
  EXPECT_EQ(window->GetLowestStart(), 0x1000u);
  EXPECT_EQ(window->GetHighestStart(), 0x8000u);
  EXPECT_EQ(window->GetViewStart(), 0x1000u);
  EXPECT_EQ(window->GetViewLength(), 0x7100u);
  std::vector<I64> selected;
  QObject::connect(window, &CWindow::InstSelected, [&selected](I64 address) { selected.push_back(address); });
  MEMORY_REGION b;
  ASSERT_EQ(MemoryMap_GetRegion(MR_SEGMENT, 1, &b), 0);
  window->SelectRegion(b);
  EXPECT_EQ(selected, std::vector<I64>{0x8000});
  delete window;
}

}  // namespace
