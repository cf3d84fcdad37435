// libdwarf reads the program through the engine's object access: the
// callbacks answer from the section table and the image, and a broken or
// missing debug section never costs the file its ELF tables.
#include "symbols/elf/ElfDwarf.h"
#include "symbols/elf/ElfObjectAccess.h"
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/symbols/elf/ElfImageBuilder.h"
#include "tests/symbols/elf/ElfTestSupport.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace tarsus::test {
namespace {

// Binary mode keeps the bytes as they are on every platform. A file that cannot be opened gives an
// empty vector.
std::vector<U8> ReadBytes(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::vector<U8>(std::istreambuf_iterator<char>(in), {});
}

class DebugInfo : public ElfEngineTest {};

TEST_F(DebugInfo, ObjectAccessAnswersFromTheSectionTable)
{
  TARSUS_REQUIRE_FIRMWARE();
  // One little-endian and one big-endian build, so the values read from the section headers are
  // checked in both byte orders.
  for (const char* name : {"demo_O0_d5", "demo_be_O0_d4"}) {
    SCOPED_TRACE(name);
    const FirmwareVariant* v = FindFirmware(name);
    ASSERT_NE(v, nullptr);
    ELF_FILE* file = ELF_Open(v->Elf().c_str(), true);
    ASSERT_NE(file, nullptr);
    EXPECT_NE(ELF_GetDwarf(file), nullptr);
    EXPECT_EQ(ELF_ObjGetByteOrder(file), v->bigEndian ? DW_OBJECT_MSB : DW_OBJECT_LSB);
    EXPECT_EQ(ELF_ObjGetSizes(file), 4);
    const U32 count = ELF_GetSectionCount(file);
    EXPECT_EQ(ELF_ObjGetSectionCount(file), count);
    // Starts at the null section 0: libdwarf uses the same numbering as the ELF section table, so
    // no index may be skipped or shifted.
    for (U32 i = 0; i < count; ++i) {
      Dwarf_Obj_Access_Section info{};
      int error = 0;
      ASSERT_EQ(ELF_ObjGetSectionInfo(file, static_cast<Dwarf_Half>(i), &info, &error), DW_DLV_OK);
      const ELF_SECTION_HEADER* h = ELF_GetSectionHeader(file, i);
      EXPECT_EQ(info.addr, h->sh_addr);
      EXPECT_EQ(info.size, h->sh_size);
      EXPECT_EQ(info.type, h->sh_type);
      EXPECT_EQ(info.link, h->sh_link);
      EXPECT_EQ(info.info, h->sh_info);
      EXPECT_EQ(info.entrysize, h->sh_entsize);
      EXPECT_STREQ(info.name, ELF_GetSectionName(file, i));
    }
    const I32 debugInfo = ELF_FindSectionByName(file, ".debug_info");
    ASSERT_GE(debugInfo, 0);
    Dwarf_Small* data = nullptr;
    int error = 0;
    ASSERT_EQ(ELF_ObjLoadSection(file, static_cast<Dwarf_Half>(debugInfo), &data, &error), DW_DLV_OK);
    EXPECT_EQ(data, ELF_GetSectionData(file, static_cast<U32>(debugInfo)));  // in place, not copied

    Dwarf_Obj_Access_Section info{};
    // The count itself is the first index out of range. The callback returns an error and sets the
    // code through the pointer.
    EXPECT_EQ(ELF_ObjGetSectionInfo(file, static_cast<Dwarf_Half>(count), &info, &error), DW_DLV_ERROR);
    EXPECT_EQ(error, 2);
    error = 0;
    EXPECT_EQ(ELF_ObjLoadSection(file, static_cast<Dwarf_Half>(count), &data, &error), DW_DLV_ERROR);
    EXPECT_EQ(error, 2);
    // .bss takes up memory but has no bytes in the file, so there is nothing to hand to the
    // library, although its header can be read.
    const I32 bss = ELF_FindSectionByName(file, ".bss");
    // Cleared so that the code from the previous refusal cannot satisfy the next check.
    error = 0;
    EXPECT_EQ(ELF_ObjLoadSection(file, static_cast<Dwarf_Half>(bss), &data, &error), DW_DLV_ERROR);
    EXPECT_EQ(error, 2);
    ELF_Close(file);
  }
  // Refusals go back to the caller as return values; they do not show up among the engine's
  // reported errors.
  EXPECT_TRUE(Errors().empty());
}

TEST_F(DebugInfo, ObjectAccessOfAFileInNoSlot)
{
  int error = 0;
  Dwarf_Obj_Access_Section info{};
  Dwarf_Small* data = nullptr;
  // Its address belongs to no open file. The callbacks have to find that out from the pointer
  // alone, as there is no ELF_FILE behind it to read. They then answer with defaults:
  // little-endian, size 4 and no sections.
  int notAFile = 0;
  EXPECT_EQ(ELF_ObjGetByteOrder(&notAFile), DW_OBJECT_LSB);
  EXPECT_EQ(ELF_ObjGetSizes(&notAFile), 4);
  EXPECT_EQ(ELF_ObjGetSectionCount(&notAFile), 0u);
  EXPECT_EQ(ELF_ObjGetSectionInfo(&notAFile, 0, &info, &error), DW_DLV_ERROR);
  EXPECT_EQ(ELF_ObjLoadSection(&notAFile, 0, &data, &error), DW_DLV_ERROR);
  EXPECT_EQ(error, 2);
}

TEST_F(DebugInfo, WithoutDebugSectionsTheTablesStayEmpty)
{
  ElfImageBuilder b;
  const U32 text = b.AddSection({".text", 1, 6, 0x400, std::vector<U8>(16, 0)});
  b.AddSymbol({"main", 0x401, 8, 2, 1, static_cast<U16>(text)});
  ELF_FILE* file = ELF_Open(WriteTempFile("nodebug.elf", b.Build()).c_str(), true);
  ASSERT_NE(file, nullptr);
  // A program without debug sections is a normal case: no libdwarf handle, no units and no error,
  // while the function symbol is still there.
  EXPECT_EQ(ELF_GetDwarf(file), nullptr);
  EXPECT_EQ(ELF_GetUnitCount(file), 0u);
  EXPECT_EQ(ELF_GetFuncSymCount(file), 1u);
  EXPECT_TRUE(Errors().empty());
}

// Sections whose header is cut short or whose bytes lie past the file end:
// the library reports, the open goes on, the ELF tables stay.
TEST_F(DebugInfo, BrokenDebugInfoKeepsTheFileOpen)
{
  TARSUS_REQUIRE_FIRMWARE();
  const FirmwareVariant* v = FindFirmware("demo_O0_d5");
  ASSERT_NE(v, nullptr);
  // 0 can mean "not found" because section 0 is the null section of each ELF file.
  U32 debugInfo = 0;
  for (const RefSection& s : ReadelfSections(v->Elf()))
    if (s.name == ".debug_info")
      debugInfo = static_cast<U32>(s.index);
  ASSERT_NE(debugInfo, 0u);
  const std::vector<U8> original = ReadBytes(v->Elf());
  U32 shoff, size;
  // Byte 32 of a 32-bit ELF header holds the offset of the section header table. Copying the four
  // bytes straight into a U32 works for a little-endian file on a little-endian host.
  std::memcpy(&shoff, &original[32], 4);
  // A 32-bit section header takes 40 bytes, and its size field starts at byte 20.
  const size_t header = shoff + debugInfo * 40;
  std::memcpy(&size, &original[header + 20], 4);

  struct Damage {
    const char* name;
    // Index of the 32-bit field within the section header: 4 is the section's file offset, 5 its
    // size. Word 5 thus lies at byte 5 * 4 = 20, where the size was read above.
    size_t word;
    U32 value;
    bool reported;  // the library notices (a unit shorter than its header is just not seen)
  };
  for (Damage d : {Damage{"cut_in_half", 5, size / 2, true}, Damage{"past_the_end", 4, 0xFFFFFF00, true},
                   Damage{"cut_to_three_bytes", 5, 3, false}}) {
    SCOPED_TRACE(d.name);
    std::vector<U8> bytes = original;
    // Only the header changes. The section's bytes stay in the file, so "cut" means that the
    // header admits to fewer of them.
    std::memcpy(&bytes[header + d.word * 4], &d.value, 4);
    // The fixture collects reports over the whole test, so each round starts with an empty list.
    reports.clear();
    ELF_FILE* file = ELF_Open(WriteTempFile(std::string(d.name) + ".elf", bytes).c_str(), true);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ELF_IsOpen(file), 1u);
    EXPECT_GT(ELF_GetSymCount(file), 50u);
    EXPECT_GT(ELF_GetFuncSymCount(file), 10u);
    // Checks both directions: damage that the library notices must be reported, and the three-byte
    // section must stay silent.
    EXPECT_EQ(!Errors().empty(), d.reported);
    EXPECT_LT(ELF_GetUnitCount(file), 8u);
    for (const RecordedReport& r : Errors())
      EXPECT_TRUE(r.code == 24 || r.code == 109 || r.code == 133) << r.code << " " << r.text;
    ELF_Close(file);
  }
}

// A list table unit longer than its section made the library free memory
// twice; such a section is kept from the library, the rest loads.
TEST_F(DebugInfo, ListTableLongerThanItsSectionIsNotHandedOn)
{
  TARSUS_REQUIRE_FIRMWARE();
  const FirmwareVariant* v = FindFirmware("demo_O0_d5");
  ASSERT_NE(v, nullptr);
  // 0 can mean "not found" here too, since the ELF header occupies the start of the file.
  U32 offset = 0;
  for (const RefSection& s : ReadelfSections(v->Elf()))
    if (s.name == ".debug_rnglists")
      offset = static_cast<U32>(s.offset);
  ASSERT_NE(offset, 0u);

  struct Header {
    const char* name;
    std::vector<U8> bytes;
  };
  // Each one spoils the table's header in another way. In the last, a unit of 0x10 bytes claims
  // 0xFF offsets, which at four bytes each would take 1020.
  for (const Header& h : {Header{"long_unit", {0x43, 0x41, 0x54, 0x45}},
                          Header{"version_4", {0x10, 0, 0, 0, 4, 0, 4, 0, 0, 0, 0, 0}},
                          Header{"too_many_offsets", {0x10, 0, 0, 0, 5, 0, 4, 0, 0xFF, 0, 0, 0}}}) {
    SCOPED_TRACE(h.name);
    std::vector<U8> bytes = ReadBytes(v->Elf());
    // Writes over the first bytes of the section only; its section header and all other sections
    // stay intact.
    std::memcpy(&bytes[offset], h.bytes.data(), h.bytes.size());
    reports.clear();
    ELF_FILE* file = ELF_Open(WriteTempFile(std::string(h.name) + ".elf", bytes).c_str(), true);
    ASSERT_NE(file, nullptr);
    EXPECT_GT(ELF_GetFuncSymCount(file), 10u);
    const I32 rnglists = ELF_FindSectionByName(file, ".debug_rnglists");
    Dwarf_Small* data = nullptr;
    int error = 0;
    // The section exists and has bytes, yet the library gets the same refusal as for one that
    // cannot be loaded.
    EXPECT_EQ(ELF_ObjLoadSection(file, static_cast<Dwarf_Half>(rnglists), &data, &error), DW_DLV_ERROR);
    EXPECT_EQ(error, 2);
    EXPECT_NE(ELF_GetSectionData(file, static_cast<U32>(rnglists)), nullptr);  // the engine's own view
    ELF_Close(file);
  }

  // The sound original is handed on.
  ELF_FILE* file = ELF_Open(v->Elf().c_str(), true);
  // The counterpart to the loop: without it, a check that refused each list table would pass as
  // well.
  const I32 rnglists = ELF_FindSectionByName(file, ".debug_rnglists");
  Dwarf_Small* data = nullptr;
  int error = 0;
  EXPECT_EQ(ELF_ObjLoadSection(file, static_cast<Dwarf_Half>(rnglists), &data, &error), DW_DLV_OK);
}

}  // namespace
}  // namespace tarsus::test
