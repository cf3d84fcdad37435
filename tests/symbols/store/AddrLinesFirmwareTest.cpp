// Lookups by address and by source line on every firmware variant, against
// addr2line and gdb: the function and the line of every 2-byte step of every
// function, and the addresses of every line with code.
#include "tests/support/CrossTools.h"
#include "tests/support/LineDeviations.h"
#include "tests/support/TestRegex.h"
#include "tests/symbols/store/StoreTestSupport.h"
#include "symbols/store/StoreLock.h"


#include <algorithm>
#include <map>
#include <set>
#include <iterator>
#include <sstream>
#include <tuple>

#include <QFileInfo>

namespace tarsus::test {
namespace {

std::vector<uint64_t> EveryFunctionStep()
{
  std::set<uint64_t> addrs;
  for (ELF_SYM_HANDLE f : ElfApi::GetFunctions()) {
    const CAddrRange r = ElfApi::GetSymAddrRange(f);
    for (U64 a = r.start; a < r.GetEnd(); a += 2)
      addrs.insert(a);
  }
  return {addrs.begin(), addrs.end()};
}

// Aliases (libgcc's __aeabi_d2f and __truncdfsf2) and entry points of one
// assembler routine (__aeabi_frsub, __aeabi_fsub, __aeabi_fadd) are several
// symbol-table functions over one address.
bool RefFunctionIsAnotherSymbolOverTheAddress(const AddrAnswer& a)
{
  for (const std::string& name : a.refFunctions) {
    for (ELF_SYM_HANDLE ref : ElfApi::FindSymsByName(QString::fromStdString(name), false, false, false, true, false)) {
      const CAddrRange r = ElfApi::GetSymAddrRange(ref);
      if (ElfApi::IsFunction(ref) && a.address >= r.start && a.address < r.GetEnd())
        return true;
    }
  }
  return false;
}

const Deviation kFunctionDeviations[] = {
    {"several symbol-table functions hold the address (aliases, entry points of one assembler routine): "
     "the store answers the first its function tree reports, addr2line the innermost",
     RefFunctionIsAnotherSymbolOverTheAddress},
    {"addr2line gives the first address of memset to the end of memcpy", RefFunctionEndsWhereOursStarts},
};

// For every 2-byte step of every function: the function is the innermost
// addr2line -i names there, skipping inline expansions the outermost, and
// the line is addr2line's unless a deviation of the table explains the
// difference.
TEST(AddrLinesOnFirmware, FunctionAndLineOfEveryAddressAgreeWithAddr2line)
{
  TARSUS_REQUIRE_FIRMWARE();
  std::map<std::string, int> deviations;
  for (const FirmwareVariant& v : Variants()) {
    SCOPED_TRACE(v.name);
    LoadedVariant store(v);
    ASSERT_TRUE(store.Ok());
    const std::vector<uint64_t> addrs = EveryFunctionStep();
    ASSERT_FALSE(addrs.empty());
    const auto plain = Addr2line(v.Elf(), addrs, false, true);
    const auto chains = Addr2line(v.Elf(), addrs, true, true);
    ASSERT_EQ(plain.size(), addrs.size());
    ASSERT_EQ(chains.size(), addrs.size());
    std::vector<std::string> funcs, outers;
    for (uint64_t a : addrs) {
      funcs.push_back(ElfApi::GetSymName(ElfApi::GetFuncAtAddr(static_cast<U32>(a), false), 0).toStdString());
      outers.push_back(ElfApi::GetSymName(ElfApi::GetFuncAtAddr(static_cast<U32>(a), true), 0).toStdString());
    }
    std::set<std::string> names(funcs.begin(), funcs.end());
    names.insert(outers.begin(), outers.end());
    const std::map<std::string, std::string> demangled = Demangled(names);
    auto shortName = [&](const std::string& name) {
      return WithoutTemplateArgs(demangled.count(name) ? demangled.at(name) : name);
    };
    int failures = 0;
    for (size_t i = 0; i < addrs.size() && failures < 10; ++i) {
      AddrAnswer a;
      a.address = static_cast<U32>(addrs[i]);
      a.function = shortName(funcs[i]);
      a.refFunctions.insert(WithoutTemplateArgs(ShortFunctionName(chains[i].front().function)));
      a.place = PlaceText(ElfApi::GetSrcLoc(a.address));
      a.refPlace = plain[i].front().file + ":" + std::to_string(plain[i].front().line);
      if (!a.refFunctions.count(a.function)) {
        const char* reason = ClassifyDeviation(kFunctionDeviations, a);
        failures += !reason;
        EXPECT_TRUE(reason) << std::hex << "0x" << a.address << ": " << a.function << " is not "
                            << chains[i].front().function;
        deviations[reason ? reason : ""]++;
      }
      AddrAnswer outer = a;
      outer.function = shortName(outers[i]);
      outer.refFunctions = {WithoutTemplateArgs(ShortFunctionName(chains[i].back().function))};
      if (outer.function != *outer.refFunctions.begin()) {
        const char* reason = ClassifyDeviation(kFunctionDeviations, outer);
        failures += !reason;
        EXPECT_TRUE(reason) << std::hex << "0x" << a.address << ": skipping inline expansions " << outer.function
                            << " is not " << chains[i].back().function;
        deviations[reason ? reason : ""]++;
      }
      if (a.place != a.refPlace) {
        const char* reason = ClassifyDeviation(kLineDeviations, a);
        failures += !reason;
        EXPECT_TRUE(reason) << std::hex << "0x" << a.address << ": " << a.place << " is not " << a.refPlace;
        deviations[reason ? reason : ""]++;
      }
    }
  }
  for (const auto& d : deviations)
    std::printf("%6d x %s\n", d.second, d.first.c_str());
  // An entry that no address needs is out of date.
  auto expectNeeded = [&](const auto& table) {
    for (const Deviation& d : table)
      EXPECT_TRUE(deviations.count(d.reason)) << "never needed: " << d.reason;
  };
  expectNeeded(kLineDeviations);
  expectNeeded(kFunctionDeviations);
}

// gdb leaves out a row that repeats its line once that line had a non-zero
// discriminator, which the store does not read: gdb's row starts below the
// row the store takes, and that row only repeats lines listed at gdb's.
bool RepeatsLinesOfGdbRow(U32 address, U32 gdbStart)
{
  const I64 ours = ElfApi::GetExactSrcLoc(address).IsEmpty() ? ElfApi::GetPrevMappedAddr(address) : I64(address);
  if (ours <= I64(gdbStart))
    return false;
  const QSrcLocs listed = ElfApi::GetSrcLocsAtAddr(gdbStart);
  const QSrcLocs repeated = ElfApi::GetSrcLocsAtAddr(static_cast<U32>(ours));
  return std::all_of(repeated.begin(), repeated.end(), [&](const CSrcLoc& r) {
    return std::any_of(listed.begin(), listed.end(), [&](const CSrcLoc& l) { return l.SameLine(r); });
  });
}

// The one line of an address (GetPcSrcLoc) against gdb's "info line *ADDR",
// over every 2-byte step where the row that covers it has several locations
// or that lies in an inline expansion, in every optimised build: the last
// statement row at the row's address, the inlined line inside an expansion.
TEST(AddrLinesOnFirmware, PcLineOfAddressesWithSeveralRowsAgreesWithGdb)
{
  TARSUS_REQUIRE_FIRMWARE();
  const Regex line(R"re(^Line (\d+) of "(.*)" (starts at|is at) address (0x[0-9a-f]+))re");
  int variants = 0, severalRows = 0, inlined = 0, repeats = 0;
  for (const FirmwareVariant& v : Variants()) {
    if (v.opt == "O0")
      continue;
    SCOPED_TRACE(v.name);
    ++variants;
    LoadedVariant store(v);
    ASSERT_TRUE(store.Ok());
    std::vector<U32> addrs;
    for (uint64_t a : EveryFunctionStep()) {
      const U32 address = static_cast<U32>(a);
      const bool inExpansion = ElfApi::GetFuncAtAddr(address, false) != ElfApi::GetFuncAtAddr(address, true);
      const bool several = ElfApi::GetSrcLocsAtAddr(address).size() > 1;
      if (!ElfApi::GetPcSrcLoc(address).IsUsable() || (!inExpansion && !several))
        continue;
      addrs.push_back(address);
      severalRows += several;
      inlined += inExpansion;
    }
    ASSERT_FALSE(addrs.empty());
    std::vector<std::string> commands;
    for (U32 a : addrs) {
      char text[40];
      std::snprintf(text, sizeof text, "info line *0x%x", a);
      commands.push_back("echo @@\\n");
      commands.push_back(text);
    }
    std::vector<std::string> answers;
    for (const std::string& text : TextLines(GdbBatch(v.Elf(), commands))) {
      if (text == "@@")
        answers.emplace_back();
      else if (!answers.empty() && answers.back().empty())
        answers.back() = text;
    }
    ASSERT_EQ(answers.size(), addrs.size());
    int failures = 0;
    for (size_t i = 0; i < addrs.size() && failures < 10; ++i) {
      RegexMatch m;
      if (!line.Search(answers[i], &m))
        continue;  // gdb knows no line there
      const CSrcLoc ours = ElfApi::GetPcSrcLoc(addrs[i]);
      const std::string theirs = QFileInfo(QString::fromStdString(m[2])).fileName().toStdString() + ":" + m[1].str();
      const std::string mine =
        QFileInfo(ElfApi::GetSrcFilePath(ours.file)).fileName().toStdString() + ":" + std::to_string(ours.line);
      if (mine == theirs)
        continue;
      if (RepeatsLinesOfGdbRow(addrs[i], static_cast<U32>(std::stoul(m[4].str(), nullptr, 16)))) {
        ++repeats;
        continue;
      }
      ++failures;
      ADD_FAILURE() << std::hex << "0x" << addrs[i] << ": " << mine << ", gdb " << answers[i];
    }
  }
  EXPECT_GE(variants, 2);
  EXPECT_GT(severalRows, 0);
  EXPECT_GT(inlined, 0);
  EXPECT_GT(repeats, 0) << "never needed: gdb leaves out rows repeating a line with a discriminator";
}

// gdb's "info line" for every line with code: the address it gives is one
// of the line's addresses.
TEST(AddrLinesOnFirmware, AddressesOfEveryLineAgreeWithGdb)
{
  TARSUS_REQUIRE_FIRMWARE();
  const Regex starts(R"re(^Line (\d+) of "(.*)" starts at address (0x[0-9a-f]+))re");
  for (const FirmwareVariant& v : Variants()) {
    SCOPED_TRACE(v.name);
    LoadedVariant store(v);
    ASSERT_TRUE(store.Ok());
    // Every line with code of the firmware's own sources (gdb needs the
    // source file to accept a line).
    std::vector<CSrcLoc> lines;
    {
      SymbolStoreLocker lock;
      for (const CSrcLineKey& key : ElfApi::Store.SrcLocToAddrs.uniqueKeys())
        if (ElfApi::GetSrcFilePath(key.loc.file).startsWith(QString::fromStdString(SourceDir())))
          lines.push_back(CSrcLoc(key.loc.file, key.loc.line));
    }
    std::sort(lines.begin(), lines.end());
    std::vector<std::string> commands;
    for (const CSrcLoc& line : lines) {
      commands.push_back("echo @@\\n");
      commands.push_back("info line " + PlaceText(line));
    }
    ASSERT_FALSE(lines.empty());
    // gdb answers once per place where the line's code lies (an inline
    // function's line in each caller).
    std::vector<std::vector<std::string>> answers;
    for (const std::string& line : TextLines(GdbBatch(v.Elf(), commands))) {
      if (line == "@@")
        answers.emplace_back();
      else if (!answers.empty() && line.rfind("Line ", 0) == 0)
        answers.back().push_back(line);
    }
    ASSERT_EQ(answers.size(), lines.size());
    size_t blocks = 0, withoutBlock = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      const QAddrList ours = ElfApi::GetAddrsOfSrcLoc(lines[i]);
      for (const std::string& answer : answers[i]) {
        // gdb gives no block for a line whose rows are all empty (the
        // next row has the same address), nor for a last line it does not count.
        if (answer.find("but contains no code") != std::string::npos ||
            answer.find("is out of range") != std::string::npos) {
          ++withoutBlock;
          continue;
        }
        RegexMatch m;
        ASSERT_TRUE(starts.Search(answer, &m)) << answer;
        ++blocks;
        const U32 gdb = static_cast<U32>(std::stoul(m[3].str(), nullptr, 16));
        EXPECT_TRUE(ours.contains(gdb)) << answer << " ours: " << PlaceText(lines[i]);
      }
    }
    EXPECT_GT(blocks, lines.size() / 3) << withoutBlock << " lines without a block";
  }
}

// gdb's "break FILE:LINE" for every line with code of the C files of each
// -O2 and -Os build, from one gdb run per program: the locations of its
// "info breakpoints" against the addresses a source breakpoint takes; and
// the statement rows gdb keeps in its own line tables ("maint info
// line-table"), as (file name, line, address).
struct GdbBreakAnswers {
  std::map<CSrcLoc, std::set<U32>> locations;
  std::set<std::tuple<std::string, unsigned, U32>> statementRows;
};

GdbBreakAnswers GdbBreakpoints(const std::string& elf, const std::vector<CSrcLoc>& lines)
{
  std::vector<std::string> commands;
  for (size_t i = 0; i < lines.size(); ++i) {
    commands.push_back("echo @@" + std::to_string(i) + "\\n");
    commands.push_back("break " + PlaceText(lines[i]));
  }
  commands.insert(commands.end(), {"echo @@info\\n", "info breakpoints", "echo @@table\\n", "maint info line-table"});
  const Regex set(R"re(^Breakpoint (\d+) at )re");
  const Regex one(R"re(^(\d+)\s+breakpoint\s+keep\s+y\s+(0x[0-9a-f]+) )re");
  const Regex several(R"re(^(\d+)\.\d+\s+y\s+(0x[0-9a-f]+) )re");
  const Regex symtab(R"re(^symtab: (\S+) )re");
  const Regex row(R"re(^\d+\s+(\d+)\s+(0x[0-9a-f]+)\s+Y\b)re");
  std::map<int, size_t> lineOf;  // breakpoint number -> index of its line
  GdbBreakAnswers answers;
  size_t current = lines.size();
  std::string part, file;
  for (const std::string& line : TextLines(GdbBatch(elf, commands))) {
    RegexMatch m;
    if (line == "@@info" || line == "@@table") {
      part = line;
    } else if (part.empty() && line.rfind("@@", 0) == 0) {
      current = std::stoul(line.substr(2));
    } else if (part.empty() && set.Search(line, &m) && current < lines.size()) {
      lineOf[std::stoi(m[1])] = current;
    } else if (part == "@@info" && (one.Search(line, &m) || several.Search(line, &m))) {
      const auto found = lineOf.find(std::stoi(m[1]));
      if (found != lineOf.end())
        answers.locations[lines[found->second]].insert(static_cast<U32>(std::stoul(m[2].str(), nullptr, 16)));
    } else if (part == "@@table" && symtab.Search(line, &m)) {
      file = QFileInfo(QString::fromStdString(m[1])).fileName().toStdString();
    } else if (part == "@@table" && row.Search(line, &m)) {
      answers.statementRows.insert(
        {file, static_cast<unsigned>(std::stoul(m[1])), static_cast<U32>(std::stoul(m[2].str(), nullptr, 16))});
    }
  }
  return answers;
}

TEST(AddrLinesOnFirmware, SourceBreakpointsAgreeWithGdb)
{
  TARSUS_REQUIRE_FIRMWARE();
  struct Difference {
    const char* reason;
    int seen;
  };
  Difference noStatement{"a line without a statement row keeps all its rows, a breakpoint at the first of them; "
                         "gdb moves on to the next line that has one",
                         0};
  Difference droppedRows{"gdb leaves statement rows out of its line table (a file's rows at an address where the "
                         "table goes on in another file; a row repeating its line once that line had a non-zero "
                         "discriminator) and moves on to the next line",
                         0};
  Difference blocks{"the engine takes one location in each function and inline expansion, gdb one in each block of "
                    "its block tree (lexical blocks too): another choice among the line's statements in the same "
                    "functions",
                    0};
  int variants = 0;
  for (const FirmwareVariant& v : Variants()) {
    if (v.opt != "O2" && v.opt != "Os")
      continue;
    SCOPED_TRACE(v.name);
    ++variants;
    LoadedVariant store(v);
    ASSERT_TRUE(store.Ok());
    std::vector<CSrcLoc> lines;
    {
      SymbolStoreLocker lock;
      for (const CSrcLineKey& key : ElfApi::Store.SrcLocToAddrs.uniqueKeys()) {
        const QString path = ElfApi::GetSrcFilePath(key.loc.file);
        if (path.startsWith(QString::fromStdString(SourceDir())) && path.endsWith(".c"))
          lines.push_back(CSrcLoc(key.loc.file, key.loc.line));
      }
    }
    std::sort(lines.begin(), lines.end());
    ASSERT_GT(lines.size(), 50u);
    const GdbBreakAnswers gdb = GdbBreakpoints(v.Elf(), lines);
    ASSERT_FALSE(gdb.statementRows.empty());
    std::set<std::pair<std::string, unsigned>> withStatement;
    for (const DecodedLine& r : ObjdumpDecodedLines(v.Elf()))
      if (r.statement && !r.end)
        withStatement.insert({r.file, r.line});
    int failures = 0;
    for (const CSrcLoc& line : lines) {
      const QAddrList list = ElfApi::GetBreakAddrsOfSrcLoc(line);
      const std::set<U32> ours(list.begin(), list.end());
      const auto found = gdb.locations.find(line);
      const std::set<U32> theirs = found == gdb.locations.end() ? std::set<U32>() : found->second;
      if (ours == theirs)
        continue;
      const std::string file = QFileInfo(ElfApi::GetSrcFilePath(line.file)).fileName().toStdString();
      // The differing addresses: statements of the line in functions that
      // hold an address both give.
      std::set<U32> common, differing;
      std::set_intersection(ours.begin(), ours.end(), theirs.begin(), theirs.end(), std::inserter(common, common.end()));
      std::set_symmetric_difference(ours.begin(), ours.end(), theirs.begin(), theirs.end(),
                                    std::inserter(differing, differing.end()));
      const QAddrList statements = ElfApi::GetAddrsOfSrcLoc(line);
      const bool sameFunctions = std::all_of(differing.begin(), differing.end(), [&](U32 a) {
        return statements.contains(a) && std::any_of(common.begin(), common.end(), [&](U32 c) {
                 return ElfApi::GetFuncAtAddr(c, true) == ElfApi::GetFuncAtAddr(a, true);
               });
      });
      Difference* d = nullptr;
      if (!withStatement.count({file, line.line}))
        d = &noStatement;
      else if (std::none_of(ours.begin(), ours.end(),
                            [&](U32 a) { return gdb.statementRows.count({file, line.line, a}) > 0; }))
        d = &droppedRows;
      else if (sameFunctions)
        d = &blocks;
      if (d) {
        ++d->seen;
        continue;
      }
      std::ostringstream text;
      for (U32 a : ours)
        text << " 0x" << std::hex << a;
      text << " | gdb:";
      for (U32 a : theirs)
        text << " 0x" << std::hex << a;
      ADD_FAILURE() << PlaceText(line) << ":" << text.str();
      if (++failures >= 10)
        break;
    }
  }
  EXPECT_GE(variants, 2);
  for (const Difference* d : {&noStatement, &droppedRows, &blocks}) {
    std::printf("%6d x %s\n", d->seen, d->reason);
    EXPECT_GT(d->seen, 0) << "never needed: " << d->reason;
  }
}

}  // namespace
}  // namespace tarsus::test
