// The load reads line programs on helper threads, and builds the store's
// line tables on one while it reads the symbols: the engine's records, every
// table of the store, its reports and its answers must be the same whatever
// the number of threads, on the firmware and on damaged copies of it. Fixed
// counts, so that the machine's processors change nothing. Also run under
// ThreadSanitizer.
#include "symbols/elf/Elf.h"
#include "symbols/elf/ElfDebugInfo.h"
#include "symbols/store/ElfApi.h"
#include "symbols/store/StoreInternal.h"
#include "symbols/store/StoreLock.h"
#include "tests/support/Firmware.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/QtMessages.h"
#include "tests/symbols/elf/ElfImageBuilder.h"
#include "tests/symbols/elf/ElfQueryWalk.h"
#include "tests/symbols/store/StoreTablesText.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace tarsus::test {
namespace {

// The engine's line records and unit file names.
std::vector<std::string> LinesOf(ELF_FILE* file)
{
  std::vector<std::string> out;
  for (U32 i = 0; i < ELF_GetSrcFileCount(); ++i)
    out.push_back(std::string("file ") + ELF_GetSrcFileName(i));
  for (U32 i = 0; i < ELF_GetLineCountOf(file); ++i) {
    const char* path = ELF_GetLineFile(file, i);
    std::ostringstream line;
    line << std::hex << ELF_GetLineAddr(file, i) << std::dec << ' ' << ELF_GetLineNumber(file, i) << ' '
         << ELF_GetLineColumn(file, i) << ' ' << ELF_IsLineEndSequence(file, i) << ' ' << (path ? path : "-");
    out.push_back(line.str());
  }
  return out;
}

// As the open reads them.
std::vector<std::string> EngineLines(const std::string& elf)
{
  ELF_FILE* file = ELF_Open(elf.c_str(), true);
  if (!file)
    return {};
  std::vector<std::string> out = LinesOf(file);
  ELF_Close(file);
  return out;
}

std::string Place(const CSrcLoc& loc)
{
  return ElfApi::GetSrcFilePath(loc.file).toStdString() + ":" + std::to_string(loc.line) + ":" +
         std::to_string(loc.column);
}

// The store's answers at every code address: function, location and the
// addresses of that location.
std::vector<std::string> StoreAnswers(const std::string& elf)
{
  std::vector<std::string> out;
  if (ElfApi::Load(QString::fromStdString(elf)) != 0)
    return out;
  {
    SymbolStoreLocker lock;
    for (ELF_SYM_HANDLE f : ElfApi::GetFunctions())
      out.push_back("function " + ElfApi::GetSymName(f, 1).toStdString());
    for (const QString& path : ElfApi::GetSrcFilePaths())
      out.push_back("path " + path.toStdString());
    const I64 low = ElfApi::GetNextMappedAddr(0);
    const I64 high = ElfApi::GetPrevMappedAddr(0xFFFFFFFF);
    for (I64 a = low; low >= 0 && a <= high; a += 2) {
      const U32 at = static_cast<U32>(a);
      const CSrcLoc loc = ElfApi::GetSrcLoc(at);
      std::ostringstream text;
      text << std::hex << at << ' ' << ElfApi::GetSymName(ElfApi::GetFuncAtAddr(at, false), 1).toStdString() << ' '
           << Place(loc);
      for (U32 code : ElfApi::GetAddrsOfSrcLoc(loc))
        text << ' ' << code;
      out.push_back(text.str());
    }
  }
  ElfApi::Close();
  return out;
}

// Every table of the store and the load's reports, its timing lines aside.
std::vector<std::string> LoadedTables(const std::string& elf, U32 threads)
{
  ELF_SetLoadThreads(threads);
  QtMessages messages;
  MessageCapture reports;
  std::vector<std::string> out = {"load " + std::to_string(ElfApi::Load(QString::fromStdString(elf)))};
  {
    SymbolStoreLocker lock;
    const std::vector<std::string> tables = StoreTablesText();
    out.insert(out.end(), tables.begin(), tables.end());
  }
  ElfApi::Close();
  static const QRegularExpression timing(QStringLiteral("\\bms\\b"));
  for (const QString& text : messages.Texts())
    if (!text.contains(timing))
      out.push_back("message " + text.toStdString());
  for (const QString& text : reports.Texts())
    if (!text.contains(timing))
      out.push_back("report " + text.toStdString());
  return out;
}

// The first line where the two differ, with its neighbours; empty when none.
std::string FirstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i])
    ++i;
  if (i == a.size() && i == b.size())
    return std::string();
  std::string text = "line " + std::to_string(i);
  for (size_t j = i; j < i + 3; ++j)
    text += "\n  " + (j < a.size() ? a[j] : "(end)") + "  |  " + (j < b.size() ? b[j] : "(end)");
  return text;
}

void ExpectSameTablesForEveryCount(const std::string& elf, const std::string& what, bool loads)
{
  SCOPED_TRACE(what);
  const std::vector<std::string> serial = LoadedTables(elf, 1);
  ASSERT_GT(serial.size(), 100u);
  if (loads)
    ASSERT_EQ(serial.front(), "load 0");
  for (U32 threads : {2u, 3u, 5u}) {
    SCOPED_TRACE(threads);
    EXPECT_EQ(FirstDifference(LoadedTables(elf, threads), serial), "");
  }
}

class ParallelLoad : public testing::TestWithParam<U32> {
protected:
  void SetUp() override { previous_ = qInstallMessageHandler(DropDebugMessages); }
  void TearDown() override
  {
    ELF_SetLoadThreads(0);
    qInstallMessageHandler(previous_);
  }

private:
  QtMessageHandler previous_ = nullptr;
};

const char* const kVariants[] = {"demo_O0_d4", "demo_O2_d5", "demo_be_O0_d4", "demo_tu_O2_d4"};

TEST_P(ParallelLoad, SameRecordsAndAnswersAsOneThread)
{
  TARSUS_REQUIRE_FIRMWARE();
  for (const char* name : kVariants) {
    SCOPED_TRACE(name);
    const FirmwareVariant* v = FindFirmware(name);
    ASSERT_TRUE(v);
    ELF_SetLoadThreads(1);
    const std::vector<std::string> lines = EngineLines(v->Elf());
    const std::vector<std::string> answers = StoreAnswers(v->Elf());
    ASSERT_GT(lines.size(), 100u);
    ASSERT_GT(answers.size(), 100u);
    ELF_SetLoadThreads(GetParam());
    EXPECT_EQ(EngineLines(v->Elf()), lines);
    EXPECT_EQ(StoreAnswers(v->Elf()), answers);
  }
}

// The store's load gives the engine's line records back once its tables are
// built; asked for later, they are read again, the same.
TEST(ParallelLoadLines, GivenBackThenReadAgainTheSame)
{
  TARSUS_REQUIRE_FIRMWARE();
  const FirmwareVariant* v = FindFirmware("demo_O2_d5");
  ASSERT_TRUE(v);
  const QtMessageHandler previous = qInstallMessageHandler(DropDebugMessages);
  const std::vector<std::string> lines = EngineLines(v->Elf());
  ASSERT_GT(lines.size(), 100u);
  ASSERT_EQ(ElfApi::Load(QString::fromStdString(v->Elf())), 0);
  {
    SymbolStoreLocker lock;
    EXPECT_EQ(LinesOf(ElfApi::Store.ProgramFile), lines);
  }
  ElfApi::Close();
  qInstallMessageHandler(previous);
}

class ParallelLoadTables : public testing::Test {
protected:
  void TearDown() override { ELF_SetLoadThreads(0); }
};

TEST_F(ParallelLoadTables, SameAsOneThread)
{
  TARSUS_REQUIRE_FIRMWARE();
  for (const char* name : {"demo_O0_d4", "demo_O2_d5", "demo_tu_O2_d4"}) {
    const FirmwareVariant* v = FindFirmware(name);
    ASSERT_TRUE(v);
    ExpectSameTablesForEveryCount(v->Elf(), name, true);
  }
}

// Damaged line programs, entries and ranges: the steps run in another order
// beside the line tables, and must still build and report the same.
TEST_F(ParallelLoadTables, SameOnDamagedFiles)
{
  TARSUS_REQUIRE_FIRMWARE();
  struct Case {
    const char* section;
    bool cut;  // else 40 bytes at a third of it wiped
  };
  const Case cases[] = {{".debug_line", false}, {".debug_line", true}, {".debug_info", true},
                        {".debug_rnglists", false}};
  const FirmwareVariant* v = FindFirmware("demo_O2_d5");
  ASSERT_TRUE(v);
  const std::vector<U8> original = ReadBytes(v->Elf());
  for (const Case& c : cases) {
    const U32 size =
        static_cast<U32>(DamageSection(original, c.section, 0xFFFFFFFF, 0, {}).size() - original.size());
    ASSERT_GT(size, 0u) << "no " << c.section;
    const std::vector<U8> damaged = c.cut ? DamageSection(original, c.section, size / 2, 0, {})
                                          : DamageSection(original, c.section, 0xFFFFFFFF, size / 3,
                                                          std::vector<U8>(40, 0xFF));
    ExpectSameTablesForEveryCount(WriteTempFile("parallel_load_damaged.elf", damaged),
                                  std::string(c.section) + (c.cut ? " cut in half" : " wiped at a third"), false);
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, ParallelLoad, testing::Values(2u, 3u, 5u));

}  // namespace
}  // namespace tarsus::test
