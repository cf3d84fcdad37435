// A fixed corpus of damaged debug sections: each section of real firmware
// cut short at several places and overwritten with bytes of a seeded random
// sequence. Every file opens with its ELF tables, every question gets an
// answer, and the only reports are numbered errors (the sanitizers catch
// any read past a buffer).
#include "symbols/elf/ElfDebugInfo.h"
#include "tests/support/DwarfDump.h"
#include "tests/support/Firmware.h"
#include "tests/symbols/elf/ElfImageBuilder.h"
#include "tests/symbols/elf/ElfQueryWalk.h"
#include "tests/symbols/elf/ElfTestSupport.h"

#include <fstream>
#include <iterator>
#include <random>
#include <set>

namespace tarsus::test {
namespace {

struct Damage {
  const char* variant;
  std::vector<std::string> sections;
};

class DamagedDebugInfo : public ElfEngineTest {
protected:
  void SetUp() override
  {
    ElfEngineTest::SetUp();
    TARSUS_REQUIRE_FIRMWARE();
  }

  // Opens the damaged image and asks it everything.
  void Check(const std::vector<U8>& image, const std::string& what)
  {
    SCOPED_TRACE(what);
    reports.clear();
    ELF_FILE* file = ELF_Open(WriteTempFile("damaged.elf", image).c_str(), true);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ELF_IsOpen(file), 1u);
    EXPECT_GT(ELF_GetSymCount(file), 50u);
    WalkDebugInfo(file);
    ELF_Close(file);
    static const std::set<U32> known = {0,   24,  25,  101, 102, 103, 104, 105, 106, 107, 108,
                                        109, 110, 111, 112, 113, 114, 115, 116, 117, 133};
    for (const RecordedReport& r : reports)
      EXPECT_TRUE(known.count(r.code)) << r.code << " " << r.text;
  }
};

TEST_F(DamagedDebugInfo, CutAndOverwrittenSections)
{
  const Damage corpus[] = {
    {"demo_O2_d5", {".debug_info", ".debug_abbrev", ".debug_line", ".debug_loclists", ".debug_rnglists",
                    ".debug_frame", ".debug_macro", ".debug_str", ".debug_line_str"}},
    {"demo_O2_d4", {".debug_info", ".debug_loc", ".debug_ranges"}},
    {"demo_tu_O2_d4", {".debug_types", ".debug_macinfo", ".debug_abbrev"}},
    {"demo_be_O0_d4", {}},
  };
  std::mt19937 random(4);
  size_t files = 0;
  for (const Damage& d : corpus) {
    const FirmwareVariant* v = FindFirmware(d.variant);
    ASSERT_NE(v, nullptr);
    const std::vector<U8> original = ReadBytes(v->Elf());
    for (const std::string& section : d.sections) {
      const std::vector<U8> whole = DamageSection(original, section, 0xFFFFFFFF, 0, {});
      ASSERT_NE(whole.size(), original.size()) << d.variant << " has no " << section;
      const U32 size = static_cast<U32>(whole.size() - original.size());
      for (U32 cut : {0u, 3u, size / 4, size / 2, size - size / 4, size - 1}) {
        Check(DamageSection(original, section, cut, 0, {}), std::string(d.variant) + " " + section + " cut to " +
                                                                std::to_string(cut));
        ++files;
      }
      for (int n = 0; n < 10; ++n) {
        std::vector<U8> patch(1 + random() % 4);
        for (U8& b : patch)
          b = static_cast<U8>(random());
        const U32 at = static_cast<U32>(random() % size);
        Check(DamageSection(original, section, 0xFFFFFFFF, at, patch),
              std::string(d.variant) + " " + section + " overwritten at " + std::to_string(at));
        ++files;
      }
    }
  }
  EXPECT_GT(files, 200u);
}

// Offset in .debug_loclists of the location list of a function's first
// parameter or variable that has one (the queries ask for those); 0 when none.
U64 FirstLocalLocationList(const std::string& elf)
{
  const std::vector<RefDie> dies = ReadelfDies(elf);
  for (const RefDie& d : dies) {
    if ((d.tag == "DW_TAG_formal_parameter" || d.tag == "DW_TAG_variable") && d.parent >= 0 &&
        dies[d.parent].tag == "DW_TAG_subprogram" && d.Has("DW_AT_location") &&
        d.forms.at("DW_AT_location") == "sec_offset")
      return d.Number("DW_AT_location");
  }
  return 0;
}

// An entry of a DWARF 5 location list whose operands run past its table
// made the library read far beyond the section (found by the fuzzer): the
// list is refused with a report and the location stays empty.
TEST_F(DamagedDebugInfo, LocationListRunningPastItsTable)
{
  const FirmwareVariant* v = FindFirmware("demo_O2_d5");
  ASSERT_NE(v, nullptr);
  const U64 at = FirstLocalLocationList(v->Elf());
  ASSERT_NE(at, 0u);
  // Its first entry becomes an offset pair {0, 0} whose expression length
  // reaches far past the table.
  const U8 kOffsetPair = 4;
  const std::vector<U8> image = DamageSection(ReadBytes(v->Elf()), ".debug_loclists", 0xFFFFFFFF,
                                              static_cast<U32>(at), {kOffsetPair, 0, 0, 0xce, 0xef});
  Check(image, "loclists entry past its table");
  bool refused = false;
  for (const RecordedReport& r : reports)
    refused = refused || r.text == "location list runs past its table";
  EXPECT_TRUE(refused);
}

}  // namespace
}  // namespace tarsus::test
