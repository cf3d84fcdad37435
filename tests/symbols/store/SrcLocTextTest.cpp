// Source locations read from text and written as text on the demo firmware:
// file and line forms, addresses, symbols, display texts and text offsets.
#include "symbols/store/SourceText.h"
#include "tests/support/CrossTools.h"
#include "tests/symbols/store/StoreTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace tarsus::test {
namespace {

class SrcLocText : public testing::Test {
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
    ASSERT_NE(mainId_, CSrcLoc::kInvalidFile);
  }
  void TearDown() override
  {
    CSrcLoc::SetSymbolResolver(nullptr);
    SetSourcePlainTextSource(nullptr);
    store_.reset();
  }

  const FirmwareVariant* variant_ = nullptr;
  std::unique_ptr<LoadedVariant> store_;
  QString mainPath_;
  U32 mainId_ = 0;
};

struct SrcLocTextCase {
  const char* text;
  bool mainFile;  // the file is main.c's number, else the number given
  U32 file, line, column;
};

// File 0 line 0 column 0 with mainFile false: the empty location.
const SrcLocTextCase kSrcLocTextCases[] = {
    {"main.c:12", true, 0, 12, 0},
    {"main.c:12:5", true, 0, 12, 5},
    {"  main.c:12  ", true, 0, 12, 0},
    {"MAIN.C:7", true, 0, 7, 0},
    {"main.c:0x10:010", true, 0, 16, 8},
    {"main.c:12:x", true, 0, 12, 0},      // a bad column counts as none
    {"main.c:12:5:9", true, 0, 12, 5},    // parts after the column do not count
    {"main.c:12:", true, 0, 12, 0},
    {"3: 12: 7", false, 3, 12, 7},        // the form ToString writes
    {"0x3:0x10", false, 3, 16, 0},
    {"3:012", false, 3, 10, 0},           // a leading 0 is octal
    {"main.c", false, 0, 0, 0},
    {"main.c:x", false, 0, 0, 0},
    {"main.c:-1", false, 0, 0, 0},
    {"main.c::12", false, 0, 0, 0},
    {"nosuch.c:12", false, 0, 0, 0},
    {":12", false, 0, 0, 0},
    {"C:/src/main.c:12", false, 0, 0, 0},
    {"", false, 0, 0, 0},
};

TEST_F(SrcLocText, FileAndLineForms)
{
  for (const SrcLocTextCase& c : kSrcLocTextCases) {
    SCOPED_TRACE(c.text);
    const CSrcLoc want(c.mainFile ? mainId_ : c.file, c.line, c.column);
    const CSrcLoc got = CSrcLoc::FromFileLineText(c.text);
    EXPECT_EQ(got, want) << got.file << ":" << got.line << ":" << got.column;
    EXPECT_EQ(CSrcLoc::FromText(c.text, false), want);
    // Written and read back.
    EXPECT_EQ(CSrcLoc::FromText(CSrcLoc::ToString(want), false), want);
  }
  EXPECT_EQ(CSrcLoc::ToString(CSrcLoc(3, 12, 0)), "3: 12: 0");
  EXPECT_EQ(CSrcLoc::FromText(mainPath_ + ":7", false), CSrcLoc(mainId_, 7, 0));
  // An address in no function has no location.
  EXPECT_TRUE(CSrcLoc::FromText("0xFFFFFFF0", false).IsEmpty());
  EXPECT_TRUE(CSrcLoc::FromText("0x", false).IsEmpty());
  // A file number 0 with a line is handed on as it is.
  EXPECT_EQ(CSrcLoc::FromText("0:12", false), CSrcLoc(0, 12, 0));
}

// Every function's first address gives the address's one line, the line the
// PC shows there (GetPcSrcLoc, compared with gdb in AddrLinesFirmwareTest);
// an address without lines the location of the function around it. On every
// variant.
TEST(SrcLocTextOnFirmware, AddressesOfEveryFunction)
{
  TARSUS_REQUIRE_FIRMWARE();
  int withLines = 0, withoutLines = 0, declared = 0;
  for (const FirmwareVariant& v : Variants()) {
    SCOPED_TRACE(v.name);
    LoadedVariant store(v);
    ASSERT_TRUE(store.Ok());
    std::vector<uint64_t> starts;
    for (ELF_SYM_HANDLE f : ElfApi::GetFunctions()) {
      const CAddrRange r = ElfApi::GetSymAddrRange(f);
      if (r.size != 0)
        starts.push_back(r.start);
    }
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    ASSERT_GT(starts.size(), 10u);
    for (size_t i = 0; i < starts.size(); ++i) {
      const U32 address = static_cast<U32>(starts[i]);
      SCOPED_TRACE(QString::number(address, 16).toStdString());
      const CSrcLoc got = CSrcLoc::FromText(QString("0x%1").arg(address, 0, 16), false);
      EXPECT_EQ(CSrcLoc::FromText(QString::number(address, 16), false), got);
      if (!ElfApi::GetSrcLoc(address).IsUsable()) {
        ++withoutLines;
        const ELF_SYM_HANDLE function = ElfApi::GetFuncAtAddr(address, true);
        const CSrcLoc decl = function ? ElfApi::GetSymSrcLoc(function) : CSrcLoc();
        declared += decl.IsUsable();
        EXPECT_EQ(got, decl.IsUsable() ? decl : CSrcLoc());
        continue;
      }
      ++withLines;
      EXPECT_EQ(got, ElfApi::GetPcSrcLoc(address));
    }
  }
  EXPECT_GT(withLines, 100);
  EXPECT_GT(withoutLines, 0);
  std::printf("%d functions with lines, %d without (%d of them declared)\n", withLines, withoutLines, declared);
}

TEST_F(SrcLocText, Symbols)
{
  // Expressions are evaluated above the store; a name lookup stands in.
  CSrcLoc::SetSymbolResolver([](const QString& text) -> U64 { return FindNamed(text.trimmed()); });
  const ELF_SYM_HANDLE mainFunc = FindFunction("main");
  ASSERT_NE(mainFunc, 0u);
  const CSrcLoc mainLoc = ElfApi::GetSymSrcLoc(mainFunc);
  ASSERT_TRUE(mainLoc.IsUsable());
  EXPECT_EQ(mainLoc.file, mainId_);
  EXPECT_EQ(CSrcLoc::FromSymbol("main"), mainLoc);
  EXPECT_EQ(CSrcLoc::FromText("main", true), mainLoc);
  EXPECT_TRUE(CSrcLoc::FromText("main", false).IsEmpty());
  EXPECT_TRUE(CSrcLoc::FromText("no_such_symbol", true).IsEmpty());
  EXPECT_TRUE(CSrcLoc::FromSymbol("").IsEmpty());
  // Without an evaluator no symbol is found.
  CSrcLoc::SetSymbolResolver(nullptr);
  EXPECT_TRUE(CSrcLoc::FromText("main", true).IsEmpty());
}

TEST_F(SrcLocText, DisplayTexts)
{
  const struct {
    CSrcLoc loc;
    const char* want;
  } cases[] = {
      {CSrcLoc(mainId_, 12, 5), "main.c:12"},
      {CSrcLoc(mainId_, 0, 3), "main.c:0"},
      {CSrcLoc(), ""},
      {CSrcLoc(CSrcLoc::kInvalidFile, 12), ""},
      {CSrcLoc(12345, 3), ""},  // no path for the number
  };
  for (const auto& c : cases)
    EXPECT_EQ(CSrcLoc::GetDisplayText(c.loc), c.want) << c.want;
}

TEST_F(SrcLocText, TextOffsetsAndLines)
{
  // The source window's comment-free text; this one has no final line feed.
  SetSourcePlainTextSource([](const QString&, bool) { return QStringLiteral("int a;\n\tint b;\nint c;"); });
  const struct {
    U32 line, column;
    int offset;
    const char* text;
  } cases[] = {
      {1, 1, 0, "int a;"},  {1, 0, 0, "int a;"},  {2, 1, 7, "\tint b;"}, {2, 3, 9, "\tint b;"},
      {3, 6, 20, "int c;"}, {3, 99, 20, "int c;"},  // clamped to the text's last character
      {4, 1, -1, ""},       {0, 1, -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line * 100 + c.column);
    const CSrcLoc loc(mainId_, c.line, c.column);
    EXPECT_EQ(CSrcLoc::GetTextOffset(loc), c.offset);
    EXPECT_EQ(CSrcLoc::GetTextLine(loc), c.text);
  }
  EXPECT_EQ(CSrcLoc::GetFileText(CSrcLoc(mainId_, 1), false), "int a;\n\tint b;\nint c;");
  EXPECT_EQ(CSrcLoc::GetFileText(CSrcLoc(), true), "");
}

// Texts another source serves (the source window's documents, kept with
// their line starts while their buffer lasts): every line as the text has it
// after each edit, and after more texts than are kept have been asked for.
QString servedText;
QString ServedText(const QString&, bool)
{
  return servedText;
}

TEST_F(SrcLocText, LinesOfAnotherSourcesTextsFollowTheirEdits)
{
  SetSourcePlainTextSource(ServedText);
  std::vector<QString> texts = {"int a;\nint b;\nint c;", "int a;\n\tint bb;\nint c;\nint d;\n", "x", "\n\n"};
  for (int n = 0; n < 12; ++n)
    texts.push_back(QString("int v%1;\nint w%1;\n").arg(n));
  for (int round = 0; round < 2; ++round) {
    for (const QString& text : texts) {
      SCOPED_TRACE(text.toStdString());
      servedText = text;
      const QStringList lines = text.split('\n');
      for (int n = 0; n < lines.size(); ++n)
        EXPECT_EQ(CSrcLoc::GetTextLine(CSrcLoc(mainId_, U32(n + 1))), lines[n]) << "line " << n + 1;
      EXPECT_EQ(CSrcLoc::GetTextLine(CSrcLoc(mainId_, U32(lines.size() + 1))), QString());
    }
  }
  // Edited in place: the buffer is its own again, and the lines follow.
  servedText = texts[0];
  EXPECT_EQ(CSrcLoc::GetTextLine(CSrcLoc(mainId_, 2)), "int b;");
  servedText[4] = QLatin1Char('B');
  EXPECT_EQ(CSrcLoc::GetTextLine(CSrcLoc(mainId_, 1)), "int B;");
  servedText.clear();
}

// From disk (the texts are kept with their line starts): every line of
// main.c as the file has it, none past its end, and a file written again
// read again.
TEST_F(SrcLocText, LinesFromDiskAndAFileWrittenAgain)
{
  QFile file(mainPath_);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
  if (lines.size() > 1 && lines.last().isEmpty())
    lines.removeLast();
  ASSERT_GT(lines.size(), 20);
  for (int round = 0; round < 2; ++round)
    for (int n = 0; n < lines.size(); ++n)
      ASSERT_EQ(CSrcLoc::GetTextLine(CSrcLoc(mainId_, U32(n + 1))), lines[n]) << "line " << n + 1;
  EXPECT_EQ(CSrcLoc::GetTextLine(CSrcLoc(mainId_, U32(lines.size() + 2))), "");

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("edited.c");
  const auto write = [&path](const QByteArray& text) {
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(text);
  };
  write("int a;\r\nint b;\r\n");
  EXPECT_EQ(GetSourcePlainText(path), "int a;\nint b;\n");
  write("int a;\nint bb;\nint c;\n");
  EXPECT_EQ(GetSourcePlainText(path), "int a;\nint bb;\nint c;\n");
}

}  // namespace
}  // namespace tarsus::test
