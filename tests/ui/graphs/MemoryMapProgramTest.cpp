// The memory map of a demo program against readelf: the allocated sections
// of -SW, one region per distinct start and size of -sW's function and object
// symbols (each merged run naming a second symbol as its alias), and a layout
// as long as the sections' union with gaps exactly where they leave space.
#include "device/Device.h"
#include "symbols/files/StoreAccess.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "ui/graphs/model/MemoryMap.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tarsus::test::memmapprogram {

typedef std::pair<U64, U64> Span;  // start, size

// Start order: by start, the larger first.
bool StartOrder(const Span& a, const Span& b)
{
  return a.first != b.first ? a.first < b.first : a.second > b.second;
}

std::vector<MEMMAP_REGION> Regions(int type)
{
  std::vector<MEMMAP_REGION> regions(size_t(MemMap_GetRegionCount(type)));
  for (size_t i = 0; i < regions.size(); ++i)
    EXPECT_EQ(MemMap_GetRegion(type, int(i), &regions[i]), 0);
  return regions;
}

QString Name(const MEMMAP_REGION& r)
{
  QString name;
  MemMap_GetRegionName(&r, &name);
  return name;
}

struct ProgramCase {
  const char* firmware;
  size_t handlerNames;  // weak names of the default handler at 0x50
  std::vector<std::string> constructorRun;
};

class MemoryMapProgram : public testing::TestWithParam<ProgramCase> {
protected:
  void SetUp() override
  {
    TARSUS_REQUIRE_FIRMWARE();
    const FirmwareVariant* variant = FindFirmware(GetParam().firmware);
    ASSERT_NE(variant, nullptr);
    m_elf = variant->Elf();
    std::lock_guard<std::recursive_mutex> guard(CDevice::Instance()->DeviceLock());
    ASSERT_EQ(ElfApi::Load(QString::fromStdString(m_elf)), 0);
  }
  void TearDown() override
  {
    std::lock_guard<std::recursive_mutex> guard(CDevice::Instance()->DeviceLock());
    ElfApi::Close();
  }

  std::string m_elf;
};

TEST_P(MemoryMapProgram, MatchesReadelf)
{
  ASSERT_EQ(MemMap_LoadProgramFile(StoreAccess::GetProgramFile()), 0);

  // Sections with A or X and a size, in start order.
  std::vector<std::pair<Span, std::string>> refSections;
  for (const RefSection& s : ReadelfSections(m_elf)) {
    if (s.size != 0 && s.flags.find_first_of("AX") != std::string::npos)
      refSections.push_back({{s.addr, s.size}, s.name});
  }
  std::stable_sort(refSections.begin(), refSections.end(),
                   [](const auto& a, const auto& b) { return StartOrder(a.first, b.first); });
  QStringList expected, actual;
  for (const auto& s : refSections)
    expected << QString("%1 %2+%3").arg(s.second.c_str()).arg(s.first.first, 0, 16).arg(s.first.second, 0, 16);
  const std::vector<MEMMAP_REGION> sections = Regions(REGION_TYPE_SECTION);
  for (const MEMMAP_REGION& r : sections)
    actual << QString("%1 %2+%3").arg(Name(r)).arg(r.Addr, 0, 16).arg(r.Size, 0, 16);
  EXPECT_EQ(actual.join(", ").toStdString(), expected.join(", ").toStdString());
  EXPECT_TRUE(expected.join(",").contains(".lowram "));

  // Function and object symbols with a size, but local labels and mapping symbols.
  std::map<Span, std::vector<const RefSymbol*>> runs;
  const std::vector<RefSymbol> symbols = ReadelfSymbols(m_elf);
  std::map<int, std::string> nameOf;
  for (const RefSymbol& s : symbols) {
    nameOf[s.index] = s.name;
    const bool function = s.type == "FUNC";
    if ((!function && s.type != "OBJECT") || s.size == 0 || s.name.rfind(".L", 0) == 0 || s.name.rfind('$', 0) == 0 ||
        s.name.rfind('?', 0) == 0)
      continue;
    runs[{function ? s.value & ~1ull : s.value, s.size}].push_back(&s);
  }
  std::vector<Span> refSpans;
  for (const auto& run : runs)
    refSpans.push_back(run.first);
  std::stable_sort(refSpans.begin(), refSpans.end(), StartOrder);
  const std::vector<MEMMAP_REGION> regions = Regions(REGION_TYPE_SYMBOL);
  std::vector<Span> spans;
  for (const MEMMAP_REGION& r : regions)
    spans.push_back({r.Addr, r.Size});
  EXPECT_EQ(spans, refSpans);

  // Each region is one of its run; a run of several names another as the alias.
  size_t merged = 0;
  for (const MEMMAP_REGION& r : regions) {
    const auto run = runs.find({r.Addr, r.Size});
    ASSERT_NE(run, runs.end());
    std::set<int> indices;
    for (const RefSymbol* s : run->second)
      indices.insert(s->index);
    EXPECT_EQ(indices.count(int(r.Id)), 1u) << std::hex << r.Addr;
    EXPECT_EQ(Name(r).toStdString(), nameOf[int(r.Id)]);
    if (run->second.size() > 1) {
      ++merged;
      EXPECT_EQ(indices.count(int(r.AliasId)), 1u) << std::hex << r.Addr;
      EXPECT_NE(r.AliasId, r.Id);
    } else {
      EXPECT_EQ(r.AliasId, 0u) << std::hex << r.Addr;
    }
  }
  EXPECT_GT(merged, 0u);
  const auto handlers = std::find_if(runs.begin(), runs.end(), [](const auto& run) { return run.first.first == 0x50; });
  ASSERT_NE(handlers, runs.end());
  EXPECT_EQ(handlers->second.size(), GetParam().handlerNames);
  if (!GetParam().constructorRun.empty()) {
    const std::string& first = GetParam().constructorRun[0];
    const auto constructor = std::find_if(runs.begin(), runs.end(), [&first](const auto& run) {
      return std::any_of(run.second.begin(), run.second.end(),
                         [&first](const RefSymbol* s) { return s->name == first; });
    });
    ASSERT_NE(constructor, runs.end());
    std::vector<std::string> names;
    for (const RefSymbol* s : constructor->second)
      names.push_back(s->name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, GetParam().constructorRun);
  }

  // The layout: the sections' union without the space between, a gap marked
  // where they leave space (not below the first).
  U64 unionSize = 0, covered = 0;
  QStringList refGaps, gaps;
  for (size_t i = 0; i < refSections.size(); ++i) {
    const Span& s = refSections[i].first;
    if (i > 0 && s.first > covered)
      refGaps << refSections[i].second.c_str();
    const U64 from = std::max(s.first, i == 0 ? s.first : covered);
    if (s.first + s.second > from)
      unionSize += s.first + s.second - from;
    covered = std::max(covered, s.first + s.second);
  }
  for (const MEMMAP_REGION& r : sections) {
    if (r.GapBefore)
      gaps << Name(r);
  }
  EXPECT_EQ(gaps.join(' ').toStdString(), refGaps.join(' ').toStdString());
  MEMMAP_BOUNDS bounds;
  MemMap_GetBounds(&bounds);
  EXPECT_EQ(bounds.LayoutEnd, unionSize);
  EXPECT_EQ(bounds.Count, sections.size() + regions.size());
  // Symbols keep their distance to the section that holds them.
  for (const MEMMAP_REGION& r : regions) {
    const auto holder = std::find_if(sections.begin(), sections.end(), [&r](const MEMMAP_REGION& s) {
      return r.Addr >= s.Addr && r.Addr + r.Size <= s.Addr + s.Size;
    });
    ASSERT_NE(holder, sections.end()) << std::hex << r.Addr;
    EXPECT_EQ(r.FileOffset - holder->FileOffset, r.Addr - holder->Addr) << std::hex << r.Addr;
  }

  // Reloading replaces the program's regions; without a file there are none.
  MemMap_ClearProgramRegions();
  ASSERT_EQ(MemMap_LoadProgramFile(StoreAccess::GetProgramFile()), 0);
  EXPECT_EQ(MemMap_GetRegionCount(REGION_TYPE_SYMBOL), int(regions.size()));
  MemMap_ClearProgramRegions();
  ASSERT_EQ(MemMap_LoadProgramFile(nullptr), 0);
  EXPECT_EQ(MemMap_GetRegionCount(REGION_TYPE_ALL), 0);
}

INSTANTIATE_TEST_SUITE_P(Demo, MemoryMapProgram,
                         testing::Values(ProgramCase{"demo_systick_O0_d5", 11,
                                                     {"_ZN3geo4RectC1Eiii", "_ZN3geo4RectC2Eiii"}},
                                         ProgramCase{"demo_O2_d5", 14, {}}),
                         [](const testing::TestParamInfo<ProgramCase>& info) {
                           return std::string(info.param.firmware);
                         });

}  // namespace tarsus::test::memmapprogram
