// The program-file queries and the expression evaluation of project scripts
// (Elf.*) run by scriptrun, against readelf and nm: the entry point and the
// entry function, the lowest load address, the byte order, what they give
// without a program, and the report and value of an expression while the
// target is halted.
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/ScriptRunTool.h"
#include "tests/support/ToolRunner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <sstream>

namespace tarsus::test {
namespace {

// Checks what project scripts get from the program-file functions by running them in scriptrun and
// searching its printed lines. RunElfQueries writes a project into a folder, passes it to the tool
// with the names of the script functions to run, and hands back the output. Expected values come
// partly from nm and readelf and partly from tables in the tests, and Returned puts an address
// into the form in which a script function's result is printed. The export test also looks at the
// files left on disk.
constexpr char kElfQueryFirmware[] = "demo_mps2_soft_O0_d5";

// A project that selects the simulated device, opens the program (none
// when empty) and defines the functions; scriptrun runs the named ones.
ScriptRunOutput RunElfQueries(const std::string& elf, const std::string& functions,
                              const std::vector<std::string>& run, const QString& projectDir = QString())
{
  // This folder is deleted on return, so a caller that wants to read files the script wrote must
  // pass a projectDir of its own.
  QTemporaryDir dir;
  const std::string project =
    QDir(projectDir.isEmpty() ? dir.path() : projectDir).filePath("elf.tdebug").toStdString();
  std::ostringstream p;
  p << "void OnProjectLoad (void) {\n"
    << "  Project.SetDevice (\"MPS2-AN386\");\n"
    << "  Project.SetHostIF (\"USB\", \"\");\n"
    << "  Project.SetTargetIF (\"SWD\");\n"
    << "  Edit.SysVar (VAR_BREAK_AT_THIS_SYMBOL, \"main\");\n";
  if (!elf.empty())
    p << "  File.Open (\"" << elf << "\");\n";
  // These four functions are in the project of each run, so the text in functions must not define
  // the same names again.
  p << "}\n\n"
    << "int EntryPC (void) {\n  return Elf.GetEntryPointPC ();\n}\n"
    << "int EntryFunc (void) {\n  return Elf.GetEntryFuncPC ();\n}\n"
    << "int Base (void) {\n  return Elf.GetBaseAddr ();\n}\n"
    << "int Endian (void) {\n  return Elf.GetEndianess ();\n}\n"
    << functions;
  {
    // The inner block closes the file, which flushes it, before scriptrun opens it.
    QFile file(QString::fromStdString(project));
    // EXPECT and not ASSERT: gtest's fatal assertions need a function that returns void.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(p.str().c_str());
  }
  std::vector<std::string> args{project};
  args.insert(args.end(), run.begin(), run.end());
  return RunScriptRun(args);
}

// nm's address, Thumb bit cleared.
uint64_t ElfQueryNmAddress(const std::string& elf, const std::string& name)
{
  const std::string text = NmAddressText(elf, name);
  EXPECT_FALSE(text.empty()) << name << " not in nm's list";
  // A missing symbol gives 0 after the failure above, since std::stoull throws on an empty text.
  return text.empty() ? 0 : std::stoull(text, nullptr, 16);
}

std::string Returned(const std::string& function, uint64_t value)
{
  // Script results are printed as signed 32-bit numbers, so the low 32 bits are sign-extended:
  // 0x10000000 gives "268435456", 0xF0000000 gives "-268435456".
  return function + " = " + std::to_string(static_cast<int64_t>(static_cast<int32_t>(value)));
}

TEST(ElfQueriesRun, TheProgramFileQueriesGiveReadelfsAndNmsValues)
{
  TARSUS_REQUIRE_FIRMWARE();
  if (!HaveProgram(CrossTool("readelf")) || !HaveProgram(CrossTool("nm")))
    TARSUS_MISSING() << "the cross readelf or nm missing";
  struct Case {
    const char* firmware;
    int endianness;
  };
  const Case cases[] = {{kElfQueryFirmware, 0}, {"demo_be_O0_d4", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firmware);
    const std::string elf = FirmwareDir() + "/" + c.firmware + ".elf";
    const ScriptRunOutput run = RunElfQueries(elf, "", {"EntryPC", "EntryFunc", "Base", "Endian"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // All ones means no LOAD segment seen yet; the first one replaces it through std::min, and the
    // ASSERT below catches a list without any. The physical address counts, as initialised data
    // may be loaded elsewhere than it runs.
    uint64_t lowest = ~0ull;
    for (const RefSegment& s : ReadelfSegments(elf)) {
      if (s.type == "LOAD")
        lowest = std::min(lowest, s.paddr);
    }
    ASSERT_NE(lowest, ~0ull);
    // Thumb addresses without their mode bit.
    EXPECT_TRUE(run.HasLine(Returned("EntryPC", ReadelfEntry(elf) & ~1ull)));
    // The entry function is expected to be main, while EntryPC is compared with the entry address
    // in the ELF header.
    EXPECT_TRUE(run.HasLine(Returned("EntryFunc", ElfQueryNmAddress(elf, "main") & ~1ull)));
    EXPECT_TRUE(run.HasLine(Returned("Base", lowest)));
    EXPECT_TRUE(run.HasLine("Endian = " + std::to_string(c.endianness)));
  }
}

TEST(ElfQueriesRun, WithoutAProgramFileTheQueriesGiveTheirEmptyValues)
{
  const ScriptRunOutput run = RunElfQueries("", "", {"EntryPC", "EntryFunc", "Base", "Endian"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Only the two -1 lines differ from real answers here: "Endian = 0" is also what the first
  // firmware above gives.
  for (const char* line : {"EntryPC = -1", "EntryFunc = -1", "Base = 0", "Endian = 0"})
    EXPECT_TRUE(run.HasLine(line)) << line;
}

// The report's lines of a value.
std::vector<std::string> ReportLines(const ScriptRunOutput& run)
{
  std::vector<std::string> lines;
  for (const std::string& line : run.lines) {
    // rfind with position 0 tests for a prefix. The lower-case "error" takes in "error code: " and
    // "error: " but not the "Error parsing expression" message, which is checked apart from the
    // report.
    if (line.rfind("value ", 0) == 0 || line.rfind("byte size: ", 0) == 0 || line.rfind("error", 0) == 0)
      lines.push_back(line);
  }
  return lines;
}

TEST(ElfQueriesRun, AnExpressionIsEvaluatedWhileHalted)
{
  TARSUS_REQUIRE_FIRMWARE();
  if (!HaveProgram(CrossTool("nm")))
    TARSUS_MISSING() << "the cross nm missing";
  const std::string elf = FirmwareDir() + "/" + kElfQueryFirmware + ".elf";
  const uint64_t array = ElfQueryNmAddress(elf, "g_array");
  struct Case {
    const char* expression;
    std::string returned;
    // The report's lines; an array's double and bytes lines are left out.
    std::vector<std::string> report;
    bool isArray;
    const char* failure;  // the line that reports a failed call, or null
  };
  std::ostringstream hexArray;
  hexArray << std::hex << array;
  // The double line shows the four bytes read as a float: 25 is 0x19, and 25 * 2^-149 is
  // 3.50325e-44. The whole array evaluates to its address, and its 28 bytes are seven elements of
  // 4. A failed read still reports zero values, with fffffffc being -4 in 32 bits, while a parse
  // error yields no report lines.
  const Case cases[] = {
    {"g_array[5]", "Expr = 25",
     {"value as double: 3.50325e-44", "value as dec int: 25", "value as hex int: 19", "value bytes: 19 00 00 00",
      "byte size: 4"},
     false, nullptr},
    {"g_array", Returned("Expr", array),
     {"value as dec int: " + std::to_string(array), "value as hex int: " + hexArray.str(), "byte size: 28"},
     true, nullptr},
    // Nothing answers there: the error's code and text, no result.
    {"*(int*)0xF0000000", "Expr = 0",
     {"value as double: 0", "value as dec int: 0", "value as hex int: 0", "value bytes: ", "error code: fffffffc",
      "error: data readout error"},
     false,
     "Elf.GetExprValue (\"*(int*)0xF0000000\"): Error evaluating expression. data readout error"},
    {"(a +", "Expr = 0", {}, false, "Error parsing expression"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    // The result is held in v so that the session is closed before returning. The expression goes
    // unescaped into a script string, so it must hold no quotes or backslashes.
    const std::string functions = std::string("int Expr (void) {\n  int v;\n  Debug.Connect ();\n") +
                                  "  v = Elf.GetExprValue (\"" + c.expression + "\");\n" +
                                  "  Debug.Disconnect ();\n  return v;\n}\n";
    const ScriptRunOutput run = RunElfQueries(elf, functions, {"Expr"});
    std::ostringstream all;
    for (const std::string& line : run.lines)
      all << line << "\n";
    EXPECT_TRUE(run.HasLine(c.returned)) << all.str() << run.err;
    std::vector<std::string> report = ReportLines(run);
    if (c.isArray) {
      report.erase(std::remove_if(report.begin(), report.end(),
                                  [](const std::string& l) {
                                    return l.rfind("value as double: ", 0) == 0 || l.rfind("value bytes: ", 0) == 0;
                                  }),
                   report.end());
    }
    // Compares the whole list, so an extra line or another order fails too.
    EXPECT_EQ(report, c.report) << all.str();
    // Looked for in successful cases as well, which must print neither message.
    const bool failed = std::any_of(run.lines.begin(), run.lines.end(), [](const std::string& l) {
      return l.find("Error parsing expression") != std::string::npos ||
             l.find("Error evaluating expression") != std::string::npos;
    });
    EXPECT_EQ(failed, c.failure != nullptr) << all.str();
    if (c.failure) {
      EXPECT_TRUE(std::any_of(run.lines.begin(), run.lines.end(),
                              [&c](const std::string& l) { return l.find(c.failure) != std::string::npos; }))
        << all.str();
    }
  }
}

// A script writes the disassembly inside the project directory; a path
// outside it, which no user confirmed, is refused and nothing is written.
TEST(ElfQueriesRun, AScriptExportsTheDisassemblyOnlyWhereItMayWrite)
{
  TARSUS_REQUIRE_FIRMWARE();
  const std::string elf = FirmwareDir() + "/" + kElfQueryFirmware + ".elf";
  QTemporaryDir outside;
  const std::string outsidePath = QDir(outside.path()).filePath("outside.dis").toStdString();
  const std::string functions = "int Inside (void) {\n  return File.ExportDisassembly (\"inside.dis\");\n}\n"
                                "int Outside (void) {\n  return File.ExportDisassembly (\"" +
                                outsidePath + "\");\n}\n";
  // Owned by the test, so that inside.dis outlives RunElfQueries and can be read below.
  QTemporaryDir dir;
  const ScriptRunOutput run = RunElfQueries(elf, functions, {"Inside", "Outside"}, dir.path());
  EXPECT_TRUE(run.HasLine("Inside = 0")) << run.err;
  EXPECT_TRUE(run.HasLine("Outside = -1")) << run.err;
  QFile inside(QDir(dir.path()).filePath("inside.dis"));
  ASSERT_TRUE(inside.open(QIODevice::ReadOnly));
  // The line break before the name demands a label at the start of a line; main as a branch
  // operand would not do.
  EXPECT_TRUE(inside.readAll().contains("\nmain:"));
  // The -1 alone would not show whether a file had been created before the refusal.
  EXPECT_FALSE(QFile::exists(QString::fromStdString(outsidePath)));
}

}  // namespace
}  // namespace tarsus::test
