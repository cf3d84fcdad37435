// Relocation regions and the lookups on the current file: regions from their
// texts mapping addresses both ways, relocation entries at an address (the
// --emit-relocs build against readelf -r), the segment table's bytes against
// objcopy, the symbol span, and the symbols at or around an address.
#include "symbols/elf/ElfRanges.h"
#include "symbols/elf/ElfReloc.h"
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/ToolRunner.h"
#include "tests/symbols/elf/ElfImageBuilder.h"
#include "tests/symbols/elf/ElfTestSupport.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace tarsus::test {
namespace {

// The result points into `symbols`, so the vector must outlive it; a temporary must not be passed.
// The first symbol of that name wins, and null means none.
const RefSymbol* Find(const std::vector<RefSymbol>& symbols, const std::string& name)
{
  for (const RefSymbol& s : symbols)
    if (s.name == name)
      return &s;
  return nullptr;
}

class Reloc : public ElfEngineTest {
protected:
  void SetUp() override
  {
    ElfEngineTest::SetUp();
    TARSUS_REQUIRE_FIRMWARE();
    variant = FindFirmware("demo_relocs_O0_d5");
    ASSERT_NE(variant, nullptr);
  }
  void TearDown() override
  {
    // Files are closed first, then the regions are cleared by hand: WholeAddressSpace adds one
    // without opening a program, so there is no program whose closing would drop it before the
    // next test.
    ElfEngineTest::TearDown();
    ELF_ClearRelocAndSegments();
  }

  // Opens the build as the program, which is what the lookups without a file argument work on.
  // EXPECT is used because a fatal assertion needs a void function, so after a failed open the
  // test goes on with null.
  ELF_FILE* Open()
  {
    ELF_FILE* file = ELF_Open(variant->Elf().c_str(), true);
    EXPECT_NE(file, nullptr);
    return file;
  }

  // Needs at least one region, since the unsigned count minus one wraps at zero.
  ELF_RELOC_REGION Last()
  {
    ELF_RELOC_REGION r{};
    ELF_GetRelocRegion(ELF_GetRelocRegionCount() - 1, &r);
    return r;
  }

  const FirmwareVariant* variant = nullptr;
};

TEST_F(Reloc, RegionsFromTheirTexts)
{
  ELF_FILE* file = Open();
  const std::vector<RefSymbol> symbols = ReadelfSymbols(variant->Elf());
  const RefSymbol* ctC = Find(symbols, "ct_c");
  ASSERT_NE(ctC, nullptr);
  RefSection data;
  for (const RefSection& s : ReadelfSections(variant->Elf()))
    if (s.name == ".data")
      data = s;

  // The symbol's Thumb bit is cleared from both ends: a value of 0x08000101 with size 0x20 gives
  // the region 0x08000100 to 0x08000120.
  ELF_AddRelocation("ct_c", 0x10000000);
  EXPECT_EQ(Last().start, ctC->value & ~1u);
  EXPECT_EQ(Last().end, (ctC->value + ctC->size) & ~1u);
  EXPECT_STREQ(Last().name, "ct_c");
  ELF_AddRelocation(".data", 0x100);
  EXPECT_EQ(Last().start, data.addr);
  EXPECT_EQ(Last().end, data.addr + data.size);
  // A downward move is passed as its 32-bit two's complement, so adding it wraps: 0x1FFF0010
  // becomes 0x1FFEF010.
  ELF_AddRelocation("0x1FFF0000-0x1FFF0100", static_cast<U32>(-0x1000));
  EXPECT_EQ(Last().start, 0x1FFF0000u);
  EXPECT_EQ(Last().end, 0x1FFF0100u);
  ELF_AddRelocation("0-0", 0x10);  // refused: an empty region that keeps its text
  EXPECT_EQ(Last().start, 0u);
  EXPECT_EQ(Last().end, 0u);
  EXPECT_STREQ(Last().name, "0-0");
  ELF_AddRelocation("no_such_thing", 0x10);
  EXPECT_EQ(Last().end, 0u);
  // The refused text and the unknown name each take up a region too, so five calls give five
  // regions.
  EXPECT_EQ(ELF_GetRelocRegionCount(), 5u);

  const U32 start = ctC->value & ~1u;
  EXPECT_EQ(ELF_RelocateAddr(start), start + 0x10000000);
  EXPECT_EQ(ELF_UnrelocateAddr(start + 0x10000000), start);
  // Two bytes below the region's start, hence unmoved.
  EXPECT_EQ(ELF_RelocateAddr(start - 2), start - 2);
  EXPECT_EQ(ELF_RelocateAddr(data.addr + 4), data.addr + 0x104);
  EXPECT_EQ(ELF_UnrelocateAddr(data.addr + 0x104), data.addr + 4);
  EXPECT_EQ(ELF_RelocateAddr(0x1FFF0010), 0x1FFEF010u);
  EXPECT_EQ(ELF_RelocateAddr(0x1FFEFFFF), 0x1FFEFFFFu);
  // An end address equal to a region's end belongs to it; a start address does not.
  const U32 end = (ctC->value + ctC->size) & ~1u;
  EXPECT_EQ(ELF_RelocateAddr(end), end);
  EXPECT_EQ(ELF_RelocateEndAddr(end), end + 0x10000000);
  EXPECT_EQ(ELF_RelocateEndAddr(start), start);

  // The relocation-aware queries.
  EXPECT_EQ(ELF_GetEntryPointRelocated(file), ELF_RelocateAddr(ELF_GetEntryPoint(file)));
  const I32 index = ELF_FindSymByName("ct_c");
  ASSERT_GE(index, 0);
  const ELF_SYM_HANDLE handle = ELF_GetSymHandle(file, index);
  // The relocated value keeps the Thumb bit, so it is compared with ctC->value and not with
  // `start`; the relocated end below has the bit cleared.
  EXPECT_EQ(ELF_GetSymValueRelocated(handle), ctC->value + 0x10000000);
  EXPECT_EQ(ELF_GetSymEndRelocated(handle, 0), end + 0x10000000);
  const I32 dataSym = ELF_FindSymByName("g_int");
  ELF_SYM_LOC loc;
  // The location of a variable comes back already relocated, as a single piece holding the moved
  // address.
  ELF_GetSymLocAtPc(&loc, ELF_GetSymHandle(file, dataSym), 0);
  ASSERT_EQ(loc.count, 1u);
  EXPECT_EQ(loc.pieces[0].address, ELF_RelocateAddr(ELF_GetSymValue(ELF_GetSymHandle(file, dataSym))));

  // Closing the program drops its regions and its segment table, so nothing carries over to the
  // next program.
  ELF_Close(file);
  EXPECT_EQ(ELF_GetRelocRegionCount(), 0u);
  EXPECT_EQ(ELF_GetSegmentTableCount(), 0u);
}

TEST_F(Reloc, WholeAddressSpace)
{
  // No file is open, since "*" needs no symbol or section to resolve. With this offset 0xF8000000
  // is the first address whose sum, 0x100000000, does not fit in 32 bits.
  ELF_AddRelocation("*", 0x8000000);
  EXPECT_EQ(ELF_RelocateAddr(0x100), 0x8000100u);
  EXPECT_EQ(ELF_UnrelocateAddr(0x8000100), 0x100u);
  EXPECT_EQ(ELF_RelocateAddr(0xFFFFFFFE), 0xFFFFFFFEu);  // outside [0, 0xFFFFFFFE)
  EXPECT_EQ(ELF_RelocateAddr(0xF8000000), 0xF8000000u);  // would leave 32 bits
}

// A region named before the program is opened takes its range at the open.
TEST_F(Reloc, NamedRegionsResolveAtTheOpen)
{
  // With no program to look the name up in, the region is stored with an end of 0 and moves
  // nothing yet.
  ELF_AddRelocation("main", 0x400);
  EXPECT_EQ(Last().end, 0u);
  ELF_FILE* file = Open();
  const std::vector<RefSymbol> symbols = ReadelfSymbols(variant->Elf());
  const RefSymbol* main = Find(symbols, "main");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(Last().start, main->value & ~1u);
  EXPECT_EQ(ELF_RelocateAddr(main->value & ~1u), (main->value & ~1u) + 0x400);
  // A data file opened for a moment keeps the program's regions.
  ELF_FILE* data = ELF_Open(variant->Elf().c_str(), false);
  ASSERT_NE(data, nullptr);
  ELF_Close(data);
  EXPECT_EQ(ELF_GetRelocRegionCount(), 1u);
  EXPECT_GT(ELF_GetSegmentTableCount(), 0u);
  // Sets the engine's current file to the program, which is still open, before TearDown closes the
  // slots.
  ELF_CurrentFile = file;
}

// Rows parsed from readelf's text are the reference; each offset is then looked up in the engine.
// The gap check further down relies on the rows being in ascending order.
TEST_F(Reloc, RelocationEntriesEqualReadelf)
{
  Open();
  struct Entry {
    U32 offset;
    U32 value;
    std::string name;
  };
  std::vector<Entry> ref;
  bool inText = false;
  std::istringstream in(RunCrossTool("readelf", {"-r", "-W", variant->Elf()}));
  for (std::string line; std::getline(in, line);) {
    // A heading switches collecting on or off for the rows below it. The closing quote belongs to
    // the match, so a section such as '.rel.text.foo' stays out.
    if (line.find("Relocation section") != std::string::npos)
      inText = line.find("'.rel.text'") != std::string::npos;
    std::istringstream fields(line);
    std::string offset, info, type, value, name;
    // Headings and column titles drop out here, because their first word is not lowercase hex. A
    // row with fewer than five fields is skipped as well.
    if (!inText || !(fields >> offset >> info >> type >> value >> name) ||
        offset.find_first_not_of("0123456789abcdef") != std::string::npos)
      continue;
    ref.push_back({static_cast<U32>(std::stoul(offset, nullptr, 16)), static_cast<U32>(std::stoul(value, nullptr, 16)),
                   name});
  }
  // Without a minimum, a change in readelf's layout could leave no rows and the loop would pass
  // without checking anything.
  ASSERT_GT(ref.size(), 20u);
  size_t checked = 0;
  for (size_t i = 0; i < ref.size(); ++i) {
    const Entry& e = ref[i];
    const char* name = nullptr;
    U32 value = 0;
    // Of neighbouring rows with the same offset only the first is compared.
    if (i > 0 && ref[i - 1].offset == e.offset)
      continue;  // two entries at one address: the search gives one of them
    ASSERT_NE(ELF_GetRelocSym(e.offset, &name, &value), 0xFFFFFFFFu) << std::hex << e.offset;
    EXPECT_EQ(value, e.value) << std::hex << e.offset;
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    if (e.name.rfind(".", 0) != 0 && e.name.rfind("$", 0) != 0) {  // readelf names section symbols after their section
      EXPECT_STREQ(name, e.name.c_str());
    }
    // An address between two entries names none.
    if (i + 1 < ref.size() && ref[i + 1].offset > e.offset + 2) {
      // Asked only where there is a gap: entries at 0x100 and 0x104 allow a question at 0x102,
      // while entries at 0x100 and 0x102 do not.
      EXPECT_EQ(ELF_GetRelocSym(e.offset + 2, nullptr, nullptr), 0xFFFFFFFFu) << std::hex << e.offset + 2;
    }
    ++checked;
  }
  EXPECT_GT(checked, 20u);
}

TEST_F(Reloc, SegmentBytesEqualObjcopy)
{
  Open();
  size_t compared = 0;
  for (const RefSection& s : ReadelfSections(variant->Elf())) {
    // Only allocated sections with bytes in the file can be compared; a NOBITS section has none to
    // extract.
    if (s.type != "PROGBITS" || s.flags.find('A') == std::string::npos || s.size == 0)
      continue;
    // Creates an empty file to get a path, which objcopy then overwrites.
    const std::string out = WriteTempFile("section.bin", {});
    RunCrossTool("objcopy", {"-O", "binary", "-j", s.name, variant->Elf(), out});
    const std::vector<U8> ref = ReadBytes(out);
    ASSERT_EQ(ref.size(), s.size) << s.name;
    const U8* ours = ELF_GetSegmentBytes(static_cast<U32>(s.addr), static_cast<U32>(s.addr + s.size));
    // Has to be fatal, as the next line reads s.size bytes through the pointer.
    ASSERT_NE(ours, nullptr) << s.name;
    EXPECT_EQ(std::vector<U8>(ours, ours + s.size), ref) << s.name;
    ++compared;
  }
  EXPECT_GE(compared, 3u);
  // A range that runs past its segment's bytes, and an empty range, have none.
  ELF_SEGMENT_RECORD first;
  ASSERT_TRUE(ELF_GetSegmentTableEntry(0, &first));
  // The first four bytes of this range do exist, yet the whole range is refused; no partial answer
  // is given.
  EXPECT_EQ(ELF_GetSegmentBytes(first.vaddr + first.filesz - 4, first.vaddr + first.filesz + 4), nullptr);
  EXPECT_EQ(ELF_GetSegmentBytes(first.vaddr + 8, first.vaddr + 8), nullptr);
}

TEST_F(Reloc, SymbolSpanCoversEverySymbol)
{
  Open();
  // 64-bit, so start plus size cannot wrap for a symbol near the top of the 32-bit space.
  U64 low = 0xFFFFFFFF, high = 0;
  const std::vector<RefSymbol> symbols = ReadelfSymbols(variant->Elf());
  for (const RefSymbol& s : symbols) {
    // Function values lose the Thumb bit, while other symbols keep an odd address as it is.
    const U64 start = s.type == "FUNC" ? s.value & ~1ull : s.value;
    low = std::min(low, start);
    if (s.size)
      high = std::max(high, start + s.size);
  }
  EXPECT_EQ(ELF_GetSymbolSpanCount(), symbols.size());
  EXPECT_EQ(ELF_GetSymbolSpanStart(), low);
  EXPECT_GE(ELF_GetSymbolSpanEnd(), high);  // inferred sizes reach further
}

class SymbolsAtAddress : public ElfEngineTest {
protected:
  // Lays out .text from 0x08000000 to 0x08000400 with f covering 0x100 to 0x140, g 0x200 to 0x210
  // and table 0x300 to 0x320, relative to its start. "$t" and "label" share f's address. Symbols a
  // test adds to b beforehand come earlier in the table.
  ELF_FILE* Build()
  {
    const U32 text = b.AddSection({".text", 1, 6, 0x08000000, std::vector<U8>(0x400, 0)});
    b.AddSymbol({"$t", 0x08000100, 0, 0, 0, static_cast<U16>(text)});
    b.AddSymbol({"f", 0x08000101, 0x40, 2, 1, static_cast<U16>(text)});
    b.AddSymbol({"label", 0x08000100, 0, 0, 1, static_cast<U16>(text)});
    b.AddSymbol({"g", 0x08000201, 0x10, 2, 1, static_cast<U16>(text)});
    b.AddSymbol({"table", 0x08000300, 0x20, 1, 1, static_cast<U16>(text)});
    ELF_FILE* file = ELF_Open(WriteTempFile("at.elf", b.Build()).c_str(), false);
    EXPECT_NE(file, nullptr);
    return file;
  }
  std::string Name(ELF_FILE* file, I32 index)
  {
    return index < 0 ? "-" : ELF_GetSymName(ELF_MakeSymHandle(file, index));
  }
  ElfImageBuilder b;
};

TEST_F(SymbolsAtAddress, FunctionsAndLabels)
{
  ELF_FILE* file = Build();
  const ELF_SYMBOL* s = nullptr;
  EXPECT_EQ(ELF_FindFuncContaining(file, 0x08000100, true, &s), 1);
  EXPECT_EQ(s->st_value, 0x08000101u);
  // 0x08000180 lies past f's end at 0x08000140, so a search for a containing function finds none.
  EXPECT_EQ(ELF_FindFuncContaining(file, 0x08000180, true, &s), 0);
  EXPECT_EQ(ELF_FindFuncContaining(file, 0x08000180, false, &s), 1);  // the nearest below
  EXPECT_EQ(s->st_value, 0x08000101u);
  EXPECT_EQ(ELF_FindFuncContaining(file, 0x08000000, false, &s), 0);
  EXPECT_EQ(Name(file, ELF_FindSymAtAddr(file, 0x08000100, true, 2)), "f");
  EXPECT_EQ(Name(file, ELF_FindSymAtAddr(file, 0x08000100, true, 0)), "label");  // never "$t"
  EXPECT_EQ(Name(file, ELF_FindSymAtAddr(file, 0x08000300, true, 1)), "table");
  // Inside the table but not at its start, so the exact search fails where the next one, taking
  // the nearest below, succeeds.
  EXPECT_EQ(Name(file, ELF_FindSymAtAddr(file, 0x08000310, true, 1)), "-");
  EXPECT_EQ(Name(file, ELF_FindSymAtAddr(file, 0x08000310, false, 1)), "table");
  EXPECT_EQ(Name(file, ELF_FindSymAtAddr(file, 0x08000250, false, 2)), "g");
  EXPECT_EQ(Name(file, ELF_FindSymAtAddr(file, 0x07000000, false, 2)), "-");
  // A Thumb function without a mapping symbol at its address is found too.
  EXPECT_EQ(Name(file, ELF_FindSymAtAddr(file, 0x08000200, true, 2)), "g");
}

// The search by address and type passes over local labels and mapping
// symbols whatever the type asked for.
TEST_F(SymbolsAtAddress, ByAddressAndTypeWithoutLabels)
{
  // Section index 0 is the reserved null entry, so the first section added gets 1. The number is
  // needed here before Build() has returned it.
  const U16 text = 1;  // Build() adds .text first
  b.AddSymbol({".L3", 0x08000180, 0, 0, 0, text});
  b.AddSymbol({"$d", 0x08000300, 0, 0, 0, text});
  b.AddSymbol({"?tmp", 0x08000320, 4, 1, 0, text});
  ELF_FILE* file = Build();
  struct Case {
    U32 address;
    U8 exact;
    U32 type;
    const char* name;
  };
  // The inexact rows show the skipping: from 0x08000324 the nearest object below is "?tmp" at
  // 0x08000320, yet the answer is "table", and from 0x08000180 the search passes ".L3" and goes
  // down to "label". A type of 0xFFFFFFFF accepts any type.
  const Case cases[] = {
    {0x08000180, 1, 0, "-"},  // only ".L3" there
    {0x08000180, 0, 0, "label"},
    {0x08000300, 1, 1, "table"},
    {0x08000300, 1, 0xFFFFFFFF, "table"},  // not "$d"
    {0x08000300, 1, 0, "-"},
    {0x08000310, 0, 1, "table"},
    {0x08000320, 1, 1, "-"},  // "?tmp"
    {0x08000324, 0, 1, "table"},
    {0x08000250, 0, 2, "g"},
    {0x07000000, 0, 1, "-"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Name(file, ELF_FindSymByAddrAndType(file, c.address, c.exact, c.type)), c.name)
      << std::hex << c.address << " " << int(c.exact) << " " << c.type;
  // The plain search still names the label.
  EXPECT_EQ(Name(file, ELF_FindSymAtAddr(file, 0x08000180, true, 0)), ".L3");
}

}  // namespace
}  // namespace tarsus::test
