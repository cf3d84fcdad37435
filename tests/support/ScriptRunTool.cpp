/*
 * Runs the program named by TARSUS_SCRIPTRUN and keeps its exit code, error text, output lines and
 * the name=value pairs among them.
 */
#include "tests/support/ScriptRunTool.h"

#include "tests/support/CrossTools.h"
#include "tests/support/ToolRunner.h"

#include <algorithm>

namespace tarsus::test {

std::string ScriptRunOutput::Value(const std::string& name) const
{
  const auto it = values.find(name);
  // A missing name and an empty value look the same to the caller.
  return it == values.end() ? std::string() : it->second;
}

bool ScriptRunOutput::HasLine(const std::string& line) const
{
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

ScriptRunOutput RunScriptRun(const std::vector<std::string>& args)
{
  std::vector<std::string> argv{TARSUS_SCRIPTRUN};
  argv.insert(argv.end(), args.begin(), args.end());
  const ToolResult r = RunTool(argv);
  ScriptRunOutput run;
  run.exitCode = r.exitCode;
  run.err = r.err;
  run.lines = TextLines(r.out);
  for (const std::string& line : run.lines) {
    const size_t eq = line.find('=');
    // A blank before '=' marks ordinary text; with no blank, find gives npos, which passes.
    if (eq != std::string::npos && eq > 0 && line.find(' ') > eq)
      run.values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return run;
}

}  // namespace tarsus::test
