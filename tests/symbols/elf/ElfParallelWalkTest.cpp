// The open walks the units' entries on helper threads when more than one
// thread loads: the lists, the entries they name, the registered entries
// and the reports must be those of the walk on the opening thread alone,
// on real firmware and on damaged copies of it (whose units the helpers
// cannot read, so that the opening thread reads them again). Fixed counts
// of threads, so that the machine's processors change nothing. Also run
// under ThreadSanitizer.
#include "symbols/elf/ElfDebugInfo.h"
#include "tests/support/Firmware.h"
#include "tests/symbols/elf/ElfImageBuilder.h"
#include "tests/symbols/elf/ElfQueryWalk.h"
#include "tests/symbols/elf/ElfTestSupport.h"

#include <random>
#include <sstream>

namespace tarsus::test {
namespace {

struct List {
  const char* name;
  U32 (*count)(ELF_FILE*);
  U32 (*index)(ELF_FILE*, U32);
};

const List kLists[] = {
  {"unit", ELF_GetUnitCount, ELF_GetUnitIndex},
  {"global", ELF_GetGlobalVarCount, ELF_GetGlobalVarIndex},
  {"type", ELF_GetTypeCount, ELF_GetTypeIndex},
  {"namespace", ELF_GetNamespaceCount, ELF_GetNamespaceIndex},
  {"function", ELF_GetFuncCount, ELF_GetFuncIndex},
  {"inline", ELF_GetInlineCount, ELF_GetInlineIndex},
};

std::string Describe(ELF_FILE* file, U32 index)
{
  ELF_ENTRY* e = ELF_GetEntry(file, index);
  std::ostringstream text;
  text << std::hex << index << std::dec;
  if (!e)
    return text.str() + " unregistered";
  const char* name = ELF_GetDieName(e, 0);
  text << " tag " << ELF_GetEntryTag(e) << " parent " << std::hex
       << ELF_GetParentIndex(file, index & 0x7FFFFFFF, !(index & 0x80000000u)) << std::dec << ' '
       << (name ? name : "-");
  return text.str();
}

// What the open built, in list order; the counts first, before any
// question registers more entries.
std::vector<std::string> Tables(ELF_FILE* file)
{
  std::vector<std::string> out = {"registered " + std::to_string(ELF_GetRegisteredEntryCount(file)),
                                  "language " + std::to_string(ELF_GetSourceLanguage(file))};
  for (const List& list : kLists)
    out.push_back(std::string(list.name) + "s " + std::to_string(list.count(file)));
  for (const List& list : kLists) {
    for (U32 i = 0; i < list.count(file); ++i) {
      const U32 index = list.index(file, i);
      std::string line = std::string(list.name) + ' ' + Describe(file, index);
      ELF_ENTRY* e = ELF_GetEntry(file, index);
      for (U32 m = 0; e && ELF_GetMember(e, m); ++m)
        line += " member " + Describe(file, ELF_GetEntryIndex(ELF_GetMember(e, m)));
      for (U32 l = 0; e && ELF_GetLocal(e, l); ++l)
        line += " local " + Describe(file, ELF_GetEntryIndex(ELF_GetLocal(e, l)));
      for (U32 b = 0; e && ELF_GetBaseClass(e, b); ++b)
        line += " base " + Describe(file, ELF_GetEntryIndex(ELF_GetBaseClass(e, b)));
      out.push_back(line);
    }
  }
  return out;
}

class ParallelWalk : public ElfEngineTest {
protected:
  void SetUp() override
  {
    ElfEngineTest::SetUp();
    TARSUS_REQUIRE_FIRMWARE();
  }
  void TearDown() override
  {
    ELF_SetLoadThreads(0);
    ElfEngineTest::TearDown();
  }

  // The reports of the open and its tables, loaded by that many threads.
  std::vector<std::string> Open(const std::string& path, U32 threads)
  {
    ELF_SetLoadThreads(threads);
    reports.clear();
    ELF_FILE* file = ELF_Open(path.c_str(), true);
    if (!file)
      return {};
    std::vector<std::string> out;
    for (const RecordedReport& r : Errors())
      out.push_back("report " + std::to_string(r.code) + ' ' + r.text);
    const std::vector<std::string> tables = Tables(file);
    out.insert(out.end(), tables.begin(), tables.end());
    ELF_Close(file);
    return out;
  }

  void ExpectSameForEveryCount(const std::string& path, const std::string& what)
  {
    SCOPED_TRACE(what);
    const std::vector<std::string> serial = Open(path, 1);
    ASSERT_GT(serial.size(), 20u);
    for (U32 threads : {2u, 3u, 5u}) {
      SCOPED_TRACE(threads);
      EXPECT_EQ(Open(path, threads), serial);
    }
  }
};

TEST_F(ParallelWalk, SameTablesAsOneThread)
{
  for (const char* name : {"demo_O0_d4", "demo_O0_d5", "demo_O2_d5", "demo_be_O0_d4", "demo_tu_O2_d4"}) {
    const FirmwareVariant* v = FindFirmware(name);
    ASSERT_NE(v, nullptr);
    ExpectSameForEveryCount(v->Elf(), name);
  }
}

// Damage that the helpers meet makes the opening thread walk those units
// itself, with its reports in their places.
TEST_F(ParallelWalk, SameTablesAndReportsOnDamagedFiles)
{
  struct Case {
    const char* variant;
    const char* section;
  };
  const Case cases[] = {{"demo_O2_d5", ".debug_info"}, {"demo_O2_d5", ".debug_abbrev"},
                        {"demo_O2_d5", ".debug_str"},  {"demo_O0_d4", ".debug_info"}};
  std::mt19937 random(7);
  size_t damaged = 0;
  for (const Case& c : cases) {
    const FirmwareVariant* v = FindFirmware(c.variant);
    ASSERT_NE(v, nullptr);
    const std::vector<U8> original = ReadBytes(v->Elf());
    const U32 size =
        static_cast<U32>(DamageSection(original, c.section, 0xFFFFFFFF, 0, {}).size() - original.size());
    ASSERT_GT(size, 0u) << c.variant << " has no " << c.section;
    for (int n = 0; n < 6; ++n) {
      std::vector<U8> patch(1 + random() % 4);
      for (U8& b : patch)
        b = static_cast<U8>(random());
      const U32 at = static_cast<U32>(random() % size);
      const std::string path =
          WriteTempFile("parallel_damaged.elf", DamageSection(original, c.section, 0xFFFFFFFF, at, patch));
      ExpectSameForEveryCount(path,
                              std::string(c.variant) + " " + c.section + " overwritten at " + std::to_string(at));
      ++damaged;
    }
    const std::string path = WriteTempFile("parallel_cut.elf", DamageSection(original, c.section, size / 2, 0, {}));
    ExpectSameForEveryCount(path, std::string(c.variant) + " " + c.section + " cut in half");
  }
  EXPECT_EQ(damaged, 24u);
}

}  // namespace
}  // namespace tarsus::test
