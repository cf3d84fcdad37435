// The core support module with the Cortex-M plug-in loaded, on every
// firmware variant: the instruction cache is objdump's instructions, the
// mapping table nm's mapping symbols, the code items walk objdump's
// boundaries, and the symbols at addresses are the program's own. The
// store's checks that depend on the core give the answers they give with
// the stand-in.
#include "core/GuiThread.h"
#include "device/CoreCodeItems.h"
#include "device/CoreHost.h"
#include "device/CoreInstCache.h"
#include "device/CoreMapTable.h"
#include "device/CoreModule.h"
#include "symbols/elf/Elf.h"
#include "symbols/elf/ElfCallGraph.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/CoreProgram.h"
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/TestRegex.h"
#include "tests/symbols/support/StoreCoreChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

namespace tarsus::test {
namespace {

// The plug-in initialised for the variant's core and byte order, the
// program loaded into the store (which hands it to the module), and the
// instruction cache filled as the main window fills it.
class LoadedModule {
public:
  explicit LoadedModule(const FirmwareVariant& v)
  {
    ok_ = LoadProgramForCore(v.Elf(), v.Has("v8m") ? kSourceTestCortexM33 : kSourceTestCortexM4, v.bigEndian,
                             &entered_);
  }
  ~LoadedModule()
  {
    ElfApi::Close();
    Core::Deinit();
  }
  bool Ok() const { return ok_; }
  U32 Entered() const { return entered_; }

private:
  bool ok_ = false;
  U32 entered_ = 0;
};

struct Section {
  U64 start;
  U64 end;
  std::string name;
};

std::vector<Section> ExecutableSections(const std::string& elf)
{
  std::vector<Section> sections;
  for (const RefSection& s : ReadelfSections(elf))
    if (s.flags.find('X') != std::string::npos && s.size > 0)
      sections.push_back({s.addr, s.addr + s.size, s.name});
  return sections;
}

std::string Hex(U64 value)
{
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

bool IsLocalLabel(const char* name)
{
  return name && (std::strncmp(name, ".L", 2) == 0 || name[0] == '$' || name[0] == '?');
}

class CoreFirmware : public testing::TestWithParam<FirmwareVariant> {
protected:
  void SetUp() override
  {
    TARSUS_REQUIRE_FIRMWARE();
    RecordGuiThread();
    module_ = std::make_unique<LoadedModule>(GetParam());
    ASSERT_TRUE(module_->Ok()) << GetParam().name;
    instructions_ = ObjdumpDisassembly(GetParam().Elf());
  }
  void TearDown() override { module_.reset(); }

  std::unique_ptr<LoadedModule> module_;
  std::vector<RefInstruction> instructions_;
};

TEST_P(CoreFirmware, TheInstructionCacheHoldsObjdumpsInstructions)
{
  std::map<U64, int> expected;
  U32 bytes = 0;
  for (const RefInstruction& i : instructions_) {
    if (!i.data) {
      expected[i.addr] = i.length;
      bytes += static_cast<U32>(i.length);
    }
  }
  ASSERT_GT(expected.size(), 100u);
  std::map<U64, int> cached;
  for (const Section& s : ExecutableSections(GetParam().Elf())) {
    for (U64 a = s.start; a < s.end; a += 2) {
      CORE_INST_INFO info{};
      if (Core::GetCachedInstInfo(&info, static_cast<U32>(a)) == 0)
        cached[a] = info.length;
    }
  }
  std::vector<std::string> differences;
  for (const auto& [a, length] : expected)
    if (!cached.count(a) || cached[a] != length)
      differences.push_back(Hex(a) + ": objdump " + std::to_string(length) + ", cache " +
                            (cached.count(a) ? std::to_string(cached[a]) : "-"));
  // objdump writes "..." for zero halfwords between functions; the
  // plug-in decodes each as an instruction of its own.
  for (const auto& [a, length] : cached) {
    if (expected.count(a))
      continue;
    U8 bytes2[2] = {1, 1};
    if (length == 2 && Core::HostReadMemory(a, 2, bytes2) == 0 && bytes2[0] == 0 && bytes2[1] == 0)
      bytes += 2;
    else
      differences.push_back(Hex(a) + ": cache " + std::to_string(length) + ", objdump -");
  }
  EXPECT_EQ(module_->Entered(), bytes);
  EXPECT_TRUE(differences.empty()) << differences.size() << " differences, first "
                                   << (differences.empty() ? "" : differences.front());
  // A page the cache never wrote answers -1.
  CORE_INST_INFO info{};
  EXPECT_EQ(Core::GetCachedInstInfo(&info, 0xE0000000), -1);
}

TEST_P(CoreFirmware, MappingRowsAreNmsMappingSymbols)
{
  // nm's letter for symbols of code sections is 't'.
  static const Regex mapping(R"(^([0-9a-f]+) t (\$[tad](\..*)?)$)");
  std::multiset<std::pair<U64, std::string>> expected;
  for (const std::string& line : TextLines(RunCrossTool("nm", {"--special-syms", "-n", GetParam().Elf()}))) {
    RegexMatch m;
    if (mapping.Match(line, &m))
      expected.insert({std::stoull(m[1], nullptr, 16) & ~1ull, m[2]});
  }
  ASSERT_FALSE(expected.empty());
  std::multiset<std::pair<U64, std::string>> rows;
  for (U32 r = 0; r < Core::GetMapRowCount(); ++r) {
    const Core::MAP_ROW* row = Core::GetMapRow(static_cast<I32>(r));
    rows.insert({row->start, row->name});
    EXPECT_EQ(row->kind, row->name[1] == 'd' ? 1 : 0) << row->name;
    EXPECT_EQ(Core::GetMapRowOfSymbol(row->symbol), static_cast<I32>(r));
    if (r > 0) {
      EXPECT_LE(Core::GetMapRow(static_cast<I32>(r - 1))->start, row->start);
    }
  }
  EXPECT_EQ(rows, expected);

  // Every instruction lies in a code row, every data word in a data row,
  // and the host's map range agrees.
  for (const RefInstruction& i : instructions_) {
    EXPECT_EQ(Core::GetMapKind(i.addr), i.data ? 1 : 0) << std::hex << i.addr;
    const char* name = nullptr;
    U64 start = 0, end = 0;
    ASSERT_EQ(Core::HostGetMapRange(i.addr, &name, &start, &end), 0) << std::hex << i.addr;
    EXPECT_LE(start, i.addr);
    EXPECT_GT(end, i.addr);
    EXPECT_EQ(name[1] == 'd', i.data);
  }
}

TEST_P(CoreFirmware, NeighbouringInstructionsWalkObjdumpsBoundaries)
{
  int pairs = 0;
  for (size_t k = 0; k + 1 < instructions_.size(); ++k) {
    const RefInstruction& a = instructions_[k];
    const RefInstruction& b = instructions_[k + 1];
    if (a.data || b.data || b.addr != a.addr + a.length)
      continue;
    U64 next = 0, prev = 0;
    ASSERT_EQ(Core::GetNextInstAddr(a.addr, &next), 0) << std::hex << a.addr;
    EXPECT_EQ(next, b.addr);
    ASSERT_EQ(Core::GetPrevInstAddr(b.addr, &prev), 0) << std::hex << b.addr;
    EXPECT_EQ(prev, a.addr);
    EXPECT_TRUE(Core::IsInstAddr(a.addr));
    EXPECT_EQ(Core::GetItemSize(a.addr), a.length);
    if (a.length == 4) {
      EXPECT_FALSE(Core::IsInstAddr(a.addr + 2));
      EXPECT_EQ(Core::GetItemSize(a.addr + 2), 2) << "up to the next instruction";
    }
    ++pairs;
  }
  EXPECT_GT(pairs, 100);
  for (const RefInstruction& i : instructions_)
    if (i.data) {
      EXPECT_FALSE(Core::IsInstAddr(i.addr)) << std::hex << i.addr;
    }
}

// Whether an instruction ends straight-line flow, by its objdump text.
enum class Flow { Plain, Call, Leaves, Unsure };

Flow FlowOf(const RefInstruction& i)
{
  static const Regex branch(R"(^b(eq|ne|cs|hs|cc|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le|al)?(\.n|\.w)?$)");
  static const Regex compareBranch(R"(^(cbz|cbnz|tbb|tbh)(\.w)?$)");
  static const Regex call(R"(^blx?$)");
  const std::string& m = i.mnemonic;
  const bool usesPc = i.operands.find("pc") != std::string::npos;
  if (call.Match(m))
    return usesPc ? Flow::Unsure : Flow::Call;
  if (branch.Match(m) || compareBranch.Match(m) || (m == "bx" && i.operands == "lr") ||
      (m.rfind("pop", 0) == 0 && usesPc))
    return Flow::Leaves;
  // Other writes of the PC, branches under other spellings, exceptions and
  // the IT instruction itself are left to the plug-in's own tests.
  if (usesPc || m[0] == 'b' || m.rfind("it", 0) == 0 || m == "svc" || m == "udf" || m == "wfi" || m == "wfe" ||
      m == "sg" || m.rfind("ldm", 0) == 0)
    return Flow::Unsure;
  return Flow::Plain;
}

TEST_P(CoreFirmware, StraightLineRangesHoldOnlyCallsAndPlainInstructions)
{
  std::map<Flow, int> seen;
  U64 runStart = 0, runEnd = 0;
  bool runHasCall = false;
  int runs = 0;
  for (const RefInstruction& i : instructions_) {
    if (i.data)
      continue;
    const Flow f = FlowOf(i);
    ++seen[f];
    if (f == Flow::Leaves) {
      EXPECT_FALSE(Core::IsStraightLine(i.addr, i.addr + i.length)) << std::hex << i.addr << " " << i.mnemonic;
    }
    if (f == Flow::Plain || f == Flow::Call) {
      EXPECT_TRUE(Core::IsStraightLine(i.addr, i.addr + i.length)) << std::hex << i.addr << " " << i.mnemonic;
    }
    // Runs of plain instructions and calls are straight-line as a whole.
    if ((f == Flow::Plain || f == Flow::Call) && i.addr == runEnd) {
      runEnd += i.length;
      runHasCall |= f == Flow::Call;
    } else {
      if (runHasCall && runEnd - runStart > 8) {
        EXPECT_TRUE(Core::IsStraightLine(runStart, runEnd)) << std::hex << runStart;
        ++runs;
      }
      runStart = i.addr;
      runEnd = f == Flow::Plain || f == Flow::Call ? i.addr + i.length : i.addr;
      runHasCall = f == Flow::Call;
    }
  }
  EXPECT_GT(seen[Flow::Leaves], 10);
  EXPECT_GT(seen[Flow::Call], 10);
  EXPECT_GT(runs, 3);
}

// Each way of leaving straight-line flow breaks a range, also one that
// starts with the plain instruction before it. The M33 build holds every one
// of them.
TEST(CoreStraightLine, EachWayOfLeavingBreaksARange)
{
  TARSUS_REQUIRE_FIRMWARE();
  RecordGuiThread();
  const FirmwareVariant* v = FindFirmware("demo_m33_O2_d5");
  ASSERT_NE(v, nullptr);
  LoadedModule module(*v);
  ASSERT_TRUE(module.Ok());
  struct Kind {
    const char* name;
    Regex pattern;  // mnemonic and operands as objdump writes them
  };
  const Kind kinds[] = {
    {"b", Regex(R"(^b(\.n|\.w)? )")},
    {"cbz", Regex(R"(^cbn?z )")},
    {"bx lr", Regex(R"(^bx lr$)")},
    {"pop {..., pc}", Regex(R"(^pop(\.w)? \{.*pc\}$)")},
    {"tbb", Regex(R"(^tb[bh](\.w)? )")},
  };
  const std::vector<RefInstruction> instructions = ObjdumpDisassembly(v->Elf());
  int ranges = 0;
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    int seen = 0;
    for (size_t n = 1; n < instructions.size(); ++n) {
      const RefInstruction& before = instructions[n - 1];
      const RefInstruction& i = instructions[n];
      if (i.data || !k.pattern.Search(i.mnemonic + " " + i.operands))
        continue;
      EXPECT_FALSE(Core::IsStraightLine(i.addr, i.addr + i.length)) << std::hex << i.addr;
      ++seen;
      if (!before.data && before.addr + before.length == i.addr && FlowOf(before) == Flow::Plain) {
        EXPECT_TRUE(Core::IsStraightLine(before.addr, i.addr)) << std::hex << before.addr;
        EXPECT_FALSE(Core::IsStraightLine(before.addr, i.addr + i.length)) << std::hex << before.addr;
        ++ranges;
      }
    }
    EXPECT_GT(seen, 0) << "not in the program";
  }
  EXPECT_GT(ranges, 10);
}

// Literal-pool words that hold a data object's address name that object;
// no lookup names a local label.
TEST_P(CoreFirmware, SymbolsAtAddressesAreThePrograms)
{
  // Data objects by address, and every name there (a relocation may name
  // another symbol of the same address).
  std::set<U64> objects;
  std::map<U64, std::set<std::string>> names;
  for (const RefSymbol& s : ReadelfSymbols(GetParam().Elf())) {
    if (s.type == "OBJECT" && !s.name.empty())
      objects.insert(s.value);
    names[s.value].insert(s.name);
  }

  int named = 0;
  for (const RefInstruction& i : instructions_) {
    for (bool exact : {false, true}) {
      for (U32 kind : {Core::kSymKindAny, Core::kSymKindAnyTyped, Core::kSymKindNoType, Core::kSymKindObject,
                       Core::kSymKindFunction, Core::kSymKindThumbFunction}) {
        const char* name = nullptr;
        if (Core::LookupSymbol(i.addr, exact, kind, &name, nullptr, nullptr) >= 0) {
          EXPECT_FALSE(IsLocalLabel(name)) << std::hex << i.addr << " " << name;
        }
      }
    }
    if (!i.data || i.length != 4)
      continue;
    U64 word = 0;
    const char* name = nullptr;
    const I32 found = Core::LookupLiteralSymbol(i.addr, true, Core::kSymKindAny, &name, &word, nullptr);
    ASSERT_GE(found, 0) << std::hex << i.addr;
    if (found > 0) {
      EXPECT_FALSE(IsLocalLabel(name)) << std::hex << i.addr << " " << name;
    }
    if (!objects.count(word))
      continue;
    ASSERT_GT(found, 0) << std::hex << i.addr << " holds " << word;
    EXPECT_TRUE(names[word].count(name)) << std::hex << i.addr << " names " << name;
    U64 start = 0;
    EXPECT_EQ(Core::HostGetSymbolAt(i.addr, &name, &start, nullptr), found);
    EXPECT_EQ(start, word);
    ++named;
  }
  EXPECT_GT(named, 3);
}

TEST_P(CoreFirmware, ReadMemoryGivesTheFilesBytesUnswapped)
{
  const std::string elf = GetParam().Elf();
  std::ifstream in(elf, std::ios::binary);
  const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int words = 0;
  for (const RefSection& s : ReadelfSections(elf)) {
    if (s.flags.find('A') == std::string::npos || s.type == "NOBITS" || s.size < 8)
      continue;
    for (U64 a = (s.addr + 3) & ~3ull; a + 4 <= s.addr + s.size && words < 2000; a += 4, ++words) {
      U8 bytes[4] = {};
      ASSERT_EQ(Core::HostReadMemory(a, 4, bytes), 0) << std::hex << a;
      EXPECT_EQ(std::memcmp(bytes, file.data() + s.offset + (a - s.addr), 4), 0) << std::hex << a;
    }
  }
  EXPECT_GT(words, 100);
  U8 byte = 0;
  EXPECT_EQ(Core::HostReadMemory(0xE0000000, 1, &byte), -1) << "only the target holds it";
  EXPECT_EQ(Core::HostReadImage(0xE0000000, 0, &byte), 0);
  U64 info[3] = {};
  ASSERT_EQ(Core::HostGetProgramInfo(info), 0);
  EXPECT_EQ(info[2], ReadelfEntry(elf) & ~1ull);
}

INSTANTIATE_TEST_SUITE_P(Variants, CoreFirmware, testing::ValuesIn(FirmwareVariants()));

// Each relocated word of the code names the relocation's symbol.
TEST(CoreRelocatedFirmware, RelocatedWordsNameTheirSymbol)
{
  TARSUS_REQUIRE_FIRMWARE();
  RecordGuiThread();
  const FirmwareVariant* v = FindFirmware("demo_relocs_O0_d5");
  ASSERT_NE(v, nullptr);
  LoadedModule module(*v);
  ASSERT_TRUE(module.Ok());
  std::map<int, RefSymbol> symbols;
  for (const RefSymbol& s : ReadelfSymbols(v->Elf()))
    symbols[s.index] = s;
  std::map<std::string, int> sectionIndex;
  for (const RefSection& s : ReadelfSections(v->Elf()))
    sectionIndex[s.name] = s.index;
  std::set<std::string> executable;
  for (const Section& s : ExecutableSections(v->Elf()))
    executable.insert(s.name);

  std::map<std::string, U64> sectionAddr;
  for (const RefSection& s : ReadelfSections(v->Elf()))
    sectionAddr[s.name] = s.addr;
  // objdump gives each record's offset inside its section.
  static const Regex header(R"(^RELOCATION RECORDS FOR \[(.*)\]:$)");
  static const Regex record(R"(^([0-9a-f]+) R_ARM_ABS32 +(\S+)$)");
  bool inCode = false;
  U64 base = 0;
  int words = 0;
  for (const std::string& line : TextLines(RunCrossTool("objdump", {"-r", v->Elf()}))) {
    RegexMatch m;
    if (header.Match(line, &m)) {
      inCode = executable.count(m[1]) != 0;
      base = sectionAddr[m[1]];
      continue;
    }
    if (!inCode || !record.Match(line, &m))
      continue;
    const U64 address = base + std::stoull(m[1], nullptr, 16);
    const std::string target = m[2];
    SCOPED_TRACE(line);
    ASSERT_TRUE(Core::IsInDataRow(address));
    const char* name = nullptr;
    U64 word = 0;
    const I32 found = Core::LookupLiteralSymbol(address, false, Core::kSymKindAny, &name, &word, nullptr);
    ASSERT_GT(found, 0);
    const RefSymbol& s = symbols[found];
    if (s.type == "SECTION")
      EXPECT_EQ(std::stoi(s.ndx), sectionIndex[target]) << "the section symbol of " << target;
    else
      EXPECT_EQ(std::string(name), target);
    EXPECT_FALSE(IsLocalLabel(name));
    ++words;
  }
  EXPECT_GT(words, 20);
}

// The store's own-stack-use and instruction-count checks, with the module
// answering for the core.
class CoreStoreChecks : public testing::TestWithParam<std::string> {};

TEST_P(CoreStoreChecks, CallGraphAndOwnStackUse)
{
  TARSUS_REQUIRE_FIRMWARE();
  RecordGuiThread();
  // The firmware build makes every variant whenever the toolchain is there.
  const FirmwareVariant* v = FindFirmware(GetParam());
  ASSERT_NE(v, nullptr) << GetParam() << " not built";
  LoadedModule module(*v);
  ASSERT_TRUE(module.Ok());
  CheckCallGraphAgainstGcc(*v, Core::GetProgramFile());
  ELF_ResetCallGraph();
}

INSTANTIATE_TEST_SUITE_P(O0, CoreStoreChecks,
                         testing::Values("demo_O0_d5", "demo_O0_d4", "demo_be_O0_d4", "demo_relocs_O0_d5"));

TEST(CoreStoreChecks, SourceFileInstructionCounts)
{
  TARSUS_REQUIRE_FIRMWARE();
  RecordGuiThread();
  const FirmwareVariant* v = FindFirmware("demo_O0_d5");
  ASSERT_NE(v, nullptr);
  LoadedModule module(*v);
  ASSERT_TRUE(module.Ok());
  CheckSrcFileInstCounts(*v);
}

}  // namespace
}  // namespace tarsus::test
