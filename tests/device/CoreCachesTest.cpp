// The core support module's caches and code items with a plug-in table of
// the test's own over a small built program: the program image, the register
// snapshot, the instruction cache, the mapping table with its lookup caches,
// the code items and the symbols at addresses.
#include "device/CoreCodeItems.h"
#include "device/CoreHost.h"
#include "device/CoreImage.h"
#include "device/CoreInstCache.h"
#include "device/CoreInternal.h"
#include "device/CoreMapTable.h"
#include "device/CoreModule.h"
#include "device/CoreRegisters.h"
#include "symbols/elf/Elf.h"
#include "symbols/elf/ElfReloc.h"
#include "tests/device/ThumbCoreInfo.h"
#include "tests/support/MessageCapture.h"
#include "tests/symbols/elf/ElfImageBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace tarsus::test {
namespace {

// ---- The test's plug-in ----

std::map<U64, CORE_INST_INFO> decoded;  // what AnalyzeInst knows
std::vector<std::string> calls;
std::vector<std::string> logged;

CORE_INST_INFO Inst(I32 length, U32 flags = 0)
{
  CORE_INST_INFO i{};
  i.length = length;
  i.flags = flags;
  return i;
}

int AnalyzeInst(U64 address, CORE_INST_INFO* info)
{
  auto it = decoded.find(address);
  if (it == decoded.end())
    return 1;
  *info = it->second;
  return 0;
}

U32 ProbeIndex(U32 core)
{
  return core == 17 ? 0xFFFFFFFF : 100 + core;
}

int ReadRegs(U32 count, const U32* probe, U32 bytes, U64* values, U8* status)
{
  calls.push_back("ReadRegs(" + std::to_string(count) + "," + std::to_string(bytes) + ")");
  for (U32 i = 0; i < count; ++i) {
    values[i] = 0x1122334455667700ull + probe[i];
    status[i] = probe[i] == 103 ? 1 : 0;  // core register 3 unavailable
  }
  return 0;
}

int GetMapSymPrefix(char* prefix, U32 size)
{
  std::snprintf(prefix, size, "$");
  return 1;
}

int ClassifyMapSym(const char* name, U32* kind, char* label, U32 size)
{
  if (name[0] != '$' || (name[1] != 't' && name[1] != 'd') || (name[2] && name[2] != '.'))
    return 1;
  if (kind)
    *kind = name[1] == 'd' ? 1 : 0;
  if (label && size)
    std::snprintf(label, size, "%s", name[1] == 'd' ? "Data" : "Thumb");
  return 0;
}

int DisassembleInst(U64 address, U32 length, char* text, U32 size)
{
  std::snprintf(text, size, "inst %u", length);
  return length ? static_cast<int>(length) : -1;
}

int DisassembleData(U64 address, U32 length, char* text, U32 size)
{
  std::snprintf(text, size, "data %u", length);
  return static_cast<int>(length);
}

int CaptureLog(const char* text, U32 level)
{
  logged.push_back(std::to_string(level) + ":" + text);
  return 0;
}

CORE_PLUGIN_API TestTable()
{
  CORE_PLUGIN_API api{};
  api.AnalyzeInst = AnalyzeInst;
  api.GetKestrelRegIndex = ProbeIndex;
  api.ReadRegs = ReadRegs;
  api.GetMapSymPrefix = GetMapSymPrefix;
  api.ClassifyMapSym = ClassifyMapSym;
  api.DisassembleInst = DisassembleInst;
  api.DisassembleInstEx = DisassembleInst;
  api.DisassembleData = DisassembleData;
  api.DisassembleDataEx = DisassembleData;
  return api;
}

CORE_STATIC_INFO TestInfo(U32 regCount = 20)
{
  return device_test::ThumbCoreInfo(regCount);
}

// A program: .text at 0x1000 (0x40 bytes) with code, a literal pool at
// 0x1020 and code again at 0x1028; an odd-sized code section at 0x2000; data
// at 0x20000000; symbols of every kind and a relocation of the pool's first word.
class CoreCaches : public testing::Test {
protected:
  void SetUp() override
  {
    api = TestTable();
    Core::SetPluginApi(&api);
    Core::SetStaticInfo(TestInfo());
    Core::SetLogFunction(CaptureLog);
    ASSERT_EQ(Core::AllocRegArrays(), 0);
    decoded.clear();
    calls.clear();
    logged.clear();

    ElfImageBuilder b;
    text.assign(0x40, 0);
    const U32 words[] = {0x20000000, 0, 0x1001, 0x20000006};  // the literal pool
    for (int i = 0; i < 4; ++i)
      std::memcpy(&text[0x20 + 4 * i], &words[i], 4);
    const U32 textIndex = b.AddSection({".text", 1, 6, 0x1000, text});
    const U32 oddIndex = b.AddSection({".odd", 1, 6, 0x2000, std::vector<U8>(5, 0)});
    const U32 dataIndex = b.AddSection({".data", 1, 3, 0x20000000, std::vector<U8>(16, 0)});
    const U16 t = static_cast<U16>(textIndex);
    b.AddSymbol({"$t", 0x1004, 0, 0, 0, t});
    b.AddSymbol({"$d", 0x1020, 0, 0, 0, t});
    b.AddSymbol({"$t", 0x1030, 0, 0, 0, t});
    b.AddSymbol({"$t.odd", 0x2000, 0, 0, 0, static_cast<U16>(oddIndex)});
    b.AddSymbol({"$d", 0x20000000, 0, 0, 0, static_cast<U16>(dataIndex)});  // not in code: no row
    b.AddSymbol({"f", 0x1005, 0x1A, 2, 1, t});
    b.AddSymbol({".L5", 0x1010, 0, 0, 0, t});
    b.AddSymbol({"label", 0x1018, 0, 0, 1, t});
    b.AddSymbol({"?q", 0x1030, 0, 0, 1, t});
    objIndex = b.AddSymbol({"obj", 0x20000000, 8, 1, 1, static_cast<U16>(dataIndex)});
    b.AddSymbol({"obj2", 0x20000008, 8, 1, 1, static_cast<U16>(dataIndex)});
    // The pool's first word is relocated against "obj"; .symtab follows the
    // added sections.
    std::vector<U8> rel;
    b.PutWord(rel, 0x1020);
    b.PutWord(rel, objIndex << 8 | 2);  // R_ARM_ABS32
    b.AddSection({".rel.text", 9, 0, 0, rel, 0, 8, 5, textIndex});
    file = ELF_Open(WriteTempFile("core_caches.elf", b.Build()).c_str(), false);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(Core::SetProgramFile(file), 0);
    const CORE_IMAGE_REGION region{0x1000, 0x1000, 0x40, 0, text.data()};
    ASSERT_EQ(Core::SetImage(1, &region), 0);
  }
  void TearDown() override
  {
    Core::Deinit();
    Core::SetPluginApi(nullptr);
    Core::ClearImage();
    if (file)
      ELF_Close(file);
  }

  CORE_PLUGIN_API api{};
  ELF_FILE* file = nullptr;
  U32 objIndex = 0;
  std::vector<U8> text;
};

TEST_F(CoreCaches, ImageRegions)
{
  const U8 a[4] = {1, 2, 3, 4};
  const U8 c[2] = {7, 8};
  const CORE_IMAGE_REGION regions[3] = {
    {0x8000, 0x18000, 4, 0, a}, {0x9000, 0x19000, 0, 0, a}, {0x7000, 0x17000, 2, 0, c}};
  ASSERT_EQ(Core::SetImage(3, regions), 0);
  const CORE_IMAGE_REGION* stored = nullptr;
  U64 lowest = 0, highest = 0;
  EXPECT_EQ(Core::GetImage(&stored, &lowest, &highest), 2u) << "the region of size 0 is left out";
  EXPECT_EQ(lowest, 0x17000u);
  EXPECT_EQ(highest, 0x18004u);
  EXPECT_NE(stored[0].data, a) << "the module keeps copies";
  const Core::ImageBounds bounds = Core::GetImageBounds();
  EXPECT_EQ(bounds.lowestAddress, 0x7000u);
  EXPECT_EQ(bounds.highestEnd, 0x8004u);
  const U8* p = Core::GetImageDataPtr(0x18001, 3);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 2);
  EXPECT_EQ(Core::GetImageDataPtr(0x18001, 4), nullptr) << "past the region";
  EXPECT_EQ(Core::GetImageDataPtr(0x18001, 0), nullptr);
  U8 out[4] = {};
  EXPECT_EQ(Core::HostReadImage(0x17000, 2, out), 2);
  EXPECT_EQ(Core::HostReadImage(0x17000, 3, out), -1);
  EXPECT_EQ(Core::HostReadImage(0x17000, 0, out), 0);
  U64 info[3] = {};
  EXPECT_EQ(Core::HostGetProgramInfo(info), 0);
  EXPECT_EQ(info[0], 0x7000u);
  EXPECT_EQ(info[1], 0x17000u);
  EXPECT_EQ(info[2], 0x100u) << "the file's entry point, aligned";
  EXPECT_EQ(Core::HostGetProgramInfo(nullptr), -1);

  CORE_IMAGE_REGION copy{};
  EXPECT_EQ(Core::CopyImageRegion(&copy, &regions[0]), 0);
  EXPECT_EQ(copy.data[3], 4);
  EXPECT_NE(copy.data, a);
  Core::FreeImageRegion(&copy);
  EXPECT_EQ(Core::CopyImageRegion(&copy, &regions[1]), -1);
  EXPECT_EQ(Core::CopyImageRegion(nullptr, &regions[0]), -1);

  EXPECT_EQ(Core::SetImage(0, regions), -1);
  EXPECT_EQ(Core::GetImage(&stored, &lowest, &highest), 0u) << "cleared in any case";
  EXPECT_EQ(Core::GetImageBounds().lowestAddress, 0u);
}

TEST_F(CoreCaches, ReadingTheCurrentRegisters)
{
  // Register 17 has no probe register: read the others and mark it unavailable.
  std::vector<U64> values(20, 0xFF);
  std::vector<U8> status(20, 9);
  ASSERT_EQ(Core::ReadCurrentRegs(20, 160, reinterpret_cast<U8*>(values.data()), status.data()), 0);
  EXPECT_EQ(calls, std::vector<std::string>{"ReadRegs(19,152)"});
  for (U32 r = 0; r < 20; ++r) {
    SCOPED_TRACE(r);
    if (r == 17) {
      EXPECT_EQ(values[r], 0u);
      EXPECT_EQ(status[r], 1);
    } else {
      EXPECT_EQ(values[r], 0x1122334455667700ull + 100 + r);
      EXPECT_EQ(status[r], r == 3 ? 1 : 0);
    }
  }
  // The register list holds the probe indices packed.
  EXPECT_EQ(Core::GetProbeIndexList()[17], 118u);

  // Values of 4 bytes: the first 4 bytes of each value, 4 bytes apart.
  std::vector<U32> narrow(20, 0xEE);
  ASSERT_EQ(Core::ReadCurrentRegs(20, 80, reinterpret_cast<U8*>(narrow.data()), status.data()), 0);
  EXPECT_EQ(narrow[0], 0x55667700u + 100);
  EXPECT_EQ(narrow[17], 0u);
  EXPECT_EQ(narrow[19], 0x55667700u + 119);
}

TEST_F(CoreCaches, ASmallArrayIsNeverOverrun)
{
  // Every register has a probe register, but the caller's values are 4
  // bytes each: the plug-in's 8-byte values go through the snapshot.
  ASSERT_EQ(Core::AllocRegArrays(), 0);
  calls.clear();
  std::vector<U8> values(12 * 4), status(12);
  ASSERT_EQ(Core::ReadCurrentRegs(12, 12 * 4, values.data(), status.data()), 0);
  U32 first = 0;
  std::memcpy(&first, values.data(), 4);
  EXPECT_EQ(first, 0x55667700u + 100);
  // With room for 8 bytes each, straight into the caller's arrays.
  std::vector<U64> wide(12);
  calls.clear();
  ASSERT_EQ(Core::ReadCurrentRegs(12, 12 * 8, reinterpret_cast<U8*>(wide.data()), status.data()), 0);
  EXPECT_EQ(calls, std::vector<std::string>{"ReadRegs(12,96)"});
  EXPECT_EQ(wide[11], 0x1122334455667700ull + 111);

  EXPECT_EQ(Core::ReadCurrentRegs(0, 8, values.data(), status.data()), -1);
  EXPECT_EQ(Core::ReadCurrentRegs(1, 0, values.data(), status.data()), -1);
  EXPECT_EQ(Core::ReadCurrentRegs(1, 8, nullptr, status.data()), -1);
  Core::FreeRegArrays();
  EXPECT_EQ(Core::ReadCurrentRegs(1, 8, values.data(), status.data()), -1);
}

TEST_F(CoreCaches, EnteringInstructions)
{
  decoded[0x1004] = Inst(4);
  decoded[0x1008] = Inst(2);
  EXPECT_EQ(Core::AnalyzeAdd(0x1004, 0x100C, reinterpret_cast<const U8*>("")), 6u);
  CORE_INST_INFO info{};
  EXPECT_EQ(Core::GetCachedInstInfo(&info, 0x1004), 0);
  EXPECT_EQ(info.length, 4);
  EXPECT_EQ(Core::GetCachedInstInfo(&info, 0x1006), -1) << "inside the 4-byte instruction";
  EXPECT_EQ(Core::GetCachedInstInfo(&info, 0x1008), 0);
  EXPECT_EQ(Core::GetCachedInstInfo(&info, 0x100A), -1) << "nothing decoded there";
  EXPECT_EQ(Core::GetCachedInstInfo(&info, 0x50000000), -1) << "a page never written";
  EXPECT_EQ(Core::GetInstCachePageCount(), 1u);
  EXPECT_TRUE(logged.empty());

  struct Case {
    U64 start;
    U64 end;
    const char* message;
  };
  const Case cases[] = {
    {0x1000, 0x1000, "1:Invalid address range input to function Core::AnalyzeAdd"},
    {0x1008, 0x1004, "1:Invalid address range input to function Core::AnalyzeAdd"},
    {0xFFFFFFFF, 0x100000002ull, "1:Cannot add to instruction cache outside 32-bit address range"},
    {0xFFFFFF00, 0xFFFFFFFF, "1:Cannot add to instruction cache outside 32-bit address range"},
  };
  for (const Case& c : cases) {
    logged.clear();
    EXPECT_EQ(Core::AnalyzeAdd(c.start, c.end, reinterpret_cast<const U8*>("")), 0u);
    EXPECT_EQ(logged, std::vector<std::string>{c.message});
  }
  logged.clear();
  EXPECT_EQ(Core::AnalyzeAdd(0x1004, 0x100C, nullptr), 0u);
  EXPECT_TRUE(logged.empty()) << "no bytes: nothing entered, nothing said";

  // Lengths from the cache, else from the plug-in.
  decoded[0x1030] = Inst(2);
  EXPECT_EQ(Core::GetInstLength(0x1004), 4u);
  EXPECT_EQ(Core::GetInstLength(0x1030), 2u);
  EXPECT_EQ(Core::GetInstLength(0x1032), 0u);

  Core::ClearInstCache();
  EXPECT_EQ(Core::GetInstCachePageCount(), 0u);
  CoreModuleInitialised.store(false);
  logged.clear();
  EXPECT_EQ(Core::AnalyzeAdd(0x1004, 0x100C, reinterpret_cast<const U8*>("")), 0u);
  EXPECT_EQ(logged, std::vector<std::string>{"1:Failed to analyze instruction byte stream: module not initialized"});
}

TEST_F(CoreCaches, MappingRows)
{
  ASSERT_TRUE(Core::IsMapTableBuilt());
  ASSERT_EQ(Core::GetMapRowCount(), 4u);
  struct Case {
    U64 address;
    I32 row;
  };
  const Case cases[] = {
    {0x1000, -1},  // below the first mapping symbol
    {0x1004, 0}, {0x101F, 0}, {0x1020, 1}, {0x102E, 1}, {0x1030, 2}, {0x103F, 2},
    {0x2000, 3},  {0x2004, 3},  // the last byte of an odd-sized section has its cache entry
    {0x1040, -1}, {0x20000000, 3},  // a loadable section without mapping symbols: the last row below
    {0x9000, -1},                   // outside every section
  };
  for (int pass = 0; pass < 2; ++pass)  // the second pass answers from the lookup caches
    for (const Case& c : cases)
      EXPECT_EQ(Core::FindMapIndex(c.address), c.row) << std::hex << c.address << " pass " << pass;
  EXPECT_EQ(Core::GetMapRowEnd(3), 0x2005u) << "the last row ends where the code ends";
  EXPECT_EQ(Core::GetMapRowEnd(2), 0x2000u);
  EXPECT_EQ(Core::GetMapRowEnd(1), 0x1030u);
  EXPECT_EQ(Core::GetCodeEnd(), 0x2005u);

  const char* name = nullptr;
  U64 start = 0, end = 0;
  EXPECT_EQ(Core::HostGetMapRange(0x1024, &name, &start, &end), 0);
  EXPECT_STREQ(name, "$d");
  EXPECT_EQ(start, 0x1020u);
  EXPECT_EQ(end, 0x1030u);
  EXPECT_EQ(Core::HostGetMapRange(0x1000, &name, &start, &end), -1);
  EXPECT_EQ(Core::HostGetMapRange(0x2004, nullptr, nullptr, nullptr), 0);

  // Without the plug-in's prefix the table stays empty.
  api.GetMapSymPrefix = nullptr;
  ASSERT_EQ(Core::SetMapFile(file), 0);
  EXPECT_EQ(Core::GetMapRowCount(), 0u);
  EXPECT_EQ(Core::FindMapIndex(0x1004), -1);
  EXPECT_EQ(Core::SetMapFile(nullptr), -1);
  EXPECT_FALSE(Core::IsMapTableBuilt());
}

TEST_F(CoreCaches, CodeItems)
{
  decoded[0x1004] = Inst(4, CORE_INST_BRANCH | CORE_INST_CALL);
  decoded[0x1008] = Inst(2);
  decoded[0x100A] = Inst(2, CORE_INST_BRANCH | CORE_INST_COND_BRANCH);
  decoded[0x100C] = Inst(4);
  decoded[0x1010] = Inst(2, CORE_INST_LEAVES_FLOW);
  decoded[0x101E] = Inst(4);  // runs into the literal pool at 0x1020
  decoded[0x1022] = Inst(2);  // inside the pool: never entered
  Core::AnalyzeAdd(0x1004, 0x1020, reinterpret_cast<const U8*>(""));
  // Known to the plug-in, not to the cache; nothing known of 0x1034.
  decoded[0x1030] = Inst(2, CORE_INST_BRANCH | CORE_INST_RETURN);
  decoded[0x1032] = Inst(2);

  EXPECT_TRUE(Core::IsInstAddr(0x1004));
  EXPECT_FALSE(Core::IsInstAddr(0x1006));
  EXPECT_FALSE(Core::IsInstAddr(0x1022)) << "data row";

  // Data items run up to the next row, at most a word.
  EXPECT_EQ(Core::GetDataItemSize(0x1020), 4u);
  EXPECT_EQ(Core::GetDataItemSize(0x102E), 2u);
  EXPECT_EQ(Core::GetDataItemSize(0x1004), 0u);

  U64 next = 0, prev = 0;
  EXPECT_EQ(Core::GetNextInstAddr(0x1004, &next), 0);
  EXPECT_EQ(next, 0x1008u);
  EXPECT_EQ(Core::GetPrevInstAddr(0x1008, &prev), 0);
  EXPECT_EQ(prev, 0x1004u);
  EXPECT_EQ(Core::GetPrevInstAddr(0x1009, &prev), 0) << "rounded down first";
  EXPECT_EQ(prev, 0x1004u);
  EXPECT_EQ(Core::GetNextInstAddr(0x1012, &next), -1) << "nothing within 4 bytes";
  EXPECT_EQ(Core::GetPrevInstAddr(0x101E, &prev), -1);

  EXPECT_EQ(Core::GetItemSize(0x1004), 4);
  EXPECT_EQ(Core::GetItemSize(0x1006), 2) << "up to the next instruction";
  EXPECT_EQ(Core::GetItemSize(0x1014), 2) << "the minimum length";

  struct Range {
    U64 start;
    U64 end;
    bool straight;
  };
  const Range ranges[] = {
    {0x1004, 0x100A, true},   // a call and a plain instruction
    {0x1004, 0x100C, false},  // a conditional branch
    {0x100C, 0x1010, true},
    {0x100C, 0x1012, false},  // leaves straight-line flow another way
    {0x1008, 0x1008, true},
    {0x1005, 0x100A, true},   // rounded down
    {0x1030, 0x1032, false},  // a return
    {0x1032, 0x1034, true},
    {0x1032, 0x1036, false},  // nothing known of 0x1034: it could leave the range
    {0x101E, 0x1024, false},  // runs into the literal pool
  };
  for (const Range& r : ranges)
    EXPECT_EQ(Core::IsStraightLine(r.start, r.end), r.straight) << std::hex << r.start << "-" << r.end;
  EXPECT_TRUE(Core::IsReturnInst(0x1030));
  EXPECT_FALSE(Core::IsReturnInst(0x1032));
  EXPECT_FALSE(Core::IsReturnInst(0x1034)) << "nothing known";

  // The 4-byte instruction at 0x101E ends at the data row's start.
  char text[128] = {};
  EXPECT_EQ(Core::DisassembleToText(0x101E, text), 2);
  EXPECT_STREQ(text, "data 2");
  EXPECT_EQ(Core::DisassembleItem(0x1004, text, sizeof text), 4);
  EXPECT_STREQ(text, "inst 4");
  EXPECT_EQ(Core::DisassembleItem(0x1024, text, sizeof text), 4);
  EXPECT_STREQ(text, "data 4");
  EXPECT_EQ(Core::ClipItemLength(0x1004, 0), 0);
  EXPECT_EQ(Core::ClipItemLength(0x1004, 4), 4);
  // The disassembly view's shown address bounds an item too.
  Core::SetShownAddress(0x1006);
  EXPECT_EQ(Core::ClipItemLength(0x1004, 4), 2);
  EXPECT_EQ(Core::DisassembleItem(0x1004, text, sizeof text), 2);
  EXPECT_STREQ(text, "data 2");
  Core::SetShownAddress(~U64(0));
  // A section's start bounds an item: from 0x1FFE over 0x2000.
  EXPECT_EQ(Core::ClipItemLength(0x1FFE, 4), 2);
  api.DisassembleInst = nullptr;
  EXPECT_EQ(Core::DisassembleToText(0x1004, text), -1);
}

struct SymbolCase {
  U64 address;
  bool exact;
  U32 kind;
  const char* name;  // null: none
  U64 start;
  U64 end;
};

TEST_F(CoreCaches, SymbolsAtAddresses)
{
  const SymbolCase cases[] = {
    {0x1004, true, Core::kSymKindAny, "f", 0x1004, 0x101E},
    {0x1005, true, Core::kSymKindThumbFunction, "f", 0x1004, 0x101E},
    {0x1008, false, Core::kSymKindFunction, "f", 0x1004, 0x101E},
    {0x1008, true, Core::kSymKindAny, nullptr, 0, 0},
    {0x1010, true, Core::kSymKindNoType, nullptr, 0, 0},   // ".L5" is a local label
    {0x1018, true, Core::kSymKindNoType, "label", 0x1018, 0x1018},
    {0x1018, true, Core::kSymKindAnyTyped, nullptr, 0, 0}, // untyped symbols left out
    {0x1030, true, Core::kSymKindAny, nullptr, 0, 0},      // "?q" and "$t" are labels
    {0x20000000, true, Core::kSymKindObject, "obj", 0x20000000, 0x20000008},
    {0x20000004, false, Core::kSymKindObject, "obj", 0x20000000, 0x20000008},
    {0x20000004, true, Core::kSymKindObject, nullptr, 0, 0},
    {0x20000000, true, Core::kSymKindFunction, nullptr, 0, 0},
    {0x20000008, true, Core::kSymKindAnyTyped, "obj2", 0x20000008, 0x20000010},
    {0x1'0000'0000ull, false, Core::kSymKindAny, nullptr, 0, 0},
  };
  for (const SymbolCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.address << " " << c.exact << " " << c.kind);
    const char* name = nullptr;
    U64 start = 0, end = 0;
    const I32 found = Core::LookupSymbol(c.address, c.exact, c.kind, &name, &start, &end);
    if (!c.name) {
      EXPECT_EQ(found, -1);
      continue;
    }
    ASSERT_GT(found, 0);
    EXPECT_STREQ(name, c.name);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
  }
}

TEST_F(CoreCaches, PointersInDataRows)
{
  struct Case {
    U64 address;
    bool exact;
    I32 result;  // -1 none known, 0 a word naming nothing, 1 a symbol
    const char* name;
    U64 word;
  };
  const Case cases[] = {
    {0x1020, true, 1, "obj", 0x20000000},       // the relocation, its value the word
    {0x1020, false, 1, "obj", 0x20000000},
    {0x1024, true, 0, nullptr, 0},               // a null pointer
    {0x1028, true, 0, nullptr, 0x1001},          // a Thumb function's address: its start differs
    {0x102C, true, 0, nullptr, 0x20000006},      // inside an object
    {0x102C, false, 0, nullptr, 0x20000006},     // the object below starts elsewhere
    {0x1040, true, -1, nullptr, 0},              // outside the image
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.address << " " << c.exact);
    const char* name = nullptr;
    U64 word = 0;
    const I32 found = Core::LookupLiteralSymbol(c.address, c.exact, Core::kSymKindAny, &name, &word, nullptr);
    EXPECT_EQ(found > 0 ? 1 : found, c.result);
    EXPECT_EQ(word, c.word);
    if (c.name) {
      EXPECT_STREQ(name, c.name);
    }
  }
  // The host's symbol callback: in a data row through the word, elsewhere exactly.
  const char* name = nullptr;
  U64 start = 0;
  EXPECT_EQ(Core::HostGetSymbolAt(0x1020, &name, &start, nullptr), static_cast<int>(objIndex));
  EXPECT_EQ(start, 0x20000000u);
  EXPECT_EQ(Core::HostGetSymbolAt(0x1024, &name, &start, nullptr), 0);
  EXPECT_EQ(Core::HostGetSymbolAt(0x1004, &name, &start, nullptr), 6);  // "f"
  EXPECT_STREQ(name, "f");
  EXPECT_EQ(Core::HostGetSymbolAt(0x1008, &name, &start, nullptr), -1);

  // Big-endian data assembles the word the other way round; the byte order of
  // instructions plays no part (a big-endian Cortex-M keeps them little-endian).
  CORE_PLUGIN_CONFIG config{};
  config.instEndianness = 1;
  Core::SetConfig(&config);
  U64 little = 0;
  Core::LookupLiteralSymbol(0x1028, true, Core::kSymKindAny, nullptr, &little, nullptr);
  EXPECT_EQ(little, 0x1001u);
  config.instEndianness = 0;
  config.dataEndianness = 1;
  Core::SetConfig(&config);
  U64 word = 0;
  Core::LookupLiteralSymbol(0x1028, true, Core::kSymKindAny, nullptr, &word, nullptr);
  EXPECT_EQ(word, 0x01100000u);
}

// Memory for the plug-in: the program file, else the program image, at the
// link address of a relocated program; the target's own memory comes later.
TEST_F(CoreCaches, MemoryForThePlugIn)
{
  MessageCapture messages;
  U8 bytes[8] = {};
  EXPECT_EQ(Core::HostReadMemory(0x1020, 0, bytes), -1);
  EXPECT_EQ(messages.Texts(), QStringList{"Invalid target memory read request of size 0"});
  EXPECT_EQ(Core::HostReadMemory(0x1020, 4, nullptr), -1);
  U32 word = 0;
  EXPECT_EQ(Core::HostReadMemory(0x1020, 4, bytes), 0);
  std::memcpy(&word, bytes, 4);
  EXPECT_EQ(word, 0x20000000u);
  EXPECT_EQ(Core::HostReadMemory(0x20000000, 8, bytes), 0) << "a data section of the file";
  EXPECT_EQ(Core::HostReadMemory(0x103E, 4, bytes), -1) << "past the section and the image";

  // Only in the image: a region the file does not have.
  const U8 extra[4] = {9, 8, 7, 6};
  const CORE_IMAGE_REGION region{0x30000, 0x30000, 4, 0, extra};
  ASSERT_EQ(Core::SetImage(1, &region), 0);
  EXPECT_EQ(Core::HostReadMemory(0x30000, 4, bytes), 0);
  EXPECT_EQ(bytes[3], 6);

  // A program running 0x10000 above its link addresses.
  ASSERT_EQ(ELF_AddRelocation("0x1000-0x1040", 0x10000), 0);
  EXPECT_EQ(Core::HostReadMemory(0x11020, 4, bytes), 0);
  std::memcpy(&word, bytes, 4);
  EXPECT_EQ(word, 0x20000000u);
  EXPECT_EQ(Core::HostReadMemory(0x1103E, 4, bytes), -1) << "its ends fall into different places";
  ELF_ClearRelocAndSegments();
  EXPECT_EQ(Core::HostReadMemory(0x11020, 4, bytes), -1);

  EXPECT_EQ(Core::HostGetRegSets(nullptr), -1);
  EXPECT_EQ(SwapBytes(0x1122334455667788ull, 2), 0x8877u);
  EXPECT_EQ(SwapBytes(0x1122334455667788ull, 4), 0x88776655u);
  EXPECT_EQ(SwapBytes(0x1122334455667788ull, 8), 0x8877665544332211ull);
  EXPECT_EQ(SwapBytes(0x1122334455667788ull, 3), 0x1122334455667788ull);
}

// The plug-in's log: errors and information to every output, warnings to
// the log file only; other levels are refused.
TEST(CoreHostLog, Levels)
{
  MessageCapture messages;
  EXPECT_EQ(Core::HostLog("an error", CORE_LOG_ERROR), 0);
  EXPECT_EQ(Core::HostLog("a warning", CORE_LOG_WARNING), 0);
  EXPECT_EQ(Core::HostLog("a note", CORE_LOG_INFO), 0);
  EXPECT_EQ(Core::HostLog("refused", 3), -1);
  EXPECT_EQ(messages.Texts(), QStringList({"An error", "A note"}));
}

}  // namespace
}  // namespace tarsus::test
