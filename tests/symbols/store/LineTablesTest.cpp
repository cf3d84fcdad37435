// Lookups by address and by source line on line tables written by the test:
// the functions are demo_O0_d5's, the rows are set per case, so that each
// rule of the lookups meets the rows it is about.
#include "symbols/store/StoreInternal.h"
#include "symbols/store/StoreLock.h"
#include "tests/symbols/store/StoreTestSupport.h"


#include <algorithm>

namespace tarsus::test {
namespace {

const U32 kFile = CSrcLoc::FileIdOfPath("hand.c");
const U32 kOther = CSrcLoc::FileIdOfPath("other.c");

// demo_O0_d5's main: 0x210 to 0x238, a literal pool at 0x234; 32-bit
// instructions at 0x214, 0x218, 0x21c and 0x224. types_init: 0x316, 538 bytes.
const U32 kMain = 0x210;
const U32 kTypesInit = 0x316;

class LineTables : public testing::Test {
protected:
  void SetUp() override
  {
    TARSUS_REQUIRE_FIRMWARE();
    variant_ = FindFirmware("demo_O0_d5");
    ASSERT_TRUE(variant_);
    store_ = std::make_unique<LoadedVariant>(*variant_);
    ASSERT_TRUE(store_->Ok());
    ASSERT_EQ(ElfApi::GetSymAddrRange(ElfApi::GetFuncAtAddr(kMain, false)), CAddrRange(kMain, 0x28));
    SymbolStoreLocker lock;
    ElfApi::Store.AddrToSrcLocs.clear();
    ElfApi::Store.SrcLocToAddrs.clear();
    ElfApi::Store.MappedAddrs.clear();
    ElfApi::Store.LineRowSpans.clear();
    // Rows are statements unless a case marks some.
    ElfApi::Store.HasStmtRows = false;
    ElfApi::Store.SrcFilePaths.insert(kFile, "hand.c");
    ElfApi::Store.SrcFilePaths.insert(kOther, "other.c");
  }
  void TearDown() override { store_.reset(); }

  // One row, as the load adds it.
  static void Row(U32 address, U32 line, U32 file = kFile, U32 column = 0, bool statement = false)
  {
    SymbolStoreLocker lock;
    ElfApi::StoreTables& s = ElfApi::Store;
    if (!s.AddrToSrcLocs.contains(address)) {
      s.MappedAddrs.insert(std::lower_bound(s.MappedAddrs.begin(), s.MappedAddrs.end(), address), address);
    }
    s.AddrToSrcLocs.insert(address, CSrcLoc(file, line, column), statement);
    s.SrcLocToAddrs.insert(CSrcLineKey(file, line), address, statement);
    s.HasStmtRows |= statement;
  }
  static void Statement(U32 address, U32 line) { Row(address, line, kFile, 0, true); }

  // A sequence of rows {address, line} ending at `end`: each row covers the
  // addresses up to the next one.
  static void Sequence(const std::vector<std::pair<U32, U32>>& rows, U32 end)
  {
    for (size_t i = 0; i < rows.size(); ++i) {
      Row(rows[i].first, rows[i].second);
      Span(rows[i].first, i + 1 < rows.size() ? rows[i + 1].first : end);
    }
  }
  static void Span(U32 start, U32 end)
  {
    SymbolStoreLocker lock;
    std::vector<ElfApi::LineRowSpan>& spans = ElfApi::Store.LineRowSpans;
    const auto at = std::find_if(spans.begin(), spans.end(), [&](const auto& s) { return s.start > start; });
    spans.insert(at, {start, end});
  }

  static std::vector<U32> Lines(const QSrcLocs& locs)
  {
    std::vector<U32> lines;
    for (const CSrcLoc& l : locs)
      lines.push_back(l.line);
    return lines;
  }

  const FirmwareVariant* variant_ = nullptr;
  std::unique_ptr<LoadedVariant> store_;
};

TEST_F(LineTables, SeveralLocationsAtOneAddress)
{
  Row(kMain, 10);
  Row(kMain + 4, 12, kFile, 3);
  Row(kMain + 4, 11, kFile, 9);
  EXPECT_EQ(Lines(ElfApi::GetSrcLocsAtAddr(kMain + 4)), (std::vector<U32>{11, 12}));
  EXPECT_EQ(ElfApi::GetSrcLoc(kMain + 4), CSrcLoc(kFile, 11, 9));
  EXPECT_EQ(ElfApi::GetLastSrcLoc(kMain + 4), CSrcLoc(kFile, 12, 3));
  EXPECT_EQ(ElfApi::GetExactSrcLoc(kMain + 4), CSrcLoc(kFile, 11, 9));           // recorded last
  EXPECT_EQ(ElfApi::GetFirstRecordedSrcLoc(kMain + 4), CSrcLoc(kFile, 12, 3));  // recorded first
  EXPECT_TRUE(ElfApi::GetExactSrcLoc(kMain + 6).IsEmpty());
}

// Addresses that no row covers: each sequence ends 2 bytes after its row.
TEST_F(LineTables, FallbackWithinOneFunctionAndAtMost256BytesBack)
{
  Sequence({{kMain + 4, 11}}, kMain + 6);
  Sequence({{kTypesInit, 30}}, kTypesInit + 2);
  EXPECT_EQ(Lines(ElfApi::GetSrcLocsAtAddr(kMain + 8)), std::vector<U32>{11});
  EXPECT_TRUE(ElfApi::HasSrcLoc(kMain + 8));
  EXPECT_EQ(Lines(ElfApi::GetSrcLocsAtAddr(kTypesInit + 256)), std::vector<U32>{30});
  EXPECT_TRUE(ElfApi::GetSrcLocsAtAddr(kTypesInit + 258).empty());
  EXPECT_FALSE(ElfApi::HasSrcLoc(kTypesInit + 258));
  // 0x238 is clamp_i32: the mapped address below it is main's.
  EXPECT_TRUE(ElfApi::GetSrcLocsAtAddr(0x238).empty());
  // The fallback goes back one step only: the row it finds has its own.
  EXPECT_TRUE(ElfApi::GetSrcLoc(kMain).IsEmpty());
  // A row whose locations the load took out again covers nothing.
  Span(kMain + 0x10, kMain + 0x20);
  EXPECT_EQ(Lines(ElfApi::GetSrcLocsAtAddr(kMain + 0x14)), std::vector<U32>{11});
}

// A row covers its sequence up to the next row, however far and across
// whatever function or inline expansion begins in between.
TEST_F(LineTables, ARowCoversTheAddressesUpToTheNextRow)
{
  Sequence({{kMain + 0x20, 12}}, 0x238 + 0x10);
  Sequence({{kTypesInit, 30}, {kTypesInit + 0x200, 40}}, kTypesInit + 0x21a);
  struct Case {
    U32 at;
    std::vector<U32> lines;
  };
  for (const Case& c : {Case{kMain + 0x22, {12}}, Case{0x238, {12}}, Case{0x246, {12}},
                        Case{kTypesInit + 0x102, {30}}, Case{kTypesInit + 0x1fe, {30}},
                        Case{kTypesInit + 0x200, {40}},
                        // The sequence's end is past types_init: no row, no function.
                        Case{kTypesInit + 0x21a, {}}}) {
    EXPECT_EQ(Lines(ElfApi::GetSrcLocsAtAddr(c.at)), c.lines) << std::hex << c.at;
    EXPECT_EQ(ElfApi::HasSrcLoc(c.at), !c.lines.empty()) << std::hex << c.at;
  }
}

TEST_F(LineTables, AddressesZeroAndAllOnesHaveNoLocationsButMayBeMapped)
{
  Row(0, 5);
  Row(0xFFFFFFFF, 6);
  EXPECT_TRUE(ElfApi::GetSrcLocsAtAddr(0).empty());
  EXPECT_TRUE(ElfApi::GetSrcLocsAtAddr(0xFFFFFFFF).empty());
  EXPECT_TRUE(ElfApi::HasSrcLoc(0));
  EXPECT_TRUE(ElfApi::HasSrcLoc(0xFFFFFFFF));
}

TEST_F(LineTables, NeighbouringMappedAddresses)
{
  for (U32 a : {0x300u, 0x310u, 0x320u})
    Row(a, a);
  struct Case {
    U32 at;
    I64 prev;
    I64 next;
  };
  for (const Case& c : {Case{0x100, -1, 0x300}, Case{0x300, -1, 0x310}, Case{0x308, 0x300, 0x310},
                        Case{0x320, 0x310, -1}, Case{0x400, 0x320, -1}}) {
    EXPECT_EQ(ElfApi::GetPrevMappedAddr(c.at), c.prev) << c.at;
    EXPECT_EQ(ElfApi::GetNextMappedAddr(c.at), c.next) << c.at;
  }
  // The start lies in no function (no fallback); one mapped address inside.
  EXPECT_TRUE(ElfApi::RangeHasSrcLoc(CAddrRange(0x100, 0x201)));
  EXPECT_FALSE(ElfApi::RangeHasSrcLoc(CAddrRange(0x100, 0x200)));
  EXPECT_TRUE(ElfApi::RangeHasSrcLoc(CAddrRange(0x600, 0xFFFFFFFF)));  // reaches the end
}

TEST_F(LineTables, AddressesOfALine)
{
  Row(kMain + 0x10, 20);
  Row(kMain + 4, 20, kFile, 5);
  Row(kMain + 4, 20, kOther);
  EXPECT_EQ(ElfApi::GetAddrsOfSrcLoc(CSrcLoc(kFile, 20, 77)), (QAddrList{kMain + 4, kMain + 0x10}));
  EXPECT_EQ(ElfApi::GetAddrOfSrcLoc(CSrcLoc(kFile, 20)), kMain + 4);
  EXPECT_EQ(ElfApi::GetAddrOfSrcLoc(CSrcLoc(kFile, 21)), -1);
}

TEST_F(LineTables, NextAndPreviousCodeLines)
{
  Row(kMain, 10);
  Row(kMain + 4, 1010);
  EXPECT_EQ(ElfApi::GetNextCodeLine(CSrcLoc(kFile, 10, 4)), CSrcLoc(kFile, 1010, 0));
  EXPECT_EQ(ElfApi::GetPrevCodeLine(CSrcLoc(kFile, 1010)), CSrcLoc(kFile, 10, 0));
  EXPECT_TRUE(ElfApi::GetNextCodeLine(CSrcLoc(kFile, 1010)).IsEmpty());
  EXPECT_TRUE(ElfApi::GetPrevCodeLine(CSrcLoc(kFile, 10)).IsEmpty());
  EXPECT_TRUE(ElfApi::GetPrevCodeLine(CSrcLoc(kFile, 0)).IsEmpty());
  EXPECT_TRUE(ElfApi::GetPrevCodeLine(CSrcLoc(kFile, 0x80000000)).IsEmpty());
  Row(kMain + 8, 1011);
  {
    SymbolStoreLocker lock;
    ElfApi::Store.SrcLocToAddrs.remove(CSrcLineKey(kFile, 1010));
  }
  EXPECT_TRUE(ElfApi::GetNextCodeLine(CSrcLoc(kFile, 10)).IsEmpty());  // 1,001 lines ahead
}

TEST_F(LineTables, LineHasCodeOfItsOwn)
{
  // A declaration line whose only address also belongs to the next statement.
  Row(kMain, 40);
  Row(kMain, 41);
  Row(kMain + 4, 41);
  Row(kMain + 8, 43);
  EXPECT_FALSE(ElfApi::LineHasCode(CSrcLoc(kFile, 40)));
  EXPECT_TRUE(ElfApi::LineHasCode(CSrcLoc(kFile, 41)));
  EXPECT_TRUE(ElfApi::LineHasCode(CSrcLoc(kFile, 43)));  // the last line with code
  EXPECT_FALSE(ElfApi::LineHasCode(CSrcLoc(kFile, 42)));
  EXPECT_FALSE(ElfApi::LineHasCode(CSrcLoc()));
  EXPECT_FALSE(ElfApi::LineHasCode(CSrcLoc(0xFFFFFFFF, 41)));
}

TEST_F(LineTables, StartOfALine)
{
  Row(kMain, 50);
  Row(kMain + 4, 51);
  Row(kMain + 8, 51);
  Row(kMain + 0x10, 50);
  EXPECT_TRUE(ElfApi::IsLineStart(kMain + 4));
  EXPECT_FALSE(ElfApi::IsLineStart(kMain + 8));  // continues the row before it
  EXPECT_TRUE(ElfApi::IsLineStart(kMain + 0x10));
  EXPECT_FALSE(ElfApi::IsLineStart(kMain + 2));  // not mapped
  Row(kTypesInit, 60);
  EXPECT_TRUE(ElfApi::IsLineStart(kTypesInit));  // the line's only address
}

TEST_F(LineTables, NextLineAddressOfAStep)
{
  Row(kMain, 70);
  Row(kMain + 4, 70);
  Row(kMain + 8, 71);
  U32 next = 0;
  EXPECT_EQ(ElfApi::GetNextLineAddr(kMain + 2, &next), 0);
  EXPECT_EQ(next, kMain + 8);
  EXPECT_EQ(ElfApi::GetNextLineAddr(kMain + 8, &next), -1);  // nothing later
  EXPECT_EQ(ElfApi::GetNextLineAddr(kMain, nullptr), -1);
}

// Optimised code: a line's rows that are no statement (code scheduled early
// or late) give neither its addresses nor a step's stops, unless the line
// has no statement at all.
TEST_F(LineTables, StatementRowsPlaceALine)
{
  Statement(kMain, 30);
  Row(kMain + 4, 31);  // line 31's code moved up
  Row(kMain + 8, 30);
  Statement(kMain + 0xc, 31);
  Row(kMain + 0x10, 32);  // no statement of its own
  Row(kMain + 0x14, 32);
  Statement(kMain + 0x18, 40);
  Statement(kMain + 0x18, 41);
  Row(kMain + 0x18, 42);
  Statement(kTypesInit, 31);  // a second function holds the line
  Statement(kTypesInit + 4, 31);

  EXPECT_EQ(ElfApi::GetAddrsOfSrcLoc(CSrcLoc(kFile, 31)), (QAddrList{kMain + 0xc, kTypesInit, kTypesInit + 4}));
  EXPECT_EQ(ElfApi::GetAddrOfSrcLoc(CSrcLoc(kFile, 31)), kMain + 0xc);
  EXPECT_EQ(ElfApi::GetAddrsOfSrcLoc(CSrcLoc(kFile, 32)), (QAddrList{kMain + 0x10, kMain + 0x14}));
  EXPECT_EQ(ElfApi::GetBreakAddrsOfSrcLoc(CSrcLoc(kFile, 31)), (QAddrList{kMain + 0xc, kTypesInit}));
  EXPECT_EQ(ElfApi::GetBreakAddrsOfSrcLoc(CSrcLoc(kFile, 32)), QAddrList{kMain + 0x10});
  EXPECT_TRUE(ElfApi::GetBreakAddrsOfSrcLoc(CSrcLoc(kFile, 33)).isEmpty());
  // The code of the line still holds every row's address.
  EXPECT_TRUE(ElfApi::GetLineCodeAddrs(CSrcLoc(kFile, 31)).contains(kMain + 4));

  struct Stop {
    U32 address;
    U32 line;  // 0: no statement begins there
  };
  for (const Stop& s : {Stop{kMain, 30}, Stop{kMain + 4, 0}, Stop{kMain + 6, 0}, Stop{kMain + 0xc, 31},
                        Stop{kMain + 0x10, 0}, Stop{kMain + 0x18, 41}, Stop{0, 0}})
    EXPECT_EQ(ElfApi::GetStmtSrcLoc(s.address), s.line ? CSrcLoc(kFile, s.line) : CSrcLoc()) << std::hex << s.address;

  struct Between {
    U32 start;
    U32 end;
    U32 line;
    I64 found;
  };
  for (const Between& b : {Between{kMain + 1, kMain + 0x20, 30, kMain + 0xc}, Between{kMain + 1, kMain + 0xc, 30, -1},
                           Between{kMain, kMain + 0x20, 31, kMain}, Between{kMain + 0xd, kMain + 0x18, 31, -1},
                           Between{kMain + 0xd, kMain + 0x19, 31, kMain + 0x18}})
    EXPECT_EQ(ElfApi::FindOtherLineStmt(b.start, b.end, CSrcLoc(kFile, b.line)), b.found)
      << std::hex << b.start << "-" << b.end;

  // A step's next line after a circular sequence begins with a statement.
  U32 next = 0;
  EXPECT_EQ(ElfApi::GetNextLineAddr(kMain, &next), 0);
  EXPECT_EQ(next, kMain + 0xc);

  // Line tables that mark no statement: every row is one.
  {
    SymbolStoreLocker lock;
    ElfApi::Store.HasStmtRows = false;
  }
  EXPECT_EQ(ElfApi::GetAddrOfSrcLoc(CSrcLoc(kFile, 31)), kMain + 4);
  EXPECT_EQ(ElfApi::GetStmtSrcLoc(kMain + 0x18), CSrcLoc(kFile, 42));
}

TEST_F(LineTables, BlocksOfALineFollowTheInstructions)
{
  // 0x214 and 0x21c (32-bit calls) on line 80; 0x218 on line 81; 0x220 to
  // 0x232 on line 82, then main's literal pool.
  Row(0x214, 80);
  Row(0x218, 81);
  Row(0x21c, 80);
  Row(0x220, 82);
  EXPECT_EQ(ElfApi::GetLineBlockAddrs(CSrcLoc(kFile, 80), 0x214), QAddrList{0x214});
  EXPECT_EQ(ElfApi::GetLineBlockAddrs(CSrcLoc(kFile, 80), 0x215), QAddrList{0x214});  // aligned down
  EXPECT_EQ(ElfApi::GetLineCodeAddrs(CSrcLoc(kFile, 80)), (QAddrList{0x214, 0x21c}));
  EXPECT_EQ(ElfApi::GetLineFirstBlockAddrs(CSrcLoc(kFile, 80)), QAddrList{0x214});
  // 0x222 to 0x232 have no rows of their own and take 0x220's; the pool
  // holds no instructions, clamp_i32 has no location: the block ends.
  EXPECT_EQ(ElfApi::GetLineBlockAddrs(CSrcLoc(kFile, 82), 0x220),
            (QAddrList{0x220, 0x222, 0x224, 0x228, 0x22a, 0x22c, 0x22e, 0x230, 0x232}));
  EXPECT_TRUE(ElfApi::GetLineBlockAddrs(CSrcLoc(kFile, 82), -1).isEmpty());
  EXPECT_TRUE(ElfApi::GetLineFirstBlockAddrs(CSrcLoc(kFile, 83)).isEmpty());
  // One instruction of another line between two blocks of the line: the
  // second block starts close behind the first.
  Row(0x222, 83);
  Row(0x224, 82);
  EXPECT_EQ(ElfApi::GetLineCodeAddrs(CSrcLoc(kFile, 82)),
            (QAddrList{0x220, 0x224, 0x228, 0x22a, 0x22c, 0x22e, 0x230, 0x232}));
  // Without an active core plug-in there are no blocks.
  ElfApi::SetCoreServices(nullptr);
  EXPECT_TRUE(ElfApi::GetLineBlockAddrs(CSrcLoc(kFile, 80), 0x214).isEmpty());
  ElfApi::SetCoreServices(&store_->Core());
}

TEST_F(LineTables, DataInTheCodeAndLabels)
{
  Row(0x220, 90);
  Row(0x224, 91);
  Row(0x228, 91);
  Row(0x234, 92);  // a row in the literal pool
  {
    SymbolStoreLocker lock;
    EXPECT_EQ(ElfApi::ClassifyAddr(0x234), 1);  // the core module marks it as data
    EXPECT_EQ(ElfApi::ClassifyAddr(0x220), 0);
    EXPECT_EQ(ElfApi::ClassifyAddr(0x224), 0);
    EXPECT_EQ(ElfApi::ClassifyAddr(0x228), -1);  // the second address of line 91
    EXPECT_EQ(ElfApi::ClassifyAddr(0x222), -1);
  }
  EXPECT_EQ(ElfApi::GetAddrLabel(kMain + 6, false), "main");
  EXPECT_EQ(ElfApi::GetAddrLabel(kMain + 6, true), "");
  EXPECT_EQ(ElfApi::GetAddrLabel(kMain, true), "main");
  EXPECT_EQ(ElfApi::GetAddrLabel(0x10000000, false), "");
}

}  // namespace
}  // namespace tarsus::test
