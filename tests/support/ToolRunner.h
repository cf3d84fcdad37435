// Runs outside programs (the cross tools, gdb) for reference answers.
#pragma once

#include <string>
#include <vector>

namespace tarsus::test {

struct ToolResult {
  int exitCode = -1;  // -1 when the program could not be started
  std::string out;
  std::string err;
};

// Runs argv[0] (searched in PATH) with its arguments, feeding `input` on
// standard input, and collects both outputs.
ToolResult RunTool(const std::vector<std::string>& argv, const std::string& input = {});

// True when `program` can be found in PATH.
bool HaveProgram(const std::string& program);

// Path of a test tool built from tests/tools/<name> (for example "symquery").
// A test that runs one adds the tool's target to its dependencies.
std::string TestTool(const std::string& name);

}  // namespace tarsus::test
