// The firmware variants exist with the properties the other tests rely on,
// and the reference helpers parse what the cross tools say about them.
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

namespace tarsus::test {
namespace {

// An open that fails sets the stream's failbit, so good() is false for a missing or unreadable
// file. An empty file still counts as existing.
bool Exists(const std::string& path)
{
  return std::ifstream(path).good();
}

// Returns the first symbol of that exact name, or null. The pointer leads into the caller's
// vector, so it stays valid only while that vector lives unchanged.
const RefSymbol* FindSymbol(const std::vector<RefSymbol>& symbols, const std::string& name)
{
  for (const RefSymbol& s : symbols)
    if (s.name == name)
      return &s;
  return nullptr;
}

TEST(Firmware, EveryVariantIsBuiltWithItsCopies)
{
  TARSUS_REQUIRE_FIRMWARE();
  std::set<std::string> names;
  for (const FirmwareVariant& v : FirmwareVariants()) {
    SCOPED_TRACE(v.name);
    // The names are gathered during the loop so that the check after it can tell a missing variant
    // from one that was never listed.
    names.insert(v.name);
    EXPECT_TRUE(Exists(v.Elf()));
    for (const char* ext : {"hex", "srec", "bin"})
      EXPECT_TRUE(Exists(v.Copy(ext))) << ext;
    EXPECT_TRUE(Exists(v.Object("main")));
    std::string stackUsage = v.Object("calltree");
    // The last two characters of the object's path, its ".o", give way to the new ending:
    // calltree.o becomes calltree.su.
    stackUsage.replace(stackUsage.size() - 2, 2, ".su");  // written by -fstack-usage
    EXPECT_TRUE(Exists(stackUsage));
  }
  // Other tests look some of these up by name, such as demo_be_O0_d4, so renaming a variant means
  // changing them too.
  for (const char* required : {"demo_O0_d5", "demo_O0_d4", "demo_O2_d5", "demo_O2_d4",
                               "demo_be_O0_d4", "demo_relocs_O0_d5"})
    EXPECT_EQ(names.count(required), 1u) << required;
}

TEST(Firmware, ReadelfDescribesEachVariant)
{
  TARSUS_REQUIRE_FIRMWARE();
  for (const FirmwareVariant& v : FirmwareVariants()) {
    SCOPED_TRACE(v.name);
    std::vector<RefSection> sections = ReadelfSections(v.Elf());
    // Indexing this map with a name it lacks adds an empty section of size 0, so the size checks
    // below fail for a missing section instead of crashing.
    std::map<std::string, RefSection> byName;
    for (const RefSection& s : sections)
      byName[s.name] = s;
    // Must stop the test here, since the next line reads element 0. ELF reserves section index 0
    // for the null section.
    ASSERT_FALSE(sections.empty());
    EXPECT_EQ(sections[0].type, "NULL");
    EXPECT_EQ(byName[".text"].type, "PROGBITS");
    EXPECT_EQ(byName[".text"].flags, "AX");
    EXPECT_EQ(byName[".isr_vector"].addr, 0u);
    EXPECT_EQ(byName[".bss"].type, "NOBITS");
    EXPECT_EQ(byName[".lowram"].addr, 0x1FFF0000u);
    EXPECT_GE(byName[".data"].addr, 0x20000000u);
    EXPECT_GT(byName[".debug_info"].size, 0u);
    // The macro information may sit in either section, depending on the DWARF version; a missing
    // one adds 0 to the sum.
    EXPECT_GT(byName[".debug_macro"].size + byName[".debug_macinfo"].size, 0u);  // -g3
    if (v.dwarf == 5) {
      // These sections came with DWARF 5, so older variants are not asked for them. Either of the
      // two list sections is enough.
      EXPECT_GT(byName[".debug_line_str"].size, 0u);
      EXPECT_GT(byName[".debug_rnglists"].size + byName[".debug_loclists"].size, 0u);
    }
    // Uses count, not indexing, because indexing would create the entry and make the section look
    // present.
    EXPECT_EQ(byName.count(".rel.text"), v.Has("relocs") ? 1u : 0u);

    std::vector<RefSymbol> symbols = ReadelfSymbols(v.Elf());
    const RefSymbol* reset = FindSymbol(symbols, "Reset_Handler");
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->type, "FUNC");
    EXPECT_EQ(reset->value & 1u, 1u);  // Thumb
    // The entry point carries the Thumb bit as well, so it is compared with the unmasked symbol
    // value.
    EXPECT_EQ(ReadelfEntry(v.Elf()), reset->value);
    const RefSymbol* pattern = FindSymbol(symbols, "g_pattern");
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(pattern->type, "OBJECT");
    EXPECT_EQ(pattern->size, 64u);
    const RefSymbol* table = FindSymbol(symbols, "code_table");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->type, "OBJECT");  // data inside .text
    EXPECT_NE(FindSymbol(symbols, "$d"), nullptr);
    EXPECT_NE(FindSymbol(symbols, "$t"), nullptr);
    // C++ names are mangled with a _Z prefix, and each identifier is preceded by its length, so
    // 3geo stands for geo. The comparison works both ways: a variant without cxx must have no such
    // symbol.
    bool cxx = std::any_of(symbols.begin(), symbols.end(), [](const RefSymbol& s) {
      return s.name.rfind("_Z", 0) == 0 && s.name.find("3geo") != std::string::npos;
    });
    EXPECT_EQ(cxx, v.Has("cxx"));

    std::vector<RefSegment> segments = ReadelfSegments(v.Elf());
    ASSERT_FALSE(segments.empty());
    // In program headers readelf prints E for executable, where section flags use X. The vector
    // table's address 0 must begin such a segment.
    EXPECT_TRUE(std::any_of(segments.begin(), segments.end(), [](const RefSegment& s) {
      return s.type == "LOAD" && s.flags.find('E') != std::string::npos && s.vaddr == 0;
    }));
  }
}

TEST(Firmware, BigEndianVariantIsBigEndian)
{
  TARSUS_REQUIRE_FIRMWARE();
  const FirmwareVariant* be = FindFirmware("demo_be_O0_d4");
  ASSERT_NE(be, nullptr);
  EXPECT_TRUE(be->bigEndian);
  std::string header = RunCrossTool("readelf", {"-h", be->Elf()});
  EXPECT_NE(header.find("big endian"), std::string::npos);
}

TEST(Firmware, DwarfVersionMatchesTheVariant)
{
  TARSUS_REQUIRE_FIRMWARE();
  for (const FirmwareVariant& v : FirmwareVariants()) {
    SCOPED_TRACE(v.name);
    std::string info = RunCrossTool("readelf", {"--debug-dump=info", v.Elf()});
    size_t pos = info.find("Compilation Unit @ offset");
    ASSERT_NE(pos, std::string::npos);
    // Searching on from the unit's heading skips other version fields in the dump. Only the first
    // compilation unit is checked.
    pos = info.find("Version:", pos);
    ASSERT_NE(pos, std::string::npos);
    // "Version:" is 8 characters long, and atoi skips the blanks that follow it, so "Version:
    // 5" gives 5.
    EXPECT_EQ(std::atoi(info.c_str() + pos + 8), v.dwarf);
  }
}

TEST(Firmware, NmAndAddr2lineAgreeWithReadelf)
{
  TARSUS_REQUIRE_FIRMWARE();
  for (const FirmwareVariant& v : FirmwareVariants()) {
    SCOPED_TRACE(v.name);
    std::vector<RefSymbol> symbols = ReadelfSymbols(v.Elf());
    std::vector<NmSymbol> nm = Nm(v.Elf());
    ASSERT_FALSE(nm.empty());
    // Comparing with a plain less-than lets several symbols share an address.
    EXPECT_TRUE(std::is_sorted(nm.begin(), nm.end(), [](const NmSymbol& a, const NmSymbol& b) {
      return a.addr < b.addr;
    }));

    const RefSymbol* main = FindSymbol(symbols, "main");
    ASSERT_NE(main, nullptr);
    auto inNm = std::find_if(nm.begin(), nm.end(), [](const NmSymbol& s) { return s.name == "main"; });
    ASSERT_NE(inNm, nm.end());
    EXPECT_EQ(inNm->addr, main->value & ~1ull);  // nm drops the Thumb bit
    EXPECT_EQ(inNm->kind, 'T');

    // The first and last instruction of ct_root name ct_root in calltree.c.
    const RefSymbol* root = FindSymbol(symbols, "ct_root");
    ASSERT_NE(root, nullptr);
    uint64_t start = root->value & ~1ull;
    // Size - 2 gives the last halfword inside the function: a start of 0x100 and a size of 0x20
    // give 0x100 and 0x11E.
    std::vector<std::vector<SourcePlace>> places = Addr2line(v.Elf(), {start, start + root->size - 2});
    ASSERT_EQ(places.size(), 2u);
    for (const std::vector<SourcePlace>& p : places) {
      // Without the inline flag each address gives a single place. The assert also guards the p[0]
      // reads below.
      ASSERT_EQ(p.size(), 1u);
      EXPECT_EQ(p[0].function, "ct_root");
      EXPECT_NE(p[0].file.find("calltree.c"), std::string::npos);
      EXPECT_GT(p[0].line, 0u);
    }
  }
}

TEST(Firmware, InlinedHelpersShowUpInOptimisedBuilds)
{
  TARSUS_REQUIRE_FIRMWARE();
  const FirmwareVariant* o2 = FindFirmware("demo_O2_d5");
  ASSERT_NE(o2, nullptr);
  std::vector<RefSymbol> symbols = ReadelfSymbols(o2->Elf());
  const RefSymbol* leaf = FindSymbol(symbols, "ct_leaf");
  ASSERT_NE(leaf, nullptr);
  std::vector<uint64_t> addrs;
  // Thumb instructions start on halfword boundaries, so a step of 2 misses none. A size of 6 at
  // 0x200 gives 0x200, 0x202 and 0x204.
  for (uint64_t a = leaf->value & ~1ull; a < (leaf->value & ~1ull) + leaf->size; a += 2)
    addrs.push_back(a);
  bool sawInline = false;
  // With inlining on, a chain runs from the innermost function to the outermost, so the inlined
  // helper comes first and its host last. One such address is enough.
  for (const std::vector<SourcePlace>& chain : Addr2line(o2->Elf(), addrs, true))
    if (chain.size() > 1 && chain[0].function == "mix32" && chain.back().function == "ct_leaf")
      sawInline = true;
  EXPECT_TRUE(sawInline) << "mix32 should be inlined into ct_leaf at -O2";
}

TEST(Firmware, GdbReadsTheProgram)
{
  TARSUS_REQUIRE_FIRMWARE();
  const FirmwareVariant* v = FindFirmware("demo_O0_d5");
  ASSERT_NE(v, nullptr);
  // GDB numbers the printed values $1 and $2 in command order. The matrix takes 3 * 4 * 2 = 24
  // bytes.
  std::string out = GdbBatch(v->Elf(), {"print sizeof(struct record)", "print sizeof(g_matrix)"});
  EXPECT_NE(out.find("$1 = "), std::string::npos);
  EXPECT_NE(out.find("$2 = 24"), std::string::npos);  // int16_t[3][4]
}

}  // namespace
}  // namespace tarsus::test
