// Source files of the store: identifiers, paths, redirections, code ranges
// and functions of a file; location texts; the text between two source
// locations; the query tool's store modes.
#include "core/StringHash.h"
#include "symbols/elf/Elf.h"
#include "symbols/store/SourceText.h"
#include "symbols/store/StoreInternal.h"
#include "symbols/store/StoreLock.h"
#include "tests/support/CrossTools.h"
#include "tests/support/ToolRunner.h"
#include "tests/symbols/elf/ElfImageBuilder.h"
#include "tests/symbols/store/StoreTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

#include <set>

namespace tarsus::test {
namespace {

class SrcFiles : public testing::Test {
protected:
  void SetUp() override
  {
    TARSUS_REQUIRE_FIRMWARE();
    variant_ = FindFirmware("demo_O0_d5");
    ASSERT_TRUE(variant_);
    store_ = std::make_unique<LoadedVariant>(*variant_);
    ASSERT_TRUE(store_->Ok());
    mainPath_ = QString::fromStdString(SourceDir()) + "demo/main.c";
    mainId_ = ElfApi::GetSrcFileId(mainPath_);
  }
  void TearDown() override { store_.reset(); }

  const FirmwareVariant* variant_ = nullptr;
  std::unique_ptr<LoadedVariant> store_;
  QString mainPath_;
  U32 mainId_ = 0;
};

TEST_F(SrcFiles, IdentifiersOfPaths)
{
  EXPECT_EQ(mainId_, CSrcLoc::FileIdOfPath(mainPath_));
  EXPECT_EQ(ElfApi::GetSrcFilePath(mainId_), mainPath_);
  EXPECT_EQ(ElfApi::GetSrcFileId(mainPath_.toUpper()), mainId_);
  EXPECT_EQ(ElfApi::GetSrcFileId("/elsewhere/MAIN.C"), mainId_);  // by its file name
  EXPECT_EQ(ElfApi::GetSrcFileId(""), 0xFFFFFFFFu);
  EXPECT_EQ(ElfApi::GetSrcFileId("/elsewhere/none.c"), 0xFFFFFFFFu);
  EXPECT_TRUE(ElfApi::GetSrcFileIds().contains(mainId_));
  EXPECT_TRUE(ElfApi::GetSrcFilePaths().contains(mainPath_));
  EXPECT_TRUE(ElfApi::IsSrcFilePresent(mainId_));
}

TEST_F(SrcFiles, RedirectingAMissingFile)
{
  // libc's sources are named by paths of the machine that built it.
  U32 oldId = 0;
  for (U32 id : ElfApi::GetSrcFileIds())
    if (!ElfApi::IsSrcFilePresent(id) && !ElfApi::GetSrcFilePath(id).isEmpty())
      oldId = id;
  ASSERT_NE(oldId, 0u);
  const QString missing = ElfApi::GetSrcFilePath(oldId);
  const QString fileName = QFileInfo(missing).fileName();
  const int files = ElfApi::GetSrcFileIds().size();

  QTemporaryDir dir;
  const QString moved = dir.filePath(fileName);
  ElfApi::RedirectSrcFile(missing, moved);
  EXPECT_EQ(ElfApi::GetSrcFilePath(oldId), moved);
  EXPECT_TRUE(ElfApi::IsSrcFilePresent(oldId));
  EXPECT_EQ(ElfApi::GetSrcFileId(moved), oldId);
  EXPECT_EQ(ElfApi::GetSrcFileIds().size(), files);
  EXPECT_TRUE(ElfApi::GetSrcFilePaths().contains(moved));
  EXPECT_FALSE(ElfApi::GetSrcFilePaths().contains(missing));
  // The lines of the old file show the new path.
  const U32 code = ElfApi::GetSrcFileAddrRange(oldId).start;
  if (code != 0) {
    EXPECT_EQ(CSrcLoc::GetFilePath(ElfApi::GetSrcLoc(code)), moved);
  }

  // A file that was there at load is not redirected.
  ElfApi::RedirectSrcFile(mainPath_, dir.filePath("main.c"));
  EXPECT_EQ(ElfApi::GetSrcFilePath(mainId_), mainPath_);
  ElfApi::RedirectSrcFile("", moved);
  EXPECT_EQ(ElfApi::GetSrcFileIds().size(), files);
}

// A location shown to the user: the file name without its folders, and the line.
TEST_F(SrcFiles, DisplayTexts)
{
  EXPECT_EQ(CSrcLoc::GetDisplayText(CSrcLoc(mainId_, 42, 7)), "main.c:42");
  EXPECT_EQ(CSrcLoc::GetDisplayText(CSrcLoc()), "");
  EXPECT_EQ(CSrcLoc::GetDisplayText(CSrcLoc(CSrcLoc::kInvalidFile, 42)), "");
  // A location of a file the store does not know shows nothing.
  EXPECT_EQ(CSrcLoc::GetDisplayText(CSrcLoc(12345, 3)), "");
}

TEST_F(SrcFiles, CodeRangesAndFunctionsOfAFile)
{
  const QAddrRanges code = ElfApi::GetSrcFileAddrRanges(mainId_);
  ASSERT_FALSE(code.isEmpty());
  const CAddrRange span = ElfApi::GetSrcFileAddrRange(mainId_);
  EXPECT_EQ(span.start, code.first().start);
  EXPECT_EQ(span.GetEnd(), code.last().GetEnd());
  // main.c's functions: sat_add_u8 (inline.h's, in main.c's code), compute_results, idle_step, main.
  QStringList names;
  for (ELF_SYM_HANDLE f : ElfApi::GetSrcFileFuncs(mainId_))
    names << ElfApi::GetSymName(f, 0);
  names.sort();
  EXPECT_EQ(names.join(",").toStdString(), "compute_results,idle_step,main,sat_add_u8");
  const QAddrRanges funcs = ElfApi::GetSrcFileFuncRanges(mainId_);
  ASSERT_EQ(funcs.size(), 4);
  EXPECT_TRUE(std::is_sorted(funcs.begin(), funcs.end()));
  EXPECT_EQ(funcs.last(), ElfApi::GetSymAddrRange(FindFunction("main")));
  // The functions cover the whole of main.c's code.
  EXPECT_TRUE(ElfApi::GetSrcFileCodeOutsideFuncs(mainId_).isEmpty());
  EXPECT_EQ(ElfApi::GetSrcFileIdAtAddr(ElfApi::GetSymAddrRange(FindFunction("idle_step")).start), I64(mainId_));
  EXPECT_EQ(ElfApi::GetSrcFileIdAtAddr(0xFFFFFFFF), -1);
  EXPECT_TRUE(ElfApi::GetFuncsWithoutSrcFile().isEmpty() ||
              !ElfApi::GetFuncsWithoutSrcFile().contains(FindFunction("main")));
}

// The lines with code in a file's code ranges: each line number met there once.
TEST_F(SrcFiles, LineCountOfAFile)
{
  std::set<U32> lines;
  for (const CAddrRange& r : ElfApi::GetSrcFileAddrRanges(mainId_))
    for (U64 a = r.start; a < r.GetEnd(); a += 2) {
      const CSrcLoc loc = ElfApi::GetExactSrcLoc(static_cast<U32>(a));
      if (loc.IsUsable())
        lines.insert(loc.line);
    }
  EXPECT_GT(lines.size(), 10u);
  EXPECT_EQ(ElfApi::GetSrcFileLineCount(mainId_), lines.size());
  EXPECT_EQ(ElfApi::GetSrcFileLineCount(mainId_), lines.size());  // from the cache
  EXPECT_EQ(ElfApi::GetSrcFileLineCount(0x12345), 0u);
}

TEST_F(SrcFiles, InlineExpansionsAreNoFunctionRangesOfTheirFile)
{
  store_.reset();
  store_ = std::make_unique<LoadedVariant>(*FindFirmware("demo_O2_d5"));
  const U32 id = ElfApi::GetSrcFileId(mainPath_);
  int expansions = 0;
  for (ELF_SYM_HANDLE f : ElfApi::GetSrcFileFuncs(id))
    expansions += ElfApi::GetSymTag(f) == ElfApi::kTagInlinedSubroutine;
  EXPECT_GT(expansions, 0);
  for (const CAddrRange& r : ElfApi::GetSrcFileFuncRanges(id)) {
    const ELF_SYM_HANDLE f = ElfApi::GetFuncAtAddr(r.start, true);
    EXPECT_EQ(ElfApi::GetSymAddrRange(f), r);
  }
}

TEST_F(SrcFiles, SourceSpanOfAFunction)
{
  const ELF_SYM_HANDLE main = FindFunction("main");
  const ElfApi::SrcRange span = ElfApi::GetFuncSrcRange(main);
  EXPECT_EQ(span.first, ElfApi::GetDeclSrcLoc(main));
  // The last line of main's code, as addr2line gives it for its last instruction.
  const CAddrRange r = ElfApi::GetSymAddrRange(main);
  const auto ref = Addr2line(variant_->Elf(), {r.start + r.size - 6});  // before the literal pool
  EXPECT_TRUE(span.last.SameLine(CSrcLoc(mainId_, ref[0][0].line)));
  EXPECT_EQ(ElfApi::GetFuncSrcRange(FindNamed("g_tick")).first, CSrcLoc());
  const CAddrRange program = ElfApi::GetProgramAddrRange();
  EXPECT_LE(program.start, r.start);
  EXPECT_GE(program.GetEnd(), r.GetEnd());
}

TEST_F(SrcFiles, LocationTexts)
{
  const CAddrRange main = ElfApi::GetSymAddrRange(FindFunction("main"));
  const I64 line45 = ElfApi::GetAddrOfSrcLoc(CSrcLoc(mainId_, 45));
  ASSERT_GE(line45, 0);
  const I64 tick = ElfApi::GetSymAddr(FindNamed("g_tick"));
  struct Case {
    QString text;
    CAddrRange range;
    int kind;
  };
  const std::vector<Case> cases = {
      {"0x210", CAddrRange(0x210, 0), ElfApi::kLocationNumber},
      {"210", CAddrRange(0x210, 0), ElfApi::kLocationNumber},
      {"add", CAddrRange(0xADD, 0), ElfApi::kLocationNumber},  // hexadecimal digits come first
      {"face", CAddrRange(0xFACE, 0), ElfApi::kLocationNumber},
      {"g_tick", CAddrRange(static_cast<U32>(tick), 4), ElfApi::kLocationSymAddr},
      {"main", CAddrRange(main.start, 4), ElfApi::kLocationSymAddr},  // a function's size is its result's
      {"main.c:45", CAddrRange(static_cast<U32>(line45), 0), ElfApi::kLocationSrcLine},
      {mainPath_ + ":45", CAddrRange(static_cast<U32>(line45), 0), ElfApi::kLocationSrcLine},
      {QString::number(mainId_) + ":45:7", CAddrRange(static_cast<U32>(line45), 0), ElfApi::kLocationSrcLine},
      {"main.c:2", CAddrRange(0, 0), ElfApi::kLocationNone},  // no code on the line
      {"nowhere.c:45", CAddrRange(0, 0), ElfApi::kLocationNone},
      {"no_such_symbol", CAddrRange(0, 0), ElfApi::kLocationNone},
      {"", CAddrRange(0, 0), ElfApi::kLocationNone},
  };
  for (const Case& c : cases) {
    int kind = 99;
    EXPECT_EQ(ElfApi::ParseLocation(c.text, &kind), c.range) << c.text.toStdString();
    EXPECT_EQ(kind, c.kind) << c.text.toStdString();
  }
  EXPECT_EQ(ElfApi::ParseLocation("main", nullptr), CAddrRange(main.start, 4));
}

// The name index holds hashes: another name of the same hash (here made
// up) is not taken for the name asked for.
TEST_F(SrcFiles, LocationTextIgnoresOtherNamesOfTheSameHash)
{
  const ELF_SYM_HANDLE tick = FindNamed("g_tick");
  const ELF_SYM_HANDLE other = FindNamed("g_flags");
  {
    SymbolStoreLocker lock;
    ElfApi::Store.DebugSymsByName.insert(StringHash("g_tick"), other);  // now listed first
  }
  EXPECT_EQ(ElfApi::FindSymsByName("g_tick", true, false, false, false, false).value(0), other);
  int kind = 0;
  EXPECT_EQ(ElfApi::ParseLocation("g_tick", &kind), CAddrRange(static_cast<U32>(ElfApi::GetSymAddr(tick)), 4));
  EXPECT_EQ(kind, ElfApi::kLocationSymAddr);
}

TEST_F(SrcFiles, TextBetweenTwoLocations)
{
  QFile file(mainPath_);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
  // From the third character of line 44 to the start of line 46.
  const QString want = lines[43].mid(2) + "\n" + lines[44] + "\n";
  EXPECT_EQ(GetSourceTextBetween(CSrcLoc(mainId_, 44, 3), CSrcLoc(mainId_, 46, 1)), want);
  EXPECT_EQ(GetSourceTextBetween(CSrcLoc(mainId_, 44, 0), CSrcLoc(mainId_, 45, 0)), lines[43] + "\n");
  EXPECT_EQ(GetSourceTextBetween(CSrcLoc(mainId_, 44, 1), CSrcLoc(mainId_, 9999, 1)), "");
  EXPECT_EQ(GetSourceTextBetween(CSrcLoc(mainId_, 45, 1), CSrcLoc(mainId_, 44, 1)), "");
  EXPECT_EQ(CSrcLoc::GetTextOffset(CSrcLoc(mainId_, 1, 1)), 0);
  EXPECT_EQ(CSrcLoc::GetTextOffset(CSrcLoc(mainId_, 1, 5000)), lines.join('\n').size() - 1);  // clamped
  // The source window's documents take the place of the files on disk.
  SetSourcePlainTextSource([](const QString&, bool) { return QStringLiteral("int a;\nint b;\n"); });
  EXPECT_EQ(GetSourceTextBetween(CSrcLoc(mainId_, 2, 5), CSrcLoc(mainId_, 2, 6)), "b");
  SetSourcePlainTextSource(nullptr);
}

TEST_F(SrcFiles, QueryToolAnswersFromTheStore)
{
  const CAddrRange main = ElfApi::GetSymAddrRange(FindFunction("main"));
  std::string input;
  std::vector<uint64_t> addrs;
  for (U32 a = main.start; a < main.start + 0x20; a += 2) {
    addrs.push_back(a);
    input += QString::number(a, 16).toStdString() + "\n";
  }
  input += "10000000\n";  // in no function, at no symbol
  addrs.push_back(0x10000000);
  const ToolResult r = RunTool({TestTool("symquery"), variant_->Elf(), "addr2line"}, input);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string want;
  for (const std::vector<SourcePlace>& p : Addr2line(variant_->Elf(), addrs))
    want += p[0].function + "\n" + p[0].file + ":" + std::to_string(p[0].line) + "\n";
  EXPECT_EQ(r.out, want);

  const ToolResult line =
      RunTool({TestTool("symquery"), variant_->Elf(), "infoline", "main.c:45"});
  EXPECT_EQ(line.out, QString("0x%1\n").arg(ElfApi::GetAddrOfSrcLoc(CSrcLoc(mainId_, 45)), 0, 16).toStdString());
  const ToolResult find = RunTool({TestTool("symquery"), variant_->Elf(), "find", "main"});
  EXPECT_EQ(find.out, "dwarf 46 0x210 4 main.c::main\nelf 2 0x210 40 main\n");
  const ToolResult parse = RunTool({TestTool("symquery"), variant_->Elf(), "parse-location", "main.c:45"});
  EXPECT_EQ(parse.out, QString("0x%1 0x0 1\n").arg(ElfApi::GetAddrOfSrcLoc(CSrcLoc(mainId_, 45)), 0, 16).toStdString());
}

// Address ranges of symbol-table functions, on a small image: the Thumb bit
// and the sanity limit.
TEST(SymAddrRanges, OfSymbolTableFunctions)
{
  ElfImageBuilder b;
  ImageSection text;
  text.name = ".text";
  text.flags = 6;  // allocated, executable
  text.addr = 0x1000;
  text.data.assign(0x100, 0);
  const U32 section = b.AddSection(text);
  const U32 thumb = b.AddSymbol({"thumb", 0x1001, 0x10, 2, 1, static_cast<U16>(section)});
  const U32 huge = b.AddSymbol({"huge", 0x1041, 1000000000, 2, 1, static_cast<U16>(section)});
  b.AddSymbol({"at_zero", 0, 4, 2, 1, static_cast<U16>(section)});
  const std::string path = WriteTempFile("ranges.elf", b.Build());

  SymbolStoreLocker lock;
  ElfApi::Close();
  ElfApi::Store.ProgramFile = ELF_Open(path.c_str(), false);
  ASSERT_TRUE(ElfApi::Store.ProgramFile);
  ELF_FILE* file = ElfApi::Store.ProgramFile;
  auto handle = [&](U32 index) { return ELF_MakeSymHandle(file, static_cast<I32>(index)); };
  EXPECT_EQ(ElfApi::GetSymAddrRange(handle(thumb)), CAddrRange(0x1000, 0x10));
  EXPECT_EQ(ElfApi::ComputeSymAddrRanges(handle(thumb)), QAddrRanges{CAddrRange(0x1000, 0x10)});
  // Exactly 1,000,000,000 bytes: kept as a range, refused as the overall range.
  EXPECT_EQ(ElfApi::ComputeSymAddrRanges(handle(huge)), QAddrRanges{CAddrRange(0x1040, 1000000000)});
  EXPECT_EQ(ElfApi::GetSymAddrRange(handle(huge)), CAddrRange(0, 0));
  EXPECT_EQ(ElfApi::GetSymAddr(handle(huge)), -1);
  EXPECT_EQ(ElfApi::GetLowestFuncAddr(), 0x1000u);  // not the function at 0
  ElfApi::Close();
}

}  // namespace
}  // namespace tarsus::test
