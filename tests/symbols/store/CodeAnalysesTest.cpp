// Line and instruction blocks of address ranges, code and data parts of
// symbols, the analysis caches, and the instruction counts and code sizes of
// source files: on small hand-made tables and programs, and on the firmware
// against objdump.
#include "core/GuiThread.h"
#include "symbols/elf/Elf.h"
#include "symbols/store/ElfApi.h"
#include "symbols/store/StoreLock.h"
#include "tests/support/CrossTools.h"
#include "tests/support/MessageCapture.h"
#include "tests/symbols/elf/ElfImageBuilder.h"
#include "tests/symbols/store/StoreTestSupport.h"
#include "tests/symbols/support/StoreCoreChecks.h"

#include <QTemporaryDir>

#include <map>
#include <thread>

namespace tarsus::test {
namespace {

using ElfApi::Store;

// A core module with the plug-in loaded and a function table of data rows.
class FakeCore : public ElfApi::CoreServices {
public:
  std::vector<CAddrRange> dataRows;
  bool active = true;

  bool IsPluginActive() const override { return active; }
  I32 FindFunctionIndex(U64 address) const override
  {
    for (size_t i = 0; i < dataRows.size(); ++i)
      if (address >= dataRows[i].start && address < dataRows[i].GetEnd())
        return static_cast<I32>(i);
    return -1;
  }
  bool GetFunctionRow(I32 row, ElfApi::CoreFunctionRow* out) const override
  {
    if (row < 0 || row >= static_cast<I32>(dataRows.size()))
      return false;
    out->start = dataRows[static_cast<size_t>(row)].start;
    out->labelIndex = row;
    out->kind = 1;
    return true;
  }
  I32 GetLabelRow(I32 labelIndex) const override { return labelIndex; }
};

QString Text(QAddrRanges ranges)
{
  std::sort(ranges.begin(), ranges.end());
  QStringList parts;
  for (const CAddrRange& r : ranges)
    parts.append(QString("%1+%2").arg(r.start, 0, 16).arg(r.size, 0, 16));
  return parts.join(" ");
}

// Line tables written by hand: lines 10, 11, 10 of one file, an address
// without a place of its own, and more lines further on.
class LineBlocks : public testing::Test {
protected:
  void SetUp() override
  {
    ElfApi::Close();
    ElfApi::SetCoreServices(&core);
    Map(0x100, 10);
    Map(0x104, 11);
    Map(0x106, 11);
    Map(0x108, 10);
    Map(0x10a, 10);
    Map(0x120, 20);
    Map(0x124, 21);
    Map(0x128, 22);
  }
  void TearDown() override
  {
    ElfApi::Close();
    ElfApi::SetCoreServices(nullptr);
  }
  static void Map(U32 address, U32 line)
  {
    SymbolStoreLocker lock;
    const CSrcLoc loc(7, line, 0);
    Store.AddrToSrcLocs.insert(address, loc);
    Store.SrcLocToAddrs.insert(CSrcLineKey(loc), address);
    Store.MappedAddrs.append(address);
  }

  FakeCore core;
  MessageCapture messages;
};

TEST_F(LineBlocks, OneBlockPerLineAndOnePerRun)
{
  SymbolStoreLocker lock;
  const CAddrRange f(0x100, 0xc);
  // Line 10's block runs from its first address to the end of its second
  // run, over line 11's code.
  EXPECT_EQ(Text(ElfApi::GetLineBlocks(f)), "100+c 104+4");
  EXPECT_EQ(Text(ElfApi::GetInstBlocks(10, f)), "100+4 108+4");
  EXPECT_EQ(Text(ElfApi::GetInstBlocks(11, f)), "104+4");
  EXPECT_EQ(Text(ElfApi::GetInstBlocks(12, f)), "");
  // An odd start is lowered to the alignment; the address without a place
  // (0x102) continues the run before it.
  EXPECT_EQ(Text(ElfApi::GetLineBlocks(CAddrRange(0x101, 0xb))), "100+c 104+4");
  EXPECT_EQ(Text(ElfApi::GetLineBlocksOfRanges({CAddrRange(0x120, 0xc), f})), "100+c 104+4 120+4 124+4 128+4");
}

TEST_F(LineBlocks, DataEndsABlockAndStartsNone)
{
  core.dataRows.push_back(CAddrRange(0x108, 4));
  SymbolStoreLocker lock;
  EXPECT_EQ(Text(ElfApi::GetLineBlocks(CAddrRange(0x100, 0xc))), "100+4 104+4");
  EXPECT_EQ(Text(ElfApi::GetInstBlocks(10, CAddrRange(0x100, 0xc))), "100+4");
}

TEST_F(LineBlocks, RangesThatAreNotWalked)
{
  SymbolStoreLocker lock;
  for (const CAddrRange& r : {CAddrRange(0, 0), CAddrRange(0xFFFFFFFF, 4), CAddrRange(0x100, 0)})
    EXPECT_TRUE(ElfApi::GetLineBlocks(r).isEmpty());
  EXPECT_TRUE(ElfApi::GetLineBlocks(CAddrRange(0x100, 10000001)).isEmpty());
  EXPECT_TRUE(ElfApi::GetInstBlocks(10, CAddrRange(0x200, 10000001)).isEmpty());
  ASSERT_EQ(messages.Texts().size(), 2);
  EXPECT_TRUE(messages.Texts()[0].contains("Size of function @ 0x100 exceeds limit for line count analysis"));
  EXPECT_TRUE(messages.Texts()[1].contains("Size of function @ 0x200 exceeds limit for instruction analysis"));
  core.active = false;
  EXPECT_TRUE(ElfApi::GetLineBlocks(CAddrRange(0x100, 0xc)).isEmpty());
}

// The caches answer each question once; two questions never share an
// answer, even when the 32-bit packed keys of two ranges coincide.
TEST_F(LineBlocks, CachesKeepEachQuestionApart)
{
  const CAddrRange a(0x100, 0x40);
  const CAddrRange b(0x101, 0x20);  // (start + 713) * 31 + end is the same for both
  EXPECT_EQ((a.start + 713u) * 31u + U32(a.GetEnd()), (b.start + 713u) * 31u + U32(b.GetEnd()));
  EXPECT_EQ(ElfApi::GetLineCount(a), 5);  // lines 10, 11, 20, 21, 22
  EXPECT_EQ(ElfApi::GetLineCount(b), 3);  // lines 10, 11, 20
  EXPECT_EQ(Text(ElfApi::GetCachedInstBlocks(10, a)), "100+4 108+18");
  EXPECT_EQ(Text(ElfApi::GetCachedInstBlocks(10, b)), "100+4 108+18");
  EXPECT_EQ(Text(ElfApi::GetCachedLineBlocks(a)).count('+'), 5);
  EXPECT_EQ(ElfApi::GetLineCountOfRanges({a}), 5);
  EXPECT_EQ(ElfApi::GetLineCountOfRanges({b, CAddrRange(0x128, 4)}), 4);

  // Answers come from the caches until they are cleared.
  Map(0x130, 23);
  EXPECT_EQ(ElfApi::GetLineCount(a), 5);
  {
    SymbolStoreLocker lock;
    Store.SrcFileCodeSizeCache.insert(7, 99);
    ElfApi::ClearAnalysisCaches();
    EXPECT_TRUE(Store.LineCountCache.isEmpty());
    EXPECT_TRUE(Store.LineBlocksCache.isEmpty());
    EXPECT_EQ(Store.SrcFileCodeSizeCache.value(7), 99u);
  }
  EXPECT_EQ(ElfApi::GetLineCount(a), 6);
  EXPECT_EQ(ElfApi::GetSrcFileCodeSize(7), 99u);
}

TEST_F(LineBlocks, CodeLineIgnoresTheColumn)
{
  SymbolStoreLocker lock;
  EXPECT_TRUE(ElfApi::IsCodeLine(CSrcLoc(7, 11, 0)));
  EXPECT_TRUE(ElfApi::IsCodeLine(CSrcLoc(7, 11, 7)));
  EXPECT_FALSE(ElfApi::IsCodeLine(CSrcLoc(7, 12, 0)));
  EXPECT_FALSE(ElfApi::IsCodeLine(CSrcLoc(8, 11, 0)));
}

// A program of functions with data objects inside them.
class SymbolParts : public testing::Test {
protected:
  void SetUp() override
  {
    ElfImageBuilder b;
    const U16 text = static_cast<U16>(b.AddSection({".text", 1, 6, 0x1000, std::vector<U8>(0x400, 0)}));
    b.AddSymbol({"f", 0x1001, 0x100, 2, 1, text});
    b.AddSymbol({"table", 0x10C0, 0x40, 1, 1, text});
    b.AddSymbol({"g", 0x1201, 0x100, 2, 1, text});
    b.AddSymbol({"pool", 0x1240, 0x20, 1, 1, text});
    b.AddSymbol({"resume", 0x1260, 0, 0, 0, text});
    b.AddSymbol({"h", 0x1301, 0x80, 2, 1, text});
    ASSERT_TRUE(dir.isValid());
    ElfApi::SetCoreServices(&core);
    ASSERT_EQ(ElfApi::Load(QString::fromStdString(WriteTempFile("parts.elf", b.Build()))), 0);
  }
  void TearDown() override
  {
    ElfApi::Close();
    ElfApi::SetCoreServices(nullptr);
  }

  QTemporaryDir dir;
  FakeCore core;
  MessageCapture messages;
};

TEST_F(SymbolParts, CodeStopsWhereDataStarts)
{
  struct Case {
    CAddrRange range;
    const char* code;
    const char* data;
  };
  const Case cases[] = {
    {CAddrRange(0x1000, 0x100), "1000+c0", "10c0+40"},
    {CAddrRange(0x1200, 0x100), "1200+40 1260+a0", "1240+20"},
    {CAddrRange(0x1300, 0x80), "1300+80", ""},  // the last symbol of the program
    {CAddrRange(0x0800, 0x10), "800+10", ""},   // below the first symbol
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(ElfApi::GetSymCodeRanges(c.range)), c.code) << std::hex << c.range.start;
    EXPECT_EQ(Text(ElfApi::GetSymDataRanges(c.range)), c.data) << std::hex << c.range.start;
  }
  EXPECT_TRUE(messages.Texts().isEmpty());
  EXPECT_EQ(Text(ElfApi::GetSymCodeRanges(CAddrRange(0x1000, 10000000))).count('+'), 3);
  EXPECT_EQ(Text(ElfApi::GetSymCodeRanges(CAddrRange(0x1000, 10000001))), "1000+989681");
  ASSERT_EQ(messages.Texts().size(), 1);
  EXPECT_TRUE(messages.Texts()[0].contains("Size of symbol @ 0x1000 exceeds limit for line count analysis"));
}

// On the firmware: the instruction count of each source file's code is
// objdump's, counted on the GUI thread only; the code size of a file sums
// its functions.
TEST(FileStatistics, InstructionCountsAndCodeSizes)
{
  TARSUS_REQUIRE_FIRMWARE();
  RecordGuiThread();
  const FirmwareVariant* v = FindFirmware("demo_O0_d5");
  ASSERT_NE(v, nullptr);
  LoadedVariant store(*v);
  ASSERT_TRUE(store.Ok());
  CheckSrcFileInstCounts(*v);
}

}  // namespace
}  // namespace tarsus::test
