// The writer over every firmware variant and over damaged copies of real
// firmware: it never crashes (the sanitizers watch every read), speaks
// only through its log callback, and its text is whole: every exported
// section has its heading, or write says it failed.
#include "tests/support/Firmware.h"
#include "tests/symbols/elf/ElfQueryWalk.h"
#include "tests/ui/source/AsmExportSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

namespace tarsus::test {
namespace {

// Counts matches that do not overlap, since the search resumes after the whole of each hit. The
// text searched for must not be empty: the step is its length, so an empty one would find the same
// place forever.
size_t RobustCount(const std::string& text, const std::string& what)
{
  size_t n = 0;
  for (size_t pos = 0; (pos = text.find(what, pos)) != std::string::npos; pos += what.size())
    ++n;
  return n;
}

// Rows of the header's section table.
size_t RobustTableRows(const std::string& text)
{
  const size_t table = text.find("  Exported Sections:\n");
  const size_t end = text.find("*/\n", table);
  // Without this check a missing title would make substr throw, and a missing comment end would
  // count indented lines of the code below as table rows.
  if (table == std::string::npos || end == std::string::npos)
    return 0;
  // A row is a newline followed by four spaces. The title begins the substring and so has no
  // newline of its own. With the heading row and three sections there are four matches, less one
  // gives 3.
  return RobustCount(text.substr(table, end - table), "\n    ") - 1;  // less the heading row
}

// What every outcome must hold, whatever the input.
void RobustCheckWhole(const AsmExportOutcome& o, const std::string& what)
{
  // A failed ASSERT below leaves this function only; the calling test goes on, and the trace tells
  // which input was meant.
  SCOPED_TRACE(what);
  ASSERT_EQ(o.create, 0);
  // strlen stops at the first zero byte, so the two lengths agree only if the text holds none.
  EXPECT_EQ(std::strlen(o.text.c_str()), o.text.size()) << "no zero byte inside the text";
  ASSERT_NE(o.text.find("    .syntax unified\n"), std::string::npos);
  // RunAsmExport stores each message as its level, a space and the text, so this demands level 1
  // of all of them.
  for (const std::string& m : o.messages)
    EXPECT_EQ(m.compare(0, 2, "1 "), 0) << m;
  const size_t sections = RobustCount(o.text, "*       Section ");
  // Success and failure are held to different rules. After success the headings must match the
  // header's table in number; after a failure the text may end early, so only the return code and
  // the last message, which must begin by naming a section, are checked.
  if (o.write == 0) {
    EXPECT_EQ(sections, RobustTableRows(o.text)) << "every exported section is written";
    EXPECT_EQ(o.text.compare(o.text.size() - 2, 2, "\n\n"), 0);
  } else {
    EXPECT_EQ(o.write, -1);
    ASSERT_FALSE(o.messages.empty());
    EXPECT_EQ(o.messages.back().rfind("1 failed to print section .", 0), 0u) << o.messages.back();
  }
  // Progress must rise strictly, with no value repeated. Starting at 1 lets a run with one report
  // or none pass.
  for (size_t k = 1; k < o.progress.size(); ++k)
    EXPECT_GT(o.progress[k], o.progress[k - 1]);
}

TEST(AsmExportRobustness, EveryVariantIsWrittenWhole)
{
  TARSUS_REQUIRE_FIRMWARE();
  const ASMEXPORT_OPTIONS options{ASMEXPORT_REMOVE_TRAILING_NOPS, 4, 10100};
  for (const FirmwareVariant& v : FirmwareVariants()) {
    AsmExportProgram program(v);
    ASSERT_TRUE(program.Ok()) << v.name;
    const AsmExportOutcome o = RunAsmExport(&options, v.name + ".s", v.Elf());
    RobustCheckWhole(o, v.name);
    EXPECT_EQ(o.write, 0) << v.name;
    ASSERT_FALSE(o.progress.empty());
    EXPECT_LE(o.progress.back(), 200);
    EXPECT_GE(o.progress.back(), 199) << "code and data each report up to 100";
  }
}

TEST(AsmExportRobustness, LargeFirmwareIsWrittenWhole)
{
  TARSUS_REQUIRE_FIRMWARE();
  AsmExportProgram program(TARSUS_MEDIUM_FIRMWARE, false, false);
  ASSERT_TRUE(program.Ok());
  const ASMEXPORT_OPTIONS options{ASMEXPORT_REMOVE_TRAILING_NOPS, 4, 10100};
  const AsmExportOutcome o = RunAsmExport(&options, "medium.s", TARSUS_MEDIUM_FIRMWARE);
  RobustCheckWhole(o, "medium");
  EXPECT_EQ(o.write, 0);
  EXPECT_GT(o.text.size(), 1000000u);
}

struct RobustDamage {
  const char* section;
  U32 cut;       // 0xFFFFFFFF keeps the size
  size_t patch;  // bytes of random patch
  bool fails;    // write reports the section as failed
};

TEST(AsmExportRobustness, DamagedProgramFilesGiveMessagesNotCrashes)
{
  TARSUS_REQUIRE_FIRMWARE();
  const RobustDamage damages[] = {
    {".isr_vector", 2, 0, true},  // no whole word
    {".isr_vector", 0xFFFFFFFF, 64, false},
    {".text", 0xFFFFFFFF, 4000, false},
    {".text", 1001, 0, false},
    {".rodata", 0xFFFFFFFF, 200, false},
    {".data", 0xFFFFFFFF, 300, false},
    {".symtab", 0xFFFFFFFF, 3000, false},
    {".symtab", 800, 0, false},
    {".strtab", 0xFFFFFFFF, 500, false},
  };
  // The fixed seed gives the same patches on each run, so a failure can be repeated. The generator
  // is shared by both firmware files, so adding or resizing a table entry changes the patches of
  // the later ones.
  std::mt19937 random(50);
  const ASMEXPORT_OPTIONS options{ASMEXPORT_REMOVE_TRAILING_NOPS, 0, 10100};
  size_t exported = 0;
  for (const char* name : {"demo_O2_d5", "demo_O0_d4"}) {
    const FirmwareVariant* v = FindFirmware(name);
    ASSERT_NE(v, nullptr);
    const std::vector<U8> original = ReadBytes(v->Elf());
    for (const RobustDamage& d : damages) {
      std::vector<U8> patch(d.patch);
      for (U8& b : patch)
        b = static_cast<U8>(random());
      const std::vector<U8> image = DamageSection(original, d.section, d.cut, 0, patch);
      // If the damage changed nothing, the run would only repeat the undamaged case and prove
      // nothing.
      ASSERT_NE(image, original) << d.section;
      const std::string path = ::testing::TempDir() + "/asmexport_damaged.elf";
      // The stream is a temporary, so the file is closed at the end of this statement, before the
      // program is loaded from it.
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                  static_cast<std::streamsize>(image.size()));
      const std::string what = std::string(name) + " " + d.section + " cut " + std::to_string(d.cut) + " patch " +
                               std::to_string(d.patch);
      // Lives for one turn of the loop: its destructor closes the store before the next copy
      // overwrites the same path.
      AsmExportProgram program(path, false, false);
      if (!program.Ok())
        continue;  // the store refused the file: nothing to export
      const AsmExportOutcome o = RunAsmExport(&options, "damaged.s", path);
      ++exported;
      RobustCheckWhole(o, what);
      if (d.fails) {
        EXPECT_EQ(o.write, -1) << what;
      }
    }
  }
  // Two firmware files with nine damages each make 18 exports. A copy refused by the store is
  // skipped above, so this count is what reveals it.
  EXPECT_EQ(exported, 2 * std::size(damages)) << "the store loads every damaged copy";
}

// The files the ELF fuzzer once broke the engine with.
TEST(AsmExportRobustness, FuzzerRegressionFiles)
{
  TARSUS_REQUIRE_FIRMWARE();
  const ASMEXPORT_OPTIONS options{ASMEXPORT_REMOVE_TRAILING_NOPS, 4, 10100};
  for (const auto& entry : std::filesystem::directory_iterator(TARSUS_ELF_FUZZ_REGRESSIONS)) {
    AsmExportProgram program(entry.path().string(), false, false);
    if (program.Ok())
      RobustCheckWhole(RunAsmExport(&options, "fuzz.s", entry.path().string()), entry.path().filename().string());
  }
}

TEST(AsmExportRobustness, EntryPointsRefuseMissingArguments)
{
  // Starts as a non-null dummy that is not dereferenced here, so the null check below proves that
  // a refused create clears the caller's pointer.
  ASMEXPORT_CONTEXT* context = reinterpret_cast<ASMEXPORT_CONTEXT*>(1);
  EXPECT_EQ(ASMEXPORT_Create(nullptr, "x", nullptr, &context), -1);
  EXPECT_EQ(context, nullptr);
  EXPECT_EQ(ASMEXPORT_Create(nullptr, "x", nullptr, nullptr), -1);
  EXPECT_EQ(ASMEXPORT_Write(nullptr, "x", nullptr), -1);
  EXPECT_EQ(ASMEXPORT_Free(nullptr), 0);
}

}  // namespace
}  // namespace tarsus::test
