// The load reads line programs on helper threads: the engine's records and
// the store's answers must be the same whatever the number of threads.
// Fixed counts, so that the machine's processors change nothing. Also run
// under ThreadSanitizer.
#include "symbols/elf/Elf.h"
#include "symbols/elf/ElfDebugInfo.h"
#include "symbols/store/ElfApi.h"
#include "symbols/store/StoreInternal.h"
#include "symbols/store/StoreLock.h"
#include "tests/support/Firmware.h"
#include "tests/support/QtMessages.h"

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

INSTANTIATE_TEST_SUITE_P(Threads, ParallelLoad, testing::Values(2u, 3u, 5u));

}  // namespace
}  // namespace tarsus::test
