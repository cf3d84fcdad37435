// The engine on every firmware variant, through symquery, against the cross
// tools' answers: header, program headers, sections, symbols, the function
// at an address, and the units libdwarf sees over the engine's object access.
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/ToolRunner.h"
#include "tests/symbols/elf/ElfImageBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <map>
#include <sstream>

namespace tarsus::test {
namespace {

// getline drops the final newline, so output that ends in one yields no empty last element, and
// empty output yields an empty vector. The exact size and vector comparisons below rely on this.
std::vector<std::string> Lines(const std::string& text)
{
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// Runs of blanks count as one separator, so an empty column would vanish and shift the later ones;
// hence the "-" written for an empty name.
std::vector<std::string> Fields(const std::string& line)
{
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string f; in >> f;)
    fields.push_back(f);
  return fields;
}

// Base 0 takes both decimal and 0x-prefixed text. Text that is no number, including the empty
// string of an absent header key, gives 0.
U64 Number(const std::string& text)
{
  return std::strtoull(text.c_str(), nullptr, 0);
}

// A failed run is recorded without ending the test, and whatever was printed is still returned.
// Callers therefore assert the line count before they index.
std::vector<std::string> SymQuery(const std::vector<std::string>& args)
{
  std::vector<std::string> argv{TestTool("symquery")};
  argv.insert(argv.end(), args.begin(), args.end());
  ToolResult r = RunTool(argv);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return Lines(r.out);
}

// readelf's names of numbers the engine answers.
U32 FromTable(const std::map<std::string, U32>& table, const std::string& name)
{
  auto it = table.find(name);
  if (it == table.end()) {
    ADD_FAILURE() << "no number for readelf's \"" << name << "\"";
    // No table below holds this value, so the caller's comparison fails too, next to the failure
    // that names the unknown text.
    return 0xFFFFFFFF;
  }
  return it->second;
}

// ORs one bit per letter: "WA" with the section table gives 0x1 | 0x2 = 0x3. An unknown letter
// fails the test and adds no bit.
U32 FlagBits(const std::map<char, U32>& table, const std::string& letters)
{
  U32 bits = 0;
  for (char c : letters) {
    auto it = table.find(c);
    if (it == table.end())
      ADD_FAILURE() << "no bit for readelf's flag letter " << c;
    else
      bits |= it->second;
  }
  return bits;
}

const std::map<std::string, U32> kSectionTypes = {
  {"NULL", 0}, {"PROGBITS", 1}, {"SYMTAB", 2}, {"STRTAB", 3}, {"RELA", 4}, {"HASH", 5},
  {"DYNAMIC", 6}, {"NOTE", 7}, {"NOBITS", 8}, {"REL", 9}, {"INIT_ARRAY", 14}, {"FINI_ARRAY", 15},
  {"PREINIT_ARRAY", 16}, {"ARM_EXIDX", 0x70000001}, {"ARM_ATTRIBUTES", 0x70000003}};
const std::map<char, U32> kSectionFlags = {
  {'W', 0x1}, {'A', 0x2}, {'X', 0x4}, {'M', 0x10}, {'S', 0x20}, {'I', 0x40}, {'L', 0x80},
  {'O', 0x100}, {'G', 0x200}, {'T', 0x400}, {'C', 0x800}, {'E', 0x80000000}, {'y', 0x20000000}};
// EXIDX and ARM_EXIDX are two spellings of one segment type, so both map to the same number.
const std::map<std::string, U32> kSegmentTypes = {
  {"NULL", 0}, {"LOAD", 1}, {"DYNAMIC", 2}, {"INTERP", 3}, {"NOTE", 4}, {"PHDR", 6}, {"TLS", 7},
  {"EXIDX", 0x70000001}, {"ARM_EXIDX", 0x70000001}, {"GNU_STACK", 0x6474E551}};
// Segments need their own table: here E means execute and is bit 1, while among the section flags
// execute is X and E is the bit 0x80000000.
const std::map<char, U32> kSegmentFlags = {{'R', 4}, {'W', 2}, {'E', 1}};
const std::map<std::string, U32> kSymbolTypes = {
  {"NOTYPE", 0}, {"OBJECT", 1}, {"FUNC", 2}, {"SECTION", 3}, {"FILE", 4}, {"COMMON", 5}, {"TLS", 6}};
const std::map<std::string, U32> kSymbolBindings = {{"LOCAL", 0}, {"GLOBAL", 1}, {"WEAK", 2}};

// The text after the first n fields of a line (a name may hold blanks).
std::string AfterFields(const std::string& line, int n)
{
  // Each turn skips blanks, then moves to the blank that ends the field. For "12 a b" and n = 1,
  // pos stops at 2 and the result is "a b". Once pos is npos it stays there, so a line with too
  // few fields gives an empty string.
  size_t pos = 0;
  for (int i = 0; i < n; ++i) {
    pos = line.find_first_not_of(' ', pos);
    pos = line.find(' ', pos);
  }
  return pos == std::string::npos ? "" : line.substr(pos + 1);
}

std::string NameOrDash(const std::string& name)
{
  return name.empty() ? "-" : name;
}

class EveryVariant : public testing::Test {
protected:
  void SetUp() override { TARSUS_REQUIRE_FIRMWARE(); }
};

TEST_F(EveryVariant, HeaderAndUnits)
{
  for (const FirmwareVariant& v : FirmwareVariants()) {
    SCOPED_TRACE(v.name);
    std::map<std::string, std::string> header;
    for (const std::string& line : SymQuery({v.Elf(), "header"})) {
      std::vector<std::string> f = Fields(line);
      ASSERT_EQ(f.size(), 2u) << line;
      header[f[0]] = f[1];
    }
    const U64 entry = ReadelfEntry(v.Elf());
    EXPECT_EQ(Number(header["entry"]), entry & ~1ull);  // Thumb bit cleared at alignment 2
    // ELF's own numbers: class 1 is 32-bit, type 2 an executable, machine 40 ARM. The byte order
    // is not ELF's encoding (1 and 2) but 0 for little and 1 for big endian.
    EXPECT_EQ(header["class"], "1");
    EXPECT_EQ(header["byteorder"], v.bigEndian ? "1" : "0");
    EXPECT_EQ(header["type"], "2");
    EXPECT_EQ(header["machine"], "40");
    EXPECT_EQ(Number(header["segments"]), ReadelfSegments(v.Elf()).size());
    EXPECT_EQ(Number(header["sections"]), ReadelfSections(v.Elf()).size());

    size_t units = 0;
    // Holds from one section heading to the next, so each unit line is judged by the latest
    // heading above it.
    bool typeUnits = false;  // readelf heads the units of .debug_types the same way
    for (const std::string& line : Lines(RunCrossTool("readelf", {"--debug-dump=info", v.Elf()}))) {
      if (line.find("Contents of the .debug_") != std::string::npos)
        typeUnits = line.find(".debug_types") != std::string::npos;
      units += !typeUnits && line.find("Compilation Unit @") != std::string::npos;
    }
    // Keeps the next comparison from passing on 0 == 0 if readelf's wording stopped matching.
    EXPECT_GT(units, 0u);
    EXPECT_EQ(Number(header["units"]), units);
  }
}

TEST_F(EveryVariant, SegmentsEqualReadelf)
{
  for (const FirmwareVariant& v : FirmwareVariants()) {
    SCOPED_TRACE(v.name);
    std::vector<RefSegment> ref = ReadelfSegments(v.Elf());
    std::vector<std::string> lines = SymQuery({v.Elf(), "segments"});
    ASSERT_EQ(lines.size(), ref.size());
    for (size_t i = 0; i < ref.size(); ++i) {
      SCOPED_TRACE(lines[i]);
      std::vector<std::string> f = Fields(lines[i]);
      // Columns: type, file offset, virtual address, physical address, file size, memory size,
      // flags.
      ASSERT_EQ(f.size(), 7u);
      EXPECT_EQ(Number(f[0]), FromTable(kSegmentTypes, ref[i].type));
      EXPECT_EQ(Number(f[1]), ref[i].offset);
      EXPECT_EQ(Number(f[2]), ref[i].vaddr);
      EXPECT_EQ(Number(f[3]), ref[i].paddr);
      EXPECT_EQ(Number(f[4]), ref[i].filesz);
      EXPECT_EQ(Number(f[5]), ref[i].memsz);
      EXPECT_EQ(Number(f[6]), FlagBits(kSegmentFlags, ref[i].flags));
    }
  }
}

TEST_F(EveryVariant, SectionsEqualReadelf)
{
  for (const FirmwareVariant& v : FirmwareVariants()) {
    SCOPED_TRACE(v.name);
    std::vector<RefSection> ref = ReadelfSections(v.Elf());
    std::vector<std::string> lines = SymQuery({v.Elf(), "sections"});
    ASSERT_EQ(lines.size(), ref.size());
    for (size_t i = 0; i < ref.size(); ++i) {
      SCOPED_TRACE(lines[i]);
      std::vector<std::string> f = Fields(lines[i]);
      // Columns: name, address, file offset, size, type, flags. Unlike in the segment lines, the
      // address comes before the offset.
      ASSERT_EQ(f.size(), 6u);
      EXPECT_EQ(f[0], NameOrDash(ref[i].name));
      EXPECT_EQ(Number(f[1]), ref[i].addr);
      EXPECT_EQ(Number(f[2]), ref[i].offset);
      EXPECT_EQ(Number(f[3]), ref[i].size);
      EXPECT_EQ(Number(f[4]), FromTable(kSectionTypes, ref[i].type));
      EXPECT_EQ(Number(f[5]), FlagBits(kSectionFlags, ref[i].flags));
    }
  }
}

TEST_F(EveryVariant, SymbolsEqualReadelf)
{
  for (const FirmwareVariant& v : FirmwareVariants()) {
    SCOPED_TRACE(v.name);
    std::vector<RefSymbol> ref = ReadelfSymbols(v.Elf());
    std::vector<std::string> lines = SymQuery({v.Elf(), "symbols"});
    ASSERT_EQ(lines.size(), ref.size());
    ASSERT_GT(ref.size(), 50u);
    for (size_t i = 0; i < ref.size(); ++i) {
      SCOPED_TRACE(lines[i]);
      std::vector<std::string> f = Fields(lines[i]);
      // At least five, not exactly: the name comes last and may itself split into several fields.
      ASSERT_GE(f.size(), 5u);
      // readelf names a section symbol after its section; its own name is empty.
      EXPECT_EQ(AfterFields(lines[i], 4), ref[i].type == "SECTION" ? "-" : NameOrDash(ref[i].name));
      EXPECT_EQ(Number(f[0]), ref[i].value);
      EXPECT_EQ(Number(f[2]), FromTable(kSymbolTypes, ref[i].type));
      EXPECT_EQ(Number(f[3]), FromTable(kSymbolBindings, ref[i].bind));
      if (ref[i].size != 0) {  // the engine infers the sizes readelf leaves at 0
        EXPECT_EQ(Number(f[1]), ref[i].size);
      }
    }
  }
}

// The function at each function's first and last byte: that function, or of
// several at one address the largest, then the one with the lower index.
// Where functions nest (soft-float library entry points that fall through
// into a shared body), a byte belongs to the nearest function starting at or
// below it.
TEST_F(EveryVariant, FunctionAtEachFunctionsFirstAndLastByte)
{
  for (const FirmwareVariant& v : FirmwareVariants()) {
    SCOPED_TRACE(v.name);
    std::vector<RefSymbol> ref = ReadelfSymbols(v.Elf());
    // Keys keep the Thumb bit of the symbol value. The pointers refer into ref, which must not
    // change while they are in use.
    std::map<U64, const RefSymbol*> chosen;  // by value
    for (const RefSymbol& s : ref) {
      if (s.type != "FUNC" || s.value < 2 || s.name.empty() || s.name[0] == '$' || s.name[0] == '?')
        continue;
      // A new key starts as a null pointer. The strict > keeps the earlier symbol when sizes tie,
      // which gives the lower index.
      const RefSymbol*& best = chosen[s.value];
      if (!best || s.size > best->size)
        best = &s;
    }
    std::vector<std::string> args{v.Elf(), "symat"};
    std::vector<std::string> expected;
    for (const RefSymbol& s : ref) {
      if (s.type != "FUNC" || s.size == 0 || !chosen.count(s.value))
        continue;
      const U64 first = s.value & ~1ull;
      // A function with value 0x8001 and size 4 is asked for at 0x8000 and 0x8003.
      for (U64 address : {first, first + s.size - 1}) {
        args.push_back(std::to_string(address));
        // The | 1 lets an even address reach an odd Thumb key: for 0x8000, upper_bound(0x8001)
        // passes key 0x8001 and prev steps back onto it. Without it, the function before would be
        // picked. prev is valid because the key of s itself is never above address | 1.
        const RefSymbol* nearest = std::prev(chosen.upper_bound(address | 1))->second;
        // Gives "-" where a nested function has already ended. With an outer function at 0x8000 of
        // size 0x20 and an inner one at 0x8008 of size 4, the outer one's last byte 0x801F is
        // nearest to the inner one, which ends at 0x800C.
        expected.push_back(address < nearest->value + nearest->size ? nearest->name : "-");
      }
    }
    ASSERT_GT(expected.size(), 20u);
    EXPECT_EQ(SymQuery(args), expected);
  }
}

// file is a plain function pointer, so only lambdas without captures fit. It is called when the
// test runs, not when it is registered, and returns an empty path if the firmware it needs is
// absent.
struct Refusal {
  const char* name;
  std::string (*file)();
  const char* message;
};

// googletest finds this by argument-dependent lookup, so it must stay in Refusal's namespace.
// Without it, parameters would be printed as raw bytes.
void PrintTo(const Refusal& r, std::ostream* os)
{
  *os << r.name;
}

class SymQueryRefuses : public testing::TestWithParam<Refusal> {};

TEST_P(SymQueryRefuses, WithTheNumberedMessage)
{
  const std::string path = GetParam().file();
  if (path.empty())
    TARSUS_MISSING() << NoFirmwareReason();
  ToolResult r = RunTool({TestTool("symquery"), path, "sections"});
  EXPECT_EQ(r.exitCode, 1);
  // A refused file must leave standard output empty; the message goes to standard error alone.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, std::string(GetParam().message) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Files, SymQueryRefuses, testing::Values(
  Refusal{"empty", [] { return WriteTempFile("empty.elf", {}); },
          "ELF error (1031): unexpected file size."},
  Refusal{"missing", [] { return std::string("/nonexistent/app.elf"); },
          "ELF error (1030): file could not be opened for reading."},
  Refusal{"object_file", [] {
    const FirmwareVariant* v = FindFirmware("demo_O0_d5");
    // Tests v as well, since the lookup can give null; either failure ends in the empty path that
    // the test body checks for.
    return HaveFirmware() && v ? v->Object("main") : std::string();
  }, "ELF error (1024): not an executable ELF file."},
  Refusal{"bad_magic", [] {
    const FirmwareVariant* v = FindFirmware("demo_O0_d5");
    return HaveFirmware() && v ? v->Copy("bin") : std::string();
  }, "ELF error (1023): file not tagged with ELF magic number."}));

TEST(SymQuery, BadCommandLines)
{
  // The first element spells out its type because nested braces alone give the loop nothing to
  // deduce from. args is a copy, so the tool's path can be inserted in front.
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"x.elf"}, {"x.elf", "nothing"},
                                        {"--align"}, {"--what", "x.elf", "header"}}) {
    args.insert(args.begin(), TestTool("symquery"));
    // Exit code 2 marks a wrong command line, apart from the 1 of a refused file.
    EXPECT_EQ(RunTool(args).exitCode, 2);
  }
}

}  // namespace
}  // namespace tarsus::test
