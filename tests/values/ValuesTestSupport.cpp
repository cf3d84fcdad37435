/*
 * Runs symquery and gdb for the tests and turns their output into strings to compare with, and
 * keeps a program loaded in the symbol store for as long as a LoadedProgram lives. Many gdb
 * commands share one run: MarkedScript puts a numbered marker before each, and SplitMarkedAnswers
 * sorts the output back by those numbers. The store and the Qt message handler are global, so one
 * LoadedProgram should end before the next begins.
 */
#include "tests/values/ValuesTestSupport.h"

#include "symbols/store/ElfApi.h"
#include "tests/support/CrossTools.h"
#include "tests/support/QemuRunner.h"
#include "tests/support/ToolRunner.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tarsus::test {

namespace {

// Text of nothing but white space gives an empty string; if a first character is found, a last one
// exists too.
std::string Trimmed(const std::string& text)
{
  const size_t first = text.find_first_not_of(" \n\r\t");
  const size_t last = text.find_last_not_of(" \n\r\t");
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The load writes its step times to the Qt debug stream.
void DropDebugMessages(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
  if (type != QtDebugMsg)
    qt_message_output(type, context, text);
}

}  // namespace

std::vector<std::string> SymQueryLines(const std::vector<std::string>& args)
{
  std::vector<std::string> argv{TestTool("symquery")};
  argv.insert(argv.end(), args.begin(), args.end());
  const ToolResult r = RunTool(argv);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> lines;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

namespace {

// A marker before every command splits the output; errors go to standard error.
std::vector<std::string> MarkedScript(const std::vector<std::string>& commands)
{
  std::vector<std::string> script;
  for (size_t i = 0; i < commands.size(); ++i) {
    // The doubled backslash leaves \n in the script for gdb's echo to turn into a line end, which
    // keeps the marker on a line of its own.
    script.push_back("echo @@" + std::to_string(i) + "\\n");
    script.push_back(commands[i]);
  }
  script.push_back("echo @@end\\n");
  return script;
}

// After "@@3" lines go to answers[3] until the next marker; "@@end" stops the collecting. Output
// ahead of the first marker, such as that of setup commands, is dropped. A command that printed
// nothing keeps its empty answer, so the indexes still match the commands.
std::vector<std::string> SplitMarkedAnswers(const std::string& output, size_t count)
{
  std::vector<std::string> answers(count);
  long current = -1;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("@@", 0) == 0) {
      current = line == "@@end" ? -1 : std::stol(line.substr(2));
      continue;
    }
    if (current >= 0 && size_t(current) < answers.size())
      answers[size_t(current)] += line + "\n";
  }
  for (std::string& a : answers)
    a = Trimmed(a);
  return answers;
}

}  // namespace

std::vector<std::string> GdbAnswers(const std::string& elf, const std::vector<std::string>& commands)
{
  return SplitMarkedAnswers(GdbBatch(elf, MarkedScript(commands)), commands.size());
}

std::vector<std::string> GdbAnswersOnQemu(const std::string& elf, const std::vector<std::string>& setup,
                                          const std::vector<std::string>& commands)
{
  std::vector<std::string> script = setup;
  const std::vector<std::string> marked = MarkedScript(commands);
  script.insert(script.end(), marked.begin(), marked.end());
  return SplitMarkedAnswers(GdbOnQemu(elf, script), commands.size());
}

std::string PrintedValue(const std::string& answer)
{
  // The first " = " ends gdb's value number, so later ones stay in the value: "$1 = {a = 4}" gives
  // "{a = 4}".
  const size_t eq = answer.find(" = ");
  return answer.rfind("$", 0) == 0 && eq != std::string::npos ? answer.substr(eq + 3) : std::string();
}

LoadedProgram::LoadedProgram(const std::string& elf)
{
  // Installed before the load, whose messages it is there to drop.
  previous_ = qInstallMessageHandler(DropDebugMessages);
  ok_ = ElfApi::Load(QString::fromStdString(elf)) == 0;
  // A constructor cannot use ASSERT, which returns a value-less return, so callers have to check
  // Ok() before using the store.
  EXPECT_TRUE(ok_) << elf;
}

LoadedProgram::~LoadedProgram()
{
  ElfApi::Close();
  qInstallMessageHandler(previous_);
}

}  // namespace tarsus::test

namespace tarsus::test {

ELF_SYM_HANDLE GlobalVariable(const char* name)
{
  // The search result is filtered again by exact name and by tag, so a function or a type of the
  // same name is not taken for the variable.
  for (ELF_SYM_HANDLE h : ElfApi::FindSymsByName(QString::fromLatin1(name), true, false, false, false, false))
    if (ElfApi::GetSymName(h, 0) == QLatin1String(name) && ElfApi::GetSymTag(h) == ElfApi::kTagVariable)
      return h;
  return 0;
}

void LoadedDemoTest::SetUp()
{
  TARSUS_REQUIRE_FIRMWARE();
  variant = FindFirmware("demo_O0_d5");
  ASSERT_TRUE(variant);
  program = std::make_unique<LoadedProgram>(variant->Elf());
  ASSERT_TRUE(program->Ok());
}

CSymbol LoadedDemoTest::Root(const char* name)
{
  const ELF_SYM_HANDLE h = GlobalVariable(name);
  // Only records the failure; the symbol returned below is then built on handle 0.
  EXPECT_NE(h, 0u) << name;
  return CSymbol(h, ~U64(0), 0);
}

}  // namespace tarsus::test
