#include "tests/values/ValuesTestSupport.h"

#include "symbols/store/ElfApi.h"
#include "tests/support/CrossTools.h"
#include "tests/support/ToolRunner.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tarsus::test {

namespace {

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

std::vector<std::string> TabFields(const std::string& line)
{
  std::vector<std::string> fields;
  for (size_t start = 0;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos)
      return fields;
    start = tab + 1;
  }
}

std::vector<std::string> GdbAnswers(const std::string& elf, const std::vector<std::string>& commands)
{
  // A marker before every command splits the output; errors go to standard error.
  std::vector<std::string> script;
  for (size_t i = 0; i < commands.size(); ++i) {
    script.push_back("echo @@" + std::to_string(i) + "\\n");
    script.push_back(commands[i]);
  }
  script.push_back("echo @@end\\n");
  std::vector<std::string> answers(commands.size());
  long current = -1;
  std::istringstream in(GdbBatch(elf, script));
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

std::string PrintedValue(const std::string& answer)
{
  const size_t eq = answer.find(" = ");
  return answer.rfind("$", 0) == 0 && eq != std::string::npos ? answer.substr(eq + 3) : std::string();
}

LoadedProgram::LoadedProgram(const std::string& elf)
{
  qInstallMessageHandler(DropDebugMessages);
  ok_ = ElfApi::Load(QString::fromStdString(elf)) == 0;
  EXPECT_TRUE(ok_) << elf;
}

LoadedProgram::~LoadedProgram()
{
  ElfApi::Close();
  qInstallMessageHandler(nullptr);
}

}  // namespace tarsus::test
