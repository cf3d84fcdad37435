// A debug session driven by a project script, through the main window's
// command handlers, on the simulated "MPS2-AN386" (scriptrun), against
// gdb-multiarch driving qemu-system-arm ("mps2-an386") through the same
// steps: the program halts at the break-at symbol the project set, a source
// breakpoint stops it at the first address gdb gives for the line, a global
// read there holds what gdb reads, and a step into (source-level: the
// source window is the active code window) ends where gdb's step does.
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/QemuRunner.h"
#include "tests/support/ScriptRunTool.h"
#include "tests/support/ToolRunner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <set>
#include <sstream>

namespace tarsus::test {
namespace {

constexpr char kFirmware[] = "demo_mps2_soft_O0_d5";
constexpr char kLine[] = "calltree.c:80";
constexpr char kGlobal[] = "g_tick";
constexpr char kBreakSymbol[] = "idle_step";

std::string Hex(uint64_t value)
{
  std::ostringstream out;
  out << "0x" << std::hex << std::uppercase << value;
  return out.str();
}

uint64_t NmAddress(const std::string& elf, const std::string& name)
{
  for (const NmSymbol& s : Nm(elf)) {
    if (s.name == name)
      return s.addr;
  }
  ADD_FAILURE() << name << " not in nm's list";
  return 0;
}

// The first address of "info line F:N".
uint64_t InfoLineStart(const std::string& elf, const std::string& line)
{
  const std::string out = GdbBatch(elf, {"info line " + line});
  const size_t at = out.find("starts at address ");
  if (at == std::string::npos) {
    ADD_FAILURE() << out;
    return 0;
  }
  return std::stoull(out.substr(at + 18), nullptr, 0);
}

// A session: halt at the break-at symbol, a source breakpoint on the line,
// the global read there, then one step.
struct Session {
  const char* breakSymbol;
  const char* line;
  const char* step;     // the script's step command
  const char* gdbStep;  // gdb's
};
const Session kSession{kBreakSymbol, kLine, "Debug.StepInto", "step"};

std::string ProjectText(const std::string& elf, uint64_t global, const Session& s = kSession)
{
  std::ostringstream p;
  p << "void OnProjectLoad (void) {\n"
    << "  Project.SetDevice (\"MPS2-AN386\");\n"
    << "  Project.SetHostIF (\"USB\", \"\");\n"
    << "  Project.SetTargetIF (\"SWD\");\n"
    << "  Project.SetTIFSpeed (\"4 MHz\");\n"
    << "  Edit.SysVar (VAR_BREAK_AT_THIS_SYMBOL, \"" << s.breakSymbol << "\");\n"
    << "  File.Open (\"" << elf << "\");\n"
    << "}\n\n"
    << "int Session (void) {\n"
    << "  unsigned int pc;\n"
    << "  Debug.Connect ();\n"
    << "  Util.LogHex (\"start=\", Target.GetReg (\"15\"));\n"
    << "  Break.SetOnSrc (\"" << s.line << "\");\n"
    << "  Debug.Continue ();\n"
    << "  pc = 0xFFFFFFFF;\n"
    << "  while (pc == 0xFFFFFFFF) {\n"
    << "    Util.Sleep (1);\n"
    << "    pc = Target.GetReg (\"15\");\n"
    << "  }\n"
    << "  Util.LogHex (\"pc=\", pc);\n"
    << "  Util.LogHex (\"global=\", Target.ReadU32 (" << Hex(global) << "));\n"
    << "  " << s.step << " ();\n"
    << "  Util.LogHex (\"step=\", Target.GetReg (\"15\"));\n"
    << "  Debug.Disconnect ();\n"
    << "  return pc;\n"
    << "}\n";
  return p.str();
}

// After the breakpoint: $pc, the global, and $pc after the step.
std::vector<uint64_t> FromGdb(const std::string& elf, const Session& s = kSession)
{
  const std::string out = GdbOnQemu(elf, {std::string("break ") + s.line, "continue", "echo @@\\n", "p/x $pc", "echo @@\\n",
                                           std::string("p/x ") + kGlobal, s.gdbStep, "echo @@\\n", "p/x $pc"});
  std::vector<uint64_t> values;
  bool next = false;
  for (const std::string& line : TextLines(out)) {
    if (line == "@@") {
      next = true;
    } else if (next && line.find(" = ") != std::string::npos) {
      values.push_back(std::stoull(line.substr(line.find(" = ") + 3), nullptr, 0));
      next = false;
    }
  }
  return values;
}

TEST(ScriptSession, AProjectScriptDebugsAsGdbOnQemu)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_QEMU_AND_GDB();
  const std::string elf = FirmwareDir() + "/" + kFirmware + ".elf";
  QTemporaryDir dir;
  const std::string project = QDir(dir.path()).filePath("session.tdebug").toStdString();
  {
    QFile file(QString::fromStdString(project));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ProjectText(elf, NmAddress(elf, kGlobal)).c_str());
  }
  const ScriptRunOutput run = RunScriptRun({project, "Session"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::vector<uint64_t> gdb = FromGdb(elf);
  ASSERT_EQ(gdb.size(), 3u);

  // The break-at symbol OnProjectLoad set is where the connection halted.
  EXPECT_EQ(run.Value("start"), Hex(NmAddress(elf, kBreakSymbol)));
  EXPECT_EQ(gdb[0], InfoLineStart(elf, kLine));
  EXPECT_EQ(run.Value("pc"), Hex(gdb[0]));
  EXPECT_EQ(run.Value("global"), Hex(gdb[1]));
  EXPECT_EQ(run.Value("step"), Hex(gdb[2]));
  EXPECT_TRUE(run.HasLine("Session = " + std::to_string(gdb[0])));

  // The console's echo of each command, in order.
  const std::vector<std::string> echoes = {
    "Project.SetDevice (\"MPS2-AN386\");",
    "Project.SetHostIF (\"USB\", \"\");",
    "Project.SetTargetIF (\"SWD\");",
    "Project.SetTIFSpeed (\"4 MHz\");",
    "Edit.SysVar (VAR_BREAK_AT_THIS_SYMBOL, idle_step);",
    "File.Open (\"" + elf + "\");",
    "Debug.Connect();",
    std::string("Break.SetOnSrc (\"") + kLine + "\");",
    "Debug.Continue();",
    "Debug.StepInto();",
    "Debug.Disconnect();",
  };
  auto at = run.lines.begin();
  for (const std::string& echo : echoes) {
    at = std::find(at, run.lines.end(), echo);
    EXPECT_NE(at, run.lines.end()) << "missing or out of order: " << echo;
  }
}

// An -O2 build, whose line tables give many rows that are no statements: a
// source breakpoint on a line whose code begins with such a row, and a step
// over from it, halt where gdb's break and next do.
TEST(ScriptSession, OptimisedBreakpointAndStepOverHaltAsGdbOnQemu)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_QEMU_AND_GDB();
  const std::string elf = FirmwareDir() + "/demo_mps2_soft_O2_d5.elf";
  const Session session{"main", "main.c:27", "Debug.StepOver", "next"};
  // The line's first row is no statement: its statement begins later.
  std::set<uint64_t> rows, statements;
  for (const DecodedLine& r : ObjdumpDecodedLines(elf)) {
    if (r.file == "main.c" && r.line == 27) {
      rows.insert(r.address);
      if (r.statement)
        statements.insert(r.address);
    }
  }
  ASSERT_FALSE(statements.empty());
  ASSERT_LT(*rows.begin(), *statements.begin());
  QTemporaryDir dir;
  const std::string project = QDir(dir.path()).filePath("optimised.tdebug").toStdString();
  {
    QFile file(QString::fromStdString(project));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ProjectText(elf, NmAddress(elf, kGlobal), session).c_str());
  }
  const ScriptRunOutput run = RunScriptRun({project, "Session"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::vector<uint64_t> gdb = FromGdb(elf, session);
  ASSERT_EQ(gdb.size(), 3u);
  EXPECT_EQ(gdb[0], *statements.begin());
  EXPECT_EQ(run.Value("pc"), Hex(gdb[0]));
  EXPECT_EQ(run.Value("step"), Hex(gdb[2]));
}

// A failing call ends the run with the script host's error and exit code 1.
TEST(ScriptSession, AFailingFunctionEndsTheRun)
{
  QTemporaryDir dir;
  const QString project = QDir(dir.path()).filePath("fail.tdebug");
  QFile file(project);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("void OnProjectLoad (void) {\n  Util.Log (\"loaded\");\n}\n"
             "int Good (void) {\n  return 42;\n}\n");
  file.close();
  const ScriptRunOutput run = RunScriptRun({project.toStdString(), "Good", "Unknown"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.HasLine("loaded"));
  EXPECT_TRUE(run.HasLine("Good = 42"));
  EXPECT_NE(run.err.find("scriptrun: Unknown: "), std::string::npos) << run.err;
}

}  // namespace
}  // namespace tarsus::test
