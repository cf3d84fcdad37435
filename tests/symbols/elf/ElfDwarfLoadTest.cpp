// The debug-information load on every firmware variant: its information
// lines, the lists it keeps (counted again from readelf's entries with the
// same collection rules), languages, macros, source files and the main entry.
#include "symbols/elf/ElfDebugInfo.h"
#include "tests/support/CrossTools.h"
#include "tests/support/DwarfDump.h"
#include "tests/support/Firmware.h"
#include "tests/support/TestRegex.h"
#include "tests/support/ToolRunner.h"
#include "tests/symbols/elf/ElfTestSupport.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

namespace tarsus::test {
namespace {

// Checks what a load collects against counts, codes and tables taken from readelf. DwarfLoad runs
// symquery as a separate process and reads its header output and log, while DwarfLoadInProcess
// opens the files through the engine's own functions. For the list counts, CountFromReadelf
// applies the collection rules to readelf's entries, climbing parent indices to see whether a
// variable lies in a function and reading its location to see whether it is fixed. Macros and
// source file names are asked for without naming a file, so the loops close each file before they
// open the next.
bool InFunction(const std::vector<RefDie>& dies, const RefDie& d)
{
  for (int p = d.parent; p >= 0; p = dies[p].parent)
    if (dies[p].tag == "DW_TAG_subprogram" || dies[p].tag == "DW_TAG_inlined_subroutine")
      return true;
  return false;
}

// A location expression that is a fixed address: DW_OP_addr, perhaps with
// an offset added.
bool IsStaticLocation(const std::string& location)
{
  // The decoded operations stand in parentheses. Text without them, or a location list, gives no
  // single fixed address.
  const size_t ops = location.find('(');
  if (ops == std::string::npos || location.find("location list") != std::string::npos)
    return false;
  std::string list = location.substr(ops);
  if (list.rfind("(DW_OP_addr:", 0) != 0)
    return false;
  // The search starts at 2 because the leading DW_OP_addr begins at 1, after the parenthesis. 17
  // is the length of "DW_OP_plus_uconst", so an address followed by that operation passes and one
  // followed by DW_OP_deref does not.
  for (size_t at = list.find("DW_OP_", 2); at != std::string::npos; at = list.find("DW_OP_", at + 1))
    if (list.compare(at, 17, "DW_OP_plus_uconst") != 0)
      return false;
  return true;
}

struct Counts {
  size_t units = 0, functions = 0, globals = 0, types = 0;
};

// The collection rules of the load, applied to readelf's entries.
Counts CountFromReadelf(const std::string& elf)
{
  const std::vector<RefDie> dies = ReadelfDies(elf);
  Counts c;
  for (const RefDie& d : dies) {
    // Declarations and entries the compiler made up itself are left out of the functions, the
    // globals and the sized types below.
    const bool kept = !d.Flag("DW_AT_declaration") && !d.Flag("DW_AT_artificial");
    if (d.depth == 0 && !d.typeUnit)
      ++c.units;
    if (!d.typeUnit && d.tag == "DW_TAG_subprogram" && kept)
      ++c.functions;
    // A variable outside functions counts whatever its location. One inside a function counts only
    // at a fixed address, so a static local is in and a stack variable is out. A missing location
    // becomes an empty string, which IsStaticLocation refuses.
    if (!d.typeUnit && d.tag == "DW_TAG_variable" && kept &&
        (!InFunction(dies, d) || IsStaticLocation(d.attrs.count("DW_AT_location") ? d.attrs.at("DW_AT_location") : "")))
      ++c.globals;
    // Types in type units count, unlike functions and globals there. A typedef needs no size,
    // while a class, structure, union or enumeration must be a definition whose size is not 0.
    if (d.tag == "DW_TAG_typedef" ||
        ((d.tag == "DW_TAG_class_type" || d.tag == "DW_TAG_structure_type" || d.tag == "DW_TAG_union_type" ||
          d.tag == "DW_TAG_enumeration_type") &&
         kept && d.Number("DW_AT_byte_size") != 0))
      ++c.types;
  }
  return c;
}

std::map<std::string, std::string> Header(const std::string& elf, std::string* err)
{
  ToolResult r = RunTool({TestTool("symquery"), elf, "header"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::map<std::string, std::string> header;
  std::istringstream in(r.out);
  // Reads pairs split at white space, so a value must be a single word, or the pairs after it
  // would shift. A repeated key keeps its last value.
  for (std::string key, value; in >> key >> value;)
    header[key] = value;
  // The load's log lines arrive on standard error. A caller that passes null does not want them.
  if (err)
    *err = r.err;
  return header;
}

class DwarfLoad : public testing::Test {
protected:
  void SetUp() override { TARSUS_REQUIRE_FIRMWARE(); }
};

TEST_F(DwarfLoad, LogsItsInformationLinesInOrder)
{
  // Each pattern is matched to the line at the same index, so the order here is the order of the
  // log. The wording and spacing must follow the log to the letter, and the [1-9] refuses a symbol
  // count of 0.
  const char* const lines[] = {
    "parsed type unit tree in ms:   \\d+", "parsed debug info tree in ms:  \\d+",
    "parsed source file info in ms: \\d+", "parsed source line info in ms: \\d+",
    "parsed macro info in ms: \\d+", "parsed call frame info in ms:  \\d+",
    "intialized symbol name index in ms:  \\d+", "File Size: \\d+", "DWARF Symbol Count: [1-9]\\d*",
    "ELF Symbol Count: [1-9]\\d*", "Data Encoding: (Little|Big) Endian", "Source Language: (C|C\\+\\+)",
    "total init time: \\d+ ms", "DWARF Version: [45]"};
  for (const FirmwareVariant& v : FirmwareVariants()) {
    SCOPED_TRACE(v.name);
    std::string err;
    Header(v.Elf(), &err);
    std::istringstream in(err);
    std::vector<std::string> got;
    for (std::string line; std::getline(in, line);)
      got.push_back(line);
    // Must stop the test on a mismatch, because the loop below indexes lines by the log's own
    // length.
    ASSERT_EQ(got.size(), std::size(lines)) << err;  // and no warning or error
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_TRUE(Regex(lines[i]).Match(got[i])) << got[i];
    EXPECT_NE(err.find(std::string("Data Encoding: ") + (v.bigEndian ? "Big" : "Little")), std::string::npos);
    // The line end matters: "C" alone would also be found in "C++".
    EXPECT_NE(err.find(std::string("Source Language: ") + (v.Has("cxx") ? "C++\n" : "C\n")), std::string::npos);
  }
}

TEST_F(DwarfLoad, ListCountsFollowTheCollectionRules)
{
  for (const FirmwareVariant& v : FirmwareVariants()) {
    SCOPED_TRACE(v.name);
    const Counts ref = CountFromReadelf(v.Elf());
    const std::map<std::string, std::string> header = Header(v.Elf(), nullptr);
    // Guards against a dump that was not understood, where two empty counts would agree.
    EXPECT_GT(ref.globals, 20u);
    // A key missing from the header makes at() throw, which fails the test.
    EXPECT_EQ(std::stoul(header.at("units")), ref.units);
    EXPECT_EQ(std::stoul(header.at("dwarffunctions")), ref.functions);
    EXPECT_EQ(std::stoul(header.at("globals")), ref.globals);
    EXPECT_EQ(std::stoul(header.at("types")), ref.types);
    EXPECT_EQ(header.at("main"), "main");
  }
}

class DwarfLoadInProcess : public ElfEngineTest {
protected:
  void SetUp() override
  {
    ElfEngineTest::SetUp();
    TARSUS_REQUIRE_FIRMWARE();
  }
};

// Every C code is C and every C++ code is C++ (the compiler writes C11 and
// C++14, which the table of two codes left unknown).
TEST_F(DwarfLoadInProcess, UnitLanguagesFromTheirCodes)
{
  // DWARF language codes to the engine's own, 1 for C and 2 for C++. For example 0x1d is C11 and
  // 0x21 is C++14. A code not in the table is expected to give 0.
  const std::map<uint64_t, U32> kLanguages = {{1, 1}, {2, 1}, {0xc, 1}, {0x1d, 1},
                                              {4, 2}, {0x19, 2}, {0x1a, 2}, {0x21, 2}};
  size_t checked = 0;
  for (const FirmwareVariant& v : FirmwareVariants()) {
    SCOPED_TRACE(v.name);
    ELF_FILE* file = ELF_Open(v.Elf().c_str(), true);
    ASSERT_NE(file, nullptr);
    std::map<uint64_t, uint64_t> codes;  // unit entry offset -> DW_AT_language
    for (const RefDie& d : ReadelfDies(v.Elf()))
      if (d.depth == 0 && !d.typeUnit)
        codes[d.offset] = d.Number("DW_AT_language");
    ASSERT_EQ(codes.size(), ELF_GetUnitCount(file));
    bool cxx = false;
    for (U32 i = 0; i < ELF_GetUnitCount(file); ++i) {
      ELF_ENTRY* unit = ELF_GetEntry(file, ELF_GetUnitIndex(file, i));
      ASSERT_NE(unit, nullptr);
      // A unit entry's index is its offset in the section, so it serves as the key into readelf's
      // map. An offset readelf does not list makes at() throw.
      const uint64_t code = codes.at(ELF_GetEntryIndex(unit));
      const U32 expected = kLanguages.count(code) ? kLanguages.at(code) : 0;
      EXPECT_EQ(ELF_GetUnitLanguage(unit), expected) << "DW_AT_language " << code;
      cxx = cxx || expected == 2;
      ++checked;
    }
    // One C++ unit is enough to make the whole file C++. Without any it is C.
    EXPECT_EQ(ELF_GetSourceLanguage(file), cxx ? 2u : 1u);
    ELF_Close(file);
  }
  // Shows that the loops really compared units, across the variants together.
  EXPECT_GT(checked, 20u);
}

TEST_F(DwarfLoadInProcess, MacrosOfEachUnitAreRead)
{
  for (const FirmwareVariant& v : FirmwareVariants()) {
    SCOPED_TRACE(v.name);
    ELF_FILE* file = ELF_Open(v.Elf().c_str(), true);
    ASSERT_NE(file, nullptr);
    // A multiset because several units may define the same macro: the number of copies must agree,
    // the order need not.
    std::multiset<std::string> ours;
    for (U32 i = 0; i < ELF_GetMacroCount(); ++i)
      ours.insert(ELF_GetMacro(i));
    const std::vector<std::string> ref = ReadelfMacroDefinitions(v.Elf());
    EXPECT_GT(ref.size(), 100u);
    EXPECT_EQ(ours, std::multiset<std::string>(ref.begin(), ref.end()));
    EXPECT_GE(ours.count("DEMO_MIX_CONSTANT 0x9E3779B9u"), 1u);
    ELF_Close(file);
    EXPECT_EQ(ELF_GetMacroCount(), 0u);  // the closed file has none
  }
}

TEST_F(DwarfLoadInProcess, SourceFilesNameEachUnitsFile)
{
  for (const FirmwareVariant& v : FirmwareVariants()) {
    SCOPED_TRACE(v.name);
    ELF_FILE* file = ELF_Open(v.Elf().c_str(), true);
    ASSERT_NE(file, nullptr);
    std::set<std::string> files;
    for (U32 i = 0; i < ELF_GetSrcFileCount(); ++i) {
      const std::string name = ELF_GetSrcFileName(i);
      EXPECT_EQ(name.find("<built-in>"), std::string::npos);
      EXPECT_TRUE(files.insert(name).second) << name;  // each name once
      // Every file knows the units that use it.
      ASSERT_GE(ELF_GetSrcFileUnitCount(file, i), 1) << name;
      // 0x11 is DW_TAG_compile_unit. Unit 0 may be asked for because the count was just asserted
      // to be at least 1.
      EXPECT_EQ(ELF_GetEntryTag(ELF_GetSrcFileUnit(file, i, 0)), 0x11u);
    }
    for (U32 i = 0; i < ELF_GetUnitCount(file); ++i) {
      const std::string unit = ELF_GetDieName(ELF_GetEntry(file, ELF_GetUnitIndex(file, i)), 0);
      EXPECT_TRUE(std::any_of(files.begin(), files.end(), [&](const std::string& f) {
        // A unit's name may be relative, so it is compared with the end of the listed name:
        // "src/main.c" (10 characters) against "/work/src/main.c" (16) compares from position 6.
        // The size test comes first, as the subtraction would wrap for a shorter name.
        return f.size() >= unit.size() && f.compare(f.size() - unit.size(), unit.size(), unit) == 0;
      })) << unit;
    }
    EXPECT_GT(ELF_GetLineCount(), 100u);
    ELF_Close(file);
  }
}

// Line records against readelf's decoded line table: every address and line
// readelf lists is there, in the same order within each unit.
TEST_F(DwarfLoadInProcess, LineRecordsEqualReadelfsDecodedTable)
{
  // One build with DWARF 5, one optimised with DWARF 4, and one big-endian.
  for (const char* name : {"demo_O0_d5", "demo_O2_d4", "demo_be_O0_d4"}) {
    SCOPED_TRACE(name);
    const FirmwareVariant* v = FindFirmware(name);
    ASSERT_NE(v, nullptr);
    std::vector<std::pair<uint64_t, uint64_t>> ref;  // address, line
    std::istringstream in(RunCrossTool("readelf", {"--debug-dump=decodedline", "-W", v->Elf()}));
    for (std::string line; std::getline(in, line);) {
      std::istringstream fields(line);
      std::string file, number, address;
      // Table rows read as file, line, address. Headings, blank lines and rows whose line is not a
      // plain number fail one of these tests and are passed over.
      if (!(fields >> file >> number >> address) || address.rfind("0x", 0) != 0 ||
          number.find_first_not_of("0123456789") != std::string::npos)
        continue;
      ref.emplace_back(std::stoull(address, nullptr, 16), std::stoull(number));
    }
    ELF_FILE* file = ELF_Open(v->Elf().c_str(), true);
    ASSERT_NE(file, nullptr);
    std::vector<std::pair<uint64_t, uint64_t>> ours;
    for (U32 i = 0; i < ELF_GetLineCountOf(file); ++i) {
      EXPECT_NE(ELF_GetLineFile(file, i), nullptr);
      ours.emplace_back(static_cast<uint64_t>(ELF_GetLineAddr(file, i)),
                        static_cast<uint64_t>(ELF_GetLineNumber(file, i)));
    }
    // readelf leaves out the end-of-sequence rows that the records keep.
    size_t k = 0;
    // k only moves forward, so readelf's rows must appear among the records in the same order,
    // with extra records allowed between them: A, B is found in A, E, B. k stays on a matched
    // record, so equal rows in succession may meet the same one.
    for (const auto& r : ref) {
      while (k < ours.size() && ours[k] != r)
        ++k;
      ASSERT_LT(k, ours.size()) << std::hex << r.first << std::dec << " line " << r.second;
    }
    EXPECT_GE(ours.size(), ref.size());
    ELF_Close(file);
  }
}

TEST_F(DwarfLoadInProcess, EntryHandlesNameRegisteredEntries)
{
  const FirmwareVariant* v = FindFirmware("demo_O0_d5");
  ASSERT_NE(v, nullptr);
  ELF_FILE* file = ELF_Open(v->Elf().c_str(), true);
  ASSERT_NE(file, nullptr);
  const ELF_SYM_HANDLE main = ELF_GetMainFuncHandle(file);
  ASSERT_NE(main, 0u);
  // A handle is packed: a fixed mark from bit 40 up, a small field at bits 32 to 34, and the
  // entry's index in the low half.
  EXPECT_EQ(main >> 40, 0xE0FE0Fu);
  EXPECT_EQ((main >> 32) & 7, 1u);
  EXPECT_STREQ(ELF_GetSymName(main), "main");
  // 0x2E is DW_TAG_subprogram.
  EXPECT_EQ(ELF_GetSymTag(main), 0x2Eu);
  EXPECT_EQ(ELF_GetSymBinding(main), 16u);
  EXPECT_EQ(ELF_GetSymValue(main), 0u);
  ELF_ENTRY* entry = ELF_GetSymDie(main);
  ASSERT_NE(entry, nullptr);
  // Making a handle from the entry it names gives the same handle back.
  EXPECT_EQ(ELF_MakeDieHandle(file, entry), main);
  // Navigation gives handles of the entries it leads to.
  const ELF_SYM_HANDLE unit = ELF_NavigateDieNoArg(ELF_GetUnitDie, main);
  EXPECT_EQ(ELF_GetSymTag(unit), 0x11u);
  EXPECT_EQ(ELF_GetSymUnit(main), unit);
  EXPECT_EQ(ELF_NavigateDieNoArg(ELF_GetParent, main), unit);
  // A handle of an index where no entry is registered names nothing.
  EXPECT_EQ(ELF_GetSymTag(main + 1), 65535u);
  EXPECT_EQ(ELF_GetSymDie(main + 1), nullptr);
  EXPECT_EQ(ELF_NavigateDieNoArg(ELF_GetParent, main + 1), 0u);
  EXPECT_EQ(ELF_MakeDieHandle(file, nullptr), 0u);
  ELF_Close(file);
  // The handle is looked up anew at each use, so after the close it gives null and not a pointer
  // into the closed file.
  EXPECT_EQ(ELF_GetSymDie(main), nullptr);  // the file is gone
  EXPECT_EQ(ELF_GetSymTag(main), 65535u);
}

}  // namespace
}  // namespace tarsus::test
