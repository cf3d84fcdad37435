// The line tables of the load against objdump's decoded line rows, with the
// load's own rules applied: end-of-sequence rows left out, rows below the
// first function and outside their file's code span dropped, line 0 carrying
// the line before it, and the call sites of inline expansions added; an
// (address, line) pair is marked as a statement when one of its rows is.
#include "symbols/store/ElfApi.h"
#include "symbols/store/StoreLock.h"
#include "tests/support/CrossTools.h"
#include "tests/support/DwarfDump.h"
#include "tests/symbols/store/StoreTestSupport.h"


#include <map>
#include <set>

namespace tarsus::test {

namespace {

using ElfApi::Store;

std::string BaseName(const std::string& path)
{
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

typedef std::pair<std::string, U32> LineKey;  // file name, line

class LineTables : public testing::TestWithParam<FirmwareVariant> {};

TEST_P(LineTables, FollowTheLoadRules)
{
  const FirmwareVariant& v = GetParam();
  LoadedVariant store(v);
  ASSERT_TRUE(store.Ok());
  SymbolStoreLocker lock;

  // Ours, by file name and line, and the pairs marked as statements (the
  // same both ways); the code spans by file name.
  std::map<LineKey, std::set<U64>> ours, ourStatements;
  for (auto it = Store.SrcLocToAddrs.constBegin(); it != Store.SrcLocToAddrs.constEnd(); ++it) {
    const LineKey key{BaseName(Store.SrcFilePaths.value(it.key().loc.file).toStdString()), it.key().loc.line};
    ours[key].insert(it.value());
    if (it.marked())
      ourStatements[key].insert(it.value());
  }
  size_t markedBack = 0;
  for (auto it = Store.AddrToSrcLocs.constBegin(); it != Store.AddrToSrcLocs.constEnd(); ++it) {
    if (!it.marked())
      continue;
    ++markedBack;
    const LineKey key{BaseName(Store.SrcFilePaths.value(it.value().file).toStdString()), it.value().line};
    EXPECT_TRUE(ourStatements[key].count(it.key())) << "0x" << std::hex << it.key();
  }
  size_t marked = 0;
  for (const auto& o : ourStatements)
    marked += o.second.size();
  EXPECT_EQ(markedBack, marked);
  EXPECT_TRUE(Store.HasStmtRows);
  std::map<std::string, std::vector<CAddrRange>> spans;
  for (auto it = Store.SrcFilePaths.constBegin(); it != Store.SrcFilePaths.constEnd(); ++it)
    spans[BaseName(it.value().toStdString())].push_back(Store.SrcFileAddrRange.value(it.key()));
  auto inSpan = [&](const std::string& file, U64 a) {
    bool anySpan = false;
    for (const CAddrRange& s : spans[file]) {
      if (s.start == 0 || s.size == 0)
        continue;
      anySpan = true;
      if (a >= s.start && a < s.GetEnd())
        return true;
    }
    return !anySpan;
  };

  // The rows by the load's rules.
  U64 bound = ~U64(0);
  std::set<U64> functionStarts;
  for (const RefSymbol& s : ReadelfSymbols(v.Elf()))
    if (s.type == "FUNC" && s.value != 0) {
      bound = std::min<U64>(bound, s.value & ~U64(1));
      functionStarts.insert(s.value & ~U64(1));
    }
  std::map<LineKey, std::set<U64>> expected, expectedStatements;
  std::set<std::pair<LineKey, U64>> endRows;
  // What each kept row covers: its sequence up to the next row's address.
  std::vector<std::pair<U64, U64>> rowSpans;
  std::string previousFile;
  U32 previousLine = 0;
  const DecodedLine* last = nullptr;
  I64 open = -1;  // address of the kept row whose span is open
  for (const DecodedLine& r : ObjdumpDecodedLines(v.Elf())) {
    if (open >= 0 && r.address != U64(open)) {
      if (r.address > U64(open))
        rowSpans.push_back({open, r.address});
      open = -1;
    }
    if (r.end) {
      if (last && last->file == r.file)
        endRows.insert({{r.file, previousLine}, r.address});
      last = nullptr;
      open = -1;
      continue;
    }
    last = &r;
    if (r.address < bound)
      continue;
    if (open < 0)
      open = static_cast<I64>(r.address);
    U32 line = r.line;
    if (line == 0 && r.file == previousFile)
      line = previousLine;
    previousFile = r.file;
    previousLine = line;
    if (inSpan(r.file, r.address)) {
      expected[{r.file, line}].insert(r.address);
      if (r.statement)
        expectedStatements[{r.file, line}].insert(r.address);
    }
  }
  ASSERT_FALSE(expected.empty());
  std::sort(rowSpans.begin(), rowSpans.end());
  std::vector<std::pair<U64, U64>> ourSpans;
  for (const ElfApi::LineRowSpan& span : Store.LineRowSpans)
    ourSpans.push_back({span.start, span.end});
  EXPECT_FALSE(rowSpans.empty());
  EXPECT_EQ(ourSpans, rowSpans);

  // What inline expansions add: their call line at their first address.
  std::set<std::pair<U32, U64>> callSites;
  const auto lists = DieRangeLists(v.Elf());
  for (const RefDie& d : ReadelfDies(v.Elf())) {
    if (d.tag != "DW_TAG_inlined_subroutine" || !d.Has("DW_AT_call_line"))
      continue;
    U64 start = d.Number("DW_AT_low_pc");
    auto ranges = lists.find(d.offset);
    if (d.Has("DW_AT_ranges") && ranges != lists.end() && !ranges->second.empty())
      start = ranges->second.front().first;
    callSites.insert({static_cast<U32>(d.Number("DW_AT_call_line")), start & ~U64(1)});
  }

  std::set<U64> rowAddresses;
  for (const auto& e : expected)
    rowAddresses.insert(e.second.begin(), e.second.end());
  int added = 0;
  for (const auto& e : expected) {
    const std::set<U64>& mine = ours[e.first];
    for (U64 a : e.second)
      EXPECT_TRUE(mine.count(a)) << e.first.first << ":" << e.first.second << " at 0x" << std::hex << a;
  }
  // Call sites are no rows and never statements.
  for (const auto& o : ourStatements)
    EXPECT_EQ(o.second, expectedStatements[o.first]) << o.first.first << ":" << o.first.second;
  for (const auto& e : expectedStatements)
    EXPECT_EQ(ourStatements[e.first], e.second) << e.first.first << ":" << e.first.second;
  // The optimised programs hold rows that are no statements.
  if (v.opt != "O0") {
    EXPECT_LT(marked, Store.SrcLocToAddrs.size());
  }
  for (const auto& o : ours)
    for (U64 a : o.second) {
      if (expected[o.first].count(a))
        continue;
      // Not a row of that line: only a call site at an address no row maps.
      EXPECT_TRUE(callSites.count({o.first.second, a}) && !rowAddresses.count(a))
        << o.first.first << ":" << o.first.second << " at 0x" << std::hex << a;
      ++added;
    }
  // The optimised demo has expansions whose first address no row maps.
  if (v.name == "demo_O2_d5") {
    EXPECT_GT(added, 0);
  }

  // The end of a sequence is no code of its last line: where the next
  // function starts there, that line does not reach into it.
  int endsAtFunctions = 0;
  for (const auto& e : endRows) {
    if (expected[e.first].count(e.second))
      continue;  // a real row of that line lies there too
    EXPECT_FALSE(ours[e.first].count(e.second)) << e.first.first << ":" << e.first.second << " at 0x" << std::hex
                                               << e.second;
    endsAtFunctions += functionStarts.count(e.second) ? 1 : 0;
  }
  EXPECT_GT(endsAtFunctions, 0);
}

INSTANTIATE_TEST_SUITE_P(Variants, LineTables, testing::ValuesIn(FirmwareVariants()));

}  // namespace
}  // namespace tarsus::test
