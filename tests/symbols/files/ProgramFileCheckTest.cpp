// The check a file passes before it replaces the open program: the demo
// firmware opens, files that are no program or a broken one give the ELF
// engine's numbered reason, and the open program and its reports stay as
// they were.
#include "core/ErrorTable.h"
#include "symbols/elf/Elf.h"
#include "symbols/files/ProgramFileCheck.h"
#include "tests/support/Firmware.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace tarsus::test {
namespace {

struct CheckCase {
  const char* name;
  const char* file;  // name as written into the test's folder
  // The file's bytes from the demo firmware's: its first `keep` bytes
  // (-1 all), or `text` when no firmware is used.
  int keep;
  const char* text;
  const char* problem;
};

int g_reports = 0;

class ProgramFileCheck : public testing::TestWithParam<CheckCase> {
protected:
  static void SetUpTestSuite() { ERR_Init(); }
  void SetUp() override
  {
    g_reports = 0;
    ELF_ReportCallback.store([](const ELF_REPORT*) { ++g_reports; });
  }
  void TearDown() override { ELF_ReportCallback.store(nullptr); }
  QTemporaryDir dir;
};

TEST_P(ProgramFileCheck, GivesTheReasonOfAFileThatCannotBeTheProgram)
{
  const CheckCase& c = GetParam();
  QByteArray bytes = c.text;
  if (c.keep != 0) {
    TARSUS_REQUIRE_FIRMWARE();
    const FirmwareVariant* demo = FindFirmware("demo_mps2_soft_O0_d5");
    ASSERT_NE(demo, nullptr);
    QFile elf(QString::fromStdString(demo->Elf()));
    ASSERT_TRUE(elf.open(QIODevice::ReadOnly));
    bytes = c.keep < 0 ? elf.readAll() : elf.read(c.keep);
  }
  const QString path = dir.filePath(c.file);
  QFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(bytes);
  out.close();

  ELF_FILE* const current = ELF_CurrentFile.load();
  EXPECT_EQ(ProgramFileProblem(path).toStdString(), std::string(c.problem)) << c.name;
  EXPECT_EQ(ELF_CurrentFile.load(), current);
  EXPECT_EQ(ELF_GetFileInSlot(0), nullptr);
  EXPECT_EQ(g_reports, 0);
}

INSTANTIATE_TEST_SUITE_P(
  Files, ProgramFileCheck,
  testing::Values(CheckCase{"program", "demo.elf", -1, "", ""},
                  CheckCase{"program without extension", "demo", -1, "", ""},
                  CheckCase{"truncated program", "cut.elf", 5000, "", "ELF error (1031): unexpected file size."},
                  CheckCase{"text without extension", "passwd", 0, "root:x:0:0:root:/root:/bin/sh\n",
                            "ELF error (1023): file not tagged with ELF magic number."},
                  CheckCase{"text named as a program", "notes.axf", 0, "some notes\n",
                            "ELF error (1023): file not tagged with ELF magic number."},
                  CheckCase{"empty without extension", "empty", 0, "", "ELF error (1031): unexpected file size."},
                  CheckCase{"raw binary is not checked", "image.bin", 0, "any bytes", ""},
                  CheckCase{"HEX is not checked here", "image.hex", 0, "not a record\n", ""}),
  [](const testing::TestParamInfo<CheckCase>& info) {
    std::string name = info.param.name;
    for (char& ch : name)
      if (!isalnum(static_cast<unsigned char>(ch)))
        ch = '_';
    return name;
  });

}  // namespace
}  // namespace tarsus::test
